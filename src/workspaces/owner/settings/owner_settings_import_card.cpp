// The client import card of the owner settings: the file goes to the backend twice, unchanged
// (the preview, then the import the owner confirmed), and the outcome is shown.
#include "workspaces/owner/settings/owner_settings_screen.h"

#include "core/net/api_client.h"
#include "core/platform/file_picker.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/settings_palette.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/styled_text.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/settings/owner_settings_import_sheet.h"
#include "workspaces/owner/settings/owner_settings_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace {

// A count of the result: missing or null is 0; anything but a whole number ends the flow.
int importResultCount(const QJsonObject& result, const char* key)
{
    // Examples: a missing key gives 0, 3 gives 3, while 3.5, "3" and true throw.
    const QJsonValue v = result.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return 0;
    // NaN is the fallback for a value that isn't a number. isDouble rejects those, and comparing
    // with the floor rejects fractions.
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || std::floor(d) != d)
        throw std::runtime_error(std::string("import result: ") + key + " is not an integer");
    return int(d);
}

// A line of the result dialog.
QLabel* importResultLine(const QString& name, const QString& text, const QColor& colour, int px, int weight, QWidget* parent)
{
    // The label is owned by the parent from the start, so if a later count throws, deleting the
    // parent also frees the lines already made.
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setFont(AppTheme::font(px, weight));
    StyledText::setTextColour(l, colour);
    return l;
}

// The result dialog's lines, in their order; throws when a count is not an integer.
QList<QLabel*> importResultLines(const QJsonObject& r, QWidget* parent)
{
    QList<QLabel*> out;
    // The created count is shown even when it is 0, so the dialog has at least one line.
    out << importResultLine(QStringLiteral("importCreated"), QStringLiteral("Creati: %1").arg(importResultCount(r, "created")),
                            AppColors::primary, 14, 600, parent);
    struct CountLine {
        const char* key;
        const char* label;
        QColor colour;
    };
    const CountLine counts[] = {{"updated", "Aggiornati: ", AppColors::primary},
                                {"skipped", "Saltati: ", AppColors::textSecondary},
                                {"tessere_created", "Tessere create: ", AppColors::primary},
                                {"subscriptions_created", "Abbonamenti creati: ", AppColors::primary}};
    // These lines appear only for counts above 0, but each count is read first, so a malformed one
    // throws even though its line might not have been shown. A result with updated 2 and skipped 0
    // adds just "Aggiornati: 2".
    for (const CountLine& c : counts)
        if (const int n = importResultCount(r, c.key); n > 0)
            out << importResultLine(QStringLiteral("importResult_") + QLatin1String(c.key),
                                    QString::fromUtf8(c.label) + QString::number(n), c.colour, 14, 400, parent);
    // errors is a list and only its size is shown. A missing key or a value of another type gives
    // an empty array, hence no line.
    if (const int n = int(r.value(QLatin1String("errors")).toArray().size()); n > 0)
        out << importResultLine(QStringLiteral("importResult_errors"), QStringLiteral("Errori: %1").arg(n), AppColors::error, 14,
                                400, parent);
    // The detected platform may be something other than a string; it is then turned into text
    // through QVariant.
    const QJsonValue platform = r.value(QLatin1String("platform_detected"));
    if (!platform.isUndefined() && !platform.isNull())
        out << importResultLine(QStringLiteral("importResult_platform"),
                                QStringLiteral("Piattaforma rilevata: ")
                                    + (platform.isString() ? platform.toString() : platform.toVariant().toString()),
                                AppColors::grey500, 12, 400, parent);
    // The heading and the bullets come together or not at all. The bullets share one object name,
    // unlike the lines above.
    const QJsonArray warnings = r.value(QLatin1String("warnings")).toArray();
    if (!warnings.isEmpty()) {
        out << importResultLine(QStringLiteral("importResult_warnings"), QStringLiteral("Avvisi:"), SettingsPalette::importAmber,
                                13, 600, parent);
        for (const QJsonValue& w : warnings)
            out << importResultLine(QStringLiteral("importResult_warning"), QStringLiteral("• ") + w.toVariant().toString(),
                                    SettingsPalette::importAmber, 12, 400, parent);
    }
    return out;
}

} // namespace

