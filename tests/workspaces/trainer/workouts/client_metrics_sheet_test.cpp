#include "core/theme/theme.h"
#include "core/theme/trainer_workouts_palette.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/trainer/workouts/client_metrics_sheet.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;
namespace cm = clientmetrics;
namespace P = TrainerWorkoutsPalette;

namespace {

const char* const kMetricsBase = "/api/trainer/client/c5/";

// The first and last weights give the card's trailing text: 78.5 - 80 = -1.5 kg.
QJsonObject metricsWeight()
{
    return {{"data", QJsonArray{QJsonObject{{"weight", 80.0}}, QJsonObject{{"weight", 79.0}}, QJsonObject{{"weight", 78.5}}}},
            {"goal_weight", 75}};
}

// One score for each colour band. The average of 53 is the whole part of (85 + 55 + 20) / 3 =
// 53.3, and total_days matches the three entries.
QJsonObject metricsDiet()
{
    return {{"current_streak", 5},
            {"average_score", 53},
            {"total_days", 3},
            {"data", QJsonArray{QJsonObject{{"score", 85}}, QJsonObject{{"score", 55}}, QJsonObject{{"score", 20}}}}};
}

QJsonObject metricsStrength()
{
    // The first two entries are the extremes: 300 goes past the tallest column and -1 is a loss
    // too small to rise above the shortest one.
    QJsonArray exercises{QJsonObject{{"name", "Panca Piana"}, {"improvement", 300}},
                         QJsonObject{{"name", "Squat"}, {"improvement", -1}}};
    // Ten more make twelve, which is over the eight columns drawn, so the count in the card's
    // header and the number of columns can be told apart.
    for (int i = 2; i < 12; ++i)
        exercises.append(QJsonObject{{"name", QString("Esercizio %1").arg(i)}, {"improvement", i}});
    return {{"total_workouts", 24}, {"exercises", exercises}};
}

QJsonObject metricsStreak()
{
    // The last two days differ from a missed one by their total: null for G and 0 for V, against 1
    // for the first two.
    return {{"current_streak", 4},
            {"days", QJsonArray{QJsonObject{{"day_name", "L"}, {"completed", true}, {"is_today", true}, {"total", 1}},
                                QJsonObject{{"day_name", "M"}, {"completed", false}, {"total", 1}},
                                QJsonObject{{"day_name", "G"}, {"completed", false}, {"total", QJsonValue()}},
                                QJsonObject{{"day_name", "V"}, {"is_today", true}, {"total", 0}}}}};
}

struct MetricsDesk {
    // Declared before the window so that it is destroyed after it: the widgets were built from
    // this app's container.
    TestApp app;
    QWidget window;
    OverlayHost* host = nullptr;
    ClientMetricsSheet* sheet = nullptr;

    // The width decides both the sheet's width and whether the cards sit side by side, so it is
    // set before anything is opened.
    explicit MetricsDesk(int width = 1280)
    {
        window.resize(width, 900);
        host = new OverlayHost(&window);
        window.show();
    }
    // Registering a path again replaces its earlier answer. Tests use this to call routeAll()
    // first and then change a single read.
    void route(const char* tail, const Reply& reply)
    {
        app.backend().on("GET", QString::fromLatin1(kMetricsBase) + QString::fromLatin1(tail), reply);
    }
    // A long delay keeps the reads pending until the test releases them with answerDelayedNow().
    void routeAll(int delayMs = 0)
    {
        route("weight-history", Reply::json(metricsWeight()).withDelay(delayMs));
        route("diet-consistency", Reply::json(metricsDiet()).withDelay(delayMs));
        route("strength-progress", Reply::json(metricsStrength()).withDelay(delayMs));
        route("week-streak", Reply::json(metricsStreak()).withDelay(delayMs));
    }
    // The maximum width is computed from the window as it is now, so a later resize would not
    // change the options passed here.
    void open()
    {
        sheet = new ClientMetricsSheet(app.container(), "c5", "Elena");
        SheetOptions o;
        o.centerOnDesktop = true;
        o.desktopMaxWidth = cm::sheetWidth(window.width());
        host->openSheet(sheet, P::modalSurface, o);
    }
    // Needs open() first, since sheet is null until then. False means that the wait ran out.
    bool loaded() { return waitUntil([this] { return !sheet->isLoading(); }); }
    QString text(const char* name) const
    {
        auto* l = sheet->findChild<QLabel*>(QString::fromLatin1(name));
        // A missing label gives a text that no card shows, so the comparison fails with a readable
        // message instead of a null dereference.
        return l ? l->text() : QStringLiteral("<none>");
    }
};

} // namespace

