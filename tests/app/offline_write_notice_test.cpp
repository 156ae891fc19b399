/*
 * Writes made while the backend refuses connections are queued, replayed by an explicit drain and
 * turned down for good; the snackbar in the window is then compared word for word. NoticeShell
 * holds the running client, and its queueOffline leaves the writes pending with the connection
 * back. A pass then drains the queue against the answers set on the backend, first with one write
 * at a time, then with several together.
 */
#include "app/gym_app.h"
#include "app/main_window.h"
#include "app/offline_write_notice.h"
#include "core/platform/router.h"
#include "core/state/offline_providers.h"
#include "core/store/document_store.h"
#include "core/store/offline_mutations.h"
#include "core/store/sync_queue.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::run;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// A signed-in client in the application's window; its writes queued while offline.
struct NoticeShell {
    // Declared before the window, so it is built first and destroyed last: the GymApp mounted in
    // the window works on this object's container.
    TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;

    NoticeShell()
    {
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        const QString token = QStringLiteral("tok-c");
        // The session has to be in the store before GymApp is built on the same container, because
        // nothing here signs in: the constructor just waits for the client to reach /home.
        app.storeSession(token, TestApp::storedUser("C1", "giulia", token, "client"));
        gym = new GymApp(app.container());
        window.mount(gym);
        window.show();
        // EXPECT rather than ASSERT, since the fatal macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(waitUntil([this] {
            return gym->router() && gym->router()->location() == QLatin1String("/home");
        }));
    }
    std::shared_ptr<OfflineMutations> mutations() { return app.container().read(offlineMutationsProvider); }
    std::shared_ptr<SyncQueue> queue() { return app.container().read(syncQueueProvider); }
    QString snack() const { return gym->overlay()->currentSnackText(); }
    // Queues each write while the backend cannot be reached, then lets the queue replay them.
    void queueOffline(const std::function<void()>& writes)
    {
        // The order matters: connections are refused before the first write, and come back only
        // once no drain is running. A drain still at work at that moment could deliver a write
        // before the test has chosen its answer.
        app.backend().refuseConnections();
        writes();
        waitUntil([&] { return !queue()->isDraining(); });
        app.backend().acceptConnections();
    }
};

} // namespace

