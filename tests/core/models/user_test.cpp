/*
 * Checks how a User is decoded from its stored JSON and from a sign-in answer, how it is written
 * back, and how copies of User and AuthState with a few changes come out. Expected users start
 * from one complete sample, and each case alters the fields in which it differs, so a field left
 * alone is expected to equal the sample's. Decoding that must fail is marked by an empty expected
 * value and has to throw ModelError. The remaining tests fix the states AuthState starts from and
 * the text and numeric order of AuthStatus.
 */
#include "core/models/auth_state.h"
#include "core/models/model_error.h"
#include "core/models/user.h"
#include "support/json_text.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using testutil::parseObject;

// Quotes keep an empty text apart from an absent value, which prints as null without them.
std::string text(const std::optional<QString>& v)
{
    return v ? '"' + v->toStdString() + '"' : std::string("null");
}

// A complete user; each case changes what it needs.
User sampleUser(const std::function<void(User&)>& change = {})
{
    // The "stored, complete" JSON and the exact text in the round-trip test repeat these values by
    // hand, so a change here has to be made there as well.
    User u;
    u.id = QStringLiteral("u1");
    u.username = QStringLiteral("mario");
    u.email = QStringLiteral("mario@example.it");
    u.role = QStringLiteral("client");
    u.profilePicture = QStringLiteral("/media/p.jpg");
    u.token = QStringLiteral("tok");
    u.supabaseToken = QStringLiteral("sb");
    u.gyms = {GymInfo{QStringLiteral("g1"), QStringLiteral("Fit Roma"),
                      QStringLiteral("https://cdn.example.it/l.png")}};
    u.mustChangePassword = true;
    u.emailVerified = true;
    // Without an argument the function object is empty, and calling it would throw
    // std::bad_function_call.
    if (change)
        change(u);
    return u;
}

} // namespace

// A user prints as its stored JSON, so a mismatch can be read key by key; a field that toJsonText
// left out would not show.
static void PrintTo(const User& u, std::ostream* os)
{
    *os << QString::fromUtf8(u.toJsonText()).toStdString();
}

// Of a pending sign-up only the id token is printed. Two states that differ in its other parts
// fail with the same text on both sides.
static void PrintTo(const AuthState& s, std::ostream* os)
{
    *os << authStatusText(s.status).toStdString() << " user=";
    if (s.user)
        PrintTo(*s.user, os);
    else
        *os << "null";
    *os << " error=" << text(s.error) << " pending="
        << (s.pendingSocialSignup ? s.pendingSocialSignup->idToken.toStdString() : "null");
}

