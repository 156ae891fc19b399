#pragma once

#include "core/platform/provider_decl.h"
#include "workspaces/owner/owner_service_provider.h"

#include <QJsonArray>
#include <QJsonObject>

// The owner's workspaces: one bundle request each, stored per gym.
extern const AsyncProvider<QJsonObject> ownerDashboardBundleProvider;
extern const AsyncProvider<QJsonObject> ownerCrmBundleProvider;
extern const AsyncProvider<QJsonObject> ownerFacilitiesBundleProvider;
extern const AsyncProvider<QJsonObject> ownerSettingsBundleProvider;
