// The operations panel: check-in search and its button, the day's blocks, chats and avatars.
#include "core/net/api_client.h"
#include "desk_fixture.h"

#include "core/config/api_config.h"
#include "features/live/intent_sheets.h"
#include "kit/net_image_loader.h"
#include "workspaces/front_desk/desk/desk_actions.h"
#include "workspaces/front_desk/desk/desk_avatar.h"
#include "workspaces/front_desk/desk/desk_panels.h"
#include "workspaces/front_desk/desk/desk_text.h"
#include "workspaces/front_desk/staff_provider.h"

#include <QBuffer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QToolButton>

using standin::Reply;
using testutil::waitUntil;

namespace {

// Puts a list straight into the Data state, so a block can be tested without its provider.
AsyncValue<QJsonArray> panelList(const QJsonArray& list)
{
    AsyncValue<QJsonArray> v;
    v.status = AsyncValue<QJsonArray>::Status::Data;
    v.value = list;
    return v;
}

AsyncValue<QJsonObject> panelMap(const QJsonObject& map)
{
    AsyncValue<QJsonObject> v;
    v.status = AsyncValue<QJsonObject>::Status::Data;
    v.value = map;
    return v;
}

// The e-mail key is present even when no address is given; it then holds an empty text.
QJsonObject panelMember(const QString& id, const QString& name, const QString& username,
                        const QString& email = QString())
{
    return QJsonObject{{"id", id}, {"name", name}, {"username", username}, {"email", email}};
}

// Finds the name labels by object name at any depth below the results, so the test doesn't depend
// on how a row is laid out.
QStringList checkInNames(CheckInResults* results)
{
    QStringList names;
    for (QLabel* l : results->findChildren<QLabel*>(QStringLiteral("checkInName")))
        names << l->text();
    return names;
}

// Replaces the sheet that opens a chat with one that only records the conversation it was given.
// Tests read chats to see what would have opened, and clear it between steps.
class DeskPanelTest : public DeskFrameTest {
protected:
    void SetUp() override
    {
        DeskFrameTest::SetUp();
        desk = place(new QWidget);
        IntentSheets& sheets = *app.container().read(intentSheetsProvider);
        sheets.chat = [this](QWidget*, const QJsonObject& c) { chats << c; };
    }
    QWidget* desk = nullptr;
    QList<QJsonObject> chats;
};

} // namespace

