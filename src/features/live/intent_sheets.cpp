#include "features/live/intent_sheets.h"

#include "core/platform/provider_container.h"

#include <QObject>

const Provider<IntentSheets> intentSheetsProvider{
    QStringLiteral("intentSheetsProvider"),
    [](ProviderContainer&) { return std::make_shared<IntentSheets>(); }};

bool openTopBarSheet(const IntentSheets& sheets, const QObject* button, QWidget* context)
{
    const QString name = button->objectName();
    if (name == QLatin1String("topBarNotifications") && sheets.notifications) {
        sheets.notifications(context);
        return true;
    }
    if (name == QLatin1String("topBarMessages") && sheets.conversations) {
        sheets.conversations(context);
        return true;
    }
    return false;
}
