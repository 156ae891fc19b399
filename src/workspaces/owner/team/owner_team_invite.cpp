/*
 * Builds the three dialogs for adding a team member: one asks for a name and a role, one shows a
 * new account's username and password, one shows an invite code to copy or share. None of them
 * calls a service. The first turns its two action buttons into signals carrying the trimmed name
 * and the role, while the other two receive finished values in their constructors. Copy buttons
 * write to the clipboard first and then emit copied with the words to announce. Closing is left to
 * whoever receives the done signals.
 */
#include "workspaces/owner/team/owner_team_invite.h"

#include "core/platform/url_opener.h"
#include "core/theme/team_palette.h"
#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"
#include "workspaces/owner/team/owner_team_rules.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Plain name() would leave the alpha out, and the faint fills behind fields, badges and pills
// depend on it.
QString inviteCss(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

QPushButton* inviteOutlined(const QString& text, const QString& icon, QWidget* parent, const QString& objectName)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(44);
    if (!icon.isEmpty())
        b->setIcon(QIcon(IconsaxIcon::pixmap(icon, 18, AppColors::primary, 2.0)));
    // arg fills each occurrence of a marker, so %1 colours both text and border, and %2 does the
    // same for the disabled state that setBusy brings about.
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1.5px solid %1;"
                                    " border-radius: 14px; font-weight: 700; font-size: 14px; padding: 0 14px; }"
                                    " QPushButton:disabled { color: %2; border-color: %2; }")
                         .arg(inviteCss(AppColors::primary), inviteCss(AppColors::textHint)));
    return b;
}

QPushButton* inviteFilled(const QString& text, const QColor& background, QWidget* parent, const QString& objectName)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(44);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 14px;"
                                    " font-weight: 700; font-size: 14px; padding: 0 16px; }")
                         .arg(inviteCss(AppColors::onPrimary), inviteCss(background)));
    return b;
}

// Mixes each channel in a straight line, alpha included: t 0 gives from, t 1 gives to, and alphas
// of 0.04 and 0.15 meet at 0.095 when t is 0.5. t has to stay between 0 and 1 to keep the channels
// in range; the pills' OutCubic easing does not overshoot, so their levels do.
QColor inviteBlend(const QColor& from, const QColor& to, qreal t)
{
    const auto mixed = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(mixed(from.redF(), to.redF()), mixed(from.greenF(), to.greenF()),
                            mixed(from.blueF(), to.blueF()), mixed(from.alphaF(), to.alphaF()));
}

QWidget* inviteCheckBadge(QWidget* parent)
{
    auto* badge = new QLabel(QStringLiteral("✓"), parent);
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(AppTheme::font(18, 800));
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px;")
                             .arg(inviteCss(AppColors::primary),
                                  inviteCss(AppColors::withOpacity(AppColors::primary, 0.15))));
    return badge;
}

} // namespace

QSize ownerInviteDialogHint(const QWidget* dialog)
{
    // The wrapping labels make the height depend on the width, so the layout is asked for its
    // height at 460, margins included. It answers -1 when nothing in it depends on width; the
    // plain size hint is used then, and 200 when there is no layout at all.
    const int h = dialog->layout() ? dialog->layout()->heightForWidth(460) : -1;
    return {460, h > 0 ? h : dialog->layout() ? dialog->layout()->sizeHint().height() : 200};
}

