#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class CommunityFeedTab;
class CreatePostSheet;
class InScreenSpotlight;
class ProviderContainer;
class QPushButton;
class QStackedLayout;
class QStackedWidget;
class QTabBar;

// The community of every role: the gym's feed, the discover tab and the global feed; a profile
// opened from them shown in place of the tabs; the "Banner" button of owners, staff and
// trainers with its coach mark; the owner's entry to the post composer.
class CommunityScreen : public QWidget {
    Q_OBJECT
public:
    explicit CommunityScreen(ProviderContainer& ref, QWidget* parent = nullptr);
    ~CommunityScreen() override;

    QTabBar* tabBar() const { return m_tabs; }
    int currentTab() const;
    void setCurrentTab(int index);
    // "global" on the third tab, "local" otherwise.
    QString activeScope() const;
    bool canCreateBanner() const;
    QPushButton* bannerButton() const { return m_banner; }
    // The owner's way to the post composer, beside "Banner".
    bool canOpenComposerHere() const;
    QPushButton* newPostButton() const { return m_newPost; }
    InScreenSpotlight* bannerTour() const;
    CommunityFeedTab* feedTab(const QString& scope) const;
    QWidget* tabPage(int index) const;
    // The kind ("user", "gym") and id shown in place of the tabs.
    std::optional<std::pair<QString, QString>> openedProfile() const { return m_opened; }
    QWidget* profileView() const { return m_profile; }

    // The composer on the active scope; the last one opened (nullptr once closed).
    CreatePostSheet* showCreatePostSheet();
    CreatePostSheet* composer() const;

    void openProfile(const QString& kind, const QString& id);
    void closeProfile();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void placeBanner();
    void showBannerTour();
    void hideBannerTour();
    QCoro::Task<> createBanner();

    ProviderContainer& m_ref;
    QStackedLayout* m_stack;
    QWidget* m_tabsPage;
    QTabBar* m_tabs;
    QStackedWidget* m_pages;
    CommunityFeedTab* m_local;
    CommunityFeedTab* m_global;
    QWidget* m_discover;
    QPushButton* m_banner = nullptr;
    QPushButton* m_newPost = nullptr;
    QPointer<InScreenSpotlight> m_tour;
    QPointer<QWidget> m_profile;
    std::optional<std::pair<QString, QString>> m_opened;
    int m_lastTourTick = 0;
    int m_lastPostTick = 0;
    QPointer<CreatePostSheet> m_composer;
};
