/*
 * Builds the owner's profile page as a placeholder with one added button that pushes the settings
 * route.
 */
#include "workspaces/owner/owner_screens.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"

#include <QBoxLayout>
#include <QPushButton>

OwnerProfileScreen::OwnerProfileScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("OwnerProfileScreen"), QStringLiteral("Profilo"), parent)
{
    auto* settings = new QPushButton(QStringLiteral("Impostazioni"), this);
    settings->setObjectName(QStringLiteral("profileSettingsButton"));
    // Held weakly so the click handler does not keep the navigator alive; once it is gone, a click
    // does nothing.
    std::weak_ptr<AppNavigator> nav = container.read(appNavigatorProvider);
    connect(settings, &QPushButton::clicked, this, [nav] {
        if (auto n = nav.lock())
            n->push(QStringLiteral("/owner/settings"));
    });
    // Index 2 puts the button after the column's first two items.
    if (auto* column = qobject_cast<QBoxLayout*>(layout()))
        column->insertWidget(2, settings, 0, Qt::AlignLeft);
}
