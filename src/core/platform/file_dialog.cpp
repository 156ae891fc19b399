#include "core/platform/file_dialog.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QPointer>

#include <memory>

QCoro::Task<QStringList> chooseFilesWithDialog(QWidget* context, FileDialogRequest request)
{
    QPointer<QFileDialog> dialog = new QFileDialog(context, request.title);
    // Deleted here once read: a dialog deleting itself on close was gone by the time the
    // awaiting code resumed, and the choice was lost.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    if (request.save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles
                                             : QFileDialog::ExistingFile);
    }
    if (!request.filter.isEmpty())
        dialog->setNameFilter(request.filter);
    if (!request.folder.isEmpty())
        dialog->setDirectory(request.folder);
    if (!request.suggestedName.isEmpty())
        dialog->selectFile(request.suggestedName);
    // Read in the emission itself, whatever happens to the dialog after.
    auto chosen = std::make_shared<QStringList>();
    QObject::connect(dialog.data(), &QDialog::finished, dialog.data(),
                     [chosen, d = dialog.data()](int result) {
                         if (result == QDialog::Accepted)
                             *chosen = d->selectedFiles();
                     });
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    co_return *chosen;
}
