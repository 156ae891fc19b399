#include "features/nutrition/batch_portion_sheet.h"

#include "core/theme/theme.h"
#include "features/nutrition/diet_sheet.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"

#include <QComboBox>
#include <QDebug>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Tooltip with the macros for the current grams, not per 100; refreshFigures sets it again after
// each edit so it stays in step with the kcal beside it.
QString batchMacroTip(const SelectedFoodEntry& e)
{
    const OffFood& f = e.food;
    return QStringLiteral("P %1g  ·  C %2g  ·  G %3g")
        .arg(scaledPortion(f.protein100, e.grams))
        .arg(scaledPortion(f.carbs100, e.grams))
        .arg(scaledPortion(f.fat100, e.grams));
}

} // namespace

// Takes a share in the selection rather than a copy. The container is held by reference and must
// outlive the sheet, and also a batch still running after the sheet is gone.
BatchPortionSheet::BatchPortionSheet(ProviderContainer& container, DietHost host,
                                     std::shared_ptr<FoodSelection> items, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_host(std::move(host))
    , m_items(std::move(items))
    , m_total(nullptr)
    , m_cards(nullptr)
    , m_save(nullptr)
    , m_cancel(nullptr)
{
    setObjectName(QStringLiteral("batchPortionSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("batchPortionClose"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    close->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; font-size: 16px; }").arg(AppColors::text.name()));
    close->setCursor(Qt::PointingHandCursor);
    // The this-> is needed: the local button named close hides the method of the same name.
    connect(close, &QToolButton::clicked, this, [this] { this->close(false); });
    header->addWidget(close);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(StyledText::label(QStringLiteral("RIEPILOGO"), 11, 700, AppColors::grey500,
                                        this, StyledText::Option::paletteColour));
    titles->addWidget(StyledText::label(QStringLiteral("Modifica grammi e pasto"), 17, 700,
                                        AppColors::text, this, StyledText::Option::paletteColour));
    header->addLayout(titles, 1);
    m_total =
        StyledText::label({}, 13, 700, AppColors::primary, this, StyledText::Option::paletteColour);
    m_total->setObjectName(QStringLiteral("batchPortionTotal"));
    m_total->setAttribute(Qt::WA_StyledBackground);
    m_total->setStyleSheet(QStringLiteral("#batchPortionTotal { background: %1; border-radius: 12px; padding: 6px 12px; }")
                               .arg(AppColors::withOpacity(AppColors::primary, 0.15).name(QColor::HexArgb)));
    // Reserves room for five digits so the header does not shift while grams are typed. The 28
    // covers the 12 px padding on both sides (24) plus 4 spare.
    m_total->setMinimumWidth(QFontMetrics(m_total->font()).horizontalAdvance(QStringLiteral("00000 kcal")) + 28);
    m_total->setAlignment(Qt::AlignCenter);
    header->addWidget(m_total);
    column->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* cardsBox = new QWidget;
    m_cards = new QVBoxLayout(cardsBox);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(10);
    // The scroll area takes ownership of cardsBox. The box and its m_cards layout stay for the
    // life of the sheet; a rebuild only replaces what is in them.
    scroll->setWidget(cardsBox);
    column->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(10);
    m_cancel = new QPushButton(QStringLiteral("Annulla"), this);
    m_cancel->setObjectName(QStringLiteral("batchPortionCancel"));
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setMinimumHeight(48);
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                           " border-radius: 16px; font-size: 14px; font-weight: 600; }"
                                           "QPushButton:disabled { color: %3; }")
                                .arg(AppColors::text.name(), AppColors::white(0.2).name(QColor::HexArgb),
                                     AppColors::grey600.name()));
    connect(m_cancel, &QPushButton::clicked, this, [this] { this->close(false); });
    footer->addWidget(m_cancel, 1);
    // The task returned by saveAll is dropped on purpose: a QCoro task starts at once and runs on
    // without being awaited.
    m_save = new PrimaryButton(QStringLiteral("✓  Registra tutti"), [this] { saveAll(); }, this);
    m_save->setObjectName(QStringLiteral("batchPortionSave"));
    footer->addWidget(m_save, 2);
    column->addLayout(footer);

    // Each profile update that carries a value replaces the slots; one without a value leaves the
    // current slots alone. The cards are rebuilt even when no entry moved, since their meal boxes
    // still list the old slots.
    if (m_host.clientData) {
        m_container.watch<ClientProfile>(*m_host.clientData, this, [this](const AsyncValue<ClientProfile>& v) {
            if (v.value) {
                setTypes(v.value->mealFrequency);
                fixMealTypes();
                rebuildCards();
            }
        });
    }
    // Still empty when there is no client data or no profile has arrived yet; the slots for an
    // unknown frequency stand in until one does.
    if (m_types.isEmpty())
        setTypes(std::nullopt);
    fixMealTypes();
    rebuildCards();
    // After the first frame: meal types the client's slots lack take the first slot.
    QPointer<BatchPortionSheet> self = this;
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->fixMealTypes();
    });
}

