/*
 * Hands out one print registry per gym and declares the providers for these registries and for the
 * printer driver options. Callers that ask for the same gym get the same object, which is how they
 * see each other's ids in flight.
 */
#include "features/payments/fiscal/fiscal_providers.h"

#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "features/payments/fiscal/fiscal_print_registry.h"

FiscalPrintRegistries::FiscalPrintRegistries(QString folder) : m_folder(std::move(folder)) {}

std::shared_ptr<FiscalPrintRegistry> FiscalPrintRegistries::forGym(const QString& gymId)
{
    if (gymId.isEmpty())
        return {};
    // A reference into the hash, so filling the empty slot also stores the new registry for later
    // calls.
    std::shared_ptr<FiscalPrintRegistry>& slot = m_byGym[gymId];
    if (!slot)
        slot = std::make_shared<FiscalPrintRegistry>(m_folder, gymId);
    return slot;
}

const Provider<FiscalPrintRegistries> fiscalPrintRegistriesProvider{
    QStringLiteral("fiscalPrintRegistriesProvider"), [](ProviderContainer& c) {
        return std::make_shared<FiscalPrintRegistries>(c.read(appPathsProvider)->dataDir
                                                       + QStringLiteral("/fiscal"));
    }};

const Provider<RtDriverOptions> rtDriverOptionsProvider{
    QStringLiteral("rtDriverOptionsProvider"),
    [](ProviderContainer&) { return std::make_shared<RtDriverOptions>(); }};
