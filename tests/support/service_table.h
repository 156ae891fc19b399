#pragma once

// Table runners shared by the role service tests: each row is one call against the stand-in
// backend with the request it must send and the answer it must give back.

#include "core/config/api_config.h"
#include "core/net/api_client.h"
#include "core/net/service_support.h"
#include "core/platform/provider_container.h"
#include "support/qt_printers.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <gtest/gtest.h>

#include <concepts>
#include <functional>
#include <stdexcept>
#include <vector>

namespace servicetable {

using standin::RecordedRequest;
using standin::Reply;

// A value as compact JSON text; "<nothing>" for Undefined.
inline QString jsonText(const QJsonValue& v)
{
    if (v.isUndefined())
        return QStringLiteral("<nothing>");
    const QByteArray text = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// What operations that return nothing give back.
inline const QJsonValue kNothing(QJsonValue::Undefined);
// "Nothing" operations get a body they must not read.
inline const QJsonArray kIgnored{1, "x"};

template <typename T> QJsonValue resultOf(QCoro::Task<T> task)
{
    return QJsonValue(testutil::run(std::move(task)));
}
inline QJsonValue resultOf(QCoro::Task<> task)
{
    testutil::run(std::move(task));
    return kNothing;
}

template <typename Service> using Call = std::function<QJsonValue(Service&)>;

// The stand-in's answer to a row: a reply as given, or a JSON value (Undefined: empty 200).
struct Answer {
    Reply reply;

    Answer(const Reply& r) : reply(r) {}
    template <typename T>
        requires(!std::same_as<T, Reply> && std::constructible_from<QJsonValue, const T&>)
    Answer(const T& value)
    {
        const QJsonValue v(value);
        reply = v.isUndefined() ? Reply::empty(200) : Reply::json(v);
    }
};

template <typename Service> struct Row {
    const char* name;
    Call<Service> call;
    QString method;
    QString path;        // raw, as on the wire
    QString query;       // raw
    QByteArray body;     // exact body text, "" for none
    Answer answer;
    QJsonValue expected; // kNothing for operations that return nothing
};

// Further checks on the one request of every row (headers a table has in common).
using RequestCheck = std::function<void(const RecordedRequest&)>;

// Each row sends exactly one request and hands back what the row expects.
template <typename Service>
void runRows(testutil::TestApp& app, Service& service, const std::vector<Row<Service>>& rows,
             const RequestCheck& check = {})
{
    for (const Row<Service>& row : rows) {
        SCOPED_TRACE(row.name);
        app.backend().clearRoutes();
        app.backend().clearRequests();
        app.backend().on("*", "*", row.answer.reply);
        QJsonValue result;
        try {
            result = row.call(service);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "failed: " << e.what();
            continue;
        }
        EXPECT_EQ(jsonText(result), jsonText(row.expected));
        const auto reqs = app.backend().requests();
        ASSERT_EQ(reqs.size(), 1);
        EXPECT_EQ(reqs[0].method, row.method);
        EXPECT_EQ(reqs[0].path, row.path);
        EXPECT_EQ(reqs[0].query, row.query);
        EXPECT_EQ(reqs[0].body, row.body);
        if (check)
            check(reqs[0]);
    }
}

// The rows through the provider's one instance, on a fresh app.
template <typename Service>
void runRows(const Provider<Service>& provider, const std::vector<Row<Service>>& rows)
{
    testutil::TestApp app;
    auto service = app.container().read(provider);
    ASSERT_EQ(service, app.container().read(provider));
    runRows(app, *service, rows);
}

enum class Expect { value, api, shape, path, argument };

template <typename Service> struct FailureRow {
    const char* name;
    Call<Service> call;
    Reply reply;
    Expect expect;
    int requests = 1;      // requests that reach the backend
    int status = 0;        // Expect::api
    QString detail;        // Expect::api
    QJsonValue value = {}; // Expect::value
};

// Error answers, refused paths and bodies, and the answers that give nothing.
template <typename Service>
void runFailures(testutil::TestApp& app, Service& service,
                 const std::vector<FailureRow<Service>>& rows)
{
    for (const FailureRow<Service>& row : rows) {
        SCOPED_TRACE(row.name);
        app.backend().clearRoutes();
        app.backend().clearRequests();
        app.backend().on("*", "*", row.reply);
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
            EXPECT_EQ(row.expect, Expect::argument) << e.what();
        }
        EXPECT_EQ(app.backend().count(), row.requests);
    }
}

// A call that must fail; Expect::value is not one of its outcomes.
template <typename Service> struct ErrorRow {
    const char* name;
    Call<Service> call;
    Reply reply;
    Expect expect;
    int status = 0; // Expect::api
    QString detail; // Expect::api
};

// Every row fails. Sent once, never retried; a refused path or body sends nothing at all.
template <typename Service>
void runErrors(testutil::TestApp& app, Service& service, const std::vector<ErrorRow<Service>>& rows)
{
    std::vector<FailureRow<Service>> failures;
    for (const ErrorRow<Service>& row : rows) {
        const bool refused = row.expect == Expect::path || row.expect == Expect::argument;
        failures.push_back(
            {row.name, row.call, row.reply, row.expect, refused ? 0 : 1, row.status, row.detail});
    }
    runFailures(app, service, failures);
}

template <typename Service>
void runErrors(const Provider<Service>& provider, const std::vector<ErrorRow<Service>>& rows)
{
    testutil::TestApp app;
    auto service = app.container().read(provider);
    runErrors(app, *service, rows);
}

} // namespace servicetable
