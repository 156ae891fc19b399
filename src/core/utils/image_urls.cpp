#include "core/utils/image_urls.h"

#include "core/config/api_config.h"

#include <QStringList>
#include <QUrl>

namespace {

const QLatin1String kStoragePublic("/storage/v1/object/public/");
const QLatin1String kStorageRender("/storage/v1/render/image/public/");
const QLatin1String kCloudinaryHost("res.cloudinary.com");
const QLatin1String kUpload("/upload/");

QString storageRenderUrl(QString url, int width, std::optional<int> height) {
    url.replace(url.indexOf(kStoragePublic), kStoragePublic.size(), kStorageRender);
    QStringList params{QStringLiteral("width=%1").arg(width)};
    if (height)
        params << QStringLiteral("height=%1").arg(*height);
    params << QStringLiteral("quality=75") << QStringLiteral("resize=cover");
    // A URL that already has a query (a signed link) takes the parameters after it.
    url += QLatin1Char(url.contains(QLatin1Char('?')) ? '&' : '?');
    return url + params.join(QLatin1Char('&'));
}

QString cloudinaryUrl(QString url, int width, std::optional<int> height) {
    QStringList steps{QStringLiteral("w_%1").arg(width)};
    if (height)
        steps << QStringLiteral("h_%1").arg(*height);
    steps << QStringLiteral("c_fill") << QStringLiteral("q_auto") << QStringLiteral("f_auto");
    url.replace(url.indexOf(kUpload), kUpload.size(), kUpload + steps.join(QLatin1Char(',')) + '/');
    return url;
}

int defaultPortOf(const QUrl& url) {
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

// Scheme, host and port alike: plain http is trusted only where the base itself is http.
bool sameOrigin(const QUrl& url, const QUrl& base) {
    if (url.host().isEmpty() || url.scheme() != base.scheme() || url.host() != base.host())
        return false;
    return url.port(defaultPortOf(url)) == base.port(defaultPortOf(base));
}

} // namespace

std::optional<QString> resolveImageUrl(const std::optional<QString>& url) {
    if (!url || url->trimmed().isEmpty())
        return std::nullopt;
    if (url->startsWith(QLatin1String("http")))
        return *url;
    // The base has no trailing slash; a path stored without its leading one still needs it.
    const QString separator = url->startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
    return ApiConfig::baseUrl() + separator + *url;
}

std::optional<QString> resolveImageUrl(const QString& url) {
    return resolveImageUrl(std::optional<QString>(url));
}

std::optional<QString> thumbnailUrl(const std::optional<QString>& url, int width,
                                    std::optional<int> height) {
    std::optional<QString> resolved = resolveImageUrl(url);
    if (!resolved)
        return std::nullopt;
    if (resolved->contains(kStoragePublic))
        return storageRenderUrl(*resolved, width, height);
    // The host is compared whole: "res.cloudinary.com.evil.org" is not Cloudinary.
    if (QUrl(*resolved).host() == kCloudinaryHost && resolved->contains(kUpload))
        return cloudinaryUrl(*resolved, width, height);
    return resolved;
}

std::optional<QString> avatarSm(const std::optional<QString>& url) {
    return thumbnailUrl(url, 96, 96);
}

std::optional<QString> avatarMd(const std::optional<QString>& url) {
    return thumbnailUrl(url, 192, 192);
}

std::optional<QString> avatarLg(const std::optional<QString>& url) {
    return thumbnailUrl(url, 384, 384);
}

std::optional<QString> thumbGridUrl(const std::optional<QString>& url) {
    return thumbnailUrl(url, 320);
}

std::optional<QString> feedImageUrl(const std::optional<QString>& url) {
    return thumbnailUrl(url, 800);
}

bool isTrustedImageUrl(const QString& url, const QString& storageBaseUrl) {
    const QString text = url.trimmed();
    // Read as the image loader reads it (a blank in a file name is allowed).
    const QUrl parsed(text);
    if (text.isEmpty() || !parsed.isValid())
        return false;
    if (parsed.scheme().isEmpty()) {
        // resolveImageUrl keeps a text starting with "http" as it is, so it is no path; "//host"
        // names a host of its own.
        return parsed.host().isEmpty() && !text.startsWith(QLatin1String("//")) &&
               !text.startsWith(QLatin1String("http"));
    }
    if (parsed.scheme() == QLatin1String("https") && parsed.host() == kCloudinaryHost &&
        parsed.port(443) == 443)
        return true;
    if (sameOrigin(parsed, QUrl(ApiConfig::baseUrl())))
        return true;
    return !storageBaseUrl.isEmpty() && sameOrigin(parsed, QUrl(storageBaseUrl));
}
