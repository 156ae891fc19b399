/*
 * Takes a new password twice, validates it and sends it through the session notifier. Enter in the
 * second field and the button both reach submit, which starts send only for texts that pass
 * validate. send marks the page busy, waits for the answer, and ends with an error under the
 * fields or with a notice and a move to /loading. m_busy is what stops a second request, so it has
 * to be set before the wait and cleared after it.
 */
#include "features/session/screens/change_password_screen.h"

#include "core/net/api_client.h"
#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/screens/credential_recovery_fields.h"
#include "features/session/validation/registration_validation.h"
#include "kit/loading_overlay.h"
#include "kit/page_scaffold.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kPasswordColumnMaxWidth = 400;
constexpr int kHorizontalMargin = 32;
constexpr int kButtonMinHeight = 48;
constexpr int kSnackMs = 4000;
const QString kGenericFailure = QStringLiteral("Errore durante il cambio password");

// Writes #aarrggbb, which Qt style sheets read with the alpha first: opaque red becomes #ffff0000.
// The badge needs this, as its background is primary at 0.12 opacity.
QString css(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

// The 72 x 72 rounded square with the lock-reset drawing.
QLabel* badge(QWidget* parent)
{
    auto* box = new QLabel(parent);
    box->setObjectName(QStringLiteral("changePasswordBadge"));
    box->setFixedSize(72, 72);
    box->setAlignment(Qt::AlignCenter);
    box->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 20px;")
                           .arg(css(AppColors::withOpacity(AppColors::primary, 0.12))));
    // The glyph is 36 wide in a box of 72, which leaves 18 on each side. The pixel ratio comes
    // from the parent, or is 1.0 without one.
    box->setPixmap(recoveryGlyph(RecoveryGlyph::lockReset, 36, AppColors::primary,
                                parent ? parent->devicePixelRatioF() : 1.0));
    return box;
}

// Rethrowing is the way to sort a stored exception by type. An ApiError shows its detail if it has
// one; an empty detail or another type of exception gives the generic text.
QString failureMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        const QString detail = e.detail();
        return detail.isEmpty() ? kGenericFailure : detail;
    } catch (...) {
        return kGenericFailure;
    }
}

} // namespace

ChangePasswordScreen::ChangePasswordScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("ChangePasswordScreen"));
    CenteredScrollOptions column;
    column.maxWidth = kPasswordColumnMaxWidth;
    column.margins = QMargins(kHorizontalMargin, 24, kHorizontalMargin, 24);
    column.vertical = CenteredScrollOptions::Vertical::fill;
    // buildForm has to run before the connections below, because it creates the two fields they
    // use.
    QScrollArea* scroll = makeCenteredScroll(buildForm(), column);

    // The overlay holds the whole scroll area and is the only item in the page's layout, so its
    // loading state applies to the form as a whole.
    m_overlay = new LoadingOverlay(scroll, false, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_overlay);

    // setFocus is overloaded; the empty qOverload picks the version without arguments, which fits
    // returnPressed.
    connect(m_password, &QLineEdit::returnPressed, m_confirmation,
            qOverload<>(&QWidget::setFocus));
    connect(m_confirmation, &QLineEdit::returnPressed, this, &ChangePasswordScreen::submit);
}

