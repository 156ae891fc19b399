/*
 * Turns the JSON report of a card import into a sheet with a title, a row total, four count tiles
 * and one scrolling list. The model flattens four arrays of the report into a single list of
 * lines, each tagged with its kind, and the delegate reads them back through the model's roles to
 * measure and paint them. The delegate's sizeHint and paint work out the same fonts and offsets
 * separately, so a change to one needs the same change in the other. The dialog uses the model's
 * row count to decide whether the list shows and which height to ask for.
 */
#include "features/records/tesseramento_import_result_dialog.h"

#include "core/theme/record_palette.h"
#include "core/theme/theme.h"
#include "features/records/record_editor_parts.h"
#include "features/records/record_format.h"
#include "features/records/record_widgets.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using namespace clientrecord;

namespace {

// Space above the name and below the last text of a member row: sizeHint counts it twice, paint
// starts the name at it.
constexpr int kImportRowPadV = 6;
// Left column for the "#" of an issue. sizeHint takes it off the wrapping width and paint shifts
// the text by it, so both wrap alike.
constexpr int kImportIssueColumn = 36;

QColor importAlpha(QColor c, qreal a)
{
    c.setAlphaF(a);
    return c;
}

// A key that is missing, null or not a JSON number counts as 0.
int importCount(const QJsonObject& report, const char* key)
{
    const QJsonValue v = report.value(QLatin1String(key));
    return v.isDouble() ? int(v.toDouble()) : 0;
}

QFont importFont(qreal pt, int weight)
{
    // The theme font is asked for with the size cut to a whole number, so 12.5 goes in as 12; the
    // exact size is then set on the result.
    QFont f = AppTheme::font(int(pt), weight);
    f.setPointSizeF(pt);
    return f;
}

} // namespace

// The lines are built once here and not changed afterwards, so the model needs no reset or insert
// signals. A report with two updated clients, none created and one skipped row gives five lines:
// header, member, member, header, issue.
TesseramentoImportModel::TesseramentoImportModel(const QJsonObject& report, QObject* parent)
    : QAbstractListModel(parent)
{
    struct Section {
        const char* key;
        QString title;
        QColor color;
        Kind kind;
    };
    // The order of this array is the order of the sections on screen, and the kind decides which
    // JSON fields are read for the items.
    const Section sections[] = {
        {"updated_clients", QStringLiteral("Tessere promosse → Attiva"), RecordPalette::importGreen, member},
        {"created_clients", QStringLiteral("Nuove tessere create"), RecordPalette::importBlue, member},
        {"skipped", QStringLiteral("Righe saltate"), RecordPalette::importYellow, issue},
        {"errors", QStringLiteral("Errori"), RecordPalette::importRed, issue},
    };
    for (const Section& s : sections) {
        const QJsonArray items = report.value(QLatin1String(s.key)).toArray();
        // A key that is missing or holds no array also gives an empty array, so such a section
        // leaves no header behind.
        if (items.isEmpty())
            continue;
        m_lines.append({header, s.title, {}, {}, s.color});
        m_lines.reserve(m_lines.size() + items.size());
        for (const QJsonValue& v : items) {
            const QJsonObject o = v.toObject();
            if (s.kind == member) {
                // Trimming comes before the empty test, so a name or number made only of blanks
                // shows as a dash too.
                const QString name = textOf(o.value(QLatin1String("member_name"))).trimmed();
                const QString number = textOf(o.value(QLatin1String("tessera_number"))).trimmed();
                m_lines.append({member, name.isEmpty() ? QStringLiteral("—") : name, outcomeSubtitle(o),
                                number.isEmpty() ? QStringLiteral("—") : number, s.color});
            } else {
                const QJsonValue row = o.value(QLatin1String("row"));
                const QString detail = textAt(o, "detail");
                // The detail text wins and the reason stands in only when it is empty. A row that
                // is null or missing gives "#?", so the left column is not left blank.
                m_lines.append({issue, detail.isEmpty() ? textAt(o, "reason") : detail, {},
                                u'#' + (row.isNull() || row.isUndefined() ? QStringLiteral("?") : textOf(row)), s.color});
            }
        }
    }
}

