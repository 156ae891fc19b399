/*
 * Turns a client's diet targets into a row of four figures with a share button, and supplies the
 * blocks that stand in for the profile's counters during loading. dietMacrosOf decides whether
 * there is anything to show, and its result goes to DietMacrosCard, which lays out its labels once
 * and has no way to change them later, so new targets need a new card. The card knows nothing of
 * sharing itself; it just runs the action it was given.
 */
#include "workspaces/client/profile/profile_macros.h"

#include "core/theme/theme.h"
#include "kit/shimmer.h"

#include "kit/styled_text.h"
#include "workspaces/client/profile/settings_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

std::optional<DietMacros> dietMacrosOf(const ClientProfile& profile)
{
    // Calories decide alone: protein, carbohydrates and fat without a calorie target give nothing.
    // The test comes before the rounding, so a target of 0.4 passes it and comes out as 0 kcal.
    if (!profile.caloriesTarget || *profile.caloriesTarget <= 0)
        return std::nullopt;
    // lround takes halves away from zero: 120.5 becomes 121, 120.4 becomes 120.
    const auto whole = [](const std::optional<double>& v) { return v ? int(std::lround(*v)) : 0; };
    return DietMacros{whole(profile.caloriesTarget), whole(profile.proteinTarget), whole(profile.carbsTarget),
                      whole(profile.fatTarget)};
}

namespace {

// The number large and bold (the unit small after it, on its baseline), the label below.
QWidget* macroColumn(int value, const QString& unit, const QString& label, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(1);
    auto* number = StyledText::label(QString::number(value), 20, 800, AppColors::text, box,
                                     StyledText::Option::paletteColour);
    number->setObjectName(QStringLiteral("macroValue"));
    line->addWidget(number, 0, Qt::AlignBaseline);
    // The kcal column has no unit beside its number, since the label below already names it.
    if (!unit.isEmpty())
        line->addWidget(StyledText::label(unit, 11, 500, AppColors::grey500, box,
                                          StyledText::Option::paletteColour),
                        0, Qt::AlignBaseline);
    // Takes up the spare width, so the unit stays right next to the number however wide the column
    // grows.
    line->addStretch(1);
    col->addLayout(line);
    col->addWidget(StyledText::label(label, 11, 500, AppColors::grey500, box,
                                     StyledText::Option::paletteColour));
    return box;
}

} // namespace

DietMacrosCard::DietMacrosCard(DietMacros macros, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_action(std::move(action))
    , m_share(new QToolButton(this))
{
    setObjectName(QStringLiteral("dietMacrosCard"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 10, 12);
    row->setSpacing(8);
    row->addWidget(macroColumn(macros.calories, {}, QStringLiteral("kcal"), this), 1);
    row->addWidget(macroColumn(macros.protein, QStringLiteral("g"), QStringLiteral("proteine"), this), 1);
    row->addWidget(macroColumn(macros.carbs, QStringLiteral("g"), QStringLiteral("carbo"), this), 1);
    row->addWidget(macroColumn(macros.fat, QStringLiteral("g"), QStringLiteral("grassi"), this), 1);
    m_share->setObjectName(QStringLiteral("macrosShare"));
    m_share->setToolTip(QStringLiteral("Condividi"));
    m_share->setText(QStringLiteral("↗"));
    m_share->setCursor(Qt::PointingHandCursor);
    m_share->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 14px;"
                                          " min-width: 28px; min-height: 28px; }")
                               .arg(AppColors::grey300.name(), AppColors::white(0.06).name(QColor::HexArgb)));
    // The action may be an empty std::function, and calling one throws, hence the test here and in
    // mouseReleaseEvent.
    connect(m_share, &QToolButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    row->addWidget(m_share, 0, Qt::AlignVCenter);
}

QStringList DietMacrosCard::values() const
{
    QStringList out;
    // Finds the numbers by object name, which leaves the unit and label texts out. The order
    // follows the creation of the columns in the constructor, so moving a column there also
    // changes this list.
    for (QLabel* l : findChildren<QLabel*>(QStringLiteral("macroValue")))
        out << l->text();
    return out;
}

void DietMacrosCard::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the card and released outside it does nothing. A left click on the share
    // button is taken by the button itself, so the action runs once and not twice.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
        m_action();
}

void DietMacrosCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::white(0.08), 1));
    p.setBrush(AppColors::white(0.03));
    // A 1 px pen is centred on the path, so the half pixel inset keeps the border sharp and inside
    // the widget: a card 300 wide is outlined from 0.5 to 299.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

IgStatSkeleton::IgStatSkeleton(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("igStatSkeleton"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    // The blocks are 18 and 10 high with a gap of 4, so one placeholder takes 32 px in height and
    // 40 in width.
    col->addWidget(new ShimmerBox(28, 18, 6, this), 0, Qt::AlignHCenter);
    col->addWidget(new ShimmerBox(40, 10, 6, this), 0, Qt::AlignHCenter);
}

QWidget* statSkeletonPair(QWidget* parent)
{
    auto* pair = new QWidget;
    auto* row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(28);
    row->addWidget(new IgStatSkeleton(pair));
    row->addWidget(new IgStatSkeleton(pair));
    row->addStretch(1);
    auto* wrap = new ShimmerWrap(pair, parent);
    wrap->setObjectName(QStringLiteral("profileStatsShimmer"));
    return wrap;
}
