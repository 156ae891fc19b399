#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QString>

#include <optional>

// The signed waiver as a PDF document and the pieces the viewer shares with it.
namespace waiverpdf {

// The part of an ISO-8601 timestamp before its "T"; "" for none.
QString signedDay(const QString& timestamp);
// A signature as stored (bare base64 or a data URL) as an image; none when missing or broken.
std::optional<QImage> signatureImage(const QString& data);
// "liberatoria_" + the signer's name made safe for a file name, blanks as "_", + ".pdf".
QString fileName(const QString& signer);

// A verdict of the backend on one signature's hash.
enum class Verdict { none, valid, broken };
Verdict verdictOf(const QJsonValue& v);
// The verdict's words: "Integrità verificata" only when no verdict of the waiver is broken.
QString verdictText(Verdict verdict, bool second, bool anyBroken);

// What the document shows, read from the signed waiver record.
struct Content {
    QString signer;
    QString email;
    QString signedDay;
    QString text;
    bool clausesAccepted = false;
    std::optional<QImage> first;
    std::optional<QImage> second;
    QString secondDay;
    QString hash;
    QString secondHash;
    Verdict verdict = Verdict::none;
    Verdict secondVerdict = Verdict::none;
};
Content contentOf(const QJsonObject& record, const QString& fallbackName);

// A4 portrait pages, margins of 40 points, the content flowing over as many pages as it needs.
QByteArray build(const Content& content);

} // namespace waiverpdf