// The form is returned without a parent and goes to the scroll area. The equal stretches at top
// and bottom centre the content when there is height to spare and give way when there isn't.
QWidget* ChangePasswordScreen::buildForm()
{
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(badge(form), 0, Qt::AlignHCenter);
    column->addSpacing(24);
    QLabel* title = StyledText::label(QStringLiteral("Cambia Password"), 24, 700, AppColors::text,
                                      form, StyledText::Option::plain | StyledText::Option::wrap);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(8);
    QLabel* subtitle =
        StyledText::label(QStringLiteral("Per sicurezza, devi impostare una nuova password "
                                         "prima di continuare."),
                          14, 400, AppColors::textSecondary, form,
                          StyledText::Option::plain | StyledText::Option::wrap);
    subtitle->setAlignment(Qt::AlignHCenter);
    column->addWidget(subtitle);
    column->addSpacing(32);

    m_password = new PasswordField(QStringLiteral("Nuova password"), true, form);
    m_password->setObjectName(QStringLiteral("newPasswordField"));
    column->addWidget(m_password);
    column->addSpacing(16);
    m_confirmation = new PasswordField(QStringLiteral("Conferma password"), true, form);
    m_confirmation->setObjectName(QStringLiteral("confirmPasswordField"));
    column->addWidget(m_confirmation);
    column->addSpacing(8);
    QLabel* note =
        StyledText::label(QStringLiteral("Minimo 8 caratteri"), 12, 400, AppColors::textHint, form,
                          StyledText::Option::plain | StyledText::Option::wrap);
    note->setObjectName(QStringLiteral("changePasswordNote"));
    column->addWidget(note);

    m_error = StyledText::label(QString(), 13, 400, AppColors::error, form,
                                StyledText::Option::plain | StyledText::Option::wrap);
    m_error->setObjectName(QStringLiteral("changePasswordError"));
    m_error->setAlignment(Qt::AlignHCenter);
    // Hidden while empty, so the label takes no height. The spacings around it remain, which
    // leaves 12 + 12 = 24 pixels between note and button.
    m_error->hide();
    column->addSpacing(12);
    column->addWidget(m_error);
    column->addSpacing(12);

    m_button = new PrimaryButton(QStringLiteral("Cambia Password"), [this] { submit(); }, form);
    m_button->setObjectName(QStringLiteral("changePasswordButton"));
    m_button->setFullWidth(true);
    // The height is at least 48: a hint of 40 gives 48, a hint of 56 stays 56. It is computed
    // once, so a later change of the hint has no effect.
    m_button->setFixedHeight(qMax(kButtonMinHeight, m_button->sizeHint().height()));
    column->addWidget(m_button);
    column->addStretch(1);
    return form;
}

// The first rule that fails gives the text, so one empty field beside "abc" is reported as
// missing, not as different. Nothing is trimmed: spaces count as part of the password.
std::optional<QString> ChangePasswordScreen::validate(const QString& password,
                                                      const QString& confirmation)
{
    if (password.isEmpty() || confirmation.isEmpty())
        return QStringLiteral("Compila tutti i campi");
    if (password.size() < kMinimumPasswordLength)
        return passwordTooShortText();
    if (password != confirmation)
        return passwordsDifferText();
    return std::nullopt;
}

void ChangePasswordScreen::submit()
{
    // A second tap while the request runs sends nothing.
    if (m_busy)
        return;
    // Read once, so the text that was validated is the text that is sent.
    const QString password = m_password->text();
    if (const auto error = validate(password, m_confirmation->text())) {
        setError(*error);
        return;
    }
    // Removes the error of an earlier attempt before the new request starts.
    setError(QString());
    fireAndForget(send(password), "[AUTH]");
}

// The password is taken by value because submit returns, and its local string ends, while this
// coroutine is still waiting.
QCoro::Task<> ChangePasswordScreen::send(QString password)
{
    QPointer<ChangePasswordScreen> self = this;
    // Set before the first suspension, so the test in submit already holds when the event loop
    // handles the next tap.
    setBusy(true);
    // Held here: the screen may be gone when the answer comes.
    const std::shared_ptr<AuthNotifier> auth = m_container.read(authProvider);
    const std::shared_ptr<AppNavigator> navigator = m_container.read(appNavigatorProvider);
    std::exception_ptr failure;
    // The exception is only stored here, so success and failure pass through the same lifetime
    // test and the same setBusy(false).
    try {
        co_await auth->changePassword(password);
    } catch (...) {
        failure = std::current_exception();
    }
    // After the wait the page may be gone; the fields and widgets may be used only past this test.
    if (!self)
        co_return;
    setBusy(false);
    if (failure) {
        setError(failureMessage(failure));
        co_return;
    }
    // Shown before the navigation, since the notice takes this page as its context and go may
    // replace the page.
    showTintedSnack(this, QStringLiteral("Password cambiata con successo"), AppColors::success,
                    kSnackMs);
    navigator->go(QStringLiteral("/loading"));
}

// Keeps the flag, the overlay and the button in step; setting m_busy alone would block submit with
// nothing to see.
void ChangePasswordScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_overlay->setLoading(busy);
    m_button->setLoading(busy);
}

// An empty text clears the error and hides its label.
void ChangePasswordScreen::setError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}
