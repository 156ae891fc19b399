/*
 * Builds the registration form and sends it. The add and build helpers run once from the
 * constructor; afterwards the consents, the role and the session state drive the page through
 * refreshRegisterButton, onRoleChanged and onSession. The button and Enter in a code field both
 * reach submit, which guards against a second run, and then submitForm, which validates through
 * formProblem and either registers an account or, with an invite code, accepts the invite.
 * m_submitting and the notifier's loading status mark a run in progress. Going to a workspace
 * after success is left to the router.
 */
#include "features/session/screens/register_screen.h"

#include "features/session/validation/registration_validation.h"

#include "core/config/api_config.h"
#include "core/platform/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/google_oauth.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/google_sign_in_provider.h"
#include "features/session/providers/session_providers.h"
#include "features/session/screens/account_form_kit.h"
#include "features/session/screens/date_of_birth_picker.h"
#include "features/session/screens/social_sign_in_buttons.h"
#include "kit/loading_overlay.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kClient = QStringLiteral("client");
constexpr int kInviteMaxLength = 8;
} // namespace

RegisterScreen::RegisterScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_auth(container.read(authProvider))
{
    setObjectName(QStringLiteral("RegisterScreen"));

    // The form comes first because everything below, from the first render on, reads the widgets
    // it creates. It is built without a parent and gets one when it is placed in the scroll.
    QScrollArea* scroll = makeCenteredScroll(buildForm(), accountColumn(CenteredScrollOptions::Vertical::centre));
    scroll->setObjectName(QStringLiteral("registerScroll"));
    m_overlay = new LoadingOverlay(scroll, false, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_overlay);

    connect(m_auth.get(), &AuthNotifier::stateChanged, this, &RegisterScreen::onSession);
    render(m_auth->state());
    // Sets the mark, the gym hint and the social block for the starting role by hand, before any
    // change signal has come.
    onRoleChanged(kClient);
}

QWidget* RegisterScreen::buildForm()
{
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("registerColumn"));
    auto* form = new QVBoxLayout(column);
    form->setContentsMargins(0, 32, 0, 32);
    form->setSpacing(14);

    m_icon = new RoleMark(column);
    form->addWidget(m_icon, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Crea Account"), column);
    title->setObjectName(QStringLiteral("registerTitle"));
    title->setFont(AppTheme::font(TextStyle::headlineMedium));
    title->setAlignment(Qt::AlignHCenter);
    StyledText::setTextColour(title, AppColors::text);
    form->addWidget(title);
    form->addSpacing(10);
    m_roles = new RoleSelector(column);
    form->addWidget(m_roles);
    form->addSpacing(10);
    connect(m_roles, &RoleSelector::roleChanged, this, &RegisterScreen::onRoleChanged);

    addCredentialFields(form, column);
    m_dateTile = new DateOfBirthTile(column);
    form->addWidget(m_dateTile);
    connect(m_dateTile, &QAbstractButton::clicked, this,
            [this] { fireAndForget(pickDateOfBirth(), "[Register]"); });
    addCodeFields(form, column);
    form->addWidget(buildConsents(column));
    addFooter(form, column);
    return column;
}

void RegisterScreen::addCredentialFields(QVBoxLayout* form, QWidget* column)
{
    m_username =
        makeThemedField(QStringLiteral("usernameField"), QStringLiteral("Username"), column);
    m_email = makeThemedField(QStringLiteral("emailField"), QStringLiteral("Email"), column);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_password = makeThemedField(QStringLiteral("passwordField"),
                                  QStringLiteral("Password (minimo 8 caratteri)"), column);
    m_password->setEchoMode(QLineEdit::Password);
    // The glyph shows the present state: eyeOff while the text is hidden. The toggle changes this
    // field alone; the confirmation stays hidden.
    auto* eye = m_password->addAction(
        QIcon(signupGlyphPixmap(SignupGlyph::eyeOff, 20, AppColors::textSecondary, 2.0)),
        QLineEdit::TrailingPosition);
    eye->setObjectName(QStringLiteral("passwordVisibility"));
    connect(eye, &QAction::triggered, this, [this, eye] {
        m_passwordObscured = !m_passwordObscured;
        m_password->setEchoMode(m_passwordObscured ? QLineEdit::Password : QLineEdit::Normal);
        eye->setIcon(
            QIcon(signupGlyphPixmap(m_passwordObscured ? SignupGlyph::eyeOff : SignupGlyph::eye, 20,
                                    AppColors::textSecondary, 2.0)));
    });
    m_confirm = makeThemedField(QStringLiteral("confirmPasswordField"),
                                 QStringLiteral("Conferma Password"), column);
    m_confirm->setEchoMode(QLineEdit::Password);
    for (QLineEdit* f : {m_username, m_email, m_password, m_confirm})
        form->addWidget(f);
    connect(m_username, &QLineEdit::returnPressed, this, [this] { m_email->setFocus(); });
    connect(m_email, &QLineEdit::returnPressed, this, [this] { m_password->setFocus(); });
    connect(m_password, &QLineEdit::returnPressed, this, [this] { m_confirm->setFocus(); });
    // The tile does not exist yet when this is connected; the lambda reads m_dateTile when Enter
    // is pressed, and by then buildForm has made it.
    connect(m_confirm, &QLineEdit::returnPressed, this, [this] { m_dateTile->setFocus(); });
}

