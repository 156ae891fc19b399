#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

// The photo URL of a path: none for none, "" and "null"; a path starting with "http" as it is;
// any other path joined to the API base.
std::optional<QString> deskAvatarPhotoUrl(const std::optional<QString>& path);
// The first character of the name in upper case, "?" for an empty name.
QString deskAvatarInitial(const QString& name);
// The avatar in box: the picture (cover) when it is not null, else the initial on the primary
// gradient; corners of 0.28 x the side.
void paintDeskAvatar(QPainter& painter, const QRectF& box, const QString& name,
                     const QImage& picture);

// Draws what paint draws from (0, 0) within size, at origin, from an image kept per key: the
// image is painted once per key and sub-pixel position, then copied pixel for pixel (the
// raster engine hands each antialiased shape of a row to its thread pool). A painter that
// rotates, shears, stretches unevenly, is translucent or composes otherwise paints directly.
void paintDeskPiece(QPainter& painter, const QPointF& origin, const QSizeF& size, const QString& key,
                    const std::function<void(QPainter&)>& paint);

// The desk rows' square avatar: the photo when there is one and it loads, else the initial.
class DeskAvatar : public QWidget {
    Q_OBJECT
public:
    DeskAvatar(const QString& name, int size, const std::optional<QString>& photoPath = std::nullopt,
               QWidget* parent = nullptr);
    QString initial() const { return deskAvatarInitial(m_name); }
    std::optional<QString> photoUrl() const { return m_url; }
    bool showsPhoto() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    std::optional<QString> m_url;
    QImage m_picture;
};
