/*
 * Runs the scanner camera and reads barcodes from its frames, both through modules loaded on first
 * use. A frame enters at cameraFrame, passes offerFrame and is decoded on the decoder's single
 * worker thread; the result returns as a signal that updates the preview and reports the codes.
 * Frames arriving while one is in work are dropped, not queued. Stills take another path: capture
 * waits for captureFinished, and the photo functions shrink and encode images as JPEG on the
 * global thread pool.
 */
#include "core/platform/camera_scanner.h"

#include "core/platform/barcode_module.h"
#include "core/platform/camera_module.h"
#include "core/platform/provider_container.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QLibrary>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int kScanPhotoMaxWidth = 1280;
constexpr int kScanPhotoQuality = 85;

// Opens the barcode module on the first decode; nothing when it is not there.
BarcodeModuleDecode barcodeModuleEntry()
{
    // Runs once, even when several threads ask together, and a failed load is remembered too, so
    // there is no second try until the program restarts. The QLibrary object goes out of scope
    // without unloading the module, so the pointer stays valid.
    static const BarcodeModuleDecode entry = [] {
        QLibrary module(QDir(moduleFolder()).filePath(QLatin1String(kBarcodeModuleName)));
        if (!module.load()) {
            qWarning().noquote() << "[Scanner] barcode module not loaded:" << module.errorString();
            return BarcodeModuleDecode(nullptr);
        }
        return reinterpret_cast<BarcodeModuleDecode>(module.resolve(kBarcodeModuleEntry));
    }();
    return entry;
}

} // namespace

QStringList decodeBarcodes(const QImage& image)
{
    QStringList out;
    if (image.isNull())
        return out;
    // The luminance goes into one buffer per thread, kept from frame to frame (and touched by
    // the warm-up), so no frame pays for fresh memory.
    thread_local QImage luma;
    QImage gray;
    const QImage::Format f = image.format();
    if (f == QImage::Format_Grayscale8) {
        gray = image;
    } else if (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
               f == QImage::Format_ARGB32_Premultiplied) {
        // The buffer is replaced only when the frame size changes.
        if (luma.size() != image.size())
            luma = QImage(image.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            uchar* out = luma.scanLine(y);
            // The weights 77, 150 and 29 add up to 256, so the shift by 8 brings the sum back to
            // 0..255: white gives 255 * 256 >> 8 = 255, pure green 255 * 150 >> 8 = 149. Alpha is
            // ignored.
            for (int x = 0; x < image.width(); ++x)
                out[x] = uchar((qRed(in[x]) * 77 + qGreen(in[x]) * 150 + qBlue(in[x]) * 29) >> 8);
        }
        // Shares the pixels without copying. gray is gone when the function returns, so luma is
        // the only owner again and the next scanLine writes in place.
        gray = luma;
    } else {
        gray = image.convertToFormat(QImage::Format_Grayscale8);
    }
    const BarcodeModuleDecode decode = barcodeModuleEntry();
    if (!decode)
        return out;
    thread_local QByteArray text(256, Qt::Uninitialized);
    int length = decode(gray.constBits(), gray.width(), gray.height(), int(gray.bytesPerLine()),
                        text.data(), int(text.size()));
    // A text of 300 bytes does not fit the first 256: the call returns 300 and writes nothing, the
    // buffer grows and the second call fills it. The larger buffer stays for later frames.
    if (length > text.size()) {
        text.resize(length);
        length = decode(gray.constBits(), gray.width(), gray.height(), int(gray.bytesPerLine()),
                        text.data(), int(text.size()));
    }
    // Leaves the list empty for no barcode (0), an invalid image (negative) or a length that still
    // does not fit.
    if (length > 0 && length <= text.size())
        out << QString::fromUtf8(text.constData(), length);
    return out;
}

// ---- decoder

BarcodeFrameDecoder::BarcodeFrameDecoder(QObject* parent)
    : QObject(parent)
{
    // One thread that never expires: decodeBarcodes keeps its buffers per thread, so the warm-up
    // helps later frames only if they run on the same one.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
    // Counts the warm-up as work, so frames offered before warmed() are dropped.
    m_busy = true;
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_busy = false;
        m_warm = true;
        Q_EMIT warmed();
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, [] {
        // RGB32 takes the conversion branch, so this blank image allocates luma at 1280 x 720 as
        // well as loading the module.
        QImage blank(1280, 720, QImage::Format_RGB32);
        blank.fill(Qt::white);
        decodeBarcodes(blank);
    }));
}

