/*
 * These tests drive the meal scan from the camera page to the diary, with a fake backend, camera
 * and gallery in place of the real ones. A detected barcode goes through a confirmation sheet to a
 * product request, and a photo is uploaded as JPEG; the reply then opens a result dialog or a
 * snack tells why not. Saving that dialog posts the meal. Most cases build their own ScanWindow,
 * which holds the app, the overlay host and the running flow. The flow is a coroutine that writes
 * to locals of the test, so tests close what they opened and wait for the end flag before those
 * locals go away.
 */
#include "core/platform/camera_scanner.h"
#include "core/platform/clock.h"
#include "core/platform/image_picker.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/nutrition/scan/live_scanner_page.h"
#include "features/nutrition/scan/meal_scan.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/client_diet_host.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImageReader>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#ifndef ZX_USE_UTF8
#define ZX_USE_UTF8
#endif
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// A gallery whose answer the test sets: nothing (cancelled) or a file's bytes.
class ScanTestPicker : public ImagePicker {
public:
    std::optional<PickedMedia> answer;
    // Tests wait on this count together with the page's busy flag, since the flag alone is also
    // false before a pick has begun.
    int picks = 0;
    QCoro::Task<std::optional<PickedMedia>> pickImage() override
    {
        ++picks;
        // Answering with a copy leaves the answer set, so a further pick gets the same one until
        // the test changes it.
        std::optional<PickedMedia> copy = answer;
        co_return copy;
    }
};

// Draws a barcode the real decoder can read, centred on a larger camera-like frame. The digits
// must form a whole EAN-13 with a correct check digit, as in 4006381333931.
QImage scanTestEan13(const std::string& digits, int width, int height)
{
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::EAN13);
    // Blank modules on both sides of the bars; a decoder needs this quiet zone to find where the
    // code starts and ends.
    writer.setMargin(10);
    const ZXing::BitMatrix bits = writer.encode(digits, 600, 200);
    // One byte per pixel, so each bit of the matrix maps to one byte. Rows of a QImage may be
    // padded, which is why each row is reached through scanLine and not by running on from the one
    // before.
    QImage code(bits.width(), bits.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            code.scanLine(y)[x] = bits.get(x, y) ? 0 : 255;
    QImage frame(width, height, QImage::Format_RGB32);
    frame.fill(QColor(120, 110, 100));
    QPainter p(&frame);
    // A white plate larger than the code keeps the grey-brown background away from the bars. In a
    // 1280 by 720 frame it starts at x = (1280 - 700) / 2 = 290 and y = (720 - 260) / 2 = 230.
    p.fillRect(QRect((width - 700) / 2, (height - 260) / 2, 700, 260), Qt::white);
    p.drawImage(QPoint((width - code.width()) / 2, (height - code.height()) / 2), code);
    return frame;
}

// The reply from which the diet notifier gets its day. Each macro carries a current and a target
// amount, for example 500 of 2000 for the calories.
QJsonObject scanTestClientData()
{
    auto macro = [](double c, double t) { return QJsonObject{{"current", c}, {"target", t}}; };
    return QJsonObject{{"name", "Giulia"},
                       {"onboarding_completed_at", "2026-03-01T10:00:00"},
                       {"progress", QJsonObject{{"macros", QJsonObject{{"calories", macro(500, 2000)},
                                                                       {"protein", macro(20, 120)},
                                                                       {"carbs", macro(60, 250)},
                                                                       {"fat", macro(10, 70)}}}}}};
}

// A signed-in client window with an overlay host and a stand-in screen widget the flow runs on.
struct ScanWindow {
    // Declared before the window, so it is destroyed after it: the widgets go first, while the
    // container and backend they were given still exist.
    TestApp app;
    QWidget window;
    OverlayHost* host = nullptr;
    // A QPointer, because one test deletes this widget while a flow is waiting; the pointer then
    // turns null and does not dangle.
    QPointer<QWidget> screen;
    std::shared_ptr<ScanTestPicker> picker = std::make_shared<ScanTestPicker>();
    // Stays false while the watched state holds no value, as when it is still loading or has
    // failed.
    bool dayLoaded = false;

