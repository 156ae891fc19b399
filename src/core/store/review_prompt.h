#pragma once

#include <QCoroTask>
#include <QList>

#include <memory>

class InAppReview;
class QSettings;

// Asks for a store rating after the first, fifth and twentieth completed workout, once each.
class ReviewPrompt {
public:
    static constexpr const char* kWorkoutCount = "review_workout_count";
    static constexpr const char* kShownAtCounts = "review_shown_at_counts";
    static const QList<int>& promptCounts();

    ReviewPrompt(std::shared_ptr<QSettings> prefs, std::shared_ptr<InAppReview> review);

    // Counts the workout and asks for a review when its count is due. Always completes
    // normally; only logs.
    QCoro::Task<> onWorkoutCompleted();

private:
    std::shared_ptr<QSettings> m_prefs;
    std::shared_ptr<InAppReview> m_review;
};
