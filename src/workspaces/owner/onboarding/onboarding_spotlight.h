#pragma once

#include <QHash>
#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class OnboardingTourController;
class IconsaxIcon;
class QLabel;
class QPushButton;
#include "kit/spotlight_scrim.h"

// Where the step's card goes over an area of size against the target's rectangle, inside the
// safe insets: below the target when more than 260 is free under it (arrow up), else above.
struct OnboardingCardPlacement {
    qreal left = 0;
    qreal top = 0;
    qreal width = 0;
    bool below = true;
    bool operator==(const OnboardingCardPlacement&) const = default;
};
OnboardingCardPlacement onboardingCardPlacement(const QRectF& target, const QSizeF& size,
                                                const QMarginsF& insets = {});

// What a screen gives its spotlight.
struct OnboardingSpotlightOptions {
    // The target of every step, unless targetKeys is given.
    QPointer<QWidget> targetKey;
    // Per step; a step missing from the map has no target.
    std::optional<QHash<QString, QPointer<QWidget>>> targetKeys;
    // The main button, with the step's id.
    std::function<void(const QString&)> onCta;
    // The secondary button; without it a step's secondary label is a disabled button.
    std::function<void(const QString&)> onSecondary;
    // "Capito" as the main button and no secondary one (the step is open already).
    bool acknowledgeOnly = false;
};

// The small triangle joining the card to the target, 18 x 10.
class OnboardingSpotlightArrow : public QWidget {
public:
    explicit OnboardingSpotlightArrow(QWidget* parent);
    void setPointingUp(bool up);
    bool pointsUp() const { return m_up; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_up = true;
};

// The current step of the onboarding tour over a page: everything dimmed except a rounded
// cut-out around the step's target (taps go through to the page), and the card with the
// step's number, texts and buttons. It lives in the window's layer above the pages and their
// sheets, so it stays above a sheet that holds its target; a target that a later sheet or page
// covers shows nothing. While the tour runs the target is measured about once a frame; nothing
// is rebuilt while the rectangle and the target stay the same. Targets are guarded: one that
// goes away hides the spotlight at the next frame.
class OnboardingSpotlight : public QObject {
    Q_OBJECT
public:
    OnboardingSpotlight(OnboardingTourController* tour, OnboardingSpotlightOptions options, QWidget* page);
    ~OnboardingSpotlight() override;

    void setTargetKeys(std::optional<QHash<QString, QPointer<QWidget>>> keys);
    // Hidden whatever the tour says (the page loads, a coach of its own is shown).
    void setSuppressed(bool suppressed);
    // One frame's measurement (the ticker runs it while the tour runs).
    void onTick();

    bool isShowing() const;
    bool isTicking() const { return m_ticker.isActive(); }
    std::optional<QRectF> measuredRect() const { return m_rect; }
    SpotlightScrim* scrim() const { return m_scrim; }
    QWidget* card() const { return m_card; }
    OnboardingSpotlightArrow* arrow() const { return m_arrow; }
    QPushButton* mainButton() const { return m_main; }
    QPushButton* secondaryButton() const { return m_secondary; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* skipTourButton() const { return m_skipTour; }
    QString titleText() const;
    QString bodyText() const;
    QString pillText() const;
    // "Fatto · " and the title of the step just completed; empty when none is shown.
    QString doneText() const;
    IconsaxIcon* stepIcon() const { return m_icon; }
    // How often the shown spotlight was rebuilt (a new rectangle, target or step).
    int rebuilds() const { return m_rebuilds; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void adoptLayer();
    void place();
    QWidget* currentKey() const;
    std::optional<QRectF> resolveRect(QWidget* key) const;

    QPointer<OnboardingTourController> m_tour;
    OnboardingSpotlightOptions m_options;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_layer;
    QPointer<SpotlightScrim> m_scrim;
    QPointer<QWidget> m_card;
    QPointer<OnboardingSpotlightArrow> m_arrow;
    QWidget* m_done = nullptr;
    QLabel* m_doneLabel = nullptr;
    IconsaxIcon* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_pill = nullptr;
    QLabel* m_body = nullptr;
    QPushButton* m_skipTour = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_secondary = nullptr;
    QPushButton* m_main = nullptr;
    QTimer m_ticker;
    std::optional<QRectF> m_rect;
    QPointer<QWidget> m_key;
    bool m_suppressed = false;
    int m_rebuilds = 0;
};
