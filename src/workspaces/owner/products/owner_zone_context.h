#pragma once

#include <QCoroTask>
#include <QVariant>

#include <functional>

class ProviderContainer;
class QWidget;

// What a dashboard zone needs of the dashboard: the providers, the bundle reload
// (`forceRefresh` drops the cached bundle and reads it again) and where full pages open.
struct OwnerZoneContext {
    ProviderContainer* container = nullptr;
    std::function<void(bool forceRefresh)> reload;
    // Shows a page over the dashboard and ends with the result it closed with; unset, the page
    // opens as a full-height sheet of the window's overlay.
    std::function<QCoro::Task<QVariant>(QWidget* page)> pushPage;
};

// Opens page through the context (the sheet fallback closes with AppSheet::close(result)).
QCoro::Task<QVariant> ownerPushPage(OwnerZoneContext context, QWidget* from, QWidget* page);
