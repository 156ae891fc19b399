/*
 * Shows and edits the fiscal printer configuration of the owner's settings, scans the network for
 * printers and sends queued receipts to the tax agency. The member fields hold the state, and
 * refresh() draws the widgets from them; handlers and coroutines change fields first and then call
 * refresh(). The constructor builds the widgets once and starts load(), which fills the fields
 * from the backend. save(), pushAde() and scanForPrinter() each have a busy flag that stops a
 * second run and is shown on their button. Because the section can be destroyed while a coroutine
 * waits, each one holds a QPointer to it and checks that before touching members again.
 */
#include "workspaces/owner/settings/owner_settings_rt_section.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/theme/settings_palette.h"
#include "core/theme/theme.h"
#include "core/utils/display_labels.h"
#include "core/utils/ordered_json.h"
#include "kit/app_overlay.h"
#include "kit/progress_ring.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/settings/owner_settings_state.h"
#include "workspaces/owner/settings/owner_settings_widgets.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

// The scanner is obtained through the container instead of being created in the section.
// scanForPrinter() holds the shared pointer in its own frame, so the scanner outlives the wait
// even if the section goes.
const Provider<RtPrinterDiscovery> ownerRtDiscoveryProvider{
    QStringLiteral("ownerRtDiscoveryProvider"),
    [](ProviderContainer&) { return std::make_shared<RtPrinterDiscovery>(); }};

namespace {

// What the backend sends in place of a stored printer address. load() recognises it and save()
// sends the same text back, so both must use this one constant.
const QString kRtMasked = QStringLiteral("***");

// The name is both object name and style selector. QLabel is a QFrame too, so a rule without
// "#name" would draw the border around the labels inside as well. HexArgb keeps the alpha of the
// tint, which the plain colour name would drop.
QFrame* rtBox(const QString& name, const QColor& tint, QWidget* parent)
{
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                         .arg(name, AppColors::withOpacity(tint, 0.10).name(QColor::HexArgb),
                              AppColors::withOpacity(tint, 0.35).name(QColor::HexArgb)));
    return f;
}

// The explicit "border: none" and transparent background keep the text free of frame styles
// inherited from the box around it.
QLabel* rtBoxText(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; border: none; background: transparent;").arg(colour.name()));
    return l;
}

// Cuts towards zero, so 3.9 gives 3. A missing key, a string or a non-finite number gives 0.
int rtCount(const QJsonObject& counts, const char* key)
{
    const QJsonValue v = counts.value(QLatin1String(key));
    return v.isDouble() && std::isfinite(v.toDouble()) ? int(std::trunc(v.toDouble())) : 0;
}

// Empties a layout so that it can be filled again. takeAt hands the item over to the caller, hence
// the delete at the end; for a nested layout the item is the layout itself, so its contents are
// cleared first.
void rtClear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deletion waits for the event loop, because a rebuild can start from a click on a
            // button inside the very row being removed. Hiding at once keeps the old row from
            // staying on screen next to the new ones.
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            rtClear(inner);
        }
        delete item;
    }
}

// The rows just built show now, not at the layout's next pass (the old ones were hidden).
void rtShowNew(QWidget* box)
{
    // An explicit hide() or show() sets this attribute. Old rows waiting for deletion carry it
    // from rtClear and stay hidden; freshly built rows lack it and are shown. Direct children are
    // enough, since showing a row brings up the children in it.
    for (QWidget* w : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            w->show();
}

} // namespace

// The keys are the menu's item data and are what save() sends as printer_model, so changing one
// changes the stored value. The first entry should stay "epson_fp90": refresh() falls back to row
// 0 and load() to that key.
QList<OwnerRtFiscalSection::PrinterModel> OwnerRtFiscalSection::offeredModels()
{
    return {{"epson_fp90", "Epson FP-90III / FP-81 (ePOS-Print)"},
            {"custom_q3x", "Custom Q3X / Q3X-W"},
            {"rch_printf", "RCH PRINT!F"}};
}

// "generic" has a label although it is not offered: a stored value can be recognised but not
// picked from the menu. An unknown key gives an empty string, which load() uses as its test for
// one.
QString OwnerRtFiscalSection::modelLabel(const QString& key)
{
    for (const PrinterModel& m : offeredModels())
        if (key == QLatin1String(m.key))
            return QString::fromUtf8(m.label);
    return key == QLatin1String("generic") ? QStringLiteral("Altro / generico") : QString();
}

