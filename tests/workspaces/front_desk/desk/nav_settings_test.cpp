// The staff shell's items and back button, the settings cards, the join QR and the reader.
#include "desk_fixture.h"

#include "core/config/api_config.h"
#include "core/models/user.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "kit/sidebar_shell.h"
#include "support/scoped_time_zone.h"
#include "workspaces/front_desk/desk/join_qr.h"
#include "workspaces/front_desk/desk/nav_items.h"
#include "workspaces/front_desk/desk/settings_cards.h"
#include "workspaces/front_desk/staff_provider.h"

#include <QCheckBox>
#include <QJsonArray>

#include <ZXing/ReadBarcode.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

// Photographs the widget as it is painted and decodes the picture, so a test compares what a
// camera would read and not the string the dialog holds. A picture without a readable code gives a
// null string.
QString readJoinQr(QWidget* qr)
{
    // Grayscale8 is one byte per pixel, the layout that ImageFormat::Lum names below. The image
    // has to stay alive while the view is used, because the view points into its bits without
    // copying them.
    const QImage image = qr->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // QImage pads its scan lines to a multiple of four bytes, so the stride is passed explicitly.
    // A 250 pixel wide image has 252 bytes per line, and without the stride each row would be read
    // two bytes further off than the last.
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(),
                                ZXing::ImageFormat::Lum, int(image.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return QString();
    // The raw bytes are decoded as UTF-8 here, so the result does not depend on the character set
    // ZXing would guess for the text.
    const ZXing::ByteArray& bytes = result.bytes();
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Wraps the object as loaded data, so a page can be built without any request. A default
// AsyncValue stands for the state before data has arrived.
AsyncValue<QJsonObject> settingsInfo(const QJsonObject& info)
{
    AsyncValue<QJsonObject> v;
    v.status = AsyncValue<QJsonObject>::Status::Data;
    v.value = info;
    return v;
}

} // namespace

TEST(StaffBadge, HidesZeroAndCapsAtNinetyNine)
{
    // Zero and negative counts give no badge at all, not an empty one. Above 99 the text stays
    // "99" with no plus sign, so 100 and 250 look the same.
    const QList<std::pair<int, std::optional<QString>>> cases = {
        {-3, std::nullopt}, {0, std::nullopt}, {1, "1"}, {99, "99"}, {100, "99"}, {250, "99"}};
    for (const auto& [count, text] : cases) {
        SCOPED_TRACE(count);
        EXPECT_EQ(shellBadgeText(count), text);
        // The item is checked along with the free function, so the two cannot drift apart on the
        // same count.
        SidebarItem item(SidebarEntry{.label = "Notifiche"}, SidebarItemLook{});
        item.setCount(count);
        EXPECT_EQ(item.badge(), text);
    }
}

TEST(StaffBottomNav, CompactBelow380AndTapsByIndex)
{
    // The two widths sit on either side of the limit: 379 is compact with 56 pixel items, 380 is
    // already regular with 64.
    for (const auto& [width, compact] : QList<std::pair<int, bool>>{{379, true}, {380, false}}) {
        SCOPED_TRACE(width);
        QWidget window;
        window.resize(width, 900);
        QList<int> taps;
        // The first argument is the selected tab, which is why items[1] must be selected further
        // down. The callback collects the tapped indexes in order.
        auto* bar = new MobileBottomNav(1, [&](int i) { taps << i; }, &window);
        bar->setGeometry(0, 820, width, 64);
        window.show();
        QCoreApplication::processEvents();
        const QList<NavItem*> items = bar->items();
        ASSERT_EQ(items.size(), 3);
        QStringList labels;
        for (NavItem* item : items) {
            labels << item->label();
            EXPECT_EQ(item->isCompact(), compact);
            EXPECT_EQ(item->itemWidth(), compact ? 56 : 64);
            // An item may be stretched beyond its nominal width, so this is a lower bound. The
            // extra room belongs to the item and must react to taps as well.
            EXPECT_GE(item->width(), item->itemWidth());
        }
        EXPECT_EQ(labels, (QStringList{"Utenti", "Documenti", "Impostazioni"}));
        EXPECT_TRUE(items[1]->isSelected());
        EXPECT_FALSE(items[0]->isSelected());
        // The corner of an item, away from its icon and label, takes the tap too.
        QTest::mouseClick(items[2], Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseClick(items[0], Qt::LeftButton);
        EXPECT_EQ(taps, (QList<int>{2, 0}));
    }
}

using StaffShellBackTest = DeskFrameTest;

TEST_F(StaffShellBackTest, BackLeadsToUtentiThenAsksBeforeQuitting)
{
    int quits = 0;
    // The handler replaces the real quit, so leaving the app becomes a number the test can read.
    app.container().read(appLifecycleProvider)->setQuitHandler([&] { ++quits; });
    QList<int> tabs;
    auto goTo = [&](int i) { tabs << i; };
    // With the flag set, the call on tab 2 must leave the tabs alone. The same call with the flag
    // cleared moves to tab 0.
    handleStaffBack(&frame, app.container(), 2, true, goTo);
    EXPECT_TRUE(tabs.isEmpty());
    handleStaffBack(&frame, app.container(), 2, false, goTo);
    // Back from tab 1 and from tab 2 both lead straight to 0. It is not a step to the previous
    // tab, which would have given 1 and then 0.
    handleStaffBack(&frame, app.container(), 1, false, goTo);
    EXPECT_EQ(tabs, (QList<int>{0, 0}));
    // Covers all three calls so far: neither the flagged one nor the two tab changes may open a
    // question.
    EXPECT_TRUE(host->sheets().isEmpty());

    // On tab 0 there is no tab left to go back to, so the question appears in place of a goTo
    // call.
    handleStaffBack(&frame, app.container(), 0, false, goTo);
    ASSERT_EQ(host->sheets().size(), 1);
    EXPECT_TRUE(deskVisibleTexts(&frame).contains("Chiudi app?"));
    EXPECT_TRUE(deskVisibleTexts(&frame).contains("Vuoi uscire dall'app?"));
    ASSERT_TRUE(clickOverlayButton("No"));
    EXPECT_TRUE(waitUntil([&] { return host->sheets().isEmpty(); }));
    EXPECT_EQ(quits, 0);
    // The question is asked a second time after "No", which shows that a refusal leaves nothing
    // behind that would block the next one.
    handleStaffBack(&frame, app.container(), 0, false, goTo);
    ASSERT_TRUE(clickOverlayButton("Sì"));
    EXPECT_TRUE(waitUntil([&] { return quits == 1; }));
    EXPECT_EQ(tabs, (QList<int>{0, 0}));
}

TEST(StaffSettingsText, DatesAndElapsedTimes)
{
    // Rome is an hour ahead of UTC in March, so 23:30Z on the 5th is already 00:30 on the 6th
    // there. The expected "5 marzo" shows that friendlyDate keeps the date as written and does not
    // convert it to local time.
    testutil::ScopedTimeZone zone("Europe/Rome");
    EXPECT_EQ(desksettings::friendlyDate("2024-03-05"), "5 marzo 2024");
    EXPECT_EQ(desksettings::friendlyDate("2024-03-05T23:30:00Z"), "5 marzo 2024");
    EXPECT_EQ(desksettings::friendlyDate("2023-12-31T08:00:00.123+01:00"), "31 dicembre 2023");
    // Text that is no date comes back unchanged, so the user still sees what the server sent.
    EXPECT_EQ(desksettings::friendlyDate("ieri"), "ieri");
    EXPECT_EQ(desksettings::formatDateTime(QDateTime(QDate(2024, 3, 5), QTime(9, 7))), "05/03/2024 — 09:07");
    const QDateTime start(QDate(2024, 3, 5), QTime(9, 0), Qt::UTC);
    // Hours appear from the 60th minute and do not roll over into days: 1500 minutes read "25h
    // 0m".
    const QList<std::pair<int, const char*>> elapsed = {
        {0, "0m"}, {59, "59m"}, {61, "1h 1m"}, {125, "2h 5m"}, {25 * 60, "25h 0m"}};
    // The extra 30 seconds show that seconds are cut off and not rounded: 59 minutes and 30
    // seconds stay "59m".
    for (const auto& [minutes, text] : elapsed)
        EXPECT_EQ(desksettings::elapsedText(start, start.addSecs(minutes * 60 + 30)), text) << minutes;
    // A null name and an absent one both give "?", so the avatar is not left blank.
    EXPECT_EQ(desksettings::profileInitial(QString()), "?");
    EXPECT_EQ(desksettings::profileInitial(std::nullopt), "?");
    EXPECT_EQ(desksettings::profileInitial(QStringLiteral("paolo")), "P");
}

// Builds the mobile settings page under a clock the test moves by hand. The sign-in happens at the
// clock's starting time, which the session tests count from.
class StaffSettingsTest : public DeskFrameTest {
protected:
    void SetUp() override
    {
        // The override has to come before the base SetUp. Otherwise the session prepared there
        // could take its sign-in time from the real clock, and the expected 09:07 would not hold.
        app.container().overrideWith<Clock>(clockProvider, clock);
        DeskFrameTest::SetUp();
    }
    // Takes the user and the sign-in time from the auth provider at the moment of the call. The
    // caller deletes the page before building the next one, so lookups find a single set of rows.
    QWidget* mobile(const AsyncValue<QJsonObject>& info, StaffSwitches switches = {},
                    std::function<void(StaffSwitches)> onSwitches = {})
    {
        auto auth = app.container().read(authProvider);
        const QDateTime start = auth->signedInAt().value_or(QDateTime());
        return place(buildStaffSettingsMobile(app.container(), info, auth->state().user, start,
                                              switches, std::move(onSwitches)),
                     QSize(420, 1100));
    }
    QString rowValue(QWidget* page, const char* label)
    {
        auto* l = page->findChild<QLabel*>(QLatin1String(label));
        return l ? l->text() : QStringLiteral("<none>");
    }
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(QDateTime(QDate(2024, 3, 5), QTime(9, 7), Qt::UTC));
};

TEST_F(StaffSettingsTest, SessionTimesCountFromTheSignInNotTheScreen)
{
    // The clock is set in UTC while the page prints local time. Pinning the zone makes 09:07 read
    // the same on any machine.
    testutil::ScopedTimeZone zone("UTC");
    const QList<std::pair<int, const char*>> steps = {
        {0, "0m"}, {59, "59m"}, {61, "1h 1m"}, {25 * 60, "25h 0m"}};
    for (const auto& [minutes, text] : steps) {
        SCOPED_TRACE(text);
        // The time is set from the fixed start and not added to the previous step, so the minutes
        // in the table are totals since the sign-in.
        clock->set(QDateTime(QDate(2024, 3, 5), QTime(9, 7), Qt::UTC).addSecs(minutes * 60));
        // A new page is built at each step. Had the count begun when the page was built, every
        // step would read "0m".
        QWidget* page = mobile(settingsInfo({}));
        EXPECT_EQ(rowValue(page, "Sessione aperta da"), text);
        EXPECT_EQ(rowValue(page, "Ultimo accesso"), "05/03/2024 — 09:07");
#ifdef Q_OS_LINUX
        EXPECT_EQ(rowValue(page, "Dispositivo"), "Linux");
#endif
        EXPECT_EQ(rowValue(page, "Dispositivo"), desksettings::deviceSystemName());
        delete page;
    }
}

TEST_F(StaffSettingsTest, ProfileAccountAndSwitches)
{
    QWidget* page = mobile(settingsInfo({{"staff_name", "Paolo Esposito"},
                                         {"member_since", "2024-03-05T10:00:00Z"},
                                         {"gym_name", "Palestra Demo"}}));
    auto* profile = page->findChild<ProfileCard*>();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->nameText(), "Paolo Esposito");
    EXPECT_EQ(profile->sinceText(), "Membro dal 5 marzo 2024");
    EXPECT_EQ(profile->initial(), "P");
    EXPECT_EQ(rowValue(page, "Palestra"), "Palestra Demo");
    EXPECT_EQ(rowValue(page, "Ruolo"), "Staff / Reception");
    delete page;

    // Loaded data without a name, a date or a gym: the name falls back to "paolo", the date line
    // to a general text and the gym to a dash.
    page = mobile(settingsInfo({{"member_since", ""}}));
    profile = page->findChild<ProfileCard*>();
    EXPECT_EQ(profile->nameText(), "paolo");
    EXPECT_EQ(profile->sinceText(), "Membro attivo");
    EXPECT_EQ(rowValue(page, "Palestra"), "-");
    delete page;

    // Not loaded yet is shown differently from loaded but absent: the date line is empty and the
    // gym reads "..." where the case above gives "-".
    page = mobile(AsyncValue<QJsonObject>{});
    profile = page->findChild<ProfileCard*>();
    EXPECT_EQ(profile->nameText(), "paolo");
    EXPECT_EQ(profile->sinceText(), "");
    EXPECT_EQ(rowValue(page, "Palestra"), "...");
    delete page;

    StaffSwitches current;
    // The callback receives the whole set of switches, which replaces the test's copy. The other
    // switches must therefore come back unchanged when one is flipped.
    page = mobile(settingsInfo({}), current, [&](StaffSwitches s) { current = s; });
    QStringList states;
    for (const char* name : {"Nuovi check-in", "Certificati in scadenza", "Abbonamenti scaduti",
                             "Nuovi appuntamenti"})
        states << (page->findChild<QCheckBox*>(QLatin1String(name))->isChecked() ? "on" : "off");
    EXPECT_EQ(states, (QStringList{"on", "on", "off", "on"}));
    // A switch shows its state by where its white knob sits, not by its colour alone.
    auto* expired = page->findChild<QCheckBox*>("Abbonamenti scaduti");
    // Samples one pixel at mid height, 10 pixels in from the chosen edge, and tells whether it has
    // the knob's colour. Testing both ends also catches a knob drawn twice or not at all.
    const auto knobAt = [&](bool right) {
        const QImage shot = expired->grab().toImage();
        const QPoint at(right ? shot.width() - 10 : 10, shot.height() / 2);
        return shot.pixelColor(at) == AppColors::onPrimary;
    };
    EXPECT_TRUE(knobAt(false));
    EXPECT_FALSE(knobAt(true));
    QTest::mouseClick(expired, Qt::LeftButton);
    EXPECT_TRUE(current.expiredSubscriptions);
    EXPECT_TRUE(expired->isChecked());
    EXPECT_TRUE(knobAt(true));
    EXPECT_FALSE(knobAt(false));
    EXPECT_TRUE(current.newCheckins);
    EXPECT_EQ(app.backend().count(), app.backend().requests().size());
    delete page;
}

TEST_F(StaffSettingsTest, DisconnectAllOnlyTellsItIsComing)
{
    QWidget* page = mobile(settingsInfo({}));
    auto* row = page->findChild<QWidget*>("disconnectAll");
    ASSERT_TRUE(row);
    // Taken before either answer, so the check at the end covers both: cancelling and confirming
    // send no request.
    const int before = app.backend().count();
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(clickOverlayButton("Annulla"));
    EXPECT_TRUE(waitUntil([&] { return host->sheets().isEmpty(); }));
    EXPECT_EQ(snack(), "");
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(clickOverlayButton("Disconnetti"));
    EXPECT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "Funzionalità in arrivo — al momento questa azione non è ancora attiva.");
    // Confirming shows the notice and must not sign this session out.
    EXPECT_TRUE(app.container().read(authProvider)->state().isAuthenticated());
    EXPECT_EQ(app.backend().count(), before);
    delete page;
}

