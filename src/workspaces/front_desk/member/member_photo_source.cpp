/*
 * Gives the desk three ways to get a photo of a member and turns the outcome into bytes small
 * enough to send. chooseDeskPhotoSource answers with a key, and for the desk's own camera
 * captureDeskPhoto opens a DeskCameraSheet, which owns the camera and hands the shot back as the
 * result of its overlay sheet. deskPhotoDataUrl then makes a base64 data URL from picked or
 * captured media. Scaling and encoding run on a worker thread in both the camera path and the data
 * URL path, and both end in photoSourceEncode, so the same size limit holds for them.
 */
#include "workspaces/front_desk/member/member_photo_source.h"

#include "core/platform/camera_scanner.h"
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"
#include "workspaces/front_desk/desk/desk_glyphs.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QLabel* photoSourceLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setTextFormat(Qt::PlainText);
    // Mouse events pass through the label to the button under it, so hover and press work over the
    // text of an entry too.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
    return l;
}

// One entry of the chooser: its icon, title and optional subtitle; closes with key.
QPushButton* photoSourceEntry(QWidget* box, QWidget* icon, const QString& title, const QString& subtitle,
                              const QString& key)
{
    auto* entry = new QPushButton(box);
    entry->setObjectName(QStringLiteral("photoSource_") + key);
    entry->setAccessibleName(title);
    entry->setFlat(true);
    entry->setCursor(Qt::PointingHandCursor);
    entry->setMinimumHeight(subtitle.isEmpty() ? 48 : 60);
    entry->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 10px; }"
                                        "QPushButton:hover { background: %1; }")
                             .arg(AppColors::white(0.05).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(14);
    // The callers build the icon without a parent; from here the entry owns it and deletes it with
    // itself.
    icon->setParent(entry);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(photoSourceLabel(title, AppTheme::font(14, 500), AppColors::text, entry));
    if (!subtitle.isEmpty())
        texts->addWidget(photoSourceLabel(subtitle, AppTheme::font(12, 400), AppColors::textSecondary, entry));
    row->addLayout(texts, 1);
    // The key becomes the result of the sheet, which chooseDeskPhotoSource reads after its await.
    // The sheet is looked up at the click because box is not inside one yet while the entries are
    // built.
    QObject::connect(entry, &QPushButton::clicked, box, [box, key] {
        if (AppSheet* s = AppSheet::of(box))
            s->close(key);
    });
    return entry;
}

// Scales image to fit limits and encodes it: PNG for "png", JPEG at the limits' quality else.
QByteArray photoSourceEncode(const QImage& image, const QString& type, DeskPhotoLimits limits)
{
    QImage fitted = image;
    // Only shrinks. With a maxSide of 1000, a 4000x3000 picture becomes 1000x750, while an 800x600
    // one keeps its size.
    if (image.width() > limits.maxSide || image.height() > limits.maxSide)
        fitted = image.scaled(limits.maxSide, limits.maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (type == QLatin1String("png")) {
        fitted.save(&buffer, "PNG");
    } else {
        // JPEG has no alpha channel, so the picture is turned into an opaque format before it is
        // saved.
        if (fitted.hasAlphaChannel())
            fitted = fitted.convertToFormat(QImage::Format_RGB32);
        fitted.save(&buffer, "JPEG", limits.jpegQuality);
    }
    return out;
}

// The bytes that travel: the file as it is, unless it decodes to a picture beyond the limits or
// in another format than type.
QByteArray photoSourceFitted(const QByteArray& bytes, const QString& type, DeskPhotoLimits limits)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Where the format allows it, the size comes from the header without decoding the pixels, so a
    // file that already fits costs little. An invalid size means the reader cannot tell, and the
    // bytes go out unchanged.
    const QSize size = reader.size();
    if (!size.isValid())
        return bytes;
    const QByteArray format = reader.format();
    // The reader finds the format from the content, while type comes from the file name. A PNG
    // named "foto.jpg" has type "jpeg" but format "png", so it is encoded again and the data
    // matches the type announced in the URL.
    const bool sameType = type == QLatin1String("png") ? format == "png" : (format == "jpeg" || format == "jpg");
    if (sameType && size.width() <= limits.maxSide && size.height() <= limits.maxSide)
        return bytes;
    const QImage image = reader.read();
    if (image.isNull())
        return bytes;
    const QByteArray encoded = photoSourceEncode(image, type, limits);
    // If encoding yields no bytes, the file goes out as it came, as it does above when the picture
    // cannot be decoded.
    return encoded.isEmpty() ? bytes : encoded;
}

} // namespace

