/*
 * Checks where a tap on a notification leads, given its type, its parameters and the user's role,
 * and which colour and icon a type gets. A table pairs groups of types with one expectation for
 * each of five roles, and the first test runs through the full product. The later tests look at
 * the parameters: how they become text, what replaces a missing one, and how they are read from a
 * record whose data may be an object or JSON text. These are plain function calls, and no page is
 * opened.
 */
#include "features/chat/notification_routing.h"

#include "core/theme/notification_palette.h"
#include "core/theme/theme.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <vector>

namespace {

using Action = NotificationTap::Action;

// The expectation for one role: the action and, for a navigation, the route.
struct RouteExpect {
    Action action;
    // Empty for an action that is not a navigation, and also for a navigation with nowhere to go.
    QString route = {};
};

RouteExpect go(const char* route) { return {Action::goRoute, QString::fromLatin1(route)}; }
// A navigation with an empty route: the user stays in place but, unlike with Action::none, the tap
// can still carry a pending post.
RouteExpect stay() { return {Action::goRoute, QString()}; }

// Every type of a group, and what each role gets (client, owner, trainer, nutritionist, staff),
// with parameters that carry every key a group reads.
struct RouteGroupCase {
    std::vector<const char*> types;
    // Indexed like kRoutingRoles, so the two orders must stay the same: index 2 is the trainer in
    // both.
    RouteExpect byRole[5];
};

const Role kRoutingRoles[5] = {Role::client, Role::owner, Role::trainer, Role::nutritionist, Role::staff};

QJsonObject fullRoutingParams()
{
    // conversation_id and staff_id are numbers and the rest is text, so the conversion to text is
    // covered too.
    return QJsonObject{{"conversation_id", 12},        {"post_id", "p7"},
                       {"link", "https://corvanta.example/set"}, {"invite_id", "inv-3"},
                       {"staff_id", 44},               {"staff_username", "luca"}};
}

const std::vector<RouteGroupCase>& routeGroupCases()
{
    // Built once, on the first call. An entry such as {Action::openChat} leaves the route at its
    // empty default. Where the role counts, the same type leads to different places: for
    // certificate_pending the staff go to /staff/documents and the other four stay. CHAT_MESSAGE
    // is in the last group because types are matched with their case.
    static const std::vector<RouteGroupCase> cases = {
        {{"chat_message", "automated_message", "new_message", "whatsapp_pending"},
         {{Action::openChat}, {Action::openChat}, {Action::openChat}, {Action::openChat}, {Action::openChat}}},
        {{"community_comment", "community_like", "community_event", "community_mention",
          "event_participation", "new_comment", "new_post", "post_liked"},
         {go("/community"), go("/owner/community"), go("/trainer/community"),
          go("/nutritionist/community"), stay()}},
        {{"appointment", "appointment_scheduled", "appointment_confirmed", "appointment_canceled",
          "appointment_declined", "appointment_pending", "appointment_pending_reminder",
          "appointment_accepted", "nutrition_appointment", "nutrition_appointment_booked",
          "nutrition_appointment_canceled", "facility_booked", "facility_booking", "1on1_appointment"},
         {{Action::bookAppointment}, {Action::bookAppointment}, go("/trainer/schedule"),
          go("/nutritionist/schedule"), go("/staff")}},
        {{"friend_request"},
         {{Action::openFriends}, {Action::openFriends}, {Action::openFriends}, {Action::openFriends},
          {Action::openFriends}}},
        {{"certificate_pending"}, {stay(), stay(), stay(), stay(), go("/staff/documents")}},
        {{"certificate_rejected", "medical_cert_expiring", "medical_cert_expired"},
         {go("/profile"), go("/owner/profile"), go("/trainer/profile"), go("/nutritionist"),
          go("/staff/settings")}},
        {{"course", "course_enrolled", "waitlist_spot"},
         {go("/home"), go("/owner"), go("/trainer"), go("/nutritionist"), go("/staff")}},
        {{"send_credentials_link"},
         {{Action::openLink}, {Action::openLink}, {Action::openLink}, {Action::openLink}, {Action::openLink}}},
        {{"gym_invite_received"},
         {{Action::openGymInvite}, {Action::openGymInvite}, {Action::openGymInvite},
          {Action::openGymInvite}, {Action::openGymInvite}}},
        {{"gym_invite_cancelled", "gym_invite_accepted", "gym_invite_rejected"},
         {{Action::refreshGymInvites}, {Action::refreshGymInvites}, {Action::refreshGymInvites},
          {Action::refreshGymInvites}, {Action::refreshGymInvites}}},
        {{"gym_invite_paperwork_done"},
         {{Action::openPaymentPicker}, {Action::openPaymentPicker}, {Action::openPaymentPicker},
          {Action::openPaymentPicker}, {Action::openPaymentPicker}}},
        {{"staff_password_reset_request"},
         {{Action::resetStaffPassword}, {Action::resetStaffPassword}, {Action::resetStaffPassword},
          {Action::resetStaffPassword}, {Action::resetStaffPassword}}},
        {{"gym_transfer"},
         {go("/profile"), go("/owner/settings"), go("/trainer/profile"), go("/nutritionist/settings"),
          go("/staff/settings")}},
        // Types of no group only mark the notification read.
        {{"", "message", "welcome", "CHAT_MESSAGE", "subscription_changed", "achievement"},
         {{Action::none}, {Action::none}, {Action::none}, {Action::none}, {Action::none}}},
    };
    return cases;
}

// A failed comparison prints this number, which says more than gtest's output for the bare enum.
QString routingActionName(Action a)
{
    return QString::number(int(a));
}

} // namespace

