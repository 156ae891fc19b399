#include "features/community/create_post_sheet.h"

#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "features/community/banners/banner_composer_sheet.h"
#include "features/community/community_discover_tab.h"
#include "features/community/community_feed_notifier.h"
#include "features/community/community_provider.h"
#include "features/community/community_screen.h"
#include "features/community/mention_autocomplete_field.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "support/client_ops_testing.h"
#include "support/file_image_picker.h"
#include "support/scoped_time_zone.h"
#include "support/standin_backend.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using clientops::Fields;
using clientops::formFields;
using standin::RecordedRequest;
using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The rig registers its reply under this path and publish() counts requests to it, so both have to
// use the same string.
const QString kPostsPath = QStringLiteral("/api/community/posts");

// Gathers the values sent under one name, in form order. An absent field gives an empty list and a
// repeated one gives several entries, so comparing with a one-entry list also proves that the
// field was sent exactly once.
QStringList valuesOf(const Fields& fields, const QString& name)
{
    QStringList out;
    for (const auto& [key, value] : fields)
        if (key == name)
            out << value;
    return out;
}

// Stands in for the date dialog. The pointer is a by-value parameter, so it lives in the coroutine
// frame whatever happens to the caller's copy, and an empty optional is passed on as it is.
QCoro::Task<std::optional<QDate>> composerRigDate(std::shared_ptr<std::optional<QDate>> d)
{
    std::optional<QDate> copy = *d;
    co_return copy;
}

// The answer is copied, not consumed: a time set once serves every later click, which the
// past-time test uses when it picks 9:30 twice.
QCoro::Task<std::optional<QTime>> composerRigTime(std::shared_ptr<std::optional<QTime>> t)
{
    std::optional<QTime> copy = *t;
    co_return copy;
}

// Lets a test show a sheet it has constructed itself. It awaits the overlay call, so a test that
// must go on while the sheet is open starts it without awaiting it.
QCoro::Task<> composerTestSheet(QWidget* context, QWidget* content)
{
    co_await showAppBottomSheet(context, content, QColor(Qt::black));
}

// A signed-in user of a role (with a gym unless told), a window with its overlay, the clock at
// 10:00 local time on 1 April 2026, the pickers answering what the test sets.
struct ComposerTestRig {
    // Members are destroyed in reverse order, so the container and backend declared here outlive
    // the window and its child widgets.
    TestApp app;
    // Picture files are written here and are deleted together with the rig.
    QTemporaryDir dir;
    std::shared_ptr<testutil::FileImagePicker> picker = std::make_shared<testutil::FileImagePicker>();
    // Empty until a test assigns it; the picker lambda holds the same pointer and so sees the new
    // value at the next click.
    std::shared_ptr<std::optional<QDate>> date = std::make_shared<std::optional<QDate>>();
    std::shared_ptr<std::optional<QTime>> time = std::make_shared<std::optional<QTime>>();
    // Built in the local zone, so a test that needs a particular zone must set it before it
    // constructs the rig.
    QDateTime now = QDateTime(QDate(2026, 4, 1), QTime(10, 0));
    QWidget window;
    OverlayHost* overlay = nullptr;

