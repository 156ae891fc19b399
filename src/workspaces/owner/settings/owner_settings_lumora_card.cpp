// The online payments card of the owner settings: the provider account, its requirements,
// the payment methods, the dashboard and the disconnect.
#include "workspaces/owner/settings/owner_settings_screen.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/platform/url_opener.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/settings_palette.h"
#include "core/theme/theme.h"
#include "features/payments/ledger/lumora_data_summary.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/settings/owner_settings_payments.h"
#include "workspaces/owner/settings/owner_settings_widgets.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Limits the list on the pending card. With 8 requirements due, 6 are listed and a last line says
// "… e altri 2"; with exactly 6 that line is left out.
constexpr int kLumoraShownRequirements = 6;

// Gives "#AARRGGBB", a form that Qt style sheets read with the alpha first: white with alpha 128
// becomes "#80ffffff". The plain name() used elsewhere for opaque colours would drop the alpha.
QString lumoraRgba(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

// The border is always drawn, so a button without a visible outline passes its fill colour as the
// border too. This keeps all the wide buttons the same size.
QPushButton* lumoraWideBtn(const QString& text, const QColor& fg, const QColor& fill, const QColor& border,
                           QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 10px; color: %3;"
                                    " font-size: 13px; font-weight: 700; padding: 8px 12px; }"
                                    " QPushButton:disabled { color: %4; }")
                         .arg(lumoraRgba(fill), lumoraRgba(border), lumoraRgba(fg), lumoraRgba(AppColors::white(0.3))));
    return b;
}

// A drag handle, a title and a text: the top of the card's small sheets.
QVBoxLayout* lumoraSheetTop(QWidget* sheet, const QString& title, const QString& text)
{
    // The layout is installed on the sheet and returned, so each caller goes on adding its own
    // rows below the text.
    auto* col = new QVBoxLayout(sheet);
    col->setContentsMargins(20, 10, 20, 20);
    col->setSpacing(12);
    col->addWidget(new SheetDragHandle(sheet), 0, Qt::AlignHCenter);
    auto* t = new QLabel(title, sheet);
    t->setWordWrap(true);
    t->setFont(AppTheme::font(17, 700));
    StyledText::setTextColour(t, AppColors::text);
    col->addWidget(t);
    col->addWidget(
        StyledText::label(text, 13, 400, AppColors::grey500, sheet, StyledText::Option::wrap));
    return col;
}

} // namespace

// Turns a coroutine method without arguments into a plain click handler. The screen is tested at
// click time, then the task is started and left to run by itself; each operation guards its own
// later steps. data() is needed because QPointer has no "->*" operator.
std::function<void()> OwnerSettingsScreen::taskAction(QCoro::Task<> (OwnerSettingsScreen::*operation)())
{
    QPointer<OwnerSettingsScreen> self = this;
    return [self, operation] {
        if (self)
            fireAndForget((self.data()->*operation)(), "[Settings]");
    };
}

// Can be null: the ledger is created on the connected branch of buildOwnerLumoraCard().
LumoraDataSummary* OwnerSettingsScreen::lumoraLedger() const
{
    return m_ledger;
}

