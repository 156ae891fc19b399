/*
 * Holds the fiscal auto-print service that matches the signed-in user and gym. Changes of the
 * session and of the active gym both end in follow(), which works out the wanted scope and, when
 * it differs from the current one, retires the old service before it makes and starts the next.
 * Print results come back through a callback that carries the generation its service was made in;
 * report() compares it with the current number to decide whether the user sees a failure.
 */
#include "app/fiscal_printing_host.h"

#include "core/models/auth_state.h"
#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "features/payments/fiscal/fiscal_auto_print_service.h"
#include "features/payments/fiscal/fiscal_providers.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/gym_provider.h"
#include "features/session/providers/session_providers.h"

#include <QDebug>

namespace {

constexpr int kFiscalFailureSnackMs = 6000;

// Both arguments are taken by value and so live in the coroutine's frame: the gym id can still be
// logged after the await when the host has moved on.
QCoro::Task<> startFiscalAutoPrint(QPointer<FiscalAutoPrintService> service, QString gymId)
{
    if (!service)
        co_return;
    const bool listening = co_await service->start();
    qDebug().noquote() << "[FiscalAutoPrint] gym=" + gymId
                              + (listening ? QStringLiteral(" listening") : QStringLiteral(" dormant"));
}

} // namespace

FiscalPrintingHost::FiscalPrintingHost(ProviderContainer& container) : m_container(&container)
{
    const std::shared_ptr<AuthNotifier> auth = container.read(authProvider);
    connect(auth.get(), &AuthNotifier::stateChanged, this, [this] { follow(); });
    container.listen<std::optional<QString>>(activeGymIdProvider, this,
                                             [this](const std::optional<QString>&) { follow(); });
    follow();
}

FiscalPrintingHost::~FiscalPrintingHost()
{
    // Goes through the same stop as a sign-out, so a running service still gets its stop() call.
    retire();
}

std::optional<FiscalPrintingHost::Scope>
FiscalPrintingHost::scopeFor(const AuthState& state, const std::optional<QString>& activeGymId)
{
    if (!state.isAuthenticated())
        return std::nullopt;
    const User& user = *state.user;
    QString gym;
    switch (user.roleKind()) {
    case Role::owner: {
        // The active id counts only while it is in the user's own list: with gyms A and B, an
        // active B gives B, while a leftover C or no id at all falls to defaultGymIdFor.
        const bool known = activeGymId && std::any_of(user.gyms.cbegin(), user.gyms.cend(),
                                                      [&](const GymInfo& g) { return g.id == *activeGymId; });
        gym = known ? *activeGymId : defaultGymIdFor(user).value_or(QString());
        break;
    }
    case Role::staff:
        gym = user.gyms.isEmpty() ? QString() : user.gyms.first().id;
        break;
    default:
        return std::nullopt;
    }
    if (gym.isEmpty() || user.id.isEmpty())
        return std::nullopt;
    return Scope{user.id, gym};
}

void FiscalPrintingHost::follow()
{
    if (!m_container)
        return;
    ProviderContainer& c = *m_container;
    const AuthState& state = c.read(authProvider)->state();
    // A locked session keeps what runs; nothing runs before the session is known.
    if (state.status == AuthStatus::locked || state.status == AuthStatus::initial)
        return;
    const std::optional<Scope> next = scopeFor(state, c.get(activeGymIdProvider));
    // A change that leaves both user and gym alike ends here, so the running service is not
    // restarted; none wanted and none held also compare equal.
    if (next == m_scope)
        return;
    retire();
    if (!next)
        return;
    m_scope = next;
    FiscalAutoPrintService::Scope where{c.read(hostedDbProvider), next->gymId,
                                        c.read(fiscalPrintRegistriesProvider)->forGym(next->gymId)};
    QPointer<FiscalPrintingHost> self = this;
    // Read after retire(), which raises it: the first service carries 1, and the next change of
    // scope makes the number 2, so 1 no longer matches in report().
    const quint64 generation = m_generation;
    m_service = std::make_unique<FiscalAutoPrintService>(
        fiscalBackendOn(c.read(apiClientProvider)),
        [self, generation](const FiscalAutoPrintEvent& e) {
            if (self)
                self->report(generation, e);
        },
        std::move(where), *c.read(rtDriverOptionsProvider));
    fireAndForget(startFiscalAutoPrint(m_service.get(), next->gymId), "[FiscalAutoPrint]");
}

void FiscalPrintingHost::retire()
{
    m_scope.reset();
    ++m_generation;
    std::unique_ptr<FiscalAutoPrintService> old = std::move(m_service);
    if (!old)
        return;
    // The channel is released before any other service may open its own; prints under way
    // end by themselves.
    fireAndForget(old->stop(), "[FiscalAutoPrint]");
}

void FiscalPrintingHost::report(quint64 generation, const FiscalAutoPrintEvent& event)
{
    if (event.success) {
        qDebug().noquote() << "[FiscalAutoPrint] payment=" + event.paymentId + " scontrino="
                                  + event.receiptNumber.value_or(QString());
        return;
    }
    // A missing message and an empty one get the same fallback, so the snackbar never stops at the
    // colon.
    const QString why = event.errorMessage && !event.errorMessage->isEmpty()
                            ? *event.errorMessage
                            : QStringLiteral("errore sconosciuto");
    qDebug().noquote() << "[FiscalAutoPrint] payment=" + event.paymentId + " failed: " + why;
    // The session it printed for is over: its user is not told.
    if (generation != m_generation || !m_container)
        return;
    m_container->read(appNavigatorProvider)
        ->showSnack(QStringLiteral("Stampa scontrino fallita: ") + why, kFiscalFailureSnackMs, true);
}

const Provider<FiscalPrintingHost> fiscalPrintingHostProvider{
    QStringLiteral("fiscalPrintingHostProvider"),
    [](ProviderContainer& c) { return std::make_shared<FiscalPrintingHost>(c); }};
