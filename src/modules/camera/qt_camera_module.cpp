// The camera through Qt Multimedia, built as a module of its own.

#include "core/platform/camera_module.h"

#include <QCamera>
#include <QCameraDevice>
#include <QDebug>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QObject>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

namespace {

// Turns Qt Multimedia's signals into calls on the sink: frames, stills, state and errors all reach
// the owner that way, and the one direct answer is capture()'s bool. The session, video sink and
// image capture live as long as the module, while the camera is rebuilt on each start().
class QtCameraModule : public CameraModule {
public:
    explicit QtCameraModule(CameraModuleSink* sink)
        : m_sink(sink)
    {
        m_session.setVideoSink(&m_video);
        m_session.setImageCapture(&m_capture);
        // Every connection in this class names m_context as its receiver, so destroying that one
        // object cuts them all.
        QObject::connect(&m_video, &QVideoSink::videoFrameChanged, m_context.get(),
                         [this](const QVideoFrame& frame) {
                             // The frame is copied into the closure and becomes an image only if
                             // the sink calls it, so a frame the sink skips costs no conversion.
                             if (frame.isValid())
                                 m_sink->cameraFrame([frame]() mutable { return frame.toImage(); });
                         });
        QObject::connect(&m_capture, &QImageCapture::imageCaptured, m_context.get(),
                         [this](int, const QImage& image) { m_sink->cameraCaptured(image); });
        QObject::connect(&m_capture, &QImageCapture::errorOccurred, m_context.get(),
                         [this](int, QImageCapture::Error, const QString& text) {
                             // A null image stands for failure, so a capture that was accepted is
                             // answered here too.
                             qDebug().noquote() << "[Camera] capture failed:" << text;
                             m_sink->cameraCaptured(QImage());
                         });
    }

    ~QtCameraModule() override
    {
        // Nothing reaches the sink once its owner lets the module go.
        m_context.reset();
        // Detached while both still exist: members die in reverse order, so m_camera goes before
        // m_session.
        m_session.setCamera(nullptr);
    }

    void start(bool frontFacing) override
    {
        const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
        if (devices.isEmpty()) {
            m_sink->cameraUnavailable(
                QStringLiteral("Nessuna fotocamera disponibile su questo dispositivo"));
            return;
        }
        const QCameraDevice::Position wanted =
            frontFacing ? QCameraDevice::FrontFace : QCameraDevice::BackFace;
        QCameraDevice device = devices.first();
        // There is no break, so the last device with the wanted position wins. With none, as with
        // a single webcam of unspecified position, the first device stays chosen.
        for (const QCameraDevice& d : devices)
            if (d.position() == wanted)
                device = d;
        // The session must let go of the old camera first, because the assignment to m_camera
        // below destroys it.
        m_session.setCamera(nullptr);
        m_camera = std::make_unique<QCamera>(device);
        QObject::connect(m_camera.get(), &QCamera::errorOccurred, m_context.get(),
                         [this](QCamera::Error, const QString& text) {
                             qDebug().noquote() << "[Camera] error:" << text;
                             m_sink->cameraUnavailable(
                                 QStringLiteral("Fotocamera non disponibile: ") + text);
                             m_sink->cameraRunning(false, false);
                         });
        QObject::connect(m_camera.get(), &QCamera::activeChanged, m_context.get(),
                         [this](bool active) {
                             m_sink->cameraRunning(active, false);
                             if (active)
                                 m_sink->cameraUnavailable(QString());
                         });
        m_session.setCamera(m_camera.get());
        // Sent before start(), so that an activeChanged raised during that call comes later and
        // replaces the "starting" state.
        m_sink->cameraRunning(false, true);
        m_camera->start();
    }

    void stop() override
    {
        if (m_camera)
            m_camera->stop();
        // Sent even when no camera was ever made, so the sink ends with torch off and not running
        // in either case.
        m_sink->cameraTorch(false);
        m_sink->cameraRunning(false, false);
    }

    void toggleTorch() override
    {
        if (!m_camera || !m_camera->isActive() || !m_camera->isTorchModeSupported(QCamera::TorchOn))
            return;
        const bool on = m_camera->torchMode() == QCamera::TorchOn;
        m_camera->setTorchMode(on ? QCamera::TorchOff : QCamera::TorchOn);
        // The mode is read back from the camera, so the sink hears what took effect and not what
        // was asked for.
        m_sink->cameraTorch(m_camera->torchMode() == QCamera::TorchOn);
    }

    bool capture() override
    {
        // False means no picture was requested and this call brings no cameraCaptured; after true
        // the result comes later through the sink.
        if (!m_camera || !m_camera->isActive() || !m_capture.isReadyForCapture())
            return false;
        m_capture.capture();
        return true;
    }

private:
    // Borrowed, never deleted here: it must stay valid until the destructor has dropped m_context.
    CameraModuleSink* m_sink;
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>(); // the connections' end
    QMediaCaptureSession m_session;
    QVideoSink m_video;
    QImageCapture m_capture;
    std::unique_ptr<QCamera> m_camera;
};

} // namespace

extern "C" Q_DECL_EXPORT CameraModule* corvanta_camera_module_create(CameraModuleSink* sink)
{
    return new QtCameraModule(sink);
}