// Builds one of three cards from m_state.stripeStatus: "connected", "pending", or not configured
// for any other text, an empty or unknown one included. The first two shapes to be handled return
// early, so the code after them may assume a connected account. The buttons only start tasks; the
// card changes when the screen is rendered again from new state.
QWidget* OwnerSettingsScreen::buildOwnerLumoraCard(QWidget* parent)
{
    const OwnerSettingsState& s = m_state;
    const QColor accent = SettingsPalette::stripe;
    const bool connected = s.stripeStatus == QLatin1String("connected");
    const bool pending = s.stripeStatus == QLatin1String("pending");
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("lumoraCard"));
    card->setProperty("role", QStringLiteral("stripeCard"));
    // Selected by object name because QLabel is itself a QFrame: a bare QFrame rule would give the
    // card's background and corners to each label inside it.
    card->setStyleSheet(QStringLiteral("QFrame#lumoraCard { background: %1; border-radius: 14px; }")
                            .arg(lumoraRgba(AppColors::white(0.03))));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    QPointer<OwnerSettingsScreen> self = this;

    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* iconBox = new QLabel(card);
    iconBox->setFixedSize(40, 40);
    iconBox->setAlignment(Qt::AlignCenter);
    // Drawn at the screen's pixel ratio, so the icon stays sharp on high-density displays.
    iconBox->setPixmap(IconsaxIcon::pixmap(QStringLiteral("home"), 20, accent, devicePixelRatioF()));
    iconBox->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;")
                               .arg(lumoraRgba(AppColors::withOpacity(accent, 0.15))));
    head->addWidget(iconBox);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(settingsui::sectionTitle(QStringLiteral("Lumora"), card));
    titles->addWidget(
        StyledText::label(connected ? QStringLiteral("I pagamenti arrivano sul tuo conto")
                                    : QStringLiteral("Ricevi pagamenti direttamente in palestra"),
                          12, 400, AppColors::grey500, card, StyledText::Option::wrap));
    head->addLayout(titles, 1);
    if (connected)
        head->addWidget(settingsui::badge(QStringLiteral("Attivo"), AppColors::success, card, 0.10));
    else if (pending)
        head->addWidget(settingsui::badge(QStringLiteral("In corso"), AppColors::warning, card, 0.10));
    else
        head->addWidget(settingsui::badge(QStringLiteral("Non configurato"), AppColors::grey600, card, 0.0));
    if (connected) {
        auto* gear = new QPushButton(card);
        gear->setObjectName(QStringLiteral("lumoraSettingsButton"));
        gear->setFlat(true);
        gear->setCursor(Qt::PointingHandCursor);
        gear->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("setting"), 18, AppColors::grey500, devicePixelRatioF())));
        connect(gear, &QPushButton::clicked, this, [self] {
            if (self)
                self->openLumoraSettingsSheet();
        });
        head->addWidget(gear);
    }
    col->addLayout(head);

    // The actions are made once and shared: connect also resumes a pending setup, disconnect also
    // restarts one, and dashboard also serves the "Modifica" button of the receipts row.
    const std::function<void()> connectAction = taskAction(&OwnerSettingsScreen::startStripeConnect);
    const std::function<void()> disconnectAction = taskAction(&OwnerSettingsScreen::confirmDisconnectStripe);
    const std::function<void()> dashboardAction = taskAction(&OwnerSettingsScreen::openStripeDashboard);

    if (!connected && !pending) {
        // The ledger belongs to the connected card only. deleteLater() leaves the deletion to the
        // event loop, so the widget isn't destroyed in the middle of this build.
        if (m_ledger)
            m_ledger->deleteLater();
        col->addWidget(
            StyledText::label(QStringLiteral("Collega il tuo conto bancario per ricevere "
                                             "automaticamente i pagamenti delle iscrizioni."),
                              13, 400, AppColors::grey500, card, StyledText::Option::wrap));
        auto* b = lumoraWideBtn(QStringLiteral("Configura Pagamenti"), AppColors::onPrimary, accent, accent, card);
        connect(b, &QPushButton::clicked, this, connectAction);
        col->addWidget(b);
        return card;
    }
    if (pending) {
        // As above, a pending account shows no ledger.
        if (m_ledger)
            m_ledger->deleteLater();
        col->addWidget(StyledText::label(
            QStringLiteral("La configurazione non è completa. Clicca per continuare."), 13, 400,
            AppColors::grey500, card, StyledText::Option::wrap));
        if (!s.stripeCurrentlyDue.isEmpty()) {
            col->addWidget(settingsui::fieldLabel(QStringLiteral("Stripe richiede ancora:"), card));
            // Stops at the shorter of the list and the limit, so a list with fewer than six
            // entries is never read past its end.
            for (int i = 0; i < s.stripeCurrentlyDue.size() && i < kLumoraShownRequirements; ++i) {
                auto* l = new QLabel(QStringLiteral("• ") + ownerpayments::humanizeStripeRequirement(s.stripeCurrentlyDue.at(i)),
                                     card);
                l->setObjectName(QStringLiteral("lumoraRequirement"));
                l->setWordWrap(true);
                l->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::text.name()));
                col->addWidget(l);
            }
            if (s.stripeCurrentlyDue.size() > kLumoraShownRequirements) {
                auto* more = StyledText::label(
                    QStringLiteral("… e altri ") +
                        QString::number(s.stripeCurrentlyDue.size() - kLumoraShownRequirements),
                    12, 400, AppColors::grey500, card, StyledText::Option::wrap);
                more->setObjectName(QStringLiteral("lumoraMoreRequirements"));
                col->addWidget(more);
            }
        }
        // The reason is optional, and an empty one is treated like none, so "Motivo:" never stands
        // alone.
        if (s.stripeDisabledReason && !s.stripeDisabledReason->isEmpty())
            col->addWidget(StyledText::label(QStringLiteral("Motivo: ") + *s.stripeDisabledReason,
                                             12, 400, AppColors::grey500, card,
                                             StyledText::Option::wrap));
        auto* resume = lumoraWideBtn(QStringLiteral("Continua dove avevi lasciato"), AppColors::warning,
                                     AppColors::withOpacity(AppColors::warning, 0.12),
                                     AppColors::withOpacity(AppColors::warning, 0.12), card);
        // Runs the same task as a first connection. startStripeConnect() sees the pending status
        // and skips its questions about business type and email.
        connect(resume, &QPushButton::clicked, this, connectAction);
        col->addWidget(resume);
        auto* restart = lumoraWideBtn(QStringLiteral("Ricomincia da zero"), AppColors::text, Qt::transparent,
                                      AppColors::white(0.2), card);
        // Restarting goes through confirmDisconnectStripe(), so it shows that method's
        // confirmation sheet before anything is dropped.
        connect(restart, &QPushButton::clicked, this, disconnectAction);
        col->addWidget(restart);
        auto* note = StyledText::label(
            QStringLiteral("Disconnette l'account in corso e ne crea uno nuovo. Utile se "
                           "sei bloccato sulla verifica telefono."),
            11, 400, AppColors::grey500, card, StyledText::Option::wrap);
        note->setAlignment(Qt::AlignHCenter);
        col->addWidget(note);
        return card;
    }

    // Connected: receipts row, ledger, the two methods, dashboard, disconnect.
    const bool warnName = !s.stripeBusinessName;
    auto* receipts = new QFrame(card);
    receipts->setObjectName(QStringLiteral("lumoraReceipts"));
    // One test drives the whole row: without a business name the text, icon and border turn to the
    // warning colour and the "Modifica" button appears.
    const QColor receiptsInk = warnName ? AppColors::warning : AppColors::text;
    receipts->setStyleSheet(QStringLiteral("QFrame#lumoraReceipts { border: 1px solid %1; border-radius: 10px; }")
                                .arg(lumoraRgba(warnName ? AppColors::withOpacity(AppColors::warning, 0.40)
                                                         : AppColors::white(0.08))));
    auto* rrow = new QHBoxLayout(receipts);
    rrow->setContentsMargins(12, 8, 12, 8);
    auto* ricon = new QLabel(receipts);
    ricon->setPixmap(IconsaxIcon::pixmap(QStringLiteral("document"), 16, receiptsInk, devicePixelRatioF()));
    ricon->setStyleSheet(QStringLiteral("border: none;"));
    rrow->addWidget(ricon);
    auto* rtexts = new QVBoxLayout;
    rtexts->setSpacing(0);
    auto* caption = StyledText::label(QStringLiteral("Sulle ricevute:"), 11, 400,
                                      AppColors::grey500, receipts, StyledText::Option::wrap);
    caption->setStyleSheet(caption->styleSheet() + QStringLiteral(" border: none;"));
    rtexts->addWidget(caption);
    // The fallback replaces only an absent name. A name that is present but empty is shown as it
    // is, and without the warning look.
    auto* name = new QLabel(s.stripeBusinessName.value_or(QStringLiteral("Corvanta (predefinito)")),
                            receipts);
    name->setObjectName(QStringLiteral("lumoraReceiptName"));
    name->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 600; border: none;").arg(receiptsInk.name()));
    rtexts->addWidget(name);
    rrow->addLayout(rtexts, 1);
    if (warnName) {
        auto* edit = new QPushButton(QStringLiteral("Modifica"), receipts);
        edit->setFlat(true);
        edit->setCursor(Qt::PointingHandCursor);
        edit->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-weight: 700; }")
                                .arg(AppColors::warning.name()));
        // The name isn't edited in the app: the button opens the Stripe dashboard.
        connect(edit, &QPushButton::clicked, this, dashboardAction);
        rrow->addWidget(edit);
    }
    col->addWidget(receipts);

    // An existing ledger is used again, so a rebuild of the card keeps the widget and whatever
    // state it holds.
    if (!m_ledger)
        m_ledger = LumoraDataSummary::owner(m_container);
    // Makes the new card the ledger's owner. A Qt parent deletes its children, so the ledger goes
    // with this card unless it has been moved to a newer one first.
    m_ledger->setParent(card);
    // Needed after setParent(), which hides a widget even if it was visible before.
    m_ledger->show();
    col->addWidget(m_ledger);

    // Only the subtitle depends on the reader alone. The toggle's second argument is also true
    // when POS payment is already accepted, so a setting that is on is not treated like one that
    // still waits for a reader.
    const bool reader = s.terminalStatus == QLatin1String("registered");
    col->addWidget(settingsui::paymentToggle(
        QStringLiteral("lumoraPosToggle"), reader || s.acceptsPosPayment, QStringLiteral("Pagamento al banco (POS)"),
        reader ? QStringLiteral("I clienti possono pagare con il tuo lettore Stripe Terminal")
               : QStringLiteral("Configura un lettore POS prima di abilitare"),
        s.acceptsPosPayment,
        [self](bool on) {
            // The empty optional marks the online method as untouched, so this switch sends only
            // its own field; the online switch below does the reverse.
            if (self)
                fireAndForget(self->setPaymentMethod(on, std::nullopt), "[Settings]");
        },
        card));
    col->addWidget(settingsui::paymentToggle(
        QStringLiteral("lumoraOnlineToggle"), true, QStringLiteral("Pagamento online con carta"),
        QStringLiteral("I clienti pagano da Stripe Checkout dall'app"), s.acceptsOnlinePayment,
        [self](bool on) {
            if (self)
                fireAndForget(self->setPaymentMethod(std::nullopt, on), "[Settings]");
        },
        card));
    auto* dash = lumoraWideBtn(QStringLiteral("Dashboard Pagamenti"), AppColors::onPrimary, accent, accent, card);
    connect(dash, &QPushButton::clicked, this, dashboardAction);
    col->addWidget(dash);
    auto* off = new QPushButton(QStringLiteral("Disconnetti Stripe"), card);
    off->setFlat(true);
    off->setCursor(Qt::PointingHandCursor);
    off->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-size: 12px; }").arg(AppColors::grey500.name()));
    connect(off, &QPushButton::clicked, this, disconnectAction);
    col->addWidget(off, 0, Qt::AlignHCenter);
    return card;
}

