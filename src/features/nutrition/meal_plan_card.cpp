/*
 * Shows one weekday of the client's meal plan, or today's own diary by slot when the plan has
 * nothing for today, and lets planned meals be ticked off into the diary. Data comes from two
 * container reads, the weekly plan and today's diary: loadPlan() awaits both, applyPlanAndLog()
 * turns them into members, and render() draws the card from those members alone. followRead()
 * starts a new load when either read settles on a new value, with m_loading, m_reading and
 * m_readAgain keeping loads from overlapping. toggleMealCheck() changes the ticks first and writes
 * afterwards, and m_busy protects a meal from both a second write and a reload until its write has
 * answered.
 */
#include "features/nutrition/meal_plan_card.h"
#include "features/nutrition/meal_plan_card_parts.h"

#include "core/net/user_error_text.h"
#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/live/websocket_service.h"
#include "features/nutrition/meal_slot_card.h"
#include "features/nutrition/meal_slots.h"
#include "features/workouts/client_workout_ops.h"
#include "features/workouts/workout_ops_provider.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/progress_ring.h"
#include "kit/secondary_button.h"
#include "kit/styled_text.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

// Handed to each slot card by renderSlots(), so replacing this provider replaces the timers of all
// of them.
const Provider<TimerSource> mealPlanTimersProvider{
    QStringLiteral("mealPlanTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

namespace {

// A round button of the day picker.
class PlanCardRoundButton : public QAbstractButton {
public:
    PlanCardRoundButton(const QString& glyph, QWidget* parent)
        : QAbstractButton(parent)
    {
        // The glyph is kept as the button's text because paintEvent() draws text().
        setText(glyph);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? AppColors::white(0.1) : AppColors::white(0.05));
        // One pixel of inset on each side keeps the antialiased edge of the circle inside the
        // widget.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        p.setPen(AppColors::text);
        p.setFont(AppTheme::font(18, 600));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

const QSet<QString>& planCardInitiallyCollapsed()
{
    // Slot types listed here start collapsed; a plan slot of another type starts open. The set is
    // only the starting value of m_collapsed, which the cards' onCollapse then edits.
    static const QSet<QString> types = {"colazione", "spuntino_mattina", "pranzo",
                                        "spuntino_pomeriggio", "cena", "altro"};
    return types;
}

} // namespace

// ---- self slot card

SelfSlotCard::SelfSlotCard(const QString& key, const QString& label,
                           const QList<QJsonObject>& entries, QWidget* parent)
    : QAbstractButton(parent)
    , m_key(key)
    , m_title(label)
    , m_empty(entries.isEmpty())
{
    setObjectName(QStringLiteral("selfSlotCard"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(64);
    int total = 0;
    QString time;
    // The calories of all entries add up, while the time is that of the first entry with a
    // non-empty one. Entries of 300 and 250 kcal give "550 kcal" and a subtitle ending in "2
    // pasti".
    for (const QJsonObject& e : entries) {
        total += mealslots::wholePart(e.value(QLatin1String("calories")));
        if (time.isEmpty() && e.contains(QLatin1String("time")) && !e.value(QLatin1String("time")).isNull()) {
            const QJsonValue t = e.value(QLatin1String("time"));
            time = t.isString() ? t.toString() : t.toVariant().toString();
        }
    }
    // No entry carried a time, or there are no entries, so the slot's usual time stands in.
    if (time.isEmpty())
        time = mealslots::defaultSlotTime(key);
    if (entries.isEmpty()) {
        m_subtitle = time + QStringLiteral(" · Nessun pasto");
    } else if (entries.size() == 1) {
        QString name = mealslots::textOf(entries.first().value(QLatin1String("meal_name")));
        // A missing or null name gets the generic word.
        if (!entries.first().contains(QLatin1String("meal_name")) || entries.first().value(QLatin1String("meal_name")).isNull())
            name = QStringLiteral("Pasto");
        m_subtitle = time + QStringLiteral(" · ") + name;
    } else {
        m_subtitle = time + QStringLiteral(" · ") + QString::number(entries.size()) + QStringLiteral(" pasti");
    }
    m_total = QString::number(total) + QStringLiteral(" kcal");
    // paintEvent() draws m_title itself; the button's text carries the same title for those who
    // ask the button, such as accessibility tools.
    setText(m_title);
}

void SelfSlotCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::white(0.06), 0.5));
    p.setBrush(isDown() ? AppColors::white(0.05) : AppColors::white(0.03));
    // The inset is half the 0.5 pen width, so the outline lies wholly inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 16, 16);
    const QRectF iconBox(12, (height() - 38) / 2.0, 38, 38);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(m_empty ? AppColors::grey500 : AppColors::primary, 0.12));
    p.drawRoundedRect(iconBox, 11, 11);
    // A plate struck through when empty, knife and fork otherwise.
    const QColor iconColour = m_empty ? AppColors::grey500 : AppColors::primary;
    IconsaxIcon::paint(p, iconBox.center() - QPointF(10, 10), m_empty ? QStringLiteral("meal") : QStringLiteral("utensils"),
                       20, iconColour);
    if (m_empty) {
        p.setPen(QPen(iconColour, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(iconBox.center() + QPointF(-10, 10), iconBox.center() + QPointF(10, -10));
    }
    // Text starts right of the icon box, which ends at 50, and leaves 110 on the right for the
    // total and the plus sign. At width 360 the title gets 64 to 250, the total 250 to 320 and the
    // plus sign 324 to 348.
    const int x = 64;
    const int right = 110;
    p.setPen(AppColors::text);
    p.setFont(AppTheme::font(15, 700));
    p.drawText(QRect(x, 12, width() - x - right, 22), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    p.setPen(AppColors::grey500);
    p.setFont(AppTheme::font(12, 500));
    // Only the subtitle is elided; it can hold a meal name of any length.
    const QString sub = QFontMetrics(p.font()).elidedText(m_subtitle, Qt::ElideRight, width() - x - right);
    p.drawText(QRect(x, 34, width() - x - right, 18), Qt::AlignLeft | Qt::AlignVCenter, sub);
    p.setPen(m_empty ? AppColors::grey500 : AppColors::primary);
    p.setFont(AppTheme::font(14, 700));
    p.drawText(QRect(width() - right, 0, right - 40, height()), Qt::AlignRight | Qt::AlignVCenter, m_total);
    p.setPen(AppColors::white(0.4));
    p.setFont(AppTheme::font(20, 500));
    p.drawText(QRect(width() - 36, 0, 24, height()), Qt::AlignCenter, QStringLiteral("+"));
}

// ---- plan card

CalendarMealPlanCard::CalendarMealPlanCard(ProviderContainer& container, DietHost host,
                                           QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_host(std::move(host))
    , m_collapsed(planCardInitiallyCollapsed())
    , m_view(QStringLiteral("loading"))
    , m_prev(new PlanCardRoundButton(QStringLiteral("‹"), this))
    , m_next(new PlanCardRoundButton(QStringLiteral("›"), this))
    , m_dayButton(new QPushButton(this))
    , m_dayTitle(StyledText::label(QString(), 16, 800, AppColors::text, m_dayButton,
                                   StyledText::Option::passive))
    , m_dayDate(StyledText::label(QString(), 13, 500, AppColors::grey500, m_dayButton,
                                  StyledText::Option::passive))
    , m_spinner(new ProgressRing(28, 3, AppColors::primary, this))
    , m_slotsBox(new QWidget(this))
    , m_slotsColumn(new QVBoxLayout(m_slotsBox))
    , m_selfBox(new QWidget(this))
    , m_selfColumn(new QVBoxLayout(m_selfBox))
    , m_emptyBox(new QWidget(this))
    , m_emptyText(nullptr)
{
    setObjectName(QStringLiteral("calendarMealPlanCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* picker = new QHBoxLayout;
    picker->setSpacing(10);
    m_prev->setObjectName(QStringLiteral("planPreviousDay"));
    m_next->setObjectName(QStringLiteral("planNextDay"));
    m_dayButton->setObjectName(QStringLiteral("planDayButton"));
    m_dayButton->setCursor(Qt::PointingHandCursor);
    m_dayButton->setMinimumHeight(44);
    m_dayButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 14px; }"
                                              " QPushButton:pressed { background: %2; }")
                                   .arg(AppColors::white(0.04).name(QColor::HexArgb),
                                        AppColors::white(0.08).name(QColor::HexArgb)));
    auto* centre = new QHBoxLayout(m_dayButton);
    centre->setContentsMargins(14, 0, 14, 0);
    centre->setSpacing(8);
    centre->addStretch(1);
    m_dayTitle->setObjectName(QStringLiteral("planDayTitle"));
    m_dayDate->setObjectName(QStringLiteral("planDayDate"));
    centre->addWidget(m_dayTitle);
    centre->addWidget(m_dayDate);
    centre->addWidget(StyledText::label(QStringLiteral("▾"), 12, 600, AppColors::grey500,
                                        m_dayButton, StyledText::Option::passive));
    centre->addStretch(1);
    picker->addWidget(m_prev);
    picker->addWidget(m_dayButton, 1);
    picker->addWidget(m_next);
    column->addLayout(picker);
    // The buttons do not change the day themselves: they report the wanted weekday, and the card
    // moves when its owner passes it back through setInputs(). Adding 6 modulo 7 steps back
    // without going negative: 0 (Monday) becomes 6 (Sunday), 3 becomes 2.
    connect(m_prev, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.onDayChanged)
            m_inputs.onDayChanged((m_inputs.weekday + 6) % 7);
    });
    connect(m_next, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.onDayChanged)
            m_inputs.onDayChanged((m_inputs.weekday + 1) % 7);
    });
    connect(m_dayButton, &QPushButton::clicked, this, [this] { showDayPicker(); });

    m_spinner->setObjectName(QStringLiteral("planSpinner"));
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_slotsColumn->setContentsMargins(0, 0, 0, 0);
    m_slotsColumn->setSpacing(8);
    m_slotsBox->setObjectName(QStringLiteral("planSlots"));
    column->addWidget(m_slotsBox);
    m_selfColumn->setContentsMargins(0, 0, 0, 0);
    m_selfColumn->setSpacing(8);
    m_selfBox->setObjectName(QStringLiteral("planSelfTracking"));
    column->addWidget(m_selfBox);
    auto* emptyColumn = new QVBoxLayout(m_emptyBox);
    emptyColumn->setContentsMargins(0, 24, 0, 24);
    emptyColumn->setSpacing(10);
    emptyColumn->addWidget(new IconsaxIcon(QStringLiteral("meal"), 40, AppColors::white(0.15), m_emptyBox), 0,
                           Qt::AlignHCenter);
    m_emptyText = StyledText::label(QString(), 14, 500, AppColors::white(0.3), m_emptyBox,
                                    StyledText::Option::passive);
    m_emptyText->setObjectName(QStringLiteral("planEmptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyText);
    m_retry = new SecondaryButton(
        QStringLiteral("Riprova"), [this] { retryRead(); }, m_emptyBox);
    m_retry->setObjectName(QStringLiteral("planRetry"));
    m_retry->setMinimumWidth(160);
    // render() shows this button only while m_loadError is set.
    m_retry->hide();
    emptyColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addWidget(m_emptyBox);

    // The meals a day, for the self-tracking slotList.
    if (m_host.clientData)
        m_container.watch<ClientProfile>(*m_host.clientData, this, [this](const AsyncValue<ClientProfile>& v) {
            const std::optional<QString> frequency =
                v.value ? v.value->mealFrequency : std::optional<QString>();
            // A profile change that leaves the meal frequency alone must not redraw, since a
            // redraw rebuilds the self-tracking cards.
            if (frequency == m_mealFrequency)
                return;
            m_mealFrequency = frequency;
            render();
        });

    // Start: both reads cached merge at once, otherwise a load.
    const QString key = todayKey();
    if (m_host.weeklyMealPlan && m_host.dietLogForDate) {
        const AsyncProvider<QJsonObject> day = (*m_host.dietLogForDate)(key);
        // exists() is asked first because state() starts a read, and this check is only meant to
        // look at what is already there.
        const bool planCached = m_container.exists(m_host.weeklyMealPlan->name) &&
                                m_container.state(*m_host.weeklyMealPlan)->value().hasValue();
        const bool dayCached = m_container.exists(day.name) && m_container.state(day)->value().hasValue();
        if (planCached && dayCached) {
            const QJsonObject plan = *m_container.state(*m_host.weeklyMealPlan)->value().value;
            const QJsonObject log = *m_container.state(day)->value().value;
            m_shownDay = log;
            // A "plan" that is not an object, such as null, means the client has no plan; it is
            // not an error.
            const QJsonValue p = plan.value(QLatin1String("plan"));
            applyPlanAndLog(p.isObject() ? std::optional<QJsonObject>(p.toObject()) : std::nullopt,
                            log.value(QLatin1String("meals")).toArray());
            // The same bookkeeping as at the end of loadPlan(). planLoaded() is not emitted, as
            // nobody can be connected to the card while it is being constructed.
            m_loading = false;
            m_everLoaded = true;
            ++m_loads;
        } else {
            loadPlan();
        }
        // Each new value of today's diary or of the plan (a change, a read again after a
        // failure) reloads the card.
        followRead(day);
        // Both watches are set after the cached values were applied or the first load was started,
        // so their first call brings nothing the card still needs.
        followRead(*m_host.weeklyMealPlan);
    } else {
        // Without both reads there is nothing to wait for: the card shows empty self-tracking
        // slots for today and the empty text for other days.
        m_loading = false;
    }
    render();
}

void CalendarMealPlanCard::followRead(const AsyncProvider<QJsonObject>& read)
{
    // The flag sits behind a shared_ptr so that the non-mutable lambda can change it and copies of
    // the callback share one flag.
    auto first = std::make_shared<bool>(true);
    m_container.watch<QJsonObject>(read, this, [this, first](const AsyncValue<QJsonObject>& v) {
        if (*first) {
            *first = false;
            return;
        }
        // Intermediate states are passed over; only a settled value or failure goes on.
        if (v.isLoading() || v.isRefreshing)
            return;
        // The first load is still reading: it shows this value, or reloads after it.
        if (m_loading)
            return;
        if (m_reading) {
            // Several changes during one load collapse into a single further load, which
            // loadPlan() starts when it ends.
            m_readAgain = true;
            return;
        }
        loadPlan();
    });
}

void CalendarMealPlanCard::retryRead()
{
    if (!m_host.weeklyMealPlan || !m_host.dietLogForDate)
        return;
    // Each failed read loads again in place; its new value reloads the card (followRead).
    bool any = false;
    for (const AsyncProvider<QJsonObject>& read :
         {*m_host.weeklyMealPlan, (*m_host.dietLogForDate)(todayKey())}) {
        // A read that does not exist yet counts as failed. If only the diary failed, the plan is
        // left alone and not fetched again.
        const AsyncState<QJsonObject>* state = m_container.existingState(read);
        if (!state || state->failed()) {
            m_container.invalidate(read);
            any = true;
        }
    }
    // Neither read is in a failed state now, so no new value would arrive to trigger a reload; the
    // card reads the present values directly.
    if (!any)
        loadPlan();
}

QDate CalendarMealPlanCard::today() const
{
    // The day changes at local midnight, not at UTC midnight: 23:30 UTC is already the next day at
    // UTC+1. The time comes from the clock provider, so every "today" in the card follows that
    // clock.
    return m_container.read(clockProvider)->nowUtc().toLocalTime().date();
}

QString CalendarMealPlanCard::todayKey() const
{
    return today().toString(QStringLiteral("yyyy-MM-dd"));
}

int CalendarMealPlanCard::todayIndex() const
{
    // Qt counts Monday as 1 and Sunday as 7; the card's weekdays and the plan's keys run from 0 to
    // 6.
    return today().dayOfWeek() - 1;
}

void CalendarMealPlanCard::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    render();
}

QString CalendarMealPlanCard::emptyText() const
{
    return m_emptyText->text();
}

QString CalendarMealPlanCard::dayTitle() const
{
    return m_dayTitle->text();
}

QString CalendarMealPlanCard::dayDate() const
{
    return m_dayDate->text();
}

QList<MealSlotCard*> CalendarMealPlanCard::slotCards() const
{
    // The order comes from m_slotTypes, the plan's order of slots, and a type without a card is
    // left out.
    QList<MealSlotCard*> out;
    for (const QString& type : m_slotTypes)
        if (MealSlotCard* c = m_slotCards.value(type))
            out.append(c);
    return out;
}

QList<SelfSlotCard*> CalendarMealPlanCard::selfCards() const
{
    QList<SelfSlotCard*> out;
    // The layout is the only record of these cards, so they are read back from it in display
    // order.
    for (int i = 0; i < m_selfColumn->count(); ++i)
        if (auto* c = qobject_cast<SelfSlotCard*>(m_selfColumn->itemAt(i)->widget()))
            out.append(c);
    return out;
}

QCoro::Task<> CalendarMealPlanCard::loadPlan()
{
    if (!m_host.weeklyMealPlan || !m_host.dietLogForDate)
        co_return;
    // The card can be destroyed during either await. What the coroutine needs in between (the
    // container reference and both reads) is therefore held in locals, and members are touched
    // only after self has been checked.
    QPointer<CalendarMealPlanCard> self = this;
    m_reading = true;
    ProviderContainer& c = m_container;
    const AsyncProvider<QJsonObject> planRead = *m_host.weeklyMealPlan;
    const AsyncProvider<QJsonObject> dayRead = (*m_host.dietLogForDate)(todayKey());
    // Both start now; then each is awaited.
    c.state(planRead);
    c.state(dayRead);
    std::optional<QJsonObject> plan;
    QJsonArray entries;
    bool ok = true;
    try {
        // Both reads must succeed. If either throws, plan and entries are not applied, so a new
        // plan is never paired with an old diary.
        const QJsonObject planBody = co_await c.future(planRead);
        const QJsonObject dayBody = co_await c.future(dayRead);
        const QJsonValue p = planBody.value(QLatin1String("plan"));
        if (p.isObject())
            plan = p.toObject();
        entries = dayBody.value(QLatin1String("meals")).toArray();
        // Remembers which diary this load used, for the comparison at the end.
        if (self)
            self->m_shownDay = dayBody;
    } catch (...) {
        ok = false;
        qDebug().noquote() << "[Diet] meal plan load failed:" << exceptionText(std::current_exception());
        // What was shown stays; with nothing shown yet the card says the read failed, never
        // that the day has no meals.
        if (self && !self->m_everLoaded)
            self->m_loadError = QStringLiteral("Impossibile caricare i pasti.\n") +
                                kindMessage(std::current_exception(), "[Diet]");
    }
    if (!self)
        co_return;
    // From here on there is no further await, so one check of self is enough for the lines below.
    m_reading = false;
    if (ok) {
        applyPlanAndLog(plan, entries);
        m_everLoaded = true;
        m_loadError.reset();
    }
    m_loading = false;
    ++m_loads;
    render();
    // Emitted after render(), so a listener sees the card already in its new state.
    Q_EMIT planLoaded();
    // A newer diary that came while this load ran (and was skipped for it) is shown now.
    const AsyncValue<QJsonObject>& now = c.state(dayRead)->value();
    // The exchange clears the flag before the next load, which can then collect new requests of
    // its own. The diary is compared only after a successful load: with a plan read that keeps
    // failing, the diary would go on differing from m_shownDay and the card could reload without
    // end.
    if (std::exchange(m_readAgain, false) ||
        (ok && now.value && !now.isLoading() && !now.isRefreshing && now.value != m_shownDay))
        loadPlan();
}

void CalendarMealPlanCard::applyPlanAndLog(std::optional<QJsonObject> plan, const QJsonArray& entries)
{
    if (plan) {
        // Ticks concern today only, whatever day is on show, because the entries are today's
        // diary.
        const QJsonArray todays = plan->value(QString::number(todayIndex())).toArray();
        const mealslots::DiaryTicks ticks = mealslots::ticksFromDiary(todays, entries);
        // A meal whose write is still under way keeps what its write decides.
        for (const QString& key : ticks.keys)
            if (!m_busy.contains(key))
                m_ticked.insert(key);
        // The ids are kept because toggleMealCheck() needs one to take a meal out of the diary
        // again.
        for (auto it = ticks.logIds.cbegin(); it != ticks.logIds.cend(); ++it)
            if (!m_busy.contains(it.key()))
                m_logIds.insert(it.key(), it.value());
    }
    // The plan is moved only now, after the ticks were read from it. An empty optional clears the
    // former plan.
    m_plan = std::move(plan);
    m_todayLog.clear();
    for (const QJsonValue& v : entries)
        if (v.isObject())
            m_todayLog.append(v.toObject());
}

void CalendarMealPlanCard::render()
{
    // The views are tried in a fixed order and the first that fits wins: loading, error, plan
    // slots, self-tracking, empty. Each branch sets the visibility of all three boxes, so nothing
    // of the former view remains.
    const int selected = std::clamp(m_inputs.weekday, 0, 6);
    // The date stays within the current week: with today a Wednesday (2), Friday (4) gives two
    // days ahead and Monday (0) two days back.
    const QDate date = today().addDays(selected - todayIndex());
    const bool isToday = selected == todayIndex();
    m_dayTitle->setText(isToday ? QStringLiteral("Oggi") : mealslots::weekdayShort(selected));
    m_dayDate->setText(mealslots::formatItalianShortDate(date));

    m_spinner->setVisible(m_loading);
    if (m_loading) {
        m_view = QStringLiteral("loading");
        m_slotsBox->hide();
        m_selfBox->hide();
        m_emptyBox->hide();
        return;
    }
    m_retry->setVisible(m_loadError.has_value());
    if (m_loadError) {
        m_view = QStringLiteral("error");
        m_emptyText->setText(*m_loadError);
        m_slotsBox->hide();
        m_selfBox->hide();
        m_emptyBox->show();
        return;
    }
    QJsonArray day;
    if (m_plan)
        day = m_plan->value(QString::number(selected)).toArray();
    // A day holding only nulls or other non-objects counts as a day without a plan.
    bool hasMaps = false;
    for (const QJsonValue& v : day)
        hasMaps = hasMaps || v.isObject();
    if (hasMaps) {
        m_view = QStringLiteral("slots");
        renderSlots(day);
        m_slotsBox->show();
        m_selfBox->hide();
        m_emptyBox->hide();
        return;
    }
    m_slotsBox->hide();
    // Self-tracking is offered for today alone, since m_todayLog holds no other day's meals.
    if (isToday) {
        m_view = QStringLiteral("self");
        renderSelfTracking();
        m_selfBox->show();
        m_emptyBox->hide();
        return;
    }
    m_view = QStringLiteral("empty");
    // Tells a gap in an existing plan from having no plan at all: one non-empty day anywhere in
    // the week is enough for the first text.
    bool anyDay = false;
    if (m_plan)
        for (auto it = m_plan->constBegin(); it != m_plan->constEnd(); ++it)
            anyDay = anyDay || (it.value().isArray() && !it.value().toArray().isEmpty());
    m_emptyText->setText(anyDay ? QStringLiteral("Nessun piano per questo giorno")
                                : QStringLiteral("Nessun piano alimentare"));
    m_selfBox->hide();
    m_emptyBox->show();
}

void CalendarMealPlanCard::renderSlots(const QJsonArray& day)
{
    const QList<mealslots::PlanSlot> slotList = mealslots::groupPlanDay(day);
    QStringList types;
    for (const mealslots::PlanSlot& s : slotList)
        types << s.type;
    // The same day and slots update their cards in place (a card keeps its pager and details).
    if (m_slotsDay != m_inputs.weekday || types != m_slotTypes) {
        // deleteLater() keeps a card alive until control is back in the event loop, in case one of
        // its own callbacks led here. Hiding and unparenting take it off the screen and out of the
        // box at once.
        for (MealSlotCard* c : std::as_const(m_slotCards)) {
            c->hide();
            c->setParent(nullptr);
            c->deleteLater();
        }
        m_slotCards.clear();
        m_slotsDay = m_inputs.weekday;
        m_slotTypes = types;
    }
    // The callbacks live in the slot cards, so each checks this pointer before it uses the plan
    // card.
    QPointer<CalendarMealPlanCard> self = this;
    for (int i = 0; i < slotList.size(); ++i) {
        const mealslots::PlanSlot& s = slotList.at(i);
        const QString type = s.type;
        MealSlotCard::Inputs in;
        in.timers = m_container.read(mealPlanTimersProvider);
        in.mealType = type;
        in.alternatives = s.alternatives;
        // Until the client picks another, the first alternative is chosen.
        in.chosen = m_chosen.value(type, 0);
        in.onAlternative = [self, type](int index) {
            if (!self)
                return;
            self->m_chosen.insert(type, index);
            self->render();
        };
        // The cards learn of ticks and running writes only through these inputs, which is why each
        // change to m_ticked or m_busy is followed by render().
        in.ticked = m_ticked;
        in.busy = m_busy;
        in.onTick = [self](const QString& key, const QJsonObject& meal) {
            if (self)
                self->toggleMealCheck(key, meal);
        };
        in.collapsed = m_collapsed.contains(type);
        in.onCollapse = [self, type] {
            if (!self)
                return;
            // remove() tells whether the type was in the set, so one call both tests and opens;
            // otherwise the type is added and the slot closes.
            if (!self->m_collapsed.remove(type))
                self->m_collapsed.insert(type);
            self->render();
        };
        in.planMode = m_inputs.planMode;
        in.selfManaged = m_inputs.selfManaged;
        // Left unset unless the client manages his own plan.
        if (m_inputs.selfManaged)
            in.onOptions = [self](const QJsonObject& meal) {
                if (self)
                    self->showMealOptions(meal);
            };
        MealSlotCard* card = m_slotCards.value(type);
        if (card) {
            card->setInputs(std::move(in));
        } else {
            card = new MealSlotCard(std::move(in), m_slotsBox);
            m_slotCards.insert(type, card);
            // After a change of day or slots the column holds no cards and they are created in
            // order, so index i is also the place in the layout.
            m_slotsColumn->insertWidget(i, card);
        }
    }
}

void CalendarMealPlanCard::clearSelfCards()
{
    // takeAt() hands over the layout item but does not delete its widget, so both are disposed of
    // here. The widget goes through deleteLater(), as it may be the card whose click is still
    // being handled.
    while (QLayoutItem* item = m_selfColumn->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

void CalendarMealPlanCard::renderSelfTracking()
{
    clearSelfCards();
    const QList<mealslots::MealSlot> slotList =
        mealslots::slotsForFrequency(mealslots::mealsPerDay(m_mealFrequency));
    QHash<QString, QList<QJsonObject>> bySlot;
    QStringList extraOrder;
    QHash<QString, QList<QJsonObject>> extras;
    // Entries are sorted by exact meal type into the known slots or into extra groups. If the
    // slots include "pranzo" but not "Snack", the entries pranzo, Snack, pranzo give one pranzo
    // card with two meals and, after the slots, a Snack card with one.
    for (const QJsonObject& e : std::as_const(m_todayLog)) {
        QString type = QStringLiteral("Snack");
        const QJsonValue t = e.value(QLatin1String("meal_type"));
        if (!t.isUndefined() && !t.isNull())
            type = t.isString() ? t.toString() : t.toVariant().toString();
        const bool inSlots = std::any_of(slotList.cbegin(), slotList.cend(),
                                         [&](const mealslots::MealSlot& s) { return s.key == type; });
        if (inSlots) {
            bySlot[type].append(e);
        } else {
            // QHash has no stable order, so a separate list records the extra types as they first
            // appear.
            if (!extras.contains(type))
                extraOrder << type;
            extras[type].append(e);
        }
    }
    QPointer<CalendarMealPlanCard> self = this;
    const auto add = [&](const QString& key, const QString& label, const QList<QJsonObject>& entries) {
        auto* card = new SelfSlotCard(key, label, entries, m_selfBox);
        connect(card, &QAbstractButton::clicked, this, [self, key] {
            if (self)
                self->openAddMealsMenu(key);
        });
        m_selfColumn->addWidget(card);
    };
    // Each slot gets a card even without entries: value() then returns an empty list, and the card
    // shows "Nessun pasto".
    for (const mealslots::MealSlot& s : slotList)
        add(s.key, s.label, bySlot.value(s.key));
    for (const QString& type : std::as_const(extraOrder))
        add(type, mealslots::extraGroupLabel(type), extras.value(type));
}

QCoro::Task<> CalendarMealPlanCard::toggleMealCheck(QString key, QJsonObject meal)
{
    // A write under way decides first: no second write of the same meal meanwhile.
    if (m_busy.contains(key) || !m_host.logMeal || !m_host.removeMeal)
        co_return;
    // key and meal are taken by value, and the host is copied below, because the coroutine still
    // uses them after suspending, when the caller's objects and the card itself may be gone.
    QPointer<CalendarMealPlanCard> self = this;
    ProviderContainer& c = m_container;
    const DietHost host = m_host;
    DietMealEntry entry;
    entry.calories = mealslots::wholePart(meal.value(QLatin1String("calories")));
    entry.protein = mealslots::wholePart(meal.value(QLatin1String("protein")));
    entry.carbs = mealslots::wholePart(meal.value(QLatin1String("carbs")));
    entry.fat = mealslots::wholePart(meal.value(QLatin1String("fat")));
    entry.mealType = mealplancard::mealType(meal, QStringLiteral("Snack"));
    entry.name = mealslots::textOf(meal.value(QLatin1String("meal_name")));

    if (m_ticked.contains(key)) {
        const std::optional<qint64> logId =
            m_logIds.contains(key) ? std::optional<qint64>(m_logIds.value(key)) : std::nullopt;
        // The tick goes at once and returns only if the removal fails. The id was copied
        // beforehand, since that failure has to restore it.
        m_ticked.remove(key);
        m_logIds.remove(key);
        // Without a diary id there is nothing to hand to removeMeal(), so the tick is cleared on
        // the card alone.
        if (!logId) {
            render();
            co_return;
        }
        // While the key is in m_busy, further taps on this meal are ignored and applyPlanAndLog()
        // leaves its tick and id alone, so a reload that still sees the old diary cannot bring the
        // tick back.
        m_busy.insert(key);
        render();
        const bool removed = co_await host.removeMeal(c, entry, *logId);
        if (!self)
            co_return;
        m_busy.remove(key);
        // The diary still holds the meal; with tick and id back in place the client can try again.
        if (!removed) {
            m_ticked.insert(key);
            m_logIds.insert(key, *logId);
        }
        render();
        co_return;
    }
    // Shown as ticked before the write has answered. An id in the answer confirms the tick and is
    // stored for a later removal; no id means the meal was not logged, and the tick is taken back.
    m_ticked.insert(key);
    m_busy.insert(key);
    render();
    const std::optional<qint64> logId = co_await host.logMeal(c, entry);
    if (!self)
        co_return;
    m_busy.remove(key);
    if (logId)
        m_logIds.insert(key, *logId);
    else
        m_ticked.remove(key);
    render();
}
