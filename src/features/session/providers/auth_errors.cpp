// The messages the sign-in screens show for a failed flow.
#include "features/session/providers/auth_notifier.h"

#include "core/net/api_client.h"

#include <QJsonObject>

namespace {

// Rethrows the pointer's exception to learn its type, because an exception_ptr cannot be inspected
// directly. Null comes back for no error and for an exception that is not an ApiError, so callers
// fall to a general message.
const ApiError* asApiError(const std::exception_ptr& error, std::exception_ptr& keep)
{
    keep = error;
    if (!error)
        return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        return &e;   // the exception object lives as long as `keep`
    } catch (...) {
        return nullptr;
    }
}

QString conflictCode(const ApiError& e)
{
    // Only a 409 whose body is an object can hold a code; other answers leave the callers to their
    // more general messages.
    if (e.statusCode() != 409 || !e.response() || !e.response()->data.isObject())
        return {};
    const QJsonValue detail = e.response()->data.toObject().value(QLatin1String("detail"));
    if (!detail.isObject())
        return {};
    return detail.toObject().value(QLatin1String("code")).toString();
}

const QString kEmailRegistered = QStringLiteral(
    "Questa email è già registrata. Accedi con la password, poi collega Google/Apple dalle "
    "impostazioni.");

} // namespace

QString AuthNotifier::parseError(const std::exception_ptr& error, ErrorWording wording)
{
    std::exception_ptr keep;
    const ApiError* e = asApiError(error, keep);
    const bool signIn = wording == ErrorWording::signIn;
    if (!e)
        return signIn ? QStringLiteral("Errore durante il login")
                      : QStringLiteral("Errore durante la registrazione");
    // Transport failures are judged before the status, since they concern the connection and not
    // an answer; other types go on to the status below.
    switch (e->type()) {
    case ApiErrorType::connectionError:
    case ApiErrorType::connectionTimeout:
        return QStringLiteral("Impossibile connettersi al server. Verifica la connessione.");
    case ApiErrorType::receiveTimeout:
    case ApiErrorType::sendTimeout:
        return QStringLiteral("Il server non risponde. Riprova.");
    default:
        break;
    }
    const int status = e->statusCode();
    // A structured "detail" (a map or a list) is no message for the user.
    const bool hasDetail =
        e->response() && e->response()->data.isObject() &&
        e->response()->data.toObject().value(QLatin1String("detail")).isString();
    // At 400 the word checks run on this text even when hasDetail is false; hasDetail decides only
    // whether the text itself may be shown.
    const QString detail = e->detail();
    if (status == 400) {
        const QString lower = detail.toLower();
        // The order counts: a detail with both words, such as "Password already used", gives the
        // user name or e-mail message.
        if (lower.contains(QLatin1String("already")))
            return QStringLiteral("Username o email già registrati");
        if (lower.contains(QLatin1String("password")))
            return QStringLiteral("La password non soddisfa i requisiti");
        if (hasDetail)
            return detail;
        return signIn ? QStringLiteral("Credenziali non valide") : QStringLiteral("Dati non validi");
    }
    if (status == 401)
        return QStringLiteral("Username o password non validi");
    if (status == 403)
        return QStringLiteral("Account in attesa di approvazione");
    if (status == 422)
        return QStringLiteral("Dati mancanti o non validi");
    // Server errors are settled before the detail is shown, so a 503 with a text detail gives the
    // general message, while a 404 with one shows it.
    if (status >= 500)
        return QStringLiteral("Errore del server. Riprova più tardi.");
    if (hasDetail)
        return detail;
    return QStringLiteral("Errore di connessione");
}

QString AuthNotifier::parseSocialError(const std::exception_ptr& error)
{
    std::exception_ptr keep;
    if (const ApiError* e = asApiError(error, keep)) {
        if (conflictCode(*e) == QLatin1String("email_registered_with_password"))
            return kEmailRegistered;
    }
    return parseError(error, ErrorWording::signIn);
}

// Works as a chain: a taken user name is handled here, an e-mail registered with a password in
// parseSocialError, and the rest in parseError with the sign-in wording.
QString AuthNotifier::parseSocialSignupError(const std::exception_ptr& error)
{
    std::exception_ptr keep;
    if (const ApiError* e = asApiError(error, keep)) {
        if (conflictCode(*e) == QLatin1String("username_taken"))
            return QStringLiteral("Username già in uso, sceglierne un altro.");
    }
    return parseSocialError(error);
}
