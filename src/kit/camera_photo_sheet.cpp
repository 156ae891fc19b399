/*
 * Takes one webcam photo in a sheet and hands it back as JPEG bytes. captureCameraPhoto() creates
 * the camera, opens the sheet and waits for its result. The widget owns the camera and redraws
 * itself on the camera's signals; a tap captures a picture, encodes it on a worker thread and
 * closes the sheet with it. The picture crosses the sheet's QVariant result as a list of bytes
 * then name, so closeSheet() and captureCameraPhoto() must agree on that order.
 */
#include "kit/camera_photo_sheet.h"

#include "core/platform/camera_scanner.h"
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/styled_text.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

QLabel* photoSheetLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    // Left to itself, QLabel guesses the format and may render text that looks like HTML as
    // markup.
    l->setTextFormat(Qt::PlainText);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    StyledText::setColour(l, colour);
    return l;
}

QByteArray encodeCameraPhoto(const QImage& image, const QString& type, CameraPhotoLimits limits)
{
    // A picture within the limits keeps its size; nothing is scaled up. With maxSide 600 a 600 x
    // 2000 picture stays as it is under widthOnly, but becomes 180 x 600 when both sides are
    // bounded.
    QImage fitted = image;
    if (limits.widthOnly) {
        if (image.width() > limits.maxSide)
            fitted = image.scaledToWidth(limits.maxSide, Qt::SmoothTransformation);
    } else if (const int maxHeight = limits.maxHeight > 0 ? limits.maxHeight : limits.maxSide;
               image.width() > limits.maxSide || image.height() > maxHeight) {
        fitted = image.scaled(limits.maxSide, maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (type == QLatin1String("png")) {
        fitted.save(&buffer, "PNG");
    } else {
        // JPEG stores no transparency, so the alpha channel is dropped before encoding.
        if (fitted.hasAlphaChannel())
            fitted = fitted.convertToFormat(QImage::Format_RGB32);
        fitted.save(&buffer, "JPEG", limits.jpegQuality);
    }
    return out;
}

// ---- camera

CameraPhotoSheet::CameraPhotoSheet(std::unique_ptr<CameraScanner> camera, CameraPhotoLimits limits,
                                 QWidget* parent)
    : QWidget(parent)
    , m_camera(std::move(camera))
    , m_limits(limits)
{
    setObjectName(QStringLiteral("cameraPhotoSheet"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(12);
    col->addWidget(photoSheetLabel(QStringLiteral("Scatta foto"), AppTheme::font(18, 700), AppColors::text, this));
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("cameraPhotoPreview"));
    m_preview->setFixedSize(400, 300);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(AppColors::background.name()));
    col->addWidget(m_preview, 0, Qt::AlignHCenter);
    m_status = photoSheetLabel(QString(), AppTheme::font(12, 400), AppColors::textSecondary, this);
    m_status->setObjectName(QStringLiteral("cameraPhotoStatus"));
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignCenter);
    col->addWidget(m_status);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Annulla"), this);
    cancel->setFlat(true);
    cancel->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(AppColors::textSecondary.name(QColor::HexArgb)));
    connect(cancel, &QPushButton::clicked, this, [this] { closeSheet(std::nullopt); });
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    m_shoot = new QPushButton(QStringLiteral("Scatta"), this);
    m_shoot->setObjectName(QStringLiteral("cameraPhotoShoot"));
    m_shoot->setMinimumHeight(40);
    m_shoot->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 12px;"
                                          " padding: 8px 22px; font-weight: 700; }"
                                          "QPushButton:disabled { background: %2; }")
                               .arg(AppColors::primary.name(), AppColors::raised.name()));
    connect(m_shoot, &QPushButton::clicked, this, &CameraPhotoSheet::shoot);
    buttons->addWidget(m_shoot);
    col->addLayout(buttons);

    // Connected before start(), so a change signalled while starting is not missed. Both signals
    // lead to refresh(), which reads the whole camera state again, so their order does not matter.
    connect(m_camera.get(), &CameraScanner::previewChanged, this, &CameraPhotoSheet::refresh);
    connect(m_camera.get(), &CameraScanner::stateChanged, this, &CameraPhotoSheet::refresh);
    m_camera->start();
    refresh();
}

