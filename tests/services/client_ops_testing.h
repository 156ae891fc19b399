#pragma once

// Table runner and multipart reader shared by the client operation tests.

#include "config/api_config.h"
#include "services/client_service.h"
#include "services/service_support.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace clientops {

using standin::RecordedRequest;
using standin::Reply;
using testutil::run;
using testutil::TestApp;

// QJsonDocument holds an array or an object, not a bare value, so the value is wrapped in an array
// and the two brackets are cut off again: 3 becomes [3] and then 3. Object keys come out sorted,
// so the order they were written in does not affect a comparison.
inline QString jsonText(const QJsonValue& v)
{
    if (v.isUndefined())
        return QStringLiteral("<nothing>");
    const QByteArray text = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// An operation's result as JSON: Undefined for "nothing", kNone for an empty optional.
inline const QJsonValue kNothing(QJsonValue::Undefined);
// An ordinary string, so jsonText prints it with quotes and it never equals the unquoted text for
// kNothing.
inline const QJsonValue kNone(QStringLiteral("<none>"));

// Takes results that QJsonValue can be built from directly; the plain overloads below win for the
// types that need a conversion of their own.
template <typename T> QJsonValue resultOf(QCoro::Task<T> task)
{
    return QJsonValue(run(std::move(task)));
}
inline QJsonValue resultOf(QCoro::Task<> task)
{
    run(std::move(task));
    return kNothing;
}
// Keeps an empty optional apart from an optional holding an empty object, which prints as {}.
inline QJsonValue resultOf(QCoro::Task<std::optional<QJsonObject>> task)
{
    const std::optional<QJsonObject> r = run(std::move(task));
    return r ? QJsonValue(*r) : kNone;
}
// Puts the status beside the data, so a row's expected value has to be an object with both keys.
inline QJsonValue resultOf(QCoro::Task<ApiResponse> task)
{
    const ApiResponse r = run(std::move(task));
    return QJsonObject{{"status", r.statusCode}, {"data", r.data}};
}

using Call = std::function<QJsonValue(ClientService&)>;

struct Row {
    const char* name;
    Call call;
    QString method;
    QString path;        // raw, as on the wire
    QString query;       // raw
    QByteArray body;     // exact body text, "" for none
    QJsonValue answer;   // Undefined: an empty 200 answer
    QJsonValue expected; // kNothing for operations that return nothing
};

inline const QJsonObject kMap{{"ok", true}, {"n", 3}};
inline const QJsonArray kList{QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}};
// "Nothing" operations get a body they must not read.
inline const QJsonArray kIgnored{1, "x"};

// A JSON null is not Undefined, so it is sent as a JSON answer and not as an empty one.
inline Reply replyFor(const QJsonValue& answer)
{
    return answer.isUndefined() ? Reply::empty(200) : Reply::json(answer);
}

// Each row sends exactly one JSON request and hands back what the row expects.
inline void runTable(const std::vector<Row>& rows)
{
    TestApp app;
    ClientService service(app.api());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        app.backend().clearRequests();
        // Answers whatever method and path the call uses, so a wrong one shows up in the
        // comparisons below.
        app.backend().on("*", "*", replyFor(row.answer));
        QJsonValue result;
        try {
            result = row.call(service);
        } catch (const std::exception& e) {
            // An exception fails this row alone, and the table goes on with the next.
            ADD_FAILURE() << "failed: " << e.what();
            continue;
        }
        EXPECT_EQ(jsonText(result), jsonText(row.expected));
        const auto reqs = app.backend().requests();
        // Protects reqs[0] below. Unlike the catch above, a failure here returns from runTable, so
        // the remaining rows are not run.
        ASSERT_EQ(reqs.size(), 1);
        EXPECT_EQ(reqs[0].method, row.method);
        EXPECT_EQ(reqs[0].path, row.path);
        EXPECT_EQ(reqs[0].query, row.query);
        EXPECT_EQ(reqs[0].body, row.body);
        EXPECT_EQ(reqs[0].header("content-type"), QStringLiteral("application/json"));
    }
}

// The outcome a row must have: a returned value, or one of the four exception types that
// runFailures catches.
enum class Expect { value, api, shape, path, invalid };

struct FailureRow {
    const char* name;
    Call call;
    Reply reply;
    Expect expect;
    // Set to 0 for a call that is refused before anything is sent.
    int requests = 1;       // requests that reach the backend
    int status = 0;         // Expect::api
    QString detail;         // Expect::api
    // The default is a JSON null, so a row whose call returns nothing has to set kNothing here.
    QJsonValue value = {};  // Expect::value
};

