#pragma once

#include <QWidget>

class ProviderContainer;

// Wraps a professional role's home and consumes what an opened push left for it: a pending
// conversation opens its chat, a pending notifications request opens the list. Intents set
// before the home existed are consumed right after it is first shown.
class NotificationIntentListener : public QWidget {
    Q_OBJECT
public:
    NotificationIntentListener(ProviderContainer& container, QWidget* child,
                               QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    // The home when it is made under the listener (in place, not styled again when moved in);
    // once, before the listener shows.
    void setChild(QWidget* child);

private:
    void openChat();
    void openNotifications();

    ProviderContainer& m_container;
    QWidget* m_child;
};
