/*
 * Lets the user collect foods, choose the meal they belong to and log them to the diary in a
 * three-step sheet, with a small dialog for entering or editing one food. m_pending is the working
 * list: adding, editing or removing a food rebuilds the food rows, which in turn rebuilds the
 * summary. submitAll() sends the foods one by one through the host's logMeal and leaves the
 * refused ones in m_pending, counted by m_unlogged. The meals offered in the second step follow
 * the meal frequency watched in the client profile. The sheet's coroutines keep a QPointer to it
 * across their waits, since it can be gone when they resume.
 */
#include "features/nutrition/add_meals_wizard.h"

#include "core/platform/provider_container.h"
#include "core/theme/meal_palette.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/nutrition/diet_sheet.h"
#include "features/workouts/client_workout_ops.h"
#include "features/workouts/workout_ops_provider.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Both the recent chip and the food made from it read their numbers through this one rule, so the
// kcal shown and the kcal added agree.
int addMealsWhole(const QJsonValue& v)
{
    return mealslots::wholePart(v);
}

// An unmarked field has a fully transparent border instead of none, so marking it does not shift
// the layout by a pixel. Colours with alpha need HexArgb, because the plain name() drops the
// alpha.
QString addMealsFieldStyle(bool marked)
{
    return QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 10px;"
                          " padding: 6px 10px; font-size: 14px; }")
        .arg(AppColors::text.name(), AppColors::white(0.06).name(QColor::HexArgb),
             marked ? AppColors::error.name() : AppColors::white(0.0).name(QColor::HexArgb));
}

// The hover radius of 16 is half the fixed size of 32, which makes the highlight a circle.
QPushButton* addMealsIconButton(const QString& glyph, const QColor& colour, QWidget* parent)
{
    auto* b = new QPushButton(glyph, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(32, 32);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; font-size: 15px; }"
                                    " QPushButton:hover { background: %2; border-radius: 16px; }")
                         .arg(colour.name(QColor::HexArgb), AppColors::white(0.06).name(QColor::HexArgb)));
    return b;
}

// The #name selector keeps the card's border and background off its child widgets. It matches only
// if the widget's object name is the one passed in, so callers set that name first.
QString addMealsCardStyle(const QString& name)
{
    return QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
        .arg(name, AppColors::withOpacity(AppColors::primary, 0.08).name(QColor::HexArgb),
             AppColors::withOpacity(AppColors::primary, 0.25).name(QColor::HexArgb));
}

// Empties a layout but keeps the layout itself, so the rebuild methods can fill it again. Nested
// layouts are emptied by recursion; deleting only the outer item would leave their widgets on the
// page.
void addMealsClear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // It may be inside a signal of its own (a row's button): out of the tree now, gone later.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            addMealsClear(inner);
        }
        // takeAt() hands the item to the caller. For a widget this frees only the wrapper, as the
        // widget has its own deferred delete; for a nested layout the item is the layout itself.
        delete item;
    }
}

// "1 alimento", "2 alimenti".
QString addMealsFoods(int n)
{
    // Only 1 takes the singular, so an empty list reads "0 alimenti".
    return QString::number(n) + (n == 1 ? QStringLiteral(" alimento") : QStringLiteral(" alimenti"));
}

} // namespace

// Turns one entry of the recent meals into a food for the list, with no form in between.
PendingMeal PendingMeal::fromRecent(const QJsonObject& recent)
{
    PendingMeal m;
    const QJsonValue name = recent.value(QLatin1String("meal_name"));
    // A missing or null name becomes "Pasto"; a text is kept as it is, even when empty; another
    // scalar is converted, so the number 12 becomes "12".
    m.name = name.isUndefined() || name.isNull() ? QStringLiteral("Pasto")
                                                  : (name.isString() ? name.toString() : name.toVariant().toString());
    // A nominal amount for display: kcal and macros are taken over as recorded and are not scaled
    // by grams here or in the totals.
    m.grams = 100;
    m.kcal = addMealsWhole(recent.value(QLatin1String("calories")));
    m.protein = addMealsWhole(recent.value(QLatin1String("protein")));
    m.carbs = addMealsWhole(recent.value(QLatin1String("carbs")));
    m.fat = addMealsWhole(recent.value(QLatin1String("fat")));
    return m;
}

// ---- food dialog

