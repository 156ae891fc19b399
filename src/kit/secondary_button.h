#pragma once

#include <QAbstractButton>

#include <functional>

// The quiet companion of PrimaryButton (the "Indietro" of a step flow): a light grey label on a
// dark grey box; a tap runs the action.
class SecondaryButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SecondaryButton(QWidget* parent = nullptr);
    explicit SecondaryButton(const QString& label, std::function<void()> action = {},
                             QWidget* parent = nullptr);

    QString label() const { return text(); }
    void setLabel(const QString& label);
    void setAction(std::function<void()> action);

    static QColor backgroundColor();
    static QColor contentColor();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_action;
};
