/*
 * Builds the table of providers and callbacks through which the shared diet pages reach the client
 * role. Reads are handed over as provider addresses, while actions are lambdas that look up their
 * service or notifier in the container passed to each call. The table therefore holds no container
 * and no session state of its own.
 */
#include "workspaces/client/client_diet_host.h"

#include "core/platform/provider_container.h"
#include "workspaces/client/client_account_ops.h"
#include "workspaces/client/client_account_ops_provider.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/diet_notifier.h"

DietHost clientDietHost()
{
    DietHost h;
    h.clientData = &clientDataProvider;
    h.unreadMessages = &unreadMessagesProvider;
    h.unreadNotifications = &unreadNotificationsProvider;
    h.pendingMealScan = &pendingMealScanProvider;
    h.watchDay = [](ProviderContainer& c, QObject* context,
                    std::function<void(const AsyncValue<DietProgress>&)> onChange) {
        // Unwraps the notifier, so the page's callback receives only its state.
        c.watch<DietNotifier>(dietNotifierProvider, context,
                              [onChange](DietNotifier& n) { onChange(n.state()); });
    };
    h.invalidateDay = [](ProviderContainer& c) { c.invalidate(dietNotifierProvider); };
    h.completeOnboarding = [](ProviderContainer& c, OnboardingAnswers answers) -> QCoro::Task<> {
        // The container is used only before the wait; the local shared_ptr then keeps the service
        // alive until the call completes.
        std::shared_ptr<ClientAccountOps> service = c.read(clientAccountOpsProvider);
        co_await service->completeOnboarding(std::move(answers));
    };
    h.setWeightGoal = [](ProviderContainer& c, double kg) -> QCoro::Task<> {
        std::shared_ptr<ClientAccountOps> service = c.read(clientAccountOpsProvider);
        // The JSON answer is dropped, since the host's signature returns nothing.
        co_await service->setWeightGoal(kg);
    };
    h.weeklyMealPlan = &weeklyMealPlanProvider;
    h.dietLogForDate = &dietLogForDateProvider;
    h.logMeal = [](ProviderContainer& c, DietMealEntry e) -> QCoro::Task<std::optional<qint64>> {
        DietNotifier* n = c.notifier(dietNotifierProvider);
        co_return co_await n->logMeal(e.calories, e.carbs, e.fat, e.mealType, e.name, e.protein,
                                      e.source);
    };
    h.removeMeal = [](ProviderContainer& c, DietMealEntry e, qint64 logId) -> QCoro::Task<bool> {
        DietNotifier* n = c.notifier(dietNotifierProvider);
        // The arguments are positional and differ from logMeal: the log id sits between fat and
        // protein.
        co_return co_await n->removeMeal(e.calories, e.carbs, e.fat, logId, e.protein);
    };
    return h;
}