    ScanWindow()
    {
        // The session, the backend reply and the picker are in place before a flow or dialog is
        // started, so the code under test meets them from its first read.
        app.storeSession("tok-1", TestApp::storedUser("u1", "giulia", "tok-1"));
        app.backend().on("GET", "/api/client/data", Reply::json(scanTestClientData()));
        app.container().overrideWith<ImagePicker>(imagePickerProvider, picker);
        window.resize(1280, 720);
        screen = new QWidget(&window);
        screen->resize(window.size());
        host = new OverlayHost(&window);
        // The window has to be shown, because isVisible on a child is false as long as one of its
        // ancestors is hidden, and analyzing() relies on it.
        window.show();
    }
    // The diet notifier holds the day (a log needs it).
    bool loadDay()
    {
        // The callback captures this, so the window object must stay where it is for as long as
        // the day is watched.
        clientDietHost().watchDay(app.container(), &window, [this](const AsyncValue<DietProgress>& v) {
            dayLoaded = v.value.has_value();
        });
        return waitUntil([&] { return dayLoaded; });
    }
    // Looked up anew on each call, so the result is null before the page opens and again once it
    // has been destroyed. The dialog lookup works the same way.
    LiveScannerPage* page() const { return window.findChild<LiveScannerPage*>(); }
    // The scanner made last; null once the page that owned it is gone, which the shutter test
    // checks.
    FakeCameraScanner* camera() { return app.cameras()->last(); }
    ScanResultDialog* dialog() const { return window.findChild<ScanResultDialog*>(); }
    QList<AppSheet*> sheets() const { return host->sheets(); }
    // A waiting box still shown (a closed one is hidden at once, deleted later).
    bool analyzing() const
    {
        // Walks through all boxes of that name, since a closed one waiting for deletion may come
        // before one that is still open.
        for (QWidget* box : window.findChildren<QWidget*>("analyzingOverlay"))
            if (AppSheet* sheet = AppSheet::of(box); sheet && sheet->isVisible())
                return true;
        return false;
    }
    QString snack() const { return host->currentSnackText(); }
    template <typename T> T* find(QWidget* in, const char* name) { return in->findChild<T*>(name); }
    // Starts the flow and waits for its camera page.
    LiveScannerPage* startFlow(bool& ended)
    {
        // The lambda's captures live in the closure object, not in the coroutine frame. The
        // closure must therefore outlive every suspension of the flow.
        auto flow = [this, &ended]() -> QCoro::Task<> {
            co_await runMealScan(screen, app.container(), clientDietHost());
            ended = true;
        };
        // The copy in the member is the one that is run, so its captures stay valid after this
        // method returns; the local lambda would be gone at the first suspension.
        m_flow = flow;
        m_flow();
        // Does not stop the test when the page fails to appear: the method then returns null, and
        // callers assert on the result.
        EXPECT_TRUE(waitUntil([&] { return page() != nullptr; }));
        return page();
    }
    // Confirms a detected code in the page's sheet.
    void confirmCode(const QString& code)
    {
        // The sheet is expected as soon as the detection has been emitted, without a turn of the
        // event loop in between.
        camera()->emitDetection({code});
        // A failed ASSERT leaves only this helper, not the calling test; it keeps the click below
        // from running on a null sheet.
        ASSERT_TRUE(page()->confirmationSheet());
        find<QAbstractButton>(page()->confirmationSheet(), "scanConfirmButton")->click();
    }

private:
    // Owns the closure of the running flow. Replacing it while a flow is suspended would destroy
    // the captures that flow still uses.
    std::function<QCoro::Task<>()> m_flow;
};

// Gives an empty string when there is no sheet or no label, so a comparison fails with a readable
// message and does not crash.
QString scanSheetCode(AppSheet* sheet)
{
    auto* label = sheet ? sheet->findChild<QLabel*>("scanConfirmCode") : nullptr;
    return label ? label->text() : QString();
}

} // namespace

// Checks the rule twice, in the plain function and through the page, because a page that skipped
// the function would otherwise go unnoticed.
TEST(LiveScannerPage, TakesOnlyWholeEightToFourteenDigitCodes)
{
    struct Case {
        const char* value;
        bool opens;
    };
    // Length and plain digits decide, not the check digit: 12345678 opens although a valid EAN-8
    // starting 1234567 ends in 0. The trailing line break guards against a pattern whose end
    // anchor also matches before a final newline. The last row has eight Arabic-Indic digits,
    // which count as digits in Unicode but are not 0 to 9.
    const Case cases[] = {{"12345678", true},        {"123456789012", true},
                          {"8001234567890", true},   {"18001234567897", true},
                          {"12345", false},          {"123456789012345", false},
                          {"80012345ABC90", false},  {"https://example.com/8001234567890", false},
                          {"12345678\n", false},     {" 12345678", false},
                          {"", false},               {"\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668", false}};
    for (const Case& c : cases) {
        // A new window for each value, so no accepted code or open sheet carries over from the row
        // before.
        ScanWindow w;
        bool ended = false;
        LiveScannerPage* page = w.startFlow(ended);
        ASSERT_TRUE(page);
        const QString value = QString::fromUtf8(c.value);
        EXPECT_EQ(isProductBarcode(value), c.opens) << c.value;
        // The second code is valid in every row. When the first is refused no sheet may open,
        // which shows that the page does not fall through to a later code in the same detection.
        w.camera()->emitDetection({value, QStringLiteral("8001234567890")});
        EXPECT_EQ(page->confirmationSheet() != nullptr, c.opens) << c.value;
        EXPECT_EQ(page->confirmationsOpened(), c.opens ? 1 : 0) << c.value;
        if (c.opens) {
            EXPECT_EQ(scanSheetCode(page->confirmationSheet()), value);
            EXPECT_FALSE(w.camera()->isRunning()) << "the scanner stops for the sheet";
        }
        page->dismiss();
        // The flow holds a reference to this pass's flag, so it must end before the loop body
        // does.
        ASSERT_TRUE(waitUntil([&] { return ended; }));
    }
}

