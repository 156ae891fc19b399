#pragma once

#include "core/platform/provider_decl.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Picks one video file (mp4, mov, avi, webm or mkv) for an exercise: its path, or nothing when
// cancelled (tests install their own).
using ExerciseVideoFilePicker = std::function<QCoro::Task<std::optional<QString>>(QWidget* context)>;
extern const Provider<ExerciseVideoFilePicker> exerciseVideoFilePickerProvider;

// The file's bytes, read on a worker thread; a file above the cap is refused before it is read.
struct ExerciseVideoFile {
    QByteArray bytes;
    QString fileName;
    QString refusal; // the message shown instead, when not empty
};
QCoro::Task<ExerciseVideoFile> readExerciseVideoFile(QString path);
