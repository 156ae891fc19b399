/*
 * Keeps one process-wide list of declared reads in order of first declaration, searched by path or
 * by keep flag. Declaring locks exclusively, lookups share the lock and return copies. The copies
 * still point at the declared strings, which must outlive the table.
 */
#include "core/net/endpoint.h"

#include <QReadWriteLock>

#include <algorithm>

#include <vector>

namespace {

// Filled while the globals are made and by tests' fixtures; read from any thread after.
struct Table {
    QReadWriteLock lock;
    std::vector<Endpoint> entries;
};

// Built on first call, so globals in any source file can declare reads whatever their
// initialization order.
Table& table()
{
    static Table t;
    return t;
}

// The caller must already hold t.lock.
std::optional<Endpoint> findLocked(const Table& t, QStringView path)
{
    for (const Endpoint& e : t.entries)
        if (path == QLatin1String(e.path))
            return e;
    return std::nullopt;
}

} // namespace

namespace endpoints {

const Endpoint& declare(const Endpoint& e)
{
    Table& t = table();
    QWriteLocker locked(&t.lock);
    for (Endpoint& existing : t.entries) {
        if (QLatin1String(existing.path) == QLatin1String(e.path)) {
            // Overwriting in place keeps the entry's original position.
            existing = e;
            return e;
        }
    }
    t.entries.push_back(e);
    return e;
}

void declare(std::initializer_list<Endpoint> list)
{
    for (const Endpoint& e : list)
        declare(e);
}

std::optional<Endpoint> find(QStringView path)
{
    Table& t = table();
    QReadLocker locked(&t.lock);
    return findLocked(t, path);
}

std::optional<Endpoint> localListFor(QStringView path)
{
    Table& t = table();
    QReadLocker locked(&t.lock);
    if (auto own = findLocked(t, path); own && own->localList)
        return own;
    // The first declared match wins, not the longest. With base "/a", "/a/7" matches but "/ab"
    // does not; the size check keeps at() in range.
    for (const Endpoint& e : t.entries) {
        const QLatin1String base(e.path);
        if (e.localList && e.keeps(Endpoint::pages) && path.size() > base.size() &&
            path.startsWith(base) && path.at(base.size()) == QLatin1Char('/'))
            return e;
    }
    return std::nullopt;
}

QStringList pathsKept(Endpoint::Keep k)
{
    Table& t = table();
    QReadLocker locked(&t.lock);
    std::vector<Endpoint> kept;
    for (const Endpoint& e : t.entries)
        if (e.keeps(k))
            kept.push_back(e);
    // Stable, so equal refreshOrder values stay in declaration order.
    if (k == Endpoint::background)
        std::stable_sort(kept.begin(), kept.end(), [](const Endpoint& a, const Endpoint& b) {
            return a.refreshOrder < b.refreshOrder;
        });
    QStringList out;
    for (const Endpoint& e : kept)
        out << e.url();
    return out;
}

} // namespace endpoints
