// Malformed live frames in the real window: the client home's co-op invitation and the desk's
// check-in pop-ups open only for frames they can show, and a picture named by a frame is loaded
// only from the client's own image hosts.
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/router.h"
#include "features/live/intent_sheets.h"
#include "features/live/live_providers.h"
#include "kit/app_overlay.h"
#include "kit/net_image_loader.h"
#include "kit/sidebar_shell.h"
#include "support/entrances.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/window_shots.h"
#include "workspaces/client/app_bottom_nav.h"
#include "workspaces/front_desk/desk/nav_items.h"
#include "workspaces/front_desk/shell/staff_home_screen.h"
#include "workspaces/front_desk/staff_live_alerts.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

QByteArray frameCheckPng()
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A click as the window system delivers it: to whatever the window shows at that point.
void clickInWindow(QWidget& window, QWidget* target, QPoint at = {})
{
    // A null point stands for "the centre". An explicit (0, 0) is null as well, so the top left
    // corner cannot be asked for.
    const QPoint local = at.isNull() ? target->rect().center() : at;
    // Going through the window handle lets anything lying over the target take the click, which a
    // click sent straight to the widget would miss. The window must have been shown, or it has no
    // handle yet, and it must be an ancestor of the target for mapTo to work.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, target->mapTo(&window, local));
}

// The application signed in from a stored session, a second server on loopback standing for a
// foreign image host, and every image load on a loader of its own.
struct FrameCheckApp {
    testutil::TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;
    standin::StandInBackend foreign;
    QTemporaryDir images;
    // Loads that succeeded and loads that failed are both kept, since a failed one still shows
    // that the address was asked for.
    QStringList loadedUrls;
    QStringList failedUrls;
    // Receiver of the connections made below. It is declared after the lists and so destroyed
    // before them, which cuts the connections before the lists they write to are gone.
    QObject context;
    int markers = 0;

    FrameCheckApp(const char* username, const char* role)
    {
        const QByteArray png = frameCheckPng();
        EXPECT_TRUE(foreign.start());
        // The foreign host would answer any GET with a good picture, so a request count of zero
        // means that the client never asked, not that the load failed.
        foreign.on("GET", "*", Reply::bytes(png, "image/png"));
        auto& b = app.backend();
        b.on("GET", "/media/*", Reply::bytes(png, "image/png"));
        b.on("GET", "/api/notifications/unread-count",
             Reply::json(QJsonObject{{"unread_count", 0}}));
        b.on("GET", "/api/messages/unread-count", Reply::json(QJsonObject{{"unread_count", 0}}));
        b.on("GET", "/api/notifications", Reply::json(QJsonArray{}));
        b.on("GET", "/api/client/data", Reply::json(QJsonObject{{"name", "Giulia"}}));
        const QString token = QStringLiteral("tok-") + QLatin1String(username);
        app.storeSession(token, testutil::TestApp::storedUser("U1", username, token, role));
        // Each loader works in a new temporary directory, so no picture stored by another test is
        // found there.
        auto loader = std::make_shared<ImageLoader>(images.path());
        QObject::connect(loader.get(), &ImageLoader::loaded, &context,
                         [this](const QString& url) { loadedUrls << url; });
        QObject::connect(loader.get(), &ImageLoader::failed, &context,
                         [this](const QString& url, const QString&) { failedUrls << url; });
        // The shared loader is global to the process, so it is set before start builds the
        // application and its widgets.
        ImageLoader::setShared(loader);
    }
    // Runs before the members are destroyed, so the global loader is dropped while its temporary
    // directory still exists.
    ~FrameCheckApp() { ImageLoader::setShared(nullptr); }

