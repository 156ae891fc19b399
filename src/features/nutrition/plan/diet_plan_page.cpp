/*
 * Puts a full-size diet plan page over the window, with the daily macro targets above a week of
 * planned meals, or a short notice when no targets are set. DietPlanPage::open() reads the
 * client's profile once and the constructor picks the view from that copy. WeeklyMealList watches
 * the plan provider: onPlan() stores the JSON and render() rebuilds the shown day from it.
 * Deleting, copying and resetting go through ClientWorkoutOps and then invalidate the provider, so
 * new data comes back through the watch rather than by editing the widgets. These coroutines hold
 * a QPointer to their widget and test it after an await before touching members.
 */
#include "features/nutrition/plan/diet_plan_page.h"

#include "core/net/user_error_text.h"
#include "core/platform/app_navigator.h"
#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/plan_palette.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/nutrition/diet_wizard_parts.h"
#include "features/nutrition/plan/plan_add_sheet.h"
#include "features/nutrition/plan/plan_copy_day.h"
#include "features/workouts/client_workout_ops.h"
#include "features/workouts/workout_ops_provider.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The order in which a day's groups appear. planGroupMeals() puts types missing from this list
// after it, so a new known type needs an entry here as well as a branch in planMealTypeOf().
const char* const kPlanTypeOrder[] = {"colazione", "spuntino_mattina", "pranzo",
                                      "spuntino_pomeriggio", "cena"};

// HexArgb writes the alpha first, as in "#ffff0000" for opaque red, which is the eight-digit form
// Qt style sheets read. The plain colour name would drop the alpha that the tinted fills and
// borders below depend on.
QString planHex(const QColor& c) { return c.name(QColor::HexArgb); }

// A figure as the plan gives it: whole numbers without a fraction, others as they stand.
QString planNumberText(const QJsonValue& v)
{
    // A missing or non-numeric figure reads as 0, so the macro line of a meal without protein
    // still shows "P0g".
    if (!v.isDouble())
        return QStringLiteral("0");
    // Twelve significant digits with the 'g' format drop trailing zeros and hide binary rounding:
    // 250.0 gives "250", 12.5 gives "12.5", and 0.1 + 0.2 gives "0.3".
    return QString::number(v.toDouble(), 'g', 12);
}

// A day button that paints itself completely. Its checked state is the selection, set by
// WeeklyMealList::render(), while the today mark is fixed at construction and drawn as a dot, so
// one chip can carry both.
class PlanDayChip : public QPushButton {
public:
    PlanDayChip(const QString& text, bool today, QWidget* parent)
        : QPushButton(text, parent)
        , m_today(today)
    {
        // Clicking a checkable button flips its state before clicked is emitted. render() then
        // sets the state again from the selected day, so clicking the day already selected leaves
        // it checked.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(44);
        setMinimumWidth(36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The one-pixel outline is centred on the path, so the half-pixel inset keeps it sharp and
        // inside the widget: a 36 pixel wide chip is outlined from 0.5 to 35.5.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::primary);
        } else {
            p.setPen(QPen(AppColors::white(0.08), 1));
            p.setBrush(Qt::NoBrush);
        }
        p.drawRoundedRect(r, 12, 12);
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(isChecked() ? QFont::ExtraBold : QFont::DemiBold);
        p.setFont(f);
        p.setPen(isChecked() ? AppColors::onPrimary : AppColors::textSecondary);
        // Taking 8 pixels off the bottom moves the centred text up by 4, which leaves room for
        // today's dot.
        const QRect textRect = m_today ? rect().adjusted(0, 0, 0, -8) : rect();
        p.drawText(textRect, Qt::AlignCenter, text());
        if (m_today) {
            p.setPen(Qt::NoPen);
            p.setBrush(isChecked() ? AppColors::onPrimary : AppColors::primary);
            // The dot is 4 pixels wide and starts 8 below the middle: at the fixed height of 44 it
            // spans 30 to 34. Its colour swaps with the checked state so that it stays visible on
            // the filled chip.
            p.drawEllipse(QRectF(width() / 2.0 - 2, height() / 2.0 + 8, 4, 4));
        }
    }

private:
    bool m_today;
};

// Builds one target card: a tinted tile beside the value, its unit and a label. The icon argument
// is drawn as text, here a single letter, not looked up as an icon. The name becomes both the
// object name and the style sheet selector, so it must be a valid identifier, and it keeps the
// background rule off the card's children.
QWidget* planMacroCard(const QString& icon, const QColor& accent, const QString& value,
                       const QString& unit, const QString& label, const char* name, QWidget* parent)
{
    auto* card = new QWidget(parent);
    card->setObjectName(QString::fromLatin1(name));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 14px; }")
                            .arg(card->objectName(), planHex(AppColors::surface)));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto* tile = new QWidget(card);
    tile->setObjectName(QStringLiteral("macroTile"));
    tile->setFixedSize(40, 40);
    tile->setAttribute(Qt::WA_StyledBackground);
    // A copy is tinted because the letter and the value still need the accent at full strength.
    QColor tint = accent;
    tint.setAlphaF(0.14);
    tile->setStyleSheet(QStringLiteral("#macroTile { background: %1; border-radius: 10px; }").arg(planHex(tint)));
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(
        StyledText::label(icon, 16, 800, accent, tile, StyledText::Option::fontInSheet), 0,
        Qt::AlignCenter);
    row->addWidget(tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* figures = new QHBoxLayout;
    figures->setSpacing(4);
    auto* v = StyledText::label(value, 20, 800, accent, card, StyledText::Option::fontInSheet);
    v->setObjectName(QStringLiteral("macroValue"));
    // Value and unit have different sizes, 20 and 12; aligning both on the baseline makes them
    // read as one line of text.
    figures->addWidget(v, 0, Qt::AlignBaseline);
    figures->addWidget(StyledText::label(unit, 12, 500, AppColors::textSecondary, card,
                                         StyledText::Option::fontInSheet),
                       0, Qt::AlignBaseline);
    figures->addStretch();
    texts->addLayout(figures);
    texts->addWidget(StyledText::label(label, 12, 500, AppColors::textSecondary, card,
                                       StyledText::Option::fontInSheet));
    row->addLayout(texts, 1);
    return card;
}

