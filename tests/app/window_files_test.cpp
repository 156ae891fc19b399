/*
 * Drives the app's own window through the file dialogs it opens and compares the outcome with
 * files in a temporary folder. Each flow is a coroutine started with fireAndForget, so the test
 * goes on while the dialog is up, finds it with shownFileDialog and answers it with choose or
 * reject. The export is then judged by the snack and the file on disk, and the pickers by an
 * Outcome shared between coroutine and test. Every step is awaited with waitUntil before the next,
 * since the flows finish in their own time.
 */
#include "core/platform/file_picker.h"
#include "core/platform/image_picker.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "kit/app_overlay.h"
#include "support/app_window.h"
#include "support/wait.h"
#include "workspaces/client/profile/client_privacy_sheet.h"
#include "workspaces/trainer/workouts/exercise_video_file.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using testutil::AppWindow;
using testutil::waitUntil;

namespace {

// The file dialog shown now, wherever it was parented.
QFileDialog* shownFileDialog()
{
    // Searches the whole application, as a dialog need not be a child of the app window. The
    // visibility check skips a closed dialog that has not been deleted yet.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// What a user does in the dialog: types the path in its name field and presses its button.
void choose(QFileDialog* dialog, const QString& path)
{
    // fileNameEdit is the object name Qt gives the field in the dialog it draws itself. A native
    // platform dialog has no such child.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // The path is absolute, so the folder the dialog happens to open in does not matter.
    name->setText(path);
    // The dialog's accepting button: QFileDialog::accept is protected.
    QMetaObject::invokeMethod(dialog, "accept");
}

// done is kept apart from value because an empty optional is a valid result: after a cancelled
// dialog value looks just as it did at the start, and done alone tells that the picker has
// returned.
template <typename T> struct Outcome {
    bool done = false;
    T value{};
};

} // namespace

TEST(WindowFiles, TheExportIsWrittenWhereTheSaveDialogSaysAndTold)
{
    // Declared before the window and so destroyed after it: the folder outlives the app that
    // writes into it.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    AppWindow w;
    ASSERT_TRUE(w.startAs("giulia.cliente"));
    fireAndForget(showClientPrivacySheet(w.currentPage(), w.app().container()), "[Test]");
    ClientPrivacySheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = w.shown<ClientPrivacySheet>()) != nullptr; }));
    ASSERT_TRUE(w.settle());
    QWidget* exportRow = sheet->action(QStringLiteral("Esporta i miei dati"));
    ASSERT_NE(exportRow, nullptr);

    struct Case {
        QString path;
        bool written;
        const char* snack;
    };
    const QString good = folder.filePath(QStringLiteral("export.json"));
    // filePath joins names without creating anything, so missing/folder does not exist and the
    // write there must fail.
    const QString nowhere = folder.filePath(QStringLiteral("missing/folder/export.json"));
    // The two cases expect different snack beginnings, so the success snack left from the first
    // round cannot satisfy the wait of the second.
    for (const Case& c :
         {Case{good, true, "Esportazione salvata"}, Case{nowhere, false, "Errore esportazione"}}) {
        SCOPED_TRACE(c.path.toStdString());
        // Scrolled to, as a user would in a window this low.
        AppSheet* holder = AppSheet::of(exportRow);
        ASSERT_NE(holder, nullptr);
        // ensureVisible gets the row's rectangle in the coordinates of the sheet's content, hence
        // the mapTo.
        holder->ensureVisible(QRect(exportRow->mapTo(holder->content(), QPoint(0, 0)), exportRow->size()));
        QCoreApplication::processEvents();
        QTest::mouseClick(exportRow, Qt::LeftButton);
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = shownFileDialog()) != nullptr; }));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        choose(dialog, c.path);
        ASSERT_TRUE(waitUntil([&] {
            return w.overlay()->currentSnack() &&
                   w.overlay()->currentSnackText().startsWith(QString::fromLatin1(c.snack));
        })) << w.overlay()->currentSnackText().toStdString();
        EXPECT_EQ(QFile::exists(c.path), c.written);
        if (c.written) {
            QFile file(c.path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // fromJson gives a null document for malformed or truncated text, so this fails on a
            // half-written export as well as on a top-level array.
            EXPECT_TRUE(QJsonDocument::fromJson(file.readAll()).isObject());
        }
        // The dialog is gone once read.
        EXPECT_TRUE(waitUntil([&] { return shownFileDialog() == nullptr; }));
    }
}

TEST(WindowFiles, ThePickersReadWhatTheOpenDialogChose)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString video = folder.filePath(QStringLiteral("squat.mp4"));
    const QString photo = folder.filePath(QStringLiteral("me.png"));
    {
        // The block closes the file at its end, so its bytes are on disk before a picker looks at
        // it.
        QFile f(video);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not really a video");
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(photo));
    }
    AppWindow w;
    ASSERT_TRUE(w.startAs("marco.trainer"));
    ProviderContainer& c = w.app().container();

    // The trainer's exercise video.
    auto picked = std::make_shared<Outcome<std::optional<QString>>>();
    // Captures nothing and takes its arguments by value: a coroutine keeps its parameters across a
    // suspension, while captures would stay behind in the lambda object.
    const auto pickVideo =
        [](std::shared_ptr<ExerciseVideoFilePicker> picker, QWidget* context,
           std::shared_ptr<Outcome<std::optional<QString>>> out) -> QCoro::Task<> {
        out->value = co_await (*picker)(context);
        // Set last, so a test that sees done also sees the final value.
        out->done = true;
    };
    fireAndForget(pickVideo(c.read(exerciseVideoFilePickerProvider), w.currentPage(), picked),
                  "[Test]");
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownFileDialog()) != nullptr; }));
    choose(dialog, video);
    ASSERT_TRUE(waitUntil([&] { return picked->done; }));
    EXPECT_EQ(picked->value, std::optional<QString>(video));

    // A cancelled dialog gives nothing.
    auto cancelled = std::make_shared<Outcome<std::optional<QString>>>();
    fireAndForget(pickVideo(c.read(exerciseVideoFilePickerProvider), w.currentPage(), cancelled),
                  "[Test]");
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownFileDialog()) != nullptr; }));
    dialog->reject();
    ASSERT_TRUE(waitUntil([&] { return cancelled->done; }));
    EXPECT_EQ(cancelled->value, std::nullopt);

    // A photo, read whole.
    auto image = std::make_shared<Outcome<std::optional<PickedMedia>>>();
    const auto pickPhoto =
        [](std::shared_ptr<ImagePicker> picker,
           std::shared_ptr<Outcome<std::optional<PickedMedia>>> out) -> QCoro::Task<> {
        out->value = co_await picker->pickImage();
        out->done = true;
    };
    fireAndForget(pickPhoto(c.read(imagePickerProvider), image), "[Test]");
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownFileDialog()) != nullptr; }));
    choose(dialog, photo);
    ASSERT_TRUE(waitUntil([&] { return image->done; }));
    ASSERT_TRUE(image->value.has_value());
    EXPECT_EQ(image->value->name, "me.png");
    QFile f(photo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compares the encoded PNG bytes, not the pixels, so the picker must hand the file on
    // unchanged.
    EXPECT_EQ(image->value->bytes, f.readAll());
}
