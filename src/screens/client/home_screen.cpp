/*
 * Stacks the shell's page area over a row of tab buttons. A click only asks the shell to switch;
 * the highlight follows currentIndexChanged, so it is right whoever changes the tab. The row's
 * visibility is worked out again on each resize.
 */
#include "screens/client/home_screen.h"

#include "config/theme.h"
#include "platform/router.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

HomeScreen::HomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_shell(shell)
    , m_bottomNav(new QWidget(this))
{
    setObjectName(QStringLiteral("HomeScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The layout makes the shell's content a child of this screen; stretch 1 gives it all the
    // height the bar leaves.
    column->addWidget(shell.content(), 1);
    m_bottomNav->setObjectName(QStringLiteral("AppBottomNav"));
    auto* row = new QHBoxLayout(m_bottomNav);
    row->setContentsMargins(14, 8, 14, 4);
    // The position is the branch index, so this order must match the shell's branches: "Community"
    // opens branch 2.
    const QStringList labels{QStringLiteral("Home"), QStringLiteral("Dieta"),
                             QStringLiteral("Community"), QStringLiteral("Profilo")};
    for (int i = 0; i < labels.size(); ++i) {
        auto* tab = new QPushButton(labels.at(i), m_bottomNav);
        tab->setObjectName(QStringLiteral("bottomTab%1").arg(i));
        tab->setFlat(true);
        tab->setCursor(Qt::PointingHandCursor);
        connect(tab, &QPushButton::clicked, this, [this, i] {
            // The current tab's button returns it to its first page.
            m_shell.goBranch(i, i == m_shell.currentIndex());
        });
        row->addWidget(tab);
        m_tabs << tab;
    }
    column->addWidget(m_bottomNav);
    connect(&shell, &TabShell::currentIndexChanged, this, &HomeScreen::markCurrent);
    markCurrent(shell.currentIndex());
    fitToWindow();
}

void HomeScreen::markCurrent(int index)
{
    // All tabs are restyled so that the previous one loses its mark: for index 2, tab 2 gets
    // weight 600 and the rest 400.
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 8px; color: %1;"
                                                " font-size: 11px; font-weight: %2; }")
                                     .arg((i == index ? AppColors::primary : AppColors::text).name())
                                     .arg(i == index ? 600 : 400));
}

void HomeScreen::fitToWindow()
{
    // The window is measured, not this widget, which may be narrower beside a sidebar. At 1024 the
    // bar shows, at 1025 it hides. Without a parent, window() is the screen itself.
    const QWidget* w = window();
    const int width = w && w != this ? w->width() : this->width();
    m_bottomNav->setVisible(width <= kDesktopWidth);
}

void HomeScreen::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    fitToWindow();
}
