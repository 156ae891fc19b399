#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/client_progress_palette.h"
#include "kit/app_overlay.h"
#include "support/client_ops_testing.h"
#include "support/file_image_picker.h"
#include "support/manual_timers.h"
#include "support/scoped_time_zone.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/widget_lookup.h"
#include "workspaces/client/client_progress_page.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The weight is a QJsonValue rather than a double so that a point can also carry text such as
// "79.5" or "n/d", which the parsing cases need.
QJsonObject weightPoint(const QJsonValue& weight, const QString& label)
{
    return QJsonObject{{"weight", weight}, {"label", label}};
}

// Without a goal the key is still sent, as JSON null, so the default answer covers a client who
// has set none.
QJsonObject weightAnswer(const QJsonArray& data, const QJsonValue& goal = QJsonValue::Null)
{
    return QJsonObject{{"data", data}, {"weight_goal", goal}};
}

// The URL follows from the id: photo(3, ...) points to /media/p3.jpg.
QJsonObject photo(int id, bool favourite, const QString& date)
{
    return QJsonObject{{"photo_id", id}, {"photo_url", QStringLiteral("/media/p%1.jpg").arg(id)},
                       {"photo_date", date}, {"is_favorite", favourite}};
}

// A signed-in client, the page in a window with its overlay, the charts' timers manual.
class ProgressPageTest : public ::testing::Test {
protected:
    // The session is stored and the routes are registered before authProvider is first read, since
    // restoring the session may already call the backend. The page is not built here: each test
    // can still replace a route or provider before open(). A failed ASSERT in SetUp keeps the test
    // body from running.
    void SetUp() override
    {
        const QString token = QStringLiteral("tok-progress");
        app.storeSession(token, TestApp::storedUser("c-1", "giulia", token));
        app.backend().on("GET", "/api/client/data", Reply::json(QJsonObject{{"profile", QJsonObject{}}}));
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        app.backend().on("GET", "/api/client/weight-history", Reply::json(weightAnswer({})));
        app.backend().on("GET", "/api/client/strength-progress", Reply::json(QJsonObject{}));
        app.backend().on("GET", "/api/physique/photos", Reply::json(QJsonObject{{"photos", QJsonArray{}}}));
        auto auth = app.container().read(authProvider);
        ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        // Both overrides must be in place before the page is constructed in open(), so that its
        // charts and its upload naming use the manual sources instead of real time.
        app.container().overrideWith(progressChartTimersProvider, std::shared_ptr<TimerSource>(timers));
        app.container().overrideWith<Clock>(clockProvider, clock);
        window.resize(900, 900);
        host = new OverlayHost(&window);
        window.show();
    }

    // Sheets are closed first, while the page that opened them still exists, then the page goes.
    // The last call runs the pending deleteLater() deletions now, while the window and the app are
    // still alive. A test that never opened a page, or deleted it itself, leaves the QPointer
    // null, and deleting null does nothing.
    void TearDown() override
    {
        for (AppSheet* sheet : host->sheets())
            sheet->close();
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Returns once weight, strength and photos have all finished loading, so tests can read labels
    // straight away. A failed ASSERT leaves just this helper, not the calling test.
    void open()
    {
        page = new ProgressPage(app.container(), &window);
        page->setGeometry(window.rect());
        page->show();
        // The page is added to the window after the overlay and would be stacked above it, so the
        // overlay is raised again to keep sheets and snacks on top and clickable.
        host->raise();
        ASSERT_TRUE(waitUntil([&] {
            return !page->weightLoading() && !page->strengthLoading() && !page->photosLoading();
        }, 8000));
    }

    QString text(const char* name) const
    {
        // The cards rebuilt last: the ones they replaced go first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* l = page->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<none>");
    }

    // Collects the star button of each photo tile in display order, looked up afresh on each call
    // because the tiles may have been rebuilt. Tiles are numbered from 0 without gaps; the first
    // missing number ends the loop. A tile without a star adds a null entry, so the size counts
    // tiles, not stars.
    QList<QPushButton*> stars() const
    {
        QList<QPushButton*> out;
        for (int i = 0;; ++i) {
            auto* tile = page->findChild<QWidget*>(QStringLiteral("progress_photo_%1").arg(i));
            if (!tile)
                break;
            out.append(tile->findChild<QPushButton*>(QStringLiteral("photoStar")));
        }
        return out;
    }

    // Reads the favourite flags from the page's photo data, not from the star widgets, in the same
    // order as stars(). A photo without the key counts as not marked.
    QList<bool> marks() const
    {
        QList<bool> out;
        for (const QJsonValue& p : page->photos())
            out.append(p.toObject().value("is_favorite").toBool());
        return out;
    }

    // Declared first and so destroyed last: the window and its children go while the container and
    // the backend still exist.
    TestApp app;
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    QWidget window;
    OverlayHost* host = nullptr;
    // A QPointer turns null when the page is deleted, which lets a test delete the page and open
    // another without TearDown deleting it twice.
    QPointer<ProgressPage> page;
};

} // namespace

