#pragma once

#include "core/net/api_client.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"

// A stateless REST facade built on the session's API client, made once (read, not watched).
template <typename S> Provider<S> apiServiceProvider(const char* name)
{
    return Provider<S>{QString::fromLatin1(name), [](ProviderContainer& c) {
                           return std::make_shared<S>(c.read(apiClientProvider));
                       }};
}
