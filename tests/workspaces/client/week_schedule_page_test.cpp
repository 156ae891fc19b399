/*
 * Covers the week schedule in two parts: the text helpers for a date and a dose, given plain
 * values, and the page itself, given replies from a scripted backend. The page tests set the reply
 * first, then open() builds the page and waits until it stops loading, and the cards or the
 * LoadedArea state are read. The page loads without being told to, so the reply has to be in place
 * before open().
 */
#include "kit/loaded_area.h"
#include "kit/pull_refresh_area.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/week_schedule_page.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

QJsonObject weekDay(const char* label, const char* date, bool today, bool rest, const QJsonArray& exercises,
                    const char* title = nullptr)
{
    QJsonObject d{{"day_label", label}, {"date", date}, {"is_today", today}, {"is_rest", rest}, {"exercises", exercises}};
    if (title)
        d.insert("workout_title", title);
    return d;
}

TEST(WeekScheduleText, ShortDateAndDoseLabel)
{
    // Strings that do not split into year, month and day come back as they are. The month is held
    // within 1 to 12, so 13 gives "dic" and 00 gives "gen"; a day part with a time behind it,
    // "07T10:00", is not a number and shows as 0.
    const std::pair<const char*, const char*> dates[] = {
        {"2025-03-07", "7 mar"}, {"2025-13-02", "2 dic"},      {"2025-00-10", "10 gen"},
        {"07/03/2025", "07/03/2025"}, {"2025-03-07T10:00", "0 mar"}, {"", ""}};
    for (const auto& d : dates)
        EXPECT_EQ(weekShortDate(QString::fromUtf8(d.first)), QString::fromUtf8(d.second)) << d.first;
    struct Dose {
        QJsonObject exercise;
        const char* label;
    };
    // Sets of zero count as missing, also when sent as the string "0", and so do empty reps: with
    // one of the two left the label is built from that one alone, with neither it is empty.
    const Dose doses[] = {
        {QJsonObject{{"sets", 3}, {"reps", 10}}, "3 \u00D7 10"},
        {QJsonObject{{"sets", 0}, {"reps", "AMRAP"}}, "AMRAP"},
        {QJsonObject{{"sets", 4}}, "4 serie"},
        {QJsonObject{{"sets", "0"}, {"reps", ""}}, ""},
    };
    for (const Dose& d : doses)
        EXPECT_EQ(weekDoseLabel(d.exercise), QString::fromUtf8(d.label));
}

class WeekSchedulePageTest : public ::testing::Test {
protected:
    WeekSchedulePageTest() { app.storeSession("tok-1", testutil::TestApp::storedUser("u1", "giulia", "tok-1")); }
    WeekSchedulePage* open()
    {
        page = new WeekSchedulePage(app.container(), &window);
        window.resize(480, 800);
        page->resize(480, 800);
        window.show();
        EXPECT_TRUE(waitUntil([&] { return !page->isLoading(); }));
        return page;
    }
    testutil::TestApp app;
    QWidget window;
    WeekSchedulePage* page = nullptr;
};

TEST_F(WeekSchedulePageTest, CardsFollowTodayRestAndExercises)
{
    const QJsonArray squat{QJsonObject{{"name", "Squat"}, {"sets", 4}}, QJsonObject{{"name", "Burpee"}, {"sets", 0}, {"reps", "AMRAP"}}};
    // Tuesday has exercises and yet is a rest day, so the flag must win over the list; Wednesday
    // is no rest day but has nothing to expand.
    const QJsonArray days{weekDay("Lunedì", "2026-01-05", true, false, squat),
                          weekDay("Martedì", "2026-01-06", false, true, squat, "Stretching"),
                          weekDay("Mercoledì", "2026-01-07", false, false, QJsonArray{})};
    app.backend().on("GET", "/api/client/schedule/upcoming", Reply::json(QJsonObject{{"days", days}}));
    ASSERT_TRUE(open());
    EXPECT_EQ(app.backend().requestsTo("GET", "/api/client/schedule/upcoming").first().queryItem("days"), "7");
    const QList<WeekDayCard*> cards = page->cards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_TRUE(cards[0]->isToday());
    EXPECT_TRUE(cards[0]->isExpanded());
    EXPECT_EQ(cards[0]->doseLabels(), (QStringList{"4 serie", "AMRAP"}));
    EXPECT_TRUE(cards[0]->findChild<QLabel*>("weekTodayBadge"));
    QTest::mouseClick(cards[0]->header(), Qt::LeftButton);
    EXPECT_FALSE(cards[0]->isExpanded());
    // A rest day with a title: the title, "Giorno di riposo", never expandable.
    EXPECT_FALSE(cards[1]->isExpandable());
    EXPECT_EQ(cards[1]->findChild<QLabel*>("weekDayTitle")->text(), "Stretching");
    EXPECT_EQ(cards[1]->findChild<QLabel*>("weekDaySubtitle")->text(), "Giorno di riposo");
    QTest::mouseClick(cards[1]->header(), Qt::LeftButton);
    EXPECT_FALSE(cards[1]->isExpanded());
    EXPECT_EQ(cards[2]->findChild<QLabel*>("weekDaySubtitle")->text(), "0 esercizi");
    EXPECT_FALSE(cards[2]->findChild<QLabel*>("weekDayChevron"));
}

TEST_F(WeekSchedulePageTest, FailureOffersRetryAndEmptyListSaysSo)
{
    app.backend().on("GET", "/api/client/schedule/upcoming", Reply::json(QJsonObject{{"detail", "x"}}, 500));
    ASSERT_TRUE(open());
    EXPECT_EQ(page->area()->state(), LoadedArea::State::error);
    EXPECT_EQ(page->area()->errorLabel()->text(), "Impossibile caricare la settimana");
    app.backend().on("GET", "/api/client/schedule/upcoming", Reply::json(QJsonObject{{"days", QJsonArray{}}}));
    // The signal is emitted directly, which tests the page's reaction without going through the
    // retry button.
    Q_EMIT page->area()->retryRequested();
    ASSERT_TRUE(waitUntil([&] { return page->area()->state() == LoadedArea::State::empty; }));
    EXPECT_EQ(page->area()->emptyLabel()->text(), "Nessun giorno programmato.");
    // A day that is not a map is a failure.
    app.backend().on("GET", "/api/client/schedule/upcoming", Reply::json(QJsonObject{{"days", QJsonArray{1}}}));
    // run() drives the reload to its end, so the state is read with no further wait.
    testutil::run(page->reload());
    EXPECT_EQ(page->area()->state(), LoadedArea::State::error);
}

} // namespace
