// The staff shell in the real application: branches, badges, the back rule, the live pop-ups
// over the socket's frames and the phone poll of credential links, on a manual clock.
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/router.h"
#include "core/state/url_opener_provider.h"
#include "features/live/intent_sheets.h"
#include "kit/app_overlay.h"
#include "kit/shell_buttons.h"
#include "support/log_capture.h"
#include "support/manual_timers.h"
#include "support/recording_url_opener.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/front_desk/desk/nav_items.h"
#include "workspaces/front_desk/shell/staff_home_screen.h"
#include "workspaces/front_desk/staff_live_alerts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

// The desk's shell, signed in as paolo.reception, its timers on a manual clock.
struct StaffShellApp {
    // Declared first and so destroyed last: the window and the pages in it go away before the
    // container and the backend they use.
    testutil::TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>();
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    int notificationSheets = 0;
    int conversationSheets = 0;

    // The session is stored and the providers are overridden before GymApp is built, so the start
    // already sees the signed-in user, the manual clock and the recording opener. The constructor
    // returns once the members page and its shell exist, which lets tests use home() straight
    // away.
    explicit StaffShellApp(QSize size, qint64 unread = 0)
    {
        auto& b = app.backend();
        b.on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{{"unread_count", unread}}));
        b.on("GET", "/api/messages/unread-count", Reply::json(QJsonObject{{"unread_count", 1}}));
        b.on("GET", "/api/notifications", Reply::json(QJsonArray{}));
        const QString token = QStringLiteral("tok-staff");
        app.storeSession(token, testutil::TestApp::storedUser("S1", "paolo.reception", token, "staff"));
        // The cast gives the override the interface as its value type and not the manual class,
        // while the timers member stays usable for advancing the clock.
        app.container().overrideWith(staffShellTimersProvider, std::shared_ptr<TimerSource>(timers));
        app.container().overrideWith<UrlOpener>(urlOpenerProvider, opener);
        gym = new GymApp(app.container());
        IntentSheets& sheets = *app.container().read(intentSheetsProvider);
        // Counters stand in for the real sheets, so a test can check that a button asked for one
        // without building it. The lambdas hold this, so the object must stay where it was built.
        sheets.notifications = [this](QWidget*) { ++notificationSheets; };
        sheets.conversations = [this](QWidget*) { ++conversationSheets; };
        window.mount(gym);
        window.resize(size);
        window.show();
        // EXPECT is used because gtest's ASSERT macros return from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(waitUntil([this] { return location() == QLatin1String("/staff/members") && home(); }));
    }
    // Gives an empty string until the router exists, so the waits can call it from the very start.
    QString location() const { return gym && gym->router() ? gym->router()->location() : QString(); }
    StaffHomeScreen* home() const { return window.findChild<StaffHomeScreen*>(); }
    // Changes the width alone and lets pending events run, so that the layout has switched by the
    // time the caller checks it.
    void resize(int width)
    {
        window.resize(width, window.height());
        QCoreApplication::processEvents();
    }
    // One "name|line" entry for each open pop-up, in the order they were opened; a check-in for
    // marco without a second line reads "marco|".
    QStringList popupNames() const
    {
        QStringList out;
        for (StaffLivePopup* p : home()->alerts()->popups())
            out << p->name() + QLatin1Char('|') + p->line();
        return out;
    }
    bool sheetSays(const QString& text) const
    {
        for (AppSheet* sheet : gym->overlay()->sheets())
            for (QLabel* l : sheet->findChildren<QLabel*>())
                if (l->text() == text)
                    return true;
        return false;
    }
};

} // namespace