CameraPhotoSheet::~CameraPhotoSheet()
{
    // Covers a sheet that goes away without closeSheet(), such as one dismissed by a tap outside.
    // After closeSheet() this is a second stop().
    if (m_camera)
        m_camera->stop();
}

void CameraPhotoSheet::refresh()
{
    // A null frame leaves the previous picture in place.
    const QImage frame = m_camera->lastPreview();
    if (!frame.isNull())
        m_preview->setPixmap(QPixmap::fromImage(frame.scaled(m_preview->size(), Qt::KeepAspectRatio,
                                                             Qt::SmoothTransformation)));
    // The reason the camera is unavailable wins over the starting text; with neither, the label is
    // hidden.
    const QString unavailable = m_camera->unavailableText();
    if (!unavailable.isEmpty())
        m_status->setText(unavailable);
    else if (m_camera->isStarting())
        m_status->setText(QStringLiteral("Avvio della fotocamera..."));
    else
        m_status->setText(QString());
    m_status->setVisible(!m_status->text().isEmpty());
    m_shoot->setEnabled(m_camera->isRunning() && !m_capturing);
}

void CameraPhotoSheet::shoot()
{
    // shoot() is public, so it checks for itself instead of relying on the disabled button.
    if (m_capturing || !m_camera->isRunning())
        return;
    fireAndForget(capture(), "[Camera]");
}

QCoro::Task<> CameraPhotoSheet::capture()
{
    // The sheet can be closed and deleted during either wait below, so the guard is tested after
    // each one before any member is used.
    QPointer<CameraPhotoSheet> self = this;
    m_capturing = true;
    // Disables the shoot button at once, since m_capturing is now set.
    refresh();
    const std::optional<QImage> picture = co_await m_camera->capture();
    if (!self)
        co_return;
    if (!picture || picture->isNull()) {
        // Allows another try with the sheet still open. The button is enabled by hand because
        // refresh() would overwrite the failure text; the text therefore lasts until the next
        // camera signal or shot.
        m_capturing = false;
        m_status->setText(QStringLiteral("Scatto non riuscito, riprova"));
        m_status->show();
        m_shoot->setEnabled(m_camera->isRunning());
        co_return;
    }
    const QImage image = *picture;
    const CameraPhotoLimits limits = m_limits;
    // The worker gets its own copies of the image and limits and never touches the widget, which
    // may be gone before the encoding ends.
    QFuture<QByteArray> work = QtConcurrent::run([image, limits] {
        return encodeCameraPhoto(image, QStringLiteral("jpeg"), limits);
    });
    const QByteArray jpeg = co_await work;
    if (!self)
        co_return;
    m_capturing = false;
    closeSheet(PickedMedia{jpeg, QStringLiteral("camera.jpg")});
}

void CameraPhotoSheet::closeSheet(const std::optional<PickedMedia>& picture)
{
    // Comes before the sheet lookup, so the camera is released even when the widget is not inside
    // a sheet.
    m_camera->stop();
    AppSheet* sheet = AppSheet::of(this);
    if (!sheet)
        return;
    if (picture)
        sheet->close(QVariant::fromValue(QList<QVariant>{picture->bytes, picture->name}));
    else
        sheet->close();
}

QCoro::Task<std::optional<PickedMedia>> captureCameraPhoto(QWidget* context, ProviderContainer& ref,
                                                           CameraPhotoLimits limits)
{
    std::unique_ptr<CameraScanner> camera = ref.read(cameraScannerFactoryProvider)->create();
    if (!camera)
        co_return std::nullopt;
    auto* sheet = new CameraPhotoSheet(std::move(camera), limits);
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 460;
    options.isScrollControlled = true;
    const QVariant result = co_await showAppBottomSheet(context, sheet, AppColors::surface, options);
    const QList<QVariant> parts = result.toList();
    // A cancelled or dismissed sheet gives an empty QVariant, whose list has no items, so the
    // caller gets nothing.
    if (parts.size() != 2)
        co_return std::nullopt;
    co_return PickedMedia{parts.at(0).toByteArray(), parts.at(1).toString()};
}
