// The "Forza" tab of the client panel: quick figures, the three charts and the streak grid.
#include "workspaces/trainer/client_panel/client_workout_log_panel.h"

#include "core/theme/progress_colors.h"
#include "core/theme/theme.h"
#include "kit/glass_card.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/client_panel/client_panel_format.h"
#include "workspaces/trainer/client_panel/progress_geometry.h"
#include "workspaces/trainer/client_panel/progress_painters.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Wraps a body in the tab's common card. A height of 0 leaves the card to its content; a positive
// one fixes it, which keeps cards in a row equal whatever they hold. The card is returned without
// a parent, so the caller has to place it in a layout.
GlassCard* strengthTabCard(QWidget* body, int height = 0)
{
    auto* card = new GlassCard;
    card->setPadding(12, 12);
    card->setRadius(16);
    card->setChild(body);
    if (height > 0)
        card->setFixedHeight(height);
    return card;
}

QWidget* strengthTabQuickStat(const QString& value, const QString& label, const QColor& color)
{
    auto* body = new QWidget;
    auto* l = new QVBoxLayout(body);
    l->setContentsMargins(0, 0, 0, 0);
    auto* v = StyledText::label(value, 16, 700, color);
    v->setObjectName(QStringLiteral("quickValue"));
    v->setAlignment(Qt::AlignCenter);
    auto* t = StyledText::label(label, 9, 600, AppColors::textSecondary);
    t->setAlignment(Qt::AlignCenter);
    l->addWidget(v);
    l->addWidget(t);
    return strengthTabCard(body);
}

// A label and value pair at each end, pushed apart by the stretch between them. The spacing is 0,
// so the gap inside a pair comes from the trailing space in the label, as in "Media: ".
QWidget* strengthTabFooter(const QString& leftLabel, const QString& leftValue,
                           const QString& rightLabel, const QString& rightValue,
                           const QColor& rightColor)
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(StyledText::label(leftLabel, 9, 400, AppColors::grey500));
    h->addWidget(StyledText::label(leftValue, 9, 700, AppColors::text));
    h->addStretch();
    h->addWidget(StyledText::label(rightLabel, 9, 400, AppColors::grey500));
    h->addWidget(StyledText::label(rightValue, 9, 700, rightColor));
    return row;
}

QLabel* strengthTabEmpty(const QString& text)
{
    auto* l = StyledText::label(text, 11, 400, AppColors::grey500);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QLabel* strengthTabBadge(const QString& text, const QColor& color)
{
    auto* l = StyledText::label(text, 10, 700, color);
    l->setObjectName(QStringLiteral("goalBadge"));
    // The background needs the HexArgb form, which carries the 0.15 opacity; the plain name() used
    // for the text writes no alpha.
    l->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 2px 6px;")
                         .arg(color.name(), AppColors::withOpacity(color, 0.15).name(QColor::HexArgb)));
    return l;
}

