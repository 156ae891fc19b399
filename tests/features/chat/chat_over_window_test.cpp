// The chat and the lists over the real application window: what they open (the message's
// action sheet, a confirmation, the staff password reset) comes above them and answers.
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/router.h"
#include "features/chat/chat_list_host.h"
#include "features/chat/chat_message_view.h"
#include "features/chat/chat_page.h"
#include "features/chat/notifications_sheet.h"
#include "features/live/intent_sheets.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Signed in with role, the application mounted in its window, its first page shown.
struct ChatWindowApp {
    // Declared before window, so it is destroyed after it: the container and the backend outlive
    // the widgets that use them.
    TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;

    explicit ChatWindowApp(const QString& role)
    {
        // Answers GETs that a test gives no route of its own, so the pages the application opens
        // at start get an empty object. The tests add their specific routes after it.
        app.backend().on("GET", "*", Reply::json(QJsonObject{}));
        // The session is stored before GymApp is built, so the application starts with a user
        // already there.
        app.storeSession("tok-u1", TestApp::storedUser("u1", "anna", "tok-u1", role));
        gym = new GymApp(app.container());
        window.mount(gym);
        window.resize(1280, 800);
        window.show();
        // An EXPECT, because a gtest ASSERT returns from its function and cannot be used in a
        // constructor. page() dereferences the router, so it may be called only once this wait has
        // succeeded.
        EXPECT_TRUE(waitUntil([this] { return gym->router() && gym->router()->currentPage(); }));
    }
    QWidget* page() const { return gym->router()->currentPage(); }
    // The visible sheet holding a widget of that name, nullptr when none.
    AppSheet* sheetWith(const char* name) const
    {
        // findChild searches the whole subtree, so the named widget may sit at any depth. With
        // several matches the first in the overlay's list wins.
        for (AppSheet* s : gym->overlay()->sheets())
            if (s->findChild<QWidget*>(QString::fromLatin1(name)))
                return s;
        return nullptr;
    }
    // True when what the window shows at the centre of widget is widget or inside it.
    bool onTop(QWidget* widget) const
    {
        // childAt takes window coordinates, hence the mapping. It gives the deepest child at that
        // point, so the loop climbs the parents: a label inside a button still counts as the
        // button, while a sheet lying over it leads up another branch and gives false.
        const QPoint at = widget->mapTo(&window, widget->rect().center());
        for (QWidget* w = window.childAt(at); w; w = w->parentWidget())
            if (w == widget)
                return true;
        return false;
    }
};

} // namespace

TEST(ChatOverWindow, TheMessageActionsAndTheirConfirmationOpenAboveTheChatAndAnswer)
{
    ChatWindowApp a(QStringLiteral("client"));
    const QJsonObject mine{{"id", "m1"},         {"conversation_id", "c1"}, {"sender_id", "u1"},
                           {"content", "ciao"}, {"created_at", "2024-05-01T10:00:00Z"}};
    a.app.backend().on("GET", "/api/messages/conversation/c1",
                       Reply::json(QJsonObject{{"messages", QJsonArray{mine}}}));
    a.app.backend().on("DELETE", "/api/messages/m1", Reply::json(QJsonObject{}));
    IntentSheets& sheets = *a.app.container().read(intentSheetsProvider);
    ASSERT_TRUE(bool(sheets.chat));
    sheets.chat(a.page(), QJsonObject{{"id", "c1"}, {"other_user_id", "u2"}});
    ChatPage* chat = nullptr;
    // The page is looked up again at each poll because it may not exist yet. Being loaded is not
    // enough: onTop also asks that nothing covers the message list.
    ASSERT_TRUE(waitUntil([&] {
        chat = a.window.findChild<ChatPage*>("chatPage");
        return chat && chat->conversation()->isLoaded() && a.onTop(chat->messageView());
    }));

    ChatMessageView* view = chat->messageView();
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->bubbleRect(0).center());
    AppSheet* actions = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (actions = a.sheetWith("chatAction")) != nullptr; }));
    QPushButton* remove = nullptr;
    // The caption may start with a glyph, so it is matched with contains and not by equality.
    for (auto* b : actions->findChildren<QPushButton*>("chatAction"))
        if (b->text().contains(QStringLiteral("Elimina per tutti")))
            remove = b;
    ASSERT_NE(remove, nullptr);
    // QTest delivers a click straight to the widget it is given, even a covered one. This wait,
    // not the click, proves that the sheet is above the chat.
    ASSERT_TRUE(waitUntil([&] { return a.onTop(remove); }));
    QTest::mouseClick(remove, Qt::LeftButton);

    AppSheet* ask = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        ask = a.sheetWith("confirmButton");
        return ask && a.onTop(ask->findChild<QPushButton*>("confirmButton"));
    }));
    QTest::mouseClick(ask->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
    // The request leaves some time after the click, so it is waited for; exactly one shows that
    // the confirmation deleted once.
    ASSERT_TRUE(waitUntil([&] { return a.app.backend().requestsTo("DELETE", "/api/messages/m1").size() == 1; }));
}

