// The progress page's physique photos: the strip, the favourite mark, the upload and the viewer's
// delete action.
#include "core/config/api_config.h"
#include "core/platform/camera_scanner.h"
#include "core/platform/clock.h"
#include "core/platform/image_picker.h"
#include "core/platform/picked_photo.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/client_progress_palette.h"
#include "core/theme/theme.h"
#include "core/utils/date_format.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_image.h"
#include "workspaces/client/client_account_ops.h"
#include "workspaces/client/client_account_ops_provider.h"
#include "workspaces/client/client_progress_page.h"
#include "workspaces/client/client_progress_viewer.h"
#include "workspaces/client/client_progress_widgets.h"
#include "workspaces/client/client_provider.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace progressdata;

namespace {

// Both the tile and the strip are sized from these: the tile places its children by hand in a 96 x
// 128 box, and the strip's scroll area and spinner take their height from kPhotoTileH.
constexpr int kPhotoTileW = 96;
constexpr int kPhotoTileH = 128;
const QSize kPickedPhotoBounds(1200, 1600);

// One photo of the strip: the thumbnail, the favourite star and the date.
class PhysiquePhotoTile : public QWidget {
public:
    // Children are placed at fixed coordinates without a layout, and their creation order is their
    // stacking order: picture first, then caption, then star. The star's glyph and colour are set
    // here once, so a changed mark becomes visible through a new tile.
    PhysiquePhotoTile(const QJsonObject& photo, const QString& url, QWidget* parent)
        : QWidget(parent)
        , m_url(url)
    {
        setFixedSize(kPhotoTileW, kPhotoTileH);
        setCursor(url.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        NetImageParams params;
        // Without an address params.url stays unset; the tile then also keeps the arrow cursor and
        // ignores clicks.
        if (!url.isEmpty())
            params.url = url;
        params.size = NetImageSize::thumb;
        params.fit = ImageFit::cover;
        params.cornerRadius = 14;
        params.backgroundColor = AppColors::white(0.06);
        params.fallback = new IconsaxIcon(QStringLiteral("camera"), 24, AppColors::white(0.3));
        auto* image = new NetImage(params, this);
        // rect() already measures 96 x 128 here because setFixedSize ran first; before that call
        // it would give the widget's default size.
        image->setGeometry(rect());
        // The picture covers the whole tile, so it lets the mouse through; otherwise the release
        // would be addressed to the picture and not to the tile.
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QString date = shownDate(photo.value(QLatin1String("photo_date")).toString());
        if (!date.isEmpty()) {
            auto* caption = new QLabel(date, this);
            caption->setObjectName(QStringLiteral("photoDate"));
            caption->setAlignment(Qt::AlignCenter);
            caption->setGeometry(0, kPhotoTileH - 22, kPhotoTileW, 20);
            caption->setStyleSheet(QStringLiteral("color: %1; font-size: 9px; background: transparent;")
                                       .arg(AppColors::text.name()));
            caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // A star needs an id that photoId accepts, since the toggle is sent by id. rebuildPhotos
        // relies on this condition when it dereferences the same id.
        if (photoId(photo.value(QLatin1String("photo_id")))) {
            const bool favourite = photo.value(QLatin1String("is_favorite")).toBool();
            m_star = new QPushButton(favourite ? QStringLiteral("★") : QStringLiteral("☆"), this);
            m_star->setObjectName(QStringLiteral("photoStar"));
            m_star->setProperty("favourite", favourite);
            m_star->setCursor(Qt::PointingHandCursor);
            m_star->setGeometry(kPhotoTileW - 30, 6, 24, 24);
            m_star->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px; font-size: 14px; }")
                                      .arg((favourite ? AppColors::primary : QColor(Qt::white)).name(),
                                           AppColors::black(0.55).name(QColor::HexArgb)));
        }
    }
    // Null when the photo has no usable id, so callers must test it.
    QPushButton* star() const { return m_star; }
    // Set by rebuildPhotos after construction; while it is empty, a click does nothing.
    std::function<void()> onOpen;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The darkening under the date, over the picture.
        if (!findChild<QLabel*>(QStringLiteral("photoDate")))
            return;
        QPainter p(this);
        QLinearGradient g(0, kPhotoTileH * 0.6, 0, kPhotoTileH);
        g.setColorAt(0, AppColors::black(0));
        g.setColorAt(1, AppColors::black(0.6));
        p.fillRect(rect(), g);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Qt sends the release to the widget that was pressed, even when the pointer has left it.
        // The rect() test therefore lets the user cancel by dragging away: a release at x = 110
        // lies outside the 96 wide tile and opens nothing.
        if (e->button() == Qt::LeftButton && !m_url.isEmpty() && rect().contains(e->position().toPoint()) && onOpen)
            onOpen();
    }

private:
    QString m_url;
    QPushButton* m_star = nullptr;
};

