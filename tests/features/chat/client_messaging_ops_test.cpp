/*
 * Checks the requests of the client messaging service against a canned backend: the method, path,
 * query and body sent, and what is made of the reply. Most of the work is in tables, where a row
 * holds a call and its expected outcome and a shared runner plays the rows; successes and failures
 * have separate tables and runners. Media upload has its own tests, since it makes several
 * requests whose order matters: a signed address is asked for, the bytes go to storage, and the
 * message is posted last.
 */
#include "features/chat/client_messaging_ops.h"
#include "support/client_ops_testing.h"

using namespace clientops;

using Call = servicetable::Call<ClientMessagingOps>;
using Row = servicetable::Row<ClientMessagingOps>;
using FailureRow = servicetable::FailureRow<ClientMessagingOps>;

// Counts are whole numbers taken out of the "unread_count" field: {"unread_count":4} gives 4,
// while a missing field and an explicit null both give 0 and not an error. Calls with nothing to
// return pair a kIgnored reply with a kNothing result.
TEST(ClientMessagingOpsTest, ConversationAndNotificationRequests)
{
    const std::vector<Row> rows{
        {"getConversations", [](ClientMessagingOps& s) { return resultOf(s.getConversations()); },
         "GET", "/api/messages/conversations", "", "", kList, kList},
        {"openConversationWith",
         [](ClientMessagingOps& s) { return resultOf(s.openConversationWith("u1")); }, "POST",
         "/api/messages/conversations/open", "", R"({"user_id":"u1"})", kMap, kMap},
        {"getConversationMessages",
         [](ClientMessagingOps& s) { return resultOf(s.getConversationMessages("c1")); }, "GET",
         "/api/messages/conversation/c1", "limit=50", "", kMap, kMap},
        {"markConversationRead",
         [](ClientMessagingOps& s) { return resultOf(s.markConversationRead("c1")); }, "POST",
         "/api/messages/conversation/c1/read", "", "", kIgnored, kNothing},
        {"reactToMessage",
         [](ClientMessagingOps& s) { return resultOf(s.reactToMessage("m1", "\u2764")); }, "POST",
         "/api/messages/m1/react", "", "{\"emoji\":\"\u2764\"}", kMap, kMap},
        {"deleteMessage", [](ClientMessagingOps& s) { return resultOf(s.deleteMessage("m 1")); },
         "DELETE", "/api/messages/m%201", "", "", kIgnored, kNothing},
        {"getUnreadMessageCount",
         [](ClientMessagingOps& s) { return resultOf(s.getUnreadMessageCount()); }, "GET",
         "/api/messages/unread-count", "", "", QJsonObject{{"unread_count", 4}}, 4},
        {"getUnreadMessageCount, absent",
         [](ClientMessagingOps& s) { return resultOf(s.getUnreadMessageCount()); }, "GET",
         "/api/messages/unread-count", "", "", QJsonObject{}, 0},
        {"getNotifications", [](ClientMessagingOps& s) { return resultOf(s.getNotifications()); },
         "GET", "/api/notifications", "", "", kList, kList},
        {"getUnreadNotificationCount",
         [](ClientMessagingOps& s) { return resultOf(s.getUnreadNotificationCount()); }, "GET",
         "/api/notifications/unread-count", "", "", QJsonObject{{"unread_count", 7}}, 7},
        {"getUnreadNotificationCount, null",
         [](ClientMessagingOps& s) { return resultOf(s.getUnreadNotificationCount()); }, "GET",
         "/api/notifications/unread-count", "", "", QJsonObject{{"unread_count", QJsonValue()}},
         0},
        {"markNotificationRead",
         [](ClientMessagingOps& s) { return resultOf(s.markNotificationRead("n1")); }, "POST",
         "/api/notifications/n1/read", "", "", kIgnored, kNothing},
        {"markAllNotificationsRead",
         [](ClientMessagingOps& s) { return resultOf(s.markAllNotificationsRead()); }, "POST",
         "/api/notifications/read-all", "", "", kIgnored, kNothing},
    };
    runTable(rows);
}