TEST(StaffShell, BranchesKeepTheirPlaceAndBackGoesToUsersThenAsksToClose)
{
    StaffShellApp s(QSize(1280, 800));
    StaffHomeScreen* home = s.home();
    ASSERT_TRUE(home->sidebar()->isVisible());
    EXPECT_FALSE(home->bottomNav()->isVisible());
    auto clickEntry = [&](int i) {
        SidebarItem* item = home->sidebarItems().at(i);
        QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    };
    clickEntry(1);
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/staff/documents"); }));
    clickEntry(2);
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/staff/settings"); }));
    // Kept to compare addresses later: the same pointer after leaving and returning shows that the
    // page was hidden and not rebuilt.
    QWidget* settingsPage = s.gym->router()->currentPage();
    clickEntry(0);
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/staff/members"); }));
    clickEntry(2);
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/staff/settings"); }));
    EXPECT_EQ(s.gym->router()->currentPage(), settingsPage); // kept alive, not built again
    s.gym->router()->go(QStringLiteral("/staff/documents"));
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/staff/documents"); }));
    // From another branch, back leads to the members page without a question. The second back,
    // already on that page, asks whether to close and leaves the location alone.
    s.gym->back();
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/staff/members"); }));
    EXPECT_TRUE(s.gym->overlay()->sheets().isEmpty());
    s.gym->back();
    ASSERT_TRUE(waitUntil([&] { return s.sheetSays(QStringLiteral("Chiudi app?")); }));
    EXPECT_EQ(s.location(), QLatin1String("/staff/members"));
}

TEST(StaffShell, LayoutSwitchesAbove1024AndBadgesFollowTheCounts)
{
    // 1024 is the last width with the bottom bar, and 1025 below brings the sidebar. The 250
    // unread notices must show as "99", the cap of the badge.
    StaffShellApp s(QSize(1024, 800), 250);
    StaffHomeScreen* home = s.home();
    EXPECT_FALSE(home->sidebar()->isVisible());
    EXPECT_TRUE(home->bottomNav()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return home->floatingNotifications()->badge() == QStringLiteral("99"); }));
    // The two counts are separate reads: either may come first.
    ASSERT_TRUE(
        waitUntil([&] { return home->floatingMessages()->badge() == QStringLiteral("1"); }));
    QTest::mouseClick(home->floatingNotifications(), Qt::LeftButton, {},
                      home->floatingNotifications()->rect().center());
    EXPECT_EQ(s.notificationSheets, 1);
    // A bottom-bar tap switches the branch.
    NavItem* docs = home->bottomNav()->items().at(1);
    QTest::mouseClick(docs, Qt::LeftButton, {}, docs->rect().center());
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/staff/documents"); }));
    // The same shell switches its layout in place, so the sidebar's badge must show the count that
    // the floating button had, without a new sign-in.
    s.resize(1025);
    EXPECT_TRUE(home->sidebar()->isVisible());
    EXPECT_FALSE(home->bottomNav()->isVisible());
    EXPECT_EQ(home->notificationsItem()->badge(), QStringLiteral("99"));
    QTest::mouseClick(home->messagesItem(), Qt::LeftButton, {}, home->messagesItem()->rect().center());
    EXPECT_EQ(s.conversationSheets, 1);
    // "Esci" signs out and the router leaves the staff pages.
    QTest::mouseClick(home->signOutItem(), Qt::LeftButton, {}, home->signOutItem()->rect().center());
    // Compared by prefix, so anything the router adds after the path does not matter.
    ASSERT_TRUE(waitUntil([&] { return s.location().startsWith(QLatin1String("/login")); }));
}

