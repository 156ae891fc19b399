#include "features/chat/chat_list_host.h"
#include "kit/app_overlay.h"
#include "support/app_window.h"
#include "support/wait.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using testutil::AppWindow;
using testutil::waitUntil;

namespace {

// One click where a user would press: on whatever the window has at the middle of widget.
void clickThroughTheWindow(const AppWindow& w, const QWidget* widget)
{
    const QPoint at = widget->mapTo(&w.window(), widget->rect().center());
    QWidget* hit = w.window().childAt(at);
    ASSERT_NE(hit, nullptr);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&w.window(), at));
}

} // namespace

// The first click on the sidebar after signing in through the form, and the first after an
// overlay has closed, each reach their entry.
TEST(WindowClicks, TheFirstSidebarClickAfterSignInAndAfterAnOverlayReachesItsEntry)
{
    AppWindow w;
    ASSERT_TRUE(w.startAndSignInThroughTheForm("giulia.cliente"));
    for (AppSheet* s : w.sheets())
        s->close();
    ASSERT_TRUE(waitUntil([&] { return w.sheets().isEmpty(); }));
    auto* diet = w.find<QWidget>("sidebarTab1");
    ASSERT_NE(diet, nullptr);
    clickThroughTheWindow(w, diet);
    EXPECT_TRUE(waitUntil([&] { return w.location().startsWith(QLatin1String("/diet")); }))
        << w.location().toStdString();

    fireAndForget(presentChatList(w.currentPage(), new QLabel(QStringLiteral("Messaggi")),
                                  ChatListHost::Entrance::none, QStringLiteral("Messaggi")),
                  "[Test]");
    ASSERT_TRUE(waitUntil([&] { return w.shown<ChatListHost>() != nullptr; }));
    QPointer<ChatListHost> list = w.shown<ChatListHost>();
    list->closeList();
    ASSERT_TRUE(waitUntil([&] { return !list || !list->isVisible(); }));
    auto* community = w.find<QWidget>("sidebarTab2");
    ASSERT_NE(community, nullptr);
    clickThroughTheWindow(w, community);
    EXPECT_TRUE(waitUntil([&] { return w.location().startsWith(QLatin1String("/community")); }))
        << w.location().toStdString();
}
