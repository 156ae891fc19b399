#include "features/community/client_community_ops.h"
#include "support/client_ops_testing.h"

using namespace clientops;

using Call = servicetable::Call<ClientCommunityOps>;
using Row = servicetable::Row<ClientCommunityOps>;
using FailureRow = servicetable::FailureRow<ClientCommunityOps>;

// Ids go into the path as one percent-encoded segment, so "a/b?c" becomes a%2Fb%3Fc and can
// neither add a path level nor start a query. Page sizes are filled in by the service: 20 for the
// feed and comments, 10 for the pinned showcase, 50 for own and liked posts.
TEST(ClientCommunityOpsTest, FeedAndPostRequests)
{
    // Columns are the row name, the call, then the HTTP method, path, query and body expected, and
    // last the reply given and the result wanted. The two toggleSavePost rows show that the result
    // follows the flag passed in and not the reply: unsaving returns false although the server
    // answers saved: true.
    const std::vector<Row> rows{
        {"getCommunityFeed, first page",
         [](ClientCommunityOps& s) { return resultOf(s.getCommunityFeed("local")); }, "GET",
         "/api/community/feed", "limit=20&scope=local", "", kMap, kMap},
        {"getCommunityFeed, cursor and since",
         [](ClientCommunityOps& s) {
             // The ampersand in the cursor has to arrive as %26. Sent raw, "c&1" would be read as
             // cursor=c followed by a stray parameter named 1.
             return resultOf(s.getCommunityFeed("global", QString("c&1"), QString("2024-05-01")));
         },
         "GET", "/api/community/feed", "limit=20&scope=global&cursor=c%261&since=2024-05-01", "",
         kMap, kMap},
        {"getPinnedShowcase", [](ClientCommunityOps& s) { return resultOf(s.getPinnedShowcase()); },
         "GET", "/api/community/pinned", "limit=10", "", kMap, kMap},
        {"getPinnedShowcase, gym",
         [](ClientCommunityOps& s) { return resultOf(s.getPinnedShowcase(QString("g1"))); }, "GET",
         "/api/community/pinned", "gym_id=g1&limit=10", "", kMap, kMap},
        {"getPostById", [](ClientCommunityOps& s) { return resultOf(s.getPostById("p1")); }, "GET",
         "/api/community/posts/p1", "", "", kMap, kMap},
        {"getPostById, id from a link",
         [](ClientCommunityOps& s) { return resultOf(s.getPostById("a/b?c")); }, "GET",
         "/api/community/posts/a%2Fb%3Fc", "", "", kMap, kMap},
        {"getPublicPostById", [](ClientCommunityOps& s) { return resultOf(s.getPublicPostById("p1")); },
         "GET", "/api/community/posts/p1/public", "", "", kMap, kMap},
        {"getPostComments", [](ClientCommunityOps& s) { return resultOf(s.getPostComments("p1")); },
         "GET", "/api/community/posts/p1/comments", "limit=20", "", kMap, kMap},
        {"getMyPosts", [](ClientCommunityOps& s) { return resultOf(s.getMyPosts()); }, "GET",
         "/api/community/my-posts", "limit=50", "", kMap, kMap},
        {"getLikedPosts", [](ClientCommunityOps& s) { return resultOf(s.getLikedPosts()); }, "GET",
         "/api/community/liked-posts", "limit=50", "", kMap, kMap},
        {"deleteCommunityPost",
         [](ClientCommunityOps& s) { return resultOf(s.deleteCommunityPost("p1")); }, "DELETE",
         "/api/community/posts/p1", "", "", kMap, kMap},
        {"toggleEventParticipation",
         [](ClientCommunityOps& s) { return resultOf(s.toggleEventParticipation("p1", true)); },
         "POST", "/api/community/posts/p1/participate", "", R"({"participating":true})", kMap,
         kMap},
        {"toggleSavePost, save",
         [](ClientCommunityOps& s) { return resultOf(s.toggleSavePost("p1", true)); }, "POST",
         "/api/community/posts/p1/save", "", "", kIgnored, true},
        {"toggleSavePost, unsave",
         [](ClientCommunityOps& s) { return resultOf(s.toggleSavePost("p1", false)); }, "DELETE",
         "/api/community/posts/p1/save", "", "", QJsonObject{{"saved", true}}, false},
        {"savePostToMyPlans", [](ClientCommunityOps& s) { return resultOf(s.savePostToMyPlans("p1")); },
         "POST", "/api/community/posts/p1/save-to-my-plans", "", "", kMap, kMap},
        {"shareWorkoutToCommunity",
         [](ClientCommunityOps& s) {
             // With content given, the body carries three keys; the next row makes the same call
             // without content.
             return resultOf(s.shareWorkoutToCommunity("w1", QString("Forza!"), "global"));
         },
         "POST", "/api/community/share-workout", "",
         R"({"workout_id":"w1","content":"Forza!","scope":"global"})", kMap, kMap},
        {"shareWorkoutToCommunity, no content",
         [](ClientCommunityOps& s) {
             // A missing content leaves its key out of the JSON altogether; it is not sent as null
             // or as an empty string.
             return resultOf(s.shareWorkoutToCommunity("w1", std::nullopt, "local"));
         },
         "POST", "/api/community/share-workout", "", R"({"workout_id":"w1","scope":"local"})",
         kMap, kMap},
        {"shareSplitToCommunity",
         [](ClientCommunityOps& s) {
             // Same body as a shared workout except for the id key, which is split_id here.
             return resultOf(s.shareSplitToCommunity("s1", QString("PPL"), "local"));
         },
         "POST", "/api/community/share-split", "",
         R"({"split_id":"s1","content":"PPL","scope":"local"})", kMap, kMap},
        {"shareDietToCommunity, no content",
         [](ClientCommunityOps& s) { return resultOf(s.shareDietToCommunity(std::nullopt, "local")); },
         "POST", "/api/community/share-diet", "", R"({"scope":"local"})", kMap, kMap},
        {"shareDietToCommunity",
         [](ClientCommunityOps& s) {
             // A shared diet has no id to name, so content and scope make up the whole body.
             // Without content, as in the row above, scope is left alone.
             return resultOf(s.shareDietToCommunity(QString("Dieta"), "global"));
         },
         "POST", "/api/community/share-diet", "", R"({"content":"Dieta","scope":"global"})", kMap,
         kMap},
    };
    runTable(rows);
}

