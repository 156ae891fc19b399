/*
 * Checks that the application's characters and icons can be drawn from what it carries with it.
 * Two tests start from the source code: a scan collects the characters or icon names written there
 * with the place of their first use, renders them off screen and judges them by glyphs and inked
 * pixels. These two gather their faults and report them together, with file and line. The other
 * two look at the bundled symbols font and at the icon set itself.
 */
#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"
#include "support/source_literals.h"

#include <QGlyphRun>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QRawFont>
#include <QResource>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// Marks and formatting that draw nothing by themselves.
bool glyphInvisible(char32_t cp)
{
    // These leave no ink, so glyphFault would report them; the scan skips them for that reason.
    return cp == 0xA0 || cp == 0xAD || cp == 0xFE0E || cp == 0xFE0F ||
           (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202F) ||
           (cp >= 0x2060 && cp <= 0x206F);
}

// Every character beyond ASCII the application writes, with where it is first written.
QMap<char32_t, QString> glyphWrittenCharacters()
{
    QMap<char32_t, QString> out;
    for (const testutil::SourceLiteral& l : testutil::sourceLiterals()) {
        // UTF-32 joins a surrogate pair into one entry, so U+1F4C5 is looked up whole and not as
        // two halves.
        for (const char32_t cp : l.text.toUcs4()) {
            if (cp < 0x80 || glyphInvisible(cp) || out.contains(cp))
                continue;
            out.insert(cp, l.file + QLatin1Char(':') + QString::number(l.line));
        }
    }
    return out;
}

QImage glyphDrawnText(const QString& text, const QFont& font)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, text);
    p.end();
    return image;
}

int glyphInk(const QImage& image)
{
    // Alpha of 40 or less does not count, so a faint trace is not taken for a drawing.
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qAlpha(image.pixel(x, y)) > 40 ? 1 : 0;
    return ink;
}

// Why the character does not draw from the theme's own fonts; empty when it does.
QString glyphFault(const QString& text, const QFont& font, const QImage& missing)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QStringList families = font.families();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty())
        return QStringLiteral("no glyph");
    // Text layout may take a character from a fallback font, so the runs are asked for the font
    // really used. The family comes before the other checks: a font of the machine can supply a
    // good glyph and good ink here and still be absent elsewhere.
    for (const QGlyphRun& run : runs) {
        const QString family = run.rawFont().familyName();
        if (!families.contains(family))
            return QStringLiteral("drawn from %1, a font of the machine").arg(family);
        // Glyph index 0 is the font's own missing-glyph box.
        if (run.glyphIndexes().contains(0))
            return QStringLiteral("the missing-glyph box of %1").arg(family);
    }
    const QImage drawn = glyphDrawnText(text, font);
    if (glyphInk(drawn) == 0)
        return QStringLiteral("no ink");
    // This compares pixel by pixel, so it only tells something when missing was drawn with the
    // same font, size and weight.
    if (drawn == missing)
        return QStringLiteral("the replacement glyph");
    return {};
}

} // namespace

