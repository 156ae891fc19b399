/*
 * Tests the barcode reader that lives in a separately loaded library, and that the program itself
 * stays free of the libraries such modules bring. Symbols are drawn with ZXing's writer into grey
 * images, then read back both through the module's plain C-style entry and through decodeBarcodes.
 * The second test reads the ELF files on disk and compares which libraries the program and its
 * modules name as needed. Both parts need the build's src folder to hold the finished program and
 * modules.
 */
#include "core/platform/barcode_module.h"
#include "core/platform/keyring_module.h"
#include "core/platform/camera_scanner.h"

#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLibrary>
#include <QPainter>
#include <QStringList>
#include <gtest/gtest.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <cstring>
#include <elf.h>
#include <string>

namespace {

// The symbol drawn into a grey frame of its own, white around it.
QImage barcodeModuleFrame(ZXing::BarcodeFormat format, const std::string& text, int w, int h)
{
    // The size asked for covers the writer's own margin too, and the 40 white pixels on each side
    // come on top. A 600 by 200 matrix therefore becomes a 680 by 280 frame.
    ZXing::MultiFormatWriter writer(format);
    writer.setMargin(10);
    // The QR texts hold accented letters, so the writer must be told how to turn them into bytes.
    // The other two formats carry plain ASCII here.
    if (format == ZXing::BarcodeFormat::QRCode)
        writer.setEncoding(ZXing::CharacterSet::UTF8);
    const ZXing::BitMatrix bits = writer.encode(text, w, h);
    QImage frame(bits.width() + 80, bits.height() + 80, QImage::Format_Grayscale8);
    frame.fill(255);
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            frame.scanLine(y + 40)[x + 40] = bits.get(x, y) ? 0 : 255;
    return frame;
}

BarcodeModuleDecode barcodeModuleOpened()
{
    // Nothing unloads the library, so the returned address stays valid after this function ends.
    static QLibrary module(testpaths::binaryDir() + QStringLiteral("/src/") +
                           QLatin1String(kBarcodeModuleName));
    if (!module.load())
        return nullptr;
    // A missing symbol resolves to null, so the caller's single null check covers both a failed
    // load and a missing entry.
    return reinterpret_cast<BarcodeModuleDecode>(module.resolve(kBarcodeModuleEntry));
}

// The libraries an ELF program names as needed (DT_NEEDED); empty when it cannot be read.
QStringList neededLibraries(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray elf = file.readAll();
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(elf.constData());
    // The size test must come first: the header pointer is only read once the file is known to
    // hold a whole header.
    if (elf.size() < qsizetype(sizeof(Elf64_Ehdr)) || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64)
        return {};
    // Section headers lie one after another from e_shoff, each e_shentsize bytes long.
    const auto section = [&](int i) {
        return reinterpret_cast<const Elf64_Shdr*>(elf.constData() + header->e_shoff +
                                                   qsizetype(i) * header->e_shentsize);
    };
    QStringList out;
    for (int i = 0; i < header->e_shnum; ++i) {
        const Elf64_Shdr* dynamic = section(i);
        // For a dynamic section, sh_link is the index of the string table its entries refer to, so
        // it has to lie within the section count.
        if (dynamic->sh_type != SHT_DYNAMIC || dynamic->sh_link >= header->e_shnum)
            continue;
        const Elf64_Shdr* strings = section(int(dynamic->sh_link));
        const auto* entry = reinterpret_cast<const Elf64_Dyn*>(elf.constData() + dynamic->sh_offset);
        // A DT_NEEDED entry holds an offset into that string table, not the name itself. The name
        // runs to its closing zero byte.
        for (size_t n = 0; n < dynamic->sh_size / sizeof(Elf64_Dyn); ++n)
            if (entry[n].d_tag == DT_NEEDED)
                out << QString::fromLatin1(elf.constData() + strings->sh_offset + entry[n].d_un.d_val);
    }
    return out;
}

} // namespace

