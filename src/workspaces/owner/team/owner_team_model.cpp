/*
 * Turns a professional's record and the commission rows into rows ready for display, serves them
 * as a flat list model and paints each one as a card. ownerTeamRowOf does the lookups and number
 * parsing once, so painting only formats values the row already holds. The delegate reads the
 * typed row straight from the model instead of going through roles, so it draws nothing when the
 * index belongs to another model class, such as a proxy. The model's own roles carry just the name
 * and a spoken summary.
 */
#include "workspaces/owner/team/owner_team_model.h"

#include "core/theme/team_palette.h"
#include "core/theme/theme.h"
#include "core/utils/money_format.h"
#include "workspaces/owner/team/owner_team_rules.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

QString OwnerTeamRow::rateText() const
{
    // Halves round away from zero, so a rate of 12.5 shows as "13%" while the row keeps the exact
    // value. A rate of 0 still gives "0%"; the empty text is kept for a missing rate, and paint()
    // takes it as "no badge".
    return rate ? QString::number(std::llround(*rate)) + QLatin1Char('%') : QString();
}

QString OwnerTeamRow::revenueText() const
{
    return formatMoney(revenue, MoneyStyle::euroPointWhole);
}

QString OwnerTeamRow::dueText() const
{
    return formatMoney(due, MoneyStyle::euroPointWhole);
}

QString OwnerTeamRow::clientsText() const
{
    return QString::number(clients);
}

OwnerTeamRow ownerTeamRowOf(const QVariantMap& professional, const QList<QVariantMap>& commissions)
{
    OwnerTeamRow r;
    r.professional = professional;
    r.commission = ownerCommissionFor(professional, commissions);
    r.name = ownerTeamText(professional, QStringLiteral("username"));
    // Tested first so that a missing or unreadable rate stays unset instead of turning into 0,
    // which would show a "0%" badge.
    if (ownerTeamHasNumber(professional, QStringLiteral("commission_rate")))
        r.rate = ownerTeamNumber(professional, QStringLiteral("commission_rate"));
    if (r.commission) {
        const QVariantMap& c = *r.commission;
        r.revenue = ownerTeamNumber(c, QStringLiteral("total_revenue"));
        r.due = ownerTeamNumber(c, QStringLiteral("commission_due"));
        // client_count wins whenever it is a number, even 0; sub_count is read only when it is
        // absent or not numeric. With neither, the count is 0.
        const QString countKey = ownerTeamHasNumber(c, QStringLiteral("client_count"))
                                     ? QStringLiteral("client_count")
                                     : QStringLiteral("sub_count");
        r.clients = std::llround(ownerTeamNumber(c, countKey));
    }
    return r;
}

void OwnerTeamListModel::setRows(QList<OwnerTeamRow> rows)
{
    // The reset makes attached views drop their selection and indexes, and the assignment
    // invalidates row references taken earlier through rows().
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int OwnerTeamListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row of this flat list, which has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant OwnerTeamListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const OwnerTeamRow& r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return r.name;
    case Qt::AccessibleTextRole:
        // The four texts go into a single arg() call, so a name that contains something like "%2"
        // is not itself taken as a placeholder.
        return QStringLiteral("%1, ricavi %2, spettanza %3, clienti %4")
            .arg(r.name, r.revenueText(), r.dueText(), r.clientsText());
    default:
        return {};
    }
}

OwnerTeamRowDelegate::OwnerTeamRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_nameFont(AppTheme::font(13, 600))
    , m_initialFont(AppTheme::font(15, 700))
    , m_badgeFont(AppTheme::font(10, 700))
    , m_valueFont(AppTheme::font(13, 700))
    , m_labelFont(AppTheme::font(10, 500))
{
}

QSize OwnerTeamRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The gap below every row but the last.
    const bool last = index.row() == index.model()->rowCount() - 1;
    // 114 for a row with its gap, 104 for the last. paint() draws within the first 104 only, so
    // the gap stays empty.
    return {option.rect.width(), kTeamRowHeight + (last ? 0 : kTeamRowGap)};
}

void OwnerTeamRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const auto* model = qobject_cast<const OwnerTeamListModel*>(index.model());
    if (!model || index.row() >= model->rows().size())
        return;
    const OwnerTeamRow& r = model->rows().at(index.row());
    // The view's painter is shared between rows; without the save and restore, this row's font,
    // pen, brush and antialiasing would leak into whatever is drawn next.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-wide border on whole pixels, which keeps it sharp and
    // inside the row. The box is therefore 103 high.
    const QRectF box = QRectF(option.rect.x(), option.rect.y(), option.rect.width(), kTeamRowHeight)
                           .adjusted(0.5, 0.5, -0.5, -0.5);
    const bool hover = option.state & QStyle::State_MouseOver;
    p->setPen(QPen(AppColors::white(0.08), 1));
    p->setBrush(AppColors::white(hover ? 0.06 : 0.03));
    p->drawRoundedRect(box, 14, 14);

    // Avatar and name, the rate badge after the name.
    const QRectF avatar(box.x() + 12, box.y() + 10, 34, 34);
    p->setPen(Qt::NoPen);
    p->setBrush(AppColors::withOpacity(AppColors::primary, 0.18));
    p->drawEllipse(avatar);
    p->setFont(m_initialFont);
    p->setPen(AppColors::primary);
    p->drawText(avatar, Qt::AlignCenter, ownerTeamInitial(r.name));

    p->setFont(m_nameFont);
    p->setPen(AppColors::text);
    const QFontMetrics nameMetrics(m_nameFont);
    const qreal nameX = avatar.right() + 10;
    const QString rate = r.rateText();
    // Taken off the name's width before eliding, so a long name is cut instead of pushing the
    // badge out. Of the 54, 2 go to the name's slack and 8 to the space before the badge, leaving
    // 44 for the badge itself.
    const qreal badgeRoom = rate.isEmpty() ? 0 : 54;
    const QString name = nameMetrics.elidedText(r.name, Qt::ElideRight, int(box.right() - 12 - nameX - badgeRoom));
    const QRectF nameRect(nameX, avatar.y(), nameMetrics.horizontalAdvance(name) + 2, avatar.height());
    p->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft, name);
    if (!rate.isEmpty()) {
        const QFontMetrics bm(m_badgeFont);
        const QRectF badge(nameRect.right() + 8, avatar.center().y() - 9, bm.horizontalAdvance(rate) + 14, 18);
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::withOpacity(AppColors::primary, 0.15));
        p->drawRoundedRect(badge, 9, 9);
        p->setFont(m_badgeFont);
        p->setPen(AppColors::primary);
        p->drawText(badge, Qt::AlignCenter, rate);
    }

    // Three pills side by side.
    const qreal pillsTop = avatar.bottom() + 8;
    // What is left under the avatar, less a bottom margin of 10: for a row at y 0, the pills start
    // at 52.5 and end at 93.5, so they are 41 high.
    const qreal pillH = box.bottom() - 10 - pillsTop;
    const qreal gap = 8;
    // Side margins of 12 and two gaps come off first: a row 360 wide has a box of 359, giving (359
    // - 24 - 16) / 3, about 106.3 per pill.
    const qreal pillW = (box.width() - 24 - 2 * gap) / 3.0;
    const std::array<std::pair<QString, QString>, 3> pills{{
        {r.revenueText(), QStringLiteral("Ricavi")},
        {r.dueText(), QStringLiteral("Spettanza")},
        {r.clientsText(), QStringLiteral("Clienti")},
    }};
    for (int i = 0; i < 3; ++i) {
        const QRectF pill(box.x() + 12 + i * (pillW + gap), pillsTop, pillW, pillH);
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::white(0.04));
        p->drawRoundedRect(pill, 10, 10);
        p->setFont(m_valueFont);
        p->setPen(i == 1 ? TeamPalette::due : AppColors::text);
        // The value sits at the bottom of the upper half and the label at the top of the lower
        // one, so they meet near the middle: in a pill 41 high, 2 to 22.5 and 21.5 to 39.
        p->drawText(pill.adjusted(4, 2, -4, -pill.height() / 2 + 2), Qt::AlignHCenter | Qt::AlignBottom,
                    pills[i].first);
        p->setFont(m_labelFont);
        p->setPen(AppColors::textSecondary);
        p->drawText(pill.adjusted(4, pill.height() / 2 + 1, -4, -2), Qt::AlignHCenter | Qt::AlignTop,
                    pills[i].second);
    }
    p->restore();
}