TEST_F(StaffSettingsTest, PullingTheProfileDownRefetchesTheGymInfo)
{
    app.backend().on("GET", "/api/staff/gym-info", Reply::json(QJsonObject{{"gym_name", "Nuova"}}));
    QWidget* page = mobile(settingsInfo({}));
    auto* area = page->findChild<PullToRefreshArea*>();
    ASSERT_TRUE(area);
    QWidget* vp = area->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(100, 20));
    // The move is built by hand because a drag needs the left button in the set of held buttons
    // while the event's own button is none. The pull goes from y 20 to y 140, 120 pixels in all.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 140), vp->mapToGlobal(QPointF(100, 140)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(100, 140));
    EXPECT_TRUE(waitUntil([&] { return app.backend().requestsTo("GET", "/api/staff/gym-info").size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return !area->isRefreshing(); }));
    // A short pull does nothing.
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(100, 20));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(100, 40));
    // Gives a wrongly started request the chance to reach the backend before the count is
    // compared. This second pull covers just 20 pixels.
    QCoreApplication::processEvents();
    EXPECT_EQ(app.backend().requestsTo("GET", "/api/staff/gym-info").size(), 1);
    delete page;
}

using JoinQrTest = DeskFrameTest;

TEST_F(JoinQrTest, TheCodeIsEscapedAsOneSegmentAndReadsBack)
{
    app.backend().on("GET", "/api/staff/gym-info",
                     Reply::json(QJsonObject{{"gym_code", "FIT 1/A"}}));
    testutil::run(showJoinQrCodeDialog(&frame, app.container()));
    auto* dialog = frame.findChild<JoinQrDialog*>();
    ASSERT_TRUE(dialog);
    // The blank becomes %20 and the slash %2F. A bare slash would split the code "FIT 1/A" into
    // two path segments, and the link would name another address.
    const QString link = ApiConfig::baseUrl() + "/join/FIT%201%2FA";
    EXPECT_EQ(dialog->link(), link);
    // The reply has no gym name, so the general word stands in. The code label below shows the
    // plain text, since the escaping belongs to the link alone.
    EXPECT_EQ(dialog->findChild<QLabel*>("joinGymName")->text(), "Palestra");
    EXPECT_EQ(dialog->findChild<QLabel*>("joinGymCode")->text(), "FIT 1/A");
    ASSERT_TRUE(waitUntil([&] { return dialog->qrBox()->isVisible(); }));
    EXPECT_EQ(readJoinQr(dialog->qrBox()), link);
}

