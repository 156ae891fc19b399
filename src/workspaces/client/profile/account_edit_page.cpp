/*
 * Lets a signed-in client change their name, e-mail and password, with the username shown
 * read-only. The constructor takes the starting texts from the session and the loaded profile, and
 * checkChanges() compares the fields with them to keep m_hasChanges current. That flag decides
 * whether requestLeave() asks before closing and whether the application-wide event filter takes
 * over the window's back input. save() validates the fields, sends them, reads the client data
 * again and then closes the page without asking. Its waits can outlast the page, so it looks at a
 * guarded pointer before touching members again.
 */
#include "workspaces/client/profile/account_edit_page.h"

#include "core/net/user_error_text.h"
#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/state/workspace_registry.h"
#include "core/theme/theme.h"
#include "core/utils/ordered_json.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/page_scaffold.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"
#include "workspaces/client/client_account_ops.h"
#include "workspaces/client/client_account_ops_provider.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/profile/settings_rows.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// An icon of the set drawn as a field's icon, grey (sharp at twice the size).
QIcon accountFieldIcon(const QString& icon)
{
    return QIcon(IconsaxIcon::pixmap(icon, 20, AppColors::grey500, 2.0));
}

// A single-line field with its label inside and its icon at the start.
QLineEdit* accountField(const QString& label, const QString& icon, const char* name, bool readOnly,
                        QWidget* parent)
{
    auto* f = new QLineEdit(parent);
    f->setObjectName(QLatin1String(name));
    f->setPlaceholderText(label);
    // The placeholder disappears as soon as the field holds text, so the label is also given as
    // accessible name and tooltip.
    f->setAccessibleName(label);
    f->setMinimumHeight(48);
    f->setReadOnly(readOnly);
    f->setFont(AppTheme::font(15));
    f->addAction(accountFieldIcon(icon), QLineEdit::LeadingPosition);
    f->setToolTip(label);
    // A read-only field gets a fainter fill (0.02 against 0.05) and grey text, so it looks
    // different from the editable ones.
    f->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 14px;"
                                    " padding: 0 12px; }")
                         .arg(AppColors::white(readOnly ? 0.02 : 0.05).name(QColor::HexArgb),
                              (readOnly ? AppColors::grey500 : AppColors::text).name(QColor::HexArgb),
                              AppColors::white(0.08).name(QColor::HexArgb)));
    return f;
}

// The eye at the end of a password field: shows or hides it.
QToolButton* passwordEyeButton(QLineEdit* field)
{
    // The button starts unchecked, which stands for a hidden password. It does not set the echo
    // mode until it is toggled, so the caller has to put the field in Password mode itself.
    auto* eye = new QToolButton(field);
    eye->setObjectName(QStringLiteral("passwordEye"));
    eye->setIcon(accountFieldIcon(QStringLiteral("eye")));
    eye->setIconSize(QSize(20, 20));
    eye->setCursor(Qt::PointingHandCursor);
    eye->setCheckable(true);
    eye->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; color: %1; }")
                           .arg(AppColors::grey500.name()));
    // The field is the context object, so the connection ends with it and the lambda cannot run on
    // a deleted field.
    QObject::connect(eye, &QToolButton::toggled, field, [field, eye](bool shown) {
        field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(accountFieldIcon(shown ? QStringLiteral("eye-off") : QStringLiteral("eye")));
    });
    return eye;
}

// Puts a password field and its eye side by side. The eye was created as a child of the field;
// both are moved under the row here, which then owns them, and the field takes all the spare
// width.
QWidget* passwordRow(QLineEdit* field, QToolButton* eye, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(6);
    field->setParent(row);
    eye->setParent(row);
    lay->addWidget(field, 1);
    lay->addWidget(eye);
    return row;
}

} // namespace

// Does nothing when the provider holds no navigator.
void openAccountEditPage(ProviderContainer& ref)
{
    if (const auto nav = ref.read(appNavigatorProvider))
        nav->push(kAccountEditPagePath, {}, PageTransition::slideUp);
}