// Returns "camera", "gallery" or "qr". A result without a key gives an empty string, on which
// obtainPhoto ends without a photo.
QCoro::Task<QString> chooseDeskPhotoSource(QWidget* context)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("photoSourceChooser"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(12, 10, 12, 16);
    col->setSpacing(2);
    col->addWidget(new SheetDragHandle(box), 0, Qt::AlignHCenter);
    col->addSpacing(6);
    col->addWidget(photoSourceEntry(box, new IconsaxIcon(QStringLiteral("camera"), 22, AppColors::primary),
                                    QStringLiteral("Scatta foto"), QString(), QStringLiteral("camera")));
    col->addWidget(photoSourceEntry(box, new DeskGlyphIcon(DeskGlyph::document, 22, AppColors::primary),
                                    QStringLiteral("Scegli dalla galleria"), QString(), QStringLiteral("gallery")));
    col->addWidget(photoSourceEntry(box, new DeskGlyphIcon(DeskGlyph::qrCode, 22, AppColors::primary),
                                    QStringLiteral("Scatta da telefono (QR)"),
                                    QStringLiteral("Scansiona il QR col telefono e scatta una foto"),
                                    QStringLiteral("qr")));
    const QVariant key = co_await showAppBottomSheet(context, box, AppColors::surface);
    co_return key.toString();
}

// Only the last extension counts, in any case: "scan.PNG" gives "png", while "foto.webp" and a
// name without a dot give "jpeg". photoSourceFitted makes up for the coarse answer by encoding
// again whatever it can decode in another format.
QString deskPhotoType(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1);
    return extension.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0 ? QStringLiteral("png")
                                                                               : QStringLiteral("jpeg");
}

QCoro::Task<QString> deskPhotoDataUrl(PickedMedia media, DeskPhotoLimits limits)
{
    const QString type = deskPhotoType(media.name);
    const QByteArray bytes = media.bytes;
    // The work runs on a pool thread so that the window keeps responding. The lambda holds its own
    // copies, which is cheap for the bytes because QByteArray shares its data until one side
    // changes it.
    QFuture<QByteArray> work = QtConcurrent::run([bytes, type, limits] {
        return photoSourceFitted(bytes, type, limits);
    });
    const QByteArray fitted = co_await work;
    // type is "png" or "jpeg" here, so the text starts with "data:image/png;base64," or
    // "data:image/jpeg;base64,". uploadMedicalCert tests that start to name its file, so the two
    // must change together.
    co_return QStringLiteral("data:image/") + type + QStringLiteral(";base64,") +
        QString::fromLatin1(fitted.toBase64());
}

// ---- camera

DeskCameraSheet::DeskCameraSheet(std::unique_ptr<CameraScanner> camera, DeskPhotoLimits limits,
                                 QWidget* parent)
    : QWidget(parent)
    , m_camera(std::move(camera))
    , m_limits(limits)
{
    // The camera must not be null: the constructor and refresh use it without a test, and
    // captureDeskPhoto checks it before it builds the sheet.
    setObjectName(QStringLiteral("deskCameraSheet"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(12);
    col->addWidget(photoSourceLabel(QStringLiteral("Scatta foto"), AppTheme::font(18, 700), AppColors::text, this));
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("deskCameraPreview"));
    m_preview->setFixedSize(400, 300);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(AppColors::background.name()));
    col->addWidget(m_preview, 0, Qt::AlignHCenter);
    m_status = photoSourceLabel(QString(), AppTheme::font(12, 400), AppColors::textSecondary, this);
    m_status->setObjectName(QStringLiteral("deskCameraStatus"));
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignCenter);
    col->addWidget(m_status);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Annulla"), this);
    cancel->setFlat(true);
    cancel->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(AppColors::textSecondary.name(QColor::HexArgb)));
    // Cancelling also goes through closeSheet, which stops the camera before the sheet closes.
    connect(cancel, &QPushButton::clicked, this, [this] { closeSheet(std::nullopt); });
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    m_shoot = new QPushButton(QStringLiteral("Scatta"), this);
    m_shoot->setObjectName(QStringLiteral("deskCameraShoot"));
    m_shoot->setMinimumHeight(40);
    m_shoot->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 12px;"
                                          " padding: 8px 22px; font-weight: 700; }"
                                          "QPushButton:disabled { background: %2; }")
                               .arg(AppColors::primary.name(), AppColors::raised.name()));
    connect(m_shoot, &QPushButton::clicked, this, &DeskCameraSheet::shoot);
    buttons->addWidget(m_shoot);
    col->addLayout(buttons);

    connect(m_camera.get(), &CameraScanner::previewChanged, this, &DeskCameraSheet::refresh);
    connect(m_camera.get(), &CameraScanner::stateChanged, this, &DeskCameraSheet::refresh);
    // The signals are connected before the start, so a change reported while the camera starts is
    // not lost. The call to refresh after it shows the first state even if no signal came, and
    // needs the preview, status and shoot widgets built above.
    m_camera->start();
    refresh();
}