TEST_F(JoinQrTest, ANumericCodeABlankCodeAndAFailure)
{
    // The code arrives as a JSON number. QJsonValue::toString gives an empty string for a number,
    // so the code has to be converted to "4821" and not taken for a missing one.
    app.backend().on("GET", "/api/staff/gym-info",
                     Reply::json(QJsonObject{{"gym_code", 4821}, {"gym_name", "Iron"}}));
    testutil::run(showJoinQrCodeDialog(&frame, app.container()));
    auto* dialog = frame.findChild<JoinQrDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->link(), ApiConfig::baseUrl() + "/join/4821");
    EXPECT_EQ(dialog->findChild<QLabel*>("joinGymName")->text(), "Iron");
    host->sheets().front()->close();
    // Deferred deletions normally wait for the event loop. They are flushed here so that the later
    // checks for no dialog do not find this one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waitUntil([&] { return frame.findChild<JoinQrDialog*>() == nullptr; }));

    // A code made of blanks counts as no code, just like a missing key: a notice and no dialog.
    for (const QJsonObject& info : {QJsonObject{{"gym_code", "   "}}, QJsonObject{{"gym_name", "X"}}}) {
        app.backend().on("GET", "/api/staff/gym-info", Reply::json(info));
        testutil::run(showJoinQrCodeDialog(&frame, app.container()));
        EXPECT_EQ(snack(), "Nessun codice palestra configurato");
        EXPECT_FALSE(frame.findChild<JoinQrDialog*>());
    }
    app.backend().on("GET", "/api/staff/gym-info", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    testutil::run(showJoinQrCodeDialog(&frame, app.container()));
    EXPECT_TRUE(snack().startsWith("Errore: ")) << snack().toStdString();
    EXPECT_FALSE(frame.findChild<JoinQrDialog*>());
    // One opening with a code, two without and one failure make four requests, so an earlier
    // answer is not reused when the dialog is opened again.
    EXPECT_EQ(app.backend().requestsTo("GET", "/api/staff/gym-info").size(), 4);
}

