/*
 * Lets the user copy meals from one weekday to others in two steps, meal types first and target
 * days second, and then emits the choice without saving anything itself. The constructor groups
 * the meals by type once and starts with every type ticked. The toggles and setStep change the
 * member lists or the step and then call render, which throws away all widgets and builds the
 * sheet again from those members. State therefore lives in the members and never in a widget, and
 * each render ends by having the surrounding sheet lay itself out again.
 */
#include "features/nutrition/plan/plan_copy_day.h"

#include "core/theme/plan_palette.h"
#include "core/theme/theme.h"
#include "features/nutrition/plan/diet_plan_page.h"
#include "kit/app_overlay.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Writes the alpha into the style sheet colour as #AARRGGBB. Plain name() would drop it, and the
// 0.08 tint of the summary box would come out solid.
QString copyHex(const QColor& c) { return c.name(QColor::HexArgb); }

// One dot of the step indicator, in full colour when on and at a quarter opacity when off. Its
// state is fixed at construction, because render makes new dots each time.
class CopyStepDot : public QWidget {
public:
    CopyStepDot(bool on, QWidget* parent)
        : QWidget(parent)
        , m_on(on)
    {
        setFixedSize(6, 6);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = AppColors::primary;
        if (!m_on)
            c.setAlphaF(0.25);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(rect());
    }

private:
    bool m_on;
};

// A tickable row: the box and its texts; the whole row is the button.
QPushButton* copyTickRow(bool ticked, const QString& title, const QStringList& lines, QWidget* parent)
{
    auto* row = new QPushButton(parent);
    row->setCursor(Qt::PointingHandCursor);
    row->setCheckable(true);
    // A click flips the button's own checked state, but the box is drawn from ticked only here.
    // The two agree again because the toggle handlers rebuild the rows.
    row->setChecked(ticked);
    row->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; text-align: left; }"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 8, 4, 8);
    line->setSpacing(12);
    auto* box = StyledText::label(ticked ? QStringLiteral("✓") : QString(), 14, 800,
                                  AppColors::onPrimary, row, StyledText::Option::fontInSheet);
    box->setFixedSize(22, 22);
    box->setAlignment(Qt::AlignCenter);
    box->setStyleSheet(ticked ? QStringLiteral("background: %1; color: white; border-radius: 6px; font-weight: 800;")
                                    .arg(copyHex(AppColors::primary))
                              : QStringLiteral("background: transparent; border: 2px solid %1; border-radius: 6px;")
                                    .arg(copyHex(AppColors::grey500)));
    // The box and the labels let mouse events through, so a click on them lands on the row button.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(box, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* t =
        StyledText::label(title, 14, 700, AppColors::text, row, StyledText::Option::fontInSheet);
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(t);
    for (const QString& l : lines) {
        auto* sub = StyledText::label(l, 12, 500, AppColors::textSecondary, row,
                                      StyledText::Option::fontInSheet);
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(sub);
    }
    line->addLayout(texts, 1);
    // QPushButton takes its size hint from its own text, which is empty here, and not from the
    // layout inside it, so the height is worked out by hand: 16 for the vertical margins, 22 for
    // the box and 18 per extra line. Two meal lines give 16 + 22 + 36 = 74. render also adds up
    // these minimum heights to size the list.
    const int rowHeight = 16 + 22 + static_cast<int>(lines.size()) * 18;
    row->setMinimumHeight(rowHeight);
    return row;
}

// Both steps use this button under the same object name, and the caller connects the click. A
// disabled button emits no clicked signal, which is how an empty selection is held back on either
// step.
QPushButton* copyMainButton(const QString& text, bool enabled, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QStringLiteral("copyMainButton"));
    b->setEnabled(enabled);
    b->setMinimumHeight(48);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                                    " font-size: 15px; font-weight: 700; }"
                                    " QPushButton:disabled { background: %2; color: %3; }")
                         .arg(copyHex(AppColors::primary), copyHex(PlanPalette::disabledFill),
                              copyHex(PlanPalette::disabledText)));
    return b;
}

} // namespace

