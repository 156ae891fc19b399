/*
 * Builds the widgets that a facilities screen is put together from: section headers, empty-state
 * cards, activity type cards and facility rows. Each one reads its texts or JSON record while it
 * is being constructed and lays out its labels and buttons there. Type cards and rows keep a copy
 * of their record and turn button clicks into signals without arguments, so a receiver learns
 * which record is meant through type() or facility(). The record is not read again later, so
 * changed data needs a new widget; a header's title is the exception and can be replaced through
 * setTitle().
 */
#include "workspaces/owner/facilities/owner_facilities_sections.h"

#include "core/theme/facilities_palette.h"
#include "core/theme/theme.h"
#include "kit/glass_card.h"
#include "workspaces/owner/facilities/owner_facilities_rules.h"
#include "workspaces/owner/facilities/owner_facility_glyphs.h"
#include "workspaces/owner/products/owner_products_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Writes the colour as "#AARRGGBB", so a colour with alpha 38 starts with "#26". The default
// name() would drop the alpha and turn the translucent tints used below into solid colours.
QString sectionsCss(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

// Flat icon button shared by the type cards and the facility rows. The 18 px glyph in a 32 px
// square leaves 7 px on each side, so the click target is larger than the drawing. The parent owns
// the button; the caller still has to add it to a layout and connect it.
QToolButton* sectionsIconButton(const QString& glyph, const QColor& colour, const QString& name,
                                const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(facilityGlyphIcon(glyph, 18, colour));
    b->setIconSize(QSize(18, 18));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(32, 32);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

} // namespace

FacilityZoneBar::FacilityZoneBar(const QColor& colour, QWidget* parent)
    : QWidget(parent)
    , m_colour(colour)
{
    setFixedSize(4, 32);
}

void FacilityZoneBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The painter's default pen would add a black outline, very visible on a bar 4 px wide.
    p.setPen(Qt::NoPen);
    p.setBrush(m_colour);
    // A radius of 2 is half the bar's width, so both ends come out as half circles.
    p.drawRoundedRect(QRectF(rect()), 2, 2);
}

// Both callbacks are optional and decide the header's shape: without onSquare the square is mere
// decoration, without onChip no chip is created. The header copies or moves them into its
// children, so whatever they capture must stay valid as long as the header does.
FacilitySectionHeader::FacilitySectionHeader(const QColor& accent, const QPixmap& glyph, const QString& title,
                                             const QString& subtitle, std::function<void()> onSquare,
                                             std::function<void()> onChip, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new FacilityZoneBar(accent, this));
    m_square = new QToolButton(this);
    m_square->setObjectName(QStringLiteral("facilitySectionSquare"));
    m_square->setFixedSize(36, 36);
    m_square->setIcon(QIcon(glyph));
    m_square->setIconSize(QSize(18, 18));
    m_square->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 10px; }")
                                .arg(sectionsCss(AppColors::withOpacity(accent, 0.15))));
    if (onSquare) {
        m_square->setCursor(Qt::PointingHandCursor);
        // The lambda holds its own copy of the callback, and having this as context ends the
        // connection with the header.
        connect(m_square, &QToolButton::clicked, this, [onSquare] { onSquare(); });
    } else {
        // The decorative square stays enabled, because a disabled button would draw its icon
        // greyed. Instead it refuses keyboard focus and lets mouse events through to the header.
        m_square->setFocusPolicy(Qt::NoFocus);
        m_square->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    row->addWidget(m_square);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("facilitySectionTitle"));
    m_title->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: 700;").arg(sectionsCss(accent)));
    texts->addWidget(m_title);
    auto* sub = new QLabel(subtitle, this);
    sub->setObjectName(QStringLiteral("facilitySectionSubtitle"));
    sub->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(sectionsCss(AppColors::textSecondary)));
    texts->addWidget(sub);
    // The stretch gives the texts all the spare width, which pushes a chip to the far end.
    row->addLayout(texts, 1);
    // Without a callback m_chip keeps its null default, so users of chip() must allow for null.
    // The test has to come before the std::move, which empties onChip.
    if (onChip) {
        auto* chip = new OwnerActionChip(QStringLiteral("+ Nuovo"), accent, std::move(onChip), this);
        chip->setObjectName(QStringLiteral("facilitySectionChip"));
        m_chip = chip;
        row->addWidget(chip, 0, Qt::AlignVCenter);
    }
}

