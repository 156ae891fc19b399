/*
 * Measures, paints and handles input for a conversation's chat bubbles, in a scroll area anchored
 * at the bottom. ChatBubblePainter::layout turns a message and a width into rectangles relative to
 * its row, and paint and click both work from that same geometry. The view caches a layout and a
 * height per row, fills them when a row is needed, and drops or shifts them when the model reports
 * a change. m_offset, the pixels scrolled up from the newest message, holds the scroll state; the
 * scroll bar mirrors it upside down. Mouse presses become long presses, reply drags or clicks,
 * sent out as signals.
 */
#include "features/chat/chat_message_view.h"

#include "core/theme/theme.h"
#include "features/chat/chat_conversation.h"
#include "features/chat/chat_message_model.h"
#include "features/chat/chat_video_cover.h"
#include "kit/net_image.h"
#include "kit/net_image_loader.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QTextOption>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBubblePadH = 16;     // the list's side padding
constexpr int kBubbleListPadV = 12;
// Height a quoted message adds to a bubble: an 8 px gap above and a 44 px box.
constexpr int kBubbleReplyH = 52;
constexpr int kBubbleChipH = 22;

QFont bubbleFont(int px, int weight = QFont::Normal, bool italic = false)
{
    QFont f;
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    return f;
}

const QFont& bubbleTextFont()
{
    static const QFont f = bubbleFont(14);
    return f;
}
const QFont& bubbleSmallFont()
{
    static const QFont f = bubbleFont(10);
    return f;
}

// Corners 18, and 4 at the bottom on the sender's side.
QPainterPath bubblePath(const QRectF& r, bool mine, qreal big = 18, qreal small = 4)
{
    const qreal bl = mine ? big : small;
    const qreal br = mine ? small : big;
    QPainterPath p;
    p.moveTo(r.left() + big, r.top());
    p.lineTo(r.right() - big, r.top());
    p.quadTo(r.topRight(), QPointF(r.right(), r.top() + big));
    p.lineTo(r.right(), r.bottom() - br);
    p.quadTo(r.bottomRight(), QPointF(r.right() - br, r.bottom()));
    p.lineTo(r.left() + bl, r.bottom());
    p.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - bl));
    p.lineTo(r.left(), r.top() + big);
    p.quadTo(r.topLeft(), QPointF(r.left() + big, r.top()));
    p.closeSubpath();
    return p;
}

QString bubbleMediaType(const QJsonObject& m)
{
    const QJsonValue v = m.value(QLatin1String("media_type"));
    return v.isString() ? v.toString() : QString();
}

QString bubbleTimeText(const QJsonObject& m)
{
    return chatmsg::formatTime(m);
}

// Width of the time row: the time, and on own messages 3 px and the 14 px mark.
int bubbleTimeWidth(const QJsonObject& m, bool mine)
{
    const QFontMetrics fm(bubbleSmallFont());
    int w = fm.horizontalAdvance(bubbleTimeText(m));
    if (mine)
        w += 3 + 14;
    // The same string is drawn in paintBubbleTime; the two have to match, along with the 3 and 14
    // px, or the row overruns its box.
    if (chatmsg::flag(m, "_failed"))
        w += fm.horizontalAdvance(QStringLiteral("Non inviato · Riprova  "));
    return w;
}

void paintBubbleTime(QPainter& p, const QJsonObject& m, bool mine, const QRect& r)
{
    const QColor muted = mine ? AppColors::white(0.5) : AppColors::textHint;
    p.setFont(bubbleSmallFont());
    const QFontMetrics fm(bubbleSmallFont());
    // Drawn from the right edge leftwards, x moving past each piece. QRect::right() is the last
    // pixel inside, hence the + 1.
    int x = r.right() + 1;
    if (mine) {
        x -= 14;
        const QRectF mark(x, r.top(), 14, 14);
        QString glyph = QStringLiteral("\u2713");
        QColor c = muted;
        // A queued message shows its own sign even if is_read is set, as this test comes first.
        if (chatmsg::flag(m, "_queued")) {
            glyph = QStringLiteral("\u25F7");
            c = AppColors::white(0.6);
        } else if (chatmsg::flag(m, "is_read")) {
            glyph = QStringLiteral("\u2713\u2713");
            c = AppColors::success;
        }
        p.setPen(c);
        p.drawText(mark, Qt::AlignCenter, glyph);
        x -= 3;
    }
    const QString t = bubbleTimeText(m);
    const int tw = fm.horizontalAdvance(t);
    p.setPen(muted);
    p.drawText(QRect(x - tw, r.top(), tw, 14), Qt::AlignRight | Qt::AlignVCenter, t);
    x -= tw;
    if (chatmsg::flag(m, "_failed")) {
        const QString f = QStringLiteral("Non inviato · Riprova  ");
        const int fw = fm.horizontalAdvance(f);
        p.setPen(AppColors::error);
        p.drawText(QRect(x - fw, r.top(), fw, 14), Qt::AlignRight | Qt::AlignVCenter, f);
    }
}