// Only builds and styles the button; the caller connects the click. The name is the object name,
// while the style rule matches by class, so it needs no selector built from it.
QPushButton* planFilledButton(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(QStringLiteral("+  ") + text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-size: 13px;"
                                    " font-weight: 700; border: none; border-radius: 10px; padding: 8px 14px; }")
                         .arg(planHex(AppColors::primary)));
    return b;
}

} // namespace

// Gives the colour, short label and emoji for a meal type, in the order the struct is filled. A
// key outside the five known ones becomes its own label, so the "altro" group of planGroupMeals()
// is headed "altro".
PlanMealType planMealTypeOf(const QString& key)
{
    if (key == QLatin1String("colazione"))
        return {PlanPalette::breakfast, QStringLiteral("Colazione"), QStringLiteral("🌅")};
    if (key == QLatin1String("spuntino_mattina"))
        return {PlanPalette::morningSnack, QStringLiteral("Spuntino AM"), QStringLiteral("🍎")};
    if (key == QLatin1String("pranzo"))
        return {PlanPalette::lunch, QStringLiteral("Pranzo"), QStringLiteral("🍽\uFE0F")};
    if (key == QLatin1String("spuntino_pomeriggio"))
        return {PlanPalette::afternoonSnack, QStringLiteral("Merenda"), QStringLiteral("🍌")};
    if (key == QLatin1String("cena"))
        return {PlanPalette::dinner, QStringLiteral("Cena"), QStringLiteral("🌙")};
    return {PlanPalette::otherMeal, key, QStringLiteral("🍴")};
}

// Day indexes run from 0 for Monday to 6 for Sunday, as in m_today and the plan's keys.
// QStringList::value() returns an empty string for an index outside the list, where operator[]
// would assert or read past the end.
QString planDayName(int day)
{
    static const QStringList names{"Lunedì", "Martedì", "Mercoledì", "Giovedì",
                                   "Venerdì", "Sabato", "Domenica"};
    return names.value(day);
}

// Uses the same Monday-first index as planDayName(); the two lists must keep the same order or a
// chip and the day title would disagree.
QString planDayShort(int day)
{
    static const QStringList names{"LUN", "MAR", "MER", "GIO", "VEN", "SAB", "DOM"};
    return names.value(day);
}

// Collects the meals by type, then emits the known types in kPlanTypeOrder and the rest by first
// appearance. Within a group the plan's order is kept. Given cena A, brunch B, pranzo C, cena D,
// the result is pranzo with C, cena with A and D, then brunch with B. Types without meals produce
// no group.
QList<QPair<QString, QList<QJsonObject>>> planGroupMeals(const QJsonArray& meals)
{
    QStringList firstSeen;
    QHash<QString, QList<QJsonObject>> groups;
    for (const QJsonValue& v : meals) {
        // Elements that are not objects are dropped here; render() applies the same test when
        // counting, so the count in the header matches the rows drawn.
        if (!v.isObject())
            continue;
        const QJsonObject meal = v.toObject();
        const QJsonValue t = meal.value(QStringLiteral("meal_type"));
        const QString key = t.isString() ? t.toString() : QStringLiteral("altro");
        // This test has to come before the append below, since operator[] creates the entry and
        // the key would then never be recorded as new.
        if (!groups.contains(key))
            firstSeen.append(key);
        groups[key].append(meal);
    }
    QList<QPair<QString, QList<QJsonObject>>> out;
    for (const char* k : kPlanTypeOrder) {
        const QString key = QString::fromLatin1(k);
        if (groups.contains(key))
            out.append({key, groups.value(key)});
    }
    // firstSeen also holds the known types, which were already emitted above; without this check
    // they would appear twice.
    for (const QString& key : firstSeen) {
        bool known = false;
        for (const char* k : kPlanTypeOrder)
            known = known || key == QLatin1String(k);
        if (!known)
            out.append({key, groups.value(key)});
    }
    return out;
}

// ---- WeeklyMealList ----

