#include "core/platform/file_picker.h"

#include <QCoroSignal>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

QCoro::Task<std::optional<PickedMedia>> FilePicker::openFile(QString title, QStringList extensions)
{
    // A non-blocking dialog: the event loop keeps running while it is open.
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QStringList patterns;
    for (const QString& e : extensions)
        patterns << QStringLiteral("*.") + e;
    dialog->setNameFilter(QStringLiteral("File (%1)").arg(patterns.join(QLatin1Char(' '))));
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    QString path;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        path = dialog->selectedFiles().first();
    if (dialog)
        dialog->deleteLater();
    if (path.isEmpty())
        co_return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "[Picker] cannot read" << QFileInfo(path).fileName();
        co_return std::nullopt;
    }
    co_return PickedMedia{f.readAll(), QFileInfo(path).fileName()};
}

QCoro::Task<std::optional<QString>> FilePicker::chooseSavePath(QString title, QString suggestedName)
{
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->selectFile(suggestedName);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    std::optional<QString> path;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        path = dialog->selectedFiles().first();
    if (dialog)
        dialog->deleteLater();
    co_return path;
}

bool FilePicker::writeFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}
