/*
 * Builds the planner's food dialogs: category filter, emoji picker, deletion question and
 * duplicate-name notice. The open functions at the end create a dialog and hand it to
 * openFoodDialog, which puts it in an AppSheet. Buttons close that sheet with true or false, while
 * a sheet closed from outside finishes with an invalid QVariant, and this difference decides who
 * answers the caller. Handlers that report a choice close the sheet first and call back
 * afterwards. Filter and picker stay silent when cancelled or dismissed; the deletion question
 * answers false in both cases.
 */
#include "workspaces/nutritionist/planner/nutritionist_food_dialogs.h"

#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/styled_text.h"
#include "workspaces/nutritionist/planner/nutritionist_food_catalogue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace plannercatalogue {

// The combo box of the picker is filled in this order and its index is passed straight back to
// showGroup, so a group's position is its key. Entries are strings rather than single characters
// because some need two code points, such as the pepper followed by U+FE0F.
const QList<EmojiGroup>& emojiGroups()
{
    static const QList<EmojiGroup> groups{
        {QStringLiteral("Frutta"), {QStringLiteral("\U0001F347"), QStringLiteral("\U0001F348"), QStringLiteral("\U0001F349"), QStringLiteral("\U0001F34A"), QStringLiteral("\U0001F34B"), QStringLiteral("\U0001F34C"), QStringLiteral("\U0001F34D"), QStringLiteral("\U0001F96D"), QStringLiteral("\U0001F34E"), QStringLiteral("\U0001F34F"), QStringLiteral("\U0001F350"), QStringLiteral("\U0001F351"), QStringLiteral("\U0001F352"), QStringLiteral("\U0001F353"), QStringLiteral("\U0001FAD0"), QStringLiteral("\U0001F95D"), QStringLiteral("\U0001F345"), QStringLiteral("\U0001FAD2"), QStringLiteral("\U0001F965")}},
        {QStringLiteral("Verdure"), {QStringLiteral("\U0001F951"), QStringLiteral("\U0001F346"), QStringLiteral("\U0001F954"), QStringLiteral("\U0001F955"), QStringLiteral("\U0001F33D"), QStringLiteral("\U0001F336\uFE0F"), QStringLiteral("\U0001FAD1"), QStringLiteral("\U0001F952"), QStringLiteral("\U0001F96C"), QStringLiteral("\U0001F966"), QStringLiteral("\U0001F9C4"), QStringLiteral("\U0001F9C5"), QStringLiteral("\U0001F344")}},
        {QStringLiteral("Pasta e pane"), {QStringLiteral("\U0001F35D"), QStringLiteral("\U0001F35C"), QStringLiteral("\U0001F35E"), QStringLiteral("\U0001F950"), QStringLiteral("\U0001F956"), QStringLiteral("\U0001FAD3"), QStringLiteral("\U0001F968"), QStringLiteral("\U0001F96F"), QStringLiteral("\U0001F95E"), QStringLiteral("\U0001F9C7"), QStringLiteral("\U0001F35A"), QStringLiteral("\U0001F359"), QStringLiteral("\U0001F358"), QStringLiteral("\U0001F362"), QStringLiteral("\U0001F371"), QStringLiteral("\U0001F35B")}},
        {QStringLiteral("Carni e pesce"), {QStringLiteral("\U0001F969"), QStringLiteral("\U0001F356"), QStringLiteral("\U0001F357"), QStringLiteral("\U0001F9B4"), QStringLiteral("\U0001F32D"), QStringLiteral("\U0001F953"), QStringLiteral("\U0001F354"), QStringLiteral("\U0001F364"), QStringLiteral("\U0001F363"), QStringLiteral("\U0001F365"), QStringLiteral("\U0001F41F"), QStringLiteral("\U0001F420"), QStringLiteral("\U0001F421"), QStringLiteral("\U0001F990"), QStringLiteral("\U0001F99E"), QStringLiteral("\U0001F980"), QStringLiteral("\U0001F991"), QStringLiteral("\U0001F419")}},
        {QStringLiteral("Latticini e uova"), {QStringLiteral("\U0001F95B"), QStringLiteral("\U0001F9C0"), QStringLiteral("\U0001F9C8"), QStringLiteral("\U0001F373"), QStringLiteral("\U0001F95A"), QStringLiteral("\U0001F37C")}},
        {QStringLiteral("Dolci"), {QStringLiteral("\U0001F9C1"), QStringLiteral("\U0001F370"), QStringLiteral("\U0001F382"), QStringLiteral("\U0001F36E"), QStringLiteral("\U0001F36D"), QStringLiteral("\U0001F36C"), QStringLiteral("\U0001F36B"), QStringLiteral("\U0001F369"), QStringLiteral("\U0001F36A"), QStringLiteral("\U0001F36F"), QStringLiteral("\U0001F361"), QStringLiteral("\U0001F367"), QStringLiteral("\U0001F368"), QStringLiteral("\U0001F366"), QStringLiteral("\U0001F967"), QStringLiteral("\U0001F96E"), QStringLiteral("\U0001F960")}},
        {QStringLiteral("Snack"), {QStringLiteral("\U0001F37F"), QStringLiteral("\U0001F95C"), QStringLiteral("\U0001FAD8"), QStringLiteral("\U0001F330"), QStringLiteral("\U0001F961"), QStringLiteral("\U0001F96B"), QStringLiteral("\U0001F32E"), QStringLiteral("\U0001F32F"), QStringLiteral("\U0001FAD4"), QStringLiteral("\U0001F959"), QStringLiteral("\U0001F9C6"), QStringLiteral("\U0001F96A"), QStringLiteral("\U0001F355"), QStringLiteral("\U0001F35F")}},
        {QStringLiteral("Bevande"), {QStringLiteral("\u2615"), QStringLiteral("\U0001FAD6"), QStringLiteral("\U0001F375"), QStringLiteral("\U0001F9C3"), QStringLiteral("\U0001F964"), QStringLiteral("\U0001F9CB"), QStringLiteral("\U0001F376"), QStringLiteral("\U0001F37A"), QStringLiteral("\U0001F37B"), QStringLiteral("\U0001F942"), QStringLiteral("\U0001F377"), QStringLiteral("\U0001F943"), QStringLiteral("\U0001F378"), QStringLiteral("\U0001F379"), QStringLiteral("\U0001F37E"), QStringLiteral("\U0001F9CA")}},
        {QStringLiteral("Altro"), {QStringLiteral("\U0001F37D\uFE0F"), QStringLiteral("\U0001F957"), QStringLiteral("\U0001F958"), QStringLiteral("\U0001F372"), QStringLiteral("\U0001F963"), QStringLiteral("\U0001F944"), QStringLiteral("\U0001F374"), QStringLiteral("\U0001F52A"), QStringLiteral("\U0001FAD9")}},
    };
    return groups;
}

} // namespace plannercatalogue