QString bubbleReplyPreview(const QJsonObject& quoted)
{
    const QString content = chatmsg::textOf(quoted, "content");
    return content.isEmpty() ? QStringLiteral("[allegato]") : content;
}

} // namespace

// ---- Layout and painting of one bubble

ChatBubbleLayout ChatBubblePainter::layout(const QJsonObject& m, int width) const
{
    // The finished rectangles are in row coordinates: y 0 is the row's top and x 0 the viewport's
    // left edge. The body is first set relative to the bubble's content and moved once the
    // bubble's place is known.
    ChatBubbleLayout l;
    l.mine = m_conv->isMine(m);
    // A bubble takes at most 78% of the width, but may go up to 80 px in a narrow view: 400 gives
    // 312.
    const int maxW = std::max(80, int(width * 0.78));
    const int inner = width - 2 * kBubblePadH;
    auto place = [&](int w, int h) {
        w = std::min(w, maxW);
        const int x = l.mine ? kBubblePadH + inner - w : kBubblePadH;
        l.bubble = QRect(x, 0, w, h);
    };
    if (chatmsg::isDeleted(m)) {
        l.kind = ChatBubbleLayout::Kind::deleted;
        const QFontMetrics fm(bubbleFont(13, QFont::Normal, true));
        // Padding, the 14 px sign, a 6 px gap, the text and padding again; paint uses the same
        // numbers.
        place(12 + 14 + 6 + fm.horizontalAdvance(QStringLiteral("Messaggio eliminato")) + 12, 38);
        // The row keeps 6 px free below the bubble. Returning here leaves the time, quote and
        // chips empty, so a deleted message has no chip to click.
        l.height = 38 + 6;
        return l;
    }
    const QString type = bubbleMediaType(m);
    const QString url = chatmsg::resolveUrl(chatmsg::textOf(m, "file_url"));
    const bool hasReply = m.value(QLatin1String("reply_to")).isObject();
    int replyH = hasReply ? kBubbleReplyH : 0;
    int bodyW = 0;
    int bodyH = 0;
    if (type == QLatin1String("image") && !url.isEmpty()) {
        l.kind = ChatBubbleLayout::Kind::image;
        // Size used while the picture is not cached; the row is measured again once it loads.
        QSize s(200, 150);
        const QImage cached = ImageLoader::shared()->cached(url);
        // Fitted into 240 by 320 with its proportions kept: 1200 by 800 becomes 240 by 160, and a
        // smaller picture is enlarged.
        if (!cached.isNull())
            s = cached.size().scaled(240, 320, Qt::KeepAspectRatio);
        bodyW = std::max(s.width(), bubbleTimeWidth(m, l.mine) + 20);
        bodyH = s.height() + 4 + 14 + 6;
        l.body = QRect(0, 0, s.width(), s.height());
    } else if (type == QLatin1String("video") && !url.isEmpty()) {
        l.kind = ChatBubbleLayout::Kind::video;
        bodyW = 220 + 16;
        bodyH = 8 + 160 + 4 + 14 + 8;
        l.body = QRect(8, 8, 220, 160);
    } else if (type == QLatin1String("voice")) {
        // A voice message keeps this kind without a file_url too; click then does not ask for
        // playback.
        l.kind = ChatBubbleLayout::Kind::voice;
        bodyW = std::max(240, bubbleTimeWidth(m, l.mine) + 80);
        bodyH = 10 + 36 + 10;
        l.body = QRect(12, 10, bodyW - 24, 36);
    } else {
        const QFontMetrics fm(bubbleTextFont());
        // Laid out once here and drawn from that layout: painting shapes nothing again.
        // A text layout takes the words as they are (never as markup).
        QString text = chatmsg::textOf(m, "content");
        // QTextLayout breaks lines at a line separator, not at a newline character.
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        auto words = std::make_shared<QTextLayout>(text, bubbleTextFont());
        QTextOption wrap;
        // Lets a long word, such as a link, break inside itself instead of running out of the
        // bubble.
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        words->setTextOption(wrap);
        words->setCacheEnabled(true);
        qreal lineY = 0;
        qreal natural = 0;
        words->beginLayout();
        // createLine returns an invalid line once the text is used up. Each line gets the widest
        // allowed width, and natural keeps the longest real one, so a short message gets a narrow
        // bubble.
        for (QTextLine line = words->createLine(); line.isValid(); line = words->createLine()) {
            line.setLineWidth(maxW - 24);
            line.setPosition(QPointF(0, lineY));
            lineY += line.height();
            natural = std::max(natural, line.naturalTextWidth());
        }
        words->endLayout();
        l.text = std::move(words);
        const QRect tr(0, 0, int(std::ceil(natural)), int(std::ceil(lineY)));
        bodyW = std::max(tr.width(), bubbleTimeWidth(m, l.mine)) + 24;
        bodyH = 8 + std::max(tr.height(), fm.height()) + 3 + 14 + 8;
        l.body = QRect(12, 8, std::min(bodyW, maxW) - 24, std::max(tr.height(), fm.height()));
    }
    // A quote widens a short message to 220 px, or to maxW if that is less.
    int w = std::max(bodyW, hasReply ? std::min(maxW, 220) : 0);
    place(w, replyH + bodyH);
    const QRect b = l.bubble;
    if (hasReply)
        l.reply = QRect(b.left() + 8, b.top() + 8, b.width() - 16, kBubbleReplyH - 8);
    l.body.translate(b.left(), b.top() + replyH);
    // The bubble may be wider than the text needed, because of a quote, so the width is taken from
    // it again.
    if (l.kind == ChatBubbleLayout::Kind::text)
        l.body.setWidth(b.width() - 24);
    const int timeW = bubbleTimeWidth(m, l.mine);
    l.time = QRect(b.right() - 10 - timeW, b.bottom() - 6 - 14 + 1, timeW, 14);
    // A voice bubble has no separate time row: the time sits at the bottom of the body, level with
    // the label.
    if (l.kind == ChatBubbleLayout::Kind::voice)
        l.time = QRect(b.right() - 12 - timeW, l.body.bottom() - 13, timeW, 14);
    // Reaction chips under the bubble, wrapping, aligned to the sender's side.
    const QJsonArray reactions = m.value(QLatin1String("reactions")).toArray();
    int y = b.bottom() + 1 + 2;
    int rows = 0;
    if (!reactions.isEmpty()) {
        const QFontMetrics fm(bubbleFont(13));
        const QFontMetrics cm(bubbleFont(11, QFont::DemiBold));
        int lineW = 0;
        QList<QRect> line;
        // Chips are collected from x 0 and shifted when the line is full, because the right-hand
        // alignment of own messages needs the line's whole width.
        auto flush = [&] {
            const int shift = l.mine ? (kBubblePadH + inner - 6) - lineW : kBubblePadH + 6;
            for (QRect r : line)
                l.chips << r.translated(shift, 0);
            line.clear();
            lineW = 0;
        };
        for (const QJsonValue& v : reactions) {
            // paint and click skip the same entries, so the index of a chip means the same
            // reaction in the three places.
            if (!v.isObject())
                continue;
            const QJsonObject e = v.toObject();
            const int count = int(std::trunc(e.value(QLatin1String("count")).toDouble()));
            QString label = e.value(QLatin1String("emoji")).toString();
            int cw = 16 + fm.horizontalAdvance(label);
            if (count > 1) {
                label += QStringLiteral(" ") + QString::number(count);
                cw += 4 + cm.horizontalAdvance(QString::number(count));
            }
            // The lineW > 0 test puts a chip wider than the line on a line of its own rather than
            // leaving an empty one before it.
            if (lineW > 0 && lineW + 4 + cw > inner - 6) {
                flush();
                y += kBubbleChipH + 4;
            }
            if (line.isEmpty())
                ++rows;
            line << QRect(lineW + (lineW > 0 ? 4 : 0), y, cw, kBubbleChipH);
            lineW += (lineW > 0 ? 4 : 0) + cw;
            l.chipTexts << label;
        }
        flush();
    }
    // One row of chips adds 2 + 26 - 4 + 6 = 30: the gap, the chip and the space below. Two add
    // 56, with 4 px between them.
    l.height = b.height() + (rows > 0 ? 2 + rows * (kBubbleChipH + 4) - 4 + 6 : 6);
    return l;
}

