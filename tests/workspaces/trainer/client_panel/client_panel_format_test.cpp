/*
 * Feeds JSON values, as the backend would send them, to the client panel's formatting functions
 * and compares the Italian texts, column lists and chart series that come back. The functions are
 * called without a widget or network, and the ones that need the present get it as an argument, so
 * no result hangs on the machine's clock. Many cases pass a missing value or a wrong type, because
 * the panel must still get something to show: an empty text, "--", or an absent optional.
 */
#include "core/theme/progress_colors.h"
#include "workspaces/trainer/client_panel/client_panel_format.h"

#include <QJsonArray>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace clientpanel;

TEST(ClientPanelFormatTest, RelativeNoteTimes)
{
    const QDateTime now(QDate(2026, 1, 5), QTime(12, 0), Qt::UTC);
    struct Case {
        QJsonValue updatedAt;
        const char* want;
    };
    // Units are cut off, not rounded: 23 h 59 min back still reads "23h fa", and a full 24 hours
    // gives "1g fa". A time with an offset is converted first, so 12:00+01:00 is 11:00 UTC, one
    // hour ago.
    const Case cases[] = {
        {QJsonValue("2026-01-05T11:01:00Z"), "59m fa"},
        {QJsonValue("2026-01-05T11:59:30Z"), "adesso"},
        {QJsonValue("2026-01-05T12:00:00Z"), "adesso"},
        {QJsonValue("2026-01-05T12:05:00Z"), "adesso"}, // a clock a little ahead
        {QJsonValue("2026-01-05T11:00:00Z"), "1h fa"},
        {QJsonValue("2026-01-04T12:01:00Z"), "23h fa"},
        {QJsonValue("2026-01-04T12:00:00Z"), "1g fa"},
        {QJsonValue("2026-01-05T11:00:00"), "1h fa"}, // no zone: UTC
        {QJsonValue("2026-01-05T12:00:00+01:00"), "1h fa"},
        {QJsonValue(), ""},
        {QJsonValue("ieri"), ""},
        {QJsonValue(5), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(relativeNoteTime(c.updatedAt, now), QString::fromUtf8(c.want))
            << c.updatedAt.toString().toStdString();
}

TEST(ClientPanelFormatTest, SessionDayLabelsCountCalendarDays)
{
    // Monday 2026-01-19; two weeks before is Monday 5 January.
    const QDate today(2026, 1, 19);
    EXPECT_EQ(sessionDayLabel("2026-01-19", today), "Oggi");
    EXPECT_EQ(sessionDayLabel("2026-01-18", today), "Ieri");
    EXPECT_EQ(sessionDayLabel("2026-01-05", today), "Lun 5 Gen");
    // Only today and yesterday get a word; tomorrow gets weekday and date like any other day.
    EXPECT_EQ(sessionDayLabel("2026-01-20", today), "Mar 20 Gen");
    // Text that is no date comes back unchanged.
    EXPECT_EQ(sessionDayLabel("non una data", today), "non una data");
    EXPECT_EQ(sessionDayLabel("", today), "");
    // Across the spring change (29 March 2026 has 23 hours in Europe) yesterday stays "Ieri".
    EXPECT_EQ(sessionDayLabel("2026-03-29", QDate(2026, 3, 30)), "Ieri");
    // The autumn change makes this day 25 hours long in Europe, so counting hours instead of dates
    // could miss "Ieri" here too.
    EXPECT_EQ(sessionDayLabel("2026-10-25", QDate(2026, 10, 26)), "Ieri");
}

TEST(ClientPanelFormatTest, SetValuesAndColumns)
{
    struct ColCase {
        const char* metric;
        QStringList want;
    };
    // An empty metric falls back to the weight and repetitions columns. "laps" has no value column
    // at all, only the set number.
    const ColCase cols[] = {{"", {"Set", "Peso", "Rip."}},
                            {"weight_reps", {"Set", "Peso", "Rip."}},
                            {"weight", {"Set", "Peso", "Rip."}},
                            {"duration", {"Set", "Durata"}},
                            {"distance", {"Set", "Distanza"}},
                            {"duration_distance", {"Set", "Durata", "Distanza"}},
                            {"laps", {"Set"}}};
    for (const ColCase& c : cols)
        EXPECT_EQ(setColumns(QString::fromLatin1(c.metric)), c.want) << c.metric;

    EXPECT_EQ(weightText(80), "80 kg");
    EXPECT_EQ(weightText(80.0), "80 kg");
    EXPECT_EQ(weightText(82.5), "82.5 kg");
    EXPECT_EQ(weightText(QJsonValue()), "--");
    // A number inside a string is not accepted as a weight, whereas plainText below passes strings
    // such as "8-10" through.
    EXPECT_EQ(weightText("80"), "--");
    // 2.25 is exact in binary, so this is a true tie: it must round up, where rounding half to
    // even would give 2.2.
    EXPECT_EQ(distanceText(2.25), "2.3 km");
    EXPECT_EQ(distanceText(5), "5.0 km");
    EXPECT_EQ(durationText(29.5), "30 min");
    EXPECT_EQ(durationText(QJsonValue()), "--");
    EXPECT_EQ(plainText(8), "8");
    EXPECT_EQ(plainText("8-10"), "8-10");
    EXPECT_EQ(plainText(QJsonValue()), "--");
    EXPECT_EQ(countText(1, "sessione", "sessioni"), "1 sessione");
    EXPECT_EQ(countText(0, "sessione", "sessioni"), "0 sessioni");
}

TEST(ClientPanelFormatTest, ProgressFiguresFromAnswers)
{
    // The second point has no numeric weight and must drop out together with its label, or values
    // and labels would no longer line up. The last date is too short to lose a year and stays
    // whole.
    const QJsonObject weight{{"data", QJsonArray{QJsonObject{{"date", "2026-01-01"}, {"weight", 82.0}},
                                                 QJsonObject{{"date", "2026-01-08"}, {"weight", "n/d"}},
                                                 QJsonObject{{"date", "01-9"}, {"weight", 80.5}}}}};
    const WeightSeries w = weightSeries(weight);
    EXPECT_EQ(w.values, (QList<double>{82.0, 80.5}));
    EXPECT_EQ(w.labels, (QStringList{"01-01", "01-9"}));
    // Last value minus first: 80.5 - 82.0 = -1.5. A single point is compared with itself and gives
    // a signed zero; no points give no text.
    EXPECT_EQ(weightChangeText(w), "-1.5 kg");
    EXPECT_EQ(weightChangeText(weightSeries(QJsonObject{{"data", QJsonArray{QJsonObject{{"weight", 80}}}}})),
              "+0.0 kg");
    EXPECT_FALSE(weightChangeText(weightSeries({})).has_value());

    // An area without values adds no line; the labels come from the next area.
    const QJsonObject categories{
        {"upper_body", QJsonObject{{"progress", 0},
                                   {"data", QJsonArray{QJsonObject{{"date", "2026-01-01"}}}}}},
        {"lower_body", QJsonObject{{"progress", -13.8},
                                   {"data", QJsonArray{QJsonObject{{"date", "2026-01-02"}, {"strength", 10}},
                                                       QJsonObject{{"date", "2026-01-03"}}}}}},
        {"cardio", QJsonObject{{"progress", 0}}}};
    const StrengthChart chart = strengthChart(categories);
    ASSERT_EQ(chart.series.size(), 1);
    EXPECT_EQ(chart.series[0].label, "Lower");
    EXPECT_EQ(chart.series[0].color, ProgressColors::violet);
    EXPECT_EQ(chart.series[0].values.size(), 2);
    // Inside a line that is kept, a day without strength stays as an empty value, so both dates
    // keep their place on the axis.
    EXPECT_FALSE(chart.series[0].values[1].has_value());
    EXPECT_EQ(chart.labels, (QStringList{"01-02", "01-03"}));
    // Areas at zero count in the mean: (0 - 13.8 + 0) / 3 = -4.6, which the figure rounds to -5.
    EXPECT_NEAR(meanStrengthProgress(categories), -4.6, 1e-9);
    EXPECT_EQ(strengthFigure(meanStrengthProgress(categories)), "↓ -5%");
    EXPECT_EQ(strengthFigure(0), "↑ 0%");
    EXPECT_EQ(meanStrengthProgress({}), 0.0);

    const QJsonObject flat{{"upper_body", QJsonObject{{"progress", 0}}},
                           {"lower_body", QJsonObject{{"progress", 0}}},
                           {"cardio", QJsonObject{{"progress", 0}}}};
    EXPECT_TRUE(goalBadges(flat, {}).isEmpty());
    // A goal is enough for a badge even at 0% progress. Without goals, only an area whose progress
    // is not zero gets one, here -13.8 shown as "-14%".
    const auto lowerOnly = goalBadges(flat, QJsonObject{{"lower", 5}});
    ASSERT_EQ(lowerOnly.size(), 1);
    EXPECT_EQ(lowerOnly[0].text, "0%");
    EXPECT_EQ(lowerOnly[0].color, ProgressColors::violet);
    const auto fromProgress = goalBadges(categories, {});
    ASSERT_EQ(fromProgress.size(), 1);
    EXPECT_EQ(fromProgress[0].text, "-14%");

    const DietSeries diet = dietSeries(QJsonObject{{"data", QJsonArray{QJsonObject{{"date", "2026-01-01"}, {"score", 85}},
                                                                       QJsonObject{{"date", "2026-01-02"}}}}});
    // Unlike a missing weight, a missing diet score is kept and counts as 0.
    EXPECT_EQ(diet.values, (QList<double>{85, 0}));
}
