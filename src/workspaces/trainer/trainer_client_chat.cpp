/*
 * Hands a client's id, name and picture to openChatWithUser and finishes when that call does.
 */
#include "workspaces/trainer/trainer_client_chat.h"

#include "features/chat/open_chat_with_user.h"

QCoro::Task<> openTrainerClientChat(QPointer<QWidget> anchor, ProviderContainer& container, TrainerClient client,
                                    const char* logTag)
{
    co_await openChatWithUser(anchor, container, client.id, client.name, client.profilePicture, logTag);
}
