/*
 * Declares the wide desk widget and its date formatter. The desk borrows the provider container
 * and the member rows from its creator, builds its widgets once in the constructor, and afterwards
 * only changes their content and the visible stack pages. The getters hand out those live widgets,
 * which stay owned by the desk's widget tree.
 */
#pragma once

#include "core/platform/provider_decl.h"

// A declaration is enough here, as the header names the type only in a const reference parameter.
template <typename T> struct AsyncValue;

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

#include <optional>

class AppointmentsBlock;
class CheckInResults;
class ClientFilterRow;
class ClientTable;
class DeskActions;
class MemberRowModel;
class PanelHeading;
class QLabel;
class RetryState;
class QLineEdit;
class QStackedWidget;
class RecentCheckinsBlock;
class RightPanelHeader;
class StatTile;
class TrainersBlock;

// "Gio 5 marzo 2026".
QString italianToday(const QDate& date);

// The members tab on a window wider than 1024: the day's operations beside the client table,
// which shows the tab's shared member rows through its own filter and search.
class StaffDesktopMerged : public QWidget {
    Q_OBJECT
public:
    // Neither ref nor rows is owned, and both are used by callbacks after construction, so they
    // must outlive the desk's use of them.
    StaffDesktopMerged(ProviderContainer& ref, MemberRowModel* rows, QWidget* parent = nullptr);
    ~StaffDesktopMerged() override;

    QLineEdit* checkInSearch() const { return m_checkInSearch; }
    QLineEdit* clientSearch() const { return m_clientSearch; }
    CheckInResults* checkInResults() const { return m_results; }
    ClientFilterRow* filterRow() const { return m_filterRow; }
    ClientTable* table() const { return m_table; }
    QLabel* dateLabel() const { return m_date; }
    QList<StatTile*> tiles() const { return m_tiles; }
    PanelHeading* trainersHeading() const { return m_trainersHeading; }
    // Empty means no filter is chosen.
    std::optional<QString> filterKey() const { return m_filter; }

private:
    // Needs m_actions to be set already.
    QWidget* buildLeftPanel();
    QWidget* buildRightPanel();
    void showMembers(const AsyncValue<QJsonArray>& members);
    void applyFilter(const std::optional<QString>& key);

    ProviderContainer& m_ref;
    MemberRowModel* m_rows;
    DeskActions* m_actions;
    QLabel* m_date = nullptr;
    // Filled in a fixed order that the watch callbacks index: check-ins, appointments, trainers.
    QList<StatTile*> m_tiles;
    QLineEdit* m_checkInSearch = nullptr;
    CheckInResults* m_results = nullptr;
    AppointmentsBlock* m_appointments = nullptr;
    RecentCheckinsBlock* m_recent = nullptr;
    TrainersBlock* m_trainers = nullptr;
    PanelHeading* m_trainersHeading = nullptr;
    RightPanelHeader* m_header = nullptr;
    QLineEdit* m_clientSearch = nullptr;
    // Page 0 is blank, the other holds the filter row.
    QStackedWidget* m_filterSlot = nullptr;
    ClientFilterRow* m_filterRow = nullptr;
    QStackedWidget* m_tableSlot = nullptr;
    ClientTable* m_table = nullptr;
    RetryState* m_tableError = nullptr;
    std::optional<QString> m_filter;
    QJsonArray m_lastMembers;
    bool m_membersLoaded = false;
};
