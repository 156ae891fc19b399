/*
 * Draws the parts of the diet tab: the card with the day's calories and macros, the prompts for
 * setting targets and building a plan, and the holder of the meal plan card. Figures enter through
 * the hero card's setFigures, which gets percent, ring value and bar ratios from dietfig and hands
 * them to the ring and the three bars. The ring eases to its new value and repaints at each step,
 * while the bars change at once. The ring painter keeps nothing between calls; the dashed outline
 * keeps its last result in a static that all its callers share.
 */
#include "features/nutrition/diet_widgets.h"

#include "features/nutrition/meal_plan_card.h"

#include "core/theme/theme.h"
#include "features/nutrition/diet_figures.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "kit/secondary_button.h"
#include "kit/styled_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// ---- ring

void RingPainter::paint(QPainter& p, const QSizeF& box, double value, const QColor& ring,
                        const QColor& track, double strokeWidth)
{
    const dietfig::RingGeometry g = dietfig::ringGeometry(box, strokeWidth, value);
    // Without a positive radius there is no circle to draw, so even the track is left out.
    if (g.radius <= 0)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on this circle, so the stroke reaches half its width to either side of
    // the radius.
    const QRectF r(g.centre.x() - g.radius, g.centre.y() - g.radius, 2 * g.radius, 2 * g.radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(track, strokeWidth));
    p.drawEllipse(r);
    auto arc = [&](const dietfig::RingArc& a, const QColor& c) {
        p.setPen(QPen(c, strokeWidth, Qt::SolidLine, Qt::RoundCap));
        // drawArc counts in sixteenths of a degree, with positive sweeps running
        // counter-clockwise: a clockwise quarter turn is -90 degrees, passed as -1440. Rounding
        // instead of cutting keeps the ends within half a unit.
        p.drawArc(r, int(std::lround(a.startDeg * 16)), int(std::lround(a.sweepDeg * 16)));
    };
    if (g.main)
        arc(*g.main, ring);
    // Drawn last, so the part past one turn lies over the main arc.
    if (g.overflow)
        arc(*g.overflow, AppColors::error);
}

AnimatedRing::AnimatedRing(double value, QColor ring, QColor track, double strokeWidth,
                           int diameter, QWidget* centre, QWidget* parent)
    : QWidget(parent)
    , m_value(value)
    , m_ring(std::move(ring))
    , m_track(std::move(track))
    , m_stroke(strokeWidth)
    , m_anim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("animatedRing"));
    setFixedSize(diameter, diameter);
    // The centre widget is optional; when given, the ring becomes its parent and keeps it in the
    // middle.
    if (centre) {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        centre->setParent(this);
        l->addWidget(centre, 0, Qt::AlignCenter);
    }
    m_anim->setDuration(kDurationMs);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    // Connected before the start below, so that m_shown follows the animation from its first step.
    // Painting reads m_shown, not m_value.
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shown = v.toDouble();
        update();
    });
    m_anim->setStartValue(0.0);
    // Only the animated value is limited to two turns: a value of 2.6 eases to 2.0, while value()
    // still returns 2.6.
    m_anim->setEndValue(std::clamp(value, 0.0, 2.0));
    m_anim->start();
}

void AnimatedRing::setValue(double value)
{
    // Compared with the value last asked for, not the one shown, so setting the same figures again
    // during a run does not restart it.
    if (value == m_value)
        return;
    m_value = value;
    m_anim->stop();
    // Starting from the value on screen avoids a jump: a run from 0 to 1 interrupted at 0.4 by a
    // new value of 0.8 continues from 0.4 to 0.8.
    m_anim->setStartValue(m_shown);
    m_anim->setEndValue(std::clamp(value, 0.0, 2.0));
    m_anim->start();
}

void AnimatedRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    RingPainter::paint(p, size(), m_shown, m_ring, m_track, m_stroke);
}

// ---- macro bar

LinearMacro::LinearMacro(const QString& label, QColor colour, QWidget* parent)
    : QWidget(parent)
    , m_label(StyledText::label(label, 10, 700, AppColors::textSecondary, this,
                                StyledText::Option::passive))
    , m_figures(
          StyledText::label(QString(), 12, 700, AppColors::text, this, StyledText::Option::passive))
    , m_colour(std::move(colour))
{
    setObjectName(QStringLiteral("linearMacro_") + label);
    // Clicks pass through to the widget beneath, so a tap on a bar inside the hero card still
    // counts as a tap on the card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_figures->setTextFormat(Qt::RichText);
    auto* column = new QVBoxLayout(this);
    // The bottom margin keeps the text row clear of the bar, which paintEvent draws in the lowest
    // 6 pixels.
    column->setContentsMargins(0, 0, 0, 10);
    auto* row = new QHBoxLayout;
    row->addWidget(m_label);
    row->addStretch(1);
    row->addWidget(m_figures);
    column->addLayout(row);
    setMinimumHeight(40);
    // Shows "0/0" over an empty track until real figures arrive.
    setValues(0, 0, 0);
}

