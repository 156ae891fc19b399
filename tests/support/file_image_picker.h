#pragma once

#include "core/platform/image_picker.h"

#include <QStringList>

namespace testutil {

// Answers the file dialog with the paths it holds (real files, read back by the picker); an
// empty list is a cancelled dialog.
class FileImagePicker : public ImagePicker {
public:
    QStringList paths;
    int opened = 0;

protected:
    QCoro::Task<QStringList> choosePaths(bool) override
    {
        ++opened;
        QStringList chosen = paths;
        co_return chosen;
    }
};

} // namespace testutil
