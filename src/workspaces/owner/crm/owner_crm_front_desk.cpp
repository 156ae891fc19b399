/*
 * Registers a provider whose factory makes an OwnerCrmFrontDesk with every callback unset.
 */
#include "workspaces/owner/crm/owner_crm_front_desk.h"

#include "core/platform/provider_container.h"

const Provider<OwnerCrmFrontDesk> ownerCrmFrontDeskProvider{
    QStringLiteral("ownerCrmFrontDeskProvider"),
    [](ProviderContainer&) { return std::make_shared<OwnerCrmFrontDesk>(); }};
