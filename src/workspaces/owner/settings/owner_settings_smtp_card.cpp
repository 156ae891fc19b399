// The outgoing e-mail card of the owner settings: sign-in with Google or Microsoft, or an SMTP
// server typed in its dialog; the test e-mail and the disconnect.
#include "workspaces/owner/settings/owner_settings_screen.h"

#include "core/config/app_settings.h"
#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/settings_palette.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/settings/owner_settings_payments.h"
#include "workspaces/owner/settings/owner_settings_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// HexArgb writes the alpha first, so white with alpha 26 becomes #1affffff, a form that style
// sheets accept. The plain name() used for the solid colours drops the alpha and would paint these
// faint tints opaque.
QString smtpRgba(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

// "Accedi con Google" (white, dark text, a blue G) or "Accedi con Microsoft" (dark grey, a window mark).
QPushButton* smtpSignInBtn(bool google, QWidget* parent)
{
    auto* b = new QPushButton(google ? QStringLiteral("Accedi con Google") : QStringLiteral("Accedi con Microsoft"), parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(42);
    const QColor fill = google ? QColor(Qt::white) : SettingsPalette::microsoftButton;
    const QColor ink = google ? AppColors::googleLabel : AppColors::onPrimary;
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 10px; color: %2;"
                                    " font-weight: 700; font-size: 13px; padding: 8px 12px; }")
                         .arg(fill.name(), ink.name()));
    // The mark sits in a layout laid over the button, while the button itself paints its centred
    // text. The label ignores mouse presses, so a click on the mark still reaches the button.
    auto* row = new QHBoxLayout(b);
    row->setContentsMargins(14, 0, 0, 0);
    auto* mark = new QLabel(google ? QStringLiteral("G") : QStringLiteral("⊞"), b);
    mark->setStyleSheet(QStringLiteral("color: %1; font-weight: 800; font-size: 16px; background: transparent;")
                            .arg(google ? AppColors::googleBlue.name() : AppColors::onPrimary.name()));
    row->addWidget(mark);
    row->addStretch(1);
    return b;
}

// Both lines have stretch 1 and the text has none, so the text keeps its own width and the lines
// share what is left equally.
QWidget* smtpDividerRow(const QString& text, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 4, 0, 4);
    auto line = [w] {
        auto* l = new QFrame(w);
        l->setFixedHeight(1);
        l->setStyleSheet(QStringLiteral("background: %1;").arg(smtpRgba(AppColors::white(0.10))));
        return l;
    };
    row->addWidget(line(), 1);
    row->addWidget(
        StyledText::label(text, 11, 400, AppColors::grey500, w, StyledText::Option::wrap));
    row->addWidget(line(), 1);
    return w;
}

// One line of the configured card. The label keeps a fixed 70 pixel column so that the values line
// up under each other. The value is cut with an ellipsis at 260 pixels, and the uncut text stays
// readable in the "fullText" property.
QWidget* smtpInfoRow(const QString& label, const QString& value, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("smtpInfoRow"));
    w->setProperty("label", label);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* l = StyledText::label(label, 12, 400, AppColors::grey500, w, StyledText::Option::wrap);
    // The label is created with wrapping on. It is turned off here so that a label stays on one
    // line in its narrow column.
    l->setWordWrap(false);
    l->setFixedWidth(70);
    row->addWidget(l);
    // An empty value is replaced before both uses, so the dash is what the row shows and also what
    // "fullText" holds.
    const QString shown = value.isEmpty() ? QStringLiteral("—") : value;
    auto* v = new QLabel(w);
    v->setObjectName(QStringLiteral("smtpInfoValue"));
    v->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::text.name()));
    v->setText(v->fontMetrics().elidedText(shown, Qt::ElideRight, 260));
    v->setProperty("fullText", shown);
    row->addWidget(v, 1);
    return w;
}

