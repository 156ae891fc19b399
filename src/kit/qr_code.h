#pragma once

#include <QImage>
#include <QString>

// The text (UTF-8) as a QR symbol (error correction M), black modules on white, side x side
// pixels with a quiet zone of four modules; a null image when the text cannot be encoded.
QImage qrCodeImage(const QString& text, int side);
