/*
 * Defines the four cached reads behind the owner's pages, each tying an endpoint descriptor to the
 * service call that fetches it. All go through the same make helper with the same service
 * provider, mapBody and kShort, so they differ only in name, endpoint and getter.
 */
#include "workspaces/owner/owner_provider.h"

#include "core/state/cached_read.h"
#include "workspaces/owner/owner_endpoints.h"
#include "workspaces/owner/owner_service.h"

using namespace cachedread;

// Endpoint and lambda are separate arguments, so moving a bundle to another request means changing
// both.
const AsyncProvider<QJsonObject> ownerDashboardBundleProvider = make<OwnerService, QJsonObject>(
    QStringLiteral("ownerDashboardBundleProvider"), kOwnerDashboardBundle, &ownerServiceProvider,
    [](auto& s) { return s.getDashboardBundle(); }, mapBody, kShort);

const AsyncProvider<QJsonObject> ownerCrmBundleProvider = make<OwnerService, QJsonObject>(
    QStringLiteral("ownerCrmBundleProvider"), kOwnerCrmBundle, &ownerServiceProvider,
    [](auto& s) { return s.getCrmBundle(); }, mapBody, kShort);

const AsyncProvider<QJsonObject> ownerFacilitiesBundleProvider = make<OwnerService, QJsonObject>(
    QStringLiteral("ownerFacilitiesBundleProvider"), kOwnerFacilitiesBundle, &ownerServiceProvider,
    [](auto& s) { return s.getFacilitiesBundle(); }, mapBody, kShort);

const AsyncProvider<QJsonObject> ownerSettingsBundleProvider = make<OwnerService, QJsonObject>(
    QStringLiteral("ownerSettingsBundleProvider"), kOwnerSettingsBundle, &ownerServiceProvider,
    [](auto& s) { return s.getSettingsBundle(); }, mapBody, kShort);
