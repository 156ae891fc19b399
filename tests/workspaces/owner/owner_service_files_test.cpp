/*
 * Checks how OwnerService moves files to and from the backend: exports must arrive byte for byte
 * under the right file name, uploads must leave as one unchanged multipart part, and failures must
 * reach the caller as the right kind of exception. The service tests set a reply on the test
 * backend, run one call to its end, then compare the result and the recorded requests. Two shared
 * payloads hold bytes that a detour through text could damage. The naming rules are also tested
 * directly, without a backend.
 */
#include "core/config/api_config.h"
#include "core/net/service_support.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using standin::Reply;
using testutil::run;
using testutil::TestApp;

namespace {

// Literal bytes, NULs included.
template <std::size_t N> QByteArray bytesOf(const char (&text)[N])
{
    // N counts the literal's closing NUL, hence the - 1. Passing the length keeps inner NULs; a
    // plain C string would end at the first one.
    return QByteArray(text, N - 1);
}

// A workbook's first bytes: zip signature, NULs, bytes that are not UTF-8, CRLF and Italian text.
const QByteArray kXlsx = bytesOf("PK\x03\x04\x14\x00\x06\x00\xff\xfe\x80\r\n"
                                 "Societ\xc3\xa0 \xe2\x82\xac 49,90\r\n\x00\x01PK\x05\x06");
// A CSV as the backend writes it: BOM, semicolons, CRLF, accented names.
const QByteArray kCsv = bytesOf("\xef\xbb\xbf"
                                "codice_fiscale;cognome;nome\r\n"
                                "RSSNCC80A01F205X;Rossi;Niccol\xc3\xb2\r\n"
                                ";D'Amato;Jos\xc3\xa9\r\n");
const QString kXlsxType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
const QDate kMay1(2024, 5, 1);
const QDate kMay31(2024, 5, 31);

// Common shape for both kinds of download, so that one table and one set of comparisons serve
// them. A fiscal export leaves both counts at -1 on the expected and the actual side, so they
// compare equal.
struct Download {
    QByteArray bytes;
    QString fileName;
    int rows = -1; // -1: not a membership-card export
    int incomplete = -1;
};

Download fromFile(const service::FileDownload& d)
{
    return {d.bytes, d.fileName};
}
Download fromCsv(const TesseramentoCsvDownload& d)
{
    return {d.bytes, d.fileName, d.rows, d.incomplete};
}

} // namespace