void RegisterScreen::addCodeFields(QVBoxLayout* form, QWidget* column)
{
    auto* gymBlock = new QVBoxLayout;
    gymBlock->setSpacing(0);
    m_gymCode = makeThemedField(QStringLiteral("gymCodeField"),
                                 QStringLiteral("Codice Palestra (opzionale)"), column);
    m_gymHint = makeGuidanceLabel(
        QStringLiteral("Lascia vuoto se sei un professionista indipendente"), column);
    m_gymHint->setObjectName(QStringLiteral("gymCodeHint"));
    gymBlock->addWidget(m_gymCode);
    gymBlock->addWidget(m_gymHint);
    form->addLayout(gymBlock);

    m_invite = makeThemedField(QStringLiteral("inviteCodeField"),
                                QStringLiteral("Codice invito (opzionale)"), column);
    m_invite->setMaxLength(kInviteMaxLength);
    m_invite->setInputMethodHints(Qt::ImhUppercaseOnly);
    auto* hints = new QHBoxLayout;
    hints->addWidget(makeGuidanceLabel(QStringLiteral("Solo se la palestra ti ha inviato un "
                                                      "codice — sostituisce il codice palestra"),
                                       column),
                     1);
    m_inviteCounter = makeGuidanceLabel(QStringLiteral("0/%1").arg(kInviteMaxLength), column);
    m_inviteCounter->setObjectName(QStringLiteral("inviteCodeCounter"));
    m_inviteCounter->setWordWrap(false);
    hints->addWidget(m_inviteCounter, 0, Qt::AlignTop);
    auto* inviteBlock = new QVBoxLayout;
    inviteBlock->setSpacing(0);
    inviteBlock->addWidget(m_invite);
    inviteBlock->addLayout(hints);
    form->addLayout(inviteBlock);
    // textEdited fires for typing but not for setText, so the rewrite below does not call this
    // again.
    connect(m_invite, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        // setText moves the cursor to the end, so its place is put back: typing b between A and C
        // gives AbC with the cursor at 2, which becomes ABC with the cursor still at 2.
        const int cursor = m_invite->cursorPosition();
        m_invite->setText(upper);
        m_invite->setCursorPosition(cursor);
    });
    connect(m_invite, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_inviteCounter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kInviteMaxLength));
    });
    // Enter in either code field sends the form, even with a consent still missing.
    connect(m_gymCode, &QLineEdit::returnPressed, this, &RegisterScreen::submit);
    connect(m_invite, &QLineEdit::returnPressed, this, &RegisterScreen::submit);
}

void RegisterScreen::addFooter(QVBoxLayout* form, QWidget* column)
{
    // Starts without an action; refreshRegisterButton supplies one when the form may be sent.
    m_register = new PrimaryButton(QStringLiteral("Registrati"), {}, column);
    m_register->setObjectName(QStringLiteral("registerButton"));
    m_register->setFullWidth(true);
    form->addSpacing(6);
    form->addWidget(m_register);
    m_social = new SocialSignInButtons(m_container, column);
    form->addSpacing(6);
    form->addWidget(m_social);

    auto* login = new LinkLabel(QString(), column);
    login->setObjectName(QStringLiteral("loginLink"));
    login->setTextFormat(Qt::RichText);
    login->setText(
        QStringLiteral("<span style=\"color:%1\">Hai già un account? </span>"
                       "<span style=\"color:%2; font-weight:600\">Accedi</span>")
            .arg(AppColors::textSecondary.name(QColor::HexArgb), AppColors::primary.name()));
    login->setFont(AppTheme::font(14));
    login->setContentsMargins(8, 8, 8, 8);
    form->addWidget(login, 0, Qt::AlignHCenter);
    connect(login, &LinkLabel::clicked, this,
            [this] { m_container.read(appNavigatorProvider)->go(QStringLiteral("/login")); });
}

