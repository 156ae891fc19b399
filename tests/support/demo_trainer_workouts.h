#pragma once

#include "support/standin_backend.h"

#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

namespace standin {

// The trainer's writes on the demo that the store's paths do not tell: exercises made, changed
// and deleted, a video's upload completed, workouts and splits assigned (the client's card and
// his assigned split follow); each changes what the next read returns. A client with no split
// reads null as his assigned split.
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