TEST(LiveScannerPage, OneSheetPerCodeUntilRescanAndNoneInPhotoMode)
{
    ScanWindow w;
    bool ended = false;
    LiveScannerPage* page = w.startFlow(ended);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->titleText(), QStringLiteral("Scansiona Codice"));
    EXPECT_EQ(page->hintText(), QStringLiteral("Inquadra il codice a barre"));
    // The camera reports the same code frame after frame. The first report opens the sheet and the
    // other nine must be ignored while it is up.
    for (int i = 0; i < 10; ++i)
        w.camera()->emitDetection({QStringLiteral("8001234567890")});
    EXPECT_EQ(page->confirmationsOpened(), 1);
    EXPECT_EQ(page->lastAcceptedCode(), QStringLiteral("8001234567890"));
    // Taken after the sheet has stopped the scanner, so the rescan below has to add exactly one
    // start.
    const int starts = w.camera()->starts;

    // "Riscansiona": the sheet closes, scanning starts again with no accepted code.
    w.find<QAbstractButton>(page->confirmationSheet(), "scanRescanButton")->click();
    ASSERT_TRUE(waitUntil([&] { return page->confirmationSheet() == nullptr; }));
    EXPECT_EQ(page->lastAcceptedCode(), std::nullopt);
    EXPECT_EQ(w.camera()->starts, starts + 1);
    EXPECT_TRUE(w.camera()->isRunning());
    // The same code is accepted again because the rescan cleared the accepted one; if it were
    // kept, a user could not scan the same product twice.
    w.camera()->emitDetection({QStringLiteral("8001234567890")});
    EXPECT_EQ(page->confirmationsOpened(), 2);

    // A dismissed sheet also goes back to scanning.
    page->confirmationSheet()->close();
    ASSERT_TRUE(waitUntil([&] { return w.camera()->isRunning(); }));
    EXPECT_EQ(page->lastAcceptedCode(), std::nullopt);

    // Photo mode: the preview keeps running, codes open nothing.
    w.find<QAbstractButton>(page, "scanModePhoto")->click();
    EXPECT_FALSE(page->isBarcodeMode());
    EXPECT_EQ(page->titleText(), QStringLiteral("Scansiona Pasto"));
    EXPECT_EQ(page->hintText(), QStringLiteral("Inquadra il pasto"));
    // A code not used before in this test, so a sheet that stays away is due to the mode and not
    // to the repeat check.
    w.camera()->emitDetection({QStringLiteral("4006381333931")});
    EXPECT_EQ(page->confirmationsOpened(), 2);
    EXPECT_TRUE(w.camera()->isRunning());

    // The close button answers nothing and the flow sends nothing.
    w.find<QAbstractButton>(page, "scanCloseButton")->click();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    // This is the code shown in photo mode; a request for it would mean the detection was acted on
    // without a sheet.
    EXPECT_TRUE(w.app.backend().requestsTo("GET", "/api/client/diet/barcode/4006381333931").isEmpty());
    EXPECT_TRUE(w.app.backend().requestsTo("POST", "/api/client/diet/scan").isEmpty());
    EXPECT_FALSE(w.analyzing());
    EXPECT_TRUE(w.sheets().isEmpty());
}

// Unlike the tests that emit ready-made codes, this one sends pixels through the decoder's worker,
// so warm-up, dropping and preview scaling take part.
TEST(LiveScannerPage, AnEan13FrameThroughTheRealDecoderReachesThePage)
{
    ScanWindow w;
    bool ended = false;
    LiveScannerPage* page = w.startFlow(ended);
    ASSERT_TRUE(page);
    const QImage frame = scanTestEan13("4006381333931", 1280, 720);
    // The worker warms up as the page opens (no event has run yet): a frame now is dropped.
    EXPECT_FALSE(w.camera()->decoder()->isWarm());
    EXPECT_FALSE(w.camera()->feedFrame(frame));
    ASSERT_TRUE(waitUntil([&] { return w.camera()->decoder()->isWarm(); }));
    // Only a warm decoder takes a frame, hence the wait above. No event runs between this call and
    // the next, so the worker's result cannot have been delivered yet.
    ASSERT_TRUE(w.camera()->feedFrame(frame));
    // A second frame while the first is decoded is dropped, not queued.
    EXPECT_FALSE(w.camera()->feedFrame(frame));
    // One frame was dropped before the warm-up and one while the first was being decoded; the
    // accepted frame does not count.
    EXPECT_EQ(w.camera()->decoder()->dropped(), 2);
    // A longer limit than the default, since real decoding can take a while on a slow machine.
    ASSERT_TRUE(waitUntil([&] { return page->confirmationSheet() != nullptr; }, 10000));
    EXPECT_EQ(scanSheetCode(page->confirmationSheet()), QStringLiteral("4006381333931"));
    // The frame fed in is 1280 wide, so the preview shown has its own width and not simply that of
    // the camera.
    EXPECT_EQ(w.camera()->lastPreview().width(), kCameraPreviewWidth);

    // A frame with no code finds nothing.
    EXPECT_TRUE(decodeBarcodes(QImage(640, 480, QImage::Format_RGB32)).isEmpty());
    page->dismiss();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
}

TEST(LiveScannerPage, TwoQuickShutterTapsTakeOnePictureScaledToJpeg)
{
    ScanWindow w;
    // The fake camera keeps the picture back until releaseCapture, so the second tap surely falls
    // while the first is still pending.
    w.app.cameras()->holdCapture = true;
    QImage big(1920, 1080, QImage::Format_RGB32);
    big.fill(QColor(200, 80, 40));
    w.app.cameras()->picture = big;
    // A meal name alone is enough for the dialog to open; the numbers are left out of this reply.
    w.app.backend().on("POST", "/api/client/diet/scan",
                       Reply::json(QJsonObject{{"status", "success"}, {"data", QJsonObject{{"meal_name", "Riso"}}}}));
    bool ended = false;
    LiveScannerPage* page = w.startFlow(ended);
    ASSERT_TRUE(page);
    w.find<QAbstractButton>(page, "scanModePhoto")->click();
    auto* shutter = w.find<QAbstractButton>(page, "scanShutterButton");
    shutter->click();
    shutter->click();
    EXPECT_TRUE(page->isBusy());
    // The second tap must be swallowed by the busy state; a second capture would lead to a second
    // upload of the same meal.
    EXPECT_EQ(w.camera()->captures, 1);
    w.camera()->releaseCapture();
    ASSERT_TRUE(waitUntil([&] { return w.dialog() != nullptr; }, 10000));
    EXPECT_EQ(w.camera(), nullptr) << "the page and its scanner are gone";

    const auto sent = w.app.backend().requestsTo("POST", "/api/client/diet/scan");
    // The count is asserted before first() is used, because first() on an empty list is undefined.
    ASSERT_EQ(sent.size(), 1);
    const QList<standin::FormPart> parts = sent.first().formParts();
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].name, QStringLiteral("file"));
    EXPECT_EQ(parts[0].filename, QStringLiteral("meal.jpg"));
    EXPECT_EQ(parts[0].contentType, QStringLiteral("image/jpeg"));
    QBuffer buffer;
    buffer.setData(parts[0].data);
    QImageReader reader(&buffer);
    // The format is read from the bytes themselves, so a right file name and content type over
    // wrong data would not pass.
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    // Scaled from 1920 by 1080 with the proportions kept: 1280 / 1920 is two thirds, and two
    // thirds of 1080 is 720.
    EXPECT_EQ(reader.size(), QSize(1280, 720));
    // The flow waits for the dialog, so it ends only after this sheet has closed.
    AppSheet::of(w.dialog())->close();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
}

