/*
 * Lets the user pick a food and a portion in grams, and hands the pair back to an awaiting caller.
 * The sheet has two views, search and portion editor, and m_selected alone decides which one
 * shows: render switches to the editor when it holds a food and to the search otherwise. Typed
 * text goes to the search object, whose signals fill the result model and choose the body page. A
 * tapped result becomes the selection, the editor adjusts m_grams, and the add button closes the
 * sheet with both values, which showPlanFoodPicker unpacks.
 */
#include "features/nutrition/plan_food_picker.h"

#include "core/theme/theme.h"
#include "features/live/websocket_service.h"
#include "features/nutrition/diet_sheet.h"
#include "features/nutrition/food_search_run.h"
#include "features/nutrition/food_search_sheet.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by the search and grams fields. The translucent whites need the HexArgb form to keep
// their alpha.
QString pickerFieldStyle()
{
    return QStringLiteral("QLineEdit { background: %1; border-radius: 14px; color: %2; padding: 0 10px;"
                          " font-size: 14px; border: 1px solid %3; }")
        .arg(AppColors::white(0.06).name(QColor::HexArgb), AppColors::text.name(),
             AppColors::white(0.08).name(QColor::HexArgb));
}

} // namespace

// A given food opens the sheet straight in the portion editor with initialGrams; without one it
// starts on the search. Both views have to be built before render runs, because render and its
// helpers use their widgets without null checks.
PlanFoodPickerSheet::PlanFoodPickerSheet(ProviderContainer& container, std::optional<OffFood> food,
                                         int initialGrams, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_search(new FoodSearchRun(container.read(foodSearchTimersProvider), kDebounce,
                                 foodServiceSearch(container),
                                 QStringLiteral("[Diet] plan food search failed:"), this))
    , m_selected(std::move(food))
    , m_grams(initialGrams)
{
    setObjectName(QStringLiteral("planFoodPicker"));
    prepareFoodCatalogue();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    m_headerButton = new QToolButton(this);
    m_headerButton->setObjectName(QStringLiteral("planFoodPickerHeaderButton"));
    m_headerButton->setAutoRaise(true);
    m_headerButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; font-size: 16px; }").arg(AppColors::text.name()));
    m_headerButton->setCursor(Qt::PointingHandCursor);
    // One button serves both views, and the choice is made at click time. Even when the sheet was
    // opened with a food, the first press leads to the search and the second closes. The empty
    // QVariant is what the caller sees as no choice.
    connect(m_headerButton, &QToolButton::clicked, this, [this] {
        if (m_selected)
            backToSearch();
        else
            closeDietSheet(this, QVariant());
    });
    header->addWidget(m_headerButton);
    m_title =
        StyledText::label({}, 18, 700, AppColors::text, this, StyledText::Option::paletteColour);
    m_title->setObjectName(QStringLiteral("planFoodPickerTitle"));
    header->addWidget(m_title, 1);
    column->addLayout(header);

    m_views = new QStackedWidget(this);
    // The order matters: render addresses the search as page 0 and the portion editor as page 1.
    m_views->addWidget(buildSearchView());
    m_views->addWidget(buildPortionEditor());
    column->addWidget(m_views, 1);
    render();
}

PlanFoodPickerSheet::~PlanFoodPickerSheet() = default;

