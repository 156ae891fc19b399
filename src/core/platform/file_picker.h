#pragma once

#include "core/platform/image_picker.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// Opens and saves the files the user chooses (tables to import, exports). Screens never call
// the file dialog directly; tests put a fake in.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    // A file with one of the extensions ("csv", "xlsx"), read whole; nothing when cancelled or
    // unreadable.
    virtual QCoro::Task<std::optional<PickedMedia>> openFile(QString title, QStringList extensions);
    // The path the user chose to save under, name suggested; nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggestedName);

    // Writes bytes whole or not at all (QSaveFile); false with the reason in error.
    static bool writeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);
};
