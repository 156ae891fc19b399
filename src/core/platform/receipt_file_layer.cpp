/*
 * Saves bytes as a new file in the user's Downloads or Documents folder, and answers share() with
 * an exception. save() asks folder() for the directory, then tries numbered names until it can
 * create an empty file under one. That file reserves the name until the finished temporary file
 * replaces it.
 */
#include "core/platform/receipt_file_layer.h"

#include "core/platform/provider_container.h"
#include "core/utils/exception_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

QCoro::Task<> ReceiptFileLayer::share(QByteArray, QString)
{
    throw DocumentSharingUnavailable();
    // Never reached, but it makes this function a coroutine, so the exception is kept in the task
    // and thrown where the caller awaits it.
    co_return;
}

QString ReceiptFileLayer::folder() const
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
        return downloads;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty() || !QDir().mkpath(documents))
        throw UserFacingError(QStringLiteral("nessuna cartella Download o Documenti"));
    return documents;
}

QString ReceiptFileLayer::save(const QByteArray& bytes, const QString& fileName) const
{
    const QDir dir(folder());
    const QFileInfo name(fileName);
    const QString base = name.completeBaseName();
    // Only the last extension moves behind the number: "a.tar.gz" becomes "a.tar (2).gz", and a
    // name without one gets no trailing dot.
    const QString suffix = name.suffix().isEmpty() ? QString() : QLatin1Char('.') + name.suffix();
    for (int n = 1; n < 10000; ++n) {
        const QString candidate =
            n == 1 ? fileName : base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + suffix;
        const QString path = dir.filePath(candidate);
        QFile claim(path);
        // NewOnly: an existing file is never replaced, even one made a moment ago. The empty
        // file holds the name while the bytes go to a temporary one beside it.
        if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // A taken name moves on to the next number; any other failure, such as a denied write,
            // would repeat for every name.
            if (QFileInfo::exists(path))
                continue;
            throw std::runtime_error(claim.errorString().toStdString());
        }
        claim.close();
        // Written whole or not at all: a failed write leaves no half file under the name.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            const std::string why = file.errorString().toStdString();
            file.cancelWriting();
            // Removes the empty claim file, which would otherwise keep the name occupied.
            QFile::remove(path);
            throw std::runtime_error(why);
        }
        return QDir::toNativeSeparators(path);
    }
    throw UserFacingError(QStringLiteral("troppi file con lo stesso nome"));
}

const Provider<ReceiptFileLayer> receiptFileLayerProvider{
    QStringLiteral("receiptFileLayerProvider"),
    [](ProviderContainer&) { return std::make_shared<ReceiptFileLayer>(); }};