bool OwnerRtFiscalSection::isAcceptedPrinterAddress(const QString& text)
{
    QHostAddress a;
    if (!a.setAddress(text.trimmed()) || a.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    // Four dotted parts only ("10.1" would also parse).
    if (text.trimmed().split(QLatin1Char('.')).size() != 4)
        return false;
    return a.isLoopback() || a.isInSubnet(QHostAddress(QStringLiteral("10.0.0.0")), 8)
           || a.isInSubnet(QHostAddress(QStringLiteral("172.16.0.0")), 12)
           || a.isInSubnet(QHostAddress(QStringLiteral("192.168.0.0")), 16);
}

// Builds each widget that refresh() reads before calling it, since refresh() uses the pointers
// without checks. A new widget used there must therefore be created above that call.
OwnerRtFiscalSection::OwnerRtFiscalSection(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("rtFiscalSection"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(10);
    m_spinner = new ProgressRing(20, 2, SettingsPalette::stripe, this);
    root->addWidget(m_spinner, 0, Qt::AlignLeft);

    m_errorBox = rtBox(QStringLiteral("rtErrorBox"), AppColors::error, this);
    auto* erow = new QHBoxLayout(m_errorBox);
    m_errorText = rtBoxText(QString(), AppColors::onPrimary, m_errorBox);
    erow->addWidget(m_errorText, 1);
    // Captured by the handlers instead of the raw pointer: it turns null when the section is
    // destroyed, and the handlers then do nothing.
    QPointer<OwnerRtFiscalSection> self = this;
    erow->addWidget(settingsui::actionBtn(QStringLiteral("Riprova"), [self] {
        if (self)
            fireAndForget(self->load(), "[RT]");
    }, m_errorBox));
    root->addWidget(m_errorBox);

    m_body = new QWidget(this);
    auto* col = new QVBoxLayout(m_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(settingsui::fieldLabel(QStringLiteral("Provider RT"), m_body));
    m_providerMenu = new QComboBox(m_body);
    m_providerMenu->setObjectName(QStringLiteral("rtProviderMenu"));
    col->addWidget(m_providerMenu);
    // activated comes from a user's choice and not from setCurrentIndex, so refilling the menu in
    // refresh() does not lead back here.
    connect(m_providerMenu, &QComboBox::activated, this, [self](int index) {
        // The menu is filled again by the refresh: not from inside its own signal.
        QTimer::singleShot(0, self, [self, index] {
            // The index is checked when the delayed call runs, because a load may have replaced
            // m_providers since the click.
            if (self && index >= 0 && index < self->m_providers.size())
                self->chooseProvider(self->m_providers.at(index).key);
        });
    });
    col->addWidget(settingsui::fieldLabel(QStringLiteral("Matricola RT (AdE)"), m_body));
    m_serial = settingsui::input(QString(), QString(), false, m_body);
    m_serial->setObjectName(QStringLiteral("rtSerial"));
    col->addWidget(m_serial);

    m_local = new QWidget(m_body);
    auto* lcol = new QVBoxLayout(m_local);
    lcol->setContentsMargins(0, 4, 0, 0);
    lcol->setSpacing(8);
    QFrame* info = rtBox(QStringLiteral("rtLocalInfo"), AppColors::info, m_local);
    auto* irow = new QHBoxLayout(info);
    irow->addWidget(rtBoxText(QStringLiteral("Stampante locale alla cassa — l'app desktop riceverà gli scontrini in coda e "
                                             "li stamperà sul dispositivo configurato."),
                              AppColors::text, info));
    lcol->addWidget(info);
    lcol->addWidget(settingsui::fieldLabel(QStringLiteral("Modello stampante"), m_local));
    m_modelMenu = new QComboBox(m_local);
    m_modelMenu->setObjectName(QStringLiteral("rtModelMenu"));
    for (const PrinterModel& m : offeredModels())
        m_modelMenu->addItem(QString::fromUtf8(m.label), QString::fromLatin1(m.key));
    // This menu can be handled directly, as refresh() moves its index but does not refill it.
    // activated also fires when the row already shown is picked, so a stored "generic" can be
    // replaced by the first model even though that row is already displayed.
    connect(m_modelMenu, &QComboBox::activated, this, [self](int index) {
        if (!self)
            return;
        const QString key = self->m_modelMenu->itemData(index).toString();
        self->m_printerModel = key.isEmpty() ? QStringLiteral("epson_fp90") : key;
        self->refresh();
    });
    lcol->addWidget(m_modelMenu);
    m_genericWarning = rtBoxText(QStringLiteral("Il modello salvato è \"Altro / generico\": i suoi numeri (STUB-…) non sono "
                                                "scontrini fiscali. Scegli il modello della tua stampante e salva."),
                                 SettingsPalette::messageWarning, m_local);
    m_genericWarning->setObjectName(QStringLiteral("rtGenericWarning"));
    lcol->addWidget(m_genericWarning);
    lcol->addWidget(settingsui::fieldLabel(QStringLiteral("Indirizzo IP stampante (LAN)"), m_local));
    m_address = settingsui::input(QString(), QStringLiteral("es. 192.168.1.50"), false, m_local);
    m_address->setObjectName(QStringLiteral("rtAddress"));
    m_address->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    // textEdited reports typing but not setText, so filling the field in load() does not clear the
    // masked flag. The first key press does: from then on the field's own text counts, even if it
    // is emptied again.
    connect(m_address, &QLineEdit::textEdited, this, [self](const QString&) {
        if (!self)
            return;
        self->m_addressMasked = false;
        settingsui::markInvalid(self->m_address, false);
        self->m_addressError->hide();
        self->refresh();
    });
    lcol->addWidget(m_address);
    m_addressError = rtBoxText(QString(), AppColors::error, m_local);
    m_addressError->setObjectName(QStringLiteral("rtAddressError"));
    m_addressError->hide();
    lcol->addWidget(m_addressError);
    m_scan = settingsui::filledBtn(QStringLiteral("Trova il mio IP"), [self] {
        if (self)
            fireAndForget(self->scanForPrinter(), "[RT]");
    }, m_local);
    m_scan->setObjectName(QStringLiteral("rtScan"));
    lcol->addWidget(m_scan, 0, Qt::AlignLeft);
    m_foundBox = rtBox(QStringLiteral("rtFound"), AppColors::success, m_local);
    // A layout built with a widget as parent installs itself there; rebuildFound() gets it back
    // through layout(). The tax agency box below works the same way.
    new QVBoxLayout(m_foundBox);
    lcol->addWidget(m_foundBox);
    m_scanNote = rtBoxText(QString(), SettingsPalette::messageWarning, m_local);
    m_scanNote->setObjectName(QStringLiteral("rtScanNote"));
    lcol->addWidget(m_scanNote);
    col->addWidget(m_local);

    m_save = settingsui::outlinedBtn(QStringLiteral("Salva configurazione RT"), [self] {
        if (self)
            fireAndForget(self->save(), "[RT]");
    }, m_body);
    m_save->setObjectName(QStringLiteral("rtSave"));
    col->addWidget(m_save);
    m_adeBox = rtBox(QStringLiteral("rtAde"), AppColors::grey500, m_body);
    new QVBoxLayout(m_adeBox);
    col->addWidget(m_adeBox);
    root->addWidget(m_body);

    // The first refresh() puts the widgets in line with the initial fields; load() then runs until
    // its first wait and continues after the constructor has returned.
    refresh();
    fireAndForget(load(), "[RT]");
}

// Changes the choice in memory; the backend learns of it when save() runs. An empty key counts as
// "none".
void OwnerRtFiscalSection::chooseProvider(const QString& key)
{
    m_provider = key.isEmpty() ? QStringLiteral("none") : key;
    refresh();
}

// Draws everything from the fields and can be called at any time. It leaves the text of the serial
// and address inputs alone, so it can run on each key press without disturbing what is being
// typed.
void OwnerRtFiscalSection::refresh()
{
    m_spinner->setVisible(m_loading);
    // Spinner, error box and body exclude each other: loading hides the other two, and an error
    // hides the form until a retry succeeds.
    m_errorBox->setVisible(!m_loading && m_loadError);
    m_errorText->setText(QStringLiteral("Errore: ") + m_loadError.value_or(QString()));
    m_body->setVisible(!m_loading && !m_loadError);

    m_providerMenu->clear();
    // If m_provider is not among the providers, the first row is shown while the field keeps its
    // own value.
    int shown = 0;
    for (int i = 0; i < m_providers.size(); ++i) {
        m_providerMenu->addItem(m_providers.at(i).label, m_providers.at(i).key);
        if (m_providers.at(i).key == m_provider)
            shown = i;
    }
    m_providerMenu->setCurrentIndex(shown);
    const bool none = m_provider == QLatin1String("none");
    m_serial->setEnabled(!none);
    m_serial->setPlaceholderText(none ? QStringLiteral("Seleziona un provider per inserire la matricola")
                                      : QStringLiteral("es. AT001234567"));
    m_local->setVisible(m_provider == QLatin1String("local_app"));
    // findData gives -1 for "generic", as it is not offered. The menu then shows row 0,
    // m_printerModel stays "generic", and the warning below tells the user that the stored model
    // is a different one.
    const int model = m_modelMenu->findData(m_printerModel);
    m_modelMenu->setCurrentIndex(model >= 0 ? model : 0);
    m_genericWarning->setVisible(m_printerModel == QLatin1String("generic"));
    m_address->setPlaceholderText(m_addressMasked ? QStringLiteral("Indirizzo salvato (nascosto) — digitane uno nuovo per cambiarlo")
                                                  : QStringLiteral("es. 192.168.1.50"));
    m_scan->setEnabled(!m_scanning);
    // Until the first progress report the total is 0 and the button reads "Scansione..."; after 40
    // of 254 it reads "Scansione 40/254".
    m_scan->setText(!m_scanning      ? QStringLiteral("Trova il mio IP")
                    : m_scanTotal != 0 ? QStringLiteral("Scansione %1/%2").arg(m_scanDone).arg(m_scanTotal)
                                       : QStringLiteral("Scansione..."));
    m_scanNote->setVisible(m_scanMessage && m_found.isEmpty());
    m_scanNote->setText(m_scanMessage.value_or(QString()));
    m_save->setEnabled(!m_saving);
    m_save->setText(m_saving ? QStringLiteral("Salvataggio...") : QStringLiteral("Salva configurazione RT"));
    rebuildFound();
    rebuildAde();
}

// Runs on each refresh() and builds the rows anew from m_found, so no row needs updating in place.
void OwnerRtFiscalSection::rebuildFound()
{
    QLayout* col = m_foundBox->layout();
    rtClear(col);
    m_foundBox->setVisible(!m_found.isEmpty());
    if (m_found.isEmpty())
        return;
    const QString head = m_found.size() == 1 ? QStringLiteral("✓  Trovata 1 stampante")
                                             : QStringLiteral("✓  Trovate %1 stampanti").arg(m_found.size());
    QLabel* title = rtBoxText(head, AppColors::success, m_foundBox);
    title->setObjectName(QStringLiteral("rtFoundTitle"));
    col->addWidget(title);
    QPointer<OwnerRtFiscalSection> self = this;
    for (const DiscoveredPrinter& p : m_found) {
        auto* row = new QWidget(m_foundBox);
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        QLabel* ip = rtBoxText(p.ip, AppColors::text, row);
        ip->setStyleSheet(ip->styleSheet() + QStringLiteral(" font-weight: 600;"));
        texts->addWidget(ip);
        texts->addWidget(rtBoxText(p.label, AppColors::grey500, row));
        r->addLayout(texts, 1);
        // The button keeps its own copy of the printer, because useDiscovered() empties m_found,
        // the list that p refers to.
        const DiscoveredPrinter printer = p;
        auto* use = settingsui::actionBtn(QStringLiteral("Usa"), [self, printer] {
            if (self)
                self->useDiscovered(printer);
        }, row);
        r->addWidget(use);
        col->addWidget(row);
    }
    rtShowNew(m_foundBox);
}

// Rebuilds the tax agency box from the last loaded counts. It stays hidden when the summary could
// not be read or when all three counts are 0. With 0 queued, 12 submitted and 0 failed it shows
// the badges but no send button.
void OwnerRtFiscalSection::rebuildAde()
{
    QLayout* col = m_adeBox->layout();
    rtClear(col);
    const int queued = m_adeCounts ? m_adeCounts->value(QStringLiteral("queued")) : 0;
    const int submitted = m_adeCounts ? m_adeCounts->value(QStringLiteral("submitted")) : 0;
    const int failed = m_adeCounts ? m_adeCounts->value(QStringLiteral("failed")) : 0;
    const bool show = m_adeCounts && queued + submitted + failed > 0;
    m_adeBox->setVisible(show);
    if (!show)
        return;
    col->addWidget(rtBoxText(QStringLiteral("CORRISPETTIVI ADE"), AppColors::grey500, m_adeBox));
    auto* badges = new QHBoxLayout;
    const std::pair<QString, std::pair<int, QColor>> rows[] = {
        {QStringLiteral("In coda"), {queued, SettingsPalette::adeQueued}},
        {QStringLiteral("Trasmessi"), {submitted, AppColors::success}},
        {QStringLiteral("Falliti"), {failed, SettingsPalette::adeFailed}},
    };
    for (const auto& row : rows) {
        QLabel* b = settingsui::badge(QString::number(row.second.first) + QStringLiteral("  ") + row.first,
                                      row.second.second, m_adeBox);
        b->setObjectName(QStringLiteral("rtAdeBadge"));
        badges->addWidget(b);
    }
    badges->addStretch(1);
    // QLayout itself has no addLayout. The cast holds because the constructor gives this box a
    // QVBoxLayout; another layout type there would break it.
    static_cast<QVBoxLayout*>(col)->addLayout(badges);
    if (m_lastSubmittedAt && !m_lastSubmittedAt->isEmpty())
        col->addWidget(rtBoxText(QStringLiteral("Ultima trasmissione: ") + *m_lastSubmittedAt, AppColors::grey500, m_adeBox));
    // Sending is offered just while receipts are queued. The button is created anew on each
    // rebuild, so its text and enabled state are taken from m_pushing here and not in refresh().
    if (queued > 0) {
        QPointer<OwnerRtFiscalSection> self = this;
        QPushButton* push = settingsui::outlinedBtn(m_pushing ? QStringLiteral("Trasmissione in corso...")
                                                              : QStringLiteral("Trasmetti ora corrispettivi ad AdE"),
                                                    [self] {
                                                        if (self)
                                                            fireAndForget(self->pushAde(), "[RT]");
                                                    },
                                                    m_adeBox);
        push->setObjectName(QStringLiteral("rtPush"));
        push->setEnabled(!m_pushing);
        col->addWidget(push);
    }
    rtShowNew(m_adeBox);
}

// Makes two requests in turn. Failure of the configuration stops the load and shows the error box;
// failure of the summary is logged and leaves the form usable without the tax agency box. Form
// fields are assigned after both requests have ended, so a half-read answer does not reach the
// widgets. loaded() is emitted on success and on failure.
QCoro::Task<> OwnerRtFiscalSection::load()
{
    m_loading = true;
    m_loadError.reset();
    refresh();
    QPointer<OwnerRtFiscalSection> self = this;
    // The local shared pointer keeps the service alive through both waits, even if the section is
    // destroyed meanwhile.
    std::shared_ptr<OwnerService> owner = m_container.read(ownerServiceProvider);
    QJsonObject config;
    try {
        config = co_await owner->getFiscalProviderConfig();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_loading = false;
        m_loadError = userMessage(e, "[RT]");
        refresh();
        Q_EMIT loaded();
        co_return;
    }
    if (!self)
        co_return;
    // "none" is put in front by hand, so the menu has a first row even when the backend lists no
    // providers.
    QList<RtProvider> providers{{QStringLiteral("none"), QStringLiteral("Nessuno (esente)")}};
    for (const QJsonValue& v : config.value(QLatin1String("available_providers")).toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        const QString key = ownersettings::valueText(o.value(QLatin1String("key")));
        QString label = ownersettings::valueText(o.value(QLatin1String("label")));
        // An entry without a label shows its key, and one without either shows "?".
        if (label.isEmpty())
            label = key.isEmpty() ? QStringLiteral("?") : key;
        providers.append({key, label});
    }
    const QJsonObject masked = config.value(QLatin1String("fiscal_provider_config_masked")).toObject();
    const QString ip = ownersettings::valueText(masked.value(QLatin1String("printer_ip")));
    const QString model = ownersettings::valueText(masked.value(QLatin1String("printer_model")));
    // No value means that the counts are unknown, which differs from three zeros, though
    // rebuildAde() hides the box for both.
    std::optional<QHash<QString, int>> counts;
    std::optional<QString> last;
    try {
        const QJsonObject summary = co_await owner->fiscalAdeSummary();
        if (summary.value(QLatin1String("counts")).isObject()) {
            const QJsonObject c = summary.value(QLatin1String("counts")).toObject();
            counts = QHash<QString, int>{{QStringLiteral("queued"), rtCount(c, "queued")},
                                         {QStringLiteral("submitted"), rtCount(c, "submitted")},
                                         {QStringLiteral("failed"), rtCount(c, "failed")}};
        }
        const QJsonValue at = summary.value(QLatin1String("last_submitted_at"));
        if (!at.isUndefined() && !at.isNull())
            last = ownersettings::valueText(at);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[RT] tax agency summary not read:" << e.what();
    }
    if (!self)
        co_return;
    const QJsonValue provider = config.value(QLatin1String("fiscal_provider"));
    // A missing or null provider counts as "none", the same value chooseProvider() uses for an
    // empty key.
    m_provider = provider.isUndefined() || provider.isNull() ? QStringLiteral("none") : ownersettings::valueText(provider);
    m_providers = providers;
    m_serial->setText(ownersettings::valueText(config.value(QLatin1String("fiscal_rt_matricola"))));
    // A hidden address stays stored: the field shows that, empty.
    m_addressMasked = ip == kRtMasked;
    m_address->setText(m_addressMasked ? QString() : ip);
    // A known model or "generic" is kept as stored; an empty or unknown one becomes "epson_fp90".
    m_printerModel = model == QLatin1String("generic") || !modelLabel(model).isEmpty() ? model : QStringLiteral("epson_fp90");
    m_adeCounts = counts;
    m_lastSubmittedAt = last;
    m_loading = false;
    refresh();
    Q_EMIT loaded();
}

// Checks the address, sends the configuration and reports the result in a snackbar. Input stays in
// the form after a failure, so the user can try again. saved() marks the end of an attempt that
// reached the backend call, whether it succeeded or not.
QCoro::Task<> OwnerRtFiscalSection::save()
{
    const bool local = m_provider == QLatin1String("local_app");
    const QString typed = m_address->text().trimmed();
    if (local && !(m_addressMasked && typed.isEmpty())) {
        // A printer the desk drives needs its address: never an empty one, never a public one.
        const QString refusal = typed.isEmpty() ? QStringLiteral("Inserisci l'indirizzo IP della stampante.")
                                : !isAcceptedPrinterAddress(typed)
                                    ? QStringLiteral("Usa l'indirizzo IPv4 della stampante sulla rete locale (es. 192.168.1.50).")
                                    : QString();
        if (!refusal.isEmpty()) {
            settingsui::markInvalid(m_address, true);
            m_addressError->setText(refusal);
            m_addressError->show();
            co_return;
        }
    }
    if (m_saving)
        co_return;
    // Set before the wait and followed by refresh(), which disables the button; the check above
    // stops a second call that arrives in between.
    m_saving = true;
    refresh();
    // Stays without a value unless the provider is "local_app", as the printer address and model
    // belong to that provider alone.
    std::optional<OJson> config;
    if (local) {
        OJson c = OJson::object();
        // The stored address, hidden, goes back as its mask: the backend keeps it.
        c.set(QStringLiteral("printer_ip"), m_addressMasked && typed.isEmpty() ? kRtMasked : typed);
        c.set(QStringLiteral("printer_model"), m_printerModel);
        config = c;
    }
    const QString serial = m_serial->text().trimmed();
    // A blank serial is passed as no value instead of an empty string.
    const std::optional<QString> matricola = serial.isEmpty() ? std::nullopt : std::optional<QString>(serial);
    QPointer<OwnerRtFiscalSection> self = this;
    std::shared_ptr<OwnerService> owner = m_container.read(ownerServiceProvider);
    try {
        co_await owner->saveFiscalProviderConfig(config, m_provider, matricola);
        if (self)
            snack(QStringLiteral("Configurazione cassa fiscale salvata"), SettingsPalette::messageSuccess);
    } catch (const std::exception& e) {
        if (self)
            snack(QStringLiteral("Errore salvataggio: ") + userMessage(e, "[RT]"), SettingsPalette::messageFailure);
    }
    // The section may have gone during the request; the flag and the signal are touched only if it
    // is still there.
    if (!self)
        co_return;
    m_saving = false;
    refresh();
    Q_EMIT saved();
}

// Sends the queued receipts and reports the answer. A status other than "submitted" is not treated
// as an exception: it is shown as the provider's reply in the warning colour.
QCoro::Task<> OwnerRtFiscalSection::pushAde()
{
    if (m_pushing)
        co_return;
    m_pushing = true;
    refresh();
    QPointer<OwnerRtFiscalSection> self = this;
    std::shared_ptr<OwnerService> owner = m_container.read(ownerServiceProvider);
    try {
        const QJsonObject answer = co_await owner->fiscalAdePushDaily();
        if (!self)
            co_return;
        const QJsonValue status = answer.value(QLatin1String("status"));
        // A missing or null status is shown as "unknown".
        const QString text = status.isUndefined() || status.isNull() ? QStringLiteral("unknown") : ownersettings::valueText(status);
        if (text == QLatin1String("submitted"))
            snack(QStringLiteral("Corrispettivi trasmessi: %1 scontrini inviati ad AdE").arg(rtCount(answer, "rows_updated")),
                  SettingsPalette::messageSuccess);
        else
            snack(QStringLiteral("Risposta provider: ") + labels::status(text),
                  SettingsPalette::messageWarning);
        // Cleared before load(), whose refresh() rebuilds the send button from this flag. The
        // reload brings the new counts and also refills the form from the stored configuration.
        m_pushing = false;
        fireAndForget(load(), "[RT]");
        co_return;
    } catch (const std::exception& e) {
        if (self)
            snack(QStringLiteral("Errore trasmissione AdE: ") + userMessage(e, "[RT]"), SettingsPalette::messageFailure);
    }
    if (!self)
        co_return;
    // Reached after an exception: the counts are not read again, and the button becomes usable for
    // another try.
    m_pushing = false;
    refresh();
}

// Runs one scan and leaves either printers in m_found or a text in m_scanMessage. Both are cleared
// at the start, so results of an earlier scan do not stay visible during the new one.
// scanFinished() is emitted in each of these outcomes, provided the section still exists.
QCoro::Task<> OwnerRtFiscalSection::scanForPrinter()
{
    if (m_scanning)
        co_return;
    m_scanning = true;
    m_scanDone = 0;
    m_scanTotal = 0;
    m_found.clear();
    m_scanMessage.reset();
    refresh();
    QPointer<OwnerRtFiscalSection> self = this;
    std::shared_ptr<RtPrinterDiscovery> discovery = m_container.read(ownerRtDiscoveryProvider);
    // Called by the scanner while this coroutine waits, so it makes its own check that the section
    // is alive. Each report redraws the section to move the numbers on the button.
    const auto progressed = [self](int done, int total) {
        if (!self)
            return;
        self->m_scanDone = done;
        self->m_scanTotal = total;
        self->refresh();
        Q_EMIT self->scanProgressed(done, total);
    };
    try {
        const QList<DiscoveredPrinter> found = co_await discovery->scan(progressed);
        if (!self)
            co_return;
        m_found = found;
        if (found.isEmpty())
            m_scanMessage = QStringLiteral("Nessuna stampante trovata sulla rete. Verifica che sia accesa e collegata via "
                                           "cavo Ethernet, poi riprova.");
    } catch (const RtDiscoveryException&) {
        if (!self)
            co_return;
        m_scanMessage = QStringLiteral("Nessuna rete locale rilevata. Collega il PC alla rete della palestra e riprova.");
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_scanMessage = QStringLiteral("Errore durante la scansione: ") + QString::fromUtf8(e.what());
    }
    m_scanning = false;
    refresh();
    Q_EMIT scanFinished();
}

// Copies a found printer into the form; nothing is stored until save() runs. setText does not emit
// textEdited, so the masked flag and the error mark are reset here by hand. The printer's values
// are read before m_found is cleared, which keeps this correct even for a reference into that
// list.
void OwnerRtFiscalSection::useDiscovered(const DiscoveredPrinter& printer)
{
    m_address->setText(printer.ip);
    m_addressMasked = false;
    settingsui::markInvalid(m_address, false);
    m_addressError->hide();
    m_printerModel = printer.model;
    m_found.clear();
    m_scanMessage.reset();
    refresh();
}

void OwnerRtFiscalSection::snack(const QString& text, const QColor& background)
{
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, background, 4000);
}
