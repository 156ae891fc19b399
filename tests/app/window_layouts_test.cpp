/*
 * Drives the app in a window of a set size, started as one account, and checks how pages lay
 * themselves out as that size changes. The first tests work at the edge between 1024 and 1025,
 * where narrow layouts give way to desktop ones; the later ones measure rows, cards and cut labels
 * in desktop windows. The usual order is start, go to a route, wait until the data shows, then
 * measure, since geometry read sooner may belong to an unfinished layout. ASSERT ends the test
 * before later lines use what it guards; EXPECT notes a failure and goes on.
 */
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "support/app_window.h"
#include "support/scoped_app_theme.h"
#include "support/wait.h"
#include "workspaces/client/booking_sheet.h"
#include "workspaces/client/booking_wizard.h"
#include "workspaces/front_desk/desk/client_table.h"
#include "workspaces/front_desk/documents/staff_documents_screen.h"
#include "workspaces/front_desk/members/staff_desktop_merged.h"
#include "workspaces/front_desk/settings/staff_settings_screen.h"
#include "workspaces/owner/crm/owner_crm_pipeline.h"
#include "workspaces/owner/crm/owner_crm_screen.h"
#include "workspaces/owner/dashboard/owner_dashboard_screen.h"
#include "workspaces/owner/facilities/owner_facilities_screen.h"
#include "workspaces/trainer/workouts/trainer_workouts_screen.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>

using testutil::AppWindow;
using testutil::waitUntil;

namespace {

// A widget of that name shown in the window now.
bool shownNamed(const AppWindow& w, const char* name)
{
    // Several widgets may carry the same name, so a hidden match does not end the search: one
    // visible widget is enough, and no match at all gives false.
    for (QWidget* x : w.window().findChildren<QWidget*>(QString::fromLatin1(name)))
        if (x->isVisible())
            return true;
    return false;
}

template <typename Page> Page* shownPage(const AppWindow& w)
{
    return w.shown<Page>();
}

// One page of a role that has a desktop layout: where it lives and how it tells which shows.
struct SwitchingPage {
    const char* route;
    // Both predicates are polled while the window lays itself out, so they look their widgets up
    // again on each call and keep no pointer between calls.
    std::function<bool(const AppWindow&)> desktop;
    // Kept apart from desktop because "not desktop" is a weaker check: where the narrow layout has
    // a widget of its own, that widget has to be visible too.
    std::function<bool(const AppWindow&)> narrow;
};

// The pages of one account share one window and are visited in the order listed, so each starts
// from the size the page before it left.
struct RoleLayouts {
    const char* account;
    std::vector<SwitchingPage> pages;
};

// The table tells a layout in one of three ways: by a named widget that only one layout shows, by
// the page's own flag, or by both. Where the narrow layout has no widget to look for, its
// predicate is that the desktop one is not shown.
std::vector<RoleLayouts> switchingPages()
{
    // Turns a widget name into a predicate. The inner lambda copies the pointer, not the text, so
    // name must outlive the table; the string literals passed here last as long as the program.
    const auto named = [](const char* name) {
        return [name](const AppWindow& w) { return shownNamed(w, name); };
    };
    return {
        {"marco.trainer",
         {{"/trainer", named("dashboardWide"), named("dashboardNarrow")},
          {"/trainer/workouts",
           [](const AppWindow& w) {
               // The null check comes first because the predicate may be polled before the page
               // shows. A missing page then makes both predicates false, so it cannot pass for the
               // narrow layout.
               auto* p = shownPage<TrainerWorkoutsScreen>(w);
               return p && p->isDesktop();
           },
           [](const AppWindow& w) {
               auto* p = shownPage<TrainerWorkoutsScreen>(w);
               return p && !p->isDesktop();
           }},
          {"/trainer/schedule", named("agendaWide"), named("agendaNarrow")},
          {"/trainer/profile", named("trainerSidebar"), named("trainerBottomNav")}}},
        {"laura.titolare",
         {{"/owner",
           [](const AppWindow& w) {
               auto* p = shownPage<OwnerDashboardScreen>(w);
               return p && p->isWideLayout();
           },
           [](const AppWindow& w) {
               auto* p = shownPage<OwnerDashboardScreen>(w);
               return p && !p->isWideLayout();
           }},
          {"/owner/crm", named("crmWideHeader"), named("crmNarrowHeader")},
          {"/owner/facilities", named("facilitiesWideTitle"), named("facilitiesNarrowTitle")},
          {"/owner/profile", named("ownerSidebar"),
           [](const AppWindow& w) { return !shownNamed(w, "ownerSidebar"); }}}},
        {"paolo.reception",
         {{"/staff/members", named("StaffDesktopMerged"),
           [](const AppWindow& w) { return !shownNamed(w, "StaffDesktopMerged"); }},
          {"/staff/documents",
           [](const AppWindow& w) {
               // The flag and the table header are checked together, so a page whose flag has
               // changed while its header has not yet followed counts as neither layout, and the
               // wait goes on.
               auto* p = shownPage<StaffDocumentsScreen>(w);
               return p && p->isDesktop() && shownNamed(w, "docsTableHeader");
           },
           [](const AppWindow& w) {
               auto* p = shownPage<StaffDocumentsScreen>(w);
               return p && !p->isDesktop() && !shownNamed(w, "docsTableHeader");
           }},
          {"/staff/settings",
           [](const AppWindow& w) {
               auto* p = shownPage<StaffSettingsScreen>(w);
               return p && p->isWideLayout();
           },
           [](const AppWindow& w) {
               auto* p = shownPage<StaffSettingsScreen>(w);
               return p && !p->isWideLayout();
           }}}},
        {"sara.nutrizionista",
         {{"/nutritionist", named("wideClientList"), named("narrowClientList")},
          {"/nutritionist/schedule", named("nutritionistSidebar"), named("nutritionistTopBar")}}},
        {"giulia.cliente",
         {{"/home", named("ClientDesktopSidebar"),
           [](const AppWindow& w) { return !shownNamed(w, "ClientDesktopSidebar"); }},
          {"/profile", named("ClientDesktopSidebar"),
           [](const AppWindow& w) { return !shownNamed(w, "ClientDesktopSidebar"); }}}},
    };
}

} // namespace

