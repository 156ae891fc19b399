/*
 * Shows a newly registered client's credentials and sends them by WhatsApp, SMS or email. The
 * constructor builds the widgets once; afterwards refresh derives the buttons and messages from
 * the contact data and the sending state. A click starts sendVia, which marks the method as
 * running, awaits the backend and then reports the outcome or opens the returned link. State
 * changes must be followed by refresh, since nothing else updates the widgets.
 * CredentialSendButton paints itself, with one animation for fading between enabled and disabled
 * and another for the progress ring.
 */
#include "workspaces/front_desk/registration/success_credentials_dialog.h"

#include "core/platform/provider_container.h"
#include "core/platform/text_clipboard.h"
#include "core/platform/url_opener.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/registration_colors.h"
#include "core/theme/theme.h"
#include "features/payments/renewals/renewal_desk_ops.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "workspaces/front_desk/desk/desk_actions.h"
#include "workspaces/front_desk/desk/desk_text.h"
#include "workspaces/front_desk/staff_service.h"
#include "workspaces/front_desk/staff_service_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The widest window in which sendVia still opens the link on this device; one pixel more and it
// shows a notice instead.
constexpr int kCredentialsPhoneWidth = 900;

// Writes the alpha first, as #AARRGGBB, the order Qt reads; opaque red becomes #ffff0000. The
// default name() would drop the alpha and make the translucent colours used below opaque.
QString credentialsCss(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

// "Label: " faint, then the value in bold.
QLabel* credentialsRow(const QString& label, const QString& value, QWidget* parent)
{
    auto* row = new QLabel(parent);
    row->setTextFormat(Qt::RichText);
    // Label and value are escaped because the row is rich text: a name holding "<" would otherwise
    // be read as markup. The three arguments are filled in one pass, so a value that contains "%1"
    // is left as typed.
    row->setText(QStringLiteral("<span style=\"color:%1\">%2: </span><b>%3</b>")
                     .arg(credentialsCss(AppColors::textSecondary), label.toHtmlEscaped(), value.toHtmlEscaped()));
    // This colour reaches the bold value only; the label's span sets its own.
    row->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 14px;").arg(credentialsCss(AppColors::text)));
    return row;
}

} // namespace

// ---- send button

CredentialSendButton::CredentialSendButton(QColor color, QString glyph, QString label, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(std::move(color))
    , m_glyph(std::move(glyph))
    , m_fade(new QVariantAnimation(this))
    , m_spin(new QVariantAnimation(this))
{
    setText(std::move(label));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // paintEvent uses fixed positions: the icon band covers y 10 to 40 and the label y 42 to 64,
    // so a lower button would cut the label off.
    setMinimumHeight(72);
    m_fade->setDuration(200);
    // m_live is the share of the enabled look, 0 for disabled and 1 for enabled; paintEvent blends
    // its colours by it.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_live = v.toReal();
        update();
    });
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(1.0);
    m_spin->setDuration(1200);
    // Loops without end, so setLoading(false) has to stop it; otherwise the button would go on
    // repainting.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void CredentialSendButton::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void CredentialSendButton::setGlyph(const QString& glyph)
{
    m_glyph = glyph;
    update();
}

void CredentialSendButton::setLoading(bool loading)
{
    // refresh passes the state on each call, so an unchanged value must return here, or a turning
    // ring would jump back to its start.
    if (m_loading == loading)
        return;
    m_loading = loading;
    if (loading)
        m_spin->start();
    else
        m_spin->stop();
    update();
}

// Fades towards the new state whenever the button is enabled or disabled, including when a parent
// causes the change.
void CredentialSendButton::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange) {
        m_fade->stop();
        // Starts from the value now shown, so a change in mid-fade does not jump: a button
        // disabled at 0.4 goes from 0.4 down to 0.
        m_fade->setStartValue(m_live);
        m_fade->setEndValue(isEnabled() ? 1.0 : 0.0);
        m_fade->start();
    }
    QAbstractButton::changeEvent(e);
}

void CredentialSendButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Blends each channel, alpha included, in a straight line from off to on: with m_live at 0.5,
    // an alpha of 0.2 off and 0.6 on gives 0.4.
    const auto mix = [this](const QColor& on, const QColor& off) {
        const qreal t = m_live;
        return QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * t, off.greenF() + (on.greenF() - off.greenF()) * t,
                                off.blueF() + (on.blueF() - off.blueF()) * t,
                                off.alphaF() + (on.alphaF() - off.alphaF()) * t);
    };
    const QColor fill = mix(AppColors::withOpacity(m_color, 0.12), AppColors::white(0.04));
    const QColor border = mix(AppColors::withOpacity(m_color, 0.3), AppColors::white(0.08));
    const QColor content = mix(m_color, AppColors::grey600);
    // Half a pixel inwards, so that the 1-pixel border is centred on pixel middles and is not cut
    // off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, 12, 12);
    const QRectF iconBox(0, 10, width(), 30);
    // The ring takes m_color and not the blended colour: refresh disables the email button while
    // it loads, and the ring would otherwise fade to grey with the rest.
    if (m_loading) {
        const qreal d = 20;
        ProgressRing::paintRing(p, QRectF((width() - d) / 2, iconBox.center().y() - d / 2, d, d), 2.2, m_color,
                                m_spin->currentValue().toReal());
    } else if (IconsaxIcon::hasGlyphs(m_glyph)) {
        const qreal side = 22;
        IconsaxIcon::paint(p, QPointF((width() - side) / 2, iconBox.center().y() - side / 2), m_glyph, side, content);
    } else {
        // A glyph the icon set does not know is drawn as text, so a plain character can serve as
        // an icon.
        p.setPen(content);
        p.setFont(AppTheme::font(18, 600));
        p.drawText(iconBox, Qt::AlignCenter, m_glyph);
    }
    p.setPen(content);
    p.setFont(AppTheme::font(12, 600));
    p.drawText(QRectF(0, 42, width(), 22), Qt::AlignCenter, text());
}

// ---- dialog

SuccessCredentialsDialog::SuccessCredentialsDialog(ProviderContainer& ref, SuccessCredentials credentials,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_credentials(std::move(credentials))
{
    setObjectName(QStringLiteral("successCredentialsDialog"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is resized to the viewport's width, so only the height is left to scroll.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* content = new QWidget(scroll);
    // Kept for sizeHint, which measures the content and not the scroll area around it.
    m_content = content;
    content->setObjectName(QStringLiteral("credentialsContent"));
    // The selector names this one widget, so the transparent background is not inherited by the
    // labels and buttons inside.
    content->setStyleSheet(QStringLiteral("QWidget#credentialsContent { background: transparent; }"));
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 22, 24, 18);
    col->setSpacing(10);
    col->addWidget(StyledText::label(QStringLiteral("\u2714  Cliente Registrato!"), 18, 800,
                                     AppColors::success, content));
    col->addSpacing(4);
    col->addWidget(StyledText::label(QStringLiteral("Credenziali del cliente:"), 13, 600,
                                     AppColors::textSecondary, content));
    col->addWidget(credentialsRow(QStringLiteral("Nome"), m_credentials.name, content));
    col->addWidget(credentialsRow(QStringLiteral("Username"), m_credentials.username, content));
    col->addSpacing(4);
    col->addWidget(StyledText::label(QStringLiteral("Password Temporanea:"), 13, 600,
                                     AppColors::textSecondary, content));

    auto* box = new QWidget(content);
    box->setObjectName(QStringLiteral("credentialsPasswordBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("QWidget#credentialsPasswordBox { background: %1; border-radius: 12px; }")
                           .arg(credentialsCss(RegistrationColors::passwordBox)));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(16, 12, 10, 12);
    QLabel* password =
        StyledText::label(m_credentials.temporaryPassword, 20, 800, AppColors::success, box);
    password->setObjectName(QStringLiteral("credentialsPassword"));
    // Works on a copy of the label's font, so the size and weight chosen above stay; the style
    // hint picks a fixed-width font where no family is called "monospace".
    QFont mono = password->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    password->setFont(mono);
    // Lets the password be selected by hand as well as copied with the button.
    password->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    boxRow->addWidget(password, 1);
    auto* copy = new QPushButton(box);
    copy->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("document-copy"), 18, AppColors::text, devicePixelRatioF())));
    copy->setIconSize(QSize(18, 18));
    copy->setObjectName(QStringLiteral("credentialsCopy"));
    copy->setToolTip(QStringLiteral("Copia"));
    copy->setCursor(Qt::PointingHandCursor);
    copy->setFixedSize(36, 36);
    copy->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                       " font-size: 16px; }")
                            .arg(credentialsCss(AppColors::white(0.06)), credentialsCss(AppColors::text)));
    connect(copy, &QPushButton::clicked, this, &SuccessCredentialsDialog::copyPassword);
    boxRow->addWidget(copy);
    col->addWidget(box);

    QLabel* warning = StyledText::label(
        QStringLiteral("Il cliente deve cambiare questa password al primo accesso."), 12, 500,
        AppColors::warning, content);
    warning->setWordWrap(true);
    col->addWidget(warning);
    col->addSpacing(6);
    col->addWidget(StyledText::label(QStringLiteral("Invia credenziali al cliente:"), 13, 600,
                                     AppColors::textSecondary, content));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_whatsapp = new CredentialSendButton(RegistrationColors::whatsapp, QStringLiteral("conversation-box"),
                                          QStringLiteral("WhatsApp"), content);
    m_whatsapp->setObjectName(QStringLiteral("credentialsWhatsapp"));
    m_sms = new CredentialSendButton(RegistrationColors::sms, QStringLiteral("send"), QStringLiteral("SMS"), content);
    m_sms->setObjectName(QStringLiteral("credentialsSms"));
    m_email = new CredentialSendButton(AppColors::primary, QStringLiteral("@"), QStringLiteral("Email"), content);
    m_email->setObjectName(QStringLiteral("credentialsEmail"));
    // Equal stretch shares the row's width evenly among the three buttons.
    for (CredentialSendButton* b : {m_whatsapp, m_sms, m_email})
        buttons->addWidget(b, 1);
    // A click handler cannot await, so the coroutine is started and left to run on. sendVia
    // catches a failed request itself and shows its text, so nothing here has to look at the
    // outcome.
    connect(m_whatsapp, &QAbstractButton::clicked, this, [this] { fireAndForget(sendVia(QStringLiteral("whatsapp")), "[Credentials]"); });
    connect(m_sms, &QAbstractButton::clicked, this, [this] { fireAndForget(sendVia(QStringLiteral("sms")), "[Credentials]"); });
    connect(m_email, &QAbstractButton::clicked, this, [this] { fireAndForget(sendVia(QStringLiteral("email")), "[Credentials]"); });
    col->addLayout(buttons);

    m_noContact =
        StyledText::label(QStringLiteral("Nessun contatto disponibile. Aggiungi telefono o email."),
                          12, 500, AppColors::error, content);
    m_noContact->setObjectName(QStringLiteral("credentialsNoContact"));
    m_noContact->setWordWrap(true);
    col->addWidget(m_noContact);
    // Starts empty; refresh fills and shows it once an email attempt has failed.
    m_error = StyledText::label(QString(), 12, 500, AppColors::error, content);
    m_error->setObjectName(QStringLiteral("credentialsEmailError"));
    m_error->setWordWrap(true);
    col->addWidget(m_error);

    auto* ok = new QPushButton(QStringLiteral("OK"), content);
    ok->setObjectName(QStringLiteral("credentialsOk"));
    ok->setCursor(Qt::PointingHandCursor);
    ok->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 10px 18px;"
                                     " font-weight: 700; font-size: 14px; }")
                          .arg(credentialsCss(AppColors::primary)));
    // The sheet is looked up at click time, because the dialog is built before it is placed in
    // one. Outside a sheet the click does nothing.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (AppSheet* sheet = AppSheet::of(this))
            sheet->close();
    });
    col->addWidget(ok, 0, Qt::AlignRight);
    // Must come last: refresh touches the three buttons and both message labels, which have to
    // exist by then.
    refresh();
}

