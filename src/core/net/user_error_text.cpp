/*
 * Turns a caught exception into the Italian sentence a screen shows, sending the technical text to
 * the debug log instead. userMessage tries its sources in order: the text of a UserFacingError,
 * then the sentence serverMessage finds in the answer, then failureText of the kind that
 * failureKind works out. kindMessage takes the same path but leaves out the server's sentence. The
 * exception_ptr forms rethrow the error to recover its type.
 */
#include "core/net/user_error_text.h"

#include "core/models/model_error.h"
#include "core/net/api_client.h"
#include "core/net/service_support.h"
#include "core/utils/exception_text.h"

#include <QDebug>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Expects a status of 400 or more, which failureKind checks before calling. Named codes come first
// and the rest falls through: 503 reaches server, 422 passes every test and ends as
// invalidRequest. A status below 400 would end there too.
FailureKind kindOfStatus(int status)
{
    if (status == 401)
        return FailureKind::unauthorized;
    if (status == 403)
        return FailureKind::forbidden;
    if (status == 404 || status == 410)
        return FailureKind::notFound;
    if (status == 409)
        return FailureKind::conflict;
    if (status == 429)
        return FailureKind::tooManyRequests;
    if (status >= 500)
        return FailureKind::server;
    return FailureKind::invalidRequest;
}

// Texts web frameworks answer with on their own, in English.
bool isFrameworkDefault(const QString& text)
{
    static const QStringList defaults = {
        QStringLiteral("Not Found"),           QStringLiteral("Method Not Allowed"),
        QStringLiteral("Internal Server Error"), QStringLiteral("Bad Request"),
        QStringLiteral("Unauthorized"),        QStringLiteral("Forbidden"),
        QStringLiteral("Not authenticated"),   QStringLiteral("Service Unavailable"),
        QStringLiteral("Bad Gateway"),         QStringLiteral("Gateway Timeout"),
        QStringLiteral("Too Many Requests"),   QStringLiteral("Conflict"),
    };
    // The whole trimmed text has to match, in any letter case: "not found" is a default, "Member
    // not found" is not and can still be shown.
    return defaults.contains(text.trimmed(), Qt::CaseInsensitive);
}

} // namespace

FailureKind failureKind(const std::exception& error)
{
    // Casting a pointer gives null for another exception type, where casting a reference would
    // throw.
    if (const auto* api = dynamic_cast<const ApiError*>(&error)) {
        switch (api->type()) {
        case ApiErrorType::connectionError:
            return FailureKind::offline;
        case ApiErrorType::badCertificate:
            return FailureKind::insecure;
        case ApiErrorType::connectionTimeout:
        case ApiErrorType::sendTimeout:
        case ApiErrorType::receiveTimeout:
            return FailureKind::timeout;
        case ApiErrorType::cancel:
            return FailureKind::cancelled;
        // The two body failures are told apart by their message alone, so the error must carry
        // exactly the text these functions return; any other wording falls to the status test
        // below.
        case ApiErrorType::badResponse:
            // Said as such whatever the status: the answer itself could not be taken in.
            if (api->message() == answerTooLargeText())
                return FailureKind::answerTooLarge;
            if (api->message() == answerTooSlowText())
                return FailureKind::answerTooSlow;
            // badResponse shares the status test with unknown: a 404 gives notFound under either
            // type. Without an error status they part: a badResponse with 200 becomes badAnswer,
            // an unknown error stays unknown.
            [[fallthrough]];
        case ApiErrorType::unknown:
            if (api->statusCode() >= 400)
                return kindOfStatus(api->statusCode());
            return api->type() == ApiErrorType::badResponse ? FailureKind::badAnswer
                                                            : FailureKind::unknown;
        }
        return FailureKind::unknown;
    }
    // Neither type carries a status: the answer arrived but could not be read into the expected
    // shape.
    if (dynamic_cast<const service::ShapeError*>(&error) || dynamic_cast<const ModelError*>(&error))
        return FailureKind::badAnswer;
    return FailureKind::unknown;
}

