/*
 * Draws a two-step coach mark over a page: a scrim with the target's rectangle passed to it, and a
 * card with the step's texts. A timer calls the target getter again and again, turns the widget it
 * returns into a rectangle, and rebuilds card and scrim when that rectangle differs from the
 * stored one. A step change or a page resize rebuilds at once. Overlay and card are siblings under
 * the page, so stacking order and the card's deletion are handled by hand here.
 */
#include "workspaces/owner/onboarding/owner_coach_overlay.h"

#include "core/theme/owner_colors.h"
#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/spotlight_scrim.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

// The card is 32 narrower than the page, with the page counted as 380 at most: a width of 400
// gives 348 and left 26. In a height of 800 without insets, a target ending at 300 leaves 500
// below it, so the card goes under it at 316. A target from 700 to 750 leaves only 50, so the card
// goes above at 500. Without a target the top is 320.
CoachCardPlacement coachCardPlacement(qreal width, qreal height, const std::optional<QRectF>& target,
                                      qreal topInset, qreal bottomInset)
{
    CoachCardPlacement out;
    out.width = std::min<qreal>(width, 380) - 32;
    out.left = std::clamp<qreal>((width - out.width) / 2, 12, std::max<qreal>(12, width));
    if (!target) {
        out.top = 0.4 * height;
    } else if ((height - bottomInset) - target->bottom() > 220) {
        out.top = target->bottom() + 16;
    } else {
        // The upper bound is never below the lower one, which std::clamp requires even for a very
        // low page.
        out.top = std::clamp<qreal>(target->top() - 200, topInset + 12, std::max(topInset + 12, height));
    }
    return out;
}

OwnerCoachOverlay::OwnerCoachOverlay(std::function<QWidget*()> target, int step, CoachTexts texts,
                                     std::function<void()> onSkip, QWidget* page)
    : QWidget(page)
    , m_target(std::move(target))
    , m_step(step)
    , m_texts(std::move(texts))
    , m_onSkip(std::move(onSkip))
{
    setObjectName(QStringLiteral("ownerCoachOverlay"));
    // The dimming lets every tap through; only the card takes them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(page->rect());
    page->installEventFilter(this);

    // The card is a child of the page, not of the overlay, because the mouse transparency set
    // above would also cover the overlay's children and "Salta" could not be clicked. Both start
    // at the page's origin, so overlay coordinates place the card correctly.
    m_card = new QWidget(page);
    m_card->setObjectName(QStringLiteral("ownerCoachCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setStyleSheet(QStringLiteral("QWidget#ownerCoachCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
                              .arg(OwnerColors::coachCard.name(),
                                   AppColors::withOpacity(AppColors::primary, 0.40).name(QColor::HexArgb)));
    auto* shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setColor(AppColors::black(0.40));
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(16);
    m_card->setGraphicsEffect(shadow);
    auto* col = new QVBoxLayout(m_card);
    col->setContentsMargins(16, 14, 16, 12);
    col->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    m_icon = new IconsaxIcon(m_texts.icon, 18, AppColors::primary, m_card);
    head->addWidget(m_icon);
    m_title = new QLabel(m_card);
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 800; border: none;").arg(AppColors::text.name()));
    head->addWidget(m_title, 1);
    m_pill = new QLabel(m_card);
    m_pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border: none; border-radius: 10px; padding: 2px 8px;"
                                         " font-size: 10px; font-weight: 700;")
                              .arg(AppColors::primary.name(), AppColors::withOpacity(AppColors::primary, 0.15).name(QColor::HexArgb)));
    head->addWidget(m_pill, 0, Qt::AlignTop);
    col->addLayout(head);
    m_body = new QLabel(m_card);
    m_body->setWordWrap(true);
    m_body->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; border: none;").arg(AppColors::textSecondary.name(QColor::HexArgb)));
    col->addWidget(m_body);
    auto* foot = new QHBoxLayout;
    foot->addStretch(1);
    m_skip = new QPushButton(QStringLiteral("Salta"), m_card);
    m_skip->setObjectName(QStringLiteral("ownerCoachSkip"));
    m_skip->setCursor(Qt::PointingHandCursor);
    m_skip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; font-size: 11px;"
                                         " font-weight: 600; }")
                              .arg(AppColors::textHint.name(QColor::HexArgb)));
    connect(m_skip, &QPushButton::clicked, this, [this] {
        if (m_onSkip)
            m_onSkip();
    });
    foot->addWidget(m_skip);
    col->addLayout(foot);

    // About one tick per frame.
    m_ticker.setInterval(16);
    connect(&m_ticker, &QTimer::timeout, this, &OwnerCoachOverlay::onTick);
    m_ticker.start();
    // No rectangle is measured yet, so this first build uses the placement without a target.
    buildContent();
    // The overlay goes on top of the page first and the card after it; the other way round the
    // scrim would cover the card.
    raise();
    m_card->raise();
    show();
    m_card->show();
    QTimer::singleShot(0, this, &OwnerCoachOverlay::onTick);
}