// Usernames are normalised before they reach the path: leading @ signs are dropped, letters are
// lowered, and the rest is encoded without trimming. "@Ma@rio " thus gives ma%40rio%20, where the
// inner @ and the trailing space survive. A slash in a mention is encoded too, so "@../admin?x=1"
// stays a single segment under user-by-username.
TEST(ClientCommunityOpsTest, PeopleRequests)
{
    // Follow, block, mute, restrict and their opposites return the status code next to the reply
    // body, not the bare body. Reporting a user is different: its row expects the reply map as it
    // came.
    const QJsonObject ok{{"status", 200}, {"data", kMap}};
    // An empty discover query must behave like no query, so no q parameter is sent for it. Gym
    // members pass through as received, even with a number and a text in the list, whereas the
    // user search rejects entries that are not maps, as the failure table shows.
    const std::vector<Row> rows{
        {"getPublicUserProfile",
         [](ClientCommunityOps& s) { return resultOf(s.getPublicUserProfile("u1")); }, "GET",
         "/api/users/u1/profile", "", "", kMap, kMap},
        {"getMemberProfile", [](ClientCommunityOps& s) { return resultOf(s.getMemberProfile("u2")); },
         "GET", "/api/client/member/u2", "", "", kMap, kMap},
        {"getGymProfile, text id", [](ClientCommunityOps& s) { return resultOf(s.getGymProfile("g1")); },
         "GET", "/api/gyms/g1/profile", "", "", kMap, kMap},
        {"getGymProfile, number id", [](ClientCommunityOps& s) { return resultOf(s.getGymProfile(7)); },
         "GET", "/api/gyms/7/profile", "", "", kMap, kMap},
        {"getUserByUsername, mention",
         [](ClientCommunityOps& s) { return resultOf(s.getUserByUsername("@@Gym_Fan")); }, "GET",
         "/api/client/user-by-username/gym_fan", "", "", kMap, kMap},
        {"getUserByUsername, only leading @ dropped, no trimming",
         [](ClientCommunityOps& s) { return resultOf(s.getUserByUsername("@Ma@rio ")); }, "GET",
         "/api/client/user-by-username/ma%40rio%20", "", "", kMap, kMap},
        {"getUserByUsername, a mention cannot climb the path",
         [](ClientCommunityOps& s) { return resultOf(s.getUserByUsername("@../admin?x=1")); }, "GET",
         "/api/client/user-by-username/..%2Fadmin%3Fx%3D1", "", "", kMap, kMap},
        {"searchUsers", [](ClientCommunityOps& s) { return resultOf(s.searchUsers("ada")); }, "GET",
         "/api/client/search-users", "q=ada&limit=20", "", kList, kList},
        {"searchUsers, text stays in the query",
         [](ClientCommunityOps& s) { return resultOf(s.searchUsers("a&b=c/../d e")); }, "GET",
         "/api/client/search-users", "q=a%26b%3Dc%2F..%2Fd%20e&limit=20", "", QJsonArray{},
         QJsonArray{}},
        {"discoverWithFriends", [](ClientCommunityOps& s) { return resultOf(s.discoverWithFriends()); },
         "GET", "/api/client/discover", "", "", kMap, kMap},
        {"discoverWithFriends, empty query",
         [](ClientCommunityOps& s) { return resultOf(s.discoverWithFriends(QString())); }, "GET",
         "/api/client/discover", "", "", kMap, kMap},
        {"discoverWithFriends, query",
         [](ClientCommunityOps& s) { return resultOf(s.discoverWithFriends(QString("mar"))); }, "GET",
         "/api/client/discover", "q=mar", "", kMap, kMap},
        {"followUser", [](ClientCommunityOps& s) { return resultOf(s.followUser("u1")); }, "POST",
         "/api/users/u1/follow", "", "", kMap, ok},
        {"unfollowUser", [](ClientCommunityOps& s) { return resultOf(s.unfollowUser("u1")); }, "DELETE",
         "/api/users/u1/follow", "", "", kMap, ok},
        {"getFollowers", [](ClientCommunityOps& s) { return resultOf(s.getFollowers("u1")); }, "GET",
         "/api/users/u1/followers", "limit=50", "", kMap, kMap},
        {"getFollowers, cursor",
         [](ClientCommunityOps& s) { return resultOf(s.getFollowers("u1", QString("c2"))); }, "GET",
         "/api/users/u1/followers", "cursor=c2&limit=50", "", kMap, kMap},
        {"getFollowing, cursor",
         [](ClientCommunityOps& s) { return resultOf(s.getFollowing("u1", QString("c3"))); }, "GET",
         "/api/users/u1/following", "cursor=c3&limit=50", "", kMap, kMap},
        {"getGymMembers", [](ClientCommunityOps& s) { return resultOf(s.getGymMembers()); }, "GET",
         "/api/client/gym-members", "", "", QJsonArray{1, "x"}, QJsonArray{1, "x"}},
        {"getLeaderboardData", [](ClientCommunityOps& s) { return resultOf(s.getLeaderboardData()); },
         "GET", "/api/leaderboard/data", "", "", kMap, kMap},
        {"blockUser", [](ClientCommunityOps& s) { return resultOf(s.blockUser("u1")); }, "POST",
         "/api/users/u1/block", "", "", kMap, ok},
        {"unblockUser", [](ClientCommunityOps& s) { return resultOf(s.unblockUser("u1")); }, "DELETE",
         "/api/users/u1/block", "", "", kMap, ok},
        {"muteUser", [](ClientCommunityOps& s) { return resultOf(s.muteUser("u1")); }, "POST",
         "/api/users/u1/mute", "", "", kMap, ok},
        {"unmuteUser", [](ClientCommunityOps& s) { return resultOf(s.unmuteUser("u1")); }, "DELETE",
         "/api/users/u1/mute", "", "", kMap, ok},
        {"restrictUser", [](ClientCommunityOps& s) { return resultOf(s.restrictUser("u1")); }, "POST",
         "/api/users/u1/restrict", "", "", kMap, ok},
        {"unrestrictUser", [](ClientCommunityOps& s) { return resultOf(s.unrestrictUser("u1")); },
         "DELETE", "/api/users/u1/restrict", "", "", kMap, ok},
        {"reportUser", [](ClientCommunityOps& s) { return resultOf(s.reportUser("u/1", "spam")); },
         "POST", "/api/users/u%2F1/report", "", R"({"reason":"spam"})", kMap, kMap},
    };
    runTable(rows);
}

