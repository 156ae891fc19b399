#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class ProviderContainer;
class StaffService;
class QVBoxLayout;

// The front desk's sheet of one member: identity, membership, subscription, certificate and
// check-in figures, with the desk's single-member actions. Each action's button is disabled
// while its request runs. Snackbars go to the screen that opened the sheet.
class MemberProfileSheet : public QWidget {
    Q_OBJECT
public:
    MemberProfileSheet(ProviderContainer& ref, QString memberId, QWidget* parentContext,
                       QWidget* parent = nullptr);
    QSize sizeHint() const override;

    std::optional<QJsonObject> profile() const { return m_profile; }
    bool isLoading() const { return m_loading; }
    QString error() const { return m_error; }
    // Actions whose request runs ("checkin", "username", "password", "plans", "photo",
    // "certificate").
    bool isRunning(const QString& action) const { return m_running.contains(action); }

    // "05/03/2026 18:07" in local time; a text that does not parse comes back unchanged.
    static QString formatDateTime(const QString& text);
    // The certificate pill's label for a status ("Mancante" for none or an unknown one).
    static QString certificateLabel(const QString& status);

private:
    void rebuild();
    QWidget* buildContent();
    QCoro::Task<> loadProfile();
    QCoro::Task<> checkIn();
    QCoro::Task<> changeUsername();
    QCoro::Task<> resetPassword();
    QCoro::Task<> openPlanSelector();
    QCoro::Task<> updateRegistrationPhoto();
    QCoro::Task<> uploadMedicalCert();
    // The photo text from the source the desk chooses; none ends the flow. Throws on a failed
    // request or picker.
    QCoro::Task<std::optional<QString>> obtainPhoto(bool certificate);
    QWidget* buildAvatar(const QJsonObject& record);
    void snack(const QString& message);
    void setRunning(const QString& action, bool running);

    ProviderContainer& m_ref;
    std::shared_ptr<StaffService> m_service;
    QString m_memberId;
    QPointer<QWidget> m_parentContext;

    std::optional<QJsonObject> m_profile;
    bool m_loading = true;
    QString m_error;
    QSet<QString> m_running;

    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_view;
};

// Opens the member sheet over context (centred on a wide window, at most 520 wide); ends
// when it closes.
QCoro::Task<> showStaffMemberProfileSheet(QWidget* context, QString memberId, ProviderContainer& ref);
