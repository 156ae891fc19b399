/*
 * Fills the two callbacks of the object read from bannerOfferTargetsProvider; each call starts a
 * coroutine that reaches the owner's data through the container.
 */
#include "workspaces/owner/banners/banner_offer_targets.h"

#include "core/platform/provider_container.h"
#include "features/community/banners/banner_composer_sheet.h"
#include "workspaces/owner/owner_provider.h"
#include "workspaces/owner/owner_service.h"

namespace {

QCoro::Task<QJsonObject> bannerOwnerBundle(ProviderContainer* container)
{
    co_return co_await container->future(ownerDashboardBundleProvider);
}

// Taking the service and the offer by value keeps both alive in the coroutine frame until the
// request finishes.
QCoro::Task<QJsonObject> bannerOwnerCreateOffer(std::shared_ptr<OwnerService> owner, OJson offer)
{
    co_return co_await owner->createOffer(std::move(offer));
}

} // namespace

void installBannerOfferTargets(ProviderContainer& container)
{
    // The callbacks keep this raw pointer, so the container must outlive them.
    ProviderContainer* c = &container;
    BannerOfferTargets& targets = *container.read(bannerOfferTargetsProvider);
    targets.loadOfferOptions = [c] { return bannerOwnerBundle(c); };
    targets.createOffer = [c](OJson offer) {
        return bannerOwnerCreateOffer(c->read(ownerServiceProvider), std::move(offer));
    };
}