TEST(LiveScannerPage, ACancelledOrFailedPickLeavesThePageIdle)
{
    ScanWindow w;
    bool ended = false;
    LiveScannerPage* page = w.startFlow(ended);
    ASSERT_TRUE(page);
    w.find<QAbstractButton>(page, "scanModePhoto")->click();
    // Cancelled, then a file that is no image.
    w.find<QAbstractButton>(page, "scanGalleryButton")->click();
    // Both conditions are needed: the count shows the pick took place, the flag that the page has
    // finished with its answer.
    ASSERT_TRUE(waitUntil([&] { return w.picker->picks == 1 && !page->isBusy(); }));
    // The name claims a JPEG but the bytes do not decode, so the page has to judge by the content.
    w.picker->answer = PickedMedia{QByteArray("not an image"), QStringLiteral("x.jpg")};
    w.find<QAbstractButton>(page, "scanGalleryButton")->click();
    ASSERT_TRUE(waitUntil([&] { return w.picker->picks == 2 && !page->isBusy(); }));
    // The very same page object must still be there; a page closed and opened again would have
    // lost its mode.
    EXPECT_EQ(w.page(), page);
    EXPECT_FALSE(page->isBarcodeMode());
    EXPECT_FALSE(ended);
    // A camera without a picture: idle too.
    w.find<QAbstractButton>(page, "scanShutterButton")->click();
    // No picture was given to the fake camera in this test, so the capture comes back without one.
    // The page must free itself or the buttons would stay blocked.
    ASSERT_TRUE(waitUntil([&] { return w.camera()->captures == 1 && !page->isBusy(); }));
    EXPECT_FALSE(ended);

    // Back in barcode mode the torch follows the scanner.
    w.find<QAbstractButton>(page, "scanModeBarcode")->click();
    auto* torch = w.find<QAbstractButton>(page, "scanTorchButton");
    torch->click();
    EXPECT_TRUE(waitUntil([&] { return w.camera()->torchOn(); }));
    // The torch was switched on just before, so a tap that still toggled it would show as off.
    w.camera()->hasTorch = false;
    torch->click();
    EXPECT_TRUE(w.camera()->torchOn()) << "a camera without a torch changes nothing";
    page->dismiss();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
}

TEST(MealScanFlow, BarcodeRepliesOpenTheDialogOrTellWhy)
{
    const QJsonObject product{{"name", "Mela"}, {"kcal", 52}, {"proteins", 0.3}, {"carbs", 14},
                              {"fat", 0.2}};
    // Each row is one shape of backend reply with HTTP status 200; a null dialog name selects the
    // branch that expects a snack.
    struct Case {
        const char* label;
        QJsonObject reply;
        const char* dialogName; // nullptr: no dialog
        const char* snackStart;
    };
    // Two shapes count as a hit: found with a product, or a success status with data. A product
    // beside an error status is not used, and found without a product does not help a not_found
    // status. Data of the wrong type is reported as a scan error and not as an unknown product.
    const Case cases[] = {
        {"found product", QJsonObject{{"found", true}, {"product", product}}, "Mela", nullptr},
        {"success data", QJsonObject{{"status", "success"}, {"data", product}}, "Mela", nullptr},
        {"neither", QJsonObject{{"status", "error"}, {"product", product}}, nullptr,
         "Prodotto non trovato per codice 8001234567890"},
        {"not found", QJsonObject{{"status", "not_found"}, {"found", true}}, nullptr,
         "Prodotto non trovato per codice 8001234567890"},
        {"data not a map", QJsonObject{{"status", "success"}, {"data", "oops"}}, nullptr,
         "Errore nella scansione: "},
    };
    for (const Case& c : cases) {
        ScanWindow w;
        w.app.backend().on("GET", "/api/client/diet/barcode/8001234567890", Reply::json(c.reply));
        bool ended = false;
        ASSERT_TRUE(w.startFlow(ended));
        w.confirmCode(QStringLiteral("8001234567890"));
        if (c.dialogName) {
            ASSERT_TRUE(waitUntil([&] { return w.dialog() != nullptr; })) << c.label;
            EXPECT_EQ(w.dialog()->nameField()->text(), QString::fromUtf8(c.dialogName));
            // The product's whole numbers pass unchanged, while the 0.3 g of protein is rounded to
            // 0.
            EXPECT_EQ(w.dialog()->caloriesField()->text(), QStringLiteral("52"));
            EXPECT_EQ(w.dialog()->proteinField()->text(), QStringLiteral("0"));
            // The reply carries no confidence of its own, yet a barcode hit shows as high; a photo
            // without one shows as medium in the photo test.
            EXPECT_EQ(w.find<QLabel>(w.dialog(), "scanConfidenceBadge")->text(), QStringLiteral("● HIGH"));
            EXPECT_EQ(w.find<QLabel>(w.dialog(), "scanSourceLine")->text(),
                      QStringLiteral("Analizzato via Open Food Facts"));
            EXPECT_FALSE(w.analyzing());
            AppSheet::of(w.dialog())->close();
        } else {
            // Without a dialog the flow finishes by itself, and the snack is read only after that.
            ASSERT_TRUE(waitUntil([&] { return ended; })) << c.label;
            EXPECT_TRUE(w.snack().startsWith(QString::fromUtf8(c.snackStart))) << c.label << " " << w.snack().toStdString();
            EXPECT_EQ(w.dialog(), nullptr);
            EXPECT_FALSE(w.analyzing());
        }
        ASSERT_TRUE(waitUntil([&] { return ended; })) << c.label;
        // Exactly one request per confirmed code, whichever way the reply went.
        EXPECT_EQ(w.app.backend().requestsTo("GET", "/api/client/diet/barcode/8001234567890").size(), 1);
    }
}