// Covers the friend list, requests in both directions and their answers. Undoing actions share the
// DELETE method but differ in key: a request is cancelled by its number, a friend is removed by
// user id.
TEST(ClientCommunityOpsTest, FriendRequests)
{
    // An optional that holds an empty QString counts as no message, so both that row and the one
    // without an argument send to_user_id alone. The refusal row matters because accept: false
    // must be sent explicitly. Cancelling and removing expect no result, whatever the server
    // answers.
    const std::vector<Row> rows{
        {"getFriends", [](ClientCommunityOps& s) { return resultOf(s.getFriends()); }, "GET",
         "/api/friends", "", "", kList, kList},
        {"sendFriendRequest", [](ClientCommunityOps& s) { return resultOf(s.sendFriendRequest("u3")); },
         "POST", "/api/friends/request", "", R"({"to_user_id":"u3"})", kMap, kMap},
        {"sendFriendRequest, empty message",
         [](ClientCommunityOps& s) { return resultOf(s.sendFriendRequest("u3", QString())); }, "POST",
         "/api/friends/request", "", R"({"to_user_id":"u3"})", kMap, kMap},
        {"sendFriendRequest, message",
         [](ClientCommunityOps& s) { return resultOf(s.sendFriendRequest("u3", QString("Ciao"))); },
         "POST", "/api/friends/request", "", R"({"to_user_id":"u3","message":"Ciao"})", kMap,
         kMap},
        {"respondToFriendRequest",
         [](ClientCommunityOps& s) { return resultOf(s.respondToFriendRequest(5, false)); }, "POST",
         "/api/friends/request/respond", "", R"({"request_id":5,"accept":false})", kMap, kMap},
        {"cancelFriendRequest",
         [](ClientCommunityOps& s) { return resultOf(s.cancelFriendRequest(5)); }, "DELETE",
         "/api/friends/request/5", "", "", kIgnored, kNothing},
        {"removeFriend", [](ClientCommunityOps& s) { return resultOf(s.removeFriend("u3")); }, "DELETE",
         "/api/friends/u3", "", "", kIgnored, kNothing},
        {"getIncomingFriendRequests",
         [](ClientCommunityOps& s) { return resultOf(s.getIncomingFriendRequests()); }, "GET",
         "/api/friends/requests/incoming", "", "", kList, kList},
        {"getOutgoingFriendRequests",
         [](ClientCommunityOps& s) { return resultOf(s.getOutgoingFriendRequests()); }, "GET",
         "/api/friends/requests/outgoing", "", "", kList, kList},
        {"getFriendProgress", [](ClientCommunityOps& s) { return resultOf(s.getFriendProgress("u3")); },
         "GET", "/api/friends/u3/progress", "", "", kMap, kMap},
    };
    runTable(rows);
}

