#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;

// Publishes the caption (trimmed, possibly empty) to a scope ("local" or "global").
using ShareToCommunityPublish = std::function<QCoro::Task<>(QString caption, QString scope)>;

// The sheet that shares something to the community: the caption (starting with
// defaultCaption) and where ("local" first when the user has a gym, "both" sent as "global").
// Answers true once publish succeeded (the sheet then closes); a failed publish shows
// "Errore: " with the error and keeps the sheet open; closed any other way it answers false.
QCoro::Task<bool> showShareToCommunitySheet(QWidget* context, QString defaultCaption, bool hasGym,
                                            ShareToCommunityPublish publish, QString title);