// Numbers the lines in the order given, so the caller's list order is the order of the steps
// shown.
QWidget* smtpGuideBox(const QStringList& lines, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("smtpGuide"));
    // The selector names the box because QLabel is itself a QFrame: a bare QFrame rule would also
    // give the labels inside this background and rounding.
    box->setStyleSheet(QStringLiteral("QFrame#smtpGuide { background: %1; border-radius: 12px; }")
                           .arg(smtpRgba(AppColors::withOpacity(AppColors::primary, 0.08))));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(12, 12, 12, 12);
    auto* head = new QLabel(QStringLiteral("Come fare"), box);
    head->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(AppColors::primary.name()));
    col->addWidget(head);
    for (int i = 0; i < lines.size(); ++i) {
        auto* row = new QHBoxLayout;
        auto* n = new QLabel(QString::number(i + 1), box);
        // A 20 by 20 label with a radius of 10 is drawn as a circle. The number starts at 1 while
        // the index starts at 0, so lines.at(0) gets "1".
        n->setFixedSize(20, 20);
        n->setAlignment(Qt::AlignCenter);
        n->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 10px; font-size: 11px; font-weight: 700;")
                             .arg(smtpRgba(AppColors::withOpacity(AppColors::primary, 0.2)), AppColors::primary.name()));
        row->addWidget(n, 0, Qt::AlignTop);
        QLabel* t = StyledText::label(lines.at(i), 12, 400, AppColors::grey500, box,
                                      StyledText::Option::wrap);
        StyledText::setTextColour(t, AppColors::text);
        row->addWidget(t, 1);
        col->addLayout(row);
    }
    return box;
}

} // namespace

