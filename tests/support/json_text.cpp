/*
 * Turns test text into a QJsonObject; the check is non-fatal, so after a parse error the caller
 * receives an empty object.
 */
#include "support/json_text.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <gtest/gtest.h>

namespace testutil {

QJsonObject parseObject(const char* text)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &err);
    EXPECT_EQ(err.error, QJsonParseError::NoError) << text;
    return doc.object();
}

} // namespace testutil
