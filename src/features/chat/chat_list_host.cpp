/*
 * Shows a list widget over a window, either as a popover that grows from the lower left over a
 * dimmed window or as a page that can slide in from the right. presentChatList picks the kind from
 * the window's width, builds the host and waits in untilDestroyed until the host is gone. One
 * progress value drives both the panel's geometry in place() and the popover's fade in paintEvent.
 * Closing hides the host at once, emits listClosed and deletes it on a later event loop turn,
 * which lets the waiting caller continue.
 */
#include "features/chat/chat_list_host.h"

#include "core/theme/theme.h"
#include "kit/app_overlay.h"

#include <QCoroSignal>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// The popover's rounded surface; its content is clipped to the corners.
class ChatListPanel : public QWidget {
public:
    explicit ChatListPanel(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 16, 16);
        p.fillPath(path, AppColors::surface);
    }
    // The mask depends on the panel's size, so it is rebuilt on each resize, including those the
    // opening animation causes; without it, child widgets would show in the corners.
    void resizeEvent(QResizeEvent*) override
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 16, 16);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

} // namespace

QRect ChatListHost::panelRect(const QSize& window)
{
    // The height follows the window between 340 and 540: a window 800 high gives 660, clamped to
    // 540, and the panel's top lands at 800 - 36 - 540 = 224.
    const int height = std::clamp(window.height() - 140, 340, 540);
    return {kPanelLeft, window.height() - kPanelBottomGap - height, kPanelWidth, height};
}

ChatListHost::Kind ChatListHost::kindFor(int windowWidth)
{
    return windowWidth >= kPopoverMinWindowWidth ? Kind::popover : Kind::page;
}

ChatListHost::ChatListHost(QWidget* window, QWidget* content, Kind kind, Entrance entrance,
                           const QString& label)
    : QWidget(window)
    , m_kind(kind)
    , m_content(content)
    , m_entrance(entrance)
{
    setObjectName(kind == Kind::popover ? QStringLiteral("chatListPopover")
                                        : QStringLiteral("chatListPage"));
    setAccessibleName(label);
    m_panel = kind == Kind::popover ? static_cast<QWidget*>(new ChatListPanel(this)) : new QWidget(this);
    m_panel->setObjectName(QStringLiteral("chatListPanel"));
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    window->installEventFilter(this);
    setGeometry(window->rect());
    // place() reads rect(), so it has to follow setGeometry(). m_progress is still 1 here, which
    // puts a page without an entrance straight into its final position.
    place();

    const bool animate = kind == Kind::popover || entrance == Entrance::fromRight;
    if (animate) {
        m_progress = 0.0;
        auto* anim = new QVariantAnimation(this);
        anim->setDuration(kind == Kind::popover ? AppAnim::dialogMs : AppAnim::pageMs);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_progress = v.toReal();
            place();
            update();
        });
        m_anim = anim;
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

ChatListHost* ChatListHost::of(QWidget* widget)
{
    // The walk starts with widget itself, so a host passed in is its own answer.
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* host = qobject_cast<ChatListHost*>(w))
            return host;
    return nullptr;
}

void ChatListHost::place()
{
    const QRect full = rect();
    if (m_kind == Kind::page) {
        // At progress 0 the page sits one full width to the right, at 1 it fills the window; the
        // curve starts fast and slows down.
        const qreal k = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_progress);
        m_panel->setGeometry(full.translated(int((1.0 - k) * full.width()), 0));
        return;
    }
    const QRect target = panelRect(full.size());
    // Grows out of its bottom-left corner, overshooting slightly before it settles.
    const qreal s = AppAnim::zoomFrom +
                    (1.0 - AppAnim::zoomFrom) * AppAnim::dialogCurve.valueForProgress(m_progress);
    const int w = std::max(1, int(target.width() * s));
    const int h = std::max(1, int(target.height() * s));
    // QRect::bottom() is one less than top plus height, so the + 1 keeps the panel's lower edge
    // fixed while it grows.
    m_panel->setGeometry(target.left(), target.bottom() + 1 - h, w, h);
}

void ChatListHost::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_kind == Kind::page) {
        p.fillRect(m_panel->geometry(), AppColors::background);
        return;
    }
    const qreal fade = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_progress);
    // The scrim dims everything below, the sidebar too: a tap there closes the list, so it
    // must not look as if it would work.
    p.fillRect(rect(), AppColors::black(0.54 * fade));
    // The panel's shadow.
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = m_panel->geometry();
    // Eight stacked shapes, each a pixel larger and all shifted 4 down, add up to a soft shadow
    // that is darkest next to the panel, where they all overlap.
    for (int i = 1; i <= 8; ++i) {
        QPainterPath path;
        path.addRoundedRect(panel.adjusted(-i, -i + 4, i, i + 4), 16 + i, 16 + i);
        p.fillPath(path, AppColors::black(0.45 * fade / 10.0));
    }
}

void ChatListHost::mousePressEvent(QMouseEvent* e)
{
    // A press outside the panel closes the popover.
    if (m_kind == Kind::popover && !m_panel->geometry().contains(e->position().toPoint()))
        closeList();
    // Accepted inside the panel as well, so the press is not passed on to the parent window.
    e->accept();
}

bool ChatListHost::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Resize && watched == parentWidget()) {
        setGeometry(parentWidget()->rect());
        place();
    }
    return false;
}

void ChatListHost::closeList()
{
    if (m_closing)
        return;
    m_closing = true;
    hide();
    Q_EMIT listClosed();
    // The host may be destroyed with its window before the next turn; the pointer is then null and
    // the delete does nothing.
    QPointer<ChatListHost> self = this;
    // Deleted on the next turn, outside the click that closed it.
    QTimer::singleShot(0, [self] { delete self.data(); });
}

QCoro::Task<> untilDestroyed(QObject* watched)
{
    if (!watched)
        co_return;
    // The notice outlives watched and is deleted after it has fired.
    auto* n = new QTimer;
    n->setSingleShot(true);
    // The destroyed signal only starts the timer. The wait resumes from the timeout on a later
    // turn, when watched no longer exists.
    QObject::connect(watched, &QObject::destroyed, n, [n] { n->start(0); });
    co_await qCoro(n, &QTimer::timeout);
    n->deleteLater();
}

QCoro::Task<> presentChatList(QWidget* context, QWidget* content, ChatListHost::Entrance entrance,
                              QString label)
{
    // The kind follows the window's width; the list lies beside the window's sheets.
    const ChatListHost::Kind kind = ChatListHost::kindFor(context->window()->width());
    auto* host = new ChatListHost(OverlayHost::layerOf(context), content, kind, entrance, label);
    host->show();
    host->raise();
    co_await untilDestroyed(host);
}