    explicit ComposerTestRig(const QString& role, bool hasGym = true)
    {
        app.container().overrideWith<Clock>(clockProvider, std::make_shared<ManualClock>(now.toUTC()));
        app.container().overrideWith<ImagePicker>(imagePickerProvider, picker);
        auto schedule = std::make_shared<BannerSchedulePickers>();
        // The lambdas capture copies of the shared pointers instead of the rig, so the answers
        // stay alive as long as the pickers do.
        auto d = date;
        auto t = time;
        // The dates passed by the caller are ignored: the fake answers whatever the test set, even
        // outside the range a real dialog would offer.
        schedule->pickDate = [d](QWidget*, QDate, QDate, QDate) { return composerRigDate(d); };
        schedule->pickTime = [t](QWidget*, QTime) { return composerRigTime(t); };
        app.container().overrideWith(bannerSchedulePickersProvider, schedule);
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        app.backend().on("GET", "/api/community/feed", Reply::json(QJsonObject{{"posts", QJsonArray{}}}));
        app.backend().on("GET", "/api/community/pinned", Reply::json(QJsonObject{}));
        app.backend().on("GET", "/api/client/discover", Reply::json(QJsonObject{}));
        // Default answer to a publish. Tests that need a failure or a delayed reply register the
        // same path again after the rig is built.
        app.backend().on("POST", kPostsPath, Reply::json(QJsonObject{{"id", "new1"}, {"content", "creato"}}));
        QJsonObject user = TestApp::storedUser("u1", "me_" + role, "tok", role);
        // insert() replaces a value already stored under the key, so the user ends up with an
        // empty gym list whatever storedUser() put there.
        if (!hasGym)
            user.insert("gyms", QJsonArray{});
        app.storeSession("tok", user);
        const auto auth = app.container().read(authProvider);
        // The restore is asynchronous; waiting here means the signed-in role is settled before a
        // test opens a sheet.
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        window.resize(1000, 900);
        // Owned by the window through Qt parenting, so the raw pointer is valid as long as the
        // window is.
        overlay = new OverlayHost(&window);
        // isVisible() is true only when every ancestor is shown too, so the visibility checks in
        // the tests depend on this call.
        window.show();
    }
    // Returns once the overlay lists a sheet and the composer is visible, so that the caller's
    // first click lands on a shown widget.
    CreatePostSheet* open(const QString& scope = QStringLiteral("local"))
    {
        CreatePostSheet* sheet = showCreatePostSheet(app.container(), &window, scope);
        EXPECT_TRUE(waitUntil([&] { return !overlay->sheets().isEmpty() && sheet->isVisible(); }));
        return sheet;
    }
    // Inserts at the cursor and keeps what is already there, so a second call extends the text.
    // The whole string goes in as one edit, not key by key.
    void type(CreatePostSheet* sheet, const QString& text)
    {
        sheet->textField()->editor()->setFocus();
        sheet->textField()->editor()->insertPlainText(text);
    }
    // QImage::save() picks the format from the file extension, so "a.jpg" and "b.png" produce
    // files of different types.
    QString picture(const QString& name, int side = 40)
    {
        QImage img(side, side, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(img.save(path));
        return path;
    }
    // Publishes and answers the form the backend read.
    Fields publish(CreatePostSheet* sheet)
    {
        // Counting first makes the wait look for a new request, so an earlier publish in the same
        // rig can't satisfy it.
        const int before = app.backend().requestsTo("POST", kPostsPath).size();
        EXPECT_TRUE(sheet->publishButton()->isEnabled());
        QTest::mouseClick(sheet->publishButton(), Qt::LeftButton);
        // This ends when the request has arrived, not when the sheet has handled the reply.
        // Callers that check the outcome must wait for that separately.
        EXPECT_TRUE(waitUntil([&] { return app.backend().requestsTo("POST", kPostsPath).size() > before; }));
        const QList<RecordedRequest> sent = app.backend().requestsTo("POST", kPostsPath);
        // If the wait timed out with nothing sent, last() on an empty list would be invalid; empty
        // fields let the caller's comparisons fail normally instead.
        return sent.isEmpty() ? Fields{} : formFields(sent.last());
    }
};

} // namespace