WeeklyMealList::WeeklyMealList(ProviderContainer& container, DietHost host, bool canEdit, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_host(std::move(host))
    , m_canEdit(canEdit)
    , m_today(container.read(clockProvider)->nowUtc().toLocalTime().date().dayOfWeek() - 1)
    , m_selectedDay(m_today)
{
    // Qt's dayOfWeek() runs from 1 for Monday to 7 for Sunday, so subtracting one gives the index
    // used throughout: a Wednesday is 2. The selection starts from m_today, and members are
    // initialised in declaration order, so the class must declare m_today before m_selectedDay.
    setObjectName(QStringLiteral("weeklyMealList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (int d = 0; d < 7; ++d) {
        auto* chip = new PlanDayChip(planDayShort(d), d == m_today, this);
        chip->setObjectName(QStringLiteral("planDayChip%1").arg(d));
        // clicked is emitted for user clicks but not by setChecked(), so render() can update the
        // chips without calling selectDay() again. The index is captured by value because the loop
        // variable ends with its iteration.
        connect(chip, &QAbstractButton::clicked, this, [this, d] { selectDay(d); });
        chips->addWidget(chip, 1);
        m_chips.append(chip);
    }
    column->addLayout(chips);
    column->addSpacing(12);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_dayTitle = StyledText::label(QString(), 18, 800, AppColors::text, this,
                                   StyledText::Option::fontInSheet);
    m_dayTitle->setObjectName(QStringLiteral("planDayTitle"));
    m_dayCount = StyledText::label(QString(), 12, 500, AppColors::textSecondary, this,
                                   StyledText::Option::fontInSheet);
    m_dayCount->setObjectName(QStringLiteral("planDayCount"));
    titles->addWidget(m_dayTitle);
    titles->addWidget(m_dayCount);
    header->addLayout(titles, 1);
    // The header buttons exist only with edit rights, which is why render() tests m_copy before
    // using it.
    if (m_canEdit) {
        auto* copy = new QToolButton(this);
        copy->setObjectName(QStringLiteral("planCopyButton"));
        auto* copyIcon = new IconsaxIcon(QStringLiteral("document-copy"), 18, AppColors::text, copy);
        // The icon is a child widget lying over the button and would otherwise take the click
        // itself. The offset of 9 centres it: (36 - 18) / 2.
        copyIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
        copyIcon->move(9, 9);
        copy->setToolTip(QStringLiteral("Copia giorno"));
        copy->setFixedSize(36, 36);
        copy->setCursor(Qt::PointingHandCursor);
        copy->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: none;"
                                           " border-radius: 10px; font-size: 16px; }")
                                .arg(planHex(AppColors::white(0.04)), planHex(AppColors::text)));
        // The day and its meals are read at the moment of the click, so this one button serves
        // whichever day is selected. The sheet gets its own copy of the array, unaffected by a
        // later plan update.
        connect(copy, &QAbstractButton::clicked, this,
                [this] { showCopyDaySheet(m_selectedDay, mealsOf(m_selectedDay)); });
        header->addWidget(copy);
        m_copy = copy;
        m_add = planFilledButton(QStringLiteral("Aggiungi"), "planAddButton", this);
        connect(m_add, &QAbstractButton::clicked, this, [this] { showAddMealSheet(m_selectedDay); });
        header->addWidget(m_add);
    }
    column->addLayout(header);
    column->addSpacing(14);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("planMealScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it. The layout stays the same for the life of the list; render() replaces just its
    // contents.
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("planMealBody"));
    m_body->setStyleSheet(QStringLiteral("#planMealBody { background: transparent; }"));
    m_bodyColumn = new QVBoxLayout(m_body);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    m_bodyColumn->setSpacing(6);
    scroll->setWidget(m_body);
    column->addWidget(scroll, 1);

    // The watch is tied to this widget and feeds onPlan(). Without a provider no value will ever
    // arrive, so loading ends here and the first render() shows an empty day instead of a ring
    // that would never go away.
    if (m_host.weeklyMealPlan)
        m_container.watch<QJsonObject>(*m_host.weeklyMealPlan, this,
                                       [this](const AsyncValue<QJsonObject>& v) { onPlan(v); });
    else
        m_loading = false;
    render();
}

// Takes the object under "plan"; a missing value or any other type leaves an empty plan, which
// render() shows as a day without meals.
void WeeklyMealList::onPlan(const AsyncValue<QJsonObject>& value)
{
    const QJsonValue plan = value.value ? value.value->value(QStringLiteral("plan")) : QJsonValue();
    m_plan = plan.isObject() ? plan.toObject() : QJsonObject();
    // The ring is for the case with nothing to show yet. While a refresh still carries the
    // previous plan, the meals stay on screen instead of flashing to the ring.
    m_loading = value.isLoading() && !plan.isObject();
    render();
}

void WeeklyMealList::selectDay(int day)
{
    // An index outside 0 to 6 is ignored and the current selection kept, so render() has a day
    // name and a chip to match.
    if (day < 0 || day > 6)
        return;
    m_selectedDay = day;
    render();
}

// The plan is an object keyed by the day index as text, "0" for Monday to "6" for Sunday. A day
// that is absent or not an array counts as empty.
QJsonArray WeeklyMealList::mealsOf(int day) const
{
    const QJsonValue v = m_plan.value(QString::number(day));
    return v.isArray() ? v.toArray() : QJsonArray();
}

