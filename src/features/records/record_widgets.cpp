/*
 * Builds the widgets of a client's record: pills, label-value lines, rounded panels, cards, tap
 * lines, collapsible sections and the identity header. RecordPanel paints the rounded box, and
 * cards, sections and placeholders derive from it and put their own layout inside. Cards and tap
 * lines only report taps through a signal, while a section handles its own: the tap writes a flag
 * into a shared hash, and rebuild() then reads that flag and recreates the content. Colours meant
 * for style sheets go through recordRgba() so that their transparency survives.
 */
#include "features/records/record_widgets.h"

#include "core/theme/record_palette.h"
#include "core/theme/theme.h"
#include "kit/net_avatar.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <QVBoxLayout>

namespace clientrecord {

namespace {

// Style sheets read eight hex digits as #AARRGGBB, whereas the default form of name() drops the
// alpha. Black with alpha 128 becomes #80000000.
QString recordRgba(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

// Multiplies the alpha the colour already has instead of replacing it: a colour at 0.5 faded by
// 0.4 ends at 0.2. The factor must stay between 0 and 1 to keep the result in range.
QColor recordFaded(const QColor& c, qreal alpha)
{
    QColor out = c;
    out.setAlphaF(float(c.alphaF() * alpha));
    return out;
}

} // namespace

// The text keeps the full badge colour, while fill and border are derived from it at 15% and 40%
// of its alpha, so one colour defines the whole pill.
QLabel* badgeLabel(const RecordBadge& badge, QWidget* parent)
{
    // Without a glyph the label stands alone, so no leading space shifts it off centre.
    const QString text = badge.glyph.isEmpty() ? badge.label : badge.glyph + u' ' + badge.label;
    QLabel* l =
        StyledText::pointLabel(text, 9, 700, badge.color, parent,
                               StyledText::Option::plain | StyledText::Option::paletteColour);
    l->setObjectName(QStringLiteral("recordBadge"));
    // The properties hold the label without its glyph and the colour as given, so both can be read
    // back without parsing the text or the style sheet.
    l->setProperty("badgeLabel", badge.label);
    l->setProperty("badgeColor", badge.color);
    l->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                                    " padding: 2px 8px;")
                         .arg(recordRgba(badge.color), recordRgba(recordFaded(badge.color, 0.15)),
                              recordRgba(recordFaded(badge.color, 0.4))));
    // Maximum stops a layout from stretching the pill beyond its text.
    l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return l;
}

// The label column has a fixed pixel width, so the values of consecutive lines start at the same
// x. Both sides wrap and are aligned to the top, so a long value makes the line taller and its
// label stays beside the first row of text.
QWidget* keyValueLine(const QString& label, const QString& value, int labelWidth, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    QLabel* l =
        StyledText::pointLabel(label, 9, 400, AppColors::textSecondary, line,
                               StyledText::Option::plain | StyledText::Option::paletteColour);
    l->setFixedWidth(labelWidth);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(l, 0, Qt::AlignTop);
    QLabel* v =
        StyledText::pointLabel(value, 10, 600, AppColors::text, line,
                               StyledText::Option::plain | StyledText::Option::paletteColour);
    v->setObjectName(QStringLiteral("recordValue"));
    // Value labels share one object name; this property tells which row a value belongs to.
    v->setProperty("rowLabel", label);
    v->setWordWrap(true);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(v, 1, Qt::AlignTop);
    return line;
}

// ---- panel

RecordPanel::RecordPanel(QColor fill, QColor border, int radius, QWidget* parent)
    : QFrame(parent)
    , m_fill(fill)
    , m_border(border)
    , m_radius(radius)
{
}

// update() only schedules a repaint, so several changes before the next event loop pass cost one
// paint.
void RecordPanel::setColors(QColor fill, QColor border)
{
    m_fill = fill;
    m_border = border;
    update();
}

void RecordPanel::paintEvent(QPaintEvent* e)
{
    // A card may be far taller than the sheet (a long list inside it): only the part shown is
    // drawn, its cut ends kept outside the clip.
    const QRect area = e->rect() & visibleRegion().boundingRect();
    // Nothing of the panel is both exposed and due for repainting.
    if (area.isEmpty())
        return;
    // The half-pixel inset puts the one-pixel outline on pixel centres: in a box 100 wide it runs
    // from 0.5 to 99.5 and is not cut at the edge.
    QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // With radius 12 and a visible area starting at y 1000, the shape starts at 974 and its
    // corners end at 986, above the clip, so only straight sides show. With the area starting at
    // 0, max() keeps the real top at 0.5 and the rounded corners appear. The bottom works the same
    // way.
    shape.setTop(std::max(shape.top(), qreal(area.top() - 2 * m_radius - 2)));
    shape.setBottom(std::min(shape.bottom(), qreal(area.bottom() + 2 * m_radius + 2)));
    QPainter p(this);
    p.setClipRect(area);
    p.setRenderHint(QPainter::Antialiasing);
    // Validity is tested apart from alpha because an invalid colour does not report zero alpha.
    // Passing QColor() as the border is how a panel asks for no outline.
    p.setPen(m_border.isValid() && m_border.alpha() > 0 ? QPen(m_border, 1) : Qt::NoPen);
    p.setBrush(m_fill);
    p.drawRoundedRect(shape, m_radius, m_radius);
}

