#pragma once

#include "support/standin_backend.h"

#include <QJsonObject>
#include <QString>

namespace standin {

// The post a multipart POST /api/community/posts creates on the demo: the fields it read
// echoed in the post record's keys, the author taken from the signed-in user (or his gym when
// posted in its name), its pictures from the storage paths or URLs the form names.
QJsonObject demoCreatedPost(const QJsonObject& user, const RecordedRequest& request, const QString& id);

// The feed's answer with post first among the unpinned ones.
QJsonObject demoFeedWith(QJsonObject feed, const QJsonObject& post);

} // namespace standin
