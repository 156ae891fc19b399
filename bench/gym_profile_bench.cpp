// A gym with 300 posts: its page's first paint, from the profile's answer handed to the page
// until the page has laid out and painted. The reference, in the same run and alternating
// round by round, is a plain QListView given a QStringListModel of the same 300 texts and
// painted at the same size.
#include "bench_rows.h"

#include "core/theme/theme.h"
#include "features/profiles/gym_profile_screen.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QListView>
#include <QStringListModel>

#include <vector>

namespace {

// The row labels in main spell out 300 themselves, so a change here has to be carried into them by
// hand.
constexpr int kGymBenchPosts = 300;

// Builds the answer and appends each post's text to the caller's list, so the page and the plain
// list show identical strings. Pass an empty list: it is not cleared here.
QJsonObject gymBenchProfile(QStringList& texts)
{
    QJsonArray posts;
    for (int i = 0; i < kGymBenchPosts; ++i) {
        const QString text = QStringLiteral("Aggiornamento %1: nuovi orari dei corsi di @marco_trainer, sala pesi aperta fino alle 23.").arg(i);
        texts << text;
        // The counts cycle so that rows differ: post 20 gets 20 % 17 = 3 likes and 20 % 5 = 0
        // comments.
        posts.append(QJsonObject{{"id", QStringLiteral("g%1").arg(i)}, {"content", text}, {"like_count", i % 17},
                                 {"comment_count", i % 5}, {"created_at", "2026-04-01T08:00:00Z"}});
    }
    QJsonArray trainers;
    for (int i = 0; i < 4; ++i)
        trainers.append(QJsonObject{{"id", QStringLiteral("t%1").arg(i)}, {"username", QStringLiteral("coach%1").arg(i)}});
    return {{"name", "Palestra Demo"}, {"city", "Milano"}, {"address", "Via Tortona 27"}, {"member_count", 240},
            {"bio", "Sala pesi, corsi e personal training."}, {"trainers", trainers}, {"posts", posts}};
}

} // namespace

int main(int argc, char** argv)
{
    // Has to run before QApplication is constructed, which is when Qt picks its platform plugin. A
    // value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    AppTheme::apply(qapp);
    testutil::TestApp app;
    // The page's own request is never answered: the answer comes in by hand.
    app.backend().on("GET", "*", standin::Reply::json(QJsonObject{}).withDelay(600000));
    QStringList texts;
    const QJsonObject profile = gymBenchProfile(texts);

    QWidget window;
    window.resize(1280, 800);
    window.show();
    // Gets the window's own first show out of the way before any round is timed.
    QApplication::processEvents();
    std::vector<double> pageMs;
    std::vector<double> plainMs;
    QElapsedTimer t;
    // Creates and shows an empty page untimed, then times the answer, the layout and the paint.
    auto pageRound = [&] {
        auto* page = new GymProfileScreen(app.container(), QStringLiteral("g"), {}, &window);
        page->setGeometry(window.rect());
        page->show();
        QCoreApplication::sendPostedEvents();
        t.start();
        page->showProfile(profile);
        // Delivers posted layout requests now; repaint() then paints synchronously, so both costs
        // fall inside the measured time.
        QCoreApplication::sendPostedEvents();
        page->repaint();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        // Deleted after the clock is read, so teardown is not counted and no page stays in the
        // window to cover the next round's widget.
        delete page;
        return ms;
    };
    auto plainRound = [&] {
        auto* view = new QListView(&window);
        view->setGeometry(window.rect());
        view->show();
        QCoreApplication::sendPostedEvents();
        t.start();
        // Filling the model is timed too, as the counterpart of showProfile. The view is its
        // parent and frees it.
        auto* model = new QStringListModel(texts, view);
        view->setModel(model);
        QCoreApplication::sendPostedEvents();
        view->repaint();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        delete view;
        return ms;
    };
    // Swapping the order each round spreads any advantage of running second: of the 20 rounds
    // kept, ten start with the page and ten with the list.
    for (int round = 0; round < 21; ++round) {
        double pg = 0;
        double pl = 0;
        if (round % 2) {
            pg = pageRound();
            pl = plainRound();
        } else {
            pl = plainRound();
            pg = pageRound();
        }
        // Round 0 only warms up fonts and caches.
        if (round > 0) {
            pageMs.push_back(pg);
            plainMs.push_back(pl);
        }
    }
    const double pg = benchrows::median(pageMs);
    const double pl = benchrows::median(plainMs);
    benchrows::info("Gym page reference: a plain QListView of the same 300 texts, first paint", benchrows::fmt("%.2f ms", pl),
                    "1.00 x");
    // The limit is relative: with a plain median of 4 ms, the page must stay under 8 ms.
    benchrows::row("Gym page with 300 posts, first paint", "< 2 x plain list", benchrows::fmt("%.2f ms", pg),
                   benchrows::fmt("%.2f x", pg / pl), pg < 2 * pl);
    return 0;
}