// Shows the change at once and takes it back if the server refuses it. An empty optional means
// "leave this method alone": with pos true and online empty, the body is just accepts_pos_payment:
// true and the online flag stays as it was.
QCoro::Task<> OwnerSettingsScreen::setPaymentMethod(std::optional<bool> pos, std::optional<bool> online)
{
    // Both old values are kept, whichever one changes, so the rollback needs no cases.
    const bool oldPos = m_state.acceptsPosPayment;
    const bool oldOnline = m_state.acceptsOnlinePayment;
    OJson body = OJson::object();
    if (pos) {
        m_state.acceptsPosPayment = *pos;
        body.set(QStringLiteral("accepts_pos_payment"), *pos);
    }
    if (online) {
        m_state.acceptsOnlinePayment = *online;
        body.set(QStringLiteral("accepts_online_payment"), *online);
    }
    // Drawn before the request, so the switch answers the click without waiting for the network.
    render();
    QPointer<OwnerSettingsScreen> self = this;
    std::shared_ptr<OwnerService> owner = m_container.read(ownerServiceProvider);
    // Carries the error text out of the catch block, so that success and failure share one test of
    // self below.
    std::optional<QString> failure;
    try {
        co_await owner->updateGymSettings(body);
    } catch (const std::exception& e) {
        failure = userMessage(e, "[Settings]");
    }
    // On success nothing is left to do, because the state and the card already show the new value.
    if (!self || !failure)
        co_return;
    m_state.acceptsPosPayment = oldPos;
    m_state.acceptsOnlinePayment = oldOnline;
    render();
    snack(QStringLiteral("Errore: ") + *failure);
}

