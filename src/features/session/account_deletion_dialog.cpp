#include "features/session/account_deletion_dialog.h"

#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"

#include <QPointer>

QCoro::Task<bool> showAccountDeletionDialog(QWidget* context, ProviderContainer& container)
{
    QPointer<QWidget> guard = context;
    ConfirmRequest request;
    request.title = QStringLiteral("Eliminare l'account?");
    request.message = QStringLiteral("I tuoi dati personali verranno rimossi e uscirai dall'app. L'operazione è "
                                     "irreversibile.");
    request.confirmText = QStringLiteral("Elimina");
    request.destructive = true;
    const bool ok = co_await confirm(context, request);
    if (!ok || !guard)
        co_return false;
    // Read before the wait: the container outlives the page, the page may not outlive the answer.
    const std::shared_ptr<ApiClient> api = container.read(apiClientProvider);
    // Weak: the session's notifier goes with its container, never kept alive by this wait.
    const std::weak_ptr<AuthNotifier> weakAuth = container.read(authProvider);
    try {
        co_await api->del(QStringLiteral("/api/me"));
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("Errore: ") + userMessage(e, "[Account]");
        if (guard)
            showSnack(guard, text, true);
        co_return false;
    }
    const std::shared_ptr<AuthNotifier> auth = weakAuth.lock();
    if (!auth)
        co_return false;
    co_await auth->logout();
    co_return true;
}
