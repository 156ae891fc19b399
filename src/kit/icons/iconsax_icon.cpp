/*
 * Turns icon names into tinted pictures, for use as a widget, a pixmap, a button icon or through a
 * caller's painter. A name is looked up in two static tables joined into one hash; each glyph
 * found names a bundled SVG, which is rendered at device size, tinted and kept in QPixmapCache.
 * The drawing calls report an unknown non-empty name to a replaceable handler, while hasGlyphs()
 * and codePoints() look it up silently. The widget's fixed size follows its name and size, so both
 * setters refresh it before repainting.
 */
#include "kit/icons/iconsax_icon.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>
#include <utility>

// Outside any namespace: keeps the SVGs of this static library linked in.
static void initKitIconResources()
{
    Q_INIT_RESOURCE(kit_icons);
}

namespace {

struct Glyph {
    uint codePoint;  // in the icon font the set was designed with
    const char* svg; // the bundled drawing that stands in for it
};

struct IconEntry {
    const char* name;
    QList<Glyph> glyphs;
};

// Every name has one glyph; glyph i of a layered icon is shifted left by i * size * 0.05.
const QList<IconEntry>& iconTable()
{
    // glyphsOf() keeps pointers to these entries, so the list has to stay static and unchanged
    // once built.
    static const QList<IconEntry> table = {
        {"setting", {{0xFAD43, "settings"}}},
        {"home", {{0xF2F95, "house"}}},
        {"muscle3", {{0xFE078, "biceps-flexed"}}},
        {"drumstick", {{0xFA664, "drumstick"}}},
        {"ai-ac", {{0xFE573, "sparkles"}}},
        {"lens", {{0xFC4BC, "search"}}},
        {"meal", {{0xF0098, "utensils"}}},
        {"salad2", {{0xF3F59, "salad"}}},
        {"security-user", {{0xF9FCD, "shield-user"}}},
        {"conversation-box", {{0xF886C, "messages-square"}}},
        {"node-communication", {{0xFBA39, "network"}}},
        {"add-item", {{0xF4430, "list-plus"}}},
        {"diamonds", {{0xF7B03, "gem"}}},
        {"calendar", {{0xF465B, "calendar"}}},
        {"sticky-note", {{0xF8B40, "sticky-note"}}},
        {"notification", {{0xFD9C7, "bell"}}},
        {"contact", {{0xF3C1A, "contact"}}},
        {"dumbbell", {{0xF4522, "dumbbell"}}},
        {"weighing-scale2", {{0xF2F13, "weight"}}},
        {"send", {{0xF5D1B, "send"}}},
        {"camera", {{0xFC18B, "camera"}}},
        {"ai-key", {{0xF8317, "key-round"}}},
        {"chart", {{0xF5F87, "chart-column"}}},
        {"profile", {{0xF067D, "user"}}},
        {"document-copy", {{0xFCC48, "copy"}}},
    };
    return table;
}

// The standard icons pages name in words: drawings of the set, no code point (0).
const QList<IconEntry>& standardTable()
{
    // A name must not repeat one from iconTable(): glyphsOf() inserts this table second, and its
    // entry would replace the other.
    static const QList<IconEntry> table = {
        {"arrow-back", {{0, "arrow-left"}}},
        {"arrow-right-1", {{0, "arrow-right"}}},
        {"at-sign", {{0, "at-sign"}}},
        {"bolt", {{0, "zap"}}},
        {"bookmark", {{0, "bookmark"}}},
        {"calendar-event", {{0, "calendar-days"}}},
        {"campaign", {{0, "megaphone"}}},
        {"card-membership", {{0, "id-card"}}},
        {"check-circle", {{0, "circle-check-filled"}}},
        {"check-circle-outline", {{0, "circle-check"}}},
        {"circle", {{0, "circle"}}},
        {"clock", {{0, "clock"}}},
        {"close", {{0, "x"}}},
        {"collection", {{0, "images"}}},
        {"cookie", {{0, "cookie"}}},
        {"credit-card", {{0, "credit-card"}}},
        {"dashboard-customize", {{0, "layout-grid-plus"}}},
        {"delete", {{0, "trash-2"}}},
        {"document", {{0, "document"}}},
        {"download", {{0, "download"}}},
        {"edit", {{0, "pencil"}}},
        {"error", {{0, "circle-alert"}}},
        {"exit-door", {{0, "door-open"}}},
        {"eye", {{0, "eye"}}},
        {"eye-off", {{0, "eye-off"}}},
        {"favorite", {{0, "heart"}}},
        {"feedback", {{0, "message-square-warning"}}},
        {"filter", {{0, "sliders"}}},
        {"fingerprint", {{0, "fingerprint"}}},
        {"flag", {{0, "flag"}}},
        {"flame", {{0, "flame"}}},
        {"gift", {{0, "gift"}}},
        {"globe", {{0, "globe"}}},
        {"hourglass", {{0, "hourglass"}}},
        {"image", {{0, "image"}}},
        {"info", {{0, "info"}}},
        {"layers", {{0, "layers"}}},
        {"line-chart", {{0, "chart-line"}}},
        {"location", {{0, "map-pin"}}},
        {"lock", {{0, "lock"}}},
        {"login", {{0, "log-in"}}},
        {"logout", {{0, "log-out"}}},
        {"magic-wand", {{0, "wand-sparkles"}}},
        {"mail", {{0, "mail"}}},
        {"map", {{0, "map"}}},
        {"medical-record", {{0, "clipboard-plus"}}},
        {"message", {{0, "message-square-text"}}},
        {"more-vert", {{0, "ellipsis-vertical"}}},
        {"music-note", {{0, "music-note"}}},
        {"open-in-new", {{0, "open-in-new"}}},
        {"pause", {{0, "pause"}}},
        {"payments", {{0, "banknote"}}},
        {"people", {{0, "people"}}},
        {"person-add", {{0, "user-plus"}}},
        {"person-standing", {{0, "person-standing"}}},
        {"play", {{0, "play"}}},
        {"power", {{0, "power"}}},
        {"receipt", {{0, "receipt-text"}}},
        {"rocket", {{0, "rocket"}}},
        {"shield", {{0, "shield"}}},
        {"smartphone", {{0, "smartphone"}}},
        {"speed", {{0, "gauge"}}},
        {"storefront", {{0, "store"}}},
        {"timer", {{0, "timer"}}},
        {"trending-down", {{0, "trending-down"}}},
        {"trending-flat", {{0, "move-right"}}},
        {"trending-up", {{0, "trending-up"}}},
        {"trophy", {{0, "trophy"}}},
        {"upload", {{0, "upload"}}},
        {"upload-file", {{0, "file-up"}}},
        {"utensils", {{0, "utensils"}}},
        {"verified-user", {{0, "shield-check"}}},
    };
    return table;
}

// Finds a name's glyphs without reporting a miss; null means that the name is unknown or has no
// glyphs. The hash is built on the first call, and the returned pointer stays valid because the
// tables are static.
const QList<Glyph>* glyphsOf(const QString& name)
{
    static const QHash<QString, const IconEntry*> index = [] {
        QHash<QString, const IconEntry*> h;
        for (const IconEntry& e : iconTable())
            h.insert(QString::fromLatin1(e.name), &e);
        for (const IconEntry& e : standardTable())
            h.insert(QString::fromLatin1(e.name), &e);
        return h;
    }();
    const auto it = index.constFind(name);
    if (it == index.constEnd() || (*it)->glyphs.isEmpty())
        return nullptr;
    return &(*it)->glyphs;
}

// The drawing in one opaque colour, ready to be tinted; its stroke follows "currentColor".
QImage renderMask(const char* svg, int side)
{
    // The resources must be registered before the first ":/kit/icons" path is opened.
    initKitIconResources();
    QFile file(QStringLiteral(":/kit/icons/%1.svg").arg(QLatin1String(svg)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = file.readAll();
    // Any opaque colour would do here, as the tint in glyphPixmap() keeps only the alpha.
    data.replace("currentColor", "#000000");
    QSvgRenderer renderer(data);
    if (!renderer.isValid())
        return {};
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, side, side));
    return image;
}

QPixmap glyphPixmap(const Glyph& glyph, qreal size, const QColor& color, qreal dpr)
{
    // Rounds up to whole device pixels: size 18 at a ratio of 1.25 is 22.5, which gives 23.
    const int side = qMax(1, int(std::ceil(size * dpr)));
    const QString key = QStringLiteral("iconsax:%1:%2:%3")
                            .arg(QLatin1String(glyph.svg))
                            .arg(side)
                            .arg(color.rgba(), 8, 16);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QImage image = renderMask(glyph.svg, side);
    // A drawing that cannot be read or parsed gives a null pixmap. It is not cached, so the next
    // call tries again.
    if (image.isNull())
        return {};
    QPainter p(&image);
    // SourceIn replaces the colour and keeps the mask's alpha, so antialiased edges stay soft; a
    // translucent color scales that alpha down.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    // The painter has to let go of the image before it is moved into the pixmap.
    p.end();
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void logUnknownIcon(const QString& name)
{
    static QMutex mutex;
    static QSet<QString> logged;
    // The lock covers both the check and the insert; otherwise two threads could log the same name
    // twice.
    const QMutexLocker lock(&mutex);
    if (!logged.contains(name)) {
        logged.insert(name);
        qWarning().noquote() << "[Icons] no icon named" << name;
    }
}

IconsaxIcon::UnknownNameHandler g_unknownIconHandler = nullptr;

// Looks a name up for drawing or sizing: an unknown non-empty name is reported.
const QList<Glyph>* drawnGlyphsOf(const QString& name)
{
    const QList<Glyph>* glyphs = glyphsOf(name);
    // An empty name is the normal state of a widget made without one, so it is not reported.
    if (!glyphs && !name.isEmpty())
        IconsaxIcon::reportUnknown(name);
    return glyphs;
}

} // namespace

IconsaxIcon::UnknownNameHandler IconsaxIcon::setUnknownNameHandler(UnknownNameHandler handler)
{
    return std::exchange(g_unknownIconHandler, handler);
}

void IconsaxIcon::reportUnknown(const QString& name)
{
    if (g_unknownIconHandler)
        g_unknownIconHandler(name);
    else
        logUnknownIcon(name);
}

IconsaxIcon::IconsaxIcon(QWidget* parent)
    : QWidget(parent)
{
    // Mouse events go to what lies beneath, so an icon placed on a clickable widget does not
    // swallow its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    refreshGeometry();
}

IconsaxIcon::IconsaxIcon(const QString& name, qreal size, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
    , m_color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Called only for its report: sizeHint() and paintEvent() check the name silently through
    // isKnown(), so an unknown one has to be announced here.
    drawnGlyphsOf(m_name);
    refreshGeometry();
}

void IconsaxIcon::setName(const QString& name)
{
    // The same name again changes nothing, and returning here also avoids a second report of an
    // unknown one.
    if (name == m_name)
        return;
    m_name = name;
    drawnGlyphsOf(m_name);
    refreshGeometry();
    update();
}

void IconsaxIcon::setIconSize(qreal size)
{
    m_size = size;
    refreshGeometry();
    update();
}

void IconsaxIcon::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    // Only the tint changes, so unlike the name and size setters this needs no new geometry.
    update();
}

