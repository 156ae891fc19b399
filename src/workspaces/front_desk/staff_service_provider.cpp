#include "workspaces/front_desk/staff_service_provider.h"

#include "core/net/write_once.h"
#include "core/platform/provider_container.h"
#include "core/state/api_service_provider.h"
#include "workspaces/front_desk/staff_service.h"

#include <QDate>

const Provider<StaffService> staffServiceProvider =
    apiServiceProvider<StaffService>("staffServiceProvider");

const Provider<WriteIntents> staffWriteIntentsProvider{
    QStringLiteral("staffWriteIntentsProvider"),
    [](ProviderContainer&) { return std::make_shared<WriteIntents>(); }};

QString staffCheckInIntent(const QString& memberId)
{
    // One check-in a day: a key left by an unanswered one is not reused the next day.
    return QStringLiteral("checkin|%1|%2").arg(memberId, QDate::currentDate().toString(Qt::ISODate));
}
