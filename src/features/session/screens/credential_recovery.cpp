/*
 * Helps a user who can't sign in to ask for a password reset, a username reminder or a staff
 * reset. The chooser sheet answers with a kind, the kind selects a config, and one dialog class
 * runs whichever config it gets: it validates the input, sends the request and shows the outcome.
 * After a success the dialog counts down before it accepts another send. m_sending and the end
 * time of the countdown decide whether a send may start. refreshButton derives the button from the
 * same two values, so it has to run after either changes.
 */
#include "features/session/screens/credential_recovery.h"

#include "core/net/api_client.h"
#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/theme/theme.h"
#include "features/session/providers/session_providers.h"
#include "features/session/screens/credential_recovery_fields.h"
#include "features/session/services/auth_service.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kRecoveryGenericFailure = QStringLiteral("Errore nell'invio");
const QString kEmailSent = QStringLiteral("Email inviata! Controlla la tua casella.");

// The alpha is kept, as #aarrggbb; a faint tint such as white(0.04) would come out solid without
// it.
QString recoveryCss(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

// A tappable row of the chooser: title over subtitle.
QPushButton* chooserRow(const QString& name, const QString& title, const QString& subtitle,
                        QWidget* parent)
{
    auto* row = new QPushButton(parent);
    row->setObjectName(name);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border-radius: 14px;"
                                      " padding: 0; text-align: left; }"
                                      "QPushButton:pressed { background-color: %2; }")
                           .arg(recoveryCss(AppColors::white(0.04)), recoveryCss(AppColors::white(0.08))));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(2);
    for (QLabel* label :
         {StyledText::label(title, 15, 600, AppColors::text, row,
                            StyledText::Option::plain | StyledText::Option::wrap),
          StyledText::label(subtitle, 13, 400, AppColors::textSecondary, row,
                            StyledText::Option::plain | StyledText::Option::wrap)}) {
        // Mouse events pass through the labels to the button beneath, so the whole row acts as one
        // target.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(label);
    }
    // A QPushButton takes its size hint from its own text and icon, both empty here, and not from
    // a layout placed inside it. Without this minimum the two labels would be squeezed.
    row->setMinimumHeight(column->sizeHint().height());
    return row;
}

// The kind travels through the sheet as an int in a QVariant. password is 0, which is also what
// toInt gives for an invalid QVariant, so the receiver has to test isValid before it converts.
enum class RecoveryKind { none = -1, password, username, staff };

// Builds the sheet's content without a parent; the caller hands it to the sheet. A tap on a row
// closes the sheet with that row's kind.
QWidget* chooserContent()
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("forgotCredentialsChooser"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 12, 20, 24);
    column->setSpacing(10);
    auto* handle = new QWidget(body);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 2px;")
                              .arg(recoveryCss(AppColors::white(0.2))));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(StyledText::label(QStringLiteral("Cosa hai dimenticato?"), 18, 700,
                                        AppColors::text, body,
                                        StyledText::Option::plain | StyledText::Option::wrap));
    column->addSpacing(4);
    struct Row {
        const char* name;
        QString title;
        QString subtitle;
        RecoveryKind kind;
    };
    // A further row needs its own enumerator and a case in showForgotCredentialsChooser, or a tap
    // on it opens nothing.
    const Row rows[] = {
        {"recoveryRowPassword", QStringLiteral("Password"),
         QStringLiteral("Ricevi un link per reimpostarla"), RecoveryKind::password},
        {"recoveryRowUsername", QStringLiteral("Username"),
         QStringLiteral("Ricevi via email il tuo nome utente"), RecoveryKind::username},
        {"recoveryRowStaff", QStringLiteral("Sono staff / trainer"),
         QStringLiteral("Chiedi al titolare di reimpostare la password"), RecoveryKind::staff},
    };
    for (const Row& r : rows) {
        QPushButton* row = chooserRow(QString::fromLatin1(r.name), r.title, r.subtitle, body);
        // Copied for the lambda, because rows is a local array that has ended by the time a click
        // arrives.
        const int kind = int(r.kind);
        // The sheet is looked up on the click, since body isn't inside one yet while it is being
        // built.
        QObject::connect(row, &QPushButton::clicked, body, [body, kind] {
            if (AppSheet* sheet = AppSheet::of(body))
                sheet->close(kind);
        });
        column->addWidget(row);
    }
    return body;
}

} // namespace

