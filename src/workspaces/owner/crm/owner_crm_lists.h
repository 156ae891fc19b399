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
class QPainter;
class QVBoxLayout;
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

// The parts every CRM row paints: the initials tile in its colour, a pill (at right, ending at
// right; returns its left edge) and the chevron at the row's right.
void crmPaintInitials(QPainter& p, const QRectF& tile, const QColor& colour, const QFont& font, const QString& name);
qreal crmPaintPill(QPainter& p, qreal right, qreal centreY, const QString& text, const QColor& colour, const QFont& font,
                   qreal radius = 8, qreal alpha = 0.14, qreal leadingIcon = 0);
// Shows page index of stack, which then takes only that page's height.
void crmShowPage(QStackedWidget* stack, int index);

// The parts of a CRM list panel: the dark bordered box ("<prefix>Panel", its column in
// column), the search field at its top ("<prefix>Search", lens at left) over a divider, the
// field's focus border in an accent, and the empty state's row (icon, "<prefix>Empty" text).
QWidget* crmListPanel(const QString& prefix, QVBoxLayout*& column, QWidget* parent);
QLineEdit* crmPanelSearch(const QString& prefix, QWidget* panel, QVBoxLayout* column);
void crmStyleSearch(QLineEdit* search, const QColor& accent);
QWidget* crmEmptyRow(const QString& prefix, QLabel*& icon, QLabel*& text, QWidget* parent);
void crmPaintChevron(QPainter& p, const QRect& row);

// The list inside the panel: as tall as its rows up to 440, scrolling beyond.
class CrmRowsView : public QListView {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 440;
    CrmRowsView(CrmListKind kind, QWidget* parent = nullptr);
    // Rows of another kind: their own delegate (owned by the view) and height.
    CrmRowsView(QStyledItemDelegate* delegate, int rowHeight, QWidget* parent = nullptr);
    CrmRowsModel* rowsModel() const { return m_model; }
    // nullptr for rows of another kind.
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
    void setUp();

    CrmRowsModel* m_model;
    CrmRowDelegate* m_delegate;
    int m_rowHeight = CrmRowDelegate::kRowHeight;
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
    enum class Icon { errorOutline, hourglass };
    explicit CrmAttentionBanner(QWidget* parent = nullptr);
    void setTexts(const QColor& colour, const QString& title, const QString& subtitle);
    void setIcon(Icon icon);
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QSize sizeHint() const override { return {300, 62}; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QColor m_colour;
    QString m_title;
    QString m_subtitle;
    Icon m_icon = Icon::errorOutline;
};

// An hourglass of size around centre.
void crmPaintHourglass(QPainter& p, const QPointF& centre, qreal size, const QColor& colour);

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