namespace {

// The default result is an invalid QVariant, which openFoodDialog takes as a dismissal. Buttons
// must therefore pass a value; false is still a valid QVariant and does not count as one. Outside
// a sheet the call does nothing.
void closeFoodDialog(QWidget* w, const QVariant& result = {})
{
    if (AppSheet* sheet = AppSheet::of(w))
        sheet->close(result);
}

// HexArgb writes the colour as #AARRGGBB, so a translucent colour keeps its alpha in the style
// sheet.
QString foodDialogButtonStyle(const QColor& background, const QColor& text)
{
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; padding: 8px 16px; }")
        .arg(background.name(QColor::HexArgb), text.name(QColor::HexArgb));
}

QPushButton* foodDialogTextButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 8px 12px; }")
                         .arg(AppColors::textSecondary.name(QColor::HexArgb)));
    return b;
}

// The labels belong to owner, but the returned layout has no parent until the caller adds it to
// its own. The text takes all spare width, so a widget appended later, like the filter's toggle
// button, ends up at the right edge.
QHBoxLayout* foodDialogTitle(QWidget* owner, const QString& icon, const QString& text, qreal iconSize = 18)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(StyledText::label(icon, iconSize, 400, AppColors::primary, owner,
                                     StyledText::Option::paletteColour));
    row->addWidget(
        StyledText::label(text, 17, 700, AppColors::text, owner, StyledText::Option::paletteColour),
        1);
    return row;
}

// A category's row: a tap anywhere on it ticks or unticks the box.
class PlannerCategoryTile : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    // QCheckBox normally reacts to clicks on the indicator and its text; using the full rectangle
    // makes the empty space to the right of the text count too.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A sheet closed from outside (a tap beside it) ends its flow with nothing.
template <typename Dialog, typename Done>
Dialog* openFoodDialog(QWidget* context, Dialog* dialog, int width, Done onDismiss)
{
    // When no sheet opens the caller gets nullptr and onDismiss is not run, so the result must be
    // checked before use.
    AppSheet* sheet = openPlannerDialog(context, dialog, width);
    if (!sheet)
        return nullptr;
    // With the sheet as context the connection ends together with it. The lambda holds its own
    // copy of onDismiss and needs nothing from the dialog.
    QObject::connect(sheet, &AppSheet::finished, sheet, [onDismiss](const QVariant& result) {
        // Buttons finish with true or false, both valid, and make their own callback. Without this
        // test a button press would also run onDismiss and the caller could be answered twice.
        if (!result.isValid())
            onDismiss();
    });
    return dialog;
}

} // namespace