    // Builds the application and returns once it has reached its home route and its live socket is
    // open; frames sent earlier could be lost. Provider overrides have to be in place before this
    // call.
    void start(QSize size, const char* home)
    {
        gym = new GymApp(app.container());
        window.mount(gym);
        window.resize(size);
        window.show();
        EXPECT_TRUE(waitUntil([&] { return location() == QLatin1String(home); }));
        auto socket = app.container().read(websocketServiceProvider);
        EXPECT_TRUE(waitUntil([&] { return socket->isOpen(); }));
        // Counts only the marker frames that sendAndSettle puts behind each tested frame.
        QObject::connect(socket.get(), &WebSocketService::messages, &context,
                         [this](const LiveFrame& f) {
                             if (f.type == QLatin1String("marker"))
                                 ++markers;
                         });
    }
    // Empty until the router exists, so it can be polled from the moment the application is
    // created.
    QString location() const
    {
        return gym && gym->router() ? gym->router()->location() : QString();
    }
    // Sends the frame and waits until the client has handled it (a marker sent after it came
    // through: one socket keeps the order).
    void sendAndSettle(const QJsonObject& frame)
    {
        // The counter runs on through the whole test, so the wait compares with its value before
        // this frame and not with a fixed number.
        const int before = markers;
        // The tested frame goes first and the marker last. A frame that is ignored gives no sign
        // of its own, so only the later marker tells that its turn has passed.
        for (const QJsonObject& f : {frame, QJsonObject{{"type", "marker"}}})
            EXPECT_EQ(app.backend().sendWebSocketFrame(
                          QString::fromUtf8(QJsonDocument(f).toJson(QJsonDocument::Compact))),
                      1);
        EXPECT_TRUE(waitUntil([&] { return markers > before; }));
    }
    // Every picture load asked for has ended, the one of url among them.
    bool imagesSettledWith(const QString& url)
    {
        return waitUntil([&] {
            // An idle loader is not enough, as it is also idle before the first load starts; the
            // named address must have ended as well.
            return ImageLoader::shared()->inFlight() == 0 &&
                   (loadedUrls.contains(url) || failedUrls.contains(url));
        });
    }
    // No load asked for a file, no request to the foreign host nor for the file's path.
    void expectNoForeignPicture()
    {
        EXPECT_EQ(foreign.count(), 0);
        // Addresses are compared in full form: a frame's "/media/elsa.png" shows up here with the
        // backend's base address in front.
        for (const QString& url : loadedUrls + failedUrls)
            EXPECT_TRUE(url.startsWith(app.backend().baseUrl() + "/media/")) << url.toStdString();
        // The decoded path is searched, so percent encoding cannot hide the file name.
        for (const standin::RecordedRequest& r : app.backend().requests())
            EXPECT_FALSE(r.decodedPath().contains(QLatin1String("passwd")));
    }
};

// Takes the fields by value and adds the type, replacing one that is already there.
QJsonObject inviteFrame(QJsonObject fields)
{
    fields.insert("type", "coop_invite");
    return fields;
}

} // namespace

TEST(LiveFrameWindow, AMalformedInvitationOpensNothingAndTheClicksStillReachTheHome)
{
    FrameCheckApp s("giulia", "client");
    s.start(QSize(800, 720), "/home");
    const QJsonObject map{{"n", "Carla"}};
    // In the last frame the id and the name are fine and only the picture has the wrong type, yet
    // the whole invitation is dropped. A picture given as text but from a refused place costs only
    // the picture, as the next test shows.
    const std::vector<QJsonObject> malformed = {
        inviteFrame({{"from_id", 1}, {"from_picture", "file:///etc/passwd"}}),
        inviteFrame({{"from_id", "p-1"}, {"from_name", ""}}),
        inviteFrame({{"from_id", "p-1"}, {"from_name", map}}),
        inviteFrame({{"from_name", "Carla"}}),
        inviteFrame({{"from_id", QJsonArray{1}}, {"from_name", "Carla"}}),
        inviteFrame({{"from_id", "p-1"}, {"from_name", "Carla"}, {"from_picture", 5}}),
    };
    for (const QJsonObject& frame : malformed) {
        SCOPED_TRACE(QJsonDocument(frame).toJson(QJsonDocument::Compact).toStdString());
        s.sendAndSettle(frame);
        // Gives anything queued by the handler a chance to open before the checks for nothing.
        QCoreApplication::processEvents();
        EXPECT_EQ(s.window.findChild<QWidget*>(QStringLiteral("coopInviteDialog")), nullptr);
        // Catches a sheet of any name, where the line above looks for the invitation dialog alone.
        EXPECT_TRUE(s.gym->overlay()->sheets().isEmpty());
    }
    // Nothing covers the page: a tap on the diet's tab goes there.
    auto* nav = s.window.findChild<AppBottomNav*>(QStringLiteral("AppBottomNav"));
    ASSERT_TRUE(nav && nav->isVisible());
    clickInWindow(s.window, nav, nav->tabRect(1).center());
    EXPECT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/diet"); }))
        << s.location().toStdString();
    // Malformed invitations are dropped silently: no decline or other co-op message goes back over
    // the socket.
    EXPECT_TRUE(s.app.backend().webSocketFrames().filter("coop_").isEmpty());
    s.expectNoForeignPicture();
}

