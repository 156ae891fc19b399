#include "core/platform/camera_module.h"
#include "core/platform/camera_scanner.h"

#include "support/test_paths.h"

#include <QLibrary>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct CameraModuleRecorder : CameraModuleSink {
    QStringList unavailable;
    int frames = 0;
    int captures = 0;
    void cameraFrame(std::function<QImage()>) override { ++frames; }
    void cameraRunning(bool, bool) override {}
    void cameraUnavailable(const QString& text) override { unavailable << text; }
    void cameraTorch(bool) override {}
    void cameraCaptured(const QImage&) override { ++captures; }
};

} // namespace

// The module opens in a program that exports nothing to it, and on a machine without a camera
// it says so instead of starting one.
TEST(CameraModule, OpensWithoutTheProgramsSymbolsAndTellsThereIsNoCamera)
{
    QLibrary module(testpaths::binaryDir() + QStringLiteral("/src/") +
                    QLatin1String(kCameraModuleName));
    ASSERT_TRUE(module.load()) << module.errorString().toStdString();
    auto create = reinterpret_cast<CameraModuleCreate>(module.resolve(kCameraModuleEntry));
    ASSERT_NE(create, nullptr);
    CameraModuleRecorder sink;
    std::unique_ptr<CameraModule> camera(create(&sink));
    ASSERT_TRUE(camera);
    camera->start(false);
    EXPECT_EQ(sink.unavailable,
              QStringList{"Nessuna fotocamera disponibile su questo dispositivo"});
    EXPECT_FALSE(camera->capture());
    camera->toggleTorch();
    camera->stop();
    camera.reset();
    EXPECT_EQ(sink.frames, 0);
    EXPECT_EQ(sink.captures, 0);
}

// Beside a program without the module (the test programs' folder), a scanner tells the same.
TEST(CameraModule, AScannerWithoutTheModuleTellsThereIsNoCamera)
{
    std::unique_ptr<CameraScanner> scanner = makeQtCameraScanner();
    scanner->start();
    EXPECT_FALSE(scanner->isRunning());
    EXPECT_FALSE(scanner->isStarting());
    EXPECT_EQ(scanner->unavailableText(), "Nessuna fotocamera disponibile su questo dispositivo");
}
