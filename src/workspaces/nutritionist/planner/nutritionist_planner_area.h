#pragma once

#include "workspaces/nutritionist/planner/nutritionist_planner.h"

#include <QWidget>

#include <optional>

class DragController;
class NutritionistCustomFoodForm;
class NutritionistDayView;
class NutritionistFoodCatalogue;
class ProviderContainer;
class QPushButton;

// The weekly food planner: header with "Svuota tutto", the catalogue column beside the day
// view of the plan being edited, and the custom food form. The planner's keys are read, for
// the signed-in account, before it shows.
class NutritionistPlannerArea : public QWidget {
    Q_OBJECT
public:
    // With no planner given the area opens its own.
    NutritionistPlannerArea(ProviderContainer& container, NutritionistPlanner* planner = nullptr, QWidget* parent = nullptr);
    // A planner whose keys are read for the signed-in account; its messages show as snackbars
    // on context's overlay.
    static NutritionistPlanner* openPlanner(ProviderContainer& container, QWidget* context);

    void setClient(const std::optional<QString>& clientId);
    NutritionistPlanner* planner() const { return m_planner; }
    NutritionistDayView* dayView() const { return m_day; }
    NutritionistFoodCatalogue* catalogue() const { return m_catalogue; }
    NutritionistCustomFoodForm* customFoodForm() const { return m_form; }
    DragController* drag() const { return m_drag; }
    QPushButton* clearButton() const { return m_clear; }

private:
    NutritionistPlanner* m_planner;
    DragController* m_drag;
    NutritionistDayView* m_day;
    NutritionistFoodCatalogue* m_catalogue;
    NutritionistCustomFoodForm* m_form;
    QPushButton* m_clear;
};
