// "Impostazioni Lumora": the four maintenance runs on the payment provider's account.
#include "workspaces/owner/settings/owner_settings_screen.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/theme/settings_palette.h"
#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/settings/owner_settings_payments.h"
#include "workspaces/owner/settings/owner_settings_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Picks the service call, the summary parser and the error wording inside runPaymentsMaintenance.
// The switch there treats kRunRefunds as its default, so a value added here without its own case
// would start the refund backfill.
enum LumoraRun { kRunBranding = 0, kRunTaxRates, kRunCustomerEmails, kRunRefunds };

// One row describes one section. The two member pointers tie its button to a busy flag and a
// starter, which lets buildLumoraSettingsBody handle every section in a single loop.
struct LumoraSection {
    const char* heading;
    const char* text;
    const char* button;
    const char* icon;
    const char* running;
    // Has to be the same flag that the row's run function passes to runPaymentsMaintenance; with
    // another one the button would stay enabled and keep its idle label during the run.
    bool SettingsPaymentsFlags::*flag;
    QCoro::Task<> (OwnerSettingsScreen::*run)();
};

// Row order is the order on screen and also gives the buttons their numbered object names. The
// Italian texts hold accented letters and dashes, so they are read with fromUtf8, while the icon
// keys are plain ASCII.
const LumoraSection kLumoraSections[] = {
    {"Dati ricevute Stripe",
     "Sincronizza logo, nome della palestra ed email/telefono di supporto sul tuo conto Stripe "
     "Connect. Senza questi "
     "dati le ricevute mostrano il nome della piattaforma (\"Corvanta\") invece del tuo. Il sync "
     "parte già in "
     "automatico quando aggiorni il logo o il profilo; usa questo pulsante per i conti onboardati "
     "prima che la "
     "funzione esistesse, o come retry dopo un errore.",
     "Sincronizza ricevute Stripe", "document", "Sincronizzazione...",
     &SettingsPaymentsFlags::syncingBranding, &OwnerSettingsScreen::runStripeBrandingSync},
    {"IVA sulle ricevute Stripe",
     "Le ricevute Stripe nuove riprenderanno automaticamente l'aliquota IVA del piano. Per gli "
     "abbonamenti attivi "
     "creati prima di questa funzione, lancia il backfill una volta — applica le TaxRate "
     "corrispondenti a ciascun "
     "abbonamento esistente.",
     "Applica IVA agli abbonamenti attivi", "node-communication", "Applicazione in corso...",
     &SettingsPaymentsFlags::backfillingTaxRates, &OwnerSettingsScreen::runTaxRateBackfill},
    {"Ricevute via email ai clienti",
     "Da ora Stripe invia automaticamente la ricevuta via email dopo ogni pagamento. Per i clienti "
     "che hanno "
     "sottoscritto un abbonamento prima di questa funzione, Stripe non ha l'email registrata — "
     "lancia il backfill "
     "una volta per registrarla retroattivamente.",
     "Abilita invio email ricevute", "send", "Applicazione in corso...",
     &SettingsPaymentsFlags::backfillingCustomerEmails,
     &OwnerSettingsScreen::runCustomerEmailBackfill},
    {"Storni Stripe mancanti",
     "Se in passato un rimborso è stato emesso da Stripe ma non compare come storno in Pagamenti "
     "(può succedere "
     "quando il webhook è stato perso), lancia il backfill: scansiona gli ultimi 180 giorni di "
     "pagamenti Stripe e "
     "inserisce le righe di storno mancanti.",
     "Recupera storni mancanti", "arrow-back", "Scansione in corso...",
     &SettingsPaymentsFlags::backfillingRefunds, &OwnerSettingsScreen::runRefundBackfill},
};

} // namespace

// Hands over a builder instead of a finished widget, because the body reads the busy flags only
// while it is being built.
void OwnerSettingsScreen::openLumoraSettingsSheet()
{
    QPointer<OwnerSettingsScreen> self = this;
    openInSheet(QStringLiteral("Impostazioni Lumora"), [self] { return self->buildLumoraSettingsBody(); });
}

// Builds a new body from the current flags on every call and returns it without a parent, so the
// receiver has to take ownership. Nothing in it updates in place: a changed flag shows only in a
// newly built body.
QWidget* OwnerSettingsScreen::buildLumoraSettingsBody()
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("lumoraSettingsBody"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    for (int i = 0; i < int(std::size(kLumoraSections)); ++i) {
        const LumoraSection& sec = kLumoraSections[i];
        // The divider goes above every section but the first, so four sections get three lines.
        if (i > 0) {
            auto* line = new QFrame(body);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::white(0.08).name(QColor::HexArgb)));
            col->addWidget(line);
        }
        col->addWidget(settingsui::sectionTitle(QString::fromUtf8(sec.heading), body));
        col->addWidget(StyledText::label(QString::fromUtf8(sec.text), 12, 400, AppColors::grey500,
                                         body, StyledText::Option::wrap));
        // Reads the row's flag through its member pointer; for the tax rate row this is
        // m_pay.backfillingTaxRates.
        const bool running = m_pay.*(sec.flag);
        QPushButton* b = settingsui::outlinedBtn(running ? QString::fromUtf8(sec.running) : QString::fromUtf8(sec.button),
                                                 taskAction(sec.run), body);
        // Yields lumoraRun0 to lumoraRun3 in table order, so moving a row changes which button a
        // name refers to.
        b->setObjectName(QStringLiteral("lumoraRun%1").arg(i));
        // Blocks a second click in the interface; startBusy refuses a repeated start as well.
        b->setEnabled(!running);
        if (running) {
            settingsui::buttonSpinner(b, 14, false);
        } else {
            b->setIcon(QIcon(IconsaxIcon::pixmap(QString::fromLatin1(sec.icon), 16, AppColors::onPrimary, devicePixelRatioF())));
        }
        col->addWidget(b);
    }
    return body;
}

