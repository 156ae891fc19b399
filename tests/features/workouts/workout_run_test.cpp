// The active workout's state: opening, set logging with carried values, the rest countdown on
// the wall clock, progress, video matching and the completion records.
#include "features/workouts/active/video_matching.h"
#include "features/workouts/active/workout_completion.h"
#include "features/workouts/active/workout_run.h"
#include "features/workouts/active_workout_testing.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using activetest::RecordingRestNotifications;
using activetest::WorkoutManualTimers;
using namespace workoutrun;

namespace {

// Malformed JSON gives an empty object here, not an error, so a typo in a test's literal shows up
// only through the expectations that follow.
QJsonObject runJson(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

// The run and its timers share one manual clock, so a test decides both what time it is and
// whether a tick has noticed. The rig keeps its own handles on the timers and the recorder, which
// lets a test destroy the run and still read what it left behind.
struct RunRig {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<WorkoutManualTimers> timers = std::make_shared<WorkoutManualTimers>(clock);
    std::shared_ptr<RecordingRestNotifications> notes = std::make_shared<RecordingRestNotifications>();
    std::unique_ptr<WorkoutRun> run;
    // The workout is opened inside this constructor, so the opening rules have already been
    // applied when a test gets the rig. Without a partner the run has a single copy of the
    // exercises.
    explicit RunRig(const QJsonObject& workout, std::optional<QString> partner = {})
    {
        WorkoutRun::Args a;
        a.workout = workout;
        a.partnerId = partner;
        run = std::make_unique<WorkoutRun>(a, clock, timers, notes);
    }
    // Reads the list of the tab being shown, not a fixed person's. After switchCoopTab(1) it
    // answers the partner's entries; use exercises() or partnerExercises() to name a side.
    QJsonObject entry(int p, int i) const
    {
        return entriesOf(run->shownList()[p])[i].toObject();
    }
};

TEST(WorkoutRunTest, OpensWithSetsAndResumesAtTheFirstOpenSet)
{
    // Three openings at once: a restored performance, an exercise without a set count, and one
    // with a count of zero.
    RunRig rig(runJson(R"({"exercises":[
        {"name":"Panca","sets":3,"performance":[{"reps":"10","completed":true},
                                                {"reps":"8","completed":true},
                                                {"reps":"","completed":false}]},
        {"name":"Squat"},
        {"name":"Plank","sets":0}]})"));
    EXPECT_EQ(rig.run->activeExerciseIndex(), 0);
    // Indexes count from zero: sets 0 and 1 are completed, so the run resumes at 2.
    EXPECT_EQ(rig.run->activeSetIndex(), 2);
    // A missing "sets" gives three fresh entries, while an explicit 0 below gives none. An
    // exercise with no entries counts as done.
    EXPECT_EQ(entriesOf(rig.run->exercises()[1]).size(), 3);
    EXPECT_EQ(rig.entry(1, 0), newSetEntry());
    EXPECT_EQ(entriesOf(rig.run->exercises()[2]).size(), 0);
    EXPECT_TRUE(exerciseDone(rig.run->exercises()[2]));
    EXPECT_TRUE(rig.run->clockRunning());

    RunRig done(runJson(R"({"completed":true,"exercises":[{"name":"A","sets":1}]})"));
    EXPECT_TRUE(done.run->isCompleted());
    EXPECT_FALSE(done.run->clockRunning());
    // On a completed workout the toggle must change nothing, so the only set stays open.
    done.run->toggleActiveSet();
    EXPECT_FALSE(done.entry(0, 0).value("completed").toBool());
}

TEST(WorkoutRunTest, CarriesValuesOverAndFillsOnlyWholeTargets)
{
    // The rest of 0 matters: completing a set of Panca must not start a countdown, which is
    // checked further down.
    RunRig rig(runJson(R"({"exercises":[{"name":"Panca","sets":3,"reps":"12","rest":0},
                                        {"name":"Curl","sets":1,"reps":"8-12"}]})"));
    rig.run->setEntryText(0, 0, "weight", "40");
    rig.run->toggleActiveSet(); // set 1: reps from the target
    EXPECT_EQ(rig.entry(0, 0).value("reps").toString(), "12");
    EXPECT_EQ(rig.run->activeSetIndex(), 1);
    rig.run->setEntryText(0, 1, "reps", "9");
    rig.run->toggleActiveSet(); // set 2: typed reps stay, weight carried
    EXPECT_EQ(rig.entry(0, 1).value("reps").toString(), "9");
    EXPECT_EQ(rig.entry(0, 1).value("weight").toString(), "40");
    // Reopening set 2 from its circle moves nothing and starts no rest.
    rig.run->toggleSetAt(0, 1);
    EXPECT_FALSE(rig.entry(0, 1).value("completed").toBool());
    EXPECT_EQ(rig.run->activeSetIndex(), 2);
    // Completing set 3 while set 2 is open moves the current set back to set 2.
    rig.run->toggleActiveSet();
    // The weight typed once in the first set has now reached the third, although the second set
    // was reopened in between.
    EXPECT_EQ(rig.entry(0, 2).value("weight").toString(), "40");
    EXPECT_EQ(rig.run->activeSetIndex(), 1);
    EXPECT_FALSE(rig.run->isResting());

