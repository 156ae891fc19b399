#include "workspaces/owner/dashboard/owner_dashboard_tour.h"

#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "workspaces/owner/onboarding/onboarding_tour.h"

// Kept for the container's whole life: a tour started on the dashboard is still current on the
// pages it opens.
const Provider<OwnerDashboardTour> ownerDashboardTourProvider{
    QStringLiteral("onboardingTourProvider"), [](ProviderContainer& c) -> std::shared_ptr<OwnerDashboardTour> {
        return std::make_shared<OnboardingTourController>(c.read(appSettingsProvider));
    }};
