#pragma once

#include "workspaces/front_desk/registration/registration_form.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <functional>

class ProviderContainer;

// What a registration attempt came to.
struct RegistrationSubmitResult {
    enum class Kind {
        sent,        // the backend registered the client: answer holds its reply
        cancelled,   // the payment was not confirmed: nothing sent
        planMissing, // the chosen plan is no longer offered: nothing sent, back to the plans
        failed,      // the request failed: error holds its text
    };
    Kind kind = Kind::failed;
    QJsonObject answer;
    QString error;
};

// The registration's answer as the wizard reads it: each key as text, "" when missing.
struct RegistrationAnswer {
    QString temporaryPassword;
    QString name;
    QString username;
    QString clientId;
};
RegistrationAnswer readRegistrationAnswer(const QJsonObject& answer);

namespace registration {

// Whether a plan's payment must be confirmed by the desk: the gym's payment mode is "manual"
// (any case), or unknown because the gym information failed to load or has no mode.
bool asksPaymentConfirmation(const std::optional<QJsonObject>& gymInfo);

// The registration of form: the payment confirmation on opener when the plan costs something
// and the gym takes payments at the desk, then the onboard-client request. sending runs just
// before the request goes out (the wizard shows its spinner).
QCoro::Task<RegistrationSubmitResult> submit(ProviderContainer& container, QWidget* opener, RegistrationForm form,
                                             std::function<void()> sending = {});

} // namespace registration
