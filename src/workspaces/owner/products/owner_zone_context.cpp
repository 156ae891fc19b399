#include "workspaces/owner/products/owner_zone_context.h"

#include "core/theme/theme.h"
#include "kit/app_overlay.h"

#include <QCoroSignal>
#include <QPointer>

QCoro::Task<QVariant> ownerPushPage(OwnerZoneContext context, QWidget* from, QWidget* page)
{
    if (context.pushPage) {
        const QVariant result = co_await context.pushPage(page);
        co_return result;
    }
    OverlayHost* host = from ? OverlayHost::of(from) : nullptr;
    if (!host) {
        delete page;
        co_return QVariant();
    }
    // A page over the whole window, as a pushed page is, not a sheet beside the dashboard.
    SheetOptions options;
    options.isScrollControlled = true;
    options.fullPage = true;
    QPointer<AppSheet> sheet = host->openSheet(page, AppColors::background, options);
    if (!sheet)
        co_return QVariant();
    const QVariant result = co_await qCoro(sheet.data(), &AppSheet::finished);
    co_return result;
}
