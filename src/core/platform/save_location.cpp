#include "core/platform/save_location.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QPointer>

QCoro::Task<std::optional<QString>> askSaveLocationWithDialog(QWidget* context, SaveLocationRequest request)
{
    auto* dialog = new QFileDialog(context, request.title, QDir(request.folder).filePath(request.suggestedName),
                                   request.filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    QPointer<QFileDialog> d = dialog;
    dialog->open();
    const auto result = co_await qCoro(dialog, &QDialog::finished);
    if (!d || result != QDialog::Accepted || d->selectedFiles().isEmpty())
        co_return std::nullopt;
    co_return d->selectedFiles().first();
}