// Every page with a desktop layout switches where the window passes 1024, whatever the
// sidebar leaves it: a window 1025 wide shows the desktop layouts, 1024 the narrow ones.
TEST(WindowLayouts, EveryPageSwitchesWhereTheWindowPasses1024)
{
    for (const RoleLayouts& role : switchingPages()) {
        SCOPED_TRACE(role.account);
        // A new window for each role, so no session, route or size carries over from the role
        // before.
        AppWindow w(QSize(1025, 720));
        ASSERT_TRUE(w.startAs(role.account));
        for (const SwitchingPage& page : role.pages) {
            SCOPED_TRACE(page.route);
            ASSERT_TRUE(w.go(QString::fromLatin1(page.route)));
            // Needed although the window opened at 1025: from the second page on, the page before
            // has left it at 1280.
            w.resize(1025, 720);
            // Polled, since the new layout may come only after the resize has been handled. A
            // failure here is noted and the other widths are still tried.
            EXPECT_TRUE(waitUntil([&] { return page.desktop(w); }, 2000))
                << "1025 shows the desktop layout";
            // One pixel less than the width just checked, so the pair fixes the edge exactly: a
            // page that switched at 1000 or at 1100 would fail one of the two.
            w.resize(1024, 720);
            EXPECT_TRUE(waitUntil([&] { return page.narrow(w); }, 2000))
                << "1024 shows the narrow layout";
            // Back from narrow to desktop, which shows that the switch works in both directions
            // and not just on the way down.
            w.resize(1280, 720);
            EXPECT_TRUE(waitUntil([&] { return page.desktop(w); }, 2000))
                << "1280 shows the desktop layout";
        }
    }
}

