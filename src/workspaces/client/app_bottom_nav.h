#pragma once

#include <QWidget>

#include <functional>

class GlassPill;
class QuickActionsOverlay;

// The client's floating bottom bar: the four tabs in a glass pill and, beside it, the round
// action button that opens the quick actions (or starts a post on the community tab).
// The copy drawn over the quick actions' backdrop has the overlay flag: its action button
// closes the overlay.
class AppBottomNav : public QWidget {
    Q_OBJECT
public:
    using TabCallback = std::function<void(int index)>;
    using FabCallback = std::function<void(const QString& actionKey)>;
    // Milliseconds of the local clock.
    using Clock = std::function<qint64()>;
    enum class FabIcon { arrow, pencil, close };

    static constexpr int kCommunityTab = 2;
    static constexpr int kTabCount = 4;
    static constexpr int kBarHeight = 76;    // 72 of pills, 4 below
    static constexpr int kNarrowWidth = 380; // narrower windows: smaller items and labels
    static constexpr int kReopenGuardMs = 500;

    AppBottomNav(int selectedIndex, TabCallback onTab, FabCallback onFabAction,
                 bool isOverlay = false, QWidget* parent = nullptr);
    ~AppBottomNav() override;

    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    bool isOverlay() const { return m_isOverlay; }
    const TabCallback& onTab() const { return m_onTab; }
    void setOnTab(TabCallback onTab) { m_onTab = std::move(onTab); }
    const FabCallback& onFabAction() const { return m_onFab; }
    void setOnFabAction(FabCallback onFab) { m_onFab = std::move(onFab); }

    // The height the bar covers at the bottom of context's window: the bottom system inset
    // plus 76. Scrolling client pages pad their content by it.
    static int heightOf(QWidget* context);
    // The window's bottom system inset in logical pixels.
    static int bottomInset(const QWidget* context);
    static QStringList tabLabels();

    // Geometry in this widget's coordinates.
    QRect tabPillRect() const;
    QRect fabRect() const;
    QRect tabRect(int index) const;
    // 64, or 56 in windows narrower than 380; the label 11 or 9.
    int itemWidth() const;
    int labelPixelSize() const;
    FabIcon fabIcon() const;
    QSize sizeHint() const override;
    GlassPill* tabPill() const { return m_tabPill; }
    GlassPill* fabPill() const { return m_fabPill; }

    // What a tap does.
    void tapTab(int index);
    void tapFab();
    // Opens the quick actions over the window; nullptr when the previous accepted opening
    // was less than 500 ms ago.
    QuickActionsOverlay* openQuickActions();

    // The clock of the reopening guard; an empty function restores the system clock.
    static void setClock(Clock clock);
    static qint64 now();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // 0..3 a tab, kTabCount the action button, -1 nothing.
    int targetAt(const QPoint& pos) const;
    void relayout();
    int windowWidth() const;

    int m_selected = 0;
    TabCallback m_onTab;
    FabCallback m_onFab;
    bool m_isOverlay = false;
    GlassPill* m_tabPill = nullptr;
    GlassPill* m_fabPill = nullptr;
    QWidget* m_tabRow = nullptr;
    QWidget* m_fabFace = nullptr;
    int m_pressed = -1;
};
