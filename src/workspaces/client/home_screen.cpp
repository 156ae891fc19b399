#include "workspaces/client/home_screen.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/platform/router.h"
#include "core/state/core_providers.h"
#include "workspaces/client/app_bottom_nav.h"
#include "workspaces/client/client_provider.h"

#include <QResizeEvent>
#include <QVBoxLayout>

HomeScreen::HomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_shell(shell)
    , m_bottomNav(nullptr)
{
    setObjectName(QStringLiteral("HomeScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(shell.content(), 1);
    // The bar floats over the page, which pads its content by AppBottomNav::heightOf.
    m_bottomNav = new AppBottomNav(
        shell.currentIndex(),
        [this](int index) {
            // The current tab's button returns it to its first page.
            m_shell.goBranch(index, index == m_shell.currentIndex());
        },
        [this](const QString& key) { onFabAction(key); }, false, this);
    connect(&shell, &TabShell::currentIndexChanged, m_bottomNav, &AppBottomNav::setSelectedIndex);
    fitToWindow();
}

void HomeScreen::onFabAction(const QString& actionKey)
{
    if (actionKey == QLatin1String("meal_scan")) {
        // The diet screen opens the meal scanner when it sees the flag.
        m_container.set(pendingMealScanProvider, true);
        m_container.read(appNavigatorProvider)->go(QStringLiteral("/diet"));
    } else if (actionKey == QLatin1String("create_post")) {
        m_container.set(pendingCreatePostProvider, m_container.get(pendingCreatePostProvider) + 1);
    }
    // "physique_photo", "qr", "log_weight" and "book_appointment" open screens not built yet.
}

void HomeScreen::fitToWindow()
{
    const QWidget* w = window();
    const int width = w && w != this ? w->width() : this->width();
    const int h = AppBottomNav::heightOf(this);
    m_bottomNav->setGeometry(0, height() - h, this->width(), h);
    m_bottomNav->setVisible(width <= kDesktopWidth);
    m_bottomNav->raise();
}

void HomeScreen::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    fitToWindow();
}