// Lays out the form, sets up the pill animation and connects the buttons. The pills are created
// without text, so the closing refreshPills is what gives them their labels and first look.
OwnerInviteStaffDialog::OwnerInviteStaffDialog(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ownerInviteStaffDialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(10);
    col->addWidget(StyledText::label(QStringLiteral("Nuovo Membro Team"), 20, 800, AppColors::text,
                                     this, StyledText::Option::wrap));
    auto* sub = StyledText::label(
        QStringLiteral(
            "Sotto-account della tua palestra. Generiamo username e password — li passi tu "
            "alla persona."),
        12, 400, AppColors::textSecondary, this, StyledText::Option::wrap);
    col->addWidget(sub);
    col->addSpacing(6);
    col->addWidget(StyledText::label(QStringLiteral("Nome *"), 12, 600, AppColors::text, this,
                                     StyledText::Option::wrap));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("inviteNameField"));
    m_name->setPlaceholderText(QStringLiteral("Nome"));
    // On-screen keyboards capitalise a name by default; no hint narrows that.
    m_name->addAction(QIcon(IconsaxIcon::pixmap(QStringLiteral("profile"), 16, AppColors::textSecondary, 2.0)),
                      QLineEdit::LeadingPosition);
    m_name->setMinimumHeight(44);
    m_name->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 14px;"
                                         " padding: 0 10px; font-size: 14px; }")
                              .arg(inviteCss(AppColors::text), inviteCss(AppColors::white(0.05)),
                                   inviteCss(AppColors::white(0.12))));
    col->addWidget(m_name);
    col->addWidget(
        StyledText::label(QStringLiteral("Etichetta interna — diventa anche lo username"), 11, 400,
                          AppColors::textHint, this, StyledText::Option::wrap));
    auto* pills = new QHBoxLayout;
    pills->setSpacing(10);
    m_staff = new QPushButton(this);
    m_staff->setObjectName(QStringLiteral("inviteRoleStaff"));
    m_trainer = new QPushButton(this);
    m_trainer->setObjectName(QStringLiteral("inviteRoleTrainer"));
    // Equal stretch factors split the row evenly between the two pills, whichever of them carries
    // the tick.
    for (QPushButton* p : {m_staff, m_trainer}) {
        p->setCursor(Qt::PointingHandCursor);
        p->setMinimumHeight(42);
        pills->addWidget(p, 1);
    }
    col->addLayout(pills);
    col->addSpacing(6);
    m_create = new PrimaryButton(QStringLiteral("Crea account ora"), {}, this);
    m_create->setObjectName(QStringLiteral("inviteCreateAccount"));
    m_create->setFullWidth(true);
    m_create->setIconName(QStringLiteral("add-item"));
    col->addWidget(m_create);
    m_code = inviteOutlined(QStringLiteral("Genera codice invito"), QStringLiteral("ai-key"), this,
                            QStringLiteral("inviteGenerateCode"));
    col->addWidget(m_code);

    // One run from 0 to 1 in 200 ms drives both pills. It carries progress only; the levels each
    // run starts from are kept in m_staffFrom and m_trainerFrom.
    m_pillAnim = new QVariantAnimation(this);
    m_pillAnim->setDuration(200);
    m_pillAnim->setStartValue(0.0);
    m_pillAnim->setEndValue(1.0);
    m_pillAnim->setEasingCurve(QEasingCurve::OutCubic);
    // Moves each level from its start towards the target set by m_role. Switching to trainer from
    // staff 1.0 and trainer 0.0, an eased t of 0.25 gives staff 0.75 and trainer 0.25.
    connect(m_pillAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const qreal t = v.toReal();
        const qreal staffTo = m_role == QLatin1String("staff") ? 1.0 : 0.0;
        m_staffLevel = m_staffFrom + (staffTo - m_staffFrom) * t;
        m_trainerLevel = m_trainerFrom + ((1.0 - staffTo) - m_trainerFrom) * t;
        refreshPills();
    });
    // Settles both levels on exactly 0 or 1. A change cut short by setRole does not pass through
    // this handler, because stopping an animation before its end sends no finished signal.
    connect(m_pillAnim, &QVariantAnimation::finished, this, [this] {
        m_staffLevel = m_role == QLatin1String("staff") ? 1.0 : 0.0;
        m_trainerLevel = 1.0 - m_staffLevel;
        refreshPills();
    });

    connect(m_staff, &QPushButton::clicked, this, [this] { setRole(QStringLiteral("staff")); });
    connect(m_trainer, &QPushButton::clicked, this, [this] { setRole(QStringLiteral("trainer")); });
    m_create->setAction([this] {
        // Trimming comes before the test, so a name made of spaces counts as empty and the press
        // does nothing.
        const QString name = m_name->text().trimmed();
        if (name.isEmpty() || m_busy)
            return;
        Q_EMIT createAccountRequested(name, m_role);
    });
    // Unlike account creation, a code can be requested without a name; the signal then carries an
    // empty string, a case OwnerInviteCodeDialog provides for.
    connect(m_code, &QPushButton::clicked, this, [this] {
        if (m_busy)
            return;
        Q_EMIT generateCodeRequested(m_name->text().trimmed(), m_role);
    });
    refreshPills();
}