PendingMealFormDialog::PendingMealFormDialog(std::optional<PendingMeal> meal, QWidget* parent)
    : QWidget(parent)
    , m_titleText(meal ? QStringLiteral("Modifica alimento") : QStringLiteral("Aggiungi alimento"))
    , m_nameC(new QLineEdit(this))
    , m_gramsC(new QLineEdit(this))
    , m_calsC(new QLineEdit(this))
    , m_proC(new QLineEdit(this))
    , m_carbsC(new QLineEdit(this))
    , m_fatC(new QLineEdit(this))
{
    // Whether a meal was passed in decides the title, the button text and the prefilled values.
    // The dialog does not change that meal; the result travels back through the sheet.
    setObjectName(QStringLiteral("pendingMealFormDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);
    column->addWidget(
        StyledText::label(m_titleText, 18, 800, AppColors::text, this, StyledText::Option::wrap));
    // Stacks a caption over its field. The edits were created as children of the dialog, so they
    // are moved into the box here. The object name is set per field, while the style is the
    // unmarked one that save() may replace.
    const auto field = [this](const QString& label, QLineEdit* edit, const char* name) {
        auto* box = new QWidget(this);
        auto* c = new QVBoxLayout(box);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(4);
        c->addWidget(
            StyledText::label(label, 11, 600, AppColors::grey500, box, StyledText::Option::wrap));
        edit->setParent(box);
        edit->setObjectName(QLatin1String(name));
        edit->setStyleSheet(addMealsFieldStyle(false));
        c->addWidget(edit);
        return box;
    };
    column->addWidget(field(QStringLiteral("Nome"), m_nameC, "foodNameField"));
    auto* two = new QHBoxLayout;
    two->setSpacing(10);
    two->addWidget(field(QStringLiteral("Grammi"), m_gramsC, "foodGramsField"));
    two->addWidget(field(QStringLiteral("Kcal"), m_calsC, "foodKcalField"));
    column->addLayout(two);
    auto* three = new QHBoxLayout;
    three->setSpacing(10);
    three->addWidget(field(QStringLiteral("P (g)"), m_proC, "foodProteinField"));
    three->addWidget(field(QStringLiteral("C (g)"), m_carbsC, "foodCarbsField"));
    three->addWidget(field(QStringLiteral("G (g)"), m_fatC, "foodFatField"));
    column->addLayout(three);
    // Only a hint for on-screen keyboards. Other text can still be typed or pasted, so save()
    // parses and checks the values itself.
    for (QLineEdit* e : {m_gramsC, m_calsC, m_proC, m_carbsC, m_fatC})
        e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (meal) {
        m_nameC->setText(meal->name);
        m_gramsC->setText(QString::number(meal->grams));
        m_calsC->setText(QString::number(meal->kcal));
        m_proC->setText(QString::number(meal->protein));
        m_carbsC->setText(QString::number(meal->carbs));
        m_fatC->setText(QString::number(meal->fat));
    } else {
        // The same 100 that save() falls back to when the grams cannot be read; the other fields
        // start empty and count as 0.
        m_gramsC->setText(QStringLiteral("100"));
    }

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Annulla"), this);
    cancel->setObjectName(QStringLiteral("foodCancelButton"));
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                         " font-size: 14px; font-weight: 600; padding: 8px 12px; }")
                              .arg(AppColors::grey500.name()));
    // An invalid QVariant converts to an empty list, which showPendingMealForm() reports as no
    // meal.
    connect(cancel, &QPushButton::clicked, this, [this] { closeDietSheet(this, QVariant()); });
    // The lambda needs this->save() because the local variable save hides the method of that name.
    auto* save = new PrimaryButton(meal ? QStringLiteral("Salva") : QStringLiteral("Aggiungi"),
                                   [this] { this->save(); }, this);
    save->setObjectName(QStringLiteral("foodSaveButton"));
    m_save = save;
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(save);
    column->addLayout(buttons);
}

