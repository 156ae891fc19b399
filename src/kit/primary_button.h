#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

class ProgressRing;

// The orange call-to-action button. It is enabled only with an action and while not loading;
// loading swaps the label for a small spinner. A tap runs the action only when enabled, so a
// button whose action sends a request and sets loading until the answer cannot send it twice.
class PrimaryButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PrimaryButton(QWidget* parent = nullptr);
    explicit PrimaryButton(const QString& label, std::function<void()> action = {},
                           QWidget* parent = nullptr);

    QString label() const { return text(); }
    void setLabel(const QString& label);
    bool hasAction() const { return bool(m_action); }
    // An empty action disables the button.
    void setAction(std::function<void()> action);
    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);
    // A glyph of the icon set (see IconsaxIcon) before the label; QAbstractButton::setIcon also
    // serves for an icon drawn as it is.
    QString iconName() const { return m_iconName; }
    void setIconName(const QString& name);
    bool isFullWidth() const { return m_fullWidth; }
    void setFullWidth(bool fullWidth);

    QColor backgroundColor() const;
    QColor contentColor() const;
    ProgressRing* spinner() const { return m_spinner; }
    // The spinner's colour while loading, whatever the button's state (default: the content's).
    void setSpinnerColor(const QColor& colour);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void runAction();
    int contentWidth() const;

    std::function<void()> m_action;
    bool m_loading = false;
    bool m_fullWidth = false;
    QString m_iconName;
    QColor m_spinnerColor;
    ProgressRing* m_spinner = nullptr;
};
