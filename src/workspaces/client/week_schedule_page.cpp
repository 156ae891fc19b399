/*
 * Shows the client's week as a column of day cards built from a JSON schedule. reload() reads the
 * schedule and sends the outcome to the error text, the empty text or show(), which throws the old
 * cards away and builds new ones. A card reads its day's JSON once, in the constructor, so new
 * data needs new cards; afterwards a click on the header merely opens or closes it. m_attempt ties
 * a reply to the call that asked for it, so a late reply cannot replace a newer one. Small helpers
 * turn missing or oddly typed JSON into empty text or false.
 */
#include "workspaces/client/week_schedule_page.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/workouts/client_workout_ops.h"
#include "features/workouts/workout_ops_provider.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/loaded_area.h"
#include "kit/pull_refresh_area.h"
#include "kit/styled_text.h"
#include "workspaces/client/appointments_dialogs.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Accepts a field sent either as text or as a number. Booleans, null, arrays, objects and missing
// fields give an empty string, which callers treat as "nothing to show".
QString weekValueText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    // JSON numbers arrive as doubles, so whole ones are printed through an integer: 10.0 gives
    // "10", while 7.5 stays "7.5".
    if (v.isDouble()) {
        const double d = v.toDouble();
        return d == std::floor(d) ? QString::number(qint64(d)) : QString::number(d);
    }
    return QString();
}

bool weekFlag(const QJsonObject& o, const char* key)
{
    // A real JSON true is required: a missing key, the number 1 or the text "true" counts as
    // false.
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() && v.toBool();
}

QJsonArray weekExercises(const QJsonObject& day)
{
    // Entries that are not objects are dropped here, so the exercise count, the expandable state
    // and the rows of a card agree. A missing or non-array field gives an empty list.
    QJsonArray out;
    for (const QJsonValue& v : day.value(QLatin1String("exercises")).toArray())
        if (v.isObject())
            out.append(v);
    return out;
}

} // namespace

QString weekShortDate(const QString& date)
{
    if (date.isEmpty())
        return QString();
    const QStringList parts = date.split(QLatin1Char('-'));
    // "2025-03" splits into two parts and comes back as it is; three parts are taken as year,
    // month and day, and the year is not shown.
    if (parts.size() != 3)
        return date;
    static const char* const months[] = {"gen", "feb", "mar", "apr", "mag", "giu",
                                         "lug", "ago", "set", "ott", "nov", "dic"};
    // An unreadable month falls back to 1 and an unreadable day to 0, so the text is still built.
    bool ok = false;
    int month = parts.at(1).toInt(&ok);
    if (!ok)
        month = 1;
    int day = parts.at(2).toInt(&ok);
    if (!ok)
        day = 0;
    // Keeps the table index within 0 to 11: month "13" becomes 12 and reads "dic", month "00"
    // becomes 1 and reads "gen".
    month = std::clamp(month, 1, 12);
    return QString::number(day) + QLatin1Char(' ') + QLatin1String(months[month - 1]);
}

QString weekDoseLabel(const QJsonObject& exercise)
{
    const QString sets = weekValueText(exercise.value(QLatin1String("sets")));
    const QString reps = weekValueText(exercise.value(QLatin1String("reps")));
    // Zero counts as not given, whether it came as the number 0 or as the text "0". Sets 4 with
    // reps 0 therefore gives "4 serie", and sets 0 with reps 12 gives "12".
    const bool hasSets = !sets.isEmpty() && sets != QLatin1String("0");
    const bool hasReps = !reps.isEmpty() && reps != QLatin1String("0");
    if (hasSets && hasReps)
        return sets + QStringLiteral(" \u00D7 ") + reps;
    if (hasReps)
        return reps;
    if (hasSets)
        return sets + QStringLiteral(" serie");
    return QString();
}

// ---- day card

