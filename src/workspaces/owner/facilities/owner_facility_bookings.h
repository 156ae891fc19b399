#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>

// The upcoming bookings, as the bundle lists them: the facility's name and its line.
class FacilityBookingsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { LineRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    void setBookings(const QList<QJsonObject>& bookings);
    int rowCount(const QModelIndex& parent = {}) const override;
    // Qt::DisplayRole: "facility_name"; LineRole: date, times and client.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QStringList m_titles;
    QStringList m_lines;
};

// One booking: a card with the blue calendar glyph, the facility above the grey line.
class FacilityBookingDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    static constexpr int kGap = 8;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QString elided(const QString& text, const QFont& font, int width) const;

    mutable QPixmap m_card;
    mutable QSize m_cardSize;
    mutable qreal m_dpr = 0;
};

// The bookings' box: as tall as its rows up to kMaxHeight, scrolling inside beyond.
class FacilityBookingsList : public QListView {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 380;
    explicit FacilityBookingsList(QWidget* parent = nullptr);
    FacilityBookingsModel* bookings() const { return m_model; }
    void setBookings(const QList<QJsonObject>& bookings);

private:
    void fitHeight();

    FacilityBookingsModel* m_model;
};
