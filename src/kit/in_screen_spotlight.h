#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTimer>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QWidget;
#include "kit/spotlight_scrim.h"

// One step of a screen's own short tour, as the screen gives it.
struct InScreenSpotlightStep {
    int stepIndex = 0; // 0-based
    int stepCount = 1;
    QPointer<QWidget> target; // highlighted, scrolled into view, the card placed against it
    QList<QPointer<QWidget>> extras; // only highlighted
    QString title;
    QString body;
    std::function<void()> onNext;
    std::function<void()> onSkip;
    bool canAdvance = true;
    std::optional<QString> waitingLabel; // the main button's label while it cannot advance
};

// Where the card goes over an area of size, against the main target's rectangle (none: at
// 40 % of the height).
struct InScreenCardPlacement {
    qreal left = 0;
    qreal top = 0;
    qreal width = 0;
    bool operator==(const InScreenCardPlacement&) const = default;
};
InScreenCardPlacement inScreenCardPlacement(const std::optional<QRectF>& target, const QSizeF& size);

// A screen's numbered coach mark over its whole area: the screen dimmed except rounded holes
// around the main and extra targets (taps go through to the screen), the main target scrolled
// to 30 % of its scroll area, and the card with "Passo n di m", the texts, "Salta" and
// "Avanti"/"Fine". The targets are measured about once a frame; nothing is redrawn while they
// stay where they are. The screen owns the steps: it calls setStep for the next one and
// deletes the spotlight to end the tour (the actions run queued, so they may delete it).
class InScreenSpotlight : public QObject {
    Q_OBJECT
public:
    InScreenSpotlight(InScreenSpotlightStep step, QWidget* screen);
    ~InScreenSpotlight() override;

    void setStep(InScreenSpotlightStep step);
    const InScreenSpotlightStep& step() const { return m_step; }
    // One frame's measurement (the ticker runs it).
    void onTick();

    std::optional<QRectF> mainRect() const { return m_main; }
    const QList<QRectF>& extraRects() const { return m_extras; }
    SpotlightScrim* scrim() const { return m_scrim; }
    QWidget* card() const { return m_card; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* skipButton() const { return m_skip; }
    QString pillText() const;
    QString titleText() const;
    QString bodyText() const;
    // The scroll started by the last step change, if any (for waiting on it).
    QObject* scrollAnimation() const { return m_scroll; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildContent();
    void place();
    void ensureTargetVisible();

    QPointer<QWidget> m_screen;
    InScreenSpotlightStep m_step;
    QPointer<SpotlightScrim> m_scrim;
    QPointer<QWidget> m_card;
    QLabel* m_pill = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_body = nullptr;
    QPushButton* m_skip = nullptr;
    QPushButton* m_next = nullptr;
    QTimer m_ticker;
    std::optional<QRectF> m_main;
    QList<QRectF> m_extras;
    QPointer<QObject> m_scroll;
};
