// The pinned showcase's minute tick over 20 promotion cards, one of them shown: each round moves
// the community timers a minute (the 20 cards' ticks fire) and flushes the window's repaint;
// only the shown card may paint. The reference, in the same run and alternating round by
// round, is a plain label of the card's size given a new text and flushed the same way.
#include "bench_rows.h"

#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/theme/theme.h"
#include "features/community/mention_autocomplete_field.h"
#include "features/community/pinned_pager.h"
#include "features/community/pinned_showcase.h"
#include "support/manual_timers.h"
#include "support/test_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <cstdio>
#include <vector>

namespace {

// Shows a pager of promotion cards beside a plain label in one window, with manual timers standing
// in for real time. Each round times one tick and one label change, and both flush the same
// window, so either must leave no repaint pending for the other. Paint counters read before and
// after a tick are split between the shown card and the rest, and the final row needs both the
// counts and the time to hold.
constexpr int kShowcaseBenchCards = 20;
// Round 0 is left out of the times but not out of the paint counts: the medians cover 60 pairs,
// the counts 61 ticks.
constexpr int kShowcaseBenchRounds = 61;

// The posted repaints of window done now.
void showcaseBenchFlush(QWidget* window)
{
    // Delivers just this window's pending update requests, at once, so no other queued event is
    // timed with the repaint.
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    AppTheme::apply(qapp);
    testutil::TestApp app;
    const QDateTime start(QDate(2026, 4, 1), QTime(10, 0), Qt::UTC);
    auto clock = std::make_shared<ManualClock>(start);
    auto timers = std::make_shared<testutil::ManualTimerSource>(clock);
    // Both overrides go in before the showcase is built from this container, and the timers share
    // the overridden clock, so the two agree on the time.
    app.container().overrideWith<Clock>(clockProvider, clock);
    app.container().overrideWith<TimerSource>(communityTimersProvider, timers);

    QList<QJsonObject> posts;
    // Expiries start three days ahead and are an hour apart: card 0 ends on 4 April at 10:00, card
    // 19 on 5 April at 05:00. The 61 simulated minutes of the run reach none of them.
    for (int i = 0; i < kShowcaseBenchCards; ++i)
        posts << QJsonObject{{"id", QStringLiteral("p%1").arg(i)},
                             {"post_type", "promo"},
                             {"content", QStringLiteral("Promozione %1\nUn mese a metà prezzo per chi si iscrive entro la "
                                                        "fine della settimana.")
                                             .arg(i + 1)},
                             {"expires_at", start.addSecs(3 * 86400 + i * 3600).toString(Qt::ISODate)}};
    QWidget window;
    window.resize(1280, 800);
    PinnedShowcaseActions actions;
    actions.onPostTap = [](const QJsonObject&) {};
    auto* showcase = new PinnedShowcase(app.container(), posts, std::nullopt, actions, &window);
    showcase->setGeometry(0, 0, 640, 300);
    PromoPager* pager = showcase->pager();
    auto* label = new QLabel(&window);
    label->setFont(AppTheme::font(11, 700));
    window.show();
    QCoreApplication::processEvents();
    pager->jumpToPage(7);
    QCoreApplication::processEvents();
    // This pointer decides later which paints count as shown, so the page must not change after
    // this point.
    PinnedCard* shown = pager->currentCard();
    // The label starts at x = 660, past the showcase's right edge at 640, so repainting one does
    // not dirty the other.
    label->setGeometry(660, 0, shown->width(), shown->height());
    // Drains the repaints caused by the layout, which would otherwise be counted and timed in the
    // first round.
    QCoreApplication::processEvents();

    auto paints = [&] {
        std::vector<int> out;
        for (PinnedCard* card : pager->cards())
            out.push_back(card->paintCount());
        return out;
    };
    std::vector<double> tickMs;
    std::vector<double> labelMs;
    int strayPaints = 0;
    int shownPaints = 0;
    QElapsedTimer t;
    auto tickRound = [&] {
        // The snapshot is taken before the timer starts. It is matched with the later one by
        // index, so the pager must keep the same cards in the same order during a tick.
        const std::vector<int> before = paints();
        t.start();
        timers->advance(60000);
        const double adv = double(t.nsecsElapsed()) / 1e6;
        showcaseBenchFlush(&window);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        // Printed after the time has been read, so the output does not add to the measurement.
        if (qEnvironmentVariableIsSet("SHOWCASE_BENCH_DETAIL"))
            std::fprintf(stderr, "tick %.3f flush %.3f\n", adv, ms - adv);
        const std::vector<int> after = paints();
        for (size_t i = 0; i < after.size(); ++i) {
            const int more = after[i] - before[i];
            if (pager->cards().at(int(i)) == shown)
                shownPaints += more;
            else
                strayPaints += more;
        }
        return ms;
    };
    // Declared outside the loop because labelRound captures it by reference to make its text.
    int round = 0;
    auto labelRound = [&] {
        t.start();
        // Successive rounds give different hours, 23 being followed by 0. QLabel ignores a text
        // equal to its current one, which would leave nothing to repaint.
        label->setText(QStringLiteral("Scade fra 3g %1h").arg(round % 24));
        showcaseBenchFlush(&window);
        return double(t.nsecsElapsed()) / 1e6;
    };
    for (round = 0; round < kShowcaseBenchRounds; ++round) {
        double a = 0;
        double b = 0;
        // Swapping the order each round keeps either side from always running second, on caches
        // the other has just filled.
        if (round % 2) {
            a = tickRound();
            b = labelRound();
        } else {
            b = labelRound();
            a = tickRound();
        }
        if (round > 0) { // the first pair warms the caches
            tickMs.push_back(a);
            labelMs.push_back(b);
        }
    }
    if (qEnvironmentVariableIsSet("SHOWCASE_BENCH_DETAIL")) {
        const QRect strip(16, shown->height() - 40, shown->width() - 32, 24);
        std::vector<double> a, b, c;
        for (int i = 0; i < 200; ++i) {
            t.start();
            // repaint paints immediately, so no flush is needed here. These extra paints come
            // after the last snapshot and do not reach the totals.
            shown->repaint(strip);
            a.push_back(double(t.nsecsElapsed()) / 1e6);
            t.start();
            shown->repaint();
            b.push_back(double(t.nsecsElapsed()) / 1e6);
            t.start();
            label->repaint();
            c.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::fprintf(stderr, "strip %.3f whole %.3f label %.3f\n", benchrows::median(a), benchrows::median(b),
                     benchrows::median(c));
    }
    const double tm = benchrows::median(tickMs);
    const double lm = benchrows::median(labelMs);
    benchrows::info("Showcase tick reference: a plain label of the card's size given a new text and repainted",
                    benchrows::fmt("%.3f ms", lm), "1.00 x");
    // The shown card's paints are averaged over the rounds, 61 / 61 giving 1.00. The others are a
    // plain total, so a single stray paint shows as 1, not as 0.02.
    benchrows::info("Showcase tick, cards painted per tick: the shown one, the 19 others",
                    benchrows::fmt("%.2f", double(shownPaints) / kShowcaseBenchRounds) + " / " +
                        std::to_string(strayPaints),
                    "-");
    // The shown card's total must be exactly 61, so too few paints fail the row as well as too
    // many.
    const bool onlyShown = strayPaints == 0 && shownPaints == kShowcaseBenchRounds;
    benchrows::row("Pinned showcase, the minute tick over 20 cards (only the shown one repaints)", "< 2 x plain label",
                   benchrows::fmt("%.3f ms", tm), benchrows::fmt("%.2f x", tm / lm), onlyShown && tm < 2 * lm);
    return 0;
}