// Every role gets a fresh rig, because the session is stored in the rig's constructor. Controls a
// role doesn't have are null pointers or an empty chip list, not hidden widgets.
TEST(CreatePostSheetTest, EachRoleGetsItsTogglesAndOnlyStaffAndTheOwnersPillPostAsTheGym)
{
    struct Case {
        const char* role;
        bool chips, event, promo, pill;
        const char* asGym; // the posted_as_gym field, "" when absent
    };
    for (const Case& c : {Case{"staff", false, true, true, false, "true"}, Case{"trainer", false, false, true, false, ""},
                          Case{"client", false, false, false, false, ""},
                          Case{"nutritionist", false, false, false, false, ""},
                          Case{"owner", true, false, false, true, ""}}) {
        SCOPED_TRACE(c.role);
        ComposerTestRig rig(c.role);
        CreatePostSheet* sheet = rig.open();
        EXPECT_EQ(sheet->categoryChips().size(), c.chips ? 4 : 0);
        EXPECT_EQ(sheet->eventToggle() != nullptr, c.event);
        EXPECT_EQ(sheet->promoToggle() != nullptr, c.promo);
        EXPECT_EQ(sheet->gymPill() != nullptr, c.pill);
        // Nothing has been written yet, so there is nothing to publish.
        EXPECT_FALSE(sheet->publishButton()->isEnabled());
        // The padding checks trimming: 16 characters are typed and the 12 of "Ciao a tutti" are
        // expected in the form.
        rig.type(sheet, "  Ciao a tutti  ");
        const Fields fields = rig.publish(sheet);
        // Joining an absent field's empty list gives "", which lets one table column cover both
        // the sent and the absent case.
        EXPECT_EQ(valuesOf(fields, "posted_as_gym").join(","), QString::fromLatin1(c.asGym));
        EXPECT_EQ(valuesOf(fields, "post_type"), QStringList{"text"});
        EXPECT_EQ(valuesOf(fields, "content"), QStringList{"Ciao a tutti"});
        EXPECT_EQ(valuesOf(fields, "scope"), QStringList{"local"});
        // A second rig is used because the first one has already published its post, with the pill
        // left untouched.
        if (c.pill) {
            // The owner's pill puts the next post in the gym's name.
            ComposerTestRig again(c.role);
            CreatePostSheet* second = again.open();
            again.type(second, "Orari di Pasqua");
            QTest::mouseClick(second->gymPill(), Qt::LeftButton);
            EXPECT_EQ(valuesOf(again.publish(second), "posted_as_gym"), QStringList{"true"});
        }
    }
}

// The two blocks cover the two ways pictures are referred to in the form: by full URL in the
// first, by object path in the second.
TEST(CreatePostSheetTest, ThreePicturesKeepTheirOrderThroughTheFallbackAndAPromoSendsOnlyTheFirst)
{
    {
        ComposerTestRig rig("client");
        clientops::StorageStandIn storage(rig.app, {1, 2, 3});
        CreatePostSheet* sheet = rig.open();
        rig.picker->paths = {rig.picture("a.jpg"), rig.picture("b.png"), rig.picture("c.jpg")};
        QTest::mouseClick(sheet->pictureButton(), Qt::LeftButton);
        // Chosen pictures reach the draft asynchronously, so publishing before this wait could
        // send fewer than three.
        ASSERT_TRUE(waitUntil([&] { return sheet->draft().pictures.size() == 3; }));
        EXPECT_TRUE(sheet->pictureStrip()->isVisible());
        EXPECT_EQ(sheet->statusLabel()->text(), "Solo foto");
        const Fields fields = rig.publish(sheet);
        EXPECT_EQ(valuesOf(fields, "post_type"), QStringList{"image"});
        EXPECT_TRUE(valuesOf(fields, "content").isEmpty());
        const QString base = rig.app.backend().baseUrl() + "/public/";
        // The first picture has a field of its own and the rest repeat under the additional name,
        // so the order is visible as 1, then 2 and 3.
        EXPECT_EQ(valuesOf(fields, "prefilled_image_url"), QStringList{base + "mp/1"});
        EXPECT_EQ(valuesOf(fields, "additional_prefilled_image_urls"), (QStringList{base + "mp/2", base + "mp/3"}));
        EXPECT_TRUE(valuesOf(fields, "image_object_path").isEmpty());
    }
    {
        ComposerTestRig rig("trainer");
        clientops::StorageStandIn storage(rig.app);
        CreatePostSheet* sheet = rig.open();
        rig.picker->paths = {rig.picture("a.jpg"), rig.picture("b.jpg"), rig.picture("c.jpg")};
        QTest::mouseClick(sheet->pictureButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return sheet->draft().pictures.size() == 3; }));
        // Removing the middle picture keeps the others in order.
        QTest::mouseClick(sheet->thumbnailCloseButtons().at(1), Qt::LeftButton);
        // From a, b, c the close button at index 1 removes b, which leaves c.jpg at index 1.
        ASSERT_EQ(sheet->draft().pictures.size(), 2);
        EXPECT_EQ(sheet->draft().pictures.at(1).filename, "c.jpg");
        QTest::mouseClick(sheet->promoToggle(), Qt::LeftButton);
        rig.type(sheet, "Sconto del 20%");
        EXPECT_FALSE(sheet->publishButton()->isEnabled()); // no expiry yet
        *rig.date = rig.now.date().addDays(3);
        QTest::mouseClick(sheet->promoDateChip(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return sheet->draft().promoDate.has_value(); }));
        // 1 April plus three days is 4 April, and the label writes day and month without leading
        // zeros.
        EXPECT_EQ(sheet->promoDateChip()->text(), "Scade il 4/4/2026");
        const Fields fields = rig.publish(sheet);
        EXPECT_EQ(valuesOf(fields, "post_type"), QStringList{"promo"});
        // Two pictures are still in the draft, but a promo sends just the first of them.
        EXPECT_EQ(valuesOf(fields, "image_object_path"), QStringList{"posts/1.jpg"});
        EXPECT_TRUE(valuesOf(fields, "additional_image_object_paths").isEmpty());
        // A single signed-url request shows that the second picture isn't even uploaded, rather
        // than uploaded and then left out of the form.
        EXPECT_EQ(rig.app.backend().requestsTo("POST", "/api/uploads/signed-url").size(), 1);
        EXPECT_TRUE(valuesOf(fields, "posted_as_gym").isEmpty());
    }
}

