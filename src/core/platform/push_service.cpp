/*
 * Gives permission states their text names and supplies the base messaging answers for a platform
 * without push. Each coroutine returns at once with a "nothing here" result, so callers need no
 * special case.
 */
#include "core/platform/push_service.h"

QString pushPermissionName(PushPermission permission)
{
    switch (permission) {
    case PushPermission::authorized:
        return QStringLiteral("authorized");
    case PushPermission::provisional:
        return QStringLiteral("provisional");
    case PushPermission::denied:
        return QStringLiteral("denied");
    case PushPermission::notDetermined:
        // Leaves the switch, so a value outside the enum gets the same text.
        break;
    }
    return QStringLiteral("notDetermined");
}

QCoro::Task<PushPermission> PushMessaging::requestPermission()
{
    co_return PushPermission::notDetermined;
}

QCoro::Task<std::optional<QString>> PushMessaging::deviceToken()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<PushMessage>> PushMessaging::takeInitialMessage()
{
    co_return std::nullopt;
}