TEST(UserTest, DecodesTheStoredFormAndTheSignInAnswer)
{
    // The two forms name the same things differently: the stored one has "id" and "token", the
    // sign-in answer "user_id" and "access_token". The form picks the decoder, and the failing
    // cases show that neither accepts a record written with the other's keys.
    enum class Form { Stored, SignIn };
    struct Case {
        const char* label;
        Form form;
        const char* json;
        std::optional<User> expected;   // none: decoding throws ModelError
    };
    // Username, role and token are required as text: a missing key, a null role or a number
    // throws. The e-mail, picture, second token, gyms and flags may be missing. A gyms value that
    // is text throws, although null is accepted as an empty list.
    const std::vector<Case> cases = {
        {"stored, complete", Form::Stored,
         R"({"id":"u1","username":"mario","email":"mario@example.it","role":"client",
             "profile_picture":"/media/p.jpg","token":"tok","supabase_token":"sb",
             "gyms":[{"id":"g1","name":"Fit Roma","logo":"https://cdn.example.it/l.png"}],
             "must_change_password":true,"email_verified":true})",
         sampleUser()},
        {"sign-in answer", Form::SignIn,
         R"({"user_id":42,"username":"mario","email":null,"role":"trainer","access_token":"tok",
             "supabase_token":"sb","gyms":[{"id":7,"name":"Fit Roma"}],"email_verified":true})",
         sampleUser([](User& u) {
             // The number 42 becomes the text "42", and the gym's 7 likewise. The missing password
             // flag must read as false, so the sample's true is overwritten; the tokens and the
             // verified flag stay because the answer carries the same values.
             u.id = QStringLiteral("42");
             u.email.reset();
             u.role = QStringLiteral("trainer");
             u.profilePicture.reset();
             u.gyms = {GymInfo{QStringLiteral("7"), QStringLiteral("Fit Roma"), std::nullopt}};
             u.mustChangePassword = false;
         })},
        {"numeric ids as decimal text", Form::Stored,
         R"({"id":9007199254740993,"username":"a","role":"owner","token":"t",
             "gyms":[{"id":120,"name":"A"},{"id":"x9","name":"B"}]})",
         sampleUser([](User& u) {
             // This id is 2^53 + 1, which a double cannot hold: passing through one would give
             // 9007199254740992. The id therefore has to be turned into text as an integer.
             u.id = QStringLiteral("9007199254740993");
             u.username = QStringLiteral("a");
             u.role = QStringLiteral("owner");
             u.token = QStringLiteral("t");
             // The sample fills these fields but the JSON lacks them, so they must be emptied by
             // hand, or the sample's values would be expected.
             u.email.reset();
             u.profilePicture.reset();
             u.supabaseToken.reset();
             u.gyms = {GymInfo{QStringLiteral("120"), QStringLiteral("A"), std::nullopt},
                       GymInfo{QStringLiteral("x9"), QStringLiteral("B"), std::nullopt}};
             u.mustChangePassword = false;
             u.emailVerified = false;
         })},
        {"gyms null, flags absent", Form::Stored,
         R"({"id":"1","username":"a","role":"staff","token":"t","gyms":null})",
         sampleUser([](User& u) {
             u.id = QStringLiteral("1");
             u.username = QStringLiteral("a");
             u.role = QStringLiteral("staff");
             u.token = QStringLiteral("t");
             u.email.reset();
             u.profilePicture.reset();
             u.supabaseToken.reset();
             // A null list gives no gyms rather than an error, and the absent flags below read as
             // false.
             u.gyms.clear();
             u.mustChangePassword = false;
             u.emailVerified = false;
         })},
        {"gyms absent, gym names missing", Form::SignIn,
         R"({"user_id":"5","username":"b","role":"nutritionist","access_token":"t",
             "must_change_password":true})",
         sampleUser([](User& u) {
             // The password flag is not touched: the answer says true, which is also the sample's
             // value.
             u.id = QStringLiteral("5");
             u.username = QStringLiteral("b");
             u.role = QStringLiteral("nutritionist");
             u.token = QStringLiteral("t");
             u.email.reset();
             u.profilePicture.reset();
             u.supabaseToken.reset();
             u.gyms.clear();
             u.emailVerified = false;
         })},
        {"gym without a name is \"Palestra\"", Form::SignIn,
         R"({"user_id":3,"username":"c","role":"client","access_token":"t",
             "gyms":[{"id":1},{"id":2,"name":null,"logo":"https://l"}]})",
         sampleUser([](User& u) {
             u.id = QStringLiteral("3");
             u.username = QStringLiteral("c");
             u.token = QStringLiteral("t");
             u.email.reset();
             u.profilePicture.reset();
             u.supabaseToken.reset();
             // A missing name and a null name both fall back to "Palestra", while the second gym
             // still keeps its logo. The role needs no change, as the sample is a client too.
             u.gyms = {GymInfo{QStringLiteral("1"), QStringLiteral("Palestra"), std::nullopt},
                       GymInfo{QStringLiteral("2"), QStringLiteral("Palestra"),
                               QStringLiteral("https://l")}};
             u.mustChangePassword = false;
             u.emailVerified = false;
         })},
        {"no username", Form::Stored, R"({"id":"1","role":"client","token":"t"})", std::nullopt},
        {"numeric username", Form::Stored, R"({"id":"1","username":7,"role":"client","token":"t"})",
         std::nullopt},
        {"null role", Form::SignIn, R"({"user_id":1,"username":"a","role":null,"access_token":"t"})",
         std::nullopt},
        {"no role", Form::Stored, R"({"id":"1","username":"a","token":"t"})", std::nullopt},
        {"numeric token", Form::Stored, R"({"id":"1","username":"a","role":"client","token":5})",
         std::nullopt},
        {"stored form lacks \"token\"", Form::Stored,
         R"({"user_id":1,"username":"a","role":"client","access_token":"t"})", std::nullopt},
        {"sign-in answer lacks \"access_token\"", Form::SignIn,
         R"({"id":1,"username":"a","role":"client","token":"t"})", std::nullopt},
        {"gyms not a list", Form::Stored,
         R"({"id":"1","username":"a","role":"client","token":"t","gyms":"g1"})", std::nullopt},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        // The text is parsed before the check, so an exception that satisfies EXPECT_THROW below
        // comes from decoding and not from the test's own JSON.
        const QJsonObject json = parseObject(tc.json);
        // Decoding waits inside a lambda so that it runs within the EXPECT macros; called earlier,
        // its exception would end the test before EXPECT_THROW could catch it.
        auto decode = [&] {
            return tc.form == Form::Stored ? User::fromJson(json) : User::fromLoginResponse(json);
        };
        if (tc.expected)
            EXPECT_EQ(decode(), *tc.expected);
        else
            EXPECT_THROW(decode(), ModelError);
    }
}