// Picks the look of one day by the first case that fits: completed, then today, then a day with a
// total below 1, then the cross. The order matters: today is tested before the total, so an
// unfinished today shows its name and not a cross.
QWidget* strengthTabDayCell(const QJsonObject& day)
{
    // Only a JSON true counts; a 1 or the text "true" is read as not completed. The same holds for
    // is_today.
    const bool completed = day.value(QStringLiteral("completed")) == QJsonValue(true);
    const bool today = day.value(QStringLiteral("is_today")) == QJsonValue(true);
    // A missing or non-numeric total becomes 0, so such a day gets the faint look and not the
    // cross.
    const int total = day.value(QStringLiteral("total")).toInt(0);
    const QString name = day.value(QStringLiteral("day_name")).toString();
    QString fill, border, text, textColor;
    double borderWidth = 1;
    // The size for day names; the tick and the cross raise it to 14 and 10.
    int size = 8;
    if (completed) {
        fill = ProgressColors::orange.name();
        border = ProgressColors::orangeLight.name();
        borderWidth = today ? 1.5 : 1;
        text = QStringLiteral("✓");
        textColor = AppColors::onPrimary.name();
        size = 14;
    } else if (today) {
        fill = AppColors::white(0.10).name(QColor::HexArgb);
        border = ProgressColors::orange.name();
        borderWidth = 1.5;
        text = name;
        textColor = ProgressColors::orange.name();
    } else if (total < 1) {
        fill = AppColors::white(0.05).name(QColor::HexArgb);
        border = AppColors::white(0.10).name(QColor::HexArgb);
        text = name;
        textColor = AppColors::white(0.30).name(QColor::HexArgb);
    } else {
        fill = AppColors::withOpacity(ProgressColors::red, 0.2).name(QColor::HexArgb);
        border = AppColors::withOpacity(ProgressColors::red, 0.3).name(QColor::HexArgb);
        text = QStringLiteral("✕");
        textColor = ProgressColors::red.name();
        size = 10;
    }
    auto* cell = new QLabel(text);
    cell->setObjectName(QStringLiteral("streakCell"));
    // One fixed size for each state keeps the grid even, since the texts and their font sizes
    // differ.
    cell->setFixedSize(28, 28);
    cell->setAlignment(Qt::AlignCenter);
    cell->setFont(AppTheme::font(size, 700));
    // Each arg call fills the lowest placeholder still open, so the calls must stay in this order:
    // fill, width, then border and text colour together. A width of 1.5 is written as "1.5px".
    cell->setStyleSheet(QStringLiteral("background: %1; border: %2px solid %3; border-radius: 6px; color: %4;")
                            .arg(fill)
                            .arg(borderWidth)
                            .arg(border, textColor));
    return cell;
}

} // namespace