TEST(MealScanFlow, TheWaitingBoxClosesAfterA401EvenWithTheScreenGone)
{
    // The second pass deletes the screen while the request is pending: the box must close in both,
    // but the error text may appear only while the screen exists.
    for (bool dropScreen : {false, true}) {
        ScanWindow w;
        // The delay of 60000 ms is far longer than the test intends to wait; it keeps the reply
        // back until answerDelayedNow releases it.
        w.app.backend().on("GET", "/api/client/diet/barcode/8001234567890",
                           Reply::json(QJsonObject{{"detail", "Not authenticated"}}, 401).withDelay(60000));
        bool ended = false;
        ASSERT_TRUE(w.startFlow(ended));
        w.confirmCode(QStringLiteral("8001234567890"));
        ASSERT_TRUE(waitUntil([&] { return w.analyzing(); }));
        // Deleting the child also removes it from the window, so the window will not delete it a
        // second time.
        if (dropScreen)
            delete w.screen.data();
        // The refusal is held until the box shows and the screen is gone.
        ASSERT_TRUE(waitUntil([&] {
            return w.app.backend().requestsTo("GET", "/api/client/diet/barcode/8001234567890").size() == 1;
        }));
        // Shows that the flow is still suspended on the request, so the reply really arrives after
        // the screen was dropped.
        EXPECT_FALSE(ended);
        w.app.backend().answerDelayedNow();
        ASSERT_TRUE(waitUntil([&] { return ended; }));
        EXPECT_TRUE(waitUntil([&] { return !w.analyzing() && w.sheets().isEmpty(); })) << dropScreen;
        // The waiting box has to go either way, but a message from a screen the user has left must
        // not show up.
        EXPECT_EQ(w.snack().startsWith(QStringLiteral("Errore nella scansione: ")), !dropScreen);
    }
}

