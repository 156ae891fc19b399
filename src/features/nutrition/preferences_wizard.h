#pragma once

#include "core/models/client_profile.h"
#include "features/nutrition/diet_host.h"
#include "features/nutrition/diet_wizard_parts.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>

class ProviderContainer;
class QComboBox;
class QSlider;

// The preferences wizard: tastes, meals a day, minutes of cooking, a recap and the save among
// the onboarding answers. Closes its sheet with true after a save.
class DietPreferencesWizard : public DietWizardShell {
    Q_OBJECT
public:
    static constexpr int kSteps = 4;
    static constexpr int kSnackMs = 4000;

    DietPreferencesWizard(ProviderContainer& container, DietHost host,
                          std::optional<ClientProfile> profile, QWidget* parent = nullptr);

    static const QStringList& tasteOptions();
    QStringList tastes() const { return m_tastes; }
    std::optional<int> mealsPerDay() const { return m_mealsPerDay; }
    double cookingMinutes() const { return m_cookingMinutes; }
    // The recap's text: "Nessuna preferenza" when nothing is chosen.
    QString tastesText() const;
    // What is stored: the chosen tastes, "" when nothing is chosen.
    QString tastesToSend() const;
    QString cookingMinutesLabel() const;
    QSlider* cookingSlider() const { return m_slider; }

protected:
    QString titleOf(int step) const override;
    bool canGoNext(int step) const override;
    QString lastStepLabel() const override;
    void updatePages() override;
    void save() override;

private:
    QWidget* buildTastes();
    QWidget* buildFrequency();
    QWidget* buildCookingTime();
    QWidget* buildRecap();
    void fillFrom(const ClientProfile& profile);
    QCoro::Task<> runSave();

    ProviderContainer& m_container;
    DietHost m_host;
    QStringList m_tastes; // in the order chosen, "Altro" included
    QLineEdit* m_otherTastes;
    std::optional<int> m_mealsPerDay;
    double m_cookingMinutes = 30;

    QWidget* m_otherBox = nullptr;
    QComboBox* m_meals = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_minutes = nullptr;
    QLabel* m_recapTastes = nullptr;
    QLabel* m_recapMeals = nullptr;
    QLabel* m_recapTime = nullptr;
};

// Opens the wizard over context in a diet sheet; true after a save, nothing when closed
// otherwise. With a profile its answers fill the steps.
QCoro::Task<std::optional<bool>> showDietPreferencesWizard(QWidget* context,
                                                           ProviderContainer& container,
                                                           DietHost host,
                                                           std::optional<ClientProfile> profile = {});
