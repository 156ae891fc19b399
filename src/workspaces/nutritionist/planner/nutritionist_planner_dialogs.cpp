/*
 * Two small planner dialogs, one for the amount of a food and one for the days a day is copied to,
 * and the code that puts them on an overlay. The open functions build a dialog without a parent
 * and hand it to openPlannerDialog, which passes it to the overlay host or deletes it. Within a
 * dialog, each edit ends in refresh(), which derives the labels and button states again from the
 * widgets. Confirming reads the widgets once more, closes the sheet and only then calls the
 * callback, so the callback runs after the close was asked for.
 */
#include "workspaces/nutritionist/planner/nutritionist_planner_dialogs.h"

#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/styled_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Does nothing when the widget sits in no sheet, so a dialog shown some other way stays up, though
// its callback still runs.
void closeSheetOf(QWidget* w)
{
    if (AppSheet* sheet = AppSheet::of(w))
        sheet->close();
}

// Leaves out maxWidth, so both dialogs take the default of 420 from the header.
AppSheet* openPlannerSheet(QWidget* context, QWidget* content)
{
    return openPlannerDialog(context, content);
}

} // namespace

AppSheet* openPlannerDialog(QWidget* context, QWidget* content, int maxWidth)
{
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
        OverlayHost::reportMissing(context, "planner dialog");
        // The content has no other owner yet, so it is deleted here. A caller must not touch its
        // pointer after a nullptr return.
        delete content;
        return nullptr;
    }
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = maxWidth;
    return host->openSheet(content, AppColors::surface, options);
}

void PlannerDialogFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::withOpacity(AppColors::primary, 0.35), 1));
    p.setBrush(Qt::NoBrush);
    // A 1 px line is centred on its path, so the half pixel inset keeps it whole inside the
    // widget: at width 100 the path runs from 0.5 to 99.5 and the line covers 0 to 1 and 99 to
    // 100. No fill is painted.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

