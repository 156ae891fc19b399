/*
 * Shows and edits one day of the weekly food plan. The planner holds the state:
 * NutritionistDayView reads the selected day from it, and edits go back to it as calls. A rebuild,
 * run on the planner's changed signal or after a day switch, throws away the slot cards and
 * creates new ones. Each card is also a drop target, where a dropped food opens the amount dialog
 * before anything is placed. Dialog answers arrive later, so their callbacks check that the view
 * and planner still exist.
 */
#include "workspaces/nutritionist/planner/nutritionist_day_view.h"

#include "core/theme/nutritionist_palette.h"
#include "core/theme/theme.h"
#include "kit/confirm_dialog.h"
#include "kit/drag_controller.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"
#include "workspaces/nutritionist/planner/nutritionist_planner_dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Card geometry in pixels, shared by sizeHint, rowRect and paintEvent, so that what is painted,
// what is clicked and the card's height agree.
constexpr int kSlotHeading = 34;
constexpr int kSlotRow = 44;
constexpr int kSlotEmpty = 30;
constexpr int kSlotPad = 10;

} // namespace

NutritionistSlotCard::NutritionistSlotCard(PlannerMealSlot slot, QList<PlannerAssignedFood> foods, QWidget* parent)
    : QWidget(parent)
    , m_slot(std::move(slot))
    , m_foods(std::move(foods))
{
    setObjectName(QStringLiteral("slot_") + m_slot.key);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Foods are fixed for the life of a card, so the height can be settled once. From here on
    // m_foods must be used, as the foods parameter has been moved from.
    setMinimumHeight(sizeHint().height());
    setCursor(m_foods.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

// m_hovering flips at once and switches the texts, while m_glow follows over the animation and
// blends the colours. Repeated calls with the same value return early and so do not restart the
// fade.
void NutritionistSlotCard::setHovering(bool on)
{
    if (m_hovering == on)
        return;
    m_hovering = on;
    // Created on the first hover, so cards that are never dragged over carry no animation. The
    // card is its parent and deletes it.
    if (!m_glowAnim) {
        m_glowAnim = new QVariantAnimation(this);
        m_glowAnim->setDuration(140);
        connect(m_glowAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_glow = v.toReal();
            update();
        });
    }
    m_glowAnim->stop();
    // Starts from the glow reached so far, so a reversal does not jump: leaving the card at 0.4
    // fades from 0.4 to 0, not from 1.
    m_glowAnim->setStartValue(m_glow);
    m_glowAnim->setEndValue(on ? 1.0 : 0.0);
    m_glowAnim->start();
    update();
}

// An empty card keeps one hint line: 34 + 30 + 10 = 74 high. With three foods it is 34 + 3 * 44 +
// 10 = 176.
QSize NutritionistSlotCard::sizeHint() const
{
    const int body = m_foods.isEmpty() ? kSlotEmpty : int(m_foods.size()) * kSlotRow;
    return {320, kSlotHeading + body + kSlotPad};
}

// Rows follow each other without gaps below the heading: row 2 starts at 34 + 2 * 44 = 122. The
// index is not checked against the number of foods.
QRect NutritionistSlotCard::rowRect(int row) const
{
    return {kSlotPad, kSlotHeading + row * kSlotRow, width() - 2 * kSlotPad, kSlotRow};
}

int NutritionistSlotCard::rowAt(const QPoint& p) const
{
    for (int i = 0; i < m_foods.size(); ++i)
        if (rowRect(i).contains(p))
            return i;
    return -1;
}

// The whole row is the target, not just the painted cross. The card only reports the index; the
// day view does the removal, and the rebuilt card shows the result.
void NutritionistSlotCard::mouseReleaseEvent(QMouseEvent* e)
{
    const int row = rowAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && row >= 0)
        emit rowTapped(row);
}

void NutritionistSlotCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the border inside the
    // widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Linear blend per channel, alpha included: t 0 gives a, t 1 gives b, and a red of 0.2 towards
    // 0.6 at t 0.5 gives 0.4.
    auto mix = [](const QColor& a, const QColor& b, qreal t) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                                a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
    };
    p.setPen(QPen(mix(AppColors::withOpacity(AppColors::text, 0.08), NutritionistColors::slotHover, m_glow), 1));
    p.setBrush(mix(AppColors::withOpacity(AppColors::text, 0.03), AppColors::withOpacity(NutritionistColors::slotHover, 0.10), m_glow));
    p.drawRoundedRect(card, 12, 12);
    // Heading.
    p.setFont(AppTheme::font(14, 600));
    p.setPen(mix(AppColors::text, NutritionistColors::slotHover, m_glow));
    const QRect heading(kSlotPad + 2, 0, width() - 2 * kSlotPad - 4, kSlotHeading);
    p.drawText(heading, Qt::AlignVCenter | Qt::AlignLeft, m_slot.emoji + QLatin1Char(' ') + m_slot.label);
    if (m_hovering) {
        p.setFont(AppTheme::font(12, 600));
        p.drawText(heading, Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("+ aggiungi"));
    }
    // With no foods the body is a single hint line, whose wording changes to a drop prompt while a
    // food is held over the card.
    if (m_foods.isEmpty()) {
        p.setFont(AppTheme::font(12, 400));
        p.setPen(m_hovering ? NutritionistColors::slotHover : AppColors::textHint);
        p.drawText(QRect(kSlotPad + 2, kSlotHeading, width() - 2 * kSlotPad, kSlotEmpty), Qt::AlignVCenter | Qt::AlignLeft,
                   m_hovering ? QStringLiteral("Rilascia qui \u2193") : QStringLiteral("\u2014 Trascina un alimento qui"));
        return;
    }
    for (int i = 0; i < m_foods.size(); ++i) {
        const PlannerAssignedFood& a = m_foods[i];
        // An entry with this id is drawn in amber and without nutrient values, which leaves more
        // room for its name.
        const bool free = a.food.id == QLatin1String("libero");
        // Trims two pixels at top and bottom, so neighbouring rows look four pixels apart although
        // their click areas touch.
        const QRect r = rowRect(i).adjusted(0, 2, 0, -2);
        p.setPen(Qt::NoPen);
        p.setBrush(free ? AppColors::withOpacity(AppColors::amber, 0.14) : AppColors::withOpacity(AppColors::text, 0.05));
        p.drawRoundedRect(r, 8, 8);
        p.setFont(AppTheme::font(18));
        p.setPen(AppColors::text);
        p.drawText(QRect(r.left() + 8, r.top(), 28, r.height()), Qt::AlignCenter, a.food.emoji);
        // Reserves the right side for the cross, and for the values too unless the entry is free.
        // On a card 320 wide r runs from 10 to 309, so the name gets 179 - 10 - 42 = 127 pixels,
        // or 231 for a free entry.
        const int right = free ? r.right() - 26 : r.right() - 130;
        const QRect nameRect(r.left() + 42, r.top() + 3, right - r.left() - 42, r.height() / 2);
        p.setFont(AppTheme::font(13, 600));
        p.setPen(free ? AppColors::amber : AppColors::text);
        // The font must be set before this call, since eliding measures with the painter's current
        // font.
        p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(a.food.name, Qt::ElideRight, nameRect.width()));
        p.setFont(AppTheme::font(11));
        p.setPen(AppColors::textSecondary);
        p.drawText(QRect(nameRect.left(), r.top() + r.height() / 2, nameRect.width(), r.height() / 2 - 3),
                   Qt::AlignLeft | Qt::AlignVCenter, a.amountLabel());
        if (!free) {
            // Sits between name and cross: it is 96 wide from right - 126 and so ends before the
            // cross area at right - 24. The upper half holds the calories, the lower half the
            // macros.
            const QRect values(r.right() - 126, r.top() + 3, 96, r.height() - 6);
            p.setFont(AppTheme::font(12, 600));
            p.setPen(AppColors::text);
            p.drawText(values.adjusted(0, 0, 0, -values.height() / 2), Qt::AlignRight | Qt::AlignVCenter,
                       plannerrules::fmtNum(std::round(a.actualKcal())) + QStringLiteral(" kcal"));
            p.setFont(AppTheme::font(10));
            p.setPen(AppColors::textSecondary);
            p.drawText(values.adjusted(0, values.height() / 2, 0, 0), Qt::AlignRight | Qt::AlignVCenter,
                       QStringLiteral("P%1 \u00B7 C%2 \u00B7 F%3")
                           .arg(plannerrules::fmtNum(a.actualProtein()), plannerrules::fmtNum(a.actualCarbs()),
                                plannerrules::fmtNum(a.actualFat())));
        }
        p.setFont(AppTheme::font(12));
        p.setPen(AppColors::textHint);
        p.drawText(QRect(r.right() - 24, r.top(), 20, r.height()), Qt::AlignCenter, QStringLiteral("\u2715"));
    }
}

