/*
 * Lets the user choose a file to read or a path to save under, and writes bytes to such a path.
 * Both choices go through chooseFilesWithDialog, and an empty list from it, meaning cancelled,
 * becomes nullopt. Choosing a save path writes nothing: the caller passes it to writeFile
 * afterwards.
 */
#include "core/platform/file_picker.h"

#include "core/platform/file_dialog.h"

#include <QCoroSignal>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

QCoro::Task<std::optional<PickedMedia>> FilePicker::openFile(QString title, QStringList extensions)
{
    QStringList patterns;
    // {"csv", "xlsx"} becomes the filter "File (*.csv *.xlsx)".
    for (const QString& e : extensions)
        patterns << QStringLiteral("*.") + e;
    FileDialogRequest request;
    request.title = title;
    request.filter = QStringLiteral("File (%1)").arg(patterns.join(QLatin1Char(' ')));
    const QStringList chosen = co_await chooseFilesWithDialog(nullptr, std::move(request));
    if (chosen.isEmpty())
        co_return std::nullopt;
    // The request leaves multiple at false, so the first path is the whole choice.
    const QString path = chosen.first();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "[Picker] cannot read" << QFileInfo(path).fileName();
        co_return std::nullopt;
    }
    // An empty file still gives a PickedMedia, with no bytes in it.
    co_return PickedMedia{f.readAll(), QFileInfo(path).fileName()};
}

QCoro::Task<std::optional<QString>> FilePicker::chooseSavePath(QString title, QString suggestedName)
{
    FileDialogRequest request;
    request.title = title;
    request.folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    request.suggestedName = suggestedName;
    request.save = true;
    const QStringList chosen = co_await chooseFilesWithDialog(nullptr, std::move(request));
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

bool FilePicker::writeFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    // The bytes go to a temporary file until commit() puts it in place of the target, so a failed
    // open, a short write or a failed commit leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}
