#pragma once

#include "workspaces/front_desk/desk/desk_glyphs.h"
#include "workspaces/front_desk/desk/member_rows.h"

#include <QAbstractListModel>
#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

template <typename T> struct AsyncValue;
class QHBoxLayout;
class QListView;
class QStackedLayout;
class QVariantAnimation;

namespace deskclients {

// The counters of the desk's filter row, over the whole members list.
struct MemberCounts {
    int total = 0;
    int active = 0;   // "active" or "trialing"
    int lapsed = 0;   // any other status
    int cash = 0;     // no status
    int certExpiring = 0;
    int certExpired = 0;
    int certPending = 0;
    bool operator==(const MemberCounts&) const = default;
};
// One pass over the list; entries that are not maps count as members without any field.
MemberCounts countMembers(const QJsonArray& members);
// The same over the records read once (member_rows.h).

// The desk's filter values ("active", "lapsed", "cash", "cert_expiring", "cert_expired",
// "cert_pending"); none keeps everyone, an unknown value keeps no one.
bool deskFilterKeeps(const QJsonObject& member, const std::optional<QString>& filter);
// The members list's two filters, each none or its value.
bool listFilterKeeps(const QJsonObject& member, const std::optional<QString>& status,
                     const std::optional<QString>& cert);

struct DeskLabel {
    QString text;
    QColor colour;
};
// The subscription badge of a status (none: "Cash").
DeskLabel subscriptionLabel(const std::optional<QString>& status);
// A status or certificate state that came with another type than text: shown as unknown.
DeskLabel unreadableStatusLabel();
DeskLabel unreadableCertLabel();
// The table's badge and certificate text for a member read by readMemberRecord.
DeskLabel statusBadgeLabel(MemberStatusKind kind, const std::optional<QString>& status);
DeskLabel certBadgeLabel(MemberCertKind kind, const QString& cert);
// The certificate text of a state ("missing" and unknown states: "Cert. mancante").
DeskLabel certStateLabel(const QString& state);
// The member's certificate state, "missing" when absent.
QString memberCertState(const QJsonObject& member);
// "Caricamento…", "1 cliente totale", "N clienti totali".
QString totalMembersText(const std::optional<int>& total);

} // namespace deskclients

// "Clienti", the total and the three actions of the client panel.
class RightPanelHeader : public QWidget {
    Q_OBJECT
public:
    RightPanelHeader(std::function<void()> onRegister, std::function<void()> onScanQr,
                     std::function<void()> onShowQr, QWidget* parent = nullptr);
    void setTotal(std::optional<int> total);
    // The list could not be read: no total, and no loading text either.
    void setUnavailable();
    QString totalText() const;

private:
    QLabel* m_total;
};

// A chip of the desk's filter row: label, count badge, selected look.
class FilterChip : public QWidget {
    Q_OBJECT
public:
    FilterChip(const QString& label, int count, bool selected, const QColor& colour,
               std::function<void()> onTap, QWidget* parent = nullptr);
    QString label() const { return m_label; }
    int count() const { return m_count; }
    bool isSelected() const { return m_selected; }
    void setCount(int count);
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_label;
    int m_count;
    bool m_selected;
    QColor m_colour;
    std::function<void()> m_onTap;
    qreal m_blend;
    QVariantAnimation* m_anim;
};

// The seven chips of the desk over the whole members list.
class ClientFilterRow : public QWidget {
    Q_OBJECT
public:
    using FilterCallback = std::function<void(std::optional<QString>)>;
    explicit ClientFilterRow(FilterCallback onFilter, QWidget* parent = nullptr);
    void setMembers(const QJsonArray& members);
    // The counters over a list already read.
    void setRecords(const deskclients::MemberIndex& records);
    void setFilter(const std::optional<QString>& filter);
    std::optional<QString> filter() const { return m_filter; }
    QList<FilterChip*> chips() const { return m_chips; }

private:
    FilterCallback m_onFilter;
    std::optional<QString> m_filter;
    QList<FilterChip*> m_chips;
    QList<std::optional<QString>> m_values;
};

// The table's rows: the shared member-row model.
using ClientTableModel = MemberRowModel;

