#pragma once

#include <QAbstractListModel>
#include <QFont>
#include <QStyledItemDelegate>
#include <QVariantMap>

#include <optional>

// One professional of the zone with the figures of his commission row (0 without one).
struct OwnerTeamRow {
    QVariantMap professional;
    std::optional<QVariantMap> commission;
    QString name;
    std::optional<double> rate;
    double revenue = 0.0;
    double due = 0.0;
    qint64 clients = 0;

    QString rateText() const;    // "30%", "" without a rate
    QString revenueText() const; // "€1235"
    QString dueText() const;
    QString clientsText() const;
};

OwnerTeamRow ownerTeamRowOf(const QVariantMap& professional, const QList<QVariantMap>& commissions);

// The zone's professionals, in the bundle's order.
class OwnerTeamListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<OwnerTeamRow> rows);
    const QList<OwnerTeamRow>& rows() const { return m_rows; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<OwnerTeamRow> m_rows;
};

// Paints a professional's row: avatar, name, rate badge and three figure pills.
class OwnerTeamRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kTeamRowHeight = 104;
    static constexpr int kTeamRowGap = 10;
    explicit OwnerTeamRowDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QFont m_nameFont;
    QFont m_initialFont;
    QFont m_badgeFont;
    QFont m_valueFont;
    QFont m_labelFont;
};
