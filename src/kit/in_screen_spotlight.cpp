/*
 * Runs one step of a guided tour over a screen: a scrim with holes around the target widgets and a
 * card with the text and buttons. The step data fills the card, while a timer keeps measuring the
 * targets and, when a rectangle changes, updates the holes and moves the card. m_main and m_extras
 * hold the last measurement, which both the change test and the card placement use. The scrim and
 * the card are children of the screen, not of this object, so the destructor removes them itself.
 * The buttons only call the step's callbacks; the owner moves on by calling setStep.
 */
#include "kit/in_screen_spotlight.h"

#include "core/theme/spotlight_colors.h"
#include "core/theme/theme.h"
#include "kit/spotlight_scrim.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Writes the colour as #AARRGGBB, so that translucent colours keep their alpha in the style sheet.
QString inScreenCss(const QColor& c) { return c.name(QColor::HexArgb); }

// Measured against the area, absent when wholly outside it (touching an edge still counts).
std::optional<QRectF> inScreenResolve(const QWidget* target, const QWidget* over)
{
    std::optional<QRectF> r = spotlightMeasure(target, over);
    if (r && (r->bottom() < 0 || r->top() > over->height() || r->right() < 0 || r->left() > over->width()))
        return std::nullopt;
    return r;
}

} // namespace

// Puts the card 14 below the target if more than 200 is free there, otherwise 200 above the
// target's top. On a 400 × 800 screen the card is 348 wide with left 26; a target ending at 300
// gives top 314, and one from 650 to 700 gives top 450. Without a target the card starts at 40% of
// the height.
InScreenCardPlacement inScreenCardPlacement(const std::optional<QRectF>& target, const QSizeF& size)
{
    const qreal w = size.width();
    const qreal h = size.height();
    InScreenCardPlacement out;
    out.width = std::min<qreal>(w, 380) - 32;
    qreal top = 0.4 * h;
    if (target)
        top = h - target->bottom() > 200 ? target->bottom() + 14 : target->top() - 200;
    // Keeps 220 free for the card at the bottom. Below a height of 236 the upper bound would fall
    // under 16, which std::clamp does not allow, so the top is then fixed at 16.
    out.top = h - 220 < 16 ? 16 : std::clamp<qreal>(top, 16, h - 220);
    const qreal maxLeft = w - out.width - 16;
    out.left = maxLeft < 16 ? 16 : std::clamp<qreal>((w - out.width) / 2, 16, maxLeft);
    return out;
}

InScreenSpotlight::InScreenSpotlight(InScreenSpotlightStep step, QWidget* screen)
    : QObject(screen)
    , m_screen(screen)
    , m_step(std::move(step))
{
    m_scrim = new SpotlightScrim({12, AppColors::primary, 1.5}, screen);
    m_scrim->setObjectName(QStringLiteral("inScreenSpotlightScrim"));
    m_scrim->setGeometry(screen->rect());

    m_card = new QWidget(screen);
    m_card->setObjectName(QStringLiteral("inScreenSpotlightCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    // The selector names the card's object, so its border and background do not spread to the
    // labels and buttons inside.
    m_card->setStyleSheet(QStringLiteral("QWidget#inScreenSpotlightCard { background: %1; border: 1px solid %2;"
                                         " border-radius: 14px; }")
                              .arg(inScreenCss(SpotlightColors::inScreenCard),
                                   inScreenCss(AppColors::withOpacity(AppColors::primary, 0.40))));
    auto* col = new QVBoxLayout(m_card);
    col->setContentsMargins(16, 14, 16, 12);
    col->setSpacing(8);
    m_pill = new QLabel(m_card);
    m_pill->setObjectName(QStringLiteral("inScreenSpotlightPill"));
    m_pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border: none; border-radius: 7px; padding: 2px 8px;"
                                         " font-size: 10px; font-weight: 700;")
                              .arg(inScreenCss(AppColors::primary),
                                   inScreenCss(AppColors::withOpacity(AppColors::primary, 0.15))));
    col->addWidget(m_pill, 0, Qt::AlignLeft);
    m_title = new QLabel(m_card);
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; font-weight: 800; border: none;")
                               .arg(inScreenCss(AppColors::onPrimary)));
    col->addWidget(m_title);
    m_body = new QLabel(m_card);
    m_body->setWordWrap(true);
    m_body->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; border: none;").arg(inScreenCss(AppColors::grey300)));
    col->addWidget(m_body);
    auto* row = new QHBoxLayout;
    m_skip = new QPushButton(QStringLiteral("Salta"), m_card);
    m_skip->setObjectName(QStringLiteral("inScreenSpotlightSkip"));
    m_skip->setCursor(Qt::PointingHandCursor);
    m_skip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; font-size: 11px;"
                                         " font-weight: 600; }")
                              .arg(inScreenCss(AppColors::textHint)));
    row->addWidget(m_skip);
    row->addStretch(1);
    m_next = new QPushButton(m_card);
    m_next->setObjectName(QStringLiteral("inScreenSpotlightNext"));
    m_next->setCursor(Qt::PointingHandCursor);
    m_next->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
                                         " padding: 6px 14px; font-weight: 700; }"
                                         "QPushButton:disabled { color: %3; background: %4; }")
                              .arg(inScreenCss(AppColors::onPrimary), inScreenCss(AppColors::primary),
                                   inScreenCss(AppColors::grey500), inScreenCss(AppColors::white(0.08))));
    row->addWidget(m_next);
    col->addLayout(row);
    // Queued: the screen may end the tour (delete this spotlight) from either action.
    connect(
        m_skip, &QPushButton::clicked, this,
        [this] {
            if (m_step.onSkip)
                m_step.onSkip();
        },
        Qt::QueuedConnection);
    connect(
        m_next, &QPushButton::clicked, this,
        [this] {
            // Checked again here because the call is queued: the step may have been replaced
            // between the click and this moment.
            if (m_step.canAdvance && m_step.onNext)
                m_step.onNext();
        },
        Qt::QueuedConnection);
    screen->installEventFilter(this);

    // Polls about 60 times a second, so the holes follow a target through scrolling, layout
    // changes and animations without a signal from it.
    m_ticker.setInterval(16);
    connect(&m_ticker, &QTimer::timeout, this, &InScreenSpotlight::onTick);
    m_ticker.start();
    // Fills and places the card before it is first shown, so it does not appear empty or in the
    // wrong spot.
    buildContent();
    m_scrim->show();
    m_card->show();
    spotlightKeepOnTop({m_scrim, m_card});
    // After the first frame: measure, then bring the target into view.
    QPointer<InScreenSpotlight> self = this;
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->onTick();
        self->ensureTargetVisible();
    });
}