bool ChatBubblePainter::voiceFailed(const QJsonObject& m) const
{
    // An empty address is ruled out first, or a message without a file would match an empty
    // voiceFailedUrl().
    const QString url = chatmsg::resolveUrl(chatmsg::textOf(m, "file_url"));
    return !url.isEmpty() && m_conv->voiceFailedUrl() == url;
}

QString ChatBubblePainter::voiceLabel(const QJsonObject& m) const
{
    const QString url = chatmsg::resolveUrl(chatmsg::textOf(m, "file_url"));
    // Failure wins over position, and position over the stored length. The position is cut to
    // whole seconds: 61500 ms shows 1:01.
    if (voiceFailed(m))
        return QStringLiteral("Impossibile riprodurre");
    if (!url.isEmpty() && m_conv->playingUrl() == url)
        return chatmsg::formatDuration(double(m_conv->voicePositionMs() / 1000));
    return m.value(QLatin1String("duration")).isDouble()
               ? chatmsg::formatDuration(m.value(QLatin1String("duration")))
               : QStringLiteral("0:00");
}

void ChatBubblePainter::paint(QPainter& p, const QJsonObject& m, const ChatBubbleLayout& l,
                              const QPoint& origin, QObject* imageContext) const
{
    p.save();
    p.translate(origin);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor textColor = l.mine ? QColor(Qt::white) : AppColors::text;
    const QColor muted = l.mine ? AppColors::white(0.5) : AppColors::textHint;
    if (l.kind == ChatBubbleLayout::Kind::deleted) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::white(0.04));
        p.drawRoundedRect(l.bubble, 18, 18);
        p.setPen(AppColors::textHint);
        p.setFont(bubbleFont(13, QFont::Normal, true));
        const QRect r = l.bubble.adjusted(12, 10, -12, -10);
        p.drawText(QRect(r.left(), r.top(), 14, r.height()), Qt::AlignCenter, QStringLiteral("\u2298"));
        p.drawText(r.adjusted(20, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("Messaggio eliminato"));
        p.restore();
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(l.mine ? AppColors::white(0.15) : AppColors::white(0.06));
    const QPainterPath shape = bubblePath(l.bubble, l.mine);
    p.drawPath(shape);
    if (!l.reply.isEmpty()) {
        const QJsonObject q = m.value(QLatin1String("reply_to")).toObject();
        p.setBrush(AppColors::white(0.06));
        p.drawRoundedRect(l.reply, 8, 8);
        p.setBrush(AppColors::primary);
        p.drawRect(QRect(l.reply.left(), l.reply.top() + 2, 3, l.reply.height() - 4));
        const bool quotedMine = m_conv->isMine(q);
        p.setPen(AppColors::primary);
        p.setFont(bubbleFont(11, QFont::Bold));
        const QRect tr = l.reply.adjusted(11, 6, -6, -6);
        p.drawText(QRect(tr.left(), tr.top(), tr.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
                   quotedMine ? QStringLiteral("Tu") : m_conv->otherName());
        p.setPen(AppColors::white(0.9));
        p.setFont(bubbleFont(12));
        const QFontMetrics fm(bubbleFont(12));
        p.drawText(QRect(tr.left(), tr.top() + 16, tr.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(bubbleReplyPreview(q), Qt::ElideRight, tr.width()));
    }
    const QString url = chatmsg::resolveUrl(chatmsg::textOf(m, "file_url"));
    switch (l.kind) {
    case ChatBubbleLayout::Kind::image: {
        // The clip would also cut what is drawn later, such as the chips under the bubble, so it
        // ends with this save and restore.
        p.save();
        p.setClipPath(shape);
        const QImage img = ImageLoader::shared()->cached(url);
        if (!img.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(l.body, img);
        } else {
            p.setBrush(AppColors::white(0.05));
            p.setPen(Qt::NoPen);
            p.drawRect(l.body);
            p.setPen(AppColors::white(0.4));
            p.drawText(l.body, Qt::AlignCenter, QStringLiteral("\u25CC"));
            // Without a context no load is started. paintEvent passes the viewport, whose parent
            // is the view, so the callback can reach it; a plain repaint would keep the old
            // height.
            if (imageContext)
                ImageLoader::shared()->load(url, {}, imageContext, [imageContext](const auto&) {
                    // The tile takes the picture's own proportions: measured again.
                    if (auto* w = qobject_cast<QWidget*>(imageContext))
                        if (auto* view = qobject_cast<ChatMessageView*>(w->parentWidget()))
                            view->invalidate();
                });
        }
        p.restore();
        break;
    }
    case ChatBubbleLayout::Kind::video: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(Qt::black));
        p.drawRoundedRect(l.body, 12, 12);
        const QImage img = chatVideoCover(url, imageContext);
        if (!img.isNull()) {
            QPainterPath clip;
            clip.addRoundedRect(l.body, 12, 12);
            p.save();
            p.setClipPath(clip);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(fittedImageRect(QSizeF(img.size()), QRectF(l.body), ImageFit::cover), img);
            p.fillRect(l.body, AppColors::black(0.2));
            p.restore();
        }
        // Over a cover, or on the black box while it loads or when there is none.
        p.setPen(img.isNull() ? AppColors::white(0.9) : AppColors::white(0.95));
        p.setFont(bubbleFont(52));
        p.drawText(l.body, Qt::AlignCenter, QStringLiteral("\u25B6"));
        const QJsonValue d = m.value(QLatin1String("duration"));
        if (d.isDouble()) {
            const QString t = chatmsg::formatDuration(d);
            p.setFont(bubbleSmallFont());
            const int tw = QFontMetrics(bubbleSmallFont()).horizontalAdvance(t) + 12;
            const QRect badge(l.body.right() - 8 - tw, l.body.bottom() - 6 - 16, tw, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::black(0.6));
            p.drawRoundedRect(badge, 4, 4);
            p.setPen(Qt::white);
            p.drawText(badge, Qt::AlignCenter, t);
        }
        break;
    }
    case ChatBubbleLayout::Kind::voice: {
        // A clip that is current but not playing keeps its progress and shows the play sign.
        const bool current = !url.isEmpty() && m_conv->playingUrl() == url;
        const bool playing = current && m_conv->isVoicePlaying();
        // In milliseconds. The player's length is used once it is at least 1, else the message's
        // whole seconds times 1000; 0 means unknown.
        qint64 total = 0;
        if (current && m_conv->voiceDurationMs() >= 1)
            total = m_conv->voiceDurationMs();
        else if (m.value(QLatin1String("duration")).isDouble())
            total = qint64(std::trunc(m.value(QLatin1String("duration")).toDouble())) * 1000;
        // The total >= 1 test avoids a division by zero, and the clamp keeps the fill inside the
        // bar if the position passes the total. 1500 of 6000 ms fills a quarter.
        const double progress =
            current && total >= 1
                ? std::clamp(double(m_conv->voicePositionMs()) / double(total), 0.0, 1.0)
                : 0.0;
        const QRect button(l.body.left(), l.body.top() + 2, 32, 32);
        p.setPen(Qt::NoPen);
        p.setBrush(l.mine ? AppColors::black(0.15) : AppColors::white(0.15));
        p.drawEllipse(button);
        p.setPen(textColor);
        p.setFont(bubbleFont(14));
        p.drawText(button, Qt::AlignCenter, playing ? QStringLiteral("\u275A\u275A") : QStringLiteral("\u25B6"));
        const QRect bar(button.right() + 9, l.body.top() + 10, l.body.right() - button.right() - 9, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(l.mine ? AppColors::black(0.2) : AppColors::white(0.2));
        p.drawRoundedRect(bar, 2, 2);
        p.setBrush(textColor);
        p.drawRoundedRect(QRect(bar.left(), bar.top(), int(bar.width() * progress), 3), 2, 2);
        const bool failed = voiceFailed(m);
        p.setPen(failed ? (l.mine ? textColor : AppColors::error) : muted);
        p.setFont(bubbleSmallFont());
        // The label shares its line with the time and is cut 6 px before it.
        const QRect labelBox(bar.left(), l.time.top(), l.time.left() - 6 - bar.left(), 14);
        p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(bubbleSmallFont())
                       .elidedText(voiceLabel(m), Qt::ElideRight, labelBox.width()));
        break;
    }
    default: {
        p.setPen(textColor);
        p.setFont(bubbleTextFont());
        // The lines were placed from (0, 0), so the body's corner is the drawing origin; their
        // colour comes from the pen set above.
        if (l.text)
            l.text->draw(&p, l.body.topLeft());
        break;
    }
    }
    paintBubbleTime(p, m, l.mine, l.time);
    // Reaction chips.
    const QJsonArray reactions = m.value(QLatin1String("reactions")).toArray();
    int chip = 0;
    for (const QJsonValue& v : reactions) {
        // chip advances for object entries only, as in layout, and stops at the number of chips
        // laid out.
        if (!v.isObject() || chip >= l.chips.size())
            continue;
        const QJsonObject e = v.toObject();
        const QRect r = l.chips.at(chip);
        const bool byMe = e.value(QLatin1String("by_me")).toBool(false);
        p.setBrush(AppColors::white(0.1));
        p.setPen(byMe ? QPen(AppColors::primary, 1.2) : QPen(AppColors::white(0.08), 0.5));
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.setFont(bubbleFont(13));
        p.setPen(AppColors::text);
        const QString emoji = e.value(QLatin1String("emoji")).toString();
        const int ew = QFontMetrics(bubbleFont(13)).horizontalAdvance(emoji);
        p.drawText(QRect(r.left() + 8, r.top(), ew, r.height()), Qt::AlignVCenter, emoji);
        const int count = int(std::trunc(e.value(QLatin1String("count")).toDouble()));
        if (count > 1) {
            p.setFont(bubbleFont(11, QFont::DemiBold));
            p.setPen(AppColors::textSecondary);
            p.drawText(QRect(r.left() + 8 + ew + 4, r.top(), r.width(), r.height()), Qt::AlignVCenter,
                       QString::number(count));
        }
        ++chip;
    }
    p.restore();
}