PlanCopyDaySheet::PlanCopyDaySheet(int sourceDay, const QJsonArray& meals, QWidget* parent)
    : QWidget(parent)
    , m_sourceDay(sourceDay)
{
    setObjectName(QStringLiteral("planCopyDaySheet"));
    // m_types keeps the order of the groups as they arrive, while m_groups is only for lookup by
    // key, since a QHash has no dependable order.
    for (const auto& [key, group] : planGroupMeals(meals)) {
        m_types.append(key);
        m_groups.insert(key, group);
    }
    m_selectedTypes = m_types;
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(20, 8, 20, 20);
    m_column->setSpacing(10);
    render();
}

// Joins the groups into one flat list in the order of m_selectedTypes. Unticking a type and
// ticking it again moves it to the end: with A and B ticked, doing so to A yields B's meals before
// A's.
QList<QJsonObject> PlanCopyDaySheet::selectedMeals() const
{
    QList<QJsonObject> out;
    for (const QString& key : m_selectedTypes)
        out.append(m_groups.value(key));
    return out;
}

// A key that is not among the day's types is never added, so m_selectedTypes stays a subset of
// m_types without duplicates.
void PlanCopyDaySheet::toggleType(const QString& key)
{
    if (m_selectedTypes.contains(key))
        m_selectedTypes.removeAll(key);
    else if (m_types.contains(key))
        m_selectedTypes.append(key);
    render();
}

// Days run from 0 to 6. The source day and out-of-range values are refused, so m_targetDays never
// holds them; it keeps the order of ticking, not weekday order.
void PlanCopyDaySheet::toggleDay(int day)
{
    if (day == m_sourceDay || day < 0 || day > 6)
        return;
    if (m_targetDays.contains(day))
        m_targetDays.removeAll(day);
    else
        m_targetDays.append(day);
    render();
}

// Anything other than 1 counts as step 0. The ticked types and days are left alone, so going back
// and forward loses no choice.
void PlanCopyDaySheet::setStep(int step)
{
    m_step = step == 1 ? 1 : 0;
    render();
}

