#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <optional>

// A backend read, declared once beside the code that reads it: its path and how its answers
// are kept. The response cache, the background refresh and the local store ask the table of
// declared reads what to keep; no list of paths is written anywhere else.
struct Endpoint {
    enum Keep : unsigned {
        memory = 0,            // kept in memory for the run only
        stored = 1u << 0,      // the last good answer is kept on disk
        incremental = 1u << 1, // the answer's time is kept: the next read asks for changes since
        background = 1u << 2,  // refreshed by the background task while the window is closed
        pages = 1u << 3,       // the paths below it share its local list
    };
    const char* path = "";
    unsigned keep = memory;
    // The local store's list its entries are copied into, and the field of a map answer that
    // holds them (none: the answer is the list itself).
    const char* localList = nullptr;
    const char* listField = nullptr;
    // Where the background refresh fetches it among the others: lower first.
    int refreshOrder = 0;

    QString url() const { return QString::fromLatin1(path); }
    bool keeps(Keep k) const { return (keep & k) != 0; }
};

namespace endpoints {

// Adds the read to the table; declaring a path again replaces its entry. Returns e, so that a
// global can be declared where it is defined.
const Endpoint& declare(const Endpoint& e);
void declare(std::initializer_list<Endpoint> list);
std::optional<Endpoint> find(QStringView path);
// The declared read whose local list holds the answers of path: its own, or a "pages" read
// above it.
std::optional<Endpoint> localListFor(QStringView path);
// The paths kept that way, in the order they were first declared; the background ones in
// their refresh order.
QStringList pathsKept(Endpoint::Keep k);

} // namespace endpoints