QWidget* RegisterScreen::buildConsents(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);
    m_terms = new ConsentRow(box);
    m_terms->setObjectName(QStringLiteral("termsRow"));
    m_terms->box()->setObjectName(QStringLiteral("termsCheck"));
    m_terms->addText(QStringLiteral("Accetto i "));
    // The cast is unchecked and holds as long as addLink creates a LinkLabel, whose clicked signal
    // is needed below.
    auto* terms = static_cast<LinkLabel*>(
        m_terms->addLink(QStringLiteral("Termini di Servizio"), QStringLiteral("termsLink")));
    m_terms->addText(QStringLiteral(" e la "));
    auto* privacy = static_cast<LinkLabel*>(
        m_terms->addLink(QStringLiteral("Privacy Policy"), QStringLiteral("privacyLink")));
    m_terms->addText(QStringLiteral("."), true);
    connect(terms, &LinkLabel::clicked, this, [this] { openLegalPage(QStringLiteral("terms")); });
    connect(privacy, &LinkLabel::clicked, this,
            [this] { openLegalPage(QStringLiteral("privacy")); });

    m_health = new ConsentRow(box);
    m_health->setObjectName(QStringLiteral("healthRow"));
    m_health->box()->setObjectName(QStringLiteral("healthCheck"));
    m_health->addText(
        QStringLiteral("Acconsento esplicitamente al trattamento dei miei dati sanitari "
                       "(peso, composizione corporea, certificati medici, allergie e "
                       "simili) per le funzionalità di fitness e nutrizione, ai sensi "
                       "dell'Art. 9 GDPR."),
        true);
    // Either box triggers a refresh that reads both boxes and m_register, so neither may be
    // toggled from code before addFooter has made the button.
    for (ConsentRow* row : {m_terms, m_health}) {
        connect(row->box(), &QAbstractButton::toggled, this,
                &RegisterScreen::refreshRegisterButton);
        column->addWidget(row);
    }
    return box;
}

QString RegisterScreen::role() const
{
    return m_roles->role();
}

// The gym hint speaks to roles other than client, and the social sign-in is offered to clients.
// The gym code field itself is not touched, so its text survives a change of role.
void RegisterScreen::onRoleChanged(const QString& role)
{
    m_icon->setRole(role);
    m_gymHint->setVisible(role != kClient);
    m_social->setVisible(role == kClient);
}

void RegisterScreen::render(const AuthState& state)
{
    m_overlay->setLoading(state.status == AuthStatus::loading);
    refreshRegisterButton();
}

// Reports an error from the notifier whether or not this page started the work; submitForm relies
// on this for a registration without an invite, as it raises no error message of its own after
// that request.
void RegisterScreen::onSession(const AuthState& state)
{
    render(state);
    // Signing in is left to the router's redirect, which sends every role through "/loading"
    // (a trainer sent to the client's "/home" would land in the wrong workspace); a pending
    // Google sign-up goes to "/social-signup" the same way.
    if (state.error)
        showMessage(*state.error, true);
}

// The button has its action just while both consents are ticked and nothing runs. m_submitting
// covers the parts of a submission in which the notifier is not loading. Whoever changes one of
// these conditions has to call this again, as the button keeps what it was given.
void RegisterScreen::refreshRegisterButton()
{
    const bool ready = m_terms->box()->isChecked() && m_health->box()->isChecked() &&
                       m_auth->state().status != AuthStatus::loading && !m_submitting;
    m_register->setAction(ready ? std::function<void()>([this] { submit(); }) : nullptr);
}

void RegisterScreen::showMessage(const QString& text, bool isError, int ms)
{
    m_container.read(appNavigatorProvider)->showSnack(text, ms, isError);
}

// The user's calendar day, not the UTC one: at 23:30 UTC it is already tomorrow in a zone two
// hours ahead, and the picker and the validation are given that day.
QDate RegisterScreen::today() const
{
    return m_container.read(clockProvider)->nowUtc().toLocalTime().date();
}

bool RegisterScreen::isValidUsername(const QString& username)
{
    // The leading :: picks the free function; without it the member would call itself without end.
    // The same holds for the two wrappers below.
    return ::isValidUsername(username);
}

bool RegisterScreen::isValidEmail(const QString& email)
{
    return ::isValidEmail(email);
}

int RegisterScreen::ageInYears(const QDate& birth, const QDate& today)
{
    return ::ageInYears(birth, today);
}

