#pragma once

// The barcode reader's own module (zxing-cpp), opened when a frame or a photo is first decoded
// instead of at every start of the program. Its one entry is a plain C function, so the module
// needs no symbol of the program that loads it.

#include "core/platform/module_folder.h"

// Reads the one barcode of a luminance image (one byte a pixel, stride bytes a row). Writes
// its text (UTF-8, not terminated) into text, at most capacity bytes, and returns the text's
// full length: 0 when there is none, more than capacity when text was too small (nothing is
// written then), negative when the image is not valid.
using BarcodeModuleDecode = int (*)(const unsigned char* luminance, int width, int height,
                                    int stride, char* text, int capacity);
inline constexpr const char* kBarcodeModuleEntry = "corvanta_barcode_module_decode";
inline constexpr const char* kBarcodeModuleName = "corvanta_barcode";
