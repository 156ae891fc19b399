// The owner profile's sheets and files: the export chooser, the personal-data export, and the
// sports body's membership-card export and import.
#include "workspaces/owner/profile/owner_profile_screen.h"

#include "core/net/user_error_text.h"
#include "core/platform/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/file_picker.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/owner_profile_palette.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/records/tesseramento_import_result_dialog.h"
#include "kit/app_overlay.h"
#include "kit/choice_box.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/owner_tesseramento.h"
#include "workspaces/owner/profile/owner_profile_data.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The chooser's panel: handle, title, an optional grey line.
QWidget* chooserPanel(const QString& title, const QString& line, QVBoxLayout*& col)
{
    // The panel has no parent yet. Callers add their own rows through col, which is set here, and
    // then pass the panel to showAppBottomSheet().
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("ownerProfileChooser"));
    col = new QVBoxLayout(panel);
    col->setContentsMargins(20, 10, 20, 24);
    col->setSpacing(10);
    col->addWidget(new SheetDragHandle(panel), 0, Qt::AlignHCenter);
    auto* t = StyledText::label(title, 18, 700, AppColors::text, panel, StyledText::Option::wrap);
    t->setObjectName(QStringLiteral("ownerProfileChooserTitle"));
    col->addWidget(t);
    if (!line.isEmpty())
        col->addWidget(
            StyledText::label(line, 13, 400, AppColors::grey500, panel, StyledText::Option::wrap));
    return panel;
}

// The label is what the user sees; the code is stored as the item's data and read back with
// currentData(). Labels are decoded as UTF-8, codes as Latin-1.
QComboBox* choiceField(const QList<ownerprofile::Choice>& choices, const QString& name, QWidget* parent)
{
    QComboBox* box = makeChoiceBox(name, parent);
    for (const ownerprofile::Choice& c : choices)
        box->addItem(QString::fromUtf8(c.label), QString::fromLatin1(c.code));
    return box;
}

QString profileFailure(const std::exception& e)
{
    return userMessage(e, "[OwnerProfile]");
}

} // namespace

// Shows the spinner while a request runs; each call is paired with closeProgress(). Without an
// overlay host nothing opens and the work goes on, since closeProgress() accepts that no dialog is
// there. The counter rises only when a sheet was really opened.
void OwnerProfileScreen::openProgress()
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host) {
        OverlayHost::reportMissing(this, "a progress dialog");
        return;
    }
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("ownerProgressDialog"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(24, 24, 24, 24);
    col->addWidget(new ProgressRing(40, 4, AppColors::primary, body), 0, Qt::AlignCenter);
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 120;
    // The request decides when the dialog ends, so the user gets no way to dismiss it.
    options.isDismissible = false;
    m_progress = host->openSheet(body, AppColors::surface, options);
    ++m_progressOpened;
}

// May be called when nothing is open. The catch blocks rely on this: an error can come before or
// after the normal path has closed the dialog.
void OwnerProfileScreen::closeProgress()
{
    if (!m_progress)
        return;
    m_progress->close();
    // Forgetting the sheet makes a second call return early, so it is neither closed nor counted
    // twice.
    m_progress = nullptr;
    ++m_progressClosed;
}

// Shows the rows in a sheet and gives the index of the one clicked, or none when the sheet ends
// without a choice. The arguments are taken by value because a coroutine's reference parameters
// could dangle once it is suspended.
QCoro::Task<std::optional<int>> OwnerProfileScreen::chooseAction(QString title, QString line, QList<OwnerGdprAction*> rows)
{
    QVBoxLayout* col = nullptr;
    QWidget* panel = chooserPanel(title, line, col);
    for (int i = 0; i < rows.size(); ++i) {
        OwnerGdprAction* row = rows.at(i);
        // The rows arrive without a parent; from here the panel owns them and deletes them with
        // itself.
        row->setParent(panel);
        col->addWidget(row);
        // The panel is the connection's context, so the handler goes when the panel does. The
        // index is captured by value and becomes the sheet's result.
        connect(row, &QAbstractButton::clicked, panel, [panel, i] {
            if (AppSheet* s = AppSheet::of(panel))
                s->close(i);
        });
    }
    const QVariant chosen = co_await showAppBottomSheet(this, panel, OwnerProfilePalette::card);
    std::optional<int> index;
    // The type is checked first because toInt() on an empty result would give 0, which is the
    // first row, and a dismissed sheet would then start an export.
    if (chosen.typeId() == QMetaType::Int)
        index = chosen.toInt();
    co_return index;
}

