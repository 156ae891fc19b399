#pragma once

#include <QImage>
#include <QString>

class QObject;

// The cover of a video message: the backend's rendition at the media URL followed by
// ".thumb.jpg". Answers it from the image cache, or a null image while it loads or when it
// cannot be had; a load is started once per URL (a failed one again after a minute) and
// repaints context, a widget, when it lands.
QImage chatVideoCover(const QString& videoUrl, QObject* context);
QString chatVideoCoverUrl(const QString& videoUrl);