QSize IconsaxIcon::sizeHint() const
{
    // A size of zero or less takes no room either, in line with pixmap() and paint(), which draw
    // nothing for it.
    if (!isKnown() || m_size <= 0)
        return {0, 0};
    const int side = qRound(m_size);
    return {side, side};
}

void IconsaxIcon::refreshGeometry()
{
    // setFixedSize() stores the numbers and does not ask sizeHint() again, so this has to run
    // after each change of name or size.
    setFixedSize(sizeHint());
}

QList<uint> IconsaxIcon::codePoints(const QString& name)
{
    QList<uint> out;
    if (const auto* glyphs = glyphsOf(name)) {
        for (const Glyph& g : *glyphs) {
            // Standard icons carry 0 and are skipped, so their list is as empty as that of an
            // unknown name; hasGlyphs() tells the two apart.
            if (g.codePoint != 0)
                out.append(g.codePoint);
        }
    }
    return out;
}

bool IconsaxIcon::hasGlyphs(const QString& name)
{
    return glyphsOf(name) != nullptr;
}

QStringList IconsaxIcon::names()
{
    QStringList out;
    // Names come in table order, not sorted, and leave out the standard ones.
    for (const IconEntry& e : iconTable())
        out.append(QString::fromLatin1(e.name));
    return out;
}

