#include "core/config/api_config.h"
#include "core/platform/video_playback.h"
#include "features/workouts/active/exercise_video_view.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "support/client_ops_testing.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/trainer/workouts/exercise_sheets.h"
#include "workspaces/trainer/workouts/exercise_video_file.h"
#include "workspaces/trainer/workouts/trainer_workouts_screen.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// A player of the video module that records what it is asked.
class SheetFakeVideoPlayer : public VideoPlayer {
public:
    // The list is shared with the desk, so the recorded calls can still be read after the player
    // is gone.
    explicit SheetFakeVideoPlayer(std::shared_ptr<QStringList> calls)
        : m_calls(std::move(calls))
    {
    }
    // QString::number drops a zero fraction, so muting is recorded as "volume 0".
    void setVolume(float v) override { *m_calls << "volume " + QString::number(v); }
    void setLoopForever() override { *m_calls << "loop"; }
    void open(const QString& url) override { *m_calls << "open " + url; }
    void play() override { *m_calls << "play"; }
    void pause() override { *m_calls << "pause"; }

private:
    std::shared_ptr<QStringList> m_calls;
};

// Hands out recording players that all write to one list, so the order of calls is kept even
// across several players.
class SheetFakeVideoPlatform : public VideoPlatform {
public:
    explicit SheetFakeVideoPlatform(std::shared_ptr<QStringList> calls)
        : m_calls(std::move(calls))
    {
    }
    std::unique_ptr<VideoPlayer> createPlayer() override
    {
        return std::make_unique<SheetFakeVideoPlayer>(m_calls);
    }

private:
    std::shared_ptr<QStringList> m_calls;
};

// The page in a window, a fake player and a picker answering the paths given.
struct SheetDesk {
    TestApp app;
    QWidget window;
    OverlayHost* host = nullptr;
    TrainerWorkoutsScreen* screen = nullptr;
    QTemporaryDir dir;
    // Has to stay above video, whose initialiser copies this pointer; members are initialised in
    // the order of their declaration.
    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
    std::shared_ptr<SheetFakeVideoPlatform> video = std::make_shared<SheetFakeVideoPlatform>(calls);
    // Read each time the picker is asked, so a test may set it after the desk is built. It is not
    // cleared, so a second upload gets the same file.
    std::optional<QString> pick;
    int picks = 0;

    SheetDesk()
    {
        app.backend().on("GET", "/api/trainer/data", Reply::json(QJsonObject{{"name", "Marco"}}));
        app.backend().on("GET", "/api/trainer/exercises", Reply::json(QJsonArray{}));
        app.container().overrideWith<VideoPlatform>(videoPlatformProvider, video);
        app.container().overrideWith(exerciseVideoFilePickerProvider,
                                     std::make_shared<ExerciseVideoFilePicker>(
                                         [this](QWidget*) -> QCoro::Task<std::optional<QString>> {
                                             ++picks;
                                             std::optional<QString> chosen = pick;
                                             co_return chosen;
                                         }));
        window.resize(800, 900);
        screen = new TrainerWorkoutsScreen(app.container(), &window);
        screen->setGeometry(window.rect());
        host = new OverlayHost(&window);
        window.show();
        // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor. A failure here is reported, but the test body still runs.
        EXPECT_TRUE(waitUntil([this] { return screen->pages()->currentIndex() == TrainerWorkoutsScreen::contentPage; }));
    }
    // Writes the bytes into the temporary directory and returns the full path. The QFile closes,
    // and so flushes, when the function returns; the directory is removed together with the desk.
    QString videoFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Finds the first open sheet whose content is of type T, or null. Tests use the null result to
    // wait until a sheet has closed.
    template <typename T> T* sheetOf() const
    {
        for (AppSheet* s : host->sheets())
            if (auto* w = qobject_cast<T*>(s->content()))
                return w;
        return nullptr;
    }
    ExerciseDetailSheet* detail() const { return sheetOf<ExerciseDetailSheet>(); }
    // Body of the latest matching request, or an empty object if there was none. An empty object
    // lacks every key, so a check that a key is absent must first make sure that the request was
    // sent.
    QJsonObject lastBody(const QString& method, const QString& path)
    {
        const auto list = app.backend().requestsTo(method, path);
        return list.isEmpty() ? QJsonObject() : list.last().json().toObject();
    }
};

} // namespace