namespace {

// A booking map as the wizard builds it.
OJson booking(const char* who, bool withPayment, bool withOffer = false)
{
    OJson b = OJson::object({{who, "t1"},
                             {"date", "2024-06-01"},
                             {"start_time", "10:00"},
                             {"duration", 60},
                             {"notes", nullptr}});
    // A direct booking carries "payment_method" even though its value is null; the checkout
    // bookings leave the key out, so the two forms give different bodies.
    if (withPayment)
        b.set("payment_method", nullptr);
    if (withOffer)
        b.set("offer_id", "o1");
    return b;
}

// The closing brace is left off so that each row using this text can add its own ending: "}"
// alone, or ,"payment_method":null} for a direct booking. Together the parts make one complete
// JSON object.
const QByteArray kBookingText =
    R"({"trainer_id":"t1","date":"2024-06-01","start_time":"10:00","duration":60,"notes":null)";

} // namespace

TEST(ClientMessagingOpsTest, AppointmentRequests)
{
    // One list serves as the reply and as the result wanted. The nutritionist call takes it bare
    // or under "slots", and a map without that key gives an empty list; the trainer call is shown
    // here with the bare list, and the failures test has it reject a map.
    const QJsonArray slotList{"09:00", "10:00"};
    const QJsonObject checkout{{"checkout_url", "https://pay.example/s"}};
    // Dates go into the query as the caller gave them: "2024-06-01" gives date=2024-06-01, and the
    // made-up "d" gives date=d, so their form is not checked. getAppointments called with no
    // argument sends include_past=false, and cancelAppointment with only an id still sends its
    // reason, as null.
    const std::vector<Row> rows{
        {"getAppointments", [](ClientMessagingOps& s) { return resultOf(s.getAppointments()); }, "GET",
         "/api/client/appointments", "include_past=false", "", kList, kList},
        {"getGymTrainers", [](ClientMessagingOps& s) { return resultOf(s.getGymTrainers()); }, "GET",
         "/api/client/gym-trainers", "", "", kList, kList},
        {"getTrainerSessionRate",
         [](ClientMessagingOps& s) { return resultOf(s.getTrainerSessionRate("t1")); }, "GET",
         "/api/client/trainers/t1/session-rate", "", "", kMap, kMap},
        {"getNutritionistSessionRate",
         [](ClientMessagingOps& s) { return resultOf(s.getNutritionistSessionRate("n1")); }, "GET",
         "/api/client/nutritionists/n1/session-rate", "", "", kMap, kMap},
        {"getTrainerAvailableSlots",
         [](ClientMessagingOps& s) { return resultOf(s.getTrainerAvailableSlots("t1", "2024-06-01")); },
         "GET", "/api/client/trainers/t1/available-slots", "date=2024-06-01", "", slotList,
         slotList},
        {"getNutritionistAvailableSlots, list",
         [](ClientMessagingOps& s) {
             return resultOf(s.getNutritionistAvailableSlots("n1", "2024-06-01"));
         },
         "GET", "/api/client/nutritionists/n1/available-slots", "date=2024-06-01", "", slotList,
         slotList},
        {"getNutritionistAvailableSlots, wrapped",
         [](ClientMessagingOps& s) { return resultOf(s.getNutritionistAvailableSlots("n1", "d")); },
         "GET", "/api/client/nutritionists/n1/available-slots", "date=d", "",
         QJsonObject{{"slots", slotList}}, slotList},
        {"getNutritionistAvailableSlots, no slots",
         [](ClientMessagingOps& s) { return resultOf(s.getNutritionistAvailableSlots("n1", "d")); },
         "GET", "/api/client/nutritionists/n1/available-slots", "date=d", "", QJsonObject{},
         QJsonArray{}},
        {"getNutritionistAvailableSlots, slots not a list",
         [](ClientMessagingOps& s) { return resultOf(s.getNutritionistAvailableSlots("n1", "d")); },
         "GET", "/api/client/nutritionists/n1/available-slots", "date=d", "",
         QJsonObject{{"slotList", "none"}}, QJsonArray{}},
        {"getClientOffer", [](ClientMessagingOps& s) { return resultOf(s.getClientOffer("o1")); },
         "GET", "/api/client/offer/o1", "", "", kMap, kMap},
        {"getGymInfo", [](ClientMessagingOps& s) { return resultOf(s.getGymInfo()); }, "GET",
         "/api/client/gym-info", "", "", QJsonObject{{"payment_mode", "both"}},
         QJsonObject{{"payment_mode", "both"}}},
        {"bookAppointment",
         [](ClientMessagingOps& s) { return resultOf(s.bookAppointment(booking("trainer_id", true))); },
         "POST", "/api/client/appointments", "", kBookingText + R"(,"payment_method":null})",
         kMap, kMap},
        {"bookNutritionAppointment",
         [](ClientMessagingOps& s) {
             // The same booking under the other person's key: the expected text is the shared one
             // with "trainer_id" replaced, so the remaining fields must be equal.
             // QByteArray(kBookingText) makes a copy, since replace() changes its object in place
             // and the original is const and used by other rows.
             return resultOf(s.bookNutritionAppointment(booking("nutritionist_id", true)));
         },
         "POST", "/api/client/nutrition-appointments", "",
         QByteArray(kBookingText).replace("trainer_id", "nutritionist_id") +
             R"(,"payment_method":null})",
         kMap, kMap},
        {"createAppointmentCheckoutSession",
         [](ClientMessagingOps& s) {
             // The third argument of booking adds the offer, so the body must end in
             // "offer_id":"o1" with no payment key: the offer id travels inside the booking and
             // has no argument of its own.
             const OJson fromOffer = booking("trainer_id", false, true);
             return resultOf(s.createAppointmentCheckoutSession(fromOffer));
         },
         "POST", "/api/client/appointment-checkout-session", "",
         kBookingText + R"(,"offer_id":"o1"})", checkout, checkout},
        {"createNutritionCheckoutSession",
         [](ClientMessagingOps& s) {
             return resultOf(s.createNutritionCheckoutSession(booking("trainer_id", false)));
         },
         "POST", "/api/client/nutrition-checkout-session", "", kBookingText + "}", checkout,
         checkout},
        {"cancelAppointment", [](ClientMessagingOps& s) { return resultOf(s.cancelAppointment("a1")); },
         "POST", "/api/appointments/a1/cancel", "", R"({"cancellation_reason":null})", kMap, kMap},
    };
    runTable(rows);
}