InScreenSpotlight::~InScreenSpotlight()
{
    m_ticker.stop();
    delete m_scrim.data();
    delete m_card.data();
}

void InScreenSpotlight::setStep(InScreenSpotlightStep step)
{
    // Compared before the move, which overwrites the old step. A change of text or of canAdvance
    // alone leaves the scroll position as the user has it.
    const bool retarget = step.target != m_step.target || step.extras != m_step.extras;
    m_step = std::move(step);
    buildContent();
    if (retarget) {
        onTick();
        ensureTargetVisible();
    }
}

QString InScreenSpotlight::pillText() const { return m_pill->text(); }
QString InScreenSpotlight::titleText() const { return m_title->text(); }
QString InScreenSpotlight::bodyText() const { return m_body->text(); }

void InScreenSpotlight::buildContent()
{
    m_pill->setText(QStringLiteral("Passo %1 di %2").arg(m_step.stepIndex + 1).arg(m_step.stepCount));
    m_title->setText(m_step.title);
    m_body->setText(m_step.body);
    const bool last = m_step.stepIndex + 1 >= m_step.stepCount;
    // The waiting label wins over the other two, even on the last step. Otherwise stepIndex 2 of 3
    // reads "Passo 3 di 3" with "Fine", and earlier steps show "Avanti".
    m_next->setText(!m_step.canAdvance && m_step.waitingLabel ? *m_step.waitingLabel
                    : last                                  ? QStringLiteral("Fine")
                                                            : QStringLiteral("Avanti"));
    m_next->setEnabled(m_step.canAdvance);
    // New text can change the card's height, so it is sized again.
    place();
}

void InScreenSpotlight::place()
{
    if (!m_screen || !m_card || !m_scrim)
        return;
    if (m_scrim->geometry() != m_screen->rect())
        m_scrim->setGeometry(m_screen->rect());
    const InScreenCardPlacement at = inScreenCardPlacement(m_main, QSizeF(m_scrim->size()));
    // The width is fixed before adjustSize, because the height of the wrapped labels depends on
    // it. On a screen narrower than 32 the computed width is negative, hence the floor of 0.
    m_card->setFixedWidth(int(std::max<qreal>(0, at.width)));
    m_card->adjustSize();
    m_card->move(int(at.left), int(at.top));
}

void InScreenSpotlight::onTick()
{
    if (!m_scrim || !m_scrim->isVisible() || m_scrim->width() <= 0 || m_scrim->height() <= 0)
        return;
    std::optional<QRectF> main = inScreenResolve(m_step.target, m_scrim);
    QList<QRectF> extras;
    for (const QPointer<QWidget>& key : m_step.extras)
        if (std::optional<QRectF> r = inScreenResolve(key, m_scrim))
            extras << *r;
    // Done before the early return, so the stacking order is renewed even when no rectangle has
    // moved.
    spotlightKeepOnTop({m_scrim, m_card});
    // Most ticks are expected to end here, which spares the scrim new holes and the card a new
    // layout.
    if (main == m_main && extras == m_extras)
        return;
    m_main = main;
    m_extras = extras;
    QList<QRectF> holes;
    if (m_main)
        holes << *m_main;
    holes << m_extras;
    m_scrim->setHoles(holes);
    place();
}

void InScreenSpotlight::ensureTargetVisible()
{
    QWidget* target = m_step.target;
    if (!target || !target->isVisible())
        return;
    QAbstractScrollArea* area = nullptr;
    // Walks up the parents to the nearest scroll area.
    for (QWidget* w = target->parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QAbstractScrollArea*>(w);
    if (!area || !area->viewport()->isAncestorOf(target))
        return;
    QScrollBar* bar = area->verticalScrollBar();
    // The mapped position is relative to what is visible now; adding the scroll value gives the
    // position in the content.
    const int contentY = target->mapTo(area->viewport(), QPoint(0, 0)).y() + bar->value();
    const int viewH = area->viewport()->height();
    // Leaves 30% of the spare height above the target. A target 100 high at content position 700
    // in a viewport of 600 gives 700 - 0.3 * 500 = 550, then limited to the bar's range.
    const int wanted = std::clamp(int(contentY - 0.3 * (viewH - target->height())), bar->minimum(), bar->maximum());
    if (wanted == bar->value())
        return;
    // While this runs, the ticker keeps the holes and the card in step with the moving target.
    auto* anim = new QPropertyAnimation(bar, "value", this);
    anim->setDuration(250);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setStartValue(bar->value());
    anim->setEndValue(wanted);
    m_scroll = anim;
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

bool InScreenSpotlight::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_screen && event->type() == QEvent::Resize) {
        // place resizes the scrim first, so that onTick measures the targets against the new area.
        // Returning false below leaves the event to the screen.
        place();
        onTick();
    }
    return false;
}