TEST(NotificationRouting, EveryTypeForEveryRoleFollowsTheRoutingTables)
{
    int checked = 0;
    for (const RouteGroupCase& group : routeGroupCases()) {
        for (const char* type : group.types) {
            for (int r = 0; r < 5; ++r) {
                const NotificationTap tap =
                    routeNotificationTap(QString::fromLatin1(type), fullRoutingParams(), kRoutingRoles[r]);
                // The same two comparisons run for every pair, so a failure needs the type and
                // role beside it.
                SCOPED_TRACE(std::string(type) + " as " + roleName(kRoutingRoles[r]).toStdString());
                EXPECT_EQ(routingActionName(tap.action), routingActionName(group.byRole[r].action));
                EXPECT_EQ(tap.route, group.byRole[r].route);
                ++checked;
            }
        }
    }
    // The terms are the group sizes in table order: 48 types times 5 roles gives 240. A type added
    // to the table or dropped from it fails here until its term is changed.
    EXPECT_EQ(checked, (4 + 8 + 14 + 1 + 1 + 3 + 3 + 1 + 1 + 3 + 1 + 1 + 1 + 6) * 5);
}

TEST(NotificationRouting, ParametersTravelAsTextAndEachActionSaysWhetherTheListCloses)
{
    const QJsonObject params = fullRoutingParams();
    const NotificationTap chat = routeNotificationTap("chat_message", params, Role::client);
    // The parameter is the number 12, and the tap carries it as text.
    EXPECT_EQ(chat.id, "12");
    EXPECT_TRUE(chat.closesList());

    const NotificationTap post = routeNotificationTap("post_liked", params, Role::trainer);
    EXPECT_EQ(post.pendingPostId, std::optional<QString>("p7"));
    EXPECT_TRUE(post.closesList());
    // The staff has no community page: the pending post is set and the list stays open.
    const NotificationTap staffPost = routeNotificationTap("community_like", params, Role::staff);
    EXPECT_EQ(staffPost.pendingPostId, std::optional<QString>("p7"));
    EXPECT_FALSE(staffPost.closesList());

    // The id is taken from staff_id and the name from staff_username.
    const NotificationTap reset = routeNotificationTap("staff_password_reset_request", params, Role::owner);
    EXPECT_EQ(reset.id, "44");
    EXPECT_EQ(reset.name, "luca");
    EXPECT_TRUE(reset.closesList());

    // Opening a link or refreshing the invites leaves the list open, as does a type that no group
    // knows. A chat, a navigation with a route and the password reset close it.
    const NotificationTap link = routeNotificationTap("send_credentials_link", params, Role::staff);
    EXPECT_EQ(link.link, "https://corvanta.example/set");
    EXPECT_FALSE(link.closesList());
    EXPECT_FALSE(routeNotificationTap("gym_invite_accepted", params, Role::client).closesList());
    EXPECT_EQ(routeNotificationTap("gym_invite_received", params, Role::client).id, "inv-3");
    EXPECT_EQ(routeNotificationTap("gym_invite_paperwork_done", params, Role::client).id, "inv-3");
    EXPECT_FALSE(routeNotificationTap("unknown", params, Role::client).closesList());
}

