#pragma once

// The nutritionist's food planner in a window with its overlay, and a drag from a catalogue
// chip with plain mouse events. For the planner's tests.
#include "core/net/storage_service.h"
#include "core/theme/theme.h"
#include "core/state/core_providers.h"
#include "kit/app_overlay.h"
#include "kit/drag_controller.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/widget_lookup.h"
#include "support/window_shots.h"
#include "workspaces/nutritionist/planner/nutritionist_day_view.h"
#include "workspaces/nutritionist/planner/nutritionist_food_catalogue.h"
#include "workspaces/nutritionist/planner/nutritionist_food_panel.h"
#include "workspaces/nutritionist/planner/nutritionist_planner_area.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

namespace testutil {

// The app's dark palette and style sheet while it lives (for pictures), the previous ones after.
struct ThemedPictures {
    QPalette palette = QApplication::palette();
    QString style = qApp->styleSheet();
    ThemedPictures()
    {
        QApplication::setPalette(AppTheme::palette());
        qApp->setStyleSheet(AppTheme::styleSheet());
    }
    ~ThemedPictures()
    {
        qApp->setStyleSheet(style);
        QApplication::setPalette(palette);
    }
};

struct PlannerScene {
    TestApp app;
    QWidget window;
    OverlayHost* overlay;
    NutritionistPlannerArea* area;

    explicit PlannerScene(const std::optional<QString>& client = QStringLiteral("42"), bool withArea = true)
    {
        app.container().read(storageServiceProvider)->setCacheOwnerId(QStringLiteral("u-1"));
        window.resize(1000, 1400);
        window.setAutoFillBackground(true);
        area = withArea ? makeArea() : nullptr;
        overlay = new OverlayHost(&window);
        window.show();
        if (area)
            showClient(client);
    }
    ~PlannerScene()
    {
        for (AppSheet* s : overlay->sheets())
            s->close();
        QCoreApplication::processEvents();
    }
    NutritionistPlannerArea* makeArea()
    {
        auto* a = new NutritionistPlannerArea(app.container(), nullptr, &window);
        a->setGeometry(0, 0, 1000, 1400);
        a->show();
        return a;
    }
    void showClient(const std::optional<QString>& client)
    {
        area->setClient(client);
        // The new slot cards show once the layout has run.
        EXPECT_TRUE(waitUntil([this] { return day().slotCard("pranzo") && day().slotCard("pranzo")->isVisible(); }));
    }
    NutritionistPlanner& planner() { return *area->planner(); }
    NutritionistDayView& day() { return *area->dayView(); }
    NutritionistFoodCatalogue& catalogue() { return *area->catalogue(); }
    QWidget* listViewport() { return catalogue().list()->viewport(); }
    static PlannerFoodItem food(const QString& id)
    {
        for (const PlannerFoodItem& f : plannercatalogue::builtInFoods())
            if (f.id == id)
                return f;
        ADD_FAILURE() << "no built-in food " << id.toStdString();
        return {};
    }
    // Presses on the food's chip and moves onto a point of target; releases there unless told.
    void dragFood(const QString& id, QWidget* target, QPoint at, bool release = true)
    {
        const QRect chip = catalogue().list()->chipRect(id);
        ASSERT_FALSE(chip.isEmpty()) << "chip not listed: " << id.toStdString();
        QWidget* source = listViewport();
        QTest::mousePress(source, Qt::LeftButton, {}, chip.topLeft() + QPoint(20, 10));
        const QPoint p = source->mapFromGlobal(target->mapToGlobal(at));
        QTest::mouseMove(source, p - QPoint(10, 10));
        QTest::mouseMove(source, p);
        if (release)
            QTest::mouseRelease(source, Qt::LeftButton, {}, p);
    }
    // A picture of the window once its sheets are laid out and what was deleted is gone.
    void shot(const char* name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(waitUntil([&] {
            for (AppSheet* s : overlay->sheets())
                if (!s->content()->isVisible() ||
                    s->panelGeometry().height() < std::min(s->content()->sizeHint().height(), int(s->height() * 0.85)))
                    return false;
            return true;
        }));
        shotWhenAsked(window, "PLANNER_SHOTS", name);
    }
    // Clicks a button of a dialog once its sheet has laid it out.
    static void click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        // Inside a sheet, a press outside its laid-out panel would dismiss it.
        ASSERT_TRUE(waitUntil([&] {
            if (!button->isVisible() || button->rect().isEmpty())
                return false;
            AppSheet* sheet = AppSheet::of(button);
            return !sheet || sheet->panelGeometry().contains(sheet->mapFromGlobal(button->mapToGlobal(button->rect().center())));
        })) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    void release(QWidget* target, QPoint at)
    {
        QWidget* source = listViewport();
        QTest::mouseRelease(source, Qt::LeftButton, {}, source->mapFromGlobal(target->mapToGlobal(at)));
    }
};

} // namespace testutil
