/*
 * Lays out a page with a back arrow, a title and two follow lists behind tabs, and opens it over a
 * host layer. Clicks on the tab bar and direct calls both end in showTab(), which swaps an empty
 * placeholder for a real list the first time and then flips the stack. The back arrow and a tapped
 * person both end in closed(). The screen itself does nothing more on that signal:
 * openFollowersScreen() connects it to hiding and deletion.
 */
#include "features/profiles/followers_screen.h"

#include "core/platform/app_navigator.h"
#include "core/platform/page_transitions.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/geometry_follow.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

FollowersScreen::FollowersScreen(ProviderContainer& ref, QString userId, QString username, int firstTab,
                                 QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_userId(std::move(userId))
    , m_tabs(new QTabBar(this))
    , m_pages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("followersScreen"));
    setAutoFillBackground(false);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 16, 8);
    auto* back = new QPushButton(QStringLiteral("←"), this);
    back->setObjectName(QStringLiteral("backButton"));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setFixedSize(40, 40);
    back->setFont(AppTheme::font(20, 600));
    // No padding: the application's button padding left the 40 px square no room for the arrow.
    back->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 0; }")
                            .arg(AppColors::text.name()));
    connect(back, &QPushButton::clicked, this, &FollowersScreen::closed);
    bar->addWidget(back);
    auto* title = new QLabel(QLatin1Char('@') + username, this);
    title->setObjectName(QStringLiteral("followersTitle"));
    title->setFont(AppTheme::font(18, 800));
    StyledText::setTextColour(title, AppColors::text);
    bar->addWidget(title, 1);
    col->addLayout(bar);

    m_tabs->addTab(QStringLiteral("Follower"));
    m_tabs->addTab(QStringLiteral("Seguiti"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    m_tabs->setFont(AppTheme::font(14, 700));
    m_tabs->setStyleSheet(QStringLiteral("QTabBar::tab { background: transparent; color: %1; padding: 10px; "
                                         "border: none; border-bottom: 2px solid transparent; }"
                                         "QTabBar::tab:selected { color: %2; border-bottom: 2px solid %3; }")
                              .arg(AppColors::textSecondary.name(QColor::HexArgb), AppColors::text.name(),
                                   AppColors::primary.name()));
    col->addWidget(m_tabs);
    col->addWidget(m_pages, 1);
    // Empty pages hold indices 0 and 1 from the start, so a tab's number is also the index of its
    // page.
    m_pages->addWidget(new QWidget);
    m_pages->addWidget(new QWidget);
    // Connected after the tabs are added: the first addTab() makes index 0 current, and its signal
    // would build the followers list even when the page opens on the second tab.
    connect(m_tabs, &QTabBar::currentChanged, this, &FollowersScreen::showTab);
    // Values other than 1 fall back to 0. The bar already stands at 0, so setCurrentIndex(0) emits
    // nothing and showTab() has to be called directly; for 1 the signal has built the list and the
    // second call changes nothing.
    const int first = firstTab == 1 ? 1 : 0;
    m_tabs->setCurrentIndex(first);
    showTab(first);
}

void FollowersScreen::showTab(int tab)
{
    if (tab < 0 || tab > 1)
        return;
    if (!m_lists[tab]) {
        auto* list = new FollowList(m_ref, m_userId, tab == 0 ? FollowListMode::followers : FollowListMode::following);
        QWidget* placeholder = m_pages->widget(tab);
        // The list takes the placeholder's index and pushes it one up; removing the placeholder
        // restores the numbering. removeWidget() does not delete, hence the deleteLater().
        m_pages->insertWidget(tab, list);
        m_pages->removeWidget(placeholder);
        placeholder->deleteLater();
        m_lists[tab] = list;
        connect(list, &FollowList::personOpened, this, [this](const QString& personId) {
            m_ref.read(appNavigatorProvider)->push(QStringLiteral("/user/") + personId);
            Q_EMIT closed();
        });
    }
    // Brings the bar along when the call came from code. Its signal re-enters this method, which
    // finds the list built and the index equal, so it nests one level deep.
    if (m_tabs->currentIndex() != tab)
        m_tabs->setCurrentIndex(tab);
    m_pages->setCurrentIndex(tab);
}

void FollowersScreen::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), AppColors::background);
}

FollowersScreen* openFollowersScreen(QWidget* context, ProviderContainer& ref, const QString& userId,
                                     const QString& username, int firstTab)
{
    QWidget* host = OverlayHost::layerOf(context);
    auto* page = new FollowersScreen(ref, userId, username, firstTab, host);
    page->setGeometry(host->rect());
    followGeometry(host, page, [page](QWidget* h) { page->setGeometry(h->rect()); });
    page->show();
    page->raise();
    transitions::animateIn(page, PageTransition::slideUp);
    QPointer<FollowersScreen> p = page;
    // A second closed() before the timer runs is harmless: its own timer finds p null, and
    // deleting null does nothing.
    QObject::connect(page, &FollowersScreen::closed, page, [p] {
        if (!p)
            return;
        p->hide();
        // Deleted on the next turn, outside the click that closed it.
        QTimer::singleShot(0, [p] { delete p.data(); });
    });
    return page;
}
