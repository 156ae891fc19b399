#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QSize>

// A picked picture made ready to send: decoded, scaled down to fit within bounds (never up),
// encoded as JPEG. Empty when the bytes are no image. The second runs on a worker thread.
QByteArray pickedPhotoJpeg(const QByteArray& encoded, QSize bounds);
QCoro::Task<QByteArray> encodePickedPhoto(QByteArray encoded, QSize bounds);
