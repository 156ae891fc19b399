/*
 * Shows the current onboarding step as a dimmed layer with a cut-out around a target widget, plus
 * a card and an arrow. render() runs when the tour changes, the page is shown or reparented, the
 * layer resizes or suppression flips. It moves the widgets into the overlay layer, measures the
 * target into m_rect and m_key, and lets place() fill, position or hide them. While the tour runs,
 * onTick() measures again and calls place() when the rectangle or the target differs. The buttons
 * change nothing here themselves: they call the tour or the screen's callbacks, and the tour's
 * changed signal leads back to render().
 */
#include "workspaces/owner/onboarding/onboarding_spotlight.h"

#include "core/platform/provider_container.h"
#include "core/theme/owner_colors.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/spotlight_scrim.h"
#include "workspaces/owner/onboarding/onboarding_tour.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString spotlightCss(const QColor& c) { return c.name(QColor::HexArgb); }

// lo when hi is below it.
qreal spotlightClamp(qreal v, qreal lo, qreal hi) { return hi < lo ? lo : std::clamp(v, lo, hi); }

} // namespace

// Works from sizes alone, so it needs no widgets. On a 400 x 800 area a target ending at 300
// leaves 500 free under it: the card goes below at top 316, 348 wide, left 26. A target from 600
// to 700 leaves 100, so the card goes above, at 600 - 240 = 360.
OnboardingCardPlacement onboardingCardPlacement(const QRectF& target, const QSizeF& size, const QMarginsF& insets)
{
    const qreal w = size.width();
    const qreal h = size.height();
    OnboardingCardPlacement out;
    // The card is at most 348 wide (380 - 32). An area narrower than 32 gives a negative width
    // here, which place() raises to 0 before using it.
    out.width = std::min<qreal>(w, 380) - 32;
    out.below = h - target.bottom() - insets.bottom() > 260;
    // Above the target the card starts a fixed 240 higher, whatever its real height, since the
    // texts are not laid out yet. A target at 100 would give -140, so the clamp holds the card 12
    // below the top inset.
    out.top = out.below ? target.bottom() + 16 : spotlightClamp(target.top() - 240, insets.top() + 12, h);
    // Centred, but at least 12 from the left edge. The clamp helper accepts an area narrower than
    // 12, where std::clamp would get its bounds reversed, which is undefined behaviour.
    out.left = spotlightClamp((w - out.width) / 2, 12, w);
    return out;
}

// --- arrow --------------------------------------------------------------------------------------

OnboardingSpotlightArrow::OnboardingSpotlightArrow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("onboardingSpotlightArrow"));
    setFixedSize(18, 10);
    // Clicks on the triangle go to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The early return spares a repaint when place() runs again with the card on the same side of the
// target.
void OnboardingSpotlightArrow::setPointingUp(bool up)
{
    if (up == m_up)
        return;
    m_up = up;
    update();
}

void OnboardingSpotlightArrow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    if (m_up) {
        path.moveTo(0, 10);
        path.lineTo(9, 0);
        path.lineTo(18, 10);
    } else {
        path.moveTo(0, 0);
        path.lineTo(9, 10);
        path.lineTo(18, 0);
    }
    // Filling closes an open path by itself, so three points are enough for the whole triangle.
    p.fillPath(path, OwnerColors::coachCard);
    // Left open: only the slanted sides are stroked, the base merges into the card.
    p.strokePath(path, QPen(AppColors::withOpacity(AppColors::primary, 0.40), 1));
}

// --- spotlight ----------------------------------------------------------------------------------