QString failureText(FailureKind kind)
{
    switch (kind) {
    case FailureKind::offline:
        return QStringLiteral("Connessione assente. Controlla la rete e riprova.");
    case FailureKind::insecure:
        return QStringLiteral("Connessione al server non sicura.");
    case FailureKind::timeout:
        return QStringLiteral("Il server non risponde. Riprova tra poco.");
    case FailureKind::cancelled:
        return QStringLiteral("Operazione annullata.");
    case FailureKind::unauthorized:
        return QStringLiteral("Sessione scaduta. Accedi di nuovo.");
    case FailureKind::forbidden:
        return QStringLiteral("Non hai i permessi per questa operazione.");
    case FailureKind::notFound:
        return QStringLiteral("Elemento non trovato: potrebbe essere stato rimosso.");
    case FailureKind::conflict:
        return QStringLiteral("I dati sono cambiati nel frattempo. Aggiorna e riprova.");
    case FailureKind::invalidRequest:
        return QStringLiteral("Richiesta non valida. Controlla i dati e riprova.");
    case FailureKind::tooManyRequests:
        return QStringLiteral("Troppe richieste. Attendi qualche istante e riprova.");
    case FailureKind::server:
        return QStringLiteral("Errore del server. Riprova più tardi.");
    case FailureKind::badAnswer:
        return service::ShapeError::userMessage();
    case FailureKind::answerTooLarge:
        return answerTooLargeText();
    case FailureKind::answerTooSlow:
        return answerTooSlowText();
    case FailureKind::unknown:
        break;
    }
    // Shared by unknown and by a value that has no case, so the caller gets a sentence either way.
    return QStringLiteral("Operazione non riuscita. Riprova.");
}

QString serverMessage(const std::exception& error)
{
    const auto* api = dynamic_cast<const ApiError*>(&error);
    // The response is optional and is read just below, so it has to be tested first. A "detail" in
    // an answer under 400 is ordinary data, not the reason for a failure.
    if (!api || !api->response() || api->statusCode() < 400)
        return {};
    const QJsonValue body = api->response()->data;
    if (!body.isObject())
        return {};
    const QJsonValue detail = body.toObject().value(QLatin1String("detail"));
    if (!detail.isString())
        return {};
    const QString text = detail.toString().trimmed();
    // A key ("session_taken_over") is for the code to read, not a sentence to show.
    static const QRegularExpression key(QStringLiteral("^[a-z0-9]+(_[a-z0-9]+)+$"));
    // The key pattern needs an underscore between lower-case parts, so "session_taken_over" is
    // dropped here. A single word such as "conflict" does not match it, but goes as a framework
    // default.
    if (text.isEmpty() || key.match(text).hasMatch() || isFrameworkDefault(text))
        return {};
    return text;
}

QString userMessage(const std::exception& error, const char* tag)
{
    qDebug().noquote() << tag << "failure shown to the user:" << error.what();
    // Tested before the server's message, so a text written for the user wins over the other
    // sources.
    if (const auto* shown = dynamic_cast<const UserFacingError*>(&error))
        return QString::fromUtf8(shown->what());
    const QString server = serverMessage(error);
    return server.isEmpty() ? failureText(failureKind(error)) : server;
}

QString userMessage(const std::exception_ptr& error, const char* tag)
{
    if (!error)
        return failureText(FailureKind::unknown);
    try {
        // Rethrowing is the way to get at the object behind an exception_ptr; the handlers then
        // sort it by type.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return userMessage(e, tag);
    } catch (...) {
        // Reached when the thrown object is not a std::exception: there is no what() to log, so
        // exceptionText describes it.
        qDebug().noquote() << tag << "failure shown to the user:" << exceptionText(error);
        return failureText(FailureKind::unknown);
    }
}

QString kindMessage(const std::exception_ptr& error, const char* tag)
{
    if (!error)
        return failureText(FailureKind::unknown);
    try {
        // The first handler that fits is taken, so UserFacingError must stay above std::exception;
        // below it, its own text would be lost to the general sentence of its kind.
        std::rethrow_exception(error);
    } catch (const UserFacingError& e) {
        qDebug().noquote() << tag << "failure shown to the user:" << e.what();
        return QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        qDebug().noquote() << tag << "failure shown to the user:" << e.what();
        return failureText(failureKind(e));
    } catch (...) {
        return failureText(FailureKind::unknown);
    }
}