// Runs the search function alone, without widgets. Member 4 has a number as its id and no name;
// member 5 has neither name nor username and so is never found.
TEST(DeskCheckInSearch, MatchesNameOrUsernameCaseInsensitivelyNeverTheEmail)
{
    const QJsonArray members{
        panelMember("1", "Marco Rossi", "marco.r", "a@x.it"),
        panelMember("2", "Giulia", "GMARCHI", "b@x.it"),
        panelMember("3", "Anna", "anna", "marco@x.it"),
        QJsonObject{{"id", 4}, {"username", "mArio"}},
        QJsonObject{{"id", "5"}},
    };
    struct Case {
        const char* query;
        QStringList ids;
    };
    // One letter or none finds nothing. "MAR" finds 1 by name, 2 by GMARCHI and 4 by mArio, but
    // not 3, who has it only in the e-mail; "x.it" finds no one for the same reason.
    const QList<Case> cases = {
        {"m", {}},
        {"", {}},
        {"MAR", {"1", "2", "4"}},
        {"ar", {"1", "2", "4"}},
        {"x.it", {}},
        {"anna", {"3"}},
        {"zz", {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.query);
        QStringList ids;
        // deskField gives an optional text, so the number 4 compares as "4". The dereference
        // relies on each member in the list having an id.
        for (const QJsonObject& m : deskpanel::checkInMatches(members, QString::fromLatin1(tc.query)))
            ids << *deskField(m, QLatin1String("id"));
        EXPECT_EQ(ids, tc.ids);
    }
    // All twelve names match, and the search keeps the first eight in list order: ids 0 to 7.
    QJsonArray many;
    for (int i = 0; i < 12; ++i)
        many.append(panelMember(QString::number(i), QStringLiteral("Socio %1").arg(i), "s"));
    const QList<QJsonObject> first = deskpanel::checkInMatches(many, QStringLiteral("socio"));
    ASSERT_EQ(first.size(), 8);
    EXPECT_EQ(first.front().value("id").toString(), "0");
    EXPECT_EQ(first.back().value("id").toString(), "7");
}

TEST_F(DeskPanelTest, ADoubleTapOnCheckInSendsOnePostThenClearsTheSearch)
{
    QJsonArray members{panelMember("m-7", "Marco Rossi", "marco.r")};
    // The delay keeps the first request open while the second click arrives; with an instant
    // answer the double tap might not overlap it.
    app.backend().on("POST", "/api/staff/checkin",
                     Reply::json(QJsonObject{{"ok", true}}).withDelay(300));
    int cleared = 0;
    auto* actions = new DeskActions(app.container(), desk, [&] { ++cleared; });
    // The callback returns the task itself instead of starting it and letting go, so the button
    // can stay disabled until the request is over.
    auto* results = new CheckInResults([actions](QString id, QString name) {
        return actions->quickCheckIn(id, name);
    }, desk);
    results->resize(380, 200);
    results->show();

    // The same list is given twice: with one letter no row appears, with two the member does.
    results->setState(panelList(members), QStringLiteral("m"));
    EXPECT_TRUE(checkInNames(results).isEmpty());
    results->setState(panelList(members), QStringLiteral("ma"));
    ASSERT_EQ(checkInNames(results), QStringList{"Marco Rossi"});
    auto* button = results->findChild<QToolButton*>(QStringLiteral("checkInButton"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), "Check-in");
    QTest::mouseClick(button, Qt::LeftButton);
    // A disabled button takes no clicks, so the second one has no effect. This needs the button to
    // be disabled during the first click, not when the answer comes.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->isEnabled());
    // The clear callback marks the end of a successful check-in; message, request count and button
    // are looked at only after it.
    ASSERT_TRUE(waitUntil([&] { return cleared == 1; }));
    EXPECT_EQ(snack(), "Marco Rossi check-in effettuato");
    const auto posts = app.backend().requestsTo("POST", "/api/staff/checkin");
    ASSERT_EQ(posts.size(), 1);
    // The body carries the member id alone; the name serves only for the message.
    EXPECT_EQ(posts[0].json().toObject(), (QJsonObject{{"member_id", "m-7"}}));
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(DeskPanelTest, ARefusedCheckInSaysWhyAndKeepsTheSearch)
{
    // The reason sent in "detail" has to reach the message behind the "Errore: " prefix.
    app.backend().on("POST", "/api/staff/checkin",
                     Reply::json(QJsonObject{{"detail", "Abbonamento scaduto"}}, 400));
    int cleared = 0;
    DeskActions actions(app.container(), desk, [&] { ++cleared; });
    testutil::run(actions.quickCheckIn(QStringLiteral("m-1"), QStringLiteral("Anna")));
    EXPECT_TRUE(snack().startsWith("Errore: ")) << snack().toStdString();
    EXPECT_TRUE(snack().contains("Abbonamento scaduto")) << snack().toStdString();
    // The clear callback belongs to success only, so after a refusal the search stays as it was
    // typed and can be tried again.
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(requestsTo("POST", "/api/staff/checkin"), 1);
}

TEST_F(DeskPanelTest, ASuccessfulCheckInRefetchesTodaysCheckins)
{
    app.backend().on("GET", "/api/staff/checkins/today", Reply::json(QJsonObject{{"count", 1}}));
    app.backend().on("POST", "/api/staff/checkin", Reply::json(QJsonObject{}));
    int values = 0;
    app.container().watch<QJsonObject>(staffCheckinsProvider, desk,
                                       [&](const AsyncValue<QJsonObject>& v) { values += v.hasValue(); });
    // The first fetch has to be seen before the check-in, so that the second one counted below can
    // only come from the check-in.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("GET", "/api/staff/checkins/today") == 1; }));
    DeskActions actions(app.container(), desk);
    testutil::run(actions.quickCheckIn(QStringLiteral("m-1"), QStringLiteral("Anna")));
    EXPECT_TRUE(waitUntil([&] { return requestsTo("GET", "/api/staff/checkins/today") == 2; }));
}

TEST_F(DeskPanelTest, BlocksShowFiveAppointmentsSixCheckinsAndEveryTrainer)
{
    QJsonArray appointments;
    appointments.append(QJsonObject{{"time", "09:00"}, {"trainer_name", "Marco"}});
    // With the entry above there are seven appointments and five rows, so only the first four of
    // these statuses reach the screen.
    const char* statuses[] = {"confirmed", "completed", "canceled", "pending_trainer", "weird", "confirmed"};
    for (const char* s : statuses)
        appointments.append(QJsonObject{{"status", s}, {"client_name", "Giulia"}, {"time", "10:00"}});
    auto* block = place(new AppointmentsBlock);
    block->setState(panelList(appointments));
    EXPECT_EQ(block->rowCount(), 5);
    QList<AppointmentRow*> rows = block->findChildren<AppointmentRow*>();
    ASSERT_EQ(rows.size(), 5);
    // An appointment without a status gets the warning colour, and one without a client name shows
    // "Cliente". The detail joins time and trainer.
    EXPECT_EQ(rows[0]->barColour(), AppColors::warning);
    EXPECT_EQ(rows[0]->findChild<QLabel*>("appointmentClient")->text(), "Cliente");
    EXPECT_EQ(rows[0]->findChild<QLabel*>("appointmentDetail")->text(), "09:00 · Marco");
    EXPECT_EQ(rows[1]->barColour(), AppColors::success);
    EXPECT_EQ(rows[2]->barColour(), DeskColors::history);
    EXPECT_EQ(rows[3]->barColour(), AppColors::error);
    EXPECT_EQ(rows[4]->barColour(), DeskColors::waitingTrainer);
    block->setState(panelList({}));
    EXPECT_EQ(block->rowCount(), 0);
    ASSERT_TRUE(block->findChild<EmptyTile*>());
    EXPECT_EQ(block->findChild<EmptyTile*>()->message(), "Nessun appuntamento oggi");
    // The raw error text and the exception are both set. The message expected below has nothing of
    // the raw text, so the block has to word it from the exception's type.
    AsyncValue<QJsonArray> failed;
    failed.status = AsyncValue<QJsonArray>::Status::Error;
    failed.error = QStringLiteral("ApiError(connectionError, GET /api/staff/appointments/today, status=null)");
    failed.exception = std::make_exception_ptr(
        ApiError(ApiErrorType::connectionError, QStringLiteral("GET"), QStringLiteral("/api/staff/appointments/today"),
                 std::nullopt));
    block->setState(failed);
    // Widgets given to deleteLater() stay among the children until this event is delivered.
    // Flushing it here leaves only the error's text to be read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(deskVisibleTexts(block), QStringList{"Errore: Connessione assente. Controlla la rete e riprova."});

    QJsonArray recent;
    // The first of ten entries has an empty member id: its row still shows, but a click on it must
    // open nothing. Only six rows are built.
    for (int i = 0; i < 10; ++i)
        recent.append(QJsonObject{{"member_id", i == 0 ? QString() : QString::number(i)},
                                  {"member_name", QStringLiteral("Socio %1").arg(i)},
                                  {"time", "08:1" + QString::number(i % 10)}});
    // Uses the recorder of the fixture for the row's callback too, which is why it has to be empty
    // at this point.
    auto* checkins = place(new RecentCheckinsBlock([this](QString id, QString name, std::optional<QString>) {
        chats << QJsonObject{{"id", id}, {"name", name}};
    }));
    checkins->setState(panelMap(QJsonObject{{"count", 10}, {"recent", recent}}));
    EXPECT_EQ(checkins->rowCount(), 6);
    QList<QWidget*> recentRows = checkins->findChildren<QWidget*>("recentCheckinRow");
    ASSERT_EQ(recentRows.size(), 6);
    QTest::mouseClick(recentRows[0], Qt::LeftButton); // no member_id
    EXPECT_TRUE(chats.isEmpty());
    // Rows keep the order of the answer, so the third row reports entry 2.
    QTest::mouseClick(recentRows[2], Qt::LeftButton);
    ASSERT_EQ(chats.size(), 1);
    EXPECT_EQ(chats[0], (QJsonObject{{"id", "2"}, {"name", "Socio 2"}}));
    chats.clear();

    QJsonArray trainers;
    // The roles repeat every four trainers. The null one leaves sub_role out, and that trainer is
    // labelled "Trainer" like one who has the role.
    const char* roles[] = {"both", "nutritionist", "trainer", nullptr};
    for (int i = 0; i < 12; ++i) {
        QJsonObject t{{"id", i + 100}, {"name", QStringLiteral("Coach %1").arg(i)}};
        if (roles[i % 4])
            t.insert("sub_role", roles[i % 4]);
        // The last trainer has no id, yet still counts as a row: 12 in, 12 shown.
        if (i == 11)
            t.remove("id");
        trainers.append(t);
    }
    QList<QStringList> opened;
    auto* block3 = place(new TrainersBlock([&](QString id, QString name, std::optional<QString>) {
        opened << QStringList{id, name};
    }));
    block3->setState(panelList(trainers));
    EXPECT_EQ(block3->rowCount(), 12);
    QStringList labels;
    for (QLabel* l : block3->findChildren<QLabel*>("trainerRole"))
        labels << l->text();
    ASSERT_EQ(labels.size(), 12);
    EXPECT_EQ(labels.mid(0, 4),
              (QStringList{"Trainer / Nutrizionista", "Nutrizionista", "Trainer", "Trainer"}));
    QList<TrainerRow*> trainerRows = block3->findChildren<TrainerRow*>();
    // The second row stands for i = 1, whose id is the number 101; the callback gets it as text.
    QTest::mouseClick(trainerRows[1], Qt::LeftButton);
    EXPECT_EQ(opened, (QList<QStringList>{{"101", "Coach 1"}}));
}

TEST_F(DeskPanelTest, OpeningAChatReusesTheConversationOrStartsAnEmptyOne)
{
    // The id is a number here and a text in the call below, and the two still have to match. The
    // conversation is passed on untouched, so the name stays "Marco" and not the "Marco B." of the
    // call.
    const QJsonObject existing{{"id", "c-9"}, {"other_user_id", 42}, {"other_user_name", "Marco"},
                               {"last_message", "Ciao"}};
    app.backend().on("GET", "/api/messages/conversations",
                     Reply::json(QJsonArray{QJsonObject{{"id", "c-1"}, {"other_user_id", "7"}}, existing}));
    DeskActions actions(app.container(), desk);
    testutil::run(actions.openChat(QStringLiteral("42"), QStringLiteral("Marco B."), QStringLiteral("/p.png")));
    ASSERT_EQ(chats.size(), 1);
    EXPECT_EQ(chats[0], existing);

    struct Case {
        const char* name;
        std::optional<QString> picture;
        QJsonObject opened;
    };
    // No conversation belongs to user 55, so an empty one with a blank id is opened. The picture
    // key is added only for a path with text in it; a missing and an empty picture give the same
    // map.
    const QList<Case> cases = {
        {"no picture", std::nullopt, {{"id", ""}, {"other_user_id", "55"}, {"other_user_name", "Luca"}}},
        {"empty picture", QString(), {{"id", ""}, {"other_user_id", "55"}, {"other_user_name", "Luca"}}},
        {"a picture", QStringLiteral("/a.png"),
         {{"id", ""}, {"other_user_id", "55"}, {"other_user_name", "Luca"},
          {"other_user_profile_picture", "/a.png"}}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        chats.clear();
        testutil::run(actions.openChat(QStringLiteral("55"), QStringLiteral("Luca"), tc.picture));
        ASSERT_EQ(chats.size(), 1);
        EXPECT_EQ(chats[0], tc.opened);
    }

    chats.clear();
    // The calls above have already fetched conversations, so the check is that this count doesn't
    // grow: without a user id nothing is even asked.
    const int before = requestsTo("GET", "/api/messages/conversations");
    testutil::run(actions.openChat(QString(), QStringLiteral("Nessuno")));
    EXPECT_EQ(requestsTo("GET", "/api/messages/conversations"), before);
    EXPECT_TRUE(chats.isEmpty());

    // A failed lookup is not the same as finding no conversation: no chat opens, not even an empty
    // one, and the message says so.
    app.backend().on("GET", "/api/messages/conversations",
                     Reply::json(QJsonObject{{"detail", "giù"}}, 503));
    testutil::run(actions.openChat(QStringLiteral("55"), QStringLiteral("Luca")));
    EXPECT_TRUE(chats.isEmpty());
    EXPECT_TRUE(snack().startsWith("Errore apertura chat: ")) << snack().toStdString();
}

TEST_F(DeskPanelTest, AvatarsShowTheInitialOrThePhotoFromTheApiBase)
{
    QTemporaryDir cache;
    // The loader gets a fresh cache folder, so no photo kept from before can answer in place of a
    // request. It has to be set before the first avatar that loads a photo.
    ImageLoader::setShared(std::make_shared<ImageLoader>(cache.path()));
    QImage photo(40, 40, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    // The image is encoded into the byte array through this buffer, which must be open for writing
    // before save().
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    app.backend().on("GET", "/media/avatars/anna.png", Reply::bytes(png, "image/png"));

    EXPECT_EQ(DeskAvatar(QString(), 30).initial(), "?");
    EXPECT_EQ(DeskAvatar(QStringLiteral("luca"), 30).initial(), "L");
    // The text "null" counts as no photo, just like an empty path, so the initial shows instead.
    DeskAvatar nullPath(QStringLiteral("marta"), 30, QStringLiteral("null"));
    EXPECT_FALSE(nullPath.photoUrl().has_value());
    EXPECT_EQ(nullPath.initial(), "M");
    EXPECT_FALSE(DeskAvatar(QStringLiteral("x"), 30, QString()).photoUrl().has_value());
    EXPECT_EQ(DeskAvatar(QStringLiteral("x"), 30, QStringLiteral("https://cdn.example/p.png")).photoUrl(),
              std::optional<QString>("https://cdn.example/p.png"));

    auto* relative = place(new DeskAvatar(QStringLiteral("anna"), 30, QStringLiteral("/media/avatars/anna.png")),
                           QSize(30, 30));
    // A path without a host gets the API base in front, while the full address above is left as it
    // is.
    EXPECT_EQ(relative->photoUrl(), std::optional<QString>(ApiConfig::baseUrl() + "/media/avatars/anna.png"));
    EXPECT_TRUE(waitUntil([&] { return relative->showsPhoto(); }));
    EXPECT_EQ(requestsTo("GET", "/media/avatars/anna.png"), 1);
    // A photo that fails keeps the initial.
    auto* broken = place(new DeskAvatar(QStringLiteral("bea"), 30, QStringLiteral("/media/none.png")),
                         QSize(30, 30));
    // Seeing the request only shows that it went out; the events after it give the failed answer a
    // chance to arrive before the avatar is checked.
    EXPECT_TRUE(waitUntil([&] { return requestsTo("GET", "/media/none.png") == 1; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(broken->showsPhoto());
    // Drops the shared loader before the temporary folder goes at the end of the test, so later
    // tests don't use a loader whose cache is gone.
    ImageLoader::setShared(nullptr);
}

TEST_F(DeskPanelTest, HeadingsTilesAndSheetCardsShowTheirTexts)
{
    auto* heading = place(new PanelHeading(DeskGlyph::people, AppColors::primary, QStringLiteral("Trainer")));
    EXPECT_EQ(heading->trailing(), "");
    heading->setTrailing(QStringLiteral("12 attivi"));
    EXPECT_EQ(heading->trailing(), "12 attivi");
    // Starts with the ellipsis as a placeholder and gets its number later, without being built
    // anew.
    auto* tile = place(new StatTile(DeskGlyph::login, AppColors::success, QStringLiteral("…"),
                                    QStringLiteral("Check-in")));
    tile->setValue(QStringLiteral("14"));
    EXPECT_EQ(tile->value(), "14");
    EXPECT_EQ(SectionTitle().text(), "Operazioni");
    auto* card = place(new MemberSectionCard(DeskGlyph::badge, std::nullopt, QStringLiteral("Abbonamento"),
                                             nullptr, {new InfoTile(QStringLiteral("Piano"), QStringLiteral("Mensile"))}));
    EXPECT_EQ(deskVisibleTexts(card), (QStringList{"Abbonamento", "Piano", "Mensile"}));
}
