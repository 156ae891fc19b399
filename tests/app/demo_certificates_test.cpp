#include "support/demo_reading.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using demoread::DemoReader;

// A member's certificate in the desk's sheet of him is the one the documents page lists: the
// same file and the same expiry; a rejected one is none in his sheet.
TEST(DemoData, EachMembersCertificateIsTheDocumentsOne)
{
    DemoReader d;
    const QString paolo = QStringLiteral("paolo.reception");
    const QJsonArray documents = d.read(paolo, QStringLiteral("/api/staff/members/documents")).toArray();
    ASSERT_GE(documents.size(), 10);
    int compared = 0;
    for (const QJsonValue& v : documents) {
        const QString id = v["id"].toString();
        SCOPED_TRACE(id.toStdString());
        const QJsonValue listed = v["medical_certificate"];
        const QJsonValue record =
            d.read(paolo, QStringLiteral("/api/staff/member/") + id)["medical_certificate"];
        if (!listed.isObject() || listed["approval_status"] == QLatin1String("rejected")) {
            EXPECT_FALSE(record.isObject() &&
                         record["status"].toString() == QLatin1String("valid"))
                << "valid in his sheet, none or rejected on the documents page";
            continue;
        }
        ASSERT_TRUE(record.isObject()) << "listed with a certificate his sheet does not have";
        EXPECT_EQ(record["filename"].toString(), listed["filename"].toString());
        EXPECT_EQ(record["expiration_date"].toString(), listed["expiration_date"].toString());
        ++compared;
    }
    EXPECT_GE(compared, 8);
}
