/*
 * Holds the nutrition totals the diet screens show and changes them ahead of the backend's answer.
 * Totals normally arrive from clientDataProvider through onClientData(), which ignores them while
 * a change is running. logMeal() and removeMeal() each build the expected state and keep the
 * present one for a rollback, then hand both to runOptimistic() together with the service call.
 * Once a change is through, rereadDay() invalidates the client data and the diet log, and the
 * optimistic totals stay up until that reading has settled. m_inFlight and m_awaitingReread carry
 * this between the calls, so each path that goes on after the await has to lower the counter.
 */
#include "workspaces/client/diet_notifier.h"

#include "core/models/client_profile.h"
#include "core/models/json_read.h"
#include "core/net/api_client.h"
#include "core/net/time_limit.h"
#include "core/store/offline_mutations.h"
#include "core/store/optimistic.h"
#include "core/utils/exception_text.h"
#include "core/utils/ordered_json.h"
#include "features/workouts/client_workout_ops.h"
#include "features/workouts/workout_ops_provider.h"
#include "workspaces/client/client_provider.h"

#include <QDebug>
#include <QPointer>
#include <QTime>

#include <algorithm>

namespace {

using Status = AsyncValue<DietProgress>::Status;

// Built from a fresh value rather than a copy of m_state, so that no error or refreshing flag of
// the earlier state comes along.
AsyncValue<DietProgress> withProgress(const DietProgress& progress)
{
    AsyncValue<DietProgress> v;
    v.status = Status::Data;
    v.value = progress;
    return v;
}

MacroValue plus(const MacroValue& m, int delta)
{
    return m.copyWith(m.current + delta);
}

// Stops at zero: with 120 current and 200 to take away the result is 0, not -80.
MacroValue minusClamped(const MacroValue& m, int delta)
{
    return m.copyWith(std::max(0.0, m.current - delta));
}

// A failure after which the backend may still have taken the change: nothing came back.
bool outcomeUnknown(const std::exception_ptr& error)
{
    // Rethrowing is the way to get at the type behind an exception_ptr; each catch then sorts one
    // kind of failure.
    try {
        std::rethrow_exception(error);
    } catch (const TimeLimitExceeded&) {
        return true;
    } catch (const ApiError& e) {
        // An error that carries a response is an answer, so the outcome is known. Connection
        // timeouts and cancelled calls count as known failures too, and lead to a rollback.
        return !e.response() && e.type() != ApiErrorType::connectionTimeout &&
               e.type() != ApiErrorType::cancel;
    } catch (...) {
        return false;
    }
}

} // namespace

DietNotifier::DietNotifier(ProviderContainer& container)
    : m_container(container)
    , m_service(container.read(clientWorkoutOpsProvider))
{
    container.watch<ClientProfile>(clientDataProvider, this,
                                   [this](const AsyncValue<ClientProfile>& v) { onClientData(v); });
}

void DietNotifier::onClientData(const AsyncValue<ClientProfile>& value)
{
    // The optimistic totals stay shown while a change runs, and after it until the day has been
    // read again (a reload in progress still carries the old totals).
    if (m_inFlight > 0)
        return;
    if (m_awaitingReread && (value.isLoading() || value.isRefreshing))
        return;
    // The wait also ends on a settled failure, whose error is then passed on to the screens like
    // any other.
    m_awaitingReread = false;
    AsyncValue<DietProgress> mapped;
    // The two AsyncValue types have separate Status enums, so the cast goes by number; it relies
    // on both coming from the same template with the same order.
    mapped.status = AsyncValue<DietProgress>::Status(int(value.status));
    mapped.error = value.error;
    mapped.exception = value.exception;
    mapped.isRefreshing = value.isRefreshing;
    // Copied whatever the status is, so totals that come along with a reload or an error remain
    // available.
    if (value.value)
        mapped.value = value.value->progress;
    setState(std::move(mapped));
}

