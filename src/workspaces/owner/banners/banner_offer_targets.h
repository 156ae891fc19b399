#pragma once

class ProviderContainer;

// Gives the banner composer the owner's dashboard bundle and offer creation.
void installBannerOfferTargets(ProviderContainer& container);