// Reads the fields, checks them and closes the dialog with the result. With an empty name or a
// negative value it returns with the dialog still open.
void PendingMealFormDialog::save()
{
    const QString name = m_nameC->text().trimmed();
    // Tested after trimming, so a name made of spaces counts as empty.
    if (name.isEmpty())
        return;
    const auto number = [](QLineEdit* e, int fallback) {
        bool ok = false;
        // Text that does not parse as a whole number yields the fallback: an empty grams field
        // gives 100, an empty kcal field gives 0.
        const int n = e->text().trimmed().toInt(&ok);
        return ok ? n : fallback;
    };
    PendingMeal meal;
    meal.name = name;
    meal.grams = number(m_gramsC, 100);
    meal.kcal = number(m_calsC, 0);
    meal.protein = number(m_proC, 0);
    meal.carbs = number(m_carbsC, 0);
    meal.fat = number(m_fatC, 0);
    // A negative amount would lower the day's totals: the field is marked and nothing closes.
    const std::pair<QLineEdit*, int> checks[] = {
        {m_calsC, meal.kcal}, {m_proC, meal.protein}, {m_carbsC, meal.carbs}, {m_fatC, meal.fat}};
    // The marks are worked out afresh on each try.
    m_marked.clear();
    for (const auto& [edit, value] : checks) {
        const bool bad = value < 0;
        // Fields that pass are restyled too, so a corrected one loses its red border and its
        // tooltip. With kcal -5 and protein 10, only the kcal field is marked.
        edit->setStyleSheet(addMealsFieldStyle(bad));
        edit->setToolTip(bad ? QStringLiteral("Il valore non può essere negativo") : QString());
        if (bad)
            m_marked.append(edit);
    }
    if (!m_marked.isEmpty())
        return;
    // The meal leaves as six strings in a fixed order: name, grams, kcal, protein, carbs, fat.
    // showPendingMealForm() reads them by position, so both places must change together.
    closeDietSheet(this, QVariant::fromValue(QStringList{
                             meal.name, QString::number(meal.grams), QString::number(meal.kcal),
                             QString::number(meal.protein), QString::number(meal.carbs),
                             QString::number(meal.fat)}));
}

// Shows the dialog and waits for its result. An empty optional means that no meal was confirmed.
QCoro::Task<std::optional<PendingMeal>> showPendingMealForm(QWidget* context, std::optional<PendingMeal> meal)
{
    auto* dialog = new PendingMealFormDialog(std::move(meal));
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 360;
    const QVariant result = co_await showAppBottomSheet(context, dialog, AppColors::surface, options);
    std::optional<PendingMeal> out;
    const QStringList parts = result.toStringList();
    // A confirmed form returns exactly six parts, for example "Riso", "100", "130", "3", "28",
    // "0"; a cancelled one returns none. The numbers were written by QString::number, so toInt()
    // reads them back unchanged.
    if (parts.size() == 6) {
        PendingMeal m;
        m.name = parts.at(0);
        m.grams = parts.at(1).toInt();
        m.kcal = parts.at(2).toInt();
        m.protein = parts.at(3).toInt();
        m.carbs = parts.at(4).toInt();
        m.fat = parts.at(5).toInt();
        out = m;
    }
    co_return out;
}

// ---- wizard

AddMealsWizardSheet::AddMealsWizardSheet(ProviderContainer& container, DietHost host, QWidget* parent)
    : DietWizardShell(kSteps, parent)
    , m_container(container)
    , m_host(std::move(host))
{
    setObjectName(QStringLiteral("addMealsWizard"));
    // The order fixes the step numbers that titleOf(), canGoNext() and updatePages() rely on: 0
    // foods, 1 meal, 2 summary.
    addStep(buildStepFoods());
    addStep(buildStepWhen());
    addStep(buildStepSummary());
    // Without client data there is nothing to watch, and visibleMealTypes() works from an unset
    // frequency.
    if (m_host.clientData)
        m_container.watch<ClientProfile>(*m_host.clientData, this, [this](const AsyncValue<ClientProfile>& v) {
            // A state with no value, such as a profile still loading, counts as no frequency.
            const std::optional<QString> frequency = v.value ? v.value->mealFrequency : std::optional<QString>();
            // Other changes to the profile must not replace the option buttons, so an equal
            // frequency ends here.
            if (frequency == m_mealFrequency)
                return;
            m_mealFrequency = frequency;
            rebuildWhen();
        });
    setStep(0);
    // Comes after the steps are built: rebuildRecents() uses m_recentsBox without a null test, and
    // the coroutine could run to its end at once.
    loadRecents();
}

QList<mealslots::MealSlot> AddMealsWizardSheet::visibleMealTypes() const
{
    return mealslots::slotsForFrequency(mealslots::mealsPerDay(m_mealFrequency));
}

QString AddMealsWizardSheet::titleOf(int step) const
{
    switch (step) {
    case 0:
        return QStringLiteral("Cosa hai mangiato?");
    case 1:
        return QStringLiteral("Dove vuoi mettere questi pasti?");
    default:
        return QStringLiteral("Resoconto");
    }
}

// The summary needs at least one food and a chosen meal. Both conditions hang on the steps before
// it, so the last step itself adds none.
bool AddMealsWizardSheet::canGoNext(int step) const
{
    if (step == 0)
        return !m_pending.isEmpty();
    if (step == 1)
        return m_mealType.has_value();
    return true;
}

QString AddMealsWizardSheet::lastStepLabel() const
{
    return QStringLiteral("Conferma e registra");
}