// Asks for no more than an @ in the trimmed text: " a@b " passes, while "abc" and blanks don't.
// The input itself isn't changed, so trimming what is sent is up to the caller.
std::optional<QString> emailRuleError(const QString& input)
{
    const QString trimmed = input.trimmed();
    if (trimmed.isEmpty() || !trimmed.contains(QLatin1Char('@')))
        return QStringLiteral("Inserisci un'email valida");
    return std::nullopt;
}

// The order matters. An error without a response is settled first, as it has no server status to
// judge. Status 429, too many requests, then gets its own text even when the answer carries a
// detail. Other answers show their detail, or the generic text if it is empty.
QString recoveryFailureMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        if (!e.response())
            return kRecoveryGenericFailure;
        if (e.statusCode() == 429)
            return QStringLiteral("Troppi tentativi. Riprova tra qualche minuto.");
        const QString detail = e.detail();
        return detail.isEmpty() ? kRecoveryGenericFailure : detail;
    } catch (...) {
        return kRecoveryGenericFailure;
    }
}

// The lambda shares ownership of the service, so a request can finish after the dialog has closed.
// No validate is set here, which leaves the check to emailRuleError.
RecoveryDialogConfig passwordResetDialog(ProviderContainer& container)
{
    auto service = container.read(authServiceProvider);
    RecoveryDialogConfig c;
    c.title = QStringLiteral("Password dimenticata?");
    c.description = QStringLiteral("Inserisci la tua email per ricevere il link di reset");
    c.actionLabel = QStringLiteral("Invia link di reset");
    c.successMessage = kEmailSent;
    c.request = [service](QString email) { return service->requestPasswordReset(email); };
    return c;
}

// Works like the password reset, with the same email check and success text; the wording and the
// service call differ.
RecoveryDialogConfig usernameReminderDialog(ProviderContainer& container)
{
    auto service = container.read(authServiceProvider);
    RecoveryDialogConfig c;
    c.title = QStringLiteral("Username dimenticato?");
    c.description = QStringLiteral("Inserisci la tua email per ricevere lo username");
    c.actionLabel = QStringLiteral("Invia username");
    c.successMessage = kEmailSent;
    c.request = [service](QString email) { return service->requestUsernameReminder(email); };
    return c;
}

// This dialog takes a username, so it replaces the hint, the email keyboard and the check. Under
// the email rule, a username without an @ would be refused before anything was sent.
RecoveryDialogConfig staffPasswordRequestDialog(ProviderContainer& container)
{
    auto service = container.read(authServiceProvider);
    RecoveryDialogConfig c;
    c.title = QStringLiteral("Reset password staff");
    c.description = QStringLiteral(
        "Inserisci il tuo username. Il titolare della palestra riceverà una notifica e ti "
        "fornirà la nuova password.");
    c.actionLabel = QStringLiteral("Invia richiesta");
    c.successMessage = QStringLiteral(
        "Richiesta inviata al titolare. Attendi che ti contatti con la nuova password.");
    c.request = [service](QString username) {
        return service->requestStaffPasswordReset(username);
    };
    c.inputHint = QStringLiteral("username");
    c.emailKeyboard = false;
    c.validate = [](const QString& input) -> std::optional<QString> {
        if (input.trimmed().isEmpty())
            return QStringLiteral("Inserisci il tuo username");
        return std::nullopt;
    };
    return c;
}