TEST(ChatOverWindow, TheStaffPasswordResetFromANotificationAsksAboveTheWindow)
{
    ChatWindowApp a(QStringLiteral("owner"));
    a.app.backend().on(
        "GET", "/api/notifications",
        Reply::json(QJsonArray{QJsonObject{{"id", "n1"},
                                           {"type", "staff_password_reset_request"},
                                           {"message", "Reset"},
                                           {"read", true},
                                           {"created_at", "2024-05-02T09:00:00Z"},
                                           {"data", QJsonObject{{"staff_id", 44}, {"staff_username", "luca"}}}}}));
    a.app.backend().on("POST", "/api/staff/reset-member-password",
                       Reply::json(QJsonObject{{"temporary_password", "Tmp-4821"}}));
    // Started without being awaited, since the test itself has to act on the sheet while it is
    // open.
    fireAndForget(showNotificationsSheet(a.page(), a.app.container()), "[test]");
    NotificationsContent* content = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        content = a.window.findChild<NotificationsContent*>();
        // The row must exist before the click, as visualRect of a missing index is empty and its
        // centre would hit nothing useful.
        return content && content->listView()->model()->rowCount() == 1 && a.onTop(content->listView());
    }));
    QListView* list = content->listView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    AppSheet* ask = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        ask = a.sheetWith("confirmButton");
        return ask && a.onTop(ask->findChild<QPushButton*>("confirmButton"));
    }));
    QTest::mouseClick(ask->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return a.sheetWith("staffTempPassword") != nullptr; }));
    // The sheet and the label share one name: sheetWith finds the sheet by it, findChild then
    // gives the label holding the password from the answer.
    EXPECT_EQ(a.sheetWith("staffTempPassword")->findChild<QLabel*>("staffTempPassword")->text(), "Tmp-4821");
    EXPECT_EQ(a.app.backend().requestsTo("POST", "/api/staff/reset-member-password").size(), 1);
}

TEST(ChatOverWindow, ASheetSnackOrConfirmationWithoutAHostFailsLoudly)
{
    // A bare widget with no OverlayHost in its window, so the calls below find nowhere to show
    // themselves.
    QWidget lonely;
    EXPECT_EQ(OverlayHost::of(&lonely), nullptr);
    // EXPECT_NONFATAL_FAILURE passes only when its statement reports exactly one non-fatal failure
    // containing the text; a silent return would fail this test.
    EXPECT_NONFATAL_FAILURE(showSnack(&lonely, QStringLiteral("Salvato")), "no overlay host for a snackbar");
    // The inner EXPECT_EQ also checks the null result. Were it not null, a second failure would be
    // reported and the outer check, which wants exactly one, would fail.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(openConfirm(&lonely, ConfirmRequest{}, {}), nullptr),
                            "no overlay host for a confirmation");
    EXPECT_NONFATAL_FAILURE(showMobileOnlyDialog(&lonely), "no overlay host for a dialog");
}
