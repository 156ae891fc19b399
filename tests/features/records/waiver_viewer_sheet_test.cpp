/*
 * Opens the waiver sheet against a scripted backend and reads back the PDF it saves, so the
 * verdicts on screen and in the document are each checked. Small builders make a signature PNG and
 * a waiver record; the fixture serves that record and sends saved files to a temporary folder. The
 * sheet tests wait for the record, then look at visible labels or download and extract the text.
 * The final tests call waiverpdf directly, without a sheet. When one test opens two sheets, the
 * first must be gone before the second is looked up.
 */
#include "features/records/waiver_viewer_sheet.h"

#include "core/platform/receipt_file_layer.h"
#include "features/records/certificate_detail_sheet.h"
#include "features/records/waiver_pdf.h"
#include "support/record_fixture.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QPdfDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

using standin::Reply;
using testutil::waitUntil;

namespace {

// Gives the same picture in either form a record may hold: with the data URL prefix or as bare
// base64.
QString wvPng(const QColor& ink, bool dataUrl)
{
    // A new QImage has uninitialised pixels, so the white fill has to come before the stroke.
    QImage image(120, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    // One pixel per column from 10 to 109, zigzagging over rows 20 to 26: x = 10 lands on row 23
    // and x = 14 is back on row 20.
    for (int x = 10; x < 110; ++x)
        image.setPixelColor(x, 20 + (x % 7), ink);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QString b64 = QString::fromLatin1(bytes.toBase64());
    return dataUrl ? "data:image/png;base64," + b64 : b64;
}

// The defaults describe an accepted waiver with one valid signature and no second one. A test
// states only what differs.
QJsonObject wvRecord(const QJsonObject& extra = {})
{
    QJsonObject r{{"client_name", "Anna Bianchi"},
                  {"client_email", "anna@example.test"},
                  {"signed_at", "2024-05-01T10:20:00"},
                  {"waiver_text", "Io sottoscritto dichiaro di essere in buona salute."},
                  {"vessatorie_accepted", true},
                  {"signature_data", wvPng(Qt::black, true)},
                  {"signature_hash", "ab12cd34"},
                  {"hash_valid", true}};
    // insert replaces the value of a key that is already there. A key passed as null stays in the
    // object as null, so leaving a key out takes remove() on the result.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

// Gives an empty string when the document does not become ready in time, and then leaves *pages as
// it was. Callers should set it beforehand to a count they don't expect.
QString wvPdfText(const QByteArray& bytes, int* pages = nullptr)
{
    // The document reads from this buffer, so the buffer is declared first and destroyed last.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    // Loading from a device reports its outcome through the status, so pages are read only once
    // that says Ready.
    if (!waitUntil([&] { return doc.status() == QPdfDocument::Status::Ready; }))
        return {};
    QString text;
    for (int i = 0; i < doc.pageCount(); ++i)
        text += doc.getAllText(i).text() + "\n";
    if (pages)
        *pages = doc.pageCount();
    // The extracted text breaks lines where the page does.
    return text.simplified();
}

// The names of the fonts whose outlines the file carries (each font's dictionaries name it twice).
QStringList wvEmbeddedFaces(const QByteArray& bytes, int* fontFiles)
{
    *fontFiles = int(bytes.count("/FontFile2"));
    QStringList names;
    // Latin-1 turns each byte into one character, so binary streams in the file cannot upset the
    // search. The capture runs up to a space or slash; a subset tag before a font's name would be
    // kept as part of it.
    const QString raw = QString::fromLatin1(bytes);
    for (const auto& m : QRegularExpression(QStringLiteral("/BaseFont /([^\\s/]+)")).globalMatch(raw))
        if (!names.contains(m.captured(1)))
            names.append(m.captured(1));
    // Sorted so that the lists of two documents compare equal whatever order their fonts were
    // written in.
    names.sort();
    return names;
}

// Saves under a folder of the test: there is no sharing on the desktop.
class WvFiles : public ReceiptFileLayer {
public:
    // Read again at each folder() call, so a test can redirect saving after the fixture is built.
    QString dir;
    QString folder() const override { return dir; }
};

// Does nothing unless the variable is set. The folder must already exist, as nothing here creates
// it.
void wvShot(QWidget& window, const char* name)
{
    if (const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR"); !dir.isEmpty())
        window.grab().save(dir + "/" + name + ".png");
}

// With CORVANTA_SCREENSHOT_DIR set, the first page at 2 pixels a point.
void wvPdfShot(const QByteArray& bytes, const char* name)
{
    const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    if (!waitUntil([&] { return doc.status() == QPdfDocument::Status::Ready; }))
        return;
    // Page sizes are in points, so a page of 595 by 842 points gives an image of 1190 by 1684
    // pixels.
    doc.render(0, (doc.pagePointSize(0) * 2).toSize()).save(dir + "/" + name + ".png");
}

} // namespace

class WaiverViewerTest : public ::testing::Test, public RecordSheetFixture {
protected:
    WaiverViewerTest()
        : RecordSheetFixture(QStringLiteral("staff"))
    {
        // The override is in place before a test opens a sheet, so downloads go to the temporary
        // folder. The fixture keeps its own pointer to the same object to change the folder later.
        files = std::make_shared<WvFiles>();
        files->dir = downloads.path();
        c().overrideWith<ReceiptFileLayer>(receiptFileLayerProvider, files);
    }
    // Returns null if no sheet appeared before the wait ran out, so callers assert on it first.
    // The name is what the opener passes in, for records that carry no client_name.
    WaiverViewerSheet* open(const QJsonObject& record, const QString& name = QStringLiteral("Nome Opener"))
    {
        // The reply is registered before the sheet is shown, because showing it starts the
        // request. The id in this path must match the one passed below.
        backend().on("GET", "/api/staff/waiver/w-9", Reply::json(record));
        fireAndForget(showWaiverViewer(&window, c(), name, QStringLiteral("w-9")), "[Test]");
        WaiverViewerSheet* sheet = nullptr;
        waitUntil([&] {
            sheet = sheetContent<WaiverViewerSheet>();
            return sheet && sheet->record();
        });
        return sheet;
    }
    // Several widgets can bear this object name, so the last visible one is taken; null if there
    // is none. isVisibleTo(sheet) looks only at the chain up to the sheet, not at whether the
    // window is on screen.
    QWidget* shown(WaiverViewerSheet* sheet)
    {
        QWidget* last = nullptr;
        for (QWidget* w : sheet->findChildren<QWidget*>(QStringLiteral("waiverViewerContent")))
            if (w->isVisibleTo(sheet))
                last = w;
        return last;
    }
    QStringList savedFiles() { return QDir(downloads.path()).entryList(QDir::Files, QDir::Name); }
    // A missing file gives empty bytes, which then show up as missing text in the checks.
    QByteArray savedBytes(const QString& name)
    {
        QFile f(QDir(downloads.path()).filePath(name));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    QString snack() const { return overlay->currentSnackText(); }

    // Deleted with its contents when the fixture goes. Each test has a fixture of its own and so
    // starts with an empty folder.
    QTemporaryDir downloads;
    std::shared_ptr<WvFiles> files;
};

TEST_F(WaiverViewerTest, ViewerShowsBothVerdictsAndNeverCallsABrokenWaiverVerified)
{
    WaiverViewerSheet* sheet = open(wvRecord({{"signature_data_vessatorie", wvPng(Qt::blue, false)},
                                              {"signed_at_vessatorie", "2024-05-01T10:21:00"},
                                              {"signature_hash_vessatorie", "ef56"},
                                              {"hash_valid_vessatorie", false}}));
    ASSERT_NE(sheet, nullptr);
    QWidget* root = shown(sheet);
    wvShot(window, "waiver_viewer");
    const QStringList labels = testutil::visibleLabels(root);
    EXPECT_TRUE(labels.contains("Anna Bianchi"));
    EXPECT_TRUE(labels.contains("Firmata il 2024-05-01"));
    // The first hash is valid and the second is not: the general "verified" label must be absent,
    // and the first row may vouch only for its own signature.
    EXPECT_FALSE(labels.contains("Integrità verificata")) << labels.join('|').toStdString();
    auto* first = root->findChild<QWidget*>("waiverViewerVerdict1");
    auto* second = root->findChild<QWidget*>("waiverViewerVerdict2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->property("verdictText").toString(), "Prima firma corrispondente");
    EXPECT_TRUE(second->property("verdictText").toString().startsWith("Hash seconda firma non corrispondente"));
    EXPECT_TRUE(labels.contains("sha256: ef56"));
    // Both signatures, a data URL and bare base64 alike.
    EXPECT_TRUE(root->findChild<QLabel*>("waiverViewerFirstSignature")->property("hasImage").toBool());
    EXPECT_TRUE(root->findChild<QLabel*>("waiverViewerSecondSignature")->property("hasImage").toBool());
    // The clauses are accepted and a second signature exists, so there is no warning even though
    // its hash fails. A failed hash is told by the verdict row alone.
    EXPECT_EQ(root->findChild<QWidget*>("waiverViewerWarning"), nullptr);

    // Without a verdict: the grey row; without the clauses accepted: the warning; the opener's name.
    AppSheet::of(sheet)->close();
    // The old content must be gone first, or open() could pick it up together with its old record.
    ASSERT_TRUE(waitUntil([&] { return sheetContent<WaiverViewerSheet>() == nullptr; }));
    // A null verdict is neither true nor false, so the row must take the neutral wording and not
    // the mismatch. The empty text brings up the placeholder checked at the end.
    QJsonObject bare = wvRecord({{"hash_valid", QJsonValue::Null}, {"vessatorie_accepted", false}, {"waiver_text", ""}});
    bare.remove("client_name");
    sheet = open(bare);
    ASSERT_NE(sheet, nullptr);
    root = shown(sheet);
    EXPECT_EQ(root->findChild<QWidget*>("waiverViewerVerdict1")->property("verdictText").toString(), "Hash di integrità");
    EXPECT_NE(root->findChild<QWidget*>("waiverViewerWarning"), nullptr);
    EXPECT_TRUE(testutil::visibleLabels(root).contains("Nome Opener"));
    EXPECT_TRUE(testutil::visibleLabels(root).contains("(testo non disponibile)"));
}

// Three combinations: accepted without a second signature warns, accepted with one does not even
// if its hash is broken, and not accepted warns although the signature is there.
TEST_F(WaiverViewerTest, PdfCarriesTheWarningWheneverTheClausesLackTheirApproval)
{
    // Accepted, but no second signature: the warning box.
    WaiverViewerSheet* sheet = open(wvRecord());
    ASSERT_NE(sheet, nullptr);
    // The folder is listed straight afterwards, so this relies on run() returning only when the
    // download has ended.
    testutil::run(sheet->downloadPdf());
    ASSERT_EQ(savedFiles(), QStringList{"liberatoria_Anna_Bianchi.pdf"});
    // Starts at 0 so that a document that fails to load cannot pass for one page.
    int pages = 0;
    QString text = wvPdfText(savedBytes("liberatoria_Anna_Bianchi.pdf"), &pages);
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(text.contains("Liberatoria firmata")) << text.toStdString();
    EXPECT_TRUE(text.contains("Cliente: Anna Bianchi"));
    EXPECT_TRUE(text.contains("Firmata il: 2024-05-01"));
    EXPECT_TRUE(text.contains("ATTENZIONE: questo modulo non riporta la seconda firma"));
    EXPECT_TRUE(text.contains("Integrità verificata"));
    EXPECT_FALSE(text.contains("Firma del cliente · approvazione"));
    EXPECT_EQ(snack(), "PDF salvato: " + QDir::toNativeSeparators(QDir(downloads.path()).filePath("liberatoria_Anna_Bianchi.pdf")));

    // A second signature whose hash no longer matches: its verdict, and no "verified" anywhere.
    AppSheet::of(sheet)->close();
    ASSERT_TRUE(waitUntil([&] { return sheetContent<WaiverViewerSheet>() == nullptr; }));
    // Another client name gives another file name, so the first PDF, still in the folder, cannot
    // be read by mistake.
    sheet = open(wvRecord({{"client_name", "Bruno Neri"},
                           {"signature_data_vessatorie", wvPng(Qt::blue, false)},
                           {"signature_hash_vessatorie", "ef56"},
                           {"hash_valid_vessatorie", false}}));
    ASSERT_NE(sheet, nullptr);
    testutil::run(sheet->downloadPdf());
    text = wvPdfText(savedBytes("liberatoria_Bruno_Neri.pdf"));
    wvPdfShot(savedBytes("liberatoria_Bruno_Neri.pdf"), "waiver_pdf_page");
    EXPECT_TRUE(text.contains("Hash di integrità firma 2")) << text.toStdString();
    EXPECT_TRUE(text.contains("Hash seconda firma non corrispondente"));
    EXPECT_FALSE(text.contains("Integrità verificata"));
    EXPECT_FALSE(text.contains("ATTENZIONE"));

    // A second signature with the clauses not accepted: the section and the warning.
    const QByteArray notAccepted = waiverpdf::build(waiverpdf::contentOf(
        wvRecord({{"vessatorie_accepted", false}, {"signature_data_vessatorie", wvPng(Qt::blue, true)}}), "x"));
    text = wvPdfText(notAccepted);
    EXPECT_TRUE(text.contains("approvazione clausole vessatorie")) << text.toStdString();
    EXPECT_TRUE(text.contains("ATTENZIONE"));
}

TEST_F(WaiverViewerTest, SavedFilesStayInDownloadsAndNeverReplaceOneAnother)
{
    WaiverViewerSheet* sheet = open(wvRecord({{"client_name", "../x"}}));
    ASSERT_NE(sheet, nullptr);
    // Two presses at once: one document.
    auto* button = shown(sheet)->findChild<QPushButton*>("waiverViewerPdf");
    ASSERT_NE(button, nullptr);
    button->click();
    // Checked without waiting: the busy state must be set before click() returns, or a second
    // press could slip in.
    EXPECT_TRUE(sheet->isGenerating());
    EXPECT_FALSE(button->isEnabled());
    // click() on a disabled button has no effect, so a single file is expected below.
    button->click();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isGenerating(); }));
    ASSERT_EQ(savedFiles().size(), 1) << savedFiles().join('|').toStdString();
    const QString first = savedFiles().first();
    EXPECT_EQ(first, "liberatoria_.x.pdf");
    EXPECT_TRUE(button->isEnabled());
    testutil::run(sheet->downloadPdf());
    // The name is taken, so the second file gets " (2)". It lists first because a space sorts
    // before a dot.
    EXPECT_EQ(savedFiles(), (QStringList{"liberatoria_.x (2).pdf", "liberatoria_.x.pdf"}));
    // With its slash kept, the name would be "liberatoria_../x.pdf", a file inside a folder
    // "liberatoria_..". The empty list shows that no such folder was made.
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    // Nothing outside the folder.
    QDir parent(downloads.path());
    parent.cdUp();
    EXPECT_FALSE(QFileInfo::exists(parent.filePath("x.pdf")));

    // A folder that cannot be written: the red message.
    files->dir = downloads.path() + "/missing/deeper";
    testutil::run(sheet->downloadPdf());
    EXPECT_TRUE(snack().startsWith("Errore PDF: ")) << snack().toStdString();
    // The busy state has to end after a failure just as after a success.
    EXPECT_FALSE(sheet->isGenerating());
}

TEST_F(WaiverViewerTest, ALoadFailureStaysOnScreen)
{
    backend().on("GET", "/api/staff/waiver/w-9", Reply::json(QJsonObject{{"detail", "Liberatoria non trovata"}}, 404));
    fireAndForget(showWaiverViewer(&window, c(), "Anna", QStringLiteral("w-9")), "[Test]");
    WaiverViewerSheet* sheet = nullptr;
    // open() waits for a record, which never comes here, so this waits for the error text. The
    // assignment comes first in the condition, so errorText() is not called on null.
    ASSERT_TRUE(waitUntil([&] { return (sheet = sheetContent<WaiverViewerSheet>()) && sheet->errorText(); }));
    EXPECT_TRUE(testutil::visibleLabels(shown(sheet)).contains("Errore: Liberatoria non trovata"));
    EXPECT_EQ(shown(sheet)->findChild<QPushButton*>("waiverViewerPdf"), nullptr);
}

TEST(WaiverPdfTest, FileNamesKeepCapitalsAndLoseWhatCouldLeaveTheFolder)
{
    // Spaces become underscores, while slashes, backslashes, colons and tabs are dropped and ".."
    // shrinks to one dot. So "C:\tmp\a", a tab and "b" end up as "Ctmpab".
    EXPECT_EQ(waiverpdf::fileName("Anna Maria Bianchi"), "liberatoria_Anna_Maria_Bianchi.pdf");
    EXPECT_EQ(waiverpdf::fileName("../x"), "liberatoria_.x.pdf");
    EXPECT_EQ(waiverpdf::fileName("C:\\tmp\\a\tb"), "liberatoria_Ctmpab.pdf");
    EXPECT_EQ(waiverpdf::signedDay("2024-05-01T10:20:00"), "2024-05-01");
    EXPECT_EQ(waiverpdf::signedDay(""), "");
    // A data URL and the same bare base64 give one image; broken text gives none.
    const auto a = waiverpdf::signatureImage(wvPng(Qt::black, true));
    const auto b = waiverpdf::signatureImage(wvPng(Qt::black, false));
    // Both must hold an image before the comparison below dereferences them.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_FALSE(waiverpdf::signatureImage("%%%"));
}

TEST(WaiverPdfTest, EveryWordAndHashReadsBackFromTheThreeFacesItEmbeds)
{
    // The page is in the application's family whatever font the process was given.
    const QFont before = QApplication::font();
    // A serif font is set on purpose: if the page took the process font, the Geist names expected
    // below would be missing.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Serif")));
    waiverpdf::Content c;
    c.signer = QStringLiteral("Matteo Ferretti");
    c.signedDay = QStringLiteral("2024-05-01");
    // Pairs the family would join into one glyph without a character of its own.
    c.text = QStringLiteral("Il sottoscritto affida attrezzature e staff: effetti di tutti gli affitti.");
    c.clausesAccepted = true;
    c.first = waiverpdf::signatureImage(wvPng(Qt::black, false));
    c.second = waiverpdf::signatureImage(wvPng(Qt::blue, false));
    c.hash = QStringLiteral("9f2c1e7a4b6d8e0f3a5c7b9d1e3f5a7c9b1d3e5f7a9c1b3d5e7f9a1c3b5d7e9f");
    c.secondHash = QStringLiteral("1a3c5e7b9d2f4a6c8e0b1d3f5a7c9e2b4d6f8a0c1e3b5d7f9a2c4e6b8d0f1a3c");
    c.verdict = waiverpdf::Verdict::valid;
    c.secondVerdict = waiverpdf::Verdict::valid;
    const QByteArray signedBoth = waiverpdf::build(c);
    // No signature at all: the italic line and the warning box.
    c.first.reset();
    c.second.reset();
    // Hashes, verdicts and the accepted flag stay set. The warning can therefore come only from
    // the missing second signature, and the hash must be printed even with no image beside it.
    const QByteArray unsignedPage = waiverpdf::build(c);
    // Put back before the first ASSERT, which could leave the test early and pass the serif font
    // on to later ones.
    QApplication::setFont(before);

    const QString text = wvPdfText(signedBoth);
    // Line breaks come back as single spaces, so the sentence matches even where it wraps,
    // provided that no word is split.
    EXPECT_TRUE(text.contains(c.text)) << text.toStdString();
    EXPECT_TRUE(text.contains("Firma del cliente · approvazione clausole vessatorie (artt. 1341/1342 c.c.):"));
    // A break inside a 64-character hash would read back as a space and fail the match, so each
    // hash must stay on one line.
    EXPECT_TRUE(text.contains(c.hash));
    EXPECT_TRUE(text.contains(c.secondHash));
    EXPECT_TRUE(text.contains("Esito verifica: Seconda firma verificata"));
    int fontFiles = 0;
    QStringList faces = wvEmbeddedFaces(signedBoth, &fontFiles);
    // The family's two weights and the hashes' face of their own, each embedded once.
    EXPECT_EQ(fontFiles, 3);
    ASSERT_EQ(faces.size(), 3) << faces.join('|').toStdString();
    EXPECT_TRUE(faces.contains("Geist-Regular")) << faces.join('|').toStdString();
    EXPECT_TRUE(faces.contains("Geist-Bold"));

    const QString bare = wvPdfText(unsignedPage);
    EXPECT_TRUE(bare.contains("(firma non disponibile)")) << bare.toStdString();
    EXPECT_TRUE(bare.contains("ATTENZIONE: questo modulo non riporta la seconda firma"));
    EXPECT_TRUE(bare.contains(c.hash));
    // The italic line is the regular face slanted, not a fourth font.
    EXPECT_EQ(wvEmbeddedFaces(unsignedPage, &fontFiles), faces);
    EXPECT_EQ(fontFiles, 3);
}