TEST(UserTest, StoredFormRoundTripsInItsKeyOrder)
{
    const User full = sampleUser();
    // Every optional text is absent here, the gym's logo included, so that the nulls go through
    // the round trip.
    const User bare = sampleUser([](User& u) {
        u.email.reset();
        u.profilePicture.reset();
        u.supabaseToken.reset();
        u.gyms = {GymInfo{QStringLiteral("7"), QStringLiteral("Palestra"), std::nullopt}};
        u.mustChangePassword = false;
    });
    // The third user has no gyms, which checks that an empty list comes back empty.
    for (const User& u : {full, bare, sampleUser([](User& u) { u.gyms.clear(); })}) {
        SCOPED_TRACE(u.toJsonText().toStdString());
        // Three links are checked: object to user, text to object to user, and text against
        // object. The last one ties the two writers together, so a key added to only one of them
        // fails.
        EXPECT_EQ(User::fromJson(u.toJson()), u);
        EXPECT_EQ(User::fromJson(QJsonDocument::fromJson(u.toJsonText()).object()), u);
        EXPECT_EQ(QJsonDocument::fromJson(u.toJsonText()).object(), u.toJson());
    }
    // QJsonObject does not keep the order in which keys were added, so comparing objects says
    // nothing about it; only the bytes can show that id comes first and email_verified last. They
    // also fix that absent values are written as null instead of being left out, and that there
    // are no spaces.
    EXPECT_EQ(bare.toJsonText(),
              QByteArray(R"({"id":"u1","username":"mario","email":null,"role":"client",)"
                         R"("profile_picture":null,"token":"tok","supabase_token":null,)"
                         R"("gyms":[{"id":"7","name":"Palestra","logo":null}],)"
                         R"("must_change_password":false,"email_verified":true})"));
    EXPECT_EQ(full.gyms[0].toJson(), parseObject(R"({"id":"g1","name":"Fit Roma",
                                               "logo":"https://cdn.example.it/l.png"})"));
}

TEST(UserTest, CopyWithChangesOnlyWhatIsGiven)
{
    const User original = sampleUser();
    // A given list replaces the old one and is not appended to it, so the first gym has to be
    // repeated here to be kept.
    const QList<GymInfo> twoGyms = {original.gyms[0],
                                    GymInfo{QStringLiteral("g2"), QStringLiteral("Nuova"), std::nullopt}};
    struct Case {
        const char* label;
        User::Changes changes;
        User expected;
    };
    // An e-mail given as null counts as not given, so copyWith cannot remove one. A flag given as
    // false does count: it must be told from a flag that was not named, or the sample's true
    // values would survive. Designated initializers have to follow the order in which Changes
    // declares its fields.
    const std::vector<Case> cases = {
        {"nothing given", {}, original},
        {"null e-mail keeps the old one", {.email = std::nullopt}, original},
        {"new e-mail", {.email = QStringLiteral("new@example.it")},
         sampleUser([](User& u) { u.email = QStringLiteral("new@example.it"); })},
        {"e-mail not verified", {.emailVerified = false},
         sampleUser([](User& u) { u.emailVerified = false; })},
        {"a gym more", {.gyms = twoGyms}, sampleUser([&](User& u) { u.gyms = twoGyms; })},
        {"password changed", {.mustChangePassword = false},
         sampleUser([](User& u) { u.mustChangePassword = false; })},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        EXPECT_EQ(original.copyWith(tc.changes), tc.expected);
    }
    // An absent e-mail must stay absent when something else changes, and not turn into an empty
    // text.
    const User noEmail = sampleUser([](User& u) { u.email.reset(); });
    EXPECT_EQ(noEmail.copyWith({.emailVerified = true}).email, std::nullopt);
}