void AddMealsWizardSheet::save()
{
    // The task is not awaited: a QCoro task starts at once and runs on by itself. That is why
    // submitAll() guards against a second start and against the sheet going away.
    submitAll();
}

// Empty when nothing was refused. The same text serves the summary label and the passing message.
QString AddMealsWizardSheet::unloggedText() const
{
    if (m_unlogged <= 0)
        return QString();
    return m_unlogged == 1 ? QStringLiteral("1 alimento non registrato")
                           : QString::number(m_unlogged) + QStringLiteral(" alimenti non registrati");
}

// Fills the strip of recent meals. A failed request is logged and treated as an empty list, so the
// wizard stays usable and recentsLoaded() is emitted in that case too.
QCoro::Task<> AddMealsWizardSheet::loadRecents()
{
    QPointer<AddMealsWizardSheet> self = this;
    // Held by value in the coroutine, so the service stays alive until the answer is in.
    std::shared_ptr<ClientWorkoutOps> service = m_container.read(clientWorkoutOpsProvider);
    QJsonArray list;
    try {
        list = co_await service->getRecentMeals();
    } catch (...) {
        qDebug().noquote() << "[Diet] recent meals failed:" << exceptionText(std::current_exception());
        list = QJsonArray();
    }
    // Tested before any member is touched, since the sheet may have been destroyed during the
    // request.
    if (!self)
        co_return;
    m_recents = list;
    rebuildRecents();
    Q_EMIT recentsLoaded();
}

// The common way in for foods from the form and from the recent chips.
void AddMealsWizardSheet::addPending(const PendingMeal& meal)
{
    m_pending.append(meal);
    // After a partial failure the list holds only refused foods. With a new one added, the old
    // count no longer describes it: 2 refused and 1 new make 3 foods.
    m_unlogged = 0;
    rebuildFoods();
    refresh();
}

void AddMealsWizardSheet::addFromRecent(const QJsonObject& recent)
{
    addPending(PendingMeal::fromRecent(recent));
}

void AddMealsWizardSheet::chooseMealType(const QString& key)
{
    m_mealType = key;
    // Rebuilding moves the check mark. It also removes the option whose click led here, which
    // works because addMealsClear() defers the delete.
    rebuildWhen();
    refresh();
}

QCoro::Task<> AddMealsWizardSheet::addFood()
{
    QPointer<AddMealsWizardSheet> self = this;
    const std::optional<PendingMeal> meal = co_await showPendingMealForm(this, std::nullopt);
    // Nothing is added if the form gave no meal.
    if (!self || !meal)
        co_return;
    addPending(*meal);
}

QCoro::Task<> AddMealsWizardSheet::editFood(int index)
{
    if (index < 0 || index >= m_pending.size())
        co_return;
    QPointer<AddMealsWizardSheet> self = this;
    // A copy, because the list may change while the form is open and a reference into it could
    // dangle.
    const PendingMeal current = m_pending.at(index);
    const std::optional<PendingMeal> meal = co_await showPendingMealForm(this, current);
    // The index is checked again, as the list may have become shorter during the wait.
    if (!self || !meal || index >= m_pending.size())
        co_return;
    // Replaced in place, so the food keeps its position in the rows and in the order of sending.
    m_pending[index] = *meal;
    rebuildFoods();
    refresh();
}

void AddMealsWizardSheet::removeFood(int index)
{
    if (index < 0 || index >= m_pending.size())
        return;
    m_pending.removeAt(index);
    // Also renews the indexes held by the row buttons: after removing row 0, the former row 1 must
    // act on index 0.
    rebuildFoods();
    refresh();
}