// The line is a widget filled through its palette, so no style sheet is involved. The fill needs
// both the Window colour and autoFillBackground.
QWidget* recordDivider(QWidget* parent, const QColor& color)
{
    auto* d = new QWidget(parent);
    d->setFixedHeight(1);
    d->setAutoFillBackground(true);
    QPalette pal = d->palette();
    pal.setColor(QPalette::Window, color);
    d->setPalette(pal);
    return d;
}

// The viewport is a separate widget covering the inside of the area, so clearing only the area
// would still leave an opaque background.
void clearBackground(QAbstractScrollArea* area)
{
    area->setFrameShape(QFrame::NoFrame);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
}

// ---- card

RecordCard::RecordCard(const QString& glyph, const QString& title, QWidget* parent, const QColor& tint)
    : RecordPanel(tint.isValid() ? recordFaded(tint, 0.08) : RecordPalette::card,
                  tint.isValid() ? recordFaded(tint, 0.3) : RecordPalette::cardBorder, 12, parent)
{
    // The base was given its colours above: a valid tint yields a fill at 8% and a border at 30%
    // of it, while the default, invalid QColor selects the standard card colours.
    setObjectName(QStringLiteral("recordCard"));
    setProperty("title", title);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(14, 12, 14, 12);
    m_column->setSpacing(6);
    // Created without a parent; the column takes ownership when the header is added to it below.
    m_header = new QHBoxLayout;
    m_header->setSpacing(8);
    if (!glyph.isEmpty())
        m_header->addWidget(
            StyledText::pointLabel(glyph, 11, 700, recordFaded(AppColors::primary, 0.8), this,
                                   StyledText::Option::plain | StyledText::Option::paletteColour));
    QLabel* t =
        StyledText::pointLabel(title, 10, 700, AppColors::text, this,
                               StyledText::Option::plain | StyledText::Option::paletteColour);
    t->setObjectName(QStringLiteral("recordCardTitle"));
    QFont f = t->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    t->setFont(f);
    // The title takes the spare width, so widgets appended later through header() end up at the
    // right edge.
    m_header->addWidget(t, 1);
    m_column->addLayout(m_header);
}

// A release counts as a tap only if it ends inside the card, so dragging off before letting go
// cancels it. Slots of tapped() must not delete the card directly, because the base handler still
// runs on it afterwards; deleteLater() is fine.
void RecordCard::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Q_EMIT tapped();
    RecordPanel::mouseReleaseEvent(e);
}

// ---- tap line

RecordTapLine::RecordTapLine(const QString& text, bool expanded, QWidget* parent)
    : QFrame(parent)
    , m_text(text)
{
    setObjectName(QStringLiteral("recordHistoryLine"));
    setProperty("text", text);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    // Starts empty because setExpanded() below writes the text, so the first state and later ones
    // take the same path.
    m_label = StyledText::pointLabel(QString(), 9, 600, AppColors::textSecondary, this,
                                     StyledText::Option::plain | StyledText::Option::paletteColour);
    row->addWidget(m_label, 1);
    setExpanded(expanded);
}

// Rebuilds the whole text from m_text, which never contains the arrow, so repeated calls do not
// pile arrows up. A tap does not call this by itself: whoever handles tapped() decides the new
// state.
void RecordTapLine::setExpanded(bool expanded)
{
    m_label->setText((expanded ? QStringLiteral("▴ ") : QStringLiteral("▾ ")) + m_text);
    setProperty("expanded", expanded);
}

void RecordTapLine::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        Q_EMIT tapped();
    // The base handler ignores the event, so the release travels on to the parent; a line inside a
    // RecordCard also sets off that card's tap.
    QFrame::mouseReleaseEvent(e);
}

// ---- section

RecordSection::RecordSection(QString title, QString glyph, RecordRows rows, RecordRows extraRows,
                             std::function<void()> edit, ExpandedFlags flags, QWidget* parent)
    : RecordPanel(RecordPalette::card, RecordPalette::cardBorder, 12, parent)
    , m_title(std::move(title))
    , m_glyph(std::move(glyph))
    , m_rows(std::move(rows))
    , m_extra(std::move(extraRows))
    , m_edit(std::move(edit))
    , m_flags(flags ? std::move(flags) : std::make_shared<QHash<QString, bool>>())
{
    // A null flags pointer was replaced by a private hash above, so m_flags can be dereferenced
    // without a check. The expanded state then lasts only as long as this section.
    setObjectName(QStringLiteral("recordSection"));
    setProperty("title", m_title);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(14, 12, 14, 12);
    m_column->setSpacing(4);
    rebuild();
}

