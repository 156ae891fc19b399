#include "core/theme/theme.h"
#include "kit/laid_out_text.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {

QImage laidCanvas(const std::function<void(QPainter&)>& draw)
{
    QImage image(320, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(20, 20, 24));
    QPainter p(&image);
    p.setPen(Qt::white);
    draw(p);
    return image;
}

// Pixels apart by more than a tenth of full scale on any channel.
int laidApart(const QImage& a, const QImage& b)
{
    int apart = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb u = a.pixel(x, y), v = b.pixel(x, y);
            apart += std::max({std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)),
                               std::abs(qBlue(u) - qBlue(v))}) > 25
                         ? 1
                         : 0;
        }
    return apart;
}

} // namespace

// Drawn from its layout, a text lands where QPainter::drawText puts it, cut as the metrics cut
// it: left and centred, fitting and cut, in the theme's faces.
TEST(LaidOutTextTest, DrawsAsDrawTextDoes)
{
    ASSERT_TRUE(AppTheme::loadFonts());
    struct Case {
        QString text;
        QFont font;
        QRectF rect;
        Qt::Alignment align;
    };
    const std::vector<Case> cases = {
        {"@giulia.cliente", AppTheme::font(14, 600), {12.5, 4, 200, 22}, Qt::AlignLeft | Qt::AlignVCenter},
        {"Giulia Rossi — Palestra Demo Corvanta, sede di Milano centro", AppTheme::font(12), {8, 6, 150, 18},
         Qt::AlignLeft | Qt::AlignVCenter},
        {"2026-01-17", AppTheme::font(9), {100, 10, 80, 14}, Qt::AlignHCenter | Qt::AlignVCenter},
        {"Attività · è così", AppTheme::font(16, 700), {3, 0, 300, 40}, Qt::AlignHCenter | Qt::AlignVCenter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QFontMetricsF fm(c.font);
        const QString shown = fm.horizontalAdvance(c.text) <= qRound(c.rect.width())
                                  ? c.text
                                  : fm.elidedText(c.text, Qt::ElideRight, qRound(c.rect.width()));
        const QImage want = laidCanvas([&](QPainter& p) {
            p.setFont(c.font);
            p.drawText(c.rect, c.align, shown);
        });
        const QImage got = laidCanvas([&](QPainter& p) { laidtext::draw(p, c.rect, c.text, c.font, c.align); });
        const QImage blank = laidCanvas([](QPainter&) {});
        EXPECT_GT(laidApart(want, blank), 20);
        EXPECT_LE(laidApart(want, got), 2);
        // Drawn again from the kept layout: the same pixels.
        EXPECT_EQ(laidCanvas([&](QPainter& p) { laidtext::draw(p, c.rect, c.text, c.font, c.align); }), got);
    }
}

// One layout per text, font and width; a new one for each of them changed, none stale after the
// cache is dropped.
TEST(LaidOutTextTest, OneLayoutPerTextFontAndWidth)
{
    ASSERT_TRUE(AppTheme::loadFonts());
    const QString text = QStringLiteral("Palestra Demo Corvanta");
    const QFont font = AppTheme::font(12);
    const laidtext::Laid* first = &laidtext::laid(text, font, 400);
    EXPECT_EQ(&laidtext::laid(text, font, 400), first); // kept, not laid out again
    const laidtext::Laid wide = *first;
    EXPECT_EQ(wide.text.text(), text);
    const laidtext::Laid narrow = laidtext::laid(text, font, 60);
    EXPECT_TRUE(narrow.text.text().endsWith(QChar(0x2026))) << narrow.text.text().toStdString();
    EXPECT_LE(narrow.width, 60);
    EXPECT_LT(narrow.width, wide.width);
    EXPECT_EQ(laidtext::laid(text, font).text.text(), text);
    EXPECT_GT(laidtext::laid(text, AppTheme::font(12, 700), 400).width, wide.width);
    EXPECT_EQ(laidtext::laid(QStringLiteral("Palestra"), font, 400).text.text(), QStringLiteral("Palestra"));
    // Past the bound everything is laid out again, and still right.
    for (int i = 0; i < 4200; ++i)
        laidtext::laid(QString::number(i), font);
    EXPECT_EQ(laidtext::laid(text, font, 60).text.text(), narrow.text.text());
    EXPECT_EQ(laidtext::laid(text, font, 400).text.text(), text);
    EXPECT_EQ(laidtext::laid(QStringLiteral("4199"), font).text.text(), QStringLiteral("4199"));
}
