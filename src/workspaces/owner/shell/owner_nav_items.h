#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The count badge's text: none for 0 or less, the number up to 99, "99" from 100 on.
std::optional<QString> ownerBadgeText(qint64 count);

// The owner shell's branches, in order: path, label, icon-set glyph (none for Strutture).
struct OwnerBranch {
    QString path;
    QString label;
    QString glyph;
};
const QList<OwnerBranch>& ownerBranches();

// Paints an owner shell icon: the icon-set glyph when it has one, else the shell's own drawing
// of the name ("place", "logout").
void paintOwnerShellIcon(QPainter& p, const QRectF& box, const QString& glyph, const QColor& colour);

// A sidebar entry: icon and label; selected, hovered and plain looks, over 200 ms.
class OwnerSidebarNavItem : public QWidget {
    Q_OBJECT
public:
    OwnerSidebarNavItem(const QString& glyph, const QString& label, bool selected,
                        std::optional<QColor> colour, std::function<void()> onTap,
                        QWidget* parent = nullptr);
    QString label() const { return m_label; }
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hover; }
    // The text and icon colour of the state shown.
    QColor itemColour() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_glyph;
    QString m_label;
    bool m_selected;
    std::optional<QColor> m_colour;
    std::function<void()> m_onTap;
    bool m_hover = false;
};

// A sidebar entry that is never selected, with a count badge 26 from its left, 6 from its top.
class OwnerSidebarBadgedItem : public OwnerSidebarNavItem {
    Q_OBJECT
public:
    OwnerSidebarBadgedItem(const QString& glyph, const QString& label, qint64 count,
                           std::function<void()> onTap, QWidget* parent = nullptr);
    std::optional<QString> badge() const { return ownerBadgeText(m_count); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_count;
};

// A 38-pixel round translucent button with the count badge just outside its top-right corner.
class OwnerMobileFloatingIcon : public QWidget {
    Q_OBJECT
public:
    OwnerMobileFloatingIcon(const QString& glyph, qint64 count, std::function<void()> onTap,
                            QWidget* parent = nullptr);
    std::optional<QString> badge() const { return ownerBadgeText(m_count); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_glyph;
    qint64 m_count;
    std::function<void()> m_onTap;
};

// An item of the bottom bar: icon at 28 over the label; 9 pt and 56 wide under 380.
class OwnerNavItem : public QWidget {
    Q_OBJECT
public:
    OwnerNavItem(const QString& glyph, const QString& label, bool selected, std::function<void()> onTap,
                 QWidget* parent = nullptr);
    bool isSelected() const { return m_selected; }
    bool isCompact() const;
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_glyph;
    QString m_label;
    bool m_selected;
    std::function<void()> m_onTap;
};

// The floating frosted bar of the narrow layout, 72 high, the five branches spread evenly.
class OwnerMobileBottomNav : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 72;
    OwnerMobileBottomNav(int currentIndex, std::function<void(int)> onTap, QWidget* parent = nullptr);
    QList<OwnerNavItem*> items() const { return m_items; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<OwnerNavItem*> m_items;
};
