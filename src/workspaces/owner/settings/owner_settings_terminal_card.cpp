// The card terminal card of the owner settings: status, location, reader registration.
#include "workspaces/owner/settings/owner_settings_screen.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/theme/settings_palette.h"
#include "core/theme/theme.h"
#include "core/utils/display_labels.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/settings/owner_settings_rt_section.h"
#include "workspaces/owner/settings/owner_settings_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Passed as a plain int to runTerminalAction, which picks the service call by it and decides
// whether a failure is followed by a reload.
enum TerminalAction { kTerminalLocation = 0, kTerminalByCode, kTerminalSimulated, kTerminalImport };

// An input of the card that writes what is typed into the screen's field, so a rebuild or a
// tab switch keeps it.
// store belongs to owner: the connection ends with it.
QLineEdit* terminalInput(QObject* owner, const QString& name, QString* store, const QString& hint, QWidget* parent)
{
    QLineEdit* e = settingsui::input(*store, hint, false, parent);
    e->setObjectName(name);
    // store points into the screen, which must be the owner given here: as the connection's
    // context object it ends the connection when destroyed, before the pointer could be used
    // again.
    QObject::connect(e, &QLineEdit::textChanged, owner, [store](const QString& t) { *store = t; });
    return e;
}

// busy greys the button out for the time of a request; the card has to be rebuilt for the button
// to become usable again, since nothing here watches the flag.
QPushButton* terminalWideBtn(const QString& text, bool busy, std::function<void()> action, QWidget* parent,
                             bool outlined = false)
{
    QPushButton* b = outlined ? settingsui::outlinedBtn(text, action, parent) : settingsui::filledBtn(text, action, parent);
    b->setEnabled(!busy);
    return b;
}

// A plain button drawn as one half of a switch. It keeps no state: selected is fixed when it is
// built, and a change shows through a rebuild of the card.
QPushButton* terminalTab(const QString& label, bool selected, std::function<void()> tap, QWidget* parent)
{
    auto* b = new QPushButton(label, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setProperty("selected", selected);
    // HexArgb writes the alpha channel too; plain name() would drop it and turn the 10% white into
    // solid white.
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 8px; color: %2;"
                                    " padding: 8px; font-weight: 600; }")
                         .arg((selected ? AppColors::white(0.10) : QColor(Qt::transparent)).name(QColor::HexArgb),
                              (selected ? AppColors::onPrimary : AppColors::white(0.40)).name(QColor::HexArgb)));
    // tap is copied into the connection and called unchecked, so it must hold a function.
    QObject::connect(b, &QPushButton::clicked, b, [tap] { tap(); });
    return b;
}

} // namespace

// The kind is stored before the refresh because buildPosCard reads it from m_pay when it lays out
// the tabs.
void OwnerSettingsScreen::setReaderRegistrationKind(const QString& kind)
{
    m_pay.readerRegistrationKind = kind;
    refreshActiveSheet();
}