// Stops the camera also when the sheet is deleted without passing through closeSheet. After
// closeSheet this is a second stop of the same camera.
DeskCameraSheet::~DeskCameraSheet()
{
    if (m_camera)
        m_camera->stop();
}

// Derives the preview, the status line and the button from the camera's present state, so it can
// run after either signal and in any order. A null frame leaves the last picture in place, and a
// text saying why the camera is unavailable wins over the starting text.
void DeskCameraSheet::refresh()
{
    const QImage frame = m_camera->lastPreview();
    if (!frame.isNull())
        m_preview->setPixmap(QPixmap::fromImage(frame.scaled(m_preview->size(), Qt::KeepAspectRatio,
                                                             Qt::SmoothTransformation)));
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

// capture sets m_capturing before its first await, so a second click during a shot finds it set
// and ends here.
void DeskCameraSheet::shoot()
{
    if (m_capturing || !m_camera->isRunning())
        return;
    fireAndForget(capture(), "[DeskCamera]");
}

// Takes one picture, encodes it on a worker thread and closes the sheet with it. The sheet can be
// deleted during either await, so self is tested after both before a member is touched.
QCoro::Task<> DeskCameraSheet::capture()
{
    QPointer<DeskCameraSheet> self = this;
    m_capturing = true;
    refresh();
    const std::optional<QImage> picture = co_await m_camera->capture();
    if (!self)
        co_return;
    // No picture, or a null one, keeps the sheet open; clearing m_capturing lets the next click
    // through shoot again.
    if (!picture || picture->isNull()) {
        m_capturing = false;
        m_status->setText(QStringLiteral("Scatto non riuscito, riprova"));
        m_status->show();
        m_shoot->setEnabled(m_camera->isRunning());
        co_return;
    }
    const QImage image = *picture;
    const DeskPhotoLimits limits = m_limits;
    // The worker gets copies of the picture and the limits and never reaches into the sheet, which
    // may be gone before the encoding ends.
    QFuture<QByteArray> work = QtConcurrent::run([image, limits] {
        return photoSourceEncode(image, QStringLiteral("jpeg"), limits);
    });
    const QByteArray jpeg = co_await work;
    if (!self)
        co_return;
    m_capturing = false;
    // The name makes deskPhotoType answer "jpeg", which is what was encoded. With the same limits,
    // deskPhotoDataUrl then passes the bytes on without encoding them a second time.
    closeSheet(PickedMedia{jpeg, QStringLiteral("camera.jpg")});
}

// Stops the camera first, so that happens even when no surrounding sheet is found. A picture
// travels as a list of two values, the bytes and then the name, and captureDeskPhoto unpacks them
// in that order.
void DeskCameraSheet::closeSheet(const std::optional<PickedMedia>& picture)
{
    m_camera->stop();
    AppSheet* sheet = AppSheet::of(this);
    if (!sheet)
        return;
    if (picture)
        sheet->close(QVariant::fromValue(QList<QVariant>{picture->bytes, picture->name}));
    else
        sheet->close();
}

// Gives nothing when the factory has no camera to offer or the sheet closes without a picture.
QCoro::Task<std::optional<PickedMedia>> captureDeskPhoto(QWidget* context, ProviderContainer& ref,
                                                         DeskPhotoLimits limits)
{
    std::unique_ptr<CameraScanner> camera = ref.read(cameraScannerFactoryProvider)->create();
    if (!camera)
        co_return std::nullopt;
    auto* sheet = new DeskCameraSheet(std::move(camera), limits);
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 460;
    options.isScrollControlled = true;
    const QVariant result = co_await showAppBottomSheet(context, sheet, AppColors::surface, options);
    // Only a list of exactly two parts is a picture; any other result counts as none.
    const QList<QVariant> parts = result.toList();
    if (parts.size() != 2)
        co_return std::nullopt;
    co_return PickedMedia{parts.at(0).toByteArray(), parts.at(1).toString()};
}
