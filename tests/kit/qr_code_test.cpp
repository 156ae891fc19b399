#include "kit/qr_code.h"

#include <QString>
#include <gtest/gtest.h>

#include <ZXing/ReadBarcode.h>

namespace {

// What a reader decodes from the image ("" when it finds no QR code).
QString readKitQr(const QImage& drawn)
{
    const QImage image = drawn.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(),
                                ZXing::ImageFormat::Lum, int(image.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return QString();
    const ZXing::ByteArray& bytes = result.bytes();
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace

TEST(QrCodeImage, DecodesBackToTheTextItWasGiven)
{
    const QStringList texts = {
        QStringLiteral("GYMACCESS3f2a11bbt0k"),
        QStringLiteral("http://127.0.0.1:8765/join/PALESTRA%20DEMO%2F1"),
        QStringLiteral("Città è più già"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QImage image = qrCodeImage(text, 220);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(220, 220));
        EXPECT_EQ(readKitQr(image), text);
    }
}

TEST(QrCodeImage, LeavesAWhiteQuietZoneAroundTheModules)
{
    const QImage image = qrCodeImage(QStringLiteral("x"), 200);
    ASSERT_FALSE(image.isNull());
    // A version-1 symbol is 21 modules: four quiet modules of 200 / 29 pixels each side.
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(image.pixelColor(i, 2), QColor(Qt::white)) << i;
        EXPECT_EQ(image.pixelColor(2, i), QColor(Qt::white)) << i;
    }
    // The finder pattern's dark corner starts right after the quiet zone.
    EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::black));
}
