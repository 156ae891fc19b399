#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class ProviderContainer;

// Opens the chat with a user from anchor: the signed-in user's conversation whose other user is
// userId, else a new one (empty id, the name and picture). A failed read of the conversations
// shows "Errore apertura chat: " and its text; nothing opens once anchor is gone.
QCoro::Task<> openChatWithUser(QPointer<QWidget> anchor, ProviderContainer& container, QString userId,
                               QString name, std::optional<QString> picture, const char* logTag);