// Builds the search field and a body of four stacked pages: spinner 0, message 1, results 2, hint
// 3. buildBody and bodyShown use these numbers, so a new or moved page has to be changed there
// too.
QWidget* PlanFoodPickerSheet::buildSearchView()
{
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_field = new QLineEdit(view);
    m_field->setObjectName(QStringLiteral("planFoodPickerSearch"));
    m_field->setPlaceholderText(QStringLiteral("es. pollo, zucchine, pane…"));
    m_field->setMinimumHeight(46);
    // Leaves room for the lens, which is 18 wide and sits at x 12, so it ends at 30. Its y of 14
    // centres it in the 46 high field: (46 - 18) / 2.
    m_field->setTextMargins(30, 0, 0, 0);
    m_field->setStyleSheet(pickerFieldStyle());
    auto* lens = new IconsaxIcon(QStringLiteral("lens"), 18, AppColors::grey500, m_field);
    lens->setObjectName(QStringLiteral("planFoodPickerLens"));
    lens->move(12, 14);
    // textEdited fires for the user's typing only, so text set from code would not start a search.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& t) { onChanged(t); });
    column->addWidget(m_field);

    m_body = new QStackedWidget(view);
    auto* spinnerBox = new QWidget;
    auto* spinnerColumn = new QVBoxLayout(spinnerBox);
    m_spinner = new ProgressRing(26, 2.5, AppColors::primary, spinnerBox);
    spinnerColumn->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_body->addWidget(spinnerBox);
    m_messageLabel = StyledText::label({}, 14, 400, AppColors::grey500, nullptr,
                                       StyledText::Option::paletteColour);
    m_messageLabel->setObjectName(QStringLiteral("planFoodPickerMessage"));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_body->addWidget(m_messageLabel);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("planFoodPickerResults"));
    m_model = new FoodResultModel(this);
    m_list->setModel(m_model);
    // The model takes its rows from this signal, while buildBody asks the model for its row count.
    // The foods therefore have to be in the model before stateChanged arrives for the results page
    // to be chosen.
    connect(m_search, &FoodSearchRun::foodsChanged, this,
            [this] { m_model->setFoods(m_search->foods()); });
    connect(m_search, &FoodSearchRun::stateChanged, this, &PlanFoodPickerSheet::buildBody);
    // A run that ends without having searched is not passed on, so listeners of searchFinished
    // hear only of real searches.
    connect(m_search, &FoodSearchRun::finished, this, [this](bool searched) {
        if (searched)
            Q_EMIT searchFinished();
    });
    // setItemDelegate does not take ownership, so the list is also given as the parent.
    m_list->setItemDelegate(new FoodResultDelegate(FoodResultDelegate::Style::chevron, m_list));
    // Lets the view measure one row and reuse its size, which holds only while the delegate gives
    // all rows the same height.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Mouse events of an item view arrive at its viewport, so a filter on m_list itself would miss
    // the taps.
    m_list->viewport()->installEventFilter(this);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    m_body->addWidget(m_list);
    m_hint = StyledText::label(hintText(), 13, 400, AppColors::grey500, nullptr,
                               StyledText::Option::paletteColour);
    m_hint->setObjectName(QStringLiteral("planFoodPickerHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_body->addWidget(m_hint);
    column->addWidget(m_body, 1);
    return view;
}

QString PlanFoodPickerSheet::hintText() const
{
    return QStringLiteral("Digita almeno 2 caratteri per cercare un alimento.\nTrovi sia ingredienti generici "
                          "(pollo, zucchine, pane) sia prodotti brand.");
}

// Builds the editor with empty labels; renderEditor fills them once a food is selected. The
// content sits in a scroll area so that it stays reachable when the sheet is short.
QWidget* PlanFoodPickerSheet::buildPortionEditor()
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    m_foodName =
        StyledText::label({}, 17, 700, AppColors::text, view, StyledText::Option::paletteColour);
    m_foodName->setObjectName(QStringLiteral("planFoodPickerName"));
    m_foodName->setWordWrap(true);
    column->addWidget(m_foodName);
    m_foodBrand =
        StyledText::label({}, 13, 400, AppColors::grey500, view, StyledText::Option::paletteColour);
    column->addWidget(m_foodBrand);

    auto* portion = new QHBoxLayout;
    portion->addWidget(StyledText::label(QStringLiteral("Porzione"), 14, 600, AppColors::text, view,
                                         StyledText::Option::paletteColour),
                       1);
    m_gramsField = new QLineEdit(view);
    m_gramsField->setObjectName(QStringLiteral("planFoodPickerGrams"));
    m_gramsField->setFixedWidth(110);
    m_gramsField->setMinimumHeight(42);
    m_gramsField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_gramsField->setInputMethodHints(Qt::ImhDigitsOnly);
    // Keeps the right-aligned digits clear of the unit label, which lies over the field at x 84 of
    // its 110 pixels.
    m_gramsField->setTextMargins(0, 0, 22, 0);
    m_gramsField->setStyleSheet(pickerFieldStyle());
    auto* suffix = StyledText::label(QStringLiteral(" g"), 14, 500, AppColors::grey500,
                                     m_gramsField, StyledText::Option::paletteColour);
    suffix->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; border: none; }").arg(AppColors::grey500.name()));
    suffix->move(110 - 26, 12);
    // Accepts whole numbers above zero; empty text, 0, letters and values too large for int leave
    // m_grams as it was. Typing 150 passes through 1, 15 and 150, and each step refreshes the
    // figures. Only renderEditor is called, because render would write the field again under the
    // user's cursor.
    connect(m_gramsField, &QLineEdit::textEdited, this, [this](const QString& t) {
        bool ok = false;
        const int v = t.trimmed().toInt(&ok);
        if (ok && v > 0) {
            m_grams = v;
            renderEditor();
        }
    });
    portion->addWidget(m_gramsField);
    column->addLayout(portion);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    // The chips are stored in the order of kPresets, and renderEditor pairs the two by index.
    for (int preset : kPresets) {
        auto* chip = new QPushButton(QString::number(preset) + QStringLiteral("g"), view);
        chip->setObjectName(QStringLiteral("planFoodPickerPreset"));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setMinimumHeight(34);
        chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 17px;"
                                           " padding: 0 12px; font-size: 13px; font-weight: 600; }"
                                           "QPushButton:checked { background: %3; color: %4; }")
                                .arg(AppColors::white(0.05).name(QColor::HexArgb), AppColors::grey500.name(),
                                     AppColors::primary.name(), AppColors::background.name()));
        // A click on the active chip would uncheck it, but setGrams goes on to renderEditor, which
        // sets the checks from m_grams again. The preset is captured by value, as the loop
        // variable is gone by then.
        connect(chip, &QPushButton::clicked, this, [this, preset] { setGrams(preset); });
        chips->addWidget(chip);
        m_chips << chip;
    }
    chips->addStretch(1);
    column->addLayout(chips);

    auto* summary = new QWidget(view);
    summary->setObjectName(QStringLiteral("planFoodPickerSummary"));
    summary->setAttribute(Qt::WA_StyledBackground);
    summary->setStyleSheet(QStringLiteral("#planFoodPickerSummary { background: %1; border-radius: 16px; }")
                               .arg(AppColors::withOpacity(AppColors::primary, 0.08).name(QColor::HexArgb)));
    auto* summaryColumn = new QVBoxLayout(summary);
    summaryColumn->setContentsMargins(16, 14, 16, 14);
    summaryColumn->setSpacing(12);
    auto* line = new QHBoxLayout;
    m_summaryGrams =
        StyledText::label({}, 15, 600, AppColors::text, summary, StyledText::Option::paletteColour);
    m_summaryGrams->setObjectName(QStringLiteral("planFoodPickerSummaryGrams"));
    line->addWidget(m_summaryGrams, 1);
    m_summaryKcal = StyledText::label({}, 20, 800, AppColors::primary, summary,
                                      StyledText::Option::paletteColour);
    m_summaryKcal->setObjectName(QStringLiteral("planFoodPickerSummaryKcal"));
    line->addWidget(m_summaryKcal);
    summaryColumn->addLayout(line);
    m_miniRow = new QWidget(summary);
    auto* mini = new QHBoxLayout(m_miniRow);
    mini->setContentsMargins(0, 0, 0, 0);
    mini->setSpacing(8);
    // The order of these three calls fixes the order of m_miniLabels. renderEditor writes protein,
    // carbs and fat into them by position, so both places must change together.
    mini->addWidget(miniMacro(QStringLiteral("P"), 0, AppColors::summaryProtein));
    mini->addWidget(miniMacro(QStringLiteral("C"), 0, AppColors::summaryCarbs));
    mini->addWidget(miniMacro(QStringLiteral("G"), 0, AppColors::macroCarbs));
    summaryColumn->addWidget(m_miniRow);
    column->addWidget(summary);

    m_add = new PrimaryButton(QStringLiteral("+  Aggiungi al piano"), [this] {
        if (!m_selected)
            return;
        // Takes a copy of the food, so the result does not depend on the sheet, which is closed
        // next. The amount comes from m_grams, the last accepted value, and not from the field's
        // text.
        PickedPlanFood picked{*m_selected, m_grams};
        closeDietSheet(this, QVariant::fromValue(picked));
    }, view);
    m_add->setObjectName(QStringLiteral("planFoodPickerAdd"));
    m_add->setFullWidth(true);
    column->addWidget(m_add);
    column->addStretch(1);
    scroll->setWidget(view);
    return scroll;
}