    // Panca still has its second set open at this point. The action becomes finish all the same
    // once the last exercise is done.
    rig.run->switchExercise(1);
    rig.run->toggleActiveSet();
    EXPECT_EQ(rig.entry(1, 0).value("reps").toString(), "") << "a range is no whole target";
    EXPECT_EQ(rig.run->action(), WorkoutRun::Action::finish);
}

TEST(WorkoutRunTest, RestCountsFromTheWallClockAndEndsOnResume)
{
    RunRig rig(runJson(R"({"exercises":[{"name":"Panca","sets":2,"rest":60},{"name":"Squat","sets":1,"rest":90}]})"));
    rig.run->toggleActiveSet();
    ASSERT_TRUE(rig.run->isResting());
    // The rest begins at the exercise's full 60 seconds, with one notification shown at once and
    // one scheduled.
    EXPECT_EQ(rig.run->restSecondsLeft(), 60);
    EXPECT_EQ(rig.notes->calls, (QStringList{"show:Panca", "schedule:Panca"}));
    rig.timers->advance(10'500);
    EXPECT_EQ(rig.run->restSecondsLeft(), 50); // the last tick was at 10 s
    // The clock jumps 30 s with no tick in between: the next tick reads the wall clock.
    rig.clock->advanceMs(30'000);
    // The clock now stands at 10.5 + 30 = 40.5 s, which leaves 19.5 s and reads as 19. Counting
    // ticks instead would have given 49.
    rig.timers->tickNow();
    EXPECT_EQ(rig.run->restSecondsLeft(), 19);
    // Back in the foreground after the end: the rest clears without waiting for a tick.
    rig.clock->advanceMs(25'000);
    // 65.5 s have passed since the rest of 60 began, so resuming has to notice the end by itself.
    rig.run->handleResumed();
    EXPECT_FALSE(rig.run->isResting());
    EXPECT_EQ(rig.notes->calls.last(), "cancel");

    // The last set of the last exercise starts no rest.
    rig.run->toggleActiveSet();
    rig.run->skipRest();
    // Skipping withdraws the shown notification and the scheduled one, in that order. Only the
    // last two calls are compared because the recorder still holds those of the earlier rest.
    EXPECT_EQ(rig.notes->calls.mid(rig.notes->calls.size() - 2), (QStringList{"cancel", "cancelScheduled"}));
    ASSERT_TRUE(rig.run->nextExercise());
    // Squat asks for 90 seconds, so a countdown would start here if the run looked at the rest
    // value alone.
    rig.run->toggleActiveSet();
    EXPECT_FALSE(rig.run->isResting());
    EXPECT_EQ(rig.run->action(), WorkoutRun::Action::finish);
}

TEST(WorkoutRunTest, LeavingWithdrawsBothRestNotifications)
{
    RunRig rig(runJson(R"({"exercises":[{"name":"Panca","sets":2,"rest":90}]})"));
    rig.run->toggleActiveSet();
    // Forgets the calls made when the rest started, so that what follows can come only from the
    // destruction.
    rig.notes->calls.clear();
    rig.run.reset();
    EXPECT_EQ(rig.notes->calls, (QStringList{"cancel", "cancelScheduled"}));
    // No timer may stay armed once the run is gone.
    EXPECT_EQ(rig.timers->armedCount(), 0);
}

TEST(WorkoutRunTest, ProgressCountsEntriesAndNeverPassesAHundred)
{
    // A restored performance longer than its sets: four entries, all done, for sets 3.
    RunRig rig(runJson(R"({"exercises":[
        {"name":"A","sets":3,"performance":[{"completed":true},{"completed":true},{"completed":true},{"completed":true}]},
        {"name":"B","sets":2}]})"));
    // The total counts entries, not the "sets" field: 4 restored + 2 fresh = 6, where the fields
    // would give 5. The percentage is 4 / 6 = 66.7, rounded to 67.
    EXPECT_EQ(rig.run->totalSets(), 6);
    EXPECT_EQ(rig.run->completedSets(), 4);
    EXPECT_EQ(rig.run->progressPercent(), 67);
    EXPECT_TRUE(exerciseDone(rig.run->exercises()[0]));
    RunRig zero(runJson(R"({"exercises":[{"name":"A","sets":0},{"name":"B","sets":0}]})"));
    // With no entries there is nothing to divide by, and the answer is 0. The action still leads
    // on to the second exercise.
    EXPECT_EQ(zero.run->progressPercent(), 0);
    EXPECT_EQ(zero.run->action(), WorkoutRun::Action::nextExercise);
}

TEST(WorkoutRunTest, PartnerTabEditsOnlyThePartnersCopy)
{
    RunRig rig(runJson(R"({"exercises":[{"name":"Panca","sets":2,"rest":30,
        "performance":[{"completed":true},{"completed":false}]}]})"), QStringLiteral("p9"));
    // No partner name is passed in, only an id, so the label is the generic one.
    EXPECT_EQ(rig.run->partnerLabel(), "Partner");
    // The partner's copy takes the number of sets but not the completion: the first set is done on
    // the user's side and open here.
    EXPECT_EQ(rig.run->partnerExercises()[0].value("performance").toArray().size(), 2);
    EXPECT_FALSE(rig.run->partnerExercises()[0]["performance"].toArray()[0].toObject()["completed"].toBool());
    rig.run->switchCoopTab(1);
    rig.run->toggleActiveSet();
    EXPECT_TRUE(rig.entry(0, 0).value("completed").toBool());
    EXPECT_EQ(rig.run->partnerSetIndex(), 1);
    // The user's index was already 1, from the restored first set, and the partner's toggle leaves
    // it there.
    EXPECT_EQ(rig.run->activeSetIndex(), 1);
    // A set completed on the partner's tab starts a rest as well.
    EXPECT_EQ(rig.notes->calls.first(), "show:Panca");
    rig.run->switchCoopTab(0);
    EXPECT_FALSE(entriesOf(rig.run->exercises()[0])[1].toObject()["completed"].toBool());
}