// A username lookup separates "nobody found" from "something broke". Mentions that are empty,
// blank or made of dots once the @ signs are gone, and a 404 from the server, give no value; a 500
// or a reply of the wrong type is still raised. Elsewhere an unusable id is an error: "", ".." and
// " " fail as a path problem before any request leaves.
TEST(ClientCommunityOpsTest, FailuresAndLookupsThatGiveNothing)
{
    // The text under "detail" is what the raised error must carry, here "boom" with status 500.
    const QJsonObject boom{{"detail", "boom"}};
    // After the reply come the kind of outcome, the number of requests that should have been made,
    // the error status, its detail and the value wanted. A count of 0 proves that the call was
    // stopped locally, since the canned reply would otherwise have answered it. Shape rows get a
    // successful, valid JSON reply of the wrong type, such as a map where a list is due, or a list
    // with a 3 among its maps.
    const std::vector<FailureRow> rows{
        {"lone @ asks nothing", [](ClientCommunityOps& s) { return resultOf(s.getUserByUsername("@")); },
         Reply::json(kMap), Expect::value, 0, 0, {}, kNone},
        {"empty mention", [](ClientCommunityOps& s) { return resultOf(s.getUserByUsername("")); },
         Reply::json(kMap), Expect::value, 0, 0, {}, kNone},
        {"blank mention", [](ClientCommunityOps& s) { return resultOf(s.getUserByUsername("@@ ")); },
         Reply::json(kMap), Expect::value, 0, 0, {}, kNone},
        {"dot-dot mention", [](ClientCommunityOps& s) { return resultOf(s.getUserByUsername("@..")); },
         Reply::json(kMap), Expect::value, 0, 0, {}, kNone},
        {"unknown username",
         [](ClientCommunityOps& s) { return resultOf(s.getUserByUsername("@ghost")); },
         Reply::json(QJsonObject{{"detail", "Not Found"}}, 404), Expect::value, 1, 0, {}, kNone},
        {"username lookup 500",
         [](ClientCommunityOps& s) { return resultOf(s.getUserByUsername("@ghost")); },
         Reply::json(boom, 500), Expect::api, 1, 500, "boom"},
        {"username answer a list",
         [](ClientCommunityOps& s) { return resultOf(s.getUserByUsername("@ghost")); },
         Reply::json(QJsonArray{}), Expect::shape},
        {"search answer a map", [](ClientCommunityOps& s) { return resultOf(s.searchUsers("a")); },
         Reply::json(kMap), Expect::shape},
        {"search entry not a map", [](ClientCommunityOps& s) { return resultOf(s.searchUsers("a")); },
         Reply::json(QJsonArray{QJsonObject{}, 3}), Expect::shape},
        {"feed a list", [](ClientCommunityOps& s) { return resultOf(s.getCommunityFeed("local")); },
         Reply::json(QJsonArray{}), Expect::shape},
        {"members a map", [](ClientCommunityOps& s) { return resultOf(s.getGymMembers()); },
         Reply::json(kMap), Expect::shape},
        {"friends text", [](ClientCommunityOps& s) { return resultOf(s.getFriends()); },
         Reply::json(QString("none")), Expect::shape},
        {"report refused", [](ClientCommunityOps& s) { return resultOf(s.reportUser("u1", "")); },
         Reply::json(QJsonObject{{"detail", "Motivo obbligatorio"}}, 422), Expect::api, 1, 422,
         "Motivo obbligatorio"},
        {"follow forbidden", [](ClientCommunityOps& s) { return resultOf(s.followUser("u1")); },
         Reply::json(QJsonObject{{"detail", "Utente bloccato"}}, 403), Expect::api, 1, 403,
         "Utente bloccato"},
        {"unsave fails", [](ClientCommunityOps& s) { return resultOf(s.toggleSavePost("p1", false)); },
         Reply::json(boom, 500), Expect::api, 1, 500, "boom"},
        {"empty post id", [](ClientCommunityOps& s) { return resultOf(s.getPostById("")); },
         Reply::json(kMap), Expect::path, 0},
        {"dot post id", [](ClientCommunityOps& s) { return resultOf(s.toggleSavePost("..", true)); },
         Reply::json(kMap), Expect::path, 0},
        {"blank friend id", [](ClientCommunityOps& s) { return resultOf(s.removeFriend(" ")); },
         Reply::json(kMap), Expect::path, 0},
        {"blank user id", [](ClientCommunityOps& s) { return resultOf(s.blockUser("")); },
         Reply::json(kMap), Expect::path, 0},
        {"post refused",
         [](ClientCommunityOps& s) {
             // A post without pictures makes no upload requests, so the single request counted in
             // this row is the post itself.
             return resultOf(s.createCommunityPost(QString("x"), "text", false));
         },
         Reply::json(QJsonObject{{"detail", "Contenuto non ammesso"}}, 400), Expect::api, 1, 400,
         "Contenuto non ammesso"},
    };
    runFailures(rows);
}