// Gathers the form into one value and lets validateRegistration judge it, with today passed in
// from the page's clock. Both consents are included although the button asks for them, because
// Enter in a code field reaches submit without the button.
std::optional<RegisterScreen::Problem> RegisterScreen::formProblem() const
{
    SignupForm form;
    form.username = m_username->text();
    form.email = m_email->text();
    form.password = m_password->text();
    form.confirmation = m_confirm->text();
    form.inviteCode = m_invite->text();
    form.termsAccepted = m_terms->box()->isChecked();
    form.healthConsent = m_health->box()->isChecked();
    form.dateOfBirth = m_dateOfBirth;
    form.today = today();
    const std::optional<SignupProblem> problem = validateRegistration(form);
    if (!problem)
        return std::nullopt;
    return Problem{problem->text, problem->plain};
}

void RegisterScreen::submit()
{
    // One request per submission: taps and Enter presses while it runs are dropped.
    if (m_submitting || m_auth->state().status == AuthStatus::loading)
        return;
    fireAndForget(submitForm(), "[Register]");
}

// Sends the form once and settles the page afterwards. Validation comes before m_submitting is
// set, so a refused form leaves the button as it was. The values are copied to locals before the
// await, so later edits do not reach the request and they stay usable when the page has gone.
QCoro::Task<> RegisterScreen::submitForm()
{
    QPointer<RegisterScreen> self = this;
    // An invite typed as ab12 with spaces around it becomes AB12; spaces alone become empty and
    // take the ordinary registration.
    const QString invite = m_invite->text().trimmed().toUpper();
    const std::optional<Problem> problem = formProblem();
    if (problem) {
        showMessage(problem->text, !problem->plain);
        co_return;
    }
    const QString username = m_username->text().trimmed().toLower();
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text();
    const QString role = m_roles->role();
    const QString gymCode = m_gymCode->text().trimmed();
    // Own references keep the notifier and the navigator usable when the page is destroyed during
    // the await.
    std::shared_ptr<AuthNotifier> auth = m_auth;
    std::shared_ptr<AppNavigator> nav = m_container.read(appNavigatorProvider);
    // Set before the await, so a second Enter finds it and is dropped in submit.
    m_submitting = true;
    refreshRegisterButton();
    bool signedIn = false;
    try {
        if (invite.isEmpty()) {
            RegistrationData data;
            data.username = username;
            data.password = password;
            data.role = role;
            // Reading the date and stating the health consent both rest on formProblem having let
            // the form through.
            data.dateOfBirth = m_dateOfBirth->toString(QStringLiteral("yyyy-MM-dd"));
            data.healthDataConsent = true;
            data.email = email;
            if (!gymCode.isEmpty())
                data.gymCode = gymCode;
            signedIn = co_await auth->registerAccount(std::move(data));
        } else {
            // An invite goes without role, date of birth and gym code; what the user chose there
            // is not sent.
            signedIn = co_await auth->acceptTrainerInvite(invite, email, password, username);
        }
    } catch (const std::exception& e) {
        qDebug() << "[Register] submission failed:" << e.what();
    }
    if (!self)
        co_return;
    // Dropped before the refresh, which would otherwise still count the form as being sent and
    // withhold the action.
    m_submitting = false;
    refreshRegisterButton();
    if (signedIn)
        co_return;
    if (!invite.isEmpty()) {
        showMessage(auth->state().error.value_or(QStringLiteral("Codice non valido o scaduto")),
                    true);
    } else if (!auth->state().error && role != kClient && !gymCode.isEmpty()) {
        showMessage(QStringLiteral("Registrazione inviata. Il proprietario della palestra deve "
                                   "approvare il tuo account prima che tu possa accedere."),
                    false, 6000);
        nav->go(QStringLiteral("/login"));
    }
}

QCoro::Task<> RegisterScreen::pickDateOfBirth()
{
    // The tile rests while its picker is open, so a double click opens one picker.
    if (!m_dateTile->isEnabled())
        co_return;
    QPointer<RegisterScreen> self = this;
    m_dateTile->setEnabled(false);
    const std::optional<QDate> picked =
        co_await showDateOfBirthPicker(this, today(), m_dateOfBirth);
    if (!self)
        co_return;
    // Enabled before the result is looked at, so a cancelled picker gives the tile back as well.
    // The earlier date then stays in place.
    m_dateTile->setEnabled(true);
    if (!picked)
        co_return;
    // The member is what validation and the request read, the tile is a display; the two have to
    // change together.
    m_dateOfBirth = picked;
    m_dateTile->setDate(picked);
}

void RegisterScreen::openLegalPage(const QString& page)
{
    // The page name is appended after one slash, so terms becomes the base address followed by
    // /terms; the base is expected without a slash at its end.
    const QString address = ApiConfig::baseUrl() + QLatin1Char('/') + page;
    if (!m_container.read(externalBrowserProvider)->open(QUrl(address)))
        showMessage(QStringLiteral("Impossibile aprire ") + address, false);
}

void RegisterScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::background);
}
