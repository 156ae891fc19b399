#include "workspaces/owner/owner_provider.h"

#include "core/state/cached_read.h"
#include "workspaces/owner/owner_service.h"

using namespace cachedread;

const AsyncProvider<QJsonObject> ownerDashboardBundleProvider = make<OwnerService, QJsonObject>(
    QStringLiteral("ownerDashboardBundleProvider"), QStringLiteral("/api/owner/dashboard-bundle"), &ownerServiceProvider,
    [](auto& s) { return s.getDashboardBundle(); }, mapBody, kShort);

const AsyncProvider<QJsonObject> ownerCrmBundleProvider = make<OwnerService, QJsonObject>(
    QStringLiteral("ownerCrmBundleProvider"), QStringLiteral("/api/owner/crm/bundle"), &ownerServiceProvider,
    [](auto& s) { return s.getCrmBundle(); }, mapBody, kShort);

const AsyncProvider<QJsonObject> ownerFacilitiesBundleProvider = make<OwnerService, QJsonObject>(
    QStringLiteral("ownerFacilitiesBundleProvider"), QStringLiteral("/api/owner/facilities-bundle"), &ownerServiceProvider,
    [](auto& s) { return s.getFacilitiesBundle(); }, mapBody, kShort);

const AsyncProvider<QJsonObject> ownerSettingsBundleProvider = make<OwnerService, QJsonObject>(
    QStringLiteral("ownerSettingsBundleProvider"), QStringLiteral("/api/owner/settings-bundle"), &ownerServiceProvider,
    [](auto& s) { return s.getSettingsBundle(); }, mapBody, kShort);
