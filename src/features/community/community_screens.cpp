/*
 * Builds the page for a single post and gives it a sign-in button that leads to "/login". The
 * button is placed once, and its visibility then follows the state changes of the auth notifier.
 */
#include "features/community/community_screens.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/primary_button.h"

#include <QBoxLayout>

PostByIdPage::PostByIdPage(ProviderContainer& container, QString postId, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("PostByIdPage"), QStringLiteral("Post"), parent)
    , m_container(container)
    , m_postId(postId)
    , m_signIn(new PrimaryButton(QStringLiteral("Accedi"), [this] {
        m_container.read(appNavigatorProvider)->go(QStringLiteral("/login"));
    }, this))
{
    m_signIn->setObjectName(QStringLiteral("postSignInButton"));
    m_signIn->setMaximumWidth(320);
    // Above the column's closing stretch.
    if (auto* column = qobject_cast<QBoxLayout*>(layout()))
        column->insertWidget(column->count() - 1, m_signIn, 0, Qt::AlignLeft);
    auto auth = m_container.read(authProvider);
    connect(auth.get(), &AuthNotifier::stateChanged, this, &PostByIdPage::showSignIn);
    // The signal tells of later changes, so the state at opening is applied by hand.
    showSignIn();
}

void PostByIdPage::showSignIn()
{
    const AuthStatus status = m_container.read(authProvider)->state().status;
    // Every status other than authenticated shows the button, including one that is still being
    // settled.
    m_signIn->setVisible(status != AuthStatus::authenticated);
}
