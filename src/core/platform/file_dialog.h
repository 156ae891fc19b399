#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

class QWidget;

struct FileDialogRequest {
    QString title;
    // Where the dialog opens; the suggested name is put in it for a save.
    QString folder;
    QString suggestedName;
    // "Video (*.mp4 *.mov)"; everything when empty.
    QString filter;
    bool save = false;
    bool multiple = false;
};

// The one way every file is chosen, to open or to save: the system's dialog, shown without a
// nested event loop; the paths chosen are read from it as it closes, before it can be deleted,
// and it is deleted afterwards. Empty when cancelled.
QCoro::Task<QStringList> chooseFilesWithDialog(QWidget* context, FileDialogRequest request);
