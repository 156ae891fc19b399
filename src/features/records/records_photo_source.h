#pragma once

#include "core/platform/image_picker.h"
#include "core/platform/provider_decl.h"
#include "kit/camera_photo_sheet.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class CameraScanner;
class QLabel;
class QPushButton;

// How far a desk photo is scaled down before it travels, and its JPEG quality.
using DeskPhotoLimits = CameraPhotoLimits;
inline constexpr DeskPhotoLimits kRegistrationPhotoLimits{600, 80};
inline constexpr DeskPhotoLimits kCertificatePhotoLimits{1200, 85};
// The certificate review sheet's uploads: at most 2000 wide and 2800 high.
inline constexpr DeskPhotoLimits kCertificateReviewPhotoLimits{2000, 85, false, 2800};

// The sheet asking where a photo comes from: "camera", "gallery", "qr", or "" when dismissed.
QCoro::Task<QString> chooseDeskPhotoSource(QWidget* context);

// "png" when the name's part after its last dot is "png" in any case, else "jpeg".
QString deskPhotoType(const QString& fileName);
// The picked file as a data URL ("data:image/<type>;base64,..."). A picture larger than the
// limits is scaled down to fit them (on a worker thread), and one in another format than its
// name gives is encoded again, so the bytes match the type; a file Qt cannot decode (a HEIC)
// travels as it is.
QCoro::Task<QString> deskPhotoDataUrl(PickedMedia media, DeskPhotoLimits limits);

// The webcam sheet of the desk's photos.
using DeskCameraSheet = CameraPhotoSheet;

// A picture from the webcam (the camera factory of ref); nothing when the desk cancels or the
// camera gives none.
QCoro::Task<std::optional<PickedMedia>> captureDeskPhoto(QWidget* context, ProviderContainer& ref,
                                                         DeskPhotoLimits limits);