// Every kind of write the queue carries, refused for good on replay: the user reads which one
// did not go and why, in one snackbar per pass.
TEST(OfflineWriteNoticeTest, ARefusedWriteOfEveryKindIsNamedOnScreen)
{
    NoticeShell s;
    auto& b = s.app.backend();
    struct Case {
        const char* name;
        std::function<void(OfflineMutations&)> write;
        const char* route;
        Reply answer;
        QString shown;
    };
    // The answers cover both sources of the reason. A text in "detail" is shown as it is, with a
    // full stop added to "Post non trovato" but not doubled after "registrato."; an empty body or
    // a "detail" that is an array falls back to a phrase for the status, such as 410 giving
    // "contenuto non più disponibile".
    const QList<Case> cases{
        {"like", [](OfflineMutations& m) { run(m.toggleLike(true, "p1")); },
         "/api/community/posts/:id/like", Reply::json(QJsonObject{{"detail", "Post non trovato"}}, 404),
         QStringLiteral("Impossibile inviare il \"Mi piace\": Post non trovato.")},
        {"unlike", [](OfflineMutations& m) { run(m.toggleLike(false, "p1")); },
         "/api/community/posts/:id/like", Reply::json(QJsonObject{}, 410),
         QStringLiteral("Impossibile inviare la rimozione del \"Mi piace\": contenuto non più disponibile.")},
        {"comment", [](OfflineMutations& m) { run(m.addComment("Grande!", "p1")); },
         "/api/community/posts/:id/comments", Reply::json(QJsonObject{}, 403),
         QStringLiteral("Impossibile inviare il commento \"Grande!\": operazione non consentita.")},
        {"message", [](OfflineMutations& m) { run(m.sendMessage("Ciao", "k-1", "u2")); },
         "/api/messages/send",
         Reply::json(QJsonObject{{"detail", QJsonArray{QJsonObject{{"loc", "content"}}}}}, 422),
         QStringLiteral("Impossibile inviare il messaggio \"Ciao\": richiesta non valida.")},
        {"workout", [](OfflineMutations& m) { run(m.completeWorkout("2026-01-05", QJsonArray{})); },
         "/api/client/schedule/complete",
         Reply::json(QJsonObject{{"detail", "Allenamento già registrato."}}, 409),
         QStringLiteral("Impossibile inviare il completamento dell'allenamento del 05/01/2026: "
                        "Allenamento già registrato.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.queueOffline([&] { c.write(*s.mutations()); });
        // Proves the write was held back, so that the refusal below comes from the replay.
        ASSERT_EQ(s.queue()->pendingCount(), 1);
        b.on("POST", c.route, c.answer);
        run(s.queue()->drain());
        EXPECT_EQ(s.queue()->pendingCount(), 0);
        // The five expected texts all differ, so a snackbar left from the previous case cannot
        // satisfy this wait.
        ASSERT_TRUE(waitUntil([&] { return s.snack() == c.shown; })) << s.snack().toStdString();
    }

    // Several in one pass share one snackbar, a line each (the fourth on counts the rest);
    // a write that waits for the backend to recover is not named.
    b.on("POST", "/api/community/posts/:id/like", Reply::json(QJsonObject{}, 503));
    // This answer and the next one also serve the last pass below, which sets none of its own.
    b.on("POST", "/api/community/posts/:id/comments", Reply::json(QJsonObject{}, 400));
    b.on("POST", "/api/messages/send", Reply::json(QJsonObject{}, 404));
    b.on("POST", "/api/client/schedule/complete", Reply::json(QJsonObject{}, 409));
    s.queueOffline([&] {
        auto m = s.mutations();
        run(m->addComment("Uno", "p1"));
        run(m->toggleLike(true, "p2"));
        run(m->sendMessage("Due", "k-2", "u2"));
    });
    // Three writes are replayed: the 400 and the 404 give one line each in the order of queueing,
    // while the like between them, answered 503, stays in the queue.
    run(s.queue()->drain());
    ASSERT_TRUE(waitUntil([&] {
        return s.snack() == QStringLiteral("Impossibile inviare il commento \"Uno\": richiesta non valida.\n"
                                           "Impossibile inviare il messaggio \"Due\": contenuto non più disponibile.");
    })) << s.snack().toStdString();
    EXPECT_EQ(s.queue()->pendingCount(), 1);   // the like
    // The like is the one entry left, so first() is it. Removing it lets the last pass start from
    // an empty queue.
    s.queue()->remove(s.app.container().read(documentStoreProvider)->all(SyncQueue::kBox).first().key);

    s.queueOffline([&] {
        auto m = s.mutations();
        // A long text is cut to its start.
        run(m->sendMessage(QStringLiteral("Domani  alle 7 in sala pesi, poi colazione insieme al bar"), "k-3", "u2"));
        for (const char* text : {"a", "b", "c", "d", "e"})
            run(m->addComment(text, "p1"));
    });
    // Six writes are refused: the message and comments "a" and "b" take the three named lines, and
    // the other 6 - 3 = 3 are only counted. The message also shows its double space reduced to one
    // before the cut.
    run(s.queue()->drain());
    ASSERT_TRUE(waitUntil([&] {
        return s.snack() == QStringLiteral("Impossibile inviare il messaggio \"Domani alle 7 in sala pesi, poi\u2026\": "
                                           "contenuto non più disponibile.\n"
                                           "Impossibile inviare il commento \"a\": richiesta non valida.\n"
                                           "Impossibile inviare il commento \"b\": richiesta non valida.\n"
                                           "Non è stato possibile inviare altre 3 modifiche fatte offline.");
    })) << s.snack().toStdString();
}