OnboardingSpotlight::OnboardingSpotlight(OnboardingTourController* tour, OnboardingSpotlightOptions options,
                                         QWidget* page)
    : QObject(page)
    , m_tour(tour)
    , m_options(std::move(options))
    , m_page(page)
{
    // Scrim, card and arrow start hidden as children of the page. adoptLayer() moves them to the
    // window's overlay layer once there is one.
    m_scrim = new SpotlightScrim({14, AppColors::withOpacity(AppColors::primary, 0.60), 1.5}, page);
    m_scrim->setObjectName(QStringLiteral("onboardingSpotlightScrim"));
    m_scrim->hide();
    m_card = new QWidget(page);
    m_card->setObjectName(QStringLiteral("onboardingSpotlightCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    // The object name in the selector keeps the background and border on the card itself; a bare
    // declaration would be inherited by the labels and buttons inside it.
    m_card->setStyleSheet(QStringLiteral("QWidget#onboardingSpotlightCard { background: %1; border: 1px solid %2;"
                                         " border-radius: 14px; }")
                              .arg(spotlightCss(OwnerColors::coachCard),
                                   spotlightCss(AppColors::withOpacity(AppColors::primary, 0.40))));
    auto* shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setColor(AppColors::black(0.45));
    shadow->setOffset(0, 6);
    shadow->setBlurRadius(20);
    m_card->setGraphicsEffect(shadow);
    m_card->hide();
    m_arrow = new OnboardingSpotlightArrow(page);
    m_arrow->hide();

    auto* col = new QVBoxLayout(m_card);
    col->setContentsMargins(16, 14, 16, 12);
    col->setSpacing(10);
    m_done = new QWidget(m_card);
    m_done->setObjectName(QStringLiteral("onboardingSpotlightDone"));
    m_done->setAttribute(Qt::WA_StyledBackground);
    m_done->setStyleSheet(QStringLiteral("QWidget#onboardingSpotlightDone { background: %1; border: none; border-radius: 9px; }")
                              .arg(spotlightCss(AppColors::withOpacity(OwnerColors::done, 0.15))));
    auto* doneRow = new QHBoxLayout(m_done);
    doneRow->setContentsMargins(8, 3, 10, 3);
    doneRow->setSpacing(6);
    doneRow->addWidget(
        new IconsaxIcon(QStringLiteral("check-circle"), 14, OwnerColors::done, m_done));
    m_doneLabel = new QLabel(m_done);
    m_doneLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: 700; border: none;")
                                   .arg(spotlightCss(OwnerColors::done)));
    doneRow->addWidget(m_doneLabel);
    col->addWidget(m_done, 0, Qt::AlignLeft);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    m_icon = new IconsaxIcon(QString(), 20, AppColors::primary, m_card);
    head->addWidget(m_icon, 0, Qt::AlignTop);
    m_title = new QLabel(m_card);
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; font-weight: 800; border: none;").arg(spotlightCss(AppColors::text)));
    head->addWidget(m_title, 1);
    m_pill = new QLabel(m_card);
    m_pill->setObjectName(QStringLiteral("onboardingSpotlightPill"));
    m_pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border: none; border-radius: 7px; padding: 2px 8px;"
                                         " font-size: 10px; font-weight: 700;")
                              .arg(spotlightCss(AppColors::primary), spotlightCss(AppColors::withOpacity(AppColors::primary, 0.15))));
    head->addWidget(m_pill, 0, Qt::AlignTop);
    col->addLayout(head);
    m_body = new QLabel(m_card);
    m_body->setWordWrap(true);
    m_body->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; border: none;").arg(spotlightCss(AppColors::textSecondary)));
    col->addWidget(m_body);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    // Shared by the two text buttons. Chained arg() calls fill the lowest marker still left, so
    // the values must come in this order: colour, font size, disabled colour.
    const QString textButton = QStringLiteral("QPushButton { color: %1; background: transparent; border: none; font-size: %2px;"
                                              " font-weight: 600; padding: 6px 8px; } QPushButton:disabled { color: %3; }");
    m_skipTour = new QPushButton(QStringLiteral("Salta tour"), m_card);
    m_skipTour->setObjectName(QStringLiteral("onboardingSpotlightSkip"));
    m_skipTour->setStyleSheet(textButton.arg(spotlightCss(AppColors::textHint)).arg(11).arg(spotlightCss(AppColors::textHint)));
    row->addWidget(m_skipTour);
    row->addStretch(1);
    m_back = new QPushButton(QStringLiteral("Indietro"), m_card);
    m_back->setObjectName(QStringLiteral("onboardingSpotlightBack"));
    m_back->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; border-radius: 10px;"
                                         " padding: 5px 12px; font-weight: 600; }")
                              .arg(spotlightCss(AppColors::text), spotlightCss(AppColors::white(0.25))));
    row->addWidget(m_back);
    m_secondary = new QPushButton(m_card);
    m_secondary->setObjectName(QStringLiteral("onboardingSpotlightSecondary"));
    m_secondary->setStyleSheet(textButton.arg(spotlightCss(AppColors::textSecondary)).arg(13).arg(spotlightCss(AppColors::textHint)));
    row->addWidget(m_secondary);
    m_main = new QPushButton(m_card);
    m_main->setObjectName(QStringLiteral("onboardingSpotlightMain"));
    m_main->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
                                         " padding: 6px 14px; font-weight: 700; }")
                              .arg(spotlightCss(AppColors::onPrimary), spotlightCss(AppColors::primary)));
    row->addWidget(m_main);
    col->addLayout(row);
    for (QPushButton* b : {m_skipTour, m_back, m_secondary, m_main})
        b->setCursor(Qt::PointingHandCursor);

    // Reads the step at click time, so the callbacks get the step the tour is on at that moment
    // and not the one from when the buttons were connected.
    const auto stepId = [this]() -> std::optional<QString> {
        return m_tour ? m_tour->state().stepId() : std::nullopt;
    };
    // m_tour is a guarded pointer: once the controller is gone, a click does nothing.
    connect(m_skipTour, &QPushButton::clicked, this, [this] {
        if (m_tour)
            fireAndForget(m_tour->dismiss(), "[OnboardingSpotlight]");
    });
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_tour)
            fireAndForget(m_tour->back(), "[OnboardingSpotlight]");
    });
    // The main button reports the step to the screen and does not advance the tour. The spotlight
    // moves on when the controller's state changes.
    connect(m_main, &QPushButton::clicked, this, [this, stepId] {
        if (const std::optional<QString> id = stepId(); id && m_options.onCta)
            m_options.onCta(*id);
    });
    connect(m_secondary, &QPushButton::clicked, this, [this, stepId] {
        if (const std::optional<QString> id = stepId(); id && m_options.onSecondary)
            m_options.onSecondary(*id);
    });

    // About one measurement per frame while the tour runs.
    m_ticker.setInterval(16);
    connect(&m_ticker, &QTimer::timeout, this, &OnboardingSpotlight::onTick);
    // The page's Show and ParentChange events trigger a render, because the overlay layer may not
    // exist, or may be another one, before them.
    page->installEventFilter(this);
    if (tour)
        connect(tour, &OnboardingTourController::changed, this, &OnboardingSpotlight::render);
    // A tour that is already running when the spotlight is created emits no signal for it, so the
    // first render is made here.
    render();
}