// Builds the card afresh from m_state and m_pay and keeps no widget for later updates, so a change
// of state shows only when the open sheet is rebuilt. A configured gym gets the data rows with the
// edit or disconnect button and the test button. Otherwise the guide, the two sign-ins and the
// manual setup are shown. The card is created without a parent, so the caller has to give it one.
QWidget* OwnerSettingsScreen::buildSmtpCard()
{
    QVBoxLayout* col = nullptr;
    QFrame* card = settingsui::card(nullptr, &col);
    card->setProperty("cardTitle", QStringLiteral("Email Automatiche"));
    const OwnerSettingsState& s = m_state;
    QPointer<OwnerSettingsScreen> self = this;
    // Holds no value when there is no label for the stored provider. Each use below therefore
    // brings its own fallback text.
    const std::optional<QString> provider = ownerpayments::smtpProviderLabel(s.smtpOAuthProvider);

    auto* head = new QHBoxLayout;
    head->addWidget(settingsui::sectionTitle(QStringLiteral("Email Automatiche"), card), 1);
    // Connected and configured are separate flags. With the first set and the second not, the
    // provider's badge stands beside "Non Configurato" and the card goes on to the guide below.
    if (s.smtpOAuthConnected)
        head->addWidget(settingsui::badge(provider.value_or(QStringLiteral("OAuth")), SettingsPalette::mailOAuth, card));
    head->addWidget(s.smtpConfigured ? settingsui::badge(QStringLiteral("Attivo"), SettingsPalette::mailOk, card)
                                     : settingsui::badge(QStringLiteral("Non Configurato"), SettingsPalette::mailFailure, card));
    col->addLayout(head);
    col->addWidget(StyledText::label(
        s.smtpOAuthConnected
            ? QStringLiteral("Email collegate tramite ") +
                  provider.value_or(QStringLiteral("OAuth")) +
                  QStringLiteral(". Nessuna password necessaria.")
            : QStringLiteral("Configura SMTP per inviare email automatiche ai clienti."),
        12, 400, AppColors::grey500, card, StyledText::Option::wrap));

    // Makes the click handler for one provider key. The key is copied into the handler, which runs
    // long after this method has returned, and the screen is checked again at the moment of the
    // click.
    auto oauth = [self](const QString& key) {
        return [self, key] {
            if (self)
                fireAndForget(self->startOAuth(key), "[Settings]");
        };
    };
    if (s.smtpConfigured) {
        if (s.smtpOAuthConnected) {
            // The method's name falls back in two steps: the provider's label, then the raw stored
            // key, then "OAuth". A stored key "x" without a label therefore reads "OAuth2 (x)".
            // Server and port are left out in this branch, as the connection goes through the
            // provider's sign-in.
            col->addWidget(smtpInfoRow(QStringLiteral("Metodo"),
                                       QStringLiteral("OAuth2 (")
                                           + provider.value_or(s.smtpOAuthProvider.value_or(QStringLiteral("OAuth")))
                                           + QStringLiteral(")"),
                                       card));
        } else {
            col->addWidget(smtpInfoRow(QStringLiteral("Server"), s.smtpHost, card));
            col->addWidget(smtpInfoRow(QStringLiteral("Porta"), QString::number(s.smtpPort), card));
        }
        col->addWidget(smtpInfoRow(QStringLiteral("Email"), s.smtpUser, card));
        // With no sender address of its own, the row shows the account's address instead of a
        // dash. The dash appears only when both are empty.
        col->addWidget(smtpInfoRow(QStringLiteral("Mittente"), s.smtpFromEmail.isEmpty() ? s.smtpUser : s.smtpFromEmail, card));
        col->addWidget(smtpInfoRow(QStringLiteral("Nome"), s.smtpFromName, card));
        auto* buttons = new QHBoxLayout;
        if (s.smtpOAuthConnected)
            buttons->addWidget(settingsui::actionBtn(QStringLiteral("Disconnetti"), [self] {
                if (self)
                    fireAndForget(self->disconnectOAuth(), "[Settings]");
            }, card, QStringLiteral("close")), 1);
        else
            buttons->addWidget(settingsui::actionBtn(QStringLiteral("Modifica"), [self] {
                if (self)
                    self->showSmtpModal();
            }, card, QStringLiteral("document")), 1);
        // Stays empty while a test is running, so the rebuilt button has nothing to start. The
        // flag lives in the screen and not in the card, so closing and reopening the sheet during
        // a test still shows "Invio...".
        std::function<void()> test;
        if (!m_pay.testingSmtp)
            test = [self] {
                if (self)
                    fireAndForget(self->testSmtp(), "[Settings]");
            };
        buttons->addWidget(settingsui::actionBtn(
            m_pay.testingSmtp ? QStringLiteral("Invio...") : QStringLiteral("Email di prova"), test,
            card, QStringLiteral("send")));
        col->addLayout(buttons);
        // The configured card ends here. What follows is for a gym without working e-mail
        // settings.
        return card;
    }
    col->addWidget(smtpGuideBox({QStringLiteral("Metodo consigliato: accedi con Google o Microsoft"),
                                 QStringLiteral("Autorizzi l'invio email dal tuo account — nessuna password da inserire"),
                                 QStringLiteral("Le email arriveranno ai tuoi clienti con il tuo indirizzo"),
                                 QStringLiteral("In alternativa, configura un server SMTP manuale")},
                                card));
    QPushButton* google = smtpSignInBtn(true, card);
    // The keys "google" and "microsoft" go unchanged to startOAuth and from there to the service,
    // so they are part of the request and not display text.
    connect(google, &QPushButton::clicked, this, oauth(QStringLiteral("google")));
    col->addWidget(google);
    QPushButton* microsoft = smtpSignInBtn(false, card);
    connect(microsoft, &QPushButton::clicked, this, oauth(QStringLiteral("microsoft")));
    col->addWidget(microsoft);
    col->addWidget(smtpDividerRow(QStringLiteral("oppure"), card));
    auto* manual = new QPushButton(QStringLiteral("Configura SMTP Manuale"), card);
    manual->setCursor(Qt::PointingHandCursor);
    manual->setMinimumHeight(42);
    // The icon is drawn for the screen's current pixel ratio, which keeps it sharp on high density
    // displays.
    manual->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("send"), 16, AppColors::onPrimary, devicePixelRatioF())));
    manual->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 10px; color: %2;"
                                         " font-weight: 700; padding: 8px 12px; }")
                              .arg(AppColors::info.name(), AppColors::onPrimary.name()));
    connect(manual, &QPushButton::clicked, this, [self] {
        if (self)
            self->showSmtpModal();
    });
    col->addWidget(manual);
    return card;
}