TEST(ExerciseSheets, CreateWithAPickedFileUploadsItAndOpensTheMergedRecord)
{
    SheetDesk d;
    clientops::StorageStandIn storage(d.app);
    d.app.backend().on("POST", "/api/exercises",
                       Reply::json(QJsonObject{{"id", 77}, {"name", "Panca"}, {"muscle_group", "Petto"}}));
    d.app.backend().on("POST", "/api/exercises/77/video/complete", Reply::json(QJsonObject{{"video_url", "/media/77.mp4"}}));
    // The upper-case extension is deliberate: the upload below must still be stored as .mov and
    // sent as video/quicktime.
    d.pick = d.videoFile("panca.MOV", "movie-bytes");
    QTest::mouseClick(d.screen->mobileExerciseAddButton(), Qt::LeftButton);
    ExerciseCreateForm* form = d.sheetOf<ExerciseCreateForm>();
    ASSERT_TRUE(form);
    // An empty name does nothing.
    QTest::mouseClick(form->createButton(), Qt::LeftButton);
    QTest::keyClicks(form->nameField(), "Panca");
    QTest::keyClicks(form->muscleField(), "Petto");
    QTest::mouseClick(form->videoButton(), Qt::LeftButton);
    // The picker is a coroutine, so the chosen file may arrive after the click has returned.
    ASSERT_TRUE(waitUntil([&] { return form->pickedFile().has_value(); }));
    EXPECT_EQ(form->urlField()->text(), "panca.MOV");
    // Typed after the file was picked. The picked file still wins: the body checked below has no
    // video_url and the bytes of the file are uploaded.
    form->urlField()->setText("https://example.org/typed.mp4");
    // The page has already read the list once, so the reload after creation shows only as growth
    // over this count.
    const int reads = d.app.backend().requestsTo("GET", "/api/trainer/exercises").size();
    QTest::mouseClick(form->createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.detail() != nullptr; }));
    // Exactly one request also proves that the earlier click with an empty name sent nothing.
    ASSERT_EQ(d.app.backend().requestsTo("POST", "/api/exercises").size(), 1);
    // Compares the whole body, so an extra key would fail too. The type was never touched and is
    // sent as weight_reps.
    EXPECT_EQ(d.lastBody("POST", "/api/exercises"),
              (QJsonObject{{"name", "Panca"}, {"muscle_group", "Petto"}, {"type", "weight_reps"}}));
    EXPECT_EQ(d.lastBody("POST", "/api/uploads/signed-url").value("kind").toString(), "exercise_video");
    const auto puts = d.app.backend().requestsTo("PUT", "/storage/put/posts/1.mov");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts.first().body, "movie-bytes");
    EXPECT_EQ(puts.first().header("content-type"), "video/quicktime");
    EXPECT_EQ(d.lastBody("POST", "/api/exercises/77/video/complete"), (QJsonObject{{"object_path", "posts/1.mov"}}));
    // The created record had no video_url; it was merged in from the answer to video/complete.
    EXPECT_EQ(d.detail()->exercise().value("video_url").toString(), "/media/77.mp4");
    // The record keeps the relative path, and the sheet puts the API's base URL in front of it for
    // playback.
    EXPECT_EQ(d.detail()->videoSource(), std::optional<QString>(ApiConfig::baseUrl() + "/media/77.mp4"));
    ASSERT_TRUE(d.detail()->videoView());
    EXPECT_TRUE(d.detail()->videoView()->isVisibleTo(d.detail()));
    EXPECT_FALSE(d.sheetOf<ExerciseCreateForm>());
    EXPECT_TRUE(waitUntil([&] { return d.app.backend().requestsTo("GET", "/api/trainer/exercises").size() > reads; }));
    // The one video loops, muted.
    EXPECT_EQ(*d.calls,
              (QStringList{"volume 0", "loop", "open " + ApiConfig::baseUrl() + "/media/77.mp4"}));
}

