// The Google and one-time-link sign-in flows of AuthNotifier.
#include "features/session/providers/auth_notifier.h"

#include "core/net/api_client.h"
#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"

#include <QDebug>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

// Trades a Google id token for one of two results: a known account goes on to signedIn, while a
// SocialSignupRequired is stored in the state, where completeSocialSignup finds it again. An
// exception ends in the unauthenticated state with a parsed message.
QCoro::Task<> AuthNotifier::loginWithGoogle(QString idToken)
{
    // The notifier can be destroyed while the service call is suspended. The guarded pointer is
    // null then, and the tests after that call end the coroutine before it touches a member.
    QPointer<AuthNotifier> self = this;
    startLoading();
    const auto previous = co_await previousUsername();
    std::exception_ptr failure;
    try {
        SocialSignInResult result = co_await m_service->loginWithGoogle(idToken);
        if (!self)
            co_return;
        if (auto* ok = std::get_if<SocialLoginSuccess>(&result)) {
            co_await signedIn(ok->user, previous, true);
        } else {
            // Neither a user nor an error is set here: the last field alone tells listeners that
            // the account still has to be registered.
            setState({AuthStatus::unauthenticated, {}, {}, std::get<SocialSignupRequired>(result)});
        }
        co_return;
    } catch (const std::exception& e) {
        qDebug() << "[AUTH] Google login error:" << e.what();
        failure = std::current_exception();
    }
    // The last field is left empty, so a failed Google login also drops a sign-up that was pending
    // before.
    if (self)
        setState({AuthStatus::unauthenticated, {}, parseSocialError(failure), {}});
}

QCoro::Task<> AuthNotifier::completeSocialSignup(std::optional<QString> gymCode, QString role,
                                                 QString username)
{
    QPointer<AuthNotifier> self = this;
    // A copy, because m_state is replaced while the calls below run. It supplies the id token for
    // the registration, and the failure path puts the same value back.
    const std::optional<SocialSignupRequired> pending = m_state.pendingSocialSignup;
    if (!pending) {
        setState(m_state.copyWith({.status = AuthStatus::unauthenticated,
                                   .error = QStringLiteral("Sessione di registrazione scaduta. Riprova.")}));
        co_return;
    }
    startLoading();
    const auto previous = co_await previousUsername();
    std::exception_ptr failure;
    try {
        User user = co_await m_service->registerWithGoogle(gymCode, pending->idToken, role, username);
        if (!self)
            co_return;
        co_await signedIn(std::move(user), previous, true);
        co_return;
    } catch (const std::exception& e) {
        qDebug() << "[AUTH] Social signup error:" << e.what();
        failure = std::current_exception();
    }
    // The pending sign-up stays, so the user can correct the name and send again.
    if (self)
        setState({AuthStatus::unauthenticated, {}, parseSocialSignupError(failure), pending});
}

// Once the pending sign-up is cleared, completeSocialSignup ends in its expired-session error
// until loginWithGoogle stores a new one.
void AuthNotifier::cancelSocialSignup()
{
    setState(m_state.copyWith({.status = AuthStatus::unauthenticated, .clearPendingSocialSignup = true}));
}

// The flag verified does not change the exchange itself; it selects the fallback error text and
// whether a success message is shown.
QCoro::Task<> AuthNotifier::loginWithOneTimeToken(QString token, bool verified)
{
    QPointer<AuthNotifier> self = this;
    // With someone signed in the session stays as it is until the link has been exchanged;
    // a refused link then leaves it in place.
    const std::optional<AuthState> kept =
        m_state.isAuthenticated() ? std::optional<AuthState>(m_state) : std::nullopt;
    if (!kept)
        startLoading();
    const auto previous = co_await previousUsername();
    std::exception_ptr failure;
    QString detail;
    try {
        User user = co_await m_service->loginWithOneTimeToken(token);
        if (!self)
            co_return;
        co_await signedIn(std::move(user), previous, true);
        if (verified && self) {
            std::weak_ptr<AppNavigator> nav = m_container.read(appNavigatorProvider);
            // The zero timer shows the message on a later pass of the event loop. With this as its
            // context it is dropped if the notifier dies first, and the weak pointer keeps the
            // navigator from being held alive by a waiting timer.
            QTimer::singleShot(0, this, [nav] {
                if (auto n = nav.lock())
                    n->showSnack(QStringLiteral("Email verificata!"), 3000);
            });
        }
        co_return;
    } catch (const ApiError& e) {
        qDebug() << "[AUTH] One-time-token login error:" << e.what();
        // Only a text detail is meant for the user; a structured one would show as raw JSON.
        if (e.response() && e.response()->data.isObject())
            detail = e.response()->data.toObject().value(QLatin1String("detail")).toString();
        failure = std::current_exception();
    } catch (const std::exception& e) {
        qDebug() << "[AUTH] One-time-token login error:" << e.what();
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    QString message = verified ? QStringLiteral("Link di verifica scaduto. Accedi manualmente per continuare.")
                               : QStringLiteral("Link di accesso scaduto. Accedi con la nuova password.");
    // toString() gives an empty string for a missing or non-text detail, so the fixed message
    // stays in that case, as it does for failures without a JSON object response.
    if (!detail.isEmpty())
        message = detail;
    // Only the presence of kept matters here: the state was never switched to loading, so nothing
    // is written back and the error appears as a snack message instead of in the state.
    if (kept) {
        std::weak_ptr<AppNavigator> nav = m_container.read(appNavigatorProvider);
        QTimer::singleShot(0, this, [nav, message] {
            if (auto n = nav.lock())
                n->showSnack(message, 3000, true);
        });
        co_return;
    }
    setState({AuthStatus::unauthenticated, {}, message, {}});
}
