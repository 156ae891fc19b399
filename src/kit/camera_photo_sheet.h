#pragma once

#include "core/platform/image_picker.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class CameraScanner;
class ProviderContainer;
class QLabel;
class QPushButton;

// How far a photo is scaled down before it travels, and its JPEG quality: both sides within
// maxSide, or with widthOnly the width alone (no height limit).
struct CameraPhotoLimits {
    int maxSide = 600;
    int jpegQuality = 80;
    bool widthOnly = false;
    // A height limit of its own (maxSide is then the width's); 0 when maxSide bounds both.
    int maxHeight = 0;
};

// A plain-text label of the photo sheets in a font and colour, transparent to the mouse.
QLabel* photoSheetLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);

// image scaled down to fit limits and encoded: PNG for type "png", JPEG at the limits' quality
// otherwise (in place: callers run it on a worker).
QByteArray encodeCameraPhoto(const QImage& image, const QString& type, CameraPhotoLimits limits);

// The webcam: the live preview, "Scatta" and "Annulla". Closes with the picture within the
// limits as JPEG bytes named "camera.jpg" (encoded off the UI thread), or with nothing.
class CameraPhotoSheet : public QWidget {
    Q_OBJECT
public:
    CameraPhotoSheet(std::unique_ptr<CameraScanner> camera, CameraPhotoLimits limits,
                     QWidget* parent = nullptr);
    ~CameraPhotoSheet() override;

    CameraScanner* camera() const { return m_camera.get(); }
    bool isCapturing() const { return m_capturing; }
    void shoot();

private:
    QCoro::Task<> capture();
    void refresh();
    void closeSheet(const std::optional<PickedMedia>& picture);

    std::unique_ptr<CameraScanner> m_camera;
    CameraPhotoLimits m_limits;
    QLabel* m_preview = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_shoot = nullptr;
    bool m_capturing = false;
};

// A picture from the webcam (the camera factory of ref) in the sheet; nothing when the user
// cancels or the camera gives none.
QCoro::Task<std::optional<PickedMedia>> captureCameraPhoto(QWidget* context, ProviderContainer& ref,
                                                           CameraPhotoLimits limits);