// Redraws everything from m_loading, m_plan, m_selectedDay and m_deleting, so callers change those
// first and then call this. The chips and header are kept and updated, while the body is emptied
// and rebuilt each time; pointers to its rows must not be held across a call.
void WeeklyMealList::render()
{
    for (int d = 0; d < m_chips.size(); ++d)
        m_chips[d]->setChecked(d == m_selectedDay);
    // takeAt() hands the layout item to the caller, and deleting an item does not delete its
    // widget, so the two are released separately. Stretches and spacings are items without a
    // widget.
    while (QLayoutItem* item = m_bodyColumn->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the tree at once: a button may be running its own click.
            w->hide();
            // Leaving the parent at once also keeps old rows out of the findChildren() pass at the
            // end, which would otherwise show them again before their deferred deletion.
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // Holds the keys of the groups now on screen, in drawn order. It stays empty when the loading
    // ring or the empty day is shown, as both return before the groups are built.
    m_shownGroups.clear();
    const QString dayName = planDayName(m_selectedDay);
    m_dayTitle->setText(dayName);
    // Until the plan is known there is no count to state and nothing to copy, so both are taken
    // away instead of claiming an empty day. The stretches on either side centre the ring
    // vertically.
    if (m_loading) {
        m_dayCount->clear();
        if (m_copy)
            m_copy->hide();
        auto* ring = new ProgressRing(32, 3, AppColors::primary, m_body);
        ring->setObjectName(QStringLiteral("planLoadingRing"));
        m_bodyColumn->addStretch();
        m_bodyColumn->addWidget(ring, 0, Qt::AlignCenter);
        m_bodyColumn->addStretch();
        return;
    }
    const QJsonArray meals = mealsOf(m_selectedDay);
    int count = 0;
    // Counts objects, not array elements: a day holding a meal, a null and another meal gives 2.
    for (const QJsonValue& v : meals)
        count += v.isObject() ? 1 : 0;
    m_dayCount->setText(count == 0 ? QStringLiteral("Nessun pasto pianificato")
                                   : QStringLiteral("%1 %2").arg(count).arg(
                                         count == 1 ? QStringLiteral("pasto pianificato")
                                                    : QStringLiteral("pasti pianificati")));
    // Copying needs at least one meal, while the add button remains available on an empty day.
    if (m_copy)
        m_copy->setVisible(count > 0);
    if (count == 0) {
        auto* empty = new QWidget(m_body);
        empty->setObjectName(QStringLiteral("planEmptyDay"));
        auto* col = new QVBoxLayout(empty);
        col->setSpacing(8);
        col->addStretch();
        auto* tile = new QWidget(empty);
        tile->setObjectName(QStringLiteral("planEmptyTile"));
        tile->setFixedSize(64, 64);
        tile->setAttribute(Qt::WA_StyledBackground);
        tile->setStyleSheet(QStringLiteral("#planEmptyTile { background: %1; border-radius: 16px; }")
                                .arg(planHex(AppColors::white(0.04))));
        auto* tl = new QVBoxLayout(tile);
        tl->addWidget(new IconsaxIcon(QStringLiteral("meal"), 28, AppColors::textSecondary, tile), 0,
                      Qt::AlignCenter);
        col->addWidget(tile, 0, Qt::AlignHCenter);
        auto* title = StyledText::label(QStringLiteral("Nessun pasto per ") + dayName, 15, 700,
                                        AppColors::text, empty, StyledText::Option::fontInSheet);
        title->setObjectName(QStringLiteral("planEmptyTitle"));
        col->addWidget(title, 0, Qt::AlignHCenter);
        auto* hint = StyledText::label(
            QStringLiteral("Aggiungi i pasti per pianificare la tua giornata"), 12, 500,
            AppColors::textSecondary, empty, StyledText::Option::fontInSheet);
        hint->setAlignment(Qt::AlignCenter);
        col->addWidget(hint, 0, Qt::AlignHCenter);
        // A client without edit rights sees the same empty day but no button. The button is
        // rebuilt with each render(), and its click still reads the day selected at that moment.
        if (m_canEdit) {
            col->addSpacing(12);
            QColor border = AppColors::primary;
            border.setAlphaF(0.4);
            auto* first = new QPushButton(QStringLiteral("+  Aggiungi il primo pasto"), empty);
            first->setObjectName(QStringLiteral("planAddFirstButton"));
            first->setCursor(Qt::PointingHandCursor);
            first->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                                                " border-radius: 10px; padding: 8px 16px; font-weight: 700; }")
                                     .arg(planHex(AppColors::primary), planHex(border)));
            connect(first, &QAbstractButton::clicked, this, [this] { showAddMealSheet(m_selectedDay); });
            col->addWidget(first, 0, Qt::AlignHCenter);
        }
        col->addStretch();
        m_bodyColumn->addWidget(empty, 1);
        return;
    }
    // The key from the grouping drives both the presentation of the header and the record in
    // m_shownGroups; the rows take their tint from the same type.
    for (const auto& [key, group] : planGroupMeals(meals)) {
        const PlanMealType type = planMealTypeOf(key);
        m_shownGroups.append(key);
        auto* head = StyledText::label(type.emoji + QStringLiteral("  ") + type.shortLabel, 13, 800,
                                       type.color, m_body, StyledText::Option::fontInSheet);
        head->setObjectName(QStringLiteral("planGroupHeader"));
        m_bodyColumn->addWidget(head);
        for (const QJsonObject& meal : group)
            m_bodyColumn->addWidget(buildMealRow(meal, type));
        m_bodyColumn->addSpacing(6);
    }
    // Absorbs the spare height so that a short day stays at the top instead of spreading its rows
    // over the whole area.
    m_bodyColumn->addStretch();
    // Widgets added to a parent that is already visible start hidden, and the layout would show
    // them only once events are processed. Showing them here makes the rebuilt day visible at
    // once. Direct children are enough, since showing a row also shows what it contains.
    for (QWidget* w : m_body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->show();
}