TEST(ProgressData, UnparsableWeightsAreSkippedNeverPlottedAsZero)
{
    // Of seven entries three survive. The number 80.5 and the text "79.5" count; "79,0" with a
    // comma, "abc", an object without a weight and the bare number 3 are dropped. The last entry
    // has no label, so its date becomes the caption.
    const QJsonObject answer = weightAnswer(
        {weightPoint(80.5, "1 mar"), weightPoint("79.5", "8 mar"), weightPoint("79,0", "x"), weightPoint("abc", "y"),
         QJsonObject{{"label", "no weight"}}, QJsonValue(3), QJsonObject{{"weight", 78.0}, {"date", "22 mar"}}},
        75);
    const progressdata::WeightSeries s = progressdata::readWeightHistory(answer);
    EXPECT_EQ(s.values, (QList<qreal>{80.5, 79.5, 78.0}));
    // A skipped entry must lose its caption too, otherwise later captions would shift against
    // their points.
    EXPECT_EQ(s.captions, (QStringList{"1 mar", "8 mar", "22 mar"}));
    ASSERT_TRUE(s.goal);
    EXPECT_DOUBLE_EQ(*s.goal, 75);

    struct Case {
        const char* text;
        std::optional<qreal> value;
    };
    // Typed input is read more leniently than the backend's text: a comma works as the decimal
    // sign and blanks around the number are ignored. Zero, negative numbers, words and empty text
    // give no value.
    for (const Case& c : QList<Case>{{"72,4", 72.4}, {" 80.0 ", 80.0}, {"0", {}}, {"-3", {}}, {"abc", {}}, {"", {}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(progressdata::parseDecimal(c.text), c.value);
    }
    // An id is a whole number or text holding one. 1.5 is refused rather than cut to 1, since a
    // cut id could name another photo.
    EXPECT_EQ(progressdata::photoId(QJsonValue(12)), 12);
    EXPECT_EQ(progressdata::photoId(QJsonValue("7")), 7);
    EXPECT_EQ(progressdata::photoId(QJsonValue(1.5)), std::nullopt);
    EXPECT_EQ(progressdata::photoId(QJsonValue("abc")), std::nullopt);
}

TEST_F(ProgressPageTest, WeightCardShowsCurrentChangeAndGoalColours)
{
    struct Case {
        const char* name;
        QJsonArray data;
        QJsonValue goal;
        QString current;
        QString badge;
        QColor colour;
    };
    // The colour compares the distance to the goal at the first and last point. From 70 to 72 with
    // goal 75 the distance falls from 5 to 3, and from 82 to 79 it falls from 7 to 4: both get the
    // "lower" colour, though one weight rises and the other drops. 70 and 80 are both 5 away, and
    // a tie counts as no progress. The badge is last minus first, with its sign.
    const QList<Case> cases{
        {"towards the goal", {weightPoint(70.0, "1 mar"), weightPoint(71.2, "8 mar"), weightPoint(72.0, "15 mar")},
         75, "72.0 kg", "+2.0 kg", ClientProgressPalette::lower},
        {"first and last equally far", {weightPoint(70.0, "a"), weightPoint(80.0, "b")}, 75, "80.0 kg", "+10.0 kg",
         ClientProgressPalette::falling},
        {"a text weight is skipped, not 0 kg", {weightPoint(82.0, "a"), weightPoint("n/d", "b"), weightPoint(79.0, "c")},
         75, "79.0 kg", "-3.0 kg", ClientProgressPalette::lower},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before open(), because the page asks for the history while it loads.
        app.backend().on("GET", "/api/client/weight-history", Reply::json(weightAnswer(c.data, c.goal)));
        open();
        EXPECT_EQ(text("progressCurrentWeight"), c.current);
        EXPECT_EQ(text("progressWeightBadge"), c.badge);
        auto* badge = page->findChild<QLabel*>("progressWeightBadge");
        ASSERT_TRUE(badge);
        // The colour is read from a property the badge carries, which spares the test from parsing
        // a style sheet or sampling pixels.
        EXPECT_EQ(badge->property("toneColor").value<QColor>(), c.colour);
        EXPECT_EQ(page->findChild<QPushButton*>("progressGoalChip")->text(), "⚑ 75.0 kg");
        EXPECT_EQ(text("progressGoalCaption"), "Obiettivo: 75.0 kg");
        ASSERT_TRUE(page->weightChart());
        // open() overwrites the pointer, so the old page has to be deleted here; otherwise it
        // would stay in the window until the window itself is destroyed.
        delete page;
    }
}

TEST_F(ProgressPageTest, AnAnswerForAPeriodNoLongerChosenIsDropped)
{
    // The weight tells which answer is on screen: 90.0 for the week, 60.0 for any other period.
    // The week's delay is far longer than the waits below, so that answer stays out until
    // answerDelayedNow() releases it.
    app.backend().on("GET", "/api/client/weight-history", [](const RecordedRequest& r) {
        const QString period = r.queryItem("period");
        Reply reply = Reply::json(weightAnswer({weightPoint(period == "week" ? 90.0 : 60.0, period)}));
        return period == "week" ? reply.withDelay(60000) : reply;
    });
    open();
    // The second click follows at once, while the week request is still unanswered; this is the
    // overlap under test.
    QTest::mouseClick(page->findChild<QPushButton*>("weightPeriod_week"), Qt::LeftButton);
    QTest::mouseClick(page->findChild<QPushButton*>("weightPeriod_year"), Qt::LeftButton);
    // Loading ends with the year's answer although the week's is still pending, so the flag
    // belongs to the chosen period and not to the number of open requests.
    ASSERT_TRUE(waitUntil([&] { return !page->weightLoading(); }));
    EXPECT_EQ(text("progressCurrentWeight"), "60.0 kg");
    // The late week answer arrives and changes nothing.
    EXPECT_FALSE(page->droppedWeightPeriods().contains("week"));
    app.backend().answerDelayedNow();
    // Waiting for the dropped period is what gives the next checks their worth: without it they
    // would pass simply because the late answer had not arrived yet.
    ASSERT_TRUE(waitUntil([&] { return page->droppedWeightPeriods().contains("week"); }, 8000));
    EXPECT_EQ(page->weightPeriod(), "year");
    EXPECT_FALSE(page->weightLoading());
    EXPECT_EQ(text("progressCurrentWeight"), "60.0 kg");
}

TEST_F(ProgressPageTest, UnknownStrengthCategoryIsTitledWithItsKeyInPink)
{
    // Two points are enough for a category to draw a line; a single one counts as insufficient.
    // The values mix signs, and the category's own progress of -12.34 differs in sign from the
    // total of 12.34, so the two labels cannot be mistaken for each other.
    QJsonArray two{QJsonObject{{"strength", -10}, {"label", "S1"}}, QJsonObject{{"strength", 20}, {"label", "S2"}}};
    app.backend().on("GET", "/api/client/strength-progress",
                     Reply::json(QJsonObject{{"progress", 12.34}, {"trend", "up"},
                                             {"categories", QJsonObject{{"core_stability", QJsonObject{{"data", two}, {"progress", -12.34}}}}}}));
    open();
    EXPECT_EQ(text("strengthTotal"), "+12.3%");
    EXPECT_EQ(text("strengthTrend"), "In crescita");
    auto* title = page->findChild<QLabel*>("strengthPageTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "core_stability");
    // The colour is searched as #AARRGGBB text, so the page has to write it into the style sheet
    // in that form; the same colour as #RRGGBB would not match.
    EXPECT_TRUE(title->styleSheet().contains(ClientProgressPalette::cardio.name(QColor::HexArgb)));
    EXPECT_EQ(text("strengthPageProgress"), "-12.3%");
}

TEST_F(ProgressPageTest, FavouriteKeepsOneMarkAndADroppedPutReloadsTheBackendMarks)
{
    // Two photos start as favourites, a state the page itself would not produce since a click
    // leaves one mark. That makes the backend's marks easy to recognise after the reload.
    const QJsonArray photos{photo(1, true, "2026-01-01"), photo(2, true, "2026-01-02"), photo(3, false, "2026-01-03")};
    app.backend().on("GET", "/api/physique/photos", Reply::json(QJsonObject{{"photos", photos}}));
    // The connection closes without an answer, so the page cannot know whether the change was
    // stored and has to ask again.
    app.backend().on("PUT", "/api/physique/photo/3/favorite", Reply::empty(200).withFault(standin::Fault::CloseWithoutAnswer));
    open();
    ASSERT_EQ(stars().size(), 3);
    // Undoing the click locally would give the same marks as a reload. Counting the reads before
    // and after shows that the list was really fetched again.
    const int reads = int(app.backend().requestsTo("GET", "/api/physique/photos").size());
    QTest::mouseClick(stars()[2], Qt::LeftButton);
    // Checked right after the click with no waiting: the marks change before the backend has
    // answered.
    EXPECT_EQ(marks(), (QList<bool>{false, false, true}));
    ASSERT_TRUE(waitUntil([&] { return host->currentSnackText() == "Impossibile aggiornare il preferito"; }, 8000));
    ASSERT_TRUE(waitUntil([&] { return app.backend().requestsTo("GET", "/api/physique/photos").size() > reads; }));
    ASSERT_TRUE(waitUntil([&] { return marks() == QList<bool>{true, true, false}; }));
    // Any number of attempts passes, because the test does not fix how often a dropped PUT is
    // sent.
    EXPECT_FALSE(app.backend().requestsTo("PUT", "/api/physique/photo/3/favorite").isEmpty());
}

TEST_F(ProgressPageTest, UploadNamesTheFileByTheClockAndDatesItLocallyAsJpeg)
{
    // In this POSIX notation the sign is reversed: EET-2 means two hours ahead of UTC. 23:30 UTC
    // on 9 May is therefore 01:30 on 10 May locally, and a date taken from UTC would be a day
    // early.
    testutil::ScopedTimeZone zone("EET-2");
    clock->set(QDateTime(QDate(2026, 5, 9), QTime(23, 30), Qt::UTC));
    clientops::StorageStandIn storage(app);
    app.backend().on("POST", "/api/physique/photo/complete", Reply::json(QJsonObject{{"ok", true}}));
    QTemporaryDir dir;
    // A PNG with transparency and a long side above 1600 makes the upload both convert and shrink.
    // The height goes from 2400 to 1600 and the width from 1600 to 1600 * 1600 / 2400, about 1067;
    // the check allows one pixel for rounding.
    QImage png(1600, 2400, QImage::Format_ARGB32);
    png.fill(Qt::red);
    const QString path = dir.filePath("holiday.png");
    ASSERT_TRUE(png.save(path, "PNG"));
    auto picker = std::make_shared<testutil::FileImagePicker>();
    picker->paths = {path};
    app.container().overrideWith<ImagePicker>(imagePickerProvider, picker);
    open();
    QTest::mouseClick(page->findChild<QPushButton*>("photoAddTile"), Qt::LeftButton);
    QPushButton* gallery = nullptr;
    // The assignment inside the condition is intended: the chooser appears some time after the
    // click, and the wait ends with the pointer already set.
    ASSERT_TRUE(waitUntil([&] { return (gallery = window.findChild<QPushButton*>("photoSource_Galleria")); }));
    QTest::mouseClick(gallery, Qt::LeftButton);
    // Completing the photo is the last of the upload's requests, so once it is recorded the
    // signed-URL request and the PUT read below exist and first() is valid.
    ASSERT_TRUE(waitUntil([&] { return !app.backend().requestsTo("POST", "/api/physique/photo/complete").isEmpty(); }, 8000));
    const RecordedRequest signedUrl = app.backend().requestsTo("POST", "/api/uploads/signed-url").first();
    EXPECT_EQ(signedUrl.json().toObject().value("ext").toString(), "jpg");
    const RecordedRequest put = app.backend().requestsTo("PUT", "/storage/put/posts/1.jpg").first();
    EXPECT_EQ(put.header("content-type"), "image/jpeg");
    // The first two bytes of a JPEG stream. They show that the content was re-encoded and not just
    // renamed to jpg.
    EXPECT_TRUE(put.body.startsWith("\xFF\xD8"));
    const QImage sent = QImage::fromData(put.body, "JPEG");
    EXPECT_EQ(sent.height(), 1600);
    EXPECT_NEAR(sent.width(), 1067, 1);
    const QJsonObject body = app.backend().requestsTo("POST", "/api/physique/photo/complete").first().json().toObject();
    EXPECT_EQ(body.value("photo_date").toString(), "2026-05-10");
    EXPECT_EQ(body.value("title").toString(), "Foto Progressi");
    ASSERT_TRUE(waitUntil([&] { return host->currentSnackText() == "Foto caricata!"; }));
    // The manual clock does not move by itself, so nowMs() here gives the same value the page used
    // for the name.
    EXPECT_EQ(page->lastUploadFileName(), QStringLiteral("progress_%1.jpg").arg(clock->nowMs()));
}

TEST_F(ProgressPageTest, AnUndecodableFileIsNotSent)
{
    QTemporaryDir dir;
    // The name ends in .jpg but the bytes are plain text, so the page can refuse it only by trying
    // to decode it, not by its extension.
    const QString path = dir.filePath("broken.jpg");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image at all");
    // Closing writes the buffered text out before the picker hands the path on.
    f.close();
    auto picker = std::make_shared<testutil::FileImagePicker>();
    picker->paths = {path};
    app.container().overrideWith<ImagePicker>(imagePickerProvider, picker);
    open();
    // The section's header action leads to the same source chooser as the add tile used in the
    // other upload tests.
    QTest::mouseClick(page->findChild<QPushButton*>("sectionAction_FOTO FISICO"), Qt::LeftButton);
    QPushButton* gallery = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (gallery = window.findChild<QPushButton*>("photoSource_Galleria")); }));
    QTest::mouseClick(gallery, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return host->currentSnackText() == "Errore nel caricamento"; }, 8000));
    // The signed URL is the first step of an upload, so its absence shows that the page stopped
    // before sending anything.
    EXPECT_TRUE(app.backend().requestsTo("POST", "/api/uploads/signed-url").isEmpty());
}