// The prefix keeps section keys apart from other keys in the shared hash. Sections with equal
// titles that share a hash share their state too. value() does not insert, so a section not yet
// tapped reads as collapsed.
bool RecordSection::isExpanded() const
{
    return m_flags->value(QStringLiteral("section:") + m_title, false);
}

void RecordSection::mouseReleaseEvent(QMouseEvent* e)
{
    // Without extra rows there is nothing to unfold, so the flag stays untouched. Otherwise it
    // must be flipped before rebuild(), which reads it.
    if (e->button() == Qt::LeftButton && !m_extra.isEmpty()) {
        (*m_flags)[QStringLiteral("section:") + m_title] = !isExpanded();
        rebuild();
    }
    RecordPanel::mouseReleaseEvent(e);
}

void RecordSection::rebuild()
{
    // takeAt() hands over the layout item but not its widget, which remains a child of the
    // section, so the two are released separately.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        // Deletion is deferred because the tap that led here may have been delivered through one
        // of these children, which must outlive the event.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const bool empty = m_rows.isEmpty() && m_extra.isEmpty();
    auto* head = new QWidget(this);
    auto* header = new QHBoxLayout(head);
    header->setContentsMargins(0, 0, 0, 4);
    header->setSpacing(8);
    header->addWidget(
        StyledText::pointLabel(m_glyph, 11, 700, recordFaded(AppColors::primary, 0.8), head,
                               StyledText::Option::plain | StyledText::Option::paletteColour));
    QLabel* t =
        StyledText::pointLabel(m_title, 10, 700, AppColors::text, head,
                               StyledText::Option::plain | StyledText::Option::paletteColour);
    QFont f = t->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    t->setFont(f);
    header->addWidget(t, 1);
    if (m_edit) {
        QLabel* action = StyledText::pointLabel(
            empty ? QStringLiteral("+ Aggiungi") : QStringLiteral("✎ Modifica"), 9, 700,
            AppColors::primary, head,
            StyledText::Option::plain | StyledText::Option::paletteColour);
        action->setObjectName(QStringLiteral("recordSectionEdit"));
        action->setCursor(Qt::PointingHandCursor);
        action->setProperty("action", empty ? QStringLiteral("Aggiungi") : QStringLiteral("Modifica"));
        // QLabel has no click signal, so the section watches the label's events in eventFilter().
        action->installEventFilter(this);
        header->addWidget(action);
    }
    if (!m_extra.isEmpty()) {
        QLabel* chevron =
            StyledText::pointLabel(isExpanded() ? QStringLiteral("▴") : QStringLiteral("▾"), 11,
                                   700, AppColors::textSecondary, head,
                                   StyledText::Option::plain | StyledText::Option::paletteColour);
        chevron->setObjectName(QStringLiteral("recordSectionChevron"));
        header->addWidget(chevron);
    }
    m_column->addWidget(head);
    // Empty means no extra rows either, so returning here skips nothing that could be expanded.
    if (empty) {
        QLabel* hint = StyledText::pointLabel(
            QStringLiteral("Nessun dato — tocca \"Aggiungi\" per compilarlo."), 9, 400,
            AppColors::textHint, this,
            StyledText::Option::plain | StyledText::Option::paletteColour);
        QFont hf = hint->font();
        hf.setItalic(true);
        hint->setFont(hf);
        m_column->addWidget(hint);
        return;
    }
    for (const RecordRow& r : m_rows)
        m_column->addWidget(keyValueLine(r.label, r.value, 160, this));
    // Extra rows exist as widgets only while expanded: with 3 rows and 2 extra ones, the section
    // builds 3 lines collapsed and 5 expanded.
    if (isExpanded())
        for (const RecordRow& r : m_extra)
            m_column->addWidget(keyValueLine(r.label, r.value, 160, this));
}

bool RecordSection::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && m_edit
        && watched->objectName() == QLatin1String("recordSectionEdit")) {
        // Runs a copy because the action may lead to this section being destroyed, and m_edit with
        // it, while the call is still in progress. No member is used after the call for the same
        // reason.
        const std::function<void()> edit = m_edit;
        edit();
        // Consuming the release keeps it from reaching mouseReleaseEvent(), so tapping the edit
        // label does not also expand or collapse the section.
        return true;
    }
    return RecordPanel::eventFilter(watched, event);
}

// ---- placeholder

