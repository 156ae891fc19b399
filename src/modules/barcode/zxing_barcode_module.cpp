// The barcode reader through zxing-cpp, built as a module of its own.

#include "core/platform/barcode_module.h"

#include <QtGlobal>

#include <climits>
#include <cstring>
#include <string>

#ifndef ZX_USE_UTF8
#define ZX_USE_UTF8 // text() as UTF-8
#endif
#include <ZXing/ReadBarcode.h>

extern "C" Q_DECL_EXPORT int corvanta_barcode_module_decode(const unsigned char* luminance,
                                                            int width, int height, int stride,
                                                            char* text, int capacity)
{
    if (!luminance || width <= 0 || height <= 0 || stride < width || capacity < 0 ||
        (capacity > 0 && !text))
        return -1;
    ZXing::DecodeHints hints;
    hints.setTryHarder(false);
    hints.setTryRotate(false);
    const ZXing::ImageView view(luminance, width, height, ZXing::ImageFormat::Lum, stride);
    // One symbol per frame: the multi-symbol reader of this zxing asserts when it merges the
    // rows of a linear code it saw on several lines.
    const ZXing::Result r = ZXing::ReadBarcode(view, hints);
    if (!r.isValid())
        return 0;
    const std::string found = r.text();
    if (found.empty())
        return 0;
    const int length = int(qMin<size_t>(found.size(), size_t(INT_MAX)));
    if (length <= capacity)
        std::memcpy(text, found.data(), size_t(length));
    return length;
}
