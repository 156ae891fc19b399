// Two figures of the trainer's workouts page, each against a plain reference measured in the
// same run, rounds alternating reference and figure; each figure is the median over the rounds.
// - A keystroke in the exercise search over 3,000 exercises: the page's own search field given
//   one key (the library refiltered) and the library's list repainted, against a
//   QSortFilterProxyModel refilter of the same 3,000 names and a plain QListView over it
//   repainted at the same size. Goal: < 2 x the reference.
// - 500 workouts to a first paint: a new card list (model, painted cards) given the trainer's
//   workouts and painted into a new image, against a QListView of 500 plain rows painted into
//   an image of the same size. Goal: < 3 x the reference.
#include "bench_rows.h"
#include "bench_search_keys.h"
#include "core/theme/theme.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/trainer/trainer_provider.h"
#include "workspaces/trainer/workouts/trainer_workouts_screen.h"
#include "workspaces/trainer/workouts/workouts_list_models.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStringListModel>
#include <QTest>

#include <cstdio>
#include <vector>

namespace {

constexpr int kWorkoutsExercises = 3000;
constexpr int kWorkoutsCards = 500;
constexpr int kWorkoutsRounds = 31;
constexpr int kCardsW = 560;
constexpr int kCardsH = 800;
volatile unsigned workoutsSink = 0;

QJsonArray workoutsBenchExercises()
{
    const char* muscles[] = {"Petto", "Schiena", "Gambe", "Spalle", "Braccia", "Addome", "Cardio", "Polpacci"};
    const char* moves[] = {"Panca", "Rematore", "Squat", "Press", "Curl", "Crunch", "Corsa", "Calf"};
    QJsonArray out;
    for (int i = 0; i < kWorkoutsExercises; ++i)
        out.append(QJsonObject{{"id", i},
                               {"name", QStringLiteral("%1 variante %2").arg(QString::fromLatin1(moves[i % 8])).arg(i)},
                               {"muscle_group", QString::fromLatin1(muscles[(i / 3) % 8])},
                               {"type", "weight_reps"}});
    return out;
}

QList<QJsonObject> workoutsBenchCards()
{
    const char* levels[] = {"beginner", "intermediate", "advanced", "estremo"};
    QList<QJsonObject> out;
    for (int i = 0; i < kWorkoutsCards; ++i)
        out << QJsonObject{{"id", QStringLiteral("w%1").arg(i)},
                           {"title", QStringLiteral("Workout di forza numero %1").arg(i)},
                           {"duration", 30 + i % 40},
                           {"difficulty", QString::fromLatin1(levels[i % 4])},
                           {"exercises", QJsonArray{QJsonObject{}, QJsonObject{}, QJsonObject{}}}};
    return out;
}

double cardsRunMs(const QList<QJsonObject>& workouts)
{
    QElapsedTimer t;
    t.start();
    PlanCardModel model(PlanCardModel::Kind::workout);
    PayloadListView view;
    view.setModel(&model);
    view.setItemDelegate(new PlanCardDelegate(false, &view));
    view.resize(kCardsW, kCardsH);
    model.setItems(workouts);
    QImage image(kCardsW, kCardsH, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image);
    const double ms = t.nsecsElapsed() / 1e6;
    workoutsSink = workoutsSink + image.constBits()[kCardsH / 4 * image.bytesPerLine() + 200];
    return ms;
}

double cardsReferenceMs(const QStringList& titles)
{
    QElapsedTimer t;
    t.start();
    QStringListModel model;
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(kCardsW, kCardsH);
    model.setStringList(titles);
    QImage image(kCardsW, kCardsH, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image);
    const double ms = t.nsecsElapsed() / 1e6;
    workoutsSink = workoutsSink + image.constBits()[kCardsH / 4 * image.bytesPerLine() + 200];
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    // ---- exercise search
    const QJsonArray exercises = workoutsBenchExercises();
    testutil::TestApp testApp;
    testApp.container().overrideWith(trainerDataProvider, [](ProviderContainer&) -> QCoro::Task<TrainerProfile> {
        TrainerProfile profile;
        co_return profile;
    });
    testApp.container().overrideWith(trainerExercisesProvider, [exercises](ProviderContainer&) -> QCoro::Task<QJsonArray> {
        QJsonArray copy = exercises;
        co_return copy;
    });
    QWidget window;
    window.resize(1440, 900);
    auto* screen = new TrainerWorkoutsScreen(testApp.container(), &window);
    screen->setGeometry(window.rect());
    window.show();
    testutil::waitUntil([&] { return screen->desktopLibrary()->rowCount() == kWorkoutsExercises; }, 20000);
    QLineEdit* edit = screen->desktopExerciseSearchField();
    QListView* libraryView = screen->desktopLibraryView();

    QStringList names;
    for (const QJsonValue& v : exercises)
        names << v.toObject().value("name").toString();
    QStringListModel source(names);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    QListView plain;
    plain.setUniformItemSizes(true);
    plain.setModel(&proxy);
    plain.resize(libraryView->size());
    plain.show();

    // Each round types "squ" and deletes it again: six keystrokes of each.
    const char keys[] = {'s', 'q', 'u'};
    benchsearch::KeySamples keySamples;
    const auto shown = [&] { return screen->desktopLibrary()->rowCount(); };
    if (!benchsearch::typeAndDelete(edit, libraryView, proxy, plain, keys, kWorkoutsRounds, shown, 375, keySamples))
        return 1;
    const double km = benchrows::median(keySamples.figure), kr = benchrows::median(keySamples.reference);
    benchrows::info("Exercise search reference: proxy refilter and plain list repaint, 3,000 names",
                    benchrows::fmt("%.3f ms", kr), "1.00 x");
    benchrows::row("Exercise search keystroke and repaint, 3,000 exercises", "< 2 x reference",
                   benchrows::fmt("%.3f ms", km), benchrows::fmt("%.2f x", km / kr), km < 2.0 * kr);

    // ---- workout cards
    const QList<QJsonObject> workouts = workoutsBenchCards();
    QStringList titles;
    for (const QJsonObject& w : workouts)
        titles << w.value("title").toString();
    cardsRunMs(workouts);
    cardsReferenceMs(titles);
    std::vector<double> cardMs, cardRef;
    for (int r = 0; r < kWorkoutsRounds; ++r) {
        cardRef.push_back(cardsReferenceMs(titles));
        cardMs.push_back(cardsRunMs(workouts));
    }
    const double c = benchrows::median(cardMs), cr = benchrows::median(cardRef);
    benchrows::info("Workout list reference: QListView of 500 plain rows", benchrows::fmt("%.2f ms", cr), "1.00 x");
    benchrows::row("Workout cards, 500 workouts, first paint", "< 3 x reference", benchrows::fmt("%.2f ms", c),
                   benchrows::fmt("%.2f x", c / cr), c < 3.0 * cr);
    return 0;
}
