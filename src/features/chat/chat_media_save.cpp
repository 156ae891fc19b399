/*
 * Downloads a photo or video into a file the user picks and reports the outcome as a short
 * message. saveChatMediaToGallery asks for the place first, opens a QSaveFile there, streams the
 * reply into it, then checks the result and the first bytes and commits last. Trouble with the
 * file is turned into a SaveGalleryFault, which selects the text. The returned string is the final
 * message, or empty when the save ended before it began, as with an empty url or a cancelled
 * dialog.
 */
#include "features/chat/chat_media_save.h"

#include "core/platform/save_location.h"

#include "core/platform/provider_container.h"
#include "features/chat/chat_media.h"
#include "kit/app_overlay.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>

#include <memory>

namespace {

const QString kSaveGalleryPrefix = QStringLiteral("Errore galleria: ");

enum class SaveGalleryFault { denied, noSpace, format, other };

QString saveGalleryText(SaveGalleryFault fault)
{
    switch (fault) {
    case SaveGalleryFault::denied:
        return kSaveGalleryPrefix + QStringLiteral("Permesso di accesso alla galleria negato.");
    case SaveGalleryFault::noSpace:
        return kSaveGalleryPrefix + QStringLiteral("Spazio di archiviazione insufficiente.");
    case SaveGalleryFault::format:
        return kSaveGalleryPrefix + QStringLiteral("Formato del file non supportato.");
    case SaveGalleryFault::other:
        break;
    }
    return kSaveGalleryPrefix + QStringLiteral("Si è verificato un errore imprevisto.");
}

// Why the destination could not take the bytes.
SaveGalleryFault saveFileFault(const QSaveFile& file, qint64 needed)
{
    // A plain permission error needs no guessing, so it is tested before the state of the volume.
    if (file.error() == QFileDevice::PermissionsError)
        return SaveGalleryFault::denied;
    // The volume is asked as well, since the error may not mention space. When opening fails,
    // needed is 0, the comparison cannot hold and only the error itself can point to a full disk.
    const QStorageInfo volume(QFileInfo(file.fileName()).absolutePath());
    if (file.error() == QFileDevice::ResourceError ||
        (volume.isValid() && volume.bytesAvailable() >= 0 && volume.bytesAvailable() < needed))
        return SaveGalleryFault::noSpace;
    // An open error is general; a folder that exists but cannot be written to narrows it down to
    // permissions.
    if (file.error() == QFileDevice::OpenError) {
        const QFileInfo dir(QFileInfo(file.fileName()).absolutePath());
        if (dir.exists() && !dir.isWritable())
            return SaveGalleryFault::denied;
    }
    return SaveGalleryFault::other;
}

// Deleted on a later turn: the reply may still be inside its own finished signal.
struct SaveLaterDeleter {
    void operator()(QObject* o) const { o->deleteLater(); }
};

} // namespace

const Provider<ChatSaveLocationPicker> chatSaveLocationPickerProvider{
    QStringLiteral("chatSaveLocationPickerProvider"), [](ProviderContainer&) {
        return std::make_shared<ChatSaveLocationPicker>(
            [](QWidget* context, QString suggestedName, QString mediaType) {
                // Anything but "video" is treated as a photo, here and in saveChatMediaToGallery.
                const bool video = mediaType == QLatin1String("video");
                SaveLocationRequest request;
                request.title = video ? QStringLiteral("Salva video") : QStringLiteral("Salva foto");
                request.folder = QStandardPaths::writableLocation(video ? QStandardPaths::MoviesLocation
                                                                        : QStandardPaths::PicturesLocation);
                request.suggestedName = suggestedName;
                request.filter = video ? QStringLiteral("Video (*.mp4)") : QStringLiteral("Immagini (*.jpg)");
                return askSaveLocationWithDialog(context, request);
            });
    }};