TEST(NotificationRouting, MissingParametersFallBackAsTheGroupsSay)
{
    const QJsonObject none;
    // A message without a conversation still leads somewhere: to the list of conversations in
    // place of one chat.
    EXPECT_EQ(routingActionName(routeNotificationTap("new_message", none, Role::client).action),
              routingActionName(Action::openConversations));
    // The post is optional, so the community page opens without one.
    EXPECT_EQ(routeNotificationTap("new_post", none, Role::client).pendingPostId, std::nullopt);
    EXPECT_EQ(routeNotificationTap("new_post", none, Role::client).route, "/community");
    // An empty link counts as a missing one and the action drops to none; the two invite types
    // below do the same without an invite_id.
    EXPECT_EQ(routingActionName(routeNotificationTap("send_credentials_link", {{"link", ""}}, Role::client).action),
              routingActionName(Action::none));
    EXPECT_EQ(routingActionName(routeNotificationTap("gym_invite_received", none, Role::client).action),
              routingActionName(Action::none));
    EXPECT_EQ(routingActionName(routeNotificationTap("gym_invite_paperwork_done", none, Role::client).action),
              routingActionName(Action::none));
    // The id is required and the name is not: with a name alone nothing happens, while an id alone
    // gives "?" as the name.
    EXPECT_EQ(routingActionName(routeNotificationTap("staff_password_reset_request", {{"staff_username", "x"}},
                                                     Role::owner).action),
              routingActionName(Action::none));
    const NotificationTap unnamed = routeNotificationTap("staff_password_reset_request", {{"staff_id", "s1"}}, Role::owner);
    EXPECT_EQ(unnamed.name, "?");
    // No role, or none known, is the client.
    EXPECT_EQ(notificationRoleOf(std::nullopt), Role::client);
    // The fallback shows in the route: the client gets /profile where the owner would get
    // /owner/settings.
    EXPECT_EQ(routeNotificationTap("gym_transfer", none, notificationRoleOf(std::nullopt)).route, "/profile");
}

TEST(NotificationRouting, DataIsAMapOrTheTextOfAJsonObject)
{
    struct Case {
        QJsonValue data;
        QJsonObject expected;
    };
    // Text is parsed and accepted only when it holds an object. An array inside text, a real
    // array, a number and broken JSON give an empty object, so the caller meets missing keys and
    // not an error.
    const std::vector<Case> cases = {
        {QJsonObject{{"conversation_id", 12}}, QJsonObject{{"conversation_id", 12}}},
        {QString::fromLatin1(R"({"conversation_id": 12})"), QJsonObject{{"conversation_id", 12}}},
        {QString::fromLatin1(R"([{"conversation_id": 12}])"), QJsonObject{}},
        {QString::fromLatin1("not json"), QJsonObject{}},
        {QJsonArray{1, 2}, QJsonObject{}},
        {QJsonValue(QJsonValue::Undefined), QJsonObject{}},
        {QJsonValue(7), QJsonObject{}},
    };
    for (const Case& c : cases) {
        QJsonObject record{{"id", 1}};
        // Undefined stands for a record with no data key at all, so nothing is inserted.
        if (!c.data.isUndefined())
            record.insert("data", c.data);
        EXPECT_EQ(notificationParams(record), c.expected)
            << QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString();
    }
    // A number comes back as text, and a missing key as an empty string.
    EXPECT_EQ(notificationParam(QJsonObject{{"conversation_id", 12}}, "conversation_id"), "12");
    EXPECT_EQ(notificationParam(QJsonObject{}, "conversation_id"), "");
}

TEST(NotificationRouting, KindsGiveTheColourAndIconOfTheirTypeAndTheBellOtherwise)
{
    struct Case {
        const char* type;
        QColor color;
        const char* icon;
    };
    // A type's look is separate from its action: chat_message opens a chat in the table above yet
    // gets the grey bell here, while message has a green bubble and no action. The match keeps
    // case, so "Welcome" falls back to the bell although "welcome" has its own icon.
    const std::vector<Case> cases = {
        {"payout_orphaned", NotificationPalette::green, "payments"},
        {"gym_invite_paperwork_done", NotificationPalette::green, "payments"},
        {"certificate_pending", NotificationPalette::orange, "description"},
        {"certificate_rejected", NotificationPalette::red, "cancel"},
        {"appointment_pending_reminder", NotificationPalette::orange, "schedule"},
        {"appointment_scheduled", NotificationPalette::blue, "event_available"},
        {"appointment_declined", NotificationPalette::red, "event_busy"},
        {"nutrition_appointment_canceled", NotificationPalette::red, "no_meals"},
        {"community_like", NotificationPalette::pink, "favorite"},
        {"community_mention", NotificationPalette::violet, "alternate_email"},
        {"message", NotificationPalette::green, "chat_bubble"},
        {"gym_invite_cancelled", NotificationPalette::grey, "event_busy"},
        {"workout", NotificationPalette::blue, "fitness_center"},
        {"waitlist_spot", NotificationPalette::blue, "place"},
        {"welcome", AppColors::primary, "celebration"},
        {"staff_password_reset_request", NotificationPalette::orange, "lock_reset"},
        {"achievement", AppColors::primary, "emoji_events"},
        {"chat_message", NotificationPalette::grey, "notifications"},
        {"Welcome", NotificationPalette::grey, "notifications"},
        {"", NotificationPalette::grey, "notifications"},
    };
    for (const Case& c : cases) {
        const NotificationKind kind = notificationKindOf(QString::fromLatin1(c.type));
        // QColor's own == also compares how a colour was specified, so the plain 32-bit values are
        // compared here.
        EXPECT_EQ(kind.color.rgba(), c.color.rgba()) << c.type;
        EXPECT_EQ(kind.icon, QString::fromLatin1(c.icon)) << c.type;
    }
}