// Asks what to export and hands over to the matching flow. The numbers tested below are positions
// in rows, so reordering the rows means changing the tests too.
QCoro::Task<> OwnerProfileScreen::showExportChooser()
{
    // The screen can be deleted while the sheet is open, and the coroutine would then resume with
    // a dangling this. After the wait only self is used, and only once it has been checked.
    QPointer<OwnerProfileScreen> self = this;
    const QList<OwnerGdprAction*> rows{
        new OwnerGdprAction(QStringLiteral("profile"), OwnerProfilePalette::blue,
                            QStringLiteral("Dati personali (GDPR)"),
                            QStringLiteral("Profilo, impostazioni, storico — file JSON")),
        new OwnerGdprAction(QStringLiteral("receipt"), OwnerProfilePalette::violet,
                            QStringLiteral("Report fiscale per commercialista"),
                            QStringLiteral("CSV con incassi e dettaglio IVA per periodo")),
        new OwnerGdprAction(QStringLiteral("card-membership"), OwnerProfilePalette::blue,
                            QStringLiteral("Tesseramento EPS"),
                            QStringLiteral("Esporta CSV per il portale o importa la risposta"))};
    const std::optional<int> chosen = co_await chooseAction(QStringLiteral("Cosa vuoi esportare?"), QString(), rows);
    if (!self || !chosen)
        co_return;
    if (*chosen == 0)
        co_await self->exportData();
    else if (*chosen == 1)
        self->m_container.read(appNavigatorProvider)->push(QStringLiteral("/owner/settings?section=fiscale"));
    else
        co_await self->showTesseramentoActionChooser();
}

// Fetches the personal data, asks where to save it and writes it as indented JSON. Cancelling the
// save dialog ends quietly; a failed request or write ends in the snackbar of the catch block.
QCoro::Task<> OwnerProfileScreen::exportData()
{
    QPointer<OwnerProfileScreen> self = this;
    // The service and the picker are read before the first wait and held by shared pointers, so
    // they stay alive in the coroutine even if the screen goes away.
    std::shared_ptr<OwnerService> owner = m_container.read(ownerServiceProvider);
    std::shared_ptr<FilePicker> files = m_container.read(filePickerProvider);
    // The user's own calendar day, fixed before the request: at 22:30 UTC in a zone two hours
    // ahead the file already carries the next day's date.
    const QDate today = m_container.read(clockProvider)->nowUtc().toLocalTime().date();
    openProgress();
    try {
        const QJsonObject data = co_await owner->exportMyData();
        if (!self)
            co_return;
        // The spinner goes before the save dialog opens, so the two never stand on top of each
        // other.
        self->closeProgress();
        const QByteArray bytes = ownerprofile::indentedJson(data);
        const std::optional<QString> path =
            co_await files->chooseSavePath(QStringLiteral("Salva esportazione"), ownerprofile::exportFileName(today));
        if (!self || !path)
            co_return;
        // Receives the reason of a failed write. The throw below lands in the same catch as a
        // failed request, where closeProgress() finds nothing left to close.
        QString why;
        // A file that could not be written is a failure, never "saved".
        if (!FilePicker::writeFile(*path, bytes, &why))
            throw UserFacingError(QStringLiteral("file non salvato (%1)").arg(why));
        self->snack(QStringLiteral("Esportazione salvata"));
    } catch (const std::exception& e) {
        // The error may arrive after the screen is gone; there is then no dialog to close and
        // nowhere to show the text.
        if (!self)
            co_return;
        self->closeProgress();
        self->snack(QStringLiteral("Errore esportazione: ") + profileFailure(e));
    }
}

// Second step of the export chooser for the membership cards: row 0 leads to the CSV export, row 1
// to the import of the portal's answer. As in showExportChooser(), the order of the rows decides
// the branch.
QCoro::Task<> OwnerProfileScreen::showTesseramentoActionChooser()
{
    QPointer<OwnerProfileScreen> self = this;
    const QList<OwnerGdprAction*> rows{
        new OwnerGdprAction(QStringLiteral("download"), OwnerProfilePalette::blue,
                            QStringLiteral("Esporta CSV per il portale"),
                            QStringLiteral("Anagrafica soci pronta per il bulk-upload")),
        new OwnerGdprAction(QStringLiteral("upload"), OwnerProfilePalette::green,
                            QStringLiteral("Importa risposta portale"),
                            QStringLiteral("CSV con i numeri tessera assegnati → Attiva"))};
    const std::optional<int> chosen = co_await chooseAction(
        QStringLiteral("Tesseramento EPS"), QStringLiteral("Round-trip con il portale CSEN / UISP / OPES / CSI"), rows);
    if (!self || !chosen)
        co_return;
    if (*chosen == 0)
        co_await self->showTesseramentoExportPicker();
    else
        co_await self->pickAndImportTesseramentoCsv();
}