TEST(CreatePostSheetTest, APictureAboveTheCapIsRefusedByNameBeforeAnyUpload)
{
    ComposerTestRig rig("client");
    CreatePostSheet* sheet = rig.open();
    const QString big = rig.dir.filePath("enorme.jpg");
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over is the smallest size that must be refused. resize() extends the file, so no
    // real picture of that size has to be produced.
    file.resize(PostComposerDraft::kMaxPictureBytes + 1);
    file.close();
    rig.picker->paths = {rig.picture("ok.jpg"), big};
    QTest::mouseClick(sheet->pictureButton(), Qt::LeftButton);
    // The good picture is kept although it was chosen together with a refused one: the cap applies
    // to each file, not to the whole choice.
    ASSERT_TRUE(waitUntil([&] { return sheet->draft().pictures.size() == 1; }));
    EXPECT_EQ(sheet->draft().pictures.first().filename, "ok.jpg");
    EXPECT_TRUE(rig.overlay->currentSnackText().contains("enorme.jpg"));
    EXPECT_TRUE(rig.app.backend().requestsTo("POST", "/api/uploads/signed-url").isEmpty());
}

TEST(CreatePostSheetTest, ANewsPostWithOnlyAnAttachedSplitSendsItsKindAndIdAndNoContent)
{
    ComposerTestRig rig("client");
    // The three split entries cover a numeric id with a padded name, a missing name, and an
    // element that isn't an object.
    rig.app.backend().on("GET", "/api/client/workouts",
                         Reply::json(QJsonObject{{"workouts", QJsonArray{}},
                                                 {"splits", QJsonArray{QJsonObject{{"id", 7}, {"name", " Push Pull "}},
                                                                       QJsonObject{{"id", "s2"}}, "not a map"}}}));
    CreatePostSheet* sheet = rig.open();
    // Tags alone publish nothing.
    QTest::mouseClick(sheet->tagChips().first(), Qt::LeftButton);
    EXPECT_FALSE(sheet->publishButton()->isEnabled());
    QTest::mouseClick(sheet->attachCard("split"), Qt::LeftButton);
    // The composer stays open beneath the list of plans, so there are two sheets and last() is the
    // one on top.
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().size() == 2; }));
    auto* list = rig.overlay->sheets().last()->findChild<QListWidget*>("composerSourceList");
    ASSERT_NE(list, nullptr);
    // Two rows from three entries: the string is skipped, while the nameless split is kept and
    // labelled "Split".
    ASSERT_EQ(list->count(), 2);
    EXPECT_TRUE(list->item(0)->text().startsWith("Push Pull"));
    EXPECT_TRUE(list->item(1)->text().startsWith("Split"));
    // An item view takes mouse events on its viewport, and visualItemRect() answers in viewport
    // coordinates, so the click must go there.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    ASSERT_TRUE(waitUntil([&] { return sheet->draft().attached.has_value(); }));
    EXPECT_EQ(sheet->attachedTitle()->text(), "Push Pull");
    EXPECT_EQ(sheet->statusLabel()->text(), "Solo piano");
    const Fields fields = rig.publish(sheet);
    EXPECT_EQ(valuesOf(fields, "post_type"), QStringList{"text"});
    EXPECT_TRUE(valuesOf(fields, "content").isEmpty());
    EXPECT_EQ(valuesOf(fields, "source_type"), QStringList{"split"});
    // The numeric id 7 from the reply is sent as the text "7".
    EXPECT_EQ(valuesOf(fields, "source_id"), QStringList{"7"});
}