// A null clock is replaced by a default one, because cooldown reads m_clock without a test. The
// config is moved into the dialog first, so the body below reads its texts from m_config.
CredentialRecoveryDialog::CredentialRecoveryDialog(RecoveryDialogConfig config,
                                                   std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_clock(clock ? std::move(clock) : std::make_shared<Clock>())
    , m_input(new QLineEdit(this))
    , m_status(StyledText::label(QString(), 13, 500, AppColors::error, this,
                                 StyledText::Option::plain | StyledText::Option::wrap))
    , m_button(new PrimaryButton(this))
    , m_cooldownTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("credentialRecoveryDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(0);
    QLabel* title = StyledText::label(m_config.title, 20, 700, AppColors::text, this,
                                      StyledText::Option::plain | StyledText::Option::wrap);
    title->setObjectName(QStringLiteral("recoveryTitle"));
    title->setAlignment(Qt::AlignHCenter);
    QLabel* description =
        StyledText::label(m_config.description, 14, 400, AppColors::textSecondary, this,
                          StyledText::Option::plain | StyledText::Option::wrap);
    description->setObjectName(QStringLiteral("recoveryDescription"));
    description->setAlignment(Qt::AlignHCenter);
    m_input->setObjectName(QStringLiteral("recoveryInput"));
    m_input->setPlaceholderText(m_config.inputHint);
    m_input->setInputMethodHints(m_config.emailKeyboard ? Qt::ImhEmailCharactersOnly
                                                        : Qt::ImhNone);
    m_status->setObjectName(QStringLiteral("recoveryStatus"));
    m_status->setAlignment(Qt::AlignHCenter);
    m_status->hide();
    m_button->setObjectName(QStringLiteral("recoverySendButton"));
    m_button->setFullWidth(true);
    auto* cancel = new QPushButton(QStringLiteral("Annulla"), this);
    cancel->setObjectName(QStringLiteral("recoveryCancel"));
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; }").arg(recoveryCss(AppColors::textSecondary)));

    column->addWidget(title);
    column->addSpacing(8);
    column->addWidget(description);
    column->addSpacing(20);
    column->addWidget(m_input);
    column->addSpacing(12);
    column->addWidget(m_status);
    column->addSpacing(12);
    column->addWidget(m_button);
    column->addSpacing(4);
    column->addWidget(cancel, 0, Qt::AlignHCenter);

    m_cooldownTimer->setObjectName(QStringLiteral("recoveryCooldownTimer"));
    // One tick a second suits a label that shows whole seconds. The timer only triggers the
    // update; the time left comes from the clock, so a late tick doesn't lengthen the wait.
    m_cooldownTimer->setInterval(1000);
    connect(m_cooldownTimer, &QTimer::timeout, this, &CredentialRecoveryDialog::tick);
    connect(m_input, &QLineEdit::returnPressed, this, &CredentialRecoveryDialog::send);
    // Cancelling ends the countdown and closes the sheet without a value, which is enough because
    // showEmailRecoveryDialog reads none.
    connect(cancel, &QPushButton::clicked, this, [this] {
        stopCooldown();
        if (AppSheet* sheet = AppSheet::of(this))
            sheet->close();
    });
    refreshButton();
}

CredentialRecoveryDialog::~CredentialRecoveryDialog()
{
    // However the dialog closes, its countdown ends with it.
    m_cooldownTimer->stop();
}

// The width is fixed and the layout supplies the height. showEmailRecoveryDialog uses the same
// constant as the sheet's desktop maximum, so the two agree.
QSize CredentialRecoveryDialog::sizeHint() const
{
    return {kWidth, QWidget::sizeHint().height()};
}

// Gives the whole seconds left, rounded up: 1001 ms gives 2, 1 ms gives 1, and 0 comes only when
// the time is up. An end time of 0 marks that no countdown is running.
int CredentialRecoveryDialog::cooldown() const
{
    if (m_cooldownEndMs == 0)
        return 0;
    const qint64 left = m_cooldownEndMs - m_clock->nowMs();
    return left <= 0 ? 0 : int(std::ceil(double(left) / 1000.0));
}

// Changes how often the label is updated, not how long the cooldown lasts.
void CredentialRecoveryDialog::setTickInterval(int ms)
{
    m_cooldownTimer->setInterval(ms);
}

// Enter in the field calls this directly, even while the button has no action, so the tests have
// to be made here and not only in refreshButton.
void CredentialRecoveryDialog::send()
{
    // A second tap while the first request runs, or during the cooldown, sends nothing.
    if (m_sending || cooldown() > 0)
        return;
    const QString input = m_input->text().trimmed();
    const std::optional<QString> error =
        m_config.validate ? m_config.validate(input) : emailRuleError(input);
    // A refused input starts neither a request nor a cooldown, so the user can correct it and send
    // again at once.
    if (error) {
        setStatus(*error, false);
        return;
    }
    // Set before the request starts, so another Enter finds it. The status of an earlier attempt
    // is cleared along with it.
    m_sending = true;
    setStatus(QString(), false);
    refreshButton();
    fireAndForget(runRequest(input), "[Recovery]");
}