// ---- The list

ChatMessageView::ChatMessageView(ChatConversation* conversation, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_conv(conversation)
    , m_model(conversation->model())
    , m_painter(conversation)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An opaque viewport: a repaint does not reach the page behind it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(false);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(500);
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        if (m_pressRow < 0 || m_dragging)
            return;
        // Set for a deleted message too, so the release that follows is not taken as a click.
        m_longPressed = true;
        const QJsonObject msg = m_model->messageAtRow(m_pressRow);
        if (!chatmsg::isDeleted(msg))
            Q_EMIT longPressed(msg);
    });
    m_scroll.setDuration(200);
    m_scroll.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setOffset(v.toInt()); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { invalidate(); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        // New rows are measured when shown; the rows above keep their measures.
        const int count = last - first + 1;
        // Rows past the end of the caches have no entry yet; heightOf adds it when asked.
        if (first < int(m_heights.size())) {
            m_heights.insert(first, count, -1);
            m_layouts.insert(first, count, ChatBubbleLayout());
        }
        const bool shown = viewport()->isVisible() && m_width == viewport()->width();
        // The shortcut holds when one new message arrives while the view rests at the bottom,
        // measured at its present width and not animating. Otherwise the moved pixels would not
        // match the new positions.
        if (shown && first == 0 && count == 1 && m_offset == 0 && m_scroll.state() != QAbstractAnimation::Running) {
            // At the bottom: the rows on screen move up by the new row's height, their pixels
            // moved as they are; only the new row is painted.
            const int h = heightOf(0);
            updateScrollBar();
            viewport()->scroll(0, -h);
            viewport()->update(rowRect(0));
            return;
        }
        updateScrollBar();
        // Rows above a filled screen (older ones) change only the scroll bar.
        if (!(shown && m_paintedToTop && first > m_lastPaintedRow))
            viewport()->update();
    });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        // Backwards, so that a removal does not shift the indexes still to come.
        for (int i = last; i >= first; --i) {
            if (i < int(m_heights.size())) {
                if (m_heights.at(i) > 0)
                    m_measuredSum -= m_heights.at(i);
                m_heights.removeAt(i);
                m_layouts.removeAt(i);
            }
        }
        updateScrollBar();
        viewport()->update();
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& a, const QModelIndex& b) { invalidateRows(a.row(), b.row()); });
    connect(conversation, &ChatConversation::changed, viewport(), [this] { viewport()->update(); });
}