// Text that isn't a number counts as no limit: publishing stays possible and the field is left
// out. A number below one turns publishing off and shows the hint.
TEST(CreatePostSheetTest, TheEventCapacityIsReadTrimmedAndBelowOneKeepsPublishOff)
{
    struct Case {
        const char* capacity;
        bool enabled;
        const char* sent; // "" when not sent
    };
    for (const Case& c : {Case{" 25 ", true, "25"}, Case{"abc", true, ""}, Case{"", true, ""}, Case{"0", false, ""},
                          Case{"-3", false, ""}}) {
        SCOPED_TRACE(c.capacity);
        ComposerTestRig rig("staff");
        // Opened on the global scope on purpose, so that the "local" expected below can come only
        // from the post being an event.
        CreatePostSheet* sheet = rig.open(QStringLiteral("global"));
        QTest::mouseClick(sheet->eventToggle(), Qt::LeftButton);
        EXPECT_TRUE(sheet->eventSection()->isVisible());
        QTest::keyClicks(sheet->eventTitleEdit(), "Open day");
        *rig.date = rig.now.date().addDays(2);
        QTest::mouseClick(sheet->eventDateChip(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return sheet->draft().eventDate.has_value(); }));
        QTest::keyClicks(sheet->capacityEdit(), c.capacity);
        EXPECT_EQ(sheet->publishButton()->isEnabled(), c.enabled);
        EXPECT_EQ(sheet->capacityHint()->isVisible(), !c.enabled);
        // With the button off no request would arrive, and publish() would fail on its own checks.
        if (!c.enabled)
            continue;
        const Fields fields = rig.publish(sheet);
        EXPECT_EQ(valuesOf(fields, "post_type"), QStringList{"event"});
        // An event goes to the gym's feed whatever the chip said.
        EXPECT_EQ(valuesOf(fields, "scope"), QStringList{"local"});
        EXPECT_EQ(valuesOf(fields, "event_title"), QStringList{"Open day"});
        // 1 April plus two days, sent as an ISO date with no time part.
        EXPECT_EQ(valuesOf(fields, "event_date"), QStringList{"2026-04-03"});
        EXPECT_EQ(valuesOf(fields, "max_participants").join(","), QString::fromLatin1(c.sent));
        EXPECT_TRUE(valuesOf(fields, "content").isEmpty());
    }
}

TEST(CreatePostSheetTest, TheCounterCountsWhatTheUserSeesAndNeverBlocks)
{
    ComposerTestRig rig("client");
    CreatePostSheet* sheet = rig.open();
    // Four people joined by three zero-width joiners: 4 × 2 + 3 = 11 UTF-16 units that the user
    // sees as one character. Three of them therefore count as 3, where QString::size() would give
    // 33.
    const QString family = QString::fromUtf8("👨‍👩‍👧‍👦");
    rig.type(sheet, family + family + family);
    EXPECT_EQ(sheet->counterLabel()->text(), "3/500");
    // setText() replaces the emoji. 612 is past the 500 shown in the label, yet the post is still
    // sent at full length.
    sheet->textField()->setText(QString(612, QLatin1Char('x')));
    EXPECT_EQ(sheet->counterLabel()->text(), "612/500");
    EXPECT_EQ(sheet->statusLabel()->text(), "Solo testo");
    const Fields fields = rig.publish(sheet);
    // value(0) gives an empty string when the field is missing, so the size check fails instead of
    // reading out of range.
    EXPECT_EQ(valuesOf(fields, "content").value(0).size(), 612);
}