BarcodeFrameDecoder::~BarcodeFrameDecoder()
{
    // Blocks until the running decode ends, so destroying the decoder can take as long as one
    // frame.
    m_pool.waitForDone();
}

bool BarcodeFrameDecoder::offerImage(const QImage& image)
{
    return offer([image] { return image; });
}

bool BarcodeFrameDecoder::offer(std::function<QImage()> source)
{
    if (m_busy) {
        ++m_dropped;
        return false;
    }
    m_busy = true;
    auto* watcher = new QFutureWatcher<DecodedFrame>(this);
    // Connected before setFuture, so a very quick decode cannot finish unheard.
    connect(watcher, &QFutureWatcher<DecodedFrame>::finished, this, [this, watcher] {
        watcher->deleteLater();
        // Cleared before the signal, so a slot may offer the next frame at once. The watcher is
        // still alive for result(), as deleteLater waits for the event loop.
        m_busy = false;
        Q_EMIT decoded(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, [source = std::move(source)] {
        QElapsedTimer t;
        t.start();
        DecodedFrame frame;
        const QImage image = source();
        // Decoding uses the full image; only the preview is shrunk, so fine bars are not lost.
        frame.codes = decodeBarcodes(image);
        frame.preview = image.width() > kCameraPreviewWidth
                            ? image.scaledToWidth(kCameraPreviewWidth, Qt::FastTransformation)
                            : image;
        frame.decodeNs = t.nsecsElapsed();
        return frame;
    }));
    return true;
}

// ---- photos

QByteArray scanPhotoJpeg(const QImage& image)
{
    if (image.isNull())
        return {};
    // Only shrinks, keeping the proportions: 4000 x 3000 becomes 1280 x 960, while 800 x 600 stays
    // as it is.
    const QImage scaled = image.width() > kScanPhotoMaxWidth
                              ? image.scaledToWidth(kScanPhotoMaxWidth, Qt::SmoothTransformation)
                              : image;
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!scaled.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPEG", kScanPhotoQuality))
        return {};
    return out;
}

// The futures are built in statements of their own: a temporary holding a copy inside a
// co_await expression is destroyed twice by this compiler.
QCoro::Task<QByteArray> encodeScanPhoto(QImage image)
{
    QFuture<QByteArray> work = QtConcurrent::run([image] { return scanPhotoJpeg(image); });
    QByteArray out = co_await work;
    co_return out;
}

QCoro::Task<QByteArray> encodeScanPhotoBytes(QByteArray encoded)
{
    // Bytes that are not a readable image leave it null, and scanPhotoJpeg then returns an empty
    // array.
    QFuture<QByteArray> work = QtConcurrent::run([encoded] {
        QImage image;
        image.loadFromData(encoded);
        return scanPhotoJpeg(image);
    });
    QByteArray out = co_await work;
    co_return out;
}

// ---- scanner

CameraScanner::CameraScanner(QObject* parent)
    : QObject(parent)
    , m_decoder(new BarcodeFrameDecoder(this))
{
    connect(m_decoder, &BarcodeFrameDecoder::decoded, this, [this](const DecodedFrame& frame) {
        // A decode begun before stop() can finish after it; its result is discarded here.
        if (!m_running)
            return;
        if (!frame.preview.isNull()) {
            m_preview = frame.preview;
            Q_EMIT previewChanged();
        }
        if (!frame.codes.isEmpty())
            Q_EMIT detected(frame.codes);
    });
}

bool CameraScanner::offerFrame(std::function<QImage()> source)
{
    if (!m_running)
        return false;
    return m_decoder->offer(std::move(source));
}

void CameraScanner::setRunning(bool running, bool starting)
{
    if (m_running == running && m_starting == starting)
        return;
    m_running = running;
    m_starting = starting;
    Q_EMIT stateChanged();
}

void CameraScanner::setTorch(bool on)
{
    if (m_torch == on)
        return;
    m_torch = on;
    Q_EMIT torchChanged(on);
}

void CameraScanner::setUnavailable(const QString& text)
{
    // Emits even when the text is the same, so each failed start is announced again.
    m_unavailable = text;
    Q_EMIT stateChanged();
}

// ---- the camera module

namespace {

// Opens the camera module beside the program on first use; nothing when it is not there.
CameraModuleCreate cameraModuleEntry()
{
    static CameraModuleCreate entry = [] {
        QLibrary module(QDir(QCoreApplication::applicationDirPath())
                            .filePath(QLatin1String(kCameraModuleName)));
        if (!module.load()) {
            qDebug().noquote() << "[Camera] module not loaded:" << module.errorString();
            return CameraModuleCreate(nullptr);
        }
        return reinterpret_cast<CameraModuleCreate>(module.resolve(kCameraModuleEntry));
    }();
    return entry;
}

class ModuleCameraScanner : public CameraScanner, private CameraModuleSink {
public:
    // Members are destroyed in reverse order, so m_captured would go before m_module. Dropping the
    // module first keeps the whole object in place for a callback made while it closes.
    ~ModuleCameraScanner() override { m_module.reset(); }

    void start() override
    {
        if (isRunning() || isStarting())
            return;
        if (!m_module) {
            if (CameraModuleCreate create = cameraModuleEntry())
                m_module.reset(create(this));
        }
        if (!m_module) {
            setUnavailable(QStringLiteral("Nessuna fotocamera disponibile su questo dispositivo"));
            return;
        }
        m_module->start(facing() == CameraFacing::front);
    }

    void stop() override
    {
        if (m_module)
            m_module->stop();
        // The flags are reset here without waiting for the module to report, so frames still on
        // their way are refused at once.
        setTorch(false);
        setRunning(false);
    }

    QCoro::Task<> toggleTorch() override
    {
        if (m_module && isRunning())
            m_module->toggleTorch();
        co_return;
    }

    void switchCamera() override
    {
        setFacing(facing() == CameraFacing::back ? CameraFacing::front : CameraFacing::back);
        // Before the module is loaded only the choice is kept, for the next start().
        if (!m_module)
            return;
        // start() does nothing while the camera runs or is starting, so stop() has to clear those
        // flags first.
        stop();
        start();
    }

    QCoro::Task<std::optional<QImage>> capture() override
    {
        if (!m_module || !isRunning())
            co_return std::nullopt;
        // The scanner may be destroyed during the wait below; self tells, and no member may be
        // read before it is checked.
        QPointer<CameraScanner> self = this;
        // Clears the last still, so a wait that ends after 10 seconds without a picture gives
        // nullopt and not the older image.
        m_captured = QImage();
        if (!m_module->capture())
            co_return std::nullopt;
        co_await qCoro(static_cast<CameraScanner*>(this), &CameraScanner::captureFinished,
                       std::chrono::seconds(10));
        if (!self || m_captured.isNull())
            co_return std::nullopt;
        const QImage image = m_captured;
        co_return image;
    }

private:
    void cameraFrame(std::function<QImage()> source) override { offerFrame(std::move(source)); }
    void cameraRunning(bool running, bool starting) override { setRunning(running, starting); }
    void cameraUnavailable(const QString& text) override { setUnavailable(text); }
    void cameraTorch(bool on) override { setTorch(on); }
    void cameraCaptured(const QImage& image) override
    {
        // Stored before the signal, because the waiting capture() reads it when it resumes.
        m_captured = image;
        Q_EMIT captureFinished();
    }

    std::unique_ptr<CameraModule> m_module;
    QImage m_captured;
};

} // namespace

std::unique_ptr<CameraScanner> makeQtCameraScanner()
{
    return std::make_unique<ModuleCameraScanner>();
}

std::unique_ptr<CameraScanner> CameraScannerFactory::create()
{
    return makeQtCameraScanner();
}

const Provider<CameraScannerFactory> cameraScannerFactoryProvider{
    QStringLiteral("cameraScannerFactoryProvider"),
    [](ProviderContainer&) { return std::make_shared<CameraScannerFactory>(); }};
