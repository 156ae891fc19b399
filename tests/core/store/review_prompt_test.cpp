/*
 * Checks when finished workouts lead to a store review request, and what is stored and logged each
 * time. The tests feed completions one at a time to a prompt and compare the workout counter and
 * the list of counts already shown with what they expect. Most use a fake review facility over a
 * temporary ini file, and the fake's flags choose between available, unavailable and failing. The
 * last test takes the prompt from the provider container instead.
 */
#include "core/store/review_prompt.h"
#include "core/platform/provider_container.h"

#include "core/config/app_settings.h"
#include "core/platform/in_app_review.h"
#include "core/state/background_providers.h"
#include "core/state/core_providers.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

using testutil::LogCapture;
using testutil::run;

namespace {

class FakeInAppReview : public InAppReview {
public:
    QCoro::Task<bool> isAvailable() override
    {
        // The co_return below makes this a coroutine, so the exception is kept in the task and
        // reaches the caller when it awaits the result.
        if (failing)
            throw std::runtime_error("store unreachable");
        const bool answer = available;
        co_return answer;
    }
    QCoro::Task<> requestReview() override
    {
        ++requests;
        co_return;
    }

    bool available = true;
    bool failing = false;
    int requests = 0;
};

class ReviewPromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_prefs = std::make_shared<QSettings>(m_dir.filePath("prefs.ini"), QSettings::IniFormat);
    }

    // The preferences as the next start reads them from the file.
    QSettings reopened() { return QSettings(m_dir.filePath("prefs.ini"), QSettings::IniFormat); }

    // Declared before m_prefs so that it is destroyed after it: QSettings writes pending changes
    // in its destructor and needs the folder to still exist.
    QTemporaryDir m_dir;
    std::shared_ptr<QSettings> m_prefs;
    std::shared_ptr<FakeInAppReview> m_review = std::make_shared<FakeInAppReview>();
};

} // namespace

TEST_F(ReviewPromptTest, AsksAfterTheFirstFifthAndTwentiethWorkout)
{
    ReviewPrompt prompt(m_prefs, m_review);
    QList<int> askedAt;
    // Runs one past the last prompt count, so workout 21 shows that counting goes on without
    // another request.
    for (int workout = 1; workout <= 21; ++workout) {
        SCOPED_TRACE(workout);
        const int before = m_review->requests;
        // A new capture for each workout, so the lines compared below come from this completion
        // alone.
        LogCapture log;
        run(prompt.onWorkoutCompleted());
        const bool asked = m_review->requests > before;
        if (asked) {
            askedAt << workout;
            EXPECT_EQ(
                log.lines(),
                QStringList{QStringLiteral("[ReviewPrompt] Shown after %1 workouts").arg(workout)});
        } else {
            EXPECT_TRUE(log.lines().isEmpty());
        }
    }
    EXPECT_EQ(askedAt, (QList<int>{1, 5, 20}));
    // Writes pending changes out before a second QSettings opens the same file.
    m_prefs->sync();
    QSettings stored = reopened();
    EXPECT_EQ(stored.value(ReviewPrompt::kWorkoutCount).toInt(), 21);
    EXPECT_EQ(stored.value(ReviewPrompt::kShownAtCounts).toStringList(),
              (QStringList{"1", "5", "20"}));
}

TEST_F(ReviewPromptTest, UnavailableAtAPromptCountRecordsNothing)
{
    // With 4 stored, the next completion is the 5th, a prompt count.
    m_prefs->setValue(ReviewPrompt::kWorkoutCount, 4);
    m_prefs->setValue(ReviewPrompt::kShownAtCounts, QStringList{"1"});
    m_review->available = false;
    ReviewPrompt prompt(m_prefs, m_review);
    LogCapture log;
    run(prompt.onWorkoutCompleted());
    EXPECT_EQ(m_review->requests, 0);
    EXPECT_EQ(m_prefs->value(ReviewPrompt::kWorkoutCount).toInt(), 5);
    EXPECT_EQ(m_prefs->value(ReviewPrompt::kShownAtCounts).toStringList(), QStringList{"1"});
    EXPECT_TRUE(log.lines().isEmpty());

    // The 5th is gone: the next chance is the 20th.
    m_review->available = true;
    // Fifteen completions take the counter from 5 to 20, and only the last may ask, hence one
    // request in total.
    for (int workout = 6; workout <= 20; ++workout)
        run(prompt.onWorkoutCompleted());
    EXPECT_EQ(m_review->requests, 1);
    EXPECT_EQ(m_prefs->value(ReviewPrompt::kShownAtCounts).toStringList(),
              (QStringList{"1", "20"}));
}

TEST_F(ReviewPromptTest, ACountAlreadyShownIsNotAskedAgain)
{
    struct Case {
        const char* name;
        // The count before the completion under test; a negative value makes the loop store text
        // that is not a number.
        int storedCount;
        QStringList shown;
        int expectedRequests;
    };
    const std::vector<Case> cases{
        {"fifth already shown", 4, {"1", "5"}, 0},
        {"first already shown (counter lost)", 0, {"1"}, 0},
        {"other counts shown", 4, {"1", "20"}, 1},
        {"malformed counter counts as none", -1, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one settings object. Without this, a shown list from an earlier case
        // would remain, since an empty list is not written below.
        m_prefs->clear();
        if (c.storedCount >= 0)
            m_prefs->setValue(ReviewPrompt::kWorkoutCount, c.storedCount);
        else
            m_prefs->setValue(ReviewPrompt::kWorkoutCount, "not a number");
        if (!c.shown.isEmpty())
            m_prefs->setValue(ReviewPrompt::kShownAtCounts, c.shown);
        m_review->requests = 0;
        ReviewPrompt prompt(m_prefs, m_review);
        run(prompt.onWorkoutCompleted());
        // For example, a stored 4 becomes 5: with 1 and 5 shown nothing is asked, with 1 and 20
        // shown there is one request.
        EXPECT_EQ(m_review->requests, c.expectedRequests);
    }
}

TEST_F(ReviewPromptTest, AFacilityErrorIsLoggedAndTheCountKept)
{
    m_review->failing = true;
    ReviewPrompt prompt(m_prefs, m_review);
    LogCapture log;
    run(prompt.onWorkoutCompleted());
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("[ReviewPrompt] Failed: store unreachable")});
    EXPECT_EQ(m_prefs->value(ReviewPrompt::kWorkoutCount).toInt(), 1);
    // The key must be absent altogether, so a failed attempt does not use up the count.
    EXPECT_FALSE(m_prefs->contains(ReviewPrompt::kShownAtCounts));
}

TEST_F(ReviewPromptTest, TheDesktopPromptNeverAsks)
{
    ProviderContainer container;
    auto settings = AppSettings::openFile(m_dir.filePath("settings.ini"));
    // Must come before the read below, so that the prompt is built on this settings file.
    container.overrideWith(appSettingsProvider, settings);
    auto prompt = container.read(reviewPromptProvider);
    run(prompt->onWorkoutCompleted());
    EXPECT_EQ(settings->prefs().value(ReviewPrompt::kWorkoutCount).toInt(), 1);
    // A first workout is a prompt count, so the missing key shows that no request was recorded.
    EXPECT_FALSE(settings->prefs().contains(ReviewPrompt::kShownAtCounts));
}
