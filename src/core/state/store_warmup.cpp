/*
 * Loads the SQLite driver on a thread of its own by opening and querying an in-memory database
 * there. start() launches that thread once, join() waits for it, and driverReady() reports whether
 * the query succeeded. They share one record, whose mutex guards the flags and the thread handle.
 */
#include "core/state/store_warmup.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <mutex>
#include <thread>

namespace {

struct Warmup {
    std::mutex mutex;
    std::thread thread;
    bool started = false;
    bool ready = false;
    // A warm-up no store waited for ends before the process does.
    ~Warmup()
    {
        if (thread.joinable())
            thread.join();
    }
};

Warmup& warmup()
{
    static Warmup w;
    return w;
}

// On the warm-up's thread: its connection is made, used and removed there.
bool warmDriver()
{
    const QString name = QStringLiteral("corvanta-store-warmup");
    bool ok = false;
    {
        // The inner scope destroys the query and the handle first: removeDatabase expects no open
        // use of the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && q.next();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

namespace storewarmup {

void start()
{
    Warmup& w = warmup();
    std::lock_guard lock(w.mutex);
    if (w.started)
        return;
    w.started = true;
    w.thread = std::thread([&w] {
        const bool ok = warmDriver();
        std::lock_guard done(w.mutex);
        w.ready = ok;
    });
}

void join()
{
    Warmup& w = warmup();
    // The thread is moved out and joined with the mutex free, because the worker takes that mutex
    // to store its result and joining under it would deadlock.
    std::thread thread;
    {
        std::lock_guard lock(w.mutex);
        thread = std::move(w.thread);
    }
    if (thread.joinable())
        thread.join();
}

bool driverReady()
{
    Warmup& w = warmup();
    std::lock_guard lock(w.mutex);
    return w.ready;
}

} // namespace storewarmup