TEST(LiveFrameWindow, AnInvitationOpensItsDialogWithAPictureOnlyFromTheClientsHosts)
{
    FrameCheckApp s("giulia", "client");
    s.start(QSize(800, 720), "/home");
    struct Case {
        QString picture;
        QString name;
    };
    // The third case names this picture by path only, and the client is expected to load it from
    // its own backend at this address.
    const QString own = s.app.backend().baseUrl() + "/media/elsa.png";
    const std::vector<Case> cases = {
        {"file:///etc/passwd", "Carla"},
        {s.foreign.baseUrl() + "/dino.png", "Dino"},
        {"/media/elsa.png", "Elsa"},
    };
    // One session takes all three invitations in turn, so each dialog has to be declined and gone
    // before the next frame is sent.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.picture.toStdString());
        s.sendAndSettle(inviteFrame(
            {{"from_id", "p-" + k.name}, {"from_name", k.name}, {"from_picture", k.picture}}));
        QWidget* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            dialog = s.window.findChild<QWidget*>(QStringLiteral("coopInviteDialog"));
            return dialog && dialog->isVisible();
        }));
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("coopInviteText"))->text(),
                  k.name + QStringLiteral(" vuole allenarsi con te!"));
        if (k.picture.startsWith(QLatin1String("/media/"))) {
            ASSERT_TRUE(s.imagesSettledWith(own)) << s.loadedUrls.join(' ').toStdString();
            testutil::finishEntrances(&s.window);
            testutil::shotWhenAsked(s.window, "CORVANTA_SHOTS_DIR", "coop_invite_dialog.png");
        }
        QPushButton* decline = dialog->findChild<QPushButton*>(QStringLiteral("coopDecline"));
        // The click is aimed at the button's centre, which means nothing until the layout has
        // given it a size.
        ASSERT_TRUE(waitUntil([&] { return decline->isVisible() && !decline->rect().isEmpty(); }));
        clickInWindow(s.window, decline);
        ASSERT_TRUE(waitUntil([&] {
            // An exact text match works because QJsonObject writes its keys in sorted order:
            // "inviter_id" comes before "type", with "p-Carla" as the id in the first round.
            return s.app.backend().webSocketFrames().contains("{\"inviter_id\":\"p-" + k.name +
                                                              "\",\"type\":\"coop_decline\"}");
        }));
        // Otherwise the next round's lookup could find this dialog and read the old name.
        ASSERT_TRUE(waitUntil([&] { return s.gym->overlay()->sheets().isEmpty(); }));
    }
    // The positive half of the check: without it, a client that loaded no pictures at all would
    // pass.
    EXPECT_TRUE(s.loadedUrls.contains(own));
    s.expectNoForeignPicture();
}

TEST(LiveFrameWindow, TheDeskOpensAPopUpOnlyForACheckInItCanShow)
{
    FrameCheckApp s("paolo.reception", "staff");
    auto timers = std::make_shared<testutil::ManualTimerSource>();
    // Has to come before start, which builds the screens that use these timers. The test never
    // advances them, so no timeout of theirs can remove a pop-up before both are counted.
    s.app.container().overrideWith(staffShellTimersProvider, std::shared_ptr<TimerSource>(timers));
    s.start(QSize(1280, 800), "/staff/members");
    auto* home = s.window.findChild<StaffHomeScreen*>();
    ASSERT_TRUE(home);
    // Names in the order the alerts object holds its pop-ups, so the comparison below checks order
    // as well as content.
    const auto popupNames = [&] {
        QStringList out;
        for (StaffLivePopup* p : home->alerts()->popups())
            out << p->name();
        return out;
    };
    // In the second and fourth frames the username is fine and a secondary field, the picture or
    // the reason, has the wrong type. That alone keeps the pop-up from opening.
    const std::vector<QJsonObject> malformed = {
        {{"type", "client_checkin"}, {"username", QJsonObject{{"a", 1}}}},
        {{"type", "client_checkin"}, {"username", "gino"}, {"profile_picture", 5}},
        {{"type", "client_denied"}, {"username", 7}},
        {{"type", "client_denied"}, {"username", "lia"}, {"reason", QJsonArray{1}}},
    };
    for (const QJsonObject& frame : malformed) {
        SCOPED_TRACE(QJsonDocument(frame).toJson(QJsonDocument::Compact).toStdString());
        s.sendAndSettle(frame);
        QCoreApplication::processEvents();
        EXPECT_TRUE(popupNames().isEmpty());
        // Looks for the widgets themselves, in case one were created without being listed by the
        // alerts object.
        EXPECT_TRUE(s.window.findChildren<LivePopup*>().isEmpty());
    }
    // Nothing covers the desk: a tap on the sidebar's second entry opens its page.
    clickInWindow(s.window, home->sidebarItems().at(1));
    EXPECT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/staff/documents"); }))
        << s.location().toStdString();

    // A foreign picture is left out, the pop-up still shows; the client's own is loaded.
    const QString own = s.app.backend().baseUrl() + "/media/marco.png";
    s.sendAndSettle({{"type", "client_checkin"},
                     {"username", "gino"},
                     {"profile_picture", s.foreign.baseUrl() + "/gino.png"}});
    s.sendAndSettle({{"type", "client_checkin"}, {"username", "marco"}, {"profile_picture", own}});
    ASSERT_TRUE(waitUntil([&] {
        // Both pop-ups stand at the same time, the earlier check-in first: the second does not
        // replace the first.
        return popupNames() == QStringList{"gino", "marco"};
    })) << popupNames().join(' ').toStdString();
    // Waits for the loader to be idle too, so a load wrongly started for gino's picture would have
    // ended and be in the lists by the time they are checked.
    ASSERT_TRUE(s.imagesSettledWith(own));
    EXPECT_TRUE(s.loadedUrls.contains(own));
    s.expectNoForeignPicture();
}
