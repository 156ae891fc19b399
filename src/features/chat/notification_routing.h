#pragma once

#include "core/models/role.h"

#include <QColor>
#include <QJsonObject>
#include <QString>

#include <optional>

// What a tap on a notification leads to, decided from its type, its parameters and the
// signed-in user's role alone; the notifications list carries it out.
struct NotificationTap {
    enum class Action {
        none,              // only marked read; the list stays open
        openChat,          // id: the conversation
        openConversations, // the conversations list
        goRoute,           // route; an empty route does nothing and the list stays open
        bookAppointment,   // the booking wizard, no offer chosen
        openFriends,
        openLink,          // link: opened outside, the list stays open
        openGymInvite,     // id: the invitation
        openPaymentPicker, // id: the invitation
        refreshGymInvites, // the list stays open
        resetStaffPassword // id: the staff member, name: his user name
    };
    Action action = Action::none;
    QString route;
    QString id;
    QString name;
    QString link;
    // Set for the community types: the post the community page opens.
    std::optional<QString> pendingPostId;

    // Whether the list closes before the action.
    bool closesList() const;
    bool operator==(const NotificationTap&) const = default;
};

// The routes of a role's workspace the taps lead to; none where the role has no such page.
struct NotificationRoleRoutes {
    std::optional<QString> community;
    std::optional<QString> schedule;
    std::optional<QString> documents;
    QString profile;
    QString home;
    QString settings;
};

// A missing or unknown role counts as the client.
Role notificationRoleOf(const std::optional<Role>& role);
NotificationRoleRoutes notificationRoutesFor(Role role);

// The notification's "data": a copy of a map, or a text holding a JSON object; else empty.
QJsonObject notificationParams(const QJsonObject& record);
// A parameter's text form ("12" for 12); "" when absent.
QString notificationParam(const QJsonObject& params, const char* key);

NotificationTap routeNotificationTap(const QString& type, const QJsonObject& params, Role role);

// The colour and icon of a notification's type.
struct NotificationKind {
    QColor color;
    QString icon; // the icon's name ("payments", "event_busy", "notifications", ...)
};
NotificationKind notificationKindOf(const QString& type);
