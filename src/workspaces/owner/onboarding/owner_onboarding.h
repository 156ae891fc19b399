#pragma once

#include "workspaces/owner/onboarding/owner_coach_overlay.h"
#include "workspaces/owner/products/owner_zone_context.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class OnboardingSpotlight;
class OwnerAutomationZone;
class OwnerPlans;
class OwnerProductsZone;
class IconsaxIcon;
class OnboardingTourController;
class QLabel;
class QPushButton;
class QVBoxLayout;
struct OwnerDashboardData;

// The icon of the set a checklist step's icon name gives (any other name: an outlined check).
QString onboardingStepIcon(const QString& icon);

// The card "Configura la tua palestra": progress, and one row per step with its actions.
class OwnerOnboardingChecklist : public QWidget {
    Q_OBJECT
public:
    explicit OwnerOnboardingChecklist(QWidget* parent = nullptr);
    // Shown while there are steps and completed is below total.
    void setData(const QList<QVariantMap>& steps, int completed, int total, bool noPlans);
    // "Continua tour" while the tour has a step not done.
    void setTourStepPending(bool pending);
    bool shouldShow() const { return m_shouldShow; }
    QString progressText() const;
    // completed / total, 0 when total is below 1.
    qreal progress() const { return m_progress; }
    bool isCollapsed() const { return m_collapsed; }
    // Shown, the rows open or close over 220 ms and the arrow makes its half turn with them.
    void setCollapsed(bool collapsed);
    // The arrow's turn in degrees: 180 (up) expanded, 0 (down) collapsed.
    qreal arrowTurn() const { return m_arrowTurn; }
    bool isAnimating() const;
    QWidget* header() const { return m_header; }
    QPushButton* continueTourChip() const { return m_continue; }
    QPushButton* createPlansButton() const { return m_createPlans; }
    // The "Configura" and "Salta" chips of a step; nullptr when the row has none.
    QPushButton* configureChip(const QString& key) const;
    QPushButton* skipChip(const QString& key) const;
    // The row of a step: its icon, its label and whether it is shown done.
    IconsaxIcon* rowIcon(const QString& key) const;
    bool rowDone(const QString& key) const;
    QWidget* rowsHost() const { return m_rows; }

Q_SIGNALS:
    void configureRequested(const QString& key);
    void skipImportRequested();
    void createPlansRequested();
    void continueTourRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyOpen(qreal open);

    QWidget* m_header;
    QWidget* m_arrow;
    class QVariantAnimation* m_openAnim;
    qreal m_open = 1; // 1 the rows fully shown, 0 hidden
    qreal m_arrowTurn = 180;
    QPushButton* m_continue;
    QLabel* m_progressLine;
    QWidget* m_bar;
    QWidget* m_rows;
    QVBoxLayout* m_rowsCol;
    QPushButton* m_createPlans;
    QList<QVariantMap> m_steps;
    int m_completed = 0;
    int m_total = 0;
    qreal m_progress = 0;
    bool m_collapsed = false;
    bool m_shouldShow = false;
};

enum class OwnerCoach { products = 0, team = 1, automation = 2 };

// What a coach needs of its zone: its header, its button and whether the zone is collapsed.
struct OwnerCoachZone {
    std::function<QWidget*()> header;
    std::function<QWidget*()> button;
    std::function<bool()> collapsed;
};

// The checklist, its step actions, the tour's spotlight and the three coaches of a dashboard
// page. The page places the checklist; scrolls are asked of it through scrollRequested.
class OwnerOnboarding : public QObject {
    Q_OBJECT
public:
    OwnerOnboarding(QWidget* page, OwnerZoneContext context);
    ~OwnerOnboarding() override;

    OwnerOnboardingChecklist* checklist() const { return m_checklist; }
    OnboardingSpotlight* spotlight() const { return m_spotlight; }
    OnboardingTourController* tour() const;
    void setData(const OwnerDashboardData& data);
    // The page is loading: no spotlight.
    void setLoading(bool loading);

    void setZone(OwnerCoach coach, OwnerCoachZone zone);
    // The team zone is not this code's: its header and its "+ Nuovo" are looked up by name.
    static constexpr const char* kTeamHeaderName = "ownerTeamHeader";
    static constexpr const char* kTeamButtonName = "ownerTeamNewChip";
    // fallbackHeader: the header to aim at when no widget has the header's name.
    void useNamedTeamZone(std::function<QWidget*()> fallbackHeader = {});

    std::optional<int> coachStep(OwnerCoach coach) const { return m_steps[int(coach)]; }
    bool anyCoachActive() const;
    OwnerCoachOverlay* overlay(OwnerCoach coach) const { return m_overlays[int(coach)]; }
    void startCoach(OwnerCoach coach);
    // A tap on the zone's header changed it; expanded at step 0, the coach moves to its button.
    void zoneToggled(OwnerCoach coach, bool collapsed);
    void skipCoach(OwnerCoach coach);
    // The zones' buttons: ends the coach; true when it was active.
    bool endCoachForButton(OwnerCoach coach);
    // Products and team: the form opens, and with the coach active a forced reload follows.
    void openFromCoach(OwnerCoach coach, const std::function<void()>& open);
    // Automation: the builder (its own tour when the coach was active), then a forced reload.
    QCoro::Task<> openAutomationBuilderFromCoach(std::function<QCoro::Task<>(bool runTour)> openBuilder);

    QCoro::Task<> handleOnboardingStep(QString id);
    QCoro::Task<> createPlanTemplates();
    QCoro::Task<> skipImport();
    QCoro::Task<> continueTour();

Q_SIGNALS:
    // Bring target into view: placed at fraction of the view's height, over ms.
    void scrollRequested(QWidget* target, qreal fraction, int ms);
    void coachesChanged();

private:
    void renderCoaches();
    void scrollAfterFrame(OwnerCoach coach, qreal fraction);
    std::function<QWidget*()> targetOf(OwnerCoach coach) const;
    void reload(bool force);
    void snack(const QString& text);

    QPointer<QWidget> m_page;
    OwnerZoneContext m_context;
    QPointer<OwnerOnboardingChecklist> m_checklist;
    OnboardingSpotlight* m_spotlight = nullptr;
    std::array<std::optional<int>, 3> m_steps;
    std::array<OwnerCoachZone, 3> m_zones;
    std::array<QPointer<OwnerCoachOverlay>, 3> m_overlays;
    bool m_loading = false;
    bool m_creatingPlans = false;
    bool m_noPlans = false;
};

// Joins the products and automation zones to the coaches: their headers and buttons are the
// targets, their header taps move a coach on, "+ Nuovo" and "+ Crea" go through the coach.
void ownerConnectCoaches(OwnerOnboarding* onboarding, OwnerProductsZone* products, OwnerPlans* plans,
                         OwnerAutomationZone* automation);