QCoro::Task<> SuccessCredentialsDialog::open(QWidget* context, ProviderContainer& ref, SuccessCredentials credentials)
{
    auto* dialog = new SuccessCredentialsDialog(ref, std::move(credentials));
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 440;
    // A tap outside is not meant to close the sheet, since the temporary password is on it; the OK
    // button closes it.
    options.isDismissible = false;
    options.isScrollControlled = true;
    co_await showAppBottomSheet(context, dialog, AppColors::surface, options);
}

// A scroll area caps its own size hint, which could make the sheet scroll without need, so the
// content's hint is used. The width is at least 400: content of 360 by 520 gives 400 by 520.
QSize SuccessCredentialsDialog::sizeHint() const
{
    const QSize inner = m_content->sizeHint();
    return {std::max(400, inner.width()), inner.height()};
}

// Sets every changing widget from the current state, so it can be called at any time and as often
// as needed.
void SuccessCredentialsDialog::refresh()
{
    const bool phone = !m_credentials.phone.isEmpty();
    const bool email = !m_credentials.email.isEmpty();
    // WhatsApp and SMS both need the phone number but are tracked by name, so one can be sent
    // while the other is still running. Neither shows the ring; a running one is only disabled.
    m_whatsapp->setEnabled(phone && !m_running.contains(QStringLiteral("whatsapp")));
    m_sms->setEnabled(phone && !m_running.contains(QStringLiteral("sms")));
    // Does not depend on m_emailSent, so the email can be sent again after a success.
    m_email->setEnabled(email && !m_sendingEmail);
    m_email->setLoading(m_sendingEmail);
    m_email->setColor(m_emailSent ? AppColors::success : AppColors::primary);
    m_email->setText(m_emailSent ? QStringLiteral("Inviata!") : QStringLiteral("Email"));
    m_email->setGlyph(m_emailSent ? QStringLiteral("\u2714") : QStringLiteral("@"));
    // Shown only when both contacts are missing; with just one of them, the buttons that need the
    // other are simply disabled.
    m_noContact->setVisible(!phone && !email);
    m_error->setVisible(m_emailError.has_value());
    m_error->setText(m_emailError.value_or(QString()));
}