// Besides making the tile it records it in m_miniLabels, so each call adds one tile to those that
// renderEditor updates. The letter is stored as a property so that the text can be rebuilt later
// with a new value.
QWidget* PlanFoodPickerSheet::miniMacro(const QString& letter, int value, const QColor& color)
{
    auto* tile = new QLabel(letter + QStringLiteral(" ") + QString::number(value) + QStringLiteral("g"));
    tile->setObjectName(QStringLiteral("planFoodPickerMini"));
    tile->setProperty("letter", letter);
    tile->setAlignment(Qt::AlignCenter);
    tile->setMinimumHeight(36);
    tile->setFont(AppTheme::font(13, 700));
    tile->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; }")
                            .arg(color.name(), AppColors::withOpacity(color, 0.12).name(QColor::HexArgb)));
    m_miniLabels << tile;
    return tile;
}

QStringList PlanFoodPickerSheet::miniMacroTexts() const
{
    QStringList out;
    for (QLabel* l : m_miniLabels)
        out << l->text();
    return out;
}

QString PlanFoodPickerSheet::title() const
{
    return m_title->text();
}

// Reports the page of the search body even while the portion editor is on top, because it does not
// look at m_views.
QString PlanFoodPickerSheet::bodyShown() const
{
    switch (m_body->currentIndex()) {
    case 0:
        return QStringLiteral("spinner");
    case 1:
        return QStringLiteral("message");
    case 2:
        return QStringLiteral("results");
    default:
        return QStringLiteral("hint");
    }
}