// The ratio comes from the caller and is not checked against current and target; it only drives
// the bar, while the two numbers only drive the text.
void LinearMacro::setValues(int current, int target, double ratio)
{
    m_current = current;
    m_target = target;
    m_ratio = ratio;
    m_figures->setText(QStringLiteral("<span style='color:%1'>%2</span>"
                                      "<span style='color:%3'>/%4</span>")
                           .arg(m_colour.name(), QString::number(current),
                                AppColors::grey500.name(), QString::number(target)));
    update();
}

QString LinearMacro::figuresText() const
{
    // Rebuilt from the stored numbers, because the label's own text contains the span markup.
    return QString::number(m_current) + QLatin1Char('/') + QString::number(m_target);
}

double LinearMacro::fill() const
{
    // A ratio of 1.3 fills the bar completely and no further; the excess can be read only from the
    // figures.
    return std::clamp(m_ratio, 0.0, 1.0);
}

void LinearMacro::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Placed from the bottom edge: at a height of 40 the bar covers 34 to 39, leaving one pixel
    // below it.
    const QRectF track(0, height() - 6, width(), 5);
    p.setBrush(AppColors::white(0.08));
    p.drawRoundedRect(track, 2.5, 2.5);
    if (fill() > 0) {
        p.setBrush(m_colour);
        p.drawRoundedRect(QRectF(track.x(), track.y(), track.width() * fill(), track.height()),
                          2.5, 2.5);
    }
}

// ---- hero card

