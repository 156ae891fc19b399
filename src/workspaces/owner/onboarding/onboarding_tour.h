#pragma once

#include "core/platform/provider_decl.h"
#include "workspaces/owner/dashboard/owner_dashboard_tour.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class AppSettings;
class QLabel;
class QPainter;
class QPushButton;

// The onboarding tour's state: its flags, the checklist's steps and where it stands.
struct TourState {
    bool welcomed = false;
    bool dismissed = false;
    QStringList allIds;
    QStringList doneIds;
    std::optional<QString> currentStepId;
    std::optional<QString> justCompletedId;

    // The first of all ids, in order, not among the done ids.
    std::optional<QString> firstIncompleteId() const;
    // Neither dismissed nor welcomed, and some step not done.
    bool shouldAutoStart() const;
    // Welcomed, not dismissed and on a step.
    bool isShowing() const { return welcomed && !dismissed && currentStepId.has_value(); }
};

// The dashboard's tour with its flags stored in the settings ("onboarding_tour/welcomed",
// ".../dismissed"): the controller behind ownerDashboardTourProvider.
class OnboardingTourController : public QObject, public OwnerMinimalTour {
    Q_OBJECT
public:
    explicit OnboardingTourController(std::shared_ptr<AppSettings> settings);
    // The controller the container holds; nullptr when the tour provider gives another kind.
    static OnboardingTourController* of(ProviderContainer& container);
    TourState state() const;
    // The stored flags are read in the constructor.
    bool isHydrated() const { return true; }
    void start() override;
    void dismiss() override;
    void syncSteps(const QStringList& allIds, const QStringList& doneIds) override;

Q_SIGNALS:
    void changed();

private:
    void store();

    std::shared_ptr<AppSettings> m_settings;
};

// Dims area with black at 72 % except a rounded cut-out around rect (grown by 6, radius 14);
// with no rect it dims everything.
void paintSpotlightScrim(QPainter& painter, const QRectF& area, const std::optional<QRectF>& rect);

// The tour's spotlight over a page: the dimming around its target and the current step's
// card with its main button and, where the step offers one, the secondary button. Shown only
// while the tour shows a step. The dimming lets taps through.
class OnboardingSpotlight : public QWidget {
    Q_OBJECT
public:
    OnboardingSpotlight(OnboardingTourController* tour, std::function<QWidget*()> target,
                        std::function<void(QString)> onMain, std::function<void(QString)> onSecondary,
                        QWidget* page);
    bool isShowing() const { return m_card->isVisible(); }
    // Hidden whatever the tour says (a coach is active, the page loads).
    void setSuppressed(bool suppressed);
    // The steps' labels by id, for the card's text.
    void setStepLabels(QHash<QString, QString> labels);
    QWidget* card() const { return m_card; }
    QPushButton* mainButton() const { return m_main; }
    QPushButton* secondaryButton() const { return m_secondary; }
    QString stepText() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    std::optional<QRectF> targetRect() const;

    QPointer<OnboardingTourController> m_tour;
    std::function<QWidget*()> m_target;
    std::function<void(QString)> m_onMain;
    std::function<void(QString)> m_onSecondary;
    QWidget* m_card;
    QLabel* m_text;
    QPushButton* m_main;
    QPushButton* m_secondary;
    bool m_suppressed = false;
    QHash<QString, QString> m_labels;
};
