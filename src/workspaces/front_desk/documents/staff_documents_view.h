#pragma once

#include "workspaces/front_desk/documents/staff_documents_rules.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

// The rows the screen shows, in both layouts and modes.
class StaffDocsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    void setRows(QList<QJsonObject> rows);
    const QJsonObject& row(int i) const { return m_rows.at(i); }

private:
    QList<QJsonObject> m_rows;
};

// Paints a member: a glass tile (narrow) or a table row of four weighted cells (desktop), in
// the documents or the subscriptions mode; the hovered desktop row lightens.
class StaffDocsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    staffdocs::Mode mode = staffdocs::Mode::documents;
    bool wide = false;
    int hoveredRow = -1;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int kTileHeight = 76;
    static constexpr int kRowHeight = 52;
    // The desktop table's column shares.
    static constexpr int kWeights[4] = {4, 5, 3, 3};

private:
    void paintTile(QPainter* p, const QRect& r, const QJsonObject& row) const;
    void paintRow(QPainter* p, const QRect& r, const QJsonObject& row, bool hovered) const;
};

// A counter: a 3-pixel bar in its colour, the count and the label; selected, tinted.
class StaffDocsStatTile : public QWidget {
    Q_OBJECT
public:
    StaffDocsStatTile(QString label, int count, QColor colour, bool selected, std::function<void()> tap,
                      QWidget* parent = nullptr);
    QString label() const { return m_label; }
    int count() const { return m_count; }
    bool isSelected() const { return m_selected; }
    QColor colour() const { return m_colour; }
    void click();
    QSize sizeHint() const override { return {160, 72}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(class QMouseEvent* e) override;

private:
    QString m_label;
    int m_count;
    QColor m_colour;
    bool m_selected;
    std::function<void()> m_tap;
};

// A tappable box holding one child (the narrow StatCards and banners).
class StaffDocsTapBox : public QWidget {
    Q_OBJECT
public:
    StaffDocsTapBox(QWidget* child, std::function<void()> tap, QWidget* parent = nullptr);
    void click()
    {
        if (m_tap)
            m_tap();
    }

protected:
    void mouseReleaseEvent(class QMouseEvent* e) override;

private:
    std::function<void()> m_tap;
};
