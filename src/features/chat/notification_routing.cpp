/*
 * Decides what a notification looks like and where a tap on it leads, returning plain values and
 * carrying nothing out. One table maps types to groups that act alike, a second maps types to a
 * colour and an icon; they are independent, so a type may be in one and not in the other.
 * routeNotificationTap() finds the group, then completes the answer from the role's routes and the
 * notification's parameters. A type without a group gives the default tap, which does nothing, and
 * a type without a kind gets the grey bell.
 */
#include "features/chat/notification_routing.h"

#include "core/store/local_db.h"
#include "core/theme/notification_palette.h"

#include <QJsonDocument>

#include <array>
#include <initializer_list>

namespace {

using Tap = NotificationTap;
using Action = NotificationTap::Action;

// The groups of types that act alike.
enum class NotifTapGroup {
    chat,
    community,
    appointment,
    friends,
    // Kept apart from the other certificate types: this one leads to the documents page, those to
    // the profile.
    certificatePending,
    certificate,
    course,
    credentialsLink,
    gymInviteReceived,
    gymInviteChanged,
    gymInvitePaperwork,
    staffPasswordReset,
    gymTransfer,
};

struct NotifTapRow {
    // An initializer_list does not own its elements. The rows stay valid because the tables are
    // static; a row built as a local and kept would point to dead strings.
    std::initializer_list<const char*> types;
    NotifTapGroup group;
};

// Each type stands in one row only. A type added to a second row would have no effect there,
// because the lookup stops at the first match.
const NotifTapRow kNotifTapRows[] = {
    {{"chat_message", "automated_message", "new_message", "whatsapp_pending"}, NotifTapGroup::chat},
    {{"community_comment", "community_like", "community_event", "community_mention",
      "event_participation", "new_comment", "new_post", "post_liked"},
     NotifTapGroup::community},
    {{"appointment", "appointment_scheduled", "appointment_confirmed", "appointment_canceled",
      "appointment_declined", "appointment_pending", "appointment_pending_reminder",
      "appointment_accepted", "nutrition_appointment", "nutrition_appointment_booked",
      "nutrition_appointment_canceled", "facility_booked", "facility_booking", "1on1_appointment"},
     NotifTapGroup::appointment},
    {{"friend_request"}, NotifTapGroup::friends},
    {{"certificate_pending"}, NotifTapGroup::certificatePending},
    {{"certificate_rejected", "medical_cert_expiring", "medical_cert_expired"},
     NotifTapGroup::certificate},
    {{"course", "course_enrolled", "waitlist_spot"}, NotifTapGroup::course},
    {{"send_credentials_link"}, NotifTapGroup::credentialsLink},
    {{"gym_invite_received"}, NotifTapGroup::gymInviteReceived},
    {{"gym_invite_cancelled", "gym_invite_accepted", "gym_invite_rejected"},
     NotifTapGroup::gymInviteChanged},
    {{"gym_invite_paperwork_done"}, NotifTapGroup::gymInvitePaperwork},
    {{"staff_password_reset_request"}, NotifTapGroup::staffPasswordReset},
    {{"gym_transfer"}, NotifTapGroup::gymTransfer},
};

// A plain scan comparing the exact text, case included; nullopt means that the type has no tap.
std::optional<NotifTapGroup> notifTapGroupOf(const QString& type)
{
    for (const NotifTapRow& row : kNotifTapRows)
        for (const char* t : row.types)
            if (type == QLatin1String(t))
                return row.group;
    return std::nullopt;
}

Tap notifTap(Action action, QString id = {})
{
    Tap t;
    t.action = action;
    t.id = std::move(id);
    return t;
}

// A role without the page gives an empty route, which closesList() answers with false, so the list
// stays open and nothing is opened.
Tap notifGo(const std::optional<QString>& route)
{
    Tap t;
    t.action = Action::goRoute;
    t.route = route.value_or(QString());
    return t;
}

struct NotifKindRow {
    std::initializer_list<const char*> types;
    // The address and not a copy: the colour is read at lookup, so the table does not need the
    // palette to be initialised before it.
    const QColor* color;
    const char* icon;
};

// "welcome" has a row here and no tap, while "new_message" has a tap and no row here, so it shows
// the default bell.
const NotifKindRow kNotifKindRows[] = {
    {{"subscription_changed", "payment_info", "payout_orphaned", "offer", "gym_invite_paperwork_done"},
     &NotificationPalette::green, "payments"},
    {{"certificate_pending"}, &NotificationPalette::orange, "description"},
    {{"certificate_approved"}, &NotificationPalette::green, "verified"},
    {{"certificate_rejected"}, &NotificationPalette::red, "cancel"},
    {{"appointment_pending", "appointment_pending_reminder"}, &NotificationPalette::orange, "schedule"},
    {{"appointment_confirmed", "appointment_scheduled"}, &NotificationPalette::blue, "event_available"},
    {{"appointment_canceled", "appointment_declined"}, &NotificationPalette::red, "event_busy"},
    {{"nutrition_appointment_booked"}, &NotificationPalette::green, "restaurant"},
    {{"nutrition_appointment_canceled"}, &NotificationPalette::red, "no_meals"},
    {{"community_like"}, &NotificationPalette::pink, "favorite"},
    {{"community_comment"}, &NotificationPalette::blue, "mode_comment"},
    {{"community_mention"}, &NotificationPalette::violet, "alternate_email"},
    {{"automated_message", "whatsapp_pending", "message"}, &NotificationPalette::green, "chat_bubble"},
    {{"gym_invite_received"}, &NotificationPalette::orange, "person_add"},
    {{"gym_invite_accepted"}, &NotificationPalette::green, "check_circle_outline"},
    {{"gym_invite_rejected"}, &NotificationPalette::red, "cancel"},
    {{"gym_invite_cancelled"}, &NotificationPalette::grey, "event_busy"},
    {{"friend_request"}, &NotificationPalette::violet, "person_add"},
    {{"schedule_changed"}, &NotificationPalette::orange, "update"},
    {{"course", "course_enrolled", "workout"}, &NotificationPalette::blue, "fitness_center"},
    {{"event_participation"}, &NotificationPalette::blue, "event"},
    {{"facility_booked", "waitlist_spot"}, &NotificationPalette::blue, "place"},
    {{"welcome"}, &NotificationPalette::primary, "celebration"},
    {{"staff_password_reset_request"}, &NotificationPalette::orange, "lock_reset"},
    {{"send_credentials_link"}, &NotificationPalette::blue, "send"},
    {{"report_acknowledged"}, &NotificationPalette::green, "check_circle"},
    {{"achievement"}, &NotificationPalette::primary, "emoji_events"},
};

} // namespace

