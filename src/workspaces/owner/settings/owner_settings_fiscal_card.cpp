// The fiscal card of the owner settings: tax regime, receipt data, the price convention and
// the accountant's export.
#include "workspaces/owner/settings/owner_settings_screen.h"

#include "core/platform/clock.h"
#include "core/platform/file_picker.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/settings_palette.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/icons/download_icon.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/settings/owner_settings_widgets.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One choice of tax regime: key is what saveTaxRegime posts and what the state is compared with,
// label is the text of the row.
struct FiscalRegime {
    const char* key;
    const char* label;
};

// The rows appear in this order. The labels hold non-ASCII characters, so they must be read with
// fromUtf8; the keys are plain ASCII and go through fromLatin1.
const FiscalRegime kFiscalRegimes[] = {
    {"srl", "S.r.l. / S.p.A. (società di capitali)"},
    {"sas", "S.a.s. / S.n.c. (società di persone)"},
    {"asd", "ASD — Associazione Sportiva Dilettantistica"},
    {"ssd", "SSD — Società Sportiva Dilettantistica"},
    {"forfettario", "Regime forfettario (ditta individuale)"},
    {"other", "Altro / da definire"},
};

// A tappable regime row.
class FiscalRegimeRow : public QPushButton {
public:
    // The look is fixed at construction from selected, so a change of regime shows when the card
    // is built again, not by toggling this button.
    FiscalRegimeRow(const QString& key, const QString& label, bool selected, QWidget* parent)
        : QPushButton(parent)
    {
        setObjectName(QStringLiteral("fiscalRegime_") + key);
        setProperty("selected", selected);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(40);
        const QColor violet = SettingsPalette::fiscalViolet;
        // Four placeholders: background, border, text colour, and a bold rule that is empty for an
        // unselected row. Background and border use HexArgb because the default name() drops the
        // alpha, which would turn a 3% white into solid white.
        setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 10px;"
                                     " text-align: left; padding: 8px 12px; color: %3; font-size: 13px; %4 }")
                          .arg((selected ? AppColors::withOpacity(violet, 0.12) : AppColors::white(0.03)).name(QColor::HexArgb),
                               (selected ? violet : AppColors::white(0.08)).name(QColor::HexArgb),
                               (selected ? AppColors::onPrimary : AppColors::grey500).name(),
                               selected ? QStringLiteral("font-weight: 600;") : QString()));
        setText((selected ? QStringLiteral("◉  ") : QStringLiteral("○  ")) + label);
    }
};

QFrame* fiscalDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // HexArgb keeps the 8% opacity; without it the line would be solid white.
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::white(0.08).name(QColor::HexArgb)));
    return line;
}

// "Periodo personalizzato": two calendars; ends with {from, to} in order, nothing when cancelled.
QWidget* fiscalPeriodDialog(QDate today)
{
    // Built without a parent; exportFiscalCustomRange hands it straight to the bottom sheet.
    auto* dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("fiscalPeriodDialog"));
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(20, 18, 20, 18);
    auto* title = new QLabel(QStringLiteral("Seleziona periodo"), dialog);
    title->setFont(AppTheme::font(16, 700));
    StyledText::setTextColour(title, AppColors::text);
    col->addWidget(title);
    auto* row = new QHBoxLayout;
    // The range runs from 1 January five years back to the end of the current year: with today in
    // 2024, from 2019-01-01 to 2024-12-31.
    const QDate first(today.year() - 5, 1, 1);
    const QDate last(today.year(), 12, 31);
    // Builds one captioned calendar and adds it to the row. It captures by reference, which holds
    // because it is called just below, while this function is still running.
    auto calendar = [&](const QString& name, const QString& caption, QDate selected) {
        auto* box = new QVBoxLayout;
        box->addWidget(settingsui::fieldLabel(caption, dialog));
        auto* c = new QCalendarWidget(dialog);
        c->setObjectName(name);
        c->setDateRange(first, last);
        c->setSelectedDate(selected);
        c->setFirstDayOfWeek(Qt::Monday);
        c->setLocale(QLocale(QLocale::Italian, QLocale::Italy));
        // No week numbers, as the other date pickers: the seven days fit the dialog's half.
        c->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        c->setGridVisible(false);
        box->addWidget(c);
        row->addLayout(box);
        return c;
    };
    // The preset period is the current month so far: opened on 15 March, it offers 1 March to 15
    // March, and confirming at once exports that.
    QCalendarWidget* from = calendar(QStringLiteral("fiscalFrom"), QStringLiteral("Dal"), QDate(today.year(), today.month(), 1));
    QCalendarWidget* to = calendar(QStringLiteral("fiscalTo"), QStringLiteral("Al"), today);
    col->addLayout(row);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    // Closes the sheet without a value, so the waiting coroutine gets something that is not a list
    // and stops there.
    actions->addWidget(settingsui::actionBtn(QStringLiteral("Annulla"), [dialog] {
        if (AppSheet* s = AppSheet::of(dialog))
            s->close();
    }, dialog));
    actions->addWidget(settingsui::filledBtn(QStringLiteral("Conferma"), [dialog, from, to] {
        // The two calendars are independent, so the first date may be the later one; the swap puts
        // the earlier date first. Dal 20 May and Al 3 May give {3 May, 20 May}.
        QDate a = from->selectedDate();
        QDate b = to->selectedDate();
        if (a > b)
            std::swap(a, b);
        if (AppSheet* s = AppSheet::of(dialog))
            s->close(QVariantList{a, b});
    }, dialog));
    col->addLayout(actions);
    return dialog;
}

} // namespace