TEST(OwnerServiceFilesTest, DownloadsComeBackByteForByte)
{
    using Call = std::function<Download(OwnerService&)>;
    // The path and query are what the backend must have recorded; expected is what the caller must
    // get back.
    struct Row {
        const char* name;
        Call call;
        Reply reply;
        QString path;
        QString query;
        Download expected;
    };
    // The returned lambda captures its text by value, because it runs later from the table, after
    // this call has returned.
    const auto fiscal = [](QString gym) {
        return [gym](OwnerService& s) {
            return fromFile(run(s.fiscalExportXlsx(kMay1, kMay31, gym)));
        };
    };
    // A fixed day keeps the expected file names independent of the date of the run.
    const auto cards = [](QString code, QString filter) {
        return [code, filter](OwnerService& s) {
            return fromCsv(run(s.tesseramentoExportCsv(code, filter, QDate(2026, 1, 5))));
        };
    };
    const QString fiscalPath = QStringLiteral("/api/owner/fiscal-export");
    const QString fiscalQuery = QStringLiteral("from=2024-05-01&to=2024-05-31");
    const QString cardsPath = QStringLiteral("/api/owner/tesseramento/export-csv");
    // Rows that add headers do so on a copy, Reply(csv), so this shared reply stays without any.
    const Reply csv = Reply::bytes(kCsv, "text/csv; charset=utf-8");
    // A name sent by the backend wins over the one the service builds from gym or code and dates.
    // It is cut to its last path component and loses leading dots: ../../.profile.xlsx becomes
    // profile.xlsx. Count headers match in any letter case, and a count that is absent or not a
    // whole number from 0 up reads as 0, as with molti, -2 and 1.5. The bytes come back even when
    // the file is empty.
    const std::vector<Row> rows{
        {"fiscal export, named by the gym",
         fiscal("Ferro Fitness S.r.l."),
         Reply::bytes(kXlsx, kXlsxType),
         fiscalPath,
         fiscalQuery,
         {kXlsx, "Ferro_Fitness_S_r_l__fiscale_2024-05-01_2024-05-31.xlsx"}},
        {"fiscal export, no gym name",
         fiscal(""),
         Reply::bytes(kXlsx, kXlsxType),
         fiscalPath,
         fiscalQuery,
         {kXlsx, "palestra_fiscale_2024-05-01_2024-05-31.xlsx"}},
        {"fiscal export, named by the backend",
         fiscal("Ferro"),
         Reply::bytes(kXlsx, kXlsxType)
             .withHeader("Content-Disposition", R"(attachment; filename="fiscale maggio.xlsx")"),
         fiscalPath,
         fiscalQuery,
         {kXlsx, "fiscale maggio.xlsx"}},
        {"fiscal export, a backend name with folders is cut to a plain name",
         fiscal("Ferro"),
         Reply::bytes(kXlsx, kXlsxType)
             .withHeader("Content-Disposition", R"(attachment; filename="../../.profile.xlsx")"),
         fiscalPath,
         fiscalQuery,
         {kXlsx, "profile.xlsx"}},
        {"cards export without count headers",
         cards("csen", "pending"),
         csv,
         cardsPath,
         "eps_code=csen&filter=pending",
         {kCsv, "tesseramento-csen-2026-01-05.csv", 0, 0}},
        {"cards export, 12 rows and an unreadable count",
         cards("uisp", "renewals"),
         Reply(csv)
             .withHeader("X-Tesseramento-Rows", "12")
             .withHeader("X-Tesseramento-Incomplete", "molti"),
         cardsPath,
         "eps_code=uisp&filter=renewals",
         {kCsv, "tesseramento-uisp-2026-01-05.csv", 12, 0}},
        {"cards export, both counts",
         cards("csi", "all"),
         Reply(csv)
             .withHeader("x-tesseramento-rows", "3")
             .withHeader("x-tesseramento-incomplete", "1"),
         cardsPath,
         "eps_code=csi&filter=all",
         {kCsv, "tesseramento-csi-2026-01-05.csv", 3, 1}},
        {"cards export, counts that are not whole numbers",
         cards("opes", "all"),
         Reply(csv)
             .withHeader("x-tesseramento-rows", "-2")
             .withHeader("x-tesseramento-incomplete", "1.5"),
         cardsPath,
         "eps_code=opes&filter=all",
         {kCsv, "tesseramento-opes-2026-01-05.csv", 0, 0}},
        {"cards export, UTF-8 name from the backend",
         cards("generic", "all"),
         Reply(csv).withHeader("Content-Disposition",
                               "attachment; filename*=UTF-8''soci%20attivit%C3%A0.csv"),
         cardsPath,
         "eps_code=generic&filter=all",
         {kCsv, "soci attività.csv", 0, 0}},
        {"cards export, empty file",
         cards("csen", "pending"),
         Reply::bytes({}, "text/csv").withHeader("x-tesseramento-rows", "0"),
         cardsPath,
         "eps_code=csen&filter=pending",
         {{}, "tesseramento-csen-2026-01-05.csv", 0, 0}},
    };
    TestApp app;
    auto service = app.container().read(ownerServiceProvider);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        app.backend().clearRequests();
        // The wildcard answers any request, so a call to a wrong address still completes and shows
        // up in the path check below.
        app.backend().on("*", "*", row.reply);
        Download got;
        try {
            got = row.call(*service);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "failed: " << e.what();
            // After a failed call got is still empty, so comparing it would only add noise; the
            // next row still runs.
            continue;
        }
        EXPECT_EQ(got.bytes, row.expected.bytes);
        EXPECT_EQ(got.fileName, row.expected.fileName);
        EXPECT_EQ(got.rows, row.expected.rows);
        EXPECT_EQ(got.incomplete, row.expected.incomplete);
        const auto reqs = app.backend().requests();
        // Exactly one request may have been sent, and reqs[0] is read next, so a wrong count ends
        // the test.
        ASSERT_EQ(reqs.size(), 1);
        EXPECT_EQ(reqs[0].method, QStringLiteral("GET"));
        EXPECT_EQ(reqs[0].path, row.path);
        EXPECT_EQ(reqs[0].query, row.query);
        EXPECT_TRUE(reqs[0].body.isEmpty());
    }
}

