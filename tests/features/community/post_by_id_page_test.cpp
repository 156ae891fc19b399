#include "features/community/post_by_id_page.h"

#include "core/platform/app_navigator.h"
#include "core/state/core_providers.h"
#include "features/community/post_comments.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_menu.h"
#include "kit/app_overlay.h"
#include "support/standin_backend.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The page over a session (signed in or not), the navigator's locations recorded.
struct PostPageRig {
    // Declared before the window, so destroyed after it: widgets parented to the window still have
    // a live container while they are torn down.
    TestApp app;
    QWidget window;
    QStringList went;

    explicit PostPageRig(bool signedIn)
    {
        AppNavigator::Handlers handlers;
        // The handler keeps a pointer to this rig, so the rig must stay where it was built and not
        // be copied or moved.
        handlers.go = [this](const QString& location, const QVariant&) { went << location; };
        app.container().read(appNavigatorProvider)->install(handlers);
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        app.backend().on("GET", "/api/community/posts/p1/comments", Reply::json(QJsonObject{{"comments", QJsonArray{}}}));
        // The session has to be stored before the auth provider is read below, so that the restore
        // has something to find.
        if (signedIn)
            app.storeSession("tok", TestApp::storedUser("u1", "giulia", "tok"));
        const auto auth = app.container().read(authProvider);
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns from the function and
        // cannot be used in a constructor. The same holds for open(), which returns a value.
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        window.resize(900, 800);
        new OverlayHost(&window);
        window.show();
    }
    PostByIdPage* open()
    {
        auto* page = new PostByIdPage(app.container(), QStringLiteral("p1"), &window);
        page->setGeometry(window.rect());
        page->show();
        EXPECT_TRUE(waitUntil([&] { return !page->isLoading(); }));
        return page;
    }
};

} // namespace

TEST(PostByIdPageTest, ARefusedOrMissingPostSaysSoAndOnlyAVisitorIsOfferedAnAccount)
{
    struct Case {
        const char* name;
        bool signedIn;
        int status;
        const char* message;
        bool buttons;
    };
    // A 403 has its own message, while 404 and 500 share the general one. The account buttons need
    // both a 403 and no session: the visitor's 404 shows none, nor does the member's 403.
    for (const Case& c : {Case{"member refused", true, 403, "Riservato ai membri della palestra", false},
                          Case{"visitor refused", false, 403, "Riservato ai membri della palestra", true},
                          Case{"missing", false, 404, "Impossibile caricare il post", false},
                          Case{"server error", true, 500, "Impossibile caricare il post", false}}) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, so that the session, the replies and the recorded locations
        // start afresh.
        PostPageRig rig(c.signedIn);
        const QString path = c.signedIn ? "/api/community/posts/p1" : "/api/community/posts/p1/public";
        rig.app.backend().on("GET", path, Reply::json(QJsonObject{{"detail", "no"}}, c.status));
        PostByIdPage* page = rig.open();
        EXPECT_EQ(page->view(), "failure");
        ASSERT_NE(page->messageLabel(), nullptr);
        EXPECT_EQ(page->messageLabel()->text(), QString::fromUtf8(c.message));
        EXPECT_EQ(page->isForbidden(), c.status == 403);
        auto* signUp = page->findChild<QPushButton*>("postCtaRegister");
        // A button that was never created and one that is merely hidden both count as not offered.
        EXPECT_EQ(signUp != nullptr && signUp->isVisible(), c.buttons);
        if (c.buttons) {
            QTest::mouseClick(signUp, Qt::LeftButton);
            QTest::mouseClick(page->findChild<QPushButton*>("postCtaLogin"), Qt::LeftButton);
            EXPECT_EQ(rig.went, (QStringList{"/register", "/login"}));
        }
    }
}

