#pragma once

#include "core/models/trainer_models.h"
#include "core/platform/provider_container.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

// Opens the chat with a client from anchor: the user's conversation whose other user is the
// client, else a new one (empty id, the client's name and picture). A failed read of the
// conversations shows "Errore apertura chat: " and its text; nothing opens once anchor is gone.
QCoro::Task<> openTrainerClientChat(QPointer<QWidget> anchor, ProviderContainer& container, TrainerClient client,
                                    const char* logTag);