void OwnerInviteStaffDialog::setRole(const QString& role)
{
    // Anything other than "trainer" becomes "staff", so the comparisons with m_role elsewhere need
    // to know just these two words.
    const QString next = role == QLatin1String("trainer") ? QStringLiteral("trainer") : QStringLiteral("staff");
    // Choosing the current role again leaves a running animation undisturbed instead of starting
    // it over.
    if (next == m_role)
        return;
    // Must be set before the animation starts, since both of its handlers work out their targets
    // from m_role.
    m_role = next;
    // From wherever a running change has got to.
    m_pillAnim->stop();
    // If a switch to trainer is stopped at staff 0.6 and trainer 0.4, the way back starts from
    // those two values and the colours do not jump.
    m_staffFrom = m_staffLevel;
    m_trainerFrom = m_trainerLevel;
    // Moves the tick and the bold weight to the new pill at once; the colours still stand at the
    // old levels and follow with the animation.
    refreshPills();
    m_pillAnim->start();
}

// Unknown roles read as staff, the same rule as in setRole. During a change the value lies between
// 0 and 1.
qreal OwnerInviteStaffDialog::pillLevel(const QString& role) const
{
    return role == QLatin1String("trainer") ? m_trainerLevel : m_staffLevel;
}

QPushButton* OwnerInviteStaffDialog::rolePill(const QString& role) const
{
    return role == QLatin1String("trainer") ? m_trainer : m_staff;
}

// Draws both pills from two sources: tick, weight and the "chosen" property follow m_role and
// switch at once, while colours and border width follow the level and slide. It runs on each
// animation step, so it should stay cheap and must not start the animation itself.
void OwnerInviteStaffDialog::refreshPills()
{
    const QList<std::tuple<QPushButton*, QString, qreal>> pills{{m_staff, QStringLiteral("staff"), m_staffLevel},
                                                                {m_trainer, QStringLiteral("trainer"), m_trainerLevel}};
    for (const auto& [pill, key, level] : pills) {
        const bool chosen = key == m_role;
        const QString label = ownerInviteRoleWord(key);
        pill->setText(chosen ? QStringLiteral("✓ ") + label : label);
        pill->setProperty("chosen", chosen);
        const QColor text = inviteBlend(AppColors::textSecondary, AppColors::primary, level);
        const QColor fill = inviteBlend(AppColors::white(0.04), AppColors::withOpacity(AppColors::primary, 0.15), level);
        const QColor border = inviteBlend(AppColors::white(0.10), AppColors::primary, level);
        // The border grows from 1.00 px to 1.50 px and stands at 1.25 halfway. QString::number
        // writes a decimal point in any locale, as the style sheet needs; a comma would break the
        // rule.
        pill->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: %3px solid %4;"
                                           " border-radius: 12px; font-weight: %5; font-size: 14px; }")
                                .arg(inviteCss(text), inviteCss(fill), QString::number(1.0 + 0.5 * level, 'f', 2),
                                     inviteCss(border), QString::number(chosen ? 700 : 400)));
    }
}

// The dialog does not call this itself after emitting a request, so whoever handles the signals
// has to set it and clear it again. m_busy is what the two button handlers test, while the loading
// and disabled states make it visible. Name field and pills stay usable meanwhile; a request
// already sent carries its own copies of name and role.
void OwnerInviteStaffDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_create->setLoading(busy);
    m_code->setEnabled(!busy);
}