TEST(ClientMetricsSheet, TheFourReadsRunTogetherAndFillEveryCard)
{
    MetricsDesk d;
    // A minute is far longer than the test should take, so a read that waited for the one before
    // it would leave the count below four.
    d.routeAll(60000);
    d.open();
    // All four are in flight before any answers.
    ASSERT_TRUE(waitUntil([&] { return d.app.backend().count() == 4; }));
    EXPECT_TRUE(d.sheet->isLoading());
    EXPECT_EQ(d.app.backend().requests().at(0).path.startsWith(QString(kMetricsBase) + "weight-history"), true);
    d.app.backend().answerDelayedNow();
    ASSERT_TRUE(d.loaded());
    // Only these two reads take a period; the other two are left unchecked.
    for (const auto& r : d.app.backend().requests())
        if (r.path.contains("weight-history") || r.path.contains("diet-consistency")) {
            EXPECT_EQ(r.queryItem("period"), "month") << r.path.toStdString();
        }

    EXPECT_EQ(d.text("quickWeight"), "78.5");
    // The quick figure comes from the week streak's 4, while the diet card below shows the diet
    // answer's own streak of 5.
    EXPECT_EQ(d.text("quickStreak"), "4");
    EXPECT_EQ(d.text("quickDiet"), "53");
    EXPECT_EQ(d.text("quickStrength"), "24");
    EXPECT_EQ(d.text("weightCardTrailing"), "-1.5 kg");
    EXPECT_TRUE(cm::weightTrailingIsLoss(d.sheet->metrics()));
    EXPECT_EQ(d.text("weightCurrent"), "Attuale: 78.5 kg");
    EXPECT_EQ(d.text("weightGoal"), "Obiettivo: 75 kg");
    EXPECT_EQ(d.text("dietCardTrailing"), "5 giorni");
    EXPECT_EQ(d.text("dietTracked"), "Tracciati: 3 giorni");

    // Weight bars falling, the last at 0.85 / 3.5 of the body.
    auto* weight = d.sheet->findChild<MetricsBarsBody*>("weightBars");
    ASSERT_TRUE(weight);
    const QList<cm::Bar> wb = weight->bars();
    ASSERT_EQ(wb.size(), 3);
    EXPECT_GT(wb.at(0).rect.height(), wb.at(1).rect.height());
    // The figure fits a scale from 1 kg below the lowest weight to 1 kg above the highest: (78.5 -
    // 77.5) / (81 - 77.5) = 1 / 3.5, of which the bars use 85%.
    EXPECT_NEAR(wb.at(2).rect.height(), 0.85 / 3.5 * cm::kBarsBodyHeight, 0.01);
    // The bars stand on the bottom edge. QRectF's bottom() is exactly top plus height, without the
    // one pixel offset of QRect.
    EXPECT_DOUBLE_EQ(wb.at(2).rect.bottom(), weight->height());

    // Diet 85, 55 and 20: green, orange and red.
    auto* diet = d.sheet->findChild<MetricsBarsBody*>("dietBars");
    ASSERT_TRUE(diet);
    const QList<cm::Bar> db = diet->bars();
    ASSERT_EQ(db.size(), 3);
    EXPECT_EQ(db.at(0).color, AppColors::withOpacity(P::green, 0.6));
    EXPECT_EQ(db.at(1).color, AppColors::withOpacity(P::orange, 0.6));
    EXPECT_EQ(db.at(2).color, AppColors::withOpacity(P::red, 0.6));

    // Twelve exercises: "12 esercizi", eight columns; 300 gives 120 px, -1 gives 6 px in red.
    EXPECT_EQ(d.text("strengthCardTrailing"), "12 esercizi");
    auto* strength = d.sheet->findChild<StrengthColumnsBody*>("strengthColumns");
    ASSERT_TRUE(strength);
    ASSERT_EQ(strength->columns().size(), 8);
    EXPECT_DOUBLE_EQ(strength->columns().at(0).barHeight, 120.0);
    EXPECT_EQ(strength->columns().at(0).label, "+300%");
    EXPECT_DOUBLE_EQ(strength->columns().at(1).barHeight, 6.0);
    EXPECT_EQ(strength->columns().at(1).label, "-1%");
    EXPECT_EQ(strength->columns().at(1).color, P::red);

    // Completed and today: the check; planned and missed: "✕"; a null total plans nothing.
    EXPECT_EQ(d.text("daysCardTrailing"), "4 giorni di serie");
    auto* days = d.sheet->findChild<DaysGridBody*>("daysGrid");
    ASSERT_TRUE(days);
    ASSERT_EQ(days->cells().size(), 4);
    // This day is also today, so being completed takes precedence over being today.
    EXPECT_EQ(days->cells().at(0).kind, cm::DayCell::Kind::done);
    EXPECT_EQ(days->cells().at(0).text, "✓");
    EXPECT_EQ(days->cells().at(1).kind, cm::DayCell::Kind::missed);
    EXPECT_EQ(days->cells().at(1).text, "✕");
    EXPECT_EQ(days->cells().at(2).kind, cm::DayCell::Kind::rest);
    EXPECT_EQ(days->cells().at(2).text, "G");
    // Today with a total of 0 is still marked as today and not as rest.
    EXPECT_EQ(days->cells().at(3).kind, cm::DayCell::Kind::today);
}

