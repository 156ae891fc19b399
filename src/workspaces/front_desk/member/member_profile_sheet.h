#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include "kit/draggable_sheet_frame.h"

#include <QWidget>

#include <memory>
#include <optional>

class ProviderContainer;
class StaffService;
class QScrollArea;
class QVBoxLayout;

// The front desk's sheet of one member: identity, membership, subscription, certificate and
// check-in figures, with the desk's single-member actions. Each action's button is disabled
// while its request runs. Snackbars go to the screen that opened the sheet. Below 600 wide it
// rises from the bottom at 85 % of the height and its grab bar drags it between 50 % and 95 %
// (pulled well below, it closes); wider, it is a centred dialog with a close button.
class MemberProfileSheet : public DraggableSheetFrame {
    Q_OBJECT
public:
    static constexpr qreal kOpenExtent = 0.85;
    static constexpr qreal kMinExtent = 0.5;
    static constexpr qreal kMaxExtent = 0.95;

    MemberProfileSheet(ProviderContainer& ref, QString memberId, QWidget* parentContext,
                       QWidget* parent = nullptr);
    QSize sizeHint() const override;

    std::optional<QJsonObject> profile() const { return m_profile; }
    bool isNarrow() const { return m_narrow; }
    // The narrow sheet's height as a share of the window's.
    qreal extent() const { return fraction(); }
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

    bool m_narrow = false;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_view;
};

// Opens the member sheet over context (centred on a wide window, at most 520 wide); ends
// when it closes.
QCoro::Task<> showStaffMemberProfileSheet(QWidget* context, QString memberId, ProviderContainer& ref);