// Opens a link received from the server and returns true only if one of the two openers took it. A
// refused link gives an error message; a link that could not be opened is put on the clipboard for
// the user to paste.
bool OwnerSettingsScreen::openBackendLink(const QString& link)
{
    // Strict mode makes a malformed link an invalid URL, where the tolerant default would try to
    // correct it.
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    // The https test is added to the opener's own rule, so a scheme that isAllowed() might accept
    // is still refused here.
    if (!UrlOpener::isAllowed(url) || url.scheme().toLower() != QLatin1String("https")) {
        snack(QStringLiteral("Errore: ") + UrlOpener::refusedText());
        return false;
    }
    std::shared_ptr<UrlOpener> opener = m_container.read(urlOpenerProvider);
    // The system handler is tried only when the first opener reports failure, so a link isn't
    // opened twice.
    if (opener->open(url) || opener->openWithSystemHandler(url))
        return true;
    const QString address = url.toString();
    // On the clipboard before the message says so.
    QGuiApplication::clipboard()->setText(address);
    // Without an overlay host there is no message, but the address has already been copied. The
    // button copies it again, for a user who has since copied something else.
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnackAction(QStringLiteral("Impossibile aprire il browser. URL copiato."), AppColors::surface,
                              QStringLiteral("Copia"), [address] { QGuiApplication::clipboard()->setText(address); }, 0);
    return false;
}