// Builds one row from the meal's JSON for the current render(). The name is always given a label,
// empty if the field is not text, while the description and macro lines are left out when there is
// nothing to say.
QWidget* WeeklyMealList::buildMealRow(const QJsonObject& meal, const PlanMealType& type)
{
    auto* row = new QWidget(m_body);
    row->setObjectName(QStringLiteral("planMealRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    QColor fill = type.color, border = type.color;
    fill.setAlphaF(0.06);
    border.setAlphaF(0.12);
    row->setStyleSheet(QStringLiteral("#planMealRow { background: %1; border: 1px solid %2; border-radius: 12px; }")
                           .arg(planHex(fill), planHex(border)));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 10, 8, 10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* name = StyledText::label(meal.value(QStringLiteral("meal_name")).toString(), 14, 600,
                                   AppColors::text, row, StyledText::Option::fontInSheet);
    name->setObjectName(QStringLiteral("planMealName"));
    name->setWordWrap(true);
    texts->addWidget(name);
    const QString description = meal.value(QStringLiteral("description")).toString();
    if (!description.isEmpty()) {
        auto* d = StyledText::label(description, 12, 500, AppColors::textSecondary, row,
                                    StyledText::Option::fontInSheet);
        d->setObjectName(QStringLiteral("planMealDescription"));
        d->setWordWrap(true);
        texts->addWidget(d);
    }
    const QJsonValue calories = meal.value(QStringLiteral("calories"));
    // Calories decide whether the whole line appears: zero, missing or non-numeric calories hide
    // it even if other macros are present. With 450, 30, 52.5 and no fat it reads "450 kcal  ·
    // P30g  C52.5g  G0g".
    if (calories.toDouble(0) > 0) {
        const QString macros = planNumberText(calories) + QStringLiteral(" kcal  ·  P") +
                               planNumberText(meal.value(QStringLiteral("protein"))) + QStringLiteral("g  C") +
                               planNumberText(meal.value(QStringLiteral("carbs"))) + QStringLiteral("g  G") +
                               planNumberText(meal.value(QStringLiteral("fat"))) + QStringLiteral("g");
        auto* m = StyledText::label(macros, 12, 500, AppColors::textSecondary, row,
                                    StyledText::Option::fontInSheet);
        m->setObjectName(QStringLiteral("planMealMacros"));
        texts->addWidget(m);
    }
    line->addLayout(texts, 1);
    if (m_canEdit) {
        const qint64 id = meal.value(QStringLiteral("id")).toInteger(-1);
        auto* bin = new QToolButton(row);
        bin->setObjectName(QStringLiteral("planMealDelete"));
        bin->setToolTip(QStringLiteral("Elimina"));
        bin->setCursor(Qt::PointingHandCursor);
        bin->setFixedSize(32, 32);
        bin->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; color: %1; font-size: 16px; }").arg(planHex(AppColors::textSecondary)));
        bin->setText(QStringLiteral("✕"));
        // The button's state comes from m_deleting and not from the old widget, so a row rebuilt
        // while its request runs, for example after switching days and back, is still disabled.
        bin->setEnabled(!m_deleting.contains(id));
        connect(bin, &QAbstractButton::clicked, this, [this, id] { deleteMeal(id); });
        line->addWidget(bin, 0, Qt::AlignVCenter);
    }
    return row;
}

// Marks the meal as being deleted, redraws, awaits the service, then either asks for a fresh plan
// or reports the failure. The row is not removed by hand: it goes when the plan without it arrives
// through onPlan().
QCoro::Task<> WeeklyMealList::deleteMeal(qint64 id)
{
    // A second call for the same meal ends here without a request and without emitting
    // deleteFinished.
    if (m_deleting.contains(id))
        co_return;
    // The list can be destroyed while the request is pending, and this is how the resumed
    // coroutine finds out. The service is held by a shared pointer in the coroutine's frame, so it
    // lives through the await even if the provider lets go of it.
    QPointer<WeeklyMealList> self = this;
    std::shared_ptr<ClientWorkoutOps> service = m_container.read(clientWorkoutOpsProvider);
    // The bin stays disabled while its request runs.
    m_deleting.insert(id);
    render();
    // The exception is kept for later so that success and failure both pass the widget check
    // first; the handling below uses members and the overlay.
    std::exception_ptr failure;
    try {
        co_await service->deleteMealFromPlan(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Comes before both outcomes because either one leads to a render() that reads this set. On
    // failure that re-enables the button for another try.
    m_deleting.remove(id);
    if (failure) {
        qDebug().noquote() << "[Diet] planned meal deletion failed:" << exceptionText(failure);
        render();
        if (OverlayHost* overlay = OverlayHost::of(this))
            overlay->showSnack(QStringLiteral("Errore: ") + DietWizardShell::errorText(failure), false, 4000);
    } else {
        refreshPlan();
    }
    // Emitted after success and failure alike, so a listener learns that the request has ended,
    // not that the meal is gone.
    Q_EMIT deleteFinished();
}

// Changes nothing on screen itself: the invalidated provider delivers its new state to onPlan(),
// which redraws.
void WeeklyMealList::refreshPlan()
{
    if (m_host.weeklyMealPlan)
        m_container.invalidate(*m_host.weeklyMealPlan);
}

// Passes the zero-based day together with its Italian name, both fixed when the sheet opens.
void WeeklyMealList::showAddMealSheet(int day)
{
    PlanAddSheet::open(this, m_container, m_host, day, planDayName(day));
}

// ---- DietPlanPage ----

DietPlanPage::DietPlanPage(ProviderContainer& container, DietHost host, bool hasNutritionist,
                           DietProgress progress, std::function<void()> onDietChanged, QWidget* window)
    : QWidget(window)
    , m_container(container)
    , m_host(std::move(host))
    , m_hasNutritionist(hasNutritionist)
    , m_progress(progress)
    , m_onDietChanged(std::move(onDietChanged))
{
    // The view is chosen once, during construction, from the progress passed in. The macro cards
    // are therefore a picture of the targets at opening, while the meal list inside the plan view
    // keeps watching its provider.
    setObjectName(QStringLiteral("dietPlanPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("planTopBar"));
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 12, 0);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("planBackButton"));
    back->setText(QStringLiteral("←"));
    back->setToolTip(QStringLiteral("Indietro"));
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; font-size: 20px; }")
                            .arg(planHex(AppColors::text)));
    connect(back, &QAbstractButton::clicked, this, &DietPlanPage::goBack);
    barRow->addWidget(back);
    barRow->addWidget(StyledText::label(QStringLiteral("Piano Dieta"), AppTheme::appBarTitleSize,
                                        700, AppColors::text, bar, StyledText::Option::fontInSheet),
                      1);
    // The same test decides the list's edit rights in buildPlanView() and the wording in
    // buildNoDietView(), so the three change together.
    if (canSelfManage()) {
        auto* reset = new QToolButton(bar);
        reset->setObjectName(QStringLiteral("planResetButton"));
        reset->setText(QStringLiteral("↻"));
        reset->setToolTip(QStringLiteral("Reset dieta (debug)"));
        reset->setCursor(Qt::PointingHandCursor);
        reset->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; font-size: 20px; }")
                                 .arg(planHex(PlanPalette::resetIcon)));
        connect(reset, &QAbstractButton::clicked, this, [this] { resetDiet(); });
        barRow->addWidget(reset);
    }
    column->addWidget(bar);
    column->addWidget(hasDietTargets() ? buildPlanView() : buildNoDietView(), 1);

    // The page is a child outside any layout, so nothing resizes it along with the window. It
    // takes the full size now, and the event filter repeats that on each later resize.
    if (window) {
        window->installEventFilter(this);
        setGeometry(window->rect());
    }
    // A child created after its parent became visible stays hidden until shown. The order then
    // matters: raise() lifts the page over all its siblings, the overlay included, so the overlay
    // has to be raised after it.
    show();
    raise();
    // Sheets and snackbars stay above the page.
    if (OverlayHost* overlay = OverlayHost::of(window))
        overlay->raise();
}