// Builds the card from the current m_state and m_pay. The save and export methods below change
// those and then refresh the open sheet, so the widgets hold no state that has to be kept in step
// by hand, apart from the text being typed in the receipt fields.
QWidget* OwnerSettingsScreen::buildFiscalCard()
{
    QVBoxLayout* col = nullptr;
    QFrame* card = settingsui::card(nullptr, &col);
    card->setProperty("cardTitle", QStringLiteral("Anagrafica Fiscale"));
    m_fiscalKey = card;
    // The callbacks hold this guarded pointer instead of a bare this, since a deferred call may
    // run once the screen is gone; it then reads as null.
    QPointer<OwnerSettingsScreen> self = this;
    const OwnerSettingsState& s = m_state;

    col->addWidget(settingsui::sectionTitle(QStringLiteral("Regime Fiscale"), card));
    col->addWidget(StyledText::label(
        QStringLiteral("Indica il regime fiscale della palestra. Determina come l'IVA verrà "
                       "calcolata sui pagamenti e quali "
                       "diciture compariranno su ricevute ed esportazioni per il commercialista."),
        12, 400, AppColors::grey500, card, StyledText::Option::wrap));
    for (const FiscalRegime& r : kFiscalRegimes) {
        const QString key = QString::fromLatin1(r.key);
        // taxRegime is optional: when it is unset it equals no key, so no row is drawn as
        // selected.
        auto* row = new FiscalRegimeRow(key, QString::fromUtf8(r.label), s.taxRegime == key, card);
        connect(row, &QPushButton::clicked, this, [self, key] {
            // The save starts on the next turn of the event loop. saveTaxRegime refreshes the
            // sheet before it first waits, and that refresh must not replace this row while its
            // own clicked signal is still being delivered. The screen is checked again when the
            // timer fires.
            if (self)
                QTimer::singleShot(0, self, [self, key] {
                    if (self)
                        fireAndForget(self->saveTaxRegime(key), "[Settings]");
                });
        });
        col->addWidget(row);
    }
    // The wording comes from the backend's metadata. Right after a tap saveTaxRegime puts an empty
    // string there, so the box disappears until the reload brings the new text, instead of showing
    // the old regime's wording.
    const QJsonValue disclosure = s.taxRegimeMeta.value(QLatin1String("disclosure"));
    if (s.taxRegime && !s.taxRegime->isEmpty() && disclosure.isString() && !disclosure.toString().isEmpty()) {
        auto* box = settingsui::valueBox(QStringLiteral("Dicitura sui documenti: ") + disclosure.toString(), true, card);
        box->setObjectName(QStringLiteral("fiscalDisclosure"));
        col->addWidget(box);
    }

    col->addWidget(fiscalDivider(card));
    col->addWidget(settingsui::sectionTitle(QStringLiteral("Dati Ricevuta"), card));
    col->addWidget(StyledText::label(
        QStringLiteral("Compaiono sull'intestazione delle ricevute generate dall'app. Stripe "
                       "non espone la P. IVA dopo la creazione dell'account, quindi va "
                       "inserita qui."),
        12, 400, AppColors::grey500, card, StyledText::Option::wrap));
    // Describes one receipt field. The member pointer lets the same loop read the value here and
    // lets saveLegalField write it back, without a branch for each field.
    struct LegalField {
        const char* label;
        const char* hint;
        bool numeric;
        const char* key;
        std::optional<QString> OwnerSettingsState::*field;
    };
    // The key serves both as the name of the posted setting and as the suffix of the input's
    // object name, such as fiscal_vat_number.
    static const LegalField fields[] = {
        {"Ragione Sociale", "Es. Ferro Fitness S.r.l.", false, "legal_business_name", &OwnerSettingsState::legalBusinessName},
        {"Partita IVA", "Es. 12345678901", true, "vat_number", &OwnerSettingsState::vatNumber},
        {"Indirizzo Sede Legale", "Es. Via Roma 1, 00100 Roma (RM)", false, "legal_address", &OwnerSettingsState::legalAddress},
    };
    for (const LegalField& f : fields) {
        const QString label = QString::fromUtf8(f.label);
        // An unset value becomes an empty string, so the input shows its hint.
        const QString built = (s.*(f.field)).value_or(QString());
        col->addWidget(settingsui::fieldLabel(label, card));
        QLineEdit* input = settingsui::input(built, QString::fromUtf8(f.hint), f.numeric, card);
        input->setObjectName(QStringLiteral("fiscal_") + QLatin1String(f.key));
        // The focus rule is appended to the style the input already has; setting it alone would
        // wipe that style.
        input->setStyleSheet(input->styleSheet()
                             + QStringLiteral(" QLineEdit:focus { border: 1px solid %1; }").arg(SettingsPalette::fiscalViolet.name()));
        const QString key = QString::fromLatin1(f.key);
        const auto field = f.field;
        QPointer<QLineEdit> guard = input;
        // editingFinished fires on Enter and also when the focus leaves. The lambda copies what it
        // needs, and checks both the screen and the input because either may have been destroyed
        // by then.
        connect(input, &QLineEdit::editingFinished, this, [self, guard, key, label, built, field] {
            if (!self || !guard)
                return;
            // Spaces around the text don't count as a change. Leaving a field as it was built
            // posts nothing, which matters because merely tabbing through the fields emits this
            // signal.
            const QString text = guard->text().trimmed();
            if (text == built)
                return;
            fireAndForget(self->saveLegalField(key, label, text, field), "[Settings]");
        });
        col->addWidget(input);
    }

    col->addWidget(fiscalDivider(card));
    col->addWidget(settingsui::sectionTitle(QStringLiteral("Convenzione prezzi"), card));
    // The second argument is false while a save is under way, matching the guard at the top of
    // savePricesIncludeIva. The subtitle follows the state, so it changes together with the
    // switch.
    col->addWidget(settingsui::paymentToggle(
        QStringLiteral("fiscalIva"), !m_pay.savingPricesIncludeIva, QStringLiteral("I prezzi inseriti includono l'IVA"),
        s.pricesIncludeIva ? QStringLiteral("I prezzi dei piani sono quelli che il cliente paga (IVA inclusa). Il netto viene "
                                            "calcolato a ritroso.")
                           : QStringLiteral("I prezzi dei piani sono al netto. L'IVA viene aggiunta al momento del pagamento."),
        s.pricesIncludeIva,
        [self](bool on) {
            if (self)
                fireAndForget(self->savePricesIncludeIva(on), "[Settings]");
        },
        card));

    col->addWidget(fiscalDivider(card));
    col->addWidget(settingsui::sectionTitle(QStringLiteral("Esportazione per il commercialista"), card));
    col->addWidget(StyledText::label(
        QStringLiteral("Scarica un foglio Excel (.xlsx) con tutte le transazioni del "
                       "periodo, il dettaglio IVA e i totali. Pronto da inoltrare al "
                       "commercialista."),
        12, 400, AppColors::grey500, card, StyledText::Option::wrap));
    // One flag covers both export buttons: while either export runs, both are disabled, and the
    // spinner sits on the first one whichever was pressed.
    const bool exporting = m_pay.exportingFiscal;
    QPushButton* last = settingsui::filledBtn(exporting ? QStringLiteral("Generazione...")
                                                        : QStringLiteral("Esporta mese scorso"),
                                              taskAction(&OwnerSettingsScreen::exportFiscalPreviousMonth), card);
    last->setObjectName(QStringLiteral("fiscalExportLastMonth"));
    last->setEnabled(!exporting);
    if (exporting)
        settingsui::buttonSpinner(last, 16, false, QStringLiteral("fiscalExportSpinner"));
    else
        last->setIcon(downloadIcon(16, AppColors::onPrimary));
    QPushButton* custom = settingsui::outlinedBtn(QStringLiteral("Periodo personalizzato"),
                                                  taskAction(&OwnerSettingsScreen::exportFiscalCustomRange), card);
    custom->setObjectName(QStringLiteral("fiscalExportCustom"));
    custom->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("calendar"), 16, AppColors::onPrimary, devicePixelRatioF())));
    custom->setEnabled(!exporting);
    col->addWidget(last);
    col->addWidget(custom);
    return card;
}