TEST(GlyphCoverage, EveryCharacterThePagesWriteDrawsFromTheThemesOwnFonts)
{
    const QMap<char32_t, QString> written = glyphWrittenCharacters();
    // The scan sees the pages' symbols: a broken scan would pass on nothing.
    for (const char32_t cp :
         {char32_t(0x2605), char32_t(0x21BB), char32_t(0x2713), char32_t(0x1F4C5)})
        ASSERT_TRUE(written.contains(cp)) << std::hex << uint(cp);
    for (const int weight : {400, 700}) {
        const QFont font = AppTheme::font(28, weight);
        const char32_t unassigned = 0x10FFFD;
        // Drawn again for each weight, since a bold box may differ from a regular one and would
        // then not compare equal.
        const QImage missing = glyphDrawnText(QString::fromUcs4(&unassigned, 1), font);
        QStringList faults;
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            const char32_t cp = it.key();
            const QString text = QString::fromUcs4(&cp, 1);
            const QString fault = glyphFault(text, font, missing);
            // The code point has its own arg call for base 16 and at least four digits. The three
            // strings go in together, so a percent sign in one of them is not taken for a marker.
            if (!fault.isEmpty())
                faults << QStringLiteral("U+%1 %2 (%3): %4")
                              .arg(uint(cp), 4, 16, QLatin1Char('0'))
                              .arg(text, it.value(), fault);
        }
        EXPECT_TRUE(faults.isEmpty())
            << "weight " << weight << ", " << faults.size() << " characters:\n"
            << faults.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(GlyphCoverage, TheSymbolsFaceIsBundledAndInTheFallback)
{
    const QResource resource(QStringLiteral(":/theme/fonts/DejaVuSans.ttf"));
    ASSERT_TRUE(resource.isValid());
    // The face is loaded from the bundled bytes, so a copy installed on the machine cannot make
    // the character checks pass.
    const QRawFont bundled(
        QByteArray(reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())), 24);
    ASSERT_TRUE(bundled.isValid());
    for (const char32_t cp :
         {char32_t(0x2605), char32_t(0x21BB), char32_t(0x2715), char32_t(0x25BE)})
        EXPECT_TRUE(bundled.supportsCharacter(cp)) << std::hex << uint(cp);
    const QStringList families = AppTheme::font(14, 700).families();
    // The theme's own family must come first, while the symbols face may stand anywhere in the
    // list. value(0) gives an empty string on an empty list, so the check fails without a crash.
    EXPECT_EQ(families.value(0), AppTheme::fontFamily());
    EXPECT_TRUE(families.contains(bundled.familyName()));
}

TEST(GlyphCoverage, EveryIconNameThePagesPassIsInTheSetAndInked)
{
    const QList<testutil::CallLiterals> calls = testutil::literalsOfCalls(
        {QStringLiteral("IconsaxIcon"), QStringLiteral("IconsaxIcon::pixmap"),
         QStringLiteral("IconsaxIcon::paint"), QStringLiteral("IconsaxIcon::buttonIcon")});
    QMap<QString, QString> named;
    for (const testutil::CallLiterals& c : calls)
        for (const QString& name : c.literals)
            if (!named.contains(name))
                named.insert(name, c.file + QLatin1Char(':') + QString::number(c.line));
    // The scan reaches the pages' calls.
    ASSERT_GT(named.size(), 20);
    ASSERT_TRUE(named.contains(QStringLiteral("dumbbell")));
    QStringList faults;
    for (auto it = named.cbegin(); it != named.cend(); ++it) {
        const QImage image = IconsaxIcon::pixmap(it.key(), 24, Qt::white).toImage();
        // Unknown names are sorted out first, so that "no ink" is said only of a name the set has
        // but draws with fewer than 24 pixels.
        if (!IconsaxIcon::hasGlyphs(it.key()) || image.isNull())
            faults << it.key() + QStringLiteral(" (") + it.value() +
                          QStringLiteral("): not in the set");
        else if (glyphInk(image) < 24)
            faults << it.key() + QStringLiteral(" (") + it.value() + QStringLiteral("): no ink");
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

TEST(GlyphCoverage, EveryIconOfTheSetHasADrawingOfItsOwn)
{
    // Two names share a drawing only as aliases of one meaning.
    QMap<QByteArray, QString> seen;
    const QStringList aliases = {QStringLiteral("meal"), QStringLiteral("utensils")};
    for (const QString& name : IconsaxIcon::names() + IconsaxIcon::standardNames()) {
        // One fixed format makes equal drawings give equal bytes, which serve as the key below.
        const QImage image = IconsaxIcon::pixmap(name, 24, Qt::white)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_GT(glyphInk(image), 24) << name.toStdString();
        const QByteArray key(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        // Both names must be in the alias list for a shared drawing to pass; "meal" drawn like a
        // name outside it still fails.
        if (seen.contains(key) && !(aliases.contains(name) && aliases.contains(seen.value(key))))
            ADD_FAILURE() << name.toStdString() << " draws as " << seen.value(key).toStdString();
        seen.insert(key, name);
    }
}
