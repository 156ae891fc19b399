/*
 * Checks how failures turn into the Italian sentences shown to the user. Small builders make
 * errors with a chosen type, status, body or message, and the tests pass them to failureKind,
 * userMessage, serverMessage and kindMessage. Tables hold the expected answers, so a new case is a
 * new row. The tests also fix the order of preference: a readable sentence from the server
 * replaces the kind's own text in userMessage, while kindMessage keeps to the kind.
 */
#include "core/models/model_error.h"
#include "core/net/api_client.h"
#include "core/net/service_support.h"
#include "core/net/user_error_text.h"
#include "core/utils/exception_text.h"

#include <QJsonObject>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The type is badResponse whatever the status, so in the table only the status and the body can
// tell these errors apart. With the default null body there is no server sentence to prefer.
ApiError answeredWith(int status, QJsonValue body = QJsonValue::Null)
{
    ApiResponse r;
    r.statusCode = status;
    r.data = body;
    return ApiError(ApiErrorType::badResponse, QStringLiteral("GET"), QStringLiteral("/api/client/data"), r);
}

// A 200 whose body could not be taken in, with the pipeline's own text.
ApiError cutOffWith(const QString& message)
{
    // With status 200 the status reveals no fault. The message alone has to separate "too large"
    // from "too slow".
    ApiResponse r;
    r.statusCode = 200;
    return ApiError(ApiErrorType::badResponse, QStringLiteral("GET"), QStringLiteral("/api/client/data"), r,
                    message);
}

ApiError failedWith(ApiErrorType type)
{
    // There is no response here, so no status to go by. Each type carries the same English text,
    // and since no expected sentence contains it, a technical message that leaked through would
    // fail the comparison.
    return ApiError(type, QStringLiteral("GET"), QStringLiteral("/api/client/data"), std::nullopt,
                    QStringLiteral("Connection refused"));
}

QJsonObject detailBody(const QString& detail)
{
    return QJsonObject{{QStringLiteral("detail"), detail}};
}

} // namespace

TEST(UserErrorText, EachKindHasItsItalianSentence)
{
    struct Row {
        ApiError error;
        FailureKind kind;
        const char* text;
    };
    // Several inputs may share a kind: the three timeouts give one sentence, 400 and 422 another,
    // 500 and 503 a third. The two sides of each row must be changed together with the texts in
    // the code under test.
    const Row rows[] = {
        {failedWith(ApiErrorType::connectionError), FailureKind::offline,
         "Connessione assente. Controlla la rete e riprova."},
        {failedWith(ApiErrorType::badCertificate), FailureKind::insecure, "Connessione al server non sicura."},
        {failedWith(ApiErrorType::connectionTimeout), FailureKind::timeout,
         "Il server non risponde. Riprova tra poco."},
        {failedWith(ApiErrorType::receiveTimeout), FailureKind::timeout,
         "Il server non risponde. Riprova tra poco."},
        {failedWith(ApiErrorType::sendTimeout), FailureKind::timeout, "Il server non risponde. Riprova tra poco."},
        {failedWith(ApiErrorType::cancel), FailureKind::cancelled, "Operazione annullata."},
        {answeredWith(401), FailureKind::unauthorized, "Sessione scaduta. Accedi di nuovo."},
        {answeredWith(403), FailureKind::forbidden, "Non hai i permessi per questa operazione."},
        {answeredWith(404), FailureKind::notFound, "Elemento non trovato: potrebbe essere stato rimosso."},
        {answeredWith(409), FailureKind::conflict, "I dati sono cambiati nel frattempo. Aggiorna e riprova."},
        {answeredWith(422), FailureKind::invalidRequest, "Richiesta non valida. Controlla i dati e riprova."},
        {answeredWith(400), FailureKind::invalidRequest, "Richiesta non valida. Controlla i dati e riprova."},
        {answeredWith(429), FailureKind::tooManyRequests, "Troppe richieste. Attendi qualche istante e riprova."},
        {answeredWith(500), FailureKind::server, "Errore del server. Riprova più tardi."},
        {answeredWith(503), FailureKind::server, "Errore del server. Riprova più tardi."},
        // A 200 whose body is not JSON.
        {answeredWith(200, QStringLiteral("<html>")), FailureKind::badAnswer, "Risposta del server non valida"},
        {cutOffWith(answerTooLargeText()), FailureKind::answerTooLarge,
         "La risposta del server è troppo grande."},
        {cutOffWith(answerTooSlowText()), FailureKind::answerTooSlow,
         "La risposta del server arriva troppo lentamente."},
        {failedWith(ApiErrorType::unknown), FailureKind::unknown, "Operazione non riuscita. Riprova."},
    };
    for (const Row& row : rows) {
        // Names the failing row by its technical text, since the checks below are the same for all
        // rows.
        SCOPED_TRACE(row.error.what());
        EXPECT_EQ(failureKind(row.error), row.kind);
        EXPECT_EQ(userMessage(row.error), QString::fromUtf8(row.text));
        // No row carries a readable server sentence, so userMessage and kindMessage must agree
        // here. They part in the test of the server's sentence below.
        EXPECT_EQ(kindMessage(std::make_exception_ptr(row.error)), QString::fromUtf8(row.text));
    }
}