void DietNotifier::setState(AsyncValue<DietProgress> state)
{
    m_state = std::move(state);
    Q_EMIT changed();
}

// The flag goes up before the invalidations, so a loading value that they bring about already
// finds it set and can't put the old totals back.
void DietNotifier::rereadDay()
{
    m_awaitingReread = true;
    m_container.invalidate(clientDataProvider);
    m_container.invalidate(dietLogForDateProvider);
}

// Gives the key left over from an attempt with an unknown outcome, or a new one. It doesn't store
// the new key; logMeal() does that only if the outcome turns out unknown.
QString DietNotifier::keyFor(const QString& fingerprint)
{
    auto it = m_unsettledKeys.constFind(fingerprint);
    return it != m_unsettledKeys.constEnd() ? *it : generateIdempotencyKey();
}

QCoro::Task<std::optional<qint64>> DietNotifier::logMeal(int calories, int carbs, int fat,
                                                         QString mealType, QString name,
                                                         int protein, std::optional<QString> source)
{
    // Needs settled data: the new totals are computed from the present ones, and the same state
    // serves as the rollback.
    if (!m_state.value || m_state.status != Status::Data)
        co_return std::nullopt;
    const DietProgress current = *m_state.value;
    // Identifies the meal by its contents, without the time. The separator keeps neighbouring
    // numbers apart: 12 calories with 3 protein and 1 calorie with 23 protein would both read
    // "123" without it.
    const QString fingerprint = QStringList{mealType, name, QString::number(calories),
                                            QString::number(protein), QString::number(carbs),
                                            QString::number(fat), source.value_or(QString())}
                                    .join(QChar(0x1f));
    const QString key = keyFor(fingerprint);

    DietLog log = current.dietLog;
    log[mealType].append(DietItem{name, calories, QTime::currentTime().toString(QStringLiteral("HH:mm"))});
    DietProgress::Changes changes;
    changes.calories = plus(current.calories, calories);
    changes.protein = plus(current.protein, protein);
    changes.carbs = plus(current.carbs, carbs);
    changes.fat = plus(current.fat, fat);
    changes.dietLog = std::move(log);
    const AsyncValue<DietProgress> optimistic = withProgress(current.copyWith(changes));
    const AsyncValue<DietProgress> rollback = m_state;

    OJson body = OJson::object({{QStringLiteral("name"), name},
                                {QStringLiteral("meal_type"), mealType},
                                {QStringLiteral("cals"), calories},
                                {QStringLiteral("protein"), protein},
                                {QStringLiteral("carbs"), carbs},
                                {QStringLiteral("fat"), fat},
                                {QStringLiteral("idempotency_key"), key}});
    if (source)
        body.set(QStringLiteral("source"), *source);

    // The notifier may be gone by the time the answer arrives, so the lambdas hold a guarded
    // pointer to it and their own copies of the service pointer and the limit.
    QPointer<DietNotifier> self = this;
    // Shared between the lambda, which sets it, and this coroutine, which reads it after the
    // await.
    auto unknown = std::make_shared<bool>(false);
    std::shared_ptr<ClientWorkoutOps> service = m_service;
    const std::chrono::milliseconds limit = m_timeLimit;
    std::function<void(const AsyncValue<DietProgress>&)> apply =
        [self](const AsyncValue<DietProgress>& s) {
            if (self)
                self->setState(s);
        };
    // An unknown outcome is not a refusal: it keeps the new totals and is settled by reading
    // the day again instead of rolling back (the meal may be logged already).
    std::function<QCoro::Task<std::optional<QJsonObject>>()> mutate =
        [service, body, limit, unknown]() -> QCoro::Task<std::optional<QJsonObject>> {
        try {
            QJsonObject answer = co_await withTimeLimit(service->logMeal(body), limit);
            co_return std::optional<QJsonObject>(std::move(answer));
        } catch (...) {
            // A known failure is thrown on, which makes runOptimistic() restore the rollback
            // state; an unknown one is swallowed here and only marked.
            if (!outcomeUnknown(std::current_exception()))
                throw;
            *unknown = true;
        }
        // Two levels of optional tell the cases apart: an empty outer one means the change failed,
        // an empty inner one that it ended without an answer.
        co_return std::optional<QJsonObject>();
    };
    std::function<void(std::exception_ptr)> onError = [](std::exception_ptr e) {
        qDebug().noquote() << "[Diet] logMeal failed, rolled back:" << exceptionText(e);
    };

    // Raised before the optimistic state is applied, so client data arriving in the meantime can't
    // overwrite it.
    ++m_inFlight;
    const std::optional<std::optional<QJsonObject>> result =
        co_await runOptimistic<AsyncValue<DietProgress>, std::optional<QJsonObject>>(
            apply, optimistic, rollback, mutate, onError);
    // Comes before any use of a member, since the object may have been deleted during the await.
    if (!self)
        co_return std::nullopt;
    --m_inFlight;

    if (*unknown) {
        // Keeps the key for the next attempt at the same meal.
        m_unsettledKeys.insert(fingerprint, key);
        qDebug().noquote() << "[Diet] logMeal outcome unknown, reading the day again";
        rereadDay();
        co_return std::nullopt;
    }
    // The outcome is known, accepted or refused, so the key is dropped; logging the same meal
    // again later counts as a new one.
    m_unsettledKeys.remove(fingerprint);
    if (!result || !*result)
        co_return std::nullopt;
    const QJsonObject answer = **result;
    rereadDay();
    // A log id is a number (truncated); one outside 64 bits is no id.
    co_return jsonread::truncatedWhole(answer.value(QStringLiteral("log_id")));
}