RecordSectionPlaceholder::RecordSectionPlaceholder(const QString& title, const QString& glyph,
                                                   const QString& message, QWidget* parent)
    : RecordPanel(RecordPalette::placeholder, QColor(), 12, parent)
{
    setObjectName(QStringLiteral("recordPlaceholder"));
    setProperty("title", title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(
        StyledText::pointLabel(glyph, 12, 700, AppColors::textHint, this,
                               StyledText::Option::plain | StyledText::Option::paletteColour),
        0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    col->addWidget(
        StyledText::pointLabel(title, 10, 700, AppColors::textSecondary, this,
                               StyledText::Option::plain | StyledText::Option::paletteColour));
    QLabel* m =
        StyledText::pointLabel(message, 8, 400, AppColors::textHint, this,
                               StyledText::Option::plain | StyledText::Option::paletteColour);
    m->setObjectName(QStringLiteral("recordPlaceholderMessage"));
    m->setWordWrap(true);
    col->addWidget(m);
    row->addLayout(col, 1);
}

// ---- identity

RecordIdentityHeader::RecordIdentityHeader(const QJsonObject& identity, const QJsonObject* churn,
                                           QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("recordIdentity"));
    const QString name = textAt(identity, "display_name", QStringLiteral("—"));
    const QString username = textAt(identity, "username");
    const QString email = textAt(identity, "email");
    const QString phone = textAt(identity, "phone");
    QString picture = textAt(identity, "profile_picture");
    // The registration photo is only a substitute for a missing profile picture. The property
    // below is set after this choice, so it holds the picture in use, or is empty when initials
    // are shown.
    if (picture.isEmpty())
        picture = textAt(identity, "registration_photo");
    setProperty("picture", picture);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    // Created without a parent because it has two possible places: directly in the row, or inside
    // the avatar as its fallback.
    QLabel* initialsLabel =
        StyledText::pointLabel(initials(name), 18, 800, AppColors::primary, nullptr,
                               StyledText::Option::plain | StyledText::Option::paletteColour);
    initialsLabel->setObjectName(QStringLiteral("recordInitials"));
    initialsLabel->setAlignment(Qt::AlignCenter);
    initialsLabel->setFixedSize(56, 56);
    // A radius of 28 is half the 56-pixel side, which turns the square label into a circle.
    initialsLabel->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 28px;")
                                     .arg(recordRgba(AppColors::primary),
                                          recordRgba(recordFaded(AppColors::primary, 0.18)),
                                          recordRgba(recordFaded(AppColors::primary, 0.4))));
    if (picture.isEmpty()) {
        initialsLabel->setParent(this);
        row->addWidget(initialsLabel, 0, Qt::AlignTop);
    } else {
        NetAvatarParams p;
        p.url = picture;
        // Radius and tint repeat those of the initials circle, so both variants look alike.
        p.radius = 28;
        p.size = NetImageSize::avatarMd;
        p.backgroundColor = recordFaded(AppColors::primary, 0.18);
        p.fallback = initialsLabel;
        auto* avatar = new NetAvatar(p, this);
        avatar->setObjectName(QStringLiteral("recordAvatar"));
        row->addWidget(avatar, 0, Qt::AlignTop);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title =
        StyledText::pointLabel(name, 16, 700, AppColors::text, this,
                               StyledText::Option::plain | StyledText::Option::paletteColour);
    title->setObjectName(QStringLiteral("recordName"));
    title->setWordWrap(true);
    texts->addWidget(title);
    if (!username.isEmpty())
        texts->addWidget(
            StyledText::pointLabel(u'@' + username, 10, 400, AppColors::textSecondary, this,
                                   StyledText::Option::plain | StyledText::Option::paletteColour));
    if (!email.isEmpty())
        texts->addWidget(
            StyledText::pointLabel(email, 10, 400, AppColors::textSecondary, this,
                                   StyledText::Option::plain | StyledText::Option::paletteColour));
    if (!phone.isEmpty())
        texts->addWidget(
            StyledText::pointLabel(phone, 10, 400, AppColors::textSecondary, this,
                                   StyledText::Option::plain | StyledText::Option::paletteColour));
    row->addLayout(texts, 1);
    col->addLayout(row);
    // churn may be null, and it is read only here, not stored, so the object need not outlive the
    // constructor. A churn object may still yield no badge, and then no space is taken.
    if (churn) {
        if (const std::optional<RecordBadge> badge = churnBadge(*churn)) {
            QLabel* b = badgeLabel(*badge, this);
            // Replaces the generic name set by badgeLabel(), so it has to come after that call.
            b->setObjectName(QStringLiteral("recordChurnBadge"));
            col->addWidget(b, 0, Qt::AlignLeft);
        }
    }
}

} // namespace clientrecord