TEST(UserErrorText, ShapeAndModelErrorsAreABadAnswerNeverTheirTechnicalText)
{
    const service::ShapeError shape(QStringLiteral("\"items\" is not a list"));
    const ModelError model("ClientProfile: \"name\" is a number");
    // The casts give both pointers one element type. They also leave only std::exception as the
    // static type, so the right kind has to be found from the object's real type.
    for (const std::exception* e : {static_cast<const std::exception*>(&shape),
                                    static_cast<const std::exception*>(&model)}) {
        EXPECT_EQ(failureKind(*e), FailureKind::badAnswer);
        EXPECT_EQ(userMessage(*e), QStringLiteral("Risposta del server non valida"));
    }
    // Another exception of ours (a programming fault) shows the general sentence.
    EXPECT_EQ(userMessage(std::make_exception_ptr(std::invalid_argument("objectBody: the body is not a map"))),
              QStringLiteral("Operazione non riuscita. Riprova."));
    // A null pointer holds no exception to rethrow, and it still has to give the general sentence.
    EXPECT_EQ(userMessage(std::exception_ptr()), QStringLiteral("Operazione non riuscita. Riprova."));
}

TEST(UserErrorText, TheServersSentenceIsShownButNotItsKeysNorFrameworkDefaults)
{
    const ApiError sentence = answeredWith(409, detailBody(QStringLiteral("Orario già prenotato")));
    EXPECT_EQ(serverMessage(sentence), QStringLiteral("Orario già prenotato"));
    EXPECT_EQ(userMessage(sentence), QStringLiteral("Orario già prenotato"));
    // The kind text on request, for places with a fixed text of their own.
    EXPECT_EQ(kindMessage(std::make_exception_ptr(sentence)),
              QStringLiteral("I dati sono cambiati nel frattempo. Aggiorna e riprova."));

    struct Row {
        QJsonValue body;
        const char* shown;
    };
    // Each body must be passed over in favour of the 403 sentence: a key in snake case, two stock
    // English phrases, a detail that is an object instead of text, and a body that is a bare
    // string with no detail at all.
    const Row rows[] = {
        {detailBody(QStringLiteral("email_not_verified")), "Non hai i permessi per questa operazione."},
        {detailBody(QStringLiteral("Forbidden")), "Non hai i permessi per questa operazione."},
        {detailBody(QStringLiteral("Not authenticated")), "Non hai i permessi per questa operazione."},
        {QJsonObject{{QStringLiteral("detail"), QJsonObject{{QStringLiteral("loc"), 1}}}},
         "Non hai i permessi per questa operazione."},
        {QStringLiteral("Forbidden page"), "Non hai i permessi per questa operazione."},
    };
    for (const Row& row : rows) {
        const ApiError e = answeredWith(403, row.body);
        // A null and an empty QString compare equal, so either one counts as "no server sentence".
        EXPECT_EQ(serverMessage(e), QString());
        EXPECT_EQ(userMessage(e), QString::fromUtf8(row.shown));
    }
}

TEST(UserErrorText, AUserFacingErrorIsShownAsWritten)
{
    const auto e = std::make_exception_ptr(UserFacingError(QStringLiteral("Nessuna cartella Download o Documenti")));
    EXPECT_EQ(userMessage(e), QStringLiteral("Nessuna cartella Download o Documenti"));
    // Even kindMessage keeps this text, unlike a server sentence, which it replaces with the
    // kind's own.
    EXPECT_EQ(kindMessage(e), QStringLiteral("Nessuna cartella Download o Documenti"));
}
