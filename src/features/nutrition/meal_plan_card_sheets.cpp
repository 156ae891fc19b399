// The card's sheets: the day picker, the way to add a meal and a planned meal's options.
#include "features/nutrition/meal_plan_card.h"
#include "features/nutrition/meal_plan_card_parts.h"

#include "core/platform/provider_container.h"
#include "core/theme/meal_palette.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/nutrition/add_meals_wizard.h"
#include "features/nutrition/diet_wizard_parts.h"
#include "features/nutrition/meal_slots.h"
#include "features/workouts/client_workout_ops.h"
#include "features/workouts/workout_ops_provider.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One row of a sheet of the card: an icon on a tint, a title, a subtitle and a chevron.
class PlanCardSheetTile : public QAbstractButton {
public:
    // An empty subtitle selects the compact form: 48 px high with just a title, against 64 px with
    // two lines of text. sizeHint and paintEvent repeat the same test, so the three must change
    // together. The title is kept as the button's own text.
    PlanCardSheetTile(const QString& icon, const QString& title, const QString& subtitle,
                      const QColor& accent, QWidget* parent)
        : QAbstractButton(parent)
        , m_icon(icon)
        , m_subtitle(subtitle)
        , m_accent(accent)
    {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(subtitle.isEmpty() ? 48 : 64);
    }
    QSize sizeHint() const override { return {320, m_subtitle.isEmpty() ? 48 : 64}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::white(0.04));
            p.drawRoundedRect(QRectF(rect()), 12, 12);
        }
        const int box = 40;
        // The icon box is centred on the tile's height: its top is at 12 in a 64 px tile and at 4
        // in a 48 px one.
        const QRectF iconBox(8, (height() - box) / 2.0, box, box);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(m_accent, 0.12));
        p.drawRoundedRect(iconBox, 12, 12);
        // The icon string is either an icon name or literal text. What has no glyph is drawn as a
        // character, which is how the "✕" of the delete tile gets on screen.
        if (IconsaxIcon::hasGlyphs(m_icon)) {
            IconsaxIcon::paint(p, iconBox.center() - QPointF(10, 10), m_icon, 20, m_accent);
        } else {
            p.setPen(m_accent);
            p.setFont(AppTheme::font(18, 700));
            p.drawText(iconBox, Qt::AlignCenter, m_icon);
        }
        // Text starts at 62 (8 + 40 + 14) and stops 30 px before the right edge, which leaves room
        // for the chevron.
        const int x = 8 + box + 14;
        p.setPen(m_subtitle.isEmpty() ? m_accent : AppColors::text);
        p.setFont(AppTheme::font(15, 700));
        // The compact tile takes the accent colour for its title and returns here, so it has
        // neither a subtitle nor a chevron.
        if (m_subtitle.isEmpty()) {
            p.drawText(QRect(x, 0, width() - x - 30, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
            return;
        }
        p.drawText(QRect(x, 10, width() - x - 30, 22), Qt::AlignVCenter | Qt::AlignLeft, text());
        p.setPen(AppColors::grey500);
        p.setFont(AppTheme::font(12, 500));
        p.drawText(QRect(x, 32, width() - x - 30, 20), Qt::AlignVCenter | Qt::AlignLeft, m_subtitle);
        p.setPen(AppColors::white(0.3));
        p.setFont(AppTheme::font(18, 500));
        p.drawText(QRect(width() - 30, 0, 22, height()), Qt::AlignCenter, QStringLiteral("›"));
    }

private:
    QString m_icon;
    QString m_subtitle;
    QColor m_accent;
};

// Builds the shared frame of the three sheets. The returned widget has no parent yet: the caller
// fills it and hands it to showAppBottomSheet. The layout passed out through column belongs to
// that widget and must not outlive it.
QWidget* planCardSheetColumn(QVBoxLayout** column)
{
    auto* content = new QWidget;
    auto* c = new QVBoxLayout(content);
    c->setContentsMargins(20, 8, 20, 24);
    c->setSpacing(8);
    c->addWidget(new SheetDragHandle(content), 0, Qt::AlignHCenter);
    *column = c;
    return content;
}

// The close button of a card's sheet with a result.
void planCardCloseWith(QWidget* inside, const QVariant& result)
{
    // Outside a sheet there is nothing to close and the result is dropped.
    if (AppSheet* sheet = AppSheet::of(inside))
        sheet->close(result);
}

} // namespace

