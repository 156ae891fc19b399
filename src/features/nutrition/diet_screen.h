#pragma once

#include "core/models/client_profile.h"
#include "core/platform/provider_container.h"
#include "features/nutrition/diet_host.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class CreateDietCTA;
class DietHeroCard;
class MealPlanContainer;
class PersonalizedDietCTA;
class PullRefreshArea;
class QStackedWidget;

// The client's diet tab: today's calories and macros against the targets, or the call to set
// them first; the entry to every diet view.
class DietScreen : public QWidget {
    Q_OBJECT
public:
    DietScreen(ProviderContainer& container, DietHost host, QWidget* parent = nullptr);

    // 0 (Monday) .. 6 (Sunday); a new screen starts on today.
    int selectedWeekday() const { return m_weekday; }
    // Which view shows: "loading", "error", "setup" or "diet".
    QString shownView() const;
    DietHeroCard* heroCard() const { return m_hero; }
    PullRefreshArea* refreshArea() const { return m_scroll; }
    int scansStarted() const { return m_scans; }
    // A sheet opened from the screen is up (until its result is handled).
    bool isSheetOpen() const { return m_sheetOpen; }

    // The views the screen opens.
    QCoro::Task<> showManualTargetsSheet();
    QCoro::Task<> openDietOnboarding();
    QCoro::Task<> openDietPreferences();
    QCoro::Task<> debugResetOnboarding();
    // The food search sheet (the plan card's search action); its result is ignored. Foods picked
    // go under mealType (empty: the sheet's default).
    QCoro::Task<> showFoodSearchSheet(QString mealType = {});
    // The weekly plan page over the window; nothing before the client data has loaded.
    void openDietPlanPage();
    // Pull to refresh: ends once the client data and both unread counters have answered.
    QCoro::Task<> refresh();

Q_SIGNALS:
    // Hooks the scan flow, the food search and the weekly plan page fill in.
    void scanRequested();
    void foodSearchRequested();
    void dietPlanPageRequested();
    void refreshFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onClientData(const AsyncValue<ClientProfile>& value);
    void onDay(const AsyncValue<DietProgress>& value);
    void render();
    void scanMeal(const QString& mealType = {});
    void consumePendingScan();

    ProviderContainer& m_container;
    DietHost m_host;
    int m_weekday;
    int m_scans = 0;
    bool m_sheetOpen = false; // one diet sheet at a time, however fast the taps
    AsyncValue<ClientProfile> m_data;
    std::optional<DietProgress> m_day;
    QStackedWidget* m_stack;
    PullRefreshArea* m_scroll;
    QStackedWidget* m_content;
    QWidget* m_setup;
    QWidget* m_diet;
    QWidget* m_setupBlock;
    DietHeroCard* m_hero;
    PersonalizedDietCTA* m_personalized;
    MealPlanContainer* m_plan;
};
