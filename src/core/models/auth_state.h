#pragma once

#include "core/models/user.h"

#include <QMetaType>
#include <QString>

#include <optional>
#include <variant>

enum class AuthStatus { initial, loading, authenticated, unauthenticated, locked };

// "AuthStatus." followed by the member's name.
QString authStatusText(AuthStatus status);

// A Google sign-in that needs a user name and a role before the account exists.
struct SocialSignupRequired {
    QString provider = QStringLiteral("google");
    QString idToken;
    std::optional<QString> email;
    QString suggestedUsername;
    bool operator==(const SocialSignupRequired&) const = default;
};

struct SocialLoginSuccess {
    User user;
};

using SocialSignInResult = std::variant<SocialLoginSuccess, SocialSignupRequired>;

// The session state. Immutable: changed copies come from copyWith.
struct AuthState {
    AuthStatus status = AuthStatus::initial;
    std::optional<User> user;
    std::optional<QString> error;
    std::optional<SocialSignupRequired> pendingSocialSignup;

    static AuthState initialState() { return {}; }
    static AuthState unauthenticatedState() { return {AuthStatus::unauthenticated, {}, {}, {}}; }

    struct Changes {
        std::optional<AuthStatus> status;
        std::optional<User> user;
        std::optional<QString> error;          // a copy made without an error has none
        bool clearPendingSocialSignup = false;
    };
    AuthState copyWith(const Changes& changes) const;

    bool isAuthenticated() const { return status == AuthStatus::authenticated && user; }
    // The role of the user held, whatever the status; nullopt without a user.
    std::optional<Role> role() const
    {
        return user ? std::optional<Role>(user->roleKind()) : std::nullopt;
    }
    bool operator==(const AuthState&) const = default;
};

Q_DECLARE_METATYPE(AuthState)
