#pragma once

#include <QString>
#include <optional>

// Turns a stored media path into a displayable URL: nothing or blank gives nothing, a text
// starting with "http" is kept, anything else is a path on the API base.
std::optional<QString> resolveImageUrl(const std::optional<QString>& url);
// An empty text is nothing.
std::optional<QString> resolveImageUrl(const QString& url);
inline std::optional<QString> resolveImageUrl(const char* url) {
    return resolveImageUrl(QString::fromUtf8(url));
}

// The resolved URL asking the image host for a resized copy: the hosted storage's render
// endpoint or a Cloudinary transformation; any other URL unchanged. No height: none is sent.
std::optional<QString> thumbnailUrl(const std::optional<QString>& url, int width,
                                    std::optional<int> height = std::nullopt);

std::optional<QString> avatarSm(const std::optional<QString>& url);     // 96 x 96
std::optional<QString> avatarMd(const std::optional<QString>& url);     // 192 x 192
std::optional<QString> avatarLg(const std::optional<QString>& url);     // 384 x 384
std::optional<QString> thumbGridUrl(const std::optional<QString>& url); // width 320
std::optional<QString> feedImageUrl(const std::optional<QString>& url); // width 800

// Whether a picture address that a peer sent (a live event) may be loaded: a path on the API
// base, an address on the API base's own origin or on the hosted storage's (storageBaseUrl,
// none when empty), or https on Cloudinary. Any other host, scheme or port is refused.
bool isTrustedImageUrl(const QString& url, const QString& storageBaseUrl);