// Returns null, with nothing created, when there is no layer to sit on, no client provider, or no
// client value yet; callers must allow for that. The page belongs to the layer as its child and
// deletes itself in goBack().
DietPlanPage* DietPlanPage::open(QWidget* context, ProviderContainer& container, DietHost host,
                                 std::function<void()> onDietChanged)
{
    // Over the pages, under the title bar and below the sheets it opens (the window's own
    // child covered the title bar and hid those sheets).
    QWidget* window = OverlayHost::layerOf(context);
    if (!window || !host.clientData)
        return nullptr;
    // Read once, not watched. The test is for the presence of a value, so a profile that is still
    // being refreshed can open the page with the data already held.
    const AsyncValue<ClientProfile>& data = container.state(*host.clientData)->value();
    if (!data.value)
        return nullptr;
    const ClientProfile& profile = *data.value;
    auto* page = new DietPlanPage(container, host, profile.nutritionistId.has_value(), profile.progress,
                                  std::move(onDietChanged), window);
    // Kept for goBack(), which decides between simply closing and navigating by whether this
    // widget is still visible.
    page->m_opener = context;
    return page;
}

// Shown in place of the plan view when there are no targets. Stretches above and below keep the
// block in the middle of the page.
QWidget* DietPlanPage::buildNoDietView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("planNoDietView"));
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(32, 0, 32, 0);
    col->setSpacing(10);
    col->addStretch();
    auto* tile = new QWidget(view);
    tile->setObjectName(QStringLiteral("planNoDietTile"));
    tile->setFixedSize(72, 72);
    tile->setAttribute(Qt::WA_StyledBackground);
    QColor tint = AppColors::primary;
    tint.setAlphaF(0.12);
    tile->setStyleSheet(QStringLiteral("#planNoDietTile { background: %1; border-radius: 20px; }").arg(planHex(tint)));
    auto* tl = new QVBoxLayout(tile);
    tl->addWidget(new IconsaxIcon(QStringLiteral("meal"), 32, AppColors::primary, tile), 0, Qt::AlignCenter);
    col->addWidget(tile, 0, Qt::AlignHCenter);
    col->addWidget(StyledText::label(QStringLiteral("Nessuna dieta impostata"), 18, 800,
                                     AppColors::text, view, StyledText::Option::fontInSheet),
                   0, Qt::AlignHCenter);
    // Someone who manages their own diet is pointed to the wizard, anyone else to their
    // nutritionist. The text is long enough to need wrapping, so it is added without a horizontal
    // alignment and gets the full column width.
    auto* text = StyledText::label(
        canSelfManage()
            ? QStringLiteral("Completa il wizard \"Iniziamo!\" dalla schermata dieta per impostare "
                             "i tuoi target.")
            : QStringLiteral("Contatta il tuo nutrizionista per ricevere un piano alimentare"),
        13, 500, AppColors::textSecondary, view, StyledText::Option::fontInSheet);
    text->setObjectName(QStringLiteral("planNoDietText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    col->addWidget(text);
    col->addStretch();
    return view;
}

// Lays the four target cards out two by two with equal stretch, and gives the remaining height to
// the weekly list.
QWidget* DietPlanPage::buildPlanView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("planView"));
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(20, 8, 20, 16);
    col->setSpacing(10);
    col->addWidget(StyledText::label(QStringLiteral("OBIETTIVI GIORNALIERI"), 11, 700,
                                     AppColors::textSecondary, view,
                                     StyledText::Option::fontInSheet));
    // The cast cuts the fraction instead of rounding: a target of 2150.9 is shown as 2150.
    const auto target = [](const MacroValue& m) { return QString::number(static_cast<qint64>(m.target)); };
    auto* grid1 = new QHBoxLayout;
    grid1->setSpacing(10);
    grid1->addWidget(planMacroCard(QStringLiteral("K"), AppColors::primary, target(m_progress.calories),
                                   QStringLiteral("kcal"), QStringLiteral("Calorie"), "planMacroCalories", view), 1);
    grid1->addWidget(planMacroCard(QStringLiteral("P"), PlanPalette::protein, target(m_progress.protein),
                                   QStringLiteral("g"), QStringLiteral("Proteine"), "planMacroProtein", view), 1);
    auto* grid2 = new QHBoxLayout;
    grid2->setSpacing(10);
    grid2->addWidget(planMacroCard(QStringLiteral("C"), PlanPalette::carbs, target(m_progress.carbs),
                                   QStringLiteral("g"), QStringLiteral("Carbo"), "planMacroCarbs", view), 1);
    grid2->addWidget(planMacroCard(QStringLiteral("G"), PlanPalette::fat, target(m_progress.fat),
                                   QStringLiteral("g"), QStringLiteral("Grassi"), "planMacroFat", view), 1);
    col->addLayout(grid1);
    col->addLayout(grid2);
    col->addSpacing(6);
    m_list = new WeeklyMealList(m_container, m_host, canSelfManage(), view);
    col->addWidget(m_list, 1);
    return view;
}