TEST(ExerciseSheets, CreateKeepsTheExerciseWhenItsUploadFailsAndSkipsItWithoutAnId)
{
    SheetDesk d;
    clientops::StorageStandIn storage(d.app);
    // A text id here and a number in the test above: both must end up in the path of the complete
    // call.
    d.app.backend().on("POST", "/api/exercises", Reply::json(QJsonObject{{"id", "e5"}, {"name", "Stacco"}}));
    d.app.backend().on("POST", "/api/exercises/e5/video/complete", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    d.pick = d.videoFile("stacco.mp4", "bytes");
    QTest::mouseClick(d.screen->mobileExerciseAddButton(), Qt::LeftButton);
    ExerciseCreateForm* form = d.sheetOf<ExerciseCreateForm>();
    ASSERT_TRUE(form);
    QTest::keyClicks(form->nameField(), "Stacco");
    QTest::mouseClick(form->videoButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return form->pickedFile().has_value(); }));
    QTest::mouseClick(form->createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.detail() != nullptr; }));
    // The upload fails only at its last step, after the exercise exists. The sheet opens all the
    // same, with the record as created and no video.
    EXPECT_EQ(d.host->currentSnackText(), "Esercizio creato, ma errore upload video");
    EXPECT_EQ(d.detail()->exercise(), (QJsonObject{{"id", "e5"}, {"name", "Stacco"}}));
    EXPECT_TRUE(d.detail()->findChild<QLabel*>("exerciseNoVideoText"));
    d.host->sheets().last()->close();
    // Closing is not assumed to be immediate. Waiting for an empty host makes sure that detail()
    // later finds the second record's sheet and not this one.
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().isEmpty(); }));

    // A created record without an id: no upload, no message.
    d.app.backend().on("POST", "/api/exercises", Reply::json(QJsonObject{{"name", "Senza"}}));
    // The first half of the test has already asked for a signed URL, so only the difference
    // counts.
    const int signedBefore = d.app.backend().requestsTo("POST", "/api/uploads/signed-url").size();
    QTest::mouseClick(d.screen->mobileExerciseAddButton(), Qt::LeftButton);
    form = d.sheetOf<ExerciseCreateForm>();
    ASSERT_TRUE(form);
    QTest::keyClicks(form->nameField(), "Senza");
    QTest::mouseClick(form->videoButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return form->pickedFile().has_value(); }));
    // A marker: any message shown by the creation would replace it, so finding it unchanged proves
    // that nothing was said.
    d.host->showSnack("prima");
    QTest::mouseClick(form->createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.detail() != nullptr; }));
    EXPECT_EQ(d.app.backend().requestsTo("POST", "/api/uploads/signed-url").size(), signedBefore);
    EXPECT_EQ(d.host->currentSnackText(), "prima");
    // Without an id the sheet offers no edit nor delete.
    EXPECT_FALSE(d.detail()->editButton());
    EXPECT_FALSE(d.detail()->deleteButton());
}