NutritionistAmountDialog::NutritionistAmountDialog(PlannerFoodItem food,
                                                   std::function<void(const PlannerAssignedFood&)> done, QWidget* parent)
    : QWidget(parent)
    , m_food(std::move(food))
    , m_done(std::move(done))
{
    setObjectName(QStringLiteral("plannerAmountDialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(10);
    col->addWidget(StyledText::label(m_food.emoji + QLatin1Char(' ') + m_food.name, 17, 700,
                                     AppColors::text, this, StyledText::Option::paletteColour));
    m_prompt = StyledText::label(QString(), 13, 400, AppColors::textSecondary, this,
                                 StyledText::Option::paletteColour);
    col->addWidget(m_prompt);
    auto* row = new QHBoxLayout;
    m_field = new QLineEdit(QStringLiteral("100"), this);
    m_field->setObjectName(QStringLiteral("amountField"));
    // Only a hint for on-screen keyboards: other text can still be typed or pasted, so the check
    // of the amount happens in amountResult when "Aggiungi" is pressed.
    m_field->setInputMethodHints(Qt::ImhDigitsOnly);
    m_unit = new QComboBox(this);
    m_unit->addItems({QStringLiteral("g"), QStringLiteral("ml"), QStringLiteral("qty")});
    row->addWidget(m_field, 1);
    row->addWidget(m_unit);
    col->addLayout(row);
    m_preview = StyledText::label(QString(), 13, 500, AppColors::primary, this,
                                  StyledText::Option::paletteColour);
    m_preview->setObjectName(QStringLiteral("amountPreview"));
    col->addWidget(m_preview);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Annulla"), this);
    m_add = new QPushButton(QStringLiteral("Aggiungi"), this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_add);
    col->addLayout(buttons);

    connect(m_field, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_unit, &QComboBox::currentTextChanged, this, [this](const QString& unit) {
        // A new unit can bring a new amount. The text is set only when it differs, because setText
        // moves the cursor and clears the undo history even for equal text.
        const QString next = plannerrules::amountAfterUnitChange(m_field->text(), unit);
        if (next != m_field->text())
            m_field->setText(next);
        // Needed even after setText has refreshed through textChanged: when the amount stays the
        // same no text signal comes, yet the prompt and preview depend on the unit.
        refresh();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeSheetOf(this); });
    connect(m_add, &QPushButton::clicked, this, [this] {
        const auto placed = plannerrules::amountResult(m_food, m_field->text(), m_unit->currentText());
        if (!placed)
            return;
        // Closing the sheet may destroy this dialog and m_done with it, so the callback is copied
        // first and no member is read after the close.
        const auto done = m_done;
        closeSheetOf(this);
        if (done)
            done(*placed);
    });
    // The signals were connected after the first values were set, so this call fills the prompt
    // and preview for "100" and "g".
    refresh();
    m_field->setFocus();
    m_field->selectAll();
}

void NutritionistAmountDialog::refresh()
{
    m_prompt->setText(plannerrules::amountPrompt(m_unit->currentText()));
    m_preview->setText(plannerrules::amountPreview(m_food, m_field->text(), m_unit->currentText()));
}

NutritionistCopyDialog::NutritionistCopyDialog(int sourceDay, std::function<void(const QList<int>&)> done,
                                               QWidget* parent)
    : QWidget(parent)
    , m_source(sourceDay)
    , m_done(std::move(done))
{
    setObjectName(QStringLiteral("plannerCopyDialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(6);
    auto* title = new QHBoxLayout;
    title->addWidget(
        StyledText::label(
            QStringLiteral("Copia \"%1\" in…").arg(plannerrules::weekdayName(sourceDay)), 17, 700,
            AppColors::text, this, StyledText::Option::paletteColour),
        1);
    m_all = new QPushButton(this);
    m_all->setFlat(true);
    title->addWidget(m_all);
    col->addLayout(title);
    for (int day = 0; day < 7; ++day) {
        if (day == sourceDay) {
            // The placeholder keeps list index and weekday equal. With source 2 the list holds
            // boxes at 0, 1 and 3 to 6 and nullptr at 2, so every loop over m_boxes must test for
            // null.
            m_boxes << nullptr;
            continue;
        }
        auto* box = new QCheckBox(plannerrules::weekdayName(day), this);
        connect(box, &QCheckBox::toggled, this, [this] { refresh(); });
        col->addWidget(box);
        m_boxes << box;
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Annulla"), this);
    m_copy = new QPushButton(QStringLiteral("Copia"), this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_copy);
    col->addLayout(buttons);
    connect(m_all, &QPushButton::clicked, this, [this] {
        // Six is the seven weekdays less the source, which holds only for a sourceDay from 0 to 6.
        // The state is read before the loop, as each setChecked changes the selection: with three
        // days ticked all six become ticked, with six ticked all are cleared.
        const bool all = selectedDays().size() == 6;
        for (QCheckBox* b : m_boxes)
            if (b)
                b->setChecked(!all);
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeSheetOf(this); });
    connect(m_copy, &QPushButton::clicked, this, [this] {
        const QList<int> days = selectedDays();
        if (days.isEmpty())
            return;
        const auto done = m_done;
        closeSheetOf(this);
        if (done)
            done(days);
    });
    refresh();
}

// Gives nullptr for the source day and also for an index outside the list, since QList::value
// falls back to a default.
QCheckBox* NutritionistCopyDialog::dayBox(int day) const
{
    return m_boxes.value(day);
}

// Walks the boxes by index, so the days come out in ascending order whatever order they were
// ticked in.
QList<int> NutritionistCopyDialog::selectedDays() const
{
    QList<int> days;
    for (int d = 0; d < m_boxes.size(); ++d)
        if (m_boxes[d] && m_boxes[d]->isChecked())
            days << d;
    return days;
}

void NutritionistCopyDialog::refresh()
{
    const QList<int> days = selectedDays();
    m_all->setText(days.size() == 6 ? QStringLiteral("Deseleziona") : QStringLiteral("Tutti"));
    m_copy->setEnabled(!days.isEmpty());
    for (QCheckBox* b : m_boxes)
        if (b) {
            // Starts from the box's own palette so that only the text colour changes and its other
            // roles stay.
            QPalette pal = b->palette();
            pal.setColor(QPalette::WindowText, b->isChecked() ? AppColors::primary : AppColors::text);
            b->setPalette(pal);
        }
}

NutritionistAmountDialog* openAmountDialog(QWidget* context, const PlannerFoodItem& food,
                                           std::function<void(const PlannerAssignedFood&)> done)
{
    auto* dialog = new NutritionistAmountDialog(food, std::move(done));
    // The sheet pointer serves only as a sign of success. On failure the dialog is already
    // deleted, so nullptr is returned in its place.
    return openPlannerSheet(context, dialog) ? dialog : nullptr;
}

NutritionistCopyDialog* openCopyDialog(QWidget* context, int sourceDay, std::function<void(const QList<int>&)> done)
{
    auto* dialog = new NutritionistCopyDialog(sourceDay, std::move(done));
    return openPlannerSheet(context, dialog) ? dialog : nullptr;
}