// The sheet's result is the row's weekday index, Monday being 0. The card does not change its own
// weekday here: it reports the choice through onDayChanged and shows it once new inputs arrive.
QCoro::Task<> CalendarMealPlanCard::showDayPicker()
{
    // The card can be destroyed while the sheet is open and the coroutine is suspended, so self
    // has to be tested after the wait and before any member is touched.
    QPointer<CalendarMealPlanCard> self = this;
    QVBoxLayout* column = nullptr;
    QWidget* content = planCardSheetColumn(&column);
    content->setObjectName(QStringLiteral("planDaySheet"));
    const int selected = m_inputs.weekday;
    const int todayIdx = todayIndex();
    for (int i = 0; i < 7; ++i) {
        auto* row = new QPushButton(content);
        row->setObjectName(QStringLiteral("planDaySheetRow"));
        row->setCursor(Qt::PointingHandCursor);
        row->setMinimumHeight(46);
        // The colour is written with its alpha (HexArgb); a plain name() would drop it and turn
        // the faint hover tint into solid white.
        row->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 12px; }"
                                          " QPushButton:hover { background: %1; }")
                               .arg(AppColors::white(0.04).name(QColor::HexArgb)));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(14, 0, 14, 0);
        QLabel* name = StyledText::label(mealslots::weekdayShort(i), 15, i == selected ? 700 : 500,
                                         i == selected ? AppColors::primary : AppColors::text, row,
                                         StyledText::Option::passive);
        name->setObjectName(QStringLiteral("planDaySheetName"));
        line->addWidget(name);
        line->addStretch(1);
        if (i == todayIdx)
            line->addWidget(StyledText::label(QStringLiteral("oggi"), 12, 500,
                                              AppColors::white(0.3), row,
                                              StyledText::Option::passive));
        connect(row, &QPushButton::clicked, row, [row, i] { planCardCloseWith(row, i); });
        column->addWidget(row);
    }
    const QVariant result = co_await showAppBottomSheet(this, content, AppColors::surface);
    // Validity is tested rather than the number, because Monday gives 0, a real choice, while a
    // sheet closed without one gives an invalid variant.
    if (!self || !result.isValid())
        co_return;
    if (m_inputs.onDayChanged)
        m_inputs.onDayChanged(result.toInt());
}

QCoro::Task<> CalendarMealPlanCard::openAddMealsMenu(QString mealType)
{
    QPointer<CalendarMealPlanCard> self = this;
    QVBoxLayout* column = nullptr;
    QWidget* content = planCardSheetColumn(&column);
    content->setObjectName(QStringLiteral("addMealsMenu"));
    column->addWidget(StyledText::label(QStringLiteral("Come aggiungi il pasto?"), 18, 800,
                                        AppColors::text, content, StyledText::Option::passive));
    struct MenuTile {
        const char* icon;
        const char* title;
        const char* subtitle;
    };
    // The position in this array is the sheet's result and is matched by number below (0 wizard, 1
    // scan, 2 search), so reordering the tiles means changing those branches too.
    const MenuTile tiles[] = {{"sticky-note", "Aggiungi manualmente", "Wizard guidato in 3 step"},
                              {"camera", "Scansiona pasto", "Foto del piatto o codice a barre"},
                              {"lens", "Cerca alimento", "Database alimenti per nome"}};
    for (int i = 0; i < 3; ++i) {
        auto* tile = new PlanCardSheetTile(QString::fromUtf8(tiles[i].icon), QString::fromUtf8(tiles[i].title),
                                           QString::fromUtf8(tiles[i].subtitle), AppColors::primary, content);
        tile->setObjectName(QStringLiteral("addMealsMenuTile"));
        connect(tile, &QAbstractButton::clicked, tile, [tile, i] { planCardCloseWith(tile, i); });
        column->addWidget(tile);
    }
    const QVariant result = co_await showAppBottomSheet(this, content, AppColors::surface);
    if (!self || !result.isValid())
        co_return;
    const int choice = result.toInt();
    // The menu is gone first; the action runs on the next turn.
    QTimer::singleShot(0, this, [this, choice, mealType] {
        // The callbacks are looked up when the timer fires, and one that is not set makes its tile
        // do nothing. With the card as the timer's context, nothing runs if the card dies in
        // between. The wizard's task is not awaited: a QCoro task starts at once and goes on by
        // itself.
        if (choice == 0)
            openAddMealsWizard();
        else if (choice == 1 && m_inputs.onScan)
            m_inputs.onScan(mealType);
        else if (choice == 2 && m_inputs.onFoodSearch)
            m_inputs.onFoodSearch(mealType);
    });
}

