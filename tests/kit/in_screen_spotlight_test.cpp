/*
 * Drives a tour spotlight that scrolls to a widget, leaves a hole for it in a scrim and places a
 * card near it. One test gives the placement function plain numbers; the others build real
 * widgets, hand over a step and read back the holes, texts and card position. The spotlight
 * follows its target over time, so scrolling and measured rectangles are waited for on the event
 * loop, while the effects of setStep are read at once.
 */
#include "kit/in_screen_spotlight.h"
#include "kit/spotlight_scrim.h"
#include "support/wait.h"

#include <QApplication>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testutil::waitUntil;

namespace {

// A screen: a scroll area over a tall column with the main target far down and two more
// buttons, the spotlight over the whole screen.
struct InScreenRig {
    QWidget screen;
    QScrollArea* scroll = nullptr;
    QPushButton* main = nullptr;
    QPushButton* extra = nullptr;
    QPushButton* hiddenExtra = nullptr;
    // Counted by lambdas that capture this, so the rig has to outlive every step it hands out.
    int nexts = 0, skips = 0, taps = 0;

    explicit InScreenRig(QSize size = QSize(400, 600))
    {
        screen.resize(size);
        auto* col = new QVBoxLayout(&screen);
        col->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea(&screen);
        scroll->setFrameShape(QFrame::NoFrame);
        col->addWidget(scroll);
        auto* content = new QWidget;
        // At 3000 high the content leaves the target at 1500 out of a 600-high view, with enough
        // range below it for the scroll not to stop early.
        content->setFixedSize(size.width(), 3000);
        main = new QPushButton(QStringLiteral("Principale"), content);
        main->setGeometry(40, 1500, 200, 50);
        QObject::connect(main, &QPushButton::clicked, [this] { ++taps; });
        extra = new QPushButton(QStringLiteral("Altro"), content);
        extra->setGeometry(40, 1580, 120, 40);
        hiddenExtra = new QPushButton(QStringLiteral("Nascosto"), content);
        hiddenExtra->setGeometry(200, 1580, 120, 40);
        hiddenExtra->hide();
        scroll->setWidget(content);
        screen.show();
        QApplication::processEvents();
    }
    InScreenSpotlightStep step(int index, int count)
    {
        InScreenSpotlightStep s;
        s.stepIndex = index;
        s.stepCount = count;
        s.target = main;
        s.title = QStringLiteral("Pipeline");
        s.body = QStringLiteral("I tuoi clienti per fase.");
        s.onNext = [this] { ++nexts; };
        s.onSkip = [this] { ++skips; };
        return s;
    }
    // Maps at the moment of the call, so the result moves with the scroll bar and must be taken
    // anew after each scroll.
    QRectF inScreen(QWidget* w) { return QRectF(QPointF(w->mapTo(&screen, QPoint(0, 0))), QSizeF(w->size())); }
};

} // namespace