// The four texts share one type, so two swapped arguments compile without complaint: the password
// comes second and the username last, though the dialog shows them the other way round.
OwnerStaffCredentialsDialog::OwnerStaffCredentialsDialog(const QString& name, const QString& temporaryPassword,
                                                         const QString& role, const QString& username,
                                                         QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ownerStaffCredentialsDialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 20);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(inviteCheckBadge(this), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = StyledText::named(
        StyledText::label(QStringLiteral("Account ") + ownerInviteRoleWord(role) +
                              QStringLiteral(" creato"),
                          16, 800, AppColors::text, this, StyledText::Option::wrap),
        QStringLiteral("credentialsTitle"));
    titles->addWidget(m_title);
    titles->addWidget(StyledText::named(
        StyledText::label(name, 12, 400, AppColors::textSecondary, this, StyledText::Option::wrap),
        QStringLiteral("credentialsName")));
    head->addLayout(titles, 1);
    col->addLayout(head);
    col->addWidget(StyledText::label(
        QStringLiteral(
            "Salva o passa subito queste credenziali — la password non sarà più visibile."),
        12, 400, AppColors::textSecondary, this, StyledText::Option::wrap));
    // The label given here also names the field's copy button, so copyButton must be asked for
    // "Username" or "Password" in exactly this spelling.
    col->addWidget(credentialField(QStringLiteral("Username"), username));
    col->addWidget(credentialField(QStringLiteral("Password"), temporaryPassword));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_copyAll = inviteOutlined(QStringLiteral("Copia tutto"), QStringLiteral("document-copy"), this,
                               QStringLiteral("credentialsCopyAll"));
    m_done = inviteFilled(QStringLiteral("Fatto"), AppColors::primary, this, QStringLiteral("credentialsDone"));
    buttons->addWidget(m_copyAll, 1);
    buttons->addWidget(m_done, 1);
    col->addLayout(buttons);
    // Put together once and captured by value, because the constructor's reference arguments may
    // be gone by the time of a click. The result is two lines, username first.
    const QString all = QStringLiteral("Username: ") + username + QLatin1Char('\n') + QStringLiteral("Password: ")
                        + temporaryPassword;
    connect(m_copyAll, &QPushButton::clicked, this, [this, all] {
        QGuiApplication::clipboard()->setText(all);
        Q_EMIT copied(QStringLiteral("Credenziali copiate"));
    });
    connect(m_done, &QPushButton::clicked, this, &OwnerStaffCredentialsDialog::doneRequested);
}

