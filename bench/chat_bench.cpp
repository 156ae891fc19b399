// Opening a conversation of 5,000 stored messages: from the page's construction (the local
// store read, the list and its first paint) until the page has painted, the server page held
// back so that only the local-first path is timed; the older stored messages then follow after
// that frame (checked, untimed, to be all there in order). Then appending one message to that
// open conversation until the list has painted the frame the append asked for (the events
// delivered as the running application would, not a forced repaint). The reference,
// interleaved in the same run: a QListView over a QStringListModel of the same 5,000 texts,
// built and painted, and one row appended to it until its frame is painted. The pixels on
// screen after the appends are checked against a fresh paint of the list.
// Growth: the open of a conversation of 500 against the one of 5,000, rounds alternating.
#include "bench_rows.h"

#include "core/state/offline_providers.h"
#include "core/store/local_db.h"
#include "core/theme/theme.h"
#include "features/chat/chat_conversation.h"
#include "features/chat/chat_message_model.h"
#include "features/chat/chat_message_view.h"
#include "features/chat/chat_page.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "bench_loop.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QListView>
#include <QScreen>
#include <QStringListModel>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kChatBenchMessages = 5000;

QJsonObject chatBenchMessage(int i)
{
    return QJsonObject{{"id", QStringLiteral("m%1").arg(i)},
                       {"conversation_id", "c1"},
                       {"sender_id", QString::fromLatin1(i % 3 == 0 ? "u1" : "u2")},
                       {"content", QStringLiteral("Messaggio numero %1: allenamento di oggi, serie e ripetute").arg(i)},
                       {"created_at", QDateTime::fromSecsSinceEpoch(1714550000 + i * 60, QTimeZone::utc())
                                          .toString(Qt::ISODateWithMs)},
                       {"is_read", i % 2 == 0}};
}

