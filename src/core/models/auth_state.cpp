/*
 * Names each status as text and derives a changed copy of a state, leaving the original untouched.
 */
#include "core/models/auth_state.h"

QString authStatusText(AuthStatus status)
{
    switch (status) {
    case AuthStatus::initial:
        return QStringLiteral("AuthStatus.initial");
    case AuthStatus::loading:
        return QStringLiteral("AuthStatus.loading");
    case AuthStatus::authenticated:
        return QStringLiteral("AuthStatus.authenticated");
    case AuthStatus::unauthenticated:
        return QStringLiteral("AuthStatus.unauthenticated");
    case AuthStatus::locked:
        return QStringLiteral("AuthStatus.locked");
    }
    return {};
}

AuthState AuthState::copyWith(const Changes& c) const
{
    AuthState s;
    s.status = c.status.value_or(status);
    // An unset user keeps the current one.
    s.user = c.user ? c.user : user;
    // Copied even when unset, so an old error disappears unless passed again.
    s.error = c.error;
    s.pendingSocialSignup = c.clearPendingSocialSignup ? std::nullopt : pendingSocialSignup;
    return s;
}
