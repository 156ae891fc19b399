#pragma once

#include "kit/camera_photo_sheet.h"

#include <QByteArray>
#include <QCoroTask>

#include <optional>

class ProviderContainer;
class QWidget;

// A chat photo: at most 1200 pixels wide (no height limit), JPEG quality 85.
inline constexpr CameraPhotoLimits kChatPhotoLimits{1200, 85, true};

// One photo from the camera for the chat's camera button: its JPEG bytes, or nothing when the
// user cancels or there is no camera.
QCoro::Task<std::optional<QByteArray>> capturePhotoForChat(QWidget* context, ProviderContainer& ref);
