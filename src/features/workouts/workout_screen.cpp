/*
 * Fills a margin-free layout with either the workout list or an "ActiveWorkout" placeholder, a
 * choice made once, at construction. The list needs the container and the host, so the constructor
 * that takes neither can only show the placeholder.
 */
#include "features/workouts/workout_screen.h"

#include "features/session/widgets/placeholder_screen.h"
#include "features/workouts/list/workout_list_view.h"

#include <QVBoxLayout>

WorkoutScreen::WorkoutScreen(ProviderContainer& container, WorkoutsHost host, Args args,
                             QWidget* parent)
    : QWidget(parent)
    , m_args(std::move(args))
{
    setObjectName(QStringLiteral("WorkoutScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_args.todaysWorkout) {
        layout->addWidget(new PlaceholderScreen(QStringLiteral("ActiveWorkout"),
                                                QStringLiteral("Allenamento"), this));
        return;
    }
    // Reached only without a workout: in the placeholder case m_list stays null, and so does
    // listView(). The partner id is read from m_args because args was already moved from.
    m_list = new WorkoutListView(container, std::move(host), m_args.partnerId, this);
    layout->addWidget(m_list);
}

WorkoutScreen::WorkoutScreen(Args args, QWidget* parent)
    : QWidget(parent)
    , m_args(std::move(args))
{
    setObjectName(QStringLiteral("WorkoutScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PlaceholderScreen(QStringLiteral("ActiveWorkout"),
                                            QStringLiteral("Allenamento"), this));
}