QString TesseramentoImportModel::matchLabel(const QString& matchBy)
{
    if (matchBy == QLatin1String("fiscal_code"))
        return QStringLiteral("Codice Fiscale");
    if (matchBy == QLatin1String("email"))
        return QStringLiteral("Email");
    if (matchBy == QLatin1String("name_dob"))
        return QStringLiteral("Nome + Data Nascita");
    return matchBy;
}

// An expiry of "2030-01-31" matched by "email" gives "Scade 2030-01-31  ·  match: Email"; without
// the expiry only "match: Email" remains. With neither the result is empty, and the delegate then
// reserves and paints no second line.
QString TesseramentoImportModel::outcomeSubtitle(const QJsonObject& outcome)
{
    const QString expiry = textOf(outcome.value(QLatin1String("expiry_date"))).trimmed();
    const QString match = textOf(outcome.value(QLatin1String("match_by")));
    if (!expiry.isEmpty())
        return QStringLiteral("Scade ") + expiry
               + (match.isEmpty() ? QString() : QStringLiteral("  ·  match: ") + matchLabel(match));
    return match.isEmpty() ? QString() : QStringLiteral("match: ") + matchLabel(match);
}

int TesseramentoImportModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is one of its rows, and rows have no children.
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant TesseramentoImportModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const Line& l = m_lines.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return l.title;
    case KindRole:
        // The kind travels as a plain int, which the delegate casts back to the enum.
        return int(l.kind);
    case SubtitleRole:
        return l.subtitle;
    case PillRole:
    // Both roles read the same field, since a line holds either a card number or an issue's row.
    case RowRole:
        return l.pill;
    case ColorRole:
        return l.color;
    default:
        return {};
    }
}

QSize TesseramentoImportDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto kind = TesseramentoImportModel::Kind(index.data(TesseramentoImportModel::KindRole).toInt());
    // 16 above the bar, 14 for the bar and 6 below it make 36; paint finds the bar from the bottom
    // with the same 14 and 6.
    if (kind == TesseramentoImportModel::header)
        return {option.rect.width(), 16 + 14 + 6};
    if (kind == TesseramentoImportModel::member) {
        // The subtitle's height and its gap of 2 count only when there is a subtitle, just as
        // paint leaves that line out.
        const int name = QFontMetrics(importFont(12.5, 600)).height();
        const bool sub = !index.data(TesseramentoImportModel::SubtitleRole).toString().isEmpty();
        return {option.rect.width(), name + (sub ? QFontMetrics(importFont(10.5, 400)).height() + 2 : 0) + 2 * kImportRowPadV};
    }
    // The floor of 40 keeps the wrapping width positive when the option's rectangle is narrower
    // than the number column, for example 0 wide.
    const int width = std::max(40, option.rect.width() - kImportIssueColumn);
    const QRect text = QFontMetrics(importFont(11.5, 400))
                           .boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, index.data().toString());
    // The extra tenth gives the wrapped text some slack and the 8 is the padding of 4 above and
    // below. A text 30 high gives 33 + 8 = 41, and one lower than 14 counts as 14.
    return {option.rect.width(), int(std::max(text.height(), 14) * 1.1) + 2 * 4};
}

void TesseramentoImportDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto kind = TesseramentoImportModel::Kind(index.data(TesseramentoImportModel::KindRole).toInt());
    const QColor color = index.data(TesseramentoImportModel::ColorRole).value<QColor>();
    const QRect r = option.rect;
    // The view paints its rows with one painter, so the fonts, pens and brush set here must be
    // undone by the restore at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (kind == TesseramentoImportModel::header) {
        // The + 1 is there because QRect::bottom() is the last pixel inside. In a row from 0 to 35
        // the bar starts at 16 and ends at 29, leaving 6 below.
        const QRect bar(r.left(), r.bottom() - 6 - 14 + 1, 4, 14);
        p->fillRect(bar, color);
        p->setFont(importFont(13, 700));
        p->setPen(AppColors::text);
        // 4 more than the bar above and below, so the centred title lines up with the middle of
        // the bar.
        p->drawText(QRect(bar.right() + 8, bar.top() - 4, r.width() - 12, 22), Qt::AlignVCenter, index.data().toString());
    } else if (kind == TesseramentoImportModel::member) {
        const QString pill = index.data(TesseramentoImportModel::PillRole).toString();
        QFont pillFont = importFont(11, 700);
        pillFont.setStyleHint(QFont::Monospace);
        // Measured with the font that draws it, plus 8 on each side. The pill comes first because
        // the name gets only the width it leaves.
        const int pillW = QFontMetrics(pillFont).horizontalAdvance(pill) + 16;
        const QRect pillRect(r.right() - pillW, r.center().y() - 11, pillW, 22);
        p->setPen(QPen(importAlpha(color, 0.3), 1));
        p->setBrush(importAlpha(color, 0.12));
        // Moving the edges in by half a pixel puts the 1 wide outline on whole pixels instead of
        // blurring it over two.
        p->drawRoundedRect(QRectF(pillRect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p->setPen(color);
        p->setFont(pillFont);
        p->drawText(pillRect, Qt::AlignCenter, pill);
        // With a row from 0 to 399 and a pill 76 wide, the pill starts at 323 and the texts get
        // 315, which keeps a gap of 8.
        const int textW = pillRect.left() - r.left() - 8;
        const QFont nameFont = importFont(12.5, 600);
        const QFontMetrics nameFm(nameFont);
        p->setFont(nameFont);
        p->setPen(AppColors::text);
        const QString subtitle = index.data(TesseramentoImportModel::SubtitleRole).toString();
        p->drawText(QRect(r.left(), r.top() + kImportRowPadV, textW, nameFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    nameFm.elidedText(index.data().toString(), Qt::ElideRight, textW));
        if (!subtitle.isEmpty()) {
            p->setFont(importFont(10.5, 400));
            p->setPen(AppColors::textSecondary);
            const QFont subFont = importFont(10.5, 400);
            // The rectangle reaches below the row, but the text is a single elided line aligned to
            // the top, so the spare height stays empty.
            p->drawText(QRect(r.left(), r.top() + kImportRowPadV + nameFm.height() + 2, textW, r.height()),
                        Qt::AlignLeft | Qt::AlignTop, QFontMetrics(subFont).elidedText(subtitle, Qt::ElideRight, textW));
        }
    } else {
        p->setFont(importFont(11, 600));
        p->setPen(AppColors::textSecondary);
        p->drawText(QRect(r.left(), r.top() + 4, kImportIssueColumn, r.height() - 8), Qt::AlignLeft | Qt::AlignTop,
                    index.data(TesseramentoImportModel::RowRole).toString());
        p->setFont(importFont(11.5, 400));
        p->setPen(AppColors::text);
        p->drawText(QRect(r.left() + kImportIssueColumn, r.top() + 4, r.width() - kImportIssueColumn, r.height() - 8),
                    Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, index.data().toString());
    }
    p->restore();
}

TesseramentoImportResultDialog::TesseramentoImportResultDialog(const QJsonObject& report, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tesseramentoImportResult"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 14);
    col->setSpacing(10);
    auto* title = new QHBoxLayout;
    title->addWidget(
        StyledText::label(QStringLiteral("✔"), 16, 700, RecordPalette::importGreen, this));
    title->addWidget(
        StyledText::label(QStringLiteral("Import completato"), 16, 700, AppColors::text, this), 1);
    col->addLayout(title);
    auto* total = StyledText::label(QString::number(importCount(report, "total_rows")) +
                                        QStringLiteral(" righe nel file"),
                                    12, 400, AppColors::textSecondary, this);
    total->setObjectName(QStringLiteral("importTotal"));
    col->addWidget(total);
    // The first two numbers are counts stated in the report, the last two are the lengths of its
    // arrays.
    m_tiles = {{QStringLiteral("Promosse"), importCount(report, "updated")},
               {QStringLiteral("Nuove"), importCount(report, "created")},
               {QStringLiteral("Saltate"), int(report.value(QLatin1String("skipped")).toArray().size())},
               {QStringLiteral("Errori"), int(report.value(QLatin1String("errors")).toArray().size())}};
    // Matched to m_tiles by index, so both lists must keep the same order and length.
    const QColor tileColors[] = {RecordPalette::importGreen, RecordPalette::importBlue, RecordPalette::importYellow,
                                 RecordPalette::importRed};
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    for (int i = 0; i < m_tiles.size(); ++i) {
        auto* tile = new RecordPanel(importAlpha(tileColors[i], 0.1), importAlpha(tileColors[i], 0.3), 8, this);
        tile->setObjectName(QStringLiteral("importTile"));
        // The tiles share one object name; this property tells them apart.
        tile->setProperty("label", m_tiles[i].first);
        auto* tc = new QVBoxLayout(tile);
        tc->setContentsMargins(8, 10, 8, 10);
        tc->setSpacing(2);
        auto* value =
            StyledText::label(QString::number(m_tiles[i].second), 18, 800, tileColors[i], tile);
        value->setAlignment(Qt::AlignCenter);
        auto* label = StyledText::label(m_tiles[i].first, 10, 400, AppColors::textSecondary, tile);
        label->setAlignment(Qt::AlignCenter);
        tc->addWidget(value);
        tc->addWidget(label);
        tiles->addWidget(tile, 1);
    }
    col->addLayout(tiles);
    // Must be set before the row counts below are read, and sizeHint uses it without a null check.
    m_model = new TesseramentoImportModel(report, this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("importLists"));
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate, so the list is made its parent to have it
    // deleted.
    m_list->setItemDelegate(new TesseramentoImportDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lays the rows out again when the width changes, so wrapped issues get new heights.
    m_list->setResizeMode(QListView::Adjust);
    clearBackground(m_list);
    m_list->setVisible(m_model->rowCount() > 0);
    col->addWidget(m_list, 1);
    // A hidden list takes no room in the layout, so the stretch keeps the button at the bottom.
    if (m_model->rowCount() == 0)
        col->addStretch(1);
    auto* close = new PrimaryButton(QStringLiteral("Chiudi"), {}, this);
    close->setObjectName(QStringLiteral("importClose"));
    // Turns null once the dialog is destroyed, so the lambda holds no dangling pointer.
    QPointer<TesseramentoImportResultDialog> self = this;
    close->setAction([self] {
        if (AppSheet* s = AppSheet::of(self))
            s->close();
    });
    col->addWidget(close, 0, Qt::AlignRight);
}

// Compares the label exactly, case included. -1 stands for an unknown label because 0 is a normal
// count.
int TesseramentoImportResultDialog::tileValue(const QString& label) const
{
    for (const auto& t : m_tiles)
        if (t.first == label)
            return t.second;
    return -1;
}

QSize TesseramentoImportResultDialog::sizeHint() const
{
    // The width and the larger height repeat the limits set in showTesseramentoImportResultDialog;
    // change them together.
    return {520, m_model->rowCount() > 0 ? 560 : 240};
}

QCoro::Task<> showTesseramentoImportResultDialog(QWidget* context, QJsonObject report)
{
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 520;
    options.maxHeight = 560;
    co_await showAppBottomSheet(context, new TesseramentoImportResultDialog(report), AppColors::surface, options);
}
