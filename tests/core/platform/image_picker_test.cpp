/*
 * Checks that picked images end up in memory in the order the dialog returned them, using real
 * files in a temporary directory. A scripted picker stands in for the dialog and records the flag
 * of each request, while the two pick functions under test do the reading.
 */
#include "core/platform/image_picker.h"
#include "support/wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The dialog answered by the test: the paths it "chose".
class ScriptedPicker : public ImagePicker {
public:
    QStringList answer;
    QList<bool> askedMultiple;

protected:
    QCoro::Task<QStringList> choosePaths(bool multiple) override
    {
        askedMultiple << multiple;
        QStringList copy = answer;
        co_return copy;
    }
};
} // namespace

TEST(ImagePickerTest, ReadsChosenFilesIntoMemoryInDialogOrder)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.jpg"), b = dir.filePath("b.png");
    for (const auto& [path, bytes] : {std::pair{a, QByteArray("\xFF\xD8jpeg")}, std::pair{b, QByteArray("\x89PNG")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    ScriptedPicker picker;
    // The order is the reverse of the writing order and the missing path sits in the middle, so
    // sorting or stopping at the first failure would both show: three paths must give b.png, then
    // a.jpg.
    picker.answer = {b, dir.filePath("missing.jpg"), a};

    const auto one = testutil::run(pickImageCompat(picker));
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->name, QStringLiteral("b.png"));
    EXPECT_EQ(one->bytes, QByteArray("\x89PNG"));

    const auto many = testutil::run(pickMultiImageCompat(picker));
    ASSERT_EQ(many.size(), 2);   // the unreadable file is skipped
    EXPECT_EQ(many[0].name, QStringLiteral("b.png"));
    EXPECT_EQ(many[1].name, QStringLiteral("a.jpg"));
    // The single pick must have asked with false and the later multiple pick with true, one
    // request each.
    EXPECT_EQ(picker.askedMultiple, (QList<bool>{false, true}));

    picker.answer.clear();   // cancelled
    EXPECT_FALSE(testutil::run(pickImageCompat(picker)).has_value());
    EXPECT_TRUE(testutil::run(pickMultiImageCompat(picker)).isEmpty());
}