TEST(ExerciseSheets, SaveAfterAnUploadKeepsTheNewVideo)
{
    SheetDesk d;
    clientops::StorageStandIn storage(d.app);
    d.app.backend().on("PUT", "/api/exercises/9", Reply::json(QJsonObject{}));
    d.app.backend().on("POST", "/api/exercises/9/video/complete", Reply::json(QJsonObject{{"video_url", "/media/9-new.mp4"}}));
    d.pick = d.videoFile("clip.webm", "webm");
    // Opens the sheet straight from a record, so the exercise list on the page may stay empty.
    ExerciseDetailSheet* sheet = showExerciseDetail(d.screen, d.app.container(),
                                                    {{"id", 9}, {"name", "Squat"}, {"video_url", "/media/old.mp4"}});
    ASSERT_TRUE(sheet);
    ExerciseEditForm* form = sheet->openEditModal();
    ASSERT_TRUE(form);
    // The form edits the stored relative path, not the full address used for playback.
    EXPECT_EQ(form->urlField()->text(), "/media/old.mp4");
    QTest::mouseClick(form->uploadButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText() == "Video caricato"; }));
    // The upload changes the open form and the sheet behind it at once. If the field kept the old
    // path, the save that follows would write it back over the new video.
    EXPECT_EQ(form->urlField()->text(), "/media/9-new.mp4");
    EXPECT_EQ(sheet->videoSource(), std::optional<QString>(ApiConfig::baseUrl() + "/media/9-new.mp4"));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !d.sheetOf<ExerciseEditForm>(); }));
    EXPECT_EQ(d.lastBody("PUT", "/api/exercises/9").value("video_url").toString(), "/media/9-new.mp4");

    // An answer with only a video_id: the field empties and the save leaves video_url out.
    d.app.backend().on("POST", "/api/exercises/9/video/complete", Reply::json(QJsonObject{{"video_id", 555}}));
    form = sheet->openEditModal();
    QTest::mouseClick(form->uploadButton(), Qt::LeftButton);
    // The message cannot be the signal this time, as the first upload showed the same text. The
    // field still held the saved path when the form opened, so its emptying marks the new answer.
    ASSERT_TRUE(waitUntil([&] { return !form->uploadButton()->isUploading() && form->urlField()->text().isEmpty(); }));
    // With no path in the answer, the address is built from the id: 555 becomes
    // /static/videos/555.mp4.
    EXPECT_EQ(sheet->videoSource(), std::optional<QString>(ApiConfig::baseUrl() + "/static/videos/555.mp4"));
    const int putsBefore = d.app.backend().requestsTo("PUT", "/api/exercises/9").size();
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    // Waits for the second PUT, since until it arrives lastBody() would return the first one,
    // which does contain video_url.
    ASSERT_TRUE(waitUntil([&] { return d.app.backend().requestsTo("PUT", "/api/exercises/9").size() > putsBefore; }));
    EXPECT_FALSE(d.lastBody("PUT", "/api/exercises/9").contains("video_url"));
    ASSERT_TRUE(waitUntil([&] { return !d.sheetOf<ExerciseEditForm>(); }));
    // Saving without video_url must not wipe the video that the upload has just set on the sheet.
    EXPECT_EQ(sheet->videoSource(), std::optional<QString>(ApiConfig::baseUrl() + "/static/videos/555.mp4"));

    // Without an upload an empty field still clears the video.
    form = sheet->openEditModal();
    form->urlField()->clear();
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !d.sheetOf<ExerciseEditForm>(); }));
    EXPECT_TRUE(d.lastBody("PUT", "/api/exercises/9").value("video_url").isNull());
    EXPECT_TRUE(d.lastBody("PUT", "/api/exercises/9").contains("video_url"));
}

TEST(ExerciseSheets, AVideoAboveTheCapIsRefusedBeforeItIsRead)
{
    SheetDesk d;
    clientops::StorageStandIn storage(d.app);
    const QString path = d.dir.filePath("huge.mkv");
    {
        // The inner scope closes the file before its path is handed to the picker.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(201LL * 1024 * 1024)); // sparse: no disk is used
    }
    d.pick = path;
    ExerciseDetailSheet* sheet = showExerciseDetail(d.screen, d.app.container(), {{"id", 4}, {"name", "Affondi"}});
    ExerciseEditForm* form = sheet->openEditModal();
    QTest::mouseClick(form->uploadButton(), Qt::LeftButton);
    // 201 MB is just over the limit of 200 MB named in the message.
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText() == "Video troppo grande (max 200 MB)"; }));
    EXPECT_FALSE(form->uploadButton()->isUploading());
    // Not even a signed URL was requested, so the size check comes before the first network call
    // of the upload.
    EXPECT_TRUE(d.app.backend().requestsTo("POST", "/api/uploads/signed-url").isEmpty());
    form->closeButton()->click();
    sheet->parentWidget();
    ASSERT_TRUE(waitUntil([&] { return !d.sheetOf<ExerciseEditForm>(); }));
    d.host->sheets().last()->close();
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().isEmpty(); }));

    QTest::mouseClick(d.screen->mobileExerciseAddButton(), Qt::LeftButton);
    ExerciseCreateForm* create = d.sheetOf<ExerciseCreateForm>();
    // Replaces the message left by the edit form. Without this the wait below could be met by the
    // old text, as both forms use the same words.
    d.host->showSnack("prima");
    QTest::mouseClick(create->videoButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText() == "Video troppo grande (max 200 MB)"; }));
    // The create form refuses the file when it is picked, not when the form is sent, so neither
    // the file nor its name is kept.
    EXPECT_FALSE(create->pickedFile());
    EXPECT_EQ(create->urlField()->text(), "");
}

