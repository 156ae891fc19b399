#pragma once

#include "core/platform/provider_container.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class ArmedTimer;
class PrimaryButton;
class QPushButton;
class QVBoxLayout;
class TimerSource;

// The waiting sheet's poll (tests hand in a manual source).
extern const Provider<TimerSource> staffInviteTimersProvider;

// The desk follows one sent invitation live: the user's answer, the confirmation of the signed
// papers, the payment; it can withdraw it. Every stage can be closed: the list of open
// invitations keeps following it.
class StaffInviteWaitingSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{4000};
    // Wider windows show the sheet as a dialog.
    static constexpr int kDialogAbove = 900;

    StaffInviteWaitingSheet(ProviderContainer& ref, QString inviteId, QString inviteeName, QWidget* callerContext,
                            bool asBottomSheet, QWidget* parent = nullptr);
    ~StaffInviteWaitingSheet() override;

    QString stage() const { return m_stage; }
    std::optional<QString> rejectReason() const { return m_rejectReason; }
    bool isBusy() const { return m_busy; }
    bool asBottomSheet() const { return m_asBottomSheet; }
    bool isPolling() const { return bool(m_poll); }
    PrimaryButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* closeButton() const { return m_close; }

    QCoro::Task<> pollOnce();
    QCoro::Task<> confirmPaperwork();
    QCoro::Task<> cancelInvite();
    void applyStatus(const QString& signedAt, const QString& status, const std::optional<QString>& reason = {});
    void closeSheet();

private:
    void rebuild();

    ProviderContainer& m_ref;
    QString m_id;
    QString m_name;
    QPointer<QWidget> m_caller;
    bool m_asBottomSheet;
    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<ArmedTimer> m_poll;
    QVBoxLayout* m_body;
    PrimaryButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
    QString m_stage = QStringLiteral("pending");
    std::optional<QString> m_rejectReason;
    bool m_busy = false;
};

// Every open invitation of the gym with its state; confirm the papers or withdraw from a row.
class OutgoingInvitesSheet : public QWidget {
    Q_OBJECT
public:
    OutgoingInvitesSheet(ProviderContainer& ref, QWidget* callerContext, QWidget* parent = nullptr);

    QList<QWidget*> rows() const;
    QCoro::Task<> cancel(QString inviteId);
    QCoro::Task<> confirmPaperwork(QString inviteId, QString name);

private:
    void show(const AsyncValue<QJsonArray>& value);
    QWidget* row(const QJsonObject& invite);

    ProviderContainer& m_ref;
    QPointer<QWidget> m_caller;
    QVBoxLayout* m_list;
};

// A dialog (at most 460 wide) on a window wider than 900, else a bottom sheet; neither closes
// on a tap outside. Ends when it closes.
QCoro::Task<> showStaffInviteWaitingSheet(QWidget* context, ProviderContainer& ref, QString inviteId,
                                          QString inviteeName);
QCoro::Task<> showOutgoingInvitesSheet(QWidget* context, ProviderContainer& ref);
// A tap on widget (the members tab's chip) opens the list over it.
void openOutgoingInvitesOnTap(QWidget* widget, ProviderContainer& ref);
