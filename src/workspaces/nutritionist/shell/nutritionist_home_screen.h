#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

class ProviderContainer;
class QLabel;
class TabShell;

// The four branches of the nutritionist: labels, and the icons of the narrow frame.
namespace nutritionistshell {
inline constexpr int kBranchCount = 4;
QString branchLabel(int branch);
QString branchIcon(int branch);
} // namespace nutritionistshell

// One sidebar entry: icon and label in a rounded box; selected, hovered or dimmed. A button, so
// the keyboard and accessibility reach it.
class NutritionistSidebarItem : public QAbstractButton {
    Q_OBJECT
public:
    NutritionistSidebarItem(QString iconName, QString label, QColor color, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }
    // How lit the entry is drawn: 0 plain, 0.5 hovered, 1 selected; changes run over 200 ms.
    qreal level() const { return m_level; }
    QString label() const { return m_label; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QString m_icon;
    QString m_label;
    QColor m_color; // invalid: white
    bool m_selected = false;
    bool m_hovered = false;
    qreal m_level = 0.0;
    class QVariantAnimation* m_anim;
    void animateLevel();
};

// The floating bottom bar of narrow windows: the four branches spread evenly.
class NutritionistBottomNav : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 72;
    static constexpr int kNarrowWidth = 380;

    explicit NutritionistBottomNav(QWidget* parent = nullptr);
    void setCurrentBranch(int branch);
    int currentBranch() const { return m_branch; }
    // 56 wide with 9 pt labels in windows narrower than 380, else 64 and 11.
    int itemWidth() const;
    int labelPixelSize() const;
    QRect cellRect(int branch) const;
    void tapCell(int branch);

Q_SIGNALS:
    void cellTapped(int branch);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int m_branch = 0;
};

// The nutritionist's shell: a sidebar above 1024, else a top bar with the unread counters and
// the floating bottom bar. A branch left keeps its pages; the current one's entry shows its
// first page.
class NutritionistHomeScreen : public QWidget {
    Q_OBJECT
public:
    NutritionistHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent = nullptr);
    ~NutritionistHomeScreen() override;

    void goTo(int branch);
    // Off the first branch: the first at its first page; on it: "Chiudi app?".
    void handleBack();
    void signOut();
    bool isWide() const;

    QWidget* sidebar() const { return m_sidebar; }
    QWidget* topBar() const { return m_topBar; }
    NutritionistBottomNav* bottomNav() const { return m_bottomNav; }
    QList<NutritionistSidebarItem*> sidebarItems() const { return m_items; }
    NutritionistSidebarItem* signOutItem() const { return m_signOut; }
    // The wide layout's way to the notifications the narrow one's top bar opens.
    NutritionistSidebarItem* notificationsItem() const { return m_sideNotifications; }
    QLabel* notificationsBadge() const { return m_notifBadge; }
    QLabel* messagesBadge() const { return m_msgBadge; }

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void refreshBadges();

    ProviderContainer& m_container;
    TabShell& m_shell;
    QWidget* m_sidebar;
    QWidget* m_topBar;
    QLabel* m_notifBadge = nullptr;
    QLabel* m_msgBadge = nullptr;
    NutritionistBottomNav* m_bottomNav;
    QList<NutritionistSidebarItem*> m_items;
    NutritionistSidebarItem* m_signOut;
    NutritionistSidebarItem* m_sideNotifications;
    qint64 m_unreadNotifications = 0;
    qint64 m_unreadMessages = 0;
};
