#pragma once

#include "core/platform/file_picker.h"

#include <QStringList>

#include <optional>

namespace testutil {

// Answers the open and save dialogs with what the test set (a save path in a temporary
// folder, so the bytes are really written and read back); nothing is a cancelled dialog.
class FakeFilePicker : public FilePicker {
public:
    std::optional<PickedMedia> toOpen;
    QString openTitle;
    QStringList openExtensions;
    int openAsked = 0;

    std::optional<QString> savePath;
    QString saveTitle;
    QString suggestedName;
    int saveAsked = 0;

    QCoro::Task<std::optional<PickedMedia>> openFile(QString title, QStringList extensions) override
    {
        ++openAsked;
        openTitle = title;
        openExtensions = extensions;
        std::optional<PickedMedia> picked = toOpen;
        co_return picked;
    }
    QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggested) override
    {
        ++saveAsked;
        saveTitle = title;
        suggestedName = suggested;
        std::optional<QString> path = savePath;
        co_return path;
    }
};

} // namespace testutil
