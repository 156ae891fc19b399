#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QVariantAnimation;

// Where the conversations and notifications lists are shown: a popover near the window's
// lower-left corner in a window wider than 900, a page over the whole window otherwise.
class ChatListHost : public QWidget {
    Q_OBJECT
public:
    enum class Kind { popover, page };
    // How the page variant comes in.
    enum class Entrance { none, fromRight };

    static constexpr int kPopoverMinWindowWidth = 901;
    static constexpr int kPanelLeft = 216;
    static constexpr int kPanelBottomGap = 36;
    static constexpr int kPanelWidth = 400;

    // The panel's place in a window of that size.
    static QRect panelRect(const QSize& window);
    static Kind kindFor(int windowWidth);

    // Shows content over host's window; content becomes the host's child.
    ChatListHost(QWidget* window, QWidget* content, Kind kind, Entrance entrance,
                 const QString& label);

    // The host holding widget; nullptr outside one.
    static ChatListHost* of(QWidget* widget);

    Kind kind() const { return m_kind; }
    QWidget* content() const { return m_content; }
    QWidget* panel() const { return m_panel; }
    // Removes the list (deleted on the next turn); closing twice does nothing.
    void closeList();
    bool isClosing() const { return m_closing; }

Q_SIGNALS:
    void listClosed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void place();

    Kind m_kind;
    QWidget* m_content;
    QWidget* m_panel;
    qreal m_progress = 1.0; // the entrance, 0 to 1
    bool m_closing = false;
    QPointer<QVariantAnimation> m_anim;
    Entrance m_entrance;
};

// Ends once watched is destroyed. (A queued wait on watched's own destroyed signal never
// resumes: the call dies with its receiver.)
QCoro::Task<> untilDestroyed(QObject* watched);

// Opens content in the host the window's width asks for; ends when the list is closed.
QCoro::Task<> presentChatList(QWidget* context, QWidget* content, ChatListHost::Entrance entrance,
                              QString label);