TEST(OwnerServiceFilesTest, CardsExportWithoutADayIsNamedForToday)
{
    TestApp app;
    OwnerService service(app.api());
    app.backend().on("GET", "*", Reply::bytes(kCsv, "text/csv"));
    // With the day left out the service picks it, so the expected name is computed from the
    // current date.
    const TesseramentoCsvDownload d = run(service.tesseramentoExportCsv("csen", "pending"));
    EXPECT_EQ(d.fileName, OwnerService::tesseramentoFileName("csen", QDate::currentDate()));
    EXPECT_EQ(d.bytes, kCsv);
}

TEST(OwnerServiceFilesTest, ImportSendsOneFilePart)
{
    struct Row {
        const char* name;
        QByteArray bytes;
        QString fileName;
    };
    // The accented name tests the encoding of the part's header, the workbook that of its content.
    const std::vector<Row> rows{
        {"csv with an accented name", kCsv, "soci maggio è.csv"},
        {"xlsx answer file, binary", kXlsx, "risposta_csen.xlsx"},
    };
    // Skipped rows and row errors are part of a normal answer: the report comes back whole and
    // nothing is thrown.
    const QJsonObject report{{"imported", 2},
                             {"skipped", 1},
                             {"errors", QJsonArray{QJsonObject{{"row", 3}, {"reason", "CF"}}}}};
    TestApp app;
    auto service = app.container().read(ownerServiceProvider);
    app.backend().on("POST", "/api/owner/tesseramento/import-csv", Reply::json(report));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        app.backend().clearRequests();
        EXPECT_EQ(run(service->tesseramentoImportCsv(row.bytes, row.fileName)), report);
        const auto reqs = app.backend().requests();
        ASSERT_EQ(reqs.size(), 1);
        EXPECT_EQ(reqs[0].method, QStringLiteral("POST"));
        EXPECT_EQ(reqs[0].path, QStringLiteral("/api/owner/tesseramento/import-csv"));
        const QString type = reqs[0].header("content-type");
        const QString prefix = QStringLiteral("multipart/form-data; boundary=");
        ASSERT_TRUE(type.startsWith(prefix)) << type.toStdString();
        // The client chooses the boundary, so it is read from the header and then used to build
        // the expected body.
        const QByteArray boundary = type.mid(prefix.size()).toUtf8();
        ASSERT_FALSE(boundary.isEmpty());
        // Comparing the whole body fixes its exact form: opening boundary, part headers, a blank
        // line, the file's bytes, then the boundary with two closing dashes. An additional part, a
        // changed line ending or a file name not sent as raw UTF-8 would make it differ.
        const QByteArray expected =
            "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
            row.fileName.toUtf8() + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
            row.bytes + "\r\n--" + boundary + "--\r\n";
        EXPECT_EQ(reqs[0].body, expected);
    }
}

TEST(OwnerServiceFilesTest, AClientTableGoesUnchangedToThePreviewAndAgainToTheImport)
{
    TestApp app;
    auto service = app.container().read(ownerServiceProvider);
    const QJsonObject preview{{"would_create", 3}};
    const QJsonObject result{{"created", 0}};
    app.backend().on("POST", "/api/owner/import-clients/preview", Reply::json(preview));
    app.backend().on("POST", "/api/owner/import-clients", Reply::json(result));
    EXPECT_EQ(run(service->previewClientImport(kXlsx, "clienti è.xlsx")), preview);
    // The two imports use opposite flag values, and the flags differ within each call, so swapped
    // or fixed arguments would show in the queries below.
    EXPECT_EQ(run(service->importClients(kXlsx, "clienti è.xlsx", false, true)), result);
    EXPECT_EQ(run(service->importClients(kXlsx, "clienti è.xlsx", true, false)), result);
    const auto reqs = app.backend().requests();
    ASSERT_EQ(reqs.size(), 3);
    EXPECT_EQ(reqs[0].path, "/api/owner/import-clients/preview");
    EXPECT_TRUE(reqs[0].query.isEmpty());
    EXPECT_EQ(reqs[1].path, "/api/owner/import-clients");
    EXPECT_EQ(reqs[1].queryItem("update_existing"), "false");
    EXPECT_EQ(reqs[1].queryItem("respect_status_column"), "true");
    EXPECT_EQ(reqs[2].queryItem("update_existing"), "true");
    EXPECT_EQ(reqs[2].queryItem("respect_status_column"), "false");
    // The preview and both imports must each carry the full file, not a reference to an earlier
    // upload.
    for (const auto& r : reqs) {
        const auto parts = r.formParts();
        ASSERT_EQ(parts.size(), 1);
        EXPECT_EQ(parts[0].name, "file");
        EXPECT_EQ(parts[0].filename, "clienti è.xlsx");
        EXPECT_EQ(parts[0].data, kXlsx);
    }
}