// Not a coroutine itself: it returns the task of the shared routine. The starters take no
// arguments so that their addresses fit LumoraSection::run.
QCoro::Task<> OwnerSettingsScreen::runStripeBrandingSync()
{
    return runPaymentsMaintenance(&SettingsPaymentsFlags::syncingBranding, kRunBranding);
}

// On failure this run shares the plain "Errore: " wording with the customer email run.
QCoro::Task<> OwnerSettingsScreen::runTaxRateBackfill()
{
    return runPaymentsMaintenance(&SettingsPaymentsFlags::backfillingTaxRates, kRunTaxRates);
}

QCoro::Task<> OwnerSettingsScreen::runCustomerEmailBackfill()
{
    return runPaymentsMaintenance(&SettingsPaymentsFlags::backfillingCustomerEmails, kRunCustomerEmails);
}

// Reaches its service call and its summary through the fallback branches of
// runPaymentsMaintenance.
QCoro::Task<> OwnerSettingsScreen::runRefundBackfill()
{
    return runPaymentsMaintenance(&SettingsPaymentsFlags::backfillingRefunds, kRunRefunds);
}

// Tests and sets the flag with no suspension in between, so two starts of the same run cannot both
// get true. A caller that gets true must clear the flag later. Flags are independent: a running
// tax rate backfill does not hold back a refund scan.
bool OwnerSettingsScreen::startBusy(bool SettingsPaymentsFlags::*flag)
{
    if (m_pay.*flag)
        return false;
    m_pay.*flag = true;
    // Comes after the flag is set, so a body built from here on shows the running label.
    refreshActiveSheet();
    return true;
}

// Claims the flag, awaits the service call chosen by which, turns the answer or the exception into
// one message, then shows it and releases the flag. Success and a caught failure share the same
// ending, so the run can be started again after either.
QCoro::Task<> OwnerSettingsScreen::runPaymentsMaintenance(bool SettingsPaymentsFlags::*flag, int which)
{
    if (!startBusy(flag))
        co_return;
    // The coroutine does not keep the screen alive, and the user may close it while the request is
    // pending.
    QPointer<OwnerSettingsScreen> self = this;
    // The local shared_ptr keeps the service alive across the suspension, even if the screen goes
    // away meanwhile.
    std::shared_ptr<OwnerService> owner = m_container.read(ownerServiceProvider);
    std::optional<ownerpayments::RunSummary> summary;
    std::optional<ownerpayments::RunSummary> failure;
    try {
        QJsonObject answer;
        switch (which) {
        case kRunBranding: answer = co_await owner->syncStripeBranding(); break;
        case kRunTaxRates: answer = co_await owner->backfillStripeTaxRates(); break;
        case kRunCustomerEmails: answer = co_await owner->backfillStripeCustomerEmails(); break;
        default: answer = co_await owner->backfillStripeRefunds(); break;
        }
        // Parsed inside the try block, so a std::exception thrown while reading the answer is
        // reported like a failed request.
        summary = which == kRunBranding     ? ownerpayments::brandingSummary(answer)
                  : which == kRunTaxRates   ? ownerpayments::taxRateSummary(answer)
                  : which == kRunCustomerEmails ? ownerpayments::customerEmailSummary(answer)
                                                : ownerpayments::refundSummary(answer);
    } catch (const std::exception& e) {
        // Branding and refunds have their own prefix and the failure colour; the other two runs
        // use the backendError text and leave the background unset.
        if (which == kRunBranding)
            failure = {QStringLiteral("Errore sincronizzazione: ") + userMessage(e, "[Settings]"),
                       SettingsPalette::messageFailure};
        else if (which == kRunRefunds)
            failure = {QStringLiteral("Errore backfill rimborsi: ") + userMessage(e, "[Settings]"),
                       SettingsPalette::messageFailure};
        else
            failure = {QStringLiteral("Errore: ") + backendError(e), std::nullopt};
    }
    // Must come before any use of members. If the screen is gone, its flags went with it and there
    // is nothing to reset.
    if (!self)
        co_return;
    // Exactly one of the two is set here: summary is assigned as the last step of the try block,
    // failure only in the catch block.
    const ownerpayments::RunSummary shown = summary ? *summary : *failure;
    colouredSnack(shown.text, shown.background);
    // Cleared before the refresh, otherwise the rebuilt button would still appear as running.
    m_pay.*flag = false;
    refreshActiveSheet();
}