// The trainer's settings, pushed over his profile, centre their column past 1024 of window.
TEST(WindowLayouts, TheTrainersSettingsCentreTheirColumnPast1024)
{
    AppWindow w(QSize(1025, 720));
    ASSERT_TRUE(w.startAs("marco.trainer"));
    ASSERT_TRUE(w.go(QStringLiteral("/trainer/profile")));
    ASSERT_TRUE(w.push(QStringLiteral("/trainer/profile/settings")));
    // Looked up once and read at all three widths, so the page has to keep this same widget while
    // it is resized.
    auto* content = w.find<QWidget>("settingsContent");
    ASSERT_NE(content, nullptr);
    // In this order the expected answer flips at each step (desktop, narrow, desktop), so a column
    // left over from the width before cannot satisfy the wait.
    for (const int width : {1025, 1024, 1280}) {
        SCOPED_TRACE(width);
        w.resize(width, 720);
        const bool desktop = width > 1024;
        // Compares two truths: past 1024 the maximum width must be 640, and at 1024 it must be
        // anything but 640. A plain check for 640 would say nothing about the narrow case.
        EXPECT_TRUE(waitUntil([&] { return (content->maximumWidth() == 640) == desktop; }, 2000));
    }
}

// The booking wizard is a centred dialog in a window wider than 1024, else a page.
TEST(WindowLayouts, TheBookingWizardIsADialogPast1024)
{
    AppWindow w(QSize(1025, 720));
    ASSERT_TRUE(w.startAs("giulia.cliente"));
    for (const int width : {1025, 1024}) {
        SCOPED_TRACE(width);
        // Resized before the wizard opens, so what is checked is the form it takes on opening, not
        // a change while it is open.
        w.resize(width, 720);
        // The call's result is not waited for here, because the wizard has to stay open while the
        // lines below inspect it and close it.
        fireAndForget(showBookAppointmentSheet(w.currentPage(), w.app().container()), "[Test]");
        // A QPointer turns null by itself when the host is deleted, which is how the end of this
        // round is noticed below.
        QPointer<BookingWizardHost> host;
        ASSERT_TRUE(waitUntil([&] { return (host = w.shown<BookingWizardHost>()) != nullptr; }));
        EXPECT_EQ(host->isWide(), width > 1024);
        // Emits the wizard's own signal in place of a click, so the test does not depend on where
        // a close button sits in either form.
        Q_EMIT host->wizard()->closeRequested();
        // The old host must be gone before the next width; otherwise the next round's search could
        // find it and read its form instead of the new one's.
        ASSERT_TRUE(waitUntil([&] { return host.isNull(); }));
    }
}

