/*
 * Builds two widgets over a NutritionistPlanner: the catalogue column with search, category
 * filter, chip list and trash, and the form that adds a custom food. The planner keeps the foods
 * and pins; the catalogue holds the query, the filter and a search index, and rebuild derives the
 * shown rows from them. A drag starts at the list's viewport and, dropped on the trash, leads to a
 * question and then to the planner's deleteFood. Dialogs answer through callbacks that run later,
 * so those hold weak pointers to the widget and test them first.
 */
#include "workspaces/nutritionist/planner/nutritionist_food_panel.h"

#include "core/platform/clock.h"
#include "core/theme/nutritionist_palette.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/drag_controller.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/search_icon.h"
#include "kit/styled_text.h"
#include "workspaces/nutritionist/planner/nutritionist_day_view.h"
#include "workspaces/nutritionist/planner/nutritionist_food_dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

void foodPanelSnack(QWidget* context, const QString& text)
{
    if (OverlayHost* host = OverlayHost::of(context))
        host->showSnack(text, false, 4000);
    else
        OverlayHost::reportMissing(context, "planner snackbar");
}

QString foodFieldStyle()
{
    // The translucent colours are written as #AARRGGBB, since a plain name() would lose the alpha
    // and give an opaque field. foodField and the search box share this style.
    return QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 4px 8px; }"
                          "QLineEdit:focus { border: 1px solid %4; }")
        .arg(AppColors::withOpacity(AppColors::text, 0.05).name(QColor::HexArgb), AppColors::text.name(),
             AppColors::withOpacity(AppColors::text, 0.12).name(QColor::HexArgb), NutritionistColors::role.name());
}

QLineEdit* foodField(const QString& label, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(label);
    field->setFont(AppTheme::font(13));
    field->setMinimumHeight(40);
    field->setStyleSheet(foodFieldStyle());
    return field;
}

} // namespace

NutritionistTrashZone::NutritionistTrashZone(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("foodTrash"));
    setFixedHeight(56);
}

QString NutritionistTrashZone::text() const
{
    return m_hovering ? QStringLiteral("Rilascia per eliminare") : QStringLiteral("Cestino");
}

// The words change at once with m_hovering, while the colours follow over 140 ms through
// m_strength. The fade starts from the strength reached so far: leaving when it stands at 0.6 runs
// from 0.6 to 0, with no jump.
void NutritionistTrashZone::setHovering(bool on)
{
    if (m_hovering == on)
        return;
    m_hovering = on;
    if (!m_anim) {
        m_anim = new QVariantAnimation(this);
        m_anim->setDuration(140);
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_strength = v.toReal();
            update();
        });
    }
    m_anim->stop();
    m_anim->setStartValue(m_strength);
    m_anim->setEndValue(on ? 1.0 : 0.0);
    m_anim->start();
    // Shows the new words without waiting for the first step of the fade.
    update();
}

void NutritionistTrashZone::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // 0 is at rest and 1 is hovered: the border goes from 0.35 to full opacity and from 1 to 2 px,
    // the fill from 0.06 to 0.22.
    const qreal s = m_strength;
    p.setPen(QPen(AppColors::withOpacity(AppColors::error, 0.35 + 0.65 * s), 1 + s));
    p.setBrush(AppColors::withOpacity(AppColors::error, 0.06 + 0.16 * s));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    p.setPen(AppColors::error);
    p.setFont(AppTheme::font(13, 600));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("\U0001F5D1  ") + text());
}