// Turns a left-button release over a result into a selection. The position is already in viewport
// coordinates, as indexAt expects. A release below the last row gives an invalid index and, like
// other events, goes on to the normal handling.
bool PlanFoodPickerSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* e = static_cast<QMouseEvent*>(event);
        const QModelIndex index = m_list->indexAt(e->position().toPoint());
        if (index.isValid() && e->button() == Qt::LeftButton) {
            // The model row is used directly as an index into foods(), so the rows must keep the
            // same order as that list.
            selectFood(m_model->foods()[index.row()]);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PlanFoodPickerSheet::onChanged(const QString& text)
{
    m_search->setText(text);
}

bool PlanFoodPickerSheet::isSearching() const
{
    return m_search->isSearching();
}

std::optional<QString> PlanFoodPickerSheet::message() const
{
    return m_search->message();
}

// Each newly tapped food starts at 100 g, so an amount set for an earlier food does not carry
// over. initialGrams therefore matters only for the food given to the constructor.
void PlanFoodPickerSheet::selectFood(const OffFood& food)
{
    m_selected = food;
    m_grams = 100;
    render();
}

// Clears only the selection. The query and the results stay, so the user returns to the page the
// search left behind.
void PlanFoodPickerSheet::backToSearch()
{
    m_selected.reset();
    render();
}

// Zero and negative amounts are ignored. The field has to be written here because renderEditor
// does not touch it, and setText does not emit textEdited, so the typing handler is not run a
// second time.
void PlanFoodPickerSheet::setGrams(int grams)
{
    if (grams <= 0)
        return;
    m_grams = grams;
    m_gramsField->setText(QString::number(grams));
    renderEditor();
}

// Picks the page by priority: a running search first, then a message, then results, and the hint
// when there is nothing else. A message thus hides rows that are still in the model.
void PlanFoodPickerSheet::buildBody()
{
    if (m_search->isSearching())
        m_body->setCurrentIndex(0);
    else if (const std::optional<QString> message = m_search->message()) {
        m_messageLabel->setText(*message);
        m_body->setCurrentIndex(1);
    } else if (m_model->rowCount() > 0)
        m_body->setCurrentIndex(2);
    else
        m_body->setCurrentIndex(3);
}

// Refreshes all that depends on the food or the grams, except the grams field. Without a selection
// it does nothing. An amount that matches no preset leaves all chips unchecked.
void PlanFoodPickerSheet::renderEditor()
{
    if (!m_selected)
        return;
    const OffFood& f = *m_selected;
    m_foodName->setText(f.name);
    m_foodBrand->setText(f.brand);
    // Hiding an empty brand label also removes its space from the column.
    m_foodBrand->setVisible(!f.brand.isEmpty());
    // The field is written by presets and on start only, so typing keeps its cursor.
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(kPresets[i] == m_grams);
    m_summaryGrams->setText(QString::number(m_grams) + QStringLiteral("g →"));
    m_summaryKcal->setText(QString::number(scaledPortion(f.kcal100, m_grams)) + QStringLiteral(" kcal"));
    const int values[] = {scaledPortion(f.protein100, m_grams), scaledPortion(f.carbs100, m_grams),
                          scaledPortion(f.fat100, m_grams)};
    // Stops at the shorter of the two, so neither values nor the label list is read past its end.
    for (int i = 0; i < m_miniLabels.size() && i < 3; ++i)
        m_miniLabels[i]->setText(m_miniLabels[i]->property("letter").toString() + QStringLiteral(" ")
                                 + QString::number(values[i]) + QStringLiteral("g"));
}

// Brings header, title and visible view in line with m_selected, so it has to run after each
// change of the selection. Changes of the amount alone go to renderEditor.
void PlanFoodPickerSheet::render()
{
    if (m_selected) {
        m_headerButton->setText(QStringLiteral("←"));
        m_title->setText(QStringLiteral("Quanti grammi?"));
        m_views->setCurrentIndex(1);
        m_gramsField->setText(QString::number(m_grams));
        renderEditor();
    } else {
        m_headerButton->setText(QStringLiteral("✕"));
        m_title->setText(QStringLiteral("Cerca alimento"));
        m_views->setCurrentIndex(0);
        buildBody();
        QPointer<QLineEdit> field = m_field;
        // Focus is set on the next event loop pass, because during construction the sheet is not
        // yet on screen. The field is also the timer's context object, so the call is dropped if
        // the field is destroyed first.
        QTimer::singleShot(0, m_field, [field] {
            if (field)
                field->setFocus(Qt::OtherFocusReason);
        });
    }
}

// Opens the picker and suspends until it closes, then yields the chosen food with its grams, or
// nullopt when the sheet ended without a choice. The sheet keeps a reference to container, which
// must therefore live until then.
QCoro::Task<std::optional<PickedPlanFood>> showPlanFoodPicker(QWidget* context, ProviderContainer& container,
                                                              std::optional<OffFood> food, int initialGrams)
{
    auto* sheet = new PlanFoodPickerSheet(container, std::move(food), initialGrams);
    const QVariant result = co_await showDietSheet(context, sheet, 0.85, 0.5, 0.95);
    // Closing with the header button delivers an empty QVariant, which fails this test and ends in
    // nullopt.
    if (result.canConvert<PickedPlanFood>() && result.isValid())
        co_return result.value<PickedPlanFood>();
    co_return std::nullopt;
}