TEST(OwnerServiceFilesTest, TransferFailuresReachTheCaller)
{
    // The kinds of failure a caller can tell apart: an ApiError with status and detail, a
    // ShapeError for an answer that is not the expected JSON, std::invalid_argument for bad input,
    // and an ApiError of type receiveTimeout. Status and detail are compared for api alone.
    enum class Expect { api, shape, argument, timeout };
    using Call = std::function<void(OwnerService&)>;
    struct Case {
        const char* name;
        Call call;
        Reply reply;
        Expect expect;
        int status = 0;
        QString detail;
    };
    const Call fiscal = [](OwnerService& s) { run(s.fiscalExportXlsx(kMay1, kMay31)); };
    const Call cards = [](OwnerService& s) { run(s.tesseramentoExportCsv("csen", "all")); };
    const Call import = [](OwnerService& s) { run(s.tesseramentoImportCsv(kCsv, "a.csv")); };
    // A text body on a 500 gives an empty detail, while a JSON error passes its detail on. A list
    // is valid JSON but no report object, so it counts as a wrong shape, as does an empty 200.
    // QDate() and 30 February are both invalid dates; their rows hold a good reply, so the
    // exception has to come from the argument check.
    const std::vector<Case> cases{
        {"fiscal export refused", fiscal,
         Reply::json(QJsonObject{{"detail", "Periodo non valido"}}, 400), Expect::api, 400,
         "Periodo non valido"},
        {"cards export fails with a text body", cards,
         Reply::bytes("Internal Server Error", "text/plain", 500), Expect::api, 500, ""},
        {"import report with row errors", import,
         Reply::json(QJsonObject{{"detail", "Colonna codice_fiscale mancante"}}, 422), Expect::api,
         422, "Colonna codice_fiscale mancante"},
        {"import report is a list", import, Reply::json(QJsonArray{}), Expect::shape},
        {"import report is empty", import, Reply::empty(200), Expect::shape},
        // The ordinary 240 ms receive limit applies, not the longer upload one.
        {"import answer too late", import, Reply::json(QJsonObject{}).withDelay(450),
         Expect::timeout},
        {"invalid start day", [](OwnerService& s) { run(s.fiscalExportXlsx(QDate(), kMay31)); },
         Reply::bytes(kXlsx, kXlsxType), Expect::argument},
        {"invalid end day",
         [](OwnerService& s) { run(s.fiscalExportXlsx(kMay1, QDate(2024, 2, 30))); },
         Reply::bytes(kXlsx, kXlsxType), Expect::argument},
    };
    // The shortened limits let a 450 ms delay run into the receive timeout.
    TestApp app(TestApp::fastTimeouts());
    OwnerService service(app.api());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.backend().clearRequests();
        app.backend().on("*", "*", c.reply);
        try {
            c.call(service);
            ADD_FAILURE() << "succeeded";
        } catch (const ApiError& e) {
            // A timeout arrives as an ApiError too, so its type is checked here, apart from the
            // cases with a status.
            if (c.expect == Expect::timeout) {
                EXPECT_EQ(e.type(), ApiErrorType::receiveTimeout) << e.what();
            } else {
                EXPECT_EQ(c.expect, Expect::api) << e.what();
                EXPECT_EQ(e.statusCode(), c.status);
                EXPECT_EQ(e.detail(), c.detail);
            }
        } catch (const service::ShapeError& e) {
            EXPECT_EQ(c.expect, Expect::shape) << e.what();
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(c.expect, Expect::argument) << e.what();
        }
        // The backend's health, asked after an unanswered request, can arrive during the next
        // case: it is none of the transfer's requests.
        int sent = 0;
        for (const standin::RecordedRequest& r : app.backend().requests())
            sent += r.path != QLatin1String("/health");
        // Bad dates must be rejected before anything is sent. The other cases send exactly one
        // request, which also shows that a 500 or a timeout is not retried.
        EXPECT_EQ(sent, c.expect == Expect::argument ? 0 : 1);
    }
}