TEST(AuthStateTest, CopyWithKeepsOrDropsEachPart)
{
    const User user = sampleUser();
    const User other = sampleUser([](User& u) { u.username = QStringLiteral("luigi"); });
    const SocialSignupRequired pending{QStringLiteral("google"), QStringLiteral("id-token"),
                                       QStringLiteral("m@example.it"), QStringLiteral("mario")};
    // Every part is filled, so a part that copyWith drops or keeps shows in the result.
    const AuthState start{AuthStatus::unauthenticated, user, QStringLiteral("Credenziali errate"),
                          pending};
    struct Case {
        const char* label;
        AuthState::Changes changes;
        AuthState expected;
    };
    // The error works differently from the rest: it lasts only if it is given again, so even an
    // empty change drops it. User and pending sign-up carry over, and since leaving the sign-up
    // out means keeping it, clearing it takes a flag of its own.
    const std::vector<Case> cases = {
        {"only loading drops the error", {.status = AuthStatus::loading},
         {AuthStatus::loading, user, std::nullopt, pending}},
        {"nothing given drops the error", {}, {AuthStatus::unauthenticated, user, std::nullopt, pending}},
        {"new error", {.error = QStringLiteral("Errore di rete")},
         {AuthStatus::unauthenticated, user, QStringLiteral("Errore di rete"), pending}},
        {"new user", {.status = AuthStatus::authenticated, .user = other},
         {AuthStatus::authenticated, other, std::nullopt, pending}},
        {"pending sign-up cleared", {.clearPendingSocialSignup = true},
         {AuthStatus::unauthenticated, user, std::nullopt, std::nullopt}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        EXPECT_EQ(start.copyWith(tc.changes), tc.expected);
    }
    // The extra parentheses are needed because braces do not protect commas from the preprocessor,
    // which would split the initializer into several macro arguments.
    EXPECT_EQ(AuthState::initialState(), (AuthState{AuthStatus::initial, {}, {}, {}}));
    EXPECT_EQ(AuthState::unauthenticatedState(), (AuthState{AuthStatus::unauthenticated, {}, {}, {}}));
    EXPECT_FALSE(AuthState::unauthenticatedState().isAuthenticated());
    // The start state already holds a user but is unauthenticated; after the status change alone
    // the copy must report itself as authenticated.
    EXPECT_TRUE(start.copyWith({.status = AuthStatus::authenticated}).isAuthenticated());
}

TEST(AuthStateTest, StatusTextAndOrder)
{
    // The rows stand in the order of the enum's values, because the loop compares each value with
    // its row number.
    const std::vector<std::pair<AuthStatus, const char*>> cases = {
        {AuthStatus::initial, "AuthStatus.initial"},
        {AuthStatus::loading, "AuthStatus.loading"},
        {AuthStatus::authenticated, "AuthStatus.authenticated"},
        {AuthStatus::unauthenticated, "AuthStatus.unauthenticated"},
        {AuthStatus::locked, "AuthStatus.locked"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(authStatusText(cases[i].first), QString::fromLatin1(cases[i].second));
        // Here locked must be 4, for example. A status inserted before it would shift the later
        // numbers and fail, even with the texts still right.
        EXPECT_EQ(static_cast<size_t>(cases[i].first), i) << cases[i].second;
    }
}
