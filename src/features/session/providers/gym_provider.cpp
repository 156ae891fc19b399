/*
 * Derives an owner's gyms and default gym from the session and holds the gym currently chosen. The
 * two derived holders start from the present session state and are then updated on each
 * stateChanged signal. The chosen gym does not follow the session: it changes when someone sets
 * it, and each change is passed to the API client. ensureActiveGym brings the two sides together
 * by checking the choice against the derived list.
 */
#include "features/session/providers/gym_provider.h"

#include "core/net/api_client.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"

namespace {

// Ties a holder to the session through a pure function of the state. The holder is also the
// context object of the connection, so the connection ends with it and the captured reference
// cannot outlive it.
template <typename T>
void followSession(ProviderContainer& c, ValueState<T>& holder,
                   std::function<T(const AuthState&)> derive)
{
    QObject::connect(c.read(authProvider).get(), &AuthNotifier::stateChanged, &holder,
                     [&holder, derive](const AuthState& state) {
                         T next = derive(state);
                         // Session changes that leave the derived value equal set nothing, so
                         // listeners of the holder are not woken for them.
                         if (!(next == holder.value()))
                             holder.set(std::move(next));
                     });
}

QList<GymInfo> gymsOf(const AuthState& state)
{
    return state.isAuthenticated() ? state.user->gyms : QList<GymInfo>{};
}

std::optional<QString> defaultOf(const AuthState& state)
{
    return state.isAuthenticated() ? defaultGymIdFor(state.user) : std::nullopt;
}

} // namespace

std::optional<QString> defaultGymIdFor(const std::optional<User>& user)
{
    if (!user || user->roleKind() != Role::owner)
        return std::nullopt;
    if (!user->gyms.isEmpty())
        return user->gyms.first().id;
    return user->id;
}

const StateProvider<QList<GymInfo>> ownerGymsProvider{
    QStringLiteral("ownerGymsProvider"),
    [](ProviderContainer& c) { return gymsOf(c.read(authProvider)->state()); },
    [](ProviderContainer& c, ValueState<QList<GymInfo>>& holder) {
        followSession<QList<GymInfo>>(c, holder, gymsOf);
    }};

const StateProvider<std::optional<QString>> defaultGymIdProvider{
    QStringLiteral("defaultGymIdProvider"),
    [](ProviderContainer& c) { return defaultOf(c.read(authProvider)->state()); },
    [](ProviderContainer& c, ValueState<std::optional<QString>>& holder) {
        followSession<std::optional<QString>>(c, holder, defaultOf);
    }};

const StateProvider<std::optional<QString>> activeGymIdProvider{
    QStringLiteral("activeGymIdProvider"),
    [](ProviderContainer&) { return std::optional<QString>(); },
    [](ProviderContainer& c, ValueState<std::optional<QString>>& holder) {
        std::shared_ptr<ApiClient> api = c.read(apiClientProvider);
        // Reacts to changes only: the initial empty value is not sent to the client by this
        // connection.
        QObject::connect(&holder, &AsyncStateBase::changed, &holder, [api, &holder] {
            if (!holder.isDisposed())
                api->setActiveGymId(holder.value());
        });
    }};

std::optional<QString> ensureActiveGym(ProviderContainer& container)
{
    const std::optional<QString> active = container.get(activeGymIdProvider);
    const QList<GymInfo> gyms = container.get(ownerGymsProvider);
    const bool known = active && std::any_of(gyms.cbegin(), gyms.cend(),
                                             [&active](const GymInfo& g) { return g.id == *active; });
    if (known)
        return active;
    const std::optional<QString> fallback = container.get(defaultGymIdProvider);
    // An owner "u1" without gyms gets "u1" as fallback, which is never in the empty list. The next
    // call therefore arrives here again, finds fallback and active equal, and sets nothing. When
    // signed out the fallback is none, which clears an old choice.
    if (fallback != active)
        container.set(activeGymIdProvider, fallback);
    return fallback;
}