// Invites come wrapped under "invites" and are returned as the bare list; unlike receipts or
// plans, a missing list is an error there, which the failures test covers.
TEST(ClientMessagingOpsTest, MembershipAndInviteRequests)
{
    // The checkouts differ in what they return: renewal and the gym invite give back this whole
    // map, while createTrainerSubscriptionCheckout picks out the address and returns that text
    // alone.
    const QJsonObject checkout{{"checkout_url", "https://pay.example/s"}};
    // Gym ids may be text or a number: "g1" and 7 end the path as /g1 and /7. Plans, receipts and
    // payment history turn a reply that is not a list into an empty list, where a subscription
    // lookup gives kNone for an empty body or null. Rejecting an invite with no reason or an empty
    // one sends {}, without a "reason" key; "Caro" sends {"reason":"Caro"}. Cancelling a gym
    // subscription by its id alone sends "cancel_immediately":false.
    const std::vector<Row> rows{
        {"getGymSubscriptionPlans",
         [](ClientMessagingOps& s) { return resultOf(s.getGymSubscriptionPlans("g1")); }, "GET",
         "/api/client/subscription-plans/g1", "", "", kList, kList},
        {"getGymSubscriptionPlans, number id, map answer",
         [](ClientMessagingOps& s) { return resultOf(s.getGymSubscriptionPlans(7)); }, "GET",
         "/api/client/subscription-plans/7", "", "", kMap, QJsonArray{}},
        {"getMyGymSubscription",
         [](ClientMessagingOps& s) { return resultOf(s.getMyGymSubscription("g1")); }, "GET",
         "/api/client/subscription/g1", "", "", kMap, kMap},
        {"getMyGymSubscription, empty body",
         [](ClientMessagingOps& s) { return resultOf(s.getMyGymSubscription(7)); }, "GET",
         "/api/client/subscription/7", "", "", kNothing, kNone},
        {"getMyGymSubscription, null",
         [](ClientMessagingOps& s) { return resultOf(s.getMyGymSubscription("g1")); }, "GET",
         "/api/client/subscription/g1", "", "", QJsonValue(), kNone},
        {"cancelMyGymSubscription",
         [](ClientMessagingOps& s) { return resultOf(s.cancelMyGymSubscription("s1")); }, "POST",
         "/api/client/cancel-subscription", "",
         R"({"subscription_id":"s1","cancel_immediately":false})", kIgnored, kNothing},
        {"renewSubscriptionViaStripe",
         [](ClientMessagingOps& s) { return resultOf(s.renewSubscriptionViaStripe("p1")); }, "POST",
         "/api/client/subscription/renew-via-stripe", "", R"({"plan_id":"p1"})", checkout,
         checkout},
        {"applyOfferToRenewal",
         [](ClientMessagingOps& s) { return resultOf(s.applyOfferToRenewal("o1")); }, "POST",
         "/api/client/offers/o1/apply-to-renewal", "", "", kMap, kMap},
        {"getMyReceipts", [](ClientMessagingOps& s) { return resultOf(s.getMyReceipts()); }, "GET",
         "/api/client/receipts", "", "", kList, kList},
        {"getMyReceipts, text answer", [](ClientMessagingOps& s) { return resultOf(s.getMyReceipts()); },
         "GET", "/api/client/receipts", "", "", QString("none"), QJsonArray{}},
        {"getMyGymPaymentHistory",
         [](ClientMessagingOps& s) { return resultOf(s.getMyGymPaymentHistory(7)); }, "GET",
         "/api/client/payment-history/7", "", "", kList, kList},
        {"getMyGymPaymentHistory, map answer",
         [](ClientMessagingOps& s) { return resultOf(s.getMyGymPaymentHistory("g1")); }, "GET",
         "/api/client/payment-history/g1", "", "", kMap, QJsonArray{}},
        {"getActiveTrainerSubscription",
         [](ClientMessagingOps& s) { return resultOf(s.getActiveTrainerSubscription()); }, "GET",
         "/api/client/trainer-subscriptions/active", "", "", kMap, kMap},
        {"getActiveTrainerSubscription, none",
         [](ClientMessagingOps& s) { return resultOf(s.getActiveTrainerSubscription()); }, "GET",
         "/api/client/trainer-subscriptions/active", "", "", QJsonValue(), kNone},
        {"createTrainerSubscriptionCheckout",
         [](ClientMessagingOps& s) { return resultOf(s.createTrainerSubscriptionCheckout("of1")); },
         "POST", "/api/client/trainer-subscriptions/checkout", "", R"({"offering_id":"of1"})",
         checkout, "https://pay.example/s"},
        {"cancelTrainerSubscription",
         [](ClientMessagingOps& s) { return resultOf(s.cancelTrainerSubscription("s1")); }, "DELETE",
         "/api/client/trainer-subscriptions/s1", "", "", kIgnored, kNothing},
        {"getIncomingGymInvites",
         [](ClientMessagingOps& s) { return resultOf(s.getIncomingGymInvites()); }, "GET",
         "/api/client/gym-invites", "", "", QJsonObject{{"invites", kList}}, kList},
        {"getGymInvite", [](ClientMessagingOps& s) { return resultOf(s.getGymInvite("i1")); }, "GET",
         "/api/client/gym-invite/i1", "", "", kMap, kMap},
        {"acceptGymInvite", [](ClientMessagingOps& s) { return resultOf(s.acceptGymInvite("i1")); },
         "POST", "/api/client/gym-invite/i1/accept", "", "", kMap, kMap},
        {"rejectGymInvite, no reason",
         [](ClientMessagingOps& s) { return resultOf(s.rejectGymInvite("i1")); }, "POST",
         "/api/client/gym-invite/i1/reject", "", "{}", kIgnored, kNothing},
        {"rejectGymInvite, empty reason",
         [](ClientMessagingOps& s) { return resultOf(s.rejectGymInvite("i1", QString())); }, "POST",
         "/api/client/gym-invite/i1/reject", "", "{}", kIgnored, kNothing},
        {"rejectGymInvite, reason",
         [](ClientMessagingOps& s) { return resultOf(s.rejectGymInvite("i1", QString("Caro"))); },
         "POST", "/api/client/gym-invite/i1/reject", "", R"({"reason":"Caro"})", kIgnored,
         kNothing},
        {"getGymInvitePaymentOptions",
         [](ClientMessagingOps& s) { return resultOf(s.getGymInvitePaymentOptions("i1")); }, "GET",
         "/api/client/gym-invite/i1/payment-options", "", "", kMap, kMap},
        {"startGymInviteOnlineCheckout",
         [](ClientMessagingOps& s) { return resultOf(s.startGymInviteOnlineCheckout("i1")); }, "POST",
         "/api/client/gym-invite/i1/start-online-checkout", "", "", checkout, checkout},
    };
    runTable(rows);
}