TEST(InScreenSpotlightPlacement, BelowAboveAndClamped)
{
    struct Case {
        const char* name;
        std::optional<QRectF> target;
        QSizeF size;
        InScreenCardPlacement at;
    };
    // Placements are left, top and width. The width is 348 at most and leaves 16 at both sides:
    // 300 - 32 = 268, and on 1200 the left is (1200 - 348) / 2 = 426. Below a target the top is
    // its bottom + 14, 100 + 40 + 14 = 154; above it, its top - 200, 560 - 200 = 360. The limits
    // come last: a bottom of 590 in 800 leaves 210 below and gives 604, cut to 800 - 220 = 580. In
    // a height of 200 that limit is -20, and the minimum of 16 wins.
    const QList<Case> cases = {
        {"no target: 40 % of the height", std::nullopt, {400, 800}, {26, 320, 348}},
        {"more than 200 below: below + 14", QRectF(10, 100, 100, 40), {400, 800}, {26, 154, 348}},
        {"exactly 200 below goes above", QRectF(10, 560, 100, 40), {400, 800}, {26, 360, 348}},
        {"the top clamped to 16", QRectF(10, 100, 100, 40), {400, 300}, {26, 16, 348}},
        {"the top clamped to H - 220", QRectF(10, 550, 100, 40), {400, 800}, {26, 580, 348}},
        {"H - 220 below 16: at 16", std::nullopt, {400, 200}, {26, 16, 348}},
        {"a 300-wide screen: 16 from both edges", std::nullopt, {300, 800}, {16, 320, 268}},
        {"wide: centred", QRectF(900, 100, 100, 40), {1200, 800}, {426, 154, 348}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inScreenCardPlacement(c.target, c.size), c.at) << c.name;
}

TEST(InScreenSpotlight, ScrollsItsTargetToThirtyPercentAndHighlightsIt)
{
    InScreenRig rig;
    InScreenSpotlightStep step = rig.step(0, 3);
    // One visible extra, one hidden and one null pointer, as for a widget already deleted; only
    // the first may give a hole.
    step.extras = {rig.extra, rig.hiddenExtra, QPointer<QWidget>()};
    // On the stack after rig, so it is destroyed before the screen it was built on.
    InScreenSpotlight spot(step, &rig.screen);
    // Out of view at first: the card at 40 %, no hole for the main target.
    ASSERT_TRUE(waitUntil([&] { return spot.scrollAnimation() != nullptr; }));
    auto* anim = qobject_cast<QPropertyAnimation*>(spot.scrollAnimation());
    ASSERT_TRUE(anim);
    EXPECT_EQ(anim->duration(), 250);
    EXPECT_EQ(anim->easingCurve().type(), QEasingCurve::OutCubic);
    ASSERT_TRUE(waitUntil([&] { return spot.scrollAnimation() == nullptr; }));
    // With a viewport 600 high this is 1500 - 0.3 * 550 = 1335, which puts 30 % of the free space
    // above the target. The height is read from the viewport because a horizontal scroll bar would
    // make it shorter than the screen.
    const int expected = int(1500 - 0.3 * (rig.scroll->viewport()->height() - 50));
    EXPECT_EQ(rig.scroll->verticalScrollBar()->value(), expected);
    // The frames after the scroll follow the target to where it stopped.
    ASSERT_TRUE(waitUntil([&] { return spot.mainRect() == rig.inScreen(rig.main); }));
    // The hidden and the gone extra leave no hole.
    EXPECT_EQ(spot.extraRects(), QList<QRectF>{rig.inScreen(rig.extra)});
    EXPECT_EQ(spot.scrim()->holes(), (QList<QRectF>{rig.inScreen(rig.main), rig.inScreen(rig.extra)}));
    EXPECT_EQ(spot.pillText(), "Passo 1 di 3");
    EXPECT_EQ(spot.nextButton()->text(), "Avanti");
    // A tap on the main target through the scrim reaches it; the buttons run their actions.
    QTest::mouseClick(rig.screen.windowHandle(), Qt::LeftButton, {}, rig.main->mapTo(&rig.screen, QPoint(100, 25)));
    // The click was sent to the window, not to the button, so Qt had to find the receiver under
    // the point; sent to the button itself it would pass even with the scrim blocking.
    EXPECT_EQ(rig.taps, 1);
    spot.nextButton()->click();
    spot.skipButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.nexts == 1 && rig.skips == 1; }));
    // Scrolled fully out: no hole, the card back at 40 %; a still target causes no repaint.
    rig.scroll->verticalScrollBar()->setValue(0);
    // At scroll value 0 the target at 1500 lies well below the viewport.
    ASSERT_TRUE(waitUntil([&] { return !spot.mainRect().has_value(); }));
    EXPECT_EQ(spot.card()->y(), int(0.4 * rig.screen.height()));
    QApplication::processEvents();
    // Paints still pending were delivered just before, so the count starts from rest. The events
    // are processed again after the ticks because update() only queues a paint, and without that
    // an unwanted one would go uncounted.
    const int paints = spot.scrim()->paints();
    for (int i = 0; i < 100; ++i)
        spot.onTick();
    QApplication::processEvents();
    EXPECT_EQ(spot.scrim()->paints(), paints);
}