NutritionistFoodCatalogue::NutritionistFoodCatalogue(NutritionistPlanner* planner, DragController* drag, QWidget* parent)
    : QWidget(parent)
    , m_planner(planner)
    , m_drag(drag)
{
    setObjectName(QStringLiteral("foodCatalogue"));
    setFixedWidth(170);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("foodSearch"));
    m_search->setPlaceholderText(QStringLiteral("Cerca alimento\u2026"));
    m_search->setFixedHeight(36);
    m_search->setFont(AppTheme::font(12));
    m_search->setStyleSheet(foodFieldStyle());
    addSearchIcon(m_search, 14, AppColors::textSecondary);
    m_searchClear = m_search->addAction(QIcon(IconsaxIcon::pixmap(QStringLiteral("close"), 12, AppColors::textSecondary)),
                                        QLineEdit::TrailingPosition);
    m_searchClear->setObjectName(QStringLiteral("foodSearchClear"));
    m_searchClear->setVisible(false);
    col->addWidget(m_search);

    auto* filterRow = new QHBoxLayout;
    // No gap: the two buttons read as one, with the left corners rounded on the first and the
    // right ones on the second by the style sheets in rebuild.
    filterRow->setSpacing(0);
    m_filter = new QPushButton(this);
    m_filter->setObjectName(QStringLiteral("categoryFilterButton"));
    m_filter->setFixedHeight(32);
    m_filter->setFont(AppTheme::font(12, 600));
    m_filterClear = new QPushButton(QStringLiteral("\u2715"), this);
    m_filterClear->setObjectName(QStringLiteral("categoryFilterClear"));
    m_filterClear->setFixedSize(28, 32);
    filterRow->addWidget(m_filter, 1);
    filterRow->addWidget(m_filterClear);
    col->addLayout(filterRow);

    m_model = new NutritionistFoodListModel(this);
    m_list = new NutritionistFoodListView(m_model, this);
    m_list->setFixedWidth(170);
    col->addWidget(m_list);
    m_empty = StyledText::label(QStringLiteral("Nessun risultato"), 12, 500, AppColors::textHint,
                                this, StyledText::Option::paletteColour);
    m_empty->setObjectName(QStringLiteral("foodListEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFixedHeight(60);
    col->addWidget(m_empty);
    m_trash = new NutritionistTrashZone(this);
    col->addWidget(m_trash);
    // The list's height follows its rows, so the stretch takes what is left and keeps the widgets
    // at the top.
    col->addStretch(1);

    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(m_searchClear, &QAction::triggered, m_search, &QLineEdit::clear);
    connect(m_filter, &QPushButton::clicked, this, &NutritionistFoodCatalogue::pickCategoryFilter);
    // One button with two uses, matching the sign rebuild gives it: without a filter it opens the
    // choice, with one it clears the filter.
    connect(m_filterClear, &QPushButton::clicked, this, [this] {
        if (m_categoryFilter.isEmpty())
            pickCategoryFilter();
        else
            setCategoryFilter({});
    });
    // The view only reports the tap. The planner keeps the pins, and rebuild reads them back from
    // currentPinnedIds.
    connect(m_list, &NutritionistFoodListView::pinTapped, this, [this](const QString& id) {
        if (m_planner)
            m_planner->togglePinned(id);
    });
    connect(planner, &NutritionistPlanner::changed, this, [this] { rebuild(); });
    // drag may be null: the column then works without drags and the trash takes no drops.
    if (drag) {
        QPointer<NutritionistFoodCatalogue> self(this);
        QPointer<NutritionistFoodListView> list(m_list);
        drag->addItemSource(m_list->viewport(), kPlannerFoodDragKind,
                            [self, list](const QPoint& pos) -> std::optional<DragController::Item> {
                                if (!self || !list)
                                    return std::nullopt;
                                const QModelIndex index = list->indexAt(pos);
                                if (!index.isValid())
                                    return std::nullopt;
                                const QRect r = list->visualRect(index);
                                const QRect chip(r.left(), r.top(), plannerchip::kWidth, plannerchip::kHeight);
                                // The row also covers the 4 px gap and the width beyond the 158 px
                                // chip; a press there drags nothing.
                                if (!chip.contains(pos))
                                    return std::nullopt;
                                // A copy, so that the payload outlives a rebuild that replaces the
                                // model's foods during the drag.
                                const PlannerFoodItem food = list->foodModel()->foods().at(index.row());
                                // Kept for dragStarted, whose handler below gets no id. The chip
                                // fades only then, not at the press.
                                self->m_pressedId = food.id;
                                return DragController::Item{QVariant::fromValue(food),
                                                            plannerchip::ghost(food, list->devicePixelRatioF()), chip};
                            });
        QPointer<NutritionistTrashZone> trash(m_trash);
        drag->addTarget(
            m_trash, kPlannerFoodDragKind,
            [trash](bool on) {
                if (trash)
                    trash->setHovering(on);
            },
            [this](const QVariant& payload) {
                // Only a food payload leads on, and the drop doesn't delete yet: the question
                // comes first.
                if (payload.canConvert<PlannerFoodItem>())
                    confirmDeleteFood(payload.value<PlannerFoodItem>());
            });
        // The chip left in the list fades while its copy is dragged.
        connect(drag, &DragController::dragStarted, this, [this] { m_model->setDraggingId(m_pressedId); });
        // An empty id matches no row in lookOf, so the faded chip returns to full colour.
        connect(drag, &DragController::dragEnded, this, [this] {
            m_pressedId.clear();
            m_model->setDraggingId({});
        });
    }
    // Must stay last: it fills the widgets made above, and the look of the two filter buttons is
    // set nowhere else.
    rebuild();
}

QStringList NutritionistFoodCatalogue::visibleNames() const
{
    QStringList names;
    for (const PlannerFoodItem& f : m_model->foods())
        names << f.name;
    return names;
}

void NutritionistFoodCatalogue::setCategoryFilter(const QSet<QString>& filter)
{
    m_categoryFilter = filter;
    rebuild();
}

// Runs on each change of the query, a filter change and the planner's signal, so the costly parts
// are held back: the index until foodsRevision moves, the style sheets until the filter switches
// on or off.
void NutritionistFoodCatalogue::rebuild()
{
    if (!m_planner)
        return;
    // The lower-cased names are kept until the catalogue itself changes.
    if (m_indexRevision != m_planner->foodsRevision()) {
        m_index = plannercatalogue::makeIndex(m_planner->allFoods());
        m_indexRevision = m_planner->foodsRevision();
    }
    const QString query = m_search->text();
    m_searchClear->setVisible(!query.isEmpty());
    const QSet<QString> pinned = m_planner->currentPinnedIds();
    // The result holds positions in m_index.foods, so it is valid only until the index is made
    // anew; the foods are copied out at once.
    const QList<int> rows = plannercatalogue::visibleFoods(m_index, query, m_categoryFilter, pinned);
    QList<PlannerFoodItem> foods;
    foods.reserve(rows.size());
    for (int i : rows)
        foods << m_index.foods.at(i);
    // Read before the move below, which takes the contents of foods; for the same reason the
    // height counts rows instead of foods.
    const bool empty = foods.isEmpty();
    const int rowHeight = plannerchip::kHeight + plannerchip::kGap;
    // The chips show their pins only while pinScopeKey has a value.
    m_model->setFoods(std::move(foods), pinned, m_planner->pinScopeKey().has_value());
    // 52 px a row, up to 440: three foods take 156, eight take 416, and nine would need 468, so
    // from there on the list scrolls.
    m_list->setFixedHeight(std::min(440, int(rows.size()) * rowHeight));
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);

    const bool filtered = !m_categoryFilter.isEmpty();
    // Set on each run, before the early return, since the label depends on the set itself and not
    // just on whether there is one.
    m_filter->setText(plannercatalogue::filterLabel(m_categoryFilter));
    // A style sheet costs a re-polish: set only when the look changes, not on every keystroke.
    if (m_filterStyled && *m_filterStyled == filtered)
        return;
    // From here on the code runs at the first call, when m_filterStyled is unset, and when the
    // filter switches on or off. Anything that must follow each keystroke belongs above the
    // return.
    m_filterStyled = filtered;
    m_filterClear->setText(filtered ? QStringLiteral("\u2715") : QStringLiteral("\u25BE"));
    m_filterClear->setToolTip(filtered ? QStringLiteral("Rimuovi filtro") : QString());
    const QColor fg = filtered ? AppColors::primary : AppColors::textSecondary;
    const QColor bg = filtered ? AppColors::withOpacity(AppColors::primary, 0.14) : AppColors::withOpacity(AppColors::text, 0.05);
    m_filter->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-top-left-radius: 8px;"
                                           " border-bottom-left-radius: 8px; padding: 0 8px; text-align: left;"
                                           " font-size: 12px; font-weight: 600; }")
                                .arg(bg.name(QColor::HexArgb), fg.name(QColor::HexArgb)));
    m_filterClear->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-top-right-radius: 8px;"
                                                " border-bottom-right-radius: 8px; padding: 0; font-size: 12px; }")
                                     .arg(bg.name(QColor::HexArgb), fg.name(QColor::HexArgb)));
}

