#pragma once

#include <QJsonArray>
#include <QMouseEvent>
#include <QWidget>

#include <functional>

class ProviderContainer;
class QColor;
class QLabel;

// Small pieces the dashboard's card files share.
namespace dashboard {

void goTo(ProviderContainer& c, const QString& location);
// The maps of a list, anything else left out.
QJsonArray mapEntries(const QJsonValue& list);

// A block that runs an action when clicked anywhere on it.
class TapArea : public QWidget {
public:
    explicit TapArea(std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace dashboard
