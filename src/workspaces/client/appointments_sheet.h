#pragma once

#include "core/platform/provider_container.h"

#include <QAbstractListModel>
#include <QColor>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class QListView;
class QStackedWidget;
class ChatListEmptyState;

// The drag handle on top of the client's sheets: a 40 x 4 bar with 16 below it.
QWidget* clientSheetHandle(QWidget* parent);

// What one appointment row shows, read from the backend's record.
struct AppointmentRowView {
    QString id;
    QString title;
    QString when;       // date and time joined by " • "
    QString with;       // "con <name>", empty without a name
    QString badge;
    QColor badgeColour;
    bool badgeKnown = false; // a status of the table (tinted pill) or another one (neutral pill)
    bool active = false;     // neither cancelled nor completed: cancel control and window line
    bool canCancel = false;
    bool cancelOffered = false; // active with an id: the control shows and answers a tap
    QString windowLine;

    static AppointmentRowView of(const QJsonObject& record);
};

// The texts of the cancellation dialog.
struct AppointmentCancelTexts {
    QString question;
    QString window;
    std::optional<QString> refund;

    static AppointmentCancelTexts of(const QJsonObject& record);
};

class AppointmentsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RecordRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void setRecords(const QJsonArray& records);
    QJsonObject record(int row) const;
    void setRecord(int row, const QJsonObject& record);
    int rowOfId(const QString& id) const;

private:
    QList<QJsonObject> m_records;
};

// Paints one appointment card; the cancel control's place is cancelRect.
class AppointmentsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static QRect cardRect(const QRect& item);
    static QRect cancelRect(const QRect& item);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The sheet's content: title with "Prenota", then the shimmer, the empty block or the list.
class AppointmentsContent : public QWidget {
    Q_OBJECT
public:
    AppointmentsContent(ProviderContainer& ref, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    AppointmentsModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    ChatListEmptyState* emptyState() const { return m_empty; }
    // A tap on a row's cancel control.
    QCoro::Task<> cancelRow(int row);

Q_SIGNALS:
    void bookRequested();
    void calendarRequested();
    void cancelFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRecords();

    ProviderContainer& m_ref;
    AppointmentsModel* m_model;
    QStackedWidget* m_stack;
    QListView* m_list;
    ChatListEmptyState* m_empty;
    bool m_loading = true;
};

// The client's coming appointments in a bottom sheet (70 % of the window, dragged 40-90 %).
QCoro::Task<> showAppointmentsSheet(QWidget* context, ProviderContainer& ref);
