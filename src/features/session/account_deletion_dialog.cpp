/*
 * Asks for confirmation, erases the account through the service and then ends the session. The
 * question closes with a QVariant whose type tells the answers apart: a string confirms and
 * carries the password, anything else stops. During the request a blocking spinner is up; a
 * failure becomes a snack on the page, while success logs out and goes to the login route even if
 * the page has gone. The settings button starts this flow and ignores its result. Pages and sheets
 * are held through QPointers, as they may vanish at each wait.
 */
#include "features/session/account_deletion_dialog.h"

#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "core/theme/theme_metrics.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace accountdeletion {

std::optional<QString> passwordToSend(const QString& typed)
{
    // Trimming is for the test alone: three spaces count as no password, but " abc " is sent with
    // its spaces, since they may be part of the password.
    if (typed.trimmed().isEmpty())
        return std::nullopt;
    return typed;
}

QString failureReason(const std::exception_ptr& error)
{
    // Rethrows to recover the concrete type, so the pointer must not be null; the caller passes it
    // only after a failure. ApiError is caught ahead of std::exception because its response can
    // carry the most exact reason.
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        // A reason found by detailOf comes first, then a body that is itself a JSON string.
        // Without a response, or with a body of another shape, the general message for the error
        // is used.
        if (e.response()) {
            const QJsonValue body = e.response()->data;
            if (const QString detail = detailOf(body); !detail.isEmpty())
                return detail;
            if (body.isString())
                return body.toString();
        }
        return userMessage(e, "[Account]");
    } catch (const std::exception& e) {
        return userMessage(e, "[Account]");
    } catch (...) {
        return failureText(FailureKind::unknown);
    }
}

} // namespace accountdeletion

namespace {

// Shared look for both answers; colour and weight make the difference. The object name is taken as
// Latin-1, so it should stay plain ASCII.
QPushButton* deletionDialogButton(const QString& text, const QColor& colour, int weight, const char* name,
                                  QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setFont(AppTheme::font(15, weight));
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 8px 14px; }")
                         .arg(colour.name(QColor::HexArgb)));
    return b;
}

// The question with its password field; closed with the typed text for "Elimina", false for
// "Annulla", nothing when dismissed.
QWidget* buildDeletionQuestion()
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("accountDeletionDialog"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(AppSpacing::xl, AppSpacing::xl, AppSpacing::xl, AppSpacing::md);
    col->setSpacing(AppSpacing::md);
    auto* title = new QLabel(QStringLiteral("Eliminare l'account?"), body);
    title->setObjectName(QStringLiteral("deletionTitle"));
    title->setFont(AppTheme::font(20, 800));
    StyledText::setTextColour(title, AppColors::text);
    auto* text = new QLabel(
        QStringLiteral("Tutti i tuoi dati personali (allenamenti, pasti, foto, messaggi, conversazioni) saranno "
                       "eliminati. I dati di pagamento sono trattenuti per 10 anni come richiesto dalla legge "
                       "fiscale italiana. Operazione irreversibile."),
        body);
    text->setObjectName(QStringLiteral("deletionMessage"));
    text->setWordWrap(true);
    StyledText::setTextColour(text, AppColors::textSecondary);
    auto* field = new QLineEdit(body);
    field->setObjectName(QStringLiteral("deletionPassword"));
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(QStringLiteral("Password (lascia vuoto se accedi con Google/Apple)"));
    // The hint tells who leaves the field empty: it is read whole, so the dialog is as wide as
    // it needs (within its 420).
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(field->placeholderText()) + 40);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = deletionDialogButton(QStringLiteral("Annulla"), AppColors::textSecondary, 500, "cancelButton", body);
    auto* ok = deletionDialogButton(QStringLiteral("Elimina"), AppColors::error, 700, "confirmButton", body);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    col->addWidget(title);
    col->addWidget(text);
    col->addWidget(field);
    col->addLayout(buttons);
    // The sheet is looked up at click time because the body is built before it is placed in one.
    // With body as context object the connection ends with it, so the captured pointers stay
    // valid.
    QObject::connect(cancel, &QPushButton::clicked, body, [body] {
        if (AppSheet* s = AppSheet::of(body))
            s->close(false);
    });
    // Sends the text even when it is empty: an empty string is still a confirmation, and its type
    // keeps it apart from the false of "Annulla".
    QObject::connect(ok, &QPushButton::clicked, body, [body, field] {
        if (AppSheet* s = AppSheet::of(body))
            s->close(field->text());
    });
    return body;
}

} // namespace

