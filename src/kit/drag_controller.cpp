/*
 * Runs a drag from the mouse events that an event filter sees on the registered sources. A left
 * press records the source and the grab point, a move past the start distance creates the ghost,
 * further moves place it and update the hovered target, and the release drops the payload or just
 * ends the drag. m_pressed marks a press being followed and m_dragging a drag under way; both are
 * cleared before dragEnded is emitted. Targets are matched by kind as well as by position.
 */
#include "kit/drag_controller.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>

DragController::DragController(QObject* parent)
    : QObject(parent)
{
}

DragController::~DragController()
{
    // The ghost is a child of the source's window, not of the controller, so it would stay on
    // screen if not removed here.
    if (m_ghost)
        m_ghost->deleteLater();
}

void DragController::addSource(QWidget* source, const QString& kind, std::function<QVariant()> payload)
{
    source->installEventFilter(this);
    m_sources.push_back({source, kind, std::move(payload)});
}

void DragController::addItemSource(QWidget* source, const QString& kind,
                                   std::function<std::optional<Item>(const QPoint&)> itemAt)
{
    source->installEventFilter(this);
    m_sources.push_back({source, kind, nullptr, std::move(itemAt)});
}

void DragController::addTarget(QWidget* target, const QString& kind, std::function<void(bool)> hover,
                               std::function<void(const QVariant&)> drop)
{
    m_targets.push_back({target, kind, std::move(hover), std::move(drop)});
}

void DragController::removeWidget(QWidget* widget)
{
    if (m_pressed == widget) {
        cancel();
        // cancel returns early when the press has not become a drag yet, so the press is forgotten
        // here too.
        m_pressed = nullptr;
    }
    // This must come before the erase, because setHovered looks in m_targets for the callback that
    // turns the hover off.
    if (m_hovered == widget)
        setHovered(nullptr);
    std::erase_if(m_sources, [widget](const Source& s) { return s.widget == widget || !s.widget; });
    std::erase_if(m_targets, [widget](const Target& t) { return t.widget == widget || !t.widget; });
}

QWidget* DragController::ghost() const
{
    return m_ghost;
}

bool DragController::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            break;
        if (const Source* source = sourceOf(watched)) {
            m_item.reset();
            if (source->itemAt) {
                m_item = source->itemAt(e->position().toPoint());
                if (!m_item)
                    break;
            }
            // The press is only noted and still reaches the source, so ordinary clicks keep
            // working.
            m_pressed = static_cast<QWidget*>(watched);
            m_pressPos = e->globalPosition();
            // Where the ghost is held: an item whose rect starts at (10, 40), pressed at (25, 50),
            // gives (15, 10), and moveTo keeps that point under the pointer.
            m_grabOffset = m_item ? e->position() - QPointF(m_item->rect.topLeft()) : e->position();
        }
        break;
    }
    case QEvent::MouseMove: {
        if (!m_pressed || m_pressed != watched)
            break;
        auto* e = static_cast<QMouseEvent*>(event);
        if (!m_dragging) {
            const Source* source = sourceOf(watched);
            // manhattanLength adds both axes: with a start distance of 10, a move of 6 across and
            // 4 down starts the drag.
            if (!source || (e->globalPosition() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
                break;
            start(*source, e->globalPosition());
            return true;
        }
        moveTo(e->globalPosition());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_pressed || m_pressed != watched)
            break;
        auto* e = static_cast<QMouseEvent*>(event);
        m_pressed = nullptr;
        if (m_dragging) {
            finish(e->globalPosition());
            // The release ends the drag; the source sees no click.
            return true;
        }
        break;
    }
    case QEvent::KeyPress:
        if (m_dragging && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancel();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void DragController::start(const Source& source, const QPointF& globalPos)
{
    m_dragging = true;
    m_kind = source.kind;
    // An item's payload was fetched at the press, while a whole-widget source is asked only now.
    if (m_item)
        m_payload = m_item->payload;
    else
        m_payload = source.payload ? source.payload() : QVariant();
    QWidget* window = source.widget->window();
    auto* ghost = new QLabel(window);
    ghost->setObjectName(QStringLiteral("dragGhost"));
    // Mouse events pass through the ghost, which lies right under the pointer.
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    ghost->setPixmap(m_item ? m_item->ghost : source.widget->grab());
    ghost->resize(m_item ? m_item->rect.size() : source.widget->size());
    m_item.reset();
    ghost->show();
    ghost->raise();
    m_ghost = ghost;
    // Emitted before the first moveTo, so listeners learn of the drag before any target's hover
    // callback runs.
    emit dragStarted(m_kind);
    moveTo(globalPos);
}

const DragController::Source* DragController::sourceOf(QObject* widget) const
{
    for (const Source& s : m_sources)
        if (s.widget == widget)
            return &s;
    return nullptr;
}

void DragController::moveTo(const QPointF& globalPos)
{
    if (m_ghost && m_ghost->parentWidget()) {
        const QPoint local = m_ghost->parentWidget()->mapFromGlobal(globalPos.toPoint());
        m_ghost->move(local - m_grabOffset.toPoint());
    }
    setHovered(targetAt(globalPos));
}

void DragController::finish(const QPointF& globalPos)
{
    Target* target = targetAt(globalPos);
    // The callback and payload are copied out and the drag state is cleared before drop runs. The
    // callback may add or remove targets, which would leave the pointer into m_targets dangling,
    // and it already finds isDragging false.
    std::function<void(const QVariant&)> drop = target ? target->drop : nullptr;
    const QVariant payload = m_payload;
    setHovered(nullptr);
    m_dragging = false;
    m_payload = {};
    if (m_ghost)
        m_ghost->deleteLater();
    m_ghost = nullptr;
    if (drop)
        drop(payload);
    // True only when a drop callback ran; a target registered without one counts as no drop.
    emit dragEnded(bool(drop));
}

void DragController::cancel()
{
    if (!m_dragging)
        return;
    setHovered(nullptr);
    m_dragging = false;
    // With the press forgotten, further moves of the still held button cannot start a new drag.
    m_pressed = nullptr;
    m_payload = {};
    if (m_ghost)
        m_ghost->deleteLater();
    m_ghost = nullptr;
    emit dragEnded(false);
}

DragController::Target* DragController::targetAt(const QPointF& globalPos)
{
    // The last one added wins where targets overlap.
    for (auto it = m_targets.rbegin(); it != m_targets.rend(); ++it) {
        QWidget* w = it->widget;
        if (!w || !w->isVisible() || it->kind != m_kind)
            continue;
        if (w->rect().contains(w->mapFromGlobal(globalPos.toPoint())))
            return &*it;
    }
    return nullptr;
}

// Acts only when the hovered widget changes, so moves within one target call nothing. The old
// target hears false before the new one hears true.
void DragController::setHovered(Target* target)
{
    QWidget* now = target ? target->widget.data() : nullptr;
    if (now == m_hovered)
        return;
    if (m_hovered)
        for (Target& t : m_targets)
            if (t.widget == m_hovered && t.hover)
                t.hover(false);
    m_hovered = now;
    if (target && target->hover)
        target->hover(true);
}
