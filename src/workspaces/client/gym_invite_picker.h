#pragma once

#include "core/platform/provider_container.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

// The ways to pay an invitation whose papers the desk has confirmed: by card online (the
// checkout page in the browser) or by card terminal at the desk.
class GymInvitePaymentPicker : public QWidget {
    Q_OBJECT
public:
    GymInvitePaymentPicker(ProviderContainer& ref, QString inviteId, QWidget* callerContext, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    std::optional<QString> errorText() const { return m_error; }
    QString summary() const;
    QList<QWidget*> methodTiles() const;

    QCoro::Task<> payOnline();
    void payAtCounter();

    // "la palestra — Mensile · €39,90/mese".
    static QString summaryText(const QJsonObject& options);

private:
    QCoro::Task<> load();
    void rebuild();
    void closePicker();

    ProviderContainer& m_ref;
    QString m_id;
    QPointer<QWidget> m_caller;
    QVBoxLayout* m_body;
    QLabel* m_summary = nullptr;
    std::optional<QJsonObject> m_options;
    std::optional<QString> m_error;
    bool m_loading = true;
    bool m_busy = false;
};

// Opens the picker as a dialog over context; ends when it closes.
QCoro::Task<> showPaymentMethodPickerSheet(QWidget* context, ProviderContainer& ref, QString inviteId);
