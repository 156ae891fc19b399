#include "core/platform/image_picker.h"

#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QCoroSignal>

namespace {

std::optional<PickedMedia> readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "[Picker] cannot read" << QFileInfo(path).fileName();
        return std::nullopt;
    }
    return PickedMedia{f.readAll(), QFileInfo(path).fileName()};
}

} // namespace

QCoro::Task<QStringList> ImagePicker::choosePaths(bool multiple)
{
    // A non-blocking dialog: the event loop keeps running while it is open.
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, QStringLiteral("Scegli un'immagine"));
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Immagini (*.png *.jpg *.jpeg *.webp *.gif *.heic)"));
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    QStringList paths;
    if (dialog && result == QDialog::Accepted)
        paths = dialog->selectedFiles();
    if (dialog)
        dialog->deleteLater();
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
