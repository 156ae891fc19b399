// The client import's preview sheet: completeness, counts, warnings, accounts, columns,
// options, membership cards and the rows that cannot be taken.
#include "workspaces/owner/settings/owner_settings_import_sheet.h"

#include "core/theme/settings_palette.h"
#include "core/theme/theme.h"
#include "features/community/banners/banner_flow_layout.h"
#include "kit/app_overlay.h"
#include "kit/draggable_sheet_frame.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"
#include "workspaces/owner/settings/owner_settings_widgets.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// buildBody makes tiles only for the first 50 entries of rows_preview: with 80 rows, indexes 0 to
// 49 get a tile.
constexpr int kImportTileLimit = 50;
// Shared by the membership cards and the error lines. What lies beyond it is summed up in one
// closing line, so 7 cards give 5 rows and "+ 2 altre".
constexpr int kImportListLimit = 5;
constexpr int kImportAnimMs = 120;

// A missing key or a value that is not an array gives an empty list. An element that is not an
// object becomes an empty object instead of being dropped, so positions in the list match those in
// the JSON; the tile indexes rely on that.
QList<QJsonObject> importObjects(const QJsonObject& o, const char* key)
{
    QList<QJsonObject> out;
    for (const QJsonValue& v : o.value(QLatin1String(key)).toArray())
        out.append(v.toObject());
    return out;
}

QStringList importTexts(const QJsonObject& o, const char* key)
{
    QStringList out;
    // Goes through QVariant because QJsonValue::toString() gives an empty string for a number,
    // while this turns 12 into "12".
    for (const QJsonValue& v : o.value(QLatin1String(key)).toArray())
        out.append(v.toVariant().toString());
    return out;
}

// Missing, null, textual and fractional values all count as 0, so a caller can add counts or
// compare them with 0 without checking the key first.
int importCount(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toInt(0);
}

// A value shown as text; missing or null gives fallback.
QString importText(const QJsonObject& o, const char* key, const QString& fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // Only a missing or null value takes the fallback; an empty string in the JSON is a value and
    // is not replaced by it.
    if (v.isUndefined() || v.isNull())
        return fallback;
    return v.isString() ? v.toString() : v.toVariant().toString();
}

// A box tinted with colour: background at 6 %, border at 20 %.
QFrame* importTintedBox(const QString& name, const QColor& colour, QWidget* parent, QVBoxLayout** col)
{
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    // The selector carries the object name because QLabel is itself a QFrame: a bare "QFrame" rule
    // would draw the border around each label inside the box too. HexArgb keeps the alpha, which
    // the default form of name() drops.
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                           .arg(name, AppColors::withOpacity(colour, 0.06).name(QColor::HexArgb),
                                AppColors::withOpacity(colour, 0.20).name(QColor::HexArgb)));
    *col = new QVBoxLayout(box);
    (*col)->setContentsMargins(14, 12, 14, 12);
    (*col)->setSpacing(6);
    return box;
}

// A small drawn glyph: a check in a circle or a warning triangle.
class ImportGlyph : public QWidget {
public:
    ImportGlyph(bool warning, const QColor& colour, QWidget* parent)
        : QWidget(parent), m_warning(warning), m_colour(colour)
    {
        setFixedSize(18, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The 18 px square shrinks to 15 px so that the 1.6 px stroke, half of which falls outside
        // the path, is not clipped at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        if (m_warning) {
            QPainterPath tri;
            tri.moveTo(r.center().x(), r.top());
            tri.lineTo(r.right(), r.bottom());
            tri.lineTo(r.left(), r.bottom());
            tri.closeSubpath();
            p.drawPath(tri);
            // The exclamation mark: a vertical stroke, then a single point below it, which the
            // round cap of the pen turns into a dot.
            p.drawLine(QPointF(r.center().x(), r.top() + 5), QPointF(r.center().x(), r.bottom() - 5));
            p.drawPoint(QPointF(r.center().x(), r.bottom() - 2.5));
        } else {
            p.drawEllipse(r);
            // With r running from 1.5 to 16.5 on both axes, the tick goes from (5.5, 9) down to
            // (8, 12) and up to (13, 6.5).
            p.drawPolyline(QPolygonF{QPointF(r.left() + 4, r.center().y()), QPointF(r.center().x() - 1, r.bottom() - 4.5),
                                     QPointF(r.right() - 3.5, r.top() + 5)});
        }
    }

private:
    bool m_warning;
    QColor m_colour;
};