void DietPlanPage::goBack()
{
    // Closing the page shows what opened it. With that page gone (the route changed under
    // this one), the router goes back, or to the diet when it cannot.
    const bool openerShown = m_opener && m_opener->isVisible();
    // Whether the opener is visible was read just above, before anything is hidden or signalled,
    // because a slot on closed could change it. The navigator is also fetched first and held
    // locally, so the rest does not depend on the page's members.
    const std::shared_ptr<AppNavigator> nav = m_container.read(appNavigatorProvider);
    hide();
    Q_EMIT closed();
    // Deferred because this runs inside the back button's own click, or inside resetDiet();
    // deleting at once would destroy the object whose code is still running.
    deleteLater();
    if (openerShown)
        return;
    if (nav->canPop())
        nav->pop();
    else
        nav->go(QStringLiteral("/diet"));
}

// Asks for confirmation, sends the reset, then tells the rest of the app and closes the page. A
// failure is reported in a snackbar and leaves the page open with nothing refreshed.
QCoro::Task<> DietPlanPage::resetDiet()
{
    QPointer<DietPlanPage> self = this;
    ConfirmRequest ask;
    ask.title = QStringLiteral("Reset dieta");
    ask.message = QStringLiteral("Azzera i target dieta. Tornerai alla schermata \"Iniziamo\".");
    ask.confirmText = QStringLiteral("Reset");
    ask.cancelText = QStringLiteral("Annulla");
    ask.destructive = true;
    // The page can disappear while the dialog is open, so the answer counts only if the page is
    // still there. The request object lives in the coroutine's frame and outlasts the await.
    const bool sure = co_await confirm(this, ask);
    if (!self || !sure)
        co_return;
    // Everything needed after the next await is copied out here, because the page may be gone by
    // then and its members with it. The container is held by reference and so has to outlive the
    // request.
    ProviderContainer& c = m_container;
    const DietHost host = m_host;
    const std::function<void()> changed = m_onDietChanged;
    std::shared_ptr<ClientWorkoutOps> service = c.read(clientWorkoutOpsProvider);
    std::exception_ptr failure;
    try {
        co_await service->debugResetDietAndOnboarding();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The implicit use of this is valid only behind this check; with the page gone there is
        // nowhere to show the message and the coroutine simply ends.
        if (self)
            if (OverlayHost* overlay = OverlayHost::of(this))
                overlay->showSnack(QStringLiteral("Errore reset: ") + kindMessage(failure, "[Diet]"), false, 4000);
        co_return;
    }
    // These steps run even if the page has been closed meanwhile, since the reset has already
    // taken place and the profile held by the app is out of date. They use the local copies for
    // that reason.
    if (changed)
        changed();
    if (host.clientData)
        c.invalidate(*host.clientData);
    // Last, because goBack() emits closed and may navigate, by which time the callback has run and
    // the profile has been invalidated.
    if (self)
        goBack();
}

// Keeps the page as large as its parent. A resize event arrives after the geometry has changed, so
// rect() already has the new size. The base class result is returned so that the window still
// handles its own event.
bool DietPlanPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// Fills the whole area, since the views and the meal list have transparent backgrounds and the
// page underneath would show through them.
void DietPlanPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::background);
}

// ---- copy a day ----

