/*
 * Splits a text into plain runs and mentions, and shows it in a widget that measures, paints and
 * hit-tests through one shared QTextLayout. A new content makes rebuild() renew runs and formats
 * and void the cached lines; layoutAt() lays them out again when the width differs from the last
 * one. A size query may ask for another width than the widget has, so painting and hit tests call
 * layoutAt(width()) before they use the lines. A press and a release on the same handle start
 * openMention(), which looks the user up and pushes the profile route.
 */
#include "features/community/rich_post_text.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "core/utils/haptics.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_ops_provider.h"
#include "features/community/community_post.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLine>

#include <cmath>

const QRegularExpression& mentionHandleChars()
{
    static const QRegularExpression chars(QStringLiteral("[A-Za-z0-9_]"));
    return chars;
}

// The look-behind keeps addresses plain: in "anna@mail" the "@" follows a letter. Group 1 leaves
// out the "@", one character plus up to 28 plus one more make the length, so "@a" is no mention,
// and a longer name matches with its first 30 characters.
const QRegularExpression& mentionPattern()
{
    // A username may hold dots ("marco.trainer"), never at its end: "@anna." ends a sentence.
    static const QRegularExpression pattern(
        QStringLiteral("(?<![A-Za-z0-9_@])@([A-Za-z0-9_][A-Za-z0-9_.]{0,28}[A-Za-z0-9_])"));
    return pattern;
}

QList<RichTextRun> richTextRuns(const QString& text)
{
    QList<RichTextRun> runs;
    if (text.isEmpty())
        return runs;
    int at = 0;
    // Texts without "@" skip the regular expression and become one plain run below.
    if (text.contains(QLatin1Char('@'))) {
        QRegularExpressionMatchIterator it = mentionPattern().globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // The runs cover the text without gap or overlap, with at as the end of the last one.
            // "Ciao @anna!" gives plain 0 to 5, the mention 5 to 10 with handle "anna", and plain
            // 10 to 11. No plain run is added between mentions that touch or before one at the
            // start.
            if (m.capturedStart() > at)
                runs.append({at, int(m.capturedStart() - at), {}});
            runs.append({int(m.capturedStart()), int(m.capturedLength()), m.captured(1)});
            at = int(m.capturedEnd());
        }
    }
    if (at < text.size())
        runs.append({at, int(text.size() - at), {}});
    return runs;
}

RichPostText::RichPostText(ProviderContainer& ref, QString content, QFont font, QColor colour,
                           std::optional<int> maxLines, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_font(std::move(font))
    , m_colour(std::move(colour))
    , m_maxLines(maxLines)
{
    setObjectName(QStringLiteral("richPostText"));
    // Without tracking, move events come only while a button is held, and the hand cursor would
    // not appear on hovering.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_content = std::move(content);
    rebuild();
}

void RichPostText::setContent(const QString& content)
{
    if (content == m_content)
        return;
    m_content = content;
    rebuild();
}

void RichPostText::rebuild()
{
    m_runs = richTextRuns(m_content);
    m_layout.setText(m_content);
    m_layout.setFont(m_font);
    QTextOption option;
    // Breaks inside a word only if the word does not fit on a line of its own, such as a long
    // link.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const RichTextRun& r : m_runs) {
        if (!r.isMention())
            continue;
        QTextLayout::FormatRange f;
        f.start = r.start;
        f.length = r.length;
        f.format.setForeground(AppColors::primary);
        f.format.setFontWeight(600);
        formats.append(f);
    }
    m_layout.setFormats(formats);
    // layoutAt() raises widths to at least 1, so -1 matches none and the next call is sure to lay
    // out the new text.
    m_laidWidth = -1;
    updateGeometry();
    update();
}

QStringList RichPostText::mentions() const
{
    QStringList out;
    for (const RichTextRun& r : m_runs)
        if (r.isMention())
            out << r.handle;
    return out;
}

int RichPostText::layoutAt(int width) const
{
    width = qMax(1, width);
    if (width == m_laidWidth)
        return m_laidHeight;
    m_layout.beginLayout();
    qreal y = 0;
    int lines = 0;
    for (;;) {
        // Stops before creating the line beyond the limit, so clipped text has no line, adds no
        // height and cannot be hit.
        if (m_maxLines && lines >= *m_maxLines)
            break;
        QTextLine line = m_layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
    }
    m_layout.endLayout();
    m_laidWidth = width;
    m_lines = lines;
    // Rounded up so that the last line keeps its full height: 40.2 becomes 41.
    m_laidHeight = int(std::ceil(y));
    return m_laidHeight;
}

int RichPostText::heightForWidth(int width) const
{
    return layoutAt(width);
}

