/*
 * Builds the documents page as a titled placeholder.
 */
#include "workspaces/front_desk/staff_screens.h"

StaffDocumentsScreen::StaffDocumentsScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("StaffDocumentsScreen"), QStringLiteral("Documenti"), parent)
{
}