// Asks the server for a dashboard link at each click and hands it to openBackendLink(), which does
// the checking. self is tested after the request and again in the catch block, since either point
// may be reached once the screen is gone.
QCoro::Task<> OwnerSettingsScreen::openStripeDashboard()
{
    QPointer<OwnerSettingsScreen> self = this;
    std::shared_ptr<OwnerService> owner = m_container.read(ownerServiceProvider);
    try {
        const QJsonObject answer = co_await owner->getStripeDashboard();
        if (!self)
            co_return;
        const QJsonValue url = answer.value(QLatin1String("url"));
        // An answer whose "url" is missing or isn't text opens nothing.
        if (url.isString())
            openBackendLink(url.toString());
    } catch (const std::exception& e) {
        if (self)
            snack(QStringLiteral("Errore: ") + userMessage(e, "[Settings]"));
    }
}

// Starts or resumes the Stripe onboarding. A new start asks for the business type and, after an
// earlier attempt, for an email; a pending one goes straight to the request. The server's answer
// holds the link that is then opened in the browser.
QCoro::Task<> OwnerSettingsScreen::startStripeConnect()
{
    QPointer<OwnerSettingsScreen> self = this;
    // Both stay empty when a pending setup is resumed, and the request is made with no choice from
    // the user.
    std::optional<QString> businessType;
    std::optional<QString> email;
    if (m_state.stripeStatus != QLatin1String("pending")) {
        businessType = co_await pickBusinessType();
        // An empty result means the sheet was dismissed, so the whole start is given up and no
        // request is sent.
        if (!self || !businessType)
            co_return;
        // The email question is kept for users who have already tried once, as its sheet is about
        // getting past a phone check that blocked them.
        if (m_state.stripeOnboardingAttempts >= 1) {
            const std::optional<QString> picked = co_await pickStripeEmail();
            if (!self || !picked)
                co_return;
            // Two kinds of "no email" are kept apart: no result at all has already ended the task
            // above, while a blank text continues with email unset.
            if (!picked->trimmed().isEmpty())
                email = picked->trimmed();
        }
    }
    std::shared_ptr<OwnerService> owner = m_container.read(ownerServiceProvider);
    try {
        const QJsonObject answer = co_await owner->startStripeOnboard(businessType, email);
        if (!self)
            co_return;
        // toString() gives an empty text for a missing or non-string value, so one isEmpty() test
        // covers every case, first for "onboarding_url" and then for the fallback "url".
        QString link = answer.value(QLatin1String("onboarding_url")).toString();
        if (link.isEmpty())
            link = answer.value(QLatin1String("url")).toString();
        if (link.isEmpty()) {
            snack(QStringLiteral("Stripe non ha restituito un URL — riprova"));
            co_return;
        }
        openBackendLink(link);
    } catch (const std::exception& e) {
        if (self)
            snack(QStringLiteral("Errore: ") + userMessage(e, "[Settings]"));
    }
}