// At the narrowest desktop window the desk's client table shows each status and certificate
// whole; a name or an e-mail cut with an ellipsis shows in full as its tooltip.
TEST(WindowLayouts, TheDesksClientTableKeepsItsLabelsWholeAt1025)
{
    AppWindow w(QSize(1025, 720));
    ASSERT_TRUE(w.startAs("paolo.reception"));
    ASSERT_TRUE(w.go(QStringLiteral("/staff/members")));
    StaffDesktopMerged* desk = nullptr;
    // The predicate also stores the desk it found, so desk is set once the wait succeeds. It holds
    // out for rows, not just for a visible table, since an empty table would give nothing to
    // measure.
    ASSERT_TRUE(waitUntil([&] {
        desk = w.shown<StaffDesktopMerged>();
        return desk && desk->table() && desk->table()->isVisible() &&
               desk->table()->filtered()->rowCount() > 0;
    }));
    ASSERT_TRUE(w.settle());
    QListView* view = desk->table()->view();
    // The certificate's width is measured again here, apart from the delegate's own cutting, so a
    // label is checked against its box and not just against what the delegate reports.
    const QFontMetricsF certText(AppTheme::font(12, 600));
    int rows = 0;
    int cut = 0;
    for (int i = 0; i < view->model()->rowCount(); ++i) {
        const QModelIndex index = view->model()->index(i, 0);
        const QRect r = view->visualRect(index);
        // Rows run downwards, so the first one that starts below the viewport ends the loop; a row
        // partly visible at the bottom is still checked. An empty rectangle means the row has no
        // place in the view.
        if (r.isEmpty() || r.top() > view->viewport()->height())
            break;
        ++rows;
        // Gives the boxes and texts of the row for this rectangle without painting it; full is the
        // whole text and shown is what fits, so the two are equal when nothing was cut.
        const ClientTableDelegate::RowCells cells = ClientTableDelegate::cells(r, index);
        SCOPED_TRACE(cells.name.full.toStdString());
        EXPECT_EQ(cells.status.shown, cells.status.full);
        EXPECT_EQ(cells.cert.shown, cells.cert.full);
        // Two separate limits: the text must fit its own box, and its right end must also lie
        // within the viewport, since a wide enough box could itself run past the edge.
        EXPECT_LE(certText.horizontalAdvance(cells.cert.full), cells.cert.box.width());
        EXPECT_LE(cells.cert.box.left() + certText.horizontalAdvance(cells.cert.full),
                  view->viewport()->width());
        // The name keeps at least its share of what the name and the e-mail have.
        EXPECT_GE(cells.name.box.right() - r.left(),
                  (cells.email.box.right() - r.left()) * 4 / 9.0);
        // The name and the e-mail are the two cells allowed to be cut; status and certificate were
        // held to their full text above.
        for (const ClientTableDelegate::Cell* cell : {&cells.name, &cells.email}) {
            if (!cell->isCut())
                continue;
            ++cut;
            // 0x2026 is the single ellipsis character, not three full stops.
            EXPECT_TRUE(cell->shown.endsWith(QChar(0x2026))) << cell->shown.toStdString();
            // The cell boxes come from the row's rectangle and so are in viewport coordinates.
            // That is why the event goes to the viewport, with the same point mapped to the screen
            // as its global position.
            const QPoint at = cell->box.center().toPoint();
            QHelpEvent tip(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
            // Sending the event directly skips the hover delay, and the view handles it before
            // this call returns.
            QCoreApplication::sendEvent(view->viewport(), &tip);
            EXPECT_TRUE(waitUntil([&] { return QToolTip::text() == cell->full; }, 2000))
                << QToolTip::text().toStdString();
        }
    }
    // These two counts keep the loop from passing on nothing: at least four rows must have been
    // checked and at least one cell must have been cut.
    EXPECT_GT(rows, 3);
    EXPECT_GT(cut, 0);
    // The tooltip is shared by the whole application, so it is dismissed here and not left to the
    // next test.
    QToolTip::hideText();
}

// The owner's CRM at the narrowest desktop window: a stage's label cut with an ellipsis, in the
// ring chart's legend or on its card, shows in full as its tooltip.
TEST(WindowLayouts, TheCrmsCutStageLabelsShowWholeAsTooltipsAt1025)
{
    AppWindow w(QSize(1025, 720));
    ASSERT_TRUE(w.startAs("laura.titolare"));
    ASSERT_TRUE(w.go(QStringLiteral("/owner/crm")));
    // Sheets that are open over the page are closed first, and the wait that follows makes sure
    // they no longer lie over what is measured.
    for (AppSheet* s : w.sheets())
        s->close();
    ASSERT_TRUE(waitUntil([&] { return w.sheets().isEmpty(); }));
    // A total above zero shows that the chart has its data; before that its legend has no stages
    // to cut.
    ASSERT_TRUE(waitUntil([&] {
        auto* chart = w.shown<CrmRingChart>();
        return chart && chart->total() > 0;
    }));
    ASSERT_TRUE(w.settle());
    // The picture is thrown away. The call is here because it makes the visible widgets paint at
    // this size before their cut texts are read below.
    w.window().grab();
    // Holds charts and cards alike, because each answers the tooltip event for its own labels.
    // Hidden ones are left out.
    QList<QWidget*> painted;
    for (auto* chart : w.window().findChildren<CrmRingChart*>())
        if (chart->isVisible())
            painted << chart;
    for (auto* card : w.window().findChildren<CrmStageCard*>())
        if (card->isVisible())
            painted << card;
    ASSERT_FALSE(painted.isEmpty());
    int cut = 0;
    for (QWidget* widget : painted) {
        // The list holds just these two types, so a widget that is not a chart must be a card; a
        // third type added above would need its own branch here, or the second cast would give
        // null.
        const CutTextTips* tips = nullptr;
        if (auto* chart = qobject_cast<CrmRingChart*>(widget))
            tips = &chart->cutTexts();
        else
            tips = &qobject_cast<CrmStageCard*>(widget)->cutTexts();
        // Each entry pairs the place of a cut label, in the widget's own coordinates, with its
        // full text. Labels that fit have no entry and are not asked for a tooltip.
        for (const QPair<QRectF, QString>& entry : tips->cut()) {
            const QRectF rect = entry.first;
            const QString text = entry.second;
            ++cut;
            SCOPED_TRACE(text.toStdString());
            const QPoint at = rect.center().toPoint();
            QHelpEvent tip(QEvent::ToolTip, at, widget->mapToGlobal(at));
            QCoreApplication::sendEvent(widget, &tip);
            EXPECT_TRUE(waitUntil([&] { return QToolTip::text() == text; }, 2000))
                << QToolTip::text().toStdString();
            QToolTip::hideText();
        }
    }
    // At this width the legend cuts "In Abbandono" at least.
    EXPECT_GT(cut, 0);
}

// The client's workout cards fit the page at every desktop size, opened there or resized to it:
// no side scrolling, no card cut at the right edge (on both tabs).
TEST(WindowLayouts, TheClientsWorkoutCardsFitTheWindowWithoutSideScrolling)
{
    testutil::ScopedAppTheme theme;
    // The order matters: 1280 comes once at the start and once on the way down from 1920, and 1920
    // is reached both from 1280 and from 1025, so growing and shrinking are both covered.
    const QSize sizes[] = {QSize(1280, 720), QSize(1920, 1080), QSize(1280, 720), QSize(1025, 720),
                           QSize(1920, 1080)};
    // Two opening sizes, five later sizes and two tabs make 20 passes. For the window opened at
    // 1280 the first resize changes nothing, so that pass checks the layout as it was opened.
    for (const QSize opened : {QSize(1280, 720), QSize(1920, 1080)}) {
        AppWindow w(opened);
        ASSERT_TRUE(w.startAs("giulia.cliente"));
        ASSERT_TRUE(w.go(QStringLiteral("/workouts")));
        for (const QSize size : sizes) {
            const QString at = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            SCOPED_TRACE(QStringLiteral("opened at %1x%2, now %3")
                             .arg(opened.width())
                             .arg(opened.height())
                             .arg(at)
                             .toStdString());
            w.resize(size.width(), size.height());
            for (const char* tab : {"workoutsTab_0", "workoutsTab_1"}) {
                SCOPED_TRACE(tab);
                auto* button = w.find<QPushButton>(tab);
                ASSERT_NE(button, nullptr);
                button->click();
                // The last character picks the list: "workoutsTab_0" goes with "workoutsList" and
                // "workoutsTab_1" with "splitsList".
                const bool workouts = QByteArray(tab).endsWith('0');
                auto* list = w.find<QListView>(workouts ? "workoutsList" : "splitsList");
                ASSERT_NE(list, nullptr);
                ASSERT_TRUE(
                    waitUntil([&] { return list->isVisible() && list->model()->rowCount() > 0; }));
                if (workouts) {
                    // A search that leaves one card, then cleared: the list is laid out again
                    // while it shows no scroll bar, then it needs one.
                    auto* search = w.find<QLineEdit>("workoutsSearch");
                    ASSERT_NE(search, nullptr);
                    // The count before the search, so that the wait after clearing knows when the
                    // whole list is back.
                    const int all = list->model()->rowCount();
                    // Typed as key events, so the filter runs as it does for a user. The wait
                    // below needs the word to match exactly one of the client's workouts.
                    QTest::keyClicks(search, QStringLiteral("Core"));
                    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 1; }));
                    // Lets the list lay itself out with its single card before the search is
                    // cleared; without it the two changes could merge into one layout.
                    QCoreApplication::processEvents();
                    search->clear();
                    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == all; }));
                }
                QCoreApplication::processEvents();
                // Leaves a picture for a person to look at, such as
                // workouts_1280x720_workoutsTab_0.png. Nothing checks it, and a later pass with
                // the same size and tab writes over it.
                w.window().grab().save(QDir::temp().filePath(
                    QStringLiteral("workouts_%1_%2.png").arg(at, QLatin1String(tab))));
                // Looks at each visible scroll area in the window, not just the list, since a page
                // around the list could scroll sideways while the list itself fits.
                for (auto* area : w.window().findChildren<QAbstractScrollArea*>())
                    if (area->isVisible())
                        EXPECT_FALSE(area->horizontalScrollBar()->isVisible())
                            << area->objectName().toStdString() << " "
                            << area->metaObject()->className();
                const QRect viewport = list->viewport()->rect();
                // The cards are measured against the viewport below, so the viewport itself must
                // first lie inside the window; otherwise a card could fit its list and still be
                // cut by the window's edge.
                const QRect inWindow(list->viewport()->mapTo(&w.window(), QPoint(0, 0)),
                                     viewport.size());
                EXPECT_TRUE(w.window().rect().contains(inWindow));
                for (int row = 0; row < list->model()->rowCount(); ++row) {
                    // visualRect answers in viewport coordinates, so 0 is the left edge. right()
                    // is the last pixel inside: a viewport 800 wide gives 799, and a card may
                    // reach exactly that.
                    const QRect card = list->visualRect(list->model()->index(row, 0));
                    if (card.top() >= viewport.bottom())
                        break;
                    EXPECT_GE(card.left(), 0) << row;
                    EXPECT_LE(card.right(), viewport.right()) << row;
                }
            }
        }
    }
}

