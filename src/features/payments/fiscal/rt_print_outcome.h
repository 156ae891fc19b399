#pragma once

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>

// The result of one receipt print: the printer's number, or a typed failure.
struct RtPrintOutcome {
    bool success = false;
    QString receiptNumber;
    QString emittedAt;      // UTC, ISO-8601 with milliseconds and "Z"
    QString errorMessage;
    std::optional<QString> errorCode;
    std::optional<QJsonObject> rawResponse;

    static RtPrintOutcome printed(QString number, QString emittedAt, QJsonObject raw)
    {
        RtPrintOutcome o;
        o.success = true;
        o.receiptNumber = std::move(number);
        o.emittedAt = std::move(emittedAt);
        o.rawResponse = std::move(raw);
        return o;
    }
    static RtPrintOutcome failed(QString message, std::optional<QString> code,
                                 std::optional<QJsonObject> raw = std::nullopt)
    {
        RtPrintOutcome o;
        o.errorMessage = std::move(message);
        o.errorCode = std::move(code);
        o.rawResponse = std::move(raw);
        return o;
    }
};

// Bounds of the three steps of a print: connect and send, the answer's head, its body.
struct RtPrintBounds {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds response{5000};
    std::chrono::milliseconds body{5000};
};