// The completeness bar: 6 high, filled to ratio in colour on white at 6 %.
class ImportProgressBar : public QWidget {
public:
    ImportProgressBar(double ratio, const QColor& colour, QWidget* parent)
        : QWidget(parent), m_ratio(ratio), m_colour(colour)
    {
        setFixedHeight(6);
        // m_ratio has no getter; the dynamic property lets other code read the ratio from the
        // widget.
        setProperty("ratio", ratio);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::white(0.06));
        p.drawRoundedRect(QRectF(rect()), 3, 3);
        // At ratio 0 only the track is drawn. Otherwise the fill is a share of the current width,
        // so a ratio of 0.75 on a bar 200 wide covers 150 and follows a resize.
        if (m_ratio > 0) {
            p.setBrush(m_colour);
            p.drawRoundedRect(QRectF(0, 0, width() * m_ratio, height()), 3, 3);
        }
    }

private:
    double m_ratio;
    QColor m_colour;
};

// One figure of the counts box, its caption above the number. The caption is also part of the
// object name, so changing the visible text "Nuovi" changes the name importStat_Nuovi as well.
QWidget* importStat(const QString& label, int value, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("importStat_") + label);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(
        StyledText::label(label, 11, 400, AppColors::grey500, w, StyledText::Option::wrap));
    col->addWidget(StyledText::label(QString::number(value), 22, 700, AppColors::primary, w,
                                     StyledText::Option::wrap));
    return w;
}

// One membership card as a row: holder above body and season on the left, then the discipline
// badge if there is one, then the card number.
QWidget* importTesseraRow(const QJsonObject& row, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("importTessera"));
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* left = new QVBoxLayout;
    left->setSpacing(1);
    left->addWidget(StyledText::label(importText(row, "user_display_name", QString()), 13, 500,
                                      AppColors::text, w, StyledText::Option::wrap));
    QString body = importText(row, "eps_name", QString());
    // The null string passed as fallback marks a missing eps_name; eps_code then takes its place,
    // and a dash if that is missing too.
    if (body.isNull())
        body = importText(row, "eps_code", QStringLiteral("—"));
    left->addWidget(StyledText::label(body + QStringLiteral(" · ") +
                                          importText(row, "season", QStringLiteral("—")),
                                      11, 400, AppColors::grey500, w, StyledText::Option::wrap));
    // The only item with a stretch factor, so the texts take the spare width and the badge and
    // number stay at the right.
    layout->addLayout(left, 3);
    const QString discipline = importText(row, "discipline", QString());
    if (!discipline.isEmpty())
        layout->addWidget(settingsui::badge(discipline, AppColors::grey500, w, 0.12));
    QLabel* number = StyledText::label(importText(row, "tessera_number", QStringLiteral("—")), 12,
                                       400, AppColors::text, w,
                                       StyledText::Option::wrap | StyledText::Option::monospace);
    // Undoes the wrapping asked for just above, so that a card number is never broken over two
    // lines.
    number->setWordWrap(false);
    layout->addWidget(number);
    return w;
}

// Makes a named container with a flow layout and hands back both: the widget to place in the
// parent, and through flow the layout to fill. The layout is built on the widget, which owns it.
QWidget* importFlow(const QString& name, QWidget* parent, int gapX, int gapY, BannerFlowLayout** flow)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    *flow = new BannerFlowLayout(w, gapX, gapY);
    (*flow)->setContentsMargins(0, 0, 0, 0);
    return w;
}

} // namespace

// Packs the choice for AppSheet::close, which the confirm button calls with it. The two keys must
// stay the same as those read in fromVariant.
QVariant ClientImportChoice::toVariant() const
{
    return QVariantMap{{QStringLiteral("update_existing"), updateExisting},
                       {QStringLiteral("respect_status_column"), respectStatusColumn}};
}

std::optional<ClientImportChoice> ClientImportChoice::fromVariant(const QVariant& v)
{
    // Anything but a map, such as an invalid QVariant, means that no choice was made. Within a
    // map, a missing key reads as false.
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap m = v.toMap();
    return ClientImportChoice{m.value(QStringLiteral("update_existing")).toBool(),
                              m.value(QStringLiteral("respect_status_column")).toBool()};
}

ClientImportChip::ClientImportChip(const QString& label, bool recognised, QWidget* parent)
    : QWidget(parent), m_label(label), m_recognised(recognised), m_anim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("importChip_") + label);
    m_anim->setDuration(kImportAnimMs);
    // Each animation step stores the new strength and asks for a repaint; paintEvent derives its
    // opacities from m_strength alone, not from m_dimmed.
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_strength = v.toReal();
        update();
    });
}

