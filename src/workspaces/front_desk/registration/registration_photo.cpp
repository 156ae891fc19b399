/*
 * Turns pictures into small JPEGs for registration and runs the two sheets that obtain them. The
 * encoding works on plain QImage values, so the two coroutines hand it to a worker thread and
 * resume with the bytes. Both sheets answer through AppSheet::close(): a source row passes its
 * key, and the webcam view passes a QImage, which the awaiting functions unpack from a QVariant.
 * The webcam view owns the camera from its construction to its destruction, so the picture has to
 * travel out in the sheet's result.
 */
#include "workspaces/front_desk/registration/registration_photo.h"

#include "core/platform/camera_scanner.h"
#include "core/platform/provider_container.h"
#include "core/theme/registration_steps_palette.h"
#include "core/theme/theme.h"
#include "features/records/anagrafica_form_widgets.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/secondary_button.h"
#include "kit/styled_text.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace registration {

// Shrinks to fit the 600 square, then encodes in memory: 1200 × 900 becomes 600 × 450. A null
// image gives an empty array, which callers take as "no photo".
QByteArray photoJpegNow(const QImage& image)
{
    if (image.isNull())
        return {};
    QImage scaled = image;
    // Only oversized pictures are scaled. Without this test a 300 × 200 picture would be blown up
    // to 600 × 400.
    if (image.width() > 600 || image.height() > 600)
        scaled = image.scaled(600, 600, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no alpha channel, so the picture is brought to an opaque format before saving.
    scaled.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 80);
    return out;
}

// The bytes come by value because the coroutine may still be suspended after the caller's own copy
// has gone; the worker's lambda holds a further copy.
QCoro::Task<QByteArray> photoJpeg(QByteArray encoded)
{
    QFuture<QByteArray> work = QtConcurrent::run([encoded] {
        QImage image;
        // Bytes that don't decode leave the image null, and photoJpegNow() turns that into an
        // empty array.
        image.loadFromData(encoded);
        return photoJpegNow(image);
    });
    QByteArray out = co_await work;
    co_return out;
}

QCoro::Task<QByteArray> photoJpegFromImage(QImage image)
{
    QFuture<QByteArray> work = QtConcurrent::run([image] { return photoJpegNow(image); });
    QByteArray out = co_await work;
    co_return out;
}

namespace {

// One row of the source sheet; a tap closes the sheet with its key.
class PhotoSourceRow : public QWidget {
public:
    PhotoSourceRow(const QString& key, const QString& title, const QString& subtitle, QWidget* parent)
        : QWidget(parent)
        , m_key(key)
    {
        setObjectName(QStringLiteral("photoSource_") + key);
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 12, 20, 12);
        column->setSpacing(2);
        column->addWidget(StyledText::label(title, 15, 500, AppColors::text, this));
        if (!subtitle.isEmpty())
            column->addWidget(
                StyledText::label(subtitle, 12, 400, RegistrationStepsPalette::muted, this));
    }

protected:
    // Acts on release, and only if the pointer is still inside the row, so a press can be called
    // off by dragging away.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            if (AppSheet* s = AppSheet::of(this))
                s->close(m_key);
    }

private:
    QString m_key;
};

} // namespace

QCoro::Task<QString> choosePhotoSource(QWidget* context)
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("photoSourceSheet"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 16);
    column->setSpacing(0);
    column->addWidget(new SheetDragHandle(body), 0, Qt::AlignHCenter);
    column->addWidget(new PhotoSourceRow(QStringLiteral("camera"), QStringLiteral("Scatta foto"),
                                         QStringLiteral("Usa la webcam del PC"), body));
    column->addWidget(new PhotoSourceRow(QStringLiteral("gallery"), QStringLiteral("Scegli dalla galleria"), QString(), body));
    column->addWidget(new PhotoSourceRow(QStringLiteral("qr"), QStringLiteral("Scatta da telefono (QR)"),
                                         QStringLiteral("Scansiona il QR col telefono e scatta una foto"), body));
    // A result that holds no value converts to an empty string, which is how a dismissed sheet is
    // told from a chosen key.
    const QVariant result = co_await showAppBottomSheet(context, body, RegistrationStepsPalette::sheet);
    co_return result.toString();
}