// Counts the paint events a widget receives.
class ChatBenchPaints : public QObject {
public:
    explicit ChatBenchPaints(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Delivers events until the widget has painted again; false when no frame came in 5 s.
bool chatBenchUntilPainted(const ChatBenchPaints& paints, int before)
{
    QElapsedTimer bound;
    bound.start();
    while (paints.count == before) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (bound.elapsed() > 5000)
            return false;
    }
    return true;
}

// The viewport's pixels on screen equal a fresh paint of it.
bool chatBenchScreenMatches(QWidget& window, QWidget* viewport)
{
    const QImage fresh = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = viewport->mapTo(&window, QPoint(0, 0));
    const QImage shown = window.screen()
                             ->grabWindow(window.winId(), at.x(), at.y(), viewport->width(), viewport->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    return fresh.size() == shown.size() && fresh == shown;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    AppTheme::apply(qapp);
    testutil::TestApp app;
    app.backend().on("GET", "*", standin::Reply::json(QJsonObject{}));
    // The server page answers late: the figure is the local-first path alone.
    for (const char* path : {"/api/messages/conversation/c1", "/api/messages/conversation/c2"})
        app.backend().on("GET", path,
                         standin::Reply::json(QJsonObject{{"messages", QJsonArray{}}}).withDelay(20000));
    app.storeSession("tok-u1", testutil::TestApp::storedUser("u1", "anna", "tok-u1"));
    auto auth = app.container().read(authProvider);
    testutil::waitUntil([&] { return auth->restoreFinished(); });
    QJsonArray stored;
    QStringList texts;
    for (int i = 0; i < kChatBenchMessages; ++i) {
        stored.append(chatBenchMessage(i));
        texts << stored.last()["content"].toString();
    }
    testutil::run(app.container().read(localDbProvider)->saveMessages("c1", stored));
    QJsonArray fewer;
    for (int i = 0; i < kChatBenchMessages / 10; ++i) {
        QJsonObject m = chatBenchMessage(i);
        m["id"] = QStringLiteral("s%1").arg(i);
        m["conversation_id"] = QStringLiteral("c2");
        fewer.append(m);
    }
    testutil::run(app.container().read(localDbProvider)->saveMessages("c2", fewer));

    QWidget window;
    window.resize(1280, 720);
    window.show();
    QApplication::processEvents();
    if (qEnvironmentVariableIsSet("CHAT_BENCH_DETAIL")) {
        QElapsedTimer d;
        auto db = app.container().read(localDbProvider);
        for (int i = 0; i < 3; ++i) {
            d.start();
            QList<QJsonObject> list = db->getMessages("c1");
            const double read = d.nsecsElapsed() / 1e6;
            d.start();
            chatmsg::sortByTime(list);
            const double sort = d.nsecsElapsed() / 1e6;
            d.start();
            ChatConversation conv(app.container(), QJsonObject{{"id", "c1"}, {"other_user_id", "u2"}});
            const double make = d.nsecsElapsed() / 1e6;
            d.start();
            ChatMessageView view(&conv, &window);
            view.resize(1280, 560);
            conv.model()->setMessages(list);
            view.show();
            view.viewport()->repaint();
            const double paint = d.nsecsElapsed() / 1e6;
            d.start();
            conv.model()->append(chatBenchMessage(90000 + i));
            view.viewport()->repaint();
            const double modelAppend = d.nsecsElapsed() / 1e6;
            d.start();
            conv.onNewMessage(chatBenchMessage(95000 + i));
            const double live = d.nsecsElapsed() / 1e6;
            d.start();
            view.viewport()->repaint();
            const double repaint = d.nsecsElapsed() / 1e6;
            std::fprintf(stderr, "read %.1f sort %.1f conversation %.1f view+paint %.1f ms; append+paint %.3f, live append %.3f, its paint %.3f ms\n",
                         read, sort, make, paint, modelAppend, live, repaint);
        }
    }
    std::vector<double> openMs, openRef, appendMs, appendRef;
    double firstOpen = 0, firstRef = 0;
    QElapsedTimer t;
    for (int round = 0; round < 15; ++round) {
        t.start();
        auto* page = new ChatPage(app.container(), QJsonObject{{"id", "c1"}, {"other_user_id", "u2"}}, &window);
        page->setGeometry(window.rect());
        page->show();
        page->repaint();
        openMs.push_back(double(t.nsecsElapsed()) / 1e6);
        if (round == 0)
            firstOpen = openMs.back();
        // The older stored messages follow the first frame, all of them, oldest first.
        auto* model = page->conversation()->model();
        if (!benchloop::waitUntil([&] { return model->size() == kChatBenchMessages; }, 10000)) {
            std::fprintf(stderr, "the page shows %d messages\n", model->size());
            return 1;
        }
        for (int i = 0; i < kChatBenchMessages; ++i) {
            if (chatmsg::idOf(model->at(i)) != QStringLiteral("m%1").arg(i)) {
                std::fprintf(stderr, "message %d out of order\n", i);
                return 1;
            }
        }
        QWidget* viewport = page->messageView()->viewport();
        ChatBenchPaints paints(viewport);
        for (int k = 0; k < 20; ++k) {
            const int before = paints.count;
            t.start();
            page->conversation()->onNewMessage(chatBenchMessage(100000 + round * 100 + k));
            const bool painted = chatBenchUntilPainted(paints, before);
            appendMs.push_back(double(t.nsecsElapsed()) / 1e6);
            if (!painted) {
                std::fprintf(stderr, "no frame after the append\n");
                return 1;
            }
        }
        if (!chatBenchScreenMatches(window, viewport)) {
            std::fprintf(stderr, "the list on screen differs from a fresh paint after the appends\n");
            return 1;
        }

        t.start();
        auto* ref = new QListView(&window);
        auto* refModel = new QStringListModel(texts, ref);
        ref->setModel(refModel);
        ref->setGeometry(window.rect());
        ref->show();
        ref->scrollToBottom();
        ref->repaint();
        openRef.push_back(double(t.nsecsElapsed()) / 1e6);
        if (round == 0)
            firstRef = openRef.back();
        ChatBenchPaints refPaints(ref->viewport());
        for (int k = 0; k < 20; ++k) {
            const int before = refPaints.count;
            t.start();
            refModel->insertRows(refModel->rowCount(), 1);
            refModel->setData(refModel->index(refModel->rowCount() - 1), QStringLiteral("nuovo"));
            ref->scrollToBottom();
            const bool painted = chatBenchUntilPainted(refPaints, before);
            appendRef.push_back(double(t.nsecsElapsed()) / 1e6);
            if (!painted) {
                std::fprintf(stderr, "no frame after the reference's append\n");
                return 1;
            }
        }
        delete ref;
        delete page;
        QApplication::processEvents();
    }
    // Growth: the same open of a conversation holding a tenth of the messages, rounds
    // alternating with the full one (the page paints a screenful either way).
    std::vector<double> smallOpen, fullOpen;
    for (int round = 0; round < 11; ++round) {
        for (int side = 0; side < 2; ++side) {
            const bool small = (side + round) % 2 == 0;
            const QString id = small ? QStringLiteral("c2") : QStringLiteral("c1");
            t.start();
            auto* page = new ChatPage(app.container(), QJsonObject{{"id", id}, {"other_user_id", "u2"}}, &window);
            page->setGeometry(window.rect());
            page->show();
            page->repaint();
            (small ? smallOpen : fullOpen).push_back(double(t.nsecsElapsed()) / 1e6);
            auto* model = page->conversation()->model();
            const int expected = small ? kChatBenchMessages / 10 : kChatBenchMessages;
            if (!benchloop::waitUntil([&] { return model->size() == expected; }, 10000)) {
                std::fprintf(stderr, "conversation %s shows %d messages\n", qPrintable(id), model->size());
                return 1;
            }
            delete page;
            QApplication::processEvents();
        }
    }
    const double open = benchrows::median(openMs), ref = benchrows::median(openRef);
    const double append = benchrows::median(appendMs), aref = benchrows::median(appendRef);
    benchrows::row("Chat open, 5,000 stored messages to first paint", "< 50 ms",
                   benchrows::fmt("%.2f ms", open) + benchrows::fmt(" (list view of the texts %.2f ms)", ref),
                   benchrows::fmt("%.2f x", open / ref), open < 50.0);
    benchrows::info("  the first (cold) open", benchrows::fmt("%.2f ms", firstOpen) +
                        benchrows::fmt(" (list view %.2f ms)", firstRef),
                    benchrows::fmt("%.2f x", firstOpen / firstRef));
    benchrows::row("Chat message appended to 5,000 and painted", "< 1 ms",
                   benchrows::fmt("%.3f ms", append) + benchrows::fmt(" (list view row %.3f ms)", aref),
                   benchrows::fmt("%.2f x", append / aref), append < 1.0);
    benchrows::growth("Growth: chat open to first paint", "500 -> 5,000 stored messages",
                      benchrows::median(smallOpen), benchrows::median(fullOpen), 2);
    return 0;
}
