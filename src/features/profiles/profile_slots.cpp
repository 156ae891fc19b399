/*
 * Defines the provider that creates a ProfileSlots with its functions still empty.
 */
#include "features/profiles/profile_slots.h"

#include "core/platform/provider_container.h"

const Provider<ProfileSlots> profileSlotsProvider{
    QStringLiteral("profileSlotsProvider"),
    [](ProviderContainer&) { return std::make_shared<ProfileSlots>(); }};