// Separates the ways a call can end badly: an error status from the server, a reply of the wrong
// shape, a bad argument, and an id that cannot go into a path. The last two must fail before
// sending, so their rows want 0 requests; their reply is a plain kMap with no error status, so the
// failure has to come from the service itself.
TEST(ClientMessagingOpsTest, FailuresAndLookupsThatGiveNothing)
{
    // The server's "detail" text is expected back as the message of the error, next to its status,
    // so the caller gets the backend's own words: 409 with "Orario non disponibile", 410 with
    // "Invito scaduto".
    const QJsonObject boom{{"detail", "boom"}};
    // After the label, call and reply comes the kind of outcome, then the number of requests, the
    // status, the message and the value. A 404 on an offer counts as no offer and gives kNone, but
    // a 500 stays an error. Counts are not converted: "3" as text and 2.5 are both refused. One
    // bad entry spoils a whole list, as with [kMap, "x"] for the plans. Ids "", "." and " " are
    // refused because they would bend the path: a lone dot segment, for one, is dropped when an
    // address is normalised.
    const std::vector<FailureRow> rows{
        {"offer not found", [](ClientMessagingOps& s) { return resultOf(s.getClientOffer("o1")); },
         Reply::json(QJsonObject{{"detail", "Not Found"}}, 404), Expect::value, 1, 0, {}, kNone},
        {"offer 500", [](ClientMessagingOps& s) { return resultOf(s.getClientOffer("o1")); },
         Reply::json(boom, 500), Expect::api, 1, 500, "boom"},
        {"offer a list", [](ClientMessagingOps& s) { return resultOf(s.getClientOffer("o1")); },
         Reply::json(QJsonArray{}), Expect::shape},
        {"trainer slotList a map",
         [](ClientMessagingOps& s) { return resultOf(s.getTrainerAvailableSlots("t1", "d")); },
         Reply::json(QJsonObject{{"slotList", QJsonArray{}}}), Expect::shape},
        {"invites absent", [](ClientMessagingOps& s) { return resultOf(s.getIncomingGymInvites()); },
         Reply::json(QJsonObject{}), Expect::shape},
        {"invites a map", [](ClientMessagingOps& s) { return resultOf(s.getIncomingGymInvites()); },
         Reply::json(QJsonObject{{"invites", kMap}}), Expect::shape},
        {"invite entry not a map",
         [](ClientMessagingOps& s) { return resultOf(s.getIncomingGymInvites()); },
         Reply::json(QJsonObject{{"invites", QJsonArray{1}}}), Expect::shape},
        {"checkout url missing",
         [](ClientMessagingOps& s) { return resultOf(s.createTrainerSubscriptionCheckout("o")); },
         Reply::json(QJsonObject{}), Expect::shape},
        {"checkout url not text",
         [](ClientMessagingOps& s) { return resultOf(s.createTrainerSubscriptionCheckout("o")); },
         Reply::json(QJsonObject{{"checkout_url", 5}}), Expect::shape},
        {"unread count text", [](ClientMessagingOps& s) { return resultOf(s.getUnreadMessageCount()); },
         Reply::json(QJsonObject{{"unread_count", "3"}}), Expect::shape},
        {"unread count fraction",
         [](ClientMessagingOps& s) { return resultOf(s.getUnreadNotificationCount()); },
         Reply::json(QJsonObject{{"unread_count", 2.5}}), Expect::shape},
        {"unread answer a list",
         [](ClientMessagingOps& s) { return resultOf(s.getUnreadNotificationCount()); },
         Reply::json(QJsonArray{}), Expect::shape},
        {"subscription a list",
         [](ClientMessagingOps& s) { return resultOf(s.getMyGymSubscription(1)); },
         Reply::json(QJsonArray{}), Expect::shape},
        {"plan entry not a map",
         [](ClientMessagingOps& s) { return resultOf(s.getGymSubscriptionPlans(1)); },
         Reply::json(QJsonArray{kMap, "x"}), Expect::shape},
        {"conversations a map", [](ClientMessagingOps& s) { return resultOf(s.getConversations()); },
         Reply::json(kMap), Expect::shape},
        {"slot taken",
         [](ClientMessagingOps& s) { return resultOf(s.bookAppointment(booking("trainer_id", true))); },
         Reply::json(QJsonObject{{"detail", "Orario non disponibile"}}, 409), Expect::api, 1, 409,
         "Orario non disponibile"},
        {"booking not a map",
         [](ClientMessagingOps& s) { return resultOf(s.bookAppointment(OJson::array({1}))); },
         Reply::json(kMap), Expect::argument, 0},
        {"mark read fails", [](ClientMessagingOps& s) { return resultOf(s.markConversationRead("c")); },
         Reply::json(boom, 500), Expect::api, 1, 500, "boom"},
        {"reject fails", [](ClientMessagingOps& s) { return resultOf(s.rejectGymInvite("i1")); },
         Reply::json(QJsonObject{{"detail", "Invito scaduto"}}, 410), Expect::api, 1, 410,
         "Invito scaduto"},
        {"empty appointment id", [](ClientMessagingOps& s) { return resultOf(s.cancelAppointment("")); },
         Reply::json(kMap), Expect::path, 0},
        {"dot subscription id",
         [](ClientMessagingOps& s) { return resultOf(s.cancelTrainerSubscription(".")); },
         Reply::json(kMap), Expect::path, 0},
        {"blank gym id", [](ClientMessagingOps& s) { return resultOf(s.getMyGymPaymentHistory(" ")); },
         Reply::json(kMap), Expect::path, 0},
    };
    runFailures(rows);
}

