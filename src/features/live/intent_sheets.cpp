/*
 * Holds the one set of sheet openers, empty until features fill it, and makes the shell actions
 * that call them.
 */
#include "features/live/intent_sheets.h"

#include "core/platform/provider_container.h"

const Provider<IntentSheets> intentSheetsProvider{
    QStringLiteral("intentSheetsProvider"),
    [](ProviderContainer&) { return std::make_shared<IntentSheets>(); }};

std::function<void(QWidget* shell)> openNotificationsAction(ProviderContainer& container)
{
    // The opener is looked up at each call, so one installed later is still found; container is
    // held by reference and must outlive the action.
    return [&container](QWidget* shell) {
        if (const auto open = container.read(intentSheetsProvider)->notifications)
            open(shell);
    };
}

std::function<void(QWidget* shell)> openConversationsAction(ProviderContainer& container)
{
    return [&container](QWidget* shell) {
        if (const auto open = container.read(intentSheetsProvider)->conversations)
            open(shell);
    };
}
