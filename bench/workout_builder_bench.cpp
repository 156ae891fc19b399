// The workout builder with 60 exercises: a drop (a new card appended) and a reorder (the first
// card released at the end, every card taking a new identity), each relaid out and painted
// into an image, against painting the unchanged builder into the same image, rounds
// alternating. Each figure is the median over the rounds. Goal: < 3 x the reference.
#include "bench_rows.h"
#include "core/theme/theme.h"
#include "workspaces/trainer/workouts/workout_builder_panel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QStandardPaths>

#include <cstdio>
#include <vector>

namespace {

constexpr int kBuilderExercises = 60;
constexpr int kBuilderRounds = 31;
constexpr int kBuilderW = 560;
constexpr int kBuilderH = 900;

void builderBenchSettle()
{
    // The layouts the change asked for, and nothing else of the event loop.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

double builderBenchPaint(WorkoutBuilderPanel& panel, QImage& image)
{
    QElapsedTimer t;
    t.start();
    builderBenchSettle();
    image.fill(Qt::transparent);
    panel.render(&image);
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    WorkoutBuilderPanel panel;
    panel.resize(kBuilderW, kBuilderH);
    QList<trainerworkouts::BuilderExercise> exercises;
    for (int i = 0; i < kBuilderExercises; ++i)
        exercises << trainerworkouts::BuilderExercise::make(QString::number(i), QStringLiteral("Esercizio %1").arg(i),
                                                            QStringLiteral("Petto"), 3 + i % 3, 8 + i % 5, 60 + i % 4 * 15);
    panel.load(true, QStringLiteral("Forza"), QStringLiteral("50"), QStringLiteral("advanced"), exercises);
    panel.show();
    builderBenchSettle();
    // The first card is expanded, as while editing it.
    panel.cards().first()->setExpanded(true);
    QImage image(kBuilderW, kBuilderH, QImage::Format_ARGB32_Premultiplied);
    builderBenchPaint(panel, image);

    const QJsonObject payload{{"id", "x"}, {"name", "Nuovo"}, {"muscle", "Gambe"}};
    std::vector<double> ref, dropMs, moveMs;
    for (int r = 0; r < kBuilderRounds; ++r) {
        ref.push_back(builderBenchPaint(panel, image));
        QElapsedTimer t;
        t.start();
        panel.append(trainerworkouts::droppedExercise(payload));
        builderBenchPaint(panel, image);
        dropMs.push_back(t.nsecsElapsed() / 1e6);
        // Back to 60, outside the measure (the card goes with the next deferred delete).
        panel.removeAt(kBuilderExercises);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        builderBenchSettle();
        ref.push_back(builderBenchPaint(panel, image));
        t.restart();
        panel.release(0, kBuilderExercises);
        builderBenchPaint(panel, image);
        moveMs.push_back(t.nsecsElapsed() / 1e6);
        if (panel.exercises().size() != kBuilderExercises) {
            std::fprintf(stderr, "builder holds %d exercises\n", int(panel.exercises().size()));
            return 1;
        }
    }
    const double rm = benchrows::median(ref), dm = benchrows::median(dropMs), mm = benchrows::median(moveMs);
    benchrows::info("Workout builder reference: 60 exercises repainted unchanged", benchrows::fmt("%.2f ms", rm), "1.00 x");
    benchrows::row("Workout builder drop, 60 exercises, relayout and paint", "< 3 x reference", benchrows::fmt("%.2f ms", dm),
                   benchrows::fmt("%.2f x", dm / rm), dm < 3.0 * rm);
    benchrows::row("Workout builder reorder, 60 exercises, relayout and paint", "< 3 x reference",
                   benchrows::fmt("%.2f ms", mm), benchrows::fmt("%.2f x", mm / rm), mm < 3.0 * rm);
    return 0;
}