void NutritionistFoodCatalogue::pickCategoryFilter()
{
    QPointer<NutritionistFoodCatalogue> self(this);
    openCategoryFilter(this, m_categoryFilter, [self](const QSet<QString>& chosen) {
        if (self)
            self->setCategoryFilter(chosen);
    });
}

void NutritionistFoodCatalogue::confirmDeleteFood(const PlannerFoodItem& food)
{
    if (!m_planner)
        return;
    // Counted for the question only; the message after the deletion uses the number deleteFood
    // returns.
    const int placements = m_planner->placementsOf(food.id);
    QPointer<NutritionistFoodCatalogue> self(this);
    // food is captured by copy: the drop handler passes a temporary that is gone once this method
    // returns, before a later answer.
    openDeleteFood(this, food, placements, [self, food](bool yes) {
        if (!yes || !self || !self->m_planner)
            return;
        const int removed = self->m_planner->deleteFood(food);
        if (OverlayHost* host = OverlayHost::of(self))
            host->showSnack(plannercatalogue::deletedText(food.name, removed), AppColors::surface, 4000);
    });
}

// clock may be null; addCustomFood then uses the system time.
NutritionistCustomFoodForm::NutritionistCustomFoodForm(NutritionistPlanner* planner, std::shared_ptr<Clock> clock,
                                                       QWidget* parent)
    : QWidget(parent)
    , m_planner(planner)
    , m_clock(std::move(clock))
    , m_emoji(plannercatalogue::kDefaultFoodEmoji)
{
    setObjectName(QStringLiteral("customFoodForm"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(10);
    auto* heading = new QHBoxLayout;
    heading->addWidget(StyledText::label(QStringLiteral("\u2795"), 14, 600,
                                         NutritionistColors::role, this,
                                         StyledText::Option::paletteColour));
    heading->addWidget(StyledText::label(QStringLiteral("Aggiungi nuovo alimento"), 15, 700,
                                         AppColors::text, this, StyledText::Option::paletteColour),
                       1);
    col->addLayout(heading);
    auto* note = StyledText::label(
        QStringLiteral(
            "Inserisci kcal e macros per 100 g. L'alimento sarà salvato in modo permanente."),
        12, 400, AppColors::textSecondary, this, StyledText::Option::paletteColour);
    note->setWordWrap(true);
    col->addWidget(note);

    auto* nameRow = new QHBoxLayout;
    m_name = foodField(QStringLiteral("Nome alimento"), this);
    m_name->setObjectName(QStringLiteral("customFoodName"));
    m_emojiButton = new QPushButton(this);
    m_emojiButton->setObjectName(QStringLiteral("customFoodEmoji"));
    m_emojiButton->setFixedSize(96, 44);
    m_emojiButton->setFont(AppTheme::font(18));
    m_emojiButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                                                " padding: 0; font-size: 18px; }")
                                     .arg(AppColors::withOpacity(AppColors::text, 0.05).name(QColor::HexArgb), AppColors::text.name(),
                                          AppColors::withOpacity(AppColors::text, 0.12).name(QColor::HexArgb)));
    nameRow->addWidget(m_name, 1);
    nameRow->addWidget(m_emojiButton);
    col->addLayout(nameRow);

    auto* gramsRow = new QHBoxLayout;
    m_grams = foodField(QStringLiteral("Grammi per 1 unità (qty) \u2014 opzionale"), this);
    m_grams->setObjectName(QStringLiteral("customFoodGrams"));
    // The hints only guide an on-screen keyboard and keep no typed text out; addCustomFood hands
    // the raw text to checkCustomFood.
    m_grams->setInputMethodHints(Qt::ImhDigitsOnly);
    auto* gramsNote = StyledText::label(
        QStringLiteral(
            "Usa questo campo se vuoi dosare in \"quantità\" (es. 1 cioccolatino = 20g, 1 pera = "
            "120g). Kcal/macros verranno calcolate in base al peso."),
        11, 400, AppColors::textSecondary, this, StyledText::Option::paletteColour);
    gramsNote->setWordWrap(true);
    gramsRow->addWidget(m_grams, 2);
    gramsRow->addWidget(gramsNote, 3);
    col->addLayout(gramsRow);

    auto* values = new QHBoxLayout;
    m_kcal = foodField(QStringLiteral("kcal / 100g"), this);
    m_protein = foodField(QStringLiteral("Proteine (g)"), this);
    m_carbs = foodField(QStringLiteral("Carbo (g)"), this);
    m_fat = foodField(QStringLiteral("Grassi (g)"), this);
    // In the order of the loop below, which pairs name and field by position: a new value needs an
    // entry in both.
    const QStringList names{QStringLiteral("customFoodKcal"), QStringLiteral("customFoodProtein"),
                            QStringLiteral("customFoodCarbs"), QStringLiteral("customFoodFat")};
    int i = 0;
    for (QLineEdit* f : {m_kcal, m_protein, m_carbs, m_fat}) {
        f->setObjectName(names[i++]);
        f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        values->addWidget(f, 1);
    }
    col->addLayout(values);

    auto* foot = new QHBoxLayout;
    foot->addWidget(StyledText::label(QStringLiteral("Categoria cibo"), 12, 500,
                                      AppColors::textSecondary, this,
                                      StyledText::Option::paletteColour));
    m_category = new QComboBox(this);
    m_category->setObjectName(QStringLiteral("customFoodCategory"));
    // The shown text has the icon in front; the bare category goes in as item data, which
    // addCustomFood reads.
    for (const QString& c : plannercatalogue::categories())
        m_category->addItem(plannercatalogue::categoryIcon(c) + QStringLiteral("  ") + c, c);
    foot->addWidget(m_category, 1);
    m_save = new QPushButton(QStringLiteral("\U0001F4BE  Salva alimento"), this);
    m_save->setObjectName(QStringLiteral("customFoodSave"));
    m_save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px; padding: 9px 16px; }")
                              .arg(NutritionistColors::role.name(), AppColors::onPrimary.name()));
    foot->addWidget(m_save);
    col->addLayout(foot);

    connect(m_emojiButton, &QPushButton::clicked, this, &NutritionistCustomFoodForm::pickFoodEmoji);
    connect(m_save, &QPushButton::clicked, this, &NutritionistCustomFoodForm::addCustomFood);
    // Sets the emoji button's text and the starting category, so it needs the widgets above.
    resetForm();
}

