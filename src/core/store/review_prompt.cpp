/*
 * Keeps a running count of completed workouts in the settings and asks the review facility for a
 * prompt when the new count is a listed one. A second settings entry holds the counts already
 * asked at, so a repeated count is skipped. Exceptions end in the log.
 */
#include "core/store/review_prompt.h"

#include "core/platform/in_app_review.h"

#include <QDebug>
#include <QSettings>
#include <QStringList>

#include <exception>

namespace {

QCoro::Task<> promptAt(std::shared_ptr<QSettings> prefs, std::shared_ptr<InAppReview> review,
                       int count)
{
    // Compared as text because the shown counts are stored as a string list; a missing key gives
    // an empty list.
    const QString countText = QString::number(count);
    QStringList shown = prefs->value(ReviewPrompt::kShownAtCounts).toStringList();
    if (shown.contains(countText))
        co_return;
    // An unavailable facility records nothing: the count is lost, the next one may still ask.
    const bool available = co_await review->isAvailable();
    if (!available)
        co_return;
    co_await review->requestReview();
    // Recorded only once the request has completed: if it throws, this count stays unlisted.
    shown.append(countText);
    prefs->setValue(ReviewPrompt::kShownAtCounts, shown);
    qDebug().noquote() << QStringLiteral("[ReviewPrompt] Shown after %1 workouts").arg(count);
}

} // namespace

const QList<int>& ReviewPrompt::promptCounts()
{
    static const QList<int> counts{1, 5, 20};
    return counts;
}

ReviewPrompt::ReviewPrompt(std::shared_ptr<QSettings> prefs, std::shared_ptr<InAppReview> review)
    : m_prefs(std::move(prefs))
    , m_review(std::move(review))
{
}

QCoro::Task<> ReviewPrompt::onWorkoutCompleted()
{
    // Copies: the prompt may go while the facility answers.
    const std::shared_ptr<QSettings> prefs = m_prefs;
    const std::shared_ptr<InAppReview> review = m_review;
    std::exception_ptr error;
    try {
        const int count = prefs->value(kWorkoutCount, 0).toInt() + 1;
        // Saved before the prompt, so a failure there still counts the workout: 4 stored becomes
        // 5, then 5 is matched.
        prefs->setValue(kWorkoutCount, count);
        if (promptCounts().contains(count))
            co_await promptAt(prefs, review, count);
    } catch (...) {
        error = std::current_exception();
    }
    if (!error)
        co_return;
    try {
        // Rethrown only to reach the message by type; both handlers swallow it.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[ReviewPrompt] Failed: ") +
                                  QString::fromUtf8(e.what());
    } catch (...) {
        qDebug().noquote() << QStringLiteral("[ReviewPrompt] Failed: unknown error");
    }
}
