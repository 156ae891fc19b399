/*
 * Shows messages on the opener's screen and lets the user pick one certificate file, which comes
 * back as its bytes with the bare file name. The picker is handed out through a provider as a
 * shared object.
 */
#include "workspaces/front_desk/registration/registration_step_hooks.h"

#include "core/platform/provider_container.h"
#include "core/utils/exception_text.h"
#include "kit/app_overlay.h"

#include <QCoroSignal>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <stdexcept>

namespace registration {

void snack(const RegistrationStepHooks& hooks, const QString& message)
{
    // Without an overlay host for the opener the message is dropped.
    if (OverlayHost* host = OverlayHost::of(hooks.opener))
        host->showSnack(message, false, 4000);
}

} // namespace registration

QCoro::Task<std::optional<PickedMedia>> RegistrationDocumentPicker::pickDocument()
{
    // Not modal-blocking: the event loop runs while the dialog is open.
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, QStringLiteral("Certificato medico"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Documenti (*.jpg *.jpeg *.png *.pdf)"));
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    QString path;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        path = dialog->selectedFiles().first();
    // The path is already copied; deletion is deferred because the coroutine resumes on the
    // dialog's own finished signal.
    if (dialog)
        dialog->deleteLater();
    // Cancelling and accepting without a file both end here, as an empty path.
    if (path.isEmpty())
        co_return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserFacingError(QStringLiteral("file non leggibile"));
    co_return PickedMedia{file.readAll(), QFileInfo(path).fileName()};
}

const Provider<RegistrationDocumentPicker> registrationDocumentPickerProvider{
    QStringLiteral("registrationDocumentPickerProvider"),
    [](ProviderContainer&) { return std::make_shared<RegistrationDocumentPicker>(); }};