TEST(CreatePostSheetTest, AnEventTimeBeforeNowIsRefusedAndTodayAfterAPastTimeClearsIt)
{
    ComposerTestRig rig("owner");
    CreatePostSheet* sheet = rig.open();
    // Chip 2 is the event category; chip 1, used in the banner test, is the promo.
    QTest::mouseClick(sheet->categoryChips().at(2), Qt::LeftButton);
    ASSERT_TRUE(sheet->eventSection()->isVisible());
    *rig.date = rig.now.date();
    QTest::mouseClick(sheet->eventDateChip(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->draft().eventDate.has_value(); }));
    *rig.time = QTime(9, 30);
    QTest::mouseClick(sheet->eventTimeChip(), Qt::LeftButton);
    // A refused time leaves the draft as it was, so the message is the only change there is to
    // wait for.
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->currentSnackText() == "Non puoi creare un evento nel passato"; }));
    EXPECT_FALSE(sheet->draft().eventTime.has_value());
    EXPECT_EQ(sheet->eventTimeChip()->text(), "Ora");
    // Tomorrow at 9:30 is fine; moving the date back to today drops the time.
    *rig.date = rig.now.date().addDays(1);
    QTest::mouseClick(sheet->eventDateChip(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->draft().eventDate == rig.now.date().addDays(1); }));
    // The time picker still answers 9:30; only the date differs from the refused attempt.
    QTest::mouseClick(sheet->eventTimeChip(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->draft().eventTime == QTime(9, 30); }));
    EXPECT_EQ(sheet->eventTimeChip()->text(), "09:30");
    *rig.date = rig.now.date();
    QTest::mouseClick(sheet->eventDateChip(), Qt::LeftButton);
    // The time is checked straight after this wait with no wait of its own, so it has to be
    // cleared along with the date change.
    ASSERT_TRUE(waitUntil([&] { return sheet->draft().eventDate == rig.now.date(); }));
    EXPECT_FALSE(sheet->draft().eventTime.has_value());
}

TEST(CreatePostSheetTest, TheOwnersEventCarriesItsBannerAndKeepsItsFieldsAcrossCategories)
{
    ComposerTestRig rig("owner");
    CreatePostSheet* sheet = rig.open();
    QTest::mouseClick(sheet->categoryChips().at(2), Qt::LeftButton);
    ASSERT_NE(sheet->bannerPanel(), nullptr);
    QTest::keyClicks(sheet->eventTitleEdit(), "Gara di panca");
    // Typing the event title fills the banner headline as well, without the banner panel being
    // touched.
    EXPECT_EQ(sheet->draft().banner.headline, "Gara di panca");
    // Going to the promo and back hides the event section but must not lose what was typed in it.
    QTest::mouseClick(sheet->categoryChips().at(1), Qt::LeftButton);
    EXPECT_TRUE(sheet->promoSection()->isVisible());
    EXPECT_FALSE(sheet->eventSection()->isVisible());
    QTest::mouseClick(sheet->categoryChips().at(2), Qt::LeftButton);
    EXPECT_EQ(sheet->eventTitleEdit()->text(), "Gara di panca");
    *rig.date = rig.now.date().addDays(5);
    QTest::mouseClick(sheet->eventDateChip(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->draft().eventDate.has_value(); }));
    const Fields fields = rig.publish(sheet);
    EXPECT_EQ(valuesOf(fields, "banner_headline"), QStringList{"Gara di panca"});
    // None of these settings is edited here, so they are the banner's defaults. They are compared
    // as text: the zoom must be "1.0", not "1".
    EXPECT_EQ(valuesOf(fields, "banner_text_color"), QStringList{"#FFFFFF"});
    EXPECT_EQ(valuesOf(fields, "banner_overlay_opacity"), QStringList{"0.55"});
    EXPECT_EQ(valuesOf(fields, "banner_image_focal_x"), QStringList{"0.5"});
    EXPECT_EQ(valuesOf(fields, "banner_image_zoom"), QStringList{"1.0"});
}