// The page owns the card, so it would outlive the overlay if not removed here. The QPointer is
// null when the page has already deleted it, and the deferred deletion lets a click handler of the
// card's button return first.
OwnerCoachOverlay::~OwnerCoachOverlay()
{
    m_ticker.stop();
    if (m_card)
        m_card->deleteLater();
}

// The new texts show at once with the old rectangle; the queued measurement then moves the card if
// the new target lies elsewhere.
void OwnerCoachOverlay::setStep(int step, std::function<QWidget*()> target)
{
    m_step = step;
    m_target = std::move(target);
    buildContent();
    QTimer::singleShot(0, this, &OwnerCoachOverlay::onTick);
}

QString OwnerCoachOverlay::titleText() const { return m_title->text(); }
QString OwnerCoachOverlay::bodyText() const { return m_body->text(); }
QString OwnerCoachOverlay::pillText() const { return m_pill->text(); }

std::optional<QRectF> OwnerCoachOverlay::resolveRect() const
{
    QWidget* t = m_target ? m_target() : nullptr;
    if (!t || !t->isVisible() || t->size().isEmpty() || size().isEmpty())
        return std::nullopt;
    QWidget* w = window();
    if (t->window() != w)
        return std::nullopt;
    // Target and overlay need not be ancestors of each other, so both are mapped to their common
    // window and subtracted: a target at (20, 300) and an overlay at (0, 60) give (20, 240).
    const QPointF offset = QPointF(t->mapTo(w, QPoint(0, 0))) - QPointF(mapTo(w, QPoint(0, 0)));
    return QRectF(offset, QSizeF(t->size()));
}

void OwnerCoachOverlay::onTick()
{
    const std::optional<QRectF> r = resolveRect();
    if (r == m_rect)
        return;
    m_rect = r;
    buildContent();
}

void OwnerCoachOverlay::buildContent()
{
    ++m_redraws;
    m_title->setText(m_step == 0 ? m_texts.title0 : m_texts.title1);
    m_body->setText(m_step == 0 ? m_texts.text0 : m_texts.text1);
    m_pill->setText(m_step == 0 ? QStringLiteral("1 di 2") : QStringLiteral("2 di 2"));
    if (parentWidget() && geometry() != parentWidget()->rect())
        setGeometry(parentWidget()->rect());
    const CoachCardPlacement at = coachCardPlacement(width(), height(), m_rect);
    // The width is fixed before adjustSize because the height of wrapped labels depends on it. A
    // page narrower than 32 would give a negative width, hence the floor at 0.
    m_card->setFixedWidth(int(std::max<qreal>(0, at.width)));
    m_card->adjustSize();
    m_card->move(int(at.left), int(at.top));
    update();
}

bool OwnerCoachOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // The overlay takes its new size before the target is measured again. Returning false leaves
    // the event to the page.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        m_rect = resolveRect();
        buildContent();
    }
    return false;
}

void OwnerCoachOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintSpotlightScrim(p, QRectF(rect()), m_rect ? QList<QRectF>{*m_rect} : QList<QRectF>{},
                        {14, AppColors::withOpacity(AppColors::primary, 0.60), 1.5});
}