namespace {

// Gives the plain options values that all differ from one another, so that two swapped form fields
// would show up in the comparison. No pictures are set, which keeps the storage steps out of that
// case.
CommunityPostOptions everyOption()
{
    CommunityPostOptions o;
    o.scope = "global";
    o.eventTitle = "Open day";
    o.eventDate = "2024-06-01";
    o.eventTime = "18:00";
    o.eventLocation = "Sala A";
    // Whole-number options are written to the form without a decimal part: 30 is expected as "30",
    // unlike the focal points below.
    o.maxParticipants = 30;
    o.questXpReward = 50;
    o.questDeadline = "2024-06-30";
    o.expiresAt = "2024-07-01T00:00:00Z";
    o.sourceType = "workout";
    o.sourceId = "w1";
    o.bannerHeadline = "Estate";
    o.bannerSubhead = "Sconti";
    o.bannerCtaLabel = "Scopri";
    o.bannerCtaTarget = "/offers";
    o.bannerTextColor = "#FFFFFF";
    o.bannerOverlayOpacity = 0.35;
    // The banner position is a floating value, so a whole number keeps its decimal in the form: 1
    // is sent as "1.0".
    o.bannerImageFocalX = 1;
    // Zero is a real position and has to be sent as "0.0". A check that took 0 for unset would
    // drop the field and fail the case.
    o.bannerImageFocalY = 0;
    o.bannerImageZoom = 1.5;
    return o;
}

// Builds options for both ways of passing pictures: a list, or one pair of bytes and file name.
// Whatever the caller omits stays unset, so a case can supply half a pair, or a list and a pair
// together.
CommunityPostOptions withImages(QList<CommunityPostImage> images,
                                std::optional<QByteArray> bytes = {},
                                std::optional<QString> filename = {})
{
    CommunityPostOptions o;
    o.images = std::move(images);
    o.imageBytes = std::move(bytes);
    o.imageFilename = std::move(filename);
    return o;
}

} // namespace

