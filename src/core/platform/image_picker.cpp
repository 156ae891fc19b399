/*
 * Turns the user's choice in a file dialog into files read whole into memory. Both pick functions
 * wait for choosePaths(), which a subclass can replace to supply paths without a dialog, and then
 * read each path through one helper. An unreadable file is logged by name and never raises an
 * error.
 */
#include "core/platform/image_picker.h"

#include "core/platform/file_dialog.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QCoroSignal>

namespace {

std::optional<PickedMedia> readFile(const QString& path)
{
    QFile f(path);
    // Only a failure to open gives nothing; an empty file still counts as picked, with no bytes.
    if (!f.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "[Picker] cannot read" << QFileInfo(path).fileName();
        return std::nullopt;
    }
    return PickedMedia{f.readAll(), QFileInfo(path).fileName()};
}

} // namespace

QCoro::Task<QStringList> ImagePicker::choosePaths(bool multiple)
{
    FileDialogRequest request;
    request.title = QStringLiteral("Scegli un'immagine");
    request.filter = QStringLiteral("Immagini (*.png *.jpg *.jpeg *.webp *.gif *.heic)");
    request.multiple = multiple;
    const QStringList paths = co_await chooseFilesWithDialog(nullptr, std::move(request));
    co_return paths;
}

QCoro::Task<std::optional<PickedMedia>> ImagePicker::pickImage()
{
    const QStringList paths = co_await choosePaths(false);
    if (paths.isEmpty())
        co_return std::nullopt;
    co_return readFile(paths.first());
}

QCoro::Task<QList<PickedMedia>> ImagePicker::pickImages()
{
    const QStringList paths = co_await choosePaths(true);
    QList<PickedMedia> out;
    // Unreadable files are left out and the rest keep the dialog's order, so the result can be
    // shorter than the selection.
    for (const QString& p : paths)
        if (auto m = readFile(p))
            out << *m;
    co_return out;
}

QCoro::Task<std::optional<PickedMedia>> pickImageCompat(ImagePicker& picker)
{
    co_return co_await picker.pickImage();
}

QCoro::Task<QList<PickedMedia>> pickMultiImageCompat(ImagePicker& picker)
{
    co_return co_await picker.pickImages();
}