// Error answers, refused paths and the answers that give nothing.
inline void runFailures(const std::vector<FailureRow>& rows)
{
    TestApp app;
    ClientService service(app.api());
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        app.backend().clearRequests();
        app.backend().on("*", "*", row.reply);
        // Handlers are tried from the top, so a type derived from another in this list has to stay
        // above it. An exception of any other type leaves the function and ends the table.
        try {
            const QJsonValue result = row.call(service);
            EXPECT_EQ(row.expect, Expect::value) << "succeeded";
            EXPECT_EQ(jsonText(result), jsonText(row.value));
        } catch (const ApiError& e) {
            EXPECT_EQ(row.expect, Expect::api) << e.what();
            EXPECT_EQ(e.statusCode(), row.status);
            EXPECT_EQ(e.detail(), row.detail);
        } catch (const service::ShapeError& e) {
            EXPECT_EQ(row.expect, Expect::shape) << e.what();
        } catch (const ApiPathError& e) {
            EXPECT_EQ(row.expect, Expect::path) << e.what();
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(row.expect, Expect::invalid) << e.what();
        }
        // Checked after a success and after a caught exception alike.
        EXPECT_EQ(app.backend().count(), row.requests);
    }
}

using Fields = QList<std::pair<QString, QString>>;

// The fields of a multipart body, in their order (files are left out).
inline Fields formFields(const RecordedRequest& req)
{
    const QRegularExpression boundaryRe(QStringLiteral("boundary=(\\S+)"));
    const QString boundary = boundaryRe.match(req.header("content-type")).captured(1);
    if (boundary.isEmpty())
        throw std::runtime_error("not a multipart body");
    // The second group matches when a filename follows the name, which marks the part as a file.
    const QRegularExpression nameRe(QStringLiteral("name=\"([^\"]*)\"(; filename)?"));
    Fields fields;
    // With boundary=abc in the header, parts are separated by --abc in the body.
    const QByteArray delimiter = "--" + boundary.toLatin1();
    qsizetype at = req.body.indexOf(delimiter);
    while (at >= 0) {
        const qsizetype start = at + delimiter.size();
        const qsizetype next = req.body.indexOf(delimiter, start);
        // The closing delimiter has no other after it, so the loop ends there and does not read it
        // as a part.
        if (next < 0)
            break;
        const QByteArray part = req.body.mid(start, next - start);
        const qsizetype split = part.indexOf("\r\n\r\n");
        const auto name = nameRe.match(QString::fromUtf8(part.left(split)));
        if (split >= 0 && name.hasMatch() && !name.hasCaptured(2)) {
            // Skips the four bytes of the blank line and drops the line break before the next
            // delimiter. With split at 50 and a value of 2 bytes, the part is 58 bytes long and 58
            // - 50 - 6 gives 2.
            const QByteArray value = part.mid(split + 4, part.size() - split - 6);   // - "\r\n"
            fields << std::pair{name.captured(1), QString::fromUtf8(value)};
        }
        // The delimiter that ends this part also opens the next one.
        at = next;
    }
    return fields;
}

// Object storage on the stand-in: signed URLs that point back at it, or the multipart fallback
// (503) for the calls listed in fallbackCalls. Object paths are numbered by call: "posts/1.jpg".
struct StorageStandIn {
    // Counts signed-url calls. The handlers share it through their own pointer, so it stays valid
    // if this object goes away first.
    std::shared_ptr<int> calls = std::make_shared<int>(0);

    // Calls are numbered from 1, so the default failingCall of 0 matches none.
    StorageStandIn(TestApp& app, QList<int> fallbackCalls = {}, int failingCall = 0)
    {
        const QString base = app.backend().baseUrl();
        auto n = calls;
        app.backend().on("POST", "/api/uploads/signed-url", [=](const RecordedRequest& req) {
            // Counted before the outcome is chosen, so a failed or refused call uses up a number
            // too: with fallbackCalls {1}, the first signed path is posts/2.jpg for a jpg.
            const int call = ++*n;
            // Tested first, so a call that is also in fallbackCalls answers 500, not 503.
            if (call == failingCall)
                return Reply::json(QJsonObject{{"detail", "storage down"}}, 500);
            if (fallbackCalls.contains(call))
                return Reply::json(QJsonObject{}, 503);
            const QString name = QStringLiteral("posts/%1.%2")
                                     .arg(call)
                                     .arg(req.json().toObject().value("ext").toString());
            const QString put = base + "/storage/put/";
            return Reply::json(QJsonObject{{"upload_url", put + name},
                                           {"thumb_upload_url", put + "thumb-" + name},
                                           {"object_path", name},
                                           {"bucket", "posts"},
                                           {"public_url", base + "/public/" + name}});
        });
        app.backend().on("POST", "/api/uploads/multipart", [=](const RecordedRequest&) {
            // Reads the counter without raising it, so the name carries the number of the latest
            // signed-url call: a fallback after call 2 gives mp/2.
            const QString name = QStringLiteral("mp/%1").arg(*n);
            return Reply::json(QJsonObject{
                {"object_path", name}, {"public_url", base + "/public/" + name}});
        });
        // Takes both uploads of a signed call, such as /storage/put/posts/1.jpg and
        // /storage/put/thumb-posts/1.jpg.
        app.backend().on("PUT", "/storage/put/*", Reply::empty(200));
    }
};

} // namespace clientops