void BatchPortionSheet::setTypes(const std::optional<QString>& mealFrequency)
{
    m_types = mealslots::slotsForFrequency(mealslots::mealsPerDay(mealFrequency));
}

// Gives entries whose meal is not among the slots the first slot's key. With slots a, b, c an
// entry set to x becomes a, and one set to b is untouched. It writes to the shared entries, so the
// change is seen outside the sheet too.
void BatchPortionSheet::fixMealTypes()
{
    // Without slots there is no first one to fall back on, and calling first() on an empty list is
    // invalid.
    if (m_types.isEmpty())
        return;
    bool changed = false;
    for (const auto& e : m_items->entries) {
        const bool known = std::any_of(m_types.begin(), m_types.end(),
                                       [&](const mealslots::MealSlot& s) { return s.key == e->mealType; });
        if (!known) {
            e->mealType = m_types.first().key;
            changed = true;
        }
    }
    if (changed)
        rebuildCards();
}

// Uses the same scaledPortion call as the cards, so the header follows the same grams; an empty
// selection gives 0.
int BatchPortionSheet::totalKcal() const
{
    int total = 0;
    for (const auto& e : m_items->entries)
        total += scaledPortion(e->food.kcal100, e->grams);
    return total;
}

// Draws everything anew from the selection. The four widget lists are filled in entry order, and
// refreshFigures relies on index i meaning the same food in the labels and in the entries.
void BatchPortionSheet::rebuildCards()
{
    while (QLayoutItem* item = m_cards->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Deleted later, not now: a rebuild can start from the click of a delete button on one
            // of these cards, and that button must survive its own signal. Hiding first keeps the
            // old card from showing until then.
            w->deleteLater();
        }
        // The layout item is separate from its widget and belongs to us after takeAt; the trailing
        // stretch has no widget, so this is all there is to free for it.
        delete item;
    }
    m_gramsCtrls.clear();
    m_mealBoxes.clear();
    m_kcalLabels.clear();
    m_deleteButtons.clear();
    for (int i = 0; i < m_items->entries.size(); ++i) {
        // The handlers below copy this pointer, so the entry stays alive as long as its card, even
        // once it has left the selection.
        std::shared_ptr<SelectedFoodEntry> entry = m_items->entries[i];
        auto* card = new QWidget;
        card->setObjectName(QStringLiteral("batchPortionCard"));
        card->setAttribute(Qt::WA_StyledBackground);
        // Selecting by object name keeps the card's background off the labels and fields inside
        // it.
        card->setStyleSheet(QStringLiteral("#batchPortionCard { background: %1; border-radius: 16px; }")
                                .arg(AppColors::white(0.04).name(QColor::HexArgb)));
        auto* col = new QVBoxLayout(card);
        col->setContentsMargins(14, 12, 10, 12);
        col->setSpacing(6);
        auto* top = new QHBoxLayout;
        auto* name = StyledText::label(entry->food.name, 14, 600, AppColors::text, card,
                                       StyledText::Option::paletteColour);
        name->setWordWrap(true);
        // Caps a wrapped name at two lines; with a line spacing of 18 the limit is 18 * 2 + 2 = 38
        // px.
        name->setMaximumHeight(QFontMetrics(name->font()).lineSpacing() * 2 + 2);
        top->addWidget(name, 1);
        auto* kcal = StyledText::label({}, 14, 700, AppColors::primary, card,
                                       StyledText::Option::paletteColour);
        kcal->setObjectName(QStringLiteral("batchPortionKcal"));
        kcal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        kcal->setMinimumWidth(QFontMetrics(kcal->font()).horizontalAdvance(QStringLiteral("00000 kcal")));
        top->addWidget(kcal);
        auto* del = new QPushButton(QStringLiteral("✕"), card);
        del->setObjectName(QStringLiteral("batchPortionDelete"));
        del->setToolTip(QStringLiteral("Rimuovi"));
        del->setFlat(true);
        del->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; color: %1; background: transparent; border: none; font-size: 15px; }").arg(AppColors::grey500.name()));
        del->setCursor(Qt::PointingHandCursor);
        del->setFixedSize(32, 32);
        // Looks the entry up when clicked instead of keeping i, which would point to another food
        // once an earlier one is removed. An entry no longer in the selection is ignored.
        connect(del, &QPushButton::clicked, this, [this, entry] {
            const auto& list = m_items->entries;
            const auto at = std::find(list.begin(), list.end(), entry);
            if (at != list.end())
                removeAt(int(at - list.begin()));
        });
        top->addWidget(del);
        col->addLayout(top);
        if (!entry->food.brand.isEmpty())
            col->addWidget(StyledText::label(entry->food.brand, 12, 400, AppColors::textSecondary,
                                             card, StyledText::Option::paletteColour));
        auto* fields = new QHBoxLayout;
        fields->setSpacing(10);
        auto* grams = new QLineEdit(QString::number(entry->grams), card);
        grams->setObjectName(QStringLiteral("batchPortionGrams"));
        // Digits only: the Italian locale's validator would take "1.000", which toInt does not
        // read.
        auto* digits = new QIntValidator(0, 99999, grams);
        digits->setLocale(QLocale::c());
        grams->setValidator(digits);
        grams->setInputMethodHints(Qt::ImhDigitsOnly);
        grams->setMinimumHeight(40);
        // Keeps typed digits clear of the "g" label laid over the right end of the field.
        grams->setTextMargins(0, 0, 18, 0);
        grams->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border-radius: 12px; color: %2; padding: 0 10px;"
                                            " font-size: 14px; border: 1px solid %3; }")
                                 .arg(AppColors::white(0.06).name(QColor::HexArgb), AppColors::text.name(),
                                      AppColors::white(0.08).name(QColor::HexArgb)));
        // A child of the field, which is how refreshFigures finds it again to place it.
        auto* suffix = StyledText::label(QStringLiteral("g"), 13, 500, AppColors::grey500, grams,
                                         StyledText::Option::paletteColour);
        suffix->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; border: none; }").arg(AppColors::grey500.name()));
        suffix->move(0, 0);
        connect(grams, &QLineEdit::textChanged, this, [this, entry, grams, suffix](const QString& t) {
            Q_UNUSED(grams);
            Q_UNUSED(suffix);
            bool ok = false;
            const int v = t.toInt(&ok);
            // Text that is not a number counts as 0 grams: clearing 150 to type 80 passes through
            // 0, then 8, then 80, and the totals follow each step.
            entry->grams = ok ? v : 0;
            refreshFigures();
        });
        fields->addWidget(grams, 1);
        auto* meal = new QComboBox(card);
        meal->setObjectName(QStringLiteral("batchPortionMeal"));
        meal->setMinimumHeight(40);
        meal->setStyleSheet(QStringLiteral("QComboBox { background: %1; border-radius: 12px; color: %2; padding: 0 10px;"
                                           " font-size: 14px; border: 1px solid %3; }"
                                           "QComboBox QAbstractItemView { background: %4; color: %2; }")
                                .arg(AppColors::white(0.06).name(QColor::HexArgb), AppColors::text.name(),
                                     AppColors::white(0.08).name(QColor::HexArgb), AppColors::menuSurface.name()));
        for (const mealslots::MealSlot& s : m_types)
            meal->addItem(s.label, s.key);
        // Matched by key, not by label. A meal outside the slots leaves the box blank rather than
        // showing a slot the entry does not have.
        const int current = meal->findData(entry->mealType);
        if (current >= 0)
            meal->setCurrentIndex(current);
        else
            meal->setCurrentIndex(-1);
        // activated fires only on a user's choice, so setting the index in code never writes back
        // to the entry.
        connect(meal, &QComboBox::activated, this, [entry, meal](int index) {
            entry->mealType = meal->itemData(index).toString();
        });
        fields->addWidget(meal, 2);
        col->addLayout(fields);
        m_cards->addWidget(card);
        m_gramsCtrls << grams;
        m_mealBoxes << meal;
        m_kcalLabels << kcal;
        m_deleteButtons << del;
        // A profile update can rebuild the cards in the middle of a save, and the new fields must
        // then start locked like the old ones.
        grams->setEnabled(!m_saving);
        meal->setEnabled(!m_saving);
        del->setEnabled(!m_saving);
    }
    m_cards->addStretch(1);
    refreshFigures();
}

