/*
 * Connects incoming links to the session and the router. startDeepLinks registers two handlers
 * with the link service: a post link goes to the navigator, and a sign-in link starts
 * signInWithLink. That coroutine waits until the session state is settled, asks through a sheet if
 * a user is signed in, and then passes the one-time token to the AuthNotifier. The sheet's content
 * carries a fixed object name, by which a later link recognises that the question is already open.
 */
#include "features/session/widgets/deep_link_sign_in.h"

#include "core/config/app_settings.h"
#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/push/deep_link_service.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/secondary_button.h"
#include "kit/styled_text.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kSheetName = QStringLiteral("linkSignInSheet");

// Every status except the two transitional ones counts as settled, whether or not there is a user.
bool settled(const AuthState& state)
{
    return state.status != AuthStatus::initial && state.status != AuthStatus::loading;
}

// Looks through the open sheets for one whose content has the confirmation's object name. Renaming
// that content without this constant would let a second link open a second question.
bool alreadyAsking(QWidget* context)
{
    OverlayHost* host = OverlayHost::of(context);
    if (!host)
        return false;
    for (AppSheet* sheet : host->sheets()) {
        if (sheet->content() && sheet->content()->objectName() == kSheetName)
            return true;
    }
    return false;
}

QWidget* confirmationContent(const QString& username)
{
    auto* body = new QWidget;
    body->setObjectName(kSheetName);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Accedere con un altro account?"), body);
    title->setObjectName(QStringLiteral("linkSignInTitle"));
    title->setFont(AppTheme::font(18, 700));
    StyledText::setTextColour(title, AppColors::text);
    auto* text = new QLabel(QStringLiteral("Sei già connesso come %1. Vuoi uscire e accedere con "
                                           "il link?")
                                .arg(username),
                            body);
    text->setObjectName(QStringLiteral("linkSignInText"));
    text->setWordWrap(true);
    // QLabel guesses the format by default, so a user name that looks like markup would otherwise
    // be rendered as rich text.
    text->setTextFormat(Qt::PlainText);
    StyledText::setTextColour(text, AppColors::textSecondary);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* cancel = new SecondaryButton(QStringLiteral("Annulla"), {}, body);
    cancel->setObjectName(QStringLiteral("linkSignInCancel"));
    auto* confirm = new PrimaryButton(QStringLiteral("Accedi"), {}, body);
    confirm->setObjectName(QStringLiteral("linkSignInConfirm"));
    confirm->setFullWidth(true);
    // The sheet is looked up on the click because this content is built before it is placed in
    // one. The value given to close() is what confirmLinkSignIn receives as the answer.
    cancel->setAction([cancel] {
        if (AppSheet* sheet = AppSheet::of(cancel))
            sheet->close(false);
    });
    confirm->setAction([confirm] {
        if (AppSheet* sheet = AppSheet::of(confirm))
            sheet->close(true);
    });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(confirm, 1);
    column->addWidget(title);
    column->addWidget(text);
    column->addSpacing(8);
    column->addLayout(buttons);
    return body;
}

} // namespace

const Provider<DeepLinkService> deepLinkServiceProvider{
    QStringLiteral("deepLinkServiceProvider"), [](ProviderContainer& c) {
        return std::make_shared<DeepLinkService>(
            DeepLinkService::webHostSetting(*c.read(appSettingsProvider)));
    }};

QCoro::Task<bool> confirmLinkSignIn(QWidget* context, QString username)
{
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 420;
    const QVariant answer = co_await showAppBottomSheet(context, confirmationContent(username),
                                                        AppColors::surface, options);
    // An empty QVariant converts to false, so a sheet that ends without a value counts as a
    // refusal.
    co_return answer.toBool();
}

// The container is held by reference across the waits and must outlive them. The context is a
// QPointer because its widget may be destroyed meanwhile, and the notifier is kept alive by the
// local shared pointer.
QCoro::Task<> signInWithLink(ProviderContainer& container, QPointer<QWidget> context, QString token,
                             bool verified)
{
    const std::shared_ptr<AuthNotifier> auth = container.read(authProvider);
    // A link that launched the program comes before the stored session is known: deciding
    // before the restore ends would replace that session unasked.
    QDeadlineTimer deadline(kSessionSettleMs);
    bool waited = false;
    // A change signal may only bring another transitional status, hence the loop. Each wait gets
    // just the time left of the one deadline: if a signal after 5 s still says loading, the next
    // wait lasts at most 15 s of the 20 s in total.
    while (!settled(auth->state())) {
        waited = true;
        if (deadline.hasExpired()) {
            qDebug().noquote() << "[DeepLink] sign-in link dropped: the session did not settle";
            co_return;
        }
        co_await qCoro(auth.get(), &AuthNotifier::stateChanged,
                       std::chrono::milliseconds(deadline.remainingTime()));
    }
    // Resumed inside the session's change signal: its other listeners go first.
    if (waited)
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Read again after the waits, since other listeners may have changed the session. It is a
    // copy, so it stays valid while the sheet is open.
    const AuthState state = auth->state();
    if (state.user) {
        // Without a widget or an overlay host the question cannot be asked, and an open session is
        // not replaced without consent.
        if (!context || !OverlayHost::of(context)) {
            qDebug().noquote() << "[DeepLink] sign-in link dropped: a session is open";
            co_return;
        }
        if (alreadyAsking(context)) {
            qDebug().noquote() << "[DeepLink] sign-in link ignored: already asking";
            co_return;
        }
        const bool confirmed = co_await confirmLinkSignIn(context, state.user->username);
        if (!confirmed)
            co_return;
    }
    // No logout comes first, so this function itself never ends the open session before the link's
    // token has been tried.
    co_await auth->loginWithOneTimeToken(token, verified);
}

// The handlers capture no shared pointers, so they keep neither the widget nor the navigator
// alive. The container is captured as a plain pointer and has to outlive the service's calls.
void startDeepLinks(ProviderContainer& container, QWidget* context)
{
    const std::shared_ptr<DeepLinkService> service = container.read(deepLinkServiceProvider);
    ProviderContainer* c = &container;
    QPointer<QWidget> where = context;
    std::weak_ptr<AppNavigator> navigator = container.read(appNavigatorProvider);
    QObject* owner = service.get();
    service->start(
        [c, where](const QString& token, bool verified) {
            // The service's handler is an ordinary function and cannot await, so the coroutine
            // runs detached.
            fireAndForget(signInWithLink(*c, where, token, verified), "[DeepLink]");
        },
        [navigator, owner](const QString& postId) {
            DeepLinkService::goToPostWhenRouted(navigator, postId, owner);
        });
}