QPushButton* sourceRow(const QString& symbol, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(symbol + QStringLiteral("   ") + text, parent);
    // The object name contains the visible label, for example photoSource_Galleria, so rewording a
    // row also renames the widget.
    b->setObjectName(QStringLiteral("photoSource_") + text);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; text-align: left; "
                                    "padding: 12px 8px; font-size: 15px; } QPushButton:hover { background: %2; }")
                         .arg(AppColors::text.name(), AppColors::white(0.05).name(QColor::HexArgb)));
    return b;
}

// Arguments copied into the frame: the viewer that asks may go while the delete runs.
QCoro::Task<> deleteThroughPage(QPointer<ProgressPage> page, qint64 id)
{
    // If deletePhoto throws, the exception passes through this coroutine to the viewer's
    // confirmDelete, which then keeps its photo.
    if (page)
        co_await page->deletePhoto(id);
}

} // namespace

QString ProgressPage::resolvePhotoUrl(const QString& path) const
{
    // The namespace has to be spelled out: an unqualified name would find this member first and
    // hide the two-argument function.
    return progressdata::resolvePhotoUrl(path, ApiConfig::baseUrl());
}

// Replaces m_photos only when a request succeeds. After a failure the earlier list stays and is
// drawn again, and the spinner goes away in both cases.
QCoro::Task<> ProgressPage::loadPhotos()
{
    // The page can be destroyed while the request is pending. The pointer becomes null then, and
    // it must be tested after the await before a member is touched; ops is a shared pointer held
    // in the coroutine frame for the same reason.
    QPointer<ProgressPage> self(this);
    std::shared_ptr<ClientAccountOps> ops = m_container.read(clientAccountOpsProvider);
    std::optional<QJsonObject> answer;
    try {
        answer = co_await ops->getPhysiquePhotos();
    } catch (...) {
    }
    if (!self)
        co_return;
    if (answer) {
        QJsonArray kept;
        // Entries that are not objects are dropped before the list is stored, so tile numbers,
        // viewer pages and positions in m_photos agree. An answer without a "photos" array yields
        // an empty list.
        for (const QJsonValue& p : answer->value(QLatin1String("photos")).toArray())
            if (p.isObject())
                kept.append(p);
        m_photos = kept;
    }
    m_photosLoading = false;
    rebuildPhotos();
}

// Draws the strip anew from m_photos instead of patching tiles, so whoever changes the list or a
// mark has to call this afterwards. The add tile comes first and is present even when there are no
// photos.
void ProgressPage::rebuildPhotos()
{
    progressui::clear(m_photoBox);
    if (m_photosLoading) {
        m_photoBox->addWidget(progressui::spinner(this, kPhotoTileH));
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("photoStrip"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedHeight(kPhotoTileH + 4);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The strip is stretched to the viewport when it is narrower; the stretch at the end of the
    // row takes up that spare width and keeps the tiles packed to the left.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* strip = new QWidget;
    strip->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* add = new QPushButton(QStringLiteral("+\nAggiungi"), strip);
    add->setObjectName(QStringLiteral("photoAddTile"));
    add->setFixedSize(kPhotoTileW, kPhotoTileH);
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1.5px solid %1; border-radius: 14px; font-size: 11px; font-weight: 700; }")
                           .arg(AppColors::primary.name(), AppColors::withOpacity(AppColors::primary, 0.08).name(QColor::HexArgb)));
    // A clicked slot cannot await, so the coroutine is started and left to run on its own.
    connect(add, &QPushButton::clicked, this, [this] { fireAndForget(pickAndUploadPhoto(), "[Progress]"); });
    row->addWidget(add);
    for (int i = 0; i < m_photos.size(); ++i) {
        const QJsonObject photo = m_photos[i].toObject();
        const QString url = resolvePhotoUrl(photo.value(QLatin1String("photo_url")).toString());
        auto* tile = new PhysiquePhotoTile(photo, url, strip);
        tile->setObjectName(QStringLiteral("progress_photo_%1").arg(i));
        // The index is the photo's place in m_photos at build time. It stays right because changes
        // to the list are followed by a rebuild of the strip.
        tile->onOpen = [this, i] { openPhotoViewer(i); };
        if (QPushButton* star = tile->star()) {
            const qint64 id = *photoId(photo.value(QLatin1String("photo_id")));
            // The id is captured rather than the index, so the request names the photo itself and
            // not a position.
            connect(star, &QPushButton::clicked, this, [this, id] { fireAndForget(toggleFavorite(id), "[Progress]"); });
        }
        row->addWidget(tile);
    }
    row->addStretch(1);
    scroll->setWidget(strip);
    m_photoBox->addWidget(scroll);
}

