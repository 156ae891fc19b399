#include "core/platform/receipt_file_layer.h"

#include "core/platform/provider_container.h"
#include "core/utils/exception_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QCoro::Task<> ReceiptFileLayer::share(QByteArray, QString)
{
    throw DocumentSharingUnavailable();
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
    const QString suffix = name.suffix().isEmpty() ? QString() : QLatin1Char('.') + name.suffix();
    for (int n = 1; n < 10000; ++n) {
        const QString candidate =
            n == 1 ? fileName : base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + suffix;
        const QString path = dir.filePath(candidate);
        QFile file(path);
        // NewOnly: an existing file is never replaced, even one made a moment ago.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(path))
                continue;
            throw std::runtime_error(file.errorString().toStdString());
        }
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            const std::string why = file.errorString().toStdString();
            file.close();
            file.remove();
            throw std::runtime_error(why);
        }
        file.close();
        return QDir::toNativeSeparators(path);
    }
    throw UserFacingError(QStringLiteral("troppi file con lo stesso nome"));
}

const Provider<ReceiptFileLayer> receiptFileLayerProvider{
    QStringLiteral("receiptFileLayerProvider"),
    [](ProviderContainer&) { return std::make_shared<ReceiptFileLayer>(); }};
