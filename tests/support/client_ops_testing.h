#pragma once

// Table runners and multipart reader shared by the client operation tests.

#include "core/config/api_config.h"
#include "core/net/service_support.h"
#include "support/service_table.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace clientops {

using servicetable::Expect;
using servicetable::jsonText;
using servicetable::kIgnored;
using servicetable::kNothing;
using servicetable::resultOf;
using standin::RecordedRequest;
using standin::Reply;
using testutil::run;
using testutil::TestApp;

// An empty optional as a result.
inline const QJsonValue kNone(QStringLiteral("<none>"));

// An absent object becomes kNone, so a table can tell it from an object that is there but empty.
inline QJsonValue resultOf(QCoro::Task<std::optional<QJsonObject>> task)
{
    const std::optional<QJsonObject> r = run(std::move(task));
    return r ? QJsonValue(*r) : kNone;
}
inline QJsonValue resultOf(QCoro::Task<ApiResponse> task)
{
    // Only the status and the data reach the table; nothing else of the response is compared.
    const ApiResponse r = run(std::move(task));
    return QJsonObject{{"status", r.statusCode}, {"data", r.data}};
}


inline const QJsonObject kMap{{"ok", true}, {"n", 3}};
inline const QJsonArray kList{QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}};

// Every request of these tables carries a JSON body type.
template <typename Service> void runTable(const std::vector<servicetable::Row<Service>>& rows)
{
    TestApp app;
    Service service(app.api());
    servicetable::runRows(app, service, rows, [](const RecordedRequest& req) {
        EXPECT_EQ(req.header("content-type"), QStringLiteral("application/json"));
    });
}

template <typename Service>
void runFailures(const std::vector<servicetable::FailureRow<Service>>& rows)
{
    TestApp app;
    // Unlike runTable, this passes no check of the content type along.
    Service service(app.api());
    servicetable::runFailures(app, service, rows);
}

using Fields = QList<std::pair<QString, QString>>;

// The fields of a multipart body, in their order (files are left out).
inline Fields formFields(const RecordedRequest& req)
{
    const QRegularExpression boundaryRe(QStringLiteral("boundary=(\\S+)"));
    const QString boundary = boundaryRe.match(req.header("content-type")).captured(1);
    // A body of another type throws instead of giving an empty list, which would look like a form
    // without fields.
    if (boundary.isEmpty())
        throw std::runtime_error("not a multipart body");
    // The second capture is set when a filename follows the name; the loop uses it to pass over
    // files.
    const QRegularExpression nameRe(QStringLiteral("name=\"([^\"]*)\"(; filename)?"));
    Fields fields;
    const QByteArray delimiter = "--" + boundary.toLatin1();
    qsizetype at = req.body.indexOf(delimiter);
    while (at >= 0) {
        const qsizetype start = at + delimiter.size();
        const qsizetype next = req.body.indexOf(delimiter, start);
        // A part ends where the next delimiter begins. The closing delimiter ends the last part
        // and, having no successor, the loop too.
        if (next < 0)
            break;
        const QByteArray part = req.body.mid(start, next - start);
        const qsizetype split = part.indexOf("\r\n\r\n");
        const auto name = nameRe.match(QString::fromUtf8(part.left(split)));
        if (split >= 0 && name.hasMatch() && !name.hasCaptured(2)) {
            // The 6 is the 4 bytes of the empty line plus the final 2. A part of 50 bytes split at
            // 40 leaves 50 - 40 - 6 = 4 bytes of value.
            const QByteArray value = part.mid(split + 4, part.size() - split - 6);   // - "\r\n"
            fields << std::pair{name.captured(1), QString::fromUtf8(value)};
        }
        at = next;
    }
    return fields;
}

// Object storage on the stand-in: signed URLs that point back at it, or the multipart fallback
// (503) for the calls listed in fallbackCalls. Object paths are numbered by call: "posts/1.jpg".
struct StorageStandIn {
    // The handlers hold copies of this pointer, so the count stays valid for them even after this
    // object is gone.
    std::shared_ptr<int> calls = std::make_shared<int>(0);

    StorageStandIn(TestApp& app, QList<int> fallbackCalls = {}, int failingCall = 0)
    {
        const QString base = app.backend().baseUrl();
        auto n = calls;
        app.backend().on("POST", "/api/uploads/signed-url", [=](const RecordedRequest& req) {
            // Calls count from 1, so the default failingCall of 0 matches none. With fallbackCalls
            // holding 2, the first call gets posts/1.jpg for a jpg and the second gets the 503.
            const int call = ++*n;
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
            // Takes the number of the latest signed-url call, so the fallback of call 2 is stored
            // as mp/2.
            const QString name = QStringLiteral("mp/%1").arg(*n);
            return Reply::json(QJsonObject{
                {"object_path", name}, {"public_url", base + "/public/" + name}});
        });
        app.backend().on("PUT", "/storage/put/*", Reply::empty(200));
    }
};

} // namespace clientops