// Updates the marks locally first and sends the request afterwards. With marks A on, B off, C off,
// a tap on B gives A off, B on, C off; a second tap on B leaves all three off. On success the
// local marks stand without a reload, on failure the list is fetched again.
QCoro::Task<> ProgressPage::toggleFavorite(qint64 id)
{
    QPointer<ProgressPage> self(this);
    // At once: the tapped photo flips, every other mark goes, so at most one shows.
    for (int i = 0; i < m_photos.size(); ++i) {
        // Indexing the array gives a JSON value whose object is copied here, so the edited copy
        // has to be written back at the end of the pass.
        QJsonObject p = m_photos[i].toObject();
        // photoId gives an optional, and an empty one does not equal an id. A photo without a
        // usable id can thus lose its mark here but not gain one.
        const bool mine = photoId(p.value(QLatin1String("photo_id"))) == id;
        const bool was = p.value(QLatin1String("is_favorite")).toBool();
        if (mine)
            p.insert(QStringLiteral("is_favorite"), !was);
        else if (was)
            p.insert(QStringLiteral("is_favorite"), false);
        m_photos[i] = p;
    }
    rebuildPhotos();
    std::shared_ptr<ClientAccountOps> ops = m_container.read(clientAccountOpsProvider);
    // Taken before the await so that the invalidation below does not go through this, which may be
    // gone by then. It requires the container to outlive the page.
    ProviderContainer& container = m_container;
    bool ok = true;
    try {
        co_await ops->toggleFavoritePhysiquePhoto(id);
    } catch (...) {
        // The failure is only noted here because C++ does not allow co_await inside a catch block,
        // and the recovery needs one.
        ok = false;
    }
    if (ok) {
        // Done without testing self: the change was accepted, so cached photos are stale whether
        // or not the page still exists.
        container.invalidate(physiquePhotosProvider);
        co_return;
    }
    if (!self)
        co_return;
    snack(QStringLiteral("Impossibile aggiornare il preferito"), true);
    // The backend's marks come back with the list.
    co_await loadPhotos();
}

// Asks for a source in a bottom sheet, obtains the picture as encoded bytes from the gallery or
// the camera, and hands both kinds to uploadPicked. A dismissed sheet, a cancelled pick or a
// missing shot ends it without a message.
QCoro::Task<> ProgressPage::pickAndUploadPhoto()
{
    QPointer<ProgressPage> self(this);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("photoSourceSheet"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 8, 16, 16);
    col->addWidget(new SheetDragHandle(content), 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Foto Fisico"), content);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 700; padding: 8px;").arg(AppColors::text.name()));
    col->addWidget(title);
    QPushButton* camera = sourceRow(QStringLiteral("📷"), QStringLiteral("Scatta Foto"), content);
    QPushButton* gallery = sourceRow(QStringLiteral("🖼"), QStringLiteral("Galleria"), content);
    col->addWidget(camera);
    col->addWidget(gallery);
    // The string given to close() arrives below as the awaited choice. A sheet closed without one
    // yields an invalid QVariant.
    connect(camera, &QPushButton::clicked, content, [content] { AppSheet::of(content)->close(QStringLiteral("camera")); });
    connect(gallery, &QPushButton::clicked, content, [content] { AppSheet::of(content)->close(QStringLiteral("gallery")); });
    const QVariant choice = co_await showAppBottomSheet(this, content, ClientProgressPalette::sheet);
    if (!self || !choice.isValid())
        co_return;

    QByteArray picked;
    if (choice.toString() == QLatin1String("gallery")) {
        // The picker is passed on by reference, so this shared pointer keeps it alive until the
        // pick has finished.
        std::shared_ptr<ImagePicker> picker = m_container.read(imagePickerProvider);
        const std::optional<PickedMedia> media = co_await pickImageCompat(*picker);
        if (!self || !media)
            co_return;
        picked = media->bytes;
    } else {
        std::shared_ptr<CameraScannerFactory> factory = m_container.read(cameraScannerFactoryProvider);
        // Owned by the coroutine frame, so each early return below also destroys the scanner.
        std::unique_ptr<CameraScanner> scanner = factory->create();
        scanner->start();
        // The state is tested before waiting, because start() may already have settled it and no
        // further signal would come. The ten seconds apply to each signal, not to the total: a
        // change after 8 s that decides nothing allows up to 10 s more.
        while (!scanner->isRunning() && scanner->unavailableText().isEmpty()) {
            const auto changed = co_await qCoro(scanner.get(), &CameraScanner::stateChanged, std::chrono::seconds(10));
            if (!changed)
                break;
        }
        if (!self)
            co_return;
        // Reached after a refusal or a timeout. A timeout may leave no reason text, hence the
        // general message.
        if (!scanner->isRunning()) {
            const QString why = scanner->unavailableText();
            snack(why.isEmpty() ? QStringLiteral("Fotocamera non disponibile") : why, true);
            co_return;
        }
        const std::optional<QImage> shot = co_await scanner->capture();
        // Stopped before the page is tested, so the camera is released even if the page closed
        // during the capture.
        scanner->stop();
        if (!self || !shot || shot->isNull())
            co_return;
        // PNG is lossless, so the shot loses no quality before encodePickedPhoto processes it in
        // uploadPicked.
        QBuffer buffer(&picked);
        buffer.open(QIODevice::WriteOnly);
        shot->save(&buffer, "PNG");
    }
    co_await uploadPicked(std::move(picked));
}

