#pragma once

#include "support/standin_backend.h"

#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

namespace standin {

// The trainer workouts page's writes on the demo: exercises made, changed and deleted, workouts
// and splits deleted, a video's upload completed, workouts and splits assigned; each changes
// what the next read returns.
struct DemoReads {
    std::function<QJsonValue(const QString& path)> read;
    std::function<void(const QString& path, const QJsonValue& value)> keep;
    std::function<int()> nextId;
};
std::optional<Reply> demoTrainerWorkoutsWrite(const RecordedRequest& request, const DemoReads& reads);

// Object storage on the demo's own port: the signed URL points back at it, its PUT is taken
// without a token, and the multipart fallback answers too.
std::optional<Reply> demoStorageAnswer(const RecordedRequest& request);

} // namespace standin