void ChatMessageView::invalidate()
{
    // Rows are measured again as they are needed; m_measuredSum has to be cleared with the heights
    // it adds up.
    m_heights.clear();
    m_layouts.clear();
    m_measuredSum = 0;
    updateScrollBar();
    viewport()->update();
}

void ChatMessageView::invalidateRows(int first, int last)
{
    // A height of -1 marks a row as not measured, and its old height leaves the sum. The old
    // layout stays until heightOf replaces it.
    for (int i = first; i <= last && i < int(m_heights.size()); ++i) {
        if (m_heights.at(i) > 0)
            m_measuredSum -= m_heights.at(i);
        m_heights[i] = -1;
    }
    updateScrollBar();
    viewport()->update();
}

const ChatBubbleLayout& ChatMessageView::cachedLayout(int row)
{
    // Called for its effect: it makes sure the entry exists and is current. The reference holds
    // until the caches next change.
    heightOf(row);
    return m_layouts.at(row);
}

// Measures a row on first need and keeps the result. A new viewport width drops the earlier
// measures, since the text wraps differently. The caches grow up to the row asked for, with -1 for
// rows skipped over; row has to exist in the model.
int ChatMessageView::heightOf(int row)
{
    const int w = viewport()->width();
    if (w != m_width) {
        m_width = w;
        m_heights.clear();
        m_layouts.clear();
        m_measuredSum = 0;
    }
    while (int(m_heights.size()) <= row) {
        m_heights.append(-1);
        m_layouts.append(ChatBubbleLayout());
    }
    if (m_heights.at(row) >= 0)
        return m_heights.at(row);
    m_layouts[row] = m_painter.layout(m_model->messageAtRow(row), w);
    const int h = m_layouts.at(row).height;
    m_heights[row] = h;
    m_measuredSum += h;
    return h;
}

