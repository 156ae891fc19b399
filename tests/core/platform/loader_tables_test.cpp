// The relocation tables of the loaded objects are handed back once each, and what runs after
// still works (only read-only file pages go).
#include "core/platform/loader_tables.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Resident kilobytes of the mappings of this test's own executable file.
qint64 executableRssKb()
{
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    qint64 kb = 0;
    bool own = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 5 && f[0].contains('-'))   // a mapping's head line
            own = f.size() >= 6 && QString::fromLocal8Bit(f[5]) == exe;
        else if (own && f.size() >= 2 && f[0] == "Rss:")
            kb += f[1].toLongLong();
    }
    return kb;
}

TEST(LoaderTablesTest, HandsBackEachObjectsTablesOnceAndTheProcessGoesOn)
{
    const qint64 before = executableRssKb();
    const std::size_t released = loadertables::release();
    const qint64 after = executableRssKb();
    ASSERT_GT(released, 0u);
    ASSERT_GT(before, 0);
    EXPECT_LT(after, before);
    // Already handed back: nothing more until something new is loaded.
    EXPECT_EQ(loadertables::release(), 0u);

    // Virtual calls, signals and timers: the relocated data are untouched.
    QObject sender;
    int seen = 0;
    QObject::connect(&sender, &QObject::objectNameChanged, [&seen] { ++seen; });
    sender.setObjectName(QStringLiteral("a"));
    EXPECT_EQ(seen, 1);

    // A library loaded later has its tables handed back on the next call.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    if (maps.readAll().contains("libssl.so.3"))
        GTEST_SKIP() << "libssl.so.3 was loaded before this test";
    QLibrary ssl(QStringLiteral("ssl"), 3);
    if (!ssl.load())
        GTEST_SKIP() << "no libssl.so.3 to load: " << ssl.errorString().toStdString();
    EXPECT_GT(loadertables::release(), 0u);
    EXPECT_EQ(loadertables::release(), 0u);
    EXPECT_NE(ssl.resolve("OpenSSL_version"), nullptr);
}

} // namespace