// Updates texts in place so the field being typed in keeps its focus and cursor. The loop stops at
// the shorter list, as the shared selection may have changed since the cards were built.
void BatchPortionSheet::refreshFigures()
{
    for (int i = 0; i < m_kcalLabels.size() && i < m_items->entries.size(); ++i) {
        const SelectedFoodEntry& e = *m_items->entries[i];
        m_kcalLabels[i]->setText(QString::number(scaledPortion(e.food.kcal100, e.grams)) + QStringLiteral(" kcal"));
        m_kcalLabels[i]->setToolTip(batchMacroTip(e));
    }
    for (QLineEdit* g : m_gramsCtrls)
        if (QLabel* suffix = g->findChild<QLabel*>())
            suffix->move(g->width() - suffix->sizeHint().width() - 12, (g->height() - suffix->sizeHint().height()) / 2);
    m_total->setText(QString::number(totalKcal()) + QStringLiteral(" kcal"));
}

void BatchPortionSheet::removeAt(int index)
{
    if (m_saving || index < 0 || index >= m_items->entries.size())
        return;
    if (m_items->entries.size() < 2) {
        close(false); // the last food stays selected
        return;
    }
    m_items->entries.removeAt(index);
    rebuildCards();
}

// Hides QWidget::close(), so that leaving the sheet from this class hands a result to
// closeDietSheet.
void BatchPortionSheet::close(bool result)
{
    closeDietSheet(this, result);
}

