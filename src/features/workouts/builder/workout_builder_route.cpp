/*
 * Connects the builder page to the app's navigation. The route builds a new page for each visit,
 * turns the navigation's extra value into the page's arguments and gives it a close action that
 * pops the route; openWorkoutBuilder() is the matching way in.
 */
#include "features/workouts/builder/workout_builder_route.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "features/workouts/builder/workout_builder_page.h"

#include <QPointer>
#include <QUrl>

// The container is captured by reference, so it must outlive the route.
RouteNode workoutBuilderRoute(ProviderContainer& container, std::function<void()> onSaved)
{
    return RouteNode::pageRoute(kWorkoutBuilderPath, [&container, onSaved](const RouteState& s) {
        WorkoutBuilderPage::Args args;
        // An absent extra or an empty JSON object leaves args.existing unset, which opens the page
        // in create mode.
        if (s.extra.canConvert<QJsonObject>() && !s.extra.toJsonObject().isEmpty())
            args.existing = s.extra.toJsonObject();
        else if (s.extra.typeId() == QMetaType::QVariantMap)
            args.existing = QJsonObject::fromVariantMap(s.extra.toMap());
        args.onSaved = onSaved;
        auto* page = new WorkoutBuilderPage(container, std::move(args));
        QPointer<WorkoutBuilderPage> guard = page;
        // Held weakly, so the page's close action does not keep the navigator alive.
        std::weak_ptr<AppNavigator> nav = container.read(appNavigatorProvider);
        page->setProperty("builderRoute", true);
        // Pops only while this very page is the one shown: never an unrelated page.
        const auto close = [guard, nav] {
            const auto navigator = nav.lock();
            if (!guard || !navigator || !guard->isVisible())
                return;
            // Compares the path alone, so a query in the location does not matter.
            if (QUrl(navigator->location()).path() != kWorkoutBuilderPath)
                return;
            navigator->pop();
        };
        // The page holds its own close action.
        page->setCloseAction(close);
        return page;
    });
}

void openWorkoutBuilder(AppNavigator& navigator, const std::optional<QJsonObject>& existing)
{
    navigator.push(kWorkoutBuilderPath, existing ? QVariant(*existing) : QVariant(),
                   PageTransition::zoom);
}