ChatBubbleLayout ChatMessageView::layoutOf(int row)
{
    return m_painter.layout(m_model->messageAtRow(row), viewport()->width());
}

int ChatMessageView::estimatedTotal() const
{
    // Unmeasured rows count as the average of the measured ones, or 60 px with none. With 100
    // rows, 10 of them 800 px in sum, the total is 800 + 90 * 80 + 24 = 8024.
    const int n = m_model->rowCount();
    const int known = int(std::count_if(m_heights.cbegin(), m_heights.cend(), [](int h) { return h >= 0; }));
    const qint64 avg = known > 0 ? m_measuredSum / known : 60;
    return int(std::min<qint64>(m_measuredSum + (n - known) * avg + 2 * kBubbleListPadV,
                                std::numeric_limits<int>::max() / 2));
}

void ChatMessageView::updateScrollBar()
{
    const int max = std::max(0, estimatedTotal() - viewport()->height());
    // Setting the range or value can call scrollContentsBy; the flag stops that from feeding an
    // estimate back into m_offset.
    m_syncingBar = true;
    verticalScrollBar()->setRange(0, max);
    verticalScrollBar()->setPageStep(viewport()->height());
    // The bar is at its maximum at the newest message: with max 1000 an offset of 200 gives 800.
    verticalScrollBar()->setValue(max - std::min(m_offset, max));
    m_syncingBar = false;
}