// The bytes are taken by value so that the coroutine frame owns them across its suspensions.
QCoro::Task<> ProgressPage::uploadPicked(QByteArray bytes)
{
    QPointer<ProgressPage> self(this);
    snack(QStringLiteral("Caricamento foto..."));
    const QByteArray jpeg = co_await encodePickedPhoto(std::move(bytes), kPickedPhotoBounds);
    if (!self)
        co_return;
    // An empty result means there is nothing to send, so the upload is not attempted.
    if (jpeg.isEmpty()) {
        snack(QStringLiteral("Errore nel caricamento"), true);
        co_return;
    }
    // One clock reading serves both values. The file name uses milliseconds since the epoch, which
    // do not depend on the time zone, while the date is the user's local day: 23:30 UTC on 4 March
    // is stored as 5 March at UTC+1.
    const QDateTime now = m_container.read(clockProvider)->nowUtc();
    const QString fileName = QStringLiteral("progress_%1.jpg").arg(now.toMSecsSinceEpoch());
    const QString photoDate = now.toLocalTime().date().toString(Qt::ISODate);
    // Recorded before the request, so it holds the name of the last attempt, including one that
    // fails.
    m_lastUploadName = fileName;
    std::shared_ptr<ClientAccountOps> ops = m_container.read(clientAccountOpsProvider);
    ProviderContainer& container = m_container;
    bool ok = true;
    try {
        co_await ops->uploadPhysiquePhotoBytes(jpeg, fileName, photoDate, QStringLiteral("Foto Progressi"));
    } catch (...) {
        ok = false;
    }
    // Comes before the page test: a finished upload makes the cached list stale even when the page
    // has closed.
    if (ok)
        container.invalidate(physiquePhotosProvider);
    if (!self)
        co_return;
    if (!ok) {
        snack(QStringLiteral("Errore nel caricamento"), true);
        co_return;
    }
    snack(QStringLiteral("Foto caricata!"));
    // The upload's result is not used, so the new photo enters m_photos through this reload.
    co_await loadPhotos();
}

// Exceptions are deliberately not caught here: a failed request skips the reload and reaches
// confirmDelete through deleteThroughPage.
QCoro::Task<> ProgressPage::deletePhoto(qint64 id)
{
    QPointer<ProgressPage> self(this);
    std::shared_ptr<ClientAccountOps> ops = m_container.read(clientAccountOpsProvider);
    co_await ops->deletePhysiquePhoto(id);
    if (!self)
        co_return;
    co_await loadPhotos();
}

// The viewer receives its own copy of m_photos, so a reload of the page does not shift the pages
// being viewed. While m_viewer is set, a further tap opens nothing.
void ProgressPage::openPhotoViewer(int index)
{
    if (m_viewer)
        return;
    // The viewer is a child of the overlay layer, not of the page, and may outlive it. Its
    // callbacks therefore hold a guarded pointer instead of this.
    QPointer<ProgressPage> self(this);
    auto* viewer = new ProgressPhotoViewer(
        m_photos, index, [self](const QString& path) { return self ? self->resolvePhotoUrl(path) : QString(); },
        [self](qint64 id) { return deleteThroughPage(self, id); },
        OverlayHost::layerOf(this));
    m_viewer = viewer;
    viewer->open();
}
