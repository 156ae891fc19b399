/*
 * Gets a certificate photo at the desk and prepares it for upload. A bottom sheet asks for the
 * source and returns its key; captureDeskPhoto() covers the camera, and deskPhotoDataUrl() turns
 * picked bytes into a data URL. The image type is derived from the file name, and the picture is
 * re-encoded on a worker thread when it is too large or its real format differs. Files that cannot
 * be read as a picture pass through unchanged.
 */
#include "features/records/records_photo_source.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "features/records/records_glyphs.h"
#include "kit/app_overlay.h"
#include "kit/camera_photo_sheet.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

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
    // The icon arrives without a parent; the entry adopts it here and so deletes it with itself.
    icon->setParent(entry);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(photoSheetLabel(title, AppTheme::font(14, 500), AppColors::text, entry));
    if (!subtitle.isEmpty())
        texts->addWidget(photoSheetLabel(subtitle, AppTheme::font(12, 400), AppColors::textSecondary, entry));
    row->addLayout(texts, 1);
    // box is the context object, so the connection ends with it. The sheet is looked up on the
    // click, because box is not yet in one while the entries are being built.
    QObject::connect(entry, &QPushButton::clicked, box, [box, key] {
        if (AppSheet* s = AppSheet::of(box))
            s->close(key);
    });
    return entry;
}

// The bytes that travel: the file as it is, unless it decodes to a picture beyond the limits or
// in another format than type.
QByteArray photoSourceFitted(const QByteArray& bytes, const QString& type, DeskPhotoLimits limits)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is asked for before any full decode, so a picture that already fits is returned
    // without decoding its pixels.
    const QSize size = reader.size();
    if (!size.isValid())
        return bytes;
    const QByteArray format = reader.format();
    // Compares the format found in the bytes with the one the name promised: a PNG saved as
    // "scan.jpg" has type "jpeg" and is re-encoded, so that the data URL's label matches its
    // content.
    const bool sameType = type == QLatin1String("png") ? format == "png" : (format == "jpeg" || format == "jpg");
    // A maxHeight of 0 or less means the side limit holds for both directions: with maxSide 1000,
    // a picture of 800 x 1000 fits and one of 800 x 1001 does not.
    const int maxHeight = limits.maxHeight > 0 ? limits.maxHeight : limits.maxSide;
    if (sameType && size.width() <= limits.maxSide && size.height() <= maxHeight)
        return bytes;
    const QImage image = reader.read();
    if (image.isNull())
        return bytes;
    const QByteArray encoded = encodeCameraPhoto(image, type, limits);
    // A failed encoding falls back to the file's own bytes, as a failed decode does above.
    return encoded.isEmpty() ? bytes : encoded;
}

} // namespace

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
    col->addWidget(photoSourceEntry(box, new RecordGlyphIcon(RecordGlyph::image, 22, AppColors::primary),
                                    QStringLiteral("Scegli dalla galleria"), QString(), QStringLiteral("gallery")));
    col->addWidget(photoSourceEntry(box, new RecordGlyphIcon(RecordGlyph::qrCode, 22, AppColors::primary),
                                    QStringLiteral("Scatta da telefono (QR)"),
                                    QStringLiteral("Scansiona il QR col telefono e scatta una foto"),
                                    QStringLiteral("qr")));
    const QVariant key = co_await showAppBottomSheet(context, box, AppColors::surface);
    // The result is "camera", "gallery" or "qr"; a sheet closed without a value gives an empty
    // string, which callers must treat as no choice.
    co_return key.toString();
}

// Knows two results only: "a.PNG" gives "png", while "a.webp", "a." and a name without a dot all
// give "jpeg".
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
    // The lambda owns copies of its inputs, so the worker thread touches nothing of this
    // coroutine; QByteArray shares its data, which makes the copy cheap.
    QFuture<QByteArray> work = QtConcurrent::run([bytes, type, limits] {
        return photoSourceFitted(bytes, type, limits);
    });
    const QByteArray fitted = co_await work;
    // Base64 turns 3 bytes into 4 characters, so a 3 MB picture becomes a text of about 4 million
    // characters.
    co_return QStringLiteral("data:image/") + type + QStringLiteral(";base64,") +
        QString::fromLatin1(fitted.toBase64());
}

QCoro::Task<std::optional<PickedMedia>> captureDeskPhoto(QWidget* context, ProviderContainer& ref,
                                                         DeskPhotoLimits limits)
{
    // Hands on the task itself with no coroutine frame in between, so context and ref go straight
    // to captureCameraPhoto().
    return captureCameraPhoto(context, ref, limits);
}