void ChatMessageView::setOffset(int offset)
{
    // Clamps the offset to real heights rather than the estimate. Rows are measured until they
    // cover the offset plus one screen; if they run out first, the top is known. With 900 px in
    // total and a 600 px viewport the limit is 300, so asking for 500 gives 300.
    const int n = m_model->rowCount();
    // Measure far enough to know where the top is.
    int sum = 2 * kBubbleListPadV;
    int row = 0;
    while (row < n && sum < offset + viewport()->height())
        sum += heightOf(row++);
    const int max = row >= n ? std::max(0, sum - viewport()->height()) : offset;
    m_offset = std::clamp(offset, 0, max);
    updateScrollBar();
    viewport()->update();
}

void ChatMessageView::scrollToBottom(bool animated)
{
    if (m_offset <= 0)
        return;
    if (!animated) {
        m_scroll.stop();
        setOffset(0);
        return;
    }
    m_scroll.stop();
    m_scroll.setStartValue(m_offset);
    m_scroll.setEndValue(0);
    m_scroll.start();
}

void ChatMessageView::scrollContentsBy(int, int)
{
    // Moves made by updateScrollBar are ignored. For the user's own, the offset is read back from
    // the bar, the reverse of the value set there.
    if (m_syncingBar)
        return;
    const QScrollBar* bar = verticalScrollBar();
    setOffset(bar->maximum() - bar->value());
}

void ChatMessageView::wheelEvent(QWheelEvent* e)
{
    // Turning the wheel up goes to older messages; a usual notch of 120 moves 60 px.
    setOffset(m_offset + e->angleDelta().y() / 2);
    e->accept();
}

void ChatMessageView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    invalidate();
}

QRect ChatMessageView::rowRect(int row)
{
    const int n = m_model->rowCount();
    if (row < 0 || row >= n)
        return {};
    // Works upwards from the newest row's lower edge, so the rows before this one get measured
    // too. With height 600, offset 0 and heights 44 and 60, row 1 runs from 484 to 544.
    int bottom = viewport()->height() - kBubbleListPadV + m_offset;
    for (int r = 0; r <= row; ++r) {
        const int h = heightOf(r);
        if (r == row)
            return QRect(0, bottom - h, viewport()->width(), h);
        bottom -= h;
    }
    return {};
}

QRect ChatMessageView::bubbleRect(int row)
{
    const QRect r = rowRect(row);
    return r.isEmpty() ? QRect() : layoutOf(row).bubble.translated(r.topLeft());
}

int ChatMessageView::rowAt(const QPoint& pos)
{
    const int n = m_model->rowCount();
    // Stops at the viewport's top edge, so rows beyond it are not measured. The padding gives -1,
    // while the free space beside a bubble belongs to its row.
    int bottom = viewport()->height() - kBubbleListPadV + m_offset;
    for (int r = 0; r < n && bottom > 0; ++r) {
        const int h = heightOf(r);
        if (pos.y() >= bottom - h && pos.y() < bottom)
            return r;
        bottom -= h;
    }
    return -1;
}

void ChatMessageView::paintEvent(QPaintEvent* e)
{
    QPainter p(viewport());
    // The viewport is marked opaque, so Qt does not clear it: the background has to be painted
    // here.
    p.fillRect(e->rect(), AppColors::background);
    const int n = m_model->rowCount();
    const int vh = viewport()->height();
    int bottom = vh - kBubbleListPadV + m_offset;
    const QRect dirty = e->rect();
    int r = 0;
    for (; r < n && bottom > 0; ++r) {
        const int h = heightOf(r);
        const int top = bottom - h;
        // Rows scrolled out below are still measured, as their heights place the ones above.
        if (top < vh && top < dirty.bottom() + 1 && bottom > dirty.top()) {
            const QJsonObject msg = m_model->messageAtRow(r);
            const ChatBubbleLayout& l = cachedLayout(r);
            int shift = 0;
            if (r == m_pressRow && m_dragging)
                shift = l.mine ? -m_dragOffset : m_dragOffset;
            if (shift != 0 && m_dragOffset > 6) {
                // The arrow reaches full strength at 60 px, the distance from which a release asks
                // for a reply. Opacity goes back to 1 before the bubble is drawn.
                p.setOpacity(std::clamp(m_dragOffset / 60.0, 0.0, 1.0));
                p.setPen(AppColors::primary);
                p.setFont(bubbleFont(18));
                const int x = l.mine ? viewport()->width() - 8 - 22 : 8;
                p.drawText(QRect(x, top, 22, h - 6), Qt::AlignCenter, QStringLiteral("\u21A9"));
                p.setOpacity(1.0);
            }
            m_painter.paint(p, msg, l, QPoint(shift, top), viewport());
        }
        bottom = top;
    }
    // Remembered for the insert handler, which skips the repaint when older rows land above a
    // screen already filled to its top.
    m_lastPaintedRow = r - 1;
    m_paintedToTop = bottom <= 0;
}