TEST(CreatePostSheetTest, APromoEndsAt2359LocalSentInUtc)
{
    // Declared before the rig so that the rig's local time is built in this zone and the zone
    // outlasts the rig.
    testutil::ScopedTimeZone rome("Europe/Rome");
    ComposerTestRig rig("trainer");
    CreatePostSheet* sheet = rig.open();
    QTest::mouseClick(sheet->promoToggle(), Qt::LeftButton);
    rig.type(sheet, "Promo di dicembre");
    *rig.date = QDate(2026, 12, 5);
    QTest::mouseClick(sheet->promoDateChip(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->draft().promoDate.has_value(); }));
    // Rome is one hour ahead of UTC in December, so 23:59 local is 22:59Z on the same day. A
    // summer date would give 21:59Z.
    EXPECT_EQ(valuesOf(rig.publish(sheet), "expires_at"), QStringList{"2026-12-05T22:59:00.000Z"});
}

// Only a "detail" text is shown to the user. A plain-text body, or a map without that key, falls
// back to the general message, and the unverified-email detail opens a second sheet instead of the
// error box.
TEST(CreatePostSheetTest, AFailureKeepsTheContentAndSaysWhy)
{
    struct Case {
        const char* name;
        Reply reply;
        const char* shown; // "" for no error box
        bool verificationSheet;
    };
    const std::vector<Case> cases{
        {"plain text 500", Reply::bytes("Internal Server Error", "text/plain", 500), "Errore nella pubblicazione", false},
        {"detail", Reply::json(QJsonObject{{"detail", "Contenuto non consentito"}}, 400), "Contenuto non consentito", false},
        {"map without detail", Reply::json(QJsonObject{{"error", "x"}}, 422), "Errore nella pubblicazione", false},
        {"unverified", Reply::json(QJsonObject{{"detail", "email_not_verified"}}, 403), "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComposerTestRig rig("client");
        // Takes the place of the success reply the rig registered for this path.
        rig.app.backend().on("POST", kPostsPath, c.reply);
        CreatePostSheet* sheet = rig.open();
        rig.type(sheet, "Il mio allenamento");
        rig.publish(sheet);
        // publish() returns as soon as the request arrives, so the reply may still be on its way.
        ASSERT_TRUE(waitUntil([&] { return !sheet->isSubmitting(); }));
        // Tests the first character, which is zero exactly when the expected text is empty.
        EXPECT_EQ(sheet->errorBox()->isVisible(), *c.shown != 0);
        if (*c.shown) {
            EXPECT_EQ(sheet->errorLabel()->text(), QString::fromUtf8(c.shown));
        }
        EXPECT_EQ(sheet->textField()->text(), "Il mio allenamento");
        // The user can try again at once, with the text unchanged.
        EXPECT_TRUE(sheet->publishButton()->isEnabled());
        if (c.verificationSheet)
            EXPECT_TRUE(waitUntil([&] { return rig.overlay->sheets().size() == 2; }));
        else
            EXPECT_EQ(rig.overlay->sheets().size(), 1);
        // The next keystroke clears the message.
        rig.type(sheet, "!");
        EXPECT_FALSE(sheet->errorBox()->isVisible());
    }
}

TEST(CreatePostSheetTest, WithoutAGymTheComposerStartsGlobalAndTheGymScopesOnlyExplainThemselves)
{
    ComposerTestRig rig("client", false);
    CreatePostSheet* sheet = rig.open(QStringLiteral("local"));
    // The requested "local" is not kept: a user with an empty gym list starts on the global scope.
    EXPECT_EQ(sheet->draft().scope, "global");
    QTest::mouseClick(sheet->scopeChip("local"), Qt::LeftButton);
    EXPECT_EQ(rig.overlay->currentSnackText(), "Iscriviti a una palestra per pubblicare qui");
    EXPECT_EQ(sheet->draft().scope, "global");
    // The diet attaches the user's own id without a request.
    QTest::mouseClick(sheet->attachCard("diet"), Qt::LeftButton);
    // No wait comes before this check, since the attachment must be set as part of the click.
    ASSERT_TRUE(sheet->draft().attached.has_value());
    EXPECT_EQ(sheet->attachedTitle()->text(), "I miei macros");
    rig.type(sheet, "Macro di oggi");
    EXPECT_EQ(sheet->statusLabel()->text(), "Testo + dieta");
    const Fields fields = rig.publish(sheet);
    EXPECT_EQ(valuesOf(fields, "scope"), QStringList{"global"});
    // "u1" is the id of the user the rig stored, not something a reply supplied.
    EXPECT_EQ(valuesOf(fields, "source_id"), QStringList{"u1"});
}

TEST(CreatePostSheetTest, TheScreensTickOpensTheComposerOnTheActiveScopeAndTheNewPostLeadsItsFeed)
{
    struct Case {
        int tab;
        const char* scope;
    };
    // Tab 1 shows the local feed and tab 2 the global one; the composer has to open on the
    // matching scope.
    for (const Case& c : {Case{1, "local"}, Case{2, "global"}}) {
        SCOPED_TRACE(c.tab);
        ComposerTestRig rig("client");
        auto* screen = new CommunityScreen(rig.app.container(), &rig.window);
        screen->setGeometry(rig.window.rect());
        screen->show();
        screen->setCurrentTab(c.tab);
        // The provider holds a counter and a change in it asks for the composer, so the new value
        // is the current one plus one.
        const int tick = rig.app.container().get(pendingCreatePostProvider) + 1;
        rig.app.container().set(pendingCreatePostProvider, tick);
        ASSERT_TRUE(waitUntil([&] { return screen->composer() != nullptr; }));
        CreatePostSheet* sheet = screen->composer();
        EXPECT_EQ(sheet->draft().scope, QString::fromLatin1(c.scope));
        // The same value again opens nothing more.
        rig.app.container().set(pendingCreatePostProvider, tick);
        // Lets any queued work run first, so that a second sheet would have had its chance to
        // appear before the count.
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.overlay->sheets().size(), 1);
        CommunityFeedNotifier* feed = rig.app.container().notifier(communityFeedProvider(QString::fromLatin1(c.scope)));
        QString firstShown;
        // The reload answers with no posts and may empty the feed again, so looking at the final
        // state could miss the new post. This keeps the leading id from the last change that had
        // any.
        QObject::connect(feed, &Notifier::changed, &rig.window, [feed, &firstShown] {
            if (!feed->state().posts.isEmpty())
                firstShown = feed->state().posts.first()->value("id").toString();
        });
        const int feedsBefore = rig.app.backend().requestsTo("GET", "/api/community/feed").size();
        rig.type(sheet, "Nuovo record!");
        rig.publish(sheet);
        // A successful publish closes the sheet, which leaves the overlay empty.
        ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().isEmpty(); }));
        // The feed it was opened from got the post first, then every feed loads again.
        EXPECT_EQ(firstShown, "new1");
        EXPECT_TRUE(waitUntil([&] { return rig.app.backend().requestsTo("GET", "/api/community/feed").size() > feedsBefore; }));
    }
}