TEST(StaffShell, LiveFramesOpenStackedPopupsThatCloseAtTheirOwnTime)
{
    StaffShellApp s(QSize(1280, 800));
    // A frame sent before the socket is connected would reach nobody, and the wait for its pop-up
    // would fail.
    ASSERT_TRUE(waitUntil([&] { return s.app.backend().openWebSocketCount() == 1; }));
    auto send = [&](const QJsonObject& frame) {
        s.app.backend().sendWebSocketFrame(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    };
    send({{"type", "client_checkin"}, {"username", "marco"}});
    ASSERT_TRUE(waitUntil([&] { return s.popupNames().size() == 1; }));
    s.timers->advance(1000);
    // Without a username the pop-up falls back to "Cliente".
    send({{"type", "client_checkin"}});
    ASSERT_TRUE(waitUntil([&] { return s.popupNames().size() == 2; }));
    EXPECT_EQ(s.popupNames(), (QStringList{"marco|", "Cliente|"}));
    // A pop-up sits above any sheet.
    StaffLivePopup* top = s.home()->alerts()->popups().last();
    // The first pop-up opened at 0 and the second at 1000 on the manual clock. This step reaches
    // 5000, so the first has had its five seconds while the second is 4000 old and stays until
    // 6000.
    s.timers->advance(4000); // the first one's fifth second
    QCoreApplication::processEvents();
    EXPECT_EQ(s.popupNames(), (QStringList{"Cliente|"}));
    // value(0) gives null on an empty list where first() would not be allowed. The equal pointer
    // shows that the remaining pop-up was left alone and not rebuilt.
    EXPECT_EQ(s.home()->alerts()->popups().value(0), top);
    s.timers->advance(1000);
    EXPECT_TRUE(s.popupNames().isEmpty());

    struct DenialCase {
        QJsonValue reason;
        QString line;
    };
    // Three reasons have an Italian text, one without a translation is shown as it came, and a
    // missing reason gives an empty line.
    const std::vector<DenialCase> denials = {
        {"invalid_subscription_period", "periodo abbonamento non valido"},
        {"no_subscription", "nessun abbonamento attivo"},
        {"subscription_expired", "abbonamento scaduto"},
        {"badge_revoked", "badge_revoked"},
        {QJsonValue(), ""},
    };
    for (const DenialCase& d : denials) {
        QJsonObject frame{{"type", "client_denied"}, {"username", "lia"}};
        // The null case leaves the key out of the frame altogether.
        if (!d.reason.isNull())
            frame.insert("reason", d.reason);
        send(frame);
        ASSERT_TRUE(waitUntil([&] { return s.popupNames().size() == 1; }));
        EXPECT_EQ(s.popupNames().first(), QStringLiteral("lia|") + d.line);
        EXPECT_EQ(s.home()->alerts()->popups().first()->kind(), StaffLivePopup::Kind::denied);
        // A denial stays for 6000 ms, a second longer than a check-in: still there at 5999 and
        // gone with the next millisecond.
        s.timers->advance(5999);
        EXPECT_EQ(s.popupNames().size(), 1);
        s.timers->advance(1);
        EXPECT_TRUE(s.popupNames().isEmpty());
    }
    // A tap on the barrier closes the pop-up at once; its own time later closes nothing else.
    send({{"type", "client_checkin"}, {"username", "gino"}});
    ASSERT_TRUE(waitUntil([&] { return s.popupNames().size() == 1; }));
    StaffLivePopup* popup = s.home()->alerts()->popups().first();
    // Near the lower left corner the click lands on the pop-up's surrounding barrier and not on
    // its card.
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(5, popup->height() - 5));
    EXPECT_TRUE(s.popupNames().isEmpty());
    s.gym->router()->go(QStringLiteral("/staff/settings"));
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/staff/settings"); }));
    // Passes the moment at which the closed pop-up would have ended. If its timer still closed
    // whatever is on top, the settings page opened in between would be lost.
    s.timers->advance(5000);
    EXPECT_EQ(s.location(), QLatin1String("/staff/settings"));
}

TEST(StaffShell, ThePhonePollRunsOnlyUnder600)
{
    {
        // The inner block tears the first application down before the second one starts. At 600
        // wide there is no poll, at 599 there is.
        StaffShellApp tablet(QSize(600, 900));
        QCoreApplication::processEvents();
        EXPECT_FALSE(tablet.home()->alerts()->polling());
    }
    StaffShellApp phone(QSize(599, 900));
    ASSERT_TRUE(waitUntil([&] { return phone.home()->alerts()->polling(); }));
}