// The module opens in a program that exports nothing to it and reads each kind of symbol the
// scanners meet; the text is handed back whole, or its length when the buffer is too small.
TEST(BarcodeModule, ReadsSymbolsThroughItsPlainEntry)
{
    const BarcodeModuleDecode decode = barcodeModuleOpened();
    ASSERT_NE(decode, nullptr);
    // 23 bytes of address, 300 letters and 7 bytes of ending, as the accented letter takes two,
    // make 330.
    const std::string longText = "https://127.0.0.1/join/" + std::string(300, 'x') + "/città";
    struct Case {
        const char* name;
        ZXing::BarcodeFormat format;
        std::string text;
        int w, h;
    };
    // The EAN-13 text includes its check digit: the weighted sum of the first twelve digits is 89,
    // so the thirteenth is 1.
    const Case cases[] = {
        {"EAN-13", ZXing::BarcodeFormat::EAN13, "4006381333931", 600, 200},
        {"Code 128", ZXing::BarcodeFormat::Code128, "TESS-00042", 600, 200},
        {"QR, UTF-8", ZXing::BarcodeFormat::QRCode, "GYMACCESS è più già", 300, 300},
        {"QR, over 256 bytes", ZXing::BarcodeFormat::QRCode, longText, 600, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage frame = barcodeModuleFrame(c.format, c.text, c.w, c.h);
        QByteArray text(1024, '\0');
        // bytesPerLine is passed apart from the width because QImage pads each row to a multiple
        // of four bytes.
        const int length = decode(frame.constBits(), frame.width(), frame.height(),
                                  int(frame.bytesPerLine()), text.data(), int(text.size()));
        // The length counts UTF-8 bytes, not letters: "GYMACCESS è più già" has 19 characters but
        // 22 bytes.
        ASSERT_EQ(length, int(c.text.size()));
        EXPECT_EQ(text.left(length).toStdString(), c.text);
        // Too small a buffer: the length, nothing written.
        QByteArray small(4, '#');
        // The full length comes back even for four bytes of room, so a caller can make a large
        // enough buffer and ask again.
        EXPECT_EQ(decode(frame.constBits(), frame.width(), frame.height(),
                         int(frame.bytesPerLine()), small.data(), int(small.size())),
                  int(c.text.size()));
        EXPECT_EQ(small, QByteArray("####"));
        // The scanner's own reader, through the same module, from a colour frame too.
        EXPECT_EQ(decodeBarcodes(frame), QStringList{QString::fromStdString(c.text)});
        EXPECT_EQ(decodeBarcodes(frame.convertToFormat(QImage::Format_RGB32)),
                  QStringList{QString::fromStdString(c.text)});
    }
    QImage blank(640, 480, QImage::Format_Grayscale8);
    blank.fill(255);
    char none[8] = {};
    // No symbol is 0, while a refused image is negative. Callers can tell the two apart.
    EXPECT_EQ(decode(blank.constBits(), 640, 480, int(blank.bytesPerLine()), none, 8), 0);
    EXPECT_TRUE(decodeBarcodes(blank).isEmpty());
    // Images that are not valid are refused before zxing sees them.
    EXPECT_LT(decode(nullptr, 640, 480, 640, none, 8), 0);
    EXPECT_LT(decode(blank.constBits(), 0, 480, 640, none, 8), 0);
    // A row of 640 grey pixels cannot fit in a stride of 639.
    EXPECT_LT(decode(blank.constBits(), 640, 480, 639, none, 8), 0);
    EXPECT_LT(decode(blank.constBits(), 640, 480, 640, nullptr, 8), 0);
}

// The program starts without the libraries its modules open on first use.
TEST(BarcodeModule, TheProgramDoesNotLoadTheModulesLibrariesAtStart)
{
    const QStringList needed = neededLibraries(testpaths::binaryDir() + QStringLiteral("/src/corvanta"));
    // An unreadable file gives an empty list, which would satisfy all the absence checks below.
    // Finding a library that must be there rules that out.
    ASSERT_TRUE(needed.contains(QStringLiteral("libQt6Widgets.so.6"))) << needed.join(' ').toStdString();
    // The names are matched as substrings, so version endings do not matter.
    for (const char* library : {"libZXing", "libqrencode", "libQt6Multimedia", "libqt6keychain"})
        EXPECT_TRUE(needed.filter(QLatin1String(library)).isEmpty())
            << library << " in " << needed.join(' ').toStdString();
    // The file is opened directly here, so the "lib" and ".so" that QLibrary adds by itself are
    // spelled out.
    const QStringList module = neededLibraries(testpaths::binaryDir() + QStringLiteral("/src/lib") +
                                               QLatin1String(kBarcodeModuleName) + ".so");
    // The other half of the rule: the dependency has to be found in the module that uses it.
    EXPECT_FALSE(module.filter(QStringLiteral("libZXing")).isEmpty()) << module.join(' ').toStdString();
    const QStringList keyring = neededLibraries(testpaths::binaryDir() + QStringLiteral("/src/lib") +
                                                QLatin1String(kKeyringModuleName) + ".so");
    EXPECT_FALSE(keyring.filter(QStringLiteral("libqt6keychain")).isEmpty()) << keyring.join(' ').toStdString();
}
