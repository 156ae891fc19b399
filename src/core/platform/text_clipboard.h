#pragma once

#include "core/platform/provider_container.h"

#include <QString>

// The system clipboard for plain text (a coupon, a link, a temporary password); tests put a
// recording one in.
class TextClipboard {
public:
    virtual ~TextClipboard() = default;
    virtual void setText(const QString& text);
};

extern const Provider<TextClipboard> clipboardProvider;
