#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// A picked file held in memory.
struct PickedMedia {
    QByteArray bytes;
    QString name;   // file name with extension
};

// Opens image files chosen by the user. Screens never call the file dialog directly.
class ImagePicker {
public:
    virtual ~ImagePicker() = default;
    virtual QCoro::Task<std::optional<PickedMedia>> pickImage();
    virtual QCoro::Task<QList<PickedMedia>> pickImages();

protected:
    // Paths chosen in the dialog (empty when cancelled).
    virtual QCoro::Task<QStringList> choosePaths(bool multiple);
};

// The helpers the screens call, over the picker they are given.
QCoro::Task<std::optional<PickedMedia>> pickImageCompat(ImagePicker& picker);
QCoro::Task<QList<PickedMedia>> pickMultiImageCompat(ImagePicker& picker);
