#include "workspaces/client/client_desktop_shell.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/home_colors.h"
#include "core/theme/theme.h"
#include "features/live/intent_sheets.h"
#include "workspaces/client/access_code_dialog.h"
#include <QDebug>
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/home_screen.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>

ClientDesktopShell::ClientDesktopShell(ProviderContainer& container, QWidget* content,
                                       QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_sidebar(new QWidget(this))
{
    setObjectName(QStringLiteral("ClientDesktopShell"));
    m_sidebar->setObjectName(QStringLiteral("ClientDesktopSidebar"));
    m_sidebar->setFixedWidth(100);
    m_sidebar->setStyleSheet(QStringLiteral("QWidget#ClientDesktopSidebar { background: %1; }")
                                 .arg(AppColors::surface.name()));
    auto* column = new QVBoxLayout(m_sidebar);
    column->setContentsMargins(10, 14, 10, 14);
    const QStringList labels{QStringLiteral("HOME"), QStringLiteral("DIETA"),
                             QStringLiteral("COMMUNITY"), QStringLiteral("PROFILO")};
    for (int i = 0; i < labels.size(); ++i) {
        auto* tab = new QPushButton(labels.at(i), m_sidebar);
        tab->setObjectName(QStringLiteral("sidebarTab%1").arg(i));
        tab->setFlat(true);
        tab->setCursor(Qt::PointingHandCursor);
        connect(tab, &QPushButton::clicked, this, [this, i] { chooseTab(i); });
        column->addWidget(tab);
        m_tabs << tab;
    }
    auto* book = new QPushButton(QStringLiteral("PRENOTA"), m_sidebar);
    book->setObjectName(QStringLiteral("sidebarBook"));
    book->setFlat(true);
    book->setCursor(Qt::PointingHandCursor);
    book->setStyleSheet(QStringLiteral("QPushButton { text-align: center; padding: 10px 2px; font-size: 9px; border: none;"
                                       " color: %1; font-weight: 600; }")
                            .arg(AppColors::grey500.name()));
    connect(book, &QPushButton::clicked, this, [this] { onFab(QStringLiteral("book_appointment")); });
    column->addWidget(book);
    column->addStretch();
    auto* signOut = new QPushButton(QStringLiteral("ESCI"), m_sidebar);
    signOut->setObjectName(QStringLiteral("logoutButton"));
    signOut->setFlat(true);
    signOut->setCursor(Qt::PointingHandCursor);
    signOut->setStyleSheet(QStringLiteral("QPushButton { text-align: center; padding: 10px 2px; font-size: 9px; border: none;"
                                          " color: %1; font-weight: 600; }")
                               .arg(HomeColors::signOut.name()));
    auto auth = container.read(authProvider);
    connect(signOut, &QPushButton::clicked, this, [auth] { fireAndForget(auth->logout(), "[AUTH]"); });
    column->addWidget(signOut);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_sidebar);
    row->addWidget(content, 1);
    connect(container.read(appNavigatorProvider).get(), &AppNavigator::locationChanged, this,
            &ClientDesktopShell::markCurrent);
    markCurrent();
}

int ClientDesktopShell::tabIndexForRoute(const QString& path)
{
    const char* prefixes[] = {"/home", "/diet", "/community", "/profile"};
    for (int i = 0; i < 4; ++i)
        if (path.startsWith(QLatin1String(prefixes[i])))
            return i;
    return -1;
}

void ClientDesktopShell::chooseTab(int index)
{
    static const char* routes[] = {"/home", "/diet", "/community", "/profile"};
    if (index < 0 || index > 3)
        return;
    auto nav = m_container.read(appNavigatorProvider);
    // The shell's own pages (a gym, a profile) go first, then the tab shows.
    nav->go(QString::fromLatin1(routes[index]));
    markCurrent();
}

void ClientDesktopShell::onFab(const QString& actionKey)
{
    if (actionKey == QLatin1String("meal_scan")) {
        m_container.set(pendingMealScanProvider, true);
        m_container.read(appNavigatorProvider)->go(QStringLiteral("/diet"));
    } else if (actionKey == QLatin1String("qr")) {
        showQrAccessDialog(this, m_container);
    } else if (actionKey == QLatin1String("book_appointment")) {
        const auto sheets = m_container.read(intentSheetsProvider);
        if (sheets->bookAppointment)
            sheets->bookAppointment(this, m_container, QString());
        else
            qDebug().noquote() << "[HomeScreen] no booking sheet installed";
    }
    // "log_weight" opens a dialog not built yet.
}

void ClientDesktopShell::markCurrent()
{
    const QString path = QUrl(m_container.read(appNavigatorProvider)->location()).path();
    const int current = std::max(0, tabIndexForRoute(path));
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setStyleSheet(QStringLiteral("QPushButton { text-align: center; padding: 10px 2px; font-size: 9px;"
                                                " border: none; color: %1; font-weight: %2; }")
                                     .arg((i == current ? AppColors::primary : AppColors::text).name())
                                     .arg(i == current ? 700 : 500));
}

void ClientDesktopShell::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const QWidget* w = window();
    m_sidebar->setVisible((w ? w->width() : width()) > HomeScreen::kDesktopWidth);
    markCurrent();
}
