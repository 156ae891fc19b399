#pragma once

#include "core/models/model_error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace fuzz {

// The models log skipped entries; thousands of runs a second need silence.
inline void quiet()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

// The input as a JSON map, the way the models receive it; nothing for anything else.
inline std::optional<QJsonObject> mapOf(const uint8_t* data, size_t size)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// Runs read; a ModelError is a clean refusal, anything else escapes and fails the run.
template <typename Read>
void readOrRefuse(Read read)
{
    try {
        read();
    } catch (const ModelError&) {
    }
}

} // namespace fuzz
