/*
 * Checks how ProviderContainer creates, shares, resets and drops its entries, and whom it
 * notifies. Each test builds its own container; plain QObjects stand for screens, and destroying
 * one ends its watches. The counters and logs that the factories write to are declared before the
 * container, so they outlive it. Timing matters for notifiers: disposal happens during the call
 * that causes it, while the old object is deleted later through the event queue.
 */
#include "core/platform/provider_container.h"

#include "support/wait.h"

#include <QObject>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A notifier that counts its own disposals and tells them apart by serial.
class CountingNotifier : public Notifier {
public:
    CountingNotifier(int serial, std::vector<int>* disposed)
        : m_serial(serial)
        , m_disposed(disposed)
    {
    }
    int serial() const { return m_serial; }
    void poke() { Q_EMIT changed(); }

protected:
    void onDispose() override { m_disposed->push_back(m_serial); }

private:
    int m_serial;
    std::vector<int>* m_disposed;
};

// Takes v by value so that it lives in the coroutine frame, and finishes without suspending, so a
// provider built on it needs no waiting.
QCoro::Task<int> immediate(int v)
{
    co_return v;
}

} // namespace

TEST(ProviderStateTest, ASettableValueNotifiesItsWatchersAndInvalidationRestoresTheInitial)
{
    int initialCalls = 0;
    const StateProvider<int> tick{QStringLiteral("tick"), [&initialCalls](ProviderContainer&) {
                                      ++initialCalls;
                                      return 0;
                                  }};
    ProviderContainer c;
    QObject screen;
    std::vector<int> watched;
    std::vector<int> listened;
    c.watch<int>(tick, &screen, [&watched](const int& v) { watched.push_back(v); });
    c.listen<int>(tick, &screen, [&listened](const int& v) { listened.push_back(v); });
    EXPECT_EQ(watched, std::vector<int>{0});   // watch calls once now, listen does not
    EXPECT_TRUE(listened.empty());

    // Each get reads what the previous set stored: 0 becomes 1, then 2, and the listener hears
    // both steps.
    c.set(tick, c.get(tick) + 1);
    c.set(tick, c.get(tick) + 1);
    EXPECT_EQ(listened, (std::vector<int>{1, 2}));

    // Watched: reset in place, the watchers see the initial value again.
    c.invalidate(tick);
    EXPECT_EQ(c.get(tick), 0);
    EXPECT_EQ(listened.back(), 0);
    // One run for the first watch and one for the reset; the reads in between used the stored
    // value.
    EXPECT_EQ(initialCalls, 2);

    // Unwatched: dropped, and made again on the next read.
    const StateProvider<QString> gym{QStringLiteral("gym"),
                                     [](ProviderContainer&) { return QString(); }};
    c.set(gym, QStringLiteral("g1"));
    c.invalidate(gym);
    // Has to be asked before the next get, which would create the entry anew.
    EXPECT_FALSE(c.exists(gym.name));
    EXPECT_EQ(c.get(gym), QString());
}

TEST(ProviderStateTest, ABoundValueFollowsItsSource)
{
    QObject source;
    const StateProvider<QString> mirror{
        QStringLiteral("mirror"), [&source](ProviderContainer&) { return source.objectName(); },
        [&source](ProviderContainer&, ValueState<QString>& holder) {
            // The holder is the context object of the connection, so Qt cuts it when the holder is
            // destroyed and the captured reference is not used afterwards.
            QObject::connect(&source, &QObject::objectNameChanged, &holder,
                             [&holder](const QString& n) { holder.set(n); });
        }};
    // Set before the container exists, so "a" can only come from the initial function, while "b"
    // arrives later through the bound signal.
    source.setObjectName(QStringLiteral("a"));
    ProviderContainer c;
    EXPECT_EQ(c.get(mirror), QStringLiteral("a"));
    source.setObjectName(QStringLiteral("b"));
    EXPECT_EQ(c.get(mirror), QStringLiteral("b"));
}