// Shows the two business types and returns the value of the clicked row, "individual" or
// "company", or nothing if the sheet is dismissed. The coroutine waits at showAppBottomSheet()
// until a row closes the sheet with its value.
QCoro::Task<std::optional<QString>> OwnerSettingsScreen::pickBusinessType()
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("businessTypeSheet"));
    QVBoxLayout* col = lumoraSheetTop(sheet, QStringLiteral("Sei un'azienda o un libero professionista?"),
                                      QStringLiteral("Stripe ti chiederà documenti diversi in base alla risposta. Puoi "
                                                     "sempre cambiare tipo contattando Stripe più tardi."));
    struct BizRow {
        const char* value;
        const char* title;
        const char* subtitle;
        const char* icon;
    };
    static const BizRow rows[] = {
        {"individual", "Sono un libero professionista",
         "Ditta individuale, P.IVA personale. Stripe NON chiede RI/REA o nome legale. Più rapido.", "profile"},
        {"company", "Sono una società", "S.r.l., S.p.A., ASD, S.s.d. Stripe chiede RI/REA e nome legale.", "people"},
    };
    // Titles and subtitles hold accented letters and need fromUtf8(); the values and icon names
    // are plain ASCII, so Latin-1 is enough. The value also ends the object name, as in
    // "bizType_company".
    for (const BizRow& r : rows) {
        auto* b = new QPushButton(sheet);
        b->setObjectName(QStringLiteral("bizType_") + QLatin1String(r.value));
        b->setCursor(Qt::PointingHandCursor);
        // Set by hand, since a button's size hint ignores the layout that holds its icon and
        // texts.
        b->setMinimumHeight(64);
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 12px;"
                                        " text-align: left; }")
                             .arg(lumoraRgba(AppColors::white(0.04)), lumoraRgba(AppColors::white(0.08))));
        auto* row = new QHBoxLayout(b);
        row->setContentsMargins(12, 10, 12, 10);
        auto* icon = new QLabel(b);
        icon->setPixmap(IconsaxIcon::pixmap(QString::fromLatin1(r.icon), 20, SettingsPalette::stripe, devicePixelRatioF()));
        row->addWidget(icon);
        auto* texts = new QVBoxLayout;
        auto* t = new QLabel(QString::fromUtf8(r.title), b);
        t->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(AppColors::text.name()));
        texts->addWidget(t);
        texts->addWidget(StyledText::label(QString::fromUtf8(r.subtitle), 12, 400,
                                           AppColors::grey500, b, StyledText::Option::wrap));
        row->addLayout(texts, 1);
        row->addWidget(new QLabel(QStringLiteral("›"), b));
        const QString value = QString::fromLatin1(r.value);
        // The sheet is the context object, so the handler can't run after the sheet is destroyed.
        // AppSheet::of() may return null, in which case the click does nothing.
        connect(b, &QPushButton::clicked, sheet, [sheet, value] {
            if (AppSheet* s = AppSheet::of(sheet))
                s->close(value);
        });
        col->addWidget(b);
    }
    const QVariant result = co_await showAppBottomSheet(this, sheet, AppColors::surface);
    // An invalid QVariant means the sheet closed without a choice, which has to stay distinct from
    // any text.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

