// Two figures of the trainer's group courses page, each against a plain reference measured in
// the same run, rounds alternating reference and figure; each figure is the median.
// - 1,000 courses grouped and painted: the course list model given the courses (grouped by
//   type) and its painted cards rendered into a new image, against a QListView of 1,000
//   one-line rows rendered into an image of the same size. Goal: < 3 x the reference.
// - A keystroke in the course exercise library over 2,000 exercises: the page's own search
//   field given one key (the cards refiltered) and the library repainted, against a
//   QSortFilterProxyModel refilter of the same names and a plain QListView repainted.
//   Goal: < 3 x the reference.
#include "bench_rows.h"
#include "bench_search_keys.h"
#include "core/theme/theme.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/trainer/courses/courses_list_models.h"
#include "workspaces/trainer/courses/trainer_courses_screen.h"
#include "workspaces/trainer/trainer_provider.h"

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

#include <cstdio>
#include <vector>

namespace {

// The sizes of both measures; the printed labels and the goal texts spell 1,000 and 2,000 out by
// hand, so a change here needs them changed too.
constexpr int kCoursesCount = 1000;
constexpr int kCoursesLibrary = 2000;
constexpr int kCoursesRounds = 31;
constexpr int kCoursesW = 560;
constexpr int kCoursesH = 800;
// Each run adds one byte of its finished image here. Being volatile, the reads and writes must
// really happen, so the painted pixels count as used.
volatile unsigned coursesSink = 0;

// Builds the same courses on every call. The step of 7 shares no factor with 9, so neighbours
// differ in type (indexes 0, 7, 5, 3, 1, 8, 6, 4, 2, then again) and the model has real grouping
// to do: "yoga" gets 112 courses, the other types 111 each.
QList<QJsonObject> coursesBenchList()
{
    const char* types[] = {"yoga", "pilates", "hiit", "dance", "spin", "strength", "stretch", "cardio", "boxe"};
    QList<QJsonObject> out;
    for (int i = 0; i < kCoursesCount; ++i)
        out << QJsonObject{{"id", i},
                           {"name", QStringLiteral("Corso di gruppo %1").arg(i)},
                           {"description", i % 2 ? QStringLiteral("Una lezione completa per tutti i livelli") : QString()},
                           {"course_type", QString::fromLatin1(types[(i * 7) % 9])},
                           {"owner_id", "T1"},
                           {"is_shared", i % 5 == 0},
                           {"days_of_week", QJsonArray{i % 7, (i + 2) % 7}},
                           {"time_slot", "18:30"},
                           {"exercises", QJsonArray{QJsonObject{}, QJsonObject{}}}};
    return out;
}

// Times one cold pass: the clock starts before the model and view exist, so construction,
// grouping, layout, the image and the painting all count, while their destruction does not.
double coursesRunMs(const QList<QJsonObject>& list)
{
    QElapsedTimer t;
    t.start();
    CourseListModel model;
    CourseListView view;
    view.setModel(&model);
    // setItemDelegate() takes no ownership, so the view is made the delegate's parent and deletes
    // it.
    view.setItemDelegate(new CourseCardDelegate(&view));
    view.resize(kCoursesW, kCoursesH);
    // The data arrives after the view is attached and sized, in the same order as in the
    // reference, so both pay for the model's change reaching a connected view.
    model.setCourses(list, true);
    QImage image(kCoursesW, kCoursesH, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image);
    const double ms = t.nsecsElapsed() / 1e6;
    // Read after the time is taken, so it is not measured: row 200, byte 200, which at 4 bytes a
    // pixel is the pixel at x = 50.
    coursesSink = coursesSink + image.constBits()[kCoursesH / 4 * image.bytesPerLine() + 200];
    return ms;
}

// Mirrors coursesRunMs step by step with stock Qt classes. A step added to one belongs in the
// other, or the ratio compares different work.
double coursesReferenceMs(const QStringList& names)
{
    QElapsedTimer t;
    t.start();
    QStringListModel model;
    QListView view;
    // Lets the view measure one row and reuse its size for all, which keeps the reference a cheap
    // one.
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(kCoursesW, kCoursesH);
    model.setStringList(names);
    QImage image(kCoursesW, kCoursesH, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image);
    const double ms = t.nsecsElapsed() / 1e6;
    coursesSink = coursesSink + image.constBits()[kCoursesH / 4 * image.bytesPerLine() + 200];
    return ms;
}

// Names cycle through 8 moves and groups change every 3 entries: i = 10 gives "Squat variante 10"
// in "cardio" for 40. The number keeps names distinct, and one name in 8 contains "squ".
QJsonArray coursesBenchLibrary()
{
    const char* groups[] = {"Yoga", "pilates", "Stretch", "cardio", "warmup", "cooldown"};
    const char* moves[] = {"Panca", "Rematore", "Squat", "Press", "Curl", "Crunch", "Corsa", "Calf"};
    QJsonArray out;
    for (int i = 0; i < kCoursesLibrary; ++i)
        out.append(QJsonObject{{"id", i},
                               {"name", QStringLiteral("%1 variante %2").arg(QString::fromLatin1(moves[i % 8])).arg(i)},
                               {"muscle_group", QString::fromLatin1(groups[(i / 3) % 6])},
                               {"default_duration", 30 + i % 60},
                               {"type", "Course"}});
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    // Has to precede the QApplication, which picks its platform plugin while being constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    // Drops every Qt message from here on; take it out to see warnings while debugging.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    // ---- grouped course cards
    const QList<QJsonObject> list = coursesBenchList();
    QStringList names;
    for (const QJsonObject& c : list)
        names << c.value("name").toString();
    // One unrecorded pass of each, so that first-use costs such as font loading stay out of the
    // rounds.
    coursesRunMs(list);
    coursesReferenceMs(names);
    std::vector<double> ms, ref;
    // Taking both sides in every round spreads a slow spell of the machine over both medians.
    for (int r = 0; r < kCoursesRounds; ++r) {
        ref.push_back(coursesReferenceMs(names));
        ms.push_back(coursesRunMs(list));
    }
    const double c = benchrows::median(ms), cr = benchrows::median(ref);
    benchrows::info("Course list reference: QListView of 1,000 one-line rows", benchrows::fmt("%.2f ms", cr), "1.00 x");
    // The goal is tested on the unrounded medians: 6.0 ms against 2.5 ms prints 2.40 x and passes.
    benchrows::row("Course cards, 1,000 courses grouped, first paint", "< 3 x reference", benchrows::fmt("%.2f ms", c),
                   benchrows::fmt("%.2f x", c / cr), c < 3.0 * cr);

    // ---- library keystroke
    const QJsonArray library = coursesBenchLibrary();
    testutil::TestApp testApp;
    // Both overrides are set before the screen is built on this container, so it finds the bench's
    // data: no courses, and the generated library.
    testApp.container().overrideWith(trainerCoursesProvider, [](ProviderContainer&) -> QCoro::Task<QJsonArray> {
        QJsonArray none;
        co_return none;
    });
    testApp.container().overrideWith(courseExercisesProvider, [library](ProviderContainer&) -> QCoro::Task<QJsonArray> {
        QJsonArray copy = library;
        co_return copy;
    });
    // Declared after testApp and therefore destroyed before it, taking the child screen along
    // while the container still exists.
    QWidget window;
    window.resize(1440, 900);
    auto* screen = new TrainerCoursesScreen(testApp.container(), &window);
    screen->setGeometry(window.rect());
    window.show();
    // The library comes from a coroutine provider, so typing waits until its rows are in the
    // model.
    testutil::waitUntil([&] { return screen->libraryModel()->rowCount() == kCoursesLibrary; }, 20000);
    QStringList libNames;
    for (const QJsonValue& v : library)
        libNames << v.toObject().value("name").toString();
    QStringListModel source(libNames);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    // The keys are lowercase and the names start with a capital: with case respected, "sq" would
    // match no name.
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    QListView plain;
    plain.setUniformItemSizes(true);
    plain.setModel(&proxy);
    // The same size as the library's view, so that both repaint an equal area.
    plain.resize(screen->libraryView()->size());
    plain.show();
    const char keys[] = {'s', 'q', 'u'};
    benchsearch::KeySamples samples;
    // Asks the model again at each call, so it gives the row count left by the latest filter.
    const auto shown = [&] { return screen->libraryModel()->rowCount(); };
    // The expected count is 2,000 / 8 = 250, the names holding "squ". On false the program ends
    // with 1 and prints no library figures, though the course rows are already out.
    if (!benchsearch::typeAndDelete(screen->librarySearch(), screen->libraryView(), proxy, plain, keys, kCoursesRounds,
                                    shown, kCoursesLibrary / 8, samples))
        return 1;
    const double km = benchrows::median(samples.figure), kr = benchrows::median(samples.reference);
    benchrows::info("Library search reference: proxy refilter and plain list repaint, 2,000 names",
                    benchrows::fmt("%.3f ms", kr), "1.00 x");
    benchrows::row("Course library keystroke and repaint, 2,000 exercises", "< 3 x reference",
                   benchrows::fmt("%.3f ms", km), benchrows::fmt("%.2f x", km / kr), km < 3.0 * kr);
    return 0;
}