// Works like logMeal() but without a key. Only the four totals change at once; the entry itself
// stays in the diary until the day has been read again.
QCoro::Task<bool> DietNotifier::removeMeal(int calories, int carbs, int fat, qint64 logId,
                                           int protein)
{
    // Without settled totals there is nothing to subtract from, and no request is sent.
    if (!m_state.value || m_state.status != Status::Data)
        co_return false;
    const DietProgress current = *m_state.value;
    DietProgress::Changes changes;
    changes.calories = minusClamped(current.calories, calories);
    changes.protein = minusClamped(current.protein, protein);
    changes.carbs = minusClamped(current.carbs, carbs);
    changes.fat = minusClamped(current.fat, fat);
    const AsyncValue<DietProgress> optimistic = withProgress(current.copyWith(changes));
    const AsyncValue<DietProgress> rollback = m_state;

    QPointer<DietNotifier> self = this;
    std::shared_ptr<ClientWorkoutOps> service = m_service;
    const std::chrono::milliseconds limit = m_timeLimit;
    std::function<void(const AsyncValue<DietProgress>&)> apply =
        [self](const AsyncValue<DietProgress>& s) {
            if (self)
                self->setState(s);
        };
    std::function<QCoro::Task<QJsonObject>()> mutate = [service, logId, limit] {
        return withTimeLimit(service->deleteDietLog(logId), limit);
    };
    std::function<void(std::exception_ptr)> onError = [](std::exception_ptr e) {
        qDebug().noquote() << "[Diet] removeMeal failed, rolled back:" << exceptionText(e);
    };

    ++m_inFlight;
    const std::optional<QJsonObject> result = co_await runOptimistic<AsyncValue<DietProgress>, QJsonObject>(
        apply, optimistic, rollback, mutate, onError);
    if (!self)
        co_return false;
    --m_inFlight;
    // No result means the call threw and the former totals are back, so the day isn't read again.
    if (!result)
        co_return false;
    rereadDay();
    co_return true;
}

const NotifierProvider<DietNotifier> dietNotifierProvider{
    QStringLiteral("dietNotifierProvider"),
    [](ProviderContainer& c) { return new DietNotifier(c); }};
