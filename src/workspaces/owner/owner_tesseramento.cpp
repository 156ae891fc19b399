/*
 * Lets the user choose the portal's answer file and turns a failed import into text for the
 * screen. The two helpers share no state.
 */
#include "workspaces/owner/owner_tesseramento.h"

#include "core/net/api_client.h"
#include "core/platform/file_picker.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"

#include <QDebug>
#include <QStringList>

namespace tesseramento {

QCoro::Task<std::optional<PickedMedia>> pickPortalAnswer(ProviderContainer& container)
{
    // The shared pointer keeps the picker alive while the dialog is open.
    std::shared_ptr<FilePicker> files = container.read(filePickerProvider);
    // Named, not braced in the co_await: GCC cannot keep a braced list in a coroutine frame.
    const QStringList extensions{QStringLiteral("csv"), QStringLiteral("xlsx"), QStringLiteral("xls")};
    std::optional<PickedMedia> picked =
        co_await files->openFile(QStringLiteral("Seleziona la risposta del portale EPS"), extensions);
    // A file without a name is treated like a cancelled dialog.
    if (picked && picked->name.isEmpty())
        picked.reset();
    co_return picked;
}

QString failureText(const std::exception& error, const QString& fallback)
{
    // Only an ApiError with a non-blank detail is shown as it is; anything else is logged and
    // replaced by fallback.
    if (const auto* api = dynamic_cast<const ApiError*>(&error)) {
        const QString detail = api->detail().trimmed();
        if (!detail.isEmpty())
            return detail;
    }
    qDebug().noquote() << "[Tesseramento]" << error.what();
    return fallback;
}

} // namespace tesseramento
