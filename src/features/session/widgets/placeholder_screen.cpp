/*
 * Two widgets built entirely in code: a static page with a heading and one line of text, and a
 * frame that puts a column of tab buttons and a sign-out button beside a shell's content. In the
 * frame a click only asks the shell to change branch; the highlight follows from the shell's index
 * signal, so it stays right when something else switches the tab. The frame keeps a reference to
 * the shell, which must outlive it.
 */
#include "features/session/widgets/placeholder_screen.h"

#include "core/platform/provider_container.h"
#include "core/platform/router.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/styled_text.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PlaceholderScreen::PlaceholderScreen(const QString& screenName, const QString& title,
                                     QWidget* parent)
    : QWidget(parent)
{
    // screenName() returns the object name, so renaming the widget later would change what it
    // reports.
    setObjectName(screenName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("screenTitle"));
    heading->setFont(AppTheme::font(TextStyle::headlineMedium));
    StyledText::setTextColour(heading, AppColors::text);
    auto* line = new QLabel(QStringLiteral("Questa sezione sarà disponibile a breve."), this);
    line->setFont(AppTheme::font(TextStyle::bodyMedium));
    StyledText::setTextColour(line, AppColors::textSecondary);
    column->addWidget(heading);
    column->addWidget(line);
    column->addStretch();
}

RoleTabShellScreen::RoleTabShellScreen(const QString& screenName, ProviderContainer& container,
                                       TabShell& shell, const QStringList& tabLabels,
                                       QWidget* parent)
    : QWidget(parent)
    , m_shell(shell)
{
    setObjectName(screenName);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("roleSidebar"));
    side->setFixedWidth(200);
    // The id selector keeps the background on the column itself instead of spreading to the
    // buttons inside it.
    side->setStyleSheet(QStringLiteral("QWidget#roleSidebar { background: %1; }")
                            .arg(AppColors::surface.name()));
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(12, 16, 12, 16);
    // The position i serves as object name suffix, branch number and slot in m_tabs, so the labels
    // must come in the order of the shell's branches.
    for (int i = 0; i < tabLabels.size(); ++i) {
        auto* tab = new QPushButton(tabLabels.at(i), side);
        tab->setObjectName(QStringLiteral("tab%1").arg(i));
        tab->setFlat(true);
        tab->setCursor(Qt::PointingHandCursor);
        connect(tab, &QPushButton::clicked, this, [this, i] {
            // Tapping the current tab goes back to its first page.
            m_shell.goBranch(i, i == m_shell.currentIndex());
        });
        column->addWidget(tab);
        m_tabs << tab;
    }
    column->addStretch();
    auto* signOut = new QPushButton(QStringLiteral("Esci"), side);
    signOut->setObjectName(QStringLiteral("logoutButton"));
    signOut->setFlat(true);
    auto auth = container.read(authProvider);
    connect(signOut, &QPushButton::clicked, this,
            [auth] { fireAndForget(auth->logout(), "[AUTH]"); });
    column->addWidget(signOut);
    row->addWidget(side);
    // Adding the content to the layout makes it a child of this screen; the stretch of 1 gives it
    // all the width beyond the fixed column.
    row->addWidget(shell.content(), 1);
    connect(&shell, &TabShell::currentIndexChanged, this, &RoleTabShellScreen::markCurrent);
    // The signal reports only later changes, so the starting tab is marked by hand.
    markCurrent(shell.currentIndex());
}

// Restyles every button, which also clears the previous mark; an index outside the list leaves
// none marked.
void RoleTabShellScreen::markCurrent(int index)
{
    for (int i = 0; i < m_tabs.size(); ++i) {
        const bool on = i == index;
        m_tabs[i]->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px 12px;"
                                                " border: none; color: %1; font-weight: %2; }")
                                     .arg((on ? AppColors::primary : AppColors::text).name())
                                     .arg(on ? 700 : 500));
    }
}
