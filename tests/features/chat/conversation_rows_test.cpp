/*
 * Checks the functions that turn conversation and friend records into what the chat lists show,
 * with no window and no network. Ages are measured against a fixed clock, fetched rows are merged
 * with stored ones, tabs and searches pick rows out of a JSON array, and a friend becomes the map
 * a chat opens with. Some inputs mix good rows with ones that lack an id or are not objects, since
 * the functions have to take both.
 */
#include "features/chat/conversation_rows.h"

#include "core/config/api_config.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Passed in as the current time, so the expected ages do not depend on when the tests run.
const QDateTime kRowsNow(QDate(2024, 5, 10), QTime(12, 0), Qt::UTC);

// A negative argument gives a time after the fixed noon: -3600 gives 13:00. The result keeps its
// UTC mark, so 300 gives 2024-05-10T11:55:00Z.
QString rowsIso(qint64 secondsBefore)
{
    return kRowsNow.addSecs(-secondsBefore).toString(Qt::ISODate);
}

QStringList rowIds(const QList<QJsonObject>& rows)
{
    QStringList ids;
    for (const QJsonObject& r : rows)
        ids << convrows::textOf(r, "id");
    return ids;
}

} // namespace

TEST(ChatTimeAgo, GivesTheShortAgeInWholeUnits)
{
    struct Case {
        std::optional<QString> text;
        QString expected;
    };
    const qint64 m = 60, h = 3600, d = 86400;
    // Ages are cut down, not rounded: 23 h 59 m stays "23h", and 400 days are 57 whole weeks, as
    // 57 * 7 = 399. The suffix g counts days and s counts weeks, which take over at 7 days. Under
    // a minute old, or in the future, the answer is "ora"; missing, null or unreadable text gives
    // an empty one. The last case is 2 days and 23:59:59.75 old, so it still gives "2g".
    const std::vector<Case> cases = {
        {std::nullopt, ""},
        {QString(), ""},
        {QStringLiteral("ieri"), ""},
        {rowsIso(59), "ora"},
        {rowsIso(-h), "ora"},
        {rowsIso(5 * m), "5m"},
        {rowsIso(60 * m), "1h"},
        {rowsIso(23 * h + 59 * m), "23h"},
        {rowsIso(6 * d + 23 * h), "6g"},
        {rowsIso(7 * d), "1s"},
        {rowsIso(400 * d), "57s"},
        // Without a zone the time is UTC: 10:00 is two hours before noon UTC.
        {QStringLiteral("2024-05-10T10:00:00"), "2h"},
        {QStringLiteral("2024-05-10T10:00:00+02:00"), "4h"},
        {QStringLiteral("2024-05-07T12:00:00.250Z"), "2g"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chatTimeAgo(c.text, kRowsNow), c.expected) << c.text.value_or("<none>").toStdString();
}

TEST(ConversationRows, StoredRowsOverrideNewerPreviewsAndReadMarksWithoutReordering)
{
    const QJsonArray fetched{
        QJsonObject{{"id", "c1"}, {"last_message_preview", "server"}, {"last_message_at", "2024-05-02T09:59:59Z"},
                    {"unread_count", 3}},
        QJsonObject{{"id", 2}, {"last_message_preview", "server 2"}, {"last_message_at", "2024-05-02T10:00:00"},
                    {"unread_count", 3}},
        QJsonObject{{"id", "c3"}, {"last_message_preview", "server 3"}, {"unread_count", 1}},
        QJsonObject{{"last_message_preview", "no id"}},
        QJsonValue("not a map"),
    };
    // The stored c1 is one second newer than the fetched one once its time without a zone is read
    // as UTC. The stored id "2" is text while the fetched 2 is a number, and the merge must still
    // pair them.
    const QList<QJsonObject> stored{
        {{"id", "c1"}, {"last_message_preview", "queued here"}, {"last_message_at", "2024-05-02T10:00:00"},
         {"unread_count", 0}},
        // Equal time: the backend's stays; a stored count of 2 changes nothing.
        {{"id", "2"}, {"last_message_preview", "older"}, {"last_message_at", "2024-05-02T10:00:00"},
         {"unread_count", 2}},
        {{"id", "c3"}, {"last_message_preview", "stored 3"}, {"last_message_at", "2024-05-01T08:00:00"}},
        {{"last_message_preview", "stored without id"}, {"last_message_at", "2030-01-01"}},
    };
    const QJsonArray merged = convrows::mergeLocalOverrides(fetched, stored);
    // Entries without an id or that are not objects pass through in place, so the indexes below
    // are those of the fetched array.
    ASSERT_EQ(merged.size(), 5);
    EXPECT_EQ(merged[0]["last_message_preview"].toString(), "queued here");
    EXPECT_EQ(merged[0]["last_message_at"].toString(), "2024-05-02T10:00:00");
    // A stored count of 0 means the conversation was read here, and it beats the backend's 3.
    EXPECT_EQ(merged[0]["unread_count"].toInt(), 0);
    EXPECT_EQ(merged[1]["last_message_preview"].toString(), "server 2");
    EXPECT_EQ(merged[1]["unread_count"].toInt(), 3);
    // The backend sent no time: the stored one and its preview win.
    EXPECT_EQ(merged[2]["last_message_preview"].toString(), "stored 3");
    EXPECT_EQ(merged[3]["last_message_preview"].toString(), "no id");
    EXPECT_EQ(merged[4].toString(), "not a map");
    EXPECT_EQ(convrows::mergeLocalOverrides(fetched, {}), fetched);

    // After a failed fetch ids match only as they are: "2" stored does not match 2 shown.
    QList<QJsonObject> newer = stored;
    // The later time would let this row win if its id matched, so the unchanged preview below can
    // only come from the ids being kept apart.
    newer[1].insert("last_message_at", "2024-06-01T00:00:00");
    const QJsonArray kept = convrows::applyNewerStoredPreviews(fetched, newer);
    EXPECT_EQ(kept[0]["last_message_preview"].toString(), "queued here");
    // This path takes over the preview but leaves the fetched count alone, unlike the merge above,
    // which set it to 0.
    EXPECT_EQ(kept[0]["unread_count"].toInt(), 3);
    EXPECT_EQ(kept[1]["last_message_preview"].toString(), "server 2");
}

TEST(ConversationRows, TabsSplitByRequestAndTheSearchMatchesNamesAndPreviewsInAnyCase)
{
    // Only a boolean true makes a request: a missing key, false and the text "true" stay in the
    // inbox. The bare 5 is not an object and appears in neither tab.
    const QJsonArray rows{
        QJsonObject{{"id", "a"}, {"other_user_name", "Marco Bianchi"}, {"last_message_preview", "Ciao"}},
        QJsonObject{{"id", "b"}, {"other_user_name", "Giulia"}, {"last_message_preview", "Allenamento DOMANI"},
                    {"is_request", false}},
        QJsonObject{{"id", "c"}, {"other_user_name", "Sara"}, {"is_request", true}},
        QJsonObject{{"id", "d"}, {"is_request", true}, {"last_message_preview", "marco ti scrive"}},
        QJsonObject{{"id", "e"}, {"is_request", "true"}},
        QJsonValue(5),
    };
    EXPECT_EQ(rowIds(convrows::inbox(rows)), (QStringList{"a", "b", "e"}));
    EXPECT_EQ(rowIds(convrows::requests(rows)), (QStringList{"c", "d"}));
    EXPECT_EQ(rowIds(convrows::filtered(rows, false, "marco")), (QStringList{"a"}));
    EXPECT_EQ(rowIds(convrows::filtered(rows, false, "domani")), (QStringList{"b"}));
    EXPECT_EQ(rowIds(convrows::filtered(rows, true, "marco")), (QStringList{"d"}));
    EXPECT_EQ(rowIds(convrows::filtered(rows, true, "")), (QStringList{"c", "d"}));
    EXPECT_TRUE(convrows::filtered(rows, false, "zzz").isEmpty());
}

TEST(ConversationRows, FriendsGiveTheChatMapAndThePictureComesFromTheApiBase)
{
    // The base address is shared state, so the earlier value is kept and set again once the
    // picture checks are done. A path is joined to the base, while a full address comes back
    // unchanged.
    const QString base = ApiConfig::baseUrl();
    ApiConfig::setBaseUrl("https://api.corvanta.example");
    EXPECT_EQ(convrows::profilePictureUrl(std::nullopt), "");
    EXPECT_EQ(convrows::profilePictureUrl(QString()), "");
    EXPECT_EQ(convrows::profilePictureUrl(QStringLiteral("/media/a.jpg")), "https://api.corvanta.example/media/a.jpg");
    EXPECT_EQ(convrows::profilePictureUrl(QStringLiteral("https://cdn.example/a.jpg")), "https://cdn.example/a.jpg");
    ApiConfig::setBaseUrl(base);

    EXPECT_EQ(convrows::chatMapForFriend({{"user_id", 9}, {"username", "luca"}}),
              (QJsonObject{{"other_user_id", "9"}, {"other_user_name", "luca"}}));
    // id wins over user_id, and conversation_id becomes the map's id as text. Without a
    // conversation the map has no id key at all, as the cases around this one show.
    EXPECT_EQ(convrows::chatMapForFriend({{"id", "u2"}, {"user_id", "ignored"}, {"name", "Marco"},
                                         {"conversation_id", 31}, {"profile_picture", "/p.jpg"}}),
              (QJsonObject{{"id", "31"}, {"other_user_id", "u2"}, {"other_user_name", "Marco"},
                           {"other_user_profile_picture", "/p.jpg"}}));
    EXPECT_EQ(convrows::chatMapForFriend({{"id", "u3"}}),
              (QJsonObject{{"other_user_id", "u3"}, {"other_user_name", "Utente"}}));

    const QJsonArray friends{QJsonObject{{"id", "1"}, {"name", "Marco"}},
                             QJsonObject{{"id", "2"}, {"username", "marcella"}},
                             QJsonObject{{"id", "3"}}};
    EXPECT_EQ(convrows::filterFriends(friends, "").size(), 3);
    EXPECT_EQ(rowIds(convrows::filterFriends(friends, "marc")), (QStringList{"1", "2"}));
    // A friend without a name never matches a query.
    EXPECT_EQ(rowIds(convrows::filterFriends(friends, "utente")), QStringList{});
}

TEST(ConversationRows, TheInMemoryListServesOnlyTheUserItWasFetchedFor)
{
    ConversationListCache cache;
    EXPECT_FALSE(cache.get("u1"));
    cache.put("u1", QJsonArray{QJsonObject{{"id", "c1"}}});
    // A missing list would leave the next line reading through an empty result, so the test stops
    // here.
    ASSERT_TRUE(cache.get("u1"));
    EXPECT_EQ(cache.get("u1")->size(), 1);
    EXPECT_FALSE(cache.get("u2"));
    EXPECT_FALSE(cache.get(""));
    cache.clear();
    EXPECT_FALSE(cache.get("u1"));
}