// Sends the pending foods to the diary under the chosen meal. If all are taken the sheet closes;
// otherwise it stays open with the refused ones.
QCoro::Task<> AddMealsWizardSheet::submitAll()
{
    // isSaving() stops a second press from logging the foods twice. The other two tests guard the
    // dereference of m_mealType and the call of logMeal below.
    if (isSaving() || !m_mealType || !m_host.logMeal)
        co_return;
    setSaving(true);
    QPointer<AddMealsWizardSheet> self = this;
    // From here the loop works on locals. The host copy keeps its callback alive in the coroutine
    // while a call is pending, even if the sheet is destroyed, and the copied list cannot change
    // under the loop.
    ProviderContainer& c = m_container;
    const DietHost host = m_host;
    const QList<PendingMeal> foods = m_pending;
    const QString mealType = *m_mealType;
    QList<PendingMeal> unlogged;
    // One food at a time, in order; each answer checked.
    for (const PendingMeal& food : foods) {
        DietMealEntry entry;
        entry.calories = food.kcal;
        entry.protein = food.protein;
        entry.carbs = food.carbs;
        entry.fat = food.fat;
        entry.mealType = mealType;
        entry.name = food.name;
        const std::optional<qint64> logId = co_await host.logMeal(c, entry);
        // If the sheet is gone the loop ends here: foods already taken stay logged and the
        // remaining ones are not sent.
        if (!self)
            co_return;
        // No id means the diary did not take the food. The loop goes on, so one refusal does not
        // hold back the others.
        if (!logId)
            unlogged.append(food);
    }
    if (unlogged.isEmpty()) {
        // Emitted before closing, while the sheet is still there. The saving state stays on, so
        // nothing can be sent again while it closes.
        Q_EMIT submitFinished();
        closeDietSheet(this, true);
        co_return;
    }
    // What the diary did not take stays on the summary to try again.
    m_pending = unlogged;
    m_unlogged = int(unlogged.size());
    setSaving(false);
    // Runs after both members are set, because the summary rebuilt through it shows the refused
    // foods and their count.
    rebuildFoods();
    refresh();
    showMessage(unloggedText(), 4000);
    Q_EMIT submitFinished();
}

// Builds the first step from three parts: the recent strip, the food rows and the add button. The
// rows sit in a widget of their own, so clearing them leaves the other two in place.
QWidget* AddMealsWizardSheet::buildStepFoods()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("addMealsFoodsStep"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_recentsBox = new QWidget(page);
    m_recentsBox->setObjectName(QStringLiteral("addMealsRecents"));
    // Stays hidden until rebuildRecents() has something to show, so the page has no gap while the
    // request runs.
    m_recentsBox->hide();
    new QVBoxLayout(m_recentsBox);
    column->addWidget(m_recentsBox);
    auto* foods = new QWidget(page);
    m_foodsColumn = new QVBoxLayout(foods);
    m_foodsColumn->setContentsMargins(0, 0, 0, 0);
    m_foodsColumn->setSpacing(8);
    column->addWidget(foods);
    auto* add = new QPushButton(page);
    add->setObjectName(QStringLiteral("addFoodButton"));
    add->setCursor(Qt::PointingHandCursor);
    add->setMinimumHeight(46);
    add->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                      " border-radius: 12px; font-size: 14px; font-weight: 700; }")
                           .arg(AppColors::primary.name(),
                                AppColors::withOpacity(AppColors::primary, 0.5).name(QColor::HexArgb)));
    connect(add, &QPushButton::clicked, this, [this] { addFood(); });
    // Set before rebuildFoods(), which writes the button's text.
    m_addButton = add;
    column->addWidget(add);
    rebuildFoods();
    return page;
}