WeekDayCard::WeekDayCard(const QJsonObject& day, QWidget* parent)
    : QWidget(parent)
    , m_today(weekFlag(day, "is_today"))
{
    const bool rest = weekFlag(day, "is_rest");
    const QJsonArray exercises = weekExercises(day);
    // A rest day stays closed even if its JSON lists exercises. This flag also decides whether
    // m_exercises and m_chevron are created at all, which toggle() relies on.
    m_expandable = !rest && !exercises.isEmpty();
    // Today's card starts open and the others closed.
    m_expanded = m_today && !rest && m_expandable;
    setObjectName(QStringLiteral("weekDayCard"));
    setAttribute(Qt::WA_StyledBackground);
    // The selector names the object, so the border and background stay on the card and are not
    // inherited by its child widgets.
    setStyleSheet(QStringLiteral("QWidget#weekDayCard { background: %1; border: %2px solid %3; border-radius: 16px; }")
                      .arg(AppColors::white(0.03).name(QColor::HexArgb), m_today ? QStringLiteral("1.4") : QStringLiteral("1"),
                           (m_today ? AppColors::withOpacity(AppColors::primary, 0.5) : AppColors::white(0.06))
                               .name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(8);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("weekDayHeader"));
    // The header is a plain QWidget, so its clicks are caught in eventFilter() instead of in a
    // subclass.
    m_header->installEventFilter(this);
    if (m_expandable)
        m_header->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    auto* labelRow = new QHBoxLayout;
    labelRow->setSpacing(6);
    labelRow->addWidget(StyledText::label(weekValueText(day.value(QLatin1String("day_label"))), 13,
                                          700, m_today ? AppColors::primary : AppColors::text,
                                          m_header));
    if (m_today) {
        auto* badge =
            StyledText::label(QStringLiteral("OGGI"), 9, 800, AppColors::primary, m_header);
        badge->setObjectName(QStringLiteral("weekTodayBadge"));
        badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 2px 6px;")
                                 .arg(AppColors::primary.name(),
                                      AppColors::withOpacity(AppColors::primary, 0.18).name(QColor::HexArgb)));
        labelRow->addWidget(badge);
    }
    labelRow->addStretch();
    left->addLayout(labelRow);
    left->addWidget(
        StyledText::label(weekShortDate(weekValueText(day.value(QLatin1String("date")))), 11, 400,
                          AppColors::textHint, m_header));
    auto* leftBox = new QWidget(m_header);
    // Installing the layout moves the labels, created as children of m_header, under leftBox.
    leftBox->setLayout(left);
    leftBox->setMinimumWidth(120);
    // Clicks on the day and date pass through this box to the header, where the event filter waits
    // for them.
    leftBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(leftBox);

    auto* middle = new QVBoxLayout;
    middle->setSpacing(2);
    const QString fallback = rest ? QStringLiteral("Riposo") : QStringLiteral("Allenamento");
    QString title = weekValueText(day.value(QLatin1String("workout_title")));
    // The fallback stands in for a missing or null title only; a title that is present but empty
    // is shown empty.
    if (!day.contains(QLatin1String("workout_title")) || day.value(QLatin1String("workout_title")).isNull())
        title = fallback;
    auto* titleLabel =
        StyledText::label(title, 15, 700, rest ? AppColors::textHint : AppColors::text, m_header);
    titleLabel->setObjectName(QStringLiteral("weekDayTitle"));
    middle->addWidget(titleLabel);
    // The singular is for exactly one: 1 gives "1 esercizio", 0 and 3 give "0 esercizi" and "3
    // esercizi".
    const int n = int(exercises.size());
    auto* sub =
        StyledText::label(rest ? QStringLiteral("Giorno di riposo")
                               : QString::number(n) + (n == 1 ? QStringLiteral(" esercizio")
                                                              : QStringLiteral(" esercizi")),
                          12, 400, AppColors::textSecondary, m_header);
    sub->setObjectName(QStringLiteral("weekDaySubtitle"));
    middle->addWidget(sub);
    row->addLayout(middle, 1);
    if (weekFlag(day, "completed")) {
        auto* done =
            StyledText::label(QStringLiteral("\u2713"), 16, 800, AppColors::success, m_header);
        done->setObjectName(QStringLiteral("weekDayDone"));
        row->addWidget(done);
    }
    if (m_expandable) {
        m_chevron = StyledText::label(QString(), 14, 700, AppColors::textHint, m_header);
        m_chevron->setObjectName(QStringLiteral("weekDayChevron"));
        row->addWidget(m_chevron);
    }
    col->addWidget(m_header);

    if (m_expandable) {
        m_exercises = new QWidget(this);
        m_exercises->setObjectName(QStringLiteral("weekDayExercises"));
        auto* list = new QVBoxLayout(m_exercises);
        list->setContentsMargins(0, 4, 0, 0);
        list->setSpacing(8);
        auto* divider = new QWidget(m_exercises);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::white(0.06).name(QColor::HexArgb)));
        list->addWidget(divider);
        for (const QJsonValue& v : exercises) {
            const QJsonObject e = v.toObject();
            auto* line = new QHBoxLayout;
            line->setSpacing(10);
            line->addWidget(StyledText::label(QStringLiteral("\u25CF"), 8, 400, AppColors::primary,
                                              m_exercises));
            // As with the title, the default name is used when the key is absent, not when its
            // value is empty.
            const QString name = e.contains(QLatin1String("name")) ? weekValueText(e.value(QLatin1String("name")))
                                                                    : QStringLiteral("Esercizio");
            line->addWidget(StyledText::label(name, 14, 400, AppColors::text, m_exercises), 1);
            const QString dose = weekDoseLabel(e);
            // Stored even when empty, so that position i in doseLabels() belongs to exercise i;
            // the label itself is left out below.
            m_doses << dose;
            if (!dose.isEmpty())
                line->addWidget(
                    StyledText::label(dose, 13, 700, AppColors::textSecondary, m_exercises));
            list->addLayout(line);
        }
        col->addWidget(m_exercises);
    }
    // Both pointers stay null on a card that cannot open, hence the checks. The chevron text is
    // set here for the first time, to match the starting state.
    if (m_exercises)
        m_exercises->setVisible(m_expanded);
    if (m_chevron)
        m_chevron->setText(m_expanded ? QStringLiteral("\u2303") : QStringLiteral("\u2304"));
}

