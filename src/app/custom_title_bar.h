#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;

// One of the three window buttons: an icon drawn at 14 in the text colour, filled with its
// hover colour (white at 8% without one) while the pointer is over it. Its label is its
// accessible name only.
class WindowButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Icon { minimise, maximise, restore, close };
    WindowButton(Icon icon, const QString& label, std::optional<QColor> hover, QWidget* parent);
    void setIcon(Icon icon, const QString& label);
    Icon icon() const { return m_icon; }
    QColor hoverColour() const;
    QSize sizeHint() const override { return {46, 32}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    Icon m_icon;
    std::optional<QColor> m_hover;
    bool m_over = false;
};

// The window's own title bar: the product name over a drag area and the window buttons,
// kept in step with the window's real state.
class CustomTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;
    explicit CustomTitleBar(QWidget* parent = nullptr);

    // The signed-in account beside the window buttons ("giulia · Palestra Uno"); "" hides it.
    void setAccount(const QString& text);
    QString account() const;
    bool maximised() const { return m_maximised; }
    WindowButton* maximiseButton() const { return m_maximise; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void sync();
    void toggleMaximise();

    QPointer<QWidget> m_window;
    WindowButton* m_minimise;
    WindowButton* m_maximise;
    WindowButton* m_close;
    QLabel* m_account;
    bool m_maximised = false;
};