void AddMealsWizardSheet::rebuildRecents()
{
    QLayout* layout = m_recentsBox->layout();
    addMealsClear(layout);
    // An unset list means the recents have not loaded, an empty one that there are none; both hide
    // the box.
    if (!m_recents || m_recents->isEmpty()) {
        m_recentsBox->hide();
        return;
    }
    // The cast holds because buildStepFoods() gave this box a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(layout);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(StyledText::label(QStringLiteral("🕘"), 13, 600, AppColors::primary,
                                      m_recentsBox, StyledText::Option::wrap));
    QLabel* title = StyledText::label(QStringLiteral("Recenti"), 13, 700, AppColors::text,
                                      m_recentsBox, StyledText::Option::wrap);
    title->setWordWrap(false);
    head->addWidget(title);
    QLabel* hint = StyledText::label(QStringLiteral("· tocca per aggiungere"), 11, 500,
                                     AppColors::grey500, m_recentsBox, StyledText::Option::wrap);
    hint->setWordWrap(false);
    head->addWidget(hint);
    head->addStretch(1);
    column->addLayout(head);
    // A row that scrolls sideways with both scroll bars hidden; its height of 60 leaves 4 pixels
    // around chips of 56.
    auto* strip = new QScrollArea(m_recentsBox);
    strip->setObjectName(QStringLiteral("addMealsRecentStrip"));
    strip->setFixedHeight(60);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* chips = new QWidget;
    auto* row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const QJsonValue& v : std::as_const(*m_recents)) {
        if (!v.isObject())
            continue;
        const QJsonObject recent = v.toObject();
        const QString name = mealslots::textOf(recent.value(QLatin1String("meal_name")));
        const int kcal = addMealsWhole(recent.value(QLatin1String("calories")));
        auto* chip = new QPushButton(chips);
        chip->setObjectName(QStringLiteral("addMealsRecentChip"));
        // The property keeps the full name, since the visible label may be cut.
        chip->setProperty("chipName", name);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFixedHeight(56);
        chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                .arg(AppColors::withOpacity(AppColors::primary, 0.12).name(QColor::HexArgb),
                                     AppColors::withOpacity(AppColors::primary, 0.5).name(QColor::HexArgb)));
        auto* c = new QVBoxLayout(chip);
        c->setContentsMargins(10, 4, 10, 4);
        c->setSpacing(0);
        QLabel* n =
            StyledText::label(name, 12, 700, AppColors::text, chip, StyledText::Option::wrap);
        n->setWordWrap(false);
        n->setMaximumWidth(140);
        // Cut to the same 140 pixels as the maximum width, so a long name ends in an ellipsis
        // instead of being clipped.
        n->setText(QFontMetrics(n->font()).elidedText(name, Qt::ElideRight, 140));
        // Lets a click on the text fall through to the chip; otherwise the label could swallow it.
        n->setAttribute(Qt::WA_TransparentForMouseEvents);
        QLabel* k = StyledText::label(QString::number(kcal) + QStringLiteral(" kcal"), 11, 700,
                                      AppColors::primary, chip, StyledText::Option::wrap);
        k->setWordWrap(false);
        k->setAttribute(Qt::WA_TransparentForMouseEvents);
        c->addWidget(n);
        c->addWidget(k);
        // The entry is captured by value, so the click does not depend on m_recents staying as it
        // is.
        connect(chip, &QPushButton::clicked, this, [this, recent] { addFromRecent(recent); });
        row->addWidget(chip);
    }
    // Takes the spare width, so a few chips stay together on the left.
    row->addStretch(1);
    strip->setWidget(chips);
    strip->setWidgetResizable(true);
    column->addWidget(strip);
    auto* divider = new QWidget(m_recentsBox);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::white(0.08).name(QColor::HexArgb)));
    column->addWidget(divider);
    m_recentsBox->show();
}

// Redraws the rows from m_pending and ends with the summary, so the two pages cannot show
// different lists. Code that changes m_pending must call this.
void AddMealsWizardSheet::rebuildFoods()
{
    // The column exists only once the first step is built.
    if (!m_foodsColumn)
        return;
    addMealsClear(m_foodsColumn);
    if (m_pending.isEmpty()) {
        QLabel* none = StyledText::label(QStringLiteral("Nessun alimento aggiunto"), 13, 500,
                                         AppColors::grey500, nullptr, StyledText::Option::wrap);
        none->setObjectName(QStringLiteral("addMealsNoFood"));
        none->setAlignment(Qt::AlignCenter);
        m_foodsColumn->addWidget(none);
    }
    for (int i = 0; i < m_pending.size(); ++i) {
        const PendingMeal& m = m_pending.at(i);
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("addMealsFoodRow"));
        // Makes a plain QWidget paint the background from its stylesheet.
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(QStringLiteral("QWidget#addMealsFoodRow { background: %1; border-radius: 12px; }")
                               .arg(AppColors::white(0.04).name(QColor::HexArgb)));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 6, 8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* name =
            StyledText::label(m.name, 14, 700, AppColors::text, row, StyledText::Option::wrap);
        name->setObjectName(QStringLiteral("addMealsFoodName"));
        texts->addWidget(name);
        // A food of 100 g with 130 kcal, 3 protein, 28 carbs and 0 fat reads "100 g · 130 kcal ·
        // P3 C28 G0".
        QLabel* detail =
            StyledText::label(QStringLiteral("%1 g · %2 kcal · P%3 C%4 G%5")
                                  .arg(m.grams)
                                  .arg(m.kcal)
                                  .arg(m.protein)
                                  .arg(m.carbs)
                                  .arg(m.fat),
                              12, 500, AppColors::grey500, row, StyledText::Option::wrap);
        detail->setObjectName(QStringLiteral("addMealsFoodDetail"));
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        QPushButton* edit = addMealsIconButton(QStringLiteral("✎"), AppColors::text, row);
        edit->setObjectName(QStringLiteral("addMealsEditFood"));
        // The row's index is fixed at the time it is built. It stays right because the rows are
        // rebuilt after each change to the list.
        connect(edit, &QPushButton::clicked, this, [this, i] { editFood(i); });
        QPushButton* remove = addMealsIconButton(QStringLiteral("🗑"), MealPalette::removeFood, row);
        remove->setObjectName(QStringLiteral("addMealsRemoveFood"));
        connect(remove, &QPushButton::clicked, this, [this, i] { removeFood(i); });
        line->addWidget(edit);
        line->addWidget(remove);
        m_foodsColumn->addWidget(row);
    }
    if (m_addButton)
        m_addButton->setText(m_pending.isEmpty() ? QStringLiteral("+  Aggiungi alimento")
                                                 : QStringLiteral("+  Aggiungi altro alimento"));
    // While the first step is being built there is no summary yet, and the call returns at its
    // null test.
    rebuildSummary();
}

