/*
 * Fills a file dialog request in save mode, awaits the chosen list and reduces it to its first
 * path, or to nothing when the list is empty.
 */
#include "core/platform/save_location.h"

#include "core/platform/file_dialog.h"

QCoro::Task<std::optional<QString>> askSaveLocationWithDialog(QWidget* context, SaveLocationRequest request)
{
    FileDialogRequest ask;
    ask.title = request.title;
    ask.folder = request.folder;
    ask.suggestedName = request.suggestedName;
    ask.filter = request.filter;
    ask.save = true;
    const QStringList chosen = co_await chooseFilesWithDialog(context, std::move(ask));
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}
