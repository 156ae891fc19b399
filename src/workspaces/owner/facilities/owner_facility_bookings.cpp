#include "workspaces/owner/facilities/owner_facility_bookings.h"

#include "core/theme/facilities_palette.h"
#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"
#include "workspaces/owner/facilities/owner_facilities_rules.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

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
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -kGap - 0.5);
    QPainterPath path;
    path.addRoundedRect(card, 14, 14);
    painter->fillPath(path, AppColors::white(0.03));
    painter->setPen(QPen(AppColors::white(0.08), 1));
    painter->drawPath(path);
    const qreal iconSize = 20;
    const QPointF iconAt(card.left() + 14, card.center().y() - iconSize / 2);
    IconsaxIcon::paint(*painter, iconAt, QStringLiteral("calendar"), iconSize, FacilitiesPalette::bookings);
    const qreal textLeft = iconAt.x() + iconSize + 12;
    const QRectF textBox(textLeft, card.top() + 10, card.right() - textLeft - 12, card.height() - 20);
    static const QFont titleFont = AppTheme::font(14, 600);
    static const QFont lineFont = AppTheme::font(12);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics lineMetrics(lineFont);
    painter->setFont(titleFont);
    painter->setPen(AppColors::text);
    const QRectF titleBox(textBox.left(), textBox.top(), textBox.width(), titleMetrics.height());
    painter->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                              int(textBox.width())));
    painter->setFont(lineFont);
    painter->setPen(AppColors::textSecondary);
    const QRectF lineBox(textBox.left(), titleBox.bottom() + 2, textBox.width(), lineMetrics.height());
    painter->drawText(lineBox, Qt::AlignLeft | Qt::AlignVCenter,
                      lineMetrics.elidedText(index.data(FacilityBookingsModel::LineRole).toString(),
                                             Qt::ElideRight, int(textBox.width())));
    painter->restore();
}

QSize FacilityBookingDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kRowHeight + kGap};
}

FacilityBookingsList::FacilityBookingsList(QWidget* parent)
    : QListView(parent)
    , m_model(new FacilityBookingsModel(this))
{
    setObjectName(QStringLiteral("facilityBookingsList"));
    setModel(m_model);
    setItemDelegate(new FacilityBookingDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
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

void FacilityBookingsList::fitHeight()
{
    const int rows = m_model->rowCount();
    const int full = rows * (FacilityBookingDelegate::kRowHeight + FacilityBookingDelegate::kGap);
    setFixedHeight(std::min(full, kMaxHeight));
}
