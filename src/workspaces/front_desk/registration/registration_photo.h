#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class CameraScanner;
class ProviderContainer;
class QLabel;

namespace registration {

// The registration photo: at most 600 × 600 (proportions kept), JPEG quality 80, worked out on a
// worker thread. Empty when the bytes are not an image.
QCoro::Task<QByteArray> photoJpeg(QByteArray encoded);
QCoro::Task<QByteArray> photoJpegFromImage(QImage image);
QByteArray photoJpegNow(const QImage& image);

// The sheet of photo sources: "camera", "gallery", "qr", or empty when dismissed.
QCoro::Task<QString> choosePhotoSource(QWidget* context);

// A still picture of the webcam through the camera layer; nothing when closed.
QCoro::Task<std::optional<QImage>> takeWebcamPhoto(QWidget* context, ProviderContainer& container);

} // namespace registration

// The webcam's preview with "Scatta" and "Annulla".
class RegistrationWebcamView : public QWidget {
    Q_OBJECT
public:
    RegistrationWebcamView(std::unique_ptr<CameraScanner> camera, QWidget* parent = nullptr);
    ~RegistrationWebcamView() override;
    CameraScanner* camera() const { return m_camera.get(); }

private:
    QCoro::Task<> shoot();
    std::unique_ptr<CameraScanner> m_camera;
    QLabel* m_preview;
    QLabel* m_status;
    bool m_shooting = false;
};
