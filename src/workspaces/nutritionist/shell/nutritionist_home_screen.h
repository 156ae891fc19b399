#pragma once

#include "features/live/role_home_screen.h"

#include <QColor>
#include <QWidget>

class ProviderContainer;
class QLabel;
class ShellTopBar;
class TabShell;

// The four branches of the nutritionist: labels, and the icons of the narrow frame.
namespace nutritionistshell {
inline constexpr int kBranchCount = 4;
QString branchLabel(int branch);
QString branchIcon(int branch);
} // namespace nutritionistshell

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
class NutritionistHomeScreen : public RoleHomeScreen {
    Q_OBJECT
public:
    NutritionistHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent = nullptr);
    ~NutritionistHomeScreen() override;

    ShellTopBar* topBar() const { return m_topBar; }
    NutritionistBottomNav* bottomNav() const { return m_bottomNav; }
    QLabel* notificationsBadge() const;
    QLabel* messagesBadge() const;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void relayout();

    ShellTopBar* m_topBar;
    NutritionistBottomNav* m_bottomNav;
};
