/*
 * Lets the user choose one video in a file dialog and loads it into memory. The two steps are
 * separate: the provider yields a path or nothing, and readExerciseVideoFile turns a path into
 * bytes or a refusal text. The size is tested twice, first from the file's metadata and again on
 * the bytes really read, so a file that grows in between is still refused.
 */
#include "workspaces/trainer/workouts/exercise_video_file.h"

#include "core/platform/file_dialog.h"
#include "core/platform/provider_container.h"
#include "workspaces/trainer/workouts/workouts_rules.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

const Provider<ExerciseVideoFilePicker> exerciseVideoFilePickerProvider{
    QStringLiteral("exerciseVideoFilePickerProvider"), [](ProviderContainer&) {
        return std::make_shared<ExerciseVideoFilePicker>([](QWidget* context) -> QCoro::Task<std::optional<QString>> {
            FileDialogRequest request;
            request.title = QStringLiteral("Video");
            request.filter = QStringLiteral("Video (*.mp4 *.mov *.avi *.webm *.mkv)");
            const QStringList chosen = co_await chooseFilesWithDialog(context, std::move(request));
            if (chosen.isEmpty())
                co_return std::nullopt;
            co_return chosen.first();
        });
    }};

namespace {

const QString kVideoTooLarge = QStringLiteral("Video troppo grande (max 200 MB)");

ExerciseVideoFile readVideoBytes(const QString& path)
{
    ExerciseVideoFile out;
    out.fileName = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.refusal = QStringLiteral("Impossibile leggere il video");
        return out;
    }
    // Asking for one byte beyond the cap tells a file of exactly the cap, which passes, from a
    // longer one, without loading the rest.
    out.bytes = file.read(trainerworkouts::kExerciseVideoByteCap + 1);
    if (out.bytes.size() > trainerworkouts::kExerciseVideoByteCap) {
        out.bytes.clear();
        out.refusal = kVideoTooLarge;
    }
    return out;
}

} // namespace

QCoro::Task<ExerciseVideoFile> readExerciseVideoFile(QString path)
{
    const QFileInfo info(path);
    if (info.size() > trainerworkouts::kExerciseVideoByteCap) {
        ExerciseVideoFile refused;
        refused.fileName = info.fileName();
        refused.refusal = kVideoTooLarge;
        co_return refused;
    }
    // The lambda holds its own copy of the path, as it runs on a pool thread while this coroutine
    // is suspended.
    const auto readBytes = [path] { return readVideoBytes(path); };
    ExerciseVideoFile read = co_await QtConcurrent::run(readBytes);
    co_return read;
}