// m_emoji is what gets saved; the button's text has an arrow added and can't be read back as the
// emoji.
void NutritionistCustomFoodForm::setEmoji(const QString& emoji)
{
    m_emoji = emoji;
    m_emojiButton->setText(emoji + QStringLiteral("  \u25BE"));
}

void NutritionistCustomFoodForm::resetForm()
{
    for (QLineEdit* f : {m_name, m_kcal, m_protein, m_carbs, m_fat, m_grams})
        f->clear();
    setEmoji(plannercatalogue::kDefaultFoodEmoji);
    // The combo was filled from the same list in the same order, so the position in the list is
    // the row in the box. If "Altro" weren't there, indexOf would give -1 and nothing would be
    // selected.
    m_category->setCurrentIndex(int(plannercatalogue::categories().indexOf(QStringLiteral("Altro"))));
}

void NutritionistCustomFoodForm::pickFoodEmoji()
{
    QPointer<NutritionistCustomFoodForm> self(this);
    openEmojiPicker(this, [self](const QString& emoji) {
        // An empty emoji is a dismissal and keeps the current one.
        if (self && !emoji.isEmpty())
            self->setEmoji(emoji);
    });
}

// Checks first and changes nothing until the input passes: a duplicate or an error leaves the form
// as typed, so the user can correct it. Only a valid food clears the form and goes to the planner.
void NutritionistCustomFoodForm::addCustomFood()
{
    if (!m_planner)
        return;
    // Filled by position from eight strings, so two swapped entries would still compile. The order
    // is name, emoji, kcal, protein, carbs, fat, grams, category.
    plannercatalogue::CustomFoodInput input{m_name->text(), m_emoji,          m_kcal->text(), m_protein->text(),
                                            m_carbs->text(), m_fat->text(),   m_grams->text(),
                                            m_category->currentData().toString()};
    const qint64 now = m_clock ? m_clock->nowMs() : QDateTime::currentMSecsSinceEpoch();
    const plannercatalogue::CustomFoodCheck check = plannercatalogue::checkCustomFood(input, m_planner->allFoods(), now);
    if (check.duplicate) {
        openDuplicateFood(this, *check.duplicate);
        return;
    }
    if (!check.food) {
        foodPanelSnack(this, check.error);
        return;
    }
    resetForm();
    m_planner->addCustomFood(*check.food);
    // The name comes from the checked food, as the fields are already empty.
    foodPanelSnack(this, plannercatalogue::savedText(check.food->name));
}
