#pragma once

#include "core/platform/provider_decl.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

// The barcode zxing finds in image (every format), as one text; empty when there is none.
QStringList decodeBarcodes(const QImage& image);

// The preview and the codes of one frame, worked out on the decoder's thread.
struct DecodedFrame {
    QImage preview;    // at most kCameraPreviewWidth wide
    QStringList codes; // raw texts, first first
    qint64 decodeNs = 0;
};

constexpr int kCameraPreviewWidth = 960;

// Decodes camera frames on a worker thread of its own, one at a time: a frame offered while
// one is being decoded is dropped, so the UI thread never waits and never queues.
class BarcodeFrameDecoder : public QObject {
    Q_OBJECT
public:
    explicit BarcodeFrameDecoder(QObject* parent = nullptr);
    ~BarcodeFrameDecoder() override;

    // source runs on the worker (a video frame's conversion is paid there). False when dropped.
    bool offer(std::function<QImage()> source);
    bool offerImage(const QImage& image);
    bool isBusy() const { return m_busy; }
    int dropped() const { return m_dropped; }
    // The worker's thread start and the reader's first use, paid on the worker as the decoder
    // is made (while the camera starts); frames offered before it ends are dropped.
    bool isWarm() const { return m_warm; }

Q_SIGNALS:
    void warmed();
    // On the decoder's own thread of birth, after each decoded frame.
    void decoded(const DecodedFrame& frame);

private:
    QThreadPool m_pool;
    bool m_busy = false;
    bool m_warm = false;
    int m_dropped = 0;
};

// A photo ready to send: scaled down to at most 1280 pixels wide, JPEG quality 85, worked out
// on a worker thread. Empty when the image is null or the bytes are not an image.
QCoro::Task<QByteArray> encodeScanPhoto(QImage image);
QCoro::Task<QByteArray> encodeScanPhotoBytes(QByteArray encoded);
// The same work done in place (the worker's body).
QByteArray scanPhotoJpeg(const QImage& image);

enum class CameraFacing { back, front };

// The live camera of the scanner pages: preview frames, barcode detections, torch, camera
// switch and still pictures. Frames go through one BarcodeFrameDecoder.
class CameraScanner : public QObject {
    Q_OBJECT
public:
    explicit CameraScanner(QObject* parent = nullptr);

    virtual void start() = 0;
    virtual void stop() = 0;
    // Toggles the torch where the camera runs and has one; ends when the camera has answered.
    virtual QCoro::Task<> toggleTorch() = 0;
    virtual void switchCamera() = 0;
    // A still picture; nothing when the camera is not running or the capture fails.
    virtual QCoro::Task<std::optional<QImage>> capture() = 0;

    bool isRunning() const { return m_running; }
    bool isStarting() const { return m_starting; }
    bool torchOn() const { return m_torch; }
    CameraFacing facing() const { return m_facing; }
    // Why there is no preview ("" while the camera works), in Italian.
    QString unavailableText() const { return m_unavailable; }
    QImage lastPreview() const { return m_preview; }
    BarcodeFrameDecoder* decoder() const { return m_decoder; }

Q_SIGNALS:
    // The barcodes found in one frame (never empty).
    void detected(const QStringList& codes);
    void previewChanged();
    void stateChanged();
    void torchChanged(bool on);
    // A still picture asked of the camera has come back or failed.
    void captureFinished();

protected:
    // A frame from the camera: decoded on the worker unless one is already under way or the
    // scanner is stopped.
    bool offerFrame(std::function<QImage()> source);
    void setRunning(bool running, bool starting = false);
    void setTorch(bool on);
    void setFacing(CameraFacing facing) { m_facing = facing; }
    void setUnavailable(const QString& text);

private:
    BarcodeFrameDecoder* m_decoder;
    QImage m_preview;
    bool m_running = false;
    bool m_starting = false;
    bool m_torch = false;
    CameraFacing m_facing = CameraFacing::back;
    QString m_unavailable;
};

// Makes one scanner per page; the page owns what it gets.
class CameraScannerFactory {
public:
    virtual ~CameraScannerFactory() = default;
    virtual std::unique_ptr<CameraScanner> create();
};

// The real one: Qt Multimedia, when the machine has a camera.
std::unique_ptr<CameraScanner> makeQtCameraScanner();

extern const Provider<CameraScannerFactory> cameraScannerFactoryProvider;
