#pragma once

#include "workspaces/nutritionist/planner/nutritionist_planner.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class AppSheet;

// A dialog of the planner: the dark rounded panel with a primary-tinted border.
class PlannerDialogFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override;
};
// Opens content centred on the context's overlay, width at most maxWidth; nullptr (content
// deleted) when it has none.
AppSheet* openPlannerDialog(QWidget* context, QWidget* content, int maxWidth = 420);

// The amount of a dropped food: field and unit, a preview on every keystroke; "Aggiungi"
// gives the placed food only for a whole amount above 0 (else the dialog stays open).
class NutritionistAmountDialog : public QWidget {
    Q_OBJECT
public:
    NutritionistAmountDialog(PlannerFoodItem food, std::function<void(const PlannerAssignedFood&)> done,
                             QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QComboBox* unit() const { return m_unit; }
    QLabel* prompt() const { return m_prompt; }
    QLabel* preview() const { return m_preview; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void refresh();

    PlannerFoodItem m_food;
    std::function<void(const PlannerAssignedFood&)> m_done;
    QLineEdit* m_field;
    QComboBox* m_unit;
    QLabel* m_prompt;
    QLabel* m_preview;
    QPushButton* m_add;
    QPushButton* m_cancel;
};

// The days a day is copied to: every other weekday with a box, "Tutti" / "Deseleziona".
class NutritionistCopyDialog : public QWidget {
    Q_OBJECT
public:
    NutritionistCopyDialog(int sourceDay, std::function<void(const QList<int>&)> done, QWidget* parent = nullptr);
    QPushButton* allButton() const { return m_all; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* cancelButton() const { return m_cancel; }
    QCheckBox* dayBox(int day) const;
    QList<int> selectedDays() const;

private:
    void refresh();

    int m_source;
    std::function<void(const QList<int>&)> m_done;
    QList<QCheckBox*> m_boxes; // Monday to Sunday, nullptr for the source
    QPushButton* m_all;
    QPushButton* m_copy;
    QPushButton* m_cancel;
};

// Opens the dialogs on the context's overlay; nullptr when it has none.
NutritionistAmountDialog* openAmountDialog(QWidget* context, const PlannerFoodItem& food,
                                           std::function<void(const PlannerAssignedFood&)> done);
NutritionistCopyDialog* openCopyDialog(QWidget* context, int sourceDay, std::function<void(const QList<int>&)> done);
