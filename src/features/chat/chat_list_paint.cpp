/*
 * Paints the pieces the chat lists share: named icons, round avatars and the empty-list block.
 * Icon names go through a table to an app glyph or a text symbol, and both the avatars and the
 * empty state draw through paintChatListIcon. An avatar is painted from the image cache; on a miss
 * it starts a load and shows a person icon, and the repaint after the load finds the picture in
 * the cache. The addresses already asked for are remembered between paints, so repainting a row
 * does not start the same load again.
 */
#include "features/chat/chat_list_paint.h"

#include "core/theme/theme.h"
#include "core/utils/image_urls.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_image.h"
#include "kit/net_image_loader.h"

#include <QAbstractItemView>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

// One row of the name table. Each row sets either appIcon or symbol, and appIcon is tested first
// when painting.
struct ChatListGlyph {
    const char* name;
    const char* appIcon; // the app's glyph set, or null
    const char* symbol;  // else this text
};

const ChatListGlyph kChatListGlyphs[] = {
    {"notifications", "notification", nullptr},
    {"search", "lens", nullptr},
    {"chat_bubble", "conversation-box", nullptr},
    {"person", "profile", nullptr},
    {"person_add", "profile", nullptr},
    {"people", "people", nullptr},
    {"contact", "contact", nullptr},
    {"conversation-box", "conversation-box", nullptr},
    {"fitness_center", "dumbbell", nullptr},
    {"event", "calendar", nullptr},
    {"calendar", "calendar", nullptr},
    {"send", "send", nullptr},
    {"lock_reset", "ai-key", nullptr},
    {"restaurant", "meal", nullptr},
    {"no_meals", "meal", nullptr},
    {"payments", nullptr, "\u20AC"},
    {"description", nullptr, "\u2261"},
    {"verified", nullptr, "\u2714"},
    {"cancel", nullptr, "\u2715"},
    {"schedule", nullptr, "\u25F7"},
    {"event_available", nullptr, "\u2713"},
    {"event_busy", nullptr, "\u2715"},
    {"favorite", nullptr, "\u2665"},
    {"mode_comment", nullptr, "\u270E"},
    {"alternate_email", nullptr, "@"},
    {"check_circle", nullptr, "\u2714"},
    {"check_circle_outline", nullptr, "\u2713"},
    {"update", nullptr, "\u27F3"},
    {"place", nullptr, "\u25C9"},
    {"celebration", nullptr, "\u2726"},
    {"emoji_events", nullptr, "\u2605"},
    {"edit", nullptr, "\u270E"},
    {"close", nullptr, "\u2715"},
    {"arrow_back", nullptr, "\u2190"},
};

// Compares whole names, case included. nullptr makes paintChatListIcon try the name without "_off"
// or, in the end, draw a bullet.
const ChatListGlyph* chatListGlyphOf(const QString& name)
{
    for (const ChatListGlyph& g : kChatListGlyphs)
        if (name == QLatin1String(g.name))
            return &g;
    return nullptr;
}

} // namespace