TEST(InScreenSpotlight, LabelsTheMainButtonByStepAndCanAdvance)
{
    InScreenRig rig;
    struct Case {
        const char* name;
        int index, count;
        bool canAdvance;
        std::optional<QString> waiting;
        QString label, pill;
    };
    // The pill counts from one, so index 1 of 5 reads "Passo 2 di 5". "Fine" belongs to index
    // count - 1 and "Avanti" to the steps before it; a waiting label replaces either, but only
    // while canAdvance is false.
    const QList<Case> cases = {
        {"one-step tour", 0, 1, true, std::nullopt, "Fine", "Passo 1 di 1"},
        {"a middle step", 1, 5, true, std::nullopt, "Avanti", "Passo 2 di 5"},
        {"the last step", 4, 5, true, std::nullopt, "Fine", "Passo 5 di 5"},
        {"waiting with a label", 1, 5, false, "Tocca il pulsante", "Tocca il pulsante", "Passo 2 di 5"},
        {"waiting without a label", 1, 5, false, std::nullopt, "Avanti", "Passo 2 di 5"},
        {"waiting on the last step", 4, 5, false, std::nullopt, "Fine", "Passo 5 di 5"},
        {"a label shown only while waiting", 1, 5, true, "Tocca il pulsante", "Avanti", "Passo 2 di 5"},
    };
    InScreenSpotlight spot(rig.step(0, 1), &rig.screen);
    for (const Case& c : cases) {
        InScreenSpotlightStep s = rig.step(c.index, c.count);
        s.canAdvance = c.canAdvance;
        s.waitingLabel = c.waiting;
        spot.setStep(s);
        EXPECT_EQ(spot.nextButton()->text(), c.label) << c.name;
        EXPECT_EQ(spot.pillText(), c.pill) << c.name;
        EXPECT_EQ(spot.nextButton()->isEnabled(), c.canAdvance) << c.name;
        // The rig and the spotlight serve all cases and nexts keeps growing, so only the
        // difference counts.
        const int before = rig.nexts;
        QTest::mouseClick(spot.nextButton(), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(rig.nexts - before, c.canAdvance ? 1 : 0) << c.name;
    }
    EXPECT_EQ(spot.titleText(), "Pipeline");
    EXPECT_EQ(spot.bodyText(), "I tuoi clienti per fase.");
}

TEST(InScreenSpotlight, WithoutAScrollAreaOrATargetItStillMeasuresAndEndsWithTheScreensCall)
{
    QWidget screen;
    screen.resize(500, 700);
    auto* target = new QPushButton(QStringLiteral("Qui"), &screen);
    target->setGeometry(20, 600, 100, 40);
    screen.show();
    InScreenSpotlightStep step;
    step.target = target;
    step.stepCount = 2;
    // On the heap, because the test deletes it by hand while the screen still lives.
    auto* spot = new InScreenSpotlight(step, &screen);
    ASSERT_TRUE(waitUntil([&] { return spot->mainRect().has_value(); }));
    EXPECT_EQ(*spot->mainRect(), QRectF(20, 600, 100, 40));
    EXPECT_EQ(spot->scrollAnimation(), nullptr); // nothing to scroll
    // Exactly 60 below: the card above it, clamped to H - 220.
    EXPECT_EQ(spot->card()->y(), 400);
    // The next step has no target: the whole screen dimmed, the card at 40 %.
    step.target = nullptr;
    step.stepIndex = 1;
    spot->setStep(step);
    EXPECT_FALSE(spot->mainRect().has_value());
    EXPECT_TRUE(spot->scrim()->holes().isEmpty());
    EXPECT_EQ(spot->card()->y(), 280);
    // QPointer turns null when its object is destroyed, which shows that deleting the spotlight
    // takes its card and scrim along at once, without a turn of the event loop.
    QPointer<QWidget> card = spot->card();
    QPointer<SpotlightScrim> scrim = spot->scrim();
    delete spot;
    EXPECT_FALSE(card);
    EXPECT_FALSE(scrim);
}