AccountEditPage::AccountEditPage(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
{
    setObjectName(QStringLiteral("accountEditPage"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute. The
    // selector below names the page, so its children do not inherit the fill.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#accountEditPage { background: %1; }").arg(AppColors::background.name()));

    // The starting values fall back step by step: the name goes from profile to username, the
    // e-mail from profile to session user to empty. With no profile loaded and username "user1",
    // the name field opens with "user1". checkChanges() and save() compare against these same
    // values.
    const std::optional<User> user = ref.read(authProvider)->state().user;
    const std::optional<ClientProfile> profile = loadedValue(ref, clientDataProvider);
    m_startUsername = user ? user->username : QString();
    m_startName = profile && profile->name ? *profile->name : m_startUsername;
    m_startEmail = profile && profile->email ? *profile->email : (user && user->email ? *user->email : QString());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    CenteredScrollOptions options;
    options.maxWidth = 560;
    options.margins = QMargins(20, 0, 20, 20);
    auto* scaffold = new PageScaffold(QStringLiteral("Modifica Account"), this, options);
    scaffold->setBackVisible(true);
    StyledText::setTextColour(scaffold->titleLabel(), AppColors::text);
    if (auto* back = scaffold->findChild<QWidget*>(QStringLiteral("backButton")))
        back->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(AppColors::text.name()));
    connect(scaffold, &PageScaffold::backRequested, this, &AccountEditPage::requestLeave);
    outer->addWidget(scaffold, 1);
    QVBoxLayout* col = scaffold->body();
    col->setSpacing(10);
    QWidget* body = scaffold->column();

    // Both helpers append to the column when called, so the order of the calls below is the order
    // on screen.
    auto section = [&](const QString& title) {
        auto* l = StyledText::label(title, 11, 700, AppColors::grey500, body,
                                    StyledText::Option::paletteColour);
        QFont f = l->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
        l->setFont(f);
        l->setContentsMargins(4, 14, 0, 2);
        col->addWidget(l);
    };
    auto note = [&](const QString& text) {
        auto* l = StyledText::label(text, 12, 400, AppColors::grey600, body,
                                    StyledText::Option::paletteColour);
        l->setWordWrap(true);
        col->addWidget(l);
    };
    section(QStringLiteral("INFORMAZIONI"));
    m_username = accountField(QStringLiteral("Nome utente"), QStringLiteral("at-sign"),
                              "accountUsername", true, body);
    // The texts are filled in before textChanged is connected further down, so opening the page
    // does not count as a change.
    m_username->setText(m_startUsername);
    col->addWidget(m_username);
    note(QStringLiteral("  L'username non può essere modificato"));
    m_name = accountField(QStringLiteral("Nome e cognome"), QStringLiteral("profile"),
                          "accountName", false, body);
    m_name->setText(m_startName);
    col->addWidget(m_name);
    m_email =
        accountField(QStringLiteral("Email"), QStringLiteral("mail"), "accountEmail", false, body);
    // This is only a hint for the on-screen keyboard and rejects nothing; the check on the address
    // is in save().
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->setText(m_startEmail);
    col->addWidget(m_email);
    section(QStringLiteral("CAMBIA PASSWORD"));
    m_password = accountField(QStringLiteral("Nuova password"), QStringLiteral("lock"),
                              "accountPassword", false, body);
    m_password->setEchoMode(QLineEdit::Password);
    m_passwordEye = passwordEyeButton(m_password);
    col->addWidget(passwordRow(m_password, m_passwordEye, body));
    m_confirm = accountField(QStringLiteral("Conferma password"), QStringLiteral("lock"),
                             "accountConfirm", false, body);
    m_confirm->setEchoMode(QLineEdit::Password);
    m_confirmEye = passwordEyeButton(m_confirm);
    col->addWidget(passwordRow(m_confirm, m_confirmEye, body));
    note(QStringLiteral("  Lascia vuoto se non vuoi cambiare la password"));
    col->addStretch(1);

    // The bar goes into the outer layout, not the scaffold's column, so it stays under the form
    // instead of being part of its content.
    auto* bar = new QWidget(this);
    auto* barLay = new QHBoxLayout(bar);
    barLay->setContentsMargins(20, 10, 20, 20);
    // save() is a coroutine: the click starts it and returns without waiting for the result.
    m_save = new PrimaryButton(QStringLiteral("Salva modifiche"), [this] { fireAndForget(save(), "[Account]"); }, bar);
    m_save->setObjectName(QStringLiteral("accountSave"));
    m_save->setFullWidth(true);
    m_save->setSpinnerColor(Qt::white);
    barLay->addWidget(m_save);
    outer->addWidget(bar);

    // The confirmation alone is no change: it only checks the new password.
    for (QLineEdit* f : {m_username, m_name, m_email, m_password})
        connect(f, &QLineEdit::textChanged, this, &AccountEditPage::checkChanges);
    // Installed on the application because key and mouse events go to whichever child widget has
    // the focus or the pointer, not to the page. eventFilter() therefore has to sort out the
    // events of other windows.
    qApp->installEventFilter(this);
}

AccountEditPage::~AccountEditPage()
{
    qApp->removeEventFilter(this);
}

// Names and e-mails are compared trimmed: " user1 " against "user1" is no change. The password is
// not trimmed, so a single space in it counts. Typing a value and then restoring it clears the
// flag again, and the signal goes out only when the flag flips.
void AccountEditPage::checkChanges()
{
    const bool changed = m_username->text().trimmed() != m_startUsername.trimmed()
                         || m_name->text().trimmed() != m_startName.trimmed()
                         || m_email->text().trimmed() != m_startEmail.trimmed() || !m_password->text().isEmpty();
    if (changed == m_hasChanges)
        return;
    m_hasChanges = changed;
    Q_EMIT hasChangesChanged(changed);
}

// Without an overlay host for the page the message is dropped.
void AccountEditPage::showError(const QString& message)
{
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(message, true, 4000);
}

// Leaves at once, without asking. The filter comes off before the pop, so a page on its way out no
// longer catches the back input.
void AccountEditPage::close()
{
    qApp->removeEventFilter(this);
    if (const auto nav = m_ref.read(appNavigatorProvider))
        nav->pop();
}

QCoro::Task<> AccountEditPage::save()
{
    // A second click during a save ends here. m_saving is set only after the checks below, with no
    // wait in between, so a rejected form leaves the button usable.
    if (m_saving)
        co_return;
    // The page can be destroyed during either wait below; this pointer then becomes null.
    QPointer<AccountEditPage> self = this;
    const QString name = m_name->text().trimmed();
    const QString email = m_email->text().trimmed();
    // Kept untrimmed, since spaces may be part of a password.
    const QString password = m_password->text();
    const QString confirmation = m_confirm->text();
    if (name.isEmpty()) {
        showError(QStringLiteral("Il nome non può essere vuoto"));
        co_return;
    }
    // An e-mail emptied by the user would erase the address: refused like a malformed one.
    if ((email.isEmpty() && !m_startEmail.trimmed().isEmpty()) || (!email.isEmpty() && !email.contains(QLatin1Char('@')))) {
        // With a starting address, an empty field ends here, and so does "user.example", which has
        // no "@". An empty field passes when there was no address to begin with.
        showError(QStringLiteral("Inserisci un'email valida"));
        co_return;
    }
    // An empty password means it stays as it is, so neither this check nor the next applies,
    // whatever the confirmation holds.
    if (!password.isEmpty() && password.size() < 6) {
        showError(QStringLiteral("La password deve avere almeno 6 caratteri"));
        co_return;
    }
    if (!password.isEmpty() && password != confirmation) {
        showError(QStringLiteral("Le password non coincidono"));
        co_return;
    }
    m_saving = true;
    m_save->setLoading(true);
    // Only the name is always sent. The e-mail and the password are left out when empty, and the
    // username is never included.
    OJson body = OJson::object();
    body.set(QStringLiteral("name"), name);
    // An account that never had an address sends none rather than an empty one.
    if (!email.isEmpty())
        body.set(QStringLiteral("email"), email);
    if (!password.isEmpty())
        body.set(QStringLiteral("password"), password);
    // Taken into a local so that the code after the first wait does not go through the page's
    // members.
    ProviderContainer& ref = m_ref;
    const std::shared_ptr<ClientAccountOps> ops = ref.read(clientAccountOpsProvider);
    // Empty means success. The "Errore: " prefix keeps it non-empty after a caught exception, even
    // if the message itself were empty. The text is shown later, once the page is known to exist.
    QString failure;
    try {
        co_await ops->updateProfile(body);
    } catch (const std::exception& e) {
        failure = QStringLiteral("Errore: ") + userMessage(e, "[Account]");
    }
    if (failure.isEmpty()) {
        // The settings and the profile show the new name once the data set has been read again;
        // a failure of that read changes nothing of the success.
        ref.invalidate(clientDataProvider);
        try {
            // The button keeps its loading state during this read too, because m_saving is cleared
            // only after it.
            co_await ref.future(clientDataProvider);
        } catch (const std::exception& e) {
            qDebug() << "[Account] Client data not read again:" << e.what();
        }
    }
    if (!self)
        co_return;
    // Reached after success and failure alike, so the button works again. On failure the fields
    // and m_hasChanges stay untouched and the user can retry.
    m_saving = false;
    m_save->setLoading(false);
    if (!failure.isEmpty()) {
        showError(failure);
        Q_EMIT saveEnded(false);
        co_return;
    }
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(password.isEmpty()
                            ? QStringLiteral("Account aggiornato")
                            : QStringLiteral("Account aggiornato. La nuova password sarà attiva al prossimo accesso."));
    // Cleared before the signal and the close, so the event filter has nothing left to ask about.
    m_hasChanges = false;
    Q_EMIT saveEnded(true);
    close();
}

// Handles the scaffold's back button and the back input caught by eventFilter(). Without changes
// it closes directly; otherwise it asks first, and m_asking stops a second question from opening
// over the first.
void AccountEditPage::requestLeave()
{
    if (m_asking)
        return;
    if (!m_hasChanges) {
        close();
        return;
    }
    m_asking = true;
    ConfirmRequest ask;
    ask.title = QStringLiteral("Modifiche non salvate");
    ask.message = QStringLiteral("Hai delle modifiche non salvate. Vuoi uscire senza salvare?");
    ask.confirmText = QStringLiteral("Esci");
    ask.cancelText = QStringLiteral("Resta");
    QPointer<AccountEditPage> self = this;
    // The answer arrives later, perhaps after the page is gone, hence the guarded pointer. Either
    // answer clears m_asking, so a user who stays can be asked again at the next attempt.
    AppSheet* sheet = openConfirm(this, ask, [self](bool leave) {
        if (!self)
            return;
        self->m_asking = false;
        if (leave)
            self->close();
    });
    if (!sheet)
        return;
    // "Resta" in the primary colour, "Esci" in grey: staying is the suggested answer.
    if (auto* stay = sheet->findChild<QPushButton*>(QStringLiteral("cancelButton")))
        stay->setStyleSheet(stay->styleSheet() + QStringLiteral(" QPushButton { color: %1; }").arg(AppColors::primary.name()));
    // The rule is appended to the button's own style sheet, so its other styling stays and the
    // later colour wins.
    if (auto* go = sheet->findChild<QPushButton*>(QStringLiteral("confirmButton")))
        go->setStyleSheet(go->styleSheet() + QStringLiteral(" QPushButton { color: %1; }").arg(AppColors::grey500.name()));
}

bool AccountEditPage::eventFilter(QObject* watched, QEvent* event)
{
    // The window's back (Alt+Left, the mouse's back button) asks too while there are changes.
    if (m_hasChanges && isVisible()) {
        // The filter also sees objects that are not widgets, for which the cast gives null, and
        // widgets of other windows. Both are passed on.
        auto* target = qobject_cast<QWidget*>(watched);
        const bool ours = target && target->window() == window();
        bool back = false;
        if (ours && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            back = key->key() == Qt::Key_Left && (key->modifiers() & Qt::AltModifier);
        } else if (ours && event->type() == QEvent::MouseButtonPress) {
            back = static_cast<QMouseEvent*>(event)->button() == Qt::BackButton;
        }
        // Returning true keeps the event from its target, so nothing else navigates back
        // meanwhile. This holds while the question is open too: requestLeave() returns early, but
        // the input is still consumed. Without changes the event passes through untouched.
        if (back) {
            requestLeave();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
