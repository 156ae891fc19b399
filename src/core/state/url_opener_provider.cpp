/*
 * Supplies a UrlOpener through the container, built by the provider's factory.
 */
#include "core/state/url_opener_provider.h"

#include "core/platform/url_opener.h"

const Provider<UrlOpener> urlOpenerProvider{
    QStringLiteral("urlOpenerProvider"),
    [](ProviderContainer&) { return std::make_shared<UrlOpener>(); }};