QCoro::Task<QString> saveChatMediaToGallery(QWidget* context, ProviderContainer& container, QString url,
                                            QString mediaType, int idleTimeoutMs)
{
    if (url.isEmpty())
        co_return QString();
    // The widget can go away during the waits below. tell() then shows nothing and still returns
    // its text.
    QPointer<QWidget> ctx = context;
    const bool video = mediaType == QLatin1String("video");
    auto tell = [ctx](const QString& text, bool isError) {
        if (ctx)
            showSnack(ctx, text, isError);
        return text;
    };
    const QString suggested = QStringLiteral("corvanta_") + QString::number(QDateTime::currentMSecsSinceEpoch()) +
                              (video ? QStringLiteral(".mp4") : QStringLiteral(".jpg"));
    const auto picker = container.read(chatSaveLocationPickerProvider);
    const std::optional<QString> path = co_await (*picker)(context, suggested, mediaType);
    // No path means nothing was chosen. If the widget went away while the dialog was open, the
    // save is dropped too.
    if (!path || path->isEmpty() || !ctx)
        co_return QString();
    tell(QStringLiteral("Salvataggio in corso..."), false);

    // The file under its own name appears only when commit() succeeds: a failed download
    // leaves nothing half-written behind.
    auto file = std::make_shared<QSaveFile>(*path);
    if (!file->open(QIODevice::WriteOnly)) {
        qDebug().noquote() << "[Chat] save: cannot open" << *path << file->errorString();
        co_return tell(saveGalleryText(saveFileFault(*file, 0)), true);
    }
    std::unique_ptr<QNetworkAccessManager, SaveLaterDeleter> network(new QNetworkAccessManager);
    QNetworkRequest request{QUrl(url)};
    // A limit on silence, not on the whole download: arriving data restarts it, so a long video on
    // a slow line can still finish.
    request.setTransferTimeout(idleTimeoutMs);
    QNetworkReply* reply = network->get(request);
    QByteArray head;
    qint64 written = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    // Streamed to the file as it arrives; a video is never held whole in memory.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&, reply] {
        const QByteArray chunk = reply->readAll();
        // Collects the first 16 bytes across chunks for the type check: chunks of 10 and 500 bytes
        // contribute 10 and 6.
        if (head.size() < 16)
            head += chunk.left(16 - head.size());
        // Tested before the write, so a chunk that would pass the cap does not reach the file.
        if (written + chunk.size() > kChatSaveByteCap) {
            tooLarge = true;
            reply->abort();
            return;
        }
        if (file->write(chunk) != chunk.size()) {
            // Set before abort(), because abort() finishes the reply and the waiting code may go
            // on from there. That code looks at this flag ahead of the reply's own error.
            writeFailed = true;
            reply->abort();
            return;
        }
        written += chunk.size();
    });
    // A reply that has already finished does not signal again, so waiting for it would not end.
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    // Without an HTTP status this is 0, which passes the test for 400 and above; the reply's error
    // and the byte count then decide.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    if (!tooLarge && !writeFailed && error == QNetworkReply::NoError) {
        // Whatever the last readyRead left.
        const QByteArray rest = reply->readAll();
        if (head.size() < 16)
            head += rest.left(16 - head.size());
        if (!rest.isEmpty() && file->write(rest) != rest.size())
            writeFailed = true;
        written += rest.size();
    }
    // The handler refers to locals of this function, so it is cut off before they go away.
    QObject::disconnect(reply, &QNetworkReply::readyRead, nullptr, nullptr);
    if (writeFailed) {
        // Worked out before cancelWriting(), which sets an error of its own.
        const SaveGalleryFault fault = saveFileFault(*file, written);
        file->cancelWriting();
        co_return tell(saveGalleryText(fault), true);
    }
    // An answer without a single byte counts as a failure even with a good status, so no empty
    // file is saved.
    if (tooLarge || error != QNetworkReply::NoError || status >= 400 || written == 0) {
        qDebug().noquote() << "[Chat] save: download failed" << status << errorText << (tooLarge ? "(too large)" : "");
        file->cancelWriting();
        co_return tell(QStringLiteral("Salvataggio fallito"), true);
    }
    // The gallery takes only what the file claims to be.
    const QString type = sniffChatMediaType(head, QString());
    // Bytes that match no signature fail here too, since the fallback has neither prefix.
    if (!type.startsWith(video ? QLatin1String("video/") : QLatin1String("image/"))) {
        file->cancelWriting();
        co_return tell(saveGalleryText(SaveGalleryFault::format), true);
    }
    // commit() flushes and renames, so it can fail even after every write succeeded. written then
    // tells saveFileFault how much room the file needed.
    if (!file->commit()) {
        qDebug().noquote() << "[Chat] save: commit failed" << file->errorString();
        co_return tell(saveGalleryText(saveFileFault(*file, written)), true);
    }
    co_return tell(QStringLiteral("Salvato in galleria"), false);
}
