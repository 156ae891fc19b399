#pragma once

#include "workspaces/nutritionist/planner/nutritionist_planner.h"

#include <QPointer>
#include <QWidget>

class DragController;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The drag kind a catalogue entry carries: its PlannerFoodItem.
inline const QString kPlannerFoodDragKind = QStringLiteral("planner_food");

// One meal slot: heading, then a painted row per placed food (a tap removes it). While a
// food is dragged over it the card turns cyan and offers "+ aggiungi".
class NutritionistSlotCard : public QWidget {
    Q_OBJECT
public:
    NutritionistSlotCard(PlannerMealSlot slot, QList<PlannerAssignedFood> foods, QWidget* parent = nullptr);
    const PlannerMealSlot& slot() const { return m_slot; }
    void setHovering(bool on);
    bool isHovering() const { return m_hovering; }
    // The row under a point of the card, -1 outside the rows.
    int rowAt(const QPoint& p) const;
    QRect rowRect(int row) const;
    QSize sizeHint() const override;

signals:
    void rowTapped(int row);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(class QMouseEvent* e) override;

private:
    PlannerMealSlot m_slot;
    QList<PlannerAssignedFood> m_foods;
    bool m_hovering = false;
    qreal m_glow = 0; // 0 plain .. 1 highlighted, over 140 ms
    class QVariantAnimation* m_glowAnim = nullptr;
};

// The day of the plan being edited: header (days, meal count, copy), totals, slot cards.
class NutritionistDayView : public QWidget {
    Q_OBJECT
public:
    NutritionistDayView(NutritionistPlanner* planner, DragController* drag, QWidget* parent = nullptr);

    void rebuild();
    QList<NutritionistSlotCard*> slotCards() const { return m_cards; }
    NutritionistSlotCard* slotCard(const QString& key) const;
    QLabel* dayLabel() const { return m_day; }
    QLabel* dayNumberLabel() const { return m_dayNumber; }
    QLabel* totalsLabel() const { return m_totals; }
    QComboBox* mealsControl() const { return m_meals; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* previousButton() const { return m_prev; }
    QPushButton* nextButton() const { return m_next; }

    // The flows behind the buttons and the drops; each ends on the overlay's dialog.
    void askAmountFor(const QString& slot, const PlannerFoodItem& food);
    void copyDayToOthers();
    void confirmClearAllPlan();

private:
    QPointer<NutritionistPlanner> m_planner;
    QPointer<DragController> m_drag;
    QLabel* m_day;
    QLabel* m_dayNumber;
    QLabel* m_totals;
    QComboBox* m_meals;
    QPushButton* m_copy;
    QPushButton* m_prev;
    QPushButton* m_next;
    QVBoxLayout* m_slotColumn;
    QList<NutritionistSlotCard*> m_cards;
};