// Builds the whole tab anew from the stored JSON and swaps it in as page 1 of the stack; page 0 is
// what shows during loading. Nothing is updated in place, so it has to run again after any of the
// four JSON objects changes, and pointers to widgets inside the tab do not survive a run.
void ClientWorkoutLogPanel::rebuildStrengthTab()
{
    // Returns before anything is built, so an earlier page 1 stays in the stack, hidden, until the
    // next full run replaces it.
    if (m_loadingProgress) {
        m_strengthStack->setCurrentIndex(0);
        return;
    }
    const clientpanel::WeightSeries weight = clientpanel::weightSeries(m_weightHistory);
    // The latest weight is the last point that carries a number, in the order received. With
    // weigh-ins of 80 and then an entry without a weight, it is still 80.
    const std::optional<double> current =
        weight.values.isEmpty() ? std::nullopt : std::optional<double>(weight.values.last());
    // Used by the quick figure and by the weight card's footer, so the two cannot differ.
    const QString currentText = current ? progressgeo::fixed(*current, 1) : QStringLiteral("--");
    // A missing object becomes an empty one, for which the mean is 0 and the chart has no series;
    // no separate check is needed below.
    const QJsonObject categories = m_strengthProgress.value(QStringLiteral("categories")).toObject();
    const double mean = clientpanel::meanStrengthProgress(categories);
    const QString streak = clientpanel::asReceived(m_weekStreak.value(QStringLiteral("current_streak")));

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("strengthContent"));
    auto* l = new QVBoxLayout(content);
    l->setContentsMargins(0, 8, 0, 8);
    l->setSpacing(12);

    auto* quick = new QHBoxLayout;
    // The equal stretch of 1 gives the four figures the same share of the width.
    quick->addWidget(strengthTabQuickStat(currentText, QStringLiteral("PESO (KG)"), AppColors::text), 1);
    quick->addWidget(strengthTabQuickStat(streak, QStringLiteral("SERIE GIORNI"), ProgressColors::orange), 1);
    quick->addWidget(strengthTabQuickStat(
                         clientpanel::asReceived(m_dietConsistency.value(QStringLiteral("average_score"))),
                         QStringLiteral("DIETA %"), ProgressColors::green), 1);
    quick->addWidget(strengthTabQuickStat(clientpanel::strengthFigure(mean), QStringLiteral("FORZA"),
                                          ProgressColors::blue), 1);
    l->addLayout(quick);

    // Weight and diet side by side.
    auto* pair = new QHBoxLayout;
    {
        auto* body = new QWidget;
        auto* v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto* head = new QHBoxLayout;
        head->addWidget(
            StyledText::label(QStringLiteral("Progresso Peso"), 12, 700, AppColors::text), 1);
        if (const auto change = clientpanel::weightChangeText(weight)) {
            // The colour is read from the sign of the finished text. Going from 80 to 78.5 gives
            // "-1.5 kg" in red, and no change gives "+0.0 kg" in green. Without points there is no
            // text and the label is left out.
            const bool gain = !change->startsWith(QLatin1Char('-'));
            auto* c = StyledText::label(*change, 11, 700,
                                        gain ? ProgressColors::green : ProgressColors::red);
            c->setObjectName(QStringLiteral("weightChange"));
            head->addWidget(c);
        }
        v->addLayout(head);
        v->addSpacing(8);
        if (weight.values.isEmpty())
            v->addWidget(strengthTabEmpty(QStringLiteral("Nessun dato")), 1);
        else
            v->addWidget(new WeightLineChartPainter(weight.values, weight.labels), 1);
        v->addSpacing(4);
        // Shown as received and not forced to one decimal like the current weight: a goal of 75
        // reads "75 kg" beside "80.0 kg". Without a goal it reads "-- kg".
        const QJsonValue goal = m_weightHistory.value(QStringLiteral("goal_weight"));
        v->addWidget(strengthTabFooter(QStringLiteral("Attuale: "), currentText + QStringLiteral(" kg"),
                                       QStringLiteral("Obiettivo: "),
                                       clientpanel::asReceived(goal, QStringLiteral("--")) +
                                           QStringLiteral(" kg"),
                                       ProgressColors::orange));
        // The same fixed height as the diet card, so the pair lines up even when one side shows
        // only its empty text.
        pair->addWidget(strengthTabCard(body, 200), 1);
    }
    {
        const clientpanel::DietSeries diet = clientpanel::dietSeries(m_dietConsistency);
        auto* body = new QWidget;
        auto* v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto* head = new QHBoxLayout;
        head->addWidget(
            StyledText::label(QStringLiteral("Costanza Dieta"), 12, 700, AppColors::text), 1);
        // The count and its noun come from one helper: 1 gives "1 giorno di fila", and a missing
        // value gives "0 giorni di fila".
        head->addWidget(StyledText::label(
            clientpanel::countReceived(m_dietConsistency.value(QStringLiteral("current_streak")),
                                       "giorno di fila", "giorni di fila"),
            11, 700, ProgressColors::green));
        v->addLayout(head);
        v->addSpacing(8);
        // Entries without a score are kept as 0, so this text appears only when the list has no
        // entries at all.
        if (diet.values.isEmpty())
            v->addWidget(strengthTabEmpty(QStringLiteral("Nessun dato dieta registrato")), 1);
        else
            v->addWidget(new DietBarChartPainter(diet.values, diet.labels), 1);
        v->addSpacing(4);
        // The average and the number of days are the backend's own figures and are not worked out
        // from the bars, so they need not match what the chart shows.
        v->addWidget(strengthTabFooter(
            QStringLiteral("Media: "),
            clientpanel::asReceived(m_dietConsistency.value(QStringLiteral("average_score"))) +
                QLatin1Char('%'),
            QStringLiteral("Tracciati: "),
            clientpanel::countReceived(m_dietConsistency.value(QStringLiteral("total_days")),
                                       "giorno", "giorni"),
            ProgressColors::orange));
        pair->addWidget(strengthTabCard(body, 200), 1);
    }
    l->addLayout(pair);

    // Strength lines with legend and badges.
    {
        const clientpanel::StrengthChart chart = clientpanel::strengthChart(categories);
        auto* body = new QWidget;
        auto* v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addWidget(
            StyledText::label(QStringLiteral("Progresso Forza"), 12, 700, AppColors::text));
        v->addSpacing(4);
        if (!chart.series.isEmpty()) {
            auto* legend = new QHBoxLayout;
            legend->setSpacing(0);
            // Runs over the drawn series, so an area without any numeric strength has no legend
            // entry either. Each entry takes its colour from the series it stands for.
            for (const ChartSeries& s : chart.series) {
                auto* bar = new QWidget;
                bar->setFixedSize(16, 3);
                bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px;").arg(s.color.name()));
                legend->addWidget(bar, 0, Qt::AlignVCenter);
                legend->addSpacing(4);
                auto* t = StyledText::label(s.label, 11, 500, ProgressColors::legendLabel);
                t->setObjectName(QStringLiteral("legendLabel"));
                legend->addWidget(t);
                legend->addSpacing(16);
            }
            // Takes up the remaining width, which keeps the entries together at the left.
            legend->addStretch();
            v->addLayout(legend);
        }
        v->addSpacing(8);
        if (chart.series.isEmpty()) {
            v->addWidget(strengthTabEmpty(QStringLiteral("Nessun dato")), 1);
        } else {
            auto* row = new QHBoxLayout;
            row->addWidget(new StrengthLineChartPainter(chart.series, chart.labels), 1);
            // Badges are worked out from the categories and goals, not from the series, so an area
            // can have a badge without a line. With no series at all this branch is skipped and no
            // badge is shown, whatever the goals say.
            const QList<clientpanel::GoalBadge> badges = clientpanel::goalBadges(
                categories, m_strengthProgress.value(QStringLiteral("goals")).toObject());
            // The gap and the column are added only when there are badges; otherwise the chart has
            // the full width.
            if (!badges.isEmpty()) {
                row->addSpacing(8);
                auto* col = new QVBoxLayout;
                col->setSpacing(6);
                // With the matching stretch after the loop, this centres the badges against the
                // chart's height.
                col->addStretch();
                for (const auto& b : badges)
                    col->addWidget(strengthTabBadge(b.text, b.color));
                col->addStretch();
                row->addLayout(col);
            }
            v->addLayout(row, 1);
        }
        l->addWidget(strengthTabCard(body, 220));
    }

    // The streak grid, only with days.
    const QJsonArray days = m_weekStreak.value(QStringLiteral("days")).toArray();
    // An empty list leaves out the whole card, heading included, instead of showing an empty text
    // as the charts do.
    if (!days.isEmpty()) {
        auto* body = new QWidget;
        auto* v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        auto* head = new QHBoxLayout;
        head->addWidget(
            StyledText::label(QStringLiteral("Ultimi 14 Giorni"), 12, 700, AppColors::text), 1);
        const QJsonValue cs = m_weekStreak.value(QStringLiteral("current_streak"));
        head->addWidget(StyledText::label(clientpanel::countReceived(cs, "giorno", "giorni"), 11,
                                          700, ProgressColors::orange));
        v->addLayout(head);
        v->addSpacing(10);
        auto* grid = new QGridLayout;
        grid->setSpacing(6);
        constexpr int kStreakPerRow = 7;
        // One cell per received entry, filled row by row in the order received: index 9 lands in
        // row 1, column 2, and 14 days fill two rows.
        for (int i = 0; i < days.size(); ++i)
            grid->addWidget(strengthTabDayCell(days.at(i).toObject()), i / kStreakPerRow,
                            i % kStreakPerRow);
        // The stretches on both sides take the spare width; without them the grid would spread its
        // columns across the card.
        auto* centre = new QHBoxLayout;
        centre->addStretch();
        centre->addLayout(grid);
        centre->addStretch();
        v->addLayout(centre);
        l->addWidget(strengthTabCard(body));
    }
    // Keeps the cards at the top when the visible area is taller than they are.
    l->addStretch();

    auto* scroll = new QScrollArea;
    // Lets the content follow the width of the area, so the charts widen with the panel and only
    // what does not fit is scrolled.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // The scroll area takes ownership of the content here, so deleting the scroll area later
    // deletes every card in it.
    scroll->setWidget(content);
    // False on the first build, when only the loading page exists. The old page has to leave
    // before the new one is added, so that the new one gets index 1.
    if (m_strengthStack->count() > 1) {
        QWidget* old = m_strengthStack->widget(1);
        m_strengthStack->removeWidget(old);
        // removeWidget only takes the page out of the stack and does not delete it. Deferring the
        // deletion to the event loop lets any event still being handled inside the old page finish
        // first.
        old->deleteLater();
    }
    // Becomes index 1 only because page 0 is already in the stack; the line below depends on that.
    // Being a new scroll area, it starts at the top after each rebuild.
    m_strengthStack->addWidget(scroll);
    m_strengthStack->setCurrentIndex(1);
}