bool NotificationTap::closesList() const
{
    // There is no default case, so a compiler that checks enum switches can point out an action
    // added without a decision here. The return after the switch only serves values outside the
    // enum.
    switch (action) {
    case Action::openChat:
    case Action::openConversations:
    case Action::bookAppointment:
    case Action::openFriends:
    case Action::openGymInvite:
    case Action::openPaymentPicker:
    case Action::resetStaffPassword:
        return true;
    case Action::goRoute:
        // With no route there is nowhere to go, and closing would leave the user with nothing
        // opened.
        return !route.isEmpty();
    case Action::none:
    case Action::openLink:
    case Action::refreshGymInvites:
        return false;
    }
    return false;
}

Role notificationRoleOf(const std::optional<Role>& role)
{
    return role.value_or(Role::client);
}

// The values are positional: community, schedule, documents, profile, home, settings. Swapping two
// compiles without complaint, since most share a type.
NotificationRoleRoutes notificationRoutesFor(Role role)
{
    switch (role) {
    case Role::owner:
        return {QStringLiteral("/owner/community"), std::nullopt, std::nullopt,
                QStringLiteral("/owner/profile"), QStringLiteral("/owner"),
                QStringLiteral("/owner/settings")};
    case Role::trainer:
        return {QStringLiteral("/trainer/community"), QStringLiteral("/trainer/schedule"),
                std::nullopt, QStringLiteral("/trainer/profile"), QStringLiteral("/trainer"),
                QStringLiteral("/trainer/profile")};
    case Role::nutritionist:
        // For this role the profile and home routes are the same page.
        return {QStringLiteral("/nutritionist/community"), QStringLiteral("/nutritionist/schedule"),
                std::nullopt, QStringLiteral("/nutritionist"), QStringLiteral("/nutritionist"),
                QStringLiteral("/nutritionist/settings")};
    case Role::staff:
        // The one role with a documents page and the one without a community page; its schedule is
        // its home.
        return {std::nullopt, QStringLiteral("/staff"), QStringLiteral("/staff/documents"),
                QStringLiteral("/staff/settings"), QStringLiteral("/staff"),
                QStringLiteral("/staff/settings")};
    case Role::client:
        // Leaves the switch for the return below, which also answers for a value outside the enum.
        break;
    }
    return {QStringLiteral("/community"), std::nullopt, std::nullopt, QStringLiteral("/profile"),
            QStringLiteral("/home"), QStringLiteral("/profile")};
}

