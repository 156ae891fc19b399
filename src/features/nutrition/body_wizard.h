#pragma once

#include "core/models/client_profile.h"
#include "features/nutrition/body_plan.h"
#include "features/nutrition/diet_host.h"
#include "features/nutrition/diet_wizard_parts.h"

#include <QCoroTask>
#include <QMap>
#include <QStringList>

#include <array>

#include <optional>

class ProviderContainer;
class QButtonGroup;
class QComboBox;
class WeightGoalChart;

// The body and goal wizard: six steps of answers, the daily targets computed from them, and
// the save of answers, goal weight and targets. Closes its sheet with true after a save.
class DietOnboardingWizard : public DietWizardShell {
    Q_OBJECT
public:
    static constexpr int kSteps = 6;
    static constexpr int kSnackMs = 4000;
    static constexpr int kTargetsSnackMs = 5000;

    DietOnboardingWizard(ProviderContainer& container, DietHost host,
                         std::optional<ClientProfile> profile, QWidget* parent = nullptr);

    bool isEdit() const { return m_profile.has_value(); }
    // The answers as they stand and what they give.
    BodyAnswers answers() const;
    BodyTargets targets() const;
    std::optional<QString> goal() const;
    QString allergiesText() const;
    std::optional<int> birthYear() const { return m_birthYear; }
    // The birth date sent: the stored one while its year is kept, else the year's first day.
    std::optional<QString> dateOfBirthToSend() const;

    static QString goalLabel(const std::optional<QString>& goal);
    static QColor goalColour(const std::optional<QString>& goal);
    static const QStringList& allergens();

protected:
    QString titleOf(int step) const override;
    bool canGoNext(int step) const override;
    QString lastStepLabel() const override;
    void updatePages() override;
    void stepShown(int step) override;
    void save() override;

private:
    QWidget* buildSexAge();
    QWidget* buildBody();
    QWidget* buildActivity();
    QWidget* buildGoal();
    QWidget* buildAllergies();
    QWidget* buildSummary();
    void fillFrom(const ClientProfile& profile);
    QButtonGroup* radioSection(QWidget* page, class QVBoxLayout* column, const QString& title,
                               const QString& prefix,
                               const QList<std::array<QString, 3>>& options,
                               std::optional<QString>* target);
    QCoro::Task<> runSave();
    double weight() const;
    double height() const;
    double goalWeight() const;
    int age() const;
    QString activityLabel() const;

    ProviderContainer& m_container;
    DietHost m_host;
    std::optional<ClientProfile> m_profile;

    std::optional<QString> m_sex;
    std::optional<int> m_birthYear;
    QLineEdit* m_weight;
    QLineEdit* m_height;
    QLineEdit* m_goalWeight;
    std::optional<QString> m_activity;
    std::optional<QString> m_trainingType;
    std::optional<int> m_sessionMinutes;
    std::optional<QString> m_experience;
    std::optional<QString> m_steps;
    std::optional<QString> m_occupation;
    QStringList m_allergies; // in the order chosen, "Altro" included
    QLineEdit* m_otherAllergies;

    QComboBox* m_year = nullptr;
    QLabel* m_ageLine = nullptr;
    QLabel* m_currentTile = nullptr;
    QLabel* m_goalTile = nullptr;
    WeightGoalChart* m_chart = nullptr;
    QLabel* m_goalHint = nullptr;
    QLabel* m_goalBanner = nullptr;
    QWidget* m_goalBannerBox = nullptr;
    QLabel* m_goalFlag = nullptr;
    QWidget* m_otherBox = nullptr;
    QLabel* m_allergyInfo = nullptr;
    QLabel* m_kcal = nullptr;
    QLabel* m_basis = nullptr;
    QLabel* m_protein = nullptr;
    QLabel* m_carbs = nullptr;
    QLabel* m_fat = nullptr;
    QMap<QString, QLabel*> m_recap;
    QList<WizardOption*> m_allergyChips;
};

// Opens the wizard over context in a diet sheet; true after a save, nothing when closed
// otherwise. With a profile its answers fill the steps (edit mode).
QCoro::Task<std::optional<bool>> showDietBodyWizard(QWidget* context, ProviderContainer& container,
                                                    DietHost host,
                                                    std::optional<ClientProfile> profile = {});