TEST_F(JoinQrTest, TheReaderChecksInTheMemberItTypes)
{
    app.backend().on("GET", "/api/staff/members",
                     Reply::json(QJsonArray{QJsonObject{{"id", 12}, {"username", "anna"}, {"name", "Anna B"}},
                                            QJsonObject{{"id", 13}, {"username", "luca"}, {"name", "Luca"}}}));
    app.backend().on("POST", "/api/staff/checkin", Reply::json(QJsonObject{}));
    showJoinQrScannerDialog(&frame, app.container());
    auto* dialog = frame.findChild<QrScannerDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->status(), "In attesa della scansione...");
    // A hand-held reader types like a keyboard and ends with Return, so the field must have the
    // focus without a click.
    ASSERT_TRUE(waitUntil([&] { return dialog->input()->hasFocus(); }));
    QTest::keyClicks(dialog->input(), "nessuno");
    QTest::keyClick(dialog->input(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return dialog->status() == "Membro non trovato"; }));
    // This is typed without clearing the field first. It matches "luca" only if the miss before it
    // emptied the field, otherwise the text would be "nessunoluca".
    QTest::keyClicks(dialog->input(), "luca");
    QTest::keyClick(dialog->input(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return dialog->status() == "Luca - Check-in effettuato!"; }));
    const auto posts = app.backend().requestsTo("POST", "/api/staff/checkin");
    // A single post for two entries: the unknown name must not reach the check-in route.
    ASSERT_EQ(posts.size(), 1);
    // The id is the number 13 in the member list and goes out as the string "13".
    EXPECT_EQ(posts[0].json().toObject(), (QJsonObject{{"member_id", "13"}}));
}