TEST(ClientMessagingOpsTest, UploadMediaBytesStoresThenSendsTheMessage)
{
    // ext and kind go into the request for the signed address, hint into the message; contentType
    // is passed on in full. Without a replyTo or a thumb the matching field is absent from the
    // requests, not sent empty.
    struct Case {
        QString contentType;
        QString ext;
        QString hint;
        QString kind;
        std::optional<QString> replyTo = {};
        std::optional<QByteArray> thumb = {};
        // Sends the upload down the other storage route, where the object path is "mp/1" and the
        // checks of the PUT are skipped.
        bool fallback = false;
    };
    // The family of the type sets hint and kind: image gives image and chat_image, video gives
    // video and chat_video, audio gives voice and chat_audio. The extension follows the type too,
    // but heic goes out as jpg and x-matroska as mp4. Parameters after the semicolon do not count
    // for it, so "audio/webm;codecs=opus" gives webm.
    const std::vector<Case> cases{
        {"image/png", "png", "image", "chat_image"},
        {"image/gif", "gif", "image", "chat_image"},
        {"image/webp", "webp", "image", "chat_image", QString("m7"), QByteArray("THUMB")},
        {"image/heic", "jpg", "image", "chat_image"},
        {"video/webm", "webm", "video", "chat_video"},
        {"video/quicktime", "mov", "video", "chat_video", std::nullopt, QByteArray("THUMB")},
        {"video/x-matroska", "mp4", "video", "chat_video"},
        {"audio/webm", "webm", "voice", "chat_audio"},
        {"audio/webm;codecs=opus", "webm", "voice", "chat_audio"},
        {"audio/ogg", "ogg", "voice", "chat_audio"},
        {"audio/mpeg", "mp3", "voice", "chat_audio"},
        {"audio/mp3", "mp3", "voice", "chat_audio", QString("m8")},
        {"audio/wav", "wav", "voice", "chat_audio"},
        {"audio/x-m4a", "m4a", "voice", "chat_audio"},
        {"image/jpeg", "jpg", "image", "chat_image", std::nullopt, std::nullopt, true},
    };
    const QByteArray media = "MEDIA-BYTES";   // 11 bytes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType.toStdString());
        // A new app and storage for each case: the request counts below and the number in
        // "posts/1." start over each time.
        TestApp app;
        StorageStandIn storage(app, c.fallback ? QList<int>{1} : QList<int>{});
        const QJsonObject message{{"id", 5}, {"media_url", "x"}};
        app.backend().on("POST", "/api/messages/upload-media", Reply::json(message));
        ClientMessagingOps service(app.api());
        EXPECT_EQ(run(service.uploadMediaBytes(media, c.contentType, "u2", c.replyTo, c.thumb)),
                  message);

        const auto signedReqs = app.backend().requestsTo("POST", "/api/uploads/signed-url");
        ASSERT_EQ(signedReqs.size(), 1);
        // For the webp case the body reads {"kind":"chat_image","ext":"webp","with_thumb":true};
        // without a thumb the key is left out and not sent as false.
        const QByteArray withThumb = c.thumb ? R"(,"with_thumb":true)" : "";
        EXPECT_EQ(signedReqs[0].body, R"({"kind":")" + c.kind.toUtf8() + R"(","ext":")" +
                                          c.ext.toUtf8() + '"' + withThumb + '}');
        const QString objectPath = c.fallback ? QStringLiteral("mp/1") : "posts/1." + c.ext;
        if (!c.fallback) {
            const auto put = app.backend().requestsTo("PUT", "/storage/put/" + objectPath);
            ASSERT_EQ(put.size(), 1);
            EXPECT_EQ(put[0].header("content-type"), c.contentType);
            EXPECT_EQ(put[0].body, media);
            // The thumbnail is a second PUT beside the media, under the same name with "thumb-" in
            // front of the whole path, as in thumb-posts/1.webp.
            EXPECT_EQ(app.backend().requestsTo("PUT", "/storage/put/thumb-" + objectPath).size(),
                      c.thumb ? 1 : 0);
        }
        const auto sent = app.backend().requestsTo("POST", "/api/messages/upload-media");
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(app.backend().requests().last().path, sent[0].path);   // storage first
        Fields expected{{"receiver_id", "u2"},
                        {"object_path", objectPath},
                        {"media_type_hint", c.hint},
                        {"file_size", "11"},   // the media alone, never the thumbnail
                        {"mime_type", c.contentType}};
        // The reply id goes after the five fixed fields; a message that answers no other does not
        // have the field.
        if (c.replyTo)
            expected << std::pair{QStringLiteral("reply_to_message_id"), *c.replyTo};
        EXPECT_EQ(formFields(sent[0]), expected);
    }
}