TEST(PostByIdPageTest, AVisitorReadsThePublicPostAndAnAuthorlessOneIsCorvantas)
{
    PostPageRig rig(false);
    // The reply carries no author field at all, which is what makes the preview fall back to its
    // fixed name and that name's first letter.
    rig.app.backend().on("GET", "/api/community/posts/p1/public",
                         Reply::json(QJsonObject{{"id", "p1"}, {"content", "Open day sabato!"}, {"like_count", 12},
                                                 {"comment_count", 3}}));
    PostByIdPage* page = rig.open();
    ASSERT_EQ(page->view(), "preview");
    auto* preview = page->findChild<PublicPostPreview*>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->findChild<QLabel*>("publicPostAuthor")->text(), "Corvanta");
    EXPECT_EQ(preview->findChild<QLabel*>("publicPostInitial")->text(), "C");
    EXPECT_EQ(preview->findChild<QLabel*>("publicPostText")->text(), "Open day sabato!");
    QStringList texts;
    // The invitation to log in is searched for among the texts of all labels, so the check does
    // not depend on an object name.
    for (QLabel* l : preview->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("Accedi per interagire"));
    // Only the public form was asked for: the visitor has no token.
    EXPECT_TRUE(rig.app.backend().requestsTo("GET", "/api/community/posts/p1").isEmpty());
}

TEST(PostByIdPageTest, AMemberGetsTheDetailPageOfTheGymFeedWithoutDeletion)
{
    PostPageRig rig(true);
    // The author id equals the id of the stored user, u1, so this is the viewer's own post and the
    // missing menu below is not due to somebody else having written it.
    rig.app.backend().on("GET", "/api/community/posts/p1",
                         Reply::json(QJsonObject{{"id", "p1"}, {"author_id", "u1"}, {"author_username", "giulia"},
                                                 {"content", "Il mio post"}}));
    PostByIdPage* page = rig.open();
    ASSERT_EQ(page->view(), "detail");
    auto* detail = page->findChild<PostCommentsView*>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->kind(), PostCommentsView::Kind::page);
    // Even the viewer's own post offers no deletion here.
    EXPECT_EQ(page->findChild<QWidget*>("postDetailMenu"), nullptr);
    EXPECT_TRUE(rig.app.backend().requestsTo("GET", "/api/community/posts/p1/public").isEmpty());
}

TEST(PostByIdPageTest, TheOwnPostsDetailPageDeletesThroughItsThreeDotsMenu)
{
    PostPageRig rig(true);
    int deleted = 0;
    // The last argument is the delete action. The QPointer turns null when the page is destroyed,
    // which is how its closing is noticed further down.
    QPointer<QWidget> page = openPostDetail(rig.app.container(), &rig.window,
                                            QJsonObject{{"id", "p1"}, {"author_id", "u1"}, {"content", "Mio"}},
                                            "local", {}, [&deleted] { ++deleted; });
    auto* menu = page->findChild<QToolButton*>("postDetailMenu");
    ASSERT_NE(menu, nullptr);
    // A click opens the kit's menu, its one entry drawn as a danger.
    QTest::mouseClick(menu, Qt::LeftButton);
    auto* list = page->findChild<AppMenu*>("postDetailMenuList");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    const QList<QAction*> entries = list->actions();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first()->text(), "Elimina");
    EXPECT_TRUE(AppMenu::isDanger(entries.first()));
    list->close();
    // The action is triggered directly, so the count does not depend on where the menu draws its
    // entry.
    entries.first()->trigger();
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(waitUntil([&] {
        // A plain processEvents() does not carry out deleteLater(), so the deferred deletions are
        // sent explicitly on each poll; without this the pointer might never turn null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page.isNull();
    }));
    // Without a delete action there is no menu.
    QPointer<QWidget> other =
        openPostDetail(rig.app.container(), &rig.window, QJsonObject{{"id", "p1"}}, "local", {}, {});
    // The last argument of this call was an empty function, and that alone is enough for the page
    // to leave the menu out.
    EXPECT_EQ(other->findChild<QToolButton*>("postDetailMenu"), nullptr);
}
