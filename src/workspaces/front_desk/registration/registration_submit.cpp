/*
 * Turns a completed form into a request to the staff service and reports the outcome as a result
 * value. The order matters: a plan that is no longer available is refused first, then a payment
 * may have to be confirmed, and only then is the caller told that sending begins and the request
 * made. A helper reads the answer's fields as text, whatever simple type they have.
 */
#include "workspaces/front_desk/registration/registration_submit.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/utils/exception_text.h"
#include "features/payments/renewals/manual_payment_confirmation.h"
#include "workspaces/front_desk/staff_provider.h"
#include "workspaces/front_desk/staff_service.h"

#include <QPointer>

namespace {

// A missing key, null, array or object gives an empty string, so callers need no separate check.
QString registrationAnswerText(const QJsonObject& answer, const char* key)
{
    const QJsonValue v = answer.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    // Seventeen significant digits keep a double exact, and whole ids stay plain: 1234 becomes
    // "1234".
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

} // namespace

RegistrationAnswer readRegistrationAnswer(const QJsonObject& answer)
{
    return {registrationAnswerText(answer, "temporary_password"), registrationAnswerText(answer, "name"),
            registrationAnswerText(answer, "username"), registrationAnswerText(answer, "client_id")};
}

namespace registration {

// Asks when in doubt: unknown gym data and a missing, non-text or blank mode all give true.
// Otherwise case and outer spaces are ignored, so " Manual " asks and any other word does not.
bool asksPaymentConfirmation(const std::optional<QJsonObject>& gymInfo)
{
    if (!gymInfo)
        return true;
    const QJsonValue mode = gymInfo->value(QStringLiteral("payment_mode"));
    if (!mode.isString() || mode.toString().trimmed().isEmpty())
        return true;
    return mode.toString().trimmed().toLower() == QLatin1String("manual");
}

QCoro::Task<RegistrationSubmitResult> submit(ProviderContainer& container, QWidget* opener, RegistrationForm form,
                                             std::function<void()> sending)
{
    using Kind = RegistrationSubmitResult::Kind;
    QPointer<QWidget> openerGuard = opener;
    const std::optional<QJsonObject> plan = selectedPlan(form);
    // No plan at all is a valid registration; an empty object marks a chosen plan that could not
    // be found.
    if (plan && plan->isEmpty()) {
        RegistrationSubmitResult refused{Kind::planMissing, {}, QStringLiteral("Il piano scelto non è più disponibile")};
        co_return refused;
    }
    const double amount = plan ? planAmount(*plan) : 0.0;
    // Without a plan, or with one that costs nothing, there is no payment to confirm.
    if (plan && amount > 0) {
        // The gym's mode decides; while it loads it is awaited, never guessed.
        std::optional<QJsonObject> gymInfo;
        try {
            gymInfo = co_await container.future(staffGymInfoProvider);
        } catch (...) {
            // A failed load leaves the mode unknown, which leads to the question being asked.
            gymInfo.reset();
        }
        if (asksPaymentConfirmation(gymInfo)) {
            // The opener may have closed during the wait, and without it the question cannot be
            // shown, so nothing is sent.
            if (!openerGuard) {
                RegistrationSubmitResult gone{Kind::cancelled, {}, {}};
                co_return gone;
            }
            const QString planName = plan->value(QStringLiteral("name")).toString();
            const QString description =
                QStringLiteral("Iscrizione · ") + (planName.isEmpty() ? QStringLiteral("Piano") : planName);
            const std::optional<bool> received = co_await showManualPaymentConfirmation(
                openerGuard, amount, methodLabel(form.paymentMethod), description, payerName(form));
            // Covers both a "no" and a dialog closed without an answer, since an empty optional
            // differs from true too.
            if (received != true) {
                RegistrationSubmitResult cancelled{Kind::cancelled, {}, {}};
                co_return cancelled;
            }
        }
    }
    // The callback is optional. From here the outcome is either sent or failed.
    if (sending)
        sending();
    const OJson body = payload(form);
    try {
        std::shared_ptr<StaffService> service = container.read(staffServiceProvider);
        const QJsonObject answer = co_await service->onboardClient(body);
        RegistrationSubmitResult sent{Kind::sent, answer, {}};
        co_return sent;
    } catch (...) {
        // The exception must be read inside the handler. It becomes a message here, so the caller
        // gets a result and needs no catch for a failed request.
        RegistrationSubmitResult failed{Kind::failed, {}, kindMessage(std::current_exception(), "[Registration]")};
        co_return failed;
    }
}

} // namespace registration
