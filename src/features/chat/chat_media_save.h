#pragma once

#include "core/platform/provider_decl.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Asks where a photo or video goes: the chosen file path, or nothing when cancelled. The
// default is the system's save dialog; tests install their own.
using ChatSaveLocationPicker =
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString suggestedName, QString mediaType)>;
extern const Provider<ChatSaveLocationPicker> chatSaveLocationPickerProvider;

// A download is stopped above this many bytes.
inline constexpr qint64 kChatSaveByteCap = 512LL * 1024 * 1024;

// "Salva foto" / "Salva video": asks where, downloads url with a plain request (none of the
// API client's headers) straight into the chosen file, which appears only once it is whole.
// Snacks tell how it went; answers the last one shown ("" when nothing happened).
QCoro::Task<QString> saveChatMediaToGallery(QWidget* context, ProviderContainer& container, QString url,
                                            QString mediaType, int idleTimeoutMs = 30000);