void paintChatListIcon(QPainter& p, const QRectF& box, const QString& name, const QColor& color)
{
    QString base = name;
    // "search_off" is not in the table, so it loses its last four characters, paints as "search"
    // and gets a stroke. A name listed in the table with that ending would keep its own glyph,
    // uncrossed.
    const bool crossed = base.endsWith(QLatin1String("_off")) && !chatListGlyphOf(base);
    if (crossed)
        base.chop(4);
    // base no longer tells this case apart after the change, so the stroke further down is decided
    // from name.
    if (base == QLatin1String("no_meals"))
        base = QStringLiteral("restaurant");
    const ChatListGlyph* g = chatListGlyphOf(base);
    const qreal side = std::min(box.width(), box.height());
    const QRectF square(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (g && g->appIcon) {
        IconsaxIcon::paint(p, square.topLeft(), QString::fromLatin1(g->appIcon), side, color);
    } else {
        p.setPen(color);
        p.setFont(AppTheme::font(side * 0.9, 700));
        p.drawText(square, Qt::AlignCenter,
                   g ? QString::fromUtf8(g->symbol) : QStringLiteral("\u2022"));
    }
    if (crossed || name == QLatin1String("no_meals")) {
        // The stroke grows with the icon but stays at least 1.5 wide: a side of 12 would give 1
        // and is raised, a side of 48 gives 4.
        p.setPen(QPen(color, std::max(1.5, side / 12), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(square.topLeft() + QPointF(side * 0.12, side * 0.12),
                   square.bottomRight() - QPointF(side * 0.12, side * 0.12));
    }
    p.restore();
}

void ChatListAvatars::paint(QPainter& p, const QRectF& box, const QString& url)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(box);
    // No value means that url is empty or netImageUrl found no address for it. That selects the
    // gradient below, while an address whose picture is not there gets the faint disc.
    const std::optional<QString> resolved =
        url.isEmpty() ? std::nullopt : netImageUrl(url, NetImageSize::avatarSm);
    QImage image;
    if (resolved) {
        // Twice the box in each direction: a 40 by 40 avatar asks for 80 by 80.
        const QSize target = (box.size() * 2).toSize();
        image = imageLoader().cached(*resolved, target);
        // Without the set, each repaint during a load would ask for it again, and a failed picture
        // would be retried on every paint.
        if (image.isNull() && !m_requested.contains(*resolved)) {
            m_requested.insert(*resolved);
            QPointer<QAbstractItemView> view = m_view;
            const QString key = *resolved;
            imageLoader().load(key, target, m_view, [this, view, key](const ImageResult& r) {
                if (!view)
                    return;
                if (!r.ok())
                    m_failed.insert(key);
                view->viewport()->update();
            });
            // A second look, for a load that filled the cache before load() returned.
            image = imageLoader().cached(*resolved, target);
        }
    }
    if (!image.isNull()) {
        // A cover fit can reach past the box, so the clip cuts the picture to the circle.
        p.setClipPath(circle);
        p.drawImage(fittedImageRect(image.size(), box, ImageFit::cover), image);
    } else if (!resolved) {
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, AppColors::primary);
        g.setColorAt(1, AppColors::withOpacity(AppColors::primary, 0.6));
        p.fillPath(circle, g);
        const qreal icon = box.width() * 0.44;
        paintChatListIcon(p, QRectF(box.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
                          QStringLiteral("person"), AppColors::white(0.9));
    } else {
        // Loading, or it failed: the person icon.
        p.fillPath(circle, AppColors::white(0.08));
        const qreal icon = box.width() * 0.44;
        paintChatListIcon(p, QRectF(box.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
                          QStringLiteral("person"), AppColors::textSecondary);
    }
    p.restore();
}

void ChatListAvatars::precache(const QString& url)
{
    if (url.isEmpty() || m_precached.contains(url))
        return;
    // Noted before the thumbnail address is worked out, so a url that yields none is not tried
    // again either.
    m_precached.insert(url);
    if (const std::optional<QString> thumb = thumbnailUrl(url, 96, 96))
        imageLoader().precache(*thumb);
}

ChatListEmptyState::ChatListEmptyState(QString icon, QString text, QWidget* parent)
    : QWidget(parent)
    , m_icon(std::move(icon))
    , m_text(std::move(text))
{
    setObjectName(QStringLiteral("chatListEmptyState"));
    setMinimumHeight(120);
}

void ChatListEmptyState::set(const QString& icon, const QString& text)
{
    m_icon = icon;
    m_text = text;
    update();
}

void ChatListEmptyState::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = AppTheme::font(14, 400);
    const int textH = QFontMetrics(font).height();
    // The 48 px icon, a gap of 12 and one line of text are centred as a block. With a height of
    // 120 and text 20 high, top is 60 - 40 = 20 and the text begins at 80.
    const qreal top = height() / 2.0 - (48 + 12 + textH) / 2.0;
    paintChatListIcon(p, QRectF(width() / 2.0 - 24, top, 48, 48), m_icon, AppColors::white(0.2));
    p.setFont(font);
    p.setPen(AppColors::textHint);
    p.drawText(QRectF(0, top + 60, width(), textH), Qt::AlignHCenter | Qt::AlignTop, m_text);
}
