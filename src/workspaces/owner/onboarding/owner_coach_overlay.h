#pragma once

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class IconsaxIcon;
class QLabel;
class QPushButton;

// Where the coach card stands in an overlay of width x height, given the target's rectangle
// (none when it is not laid out) and the safe insets.
struct CoachCardPlacement {
    qreal left = 0;
    qreal top = 0;
    qreal width = 0;
    bool operator==(const CoachCardPlacement&) const = default;
};
CoachCardPlacement coachCardPlacement(qreal width, qreal height, const std::optional<QRectF>& target,
                                      qreal topInset = 0, qreal bottomInset = 0);

// What a coach says at its two steps.
struct CoachTexts {
    QString icon;          // a name of the icon set
    QString title0, text0; // step 0: the zone's header
    QString title1, text1; // step 1: the zone's button
};

// A coach mark over a whole page: the page dimmed around its target (taps go through to the
// page) and the step's card with "Salta". The target is measured on every frame; the overlay
// redraws only when its rectangle changes.
class OwnerCoachOverlay : public QWidget {
    Q_OBJECT
public:
    OwnerCoachOverlay(std::function<QWidget*()> target, int step, CoachTexts texts, std::function<void()> onSkip,
                      QWidget* page);
    ~OwnerCoachOverlay() override;
    int step() const { return m_step; }
    void setStep(int step, std::function<QWidget*()> target);
    std::optional<QRectF> measuredRect() const { return m_rect; }
    QWidget* card() const { return m_card; }
    QString titleText() const;
    QString bodyText() const;
    QString pillText() const;
    QPushButton* skipButton() const { return m_skip; }
    IconsaxIcon* icon() const { return m_icon; }
    int redraws() const { return m_redraws; }
    bool isTicking() const { return m_ticker.isActive(); }
    // One frame's measurement (the ticker runs it every frame).
    void onTick();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QRectF> resolveRect() const;
    void buildContent();

    std::function<QWidget*()> m_target;
    int m_step;
    CoachTexts m_texts;
    std::function<void()> m_onSkip;
    std::optional<QRectF> m_rect;
    QTimer m_ticker;
    QPointer<QWidget> m_card;
    IconsaxIcon* m_icon = nullptr;
    QLabel* m_title;
    QLabel* m_body;
    QLabel* m_pill;
    QPushButton* m_skip;
    int m_redraws = 0;
};