// Posts a body with a single setting. The result is inverted from what one may expect: nullopt
// means success, a string is the error text to show. Exceptions derived from std::exception end
// here, so callers test the result instead of catching.
QCoro::Task<std::optional<QString>> OwnerSettingsScreen::postGymSetting(QString key, OJson value)
{
    // The shared pointer lives in the coroutine frame and keeps the service alive while the
    // request is pending.
    std::shared_ptr<OwnerService> owner = m_container.read(ownerServiceProvider);
    OJson body = OJson::object();
    body.set(key, std::move(value));
    std::optional<QString> failure;
    try {
        co_await owner->updateGymSettings(body);
    } catch (const std::exception& e) {
        failure = backendError(e);
    }
    co_return failure;
}

// Shows the choice at once, then posts it, and puts the old regime back if the post fails.
QCoro::Task<> OwnerSettingsScreen::saveTaxRegime(QString key)
{
    // Both values are copied before the change, because the regime and its metadata belong
    // together and must be restored together.
    const std::optional<QString> previous = m_state.taxRegime;
    const QJsonObject previousMeta = m_state.taxRegimeMeta;
    m_state.taxRegime = key;
    m_state.taxRegimeMeta = QJsonObject{{QStringLiteral("regime"), key},
                                        {QStringLiteral("label"), QJsonValue::Null},
                                        {QStringLiteral("default_iva_rate"), QJsonValue::Null},
                                        {QStringLiteral("disclosure"), QString()}};
    refreshActiveSheet();
    QPointer<OwnerSettingsScreen> self = this;
    const std::optional<QString> failure = co_await postGymSetting(QStringLiteral("tax_regime"), key);
    // The screen may have been closed during the request; past this point members are touched, so
    // this check must come first.
    if (!self)
        co_return;
    if (!failure) {
        // The reload brings the regime's label and wording; it refreshes the open sheet.
        loadAll(true);
        co_return;
    }
    // The failure path: regime and metadata go back before the refresh, so the rebuilt card marks
    // the previous row again.
    m_state.taxRegime = previous;
    m_state.taxRegimeMeta = previousMeta;
    refreshActiveSheet();
    snack(QStringLiteral("Errore: ") + *failure);
}