// Lets the user keep the profile email or type another. Returns nothing when the sheet is
// dismissed or cancelled, otherwise the text the sheet was closed with; startStripeConnect() reads
// a blank one as "no other email". A typed address is trimmed and validated before it can close
// the sheet.
QCoro::Task<std::optional<QString>> OwnerSettingsScreen::pickStripeEmail()
{
    const AuthState& auth = m_container.read(authProvider)->state();
    // Copied out of the auth state before the co_await, because the reference could be out of date
    // once the sheet has closed. A missing user or email gives an empty text, which the button
    // replaces with a note.
    const QString profileEmail = auth.user && auth.user->email ? auth.user->email->trimmed() : QString();
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("stripeEmailSheet"));
    QVBoxLayout* col = lumoraSheetTop(sheet, QStringLiteral("Email per Stripe"),
                                      QStringLiteral("Stripe associa la verifica telefono all'email. Se sei rimasto "
                                                     "bloccato sulla stessa verifica anche dopo aver ricominciato, "
                                                     "prova con un'email diversa."));
    auto* mine = new QPushButton(sheet);
    mine->setObjectName(QStringLiteral("stripeEmailMine"));
    auto* other = new QPushButton(sheet);
    other->setObjectName(QStringLiteral("stripeEmailOther"));
    auto* field = settingsui::input(QString(), QStringLiteral("pagamenti@lamiapalestra.it"), false, sheet);
    field->setObjectName(QStringLiteral("stripeEmailField"));
    // Fills an empty button with a title and an optional second line. The height follows the
    // number of lines, 44 for one and 60 for two, because the button doesn't size itself to its
    // inner layout.
    auto fillChoice = [sheet](QPushButton* b, const QString& title, const QString& sub) {
        auto* row = new QVBoxLayout(b);
        row->setContentsMargins(12, 8, 12, 8);
        auto* t = new QLabel(title, b);
        t->setObjectName(QStringLiteral("choiceTitle"));
        t->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(AppColors::text.name()));
        row->addWidget(t);
        if (!sub.isEmpty())
            row->addWidget(
                StyledText::label(sub, 12, 400, AppColors::grey500, b, StyledText::Option::wrap));
        b->setMinimumHeight(sub.isEmpty() ? 44 : 60);
        b->setCursor(Qt::PointingHandCursor);
        Q_UNUSED(sheet);
    };
    fillChoice(mine, QStringLiteral("Usa la mia email"),
               profileEmail.isEmpty() ? QStringLiteral("(nessuna email sul profilo)") : profileEmail);
    fillChoice(other, QStringLiteral("Usa un'altra email"), QString());
    // Shared through a pointer because every lambda below holds its own copy of its captures. A
    // plain bool would leave each handler with a separate flag.
    auto chosenOther = std::make_shared<bool>(false);
    // Redraws both choices from the flag: borders, the "selected" properties and the visibility of
    // the field. Handlers change the flag first and then call this, so the sheet can't show one
    // choice and use the other.
    auto paint = [mine, other, field, chosenOther] {
        const QString on = QStringLiteral("QPushButton { background: %1; border: 1.5px solid %2; border-radius: 12px; }")
                               .arg(lumoraRgba(AppColors::white(0.04)), SettingsPalette::stripe.name());
        const QString offStyle = QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                     .arg(lumoraRgba(AppColors::white(0.04)), lumoraRgba(AppColors::white(0.08)));
        mine->setStyleSheet(*chosenOther ? offStyle : on);
        other->setStyleSheet(*chosenOther ? on : offStyle);
        mine->setProperty("selected", !*chosenOther);
        other->setProperty("selected", *chosenOther);
        field->setVisible(*chosenOther);
        if (*chosenOther)
            field->setFocus();
    };
    col->addWidget(mine);
    col->addWidget(other);
    col->addWidget(field);
    // The first call sets the starting look, with the profile email chosen and the field hidden.
    paint();
    connect(mine, &QPushButton::clicked, sheet, [sheet, chosenOther, paint] {
        // The first button works in two steps: if the other choice is active, a click only
        // switches back; if this one is already active, the click confirms it and closes the
        // sheet.
        if (*chosenOther) {
            *chosenOther = false;
            paint();
        } else if (AppSheet* s = AppSheet::of(sheet)) {
            // Closes with a text value, not without one, so the click isn't mistaken for a cancel.
            s->close(QString(QLatin1String("")));
        }
    });
    connect(other, &QPushButton::clicked, sheet, [chosenOther, paint] {
        *chosenOther = true;
        paint();
    });
    auto* actions = new QHBoxLayout;
    auto* cancel = settingsui::actionBtn(QStringLiteral("Annulla"), [sheet] {
        // Closing without a value ends like a dismissal, and the onboarding stops.
        if (AppSheet* s = AppSheet::of(sheet))
            s->close();
    }, sheet);
    QPointer<OwnerSettingsScreen> self = this;
    auto* go = lumoraWideBtn(QStringLiteral("Continua"), AppColors::onPrimary, SettingsPalette::stripe,
                             SettingsPalette::stripe, sheet);
    connect(go, &QPushButton::clicked, sheet, [self, sheet, field, chosenOther] {
        AppSheet* s = AppSheet::of(sheet);
        if (!s)
            return;
        if (!*chosenOther) {
            s->close(QString(QLatin1String("")));
            return;
        }
        const QString typed = field->text().trimmed();
        // A rejected address leaves the sheet open with its text, so the user can correct it. The
        // message is shown through the screen, which may be gone, hence the test of self.
        if (ownerpayments::isValidStripeEmail(typed))
            s->close(typed);
        else if (self)
            self->snack(QStringLiteral("Email non valida"));
    });
    actions->addWidget(cancel, 1);
    actions->addWidget(go, 1);
    col->addLayout(actions);
    SheetOptions options;
    options.isScrollControlled = true;
    const QVariant result = co_await showAppBottomSheet(this, sheet, AppColors::surface, options);
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

