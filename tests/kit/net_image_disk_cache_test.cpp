// The image loader's files hold members' pictures (profile and progress photos): the user's
// alone, 0600 in a 0700 folder, also those an older build left readable by everyone.
#include "kit/net_image_disk_cache.h"

#include "support/file_modes.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ImageDiskCacheModes, PicturesAreTheOwnersAloneAndOldOnesAreTightened)
{
    using testutil::fileMode;
    testutil::ScopedUmask umask;
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString dir = root.filePath(QStringLiteral("cache/images"));
    const QString photo = QStringLiteral("http://127.0.0.1:9/media/progress/marta-1.jpg");
    const QString avatar = QStringLiteral("http://127.0.0.1:9/media/avatars/marta.jpg");
    const QString older = QStringLiteral("http://127.0.0.1:9/media/avatars/luca.jpg");
    {
        ImageDiskCache cache(dir, 1 << 20);
        ASSERT_TRUE(cache.write(photo, QByteArray("jpeg-1")));
        EXPECT_EQ(fileMode(dir), QStringLiteral("0700"));
        EXPECT_EQ(fileMode(cache.pathFor(photo)), QStringLiteral("0600"));
        ASSERT_TRUE(cache.write(photo, QByteArray("jpeg-2"))); // rewritten in place
        EXPECT_EQ(fileMode(cache.pathFor(photo)), QStringLiteral("0600"));
        EXPECT_EQ(cache.read(photo, 3600), QByteArray("jpeg-2"));
    }

    // An older build's folder and files, readable by everyone.
    ImageDiskCache probe(dir, 1 << 20);
    QFile old(probe.pathFor(older));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("jpeg-old");
    old.close();
    for (const QString& file : {probe.pathFor(photo), probe.pathFor(older)})
        ASSERT_TRUE(testutil::setFileMode(file, 0644));
    ASSERT_TRUE(testutil::setFileMode(dir, 0755));

    ImageDiskCache next(dir, 1 << 20);
    EXPECT_EQ(fileMode(dir), QStringLiteral("0700")); // at start, before any use
    ASSERT_TRUE(next.write(avatar, QByteArray("jpeg-3")));
    for (const QString& url : {photo, avatar, older}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(fileMode(next.pathFor(url)), QStringLiteral("0600"));
    }
    EXPECT_EQ(next.read(older, 3600), QByteArray("jpeg-old"));
    EXPECT_EQ(next.usage(), qint64(QByteArray("jpeg-2jpeg-3jpeg-old").size()));
}