QCoro::Task<> BatchPortionSheet::saveAll()
{
    if (m_saving)
        co_return;
    // Set before the first co_await, so a second click during the save returns at once and
    // removeAt refuses to alter the batch.
    m_saving = true;
    m_save->setLoading(true);
    m_save->setLabel(QStringLiteral("Salvo…"));
    m_cancel->setEnabled(false);
    for (QWidget* w : m_gramsCtrls)
        w->setEnabled(false);
    for (QWidget* w : m_mealBoxes)
        w->setEnabled(false);
    for (QWidget* w : m_deleteButtons)
        w->setEnabled(false);

    // The sheet may be destroyed at any co_await, so from here to the check of self the code uses
    // only these locals and no members.
    QPointer<BatchPortionSheet> self = this;
    ProviderContainer& container = m_container;
    const DietHost host = m_host;
    std::shared_ptr<FoodSelection> items = m_items;
    // The batch as it stands now; the loop goes on if the recap closes meanwhile.
    const QList<std::shared_ptr<SelectedFoodEntry>> batch = items->entries;
    QSet<SelectedFoodEntry*> logged;
    int failed = 0;
    // Foods go out one at a time. The copied list fixes which foods are in the batch, but the
    // entries are shared, so grams and meal are read when each one's turn comes.
    for (const auto& entry : batch) {
        DietMealEntry meal;
        meal.calories = scaledPortion(entry->food.kcal100, entry->grams);
        meal.protein = scaledPortion(entry->food.protein100, entry->grams);
        meal.carbs = scaledPortion(entry->food.carbs100, entry->grams);
        meal.fat = scaledPortion(entry->food.fat100, entry->grams);
        meal.mealType = entry->mealType;
        meal.name = entry->food.name;
        meal.source = QStringLiteral("search");
        std::optional<qint64> id;
        // With no logMeal callback the id stays empty and the food counts as failed.
        if (host.logMeal)
            id = co_await host.logMeal(container, meal);
        if (id)
            logged.insert(entry.get());
        else
            ++failed;
    }
    // A logged food leaves the selection, so a retry never logs it twice.
    items->entries.removeIf([&](const std::shared_ptr<SelectedFoodEntry>& e) { return logged.contains(e.get()); });
    // Written before the check of self, so the selection's other holders get the outcome even
    // without the sheet. With three foods and one refused, lastLogged is 2, lastFailed is 1 and
    // the refused food remains selected.
    items->lastLogged = int(logged.size());
    items->lastFailed = failed;
    if (failed > 0)
        qDebug().noquote() << "[Diet] batch logged" << logged.size() << "of" << batch.size();
    if (!self)
        co_return;
    m_logged = int(logged.size());
    m_failed = failed;
    Q_EMIT saveFinished();
    // Any failure closes with false; an empty batch has no failures and closes with true.
    close(failed == 0);
}
