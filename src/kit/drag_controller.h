#pragma once

#include <QObject>
#include <QPointer>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

// Dragging by press and move inside one window, without the platform's drag loop (which
// cannot run offscreen): past the start distance a ghost of the source follows the pointer,
// the target under it is told when the drag enters and leaves it, and a release over a target
// that takes the drag's kind calls its drop callback with the payload. A release anywhere else
// does nothing. No long press.
class DragController : public QObject {
    Q_OBJECT
public:
    explicit DragController(QObject* parent = nullptr);
    ~DragController() override;

    // The payload is asked for when the drag starts; the ghost is a picture of the source.
    void addSource(QWidget* source, const QString& kind, std::function<QVariant()> payload);
    // One of many items a source draws itself (a list's viewport): the item under a press,
    // with its payload, its ghost and its rect in the source; none where a press starts no drag.
    struct Item {
        QVariant payload;
        QPixmap ghost;
        QRect rect;
    };
    void addItemSource(QWidget* source, const QString& kind, std::function<std::optional<Item>(const QPoint&)> itemAt);
    void addTarget(QWidget* target, const QString& kind, std::function<void(bool hovering)> hover,
                   std::function<void(const QVariant& payload)> drop);
    void removeWidget(QWidget* widget);

    bool isDragging() const { return m_dragging; }
    QWidget* ghost() const;
    QWidget* hoveredTarget() const { return m_hovered; }
    // Ends a drag without a drop.
    void cancel();

signals:
    void dragStarted(const QString& kind);
    void dragEnded(bool dropped);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Source {
        QPointer<QWidget> widget;
        QString kind;
        std::function<QVariant()> payload;
        std::function<std::optional<Item>(const QPoint&)> itemAt;
    };
    struct Target {
        QPointer<QWidget> widget;
        QString kind;
        std::function<void(bool)> hover;
        std::function<void(const QVariant&)> drop;
    };

    void start(const Source& source, const QPointF& globalPos);
    void moveTo(const QPointF& globalPos);
    void finish(const QPointF& globalPos);
    Target* targetAt(const QPointF& globalPos);
    void setHovered(Target* target);

    std::vector<Source> m_sources;
    std::vector<Target> m_targets;
    const Source* sourceOf(QObject* widget) const;

    QPointer<QWidget> m_pressed;
    QPointF m_pressPos;
    QPointF m_grabOffset;
    std::optional<Item> m_item;
    bool m_dragging = false;
    QString m_kind;
    QVariant m_payload;
    QPointer<QLabel> m_ghost;
    QPointer<QWidget> m_hovered;
};
