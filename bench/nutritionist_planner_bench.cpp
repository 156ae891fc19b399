// The diet planner's drafts of 500 clients (7 days, 5 slots, 4 foods each) read from their
// stored text and written back, against a bare QJsonDocument::fromJson of the same text and a
// bare toJson of the same object, in the same run. Rounds alternate reference and planner;
// each figure is the median wall time. Goal: each under 2 x its reference. Growth: the
// nutritionist's own foods read and written, 300 and 3,000 of them.
#include "bench_rows.h"

#include "workspaces/nutritionist/planner/nutritionist_planner_records.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kPlannerClients = 500;
constexpr int kPlannerRounds = 9;
// Each timed result is added here. Being volatile, it must really be written, so the compiler
// can't drop the work as unused.
volatile qsizetype plannerBenchSink = 0;

// Runs f once and gives its wall time in milliseconds, fractions kept: 1,500,000 ns becomes 1.5.
// What f captures by reference outlives the timing, so a caller can check a result outside the
// clock.
double plannerBenchMs(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList slotKeys{"colazione", "spuntino", "pranzo", "merenda", "cena"};
    QMap<QString, PlannerWeekPlan> drafts;
    for (int c = 0; c < kPlannerClients; ++c) {
        // The first use of a key inserts an empty plan. The keys run from "1000" to "1499", so no
        // two clients share one.
        PlannerWeekPlan& plan = drafts[QString::number(1000 + c)];
        for (int day = 0; day < 7; ++day)
            for (const QString& slot : slotKeys)
                for (int i = 0; i < 4; ++i) {
                    PlannerFoodItem f;
                    // The modulus makes ids repeat across clients and days, yet the four foods of
                    // a slot differ: c = 58 on day 0 gives food_58, food_0, food_1 and food_2.
                    f.id = QStringLiteral("food_%1").arg((c + day + i) % 59);
                    f.name = QStringLiteral("Alimento %1").arg((c + day + i) % 59);
                    f.emoji = QStringLiteral("\U0001F34E");
                    f.kcal = 50 + (i * 37 + day) % 300;
                    f.protein = (i * 3 + c) % 30;
                    // The half keeps this value fractional, from 10.5 up to 55.5 (day 6, i = 3),
                    // so the text holds decimals as well as whole numbers.
                    f.carbs = 10.5 + (day * 7 + i) % 60;
                    f.fat = (c + i) % 15;
                    f.gramsPerUnit = 100 + i * 20;
                    f.category = QStringLiteral("Frutta");
                    // Amounts are 50, 75, 100 and 125; the fourth food of each slot takes "qty",
                    // so both unit strings pass through the reader and writer.
                    plan[day][slot] << PlannerAssignedFood{f, 50 + i * 25, i == 3 ? QStringLiteral("qty") : QStringLiteral("g")};
                }
    }
    const QByteArray text = plannerjson::draftsText(drafts);
    // Parsed once outside the clock, so the toJson reference times writing alone, on the same
    // content the planner writes.
    const QJsonObject object = QJsonDocument::fromJson(text).object();

    std::vector<double> parse, load, toJson, save;
    // All four steps run once a round, so a slow spell of the machine falls on reference and
    // planner alike.
    for (int round = 0; round < kPlannerRounds; ++round) {
        parse.push_back(plannerBenchMs([&] { plannerBenchSink = plannerBenchSink + QJsonDocument::fromJson(text).object().size(); }));
        load.push_back(plannerBenchMs([&] {
            int skipped = 0;
            plannerBenchSink = plannerBenchSink + plannerjson::readDrafts(text, &skipped).size() + skipped;
        }));
        toJson.push_back(plannerBenchMs([&] { plannerBenchSink = plannerBenchSink + QJsonDocument(object).toJson(QJsonDocument::Compact).size(); }));
        save.push_back(plannerBenchMs([&] { plannerBenchSink = plannerBenchSink + plannerjson::draftsText(drafts).size(); }));
    }
    // The ratios below divide medians. With a reference of 10 ms, a load of 18 ms shows 1.80 x and
    // passes, while exactly 20 ms fails because the test is strict.
    const double p = benchrows::median(parse), l = benchrows::median(load), t = benchrows::median(toJson),
                 s = benchrows::median(save);
    benchrows::info("Planner drafts reference: fromJson, 500 clients", benchrows::fmt("%.1f ms", p), "1.00 x");
    benchrows::row("Planner drafts load, 500 clients", "< 2 x", benchrows::fmt("%.1f ms", l), benchrows::fmt("%.2f x", l / p),
                   l / p < 2.0);
    benchrows::info("Planner drafts reference: toJson, 500 clients", benchrows::fmt("%.1f ms", t), "1.00 x");
    benchrows::row("Planner drafts save, 500 clients", "< 2 x", benchrows::fmt("%.1f ms", s), benchrows::fmt("%.2f x", s / t),
                   s / t < 2.0);
    std::printf("text: %lld bytes\n", (long long)text.size());

    // Growth: the nutritionist's own foods (the catalogue a gym's years fill) read from their
    // stored text and written back, 300 and 3,000 of them, rounds alternating.
    QList<PlannerFoodItem> foods[2];
    QByteArray foodText[2];
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < (k ? 3000 : 300); ++i) {
            PlannerFoodItem f;
            f.id = QStringLiteral("custom_%1").arg(i);
            f.name = QStringLiteral("Piatto della casa %1").arg(i);
            f.emoji = QStringLiteral("\U0001F957");
            f.kcal = 120 + i % 400;
            f.protein = i % 35;
            f.carbs = 12.5 + i % 70;
            f.fat = i % 20;
            f.category = QStringLiteral("Piatti");
            foods[k] << f;
        }
        foodText[k] = plannerjson::foodsText(foods[k]);
    }
    std::vector<double> foodLoad[2], foodSave[2];
    for (int round = 0; round < 31; ++round) {
        for (int side = 0; side < 2; ++side) {
            // The order swaps each round: round 0 takes 300 then 3,000, round 1 takes 3,000 then
            // 300, so neither size always runs second.
            const int k = (round + side) % 2;
            int skipped = 0;
            qsizetype read = 0;
            foodLoad[k].push_back(plannerBenchMs([&] { read = plannerjson::readFoods(foodText[k], &skipped).size(); }));
            // Checked outside the timing: a reader that dropped foods would look fast, so a short
            // or skipped read ends the run with status 1 before any growth row.
            if (read != foods[k].size() || skipped != 0) {
                std::fprintf(stderr, "read %lld foods of %lld\n", (long long)read, (long long)foods[k].size());
                return 1;
            }
            foodSave[k].push_back(plannerBenchMs([&] { plannerBenchSink = plannerBenchSink + plannerjson::foodsText(foods[k]).size(); }));
        }
    }
    // Ten times the foods: a reader whose cost is linear takes about ten times as long.
    benchrows::growth("Growth: nutritionist's food catalogue read", "300 -> 3,000 foods",
                      benchrows::median(foodLoad[0]), benchrows::median(foodLoad[1]), 11);
    benchrows::growth("Growth: nutritionist's food catalogue written", "300 -> 3,000 foods",
                      benchrows::median(foodSave[0]), benchrows::median(foodSave[1]), 11);
    return 0;
}
