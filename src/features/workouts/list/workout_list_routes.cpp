/*
 * Builds the routes of the workout preview and the split editor, and opens them. The open
 * functions pack their arguments into the navigation's extra value, and the route builders unpack
 * that value when the page is created, so both sides must agree on its keys. Pages get their
 * close, edit and saved behaviour as callbacks that hold the navigator weakly.
 */
#include "features/workouts/list/workout_list_routes.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "features/workouts/builder/workout_builder_route.h"
#include "features/workouts/list/split_editor_page.h"
#include "features/workouts/list/workout_preview_page.h"

#include <QJsonArray>
#include <QPointer>
#include <QUrl>

namespace {

// Accepts the object as pushed here or as a variant map. Other types give an empty object, so the
// page is still built, just without data.
QJsonObject workoutRouteObject(const QVariant& v)
{
    if (v.typeId() == QMetaType::QJsonObject)
        return v.toJsonObject();
    if (v.typeId() == QMetaType::QVariantMap)
        return QJsonObject::fromVariantMap(v.toMap());
    return {};
}

// Pops only while this very page is the one shown at path: never an unrelated page.
std::function<void()> workoutRouteCloser(QPointer<QWidget> page, std::weak_ptr<AppNavigator> nav,
                                         QString path)
{
    // The page and the navigator are both held weakly, so this callback may outlive them and then
    // does nothing. Only the path part of the location is compared, so a query string does not
    // prevent closing.
    return [page, nav, path] {
        const auto navigator = nav.lock();
        if (!page || !navigator || QUrl(navigator->location()).path() != path)
            return;
        navigator->pop();
    };
}

} // namespace

// The container is captured by reference and must outlive the route.
RouteNode workoutPreviewRoute(ProviderContainer& container)
{
    return RouteNode::pageRoute(kWorkoutPreviewPath, [&container](const RouteState& s) {
        const QJsonObject workout = workoutRouteObject(s.extra);
        std::weak_ptr<AppNavigator> nav = container.read(appNavigatorProvider);
        auto* page = new WorkoutPreviewPage(workout);
        page->setCloseAction(workoutRouteCloser(page, nav, kWorkoutPreviewPath));
        // The builder opens over the list, not over the preview.
        page->setEditAction([nav, workout] {
            if (auto n = nav.lock())
                openWorkoutBuilder(*n, workout);
        });
        return page;
    });
}

RouteNode splitEditorRoute(ProviderContainer& container, std::function<void()> onSaved)
{
    return RouteNode::pageRoute(kSplitEditorPath, [&container, onSaved](const RouteState& s) {
        const QJsonObject extra = workoutRouteObject(s.extra);
        SplitEditorPage::Args args;
        for (const QJsonValue& w : extra.value(QStringLiteral("workouts")).toArray())
            if (w.isObject())
                args.workouts.append(w.toObject());
        // The presence of "split" separates editing from creating: without it args.existing is not
        // set.
        if (extra.value(QStringLiteral("split")).isObject())
            args.existing = extra.value(QStringLiteral("split")).toObject();
        auto* page = new SplitEditorPage(container, std::move(args));
        std::weak_ptr<AppNavigator> nav = container.read(appNavigatorProvider);
        const auto close = workoutRouteCloser(page, nav, kSplitEditorPath);
        page->setCloseAction(close);
        // The opener's data is refreshed before the page closes. If the user has already left the
        // page, onSaved still runs and close does nothing.
        page->setSavedAction([onSaved, close] {
            // onSaved may be empty, and calling an empty std::function throws.
            if (onSaved)
                onSaved();
            close();
        });
        return page;
    });
}

void openWorkoutPreview(AppNavigator& navigator, const QJsonObject& workout)
{
    navigator.push(kWorkoutPreviewPath, QVariant(workout), PageTransition::slideUp);
}

void openSplitEditor(AppNavigator& navigator, const QList<QJsonObject>& workouts,
                     const std::optional<QJsonObject>& existing)
{
    QJsonArray list;
    for (const QJsonObject& w : workouts)
        list.append(w);
    // "split" is added only for an existing split, which is how the route tells an edit from a new
    // one.
    QJsonObject extra{{QStringLiteral("workouts"), list}};
    if (existing)
        extra.insert(QStringLiteral("split"), *existing);
    navigator.push(kSplitEditorPath, QVariant(extra), PageTransition::slideUp);
}