QJsonObject notificationParams(const QJsonObject& record)
{
    // The field is accepted as an object or as a text holding one. The text {"post_id":12} gives
    // the same parameters as the object itself, while [12], broken JSON or a missing field gives
    // an empty object.
    const QJsonValue data = record.value(QLatin1String("data"));
    if (data.isObject())
        return data.toObject();
    if (!data.isString())
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    return doc.object();
}

QString notificationParam(const QJsonObject& params, const char* key)
{
    return LocalDb::idText(params.value(QLatin1String(key)));
}

NotificationTap routeNotificationTap(const QString& type, const QJsonObject& params, Role role)
{
    const std::optional<NotifTapGroup> group = notifTapGroupOf(type);
    // The default tap has the action none, so an unknown type is at most marked read.
    if (!group)
        return {};
    const NotificationRoleRoutes routes = notificationRoutesFor(role);
    switch (*group) {
    case NotifTapGroup::chat: {
        const QString id = notificationParam(params, "conversation_id");
        // Without a conversation to open, the whole list of conversations is the fallback.
        return id.isEmpty() ? notifTap(Action::openConversations) : notifTap(Action::openChat, id);
    }
    case NotifTapGroup::community: {
        Tap t = notifGo(routes.community);
        // Without a post the tap still goes to the community page, with pendingPostId left unset.
        const QString post = notificationParam(params, "post_id");
        if (!post.isEmpty())
            t.pendingPostId = post;
        return t;
    }
    case NotifTapGroup::appointment:
        // A trainer, for example, goes to the schedule route; a client has none and gets the
        // booking wizard.
        return routes.schedule ? notifGo(routes.schedule) : notifTap(Action::bookAppointment);
    case NotifTapGroup::friends:
        return notifTap(Action::openFriends);
    case NotifTapGroup::certificatePending:
        // Only staff has this route; for the other roles the tap carries an empty route and does
        // nothing.
        return notifGo(routes.documents);
    case NotifTapGroup::certificate:
        return notifGo(routes.profile);
    case NotifTapGroup::course:
        return notifGo(routes.home);
    case NotifTapGroup::credentialsLink: {
        // Passed on as received: whether it may be opened is decided in perform().
        const QString link = notificationParam(params, "link");
        if (link.isEmpty())
            return {};
        Tap t = notifTap(Action::openLink);
        t.link = link;
        return t;
    }
    case NotifTapGroup::gymInviteReceived: {
        const QString id = notificationParam(params, "invite_id");
        // The invitation sheet needs an id. Without one the tap is the default, so the list does
        // not close for nothing.
        return id.isEmpty() ? Tap{} : notifTap(Action::openGymInvite, id);
    }
    case NotifTapGroup::gymInviteChanged:
        return notifTap(Action::refreshGymInvites);
    case NotifTapGroup::gymInvitePaperwork: {
        const QString id = notificationParam(params, "invite_id");
        return id.isEmpty() ? Tap{} : notifTap(Action::openPaymentPicker, id);
    }
    case NotifTapGroup::staffPasswordReset: {
        const QString id = notificationParam(params, "staff_id");
        // The id decides which account is reset, so a tap without it must not go on; a missing
        // name below only affects the text of the question.
        if (id.isEmpty())
            return {};
        Tap t = notifTap(Action::resetStaffPassword, id);
        const QString name = notificationParam(params, "staff_username");
        t.name = name.isEmpty() ? QStringLiteral("?") : name;
        return t;
    }
    case NotifTapGroup::gymTransfer:
        return notifGo(routes.settings);
    }
    // Every group returns above; this satisfies the compiler and covers a value outside the enum.
    return {};
}

// Returns copies of the colour and the icon name, so the caller holds nothing that belongs to the
// table.
NotificationKind notificationKindOf(const QString& type)
{
    for (const NotifKindRow& row : kNotifKindRows)
        for (const char* t : row.types)
            if (type == QLatin1String(t))
                return {*row.color, QString::fromLatin1(row.icon)};
    return {NotificationPalette::grey, QStringLiteral("notifications")};
}