// For each picture the service asks for a signed URL, then either PUTs the bytes there and keeps
// the object path, or falls back to a multipart upload and keeps the resulting URL. The form comes
// last and refers to the pictures by those paths and URLs.
TEST(ClientCommunityOpsTest, CreateCommunityPostStoresImagesThenSendsTheForm)
{
    // The first fields are the arguments of the call; from fallbackCalls on they set up the
    // storage and state what must have been recorded.
    struct Case {
        const char* name;
        std::optional<QString> content;
        QString postType;
        bool postedAsGym;
        CommunityPostOptions options;
        QList<int> fallbackCalls;
        // A name may occur more than once, as additional_image_object_paths does for the second
        // and third of three pictures.
        Fields fields;            // "$BASE" stands for the stand-in's address
        QStringList exts;         // asked of the signed-url endpoint, in order
        QStringList putTypes;     // content types of the direct storage PUTs, in order
        QList<QByteArray> putBodies;
        // Equals the number of fallbackCalls entries in these cases: {1, 3} gives 2, an empty list
        // gives 0.
        int multipartUploads;
    };
    // The extension comes from the file name in lower case, so "X.WEBP" asks for webp, and a name
    // without one, "photo", is treated as jpg. The first picture goes under its own field name and
    // the others under the "additional" ones, for paths and URLs alike. A picture keeps its number
    // even if its neighbours fall back, hence posts/2.jpeg between two multipart URLs.
    // posted_as_gym appears in the form when true and is left out when false.
    const std::vector<Case> cases{
        {"text only, defaults", std::nullopt, "text", false, {}, {},
         {{"post_type", "text"}, {"scope", "local"}}, {}, {}, {}, 0},
        {"every value, as the gym", QString("Vieni!"), "event", true, everyOption(), {},
         {{"post_type", "event"}, {"scope", "global"}, {"content", "Vieni!"},
          {"event_title", "Open day"}, {"event_date", "2024-06-01"}, {"event_time", "18:00"},
          {"event_location", "Sala A"}, {"max_participants", "30"}, {"quest_xp_reward", "50"},
          {"quest_deadline", "2024-06-30"}, {"expires_at", "2024-07-01T00:00:00Z"},
          {"posted_as_gym", "true"}, {"source_type", "workout"}, {"source_id", "w1"},
          {"banner_headline", "Estate"}, {"banner_subhead", "Sconti"},
          {"banner_cta_label", "Scopri"}, {"banner_cta_target", "/offers"},
          {"banner_text_color", "#FFFFFF"}, {"banner_overlay_opacity", "0.35"},
          {"banner_image_focal_x", "1.0"}, {"banner_image_focal_y", "0.0"},
          {"banner_image_zoom", "1.5"}},
         {}, {}, {}, 0},
        {"single pair when the list is empty", std::nullopt, "image", false,
         withImages({}, QByteArray("ONE"), QString("X.WEBP")), {},
         {{"post_type", "image"}, {"scope", "local"}, {"image_object_path", "posts/1.webp"}},
         {"webp"}, {"image/webp"}, {"ONE"}, 0},
        {"list wins over the single pair", QString("tre"), "image", false,
         withImages({{"P1", "photo"}, {"P2", "a.png"}, {"P3", "b.gif"}}, QByteArray("NO"),
                    QString("no.jpg")),
         {},
         {{"post_type", "image"}, {"scope", "local"}, {"content", "tre"},
          {"image_object_path", "posts/1.jpg"}, {"additional_image_object_paths", "posts/2.png"},
          {"additional_image_object_paths", "posts/3.gif"}},
         {"jpg", "png", "gif"}, {"image/jpeg", "image/png", "image/gif"}, {"P1", "P2", "P3"}, 0},
        {"multipart fallback gives urls", std::nullopt, "image", false,
         withImages({{"A", "a.jpg"}, {"B", "b.JPEG"}, {"C", "c.tiff"}}), {1, 3},
         {{"post_type", "image"}, {"scope", "local"}, {"prefilled_image_url", "$BASE/public/mp/1"},
          {"additional_image_object_paths", "posts/2.jpeg"},
          {"additional_prefilled_image_urls", "$BASE/public/mp/3"}},
         {"jpg", "jpeg", "tiff"}, {"image/jpeg"}, {"B"}, 2},
        {"bytes without a file name are no image", std::nullopt, "text", false,
         withImages({}, QByteArray("LOST")), {}, {{"post_type", "text"}, {"scope", "local"}}, {},
         {}, {}, 0},
    };
    for (const Case& c : cases) {
        // Puts the case name into failure messages, since the cases share the same checks.
        SCOPED_TRACE(c.name);
        TestApp app;
        StorageStandIn storage(app, c.fallbackCalls);
        // Differs per case in post_type, and must come back from the call unchanged.
        const QJsonObject created{{"id", 99}, {"post_type", c.postType}};
        app.backend().on("POST", "/api/community/posts", Reply::json(created));
        ClientCommunityOps service(app.api());
        const QJsonObject post =
            run(service.createCommunityPost(c.content, c.postType, c.postedAsGym, c.options));
        EXPECT_EQ(post, created);

        const auto reqs = app.backend().requests();
        // Has to be fatal: calling last() on an empty list is not allowed.
        ASSERT_FALSE(reqs.isEmpty());
        EXPECT_EQ(reqs.last().path, QStringLiteral("/api/community/posts"));   // images first
        // Copied because the case is const, while the base URL is known only once the backend of
        // this round exists.
        Fields expected = c.fields;
        for (auto& [name, value] : expected)
            value.replace("$BASE", app.backend().baseUrl());
        EXPECT_EQ(formFields(reqs.last()), expected);
        // The bytes have already gone to storage, so the form must hold text fields alone. A file
        // part would announce itself with a filename.
        EXPECT_FALSE(reqs.last().body.contains("filename="));

        QStringList exts;
        // The extension is asked for every picture, including those that end up as multipart
        // uploads: the fallback case lists jpg, jpeg and tiff but only one PUT.
        for (const auto& r : app.backend().requestsTo("POST", "/api/uploads/signed-url")) {
            const QJsonObject asked = r.json().toObject();
            EXPECT_EQ(asked.value("kind").toString(), QStringLiteral("community_post"));
            exts << asked.value("ext").toString();
        }
        EXPECT_EQ(exts, c.exts);
        QStringList putTypes;
        QList<QByteArray> putBodies;
        // PUTs are picked out by method, because their paths vary with the object number. Going
        // through the full record keeps them in sending order, which the expected lists rely on.
        for (const auto& r : reqs) {
            if (r.method == QLatin1String("PUT")) {
                putTypes << r.header("content-type");
                putBodies << r.body;
            }
        }
        EXPECT_EQ(putTypes, c.putTypes);
        EXPECT_EQ(putBodies, c.putBodies);
        // Together with the PUT lists this shows that a picture takes one route or the other, not
        // both.
        EXPECT_EQ(app.backend().requestsTo("POST", "/api/uploads/multipart").size(),
                  c.multipartUploads);
    }
}