// Builds a new card from m_state and m_pay. The terminal status picks the badge and one of four
// bodies; a status without a body, such as "checking", shows just the head. The fiscal section is
// appended in every case.
QWidget* OwnerSettingsScreen::buildPosCard()
{
    QVBoxLayout* col = nullptr;
    QFrame* card = settingsui::card(nullptr, &col);
    card->setProperty("cardTitle", QStringLiteral("Terminale POS"));
    // The tab callbacks can outlive this call, so they hold a QPointer, which turns null when the
    // screen is destroyed, rather than a bare this.
    QPointer<OwnerSettingsScreen> self = this;
    const OwnerSettingsState& s = m_state;
    const QString status = s.terminalStatus;

    auto* head = new QHBoxLayout;
    head->addWidget(settingsui::sectionTitle(QStringLiteral("Terminale POS"), card), 1);
    if (s.terminalTestMode)
        head->addWidget(settingsui::badge(QStringLiteral("Sandbox"), AppColors::warning, card));
    const QColor grey = AppColors::grey600;
    // The last case catches "checking" and any status not named above it.
    QLabel* badge = status == QLatin1String("registered") ? settingsui::badge(QStringLiteral("Online"), SettingsPalette::mailOk, card)
                    : status == QLatin1String("no_reader") ? settingsui::badge(QStringLiteral("Non Configurato"), grey, card)
                    : status == QLatin1String("no_location")
                        ? settingsui::badge(QStringLiteral("Richiede Posizione"), grey, card)
                    : status == QLatin1String("needs_connect")
                        ? settingsui::badge(QStringLiteral("Richiede Pagamenti"), grey, card)
                        : settingsui::badge(QStringLiteral("Verifica..."), grey, card);
    badge->setObjectName(QStringLiteral("terminalStatusBadge"));
    head->addWidget(badge);
    col->addLayout(head);


    if (status == QLatin1String("needs_connect")) {
        col->addWidget(StyledText::label(
            QStringLiteral("Configura prima i pagamenti Stripe per abilitare il terminale POS."),
            13, 400, AppColors::grey500, card, StyledText::Option::wrap));
    } else if (status == QLatin1String("no_location")) {
        col->addWidget(StyledText::label(
            QStringLiteral("Inserisci l'indirizzo della palestra per registrare un lettore POS."),
            13, 400, AppColors::grey500, card, StyledText::Option::wrap));
        // The four address inputs write straight into m_pay, where createTerminalLocation picks
        // them up; no value is read back from the widgets.
        col->addWidget(terminalInput(this, QStringLiteral("terminalAddress"), &m_pay.locationAddress, QStringLiteral("Indirizzo"), card));
        auto* pair = new QHBoxLayout;
        // Stretch 2 to 1: the city takes about two thirds of the row and the postal code one
        // third.
        pair->addWidget(terminalInput(this, QStringLiteral("terminalCity"), &m_pay.locationCity, QStringLiteral("Città"), card), 2);
        pair->addWidget(terminalInput(this, QStringLiteral("terminalPostalCode"), &m_pay.locationPostalCode, QStringLiteral("CAP"), card), 1);
        col->addLayout(pair);
        col->addWidget(terminalInput(this, QStringLiteral("terminalProvince"), &m_pay.locationProvince,
                                     QStringLiteral("Provincia (es. MI)"), card));
        // Disabled while creatingLocation is set, the same flag that runTerminalAction raises and
        // clears for this request.
        col->addWidget(terminalWideBtn(QStringLiteral("Crea Posizione Terminale"), m_pay.creatingLocation,
                                       taskAction(&OwnerSettingsScreen::createTerminalLocation), card));
    } else if (status == QLatin1String("no_reader")) {
        auto* panel = new QFrame(card);
        panel->setObjectName(QStringLiteral("readerPanel"));
        panel->setStyleSheet(QStringLiteral("QFrame#readerPanel { background: %1; border-radius: 12px; }")
                                 .arg(AppColors::white(0.03).name(QColor::HexArgb)));
        auto* pcol = new QVBoxLayout(panel);
        pcol->setContentsMargins(12, 12, 12, 12);
        pcol->setSpacing(10);
        // Just "id" selects the import tab; any other value, an empty one included, shows the code
        // tab.
        const bool byCode = m_pay.readerRegistrationKind != QLatin1String("id");
        auto* tabs = new QHBoxLayout;
        // Makes the click handler for a tab. The switch refreshes the sheet, which may replace the
        // very button whose clicked signal is still being delivered, so the zero timer puts it off
        // until control is back in the event loop. With the screen as the timer's context, a
        // screen destroyed in between cancels the call.
        auto tabTo = [self](const QString& kind) {
            return [self, kind] {
                if (self)
                    QTimer::singleShot(0, self, [self, kind] {
                        if (self)
                            self->setReaderRegistrationKind(kind);
                    });
            };
        };
        tabs->addWidget(terminalTab(QStringLiteral("Codice Lettore"), byCode, tabTo(QStringLiteral("code")), panel), 1);
        tabs->addWidget(terminalTab(QStringLiteral("ID Esistente"), !byCode, tabTo(QStringLiteral("id")), panel), 1);
        pcol->addLayout(tabs);
        // Registering and importing have separate flags, so each alone would not hold back the
        // other. Joining them disables the buttons of both tabs while either request runs.
        const bool busy = m_pay.registeringReader || m_pay.importingReader;
        if (byCode) {
            pcol->addWidget(StyledText::label(
                QStringLiteral("Codice mostrato sullo schermo del lettore alla prima accensione."),
                12, 400, AppColors::grey500, panel, StyledText::Option::wrap));
            pcol->addWidget(terminalInput(this, QStringLiteral("terminalPairingCode"), &m_pay.pairingCode,
                                          QStringLiteral("es. blue-fox-red"), panel));
            pcol->addWidget(terminalInput(this, QStringLiteral("terminalReaderLabel"), &m_pay.readerLabel,
                                          QStringLiteral("Etichetta (es. Reception)"), panel));
            pcol->addWidget(terminalWideBtn(QStringLiteral("Registra Lettore"), busy, taskAction(&OwnerSettingsScreen::registerReaderByCode), panel));
            // Offered in test mode only. It shares the registeringReader flag with the button
            // above, so the two cannot run side by side.
            if (s.terminalTestMode)
                pcol->addWidget(terminalWideBtn(QStringLiteral("Usa Lettore Simulato (Sandbox)"), busy,
                                                taskAction(&OwnerSettingsScreen::registerSimulatedReader), panel, true));
        } else {
            pcol->addWidget(StyledText::label(
                QStringLiteral("Incolla l'ID dalla dashboard Stripe → Terminal → Readers."), 12,
                400, AppColors::grey500, panel, StyledText::Option::wrap));
            pcol->addWidget(terminalInput(this, QStringLiteral("terminalReaderId"), &m_pay.readerId,
                                          QStringLiteral("tmr_Fxxxxxxxxxxxxxxxxx"), panel));
            // Sends the id typed above through importExistingReader, which raises importingReader
            // instead of registeringReader.
            pcol->addWidget(terminalWideBtn(QStringLiteral("Collega Lettore Esistente"), busy, taskAction(&OwnerSettingsScreen::importExistingReader), panel));
        }
        col->addWidget(panel);
    } else if (status == QLatin1String("registered")) {
        // deriveTerminal sets the label and status together with "registered"; the fallbacks here
        // cover a state in which they are unset.
        auto* row = new QHBoxLayout;
        auto* dot = new QLabel(card);
        dot->setFixedSize(36, 36);
        dot->setAlignment(Qt::AlignCenter);
        // The pixmap is drawn for the widget's pixel ratio, so the 18 px icon stays sharp on a
        // high-density display.
        dot->setPixmap(IconsaxIcon::pixmap(QStringLiteral("node-communication"), 18, SettingsPalette::mailOk, devicePixelRatioF()));
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 18px;")
                               .arg(AppColors::withOpacity(SettingsPalette::mailOk, 0.15).name(QColor::HexArgb)));
        row->addWidget(dot);
        auto* texts = new QVBoxLayout;
        auto* label = new QLabel(s.terminalReaderLabel.value_or(QStringLiteral("Lettore")), card);
        label->setObjectName(QStringLiteral("terminalReaderName"));
        label->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(SettingsPalette::mailOk.name()));
        texts->addWidget(label);
        texts->addWidget(StyledText::label(
            labels::status(s.terminalReaderStatus.value_or(QStringLiteral("online"))), 11, 400,
            AppColors::grey500, card, StyledText::Option::wrap));
        row->addLayout(texts, 1);
        col->addLayout(row);
        col->addWidget(
            StyledText::label(QStringLiteral("Il terminale POS è pronto per accettare pagamenti."),
                              13, 400, AppColors::grey500, card, StyledText::Option::wrap));
    }

    // From here on the card no longer depends on the terminal status.
    auto* line = new QFrame(card);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::white(0.08).name(QColor::HexArgb)));
    col->addWidget(line);
    col->addWidget(settingsui::sectionTitle(QStringLiteral("Cassa fiscale (RT)"), card));
    col->addWidget(
        StyledText::label(QStringLiteral("Collega un Registratore Telematico per emettere "
                                         "automaticamente lo scontrino fiscale dopo ogni "
                                         "pagamento POS. Le palestre in regime ASD/SSD sono esenti "
                                         "e possono lasciare \"Nessuno\". Durante "
                                         "lo sviluppo, scegli \"Mock\" per generare numeri di "
                                         "scontrino fittizi e verificare il flusso "
                                         "end-to-end senza hardware."),
                          12, 400, AppColors::grey500, card, StyledText::Option::wrap));
    // One section for the sheet's life: it keeps what was typed across the card's rebuilds.
    if (!m_rtSection)
        m_rtSection = new OwnerRtFiscalSection(m_container);
    // Moves the section out of the card it was in before. A Qt parent deletes its children, so the
    // move has to happen before the old card is deleted, or the section and the typed values go
    // with it.
    m_rtSection->setParent(card);
    // QWidget::setParent hides the widget, even one that was visible, so without this call the
    // section would be missing after a rebuild.
    m_rtSection->show();
    col->addWidget(m_rtSection);
    return card;
}

