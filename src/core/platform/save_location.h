#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// What a save dialog proposes: its title, the folder and file name it starts with, the filter.
struct SaveLocationRequest {
    QString title;
    QString folder;
    QString suggestedName;
    QString filter;
};

// Asks where a file goes: the chosen path, or nothing when cancelled. The default is the
// system's save dialog (saveLocationPickerProvider); tests install their own.
using SaveLocationPicker = std::function<QCoro::Task<std::optional<QString>>(QWidget* context, SaveLocationRequest request)>;

// The system's save dialog, opened without a nested event loop.
QCoro::Task<std::optional<QString>> askSaveLocationWithDialog(QWidget* context, SaveLocationRequest request);
