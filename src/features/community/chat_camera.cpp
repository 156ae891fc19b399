/*
 * Waits for one camera photo within kChatPhotoLimits and passes on just its bytes, treating empty
 * bytes as no photo.
 */
#include "features/community/chat_camera.h"

QCoro::Task<std::optional<QByteArray>> capturePhotoForChat(QWidget* context, ProviderContainer& ref)
{
    const std::optional<PickedMedia> picture = co_await captureCameraPhoto(context, ref, kChatPhotoLimits);
    if (!picture || picture->bytes.isEmpty())
        co_return std::nullopt;
    co_return picture->bytes;
}
