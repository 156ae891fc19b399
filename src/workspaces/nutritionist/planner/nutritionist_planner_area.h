#pragma once

#include "workspaces/nutritionist/planner/nutritionist_planner.h"

#include <QWidget>

#include <optional>

class DragController;
class NutritionistDayView;
class ProviderContainer;
class QPushButton;

// The planner in the client panel: a strip of foods to drag (until the food catalogue takes
// its place), the day view of the selected client's draft and "Svuota tutto". The planner's
// keys are read, for the signed-in account, before it shows.
class NutritionistPlannerArea : public QWidget {
    Q_OBJECT
public:
    NutritionistPlannerArea(ProviderContainer& container, QWidget* parent = nullptr);

    void setClient(const std::optional<QString>& clientId);
    NutritionistPlanner* planner() const { return m_planner; }
    NutritionistDayView* dayView() const { return m_day; }
    DragController* drag() const { return m_drag; }
    QList<QWidget*> foodChips() const { return m_chips; }
    QPushButton* clearButton() const { return m_clear; }

    // The foods offered in the strip.
    static QList<PlannerFoodItem> stripFoods();

private:
    NutritionistPlanner* m_planner;
    DragController* m_drag;
    NutritionistDayView* m_day;
    QList<QWidget*> m_chips;
    QPushButton* m_clear;
};