// Edits a private copy of the selection. Ticks change m_working alone, and the caller sees the
// result when "Applica" passes it to the callback; cancelling or dismissing drops it.
NutritionistCategoryFilterDialog::NutritionistCategoryFilterDialog(QSet<QString> current,
                                                                   std::function<void(const QSet<QString>&)> done,
                                                                   QWidget* parent)
    : PlannerDialogFrame(parent)
    , m_working(std::move(current))
    , m_done(std::move(done))
{
    setObjectName(QStringLiteral("categoryFilterDialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(10);
    QHBoxLayout* title = foodDialogTitle(this, QStringLiteral("\U0001F5C2\uFE0F"), QStringLiteral("Filtra per categoria"));
    m_toggleAll = new QPushButton(this);
    m_toggleAll->setObjectName(QStringLiteral("filterToggleAll"));
    m_toggleAll->setFlat(true);
    m_toggleAll->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 4px 6px;"
                                              " font-size: 12px; font-weight: 600; }")
                                   .arg(AppColors::primary.name()));
    title->addWidget(m_toggleAll);
    col->addLayout(title);
    // Created without a parent because setWidget on the scroll area below takes ownership.
    auto* body = new QWidget;
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(2);
    // Boxes are appended in the order of categories(), which box() depends on to find one by
    // position.
    for (const QString& c : plannercatalogue::categories()) {
        auto* box = new PlannerCategoryTile(plannercatalogue::categoryIcon(c) + QStringLiteral("  ") + c, body);
        box->setObjectName(QStringLiteral("category_") + c);
        box->setFont(AppTheme::font(13, 500));
        // Set before toggled is connected, so restoring the current selection does not run the
        // handler.
        box->setChecked(m_working.contains(c));
        // The category is captured by value, since the loop variable is gone by the time the box
        // is clicked.
        connect(box, &QCheckBox::toggled, this, [this, c](bool on) {
            if (on)
                m_working.insert(c);
            else
                m_working.remove(c);
            refresh();
        });
        list->addWidget(box);
        m_boxes << box;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the 20 pixel margins on both sides this makes 400, within the 440 that
    // openCategoryFilter asks for.
    scroll->setFixedWidth(360);
    scroll->setMinimumHeight(300);
    col->addWidget(scroll);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = foodDialogTextButton(QStringLiteral("Annulla"), this);
    m_apply = new QPushButton(QStringLiteral("Applica"), this);
    m_apply->setStyleSheet(foodDialogButtonStyle(AppColors::primary, AppColors::onPrimary));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    col->addLayout(buttons);
    connect(m_toggleAll, &QPushButton::clicked, this, [this] {
        // Compares sizes, not contents, so the selection passed in should hold names from
        // categories() and nothing else. With 3 of 9 ticked a click selects all nine; with 9 of 9
        // it clears them.
        const bool all = m_working.size() == plannercatalogue::categories().size();
        m_working.clear();
        if (!all)
            for (const QString& c : plannercatalogue::categories())
                m_working.insert(c);
        for (QCheckBox* b : m_boxes) {
            // m_working is already final here. Unblocked, each changed box would emit toggled,
            // edit the set again and refresh the whole dialog once per box.
            const QSignalBlocker block(b);
            b->setChecked(!all);
        }
        refresh();
    });
    // The valid false marks a deliberate close, and m_done is not called, so the caller's filter
    // stays as it was.
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeFoodDialog(this, false); });
    connect(m_apply, &QPushButton::clicked, this, [this] {
        // Selection and callback are copied to locals first, so nothing after the close reads the
        // dialog, even if closing destroys it. An empty selection is passed on as it is, and
        // visibleFoods treats it as no filter.
        const QSet<QString> chosen = m_working;
        auto done = m_done;
        closeFoodDialog(this, true);
        if (done)
            done(chosen);
    });
    // Gives the toggle button its first text and the boxes their first colours, now that all of
    // them exist.
    refresh();
}

QCheckBox* NutritionistCategoryFilterDialog::box(const QString& category) const
{
    // An unknown category gives position -1, for which value() returns a null pointer instead of
    // failing.
    return m_boxes.value(plannercatalogue::categories().indexOf(category));
}

