/*
 * Checks the two helpers that end a timer's or an animation's wait at once. Intervals and
 * durations are 60 seconds, so a pass can come only from the helper and not from time going by.
 */
#include "support/wait.h"

#include <QObject>
#include <QSequentialAnimationGroup>
#include <QTimer>
#include <QVariantAnimation>
#include <gtest/gtest.h>

TEST(WaitHelpers, FireNowRunsATimerOutAsItsIntervalWould)
{
    int single = 0;
    QTimer once;
    once.setSingleShot(true);
    QObject::connect(&once, &QTimer::timeout, [&] { ++single; });
    once.start(60000);
    ASSERT_TRUE(testutil::fireNow(&once));
    EXPECT_EQ(single, 1);
    EXPECT_FALSE(once.isActive());
    // Stopped, it has nothing left to fire.
    EXPECT_FALSE(testutil::fireNow(&once));
    EXPECT_EQ(single, 1);
    EXPECT_FALSE(testutil::fireNow(nullptr));

    int ticks = 0;
    QTimer repeating;
    QObject::connect(&repeating, &QTimer::timeout, [&] { ++ticks; });
    repeating.start(60000);
    // A repeating timer stays active after it fires, so a second call straight after succeeds as
    // well.
    ASSERT_TRUE(testutil::fireNow(&repeating));
    ASSERT_TRUE(testutil::fireNow(&repeating));
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(repeating.isActive());
    EXPECT_EQ(repeating.interval(), 60000);
}

TEST(WaitHelpers, FinishAnimationsEndsOnlyRunningOnesOfASetLength)
{
    QObject root;
    auto* child = new QObject(&root);
    auto animation = [](QObject* parent, int loops) {
        auto* a = new QVariantAnimation(parent);
        a->setDuration(60000);
        a->setStartValue(0.0);
        a->setEndValue(1.0);
        a->setLoopCount(loops);
        return a;
    };
    QVariantAnimation* entrance = animation(child, 1);   // found below a child too
    // Looped without end, it has a total duration of -1, which the helper's test for a length
    // above 0 leaves out.
    QVariantAnimation* spinner = animation(&root, -1);
    QVariantAnimation* idle = animation(&root, 1);
    auto* group = new QSequentialAnimationGroup(&root);
    QVariantAnimation* inGroup = animation(group, 1);
    group->addAnimation(inGroup);
    int finished = 0;
    QObject::connect(entrance, &QAbstractAnimation::finished, [&] { ++finished; });
    entrance->start();
    spinner->start();
    // This sets inGroup running too, yet the count below is 2, entrance and group, since members
    // of a group are skipped.
    group->start();

    // The group itself has a set length: it ends, and its member with it.
    EXPECT_EQ(testutil::finishAnimations(&root), 2);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(entrance->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(entrance->currentValue().toReal(), 1.0);
    EXPECT_EQ(group->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(spinner->state(), QAbstractAnimation::Running);
    EXPECT_EQ(idle->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(idle->currentTime(), 0);
    // Only the endless spinner still runs, so there is nothing left to end.
    EXPECT_EQ(testutil::finishAnimations(&root), 0);
}