// Both ways to fail must leave no message behind: a type that is not supported stops before the
// first request, and a refusal by storage stops the upload before the post.
TEST(ClientMessagingOpsTest, UploadMediaBytesFailsBeforeTheMessage)
{
    TestApp app;
    // With this last argument the storage answers with an error, which the second half of the test
    // relies on; the unsupported types do not get that far.
    StorageStandIn storage(app, {}, 1);
    app.backend().on("POST", "/api/messages/upload-media", Reply::json(kMap));
    ClientMessagingOps service(app.api());
    for (const QString& type : {QStringLiteral("application/pdf"), QStringLiteral("text/plain")}) {
        try {
            run(service.uploadMediaBytes("x", type, "u2"));
            // Reached when no exception came; without this line, an upload that is wrongly
            // accepted would go unnoticed here.
            ADD_FAILURE() << "accepted " << type.toStdString();
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), "Unsupported chat mime type: " + type);
        }
    }
    EXPECT_EQ(app.backend().count(), 0);

    // Storage refuses the file: no message request follows.
    try {
        run(service.uploadMediaBytes("x", "image/png", "u2"));
        ADD_FAILURE() << "succeeded";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.statusCode(), 500);
    }
    // One request in all: the upload stops at the first refusal, with no second try.
    EXPECT_EQ(app.backend().count(), 1);
    EXPECT_TRUE(app.backend().requestsTo("POST", "/api/messages/upload-media").isEmpty());
}