// Nests the typed fields under "address". The province goes out as "state" and the country is
// fixed to "IT", as the card has no input for it.
QCoro::Task<> OwnerSettingsScreen::createTerminalLocation()
{
    OJson address = OJson::object();
    address.set(QStringLiteral("line1"), m_pay.locationAddress);
    address.set(QStringLiteral("city"), m_pay.locationCity);
    address.set(QStringLiteral("postal_code"), m_pay.locationPostalCode);
    address.set(QStringLiteral("country"), QStringLiteral("IT"));
    address.set(QStringLiteral("state"), m_pay.locationProvince);
    OJson body = OJson::object();
    body.set(QStringLiteral("address"), address);
    co_await runTerminalAction(&SettingsPaymentsFlags::creatingLocation, body, kTerminalLocation);
}

// Shares the service call with registerSimulatedReader; what tells the two apart is the body, here
// a pairing code and a label.
QCoro::Task<> OwnerSettingsScreen::registerReaderByCode()
{
    OJson body = OJson::object();
    body.set(QStringLiteral("registration_code"), m_pay.pairingCode);
    body.set(QStringLiteral("label"), m_pay.readerLabel);
    co_await runTerminalAction(&SettingsPaymentsFlags::registeringReader, body, kTerminalByCode);
}

// Carries neither code nor label, so what is typed in the code tab plays no part in it.
QCoro::Task<> OwnerSettingsScreen::registerSimulatedReader()
{
    OJson body = OJson::object();
    body.set(QStringLiteral("simulated"), true);
    co_await runTerminalAction(&SettingsPaymentsFlags::registeringReader, body, kTerminalSimulated);
}