TEST(ClientMetricsSheet, AFailingReadSpoilsOnlyItsOwnCard)
{
    MetricsDesk d;
    d.routeAll();
    // Replaces the good answer that routeAll() registered for this one path.
    d.route("strength-progress", Reply::json(QJsonObject{{"detail", "boom"}}, 500));
    d.open();
    ASSERT_TRUE(d.loaded());
    // The failed read still ends the loading state. Its quick figure becomes a dash and its count
    // 0, while the other cards keep their data.
    EXPECT_EQ(d.text("quickStrength"), "--");
    EXPECT_EQ(d.text("strengthCardTrailing"), "0 esercizi");
    EXPECT_EQ(d.text("strengthEmpty"), "Nessun dato forza");
    EXPECT_EQ(d.text("quickWeight"), "78.5");
    EXPECT_EQ(d.text("quickDiet"), "53");
    EXPECT_TRUE(d.sheet->findChild<MetricsBarsBody*>("dietBars"));
    EXPECT_TRUE(d.sheet->findChild<DaysGridBody*>("daysGrid"));
}

TEST(ClientMetricsSheet, ValuesOfTheWrongKindCountAsMissing)
{
    MetricsDesk d;
    d.routeAll();
    // A text weight between two numbers has no bar; a text average stops the diet read there.
    d.route("weight-history", Reply::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"weight", 70}},
                                                                          QJsonObject{{"weight", "71"}},
                                                                          QJsonObject{{"weight", 72}}}}}));
    // The streak is taken before the text average is met, so it survives as 2. The average and the
    // data after it do not, although the score of 90 is valid.
    d.route("diet-consistency", Reply::json(QJsonObject{{"current_streak", 2}, {"average_score", "71"},
                                                        {"data", QJsonArray{QJsonObject{{"score", 90}}}}}));
    d.open();
    ASSERT_TRUE(d.loaded());
    EXPECT_EQ(d.sheet->findChild<MetricsBarsBody*>("weightBars")->bars().size(), 2);
    // The difference skips the text entry too: 72 - 70 = 2.0, with a plus sign for a gain.
    EXPECT_EQ(d.text("weightCardTrailing"), "+2.0 kg");
    EXPECT_EQ(d.text("weightGoal"), "Obiettivo: -- kg");
    EXPECT_EQ(d.text("dietCardTrailing"), "2 giorni");
    EXPECT_EQ(d.text("quickDiet"), "0");
    EXPECT_EQ(d.text("dietEmpty"), "Nessun dato dieta");
}