QCoro::Task<> CalendarMealPlanCard::openAddMealsWizard()
{
    QPointer<CalendarMealPlanCard> self = this;
    ProviderContainer& c = m_container;
    // The copy lives in the coroutine's frame, so it stays readable even if the card is gone
    // before the wizard closes.
    const DietHost host = m_host;
    co_await showAddMealsWizard(this, c, host);
    if (!self)
        co_return;
    // The wizard's outcome is not looked at: the plan is read again after a cancelled wizard too.
    co_await loadPlan();
}

// Deletes a planned meal in three stages: the guards, the sheet as confirmation, then the service
// call with the meal's key marked busy. Success drops the key's local state and reloads; failure
// puts the row back and shows a message.
QCoro::Task<> CalendarMealPlanCard::showMealOptions(QJsonObject meal)
{
    if (!m_inputs.selfManaged)
        co_return;
    const QJsonValue idValue = meal.value(QLatin1String("id"));
    // JSON numbers are doubles. A meal whose id is absent or is a string cannot be named to the
    // service, so no sheet opens for it.
    if (!idValue.isDouble())
        co_return;
    const qint64 id = qint64(idValue.toDouble());
    // The same key marks the meal in m_busy, m_ticked and m_logIds, so it must be built with
    // mealKey as the slot rows build theirs. A meal without a type counts as "altro".
    const QString key = mealslots::mealKey(mealplancard::mealType(meal, QStringLiteral("altro")), meal);
    if (m_busy.contains(key))
        co_return;
    QPointer<CalendarMealPlanCard> self = this;
    QVBoxLayout* column = nullptr;
    QWidget* content = planCardSheetColumn(&column);
    content->setObjectName(QStringLiteral("mealOptionsSheet"));
    QLabel* name =
        StyledText::label(mealslots::textOf(meal.value(QLatin1String("meal_name"))), 16, 700,
                          MealPalette::deleteRed, content, StyledText::Option::passive);
    name->setObjectName(QStringLiteral("mealOptionsName"));
    column->addWidget(name);
    auto* remove = new PlanCardSheetTile(QStringLiteral("✕"), QStringLiteral("Elimina pasto"), QString(),
                                         MealPalette::deleteRed, content);
    remove->setObjectName(QStringLiteral("mealOptionsDelete"));
    connect(remove, &QAbstractButton::clicked, remove, [remove] { planCardCloseWith(remove, true); });
    column->addWidget(remove);
    const QVariant result = co_await showAppBottomSheet(this, content, AppColors::surface);
    // A dismissed sheet gives an invalid variant, which reads as false, so nothing is deleted
    // without a tap on the tile.
    if (!self || !result.toBool())
        co_return;

    ProviderContainer& c = m_container;
    const DietHost host = m_host;
    // The shared pointer keeps the service alive across the wait, whatever happens to the card or
    // the provider meanwhile.
    std::shared_ptr<ClientWorkoutOps> service = c.read(clientWorkoutOpsProvider);
    // The row waits, disabled, for the answer.
    m_busy.insert(key);
    render();
    // co_await is not allowed inside a catch block, so the exception is stored and both outcomes
    // go through the same self test and the same release of the key.
    std::exception_ptr failure;
    try {
        co_await service->deleteMealFromPlan(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The key is released on success and on failure; left in the set, it would keep the row
    // disabled and make showMealOptions return early for this meal.
    m_busy.remove(key);
    if (failure) {
        render();
        qDebug().noquote() << "[Diet] planned meal deletion failed:" << exceptionText(failure);
        if (OverlayHost* overlay = OverlayHost::of(this))
            overlay->showSnack(QStringLiteral("Errore: ") + DietWizardShell::errorText(failure), false, 4000);
        co_return;
    }
    // The tick and the diary id go before the reload, so no state is left under the key of a
    // deleted meal. On failure they stay as they were.
    m_ticked.remove(key);
    m_logIds.remove(key);
    // The plan is invalidated before loadPlan so that the reload does not start from the old
    // answer. The host must have weeklyMealPlan set, whereas clientData may be absent and is
    // tested.
    c.invalidate(*host.weeklyMealPlan);
    loadPlan();
    if (host.clientData)
        c.invalidate(*host.clientData);
}
