/*
 * Walks the trainer's workouts page through the client column on the demo data, in one long test
 * whose steps build on each other. Drag events are sent by hand to the list's viewport, the drop
 * sends an assignment, and the refreshed card has to show it. Then the client modal, the metrics
 * sheet of each client, the split picker and the assign sheet are opened one after another. Each
 * sheet but the last is closed and waited for before the next opens, because the checks count on
 * an empty overlay host.
 */
#include "kit/app_overlay.h"
#include "support/demo_backend.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "support/window_shots.h"
#include "workspaces/trainer/workouts/client_drop_list.h"
#include "workspaces/trainer/workouts/client_metrics_sheet.h"
#include "workspaces/trainer/workouts/trainer_workouts_screen.h"
#include "workspaces/trainer/workouts/workouts_list_models.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The dialog has ended its entrance.
bool columnSettled(AppSheet* sheet)
{
    // The panel carries a graphics effect until its entrance ends. It is looked up again on each
    // poll, so a dialog whose panel does not exist yet counts as not settled.
    return waitUntil([sheet] {
        auto* panel = sheet->findChild<QWidget*>("sheetDialog");
        return panel && !panel->graphicsEffect();
    });
}

// Compares the exact name and returns the first match. Rows are looked up by name because a
// refresh fills the model again.
int columnRowOf(ClientColumnModel* m, const QString& name)
{
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->clientAt(r).name == name)
            return r;
    // No such client: callers check for -1 before they use the row as an index.
    return -1;
}

} // namespace

