#pragma once

#include <QPointer>
#include <QWidget>

// Gives field the keyboard each time it shows: the field of a page or dialog that is typed
// into first.
void focusOnShow(QWidget* field);

// The ring drawn around what Tab moved the keyboard to (buttons, links, chips); the fields
// show their own focused side. One over everything in its parent's window; every click goes
// through it, and it goes at the first click or when the keyboard moves on by other means.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    explicit FocusRing(QWidget* parent);
    ~FocusRing() override;

    // The widget ringed now; nullptr when the ring is hidden.
    QWidget* target() const { return isVisible() ? m_target.data() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void ring(QWidget* target);
    void drop();
    void place();

    QPointer<QWidget> m_target;
    bool m_tabPressed = false; // a Tab or Shift+Tab press is being handled
};