TEST(OwnerServiceFilesTest, ExportFileNames)
{
    struct Row {
        const char* name;
        QString actual;
        QString expected;
    };
    // A run of spaces, punctuation or accented letters becomes one underscore, so "ò & " in the
    // second row shrinks to a single one. A run at the end leaves its own underscore before the
    // one of _fiscale, hence the double one after S_r_l. A blank name counts as empty and gives
    // palestra, not an underscore.
    const std::vector<Row> rows{
        {"punctuation runs become one underscore",
         OwnerService::fiscalExportFileName("Ferro Fitness S.r.l.", kMay1, kMay31),
         "Ferro_Fitness_S_r_l__fiscale_2024-05-01_2024-05-31.xlsx"},
        {"accents are not ASCII letters",
         OwnerService::fiscalExportFileName("Palestra Ferrò & Co", kMay1, kMay31),
         "Palestra_Ferr_Co_fiscale_2024-05-01_2024-05-31.xlsx"},
        {"path characters cannot survive",
         OwnerService::fiscalExportFileName("../gym/..", kMay1, kMay31),
         "_gym__fiscale_2024-05-01_2024-05-31.xlsx"},
        {"empty name", OwnerService::fiscalExportFileName("", kMay1, kMay31),
         "palestra_fiscale_2024-05-01_2024-05-31.xlsx"},
        {"blank name", OwnerService::fiscalExportFileName("   ", kMay1, kMay31),
         "palestra_fiscale_2024-05-01_2024-05-31.xlsx"},
        {"membership cards", OwnerService::tesseramentoFileName("csen", QDate(2024, 12, 3)),
         "tesseramento-csen-2024-12-03.csv"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.name;
}

// The extended filename* wins over filename, whichever comes first, and is percent-decoded in its
// stated charset: %E8 in iso-8859-1 is è. It gives way to the plain name when the charset is not
// supported, as with KOI8-R here, or when nothing usable remains, as with %2E%2E, which decodes to
// two dots.
TEST(OwnerServiceFilesTest, ContentDispositionNames)
{
    struct Row {
        QByteArray header;
        QString expected;
    };
    // Both slash and backslash end a folder, and leading dots go, so ".." and "dir/" leave
    // nothing. Control characters are dropped, escaped quotes are unescaped, and a semicolon
    // inside quotes does not end the value. A missing closing quote takes the text to the end. The
    // literal with \x01 is split because the b after it would otherwise be read as another hex
    // digit.
    const std::vector<Row> rows{
        {R"(attachment; filename="report.xlsx")", "report.xlsx"},
        {"attachment; filename=report.csv", "report.csv"},
        {R"(attachment; FILENAME="Upper.CSV")", "Upper.CSV"},
        {R"(attachment; filename*=UTF-8''Palestra%20Ferr%C3%B2.xlsx; filename="plain.xlsx")",
         "Palestra Ferrò.xlsx"},
        {R"(attachment; filename="plain.xlsx"; filename*=utf-8''x%C3%A8.csv)", "xè.csv"},
        {"attachment; filename*=iso-8859-1'it'caff%E8.csv", "caffè.csv"},
        {R"(attachment; filename*=KOI8-R''abc; filename="plain.csv")", "plain.csv"},
        {R"(attachment; filename*=UTF-8''%2E%2E; filename="plain.csv")", "plain.csv"},
        {R"(attachment; filename="a;b \"q\".csv")", R"(a;b "q".csv)"},
        {R"(attachment; filename="../../etc/passwd")", "passwd"},
        {R"(attachment; filename=..\..\evil.csv)", "evil.csv"},
        {R"(attachment; filename="..")", ""},
        {R"(attachment; filename=".hidden.csv")", "hidden.csv"},
        {R"(attachment; filename="dir/")", ""},
        {"attachment; filename=\"a\x01"
         "b.csv\"",
         "ab.csv"},
        {R"(attachment; filename="unterminated.csv)", "unterminated.csv"},
        {R"(filename="no-type.csv")", "no-type.csv"},
        {"attachment", ""},
        {"inline; name=x", ""},
        {"", ""},
        {";;;=;\"", ""},
    };
    // An empty result means that the header gave no usable name; malformed input must end there
    // too, without an exception.
    for (const Row& row : rows)
        EXPECT_EQ(service::dispositionFileName(row.header), row.expected) << row.header.constData();
}