// Unlike the regime and the price switch, the state changes only after the backend has accepted
// the text. On failure m_state keeps the old value, while this method leaves the typed text in the
// input alone.
QCoro::Task<> OwnerSettingsScreen::saveLegalField(QString key, QString label, QString text,
                                                  std::optional<QString> OwnerSettingsState::*field)
{
    QPointer<OwnerSettingsScreen> self = this;
    const std::optional<QString> failure = co_await postGymSetting(key, text);
    if (!self)
        co_return;
    if (failure) {
        snack(QStringLiteral("Errore: ") + *failure);
        co_return;
    }
    // An emptied field is stored as unset, not as an empty string. No refresh is needed, since the
    // input already shows the text.
    m_state.*field = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    snack(label + QStringLiteral(" aggiornato"), 1000);
}

QCoro::Task<> OwnerSettingsScreen::savePricesIncludeIva(bool value)
{
    // A second toggle while a save is pending is dropped; otherwise its previous would be a value
    // that the backend has not yet confirmed.
    if (m_pay.savingPricesIncludeIva)
        co_return;
    const bool previous = m_state.pricesIncludeIva;
    // The new value and the busy flag are set before the refresh, so the rebuilt switch shows the
    // new position and is marked as saving.
    m_state.pricesIncludeIva = value;
    m_pay.savingPricesIncludeIva = true;
    refreshActiveSheet();
    QPointer<OwnerSettingsScreen> self = this;
    const std::optional<QString> failure = co_await postGymSetting(QStringLiteral("prices_include_iva"), value);
    if (!self)
        co_return;
    if (failure) {
        // Undoes the early change. The lines below then run on success and failure alike, clearing
        // the flag and drawing the switch from the final value.
        m_state.pricesIncludeIva = previous;
        snack(QStringLiteral("Errore: ") + *failure);
    }
    m_pay.savingPricesIncludeIva = false;
    refreshActiveSheet();
}