void ClientImportChip::setDimmed(bool dimmed)
{
    // applyFocus calls this on each chip at each focus change, so an unchanged state must not
    // restart the fade.
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    m_anim->stop();
    // Starts from the strength reached so far, not from an end of the range. A chip turned back at
    // 0.4 goes from 0.4 to 1.0 without a jump.
    m_anim->setStartValue(m_strength);
    m_anim->setEndValue(dimmed ? 0.0 : 1.0);
    m_anim->start();
}

// Room for the label on one line, with 10 px at each side and 5 px above and below. The font must
// be the one set in paintEvent, or the measured width would not fit the drawn text.
QSize ClientImportChip::sizeHint() const
{
    const QFontMetrics fm(AppTheme::font(11, 600));
    return {fm.horizontalAdvance(m_label) + 20, fm.height() + 10};
}

void ClientImportChip::paintEvent(QPaintEvent*)
{
    const QColor c = m_recognised ? AppColors::success : SettingsPalette::importAmber;
    const qreal s = m_strength;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the 1 px border on the pixel grid, which keeps it sharp and inside
    // the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Border, fill and text each move in a straight line between a dimmed and a lit opacity: 0.10
    // to 0.45, 0.04 to 0.18 and 0.30 to 1.0. At strength 0.5 the border is at 0.275.
    p.setPen(QPen(AppColors::withOpacity(c, 0.10 + (0.45 - 0.10) * s), 1));
    p.setBrush(AppColors::withOpacity(c, 0.04 + (0.18 - 0.04) * s));
    p.drawRoundedRect(r, 8, 8);
    p.setPen(AppColors::withOpacity(c, 0.30 + (1.0 - 0.30) * s));
    p.setFont(AppTheme::font(11, 600));
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

// Builds the tile's fixed content. The index is the account's position in rows_preview; it names
// the widget and is what the tile sends with a focus request.
ClientImportTile::ClientImportTile(int index, const QString& name, const QString& badge, const QColor& badgeColour,
                                   QWidget* parent)
    : QWidget(parent), m_index(index), m_badge(badge), m_anim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("importTile_%1").arg(index));
    setFixedWidth(100);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_anim->setDuration(kImportAnimMs);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_strength = v.toReal();
        update();
    });
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(6, 10, 6, 10);
    col->setSpacing(6);
    auto* avatar = new QLabel(this);
    avatar->setFixedSize(48, 48);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: 24px;").arg(AppColors::white(0.08).name(QColor::HexArgb)));
    // Rendered at the screen's pixel ratio so that the icon stays sharp on high density displays.
    avatar->setPixmap(IconsaxIcon::pixmap(QStringLiteral("profile"), 22, AppColors::grey500, devicePixelRatioF()));
    col->addWidget(avatar, 0, Qt::AlignHCenter);
    // Created without text because the name has to be measured with this label's font before it
    // can be split.
    QLabel* title =
        StyledText::label(QString(), 12, 500, AppColors::text, this, StyledText::Option::wrap);
    title->setObjectName(QStringLiteral("importTileName"));
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // At most two lines, the rest cut with an ellipsis.
    const QFontMetrics fm(title->font());
    // The fixed tile width less the layout's 6 px margins at both sides, which leaves 88 px for
    // the name.
    const int width = 100 - 12;
    QString first = name;
    QString second;
    if (fm.horizontalAdvance(name) > width) {
        int cut = name.size();
        // Finds the longest beginning of the name that fits the first line. It stops at one
        // character, so the first line is never empty.
        while (cut > 1 && fm.horizontalAdvance(name.left(cut)) > width)
            --cut;
        // Looks one character past the cut, so a space right after the fitting part counts as a
        // break. For "Anna Maria Bianchi", if 10 characters fit, the space at position 10 is found
        // and the first line is "Anna Maria"; if only 8 fit, the break falls back to position 4
        // and the line is "Anna".
        const int space = name.left(cut + 1).lastIndexOf(QLatin1Char(' '));
        // Without a space, or with one only at the very start, the cut stays where it is and the
        // word is split.
        if (space > 0)
            cut = space;
        first = name.left(cut);
        // The rest begins with the space at the break, which trimmed() removes before the text is
        // shortened to the width.
        second = fm.elidedText(name.mid(cut).trimmed(), Qt::ElideRight, width);
    }
    title->setText(second.isEmpty() ? first : first + QLatin1Char('\n') + second);
    title->setToolTip(name);
    // The line break is already in the text; automatic wrapping could add a third line.
    title->setWordWrap(false);
    col->addWidget(title);
    QLabel* b = settingsui::badge(badge, badgeColour, this);
    b->setObjectName(QStringLiteral("importTileBadge"));
    col->addWidget(b, 0, Qt::AlignHCenter);
}