void FacilitySectionHeader::setTitle(const QString& title)
{
    m_title->setText(title);
}

// The label is the only store of the title, so this returns what was last set, by the constructor
// or by setTitle().
QString FacilitySectionHeader::title() const
{
    return m_title->text();
}

// Stacks an optional icon, the message and an optional hint in a column and wraps it in a
// GlassCard. The given name goes to the message label, not to the returned card, so a lookup by
// that name finds the text.
QWidget* facilityEmptyCard(const QString& text, const QString& hint, bool withIcon, const QString& name,
                           QWidget* parent)
{
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(6);
    if (withIcon) {
        auto* icon = new QLabel(inner);
        icon->setPixmap(facilityGlyph(QStringLiteral("add-circle"), 32, AppColors::textHint, inner->devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        col->addWidget(icon);
    }
    auto* label = new QLabel(text, inner);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(sectionsCss(AppColors::textSecondary)));
    col->addWidget(label);
    // An empty hint adds no label, which also avoids an extra 6 px of spacing under the message.
    if (!hint.isEmpty()) {
        auto* small = new QLabel(hint, inner);
        small->setAlignment(Qt::AlignCenter);
        small->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(sectionsCss(AppColors::textHint)));
        col->addWidget(small);
    }
    return new GlassCard(inner, GlassVariant::base, parent);
}

// The selected state is fixed here and has no setter, so a change of selection is shown by
// building a new card. A missing emoji or name gives an empty label rather than an error, since
// toString() on such a value returns an empty string.
FacilityTypeCard::FacilityTypeCard(const QJsonObject& type, bool selected, QWidget* parent)
    : QWidget(parent)
    , m_type(type)
    , m_selected(selected)
{
    setObjectName(QStringLiteral("facilityTypeCard"));
    setFixedWidth(kWidth);
    setCursor(Qt::PointingHandCursor);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(10, 12, 10, 8);
    col->setSpacing(4);
    auto* emoji = new QLabel(type.value(QLatin1String("emoji")).toString(), this);
    emoji->setAlignment(Qt::AlignCenter);
    emoji->setStyleSheet(QStringLiteral("font-size: 26px;"));
    col->addWidget(emoji);
    auto* name = new QLabel(type.value(QLatin1String("name")).toString(), this);
    name->setObjectName(QStringLiteral("facilityTypeName"));
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 700;").arg(sectionsCss(AppColors::text)));
    col->addWidget(name);
    // A description that is missing, null, not a string or empty gets no label at all, which makes
    // the card shorter.
    const QJsonValue description = type.value(QLatin1String("description"));
    if (description.isString() && !description.toString().isEmpty()) {
        auto* d = new QLabel(this);
        d->setAlignment(Qt::AlignCenter);
        d->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(sectionsCss(AppColors::textSecondary)));
        // Cut to 140 - 24 = 116 px, within the 120 px that the side margins of 10 leave. Cutting
        // once is enough because the card's width is fixed; the tooltip carries the full text.
        d->setText(d->fontMetrics().elidedText(description.toString(), Qt::ElideRight, kWidth - 24));
        d->setToolTip(description.toString());
        col->addWidget(d);
    }
    auto* actions = new QHBoxLayout;
    actions->setSpacing(4);
    // This stretch and the one after the buttons keep the pair centred.
    actions->addStretch(1);
    m_edit = sectionsIconButton(QStringLiteral("pencil"), AppColors::textSecondary, QStringLiteral("facilityTypeEdit"),
                                QStringLiteral("Modifica"), this);
    m_delete = sectionsIconButton(QStringLiteral("bin"), FacilitiesPalette::remove, QStringLiteral("facilityTypeDelete"),
                                  QStringLiteral("Elimina"), this);
    actions->addWidget(m_edit);
    actions->addWidget(m_delete);
    actions->addStretch(1);
    col->addLayout(actions);
    // Signals are connected straight to signals; the checked flag of clicked() is dropped because
    // the card's signals take no argument.
    connect(m_edit, &QToolButton::clicked, this, &FacilityTypeCard::editRequested);
    connect(m_delete, &QToolButton::clicked, this, &FacilityTypeCard::deleteRequested);
}

void FacilityTypeCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Moving the outline in by half a pixel puts a 1 px pen exactly on the outermost pixels: at
    // 140 wide the path runs from 0.5 to 139.5. Drawn on the bare rectangle, half of the line
    // would be clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(path, m_selected ? AppColors::withOpacity(FacilitiesPalette::types, 0.15) : FacilitiesPalette::card);
    p.setPen(QPen(m_selected ? FacilitiesPalette::types : AppColors::white(0.08), m_selected ? 1.5 : 1));
    p.drawPath(path);
}

// Makes the whole card act as a button. Labels pass their mouse events up to the card, while a
// click on the pencil or the bin is consumed by that button and does not select the type.
void FacilityTypeCard::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    // The pointer must still be over the card on release, so dragging off it cancels the choice:
    // at 140 wide, a release at x = 150 emits nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Q_EMIT selectRequested();
}

// Unlike a type card, the row has no click action of its own; its three buttons are the way to act
// on it.
FacilityRow::FacilityRow(const QJsonObject& facility, QWidget* parent)
    : QWidget(parent)
    , m_facility(facility)
{
    setObjectName(QStringLiteral("facilityRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 10, 12);
    row->setSpacing(6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(facility.value(QLatin1String("name")).toString(), this);
    name->setObjectName(QStringLiteral("facilityRowName"));
    name->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 700;").arg(sectionsCss(AppColors::text)));
    texts->addWidget(name);
    m_summary = new QLabel(facilities::facilitySummary(facility), this);
    m_summary->setObjectName(QStringLiteral("facilityRowSummary"));
    m_summary->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(sectionsCss(AppColors::textSecondary)));
    texts->addWidget(m_summary);
    // Giving the texts the stretch keeps the three buttons together at the right edge, whatever
    // the length of the name.
    row->addLayout(texts, 1);
    m_hours = sectionsIconButton(QStringLiteral("clock"), FacilitiesPalette::hours, QStringLiteral("facilityRowHours"),
                                 QStringLiteral("Disponibilità"), this);
    m_edit = sectionsIconButton(QStringLiteral("pencil"), AppColors::textSecondary, QStringLiteral("facilityRowEdit"),
                                QStringLiteral("Modifica"), this);
    m_delete = sectionsIconButton(QStringLiteral("bin"), FacilitiesPalette::remove, QStringLiteral("facilityRowDelete"),
                                  QStringLiteral("Elimina"), this);
    row->addWidget(m_hours);
    row->addWidget(m_edit);
    row->addWidget(m_delete);
    connect(m_hours, &QToolButton::clicked, this, &FacilityRow::hoursRequested);
    connect(m_edit, &QToolButton::clicked, this, &FacilityRow::editRequested);
    connect(m_delete, &QToolButton::clicked, this, &FacilityRow::deleteRequested);
}

// Returns the line as displayed, worked out once in the constructor, not a fresh summary of the
// record.
QString FacilityRow::summary() const
{
    return m_summary->text();
}

void FacilityRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The same half-pixel inset as on the type card, to keep the 1 px border whole.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(path, AppColors::white(0.03));
    p.setPen(QPen(AppColors::white(0.08), 1));
    p.drawPath(path);
}
