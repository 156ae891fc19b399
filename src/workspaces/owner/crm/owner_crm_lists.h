#pragma once

#include "workspaces/owner/crm/owner_crm_data.h"

#include <QAbstractListModel>
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

enum class CrmListKind { clients, memberships };

// The rows of a CRM list, painted by CrmRowDelegate.
class CrmRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kRowRole = Qt::UserRole + 1;
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<QJsonObject> rows);
    const QList<QJsonObject>& rows() const { return m_rows; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<QJsonObject> m_rows;
};

// Paints one row: initials tile, name (with the streak on client rows), second line, the
// contact button of a membership row, the pill and a chevron.
class CrmRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;
    explicit CrmRowDelegate(CrmListKind kind, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The contact button's place in a row, none when the row has none.
    std::optional<QRect> contactRect(const QRect& rowRect, const QJsonObject& row) const;

private:
    CrmListKind m_kind;
    QFont m_initialsFont;
    QFont m_nameFont;
    QFont m_lineFont;
    QFont m_pillFont;
};

// The list inside the panel: as tall as its rows up to 440, scrolling beyond.
class CrmRowsView : public QListView {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 440;
    CrmRowsView(CrmListKind kind, QWidget* parent = nullptr);
    CrmRowsModel* rowsModel() const { return m_model; }
    CrmRowDelegate* rowDelegate() const { return m_delegate; }
    void setRows(QList<QJsonObject> rows);
    QSize sizeHint() const override;
    QRect rowRect(int row) const;

Q_SIGNALS:
    void rowTapped(const QJsonObject& row);
    void contactTapped(const QJsonObject& row);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    CrmRowsModel* m_model;
    CrmRowDelegate* m_delegate;
};

// A small turning arc in the accent colour.
class CrmSpinner : public QWidget {
    Q_OBJECT
public:
    explicit CrmSpinner(QWidget* parent = nullptr);
    void setColour(const QColor& c) { m_colour = c; update(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QColor m_colour;
    QTimer m_timer;
    int m_angle = 0;
};

// The banner over a list: icon, title, subtitle, 1.5 px border in its colour.
class CrmAttentionBanner : public QWidget {
    Q_OBJECT
public:
    explicit CrmAttentionBanner(QWidget* parent = nullptr);
    void setTexts(const QColor& colour, const QString& title, const QString& subtitle);
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QSize sizeHint() const override { return {300, 62}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_colour;
    QString m_title;
    QString m_subtitle;
};

// The searchable panel and its banner, for the clients or the memberships tab. The screen
// hands in the source rows and the state of its group fetch; the query is the section's own.
class CrmListSection : public QWidget {
    Q_OBJECT
public:
    struct Data {
        QList<QJsonObject> base;            // at-risk clients or memberships needing attention
        std::optional<QString> selected;    // the stage or bucket
        std::optional<QList<QJsonObject>> groupRows; // the selected group's list, if held
        bool loading = false;
        std::optional<QString> error;       // the selected group's failed fetch
    };
    CrmListSection(CrmListKind kind, QWidget* parent = nullptr);

    void setData(Data data);
    void clearQuery();
    QString query() const { return m_query; }
    QList<QJsonObject> displayRows() const;

    QLineEdit* searchField() const { return m_search; }
    CrmAttentionBanner* banner() const { return m_banner; }
    CrmRowsView* view() const { return m_view; }
    QPushButton* retryButton() const { return m_retry; }
    // "loading", "error", "empty" or "rows".
    QString shownState() const;
    QString emptyText() const;
    QString errorText() const;
    QColor accent() const;

Q_SIGNALS:
    void rowTapped(const QJsonObject& row);
    void contactTapped(const QJsonObject& row);
    void retryRequested();

private:
    void render();

    CrmListKind m_kind;
    Data m_data;
    CrmSearchIndex m_index;
    QString m_query;
    CrmAttentionBanner* m_banner;
    QWidget* m_panel;
    QLineEdit* m_search;
    QStackedWidget* m_states;
    CrmSpinner* m_spinner;
    QLabel* m_emptyIcon;
    QLabel* m_emptyText;
    QLabel* m_errorText;
    QPushButton* m_retry;
    CrmRowsView* m_view;
};