namespace {

// A figure to send: absent or null is 0, a number is cut to a whole number, anything else
// cannot be sent.
std::optional<int> copyWholeNumber(const QJsonValue& v)
{
    if (v.isUndefined() || v.isNull())
        return 0;
    if (!v.isDouble())
        return std::nullopt;
    // The conversion cuts towards zero: 12.9 is sent as 12, although the meal's row shows 12.9
    // through planNumberText().
    return static_cast<int>(v.toDouble());
}

} // namespace

// Waits for the sheet and starts the copy when it was confirmed. The meals are taken by value
// because a coroutine's reference parameters could dangle after its first suspension.
QCoro::Task<> WeeklyMealList::showCopyDaySheet(int day, QJsonArray meals)
{
    QPointer<WeeklyMealList> self = this;
    auto* sheet = new PlanCopyDaySheet(day, meals);
    QList<QJsonObject> chosen;
    QList<int> days;
    // The lambda writes into locals of this coroutine, which stay alive while it is suspended on
    // the sheet. Using the sheet as context ends the connection with it. The queued connection
    // lets the sheet finish emitting before it is closed, and the choices are stored before
    // close(true) lets the coroutine resume.
    connect(sheet, &PlanCopyDaySheet::confirmed, sheet, [sheet, &chosen, &days](QList<QJsonObject> m, QList<int> d) {
        chosen = std::move(m);
        days = std::move(d);
        if (AppSheet* s = AppSheet::of(sheet))
            s->close(true);
    }, Qt::QueuedConnection);
    SheetOptions options;
    options.isScrollControlled = true;
    const QVariant result = co_await showAppBottomSheet(this, sheet, AppColors::surface, options);
    // Dismissing the sheet without confirming gives a result that is not true, so nothing is
    // copied and copyFinished is not emitted.
    if (!self || !result.toBool())
        co_return;
    co_await copyDayToTargets(std::move(chosen), std::move(days));
}

// Sends one request per meal and target day, each awaited before the next: 3 meals to 2 days make
// 6 in turn. A failed one is counted and the loop goes on, so a partial copy is possible and is
// reported as such. Container, host and service are local, which lets the loop finish even if the
// list is closed.
QCoro::Task<> WeeklyMealList::copyDayToTargets(QList<QJsonObject> meals, QList<int> days)
{
    QPointer<WeeklyMealList> self = this;
    ProviderContainer& c = m_container;
    const DietHost host = m_host;
    std::shared_ptr<ClientWorkoutOps> service = c.read(clientWorkoutOpsProvider);
    int copied = 0;
    int failed = 0;
    for (int day : days) {
        for (const QJsonObject& meal : meals) {
            const QJsonValue type = meal.value(QStringLiteral("meal_type"));
            const QJsonValue name = meal.value(QStringLiteral("meal_name"));
            const QJsonValue description = meal.value(QStringLiteral("description"));
            const std::optional<int> kcal = copyWholeNumber(meal.value(QStringLiteral("calories")));
            const std::optional<int> protein = copyWholeNumber(meal.value(QStringLiteral("protein")));
            const std::optional<int> carbs = copyWholeNumber(meal.value(QStringLiteral("carbs")));
            const std::optional<int> fat = copyWholeNumber(meal.value(QStringLiteral("fat")));
            // A meal with a figure that is neither a number nor absent is never sent. It counts as
            // failed once per target day, so text calories copied to 2 days add 2.
            if (!kcal || !protein || !carbs || !fat) {
                ++failed;
                continue;
            }
            // Without a text description the optional stays empty, so the service can tell a
            // missing description from an empty one.
            std::optional<QString> text;
            if (description.isString())
                text = description.toString();
            // Named values: no temporaries inside the awaited call.
            const QString mealName = name.isString() ? name.toString() : QStringLiteral("Pasto");
            // A meal without a type is sent as "colazione", whereas planGroupMeals() lists it
            // under "altro".
            const QString mealType = type.isString() ? type.toString() : QStringLiteral("colazione");
            try {
                // The arguments do not follow the order in which the figures are read above: carbs
                // and the day come before fat, and protein is near the end. Four of them are plain
                // whole numbers next to each other, so a swap would still compile.
                co_await service->addMealToPlan(*kcal, *carbs, day, *fat, mealName, mealType, *protein, text);
                ++copied;
            } catch (...) {
                qDebug().noquote() << "[Diet] copying a planned meal failed:" << exceptionText(std::current_exception());
                ++failed;
            }
        }
    }
    // Done once after all requests instead of after each, so the plan is reloaded a single time.
    // It stands before the widget check because the plan has changed whether or not this list
    // still exists.
    if (host.weeklyMealPlan)
        c.invalidate(*host.weeklyMealPlan);
    if (!self)
        co_return;
    const int n = static_cast<int>(days.size());
    // The figure is the number of copies made, not of different meals: 3 meals to 2 days give "6
    // pasti copiati in 2 giorni", and with one failure "5 copiati, 1 falliti". The last
    // placeholder is just the ending, "giorno" for one day and "giorni" otherwise.
    const QString text = failed > 0
                             ? QStringLiteral("%1 copiati, %2 falliti").arg(copied).arg(failed)
                             : QStringLiteral("%1 pasti copiati in %2 giorn%3").arg(copied).arg(n).arg(n == 1 ? "o" : "i");
    if (OverlayHost* overlay = OverlayHost::of(this))
        overlay->showSnack(text, false, 3000);
    Q_EMIT copyFinished();
}
