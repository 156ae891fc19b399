// The owner's file transfers: the accountant's XLSX export and the membership-card CSV export
// and import. They go through the client's fetch because they need a raw byte answer or a
// multipart body, and keep the ordinary time limits (not the longer upload ones).
#include "workspaces/owner/owner_service.h"

#include "core/net/api_client.h"
#include "core/net/service_support.h"

#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUuid>

#include <stdexcept>

namespace {

// A count the backend reports in a header; 0 when missing or not a non-negative whole number.
int headerCount(const ApiResponse& response, const QByteArray& name)
{
    // toInt also fails on a value beyond int's range, so "3000000000" gives 0 just as "12.5" does,
    // while "-3" parses and is turned to 0 by the sign test.
    bool ok = false;
    const int value = response.header(name).trimmed().toInt(&ok);
    return ok && value >= 0 ? value : 0;
}

// Throws on an invalid date because QDate::toString would return an empty string and the query
// would carry a blank bound. The what argument only words the message.
QString dayText(QDate day, const char* what)
{
    if (!day.isValid())
        throw std::invalid_argument(std::string("fiscal export: invalid ") + what + " day");
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

RequestOptions rawGet(QString path, QueryParams query)
{
    RequestOptions o;
    o.method = QStringLiteral("GET");
    o.path = std::move(path);
    o.query = std::move(query);
    // Asks for the body as a download, which is why downloadedBytes looks for a file first.
    o.download = true;
    return o;
}

// The bytes of a download, read back from the file the answer was kept in.
QByteArray downloadedBytes(const ApiResponse& r)
{
    // Without a file the bytes come from rawBody. readAll starts at the file's current position,
    // so read a response once and keep the result.
    return r.bodyFile ? r.bodyFile->readAll() : r.rawBody;
}

} // namespace

QString OwnerService::fiscalExportFileName(const QString& gymName, QDate from, QDate to)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9]+"));
    QString base = gymName.trimmed().isEmpty() ? QStringLiteral("palestra") : gymName;
    // "Gym & Co. Roma" becomes "Gym_Co_Roma". The trim above serves only the emptiness test, so a
    // leading space survives it and turns into an underscore here.
    base.replace(unsafe, QStringLiteral("_"));
    return base + QStringLiteral("_fiscale_") + from.toString(QStringLiteral("yyyy-MM-dd")) +
           QLatin1Char('_') + to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".xlsx");
}

QString OwnerService::tesseramentoFileName(const QString& epsCode, QDate day)
{
    return QStringLiteral("tesseramento-") + epsCode + QLatin1Char('-') +
           day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".csv");
}

QCoro::Task<TesseramentoCsvDownload> OwnerService::tesseramentoExportCsv(QString epsCode,
                                                                         QString filter, QDate day)
{
    // day is not part of the query: it only names the file and has no influence on which rows are
    // exported.
    const QueryParams query{{QStringLiteral("eps_code"), epsCode},
                            {QStringLiteral("filter"), filter}};
    RequestOptions request = rawGet(QStringLiteral("/api/owner/tesseramento/export-csv"), query);
    const ApiResponse r = co_await m_api->fetch(std::move(request));
    TesseramentoCsvDownload out;
    out.bytes = downloadedBytes(r);
    out.rows = headerCount(r, "x-tesseramento-rows");
    out.incomplete = headerCount(r, "x-tesseramento-incomplete");
    out.fileName = service::dispositionFileName(r.header("content-disposition"));
    // The backend's suggested name wins; the local one is built only when the header yields
    // nothing.
    if (out.fileName.isEmpty())
        out.fileName = tesseramentoFileName(epsCode, day.isValid() ? day : QDate::currentDate());
    co_return out;
}

// Shared by the four uploads below, which differ in path, query and how they read the answer. The
// parameters are taken by value so that the coroutine owns them across its suspension.
QCoro::Task<ApiResponse> OwnerService::postFile(QString path, QByteArray bytes, QString fileName, QueryParams query)
{
    MultipartForm form;
    // A random UUID per request makes it practically impossible for the boundary to occur inside
    // the uploaded bytes. Id128 gives 32 hex digits without braces or dashes.
    form.boundary = "corvanta-" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    form.files << MultipartForm::File{QStringLiteral("file"), fileName, QString(), bytes};
    RequestOptions request;
    request.method = QStringLiteral("POST");
    request.path = path;
    request.query = std::move(query);
    request.body = form.encode();
    // Must come from the same form as the body, since the multipart header names the boundary that
    // separates the encoded parts.
    request.contentType = form.contentType();
    const ApiResponse r = co_await m_api->fetch(std::move(request));
    co_return r;
}

QCoro::Task<QJsonObject> OwnerService::exportMyData()
{
    // An ordinary get is enough here: the answer is used as parsed JSON, not as raw bytes to save.
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/me/export-data"));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> OwnerService::tesseramentoImportCsv(QByteArray bytes, QString fileName)
{
    const ApiResponse r = co_await postFile(QStringLiteral("/api/owner/tesseramento/import-csv"), bytes, fileName);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> OwnerService::previewClientImport(QByteArray bytes, QString fileName)
{
    const ApiResponse r = co_await postFile(QStringLiteral("/api/owner/import-clients/preview"), bytes, fileName);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> OwnerService::importClients(QByteArray bytes, QString fileName, bool updateExisting,
                                                     bool respectStatusColumn)
{
    // The two flags travel in the query because the multipart body holds only the file. With
    // updateExisting true and respectStatusColumn false it carries update_existing=true and
    // respect_status_column=false.
    const auto word = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    const QueryParams query{{QStringLiteral("update_existing"), word(updateExisting)},
                            {QStringLiteral("respect_status_column"), word(respectStatusColumn)}};
    const ApiResponse r = co_await postFile(QStringLiteral("/api/owner/import-clients"), bytes, fileName, query);
    co_return service::asMap(r.data);
}

QCoro::Task<std::optional<QString>> OwnerService::uploadGymLogo(QByteArray bytes, QString fileName)
{
    const ApiResponse r = co_await postFile(QStringLiteral("/api/owner/gym-logo"), bytes, fileName);
    // toObject turns an answer that is no map into an empty object, so this upload reports a
    // missing logo as nullopt where the others go through asMap. An empty string counts as no logo
    // too.
    const QJsonValue logo = r.data.toObject().value(QLatin1String("gym_logo"));
    co_return logo.isString() && !logo.toString().isEmpty() ? std::optional(logo.toString()) : std::nullopt;
}

QCoro::Task<service::FileDownload> OwnerService::fiscalExportXlsx(QDate from, QDate to,
                                                                  QString gymName)
{
    // Both days are checked while the query is built, so an invalid one ends the task with
    // std::invalid_argument before any request is sent.
    const QueryParams query{{QStringLiteral("from"), dayText(from, "start")},
                            {QStringLiteral("to"), dayText(to, "end")}};
    RequestOptions request = rawGet(QStringLiteral("/api/owner/fiscal-export"), query);
    const ApiResponse r = co_await m_api->fetch(std::move(request));
    service::FileDownload out;
    out.bytes = downloadedBytes(r);
    out.fileName = service::dispositionFileName(r.header("content-disposition"));
    // Both days passed dayText above, so the fallback name has them in full.
    if (out.fileName.isEmpty())
        out.fileName = fiscalExportFileName(gymName, from, to);
    co_return out;
}