QStringList IconsaxIcon::standardNames()
{
    QStringList out;
    for (const IconEntry& e : standardTable())
        out.append(QString::fromLatin1(e.name));
    return out;
}

QPixmap IconsaxIcon::pixmap(const QString& name, qreal size, const QColor& color, qreal dpr)
{
    const auto* glyphs = drawnGlyphsOf(name);
    if (!glyphs || size <= 0)
        return {};
    // As the tables stand each name has one glyph, so a known name returns here; the code below
    // composes layered icons.
    if (glyphs->size() == 1)
        return glyphPixmap(glyphs->first(), size, color, dpr);
    const int side = qMax(1, int(std::ceil(size * dpr)));
    QPixmap out(side, side);
    out.fill(Qt::transparent);
    // Set before the painter opens: paint() reads the ratio back from the device and positions
    // glyphs in logical units.
    out.setDevicePixelRatio(dpr);
    QPainter p(&out);
    paint(p, QPointF(0, 0), name, size, color);
    return out;
}

QIcon IconsaxIcon::buttonIcon(const QString& name, qreal size, const QColor& color, qreal gap,
                              qreal dpr)
{
    const QPixmap icon = pixmap(name, size, color, dpr);
    if (icon.isNull())
        return {};
    // The gap widens the pixmap on the right only: size 20 with gap 8 at a ratio of 2 gives 56 x
    // 40 pixels, shown as 28 x 20.
    QPixmap out(qMax(1, int(std::ceil((size + gap) * dpr))), qMax(1, int(std::ceil(size * dpr))));
    out.fill(Qt::transparent);
    out.setDevicePixelRatio(dpr);
    QPainter p(&out);
    p.drawPixmap(QPointF(0, 0), icon);
    p.end();
    return QIcon(out);
}

void IconsaxIcon::paint(QPainter& painter, const QPointF& topLeft, const QString& name, qreal size,
                        const QColor& color)
{
    const auto* glyphs = drawnGlyphsOf(name);
    if (!glyphs || size <= 0)
        return;
    // Glyphs are rendered for the pixel ratio of the painter's target; a painter without a device
    // counts as 1.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Later glyphs go over earlier ones. At size 20 the shift is 1 unit per step: glyph 0 sits at
    // topLeft, glyph 1 one unit to its left.
    for (int i = 0; i < glyphs->size(); ++i) {
        const QPixmap pm = glyphPixmap(glyphs->at(i), size, color, dpr);
        // Glyphs may overflow the box to the left; nothing clips them.
        painter.drawPixmap(topLeft + QPointF(-i * size * 0.05, 0), pm);
    }
}

void IconsaxIcon::paintEvent(QPaintEvent*)
{
    // Stops before paint(), which would report an unknown name again on each repaint.
    if (!isKnown())
        return;
    QPainter p(this);
    paint(p, QPointF(0, 0), m_name, m_size, m_color);
}
