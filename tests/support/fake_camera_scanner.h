#pragma once

#include "core/platform/camera_scanner.h"

#include <QPointer>

#include <optional>

// A camera without hardware: starts and stops at once, reports the detections a test emits,
// and sends the frames a test feeds through the real decoder.
class FakeCameraScanner : public CameraScanner {
    Q_OBJECT
public:
    void start() override;
    void stop() override;
    QCoro::Task<> toggleTorch() override;
    void switchCamera() override;
    QCoro::Task<std::optional<QImage>> capture() override;

    // As the camera reports them, running or not (late detections of a stopped scanner).
    void emitDetection(const QStringList& codes) { Q_EMIT detected(codes); }
    // Through the decoder on its worker, as a camera frame; false when dropped.
    bool feedFrame(const QImage& frame);
    // Ends the capture under way (hold set) with the picture or with nothing.
    void releaseCapture();

    bool hasTorch = true;
    bool holdCapture = false;
    std::optional<QImage> picture;
    int starts = 0;
    int stops = 0;
    int switches = 0;
    int captures = 0;

Q_SIGNALS:
    void captureReleased();
};

class FakeCameraScannerFactory : public CameraScannerFactory {
public:
    std::unique_ptr<CameraScanner> create() override;
    // The scanner of the page opened last (nullptr once that page is gone).
    FakeCameraScanner* last() const { return m_last.data(); }
    // Given to every scanner made from now on.
    bool holdCapture = false;
    std::optional<QImage> picture;

private:
    QPointer<FakeCameraScanner> m_last;
};