TEST_F(ProgressPageTest, TheWeightDialogTakesACommaAndIgnoresWhatIsNoPositiveNumber)
{
    app.backend().on("POST", "/api/client/log-weight", Reply::json(QJsonObject{{"status", "ok"}}));
    open();
    QTest::mouseClick(page->findChild<QPushButton*>("sectionAction_PESO"), Qt::LeftButton);
    QLineEdit* field = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (field = window.findChild<QLineEdit*>("progressDecimalField")); }));
    QAbstractButton* save = nullptr;
    // The search is limited to the sheet that holds the field, so a button with the same text
    // elsewhere is not picked. The width check waits for the layout to have given the button its
    // size.
    ASSERT_TRUE(waitUntil([&] {
        save = testutil::visibleButton(AppSheet::of(field), "Salva");
        return save && save->isVisible() && save->width() > 0;
    }));
    // A refused value leaves the dialog open, so the same field and button serve for the next try.
    for (const char* refused : {"0", "-3", "abc"}) {
        field->setText(refused);
        save->click();
        EXPECT_EQ(host->sheets().size(), 1) << refused;
    }
    field->setText("72,4");
    // Submits with the Return key where the refused values used the button, so both ways of saving
    // are covered.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return host->currentSnackText() == "Peso registrato: 72.4 kg"; }, 8000));
    const auto logged = app.backend().requestsTo("POST", "/api/client/log-weight");
    // Exactly one request in the whole test also proves that "0", "-3" and "abc" were never sent.
    // The comma typed by the user reaches the backend as a point.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged.first().queryItem("weight"), "72.4");
}