// Builds the fixed widgets once, then connects them and fills them through rebuild. The planner
// must not be null here, because its changed signal is connected directly; the drag controller may
// be null, and the cards then take no drops.
NutritionistDayView::NutritionistDayView(NutritionistPlanner* planner, DragController* drag, QWidget* parent)
    : QWidget(parent)
    , m_planner(planner)
    , m_drag(drag)
{
    setObjectName(QStringLiteral("plannerDayView"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* header = new QHBoxLayout;
    m_prev = new QPushButton(QStringLiteral("\u2039"), this);
    m_prev->setToolTip(QStringLiteral("Giorno precedente"));
    m_next = new QPushButton(QStringLiteral("\u203A"), this);
    m_next->setToolTip(QStringLiteral("Giorno successivo"));
    for (QPushButton* b : {m_prev, m_next}) {
        b->setFixedSize(34, 34);
        b->setFont(AppTheme::font(20, 700));
    }
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    m_day = StyledText::label(QString(), 16, 700, AppColors::text, this,
                              StyledText::Option::paletteColour);
    m_dayNumber = StyledText::label(QString(), 11, 400, AppColors::textSecondary, this,
                                    StyledText::Option::paletteColour);
    m_day->setAlignment(Qt::AlignCenter);
    m_dayNumber->setAlignment(Qt::AlignCenter);
    names->addWidget(m_day);
    names->addWidget(m_dayNumber);
    m_meals = new QComboBox(this);
    m_meals->setObjectName(QStringLiteral("mealsPerDay"));
    // The count is stored as item data, so the handler need not parse the label. The range 1 to 8
    // must match the clamp in rebuild, which turns a count into an index by subtracting one.
    for (int n = 1; n <= 8; ++n)
        m_meals->addItem(QStringLiteral("%1 %2 oggi").arg(n).arg(n == 1 ? QStringLiteral("pasto") : QStringLiteral("pasti")), n);
    m_copy = new QPushButton(this);
    auto* copyIcon = new IconsaxIcon(QStringLiteral("document-copy"), 16, AppColors::text, m_copy);
    // The icon is a child lying over the button and would otherwise receive the clicks meant for
    // it.
    copyIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    copyIcon->move(9, 9);
    m_copy->setToolTip(QStringLiteral("Copia questo giorno in altri"));
    m_copy->setFixedSize(34, 34);
    m_copy->setFont(AppTheme::font(16, 700));
    for (QPushButton* b : {m_prev, m_next, m_copy})
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 17px; padding: 0; }")
                             .arg(AppColors::withOpacity(AppColors::text, 0.08).name(QColor::HexArgb), AppColors::text.name()));
    header->addWidget(m_prev);
    header->addLayout(names, 1);
    header->addWidget(m_meals);
    header->addWidget(m_copy);
    header->addWidget(m_next);
    col->addLayout(header);
    m_totals = StyledText::label(QString(), 12, 600, AppColors::primary, this,
                                 StyledText::Option::paletteColour);
    m_totals->setObjectName(QStringLiteral("dayTotals"));
    col->addWidget(m_totals);
    m_slotColumn = new QVBoxLayout;
    m_slotColumn->setSpacing(8);
    col->addLayout(m_slotColumn);
    col->addStretch(1);

    connect(m_prev, &QPushButton::clicked, this, [this] {
        // Adding 6 modulo 7 steps back a day without going negative: 0 becomes 6, and 3 becomes 2.
        m_planner->selectedDayIndex = (m_planner->selectedDayIndex + 6) % 7;
        rebuild();
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        m_planner->selectedDayIndex = (m_planner->selectedDayIndex + 1) % 7;
        rebuild();
    });
    // The activated signal fires only on a user's choice, so setCurrentIndex in rebuild does not
    // write the count back to the planner.
    connect(m_meals, &QComboBox::activated, this, [this](int index) {
        m_planner->setCurrentMealsPerDay(m_meals->itemData(index).toInt());
    });
    connect(m_copy, &QPushButton::clicked, this, [this] { copyDayToOthers(); });
    connect(planner, &NutritionistPlanner::changed, this, [this] { rebuild(); });
    rebuild();
}

// Gives nullptr when the day has no such slot. The pointer holds only until the next rebuild,
// which replaces the cards.
NutritionistSlotCard* NutritionistDayView::slotCard(const QString& key) const
{
    for (NutritionistSlotCard* c : m_cards)
        if (c->slot().key == key)
            return c;
    return nullptr;
}