QSize RichPostText::sizeHint() const
{
    const int w = width() > 0 ? width() : 320;
    return {w, layoutAt(w)};
}

QSize RichPostText::minimumSizeHint() const
{
    return {0, QFontMetrics(m_font).height()};
}

void RichPostText::resizeEvent(QResizeEvent*)
{
    layoutAt(width());
}

void RichPostText::paintEvent(QPaintEvent*)
{
    // The layout may still hold the lines of another width that heightForWidth() or sizeHint()
    // asked for.
    layoutAt(width());
    QPainter p(this);
    p.setPen(m_colour);
    p.setClipRect(rect());
    m_layout.draw(&p, QPointF(0, 0));
}

QString RichPostText::handleAt(const QPoint& pos) const
{
    layoutAt(width());
    for (int i = 0; i < m_lines; ++i) {
        const QTextLine line = m_layout.lineAt(i);
        if (pos.y() < line.y() || pos.y() >= line.y() + line.height())
            continue;
        // Keeps the empty space right of a line's text from counting as its last character, which
        // could be part of a mention.
        if (pos.x() > line.naturalTextWidth())
            return {};
        // CursorOnCharacter returns the character under the point, not the nearest gap between
        // two, so the right half of a handle's last letter still belongs to it.
        const int cursor = line.xToCursor(pos.x(), QTextLine::CursorOnCharacter);
        for (const RichTextRun& r : m_runs)
            if (r.isMention() && cursor >= r.start && cursor < r.start + r.length)
                return r.handle;
        return {};
    }
    return {};
}

QRect RichPostText::runRect(int runIndex) const
{
    layoutAt(width());
    if (runIndex < 0 || runIndex >= m_runs.size() || m_lines == 0)
        return {};
    const RichTextRun& r = m_runs.at(runIndex);
    const QTextLine line = m_layout.lineForTextPosition(r.start);
    // A run cut off by the line limit has no place on screen and gets an empty rectangle.
    if (!line.isValid() || line.lineNumber() >= m_lines)
        return {};
    // A mention that wraps is measured to the end of its first line: a run from 10 to 18 on a line
    // that ends at 14 gives 10 to 14.
    const int end = qMin(r.start + r.length, line.textStart() + line.textLength());
    const qreal x0 = line.cursorToX(r.start);
    const qreal x1 = line.cursorToX(end);
    return QRectF(x0, line.y(), x1 - x0, line.height()).toAlignedRect();
}

void RichPostText::mouseMoveEvent(QMouseEvent* e)
{
    setCursor(handleAt(e->position().toPoint()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QWidget::mouseMoveEvent(e);
}

void RichPostText::mousePressEvent(QMouseEvent* e)
{
    m_pressed = e->button() == Qt::LeftButton ? handleAt(e->position().toPoint()) : QString();
    // A press on plain text goes to the base class, which ignores it, so a parent widget can
    // handle the click.
    if (m_pressed.isEmpty())
        QWidget::mousePressEvent(e);
    else
        e->accept();
}

void RichPostText::mouseReleaseEvent(QMouseEvent* e)
{
    const QString pressed = m_pressed;
    m_pressed.clear();
    // The release must hit the same handle as the press; dragging off a mention, or onto one with
    // another name, opens nothing.
    if (pressed.isEmpty() || handleAt(e->position().toPoint()) != pressed) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    e->accept();
    fireAndForget(openMention(pressed), "[Community]");
}

QCoro::Task<> RichPostText::openMention(QString handle)
{
    Haptics::light();
    QPointer<RichPostText> self = this;
    // Both services are fetched before the await and kept in the coroutine's frame. The handle is
    // taken by value for the same reason: the caller's string is gone when the answer comes.
    std::shared_ptr<ClientCommunityOps> ops = m_ref.read(clientCommunityOpsProvider);
    std::shared_ptr<AppNavigator> nav = m_ref.read(appNavigatorProvider);
    std::optional<QJsonObject> user;
    bool failed = false;
    try {
        user = co_await ops->getUserByUsername(handle);
    } catch (...) {
        failed = true;
    }
    // After the await the widget may be gone, and the messages below need it as their context.
    if (!self)
        co_return;
    if (failed) {
        communitySnack(this, QStringLiteral("Errore di rete"), 2000);
        co_return;
    }
    // No user and a user without id end alike in "non trovato"; a thrown error was already
    // answered above as a network error.
    const QString id = user ? communitypost::text(*user, QStringLiteral("id")) : QString();
    if (id.isEmpty()) {
        communitySnack(this, QStringLiteral("@") + handle + QStringLiteral(" non trovato"), 2000);
        co_return;
    }
    nav->push(QStringLiteral("/user/") + id);
}