TEST(ExerciseSheets, ChipsDropDownsAndDeletion)
{
    SheetDesk d;
    ExerciseDetailSheet* sheet = showExerciseDetail(
        d.screen, d.app.container(),
        {{"id", "x1"}, {"name", "Giro"}, {"type", "Course"}, {"difficulty", "beginner"}, {"default_duration", 0}});
    ASSERT_TRUE(sheet);
    // A duration of 0 counts as a value and gets its chip, "0s", while the missing muscle group
    // gets none. The difficulty is shown translated, the type as it stands.
    EXPECT_EQ(sheet->chipTexts(), QStringList({"Course", "Principiante", "0s"}));
    EXPECT_TRUE(sheet->findChild<QLabel*>("exerciseNoVideoText"));
    EXPECT_TRUE(sheet->findChild<QLabel*>("exerciseNoDescription"));
    // A record without a video must not touch the player at all.
    EXPECT_TRUE(d.calls->isEmpty());
    ExerciseEditForm* form = sheet->openEditModal();
    ASSERT_EQ(form->typeBox()->count(), 5);
    EXPECT_EQ(form->typeBox()->currentData().toString(), "Course");
    // The zero is shown as "0"; an empty field would make it look like a missing duration.
    EXPECT_EQ(form->durationField()->text(), "0");
    form->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !d.sheetOf<ExerciseEditForm>(); }));

    d.app.backend().on("DELETE", "/api/exercises/x1", Reply::json(QJsonObject{}));
    QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
    QPushButton* confirm = nullptr;
    // The confirmation opens as a further sheet, so every open sheet is searched until one holds
    // the button. The assignment inside the condition keeps the button for the click below.
    ASSERT_TRUE(waitUntil([&] {
        for (AppSheet* s : d.host->sheets())
            if ((confirm = s->findChild<QPushButton*>("confirmButton")))
                return true;
        return false;
    }));
    // The first click only asks; the request is sent after the confirmation.
    EXPECT_TRUE(d.app.backend().requestsTo("DELETE", "/api/exercises/x1").isEmpty());
    confirm->click();
    // Both the confirmation and the detail sheet have to go. On a timeout the output shows how
    // many sheets remain, the last message and whether the request was sent.
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().isEmpty(); }))
        << d.host->sheets().size() << " " << d.host->currentSnackText().toStdString() << " "
        << d.app.backend().requestsTo("DELETE", "/api/exercises/x1").size();
    EXPECT_EQ(d.app.backend().requestsTo("DELETE", "/api/exercises/x1").size(), 1);
}

TEST(ExerciseSheets, UploadFallsBackToMultipartWhenSignedUrlsAreOff)
{
    SheetDesk d;
    clientops::StorageStandIn storage(d.app, {1});
    // An id may also be text: v3 is used in the address just as a number is.
    d.app.backend().on("POST", "/api/exercises/3/video/complete", Reply::json(QJsonObject{{"video_id", "v3"}}));
    d.pick = d.videoFile("giro.avi", "avi-bytes");
    ExerciseDetailSheet* sheet = showExerciseDetail(d.screen, d.app.container(), {{"id", 3}, {"name", "Giro"}});
    ExerciseEditForm* form = sheet->openEditModal();
    QTest::mouseClick(form->uploadButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText() == "Video caricato"; }));
    EXPECT_EQ(d.app.backend().requestsTo("POST", "/api/uploads/multipart").size(), 1);
    // The path given by the multipart upload goes to the same complete call as one from a signed
    // upload, so the steps after storage do not depend on the way the file was sent.
    EXPECT_EQ(d.lastBody("POST", "/api/exercises/3/video/complete"), (QJsonObject{{"object_path", "mp/1"}}));
    EXPECT_EQ(sheet->videoSource(), std::optional<QString>(ApiConfig::baseUrl() + "/static/videos/v3.mp4"));
}