TEST(WorkoutRunTest, SmallRules)
{
    for (const char* name : {"Crunch", "Walking Lunges", "Bicycle Crunch", "Treadmill"})
        EXPECT_TRUE(isCardio(name)) << name;
    EXPECT_FALSE(isCardio("Panca Piana"));
    EXPECT_EQ(formatElapsed(0), "00:00");
    EXPECT_EQ(formatElapsed((7 * 60 + 5) * 1000), "07:05");
    // Milliseconds are cut, not rounded: one short of the hour still reads 59:59. Hours appear
    // only from 3600 s on and are not padded.
    EXPECT_EQ(formatElapsed(3599'999), "59:59");
    EXPECT_EQ(formatElapsed(3600'000), "1:00:00");
    EXPECT_EQ(formatElapsed((3600 + 2 * 60 + 3) * 1000), "1:02:03");

    using workoutcompletion::sanitizeRepsForBackend;
    // The leading whole number is kept, with its sign and without leading zeros, so "8-12" gives
    // "8". Null, blank or text that starts with no number gives "0".
    const std::pair<QJsonValue, const char*> reps[] = {
        {QJsonValue(), "0"},  {"", "0"},        {"  ", "0"},   {"10", "10"},  {"08", "8"},
        {"12 reps", "12"},    {"8-12", "8"},    {"AMRAP", "0"}, {QJsonValue(15), "15"}, {"-3", "-3"}};
    for (const auto& [in, out] : reps)
        EXPECT_EQ(sanitizeRepsForBackend(in), out) << in.toString().toStdString();
}

TEST(WorkoutRunTest, CompletionRecordsKeepTheirOrder)
{
    // The exercise's own reps stay "8-12", while the empty reps inside its performance become "0".
    // An entry that is no object passes through unchanged, "rest" and "muscle" are left out, and
    // missing fields turn into null or an empty list.
    const QList<QJsonObject> exercises = {
        runJson(R"({"name":"Panca","sets":2,"reps":"8-12","rest":60,
                    "performance":[{"reps":"","weight":"40","duration":"","distance":"","completed":true},"odd"]})"),
        runJson(R"({"muscle":"x"})")};
    // The raw text is compared because QJsonObject sorts its keys: parsing the result back would
    // hide a change in the order name, sets, reps, performance.
    EXPECT_EQ(QString::fromUtf8(workoutcompletion::buildExercisePayload(exercises).toJson()),
              R"([{"name":"Panca","sets":2,"reps":"8-12","performance":[{"reps":"0","weight":"40","duration":"","distance":"","completed":true},"odd"]},)"
              R"({"name":null,"sets":null,"reps":null,"performance":[]}])");
}

TEST(WorkoutRunTest, VideoMatchingFillsOnlyWhatIsMissing)
{
    using namespace videomatch;
    // The two cable rows have the same words in a different order, so they tie for "Seated Row"
    // and the earlier one has to win.
    const QJsonArray library = QJsonDocument::fromJson(R"([
        {"name":"Squat","video_url":"https://v/squat.mp4","video_id":"sq"},
        {"name":"Dumbbell Bench Press","video_id":"dbp"},
        {"name":"Barbell Curl","video_id":"bc"},
        {"name":"Seated Cable Row","video_id":"row1"},
        {"name":"Cable Row Seated","video_id":"row2"},
        {"name":"Panca","video_id":"lib-panca"}])").array();
    // The text "null" counts as a missing URL and is filled, whereas Panca's own id must survive
    // the library's entry of the same name.
    QList<QJsonObject> exercises = {
        runJson(R"({"name":"Squat","video_url":"null"})"),
        runJson(R"({"name":"Panca","video_id":"own"})"),
        runJson(R"({"name":"DB Bench Press"})"),
        runJson(R"({"name":"Curl"})"),
        runJson(R"({"name":"Seated Row"})")};
    fillVideoFields(exercises, library);
    EXPECT_EQ(exercises[0].value("video_url").toString(), "https://v/squat.mp4");
    EXPECT_EQ(exercises[1].value("video_id").toString(), "own");
    EXPECT_EQ(exercises[2].value("video_id").toString(), "dbp");
    // One shared word is not enough: "Curl" must not take the video of "Barbell Curl".
    EXPECT_FALSE(exercises[3].contains("video_id"));
    EXPECT_EQ(exercises[4].value("video_id").toString(), "row1");
    // Endings are cut from each word, but "ring" stays whole, since cutting its "ing" would leave
    // a single letter.
    EXPECT_EQ(normalizeTokens("Pressing Raise Curls Seated ring"), (QSet<QString>{"press", "rais", "curl", "seat", "ring"}));
    EXPECT_EQ(normalizeTokens("OHP"), (QSet<QString>{"overhead press"}));

    const QString api = "http://127.0.0.1:9", store = "http://127.0.0.1:8";
    // A bare id becomes an .mp4 in the store, a path with a leading slash is put behind the API's
    // address, and a full URL is only trimmed.
    EXPECT_EQ(exerciseVideoUrl(QString("abc"), api, store), store + "/storage/v1/object/public/videos/abc.mp4");
    EXPECT_EQ(exerciseVideoUrl(QString("/media/x.mp4"), api, store), api + "/media/x.mp4");
    EXPECT_EQ(exerciseVideoUrl(QString(" https://v/a.mp4 "), api, store), "https://v/a.mp4");
    EXPECT_EQ(exerciseVideoUrl(QString("   "), api, store), store + "/storage/v1/object/public/videos/.mp4");
    EXPECT_EQ(exerciseVideoUrl(std::nullopt, api, store), "");
}

} // namespace