// Asks the backend for the provider's sign-in address and opens it. The provider is taken by value
// because the coroutine outlives the caller's expression, and a reference could dangle after the
// first suspension.
QCoro::Task<> OwnerSettingsScreen::startOAuth(QString provider)
{
    QPointer<OwnerSettingsScreen> self = this;
    // The shared pointer is held in the coroutine's frame, so the service outlives the request
    // even if the screen is destroyed meanwhile.
    std::shared_ptr<OwnerService> owner = m_container.read(ownerServiceProvider);
    try {
        const QJsonObject answer = co_await owner->getSmtpOAuthAuthorizeUrl(provider);
        if (!self)
            co_return;
        // A missing key, a value that is not a string and an empty string all end the sign-in
        // without a message. Only an exception reaches the error snackbar below.
        const QJsonValue url = answer.value(QLatin1String("url"));
        if (!url.isString() || url.toString().isEmpty())
            co_return;
        // openBackendLink has already told the owner when it returns false. Inviting them to
        // finish in the browser would then be wrong, since nothing was opened.
        if (!openBackendLink(url.toString()))
            co_return;
        // Nothing here learns when the sign-in in the browser is finished, so the owner triggers
        // the reload. The snackbar offers it for 8 seconds, twice the default of snack().
        if (OverlayHost* host = OverlayHost::of(this))
            host->showSnackAction(QStringLiteral("Completa l'accesso nel browser, poi torna qui."), AppColors::surface,
                                  QStringLiteral("Ricarica"), [self] {
                                      if (self)
                                          fireAndForget(self->loadSmtpSettings(), "[Settings]");
                                  }, 8000);
    } catch (const std::exception& e) {
        if (self)
            colouredSnack(QStringLiteral("OAuth non disponibile: ") + userMessage(e, "[Settings]"), SettingsPalette::mailFailure);
    }
}

// Brings the e-mail part of m_state up to date after a sign-in, a disconnect or a save. A failure
// is only logged and the previous values stay on show, because this runs as a follow-up to an
// action that has its own message.
QCoro::Task<> OwnerSettingsScreen::loadSmtpSettings()
{
    QPointer<OwnerSettingsScreen> self = this;
    std::shared_ptr<OwnerService> owner = m_container.read(ownerServiceProvider);
    try {
        const QJsonObject answer = co_await owner->getSmtpSettings();
        // The order of the test matters: m_state belongs to the screen and may be touched only
        // after the pointer is known to be alive. When the answer is not applied, the redraw is
        // skipped too.
        if (!self || !ownersettings::applySmtpSettings(m_state, answer))
            co_return;
        // The list and the open sheet are drawn separately, so both need a redraw. Both come after
        // the state is updated, since they read from it.
        render();
        refreshActiveSheet();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Settings] e-mail settings not reloaded:" << e.what();
    }
}

// startBusy sets the flag and redraws the sheet with "Invio...". It returns false when a test is
// already under way, so a second call ends before it sends another e-mail.
QCoro::Task<> OwnerSettingsScreen::testSmtp()
{
    if (!startBusy(&SettingsPaymentsFlags::testingSmtp))
        co_return;
    QPointer<OwnerSettingsScreen> self = this;
    std::shared_ptr<OwnerService> owner = m_container.read(ownerServiceProvider);
    try {
        const QJsonObject answer = co_await owner->testSmtpSettings();
        // There is no early return here: success and failure both run on to the common end, where
        // the flag is cleared.
        if (self) {
            const QJsonValue message = answer.value(QLatin1String("message"));
            // The backend's own message is preferred. The fixed text stands in when "message" is
            // missing or is not a string.
            colouredSnack(message.isString() ? message.toString() : QStringLiteral("Email di test inviata!"),
                          SettingsPalette::mailOk);
        }
    } catch (const std::exception& e) {
        if (self)
            colouredSnack(QStringLiteral("Errore: ") + userMessage(e, "[Settings]"), SettingsPalette::mailFailure);
    }
    if (!self)
        co_return;
    // The flag is cleared before the rebuild because the card reads it while being built. In the
    // reverse order the button would stay on "Invio..." until some later rebuild.
    m_pay.testingSmtp = false;
    refreshActiveSheet();
}

// Does not change m_state itself. What the card shows afterwards comes from the reload, so a
// failed request leaves the connected card as it was.
QCoro::Task<> OwnerSettingsScreen::disconnectOAuth()
{
    QPointer<OwnerSettingsScreen> self = this;
    std::shared_ptr<OwnerService> owner = m_container.read(ownerServiceProvider);
    try {
        co_await owner->disconnectSmtpOAuth();
        if (!self)
            co_return;
        // The reload is started without waiting for it, so the confirmation appears at once and
        // the card follows when the answer arrives.
        fireAndForget(loadSmtpSettings(), "[Settings]");
        snack(QStringLiteral("OAuth disconnesso"));
    } catch (const std::exception& e) {
        if (self)
            snack(QStringLiteral("Errore: ") + userMessage(e, "[Settings]"));
    }
}
