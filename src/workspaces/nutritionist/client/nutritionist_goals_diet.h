#pragma once

#include "workspaces/nutritionist/planner/nutritionist_planner_records.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

class BusyButton;
class NutritionistDashboardScreen;
class NutritionistPlanner;
class NutritionistPlannerArea;
class QLabel;
class QLineEdit;
class QPushButton;

// "Obiettivi & Dieta" of the selected client: the weight goal, the four daily targets, the
// planner on his draft, and the card that sends the draft as his diet, removes it or makes its
// PDF. A commit or removal takes client, name and draft when it starts: a later selection or
// edit changes nothing of what is sent.
class NutritionistGoalsDiet : public QWidget {
    Q_OBJECT
public:
    static inline const QString kGoalInvalid = QStringLiteral("Obiettivo non valido");

    explicit NutritionistGoalsDiet(NutritionistDashboardScreen* dashboard, QWidget* parent = nullptr);

    // A detail loaded: the goal line and the five fields from it.
    void setDetail(const QJsonObject& detail);
    // The card again after the draft or the committed set changed.
    void refreshCta();

    QLabel* goalLabel() const { return m_goalLabel; }
    QLineEdit* goalField() const { return m_goalField; }
    BusyButton* goalButton() const { return m_goalButton; }
    QLineEdit* targetField(int i) const { return m_targets[i]; }
    NutritionistPlannerArea* plannerArea() const { return m_area; }
    QLabel* ctaTitle() const { return m_ctaTitle; }
    QLabel* ctaText() const { return m_ctaText; }
    QPushButton* pdfButton() const { return m_pdf; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* assignButton() const { return m_assign; }
    bool isCommitting() const { return m_committing; }

    QCoro::Task<> setWeightGoal();
    QCoro::Task<> commitClientDiet();
    QCoro::Task<> removeClientDiet();
    QCoro::Task<> exportClientDietPdf();

private:
    NutritionistPlanner* planner() const;
    std::optional<QString> clientId() const;
    void setCommitting(bool on);

    QPointer<NutritionistDashboardScreen> m_dashboard;
    QJsonObject m_detail;
    QLabel* m_goalLabel;
    QLineEdit* m_goalField;
    BusyButton* m_goalButton;
    QLineEdit* m_targets[4];
    NutritionistPlannerArea* m_area = nullptr;
    QLabel* m_ctaTitle;
    QLabel* m_ctaText;
    QPushButton* m_pdf;
    QPushButton* m_remove;
    QPushButton* m_assign;
    QWidget* m_spinner;
    bool m_committing = false;
};