// Links a reader by its id and goes to importTerminalReader, not to the registration call.
QCoro::Task<> OwnerSettingsScreen::importExistingReader()
{
    OJson body = OJson::object();
    body.set(QStringLiteral("reader_id"), m_pay.readerId);
    co_await runTerminalAction(&SettingsPaymentsFlags::importingReader, body, kTerminalImport);
}

// The common path of the four card actions: raise the flag, send, clear the flag, refresh, report,
// reload. flag names the member of m_pay to use, so each action disables its own buttons. body is
// taken by value and thus lives in the coroutine frame while the request is pending.
QCoro::Task<> OwnerSettingsScreen::runTerminalAction(bool SettingsPaymentsFlags::*flag, OJson body, int which)
{
    // One request at a time per button: no second location or registration.
    if (!startBusy(flag))
        co_return;
    // The screen can be destroyed while the request is pending. After the co_await no member may
    // be touched until self has been tested.
    QPointer<OwnerSettingsScreen> self = this;
    // The local shared_ptr keeps the service alive across the suspension, even if the container
    // lets go of it.
    std::shared_ptr<OwnerService> owner = m_container.read(ownerServiceProvider);
    // Carried out of the catch block because the screen has to be tested first, and because C++
    // allows no co_await inside a handler.
    std::optional<QString> failure;
    try {
        if (which == kTerminalLocation)
            co_await owner->createTerminalLocation(body);
        else if (which == kTerminalImport)
            co_await owner->importTerminalReader(body);
        else
            co_await owner->registerTerminalReader(body);
    } catch (const std::exception& e) {
        failure = backendError(e);
    }
    if (!self)
        co_return;
    // Cleared before the refresh: the card reads the flag when it is built, so the other order
    // would leave its buttons disabled.
    m_pay.*flag = false;
    refreshActiveSheet();
    if (failure)
        snack(QStringLiteral("Errore: ") + *failure);
    // A success reloads the status to show the new location or reader. A failed registration by
    // code reloads as well, after its message; the other three actions stop at the message.
    if (!failure || which == kTerminalByCode)
        co_await loadTerminalStatus();
}