void SuccessCredentialsDialog::snack(const QString& message)
{
    showDeskSnack(this, message, 4000);
}

void SuccessCredentialsDialog::copyPassword()
{
    m_ref.read(clipboardProvider)->setText(m_credentials.temporaryPassword);
    snack(QStringLiteral("Copiato!"));
}

// Sends the credentials by one method: "whatsapp", "sms" or "email". The name is taken by value
// because the coroutine outlives the click that passed it. Email ends with a message, while the
// other two go on to handle a link from the answer.
QCoro::Task<> SuccessCredentialsDialog::sendVia(QString method)
{
    const bool isEmail = method == QLatin1String("email");
    // Drops a second request for a method still under way; other methods may run beside it.
    if (isEmail ? m_sendingEmail : m_running.contains(method))
        co_return;
    // The dialog can be destroyed while the request is awaited. The guarded pointer detects that,
    // and the shared pointers and the copied credentials keep what the request uses alive in the
    // coroutine.
    QPointer<SuccessCredentialsDialog> self = this;
    const std::shared_ptr<StaffService> service = m_ref.read(staffServiceProvider);
    const std::shared_ptr<UrlOpener> opener = m_ref.read(urlOpenerProvider);
    const std::shared_ptr<TextClipboard> clipboard = m_ref.read(clipboardProvider);
    const SuccessCredentials c = m_credentials;
    if (isEmail) {
        // Marked before the await, so that a further click already finds the method running. The
        // error of an earlier attempt goes away as the new one starts.
        m_sendingEmail = true;
        m_emailError.reset();
    } else {
        m_running.insert(method);
    }
    refresh();
    QJsonObject answer;
    // The exception is kept and not handled in the catch block, so that success and failure both
    // pass through the same check and clean-up below.
    std::exception_ptr error;
    try {
        answer = co_await service->sendCredentials(c.clientId, method, c.name, c.temporaryPassword, c.username);
    } catch (...) {
        error = std::current_exception();
    }
    // Once the dialog is gone no member may be touched, so this has to stay the first step after
    // the await.
    if (!self)
        co_return;
    // Cleared before the error is looked at, so the button can be used again whatever the outcome.
    if (isEmail)
        m_sendingEmail = false;
    else
        m_running.remove(method);
    if (error) {
        // An email failure also stays in the dialog, under the buttons; for WhatsApp and SMS the
        // passing message is all that is shown.
        const QString text = deskErrorText(error);
        if (isEmail)
            m_emailError = text;
        refresh();
        snack(QStringLiteral("Errore: ") + text);
        co_return;
    }
    if (isEmail) {
        m_emailSent = true;
        refresh();
        // The backend's own message is preferred; the fixed text stands in when the answer has
        // none.
        snack(deskField(answer, QLatin1String("message")).value_or(QStringLiteral("Email inviata!")));
        co_return;
    }
    refresh();
    const QString link = deskFieldOr(answer, QLatin1String("link"), QString());
    // Without a link there is nothing to open, and the method ends without a message.
    if (link.isEmpty())
        co_return;
    // Measures the top-level window, not the dialog, whose sheet is limited to 440. A window 1280
    // wide gets the notice, while one of exactly 900 goes on to open the link here.
    const QWidget* w = window();
    if (w && w->width() > kCredentialsPhoneWidth) {
        // The backend forwards the link to the staff member's phone.
        snack(method == QLatin1String("whatsapp")
                  ? QStringLiteral("Notifica inviata al tuo telefono — apri WhatsApp da lì")
                  : QStringLiteral("Notifica inviata al tuo telefono — apri SMS da lì"));
        co_return;
    }
    // When the link cannot be opened it is put on the clipboard, so the staff member can still
    // paste it elsewhere.
    if (!opener->open(link)) {
        clipboard->setText(link);
        snack(QStringLiteral("Link copiato negli appunti"));
    }
}