QCoro::Task<> OwnerSettingsScreen::exportFiscalPreviousMonth()
{
    // The day is taken in local time: 23:30 UTC on 31 March is already 1 April in Italy, and the
    // previous month is then March, not February.
    const QDate today = m_container.read(clockProvider)->nowUtc().toLocalTime().date();
    // The day before the first of this month is the last of the previous one, whatever its length
    // and across a new year: 15 March 2024 gives 29 February 2024, and 10 January 2025 gives 31
    // December 2024. The start is the first day of that month.
    const QDate end = QDate(today.year(), today.month(), 1).addDays(-1);
    co_await runFiscalExport(end, QDate(end.year(), end.month(), 1));
}

QCoro::Task<> OwnerSettingsScreen::exportFiscalCustomRange()
{
    const QDate today = m_container.read(clockProvider)->nowUtc().toLocalTime().date();
    QPointer<OwnerSettingsScreen> self = this;
    SheetOptions options;
    options.centerOnDesktop = true;
    // Two calendars side by side.
    options.desktopMaxWidth = 640;
    const QVariant picked = co_await showAppBottomSheet(this, fiscalPeriodDialog(today), AppColors::surface, options);
    // Cancelling closes the sheet without a list, so the type is tested before the two entries are
    // read.
    if (!self || picked.typeId() != QMetaType::QVariantList)
        co_return;
    const QVariantList range = picked.toList();
    // The dialog returns {from, to}, but runFiscalExport takes the end first, hence the reversed
    // indexes.
    co_await runFiscalExport(range.at(1).toDate(), range.at(0).toDate());
}

// The shared part of both exports: fetch the workbook, ask where to save it, write it. Mind the
// parameter order, end before start; both are QDate, so the compiler won't notice a swap. The
// service calls below take start first.
QCoro::Task<> OwnerSettingsScreen::runFiscalExport(QDate end, QDate start)
{
    // Stops if the busy flag can't be taken. The flag is cleared in the last lines, so a path that
    // leaves earlier may do so only when the screen no longer exists.
    if (!startBusy(&SettingsPaymentsFlags::exportingFiscal))
        co_return;
    QPointer<OwnerSettingsScreen> self = this;
    std::shared_ptr<OwnerService> owner = m_container.read(ownerServiceProvider);
    std::shared_ptr<FilePicker> files = m_container.read(filePickerProvider);
    // Copied, so that the request and the file name use the same gym name even if the state is
    // reloaded in between.
    const QString gymName = m_state.gymName;
    try {
        const service::FileDownload download = co_await owner->fiscalExportXlsx(start, end, gymName);
        if (!self)
            co_return;
        // Our own name: a header may suggest any other.
        const QString name = OwnerService::fiscalExportFileName(gymName, start, end);
        const std::optional<QString> path = co_await files->chooseSavePath(QStringLiteral("Salva esportazione fiscale"), name);
        if (!self)
            co_return;
        // No path means that the save dialog was cancelled: nothing is written or reported, and
        // the flag is still cleared below.
        if (path) {
            QString why;
            if (FilePicker::writeFile(*path, download.bytes, &why))
                snack(QStringLiteral("Esportazione salvata."));
            else
                snack(QStringLiteral("Errore: file non salvato (") + why + QStringLiteral(")."));
        }
    } catch (const std::exception& e) {
        // The failure may arrive after the screen has closed, so the message needs its own check;
        // the one below guards the flag.
        if (self)
            snack(QStringLiteral("Errore: ") + backendError(e));
    }
    if (!self)
        co_return;
    m_pay.exportingFiscal = false;
    refreshActiveSheet();
}