// The input is taken by value, since the local string in send ends while this coroutine waits.
QCoro::Task<> CredentialRecoveryDialog::runRequest(QString input)
{
    QPointer<CredentialRecoveryDialog> self = this;
    // Held by the task: the dialog may close while the request runs.
    const auto request = m_config.request;
    // The exception is kept until after the lifetime test, so neither outcome touches a dialog
    // that has gone.
    std::exception_ptr failure;
    try {
        co_await request(input);
    } catch (...) {
        failure = std::current_exception();
    }
    // A dialog closed meanwhile has nobody to tell; the outcome is dropped.
    if (!self)
        co_return;
    m_sending = false;
    // A failure starts no cooldown: the button gets its normal label back and the user may retry
    // immediately.
    if (failure) {
        setStatus(recoveryFailureMessage(failure), false);
        refreshButton();
        co_return;
    }
    setStatus(m_config.successMessage, true);
    // This also refreshes the button and so takes it out of its loading state; the failure branch
    // has to do that itself.
    startCooldown();
}

// Stores the moment at which the wait ends, not a counter. If kCooldownSeconds were 60 and the
// clock stood at 5000 ms, the end would be 65000.
void CredentialRecoveryDialog::startCooldown()
{
    m_cooldownTimer->stop();
    m_cooldownEndMs = m_clock->nowMs() + kCooldownSeconds * 1000;
    m_cooldownTimer->start();
    refreshButton();
}

// Until the time is up, a tick only renews the label. The tick that finds 0 stops the timer and
// gives the button its action back.
void CredentialRecoveryDialog::tick()
{
    if (cooldown() == 0)
        stopCooldown();
    else
        refreshButton();
}

void CredentialRecoveryDialog::stopCooldown()
{
    m_cooldownTimer->stop();
    // Cleared before refreshButton, which asks cooldown: if the countdown is cut short, the old
    // end time would still show seconds left.
    m_cooldownEndMs = 0;
    refreshButton();
}

// An empty text hides the label, which is how send removes an old message. The property keeps the
// outcome on the label alongside its colour.
void CredentialRecoveryDialog::setStatus(const QString& text, bool success)
{
    m_status->setText(text);
    m_status->setProperty("success", success);
    StyledText::setColour(m_status, success ? AppColors::success : AppColors::error);
    m_status->setVisible(!text.isEmpty());
}

// Works out the button from the current state each time, so it may be called after any change.
// With 11500 ms left, the label reads "Riprova tra 12s".
void CredentialRecoveryDialog::refreshButton()
{
    const int left = cooldown();
    m_button->setLabel(left > 0 ? QStringLiteral("Riprova tra %1s").arg(left)
                                : m_config.actionLabel);
    m_button->setLoading(m_sending);
    // During the cooldown the button has no action. While a request runs the action stays in
    // place, and send turns the tap away by m_sending.
    if (left > 0)
        m_button->setAction({});
    else
        m_button->setAction([this] { send(); });
}

// Completes when the sheet has closed, whatever became of the request. The container is read
// before the wait, so nothing after it depends on the reference.
QCoro::Task<> showEmailRecoveryDialog(QWidget* context, ProviderContainer& container,
                                      RecoveryDialogConfig config)
{
    auto* dialog = new CredentialRecoveryDialog(std::move(config), container.read(clockProvider));
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = CredentialRecoveryDialog::kWidth;
    co_await showAppBottomSheet(context, dialog, AppColors::surface, options);
}

// Shows two sheets in turn: the dialog opens only after the chooser has closed and its answer is
// known.
QCoro::Task<> showForgotCredentialsChooser(QWidget* context, ProviderContainer& container)
{
    QPointer<QWidget> screen = context;
    const QVariant picked = co_await showAppBottomSheet(context, chooserContent(),
                                                        AppColors::surface);
    // An invalid answer means that the chooser closed without a picked row. If the calling page
    // went away meanwhile, there is nothing left to show the dialog on, and the container isn't
    // used.
    if (!screen || !picked.isValid())
        co_return;
    std::optional<RecoveryDialogConfig> config;
    switch (RecoveryKind(picked.toInt())) {
    case RecoveryKind::password:
        config = passwordResetDialog(container);
        break;
    case RecoveryKind::username:
        config = usernameReminderDialog(container);
        break;
    case RecoveryKind::staff:
        config = staffPasswordRequestDialog(container);
        break;
    // Leaves config empty, so no dialog opens.
    case RecoveryKind::none:
        break;
    }
    if (config)
        co_await showEmailRecoveryDialog(screen, container, std::move(*config));
}
