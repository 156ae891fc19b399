/*
 * Shows bookings as a scrolling list of painted cards, without a widget per booking.
 * FacilityBookingsList::setBookings() hands the records to the model, which turns each into two
 * strings, and then fits the list's height to the new row count. While painting, the delegate
 * fetches those strings by role and draws them over a cached picture of the card. Row height and
 * gap are shared constants, so the delegate's size hint and the list's height must keep using the
 * same sum.
 */
#include "workspaces/owner/facilities/owner_facility_bookings.h"

#include "core/theme/facilities_palette.h"
#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"
#include "workspaces/owner/facilities/owner_facilities_rules.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

// Formats every booking up front, so painting while scrolling does no JSON work. Both lists get
// one entry per booking, even when the name is missing, and must stay equally long because data()
// checks the row against m_titles alone. The reset calls around the change make attached views
// drop their old indexes.
void FacilityBookingsModel::setBookings(const QList<QJsonObject>& bookings)
{
    beginResetModel();
    m_titles.clear();
    m_lines.clear();
    m_titles.reserve(bookings.size());
    m_lines.reserve(bookings.size());
    for (const QJsonObject& b : bookings) {
        m_titles.append(b.value(QLatin1String("facility_name")).toString());
        m_lines.append(facilities::bookingLine(b));
    }
    endResetModel();
}

int FacilityBookingsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows exist under the invalid root index, and an item has no children.
    return parent.isValid() ? 0 : int(m_titles.size());
}

QVariant FacilityBookingsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_titles.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_titles.at(index.row());
    if (role == LineRole)
        return m_lines.at(index.row());
    return {};
}

void FacilityBookingDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    // Every row is the same card: drawn once per size, then copied.
    const QSize cardSize(option.rect.width(), kRowHeight);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The picture depends on row width and pixel ratio, so a change in either redraws it. A 400 px
    // wide row at ratio 2 gets an 800 x 128 pixmap, while the drawing below still uses logical
    // coordinates.
    if (m_card.isNull() || m_cardSize != cardSize || m_dpr != dpr) {
        m_cardSize = cardSize;
        m_dpr = dpr;
        m_card = QPixmap(cardSize * dpr);
        m_card.setDevicePixelRatio(dpr);
        m_card.fill(Qt::transparent);
        QPainter p(&m_card);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(QPointF(0, 0), QSizeF(cardSize)).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(card, 14, 14);
        p.fillPath(path, AppColors::white(0.03));
        p.setPen(QPen(AppColors::white(0.08), 1));
        p.drawPath(path);
        const qreal iconSize = 20;
        IconsaxIcon::paint(p, QPointF(14, (kRowHeight - iconSize) / 2), QStringLiteral("calendar"), iconSize,
                           FacilitiesPalette::bookings);
    }
    const QPoint at = option.rect.topLeft();
    painter->drawPixmap(at, m_card);
    // Fonts and heights are set up at the first paint and then kept, which spares measuring them
    // for every row.
    static const QFont titleFont = AppTheme::font(14, 600);
    static const QFont lineFont = AppTheme::font(12);
    static const int titleHeight = QFontMetrics(titleFont).height();
    static const int lineHeight = QFontMetrics(lineFont).height();
    // Left inset 14, glyph 20 and gap 12 put the text 46 px in. In a 400 px row starting at 0,
    // right() is 399, so the text gets 399 - 12 - 46 = 341 px.
    const int textLeft = at.x() + 14 + 20 + 12;
    const int textWidth = option.rect.right() - 12 - textLeft;
    // Centres the two lines with their 2 px gap as one block: with heights of 18 and 15 it starts
    // (64 - 35) / 2 = 14 px down.
    const int top = at.y() + (kRowHeight - titleHeight - 2 - lineHeight) / 2;
    // The view paints its rows with one shared painter, so font and pen must be put back.
    painter->save();
    painter->setFont(titleFont);
    painter->setPen(AppColors::text);
    painter->drawText(QRect(textLeft, top, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      elided(index.data(Qt::DisplayRole).toString(), titleFont, textWidth));
    painter->setFont(lineFont);
    painter->setPen(AppColors::textSecondary);
    painter->drawText(QRect(textLeft, top + titleHeight + 2, textWidth, lineHeight),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      elided(index.data(FacilityBookingsModel::LineRole).toString(), lineFont, textWidth));
    painter->restore();
}

QString FacilityBookingDelegate::elided(const QString& text, const QFont& font, int width) const
{
    const QFontMetrics fm(font);
    // Most lines fit: measuring is cheaper than eliding.
    return fm.horizontalAdvance(text) <= width ? text : fm.elidedText(text, Qt::ElideRight, width);
}

QSize FacilityBookingDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // 64 + 8 = 72 px per row; the card is drawn at the top, which leaves the gap beneath it.
    return {option.rect.width(), kRowHeight + kGap};
}

FacilityBookingsList::FacilityBookingsList(QWidget* parent)
    : QListView(parent)
    , m_model(new FacilityBookingsModel(this))
{
    setObjectName(QStringLiteral("facilityBookingsList"));
    setModel(m_model);
    // The view does not take ownership of a delegate, so the parent is what deletes it.
    setItemDelegate(new FacilityBookingDelegate(this));
    // Valid because every row has the same 72 px height; the view can then measure one item
    // instead of all.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    // A frame would take space out of the height set by fitHeight() and make a fully fitting list
    // scroll.
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: 6px; background: transparent; }"
                       " QScrollBar::handle:vertical { background: %1; border-radius: 3px; }"
                       " QScrollBar::add-line, QScrollBar::sub-line { height: 0; }")
            .arg(AppColors::white(0.15).name(QColor::HexArgb)));
    fitHeight();
}

void FacilityBookingsList::setBookings(const QList<QJsonObject>& bookings)
{
    m_model->setBookings(bookings);
    fitHeight();
}

// Must run after each model change, since the fixed height does not follow the rows by itself.
// Five bookings need 360 px and fit; six need 432, are held to 380 and scroll. With none the
// height is 0.
void FacilityBookingsList::fitHeight()
{
    const int rows = m_model->rowCount();
    const int full = rows * (FacilityBookingDelegate::kRowHeight + FacilityBookingDelegate::kGap);
    setFixedHeight(std::min(full, kMaxHeight));
}
