/*
 * Draws one row per professional and reports a tapped row with that professional's JSON object.
 * setProfessionals keeps the objects in m_pros and derives a display name, id, rate text and badge
 * flag from them into item data. The delegate paints from that item data and asks the list for the
 * selected id at paint time. A tap goes the other way, from row number to the object at the same
 * index in m_pros, so items and m_pros must keep the same order.
 */
#include "workspaces/client/booking_pro_list.h"

#include "core/theme/theme.h"
#include "workspaces/client/booking_rules.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

namespace {

constexpr int kBookingRowHeight = 56;

// Paints a row entirely by hand, without calling the base paint, so style hover and selection
// effects do not appear.
class BookingProDelegate : public QStyledItemDelegate {
public:
    explicit BookingProDelegate(BookingProList* list)
        : QStyledItemDelegate(list)
        , m_list(list)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), kBookingRowHeight};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The inset leaves a gap between rows: a 56 px row gives a 52 px box, and the 40 px avatar
        // then sits 6 px below the box's top.
        const QRect r = option.rect.adjusted(4, 2, -4, -2);
        // Selection is the list's own id, not Qt's item selection, so clicking a row does not tint
        // it until setSelectedId is called.
        const bool chosen = index.data(BookingProList::idRole).toString() == m_list->selectedId();
        if (chosen) {
            p->setPen(Qt::NoPen);
            p->setBrush(AppColors::withOpacity(AppColors::primary, 0.15));
            p->drawRoundedRect(r, 10, 10);
        }
        const QRect avatar(r.left() + 8, r.top() + (r.height() - 40) / 2, 40, 40);
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::withOpacity(AppColors::primary, 0.2));
        p->drawRoundedRect(avatar, 10, 10);
        const QString name = index.data(Qt::DisplayRole).toString();
        p->setPen(AppColors::primary);
        p->setFont(AppTheme::font(16, 700));
        p->drawText(avatar, Qt::AlignCenter, name.left(1).toUpper());
        int x = avatar.right() + 12;
        p->setFont(AppTheme::font(14, 600));
        p->setPen(AppColors::text);
        const QRect nameRect(x, r.top() + 8, r.width() - x - 40, 20);
        // The text gives up 100 px of the name area so that the badge has room after a long name.
        const QString shown = p->fontMetrics().elidedText(name, Qt::ElideRight, nameRect.width() - 100);
        p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
        if (index.data(BookingProList::nutritionistRole).toBool()) {
            // Measured while the 14 px name font is still set; after the next setFont the advance
            // would be that of the badge font and the badge would be misplaced.
            const int w = p->fontMetrics().horizontalAdvance(shown) + 8;
            p->setFont(AppTheme::font(10, 600));
            const QString badge = QStringLiteral("Nutrizionista");
            const QRect b(nameRect.left() + w, nameRect.top() + 2, p->fontMetrics().horizontalAdvance(badge) + 12, 16);
            p->setPen(Qt::NoPen);
            p->setBrush(AppColors::withOpacity(AppColors::success, 0.2));
            p->drawRoundedRect(b, 6, 6);
            p->setPen(AppColors::success);
            p->drawText(b, Qt::AlignCenter, badge);
        }
        p->setFont(AppTheme::font(12, 400));
        p->setPen(AppColors::textSecondary);
        p->drawText(QRect(x, r.top() + 30, r.width() - x, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(BookingProList::rateRole).toString());
        if (chosen) {
            p->setPen(AppColors::primary);
            p->setFont(AppTheme::font(16, 700));
            p->drawText(QRect(r.right() - 32, r.top(), 24, r.height()), Qt::AlignCenter, QStringLiteral("✓"));
        }
        p->restore();
    }

private:
    // Not owned: the list is the delegate's parent.
    BookingProList* m_list;
};

} // namespace

QString bookingProfessionalName(const QJsonObject& pro)
{
    const QString name = pro.value(QLatin1String("name")).toString();
    if (!name.isEmpty())
        return name;
    return pro.value(QLatin1String("username")).toString();
}

QString bookingProfessionalId(const QJsonObject& pro)
{
    // Numeric ids become whole-number text, so 1234567 reads "1234567"; QString::number on the
    // double itself would give "1.23457e+06". A missing or null id gives "".
    const QJsonValue id = pro.value(QLatin1String("id"));
    if (id.isDouble())
        return QString::number(qint64(id.toDouble()));
    return id.toString();
}

BookingProList::BookingProList(QWidget* parent)
    : QListWidget(parent)
{
    setObjectName(QStringLiteral("bookingProList"));
    setItemDelegate(new BookingProDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setStyleSheet(QStringLiteral("QListWidget { background: %1; border-radius: 12px; }")
                      .arg(AppColors::raised.name()));
    // Rows and m_pros share their order, so sorting or removing items alone would report the wrong
    // professional.
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int r = row(item);
        if (r >= 0 && r < m_pros.size())
            Q_EMIT professionalTapped(m_pros.at(r));
    });
}

void BookingProList::setProfessionals(const QList<QJsonObject>& professionals)
{
    m_pros = professionals;
    clear();
    for (const QJsonObject& pro : professionals) {
        auto* item = new QListWidgetItem(bookingProfessionalName(pro), this);
        item->setData(idRole, bookingProfessionalId(pro));
        item->setData(rateRole, bookingListRateText(pro.value(QLatin1String("session_rate"))));
        // The badge follows role alone; sub_role plays no part in it.
        item->setData(nutritionistRole, pro.value(QLatin1String("role")).toString() == QLatin1String("nutritionist"));
    }
    // An empty list keeps the height of one row. One professional gives 60 px, three give 172, and
    // four would need 228, so the height stops at 200 and the rest scrolls.
    setFixedHeight(std::min(200, std::max(1, int(professionals.size())) * kBookingRowHeight + 4));
}

void BookingProList::setSelectedId(const QString& id)
{
    m_selectedId = id;
    // The delegate reads the id while painting, so a repaint is enough and the items stay
    // untouched. Rows are drawn on the viewport, which is why that is the widget updated.
    viewport()->update();
}

QString BookingProList::nameAt(int r) const
{
    // item() returns null for a row out of range, which gives an empty text.
    return item(r) ? item(r)->data(Qt::DisplayRole).toString() : QString();
}

QString BookingProList::rateAt(int r) const
{
    return item(r) ? item(r)->data(rateRole).toString() : QString();
}

bool BookingProList::badgeAt(int r) const
{
    return item(r) && item(r)->data(nutritionistRole).toBool();
}

QRect BookingProList::rowRect(int r) const
{
    // In viewport coordinates, so the result moves as the list scrolls.
    return item(r) ? visualItemRect(item(r)) : QRect();
}