// Derives the button text and the row colours from the current state, so it must run after each
// change to the selection. It changes neither m_working nor the ticks and can be called
// repeatedly.
void NutritionistCategoryFilterDialog::refresh()
{
    m_toggleAll->setText(m_working.size() == plannercatalogue::categories().size() ? QStringLiteral("Deseleziona")
                                                                                     : QStringLiteral("Seleziona tutte"));
    for (QCheckBox* b : m_boxes) {
        QPalette pal = b->palette();
        pal.setColor(QPalette::WindowText, b->isChecked() ? AppColors::primary : AppColors::text);
        b->setPalette(pal);
    }
}

// Shows one emoji group at a time in a grid rebuilt by showGroup. A click on a cell is the whole
// choice: it closes the sheet and hands the emoji to the callback, with no confirm button.
NutritionistEmojiPicker::NutritionistEmojiPicker(std::function<void(const QString&)> done, QWidget* parent)
    : PlannerDialogFrame(parent)
    , m_done(std::move(done))
{
    setObjectName(QStringLiteral("emojiPicker"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(10);
    col->addLayout(foodDialogTitle(this, QStringLiteral("\U0001F354"), QStringLiteral("Scegli un'emoji")));
    auto* body = new QWidget(this);
    // Ten 40 pixel cells and nine gaps of 4 take 436 pixels, which fits the width of 440. The
    // fixed size also keeps the dialog from resizing when groups of different length are chosen.
    body->setFixedSize(440, 380);
    auto* bodyCol = new QVBoxLayout(body);
    bodyCol->setContentsMargins(0, 0, 0, 0);
    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(StyledText::label(QStringLiteral("Categoria:"), 13, 500,
                                          AppColors::textSecondary, body,
                                          StyledText::Option::paletteColour));
    m_group = new QComboBox(body);
    m_group->setObjectName(QStringLiteral("emojiGroup"));
    for (const plannercatalogue::EmojiGroup& g : plannercatalogue::emojiGroups())
        m_group->addItem(g.name);
    groupRow->addWidget(m_group, 1);
    bodyCol->addLayout(groupRow);
    m_grid = new QGridLayout;
    m_grid->setSpacing(4);
    // Nesting the grid in the body's layout is what gives it a parent widget; showGroup asks for
    // that widget to parent its cells, so this must come before the first call.
    bodyCol->addLayout(m_grid);
    bodyCol->addStretch(1);
    col->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = foodDialogTextButton(QStringLiteral("Annulla"), this);
    buttons->addWidget(m_cancel);
    col->addLayout(buttons);
    // Connected after the combo is filled: adding the first item moves the index from -1 to 0, and
    // that signal would have reached showGroup before the grid was created.
    connect(m_group, &QComboBox::currentIndexChanged, this, [this](int i) { showGroup(i); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeFoodDialog(this, false); });
    // The change to index 0 went by before the connection, so the first group has to be drawn
    // explicitly.
    showGroup(0);
}

void NutritionistEmojiPicker::showGroup(int index)
{
    // Deleting a button also takes it out of the grid. The list must be cleared right after, or
    // the next change of group would delete the same pointers again.
    qDeleteAll(m_cells);
    m_cells.clear();
    // An index outside the list, such as -1 from a combo without selection, yields an empty group
    // and thus an empty grid.
    const QStringList emojis = plannercatalogue::emojiGroups().value(index).emojis;
    const QString cellStyle = QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 8px; padding: 0;"
                                             " font-size: 20pt; }"
                                             "QPushButton:hover { background: %1; }")
                                  .arg(AppColors::withOpacity(AppColors::primary, 0.25).name(QColor::HexArgb));
    for (int i = 0; i < emojis.size(); ++i) {
        auto* cell = new QPushButton(emojis[i], m_grid->parentWidget());
        cell->setFixedSize(40, 40);
        cell->setFont(AppTheme::font(20));
        cell->setStyleSheet(cellStyle);
        const QString emoji = emojis[i];
        // The emoji is captured by value because the list it came from is local to this call. The
        // callback is copied before closing, so that the dialog is not needed afterwards.
        connect(cell, &QPushButton::clicked, this, [this, emoji] {
            auto done = m_done;
            closeFoodDialog(this, true);
            if (done)
                done(emoji);
        });
        // Fills rows of ten from the left: the emoji at position 13 goes to row 1, column 3.
        m_grid->addWidget(cell, i / 10, i % 10);
        // A child created under an already visible parent starts hidden, which is the situation
        // whenever the group is changed in an open picker.
        cell->show();
        m_cells << cell;
    }
}

// Both buttons answer through done, "Elimina" with true and "Annulla" with false. The dialog
// deletes nothing itself; that is left to whoever receives the answer.
NutritionistDeleteFoodDialog::NutritionistDeleteFoodDialog(const PlannerFoodItem& food, int placements,
                                                           std::function<void(bool)> done, QWidget* parent)
    : PlannerDialogFrame(parent)
{
    setObjectName(QStringLiteral("deleteFoodDialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(12);
    col->addLayout(foodDialogTitle(this, food.emoji, QStringLiteral("Elimina alimento"), 22));
    m_message = StyledText::label(QStringLiteral("Vuoi davvero eliminare \"%1\" dalla lista? Non "
                                                 "sarà più disponibile per le diete future.")
                                      .arg(food.name),
                                  13, 400, AppColors::textSecondary, this,
                                  StyledText::Option::paletteColour);
    m_message->setWordWrap(true);
    col->addWidget(m_message);
    // The warning label is created just when the food is placed in some meal, so code using
    // m_warning must allow for a dialog without one.
    if (placements > 0) {
        m_warning = StyledText::label(plannercatalogue::placementsWarning(placements), 12, 600,
                                      AppColors::primary, this, StyledText::Option::paletteColour);
        m_warning->setObjectName(QStringLiteral("placementsWarning"));
        m_warning->setWordWrap(true);
        m_warning->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px; padding: 8px;")
                                     .arg(AppColors::withOpacity(AppColors::primary, 0.12).name(QColor::HexArgb),
                                          AppColors::primary.name()));
        col->addWidget(m_warning);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = foodDialogTextButton(QStringLiteral("Annulla"), this);
    m_delete = new QPushButton(QStringLiteral("\U0001F5D1 Elimina"), this);
    m_delete->setStyleSheet(foodDialogButtonStyle(AppColors::error, AppColors::onPrimary));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_delete);
    col->addLayout(buttons);
    // Closing with a valid false keeps the dismissal handler of openDeleteFood from running, so
    // done(false) is called once, from here.
    connect(m_cancel, &QPushButton::clicked, this, [this, done] {
        closeFoodDialog(this, false);
        if (done)
            done(false);
    });
    connect(m_delete, &QPushButton::clicked, this, [this, done] {
        closeFoodDialog(this, true);
        if (done)
            done(true);
    });
}

// A plain notice with a single button and no callback: the text comes from duplicateText, and
// closing it by "OK" or from outside has the same effect.
NutritionistDuplicateFoodDialog::NutritionistDuplicateFoodDialog(const PlannerFoodItem& existing, QWidget* parent)
    : PlannerDialogFrame(parent)
{
    setObjectName(QStringLiteral("duplicateFoodDialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(12);
    col->addLayout(foodDialogTitle(this, QStringLiteral("\u26A0\uFE0F"), QStringLiteral("Alimento già esistente")));
    m_message =
        StyledText::label(plannercatalogue::duplicateText(existing), 13, 400,
                          AppColors::textSecondary, this, StyledText::Option::paletteColour);
    m_message->setWordWrap(true);
    col->addWidget(m_message);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setStyleSheet(foodDialogButtonStyle(AppColors::primary, QColor(Qt::black)));
    buttons->addWidget(m_ok);
    col->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { closeFoodDialog(this, true); });
}

NutritionistCategoryFilterDialog* openCategoryFilter(QWidget* context, const QSet<QString>& current,
                                                     std::function<void(const QSet<QString>&)> done)
{
    // The empty dismissal handler makes a tap beside the sheet equal to "Annulla": done is not
    // called and the old filter stands.
    return openFoodDialog(context, new NutritionistCategoryFilterDialog(current, std::move(done)), 440, [] {});
}

NutritionistEmojiPicker* openEmojiPicker(QWidget* context, std::function<void(const QString&)> done)
{
    // The picker's 440 pixel body plus two 20 pixel margins needs 480, so a smaller width than
    // that would not hold it.
    return openFoodDialog(context, new NutritionistEmojiPicker(std::move(done)), 500, [] {});
}

NutritionistDeleteFoodDialog* openDeleteFood(QWidget* context, const PlannerFoodItem& food, int placements,
                                             std::function<void(bool)> done)
{
    // done is copied rather than moved because two places need it: the dialog for its buttons and
    // the handler for a dismissal. Either way a sheet that opened and is then closed gives the
    // caller an answer, with dismissal counting as a refusal.
    return openFoodDialog(context, new NutritionistDeleteFoodDialog(food, placements, done), 420, [done] {
        if (done)
            done(false);
    });
}

NutritionistDuplicateFoodDialog* openDuplicateFood(QWidget* context, const PlannerFoodItem& existing)
{
    return openFoodDialog(context, new NutritionistDuplicateFoodDialog(existing), 420, [] {});
}