// After adoptLayer() the three widgets belong to the layer and would outlive both the page and
// this object, so they are deleted here. If the layer went first, the guarded pointers are null
// and the deletes do nothing.
OnboardingSpotlight::~OnboardingSpotlight()
{
    m_ticker.stop();
    delete m_scrim.data();
    delete m_card.data();
    delete m_arrow.data();
}

// Measures at once instead of waiting for the next tick. While suppressed or not running the map
// is just stored, and the next render() uses it.
void OnboardingSpotlight::setTargetKeys(std::optional<QHash<QString, QPointer<QWidget>>> keys)
{
    m_options.targetKeys = std::move(keys);
    onTick();
}

// Both directions go through render(): suppressing stops the ticker and hides the widgets, lifting
// it measures afresh.
void OnboardingSpotlight::setSuppressed(bool suppressed)
{
    if (suppressed == m_suppressed)
        return;
    m_suppressed = suppressed;
    render();
}

bool OnboardingSpotlight::isShowing() const { return m_card && m_card->isVisible(); }
QString OnboardingSpotlight::titleText() const { return m_title->text(); }
QString OnboardingSpotlight::bodyText() const { return m_body->text(); }
QString OnboardingSpotlight::pillText() const { return m_pill->text(); }
// Asks isHidden(), not isVisible(), so the answer depends on the badge's own flag and not on
// whether the card around it is on screen.
QString OnboardingSpotlight::doneText() const { return m_done->isHidden() ? QString() : m_doneLabel->text(); }

