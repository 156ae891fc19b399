#pragma once

#include "core/platform/provider_container.h"
#include "core/platform/provider_decl.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <optional>

class ArmedTimer;
class ClientsFilterChips;
class DeskActions;
class MemberFilterModel;
class MemberRowModel;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class RetryState;
class StaffDesktopMerged;
class StatsStrip;

// Paints a member card: the photo or the initial with the red dot, name, e-mail, and the two
// icons "Chat" and "Azioni" at the right end.
class MemberCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 56;
    static constexpr int kCardGap = 4;
    enum class Hit { card, chat, actions };
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // What a tap at x (in the row of width) hits.
    static Hit hitAt(int x, int width);
};

// The members tab, route "/staff/members": the list of the gym's members with search, the two
// chip filters and the counts; wider than 1024 it shows the desktop desk over the same rows.
class PullRefreshArea;

class StaffDashboardScreen : public QWidget {
    Q_OBJECT
public:
    explicit StaffDashboardScreen(ProviderContainer& ref, QWidget* parent = nullptr);
    ~StaffDashboardScreen() override;

    MemberRowModel* rows() const { return m_rows; }
    MemberFilterModel* filtered() const { return m_filtered; }
    QListView* list() const { return m_list; }
    PullRefreshArea* pullArea() const { return m_pull; }
    QLineEdit* search() const { return m_search; }
    ClientsFilterChips* chips() const { return m_chips; }
    StatsStrip* stats() const { return m_stats; }
    StaffDesktopMerged* desk() const;
    QWidget* transfers() const { return m_transfers; }
    QLabel* invitesChip() const { return m_invites; }
    bool showsEmpty() const;

    // The list's row actions, as its card's taps run them.
    void openChatWith(int row);
    void showMemberActions(int row);

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The narrow page (title, actions, counts, search, chips, list), made the first time the
    // window is narrow with the page shown; until then its getters give null.
    void makeNarrow();
    void showMembers(const AsyncValue<QJsonArray>& members);
    void showInvites(const AsyncValue<QJsonArray>& invites);
    void endPull();
    void updateEmpty();
    void updateLayout();
    void confirmKick(const QJsonObject& member, const QString& userId);
    void showTransfers(const AsyncValue<QJsonArray>& transfers);

    ProviderContainer& m_ref;
    MemberRowModel* m_rows;
    MemberFilterModel* m_filtered;
    DeskActions* m_actions;
    std::unique_ptr<ArmedTimer> m_refresh;
    QWidget* m_narrow = nullptr;
    QPointer<StaffDesktopMerged> m_desk;
    StatsStrip* m_stats = nullptr;
    QWidget* m_transfers = nullptr;
    QLabel* m_invites = nullptr;
    QLineEdit* m_search = nullptr;
    ClientsFilterChips* m_chips = nullptr;
    std::optional<QString> m_status;
    std::optional<QString> m_cert;
    QStackedWidget* m_body = nullptr;
    QListView* m_list = nullptr;
    PullRefreshArea* m_pull = nullptr;
    // A pull waits for both reads to answer again.
    bool m_pullMembers = false;
    bool m_pullCheckins = false;
    RetryState* m_error = nullptr;
    QWidget* m_empty = nullptr;
};