TEST_F(ProgressPageTest, TheViewerDeletesByWholeIdsOnlyAndShowsTheNewLastPhoto)
{
    QJsonArray photos{photo(1, false, "2026-01-01"), photo(2, false, "2026-01-02"), photo(3, false, "2026-01-03")};
    // The id starts with digits but is not a whole number. A lenient conversion would turn it into
    // 12 or 0 and delete some other photo.
    QJsonObject odd{{"photo_id", "12abc"}, {"photo_url", "/media/odd.jpg"}, {"photo_date", "2026-01-04"}};
    photos.append(odd);
    app.backend().on("GET", "/api/physique/photos", Reply::json(QJsonObject{{"photos", photos}}));
    // The wildcard accepts any id, so a wrong deletion would succeed quietly; the list of paths at
    // the end is what would reveal it.
    app.backend().on("DELETE", "/api/physique/photo/*", Reply::empty(204));
    open();
    // Index 3 is the fourth photo, the one with the odd id.
    page->openPhotoViewer(3);
    ProgressPhotoViewer* viewer = page->viewer();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->dotCount(), 4);
    EXPECT_EQ(viewer->dateText(), "4 gen 2026");
    // Not a whole number: no confirmation, nothing deleted (never photo 0).
    QTest::mouseClick(viewer->deleteButton(), Qt::LeftButton);
    EXPECT_TRUE(host->sheets().isEmpty());

    // Index 2 is photo 3. Once it is deleted three photos remain, and index 2 now holds the odd
    // one, hence the date of 4 January again.
    viewer->setCurrent(2);
    QTest::mouseClick(viewer->deleteButton(), Qt::LeftButton);
    QPushButton* yes = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        yes = window.findChild<QPushButton*>("confirmButton");
        return yes && yes->isVisible() && yes->width() > 0;
    }));
    yes->click();
    ASSERT_TRUE(waitUntil([&] { return viewer->photos().size() == 3; }, 8000));
    EXPECT_EQ(viewer->dateText(), "4 gen 2026");
    QStringList deleted;
    for (const RecordedRequest& r : app.backend().requests())
        if (r.method == "DELETE")
            deleted << r.path;
    EXPECT_EQ(deleted, QStringList{"/api/physique/photo/3"});

    auto* zoom = viewer->currentPage();
    ASSERT_TRUE(zoom);
    // The zoom is clamped to the range 0.5 to 4, so requests beyond it stop at the nearer limit.
    zoom->setScale(10);
    EXPECT_DOUBLE_EQ(zoom->scale(), 4.0);
    zoom->setScale(0.1);
    EXPECT_DOUBLE_EQ(zoom->scale(), 0.5);
}