// Reads everything afresh from the planner, so it can be called after any change. Labels and
// controls are updated in place; the cards are replaced.
void NutritionistDayView::rebuild()
{
    if (!m_planner)
        return;
    NutritionistPlanner& planner = *m_planner;
    const int day = planner.selectedDayIndex;
    m_day->setText(plannerrules::weekdayName(day));
    m_dayNumber->setText(QStringLiteral("Giorno %1 di 7").arg(day + 1));
    // Clamped so that a count outside the list still selects an entry: 0 shows as 1, and 12 as 8.
    m_meals->setCurrentIndex(std::clamp(planner.currentMealsPerDay(), 1, 8) - 1);
    m_meals->setEnabled(planner.editingTemplateId || planner.selectedClientId);
    // A day without an entry yields an empty plan, so its slots still appear, just without foods.
    const PlannerDayPlan dayPlan = planner.weeklyFoodAssignment().value(day);
    const plannerrules::DayTotals t = plannerrules::dayTotals(dayPlan);
    m_totals->setVisible(t.kcal > 0);
    m_totals->setText(QStringLiteral("%1 kcal   P %2g \u00B7 C %3g \u00B7 G %4g")
                          .arg(plannerrules::fmtNum(t.kcal), plannerrules::fmtNum(t.protein),
                               plannerrules::fmtNum(t.carbs), plannerrules::fmtNum(t.fat)));
    for (NutritionistSlotCard* c : m_cards) {
        // The controller has to drop the old card before it goes away, or it would keep a target
        // for a deleted widget.
        if (m_drag)
            m_drag->removeWidget(c);
        // Gone from sight at once, not when the deferred delete runs.
        c->hide();
        // Deferred because a rebuild may run inside this card's own rowTapped signal, where
        // deleting the sender at once would leave its event handler on a dead object.
        c->deleteLater();
    }
    m_cards.clear();
    for (const PlannerMealSlot& slot : planner.currentMealSlots()) {
        auto* card = new NutritionistSlotCard(slot, dayPlan.value(slot.key), this);
        m_slotColumn->addWidget(card);
        m_cards << card;
        // A copy for the lambdas below, which run long after the loop's slot reference has ended.
        const QString key = slot.key;
        connect(card, &NutritionistSlotCard::rowTapped, this, [this, key](int row) {
            if (m_planner)
                m_planner->removeFood(key, row);
        });
        if (m_drag) {
            // The controller stores the hover callback, so the guard turns a late call for a
            // deleted card into a no-op.
            QPointer<NutritionistSlotCard> guarded(card);
            m_drag->addTarget(
                card, kPlannerFoodDragKind,
                [guarded](bool on) {
                    if (guarded)
                        guarded->setHovering(on);
                },
                [this, key](const QVariant& payload) {
                    // A payload of another type is ignored. A fitting one is not placed yet: the
                    // amount dialog comes first.
                    if (payload.canConvert<PlannerFoodItem>())
                        askAmountFor(key, payload.value<PlannerFoodItem>());
                });
        }
    }
}

// The slot key is captured by value and the view through a QPointer, because the answer comes
// after this function has returned. If the view or the planner is gone by then, the answer is
// dropped.
void NutritionistDayView::askAmountFor(const QString& slot, const PlannerFoodItem& food)
{
    QPointer<NutritionistDayView> self(this);
    openAmountDialog(this, food, [self, slot](const PlannerAssignedFood& placed) {
        if (self && self->m_planner)
            self->m_planner->addFood(slot, placed);
    });
}

void NutritionistDayView::copyDayToOthers()
{
    if (!m_planner)
        return;
    const int source = m_planner->selectedDayIndex;
    // Puts the one day into a week plan under key 0 so that foodCount can count it. With no foods
    // the planner gets an empty day list at once and no dialog opens.
    if (plannerrules::foodCount(PlannerWeekPlan{{0, m_planner->weeklyFoodAssignment().value(source)}}) == 0) {
        m_planner->copyDayTo({});
        return;
    }
    QPointer<NutritionistDayView> self(this);
    openCopyDialog(this, source, [self](const QList<int>& days) {
        if (self && self->m_planner)
            self->m_planner->copyDayTo(days);
    });
}

// Asks before clearing only when there is something to lose. An empty plan goes straight to
// clearPlan; otherwise the question states the number of foods and is worded by whether a template
// is being edited.
void NutritionistDayView::confirmClearAllPlan()
{
    if (!m_planner)
        return;
    const int count = plannerrules::foodCount(m_planner->weeklyFoodAssignment());
    if (count == 0) {
        m_planner->clearPlan();
        return;
    }
    QPointer<NutritionistDayView> self(this);
    ConfirmRequest request;
    request.title = QStringLiteral("\u26A0 Svuota tutto");
    request.message = plannerrules::clearQuestion(count, bool(m_planner->editingTemplateId));
    request.confirmText = QStringLiteral("Svuota");
    request.destructive = true;
    openConfirm(this, request, [self](bool yes) {
        if (yes && self && self->m_planner)
            self->m_planner->clearPlan();
    });
}