TEST(ClientMetricsSheet, WeightAndDietSitSideBySideOnlyAbove700)
{
    struct Case {
        int width;
        bool side;
    };
    // 700 and 701 pin the limit from both sides: at exactly 700 the cards are still stacked.
    for (const Case c : {Case{700, false}, Case{701, true}, Case{1280, true}}) {
        MetricsDesk d(c.width);
        d.routeAll();
        d.open();
        ASSERT_TRUE(d.loaded());
        // Lets pending layout events run, so that the geometry read below is the final one.
        QCoreApplication::processEvents();
        EXPECT_EQ(d.sheet->cardsSideBySide(), c.side) << c.width;
        const QRect w = d.sheet->weightCard()->geometry();
        const QRect diet = d.sheet->dietCard()->geometry();
        if (c.side) {
            EXPECT_EQ(w.top(), diet.top()) << c.width;
            EXPECT_LT(w.right(), diet.left()) << c.width;
        } else {
            EXPECT_LT(w.bottom(), diet.top()) << c.width;
        }
    }
}

TEST(ClientMetricsGeometry, BarsFollowTheirRules)
{
    // One weight: half of 85% of the body; a score of 0: 4 px.
    const QList<QRectF> one = cm::weightBars({72.0}, 300, 140);
    ASSERT_EQ(one.size(), 1);
    EXPECT_DOUBLE_EQ(one.at(0).height(), 0.5 * 0.85 * 140);
    const QList<cm::Bar> diet = cm::dietBars(QJsonArray{QJsonObject{{"score", 0}}, QJsonObject{{"score", 69.9}},
                                                        QJsonObject{{"score", 70}}, QJsonObject{{"score", 40}}},
                                             400, 140);
    EXPECT_DOUBLE_EQ(diet.at(0).rect.height(), 4.0);
    // The bands include their lower ends: 70 is already green and 40 already orange, while 69.9
    // stays orange.
    EXPECT_EQ(diet.at(1).color, AppColors::withOpacity(P::orange, 0.6));
    EXPECT_EQ(diet.at(2).color, AppColors::withOpacity(P::green, 0.6));
    EXPECT_EQ(diet.at(3).color, AppColors::withOpacity(P::orange, 0.6));
    EXPECT_DOUBLE_EQ(cm::strengthBarHeight(0), 6.0);
    // The column height is capped, so 150 is drawn as tall as the 300 of the sheet test.
    EXPECT_DOUBLE_EQ(cm::strengthBarHeight(150), 120.0);
    // Fourteen cells in 200 px: six a row (6 x 28 + 5 x 6 = 198), each row centred.
    const QList<QRectF> cells = cm::dayCellRects(14, 200);
    ASSERT_EQ(cells.size(), 14);
    EXPECT_DOUBLE_EQ(cells.at(5).top(), 0.0);
    EXPECT_DOUBLE_EQ(cells.at(6).top(), 34.0);
    EXPECT_DOUBLE_EQ(cells.at(0).left(), 1.0);
    // The last row holds two cells, 2 x 28 + 6 = 62 px wide, so it starts at (200 - 62) / 2 = 69
    // and its second cell at 69 + 34 = 103.
    EXPECT_DOUBLE_EQ(cells.at(12).left(), 69.0);
    EXPECT_DOUBLE_EQ(cells.at(13).left(), 103.0);
    EXPECT_DOUBLE_EQ(cm::daysGridHeight(14, 200), 3 * 28.0 + 2 * 6.0);
}
