/*
 * Checks how the media backend is chosen from the environment and that the default one exists as a
 * plugin file in the Qt installation. Each case sets or clears the variable, asks for the choice
 * twice and then has the guard object restore the previous environment.
 */
#include "core/platform/media_backend.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <gtest/gtest.h>

namespace {

// Puts the media backend variable back as the test found it.
class MediaBackendEnv {
public:
    // Both facts are saved because qgetenv returns an empty array for an unset variable as well as
    // for an empty one.
    MediaBackendEnv()
        : m_wasSet(qEnvironmentVariableIsSet(kMediaBackendVariable))
        , m_value(qgetenv(kMediaBackendVariable))
    {
    }
    ~MediaBackendEnv()
    {
        if (m_wasSet)
            qputenv(kMediaBackendVariable, m_value);
        else
            qunsetenv(kMediaBackendVariable);
    }

private:
    bool m_wasSet;
    QByteArray m_value;
};

} // namespace

TEST(MediaBackend, FfmpegUnlessTheEnvironmentNamesOne)
{
    struct Case {
        const char* label;
        bool set;
        QByteArray value;
        QByteArray expected;
    };
    const Case cases[] = {
        {"unset", false, {}, "ffmpeg"},
        {"empty", true, "", "ffmpeg"},
        {"the user's gstreamer", true, "gstreamer", "gstreamer"},
        {"the user's ffmpeg", true, "ffmpeg", "ffmpeg"},
    };
    for (const Case& c : cases) {
        // Scoped to one iteration, so the variable is restored before the next case starts.
        MediaBackendEnv restore;
        if (c.set)
            qputenv(kMediaBackendVariable, c.value);
        else
            qunsetenv(kMediaBackendVariable);
        EXPECT_EQ(chooseMediaBackend(), c.expected) << c.label;
        // The choice must also be written to the environment, even when the variable was unset or
        // empty before.
        EXPECT_EQ(qgetenv("QT_MEDIA_BACKEND"), c.expected) << c.label;
        // Choosing again keeps what was chosen.
        EXPECT_EQ(chooseMediaBackend(), c.expected) << c.label;
    }
}

TEST(MediaBackend, TheDefaultIsAPluginInstalledWithQt)
{
    // With ffmpeg as the name, the path ends in multimedia/libffmpegmediaplugin.so.
    const QString plugin = QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath))
                               .filePath(QStringLiteral("multimedia/lib%1mediaplugin.so")
                                             .arg(QString::fromLatin1(kDefaultMediaBackend)));
    EXPECT_TRUE(QFileInfo::exists(plugin)) << plugin.toStdString();
}
