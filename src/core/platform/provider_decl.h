#pragma once

// Enough to name providers in a header ("extern const Provider<X> xProvider;", a
// ProviderContainer& parameter). Reading, watching or defining them needs
// core/platform/provider_container.h, which few headers should include.
class ProviderContainer;
template <typename T> struct Provider;
template <typename T> struct AsyncProvider;
template <typename T, typename Arg> struct FamilyProvider;
template <typename T> struct StateProvider;
template <typename N> struct NotifierProvider;
template <typename N, typename Arg> struct NotifierFamily;