// Draws the card from m_importing at the time of the build; setImporting refreshes the open sheet
// so that the button follows the flag.
QWidget* OwnerSettingsScreen::buildImportCard()
{
    QVBoxLayout* col = nullptr;
    QFrame* card = settingsui::card(nullptr, &col);
    card->setProperty("cardTitle", QStringLiteral("Import Clienti"));
    col->addWidget(settingsui::sectionTitle(QStringLiteral("Importa Clienti"), card));
    col->addWidget(StyledText::label(
        QStringLiteral(
            "Importa clienti da file CSV. Ogni cliente riceverà una password temporanea."),
        12, 400, AppColors::grey500, card, StyledText::Option::wrap));

    auto* box = new QFrame(card);
    box->setObjectName(QStringLiteral("importColumnsBox"));
    box->setStyleSheet(QStringLiteral("QFrame#importColumnsBox { background: %1; border-radius: 10px; }")
                           .arg(AppColors::black(0.30).name(QColor::HexArgb)));
    auto* bcol = new QVBoxLayout(box);
    bcol->setContentsMargins(12, 10, 12, 10);
    bcol->setSpacing(4);
    bcol->addWidget(StyledText::label(QStringLiteral("Colonne richieste (almeno una):"), 11, 400,
                                      AppColors::grey500, box, StyledText::Option::wrap));
    bcol->addWidget(StyledText::label(QStringLiteral("name, email"), 12, 400, AppColors::text, box,
                                      StyledText::Option::wrap | StyledText::Option::monospace));
    bcol->addWidget(StyledText::label(QStringLiteral("Opzionali:"), 11, 400, AppColors::grey500,
                                      box, StyledText::Option::wrap));
    bcol->addWidget(StyledText::label(
        QStringLiteral("phone, weight, body_fat, height, gender, date_of_birth, plan"), 12, 400,
        AppColors::text, box, StyledText::Option::wrap | StyledText::Option::monospace));
    col->addWidget(box);

    // During an import the caption is empty, because the spinner takes its place, and the button
    // is disabled so that a second click can't start another run.
    QPushButton* button = settingsui::filledBtn(m_importing ? QString() : QStringLiteral("Carica File CSV"),
                                                taskAction(&OwnerSettingsScreen::importCsv), card);
    button->setObjectName(QStringLiteral("importClientsButton"));
    button->setMinimumHeight(44);
    button->setEnabled(!m_importing);
    if (m_importing)
        settingsui::buttonSpinner(button, 20, true, QStringLiteral("importClientsSpinner"));
    m_importClientsKey = button;
    col->addWidget(button);
    return card;
}

// The one place in this flow that changes the flag, so that the entry's subtitle and the card's
// button agree with it. The entry may not exist, hence the null check; the flag is set before the
// refresh because the rebuilt card reads it.
void OwnerSettingsScreen::setImporting(bool on)
{
    m_importing = on;
    if (SettingsEntryRow* row = entry(QStringLiteral("Import Clienti")))
        row->setSubtitle(on ? QStringLiteral("Importazione in corso...") : QStringLiteral("Carica da CSV"));
    refreshActiveSheet();
}