// Collects the body and the member filter in one sheet, then starts the download. The sheet's
// result is a list of exactly two texts, the body's code first and the filter second.
QCoro::Task<> OwnerProfileScreen::showTesseramentoExportPicker()
{
    QPointer<OwnerProfileScreen> self = this;
    QVBoxLayout* col = nullptr;
    QWidget* panel = chooserPanel(QStringLiteral("Esporta tesseramento per EPS"),
                                  QStringLiteral("Genera un CSV con i dati dei soci, pronto per l'upload sul portale."), col);
    col->addWidget(StyledText::label(QStringLiteral("Ente di Promozione Sportiva"), 12, 600,
                                     AppColors::grey500, panel, StyledText::Option::wrap));
    QComboBox* body = choiceField(ownerprofile::epsBodies(), QStringLiteral("tesseramentoEpsField"), panel);
    col->addWidget(body);
    col->addWidget(StyledText::label(QStringLiteral("Quali soci includere"), 12, 600,
                                     AppColors::grey500, panel, StyledText::Option::wrap));
    QComboBox* filter = choiceField(ownerprofile::cardFilters(), QStringLiteral("tesseramentoFilterField"), panel);
    col->addWidget(filter);
    auto* download = new QPushButton(QStringLiteral("Scarica CSV"), panel);
    download->setObjectName(QStringLiteral("tesseramentoDownload"));
    download->setCursor(Qt::PointingHandCursor);
    download->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                                           " padding: 12px; font-weight: 700; }")
                                .arg(AppColors::primary.name()));
    col->addSpacing(6);
    col->addWidget(download);
    // Reads both boxes at the moment of the click and closes the sheet with their codes, not their
    // labels.
    connect(download, &QPushButton::clicked, panel, [panel, body, filter] {
        // An empty choice gives the first value back.
        const QString code = body->currentData().toString();
        const QString members = filter->currentData().toString();
        if (AppSheet* s = AppSheet::of(panel))
            s->close(QVariantList{code.isEmpty() ? QStringLiteral("csen") : code,
                                  members.isEmpty() ? QStringLiteral("pending") : members});
    });
    const QVariant chosen = co_await showAppBottomSheet(this, panel, OwnerProfilePalette::card);
    // Only the download button closes the sheet with a list. Any other ending stops here, so at(0)
    // and at(1) below always find their two entries.
    if (!self || chosen.typeId() != QMetaType::QVariantList)
        co_return;
    const QVariantList values = chosen.toList();
    co_await self->downloadTesseramentoCsv(values.at(0).toString(), values.at(1).toString());
}

// Asks the service for the CSV, then saves its bytes unchanged. Both texts are taken by value
// because they are needed again after the waits, for the file name and the closing message.
QCoro::Task<> OwnerProfileScreen::downloadTesseramentoCsv(QString epsCode, QString filter)
{
    QPointer<OwnerProfileScreen> self = this;
    std::shared_ptr<OwnerService> owner = m_container.read(ownerServiceProvider);
    std::shared_ptr<FilePicker> files = m_container.read(filePickerProvider);
    // One date serves both the request and the file name, so they agree even when the answer comes
    // after midnight.
    const QDate today = m_container.read(clockProvider)->nowUtc().toLocalTime().date();
    openProgress();
    try {
        const TesseramentoCsvDownload download = co_await owner->tesseramentoExportCsv(epsCode, filter, today);
        if (!self)
            co_return;
        self->closeProgress();
        // Our own name, whatever the answer's header suggests.
        const QString name = OwnerService::tesseramentoFileName(epsCode, today);
        const std::optional<QString> path = co_await files->chooseSavePath(QStringLiteral("Salva CSV tesseramento"), name);
        if (!self || !path)
            co_return;
        QString why;
        // A failed write is reported here with its reason and ends the flow, where exportData()
        // throws to its own catch block instead.
        if (!FilePicker::writeFile(*path, download.bytes, &why)) {
            self->snack(QStringLiteral("Esportazione fallita: file non salvato (") + why + QStringLiteral(")."));
            co_return;
        }
        const QString text = ownerprofile::csvSavedText(download.rows, download.incomplete, epsCode);
        // The same limit as in csvSavedText(), so look and wording match: the plain text goes
        // through snack() with its 4 seconds, the warning gets its own colour and 8 seconds to be
        // read.
        if (download.incomplete < 1) {
            self->snack(text);
        } else if (OverlayHost* host = OverlayHost::of(self)) {
            host->showSnack(text, OwnerProfilePalette::warning, 8000);
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        self->closeProgress();
        self->snack(tesseramento::failureText(e, QStringLiteral("Esportazione fallita")));
    }
}

// Lets the user pick the portal's answer, uploads it and shows the report. No spinner is open
// while the file is being chosen, and cancelling the choice ends without a message.
QCoro::Task<> OwnerProfileScreen::pickAndImportTesseramentoCsv()
{
    QPointer<OwnerProfileScreen> self = this;
    ProviderContainer& container = m_container;
    const std::optional<PickedMedia> picked = co_await tesseramento::pickPortalAnswer(container);
    if (!self || !picked)
        co_return;
    std::shared_ptr<OwnerService> owner = container.read(ownerServiceProvider);
    self->openProgress();
    try {
        // picked lives in the coroutine's frame, so the bytes and the name stay valid for the
        // whole upload.
        const QJsonObject report = co_await owner->tesseramentoImportCsv(picked->bytes, picked->name);
        if (!self)
            co_return;
        self->closeProgress();
        // The report opens only after the spinner has closed. Nothing touches the screen after
        // this wait, so the normal path needs no further check of self.
        co_await showTesseramentoImportResultDialog(self, report);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        self->closeProgress();
        self->snack(tesseramento::failureText(e, QStringLiteral("Importazione fallita")));
    }
}
