#pragma once

#include "core/platform/provider_decl.h"
#include "workspaces/owner/dashboard/owner_dashboard_tour.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class AppSettings;
class QWidget;

// The preference keys of the tour's two flags (a missing key reads false).
inline constexpr const char* kOnboardingTourDismissedKey = "onboarding_tour_dismissed_v1";
inline constexpr const char* kOnboardingTourWelcomedKey = "onboarding_tour_welcomed_v1";

// What copyWith changes; a field left out keeps its value. An id is made absent only by its
// clear flag, whatever else is given.
struct TourStateChange {
    std::optional<QString> stepId;
    std::optional<bool> dismissed;
    std::optional<bool> welcomed;
    std::optional<QStringList> doneIds;
    std::optional<QStringList> allIds;
    std::optional<QString> justCompletedId;
    bool clearStep = false;
    bool clearJustCompleted = false;
};

// Where the onboarding tour stands: its two flags, the checklist's steps in order, the done
// ones, the step shown and the one just completed. Immutable.
class TourState {
public:
    TourState() = default;
    TourState copyWith(const TourStateChange& change) const;

    const std::optional<QString>& stepId() const { return m_stepId; }
    bool dismissed() const { return m_dismissed; }
    bool welcomed() const { return m_welcomed; }
    const QStringList& doneIds() const { return m_doneIds; }
    const QStringList& allIds() const { return m_allIds; }
    const std::optional<QString>& justCompletedId() const { return m_justCompletedId; }

    // The first id of allIds not in doneIds.
    std::optional<QString> firstIncompleteId() const;
    // Neither dismissed nor welcomed, and a step open.
    bool shouldAutoStart() const;
    // 1-based place of the step in allIds; 0 without a step or when it is not there.
    int currentNumber() const;
    int totalNumber() const { return int(m_allIds.size()); }
    // Welcomed, not dismissed and on a step: a spotlight may show it.
    bool isRunning() const { return m_welcomed && !m_dismissed && m_stepId.has_value(); }

    bool operator==(const TourState&) const = default;

private:
    std::optional<QString> m_stepId;
    bool m_dismissed = false;
    bool m_welcomed = false;
    QStringList m_doneIds;
    QStringList m_allIds;
    std::optional<QString> m_justCompletedId;
};

// How one step of the tour presents itself.
struct TourStep {
    QString id;
    QString title;
    QString body;
    QString icon;
    QString ctaLabel;
    std::optional<QString> secondaryLabel;
    bool isFallback() const { return id == QLatin1String("?"); }
};

// The ten steps, in their order.
const QList<TourStep>& tourSteps();
// The step of id; the fallback ("?", no texts) for an id outside the ten.
const TourStep& tourStepFor(const QString& id);
// The icon of the set drawn for a step's icon name (the checklist's too); empty for another name.
QString tourStepIcon(const QString& icon);

// The tour on the client: its flags kept in the preferences, its step following the backend's
// checklist, which alone says what is done. The container keeps it for its whole life
// (ownerDashboardTourProvider).
class OnboardingTourController : public QObject, public OwnerDashboardTour {
    Q_OBJECT
public:
    // The flags are read on the next turn of the event loop; hydration() waits for them.
    explicit OnboardingTourController(std::shared_ptr<AppSettings> settings);
    // The controller the container holds; nullptr when the tour provider gives another kind.
    static OnboardingTourController* of(ProviderContainer& container);

    const TourState& state() const { return m_state; }
    bool isHydrated() const { return m_hydrated; }
    QCoro::Task<> hydration() override;
    bool shouldAutoStart() const override { return m_state.shouldAutoStart(); }
    void showWelcomeSheet(QWidget* context) override;

    // The tour begins (or begins again) on the first open step.
    QCoro::Task<> start();
    // The welcome offer declined.
    QCoro::Task<> skipWelcome();
    // The tour switched off; welcomed stays as it was.
    QCoro::Task<> dismiss();
    // One step back; nothing on the first step or without one.
    QCoro::Task<> back();
    void syncSteps(const QStringList& allIds, const QStringList& doneIds) override;
    // The first of ids that done does not hold.
    static std::optional<QString> firstIncompleteIn(const QStringList& ids, const QStringList& done);

Q_SIGNALS:
    void changed();
    void hydrated();

private:
    void loadPrefs();
    QCoro::Task<> persist(const char* key, bool value);
    void setState(const TourState& state);

    std::shared_ptr<AppSettings> m_settings;
    TourState m_state;
    bool m_hydrated = false;
};

// The welcome sheet: "Benvenuto in Corvanta", how many steps are open, "Salta per ora" and
// "Inizia tour". Ends when it closes.
QCoro::Task<> showOnboardingWelcomeSheet(QWidget* context, OnboardingTourController* tour);
