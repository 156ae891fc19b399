#include "core/platform/module_folder.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Temporary folders (homes, databases, files read back) in memory where the machine has
    // it: the same real files, without waiting on the disk for every SQLite sync while other
    // processes build beside the tests. A process killed by a test loses nothing either way.
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (qEnvironmentVariableIsEmpty("TMPDIR") && shm.isDir() && shm.isWritable())
        qputenv("TMPDIR", "/dev/shm");

    // ctest runs test cases in parallel processes: each gets a home of its own, so that no two
    // share settings, caches or data, and none touches the user's real ones.
    QTemporaryDir home;
    if (home.isValid()) {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
        qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toUtf8());
    }
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("CorvantaTests"));
    QApplication::setApplicationName(QStringLiteral("CorvantaTests"));
    // The program's modules are built beside it, not beside the test programs.
    setModuleFolder(testpaths::binaryDir() + QStringLiteral("/src"));
    // A sheet, snackbar or confirmation asked for where no overlay host is fails the test.
    OverlayHost::setMissingHandler(
        [](const QString& message) { ADD_FAILURE() << message.toStdString(); });
    // A page that names an icon the set does not hold draws nothing: the test drawing it fails.
    IconsaxIcon::setUnknownNameHandler([](const QString& name) {
        ADD_FAILURE() << "no icon named \"" << name.toStdString() << "\" in the icon set";
    });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