void WeekDayCard::toggle()
{
    // Past this guard m_exercises and m_chevron are known to exist, so they are used without null
    // checks.
    if (!m_expandable)
        return;
    m_expanded = !m_expanded;
    m_exercises->setVisible(m_expanded);
    m_chevron->setText(m_expanded ? QStringLiteral("\u2303") : QStringLiteral("\u2304"));
}

bool WeekDayCard::eventFilter(QObject* watched, QEvent* event)
{
    // Reacts to the left button's release on the header. Returning true ends the event there; on a
    // card that cannot open, it goes on to the base class as usual.
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_expandable) {
        toggle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- page

WeekSchedulePage::WeekSchedulePage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("weekSchedulePage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#weekSchedulePage { background: %1; }").arg(AppColors::background.name()));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QHBoxLayout* bar = clientPageTitleBar(this, m_container, QStringLiteral("weekBack"), QStringLiteral("La tua settimana"));
    bar->setContentsMargins(8, 8, 16, 8);
    col->addLayout(bar);

    m_scroll = new PullRefreshArea(this);
    m_scroll->setObjectName(QStringLiteral("weekScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("weekList"));
    m_list->setStyleSheet(QStringLiteral("QWidget#weekList { background: transparent; }"));
    m_column = new QVBoxLayout(m_list);
    m_column->setContentsMargins(16, 8, 16, 24);
    m_column->setSpacing(12);
    m_scroll->setWidget(m_list);
    m_area = new LoadedArea(m_scroll, this);
    m_area->setEmptyText(QStringLiteral("Nessun giorno programmato."), QStringLiteral("\u25CB"));
    col->addWidget(m_area, 1);
    // A retry after an error and a pull on the list take the same path; reload() tells them apart
    // by asking the scroll area whether it is refreshing.
    connect(m_area, &LoadedArea::retryRequested, this, [this] { reload(); });
    connect(m_scroll, &PullRefreshArea::refreshRequested, this, [this] { reload(); });
    // Comes last because reload() uses m_scroll and m_area straight away, before its first
    // suspension. The returned task is dropped and the coroutine carries on by itself.
    reload();
}

QList<WeekDayCard*> WeekSchedulePage::cards() const
{
    // Direct children are enough, since show() creates the cards with m_list as their parent.
    return m_list->findChildren<WeekDayCard*>(Qt::FindDirectChildrenOnly);
}

QCoro::Task<> WeekSchedulePage::reload()
{
    // Numbers this call. If call 1 is still waiting when call 2 starts, m_attempt is 2, and call 1
    // finds 1 != 2 on its return and stops without touching the page.
    const quint64 attempt = ++m_attempt;
    m_loading = true;
    // During a pull the current cards stay in view instead of giving way to the loading state.
    if (!m_scroll->isRefreshing())
        m_area->showLoading();
    // The page may be destroyed while the coroutine waits, so it is watched through a QPointer.
    // The local shared_ptr to ops keeps that object alive across the wait.
    QPointer<WeekSchedulePage> self(this);
    const std::shared_ptr<ClientWorkoutOps> ops = m_container.read(clientWorkoutOpsProvider);
    std::optional<QJsonArray> days;
    try {
        QJsonArray list = co_await ops->getUpcomingSchedule();
        // One entry that is not an object rejects the whole reply: days stays unset and the error
        // is shown. An empty list passes and leads to the empty text.
        bool maps = true;
        for (const QJsonValue& v : list)
            maps = maps && v.isObject();
        if (maps)
            days = list;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Schedule] week failed:" << e.what();
    }
    // self must be tested first, because reading m_attempt goes through this. A superseded call
    // also leaves m_loading and the refresh mark to the newer one, and does not emit loaded().
    if (!self || attempt != m_attempt)
        co_return;
    m_loading = false;
    m_scroll->setRefreshing(false);
    if (!days)
        m_area->showError(QStringLiteral("Impossibile caricare la settimana"));
    else if (days->isEmpty())
        m_area->showEmpty();
    else
        show(*days);
    // Emitted after the area has changed, for failure and empty results as well as for content.
    Q_EMIT loaded();
}

void WeekSchedulePage::show(const QJsonArray& days)
{
    // Deleting a card also removes its item from the layout. What remains for the next loop is the
    // stretch added last time, which would otherwise pile up with every reload; takeAt() hands
    // over ownership, so the item is deleted by hand.
    for (WeekDayCard* c : cards())
        delete c;
    while (QLayoutItem* item = m_column->takeAt(0))
        delete item;
    for (const QJsonValue& v : days)
        m_column->addWidget(new WeekDayCard(v.toObject(), m_list));
    // Takes the spare height, so a few cards stay at the top at their own size.
    m_column->addStretch();
    m_area->showContent();
}

void showWeekSchedule(ProviderContainer& container)
{
    // Without a navigator in the container, nothing happens.
    if (const auto nav = container.read(appNavigatorProvider))
        nav->push(kWeekSchedulePath, {}, PageTransition::slideUp);
}