// Runs the flow: pick a file, preview it, let the owner confirm, import, show the result. After
// each wait the screen may be gone, so self is checked before members are used again.
QCoro::Task<> OwnerSettingsScreen::importCsv()
{
    if (m_importing)
        co_return;
    QPointer<OwnerSettingsScreen> self = this;
    std::shared_ptr<FilePicker> files = m_container.read(filePickerProvider);
    // Named, not braced in the co_await: GCC cannot keep a braced list in a coroutine frame.
    const QStringList extensions{QStringLiteral("csv"), QStringLiteral("xlsx"), QStringLiteral("xls")};
    const std::optional<PickedMedia> picked = co_await files->openFile(QStringLiteral("Importa clienti"), extensions);
    // m_importing is tested again because the flag isn't set while the file picker is open: two
    // pickers could be opened, and the one that finishes second must not start over a running
    // request.
    if (!self || !picked || m_importing)
        co_return;
    // Kept in the coroutine frame for both requests, so the import sends the same bytes and name
    // that were previewed, even if the file on disk has changed since.
    const QByteArray bytes = picked->bytes;
    const QString name = picked->name;
    std::shared_ptr<OwnerService> owner = m_container.read(ownerServiceProvider);
    setImporting(true);
    try {
        const QJsonObject preview = co_await owner->previewClientImport(bytes, name);
        if (!self)
            co_return;
        // The flag drops while the owner looks at the preview, as no request is running then; it
        // is raised again before the import.
        setImporting(false);
        OverlayHost* host = OverlayHost::of(this);
        if (!host) {
            OverlayHost::reportMissing(this, "sheet");
            co_return;
        }
        SheetOptions options;
        options.isScrollControlled = true;
        // At most 85% of the window's height: 680 for a window 800 high.
        options.maxHeight = int(window()->height() * 0.85);
        const QVariant chosen = co_await showAppBottomSheet(this, new ClientImportPreviewSheet(preview), AppColors::surface, options);
        // Dismissing the sheet yields no choice, and the flow then ends without importing. The
        // flag is already down, so there is nothing to undo.
        const std::optional<ClientImportChoice> choice = ClientImportChoice::fromVariant(chosen);
        if (!self || !choice)
            co_return;
        setImporting(true);
        const QJsonObject result =
            co_await owner->importClients(bytes, name, choice->updateExisting, choice->respectStatusColumn);
        if (!self)
            co_return;
        // Cleared before the dialog, which may throw on a malformed count; the handler below
        // clears it again, which does no harm.
        setImporting(false);
        showImportResultDialog(result);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setImporting(false);
        // An ApiError carries a detail that can be shown to the owner. Other exceptions are logged
        // with their text and shown as the general message, which also covers an ApiError with an
        // empty detail.
        const auto* api = dynamic_cast<const ApiError*>(&e);
        const QString detail = api ? api->detail() : QString();
        if (!api)
            qDebug().noquote() << "[Settings] import failed:" << e.what();
        errorSnack(detail.isEmpty() ? QStringLiteral("Errore nell'importazione") : detail);
    }
}

// Shows the lines in a scrolling dialog. It doesn't wait for the dialog to close, and it lets a
// malformed count throw on to importCsv, which reports it.
void OwnerSettingsScreen::showImportResultDialog(const QJsonObject& result)
{
    // It has no parent until a sheet takes it, so each early way out below has to delete it.
    auto* dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("importResultDialog"));
    // Read before anything is shown: a count that is not an integer throws to the flow.
    QList<QLabel*> lines;
    try {
        // The lines are first created as children of the dialog, so deleting it in the handler
        // frees those made before the throw.
        lines = importResultLines(result, dialog);
    } catch (...) {
        delete dialog;
        throw;
    }
    OverlayHost* host = OverlayHost::of(this);
    if (!host) {
        // Deleting the dialog takes the lines with it. The missing host is reported after that,
        // and the result isn't shown.
        delete dialog;
        OverlayHost::reportMissing(this, "dialog");
        return;
    }
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(22, 20, 22, 16);
    col->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Importazione completata"), dialog);
    title->setFont(AppTheme::font(17, 700));
    StyledText::setTextColour(title, AppColors::text);
    col->addWidget(title);
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The lines lie on the dialog's own fill: a see-through inner widget showed the sheet
    // below through it.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget"
                                         " { background: transparent; }"));
    // The viewport and the inner widget paint their own background by default once placed in a
    // scroll area; both fills are turned off to go with the transparent style above.
    scroll->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto* icol = new QVBoxLayout(inner);
    icol->setContentsMargins(0, 0, 0, 0);
    icol->setSpacing(6);
    // Moves the lines from the dialog to the scrolled widget, keeping their order.
    for (QLabel* l : lines) {
        l->setParent(inner);
        icol->addWidget(l);
    }
    // Takes up spare height, so that a few lines stay at the top instead of being spread out.
    icol->addStretch(1);
    scroll->setWidget(inner);
    // The area asks for the height of its content plus 8, up to 320: content of 100 gives 108,
    // content of 500 gives 320 and can be scrolled. This is measured after the lines are in the
    // layout, as the size hint depends on them.
    scroll->setMinimumHeight(std::min(320, inner->sizeHint().height() + 8));
    col->addWidget(scroll, 1);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* ok = settingsui::actionBtn(QStringLiteral("OK"), [dialog] {
        if (AppSheet* s = AppSheet::of(dialog))
            s->close();
    }, dialog);
    ok->setObjectName(QStringLiteral("importResultOk"));
    actions->addWidget(ok);
    col->addLayout(actions);
    SheetOptions options;
    options.centerOnDesktop = true;
    host->openSheet(dialog, AppColors::surface, options);
}
