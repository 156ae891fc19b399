#pragma once

// The camera's own module (Qt Multimedia and the sound libraries it brings), opened when a
// scanner page first starts a camera instead of at every start of the program. Both sides speak
// through these two interfaces only, defined here in full, so the module needs no symbol of the
// program that loads it.

#include <QImage>
#include <QString>

#include <functional>

// What the program hears from the camera; every call on the loading thread.
class CameraModuleSink {
public:
    // A frame; source converts it and runs where the program decodes (not on this thread).
    virtual void cameraFrame(std::function<QImage()> source) = 0;
    virtual void cameraRunning(bool running, bool starting) = 0;
    // Why there is no picture, in Italian; empty once the camera works.
    virtual void cameraUnavailable(const QString& text) = 0;
    virtual void cameraTorch(bool on) = 0;
    // A still asked with capture(); a null image when it failed.
    virtual void cameraCaptured(const QImage& image) = 0;

protected:
    ~CameraModuleSink() = default;
};

// One camera of the module.
class CameraModule {
public:
    virtual ~CameraModule() = default;
    virtual void start(bool frontFacing) = 0;
    virtual void stop() = 0;
    virtual void toggleTorch() = 0;
    // False when no still can be taken now; else cameraCaptured follows.
    virtual bool capture() = 0;
};

// The module's one exported function.
using CameraModuleCreate = CameraModule* (*)(CameraModuleSink* sink);
inline constexpr const char* kCameraModuleEntry = "corvanta_camera_module_create";
inline constexpr const char* kCameraModuleName = "corvanta_camera";