// Reads the test mode and the readers again without reloading the whole bundle. The account status
// is not fetched: deriveTerminal uses the stripeStatus already in m_state.
QCoro::Task<> OwnerSettingsScreen::loadTerminalStatus()
{
    QPointer<OwnerSettingsScreen> self = this;
    std::shared_ptr<OwnerService> owner = m_container.read(ownerServiceProvider);
    std::optional<QString> failure;
    QJsonObject testMode;
    QJsonObject readersAnswer;
    // The requests run one after the other, and a failure of either discards both answers, so test
    // mode and readers are never updated separately.
    try {
        testMode = co_await owner->getTerminalTestMode();
        readersAnswer = co_await owner->getTerminalStatus();
    } catch (const std::exception& e) {
        failure = userMessage(e, "[Settings]");
    }
    if (!self)
        co_return;
    if (!failure) {
        // Changes go into a copy that replaces m_state once deriveTerminal has returned; if it
        // throws, the test mode already set here is dropped too.
        OwnerSettingsState next = m_state;
        next.terminalTestMode = testMode.value(QLatin1String("is_test_mode")) == QJsonValue(true)
                                || testMode.value(QLatin1String("test_mode")) == QJsonValue(true);
        QList<QJsonObject> readers;
        bool shaped = true;
        // toObject turns an element that is not a map into an empty map, so shaped has to remember
        // it. For [{}, 3] it ends false and the answer is refused, whereas tryList would read such
        // a list as empty.
        for (const QJsonValue& r : readersAnswer.value(QLatin1String("readers")).toArray()) {
            shaped = shaped && r.isObject();
            readers.append(r.toObject());
        }
        const QJsonValue has = readersAnswer.value(QLatin1String("has_location"));
        // The throw just below and the type error from deriveTerminal both derive from
        // std::exception, so one handler turns either into the same message.
        try {
            // A missing or null flag is accepted and counts as having a location; a text or a
            // number is refused.
            if (!shaped || !(has.isUndefined() || has.isNull() || has.isBool()))
                throw std::runtime_error("unexpected readers answer");
            ownersettings::deriveTerminal(next, has.isBool() ? has.toBool() : true, readers);
            m_state = next;
        } catch (const std::exception&) {
            failure = QStringLiteral("Risposta del terminale non valida.");
        }
    }
    // A failed reload keeps what is shown (status, "Sandbox") and says why.
    if (failure)
        snack(QStringLiteral("Errore: ") + *failure);
    // Reached after a failure too, with m_state unchanged in that case.
    render();
    refreshActiveSheet();
}

// Gives null as long as no card has created the section. The caller does not own it: the card it
// sits in is its parent.
OwnerRtFiscalSection* OwnerSettingsScreen::rtSection() const
{
    return m_rtSection;
}
