#include "core/config/app_settings.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/spotlight_scrim.h"
#include "support/wait.h"
#include "workspaces/owner/onboarding/onboarding_spotlight.h"
#include "workspaces/owner/onboarding/onboarding_tour.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testutil::waitUntil;

namespace {

// A window with its overlay layer, a page holding a scroll area over a tall column with the
// target button in it, and a running tour on the given steps.
struct SpotlightRig {
    QTemporaryDir dir;
    std::shared_ptr<AppSettings> settings = std::make_shared<AppSettings>(
        std::make_shared<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
    OnboardingTourController tour{settings};
    QWidget window;
    OverlayHost* host = nullptr;
    QWidget* page = nullptr;
    QScrollArea* scroll = nullptr;
    QPushButton* target = nullptr;
    int taps = 0;
    QStringList ctas, secondaries;

    explicit SpotlightRig(QSize size = QSize(400, 600))
    {
        testutil::run(tour.hydration());
        window.resize(size);
        auto* col = new QVBoxLayout(&window);
        col->setContentsMargins(0, 0, 0, 0);
        page = new QWidget(&window);
        col->addWidget(page);
        auto* pageCol = new QVBoxLayout(page);
        pageCol->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea(page);
        scroll->setFrameShape(QFrame::NoFrame);
        pageCol->addWidget(scroll);
        auto* content = new QWidget;
        content->setFixedSize(size.width(), 2000);
        target = new QPushButton(QStringLiteral("Obiettivo"), content);
        target->setGeometry(40, 100, 200, 60);
        QObject::connect(target, &QPushButton::clicked, [this] { ++taps; });
        scroll->setWidget(content);
        host = new OverlayHost(&window);
    }
    OnboardingSpotlight* make(OnboardingSpotlightOptions options)
    {
        if (!options.onCta)
            options.onCta = [this](const QString& id) { ctas << id; };
        auto* s = new OnboardingSpotlight(&tour, std::move(options), page);
        window.show();
        QApplication::processEvents();
        return s;
    }
    OnboardingSpotlight* make() { return make(withTarget(target)); }
    OnboardingSpotlightOptions withTarget(QWidget* w)
    {
        OnboardingSpotlightOptions o;
        o.targetKey = w;
        o.onSecondary = [this](const QString& id) { secondaries << id; };
        return o;
    }
    void run(const QStringList& all, const QStringList& done = {})
    {
        tour.syncSteps(all, done);
        testutil::run(tour.start());
    }
    // The rectangle of w in the window's coordinates.
    QRectF inWindow(QWidget* w) { return QRectF(QPointF(w->mapTo(&window, QPoint(0, 0))), QSizeF(w->size())); }
    // Whether what the window shows at p belongs to w.
    bool shownAt(QPoint p, QWidget* w)
    {
        for (QWidget* at = window.childAt(p); at; at = at->parentWidget())
            if (at == w)
                return true;
        return false;
    }
};

// The window grabbed to CORVANTA_SCREENSHOT_DIR when set.
void spotlightShoot(QWidget& window, const QString& name)
{
    const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QApplication::processEvents();
    QDir().mkpath(dir);
    window.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

bool spotlightHidden(OnboardingSpotlight* s) { return !s->isShowing() && !s->scrim()->isVisible() && !s->arrow()->isVisible(); }

} // namespace

TEST(OnboardingSpotlightPlacement, IsAPureFunctionOfTargetSizeAndInsets)
{
    struct Case {
        const char* name;
        QRectF target;
        QSizeF size;
        QMarginsF insets;
        OnboardingCardPlacement at;
    };
    const QList<Case> cases = {
        {"more than 260 below: below, arrow up", QRectF(10, 100, 100, 40), {1200, 800}, {}, {426, 156, 348, true}},
        {"exactly 260 below goes above", QRectF(10, 500, 100, 40), {1200, 800}, {}, {426, 260, 348, false}},
        {"261 below stays below", QRectF(10, 499, 100, 40), {1200, 800}, {}, {426, 555, 348, true}},
        {"a 300-wide window: 268 wide at 16", QRectF(200, 100, 60, 40), {300, 800}, {}, {16, 156, 268, true}},
        {"above, clamped to the top inset + 12", QRectF(10, 100, 100, 40), {400, 300}, {0, 30, 0, 0}, {26, 42, 348, false}},
        {"the bottom inset takes from the room below", QRectF(10, 460, 100, 40), {400, 800}, {0, 0, 0, 40},
         {26, 220, 348, false}},
        {"centred whatever the target's left", QRectF(350, 100, 40, 40), {400, 800}, {}, {26, 156, 348, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(onboardingCardPlacement(c.target, c.size, c.insets), c.at) << c.name;
}

TEST(OnboardingSpotlight, ShowsTheStepOverItsTargetAndLetsTapsThrough)
{
    SpotlightRig rig;
    OnboardingSpotlight* s = rig.make();
    EXPECT_TRUE(spotlightHidden(s)); // never welcomed
    EXPECT_FALSE(s->isTicking());
    rig.run({"gym_identity", "import_clients", "fiscal"}, {"gym_identity"});
    ASSERT_TRUE(s->isShowing());
    EXPECT_TRUE(s->isTicking());
    EXPECT_EQ(*s->measuredRect(), rig.inWindow(rig.target));
    EXPECT_EQ(s->scrim()->holes(), QList<QRectF>{rig.inWindow(rig.target)});
    EXPECT_EQ(s->titleText(), "Importa clienti");
    EXPECT_EQ(s->pillText(), "Passo 2 di 3");
    EXPECT_TRUE(s->doneText().isEmpty());
    EXPECT_TRUE(s->backButton()->isVisible()); // gym_identity lies before it
    EXPECT_EQ(s->mainButton()->text(), "Vai");
    EXPECT_EQ(s->secondaryButton()->text(), "Salta");
    EXPECT_TRUE(s->secondaryButton()->isEnabled());
    // Card 368 wide centred under the target, the arrow 24 in from its left, pointing up.
    EXPECT_EQ(s->card()->geometry().topLeft(), QPoint(26, 176));
    EXPECT_EQ(s->card()->width(), 348);
    EXPECT_EQ(s->arrow()->geometry().topLeft(), QPoint(50, 166));
    EXPECT_TRUE(s->arrow()->pointsUp());
    // A tap on the target through the scrim reaches it.
    QTest::mouseClick(rig.window.windowHandle(), Qt::LeftButton, {}, rig.target->mapTo(&rig.window, QPoint(100, 30)));
    EXPECT_EQ(rig.taps, 1);
    s->mainButton()->click();
    s->secondaryButton()->click();
    EXPECT_EQ(rig.ctas, QStringList{"import_clients"});
    EXPECT_EQ(rig.secondaries, QStringList{"import_clients"});
    // "Indietro" goes one step back and drops the first step's button.
    s->backButton()->click();
    ASSERT_TRUE(waitUntil([&] { return s->titleText() == "Nome e logo della palestra"; }));
    EXPECT_EQ(s->pillText(), "Passo 1 di 3");
    EXPECT_FALSE(s->backButton()->isVisible());
    EXPECT_FALSE(s->secondaryButton()->isVisible());
    // "Salta tour": gone at once, nothing measured any more.
    s->skipTourButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.tour.state().dismissed(); }));
    EXPECT_TRUE(spotlightHidden(s));
    EXPECT_FALSE(s->measuredRect().has_value());
    EXPECT_FALSE(s->isTicking());
}

TEST(OnboardingSpotlight, AnUnmountedSizelessOrUnknownStepShowsNothingNotEvenTheScrim)
{
    SpotlightRig rig;
    auto* late = new QWidget(rig.scroll->widget());
    late->setGeometry(40, 300, 0, 0);
    late->hide();
    OnboardingSpotlight* s = rig.make(rig.withTarget(late));
    rig.run({"plans", "fiscal"});
    EXPECT_TRUE(spotlightHidden(s)); // not shown
    late->show();
    s->onTick();
    EXPECT_TRUE(spotlightHidden(s)); // shown, no size yet
    late->resize(120, 40);
    ASSERT_TRUE(waitUntil([&] { return s->isShowing(); })); // the next frames find it
    EXPECT_EQ(*s->measuredRect(), rig.inWindow(late));
    // A step the catalogue does not know: nothing, whatever its target.
    rig.tour.syncSteps({"plans", "fiscal", "new_thing"}, {"plans", "fiscal"});
    EXPECT_EQ(rig.tour.state().stepId(), QStringLiteral("new_thing"));
    EXPECT_TRUE(spotlightHidden(s));
    // A per-step map without the current step: no target.
    rig.tour.syncSteps({"plans", "fiscal"}, {});
    testutil::run(rig.tour.start());
    ASSERT_TRUE(s->isShowing());
    s->setTargetKeys(QHash<QString, QPointer<QWidget>>{{QStringLiteral("fiscal"), rig.target}});
    EXPECT_TRUE(spotlightHidden(s));
}

TEST(OnboardingSpotlight, FollowsScrollingOutAndBackWithThePartlyVisibleTargetWhole)
{
    SpotlightRig rig;
    OnboardingSpotlight* s = rig.make();
    rig.run({"plans"});
    ASSERT_TRUE(s->isShowing());
    // Scrolled wholly out above the window: hidden at the next frame.
    rig.scroll->verticalScrollBar()->setValue(300);
    ASSERT_TRUE(waitUntil([&] { return !s->isShowing(); }));
    EXPECT_FALSE(s->scrim()->isVisible());
    // Back in part: highlighted with its whole rectangle, top above the window.
    rig.scroll->verticalScrollBar()->setValue(130);
    ASSERT_TRUE(waitUntil([&] { return s->isShowing(); }));
    EXPECT_EQ(*s->measuredRect(), QRectF(40, -30, 200, 60));
    // Exactly at the edge (bottom at 0) counts as out.
    rig.scroll->verticalScrollBar()->setValue(160);
    ASSERT_TRUE(waitUntil([&] { return !s->isShowing(); }));
}

TEST(OnboardingSpotlight, ADestroyedTargetHidesItAtTheNextFrame)
{
    SpotlightRig rig;
    auto* sheetBody = new QWidget;
    auto* col = new QVBoxLayout(sheetBody);
    auto* inSheet = new QPushButton(QStringLiteral("Nel foglio"), sheetBody);
    inSheet->setFixedSize(160, 40);
    col->addWidget(inSheet);
    col->addStretch(1);
    OnboardingSpotlight* s = rig.make(rig.withTarget(inSheet));
    rig.run({"fiscal"});
    EXPECT_TRUE(spotlightHidden(s)); // the sheet is not open yet
    QPointer<AppSheet> sheet = rig.host->openSheet(sheetBody, AppColors::surface, {});
    ASSERT_TRUE(waitUntil([&] { return s->isShowing(); }));
    EXPECT_EQ(*s->measuredRect(), rig.inWindow(inSheet));
    // Above the sheet: the card is what the window shows at its centre.
    EXPECT_TRUE(rig.shownAt(s->card()->geometry().center(), s->card()));
    spotlightShoot(rig.window, QStringLiteral("onboarding_spotlight_over_sheet"));
    // A tap on the target inside the sheet still reaches it.
    int taps = 0;
    QObject::connect(inSheet, &QPushButton::clicked, [&] { ++taps; });
    QTest::mouseClick(rig.window.windowHandle(), Qt::LeftButton, {}, inSheet->mapTo(&rig.window, QPoint(80, 20)));
    EXPECT_EQ(taps, 1);
    // The target goes while shown (its page popped): no dangling measure, hidden at the next frame.
    delete inSheet;
    ASSERT_TRUE(waitUntil([&] { return spotlightHidden(s); }));
    EXPECT_FALSE(s->measuredRect().has_value());
    // The sheet closes and goes: still nothing.
    sheet->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet);
    s->onTick();
    EXPECT_TRUE(spotlightHidden(s));
}

TEST(OnboardingSpotlight, ASheetOverItsPageHidesItAndItsSecondaryNeedsAHandler)
{
    SpotlightRig rig;
    OnboardingSpotlightOptions options = rig.withTarget(rig.target);
    options.onSecondary = nullptr;
    OnboardingSpotlight* s = rig.make(std::move(options));
    rig.run({"import_clients"});
    ASSERT_TRUE(s->isShowing());
    EXPECT_TRUE(s->secondaryButton()->isVisible());
    EXPECT_FALSE(s->secondaryButton()->isEnabled()); // a label without a handler
    // A page opened over the dashboard as a sheet covers the target: nothing shown over it.
    auto* body = new QWidget;
    body->setMinimumHeight(500);
    QPointer<AppSheet> sheet = rig.host->openSheet(body, AppColors::surface, {});
    ASSERT_TRUE(waitUntil([&] { return spotlightHidden(s); }));
    EXPECT_TRUE(rig.tour.state().isRunning());
    // Closed, the spotlight comes back on its target.
    sheet->close();
    ASSERT_TRUE(waitUntil([&] { return s->isShowing(); }));
    EXPECT_EQ(*s->measuredRect(), rig.inWindow(rig.target));
}

TEST(OnboardingSpotlight, AcknowledgeOnlyReadsCapitoWithoutASecondButton)
{
    SpotlightRig rig;
    OnboardingSpotlightOptions options = rig.withTarget(rig.target);
    options.acknowledgeOnly = true;
    OnboardingSpotlight* s = rig.make(std::move(options));
    rig.run({"import_clients"});
    ASSERT_TRUE(s->isShowing());
    EXPECT_EQ(s->mainButton()->text(), "Capito");
    EXPECT_FALSE(s->secondaryButton()->isVisible());
    s->mainButton()->click();
    EXPECT_EQ(rig.ctas, QStringList{"import_clients"});
}

TEST(OnboardingSpotlight, AStillTargetCostsNoRebuildNorRepaint)
{
    SpotlightRig rig;
    OnboardingSpotlight* s = rig.make();
    rig.run({"plans", "fiscal"});
    ASSERT_TRUE(s->isShowing());
    ASSERT_TRUE(waitUntil([&] { return s->scrim()->paints() > 0; }));
    QApplication::processEvents();
    const int rebuilds = s->rebuilds();
    const int paints = s->scrim()->paints();
    for (int i = 0; i < 600; ++i)
        s->onTick();
    QApplication::processEvents();
    EXPECT_EQ(s->rebuilds(), rebuilds);
    EXPECT_EQ(s->scrim()->paints(), paints);
    // A move is followed at once.
    rig.target->move(40, 140);
    s->onTick();
    EXPECT_EQ(s->rebuilds(), rebuilds + 1);
    EXPECT_EQ(s->measuredRect()->top(), 140);
}