TEST(CreatePostSheetTest, ClosingTheSheetWhileItPublishesStillHandsThePostToItsFeed)
{
    ComposerTestRig rig("client");
    // The delay keeps the reply outstanding long enough for the sheet to be closed and destroyed
    // first.
    rig.app.backend().on("POST", kPostsPath, Reply::json(QJsonObject{{"id", "late1"}}).withDelay(300));
    QStringList handed;
    // Built directly, not through showCreatePostSheet(), so that the test supplies the callback
    // and can see which post it is given.
    auto* sheet = new CreatePostSheet(rig.app.container(), [&handed](const QJsonObject& post) {
        handed << post.value("id").toString();
    }, std::nullopt, "local");
    // A QPointer turns null when its object is destroyed, which is how the test knows the sheet is
    // really gone and not merely hidden.
    QPointer<CreatePostSheet> guard = sheet;
    fireAndForget(composerTestSheet(&rig.window, sheet), "[test]");
    rig.type(sheet, "Scritto e chiuso");
    QTest::mouseClick(sheet->publishButton(), Qt::LeftButton);
    // Checked with no wait: the click itself must put the sheet into its submitting state, which
    // also blocks a second publish.
    EXPECT_TRUE(sheet->isSubmitting());
    EXPECT_FALSE(sheet->publishButton()->isEnabled());
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        // Qt holds back deleteLater() events until control returns to a suitable event loop, which
        // may not happen inside a test body; sending them explicitly lets the sheet be destroyed
        // here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return guard.isNull();
    }));
    // The post arrives after the sheet was destroyed, so the callback must not depend on the sheet
    // still existing.
    ASSERT_TRUE(waitUntil([&] { return !handed.isEmpty(); }));
    EXPECT_EQ(handed, QStringList{"late1"});
}