void ChatMessageView::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    m_pressRow = rowAt(pos);
    m_pressPos = pos;
    m_dragging = false;
    m_longPressed = false;
    m_dragOffset = 0;
    if (m_pressRow < 0)
        return;
    if (e->button() == Qt::RightButton) {
        // The desktop's long press.
        const QJsonObject msg = m_model->messageAtRow(m_pressRow);
        // Keeps the release from counting as a click as well.
        m_longPressed = true;
        if (!chatmsg::isDeleted(msg))
            Q_EMIT longPressed(msg);
        return;
    }
    m_longPress.start();
}

void ChatMessageView::mouseMoveEvent(QMouseEvent* e)
{
    if (m_pressRow < 0 || m_longPressed)
        return;
    const QPoint d = e->position().toPoint() - m_pressPos;
    // More than 4 px and mainly sideways before it is a drag, so a shaky click stays a click. Once
    // dragging, the direction is not tested again.
    if (!m_dragging && std::abs(d.x()) > 4 && std::abs(d.x()) > std::abs(d.y())) {
        const QJsonObject msg = m_model->messageAtRow(m_pressRow);
        if (chatmsg::isDeleted(msg))
            return;
        m_dragging = true;
        m_longPress.stop();
    }
    if (m_dragging) {
        const bool mine = m_conv->isMine(m_model->messageAtRow(m_pressRow));
        // Distance towards the middle of the view; movement the other way counts as 0, and 90 is
        // the limit.
        m_dragOffset = std::clamp(mine ? -d.x() : d.x(), 0, 90);
        viewport()->update();
    }
}

void ChatMessageView::mouseReleaseEvent(QMouseEvent* e)
{
    m_longPress.stop();
    const int row = m_pressRow;
    if (row < 0 || m_longPressed) {
        m_pressRow = -1;
        return;
    }
    if (m_dragging) {
        // Read before the reset below, which clears the drag before the signal goes out.
        const bool reply = m_dragOffset >= 60;
        m_dragging = false;
        m_dragOffset = 0;
        m_pressRow = -1;
        viewport()->update();
        if (reply)
            Q_EMIT replyRequested(m_model->messageAtRow(row));
        return;
    }
    m_pressRow = -1;
    const QRect r = rowRect(row);
    click(row, e->position().toPoint() - r.topLeft());
}

void ChatMessageView::click(int row, const QPoint& inRow)
{
    const QJsonObject msg = m_model->messageAtRow(row);
    const ChatBubbleLayout l = layoutOf(row);
    // Chips lie outside the bubble, so they are tested before the bubble check ends the search.
    const QJsonArray reactions = msg.value(QLatin1String("reactions")).toArray();
    int chip = 0;
    for (const QJsonValue& v : reactions) {
        if (!v.isObject())
            continue;
        if (chip < l.chips.size() && l.chips.at(chip).contains(inRow)) {
            Q_EMIT chipClicked(msg, v.toObject().value(QLatin1String("emoji")).toString());
            return;
        }
        ++chip;
    }
    if (!l.bubble.contains(inRow))
        return;
    // Comes before the media kinds: a failed message is retried wherever its bubble is clicked, a
    // picture included.
    if (chatmsg::flag(msg, "_failed")) {
        Q_EMIT retryClicked(chatmsg::idOf(msg));
        return;
    }
    const QString url = chatmsg::resolveUrl(chatmsg::textOf(msg, "file_url"));
    // layout gives the image and video kinds only to messages with an address, so it is voice that
    // has to test for one. Those two react on the picture itself, not on the time row.
    if (l.kind == ChatBubbleLayout::Kind::voice && !url.isEmpty())
        Q_EMIT voiceClicked(url);
    else if (l.kind == ChatBubbleLayout::Kind::image && l.body.contains(inRow))
        Q_EMIT imageClicked(url);
    else if (l.kind == ChatBubbleLayout::Kind::video && l.body.contains(inRow))
        Q_EMIT videoClicked(url);
}
