/*
 * Exercises the overlay host on real, shown widgets: sheets that open as a bottom panel or a
 * centred dialog, snacks, and the page transitions. Each overlay test builds an Area and opens its
 * sheet either directly on the host, to look at geometry, or through showAppBottomSheet, whose
 * task yields the result once the sheet closes. User input is sent before that task is run to its
 * end. Entrances are animated, so final geometry is read only after the animations are finished or
 * a wait has seen them settle.
 */
#include "core/platform/page_transitions.h"
#include "kit/app_overlay.h"

#include "support/wait.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A window area with the overlay host, as the application view has it.
struct Area {
    // Owns the page and the host as their Qt parent, so both go with it.
    QWidget window;
    QWidget* page;
    OverlayHost* host;
    explicit Area(int width, int height = 700)
    {
        window.resize(width, height);
        page = new QWidget(&window);
        page->resize(width, height);
        // Created after the page on purpose: Qt stacks a later sibling on top, so the overlays
        // cover the page.
        host = new OverlayHost(&window);
        window.show();
    }
};

// The minimum size makes the content insist on its room, which lets a test ask for more than a
// panel may take. The label has no parent yet; the caller hands it to a sheet.
QWidget* body(int w, int h)
{
    auto* b = new QLabel(QStringLiteral("Contenuto"));
    b->setMinimumSize(w, h);
    return b;
}

} // namespace

TEST(AppOverlayTest, CentredOnDesktopFromSixHundredWide)
{
    struct Case {
        int width;
        bool center;
        bool dialog;
    };
    // 599 and 600 stand on either side of the dialog threshold. The 1280 pair shows that width
    // alone is not enough: without centerOnDesktop the sheet stays at the bottom.
    for (const Case& tc : {Case{599, true, false}, Case{600, true, true}, Case{1280, false, false},
                           Case{1280, true, true}}) {
        SCOPED_TRACE(tc.width);
        Area a(tc.width);
        SheetOptions o;
        o.centerOnDesktop = tc.center;
        // The content is larger than the panel may be in both directions, so the limits decide the
        // size. At 600 wide a dialog gets min(560, 520) = 520, at 1280 it gets 560; its height is
        // 595 of 700.
        AppSheet* sheet = a.host->openSheet(body(900, 2000), QColor(22, 22, 22), o);
        EXPECT_EQ(sheet->isDialog(), tc.dialog);
        // The entrance animates a dialog's panel: it is run to its end, then the panel rests.
        EXPECT_EQ(testutil::finishAnimations(sheet) > 0, tc.dialog);
        auto settled = [&] {
            const QRect p = sheet->panelGeometry();
            return tc.dialog ? p.width() == std::min(560, tc.width - 80) &&
                                   p.height() == int(700 * 0.85) &&
                                   p.left() * 2 + p.width() == tc.width
                             : p.bottom() == 699;
        };
        // The result of the wait is not checked here: the expectations below repeat each
        // condition, so a failure tells which measure was off.
        testutil::waitUntil(settled);
        const QRect panel = sheet->panelGeometry();
        if (tc.dialog) {
            EXPECT_EQ(panel.width(), std::min(560, tc.width - 80));   // desktopMaxWidth, inset 40
            EXPECT_EQ(panel.height(), int(700 * 0.85));    // at most 85% of the window
            EXPECT_EQ(panel.left() * 2 + panel.width(), tc.width);
        } else {
            // QRect::bottom() is the last row inside the rectangle, hence 699 for a window 700
            // high. The height limit is a whole-number division: 700 * 9 / 16 = 393.
            EXPECT_EQ(panel.bottom(), 699);                // a bottom sheet sits on the bottom
            EXPECT_LE(panel.height(), 700 * 9 / 16);
        }
    }
}

TEST(AppOverlayTest, ASheetEndsWithItsResultOrNothingWhenDismissed)
{
    Area a(1280);
    auto* content = new QPushButton(QStringLiteral("Scegli"));
    // The content finds the sheet around it through AppSheet::of, so it needs no pointer to the
    // sheet when it is built.
    QObject::connect(content, &QPushButton::clicked, content,
                     [content] { AppSheet::of(content)->close(QStringLiteral("scelto")); });
    // The sheet has to be open as soon as this call returns, because the click comes before the
    // task is run.
    auto chosen = showAppBottomSheet(a.page, content, QColor(22, 22, 22));
    QTest::mouseClick(content, Qt::LeftButton);
    EXPECT_EQ(testutil::run(std::move(chosen)).toString(), QStringLiteral("scelto"));

    auto dismissed = showAppBottomSheet(a.page, body(200, 100), QColor(22, 22, 22));
    // value(0) answers nullptr for an empty list, which the assertion below catches. The point
    // (10, 10) clicked next lies in the corner, away from the panel.
    AppSheet* sheet = a.host->sheets().value(0);
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));   // the barrier
    // An invalid QVariant is what tells a dismissal from a sheet closed with a result.
    EXPECT_FALSE(testutil::run(std::move(dismissed)).isValid());

    SheetOptions fixed;
    fixed.isDismissible = false;
    auto kept = showAppBottomSheet(a.page, body(200, 100), QColor(22, 22, 22), fixed);
    sheet = a.host->sheets().value(0);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(a.host->sheets().size(), 1);
    // isDismissible stops only the click on the barrier; closing from code still works and
    // delivers its value.
    sheet->close(7);
    EXPECT_EQ(testutil::run(std::move(kept)).toInt(), 7);
}