// Asks for confirmation, disconnects the account and reloads the settings. It serves both
// "Disconnetti Stripe" on the connected card and "Ricomincia da zero" on the pending one.
QCoro::Task<> OwnerSettingsScreen::confirmDisconnectStripe()
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("stripeDisconnectSheet"));
    QVBoxLayout* col = lumoraSheetTop(sheet, QStringLiteral("Disconnettere Stripe?"),
                                      QStringLiteral("Scollegheremo l'account Stripe dalla piattaforma. Potrai "
                                                     "riconnetterti o crearne uno nuovo subito dopo. Eventuali "
                                                     "pagamenti in sospeso restano gestibili dalla tua Dashboard Stripe."));
    auto* actions = new QHBoxLayout;
    actions->addWidget(settingsui::actionBtn(QStringLiteral("Annulla"), [sheet] {
        if (AppSheet* s = AppSheet::of(sheet))
            s->close();
    }, sheet), 1);
    auto* yes = lumoraWideBtn(QStringLiteral("Disconnetti"), AppColors::onPrimary, AppColors::error, AppColors::error, sheet);
    connect(yes, &QPushButton::clicked, sheet, [sheet] {
        if (AppSheet* s = AppSheet::of(sheet))
            s->close(true);
    });
    actions->addWidget(yes, 1);
    col->addLayout(actions);
    QPointer<OwnerSettingsScreen> self = this;
    const QVariant result = co_await showAppBottomSheet(this, sheet, SettingsPalette::disconnectSheet);
    // Only the red button closes with true. "Annulla" and a dismissed sheet give another result,
    // so anything but an explicit yes leaves the account connected.
    if (!self || result != QVariant(true))
        co_return;
    // Set and drawn before the request, so the screen shows itself as loading while the server
    // works.
    m_loading = true;
    render();
    std::shared_ptr<OwnerService> owner = m_container.read(ownerServiceProvider);
    try {
        const QJsonObject answer = co_await owner->disconnectStripe();
        if (!self)
            co_return;
        // Only a JSON true counts as a closed account. If the field is missing, or holds the text
        // "true", the message says that the account is still visible in Stripe.
        snack(answer.value(QLatin1String("stripe_account_deleted")) == QJsonValue(true)
                  ? QStringLiteral("Stripe disconnesso e account chiuso.")
                  : QStringLiteral("Stripe disconnesso. Account ancora visibile nella tua Dashboard Stripe."));
        // Fetches the state again instead of clearing the Stripe fields by hand. m_loading is
        // still true at this point; only the failure path below resets it here.
        loadAll(true);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        // Nothing is reloaded after a failure, so the flag is cleared here and the card returns
        // with the state it had before.
        m_loading = false;
        render();
        QString text = userMessage(e, "[Settings]");
        // Cuts the first "Exception: " out of the message, wherever it stands; 11 is the length of
        // that text with its space. "Exception: timeout" becomes "timeout", and a message without
        // it is shown unchanged.
        const qsizetype at = text.indexOf(QLatin1String("Exception: "));
        if (at >= 0)
            text.remove(at, 11);
        snack(QStringLiteral("Impossibile disconnettere: ") + text);
    }
}
