/*
 * Sets up one home screen per professional role by handing RoleTabShellScreen a name, the provider
 * container, the tab shell and the role's tab labels. The constructors hold no further logic, so
 * the four screens differ only in name and tabs: five for the owner, three for staff, six for the
 * trainer and four for the nutritionist. Container and shell are passed on by reference and not
 * owned here. The base receives the labels in list order, so moving an entry changes the position
 * its label takes.
 */
#include "screens/role_shells.h"

OwnerHomeScreen::OwnerHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent)
    : RoleTabShellScreen(QStringLiteral("OwnerHomeScreen"), container, shell,
                         {QStringLiteral("Dashboard"), QStringLiteral("Clienti"),
                          QStringLiteral("Strutture"), QStringLiteral("Community"),
                          QStringLiteral("Profilo")},
                         parent)
{
}

StaffHomeScreen::StaffHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent)
    : RoleTabShellScreen(QStringLiteral("StaffHomeScreen"), container, shell,
                         {QStringLiteral("Iscritti"), QStringLiteral("Documenti"),
                          QStringLiteral("Impostazioni")},
                         parent)
{
}

TrainerHomeScreen::TrainerHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent)
    : RoleTabShellScreen(QStringLiteral("TrainerHomeScreen"), container, shell,
                         {QStringLiteral("Clienti"), QStringLiteral("Schede"),
                          QStringLiteral("Corsi"), QStringLiteral("Agenda"),
                          QStringLiteral("Community"), QStringLiteral("Profilo")},
                         parent)
{
}

NutritionistHomeScreen::NutritionistHomeScreen(ProviderContainer& container, TabShell& shell,
                                               QWidget* parent)
    : RoleTabShellScreen(QStringLiteral("NutritionistHomeScreen"), container, shell,
                         {QStringLiteral("Dashboard"), QStringLiteral("Agenda"),
                          QStringLiteral("Community"), QStringLiteral("Impostazioni")},
                         parent)
{
}