QWidget* AddMealsWizardSheet::buildStepWhen()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("addMealsWhenStep"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* card = new QWidget(page);
    card->setObjectName(QStringLiteral("addMealsCountCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(addMealsCardStyle(card->objectName()));
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(14, 12, 14, 12);
    line->addWidget(StyledText::label(QStringLiteral("🍽"), 16, 400, AppColors::primary, card,
                                      StyledText::Option::wrap));
    // Starts empty; updatePages() fills in the count and the total.
    m_whenCount =
        StyledText::label(QString(), 14, 700, AppColors::text, card, StyledText::Option::wrap);
    m_whenCount->setObjectName(QStringLiteral("addMealsCountText"));
    line->addWidget(m_whenCount, 1);
    column->addWidget(card);
    column->addWidget(StyledText::label(QStringLiteral("Seleziona il pasto a cui assegnarli:"), 13,
                                        500, AppColors::grey500, page, StyledText::Option::wrap));
    auto* options = new QWidget(page);
    m_whenColumn = new QVBoxLayout(options);
    m_whenColumn->setContentsMargins(0, 0, 0, 0);
    m_whenColumn->setSpacing(8);
    column->addWidget(options);
    rebuildWhen();
    return page;
}

// Redraws the meal options when the frequency or the choice changes. The frequency decides which
// ones appear.
void AddMealsWizardSheet::rebuildWhen()
{
    if (!m_whenColumn)
        return;
    addMealsClear(m_whenColumn);
    for (const mealslots::MealSlot& slot : visibleMealTypes()) {
        auto* option = new WizardOption(WizardOption::Kind::card, slot.label);
        option->setObjectName(QStringLiteral("addMealsTypeOption"));
        option->setProperty("mealType", slot.key);
        // An unset m_mealType equals no key, so at first no option is checked.
        option->setChecked(m_mealType == slot.key);
        // Copied for the lambda, since slot refers into a temporary list that ends with the loop.
        const QString key = slot.key;
        connect(option, &QAbstractButton::clicked, this, [this, key] { chooseMealType(key); });
        m_whenColumn->addWidget(option);
    }
}

QWidget* AddMealsWizardSheet::buildStepSummary()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("addMealsSummaryStep"));
    m_summaryColumn = new QVBoxLayout(page);
    m_summaryColumn->setContentsMargins(0, 0, 0, 0);
    m_summaryColumn->setSpacing(10);
    rebuildSummary();
    return page;
}

