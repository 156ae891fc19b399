// One running program per user: a second start (corvanta_single_instance_helper, a separate
// process) hands its link to the running one and ends.
#include "core/platform/single_instance.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

using testutil::waitUntil;

// The helper program has to be built into the same folder as the test program.
QString helperPath()
{
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/corvanta_single_instance_helper");
}

// A socket name of this test alone, so that parallel runs never meet.
QString uniqueName()
{
    // Id128 gives 32 hex digits without braces or dashes. The first 12 are kept, so the name is
    // "corvanta-test-" plus 12 digits.
    return QStringLiteral("corvanta-test-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Owns one helper process. The destructor kills it if it still runs, so a failed assertion leaves
// no serving helper behind to hold the socket name.
struct Helper {
    QProcess process;

    void start(const QString& name, const QStringList& args)
    {
        // The name goes first and the mode after it, the order in which the helper reads its
        // arguments.
        process.start(helperPath(), QStringList{name} + args);
    }
    // Exit code once it ended by itself; -1 when it did not end in time.
    int exitCode(int timeoutMs = 5000)
    {
        if (!waitUntil([this] { return process.state() == QProcess::NotRunning; }, timeoutMs))
            return -1;
        // A crash gives -2. Neither negative value is among the helper's own codes, so a crash or
        // a timeout can't pass for 0 or 3.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }
    bool printed(const QByteArray& line, int timeoutMs = 5000)
    {
        // Each read returns only new bytes, so they are collected here: "rea" followed by "dy"
        // still makes "ready". Whatever a call has read is lost to the next one, so trigger the
        // next line only after the previous one was seen.
        QByteArray out;
        return waitUntil(
            [&] {
                out += process.readAllStandardOutput();
                return out.split('\n').contains(line);
            },
            timeoutMs);
    }
    ~Helper()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
};

} // namespace

TEST(SingleInstance, ASecondStartHandsItsLinkToTheRunningOneAndEnds)
{
    // Checked first, so a helper that was not built shows up as its missing path and not as a
    // wrong exit code.
    ASSERT_TRUE(QFileInfo::exists(helperPath())) << helperPath().toStdString();
    SingleInstance running(uniqueName());
    ASSERT_TRUE(running.becomePrimary());
    ASSERT_TRUE(running.isListening());
    QSignalSpy links(&running, &SingleInstance::linkReceived);
    QSignalSpy activations(&running, &SingleInstance::activationRequested);

    struct Case {
        const char* label;
        QStringList args;
        QStringList received;
    };
    const std::vector<Case> cases{
        {"a post link", {"corvanta://post/123"}, {"corvanta://post/123"}},
        {"a sign-in link with its query",
         {"corvanta://login?one_time=abc&verified=1"},
         {"corvanta://login?one_time=abc&verified=1"}},
        {"two links",
         {"corvanta://p/1", "https://app.corvanta.app/post/2"},
         {"corvanta://p/1", "https://app.corvanta.app/post/2"}},
        {"no link: only brought forward", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // One running instance serves all cases, so signals left from the case before would spoil
        // the counts.
        links.clear();
        activations.clear();
        Helper second;
        second.start(running.serverName(), QStringList{"start"} + c.args);
        // 0: handed over and ended (3 would mean it took over as the running program).
        EXPECT_EQ(second.exitCode(), 0);
        // The activation is waited for, not the links, because it comes in every case, even when
        // no link is sent. The links must have arrived by then, as they are compared right away.
        ASSERT_TRUE(waitUntil([&] { return activations.size() == 1; }));
        QStringList got;
        for (const QList<QVariant>& signal : links)
            got << signal.at(0).toString();
        EXPECT_EQ(got, c.received);
    }
}

TEST(SingleInstance, TheFirstStartListensAndALeftoverSocketDoesNotStopIt)
{
    const QString name = uniqueName();
    {
        Helper alone;
        // The helper returns 3 as soon as it holds the name and gives it up by ending, so the
        // serving helper below can take the same name.
        alone.start(name, {"start", "corvanta://post/1"});
        EXPECT_EQ(alone.exitCode(), 3); // nobody running: it is the program
    }

    // A running program that dies without closing its socket leaves the name behind.
    Helper crashed;
    crashed.start(name, {"serve"});
    // Without this wait the instance below could claim the name before the helper does, and
    // becomePrimary would return true.
    ASSERT_TRUE(crashed.printed("ready"));
    {
        SingleInstance second(name);
        EXPECT_FALSE(second.becomePrimary());
        EXPECT_TRUE(second.handOver({"corvanta://post/9"}));
        EXPECT_TRUE(crashed.printed("link corvanta://post/9"));
    }
    // A kill leaves the process no chance to run its destructors, so the socket is not closed in
    // an orderly way. Waiting for the end matters: while the helper lives, the name still has an
    // owner.
    crashed.process.kill();
    ASSERT_TRUE(crashed.process.waitForFinished(3000));

    SingleInstance next(name);
    // becomePrimary must tell a name with a living owner, refused above, from one whose owner is
    // dead.
    EXPECT_TRUE(next.becomePrimary());
    EXPECT_TRUE(next.isListening());
    QSignalSpy links(&next, &SingleInstance::linkReceived);
    Helper later;
    // Listening alone is not enough: a link from a new process must get through the reclaimed
    // name.
    later.start(name, {"start", "corvanta://post/10"});
    EXPECT_EQ(later.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return links.size() == 1; }));
    EXPECT_EQ(links.at(0).at(0).toString(), QStringLiteral("corvanta://post/10"));
}

TEST(SingleInstance, AnOversizedOrHalfMessageIsDroppedAndTheNextOneArrives)
{
    SingleInstance running(uniqueName());
    ASSERT_TRUE(running.becomePrimary());
    QSignalSpy links(&running, &SingleInstance::linkReceived);

    QLocalSocket flood;
    flood.connectToServer(running.serverName());
    ASSERT_TRUE(flood.waitForConnected(3000));
    // Ten bytes over the limit. The receiver is expected to drop the connection itself, which the
    // wait below sees as the unconnected state.
    flood.write(QByteArray(SingleInstance::kMaxMessageBytes + 10, 'x'));
    ASSERT_TRUE(waitUntil([&] { return flood.state() == QLocalSocket::UnconnectedState; }));

    QLocalSocket half;
    half.connectToServer(running.serverName());
    ASSERT_TRUE(half.waitForConnected(3000));
    half.write("corvanta://post/unfinished");
    // Bytes still pending are sent before the socket closes, so the receiver gets a link whose
    // message was never completed.
    half.disconnectFromServer();

    // The running instance sends to its own name here. Had either bad message been delivered, the
    // first link would be another one or the count would pass 1.
    ASSERT_TRUE(running.handOver({"corvanta://post/5\ncorvanta://post/6"}));
    ASSERT_TRUE(waitUntil([&] { return links.size() == 1; }));
    // The newline inside a link cannot split it into two.
    EXPECT_EQ(links.at(0).at(0).toString(), QStringLiteral("corvanta://post/5corvanta://post/6"));
    EXPECT_EQ(links.size(), 1);
}

TEST(SingleInstance, TheNameBelongsToTheUser)
{
    const QString name = SingleInstance::defaultServerName();
    EXPECT_TRUE(name.startsWith("corvanta-"));
    // Nine characters of prefix and 16 more, 25 in all.
    EXPECT_EQ(name.size(), QStringLiteral("corvanta-").size() + 16);
    EXPECT_EQ(name, SingleInstance::defaultServerName());
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", "/nonexistent/other-user");
    // The name follows HOME: it stays the same while HOME does and changes with it. HOME belongs
    // to the whole process, so it is put back for the tests that follow.
    EXPECT_NE(SingleInstance::defaultServerName(), name);
    qputenv("HOME", home);
}
