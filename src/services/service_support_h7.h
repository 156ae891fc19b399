#pragma once

#include <QByteArray>
#include <QString>

// Helpers for operations that download a file as raw bytes.
namespace service {

// A file the backend sent as raw bytes, with the name it is saved under.
struct FileDownload {
    QByteArray bytes;
    QString fileName;
};

// The file name a Content-Disposition header suggests ("filename*" before "filename"), cut
// down to a plain name: no folders, no control characters, no leading dots. "" when the
// header names none.
QString dispositionFileName(const QByteArray& header);

} // namespace service