TEST_F(JoinQrTest, AnExactIdWinsAndAMissLeavesTheFieldReadyForTheNextCode)
{
    // "12" is member 13's username and member 12's id: the id wins wherever it stands.
    app.backend().on("GET", "/api/staff/members",
                     Reply::json(QJsonArray{QJsonObject{{"id", 13}, {"username", "12"}, {"name", "Luca"}},
                                            QJsonObject{{"id", 12}, {"username", "anna"}, {"name", "Anna B"}}}));
    app.backend().on("POST", "/api/staff/checkin", Reply::json(QJsonObject{}));
    showJoinQrScannerDialog(&frame, app.container());
    auto* dialog = frame.findChild<QrScannerDialog*>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitUntil([&] { return dialog->input()->hasFocus(); }));
    QTest::keyClicks(dialog->input(), "anna "); // a trailing blank does not match
    QTest::keyClick(dialog->input(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialog->status() == "Membro non trovato"; }));
    EXPECT_TRUE(dialog->input()->text().isEmpty());
    // With the focus kept, the next scan lands in the field without anybody touching the screen.
    EXPECT_TRUE(dialog->input()->hasFocus());
    QTest::keyClicks(dialog->input(), "12");
    QTest::keyClick(dialog->input(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialog->status() == "Anna B - Check-in effettuato!"; }));
    const auto posts = app.backend().requestsTo("POST", "/api/staff/checkin");
    ASSERT_EQ(posts.size(), 1);
    // Luca comes first in the list and his username is "12", so a search that stopped at the first
    // match of either kind would have sent "13".
    EXPECT_EQ(posts[0].json().toObject(), (QJsonObject{{"member_id", "12"}}));
}
