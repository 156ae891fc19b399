#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The check of a received frame, before anything is published. A frame whose pop-up, sheet or
// notification lacks a field it needs, or that carries a field of the wrong JSON type, is
// dropped (nothing is returned) with a "[WS]" log line. A picture address that is not on an
// image host of the client (isTrustedImageUrl, with storageBaseUrl as the hosted storage) is
// taken out of the frame, which goes on without it. Types with no rule pass unchanged.
std::optional<QJsonObject> checkedLiveFrame(const QJsonObject& frame,
                                            const QString& storageBaseUrl);