// The trainer's and the nutritionist's client cards follow the window as it is resized: no side
// scrolling, no card running past the list's right edge.
TEST(WindowLayouts, TheClientCardListsFollowTheWindowsWidth)
{
    testutil::ScopedAppTheme theme;
    for (const char* account : {"marco.trainer", "sara.nutrizionista"}) {
        SCOPED_TRACE(account);
        AppWindow w(QSize(1280, 720));
        ASSERT_TRUE(w.startAs(account));
        // The name may belong to the list itself or to a frame around it. When no list has the
        // name, the first list inside the frame is taken.
        auto* list = w.find<QListView>("wideClientList");
        if (!list)
            if (auto* frame = w.find<QWidget>("wideClientList"))
                list = frame->findChild<QListView*>();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(waitUntil([&] { return list->isVisible() && list->model()->rowCount() > 0; }));
        // Grows from the opening size, shrinks to the narrowest desktop window, then returns to
        // 1280, so a card that keeps its old width shows up as too narrow or too wide.
        for (const QSize size : {QSize(1920, 1080), QSize(1025, 720), QSize(1280, 720)}) {
            SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
            w.resize(size.width(), size.height());
            QCoreApplication::processEvents();
            EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
            const QRect viewport = list->viewport()->rect();
            const QRect first = list->visualRect(list->model()->index(0, 0));
            EXPECT_GE(first.left(), 0);
            EXPECT_LE(first.right(), viewport.right());
            // The lower bound catches cards that did not grow with the window. In a viewport 1000
            // wide, right() is 999, so the card must end between 975 and 999.
            EXPECT_GE(first.right(), viewport.right() - 24) << "the card does not fill the list";
        }
    }
}