// Called by the sheet, not by the tile: the mouse handlers only emit focusRequested, and the
// sheet's applyFocus then sets the state on all tiles, so at most one is focused. The animation
// resumes from the current strength, as in the chip.
void ClientImportTile::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    m_anim->stop();
    m_anim->setStartValue(m_strength);
    m_anim->setEndValue(focused ? 1.0 : 0.0);
    m_anim->start();
}

void ClientImportTile::paintEvent(QPaintEvent*)
{
    const qreal s = m_strength;
    // Blends two colours channel by channel, alpha included: s = 0 gives a, s = 1 gives b.
    const auto mix = [s](const QColor& a, const QColor& b) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * s), float(a.greenF() + (b.greenF() - a.greenF()) * s),
                                float(a.blueF() + (b.blueF() - a.blueF()) * s), float(a.alphaF() + (b.alphaF() - a.alphaF()) * s));
    };
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border grows from 1.0 to 1.5 px with the focus. The rectangle below is inset by half of
    // it, so the outer edge stays on the widget's bounds at each step.
    const qreal pen = 1.0 + 0.5 * s;
    p.setPen(QPen(mix(AppColors::white(0.06), AppColors::withOpacity(AppColors::primary, 0.5)), pen));
    p.setBrush(mix(AppColors::white(0.02), AppColors::withOpacity(AppColors::primary, 0.08)));
    p.drawRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 12, 12);
}

void ClientImportTile::enterEvent(QEnterEvent*)
{
    Q_EMIT focusRequested(m_index);
}

void ClientImportTile::leaveEvent(QEvent*)
{
    Q_EMIT focusRequested(std::nullopt);
}

void ClientImportTile::mouseReleaseEvent(QMouseEvent*)
{
    // Acts as a toggle. Where the pointer's hover has already focused the tile, a click drops the
    // focus; where no hover came first, the first tap sets it and the second clears it. The
    // explicit optional gives both branches the same type.
    Q_EMIT focusRequested(m_focused ? std::nullopt : std::optional<int>(m_index));
}