QCoro::Task<std::optional<QImage>> takeWebcamPhoto(QWidget* context, ProviderContainer& container)
{
    // The factory may give no camera; then no sheet is opened at all.
    std::unique_ptr<CameraScanner> camera = container.read(cameraScannerFactoryProvider)->create();
    if (!camera)
        co_return std::nullopt;
    auto* view = new RegistrationWebcamView(std::move(camera));
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 520;
    const QVariant result = co_await showAppBottomSheet(context, view, AppColors::surface, options);
    // The type is tested because a sheet closed by "Annulla" carries no image; only shoot() closes
    // it with one.
    if (result.typeId() != QMetaType::QImage)
        co_return std::nullopt;
    co_return result.value<QImage>();
}

} // namespace registration

RegistrationWebcamView::RegistrationWebcamView(std::unique_ptr<CameraScanner> camera, QWidget* parent)
    : QWidget(parent)
    , m_camera(std::move(camera))
{
    setObjectName(QStringLiteral("registrationWebcam"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(
        StyledText::label(QStringLiteral("Scatta foto"), 18, 600, AppColors::text, this));
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("webcamPreview"));
    m_preview->setFixedSize(480, 360);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(QStringLiteral("background: black; border-radius: 12px;"));
    column->addWidget(m_preview, 0, Qt::AlignHCenter);
    m_status = StyledText::label(QString(), 12, 400, RegistrationStepsPalette::muted, this);
    m_status->setObjectName(QStringLiteral("webcamStatus"));
    m_status->setWordWrap(true);
    column->addWidget(m_status);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new SecondaryButton(this);
    cancel->setText(QStringLiteral("Annulla"));
    auto* shootButton = new PrimaryButton(QStringLiteral("Scatta"), {}, this);
    shootButton->setObjectName(QStringLiteral("webcamShoot"));
    shootButton->setAction([this] { fireAndForget(shoot(), "[Registration]"); });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(shootButton, 1);
    column->addLayout(buttons);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (AppSheet* s = AppSheet::of(this))
            s->close();
    });
    // The raw pointer is enough for the lambdas: the camera is the sender of both signals, so it
    // exists whenever they run.
    CameraScanner* cam = m_camera.get();
    connect(cam, &CameraScanner::previewChanged, this, [this, cam] {
        // A null frame is skipped, leaving the last good picture on screen. Others are fitted into
        // 480 × 360, so 1280 × 720 is shown as 480 × 270.
        const QImage frame = cam->lastPreview();
        if (!frame.isNull())
            m_preview->setPixmap(QPixmap::fromImage(frame.scaled(m_preview->size(), Qt::KeepAspectRatio)));
    });
    connect(cam, &CameraScanner::stateChanged, this, [this, cam] { m_status->setText(cam->unavailableText()); });
    // Started last, so that a state change or frame reported during start() already finds its
    // handlers.
    cam->start();
}

RegistrationWebcamView::~RegistrationWebcamView()
{
    if (m_camera)
        m_camera->stop();
}

// Takes one picture and closes the sheet with it; on failure the sheet stays open for another try.
// m_shooting makes further taps do nothing while a capture is pending.
QCoro::Task<> RegistrationWebcamView::shoot()
{
    if (m_shooting)
        co_return;
    m_shooting = true;
    QPointer<RegistrationWebcamView> self = this;
    const std::optional<QImage> picture = co_await m_camera->capture();
    // The sheet can be closed during the capture. From here on members may be touched only if the
    // view still exists.
    if (!self)
        co_return;
    m_shooting = false;
    if (!picture || picture->isNull()) {
        m_status->setText(QStringLiteral("Scatto non riuscito, riprova."));
        co_return;
    }
    if (AppSheet* s = AppSheet::of(this))
        s->close(*picture);
}