void PlanCopyDaySheet::render()
{
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the tree at once: a button may be running its own click.
            w->hide();
            // Detaching also keeps the old widgets out of the findChildren call at the end of
            // render, which would otherwise show them again before their deferred deletion.
            w->setParent(nullptr);
            w->deleteLater();
        }
        // The title row is a nested layout whose widgets belong to the sheet. Deleting the layout
        // alone would leave them on screen, so they are taken out and released first. Only one
        // level of nesting is handled.
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (QWidget* w = inner->widget()) {
                    w->hide();
                    w->setParent(nullptr);
                    w->deleteLater();
                }
                delete inner;
            }
        }
        delete item;
    }
    m_column->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    auto* titleRow = new QHBoxLayout;
    if (m_step == 1) {
        auto* back = new QToolButton(this);
        back->setObjectName(QStringLiteral("copyBackButton"));
        back->setText(QStringLiteral("←"));
        back->setStyleSheet(QStringLiteral("QToolButton { color: white; background: transparent; border: none; font-size: 18px; }"));
        connect(back, &QAbstractButton::clicked, this, [this] { setStep(0); });
        titleRow->addWidget(back);
    }
    auto* title =
        StyledText::label(m_step == 0 ? QStringLiteral("Copia da ") + planDayName(m_sourceDay) +
                                            QStringLiteral(" — passo 1 di 2")
                                      : QStringLiteral("In quali giorni? — passo 2 di 2"),
                          16, 800, AppColors::onPrimary, this, StyledText::Option::fontInSheet);
    title->setObjectName(QStringLiteral("copyTitle"));
    titleRow->addWidget(title, 1);
    titleRow->addWidget(new CopyStepDot(true, this));
    titleRow->addSpacing(4);
    titleRow->addWidget(new CopyStepDot(m_step == 1, this));
    m_column->addLayout(titleRow);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Created without a parent; setWidget below hands it to the scroll area, so it goes away with
    // that on the next render.
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("copyList"));
    list->setStyleSheet(QStringLiteral("#copyList { background: transparent; }"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    int listHeight = 0;

    if (m_step == 0) {
        m_column->addWidget(StyledText::label(QStringLiteral("Quali pasti vuoi copiare?"), 13, 500,
                                              AppColors::textSecondary, this,
                                              StyledText::Option::fontInSheet));
        for (const QString& key : m_types) {
            QStringList lines;
            for (const QJsonObject& meal : m_groups.value(key)) {
                // A missing, null or non-string name falls back to the generic word, so each meal
                // still gets a line.
                const QJsonValue name = meal.value(QStringLiteral("meal_name"));
                lines.append(QStringLiteral("· ") + (name.isString() ? name.toString() : QStringLiteral("Pasto")));
            }
            auto* row = copyTickRow(m_selectedTypes.contains(key), planMealTypeOf(key).shortLabel, lines, list);
            row->setObjectName(QStringLiteral("copyType_") + key);
            connect(row, &QAbstractButton::clicked, this, [this, key] { toggleType(key); });
            rows->addWidget(row);
            // The extra 2 matches the spacing between rows.
            listHeight += row->minimumHeight() + 2;
        }
    } else {
        const int meals = static_cast<int>(selectedMeals().size());
        // The ending follows the meal count: 1 gives "1 pasto", 3 gives "3 pasti".
        auto* box = new QLabel(QStringLiteral("%1 past%2 da %3 slot verranno aggiunti ai giorni selezionati")
                                   .arg(meals)
                                   .arg(meals == 1 ? QStringLiteral("o") : QStringLiteral("i"))
                                   .arg(m_selectedTypes.size()),
                               this);
        box->setObjectName(QStringLiteral("copySummary"));
        box->setWordWrap(true);
        QColor tint = AppColors::primary;
        tint.setAlphaF(0.08);
        box->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 12px; padding: 12px; font-size: 13px;")
                               .arg(copyHex(tint), copyHex(AppColors::text)));
        m_column->addWidget(box);
        m_column->addWidget(StyledText::label(QStringLiteral("In quali giorni?"), 13, 500,
                                              AppColors::textSecondary, this,
                                              StyledText::Option::fontInSheet));
        for (int d = 0; d < 7; ++d) {
            if (d == m_sourceDay)
                continue;
            auto* row = copyTickRow(m_targetDays.contains(d), planDayName(d), {}, list);
            // The name carries the weekday number, not the row position: with source day 2 the
            // rows are named 0, 1, 3, 4, 5 and 6.
            row->setObjectName(QStringLiteral("copyDay%1").arg(d));
            connect(row, &QAbstractButton::clicked, this, [this, d] { toggleDay(d); });
            rows->addWidget(row);
            listHeight += row->minimumHeight() + 2;
        }
    }
    rows->addStretch();
    scroll->setWidget(list);
    const QWidget* top = window();
    const int half = (top ? top->height() : 720) / 2;
    // The list is as tall as its rows but at most half the window, and scrolls beyond that. Six
    // day rows of 38 + 2 make 240, plus 4 is 244: an 800 high window shows them all, a 400 high
    // one cuts the list at 200. Without a parent, window() is the sheet itself.
    scroll->setFixedHeight(qMin(listHeight + 4, half));
    m_column->addWidget(scroll);

    QPushButton* main = nullptr;
    if (m_step == 0) {
        main = copyMainButton(QStringLiteral("Avanti"), !m_selectedTypes.isEmpty(), this);
        connect(main, &QAbstractButton::clicked, this, [this] { setStep(1); });
    } else {
        // With no day ticked the label turns into the instruction and the button is disabled;
        // otherwise it reads "Copia in 1 giorno" or "Copia in 3 giorni".
        const int n = static_cast<int>(m_targetDays.size());
        main = copyMainButton(n == 0 ? QStringLiteral("Seleziona almeno un giorno")
                                     : QStringLiteral("Copia in %1 giorn%2").arg(n).arg(n == 1 ? "o" : "i"),
                              n > 0, this);
        // Both lists are read when the click comes, so the signal carries the current selection.
        connect(main, &QAbstractButton::clicked, this,
                [this] { Q_EMIT confirmed(selectedMeals(), m_targetDays); });
    }
    m_column->addWidget(main);
    // Shown now, so the sheet measures them (a layout skips children not shown yet).
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->show();
    // Runs the layout now instead of on the next event loop pass, so relayout below measures the
    // new content and not the old.
    m_column->activate();
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->relayout();
}