// Finds the page's current overlay layer and moves the three widgets into it. Without a layer it
// leaves them where they are, and a later render() tries again.
void OnboardingSpotlight::adoptLayer()
{
    if (!m_page || !m_scrim || !m_card || !m_arrow)
        return;
    QWidget* layer = OverlayHost::layerOf(m_page);
    if (!layer)
        return;
    if (layer != m_layer) {
        // Just one layer is watched for resizes at a time, so the filter comes off the old one
        // before the pointer is replaced.
        if (m_layer)
            m_layer->removeEventFilter(this);
        m_layer = layer;
        layer->installEventFilter(this);
        // setParent() hides a widget, so it is called when the parent really differs; place()
        // shows the widgets again.
        for (QWidget* w : {static_cast<QWidget*>(m_scrim.data()), m_card.data(), static_cast<QWidget*>(m_arrow.data())})
            if (w->parentWidget() != layer)
                w->setParent(layer);
    }
    // The scrim fills the layer from its origin. resolveRect() and place() rely on that: they use
    // the scrim's size as the area and its coordinates for the target and the card.
    if (m_scrim->geometry() != layer->rect())
        m_scrim->setGeometry(layer->rect());
}

// A given map replaces the single target entirely, even for a step it lacks: value() then returns
// a null pointer and the step has no target.
QWidget* OnboardingSpotlight::currentKey() const
{
    if (!m_tour || !m_tour->state().stepId())
        return nullptr;
    if (m_options.targetKeys)
        return m_options.targetKeys->value(*m_tour->state().stepId());
    return m_options.targetKey;
}

// Needs a live m_scrim; render() and onTick() check it before calling.
std::optional<QRectF> OnboardingSpotlight::resolveRect(QWidget* key) const
{
    const QWidget* branch = nullptr;
    // Besides the rectangle, the measurement reports the branch, the layer's child at which the
    // search for covering widgets below stops.
    std::optional<QRectF> r = spotlightMeasure(key, m_scrim, &branch);
    // Wholly outside the area: nothing to point at. A partly visible one keeps its rectangle.
    if (!r || r->bottom() <= 0 || r->top() >= m_scrim->height() || r->right() <= 0 || r->left() >= m_scrim->width())
        return std::nullopt;
    // Covered by what was opened over its page (a sheet, a page over everything): the
    // spotlight stays above the sheet holding its target, never above one hiding it.
    if (branch && m_scrim->parentWidget()) {
        const QPoint centre = r->center().toPoint();
        const QObjectList& layer = m_scrim->parentWidget()->children();
        // Later children are stacked higher, so walking backwards from the top visits what lies
        // above the target's branch and stops on reaching it.
        for (auto it = layer.crbegin(); it != layer.crend() && *it != branch; ++it) {
            if (!(*it)->isWidgetType())
                continue;
            const auto* w = static_cast<const QWidget*>(*it);
            // The spotlight's own widgets would otherwise count as covering the target. Hidden
            // widgets and those that let clicks through do not hide it either.
            if (w == m_scrim || w == m_card || w == m_arrow || w->isHidden() ||
                w->testAttribute(Qt::WA_TransparentForMouseEvents))
                continue;
            // The centre decides. For a target at (100, 100), 200 x 50, the centre is (200, 125):
            // a full-width sheet starting at y 120 hides the spotlight, one starting at 130 does
            // not.
            if (w->geometry().contains(centre))
                return std::nullopt;
        }
    }
    return r;
}

void OnboardingSpotlight::render()
{
    const bool running = !m_suppressed && m_tour && m_tour->state().isRunning();
    // Clearing the rectangle and the key makes place() hide everything, and leaves no old
    // measurement for the next run to be compared with.
    if (!running) {
        m_ticker.stop();
        m_rect.reset();
        m_key = nullptr;
        place();
        return;
    }
    // Comes before measuring, as the target is measured against the scrim in its final parent and
    // size.
    adoptLayer();
    if (!m_ticker.isActive())
        m_ticker.start();
    m_key = currentKey();
    m_rect = m_scrim ? resolveRect(m_key) : std::nullopt;
    place();
}