// Builds the whole summary anew from m_pending, m_mealType and m_unlogged, so there are no single
// labels to keep up to date.
void AddMealsWizardSheet::rebuildSummary()
{
    if (!m_summaryColumn)
        return;
    addMealsClear(m_summaryColumn);
    // The page that owns the layout becomes the parent of the new labels, which therefore belong
    // to it from the start.
    QWidget* page = m_summaryColumn->parentWidget();
    // Plain sums of the stored values, with grams left out: foods of 130 and 250 kcal give 380.
    int kcal = 0, protein = 0, carbs = 0, fat = 0;
    for (const PendingMeal& m : std::as_const(m_pending)) {
        kcal += m.kcal;
        protein += m.protein;
        carbs += m.carbs;
        fat += m.fat;
    }
    // Empty until a meal is chosen; the page is first built in that state.
    const QString label = m_mealType ? mealslots::labelFor(*m_mealType) : QString();

    // The previous label was removed by addMealsClear(), so the member must point to the new one.
    // It is created even when hidden, which keeps the pointer valid.
    m_unloggedLabel = StyledText::label(unloggedText(), 13, 700, AppColors::error, page,
                                        StyledText::Option::wrap);
    m_unloggedLabel->setObjectName(QStringLiteral("addMealsUnlogged"));
    m_unloggedLabel->setVisible(m_unlogged > 0);
    m_summaryColumn->addWidget(m_unloggedLabel);

    auto* head = new QHBoxLayout;
    head->addWidget(StyledText::label(QStringLiteral("🍽"), 14, 400, AppColors::primary, page,
                                      StyledText::Option::wrap));
    QLabel* title = StyledText::label(label.toUpper(), 13, 800, AppColors::primary, page,
                                      StyledText::Option::wrap);
    title->setObjectName(QStringLiteral("addMealsSummaryTitle"));
    head->addWidget(title, 1);
    QLabel* sum = StyledText::label(QString::number(kcal) + QStringLiteral(" kcal"), 13, 600,
                                    AppColors::grey500, page, StyledText::Option::wrap);
    sum->setWordWrap(false);
    head->addWidget(sum);
    m_summaryColumn->addLayout(head);

    for (const PendingMeal& m : std::as_const(m_pending)) {
        auto* row = new QWidget(page);
        row->setObjectName(QStringLiteral("addMealsSummaryRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 4, 4, 4);
        auto* left = new QVBoxLayout;
        left->setSpacing(0);
        QLabel* name =
            StyledText::label(m.name, 14, 700, AppColors::text, row, StyledText::Option::wrap);
        name->setObjectName(QStringLiteral("addMealsSummaryName"));
        left->addWidget(name);
        left->addWidget(StyledText::label(QString::number(m.grams) + QStringLiteral(" g"), 12, 500,
                                          AppColors::grey500, row, StyledText::Option::wrap));
        line->addLayout(left, 1);
        auto* right = new QVBoxLayout;
        right->setSpacing(0);
        QLabel* k = StyledText::label(QString::number(m.kcal) + QStringLiteral(" kcal"), 14, 700,
                                      AppColors::primary, row, StyledText::Option::wrap);
        k->setAlignment(Qt::AlignRight);
        right->addWidget(k);
        QLabel* macros = StyledText::label(
            QStringLiteral("P%1 · C%2 · G%3").arg(m.protein).arg(m.carbs).arg(m.fat), 11, 500,
            AppColors::grey500, row, StyledText::Option::wrap);
        macros->setAlignment(Qt::AlignRight);
        right->addWidget(macros);
        line->addLayout(right);
        m_summaryColumn->addWidget(row);
    }

    auto* total = new QWidget(page);
    total->setObjectName(QStringLiteral("addMealsTotalCard"));
    total->setAttribute(Qt::WA_StyledBackground);
    // The style selects by object name, which is why the name is set first.
    total->setStyleSheet(addMealsCardStyle(total->objectName()));
    auto* c = new QVBoxLayout(total);
    c->setContentsMargins(16, 14, 16, 14);
    c->setSpacing(4);
    QLabel* totalTitle = StyledText::label(QStringLiteral("Totale ") + label, 13, 700,
                                           AppColors::text, total, StyledText::Option::wrap);
    totalTitle->setObjectName(QStringLiteral("addMealsTotalTitle"));
    c->addWidget(totalTitle);
    QLabel* totalKcal = StyledText::label(QString::number(kcal) + QStringLiteral(" kcal"), 28, 800,
                                          AppColors::primary, total, StyledText::Option::wrap);
    totalKcal->setObjectName(QStringLiteral("addMealsTotalKcal"));
    c->addWidget(totalKcal);
    QLabel* totalMacros =
        StyledText::label(QStringLiteral("P%1g · C%2g · G%3g").arg(protein).arg(carbs).arg(fat), 12,
                          500, AppColors::grey500, total, StyledText::Option::wrap);
    totalMacros->setObjectName(QStringLiteral("addMealsTotalMacros"));
    c->addWidget(totalMacros);
    m_summaryColumn->addWidget(total);
}

// Refreshes what depends on data from other steps.
void AddMealsWizardSheet::updatePages()
{
    if (m_whenCount) {
        int kcal = 0;
        for (const PendingMeal& m : std::as_const(m_pending))
            kcal += m.kcal;
        // Two foods of 130 and 250 kcal read "2 alimenti · 380 kcal totali".
        m_whenCount->setText(addMealsFoods(int(m_pending.size())) + QStringLiteral(" · ") + QString::number(kcal) +
                             QStringLiteral(" kcal totali"));
    }
    // Needed because chooseMealType() does not rebuild the summary: without this the titles would
    // still show the earlier meal.
    if (step() == 2)
        rebuildSummary();
}

// Shows the wizard and waits for it to close. The answer is either true or unset, never false.
QCoro::Task<std::optional<bool>> showAddMealsWizard(QWidget* context, ProviderContainer& container, DietHost host)
{
    auto* wizard = new AddMealsWizardSheet(container, std::move(host));
    const QVariant result = co_await showDietSheet(context, wizard, 0.88, 0.55, 0.95);
    std::optional<bool> answer;
    // submitAll() closes the sheet with true only once each food sent was taken; any other result
    // leaves the answer unset.
    if (result.isValid() && result.toBool())
        answer = true;
    co_return answer;
}
