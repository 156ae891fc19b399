/*
 * Drives the scanner's state directly and counts the calls, while capture answers with picture, at
 * once or, under holdCapture, after releaseCapture. The factory copies its own two settings into
 * each scanner it makes.
 */
#include "support/fake_camera_scanner.h"

#include <QCoroSignal>

void FakeCameraScanner::start()
{
    ++starts;
    setRunning(true);
}

void FakeCameraScanner::stop()
{
    ++stops;
    setTorch(false);
    setRunning(false);
}

QCoro::Task<> FakeCameraScanner::toggleTorch()
{
    if (isRunning() && hasTorch)
        setTorch(!torchOn());
    co_return;
}

void FakeCameraScanner::switchCamera()
{
    ++switches;
    setFacing(facing() == CameraFacing::back ? CameraFacing::front : CameraFacing::back);
}

QCoro::Task<std::optional<QImage>> FakeCameraScanner::capture()
{
    ++captures;
    if (holdCapture) {
        // The scanner may be deleted during the wait, so self is tested before picture is read. A
        // picture set before the release still counts.
        QPointer<FakeCameraScanner> self = this;
        co_await qCoro(this, &FakeCameraScanner::captureReleased);
        if (!self)
            co_return std::nullopt;
    }
    std::optional<QImage> copy = picture;
    co_return copy;
}

bool FakeCameraScanner::feedFrame(const QImage& frame)
{
    return offerFrame([frame] { return frame; });
}

void FakeCameraScanner::releaseCapture()
{
    Q_EMIT captureReleased();
}

std::unique_ptr<CameraScanner> FakeCameraScannerFactory::create()
{
    auto scanner = std::make_unique<FakeCameraScanner>();
    scanner->holdCapture = holdCapture;
    scanner->picture = picture;
    m_last = scanner.get();
    return scanner;
}