TEST_F(ProgressPageTest, ACameraShotIsUploadedAsJpeg)
{
    QImage shot(640, 480, QImage::Format_RGB32);
    shot.fill(Qt::blue);
    app.cameras()->picture = shot;
    clientops::StorageStandIn storage(app);
    app.backend().on("POST", "/api/physique/photo/complete", Reply::json(QJsonObject{{"ok", true}}));
    open();
    QTest::mouseClick(page->findChild<QPushButton*>("photoAddTile"), Qt::LeftButton);
    QPushButton* camera = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (camera = window.findChild<QPushButton*>("photoSource_Scatta Foto")); }));
    QTest::mouseClick(camera, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return host->currentSnackText() == "Foto caricata!"; }, 8000));
    const RecordedRequest put = app.backend().requestsTo("PUT", "/storage/put/posts/1.jpg").first();
    EXPECT_EQ(QImage::fromData(put.body, "JPEG").size(), QSize(640, 480));
}

TEST_F(ProgressPageTest, TheCarouselTurnsByDotAndBySwipe)
{
    const QJsonArray two{QJsonObject{{"strength", 1}, {"label", "a"}}, QJsonObject{{"strength", 3}, {"label", "b"}}};
    // Neither trend nor progress is sent, so the card falls back to "Stabile" and "+0.0%".
    // QJsonObject keeps its keys sorted, which puts lower_body, with its empty data, on page 1
    // between the two others.
    app.backend().on("GET", "/api/client/strength-progress",
                     Reply::json(QJsonObject{{"categories", QJsonObject{{"cardio", QJsonObject{{"data", two}}},
                                                                       {"lower_body", QJsonObject{{"data", QJsonArray{}}}},
                                                                       {"upper_body", QJsonObject{{"data", two}}}}}}));
    open();
    EXPECT_EQ(text("strengthTrend"), "Stabile");
    EXPECT_EQ(text("strengthTotal"), "+0.0%");
    QTest::mouseClick(page->findChild<QPushButton*>("strengthDot_2"), Qt::LeftButton);
    EXPECT_EQ(page->carouselPage(), 2);
    auto* pages = page->findChild<QWidget*>("strengthPages");
    ASSERT_TRUE(pages);
    // A swipe to the right goes back; to the left past the last page does nothing.
    QTest::mousePress(pages, Qt::LeftButton, {}, QPoint(150, 80));
    QTest::mouseRelease(pages, Qt::LeftButton, {}, QPoint(300, 80));
    EXPECT_EQ(page->carouselPage(), 1);
    QTest::mousePress(pages, Qt::LeftButton, {}, QPoint(300, 80));
    QTest::mouseRelease(pages, Qt::LeftButton, {}, QPoint(100, 80));
    EXPECT_EQ(page->carouselPage(), 2);
    QTest::mousePress(pages, Qt::LeftButton, {}, QPoint(300, 80));
    QTest::mouseRelease(pages, Qt::LeftButton, {}, QPoint(100, 80));
    EXPECT_EQ(page->carouselPage(), 2);
    // The middle category has one point too few.
    bool insufficient = false;
    // Each page may have a label of this name, so the test looks through them all and is content
    // with one that shows the text.
    for (QLabel* l : page->findChildren<QLabel*>("strengthInsufficient"))
        insufficient = insufficient || l->text() == "Dati insufficienti";
    EXPECT_TRUE(insufficient);
}

TEST_F(ProgressPageTest, TheCarouselKeepsTheCategoriesInTheOrderSent)
{
    // Sent as raw text because a QJsonObject would sort the keys to cardio, lower_body, upper_body
    // before sending, and the order under test would be lost. The page has to keep the order of
    // the text itself.
    app.backend().on("GET", "/api/client/strength-progress",
                     Reply::jsonText(R"({"categories": {"upper_body": {"data": []}, "cardio": {"data": []},
                                        "lower_body": {"data": []}}})"));
    open();
    auto* pages = page->findChild<QStackedWidget*>("strengthPages");
    ASSERT_TRUE(pages);
    QStringList titles;
    for (int i = 0; i < pages->count(); ++i)
        titles << pages->widget(i)->findChild<QLabel*>("strengthPageTitle")->text();
    EXPECT_EQ(titles, (QStringList{"Upper Body", "Cardio", "Lower Body"}));
}