// The cheap path of every frame: it measures and compares, and calls place() on a difference. Step
// changes arrive through render() instead.
void OnboardingSpotlight::onTick()
{
    if (!m_scrim || m_suppressed || !m_tour || !m_tour->state().isRunning())
        return;
    QWidget* key = currentKey();
    const std::optional<QRectF> rect = resolveRect(key);
    // Done even when nothing moved: a widget opened later can be stacked over the spotlight
    // without changing the target's rectangle.
    if (m_card && m_card->isVisible())
        spotlightKeepOnTop({m_scrim, m_card, m_arrow});
    // Two targets can have the same rectangle, so the key is compared as well.
    if (rect == m_rect && key == m_key.data())
        return;
    m_rect = rect;
    m_key = key;
    place();
}

// Turns the tour's state and m_rect into what is on screen. It never measures, so m_rect must be
// up to date when it is called.
void OnboardingSpotlight::place()
{
    if (!m_scrim || !m_card || !m_arrow)
        return;
    const std::optional<QString> id = m_tour && !m_suppressed && m_tour->state().isRunning() ? m_tour->state().stepId()
                                                                                             : std::nullopt;
    // With no id the lookup gets an empty string, which matches no step and yields the fallback.
    // An id unknown to the catalogue ends there too, and hides the spotlight.
    const TourStep& step = tourStepFor(id.value_or(QString()));
    if (!id || step.isFallback() || !m_rect) {
        m_scrim->hide();
        m_card->hide();
        m_arrow->hide();
        m_scrim->setHoles({});
        return;
    }
    ++m_rebuilds;
    const TourState& s = m_tour->state();
    const std::optional<QString>& doneId = s.justCompletedId();
    const TourStep& done = tourStepFor(doneId.value_or(QString()));
    // The badge appears when a step was just completed and the catalogue knows it; otherwise the
    // text set next stays hidden.
    m_done->setVisible(doneId && !done.isFallback());
    m_doneLabel->setText(QStringLiteral("Fatto · ") + done.title);
    m_icon->setName(tourStepIcon(step.icon));
    m_title->setText(step.title);
    m_pill->setText(QStringLiteral("Passo %1 di %2").arg(s.currentNumber()).arg(s.totalNumber()));
    m_body->setText(step.body);
    // Hidden on the first step (index 0) and for a step not in the list (-1), the same cases in
    // which the controller's back() does nothing.
    m_back->setVisible(s.allIds().indexOf(*id) > 0);
    const std::optional<QString> secondary = m_options.acknowledgeOnly ? std::nullopt : step.secondaryLabel;
    m_secondary->setVisible(secondary.has_value());
    m_secondary->setText(secondary.value_or(QString()));
    m_secondary->setEnabled(bool(m_options.onSecondary));
    m_main->setText(m_options.acknowledgeOnly ? QStringLiteral("Capito") : step.ctaLabel);

    m_scrim->setHoles({*m_rect});
    const OnboardingCardPlacement at = onboardingCardPlacement(*m_rect, QSizeF(m_scrim->size()));
    // The width is fixed before adjustSize() because the height of the wrapped labels depends on
    // it, and the arrow's position below uses that height.
    m_card->setFixedWidth(int(std::max<qreal>(0, at.width)));
    m_card->adjustSize();
    m_card->move(int(at.left), int(at.top));
    m_arrow->setPointingUp(at.below);
    // The arrow's base touches the card. With the card at top 316 the 10-high arrow starts at 306;
    // with the card above the target it starts at the card's bottom edge.
    m_arrow->move(int(at.left) + 24, at.below ? int(at.top) - m_arrow->height() : int(at.top) + m_card->height());
    m_scrim->show();
    m_card->show();
    m_arrow->show();
    // The order of the raises is the final stacking: scrim, then card, then arrow, whose fill
    // covers the card's border where they join.
    m_scrim->raise();
    m_card->raise();
    m_arrow->raise();
}

bool OnboardingSpotlight::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_page && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange))
        render();
    else if (watched == m_layer && event->type() == QEvent::Resize && m_scrim) {
        // render() returns before adoptLayer() when the tour is not running, so the scrim is
        // resized here to keep matching the layer.
        m_scrim->setGeometry(m_layer->rect());
        render();
    }
    // Events are observed and never consumed; the page and the layer still handle them.
    return false;
}
