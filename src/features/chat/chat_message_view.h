#pragma once

#include <QAbstractScrollArea>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QTextLayout>

#include <memory>
#include <QTimer>
#include <QVariantAnimation>

class ChatConversation;
class ChatMessageModel;
class QPainter;

// Where the parts of one message's row sit, relative to the row's top-left corner.
struct ChatBubbleLayout {
    enum class Kind { text, image, video, voice, deleted };
    Kind kind = Kind::text;
    bool mine = false;
    int height = 0;
    QRect bubble;
    QRect reply;
    QRect body;     // the text, or the media tile
    std::shared_ptr<QTextLayout> text; // a text message's words, laid out to the body's width
    QRect time;     // the time row
    QList<QRect> chips;
    QStringList chipTexts;
};

// Lays out and paints one message as a bubble (text, photo, video or voice, its reply
// snippet, time, delivery mark and reaction chips, or the deletion tombstone).
class ChatBubblePainter {
public:
    explicit ChatBubblePainter(const ChatConversation* conversation) : m_conv(conversation) {}
    ChatBubbleLayout layout(const QJsonObject& message, int width) const;
    void paint(QPainter& p, const QJsonObject& message, const ChatBubbleLayout& l,
               const QPoint& origin, QObject* imageContext) const;
    // The text under a voice tile's bar: its time, or that it cannot be played.
    QString voiceLabel(const QJsonObject& message) const;
    bool voiceFailed(const QJsonObject& message) const;

private:
    const ChatConversation* m_conv;
};

// The message list: rows newest first, painted from the bottom up, so that offset 0 shows the
// newest message and only the rows on screen are ever measured.
class ChatMessageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    ChatMessageView(ChatConversation* conversation, QWidget* parent = nullptr);

    // The row's rectangle in viewport coordinates (empty when it is off screen).
    QRect rowRect(int row);
    QRect bubbleRect(int row);
    ChatBubbleLayout layoutOf(int row);
    int rowAt(const QPoint& viewportPos);
    int offset() const { return m_offset; }
    int measuredRows() const { return int(m_heights.size()); }
    void scrollToBottom(bool animated = true);
    void setOffset(int offset);
    // Measures every row again (a picture arrived, the fonts changed).
    void invalidate();

Q_SIGNALS:
    void longPressed(const QJsonObject& message);
    void replyRequested(const QJsonObject& message);
    void chipClicked(const QJsonObject& message, const QString& emoji);
    void voiceClicked(const QString& url);
    void imageClicked(const QString& url);
    void videoClicked(const QString& url);
    void retryClicked(const QString& pendingId);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int heightOf(int row);
    void invalidateRows(int first, int last);
    const ChatBubbleLayout& cachedLayout(int row);
    void updateScrollBar();
    int estimatedTotal() const;
    void click(int row, const QPoint& inRow);

    ChatConversation* m_conv;
    ChatMessageModel* m_model;
    ChatBubblePainter m_painter;
    QList<int> m_heights;    // rows 0..n-1, measured from the bottom; -1 to measure again
    QList<ChatBubbleLayout> m_layouts;
    qint64 m_measuredSum = 0;
    int m_width = -1;
    int m_offset = 0;        // pixels scrolled up from the newest message
    bool m_syncingBar = false;
    int m_lastPaintedRow = -1;   // the top row the last paint reached
    bool m_paintedToTop = false; // and whether the rows filled the viewport up to its top
    QVariantAnimation m_scroll;
    QTimer m_longPress;
    int m_pressRow = -1;
    QPoint m_pressPos;
    bool m_dragging = false;
    bool m_longPressed = false;
    int m_dragOffset = 0;
};