TEST(StaffShell, PollMarksTheFirstActionableNoticeReadAndOffersItsLink)
{
    StaffShellApp s(QSize(420, 860));
    ASSERT_TRUE(waitUntil([&] { return s.home()->alerts()->polling(); }));
    auto& b = s.app.backend();
    // Notice 1 is already read and 2 has no link, so 3 is the first that can be acted on. 4 would
    // qualify too, with its data as JSON text, but it comes later and must wait.
    const QJsonArray notices{
        QJsonObject{{"id", 1}, {"type", "send_credentials_link"}, {"read", true},
                    {"data", QJsonObject{{"link", "sms:+39111"}}}},
        QJsonObject{{"id", 2}, {"type", "send_credentials_link"}, {"read", false},
                    {"data", QJsonObject{{"method", "sms"}}}},
        QJsonObject{{"id", 3}, {"type", "send_credentials_link"}, {"read", false},
                    {"data", QJsonObject{{"link", "sms:+39333?body=ciao"}, {"method", "sms"},
                                         {"client_name", "Marta"}}}},
        QJsonObject{{"id", 4}, {"type", "send_credentials_link"}, {"read", false},
                    {"data", R"({"link":"https://wa.me/39444","method":"whatsapp"})"}}};
    b.on("GET", "/api/notifications", Reply::json(notices));
    b.on("POST", "/api/notifications/3/read", Reply::json(QJsonObject{}, 500));
    // A failed mark-read: no dialog; the notice is offered again at the next tick.
    testutil::LogCapture log;
    s.timers->advance(5000);
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("[StaffNotifPoll] Error: ")); }))
        << b.requestsTo("POST", "/api/notifications/3/read").size();
    // The number of failed tries is recorded and not assumed, so that the next successful tick can
    // be checked as exactly one more.
    const qsizetype failedMarks = b.requestsTo("POST", "/api/notifications/3/read").size();
    EXPECT_GE(failedMarks, 1);
    EXPECT_EQ(s.home()->alerts()->credentialDialog(), nullptr);
    b.on("POST", "/api/notifications/3/read", Reply::json(QJsonObject{}));
    s.timers->advance(5000);
    // The dialog appears only after the server has accepted the mark-read, so the same notice is
    // not offered twice.
    ASSERT_TRUE(waitUntil([&] { return s.home()->alerts()->credentialDialog() != nullptr; }));
    EXPECT_EQ(b.requestsTo("POST", "/api/notifications/3/read").size(), failedMarks + 1);
    EXPECT_TRUE(b.requestsTo("POST", "/api/notifications/2/read").isEmpty());
    EXPECT_TRUE(s.sheetSays(QStringLiteral("Invia credenziali a Marta")));
    // While the dialog is open no tick runs.
    const int gets = int(b.requestsTo("GET", "/api/notifications").size());
    // A full poll interval passes with the dialog open, and the number of list requests must not
    // grow.
    s.timers->advance(5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(int(b.requestsTo("GET", "/api/notifications").size()), gets);
    auto* open = s.window.findChild<QPushButton*>(QStringLiteral("staffCredentialOpen"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), QStringLiteral("Apri SMS"));
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_EQ(s.opener->opened.size(), 1);
    EXPECT_EQ(s.opener->opened.first().toString(), QStringLiteral("sms:+39333?body=ciao"));
}

TEST(StaffLiveAlerts, NoticesAreReadFromMapsOrJsonTextAndOnlySafeLinksOpen)
{
    const QJsonArray textData{QJsonObject{{"type", "send_credentials_link"},
                                          {"data", R"({"link":"whatsapp://send?phone=39","method":"whatsapp"})"}}};
    // The data is JSON text here, with neither an id nor a client name: the id stays empty and the
    // name falls back to "cliente".
    const auto notice = staffFirstCredentialNotice(textData);
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->id);
    EXPECT_EQ(notice->method, "whatsapp");
    EXPECT_EQ(notice->clientName, "cliente");
    // A null payload means there is no notice, whereas a payload that is an object, or data text
    // that does not parse, throws. The poll can thus tell nothing to do from a malformed answer.
    EXPECT_FALSE(staffFirstCredentialNotice(QJsonValue()));
    EXPECT_THROW(staffFirstCredentialNotice(QJsonObject{}), std::runtime_error);
    EXPECT_THROW(staffFirstCredentialNotice(QJsonArray{QJsonObject{
                     {"type", "send_credentials_link"}, {"data", "not json"}}}),
                 std::runtime_error);
    struct LinkCase {
        const char* link;
        bool opens;
    };
    // https, whatsapp and sms pass; plain http, tel, file and javascript do not. The last case
    // shows that the scheme alone is not enough, since an https link without a host is refused.
    for (const LinkCase& c : std::vector<LinkCase>{{"https://wa.me/39", true},
                                                    {"whatsapp://send?phone=39", true},
                                                    {"sms:+39333", true},
                                                    {"http://wa.me/39", false},
                                                    {"javascript:alert(1)", false},
                                                    {"file:///etc/passwd", false},
                                                    {"tel:+39", false},
                                                    {"https://", false}}) {
        // Adds the link to any failure message, as the loop would otherwise not tell which case
        // failed.
        SCOPED_TRACE(c.link);
        EXPECT_EQ(staffNoticeLinkAllowed(QString::fromLatin1(c.link)), c.opens);
    }
}