// marco.trainer on the shipped demo: every client's card, a split dropped on a client and shown
// on his card after the refresh, the client modal and the metrics sheet of each demo client.
TEST(ClientColumnDemoTest, TheDemoClientsTakeASplitAndShowTheirMetrics)
{
    // Declared before the app it is installed into, so it is destroyed after it.
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    const standin::DemoAccount* account = demo.accountNamed("marco.trainer");
    ASSERT_NE(account, nullptr);
    TestApp app;
    demo.install(app.backend());
    // The session has to be in place before the screen is built, since the screen loads the data
    // of the signed-in trainer.
    ASSERT_TRUE(app.restoreSessionOf(*account));
    QWidget window;
    window.resize(1440, 900);
    auto* screen = new TrainerWorkoutsScreen(app.container(), &window);
    screen->setGeometry(window.rect());
    // Created after the screen, so as a later sibling it is stacked above it and the sheets cover
    // the page.
    auto* host = new OverlayHost(&window);
    window.show();
    // The model is read right below, so the page must have left its loading state first.
    ASSERT_TRUE(waitUntil([&] { return screen->pages()->currentIndex() == TrainerWorkoutsScreen::contentPage; }));
    ClientDropList* column = screen->clientColumn();
    ClientColumnModel* m = column->model();
    ASSERT_EQ(m->rowCount(), 8);
    const int giulia = columnRowOf(m, "Giulia Rossi");
    ASSERT_GE(giulia, 0);
    // Only the start is compared; the expiry date after "scade" is left open.
    EXPECT_TRUE(m->data(m->index(giulia), ClientColumnModel::statusTextRole).toString().startsWith("Push Pull Legs · scade "));

    // A split dragged over Davide lights his card; dropped, it is his after the refresh.
    const int davide = columnRowOf(m, "Davide Colombo");
    ASSERT_GE(davide, 0);
    // Fixes the state before the drop, so the later "Full body" can only come from the assignment.
    EXPECT_EQ(m->data(m->index(davide), ClientColumnModel::statusTextRole).toString(), "Nessun programma");
    std::unique_ptr<QMimeData> data(PayloadListView::mimeFor(QJsonObject{{"type", "split"}, {"id", "sp-2"}, {"name", "Full body"}}));
    // visualRect is in viewport coordinates, which is why the events below go to the viewport and
    // not to the view.
    const QPoint at = column->view()->visualRect(m->index(davide)).center();
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(column->view()->viewport(), &enter);
    ASSERT_EQ(m->litRow(), davide);
    // The row is lit at once, but its highlight grows step by step; the picture is taken at full
    // strength.
    ASSERT_TRUE(waitUntil([&] { return m->litProgress() >= 1.0; }));
    testutil::shotWhenAsked(window, "TRAINER_WORKOUTS_SHOTS", "client_card_lit.png");
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(column->view()->viewport(), &drop);
    ASSERT_TRUE(waitUntil([&] { return host->currentSnackText() == "Full body assegnato a Davide Colombo"; }));
    // The notice can appear before the refresh has arrived, so the card is polled. The row is
    // searched anew each time and tested for -1, since the model may be between two fills.
    ASSERT_TRUE(waitUntil([&] {
        const int row = columnRowOf(m, "Davide Colombo");
        return row >= 0 && m->data(m->index(row), ClientColumnModel::statusTextRole).toString() == "Full body";
    }));

    AppSheet* modal = column->showClientModal(m->clientAt(columnRowOf(m, "Giulia Rossi")));
    ASSERT_TRUE(modal);
    ASSERT_TRUE(modal->content()->findChild<QWidget*>("clientBodyData"));
    ASSERT_TRUE(columnSettled(modal));
    testutil::shotWhenAsked(window, "TRAINER_WORKOUTS_SHOTS", "client_modal.png");
    modal->close();
    ASSERT_TRUE(waitUntil([&] { return host->sheets().isEmpty(); }));

    // Every demo client has the four metrics answers.
    for (int r = 0; r < m->rowCount(); ++r) {
        const TrainerClient client = m->clientAt(r);
        // Marks where this sheet's requests begin, so the loop below checks the status of those
        // and not of earlier ones.
        const int before = int(app.backend().requests().size());
        AppSheet* sheet = column->showMetricsModal(client);
        ASSERT_TRUE(sheet);
        auto* metrics = qobject_cast<ClientMetricsSheet*>(sheet->content());
        ASSERT_TRUE(waitUntil([&] { return !metrics->isLoading(); })) << client.id.toStdString();
        const QList<standin::RecordedRequest> all = app.backend().requests();
        for (qsizetype i = before; i < all.size(); ++i)
            EXPECT_EQ(all.at(i).answeredStatus, 200) << all.at(i).path.toStdString();
        // "--" is what the strength figure shows without a value, so each demo client must have
        // real strength data.
        EXPECT_NE(metrics->findChild<QLabel*>("quickStrength")->text(), "--") << client.id.toStdString();
        if (client.name == "Giulia Rossi") {
            ASSERT_TRUE(columnSettled(sheet));
            testutil::shotWhenAsked(window, "TRAINER_WORKOUTS_SHOTS", "client_metrics_wide.png");
        }
        sheet->close();
        // The sheet may leave the host some time after close; the next round must start with none.
        ASSERT_TRUE(waitUntil([&] { return host->sheets().isEmpty(); }));
    }

    // The split picker and the assign-workout sheet hold every split and every client.
    AppSheet* picker = column->showAssignSplitModal(m->clientAt(giulia));
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->content()->findChildren<QPushButton*>("splitPickerRow").size(), 3);
    // The panel slides up from below: in this 900 high window its top edge has to rise above 800
    // before the picture is taken.
    ASSERT_TRUE(waitUntil([&] { return picker->panelGeometry().top() < window.height() - 100; }));
    testutil::shotWhenAsked(window, "TRAINER_WORKOUTS_SHOTS", "client_split_picker.png");
    picker->close();
    ASSERT_TRUE(waitUntil([&] { return host->sheets().isEmpty(); }));
    AppSheet* assign = screen->showAssignModal(screen->desktopWorkouts()->itemAt(0));
    ASSERT_TRUE(assign);
    // One button per client, the same 8 as the rows counted at the start.
    EXPECT_EQ(assign->content()->findChildren<QPushButton*>("assignClientRow").size(), 8);
    testutil::shotWhenAsked(window, "TRAINER_WORKOUTS_SHOTS", "assign_workout_sheet.png");
    assign->close();
    ASSERT_TRUE(waitUntil([&] { return host->sheets().isEmpty(); }));

    // At 680 wide the metrics cards have to stack. No layout ties the screen to the window, so its
    // geometry is set again by hand.
    window.resize(680, 900);
    screen->setGeometry(window.rect());
    QCoreApplication::processEvents();
    AppSheet* narrow = column->showMetricsModal(m->clientAt(giulia));
    auto* metrics = qobject_cast<ClientMetricsSheet*>(narrow->content());
    ASSERT_TRUE(waitUntil([&] { return !metrics->isLoading(); }));
    EXPECT_FALSE(metrics->cardsSideBySide());
    ASSERT_TRUE(columnSettled(narrow));
    QCoreApplication::processEvents();
    testutil::shotWhenAsked(window, "TRAINER_WORKOUTS_SHOTS", "client_metrics_narrow.png");
}