// Pictures are uploaded one after another, and the first failure ends the whole call with the
// storage error.
TEST(ClientCommunityOpsTest, FailingImageStopsThePost)
{
    TestApp app;
    // The last argument makes the second storage call fail; the empty list means that no upload is
    // sent to the multipart route.
    StorageStandIn storage(app, {}, 2);
    // The post endpoint would accept the form, so an empty record for it at the end shows that the
    // service itself stopped.
    app.backend().on("POST", "/api/community/posts", Reply::json(kMap));
    ClientCommunityOps service(app.api());
    const CommunityPostOptions options =
        withImages({{"A", "a.jpg"}, {"B", "b.png"}, {"C", "c.png"}});
    try {
        run(service.createCommunityPost(QString("x"), "image", false, options));
        // Reached only when nothing was thrown; without it a call that wrongly succeeded would
        // skip the checks in the handler.
        ADD_FAILURE() << "succeeded";
    } catch (const ApiError& e) {
        // Status and detail are those of the storage reply, passed on without being replaced by a
        // general upload error.
        EXPECT_EQ(e.statusCode(), 500);
        EXPECT_EQ(e.detail(), QStringLiteral("storage down"));
    }
    // The first image stays stored; the third is never tried and no post is created.
    EXPECT_EQ(*storage.calls, 2);
    // Object 1 belongs to "a.jpg", so its PUT proves that the failure came after one complete
    // upload.
    EXPECT_EQ(app.backend().requestsTo("PUT", "/storage/put/posts/1.jpg").size(), 1);
    EXPECT_TRUE(app.backend().requestsTo("POST", "/api/community/posts").isEmpty());
}
