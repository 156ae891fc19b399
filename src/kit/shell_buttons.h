#pragma once

#include "kit/sidebar_shell.h"

#include <QWidget>

class QLabel;

// A round button of a shell's narrow layout with its count badge; a tap runs the action.
struct ShellButtonEntry {
    QString icon; // a glyph of the app's icon set
    QString objectName;
    ShellBadgeSource badge;
    std::function<void(QWidget* shell)> action;
};

// How the top bar of a narrow layout is drawn.
struct ShellTopBarLook {
    QString objectName;
    int height = 48;
    std::function<QWidget*(QWidget* parent)> logo;
    int buttonSize = 36;
    qreal buttonFillAlpha = 0; // white at this under the glyph; none at 0
    int glyphSize = 19;
    qreal glyphAlpha = 0.55;
};

// The top bar of a narrow layout: the logo, then the round buttons at the right, each with a
// red badge of its full count at its top-right corner.
class ShellTopBar : public QWidget {
    Q_OBJECT
public:
    ShellTopBar(ProviderContainer& container, const ShellTopBarLook& look,
                const QList<ShellButtonEntry>& buttons, QWidget* shell);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_shell;
    QList<std::function<void(QWidget*)>> m_actions;
    QList<QWidget*> m_buttons;
};

// The floating round button of a narrow layout: a 38-pixel circle of fill at 85 % with the
// glyph, and the badge (99 at most) just outside its top-right corner.
class ShellFloatingButton : public QWidget {
    Q_OBJECT
public:
    ShellFloatingButton(ProviderContainer& container, const ShellButtonEntry& entry,
                        const QColor& fill, QWidget* shell);
    std::optional<QString> badge() const { return shellBadgeText(m_count); }
    qint64 count() const { return m_count; }
    // Lays buttons out from the right, 16 from the edge of an area width wide and 12 below its
    // top, 8 apart (the badges overhang the circles), and raises them.
    static void placeTopRight(const QList<ShellFloatingButton*>& rightToLeft, int width);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString m_icon;
    QColor m_fill;
    qint64 m_count = 0;
    std::function<void(QWidget*)> m_action;
    QWidget* m_shell;
};
