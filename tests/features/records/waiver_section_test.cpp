/*
 * Tests a client's waiver from the section in the record to the detail sheet it opens, and the
 * decoding of the signature images. openRecord() shows a record with a given waiver; openDetail()
 * builds on it, taps the section and waits for the detail to finish loading or fail. Two tests
 * open several records in turn, so they close the open sheets in between. The last test checks the
 * paths of two RecordsOps calls without any sheet.
 */
#include "features/records/waiver_section.h"

#include "features/records/client_full_details_sheet.h"
#include "features/records/records_ops.h"
#include "support/record_fixture.h"
#include "support/service_table.h"

#include <QBuffer>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QTest>

using standin::Reply;
using testutil::waitUntil;

namespace {

// Returns bare base64 without a data URL prefix; a test that needs the prefix adds it. The image
// is 120 by 40, a size the decoding test relies on.
QString waiverPng(const QColor& ink)
{
    QImage image(120, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(ink, 3));
    p.drawLine(5, 30, 115, 8);
    // Drawing has to be finished before the image is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

class WaiverSheet : public ::testing::Test, public RecordSheetFixture {
protected:
    WaiverSheet()
        : RecordSheetFixture(QStringLiteral("owner"))
    {
    }
    // The tests call this more than once with different waivers for the same path, so they count
    // on the newest reply being the one served.
    ClientFullDetailsSheet* openRecord(const QJsonObject& waiver)
    {
        backend().on("GET", "/api/clients/c-1/full-details", Reply::json(QJsonObject{{"waiver", waiver}}));
        fireAndForget(showClientFullDetailsSheet(&window, c(), QStringLiteral("c-1")), "[test]");
        ClientFullDetailsSheet* sheet = sheetContent<ClientFullDetailsSheet>();
        EXPECT_TRUE(sheet && waitUntil([&] { return !sheet->isLoading(); }));
        return sheet;
    }
    WaiverDetailSheet* openDetail(const Reply& reply)
    {
        // Set before the tap, because opening the detail starts this request.
        backend().on("GET", "/api/staff/waiver/w-1", reply);
        ClientFullDetailsSheet* record = openRecord(QJsonObject{{"id", "w-1"}});
        auto* section = record->findChild<WaiverSection*>();
        EXPECT_TRUE(section);
        QTest::mouseClick(section, Qt::LeftButton, {}, QPoint(10, 10));
        WaiverDetailSheet* detail = nullptr;
        // The wait covers failed loads as well, which lets the error test use this helper and read
        // errorText() afterwards.
        EXPECT_TRUE(waitUntil([&] { return (detail = sheetContent<WaiverDetailSheet>()) && !detail->isLoading(); }));
        return detail;
    }
};

} // namespace

TEST_F(WaiverSheet, SectionLinesChevronAndTaps)
{
    // An id opens the detail whether it is a number or a text, while an empty or null id leaves
    // the section without a chevron. The markers line joins what is present with a dot and is
    // missing when there is nothing to say.
    const struct {
        const char* name;
        QJsonObject waiver;
        const char* markers; // "" for no line
        bool chevron;
    } cases[] = {
        {"both markers", {{"id", 7}, {"file_path", "w/7.pdf"}, {"has_signature", true}, {"signed_at", "2024-05-01T10:20:00Z"}},
         "PDF allegato · firma digitale presente", true},
        {"PDF alone", {{"id", "w-2"}, {"file_path", "w/2.pdf"}, {"has_signature", false}}, "PDF allegato", true},
        {"no id", {{"id", ""}, {"has_signature", true}}, "firma digitale presente", false},
        {"nothing", {{"id", QJsonValue()}}, "", false},
    };
    for (const auto& c : cases) {
        ClientFullDetailsSheet* record = openRecord(c.waiver);
        auto* section = record->findChild<WaiverSection*>();
        ASSERT_TRUE(section) << c.name;
        auto* markers = section->findChild<QLabel*>("waiverMarkers");
        // An absent label gives a null QString, which compares equal to the empty text used for
        // "no line".
        EXPECT_EQ(markers ? markers->text() : QString(), QString::fromUtf8(c.markers)) << c.name;
        EXPECT_EQ(bool(section->findChild<QLabel*>("waiverChevron")), c.chevron) << c.name;
        if (c.waiver.contains("signed_at")) {
            EXPECT_TRUE(labels(section).contains(QStringLiteral("Firmata il 1 mag 2024")))
                << c.name;
        }
        // Taken after the record has loaded and before the tap, so a change can come from the tap
        // alone.
        const int before = backend().count();
        QTest::mouseClick(section, Qt::LeftButton, {}, QPoint(10, 10));
        QCoreApplication::processEvents();
        EXPECT_EQ(bool(sheetContent<WaiverDetailSheet>()), c.chevron) << c.name;
        if (!c.chevron) {
            EXPECT_EQ(backend().count(), before) << c.name;
        }
        // Clears the record and the detail, so the next case does not find a sheet left over from
        // this one.
        for (AppSheet* s : overlay->sheets())
            s->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(WaiverSheet, DetailShowsVerdictsSignaturesAndHashes)
{
    const QString png = waiverPng(Qt::black);
    // The two signatures come in the two accepted forms, one with the data URL prefix and one
    // bare, and both must produce an image. The hash verdicts differ, so a mix-up between the
    // first and second signature would show.
    WaiverDetailSheet* detail = openDetail(Reply::json(QJsonObject{
        {"hash_valid", true},
        {"vessatorie_accepted", false},
        {"signed_at", "2024-05-01T10:20:00Z"},
        {"signature_data", "data:image/png;base64," + png},
        {"signature_data_vessatorie", png},
        {"hash_valid_vessatorie", false},
        {"signature_hash_vessatorie", "ab12"},
        {"signature_hash", "ffee"},
        {"waiver_text", "Io sottoscritto"}}));
    ASSERT_TRUE(detail);
    QStringList wordings;
    for (QLabel* b : detail->findChildren<QLabel*>("waiverIntegrity"))
        wordings << b->property("wording").toString();
    // Order matters: the first signature's verdict comes before the second's. The second warns
    // because hash_valid_vessatorie is false.
    EXPECT_EQ(wordings, (QStringList{QStringLiteral("Documento integro · firma verificata"),
                                     QStringLiteral("ATTENZIONE — seconda firma manomessa")}));
    // Depends on vessatorie_accepted being false; the second signature being present does not hide
    // the notice.
    EXPECT_TRUE(detail->findChild<QLabel*>("waiverVessatorieMissing"));
    const QStringList shown = labels(detail);
    EXPECT_TRUE(shown.contains(QStringLiteral("Firmata il 1 mag 2024")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Hash 2: ab12")));
    EXPECT_TRUE(shown.contains(QStringLiteral("ffee")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Io sottoscritto")));
    const QList<WaiverSignatureImage*> signatures = detail->findChildren<WaiverSignatureImage*>();
    ASSERT_EQ(signatures.size(), 2);
    EXPECT_TRUE(signatures[0]->hasImage());
    EXPECT_TRUE(signatures[1]->hasImage());
}

TEST(WaiverSignature, BareBase64AndDataUrlGiveOneImageAndBrokenOnesNone)
{
    const QString png = waiverPng(Qt::blue);
    const std::optional<QImage> bare = WaiverSignatureImage::decode(png);
    const std::optional<QImage> url = WaiverSignatureImage::decode("data:image/png;base64," + png);
    ASSERT_TRUE(bare && url);
    EXPECT_EQ(bare->size(), QSize(120, 40));
    // Compares the pixels, so the prefix must make no difference to the decoded image.
    EXPECT_EQ(*bare, *url);
    EXPECT_FALSE(WaiverSignatureImage::decode(QStringLiteral("non è base64!")));
    // This is valid base64, but the decoded bytes are no image, so decoding must still give
    // nothing.
    EXPECT_FALSE(WaiverSignatureImage::decode(QString::fromLatin1(QByteArray("plain text").toBase64())));
    EXPECT_FALSE(WaiverSignatureImage::decode(QString()));
    // The widget takes the same broken input without failing and shows a text where the image
    // would be.
    WaiverSignatureImage broken(QStringLiteral("data:image/png;base64,@@@"));
    EXPECT_FALSE(broken.hasImage());
    EXPECT_EQ(broken.text(), QStringLiteral("Impossibile mostrare la firma"));
}

TEST_F(WaiverSheet, FailedLoadShowsTheDetailOrTheFixedText)
{
    // An error answer with a detail: its own text is what the user sees.
    WaiverDetailSheet* detail = openDetail(Reply::json(QJsonObject{{"detail", "Liberatoria non trovata"}}, 404));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->errorText().value_or(QString()), QStringLiteral("Liberatoria non trovata"));
    // The first detail sheet must be gone, or the second lookup could find it and read the old
    // error.
    for (AppSheet* s : overlay->sheets())
        s->close();
    QCoreApplication::processEvents();
    // The connection closes without an answer, so there is no detail to show and the fixed text is
    // used.
    detail = openDetail(Reply::json(QJsonObject{}).withFault(standin::Fault::CloseWithoutAnswer));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->errorText().value_or(QString()), QStringLiteral("Impossibile caricare la liberatoria"));
}

TEST(RecordsOpsTest, PathsAreEncodedAndAnswersAreMaps)
{
    using namespace servicetable;
    const QJsonObject map{{"ok", true}};
    // The "#" has to become %23, since a bare one would start the fragment and cut the id off; the
    // space becomes %20 and the slash %2F. getClientFullDetails() gives back an object that holds
    // the map in details, so that row unwraps it by hand instead of using resultOf().
    const std::vector<Row<RecordsOps>> rows{
        {"getWaiver, a scanned code is encoded", [](RecordsOps& s) { return resultOf(s.getWaiver("w#1 ok")); }, "GET",
         "/api/staff/waiver/w%231%20ok", "", "", map, map},
        {"getClientFullDetails, a slash stays in its segment",
         [](RecordsOps& s) { return QJsonValue(testutil::run(s.getClientFullDetails("a/b"))->details); }, "GET", "/api/clients/a%2Fb/full-details", "",
         "", map, map},
    };
    runRows(recordsOpsProvider, rows);
}
