#pragma once

#include "features/live/role_home_screen.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class ProviderContainer;
class QVariantAnimation;
class ShellTopBar;
class TabShell;

// The floating bottom bar of narrow windows: four tabs in a glass pill and the action button.
// The copy drawn over the quick actions has the open flag set.
class TrainerBottomNav : public QWidget {
    Q_OBJECT
public:
    struct Tab {
        QString icon;
        QString label;
        int branchIndex;
    };
    static const QList<Tab>& tabs();
    static constexpr int kCommunityBranch = 4;
    static constexpr int kPillHeight = 72;
    static constexpr int kNarrowWidth = 380;

    TrainerBottomNav(bool open, QWidget* parent = nullptr);
    ~TrainerBottomNav() override;

    void setCurrentBranch(int branch);
    int currentBranch() const { return m_branch; }
    void setBadge(int count);
    int badge() const { return m_badge; }
    bool isOpen() const { return m_open; }

    // 56 and 9 in windows narrower than 380, else 64 and 11.
    int itemWidth() const;
    int labelPixelSize() const;
    QRect tabRect(int tab) const;
    QRect fabRect() const;
    enum class FabGlyph { chevron, pencil, close };
    FabGlyph fabGlyph() const;

    void tapTab(int tab);
    void tapFab();

Q_SIGNALS:
    void tabTapped(int branchIndex);
    void fabTapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int windowWidth() const;
    bool m_open = false;
    int m_branch = 0;
    int m_badge = 0;
};

// The three quick actions over a blurred, darkened window; one animation v (350 ms) moves all.
class TrainerQuickActions : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString icon;
        QString label;
        int branch;
    };
    static const QList<Action>& actions();
    static constexpr int kDurationMs = 350;
    static constexpr int kCircle = 56;

    // Covers area; W and the bottom inset are noted now.
    TrainerQuickActions(QWidget* area, int branch, int badge,
                        std::function<void(int branch)> goTo, std::function<void()> newPost);

    qreal progress() const { return m_v; }
    // The eased v and each action's spring a_i.
    qreal eased() const;
    qreal actionProgress(int i) const;
    // The action's 56-wide circle at full extent (a_i = 1 when full is set) in this widget.
    QRectF actionCircle(int i, bool full = false) const;
    TrainerBottomNav* bar() const { return m_bar; }
    bool isClosing() const { return m_closing; }
    // Plays backwards, goes away, then runs then.
    void close(std::function<void()> then = {});
    void tapAction(int i);

Q_SIGNALS:
    void opened();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QVariantAnimation* m_anim;
    TrainerBottomNav* m_bar;
    std::function<void(int)> m_goTo;
    QPixmap m_blurred;
    qreal m_v = 0.0;
    int m_width = 0;
    int m_inset = 0;
    QPoint m_origin;
    int m_windowHeight = 0;
    bool m_closing = false;
    QList<std::function<void()>> m_then;
};

// The trainer's shell: sidebar above 1024, else top bar (not on "Profilo") and floating bar.
class TrainerHomeScreen : public RoleHomeScreen {
    Q_OBJECT
public:
    TrainerHomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent = nullptr);
    ~TrainerHomeScreen() override;

    void requestNewPost();
    TrainerQuickActions* showQuickActions();

    // How much of the bottom the floating bar covers: its height and margin while narrow.
    int bottomCover() const;
    int pendingCount() const { return m_pending; }
    ShellTopBar* topBar() const { return m_topBar; }
    TrainerBottomNav* bottomNav() const { return m_bottomNav; }
    TrainerQuickActions* quickActions() const { return m_quick; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void relayout();

    ShellTopBar* m_topBar;
    TrainerBottomNav* m_bottomNav;
    QPointer<TrainerQuickActions> m_quick;
    int m_pending = 0;
};

// The community's pills and lists keep clear of the trainer's floating bar.
void installTrainerCommunityInset(ProviderContainer& container);
