#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;

// Publishes the caption (trimmed, possibly empty) to a scope ("local" or "global").
using ShareToCommunityPublish = std::function<QCoro::Task<>(QString caption, QString scope)>;

// The sheet that shares something of the user's: first where ("Un amico" is not there yet,
// "Community" goes on), then the caption (starting with defaultCaption) and the scope ("local"
// first when the user has a gym; without one "Palestra" and "Entrambi" are dimmed; "both" is
// sent as "global"). Answers true once publish succeeded (the sheet then closes); a failed
// publish shows "Errore: " with the error and keeps the form as it was; closed any other way
// (a tap outside, a drag down, "Annulla") it answers false.
QCoro::Task<bool> showShareToCommunitySheet(QWidget* context, QString defaultCaption, bool hasGym,
                                            ShareToCommunityPublish publish, QString title);