TEST(AppOverlayTest, ASheetOutlivingItsContentStillTakesRelayoutsAndResizes)
{
    Area a(1280);
    QWidget* content = body(200, 100);
    AppSheet* sheet = a.host->openSheet(content, QColor(22, 22, 22), SheetOptions{});
    const QRect before = sheet->panelGeometry();
    // Deletes the content behind the sheet's back. From here on the sheet must report no content,
    // and both a relayout and a window resize must leave the panel's geometry as it was.
    delete content;
    EXPECT_EQ(sheet->content(), nullptr);
    sheet->relayout();
    a.window.resize(900, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->panelGeometry(), before);
    sheet->close();
}

TEST(AppOverlayTest, ADialogWhoseContentGrowsDuringItsEntranceEndsAtTheNewSize)
{
    Area a(1280);
    SheetOptions o;
    o.centerOnDesktop = true;
    // Its size hint is a plain field, so the test can change the wanted size at a chosen moment.
    // Nothing announces the change: the explicit relayout() does.
    struct GrowingBody : QWidget {
        QSize hint{300, 120};
        QSize sizeHint() const override { return hint; }
    };
    auto* content = new GrowingBody;
    AppSheet* sheet = a.host->openSheet(content, QColor(22, 22, 22), o);
    ASSERT_TRUE(sheet->isDialog());
    // Mid-entrance, as a loaded content does: taller, and the sheet told so.
    content->hint = QSize(300, 400);
    sheet->relayout();
    // 400 is below the limit of 595, so the panel can take the full new height.
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->panelGeometry().height() == 400; }));
    // The entrance is over when it takes its fade away.
    auto* panel = sheet->findChild<QWidget*>(QStringLiteral("sheetDialog"));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(testutil::waitUntil([&] { return panel->graphicsEffect() == nullptr; }));
    // The height is checked again after the entrance, since its last step must not put back the
    // size it started with. The panel is centred too: (700 - 400) / 2 = 150 above it.
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->panelGeometry().height(), 400);
    EXPECT_EQ(sheet->panelGeometry().top() * 2 + 400, 700);
    sheet->close();
}

TEST(AppOverlayTest, TransitionsRunTheirCurves)
{
    // The dialog overshoots on its way in; the zoom grows from 0.92 without passing 1.
    qreal dialogMax = 0;
    qreal zoomMax = 0;
    // Samples the curves at 101 points, both ends included, because an overshoot lies somewhere
    // inside the run and not at its end.
    for (int i = 0; i <= 100; ++i) {
        dialogMax = std::max(dialogMax, transitions::scaleAt(PageTransition::dialog, i / 100.0));
        zoomMax = std::max(zoomMax, transitions::scaleAt(PageTransition::zoom, i / 100.0));
    }
    EXPECT_GT(dialogMax, 1.0);
    EXPECT_DOUBLE_EQ(transitions::scaleAt(PageTransition::zoom, 0), 0.92);
    EXPECT_DOUBLE_EQ(zoomMax, 1.0);
    EXPECT_EQ(transitions::durationMs(PageTransition::dialog), 250);
    EXPECT_EQ(transitions::durationMs(PageTransition::slideUp), 300);

    // A page sliding up starts a page height below and ends in place.
    QWidget parent;
    parent.resize(400, 300);
    auto* page = new QWidget(&parent);
    page->setGeometry(0, 0, 400, 300);
    parent.show();
    transitions::animateIn(page, PageTransition::slideUp);
    // The starting position is set by animateIn itself, before any event is processed. Otherwise
    // the page would show in place for a moment.
    EXPECT_EQ(page->y(), 300);
    ASSERT_TRUE(testutil::waitUntil([page] { return page->y() == 0; }, 2000));
}

TEST(AppOverlayTest, AnActionSnackRunsItsActionOnceAndALastingOneWaitsForItsCloseButton)
{
    Area area(800);
    int runs = 0;
    area.host->showSnackAction(QStringLiteral("Completa l'accesso"), QColor(Qt::black), QStringLiteral("Ricarica"),
                               [&runs] { ++runs; }, 8000);
    // The same timer is looked at again for the lasting snacks, so the host has to keep it between
    // snacks.
    auto* timer = area.host->findChild<QTimer*>(QStringLiteral("snackTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 8000);
    EXPECT_EQ(area.host->currentSnackText(), QStringLiteral("Completa l'accesso"));
    // A snack that goes away by itself has no close button.
    EXPECT_EQ(area.host->currentSnack()->findChild<QPushButton*>(QStringLiteral("snackDismiss")), nullptr);
    auto* action = area.host->currentSnack()->findChild<QPushButton*>(QStringLiteral("snackAction"));
    ASSERT_NE(action, nullptr);
    action->click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(area.host->currentSnack(), nullptr);

    // Lasting: no timer; the action hides it, and so does its close button.
    for (const char* closer : {"snackAction", "snackDismiss"}) {
        // A duration of 0 is what makes the snack last.
        area.host->showSnackAction(QStringLiteral("URL copiato."), QColor(Qt::black), QStringLiteral("Copia"),
                                   [&runs] { ++runs; }, 0);
        EXPECT_FALSE(timer->isActive()) << closer;
        QWidget* snack = area.host->currentSnack();
        ASSERT_NE(snack, nullptr);
        auto* button = snack->findChild<QPushButton*>(QString::fromLatin1(closer));
        ASSERT_NE(button, nullptr) << closer;
        button->click();
        EXPECT_EQ(area.host->currentSnack(), nullptr) << closer;
    }
    // One run from the timed snack and one from the lasting snack's action; the close button adds
    // none.
    EXPECT_EQ(runs, 2);
}
