/*
 * The default is an empty function, so callers must test it before calling it.
 */
#include "features/community/community_profile_page.h"

#include "core/platform/provider_container.h"

const Provider<CommunityProfilePage> communityProfilePageProvider{
    QStringLiteral("communityProfilePageProvider"),
    [](ProviderContainer&) { return std::make_shared<CommunityProfilePage>(); }};