TEST(ProviderStateTest, AnInvalidatedNotifierIsDisposedAndItsWatcherGetsTheSuccessor)
{
    std::vector<int> disposed;
    int made = 0;
    const NotifierProvider<CountingNotifier> p{
        QStringLiteral("feed"),
        [&](ProviderContainer&) { return new CountingNotifier(++made, &disposed); }};
    ProviderContainer c;
    QObject screen;
    std::vector<int> seen;
    c.watch<CountingNotifier>(p, &screen,
                              [&seen](CountingNotifier& n) { seen.push_back(n.serial()); });
    EXPECT_EQ(c.notifier(p), c.notifier(p));   // made once
    c.notifier(p)->poke();
    // One call from the watch itself and one from the poke, both with serial 1.
    EXPECT_EQ(seen, (std::vector<int>{1, 1}));

    QPointer<CountingNotifier> first = c.notifier(p);
    c.invalidate(p);
    EXPECT_EQ(disposed, std::vector<int>{1});
    // Disposed but not yet deleted, so reading through the pointer is still valid here.
    EXPECT_TRUE(first->isDisposed());
    EXPECT_EQ(c.notifier(p)->serial(), 2);
    EXPECT_EQ(seen.back(), 2);
    // No event loop runs in this test, so the pending deferred delete has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    // The old one is gone; only the successor notifies now.
    c.notifier(p)->poke();
    EXPECT_EQ(seen.back(), 2);
}

TEST(ProviderStateTest, AnAutoDisposedFamilyMemberIsDisposedWhenItsLastScreenCloses)
{
    std::vector<int> disposed;
    int made = 0;
    // The second function turns the argument into the text between the brackets of the member's
    // name, as in feeds(local).
    const NotifierFamily<CountingNotifier, QString> feeds{
        QStringLiteral("feeds"),
        [&](ProviderContainer&, QString) { return new CountingNotifier(++made, &disposed); },
        [](const QString& s) { return s; }, true};
    ProviderContainer c;
    auto localScreen = std::make_unique<QObject>();
    auto detail = std::make_unique<QObject>();
    QObject globalScreen;
    c.watch<CountingNotifier>(feeds(QStringLiteral("local")), localScreen.get(),
                              [](CountingNotifier&) {});
    c.watch<CountingNotifier>(feeds(QStringLiteral("local")), detail.get(),
                              [](CountingNotifier&) {});
    c.watch<CountingNotifier>(feeds(QStringLiteral("global")), &globalScreen,
                              [](CountingNotifier&) {});
    EXPECT_EQ(made, 2);
    localScreen.reset();
    EXPECT_TRUE(disposed.empty());   // the detail page still shows it
    detail.reset();
    EXPECT_EQ(disposed, std::vector<int>{1});
    EXPECT_FALSE(c.exists(QStringLiteral("feeds(local)")));

    // The family's name reaches every member; a watched one is replaced at once.
    c.invalidate(feeds.name);
    // Serial 1 was "local" and 2 was "global"; the replacement for "global" takes 3.
    EXPECT_EQ(disposed, (std::vector<int>{1, 2}));
    EXPECT_EQ(c.notifier(feeds(QStringLiteral("global")))->serial(), 3);
}

TEST(ProviderStateTest, AHoldKeepsAnUnwatchedAutoDisposedValueForItsTime)
{
    const AsyncProvider<int> showcase{QStringLiteral("showcase"),
                                      [](ProviderContainer&) { return immediate(5); }, true};
    ProviderContainer c;
    {
        // The inner scope destroys the screen, and with it the only watch, after the hold was
        // placed.
        QObject screen;
        c.watch<int>(showcase, &screen, [](const AsyncValue<int>&) {});
        c.keepAliveFor(showcase.name, 60);
    }
    EXPECT_TRUE(c.exists(showcase.name));   // held although nobody watches it
    EXPECT_TRUE(testutil::waitUntil([&] { return !c.exists(showcase.name); }, 2000));

    // A hold of an entry dropped meanwhile does not reach its successor.
    QObject screen;
    c.watch<int>(showcase, &screen, [](const AsyncValue<int>&) {});
    c.keepAliveFor(showcase.name, 30);
    c.invalidate(showcase);   // watched: reloads in place, same entry
    c.overrideWith(showcase, [](ProviderContainer&) { return immediate(6); });   // drops it
    QObject other;
    c.watch<int>(showcase, &other, [](const AsyncValue<int>&) {});
    // 6 shows that the value comes from the override and not from the provider's own function,
    // which gives 5.
    EXPECT_EQ(c.state(showcase)->value().value, 6);
}