TEST(MealScanFlow, APhotoIsAnalysedAndItsFoodsListed)
{
    ScanWindow w;
    QImage photo(800, 600, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer out(&png);
    // Opening for writing makes the buffer fill the byte array behind it, which then serves as the
    // content of the picked file.
    out.open(QIODevice::WriteOnly);
    photo.save(&out, "PNG");
    w.picker->answer = PickedMedia{png, QStringLiteral("cena.png")};
    // The foods come in two spellings: food, portion_grams and kcal in the first, name and cals in
    // the second. The second also lacks a portion.
    const QJsonArray items{QJsonObject{{"food", "Riso"}, {"portion_grams", 150}, {"kcal", 195}},
                           QJsonObject{{"name", "Pollo"}, {"cals", 165}}};
    w.app.backend().on("POST", "/api/client/diet/scan",
                       Reply::json(QJsonObject{{"method", "groq-llama"},
                                               {"data", QJsonObject{{"meal_name", "Riso e pollo"},
                                                                    {"total_kcal", 245.5},
                                                                    {"total_protein", "31"},
                                                                    {"total_carbs", "12.5"},
                                                                    {"total_fat", "9 g"},
                                                                    {"items", items}}}}));
    bool ended = false;
    LiveScannerPage* page = w.startFlow(ended);
    ASSERT_TRUE(page);
    w.find<QAbstractButton>(page, "scanModePhoto")->click();
    w.find<QAbstractButton>(page, "scanGalleryButton")->click();
    ASSERT_TRUE(waitUntil([&] { return w.dialog() != nullptr; }, 10000));
    ScanResultDialog* d = w.dialog();
    EXPECT_EQ(d->nameField()->text(), QStringLiteral("Riso e pollo"));
    // 245.5 is rounded to 246, and the text 12.5 for the carbs below becomes 13.
    EXPECT_EQ(d->caloriesField()->text(), QStringLiteral("246"));
    EXPECT_EQ(d->proteinField()->text(), QStringLiteral("31"));
    EXPECT_EQ(d->carbsField()->text(), QStringLiteral("13"));
    // The reply says "9 g"; a text with a unit is not read as a number and counts as 0, where a
    // reader of leading digits would give 9.
    EXPECT_EQ(d->fatField()->text(), QStringLiteral("0"));
    EXPECT_EQ(w.find<QLabel>(d, "scanConfidenceBadge")->text(), QStringLiteral("● MEDIUM"));
    EXPECT_EQ(w.find<QLabel>(d, "scanSourceLine")->text(), QStringLiteral("Analizzato via AI Vision (Groq)"));
    EXPECT_EQ(w.find<QLabel>(d, "scanItemsCount")->text(), QStringLiteral("2 alimenti rilevati"));
    EXPECT_FALSE(d->itemsExpanded());
    // A food without a portion keeps its line with a question mark for the grams, so it is still
    // listed and counted.
    EXPECT_EQ(d->itemLines(), (QStringList{QStringLiteral("• Riso — 150g 195 kcal"),
                                           QStringLiteral("• Pollo — ?g 165 kcal")}));
    EXPECT_EQ(d->portionField(), nullptr) << "no per-100 g values, no portion row";
    const auto sent = w.app.backend().requestsTo("POST", "/api/client/diet/scan");
    ASSERT_EQ(sent.size(), 1);
    QBuffer buffer;
    buffer.setData(sent.first().formParts().value(0).data);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    // A picture within the limit keeps its size; only the format changes, from PNG to JPEG.
    EXPECT_EQ(reader.size(), QSize(800, 600));
    AppSheet::of(d)->close();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
}

TEST(ScanResultDialog, ReadsValuesSourcesAndHours)
{
    struct IntCase {
        QJsonValue value;
        int expected;
    };
    // Halves are rounded away from zero, so 245.5 gives 246 and -2.5 gives -3. Texts may use a
    // point or a comma, but anything after the number makes them 0. Null, booleans and arrays are
    // 0 too and raise no error.
    const IntCase ints[] = {{QJsonValue(), 0},  {12, 12},      {245.5, 246},  {-2.5, -3},
                            {"245", 245},       {"12.5", 13},  {"12,5", 13},  {"12 kcal", 0},
                            {true, 0},          {QJsonArray{1}, 0}};
    for (const IntCase& c : ints)
        EXPECT_EQ(scanToInt(c.value), c.expected) << c.value.toVariant().toString().toStdString();

    // Sources are matched in lower case and can carry a suffix, as gemini-1.5 does. What matches
    // nothing falls back to the general AI label, and so does USDA in capitals.
    const std::pair<const char*, const char*> labels[] = {
        {"gemini-1.5", "AI Vision (Gemini)"}, {"groq", "AI Vision (Groq)"},
        {"barcode", "Open Food Facts"},       {"openfoodfacts", "Open Food Facts"},
        {"nutritionix", "Nutritionix"},       {"usda", "USDA Database"},
        {"AI", "AI Vision"},                  {"", "AI Vision"},
        {"USDA", "AI Vision"}};
    for (const auto& [source, label] : labels)
        EXPECT_EQ(scanSourceLabel(QString::fromUtf8(source)), QString::fromUtf8(label)) << source;

    // The times sit on both sides of the borders: 9:59 is still breakfast and 10:00 is lunch,
    // 13:59 is lunch and 14:00 is a snack. Just after midnight counts as breakfast, not as a late
    // dinner.
    const std::pair<QTime, const char*> hours[] = {{QTime(9, 59), "Colazione"}, {QTime(10, 0), "Pranzo"},
                                                   {QTime(13, 59), "Pranzo"},    {QTime(14, 0), "Spuntino"},
                                                   {QTime(17, 0), "Cena"},       {QTime(0, 5), "Colazione"}};
    for (const auto& [time, label] : hours) {
        ScanWindow w;
        // The clock is given UTC made from a local time, so the dialog must turn it back into
        // local time; reading the UTC hour would fail on machines in other zones.
        const QDateTime local(QDate(2026, 6, 10), time, Qt::LocalTime);
        // Overridden before the dialog is built, since the meal type is already expected right
        // after construction.
        w.app.container().overrideWith<Clock>(clockProvider, std::make_shared<ManualClock>(local.toUTC()));
        ScanResultDialog dialog(w.app.container(), clientDietHost(), scanValuesFromProduct(QJsonObject{}));
        EXPECT_EQ(dialog.findChild<QComboBox*>("scanMealType")->currentText(), QString::fromUtf8(label))
            << time.toString().toStdString();
        // A product without a name gets this general one, so the name field does not start blank.
        EXPECT_EQ(dialog.nameField()->text(), QStringLiteral("Prodotto"));
    }
}

TEST(ScanResultDialog, AScanStartedFromASlotOpensOnItWhateverTheHour)
{
    // A slot may be one of the usual meals, a key whose label differs, such as Snack shown as
    // Spuntino, or a slot of the plan's own, whose label is made from its key.
    const std::pair<const char*, const char*> slotCases[] = {
        {"colazione", "Colazione"}, {"Snack", "Spuntino"}, {"spuntino_mattina", "Spuntino Mattina"}};
    for (const auto& [key, label] : slotCases) {
        ScanWindow w;
        // None of the slots above is Cena, the choice the hours test expects from 17:00, so a
        // dialog that went by the clock would be noticed.
        const QDateTime evening(QDate(2026, 6, 10), QTime(20, 0), Qt::LocalTime);
        w.app.container().overrideWith<Clock>(clockProvider, std::make_shared<ManualClock>(evening.toUTC()));
        ScanDialogValues values = scanValuesFromProduct(QJsonObject{});
        values.mealType = QString::fromLatin1(key);
        ScanResultDialog dialog(w.app.container(), clientDietHost(), values);
        auto* box = dialog.findChild<QComboBox*>("scanMealType");
        EXPECT_EQ(box->currentText(), QString::fromUtf8(label)) << key;
        // The key comes back as it was given. It must not be replaced by the label, which is only
        // for display.
        EXPECT_EQ(dialog.mealType(), QString::fromLatin1(key));
        // The four choices stay, in their order.
        EXPECT_EQ(box->itemText(0), QStringLiteral("Colazione"));
        EXPECT_EQ(box->itemText(3), QStringLiteral("Spuntino"));
    }
}

// Grams in the portion text scale the values per 100 g, and each result is then rounded for its
// field.
TEST(ScanResultDialog, ThePortionRescalesFromItsGrams)
{
    ScanWindow w;
    // The per_100g values are what makes the portion field appear. Fat is left out on purpose, to
    // be checked further down.
    QJsonObject product{{"name", "Mela"}, {"kcal", 52}, {"portion_size", "100 g"},
                        {"per_100g", QJsonObject{{"cals", 52}, {"protein", 0.3}, {"carbs", 14}}}};
    ScanResultDialog dialog(w.app.container(), clientDietHost(), scanValuesFromProduct(product));
    ASSERT_TRUE(dialog.portionField());
    EXPECT_EQ(dialog.portionField()->text(), QStringLiteral("100 g"));
    EXPECT_EQ(dialog.caloriesField()->text(), QStringLiteral("52")) << "the opening text rescales nothing";
    struct Case {
        const char* portion;
        const char* kcal; // after the change, from 52
    };
    // 150 g gives 52 * 1.5 = 78, and 150.5 gives 78.26, shown as 78. A unit after the number is
    // allowed, with or without a space. Zero grams, plain words and a number with two points leave
    // the calories as they were.
    const Case cases[] = {{"150 g", "78"}, {"150,5", "78"}, {"150.5", "78"}, {"0", "52"},
                          {"", "52"},      {"abc", "52"},   {"1.2.3", "52"}, {"200g", "104"}};
    for (const Case& c : cases) {
        // Reset before each row: a portion that changes nothing must be seen to keep 52, not the
        // result of the row before.
        dialog.caloriesField()->setText(QStringLiteral("52"));
        dialog.portionField()->setText(QString::fromUtf8(c.portion));
        EXPECT_EQ(dialog.caloriesField()->text(), QString::fromUtf8(c.kcal)) << c.portion;
    }
    dialog.portionField()->setText(QStringLiteral("150 g"));
    // 0.3 * 1.5 is 0.45 and rounds down to 0, while the carbs give 14 * 1.5 = 21.
    EXPECT_EQ(dialog.proteinField()->text(), QStringLiteral("0"));
    EXPECT_EQ(dialog.carbsField()->text(), QStringLiteral("21"));
    EXPECT_EQ(dialog.fatField()->text(), QStringLiteral("0")) << "a missing value counts 0";
    // Typed by hand, then the button: overwritten again.
    dialog.caloriesField()->setText(QStringLiteral("999"));
    // The portion text has not changed, so no change signal would rescale; the button has to do it
    // from the text as it stands.
    dialog.findChild<QAbstractButton*>("scanRecalcButton")->click();
    EXPECT_EQ(dialog.caloriesField()->text(), QStringLiteral("78"));
}

TEST(ScanResultDialog, LogsTheMealOnlyOnceTheDiaryHasIt)
{
    ScanWindow w;
    // Must come first: without a loaded day a save ends in the same snack text, as the next test
    // shows, and the failing request would not be tried.
    ASSERT_TRUE(w.loadDay());
    w.app.backend().on("POST", "/api/client/diet/log", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    ScanDialogValues values = scanValuesFromProduct(QJsonObject{{"name", "Mela"}, {"kcal", 52}});
    bool finished = false;
    bool logged = false;
    // Captures the test's locals by reference, so the test has to see finished before it returns.
    auto open = [&]() -> QCoro::Task<> {
        logged = co_await showScanResultDialog(w.screen, w.app.container(), clientDietHost(), values);
        finished = true;
    };
    // Keeps the closure, and with it the captures, alive while the coroutine is suspended in the
    // dialog.
    std::function<QCoro::Task<>()> opener = open;
    opener();
    ASSERT_TRUE(waitUntil([&] { return w.dialog() != nullptr; }));
    ScanResultDialog* d = w.dialog();
    auto* save = w.find<QAbstractButton>(d, "scanSaveButton");

    // A blank name and a field that is no number send nothing.
    d->nameField()->setText(QStringLiteral("   "));
    save->click();
    // The spaces around the name are trimmed in the request body checked below.
    d->nameField()->setText(QStringLiteral(" Mela verde "));
    d->proteinField()->setText(QStringLiteral("tanto"));
    save->click();
    // Only the field at fault is marked, so the user can see which one to correct.
    EXPECT_TRUE(d->proteinField()->property("invalid").toBool());
    EXPECT_FALSE(d->caloriesField()->property("invalid").toBool());
    // Lets pending events run, so a request sent by mistake would have its chance to go out before
    // the check.
    QTest::qWait(0);
    EXPECT_TRUE(w.app.backend().requestsTo("POST", "/api/client/diet/log").isEmpty());

    // A failed log keeps the dialog and its values.
    d->proteinField()->setText(QStringLiteral("0,4"));
    d->caloriesField()->setText(QStringLiteral("12.5"));
    // Entry 3 is Spuntino in the list, but the body carries its key, Snack.
    d->findChild<QComboBox*>("scanMealType")->setCurrentIndex(3);
    save->click();
    ASSERT_TRUE(waitUntil([&] { return w.app.backend().requestsTo("POST", "/api/client/diet/log").size() == 1; }));
    // The request reaches the backend before the dialog has handled the answer, so the second wait
    // is needed before its state is read.
    ASSERT_TRUE(waitUntil([&] { return !d->isSaving(); }, 8000));
    EXPECT_FALSE(finished);
    EXPECT_EQ(w.dialog(), d);
    // The field keeps the text as typed although the body carried 13; rounding happens for the
    // request only.
    EXPECT_EQ(d->caloriesField()->text(), QStringLiteral("12.5"));
    EXPECT_EQ(w.snack(), QStringLiteral("Pasto non registrato, riprova"));
    const QJsonObject body = w.app.backend().requestsTo("POST", "/api/client/diet/log").first().json().toObject();
    EXPECT_EQ(body.value("name").toString(), QStringLiteral("Mela verde"));
    EXPECT_EQ(body.value("cals").toInt(), 13);
    // The typed 0,4 is accepted with its comma and then rounded to 0, unlike the word before it,
    // which was refused.
    EXPECT_EQ(body.value("protein").toInt(), 0);
    EXPECT_EQ(body.value("meal_type").toString(), QStringLiteral("Snack"));
    EXPECT_FALSE(body.contains("source"));

    // Answered with a log id: closes with true.
    w.app.backend().on("POST", "/api/client/diet/log", Reply::json(QJsonObject{{"log_id", 41}}));
    // The values are still in the dialog, so saving again is enough for a retry and nothing has to
    // be typed in.
    save->click();
    ASSERT_TRUE(waitUntil([&] { return finished; }, 8000));
    EXPECT_TRUE(logged);
    // One failed and one successful attempt; the two refused saves at the start added none.
    EXPECT_EQ(w.app.backend().requestsTo("POST", "/api/client/diet/log").size(), 2);
}

TEST(ScanResultDialog, WithoutALoadedDayNothingIsLostOrClosed)
{
    // Without loadDay the diet notifier has no day to log into, so saving has to fail softly.
    ScanWindow w; // the day is never loaded
    bool finished = false;
    const ScanDialogValues bread = scanValuesFromProduct(QJsonObject{{"name", "Pane"}});
    auto open = [&]() -> QCoro::Task<> {
        co_await showScanResultDialog(w.screen, w.app.container(), clientDietHost(), bread);
        finished = true;
    };
    std::function<QCoro::Task<>()> opener = open;
    opener();
    ASSERT_TRUE(waitUntil([&] { return w.dialog() != nullptr; }));
    w.find<QAbstractButton>(w.dialog(), "scanSaveButton")->click();
    ASSERT_TRUE(waitUntil([&] { return w.snack() == QStringLiteral("Pasto non registrato, riprova"); }));
    // The dialog must stay open, or the user would lose the values together with the failed save.
    EXPECT_FALSE(finished);
    EXPECT_EQ(w.dialog()->nameField()->text(), QStringLiteral("Pane"));
    AppSheet::of(w.dialog())->close();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
}

// The corner marks sit in the frame's corners in the primary colour; the screens are saved
// under CORVANTA_SHOT_DIR when it is set.
TEST(LiveScannerPage, PaintsItsFrameInBothModesOnFakeFrames)
{
    ScanWindow w;
    const QString shots = qEnvironmentVariable("CORVANTA_SHOT_DIR");
    bool ended = false;
    LiveScannerPage* page = w.startFlow(ended);
    ASSERT_TRUE(page);
    // A cold decoder would drop the frame, and no other is fed here.
    ASSERT_TRUE(waitUntil([&] { return w.camera()->decoder()->isWarm(); }));
    ASSERT_TRUE(w.camera()->feedFrame(scanTestEan13("8001234567897", 1280, 720)));
    // The sheet is checked right after this without a wait of its own, so the test relies on the
    // detection arriving no later than the preview.
    ASSERT_TRUE(waitUntil([&] { return !w.camera()->lastPreview().isNull(); }, 10000));
    // The detection opened the sheet; grab the page under it first without it.
    ASSERT_TRUE(page->confirmationSheet());
    // Hidden and not closed: closing would send the page back to scanning, and the sheet is needed
    // again for the second picture.
    page->confirmationSheet()->hide();
    QImage barcode = w.window.grab().toImage();
    auto* frame = page->findChild<QWidget*>("scanFrame");
    ASSERT_TRUE(frame);
    // One pixel in from the left edge and ten down lies on the upright arm of the top left mark.
    // The point is mapped to the window because the picture was grabbed from there.
    const QPoint corner = frame->mapTo(&w.window, QPoint(1, 10));
    const QColor at = barcode.pixelColor(corner);
    // Wide bounds for red and blue, so slight blending at the edge of the mark does not fail the
    // test.
    EXPECT_GT(at.red(), 200) << corner.x() << "," << corner.y();
    EXPECT_LT(at.blue(), 80);
    if (!shots.isEmpty())
        barcode.save(QDir(shots).filePath("scan_barcode_mode.png"));
    page->confirmationSheet()->show();
    if (!shots.isEmpty())
        w.window.grab().save(QDir(shots).filePath("scan_confirmation.png"));
    page->confirmationSheet()->close();
    // The page drops the sheet after it closes; waiting keeps the photo mode picture free of it.
    ASSERT_TRUE(waitUntil([&] { return page->confirmationSheet() == nullptr; }));

    w.find<QAbstractButton>(page, "scanModePhoto")->click();
    const QImage photo = w.window.grab().toImage();
    // The same point of the same frame widget must change colour, which shows that the marks are
    // repainted when the mode changes.
    EXPECT_NE(photo.pixelColor(frame->mapTo(&w.window, QPoint(1, 10))), at);
    if (!shots.isEmpty())
        photo.save(QDir(shots).filePath("scan_photo_mode.png"));
    page->dismiss();
    ASSERT_TRUE(waitUntil([&] { return ended; }));

    // The result dialog with its foods, opened.
    const QJsonArray items{QJsonObject{{"food", "Spaghetti al pomodoro"}, {"portion_grams", 220}, {"kcal", 470}},
                           QJsonObject{{"food", "Insalata mista"}, {"portion_grams", 90}, {"kcal", 32}}};
    // Built directly from photo data, so no upload is needed. It has both per_100g values and a
    // portion, so this dialog has more to show than the one in the photo test.
    const ScanDialogValues shown = scanValuesFromPhoto(
        QJsonObject{{"meal_name", "Pasta al pomodoro"}, {"total_kcal", 502}, {"total_protein", 17},
                    {"total_carbs", 90}, {"total_fat", 9}, {"confidence", "high"}, {"items", items},
                    {"per_100g", QJsonObject{{"cals", 160}}}, {"portion_size", "310 g"}},
        QStringLiteral("gemini"));
    auto open = [&]() -> QCoro::Task<> {
        co_await showScanResultDialog(w.screen, w.app.container(), clientDietHost(), shown);
    };
    std::function<QCoro::Task<>()> opener = open;
    opener();
    ASSERT_TRUE(waitUntil([&] { return w.dialog() != nullptr; }));
    // The dialog has finished coming in.
    ASSERT_TRUE(waitUntil([&] { return w.dialog()->parentWidget()->graphicsEffect() == nullptr; }));
    // The food list starts collapsed, so it has to be opened before it can be seen or saved as a
    // picture.
    w.dialog()->setItemsExpanded(true);
    EXPECT_TRUE(w.dialog()->findChild<QWidget*>("scanItemsList")->isVisible());
    if (!shots.isEmpty())
        w.window.grab().save(QDir(shots).filePath("scan_result_dialog.png"));
    AppSheet::of(w.dialog())->close();
}