// Returns true once the service has erased the account. Cancelling, dismissing, a missing overlay
// host, a page that went away before the request and a failed request all give false.
QCoro::Task<bool> showAccountDeletionDialog(QWidget* context, ProviderContainer& container)
{
    // The raw pointer cannot show that the page was destroyed during a wait, so later steps test
    // this guard. It is also what the error snack is shown on.
    QPointer<QWidget> guard = context;
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
        OverlayHost::reportMissing(context, "the account deletion");
        co_return false;
    }
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 420;
    const QVariant answer = co_await showAppBottomSheet(context, buildDeletionQuestion(), AppColors::surface, options);
    // Tests the type, not the content: "" goes on without a password, while false or an empty
    // QVariant stops here. Nothing has been sent yet, so a page that has gone also ends the flow
    // without effect.
    if (answer.typeId() != QMetaType::QString || !guard)
        co_return false;
    const std::optional<QString> password = accountdeletion::passwordToSend(answer.toString());

    // Read before the wait: the container outlives the page, the page may not outlive the answer.
    const std::shared_ptr<AuthService> service = container.read(authServiceProvider);
    // Weak: the session's notifier and navigator go with their container, never kept alive here.
    const std::weak_ptr<AuthNotifier> weakAuth = container.read(authProvider);
    const std::weak_ptr<AppNavigator> weakNav = container.read(appNavigatorProvider);
    // A QPointer because the spinner's sheet can be destroyed during the request, for instance
    // together with its host; it is tested before closing.
    QPointer<AppSheet> progress = openBlockingSpinner(context);
    std::exception_ptr failure;
    try {
        co_await service->eraseMyAccount(password);
    } catch (...) {
        // The failure is kept and handled after the handler, so the spinner is closed on both
        // paths before a message or another page appears.
        failure = std::current_exception();
    }
    if (progress)
        progress->close();
    if (failure) {
        // Without the page there is nowhere to show the snack, so the failure is just returned as
        // false.
        if (!guard)
            co_return false;
        showSnack(guard, QStringLiteral("Errore eliminazione: ") + accountdeletion::failureReason(failure), true);
        co_return false;
    }
    // The account is gone on the backend: the session ends whether or not the page that asked
    // is still shown, so nobody stays signed in to an erased account.
    if (const std::shared_ptr<AuthNotifier> auth = weakAuth.lock())
        co_await auth->logout();
    // Runs after the logout has been awaited, so the login route is opened with the session
    // already ended. If the navigator has gone with its container, the step is skipped and the
    // result is still true.
    if (const std::shared_ptr<AppNavigator> nav = weakNav.lock())
        nav->go(QStringLiteral("/login"));
    co_return true;
}

DeleteAccountSettingsButton::DeleteAccountSettingsButton(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_button(new QPushButton(QStringLiteral("Elimina account"), this))
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_button->setObjectName(QStringLiteral("deleteAccount"));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setMinimumHeight(42);
    const QColor fg = AppColors::error;
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                                           " font-weight: 600; padding: 8px 14px; }")
                                .arg(AppColors::withOpacity(fg, 0.08).name(QColor::HexArgb), fg.name(QColor::HexArgb),
                                     AppColors::withOpacity(fg, 0.4).name(QColor::HexArgb)));
    connect(m_button, &QPushButton::clicked, this, [this] {
        // Wraps the dialog to drop its bool. Page and container are passed as parameters because
        // those live in the coroutine frame; captures would live in the lambda object, which is
        // gone when the click handler returns while the dialog is still open.
        auto run = [](QWidget* page, ProviderContainer& c) -> QCoro::Task<> { co_await showAccountDeletionDialog(page, c); };
        fireAndForget(run(this, m_ref), "[Account]");
    });
    lay->addWidget(m_button);
}