DietHeroCard::DietHeroCard(QWidget* parent)
    : QAbstractButton(parent)
    , m_consumed(StyledText::label(QStringLiteral("0"), 34, 800, AppColors::text, this,
                                   StyledText::Option::passive))
    , m_target(StyledText::label(QString(), 14, 600, AppColors::textSecondary, this,
                                 StyledText::Option::passive))
    , m_percent(StyledText::label(QStringLiteral("0%"), 13, 800, AppColors::text, nullptr,
                                  StyledText::Option::passive))
    , m_ring(
          new AnimatedRing(0, AppColors::primary, AppColors::white(0.08), 4, 64, m_percent, this))
    , m_protein(new LinearMacro(QStringLiteral("PROTEINE"), AppColors::macroProtein, this))
    , m_carbs(new LinearMacro(QStringLiteral("CARBO"), AppColors::macroCarbs, this))
    , m_fat(new LinearMacro(QStringLiteral("GRASSI"), AppColors::macroFat, this))
{
    // m_percent is created without a parent because the ring's constructor adopts it as its
    // centre. Members are initialised in declaration order, so m_percent must stay declared before
    // m_ring.
    setObjectName(QStringLiteral("dietHeroCard"));
    setCursor(Qt::PointingHandCursor);
    m_consumed->setObjectName(QStringLiteral("heroConsumed"));
    m_target->setObjectName(QStringLiteral("heroTarget"));
    m_percent->setObjectName(QStringLiteral("heroPercent"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(14);
    auto* top = new QHBoxLayout;
    auto* figures = new QVBoxLayout;
    figures->setSpacing(2);
    figures->addWidget(StyledText::label(QStringLiteral("CALORIE DI OGGI"), 11, 700,
                                         AppColors::textSecondary, this,
                                         StyledText::Option::passive));
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(m_consumed, 0, Qt::AlignBottom);
    line->addWidget(m_target, 0, Qt::AlignBottom);
    line->addStretch(1);
    figures->addLayout(line);
    top->addLayout(figures, 1);
    top->addWidget(m_ring, 0, Qt::AlignVCenter);
    column->addLayout(top);
    auto* macros = new QHBoxLayout;
    macros->setSpacing(14);
    // Equal stretch gives the three bars the same share of the width, whatever the length of their
    // figures.
    for (LinearMacro* m : {m_protein, m_carbs, m_fat})
        macros->addWidget(m, 1);
    column->addLayout(macros);
}

// Calories come from the two integer arguments and only the macros are read from progress, so the
// caller has to pass figures of the same day.
void DietHeroCard::setFigures(int consumedKcal, int targetKcal, const DietProgress& progress)
{
    const dietfig::HeroFigures f = dietfig::heroFigures(consumedKcal, targetKcal);
    m_consumed->setText(QString::number(consumedKcal));
    m_target->setText(QStringLiteral("/ ") + QString::number(targetKcal) + QStringLiteral(" kcal"));
    m_percent->setText(QString::number(f.percent) + QLatin1Char('%'));
    m_ring->setValue(f.ringValue);
    auto set = [](LinearMacro* bar, const MacroValue& m) {
        const int c = dietfig::truncated(m.current);
        const int t = dietfig::truncated(m.target);
        // The ratio is taken from the same whole numbers the label prints, so bar and text rest on
        // the same figures.
        bar->setValues(c, t, dietfig::macroRatio(c, t));
    };
    set(m_protein, progress.protein);
    set(m_carbs, progress.carbs);
    set(m_fat, progress.fat);
}

QString DietHeroCard::consumedText() const { return m_consumed->text(); }
QString DietHeroCard::targetText() const { return m_target->text(); }
QString DietHeroCard::percentText() const { return m_percent->text(); }

// QAbstractButton leaves paintEvent pure virtual, so the card has to draw its own background; the
// labels, ring and bars are child widgets and appear on top.
void DietHeroCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    GlassDecoration::paint(p, QRectF(rect()), 20, GlassDecoration::Kind::card);
}

// ---- calls to action

CreateDietCTA::CreateDietCTA(std::function<void()> guided, std::function<void()> manual,
                             QWidget* parent)
    : QWidget(parent)
{
    // Both callbacks are moved into their buttons further down; the card itself keeps no copy.
    setObjectName(QStringLiteral("createDietCta"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 28, 24, 24);
    column->setSpacing(12);
    auto* badge = new QWidget(this);
    badge->setFixedSize(64, 64);
    // A radius of half the 64 pixel side makes the badge a circle. HexArgb is needed to carry the
    // 0.16 opacity, since the default colour name drops the alpha.
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 32px;")
                             .arg(AppColors::withOpacity(AppColors::primary, 0.16).name(QColor::HexArgb)));
    auto* badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(new IconsaxIcon(QStringLiteral("meal"), 30, AppColors::primary, badge), 0,
                           Qt::AlignCenter);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    auto* title = StyledText::label(QStringLiteral("Imposta i tuoi obiettivi"), 20, 800,
                                    AppColors::text, this, StyledText::Option::passive);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* line =
        StyledText::label(QStringLiteral("Lasciati guidare per calcolare il fabbisogno, "
                                         "oppure inserisci i target manualmente."),
                          14, 400, AppColors::textSecondary, this, StyledText::Option::passive);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    column->addWidget(line);
    column->addSpacing(8);
    auto* primary = new PrimaryButton(QStringLiteral("Calcola con assistente"), std::move(guided), this);
    primary->setObjectName(QStringLiteral("guidedSetupButton"));
    primary->setFullWidth(true);
    column->addWidget(primary);
    auto* secondary = new SecondaryButton(QStringLiteral("Inserisci manualmente"), std::move(manual), this);
    secondary->setObjectName(QStringLiteral("manualTargetsButton"));
    column->addWidget(secondary);
}

void CreateDietCTA::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::withOpacity(AppColors::primary, 0.2), 1));
    p.setBrush(AppColors::withOpacity(AppColors::primary, 0.06));
    // The one pixel pen is centred on the outline; moving it in by half a pixel keeps the whole
    // line inside the widget instead of clipping its outer half.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