// Builds one box with a caption, a selectable value and a copy button. label serves as the caption
// in capitals, the tooltip's subject, the end of the button's object name and the start of the
// copied message: "Password" gives "credentialCopyPassword" and "Password copiato".
QWidget* OwnerStaffCredentialsDialog::credentialField(const QString& label, const QString& value)
{
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("credentialField"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector limits fill and rounding to the box; a bare rule would pass them on to the
    // labels and the button inside.
    box->setStyleSheet(QStringLiteral("QWidget#credentialField { background: %1; border-radius: 12px; }")
                           .arg(inviteCss(AppColors::white(0.05))));
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(12, 8, 8, 8);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* caption = StyledText::label(label.toUpper(), 10, 600, AppColors::textSecondary, box,
                                      StyledText::Option::wrap);
    QFont f = caption->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    caption->setFont(f);
    text->addWidget(caption);
    auto* v = StyledText::named(
        StyledText::label(value, 14, 600, AppColors::text, box, StyledText::Option::wrap),
        QStringLiteral("credentialValue"));
    QFont mono = AppTheme::font(14, 600);
    // The families are tried in order, and the style hint steers the choice towards a fixed-pitch
    // font if none of them is installed.
    mono.setFamilies({QStringLiteral("SFMono-Regular"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    mono.setStyleHint(QFont::Monospace);
    v->setFont(mono);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->addWidget(v);
    h->addLayout(text, 1);
    auto* copy = new QPushButton(box);
    copy->setObjectName(QStringLiteral("credentialCopy") + label);
    copy->setToolTip(QStringLiteral("Copia ") + label);
    copy->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("document-copy"), 16, AppColors::textSecondary, 2.0)));
    copy->setFixedSize(32, 32);
    copy->setFlat(true);
    copy->setCursor(Qt::PointingHandCursor);
    h->addWidget(copy);
    // label and value are captured by value, since both are references that need not outlive this
    // call.
    connect(copy, &QPushButton::clicked, this, [this, label, value] {
        QGuiApplication::clipboard()->setText(value);
        Q_EMIT copied(label + QStringLiteral(" copiato"));
    });
    return box;
}

QString OwnerStaffCredentialsDialog::title() const
{
    return m_title->text();
}

QPushButton* OwnerStaffCredentialsDialog::copyButton(const QString& label) const
{
    // The button sits inside a field's box, not directly under the dialog, which findChild covers
    // by searching all levels. An unknown label gives a null pointer.
    return findChild<QPushButton*>(QStringLiteral("credentialCopy") + label);
}

// Shows the code with two ways to pass it on. The share text is made from name, role and code in
// the initialiser list, so it is ready when the WhatsApp link is built from it further down.
OwnerInviteCodeDialog::OwnerInviteCodeDialog(const QString& code, const QString& name, const QString& role,
                                             std::shared_ptr<UrlOpener> opener, QWidget* parent)
    : QWidget(parent)
    , m_share(ownerInviteShareText(name, role, code))
{
    setObjectName(QStringLiteral("ownerInviteCodeDialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 16);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(inviteCheckBadge(this), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(
        StyledText::named(StyledText::label(QStringLiteral("Codice invito generato"), 18, 700,
                                            AppColors::text, this, StyledText::Option::wrap),
                          QStringLiteral("inviteCodeTitle")));
    // Without a name the title stands alone and m_nameLabel is not assigned here, so code using
    // that pointer has to allow for a missing label.
    if (!name.isEmpty()) {
        m_nameLabel = StyledText::named(StyledText::label(name, 13, 400, AppColors::textSecondary,
                                                          this, StyledText::Option::wrap),
                                        QStringLiteral("inviteCodeName"));
        titles->addWidget(m_nameLabel);
    }
    head->addLayout(titles, 1);
    col->addLayout(head);

    m_codeLabel = new QLabel(code, this);
    m_codeLabel->setObjectName(QStringLiteral("inviteCodeValue"));
    m_codeLabel->setAlignment(Qt::AlignCenter);
    m_codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = AppTheme::font(32, 900);
    mono.setFamilies({QStringLiteral("SFMono-Regular"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    mono.setStyleHint(QFont::Monospace);
    // Adds 4 px after each character, so a code of 8 characters grows by 32 px. The text itself
    // gains no spaces, and a selection made by hand yields the plain code.
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    m_codeLabel->setFont(mono);
    m_codeLabel->setMinimumHeight(72);
    m_codeLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1.5px solid %1; border-radius: 14px; }")
                                   .arg(inviteCss(AppColors::primary),
                                        inviteCss(AppColors::withOpacity(AppColors::primary, 0.10))));
    col->addWidget(m_codeLabel);
    // The seven days and the single use are fixed wording that nothing in the dialog checks; if
    // the terms for codes change, this sentence has to be edited by hand.
    col->addWidget(StyledText::label(
        QStringLiteral(
            "Scade tra 7 giorni. Codice monouso — diventa invalido dopo il primo utilizzo."),
        12, 400, AppColors::textSecondary, this, StyledText::Option::wrap));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_copy = inviteOutlined(QStringLiteral("Copia"), QStringLiteral("document-copy"), this, QStringLiteral("inviteCodeCopy"));
    m_whatsApp = inviteFilled(QStringLiteral("WhatsApp"), TeamPalette::whatsapp, this, QStringLiteral("inviteCodeWhatsApp"));
    m_whatsApp->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("send"), 18, AppColors::onPrimary, 2.0)));
    buttons->addWidget(m_copy, 1);
    buttons->addWidget(m_whatsApp, 1);
    col->addLayout(buttons);
    m_done = new QPushButton(QStringLiteral("Fatto"), this);
    m_done->setObjectName(QStringLiteral("inviteCodeDone"));
    m_done->setFlat(true);
    m_done->setCursor(Qt::PointingHandCursor);
    m_done->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-weight: 700; font-size: 14px; padding: 8px 12px; }")
                              .arg(inviteCss(AppColors::primary)));
    col->addWidget(m_done, 0, Qt::AlignRight);

    // Copies the bare code, while the WhatsApp button passes on the whole share text.
    connect(m_copy, &QPushButton::clicked, this, [this, code] {
        QGuiApplication::clipboard()->setText(code);
        Q_EMIT copied(QStringLiteral("Codice copiato"));
    });
    // The link is worked out once, as its parts cannot change while the dialog is open. The click
    // handler holds its own shared_ptr, which keeps the opener alive as long as the connection
    // exists; with a null opener a click does nothing.
    const QUrl link = ownerWhatsAppShareUrl(m_share);
    connect(m_whatsApp, &QPushButton::clicked, this, [opener, link] {
        // A link the system cannot open is left alone.
        if (opener)
            opener->open(link);
    });
    connect(m_done, &QPushButton::clicked, this, &OwnerInviteCodeDialog::doneRequested);
}