// Paints one row in the table's four columns (flex 4, 5, 2, 3).
class ClientTableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The x ranges of the four columns inside width: 4 : 5 : 2 : 3, the status and the
    // certificate never narrower than their widest label, the name and e-mail sharing the rest
    // (the name first).
    static QList<QPair<qreal, qreal>> columns(qreal left, qreal width);

    // One text of a row: where it is drawn, as drawn, and in full.
    struct Cell {
        QRectF box;
        QString shown;
        QString full;
        bool isCut() const { return shown != full; }
    };
    struct RowCells {
        Cell name;
        Cell email;
        Cell status;
        Cell cert;
    };
    // What the row at rect shows: only the name, the e-mail and a state the desk has no label
    // for are cut (with an ellipsis); a cut text is the tooltip of its cell.
    static RowCells cells(const QRectF& rect, const QModelIndex& index);
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

// "CLIENTE", "EMAIL", "STATO", "CERTIFICATO".
class ClientTableHeader : public QWidget {
    Q_OBJECT
public:
    explicit ClientTableHeader(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The desk's member table: the header over a lazily painted list, or the empty state.
class ClientTable : public QWidget {
    Q_OBJECT
public:
    using RowCallback = std::function<void(const QJsonObject& member)>;
    explicit ClientTable(RowCallback onRow, QWidget* parent = nullptr);
    // Reads the list into the table's own model.
    void setMembers(const QJsonArray& members);
    // Shows the rows of a model someone else keeps (the members tab's); the table filters it.
    void useModel(MemberRowModel* rows);
    bool showsEmpty() const;
    QListView* view() const { return m_view; }
    ClientTableModel* model() const { return m_model; }
    MemberFilterModel* filtered() const { return m_filter; }

private:
    RowCallback m_onRow;
    QStackedLayout* m_stack;
    QWidget* m_empty;
    QWidget* m_list;
    QListView* m_view;
    ClientTableModel* m_model;
    ClientTableModel* m_own;
    MemberFilterModel* m_filter;
    void updateEmpty();
};

// The status pill of a subscription.
class SubscriptionBadge : public QWidget {
    Q_OBJECT
public:
    explicit SubscriptionBadge(const std::optional<QString>& status, QWidget* parent = nullptr);
    QString text() const { return m_label.text; }
    QColor colour() const { return m_label.colour; }
    QSize sizeHint() const override;
    // The pill drawn at the left of cell, vertically centred; returns its width.
    static qreal paintPill(QPainter& painter, const QRectF& cell, const deskclients::DeskLabel& label);
    static const QFont& pillFont();
    // The width of the pill holding text whole.
    static qreal pillWidth(const QString& text);
    // text as the pill in a cell that wide shows it (cut with an ellipsis when it is too narrow).
    static QString pillText(const QString& text, qreal cellWidth);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    deskclients::DeskLabel m_label;
};

// The certificate state in its colour.
class CertStateText : public QLabel {
    Q_OBJECT
public:
    explicit CertStateText(const QString& state, QWidget* parent = nullptr);
    QColor colour() const { return m_colour; }

private:
    QColor m_colour;
};

// A 42 x 42 square action with an icon and a tooltip.
class QuickActionIcon : public QWidget {
    Q_OBJECT
public:
    QuickActionIcon(DeskGlyph glyph, const QString& tooltip, std::function<void()> onTap,
                    QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
};

// The members list's summary: members and today's check-ins.
class StatsStrip : public QWidget {
    Q_OBJECT
public:
    explicit StatsStrip(QWidget* parent = nullptr);
    void setMembers(const AsyncValue<QJsonArray>& members);
    void setCheckins(const AsyncValue<QJsonObject>& checkins);
    QString membersFigure() const { return m_members->text(); }
    QString checkinsFigure() const { return m_checkins->text(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_members;
    QLabel* m_checkins;
};

// The members list's status and certificate chips.
class ClientsFilterChips : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void(std::optional<QString>)>;
    ClientsFilterChips(std::optional<QString> status, std::optional<QString> cert,
                       Callback onStatus, Callback onCert, QWidget* parent = nullptr);
    void setFilters(const std::optional<QString>& status, const std::optional<QString>& cert);
    // The chip's button by its label ("Attivi", "Cert mancante", ...); nullptr when none.
    class QPushButton* chip(const QString& label) const;

private:
    struct Entry {
        class QPushButton* button;
        QString value;
        QColor colour;
        bool status;
    };
    void restyle();
    std::optional<QString> m_status;
    std::optional<QString> m_cert;
    Callback m_onStatus;
    Callback m_onCert;
    QList<Entry> m_entries;
};