// Works in two stages: the dashes are built as short polylines along the outline, then stroked in
// the colour given. The colour is not part of the stored key, so a change of colour alone reuses
// the dashes.
void DashedRRectPainter::paint(QPainter& p, const QRectF& box, const QColor& colour, double radius,
                               double dash, double gap, double strokeWidth)
{
    // The dashes of the last outline asked for: every point costs two walks of the whole
    // outline, and a repaint of the same box needs the same dashes.
    struct Dashes {
        QRectF box;
        double radius = 0, dash = 0, gap = 0, strokeWidth = 0;
        QList<QPainterPath> pieces;
    };
    // One entry serves all callers, so two boxes painted in turn replace each other's dashes each
    // time. It has no lock and relies on all painting happening on one thread.
    static Dashes last;
    // Every input that shapes the dashes must be compared here, or a stale outline would be drawn.
    // An empty list counts as a miss, which covers the first call.
    if (last.pieces.isEmpty() || last.box != box || last.radius != radius || last.dash != dash ||
        last.gap != gap || last.strokeWidth != strokeWidth) {
        const double inset = strokeWidth / 2;
        QPainterPath outline;
        outline.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, radius);
        const double length = outline.length();
        QList<QPainterPath> pieces;
        // Each run holds the start and end of one dash as distances along the outline.
        for (const auto& run : dietfig::dashRuns(length, dash, gap)) {
            QPainterPath piece;
            // Points lie at most 1.5 apart, with at least two steps, so that a dash bends with the
            // corners: a run of 6 takes 4 steps and 5 points, a run of 2 takes 2 steps and 3
            // points.
            const double steps = std::max(2.0, std::ceil((run.second - run.first) / 1.5));
            for (int i = 0; i <= int(steps); ++i) {
                const double d = run.first + (run.second - run.first) * i / steps;
                // Percent along a curved path is not proportional to distance, so the length is
                // converted first. The cap stops rounding from passing 1, which pointAtPercent
                // does not accept.
                const QPointF pt = outline.pointAtPercent(std::min(1.0, outline.percentAtLength(d)));
                if (i == 0)
                    piece.moveTo(pt);
                else
                    piece.lineTo(pt);
            }
            pieces.append(piece);
        }
        // Key and dashes are replaced together, so the stored pieces always belong to the stored
        // inputs.
        last = Dashes{box, radius, dash, gap, strokeWidth, std::move(pieces)};
    }
    p.setRenderHint(QPainter::Antialiasing);
    // The default square cap adds half the stroke at both ends of a dash: with a 1.5 pen a run of
    // 6 looks 7.5 long, and a gap of 4 shrinks to 2.5.
    p.setPen(QPen(colour, strokeWidth));
    p.setBrush(Qt::NoBrush);
    for (const QPainterPath& piece : std::as_const(last.pieces))
        p.drawPath(piece);
}

PersonalizedDietCTA::PersonalizedDietCTA(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("personalizedDietCta"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    auto* square = StyledText::label(QStringLiteral("+"), 22, 700, AppColors::primary, this,
                                     StyledText::Option::passive);
    square->setAlignment(Qt::AlignCenter);
    square->setFixedSize(44, 44);
    square->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 12px;")
                              .arg(AppColors::primary.name(),
                                   AppColors::withOpacity(AppColors::primary, 0.16).name(QColor::HexArgb)));
    row->addWidget(square);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(StyledText::label(QStringLiteral("Crea la mia dieta"), 15, 700,
                                       AppColors::text, this, StyledText::Option::passive));
    texts->addWidget(StyledText::label(QStringLiteral("Costruisci il tuo piano settimanale"), 13,
                                       400, AppColors::textSecondary, this,
                                       StyledText::Option::passive));
    // The texts take all spare width, which pushes the arrow to the right edge.
    row->addLayout(texts, 1);
    row->addWidget(StyledText::label(QStringLiteral("›"), 24, 600, AppColors::textSecondary, this,
                                     StyledText::Option::passive));
}

QSize PersonalizedDietCTA::sizeHint() const
{
    // Replaces the hint QWidget would take from the layout, so the preferred size stays the same
    // whatever the texts measure.
    return {320, 72};
}

void PersonalizedDietCTA::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The closing numbers are radius, dash, gap and stroke width, in that order. While the strip
    // keeps its size, repaints can reuse the stored dashes.
    DashedRRectPainter::paint(p, QRectF(rect()), AppColors::primary, 16, 6, 4, 1.5);
}

// ---- meal plan

MealPlanContainer::MealPlanContainer(ProviderContainer& container, DietHost host, QWidget* parent)
    : QWidget(parent)
    , m_card(new CalendarMealPlanCard(container, std::move(host), this))
{
    // The host has been moved into the card by now; the container holds only the card and the last
    // inputs.
    setObjectName(QStringLiteral("mealPlanContainer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_card);
}

void MealPlanContainer::setInputs(Inputs inputs)
{
    // Copy first, move second: the other way round m_inputs would be filled from an emptied
    // struct. The whole set is replaced on each call, so a field the caller leaves out goes back
    // to its default, such as weekday 0 or an empty callback, and does not keep its earlier value.
    m_inputs = inputs;
    m_card->setInputs(std::move(inputs));
}

