/*
 * Draws single lines of text from a per-thread cache of prepared layouts. Both drawing functions
 * fetch the entry from laid() and only work out its top-left corner from the stored measures. Each
 * thread has its own cache, so no lock is needed.
 */
#include "kit/laid_out_text.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QRectF>

namespace {

struct LaidKey {
    QString text;
    QFont font;
    int width;
    bool operator==(const LaidKey& o) const { return width == o.width && text == o.text && font == o.font; }
};

size_t qHash(const LaidKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.font, k.width);
}

constexpr qsizetype kLaidTexts = 4096;

} // namespace

namespace laidtext {

const Laid& laid(const QString& text, const QFont& font, qreal width)
{
    static thread_local QHash<LaidKey, Laid> cache;
    // Widths are rounded to whole pixels, so 119.8 and 120.2 share the entry for 120, and all
    // negative widths share -1. The cut below uses the rounded width too, so an entry does not
    // depend on which caller made it.
    const LaidKey key{text, font, width < 0 ? -1 : qRound(width)};
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    if (cache.size() >= kLaidTexts)
        cache.clear();
    const QFontMetricsF fm(font);
    // Most texts fit: only one wider than its room is cut.
    const QString shown = key.width < 0 || fm.horizontalAdvance(text) <= key.width
                              ? text
                              : fm.elidedText(text, Qt::ElideRight, key.width);
    Laid out;
    out.text.setText(shown);
    out.text.setTextFormat(Qt::PlainText);
    out.text.setPerformanceHint(QStaticText::AggressiveCaching);
    out.text.prepare(QTransform(), font);
    out.width = fm.horizontalAdvance(shown);
    out.height = fm.height();
    out.ascent = fm.ascent();
    return *cache.insert(key, out);
}

void draw(QPainter& p, const QRectF& r, const QString& text, const QFont& font, Qt::Alignment align)
{
    const Laid& l = laid(text, font, r.width());
    // A text 60 wide in a rectangle 100 wide starts 20 from the left when centred; without
    // AlignHCenter it starts at the left edge.
    const qreal x = (align & Qt::AlignHCenter) ? r.left() + (r.width() - l.width) / 2 : r.left();
    const qreal y = r.top() + (r.height() - l.height) / 2;
    p.setFont(font);
    p.drawStaticText(QPointF(x, y), l.text);
}

void drawAt(QPainter& p, qreal x, qreal baseline, const QString& text, const QFont& font)
{
    const Laid& l = laid(text, font);
    p.setFont(font);
    // drawStaticText() takes the top-left corner, so the ascent is subtracted to put the baseline
    // at the given height.
    p.drawStaticText(QPointF(x, baseline - l.ascent), l.text);
}

} // namespace laidtext