// Builds the parts that stay for the sheet's lifetime: the title row, the scroll area and the
// button bar. All that depends on the options or the focus is left to rebuild.
ClientImportPreviewSheet::ClientImportPreviewSheet(const QJsonObject& preview, QWidget* parent)
    : QWidget(parent), m_preview(preview)
{
    setObjectName(QStringLiteral("importPreviewSheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new DraggableSheetFrame(0.85, 0.40, 0.85, this);
    outer->addWidget(frame);

    auto* head = new QWidget(frame);
    auto* hrow = new QHBoxLayout(head);
    hrow->setContentsMargins(20, 0, 20, 10);
    hrow->addWidget(StyledText::label(QStringLiteral("Anteprima Import"), 18, 700, AppColors::text,
                                      head, StyledText::Option::wrap),
                    1);
    const QJsonValue platform = preview.value(QLatin1String("platform_detected"));
    // The badge appears only if a platform was detected; a missing or null value leaves the title
    // alone in the row.
    if (!platform.isUndefined() && !platform.isNull()) {
        QLabel* pill = settingsui::badge(importText(preview, "platform_detected", QString()), AppColors::primary, head);
        pill->setObjectName(QStringLiteral("importPlatform"));
        hrow->addWidget(pill);
    }
    frame->body()->addWidget(head);
    auto* divider = new QFrame(frame);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::white(0.10).name(QColor::HexArgb)));
    frame->body()->addWidget(divider);

    m_scroll = new QScrollArea(frame);
    m_scroll->setObjectName(QStringLiteral("importPreviewScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the scroll area stretches, so the title and the buttons keep their height and stay in
    // view while the content scrolls.
    frame->body()->addWidget(m_scroll, 1);

    auto* bar = new QFrame(frame);
    bar->setObjectName(QStringLiteral("importPreviewBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#importPreviewBar { background: %1; border-top: 1px solid %2; }")
                           .arg(SettingsPalette::importBar.name(), AppColors::white(0.08).name(QColor::HexArgb)));
    auto* brow = new QHBoxLayout(bar);
    brow->setContentsMargins(16, 12, 16, 16);
    // The enclosing sheet is looked up at the click, not here, and a widget shown outside a sheet
    // ignores the click. Closing without a value stands for no choice.
    m_cancel = settingsui::outlinedBtn(QStringLiteral("Annulla"), [this] {
        if (AppSheet* s = AppSheet::of(this))
            s->close();
    }, bar);
    m_cancel->setObjectName(QStringLiteral("importPreviewCancel"));
    // Created with an empty text, which rebuild fills in from confirmLabel. The options are read
    // at the click, so the sheet closes with their latest state.
    m_confirm = settingsui::filledBtn(QString(), [this] {
        if (AppSheet* s = AppSheet::of(this))
            s->close(ClientImportChoice{m_updateExisting, m_respectStatusColumn}.toVariant());
    }, bar);
    m_confirm->setObjectName(QStringLiteral("importPreviewConfirm"));
    // Decided once from the preview's two counts, whatever the options say: with 0 to create and 0
    // to update the button is disabled.
    m_confirm->setEnabled(importCount(preview, "would_create") + importCount(preview, "would_update") != 0);
    brow->addWidget(m_cancel, 1);
    brow->addWidget(m_confirm, 2);
    frame->body()->addWidget(bar);
    // Comes last because rebuild uses both m_scroll and m_confirm, which must exist by then.
    rebuild();
}

// With 4 to create and 2 to update this gives "Conferma (4 nuovi + 2 aggiornati)" when existing
// clients are updated, and "Conferma (4 nuovi)" when not.
QString ClientImportPreviewSheet::confirmLabel() const
{
    const int created = importCount(m_preview, "would_create");
    if (m_updateExisting)
        return QStringLiteral("Conferma (%1 nuovi + %2 aggiornati)").arg(created).arg(importCount(m_preview, "would_update"));
    return QStringLiteral("Conferma (%1 nuovi)").arg(created);
}

void ClientImportPreviewSheet::setUpdateExisting(bool on)
{
    if (on == m_updateExisting)
        return;
    // The option changes the accounts heading, the badges of rows marked "skip" and the confirm
    // text, so the whole content is built again.
    m_updateExisting = on;
    rebuild();
}

void ClientImportPreviewSheet::setRespectStatusColumn(bool on)
{
    if (on == m_respectStatusColumn)
        return;
    m_respectStatusColumn = on;
    // The toggle gets its state when it is created, so a new body is what shows the changed value.
    rebuild();
}

void ClientImportPreviewSheet::setFocusedRow(std::optional<int> row)
{
    // Two empty optionals compare equal, so dropping a focus that is not there does nothing.
    if (row == m_focusedRow)
        return;
    m_focusedRow = row;
    // In place: rebuilding would take the tile from under the pointer.
    applyFocus();
}

// Replaces the scrolled content with one built from the current options. The constructor and both
// option setters go through here; a change of focus does not.
void ClientImportPreviewSheet::rebuild()
{
    // Read before the swap, since the new body would otherwise lose the reader's place; it is put
    // back once that body is set.
    const int at = m_scroll->verticalScrollBar()->value();
    QWidget* body = buildBody();
    // takeWidget gives the old body back to the caller, who must delete it. It has to be deferred:
    // rebuild often runs inside the callback of a toggle that lives in that body, and deleting at
    // once would destroy the toggle during its own call.
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(body);
    m_scroll->verticalScrollBar()->setValue(at);
    m_confirm->setText(confirmLabel());
    // New chips start lit and new tiles unfocused, so the focus held in m_focusedRow has to be
    // applied to them again.
    applyFocus();
}

// Brings chips and tiles in line with m_focusedRow. It can be called at any time, because the
// setters ignore a state that is already there.
void ClientImportPreviewSheet::applyFocus()
{
    const QList<QJsonObject> rows = importObjects(m_preview, "rows_preview");
    // A row outside the list counts as no focus for the chips, which also guards the at() below.
    const bool focused = m_focusedRow && *m_focusedRow >= 0 && *m_focusedRow < rows.size();
    const QStringList populated = focused ? importTexts(rows.at(*m_focusedRow), "populated_fields") : QStringList();
    // Only recognised columns can dim, and only while a row is focused. With "email" and "phone"
    // recognised and a row that fills just "email", "phone" dims; ignored columns stay lit.
    for (ClientImportChip* chip : chips())
        chip->setDimmed(chip->isRecognised() && focused && !populated.contains(chip->label()));
    // An empty optional equals no index, so without a focus all tiles are released.
    for (ClientImportTile* tile : tiles())
        tile->setFocused(m_focusedRow == tile->index());
}

// Searched in the current body at each call instead of being kept in a list: rebuild replaces
// these widgets, and stored pointers would dangle.
QList<ClientImportChip*> ClientImportPreviewSheet::chips() const
{
    return m_scroll->widget() ? m_scroll->widget()->findChildren<ClientImportChip*>() : QList<ClientImportChip*>();
}

QList<ClientImportTile*> ClientImportPreviewSheet::tiles() const
{
    return m_scroll->widget() ? m_scroll->widget()->findChildren<ClientImportTile*>() : QList<ClientImportTile*>();
}

// Collects the non-empty label texts of the scrolled content. Chip names are missing from it
// because chips paint their text and have no QLabel.
QStringList ClientImportPreviewSheet::texts() const
{
    QStringList out;
    if (m_scroll->widget())
        for (QLabel* l : m_scroll->widget()->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                out << l->text();
    return out;
}

QString ClientImportPreviewSheet::completenessPercent(int mapped, int unmapped)
{
    const int total = mapped + unmapped;
    // No columns at all gives "0%" instead of a division by zero. Otherwise the result is rounded
    // to the nearest whole number: 2 of 3 becomes "67%".
    const double ratio = total > 0 ? double(mapped) / total : 0.0;
    return QString::number(std::lround(ratio * 100)) + QLatin1Char('%');
}

QColor ClientImportPreviewSheet::completenessColour(int mapped, int unmapped)
{
    const int total = mapped + unmapped;
    // At least 80 %, compared in whole numbers to avoid rounding at the limit: 4 of 5 gives 20 >=
    // 20 and passes. The shown percentage is rounded and can differ: 39 of 49 reads "80%" but 195
    // >= 196 fails, so the colour is amber.
    if (total > 0 && mapped * 5 >= total * 4)
        return AppColors::success;
    // At least 60 %, so 3 of 5 is just enough. Anything lower, and a file without columns, ends in
    // the error colour.
    if (total > 0 && mapped * 5 >= total * 3)
        return SettingsPalette::importAmber;
    return AppColors::error;
}

QString ClientImportPreviewSheet::completenessLabel(int mapped, int unmapped)
{
    // The level is read back from the colour, which keeps the thresholds in one place. It works
    // only as long as the success and amber colours differ from each other and from the error
    // colour.
    const QColor c = completenessColour(mapped, unmapped);
    if (c == AppColors::success)
        return QStringLiteral("Migrazione completa");
    if (c == SettingsPalette::importAmber)
        return QStringLiteral("Migrazione buona — alcune colonne ignorate");
    return QStringLiteral("Attenzione — molte colonne non riconosciute");
}

// Builds the whole scrolled content from m_preview and the two options, section by section from
// top to bottom. The result has no parent: the caller must hand it to the scroll area, which then
// owns it.
QWidget* ClientImportPreviewSheet::buildBody()
{
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(16, 16, 16, 24);
    col->setSpacing(12);
    const QStringList mapped = importTexts(m_preview, "fields_mapped");
    const QStringList unmapped = importTexts(m_preview, "fields_unmapped");

    // Completeness.
    {
        const int m = int(mapped.size());
        const int total = m + int(unmapped.size());
        const QColor c = completenessColour(m, int(unmapped.size()));
        QVBoxLayout* bcol = nullptr;
        QFrame* box = importTintedBox(QStringLiteral("importCompleteness"), c, body, &bcol);
        // Keeps the level's colour readable on the box, where it is otherwise only part of the
        // style sheet.
        box->setProperty("levelColour", c);
        auto* row = new QHBoxLayout;
        row->addWidget(new ImportGlyph(false, c, box));
        QLabel* pct = StyledText::label(completenessPercent(m, int(unmapped.size())), 15, 700, c,
                                        box, StyledText::Option::wrap);
        pct->setObjectName(QStringLiteral("importPercent"));
        pct->setWordWrap(false);
        row->addWidget(pct);
        row->addWidget(StyledText::label(QStringLiteral("Completezza migrazione"), 13, 600,
                                         AppColors::text, box, StyledText::Option::wrap),
                       1);
        bcol->addLayout(row);
        // The bar needs the plain fraction, not the rounded text, and the same guard against an
        // empty file.
        const double ratio = total > 0 ? double(m) / total : 0.0;
        auto* bar = new ImportProgressBar(ratio, c, box);
        bar->setObjectName(QStringLiteral("importCompletenessBar"));
        bcol->addWidget(bar);
        QLabel* caption = StyledText::label(
            completenessLabel(m, int(unmapped.size())) +
                QStringLiteral(" · %1 di %2 colonne riconosciute").arg(m).arg(total),
            11, 400, AppColors::withOpacity(c, 0.85), box, StyledText::Option::wrap);
        caption->setObjectName(QStringLiteral("importCompletenessCaption"));
        bcol->addWidget(caption);
        col->addWidget(box);
    }

    // Counts.
    {
        QVBoxLayout* bcol = nullptr;
        QFrame* box = importTintedBox(QStringLiteral("importCounts"), AppColors::primary, body, &bcol);
        BannerFlowLayout* flow = nullptr;
        QWidget* stats = importFlow(QStringLiteral("importStats"), box, 16, 8, &flow);
        // New and existing accounts are shown even at 0; cards and subscriptions get a figure only
        // when there are some.
        flow->addWidget(importStat(QStringLiteral("Nuovi"), importCount(m_preview, "would_create"), stats));
        flow->addWidget(importStat(QStringLiteral("Esistenti"), importCount(m_preview, "would_skip"), stats));
        if (const int n = importCount(m_preview, "tessere_preview_count"); n > 0)
            flow->addWidget(importStat(QStringLiteral("Tessere"), n, stats));
        if (const int n = importCount(m_preview, "subscriptions_preview_count"); n > 0)
            flow->addWidget(importStat(QStringLiteral("Abbonamenti"), n, stats));
        bcol->addWidget(stats);
        col->addWidget(box);
    }

    // Warnings.
    if (const QStringList warnings = importTexts(m_preview, "warnings"); !warnings.isEmpty()) {
        QVBoxLayout* bcol = nullptr;
        QFrame* box = importTintedBox(QStringLiteral("importWarnings"), SettingsPalette::importAmber, body, &bcol);
        auto* row = new QHBoxLayout;
        row->addWidget(new ImportGlyph(true, SettingsPalette::importAmber, box));
        row->addWidget(StyledText::label(QStringLiteral("Avvisi"), 13, 600,
                                         SettingsPalette::importAmber, box,
                                         StyledText::Option::wrap),
                       1);
        bcol->addLayout(row);
        for (const QString& w : warnings)
            bcol->addWidget(StyledText::label(QStringLiteral("• ") + w, 12, 400,
                                              SettingsPalette::importAmber, box,
                                              StyledText::Option::wrap));
        col->addWidget(box);
    }

    // Accounts.
    const QList<QJsonObject> rows = importObjects(m_preview, "rows_preview");
    // Without preview rows the section is left out, heading included.
    if (!rows.isEmpty()) {
        // Held in a QPointer, which turns null by itself when the body that owns the label is
        // deleted.
        m_accountsHeading = StyledText::label(
            m_updateExisting
                ? QStringLiteral("Account (passa col mouse per vedere i campi disponibili)")
                : QStringLiteral(
                      "Account da creare (passa col mouse per vedere i campi disponibili)"),
            13, 600, AppColors::text, body, StyledText::Option::wrap);
        m_accountsHeading->setObjectName(QStringLiteral("importAccountsHeading"));
        col->addWidget(m_accountsHeading);
        BannerFlowLayout* flow = nullptr;
        QWidget* list = importFlow(QStringLiteral("importAccounts"), body, 12, 12, &flow);
        const int shown = std::min(kImportTileLimit, int(rows.size()));
        for (int i = 0; i < shown; ++i) {
            // A row without an action counts as one to create.
            QString action = importText(rows.at(i), "would_action", QStringLiteral("create"));
            // An existing account is skipped only while the update option is off. Turning it on
            // makes the same row read "Aggiorna" instead of "Salta" after the rebuild.
            if (action == QLatin1String("skip") && m_updateExisting)
                action = QStringLiteral("update");
            const bool create = action == QLatin1String("create");
            const bool update = action == QLatin1String("update");
            // The tile's index must stay the row's position in rows_preview, because applyFocus
            // uses it to look up the populated fields.
            auto* tile = new ClientImportTile(i, importText(rows.at(i), "display_name", QStringLiteral("—")),
                                              create ? QStringLiteral("Nuovo") : update ? QStringLiteral("Aggiorna") : QStringLiteral("Salta"),
                                              create ? AppColors::success : update ? AppColors::primary : AppColors::textHint, list);
            // Closes the loop: the tile asks, the sheet stores the row and applyFocus answers on
            // tiles and chips without replacing them.
            connect(tile, &ClientImportTile::focusRequested, this, [this](std::optional<int> index) { setFocusedRow(index); });
            flow->addWidget(tile);
        }
        col->addWidget(list);
    }

    // Columns.
    col->addWidget(StyledText::label(QStringLiteral("Campi riconosciuti"), 13, 600, AppColors::text,
                                     body, StyledText::Option::wrap));
    // The heading above is always there, so an empty list gets a sentence in place of the chips;
    // the section of ignored columns is left out altogether when it has none.
    if (mapped.isEmpty()) {
        col->addWidget(StyledText::label(QStringLiteral("Nessun campo riconosciuto."), 12, 400,
                                         AppColors::grey500, body, StyledText::Option::wrap));
    } else {
        BannerFlowLayout* flow = nullptr;
        QWidget* chips = importFlow(QStringLiteral("importMapped"), body, 6, 6, &flow);
        for (const QString& f : mapped)
            flow->addWidget(new ClientImportChip(f, true, chips));
        col->addWidget(chips);
    }
    if (!unmapped.isEmpty()) {
        col->addWidget(StyledText::label(QStringLiteral("Colonne ignorate"), 13, 600,
                                         SettingsPalette::importAmber, body,
                                         StyledText::Option::wrap));
        col->addWidget(StyledText::label(
            QStringLiteral("Queste colonne non sono state riconosciute e non verranno importate."),
            12, 400, AppColors::grey500, body, StyledText::Option::wrap));
        BannerFlowLayout* flow = nullptr;
        QWidget* chips = importFlow(QStringLiteral("importUnmapped"), body, 6, 6, &flow);
        for (const QString& f : unmapped)
            flow->addWidget(new ClientImportChip(f, false, chips));
        col->addWidget(chips);
    }

    // Options.
    QPointer<ClientImportPreviewSheet> self = this;
    // Switching it calls setUpdateExisting, which rebuilds the body and so replaces this very
    // toggle by one created with the new state.
    col->addWidget(settingsui::paymentToggle(
        QStringLiteral("importUpdateExisting"), true, QStringLiteral("Aggiorna utenti esistenti"),
        QStringLiteral("Riempi i campi vuoti dei clienti già in piattaforma. Non sovrascrive dati esistenti."), m_updateExisting,
        [self](bool on) {
            if (self)
                self->setUpdateExisting(on);
        },
        body, AppColors::primary));
    col->addWidget(settingsui::paymentToggle(
        QStringLiteral("importRespectStatus"), true, QStringLiteral("Rispetta colonna stato"),
        QStringLiteral("Aggiorna lo stato dei clienti in base alla colonna del CSV (Attivo / Scaduto / ...)."),
        m_respectStatusColumn,
        [self](bool on) {
            if (self)
                self->setRespectStatusColumn(on);
        },
        body, AppColors::primary));

    // Membership cards.
    if (const QList<QJsonObject> tessere = importObjects(m_preview, "tessere_preview"); !tessere.isEmpty()) {
        col->addWidget(
            StyledText::label(QStringLiteral("Tessere previste (%1)").arg(tessere.size()), 13, 600,
                              AppColors::primary, body, StyledText::Option::wrap));
        for (int i = 0; i < std::min(kImportListLimit, int(tessere.size())); ++i)
            col->addWidget(importTesseraRow(tessere.at(i), body));
        // Exactly 5 cards are all listed and need no closing line; it starts with the sixth, as "+
        // 1 altre".
        if (tessere.size() > kImportListLimit)
            col->addWidget(StyledText::label(
                QStringLiteral("+ %1 altre").arg(tessere.size() - kImportListLimit), 12, 400,
                AppColors::grey500, body, StyledText::Option::wrap));
    }

    // Rows that cannot be imported.
    if (const QList<QJsonObject> errors = importObjects(m_preview, "errors"); !errors.isEmpty()) {
        col->addWidget(StyledText::label(QStringLiteral("Errori (%1)").arg(errors.size()), 13, 600,
                                         AppColors::error, body, StyledText::Option::wrap));
        for (int i = 0; i < std::min(kImportListLimit, int(errors.size())); ++i) {
            // The row may be a number or a text in the JSON, as importText accepts both; a missing
            // row or reason leaves its place empty.
            QLabel* line = StyledText::label(
                QStringLiteral("• Riga ") + importText(errors.at(i), "row", QString()) +
                    QStringLiteral(": ") + importText(errors.at(i), "reason", QString()),
                12, 400, AppColors::error, body, StyledText::Option::wrap);
            line->setObjectName(QStringLiteral("importErrorLine"));
            col->addWidget(line);
        }
        if (errors.size() > kImportListLimit)
            col->addWidget(StyledText::label(
                QStringLiteral("+ %1 altri").arg(errors.size() - kImportListLimit), 12, 400,
                AppColors::grey500, body, StyledText::Option::wrap));
    }
    // Takes up the height left over when the content is shorter than the view, so the sections
    // stay together at the top.
    col->addStretch(1);
    return body;
}
