/*
 * Shows one meal slot of a plan: a tappable header over the planned meals, either as a plain
 * column or, for a flexible plan with at least two alternatives, as pages to swipe through. Data
 * comes in through the card's inputs, from which rebuild makes new rows; taps go out through the
 * callbacks in those inputs. The card does not tick meals or fold itself, it waits for new inputs,
 * and keeps just the details switch and the pager's page as its own state. The pager watches the
 * mouse events of the rows inside it, and once a press becomes a drag the rows' pending long
 * presses are cancelled.
 */
#include "features/nutrition/meal_slot_card.h"

#include "core/theme/meal_palette.h"
#include "core/theme/theme.h"
#include "features/live/websocket_service.h"
#include "features/nutrition/meal_slots.h"
#include "kit/styled_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Pixels of sideways travel before a press counts as a drag; anything shorter stays a tap or a
// long press.
constexpr int kSlotDragThreshold = 10;
// The least height of a row. cardContentHeight counts on it: its 58 per meal is this 50 plus the
// column's spacing of 8.
constexpr int kSlotRowHeight = 50;

// The colours carry their alpha, as the backgrounds passed in are faint tints. The disabled rule
// is needed because a style sheet's fixed colour would otherwise hide that the button is off.
QString slotCardButtonStyle(const QColor& fg, const QColor& bg, int radius)
{
    return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: %3px;"
                          " font-size: 13px; font-weight: 700; padding: 8px 12px; }"
                          " QPushButton:disabled { color: %4; }")
        .arg(fg.name(QColor::HexArgb), bg.name(QColor::HexArgb), QString::number(radius),
             AppColors::white(0.2).name(QColor::HexArgb));
}

// The slot's header: one tap area over its labels.
class MealSlotHeaderButton : public QAbstractButton {
public:
    explicit MealSlotHeaderButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(48);
    }
    QSize sizeHint() const override { return {300, 48}; }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so an override is required; the labels
    // placed on the button do the drawing.
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

// ---- pager

MealAltPager::MealAltPager(int initial, QWidget* parent)
    : QWidget(parent)
    , m_current(std::max(0, initial))
    , m_anim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("mealAltPager"));
    // Without a focus policy the arrow keys would not reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    m_anim->setDuration(220);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    // m_offset is the scroll position in pixels, not a page number. The animation and the drag
    // both write it and then call place, so they must not run together.
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_offset = v.toDouble();
        place();
    });
}

// Takes over the new pages and drops the old ones, keeping the current position where it still
// exists. It jumps there without animation and without currentChanged, so a rebuild does not
// report a choice nobody made.
void MealAltPager::setPages(const QList<QWidget*>& pages)
{
    // Replaced pages may be inside a signal of theirs (a tick's cross): they go later.
    for (QWidget* old : std::as_const(m_pages)) {
        old->hide();
        // Cutting the parent at once also keeps the old page out of findChildren, which
        // MealSlotCard::rows uses to match pages with the current index.
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_pages = pages;
    for (QWidget* p : m_pages) {
        p->setParent(this);
        watchTree(p);
        p->show();
    }
    // With four pages at index 3 replaced by two, the index becomes 1. The inner max keeps the
    // upper bound at 0 for an empty list, since clamp needs its bounds in order.
    m_current = std::clamp(m_current, 0, std::max(0, count() - 1));
    // A running animation would overwrite the offset set on the next line at its next step.
    m_anim->stop();
    m_offset = m_current * double(width());
    place();
}

// Mouse events go to the innermost widget under the pointer, so the filter is put on the page and
// its descendants. Widgets added to a page after this call are not watched.
void MealAltPager::watchTree(QWidget* w)
{
    w->installEventFilter(this);
    for (QWidget* child : w->findChildren<QWidget*>())
        child->installEventFilter(this);
}

void MealAltPager::place()
{
    const int w = width();
    // Pages lie side by side, shifted left by the offset: at width 300 and offset 300, page 0 is
    // at -300 and page 1 fills the view.
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages.at(i)->setGeometry(int(std::lround(i * w - m_offset)), 0, w, height());
}

void MealAltPager::resizeEvent(QResizeEvent*)
{
    // At rest the offset follows the new width, so page 1 moves from 300 to 400 when the pager
    // grows to 400. This also gives the right offset to pages set before the first layout. A drag
    // or a running animation keeps its own offset.
    if (!m_dragging && m_anim->state() != QAbstractAnimation::Running)
        m_offset = m_current * double(width());
    place();
}

// Slides from the present offset to a page, with the index clamped to the pages there are. It
// animates even when the page stays the same, which is how a drag that was too short springs back.
void MealAltPager::goTo(int index)
{
    const int target = std::clamp(index, 0, std::max(0, count() - 1));
    const bool changed = target != m_current;
    m_current = target;
    m_anim->stop();
    m_anim->setStartValue(m_offset);
    m_anim->setEndValue(target * double(width()));
    m_anim->start();
    // Sent last, with the index and the animation already set, because a receiver may answer by
    // calling setPages.
    if (changed)
        Q_EMIT currentChanged(target);
}

// Records where the press began and the offset at that moment, without moving anything. A repeated
// call for the same press, as it passes from a child to its parents, stores the same position
// again. Positions are global because the pages themselves move under the pointer.
void MealAltPager::press(const QPointF& global)
{
    m_pressed = true;
    m_dragging = false;
    m_pressPos = global;
    m_pressOffset = m_offset;
}

// Returns true when the movement belongs to the pager, which makes the event filter keep it from
// the child.
bool MealAltPager::move(const QPointF& global)
{
    if (!m_pressed)
        return false;
    const QPointF d = global - m_pressPos;
    if (!m_dragging) {
        // A drag needs 10 px sideways and at least as much sideways as vertical travel: (-12, 5)
        // starts one, (-12, 20) does not. Once started, the test is not made again.
        if (std::abs(d.x()) < kSlotDragThreshold || std::abs(d.x()) < std::abs(d.y()))
            return false;
        m_dragging = true;
        m_anim->stop();
        Q_EMIT dragStarted();
    }
    const double maxOffset = std::max(0, count() - 1) * double(width());
    // Moving left raises the offset. It stops at the first and last page: three pages of 300 px
    // allow 0 to 600.
    m_offset = std::clamp(m_pressOffset - d.x(), 0.0, maxOffset);
    place();
    return true;
}

// Returns true after a drag, so the filter withholds the release and a drag begun on a row's cross
// does not click it. Without a drag the release goes on and the click works.
bool MealAltPager::release(const QPointF& global)
{
    const bool wasDragging = m_dragging;
    // The flags are cleared before goTo, whose signal may bring a rebuild and a resize that test
    // m_dragging.
    m_pressed = false;
    m_dragging = false;
    if (!wasDragging)
        return false;
    const double dx = global.x() - m_pressPos.x();
    int target = m_current;
    // A fifth of the width turns the page: at 300 px, -60 goes forward and -59 springs back. One
    // drag moves by one page at most, and goTo clamps it at the ends.
    if (dx <= -width() * 0.2)
        target = m_current + 1;
    else if (dx >= width() * 0.2)
        target = m_current - 1;
    goTo(target);
    return true;
}

bool MealAltPager::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton)
            press(e->globalPosition());
        // The press is never withheld, so the row below can start its long press and the cross its
        // click; which gesture it is gets settled by later moves.
        return false;
    }
    case QEvent::MouseMove:
        return move(static_cast<QMouseEvent*>(event)->globalPosition());
    case QEvent::MouseButtonRelease:
        return release(static_cast<QMouseEvent*>(event)->globalPosition());
    default:
        return false;
    }
}

void MealAltPager::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    press(event->globalPosition());
    event->accept();
}

void MealAltPager::mouseMoveEvent(QMouseEvent* event)
{
    move(event->globalPosition());
}

void MealAltPager::mouseReleaseEvent(QMouseEvent* event)
{
    release(event->globalPosition());
}

void MealAltPager::wheelEvent(QWheelEvent* event)
{
    // A horizontal wheel turns pages; a vertical one scrolls the page as usual.
    const int dx = event->angleDelta().x();
    // An ignored event goes on to the parent, which lets a surrounding scroll area handle it.
    if (dx == 0) {
        event->ignore();
        return;
    }
    m_wheel += dx;
    // Small touchpad steps add up until they reach 120, one notch of an ordinary wheel: three
    // steps of -40 go one page forward. The sum then restarts from 0, so a single step of 240
    // still turns one page.
    if (std::abs(m_wheel) >= 120) {
        goTo(m_current + (m_wheel < 0 ? 1 : -1));
        m_wheel = 0;
    }
    event->accept();
}

void MealAltPager::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Right) {
        goTo(m_current + 1);
        return;
    }
    if (event->key() == Qt::Key_Left) {
        goTo(m_current - 1);
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- dots

MealPagerDots::MealPagerDots(int count, int current, QColor colour, QWidget* parent)
    : QWidget(parent)
    , m_count(count)
    , m_current(current)
    , m_colour(std::move(colour))
{
    setObjectName(QStringLiteral("mealPagerDots"));
    setFixedHeight(5);
}

void MealPagerDots::setState(int count, int current, QColor colour)
{
    m_count = count;
    m_current = current;
    m_colour = std::move(colour);
    // The number of dots may have changed, so the layout is told to ask for the size again; update
    // alone would just repaint.
    updateGeometry();
    update();
}

void MealPagerDots::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The total is needed first to centre the dots. Three of them take 14 + 5 + 5 plus two gaps of
    // 4, that is 32, and start at 34 in a width of 100.
    double total = 0;
    for (int i = 0; i < m_count; ++i)
        total += (i == m_current ? 14 : 5) + (i > 0 ? 4 : 0);
    double x = (width() - total) / 2;
    for (int i = 0; i < m_count; ++i) {
        const double w = i == m_current ? 14 : 5;
        p.setBrush(i == m_current ? m_colour : AppColors::white(0.1));
        p.drawRoundedRect(QRectF(x, 0, w, 5), 2.5, 2.5);
        x += w + 4;
    }
}

// ---- meal row

MealSlotRow::MealSlotRow(const QString& key, const QJsonObject& meal, bool ticked, bool busy,
                         bool details, QWidget* parent, std::shared_ptr<TimerSource> timers)
    : QWidget(parent)
    , m_key(key)
    , m_ticked(ticked)
    , m_busy(busy)
    , m_timers(timers ? std::move(timers) : std::make_shared<TimerSource>())
{
    using mealslots::textOf;
    using mealslots::wholePart;
    // A row's data and state are fixed here; a change of tick, busy or details is shown by
    // building a new row. A null timer source was replaced above by one of the row's own, so
    // mousePressEvent can use it without a test.
    setObjectName(QStringLiteral("mealSlotRow"));
    setMinimumHeight(kSlotRowHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 6, 10, 6);
    column->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    m_name = StyledText::label(textOf(meal.value(QLatin1String("meal_name"))), 15, 600,
                               ticked ? MealPalette::tickedName : MealPalette::mealName, this,
                               StyledText::Option::passive);
    m_name->setObjectName(QStringLiteral("mealRowName"));
    m_name->setWordWrap(true);
    // Keeps a long name to about two lines; with a line spacing of 20 the limit is 42 px.
    m_name->setMaximumHeight(QFontMetrics(m_name->font()).lineSpacing() * 2 + 2);
    QFont nameFont = m_name->font();
    nameFont.setStrikeOut(ticked);
    m_name->setFont(nameFont);
    first->addWidget(m_name, 1);
    auto* kcal = new QVBoxLayout;
    kcal->setSpacing(0);
    QLabel* cals =
        StyledText::label(QString::number(wholePart(meal.value(QLatin1String("calories")))), 14,
                          700, AppColors::text, this, StyledText::Option::passive);
    cals->setObjectName(QStringLiteral("mealRowKcal"));
    cals->setAlignment(Qt::AlignRight);
    kcal->addWidget(cals);
    QLabel* unit = StyledText::label(QStringLiteral("kcal"), 10, 500, AppColors::white(0.3), this,
                                     StyledText::Option::passive);
    unit->setAlignment(Qt::AlignRight);
    kcal->addWidget(unit);
    first->addLayout(kcal);
    // The cross exists on a ticked row alone and stays disabled while its change is pending. An
    // unticked row has no button and is logged by the slot's register button.
    if (ticked) {
        m_cross = new QPushButton(QStringLiteral("✕"), this);
        m_cross->setObjectName(QStringLiteral("mealRowCross"));
        m_cross->setFixedSize(24, 24);
        m_cross->setCursor(Qt::PointingHandCursor);
        m_cross->setStyleSheet(
            QStringLiteral("QPushButton { padding: 0px; color: %1; background: %2; border: none; border-radius: 12px;"
                           " font-size: 11px; } QPushButton:disabled { color: %3; }")
                .arg(AppColors::text.name(), AppColors::white(0.08).name(QColor::HexArgb),
                     AppColors::white(0.2).name(QColor::HexArgb)));
        m_cross->setEnabled(!busy);
        connect(m_cross, &QPushButton::clicked, this, &MealSlotRow::untickRequested);
        first->addWidget(m_cross, 0, Qt::AlignVCenter);
    }
    column->addLayout(first);

    auto* pills = new QHBoxLayout;
    pills->setSpacing(6);
    struct PillSpec {
        const char* letter;
        const char* key;
        QColor colour;
    };
    const PillSpec specs[] = {{"P", "protein", MealPalette::pillProtein},
                              {"C", "carbs", MealPalette::pillCarbs},
                              {"G", "fat", MealPalette::pillFat}};
    for (const PillSpec& s : specs) {
        const QString value = QString::number(wholePart(meal.value(QLatin1String(s.key)))) + QLatin1Char('g');
        auto* pill =
            StyledText::label(QString(), 11, 500, s.colour, this, StyledText::Option::passive);
        pill->setObjectName(QStringLiteral("mealRowPill"));
        pill->setTextFormat(Qt::RichText);
        pill->setText(QStringLiteral("<span style='font-weight:700; color:%1'>%2</span> "
                                     "<span style='color:%3'>%4</span>")
                          .arg(s.colour.name(), QLatin1String(s.letter),
                               AppColors::withOpacity(s.colour, 0.8).name(QColor::HexArgb), value));
        // The label's text is markup, so the plain form, such as "P 32g", is kept in a property
        // for pillTexts.
        pill->setProperty("pillText", QLatin1String(s.letter) + QLatin1Char(' ') + value);
        pill->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px; padding: 1px 6px;")
                                .arg(AppColors::withOpacity(s.colour, 0.1).name(QColor::HexArgb)));
        pills->addWidget(pill);
        m_pills.append(pill);
    }
    pills->addStretch(1);
    column->addLayout(pills);

    const QString description = textOf(meal.value(QLatin1String("description")));
    // The description label is not created when details are off or the text is empty, so
    // m_description can be null and descriptionText tests it.
    if (details && !description.isEmpty()) {
        m_description = StyledText::label(description, 12, 400, AppColors::white(0.5), this,
                                          StyledText::Option::passive);
        m_description->setObjectName(QStringLiteral("mealRowDescription"));
        m_description->setWordWrap(true);
        m_description->setStyleSheet(m_description->styleSheet() +
                                     QStringLiteral(" QLabel { background: %1; border-radius: 8px; padding: 6px; }")
                                         .arg(AppColors::white(0.04).name(QColor::HexArgb)));
        column->addWidget(m_description);
    }
    if (busy)
        setToolTip(QStringLiteral("In attesa…"));
}

QString MealSlotRow::name() const
{
    return m_name->text();
}

QStringList MealSlotRow::pillTexts() const
{
    QStringList out;
    for (QLabel* l : m_pills)
        out << l->property("pillText").toString();
    return out;
}

QString MealSlotRow::descriptionText() const
{
    return m_description ? m_description->text() : QString();
}

MealSlotRow::~MealSlotRow() = default;

void MealSlotRow::cancelLongPress()
{
    // Dropping the handle gives up the waiting long press; with none waiting this does nothing.
    m_longPress.reset();
}

void MealSlotRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor fill = m_ticked ? AppColors::withOpacity(MealPalette::ticked, 0.04) : AppColors::white(0.03);
    // Busy wins over ticked, so a pending row looks dimmed in either state.
    if (m_busy)
        fill = AppColors::white(0.015);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
}

void MealSlotRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !m_busy) {
        QPointer<MealSlotRow> self = this;
        // A rebuild can delete the row before the time is up, hence the guarded pointer in the
        // callback. A busy row starts no timer and so offers no options.
        m_longPress = m_timers->singleShot(std::chrono::milliseconds(kLongPressMs), [self] {
            if (self)
                Q_EMIT self->longPressed();
        });
    }
    event->accept();
}

void MealSlotRow::mouseReleaseEvent(QMouseEvent* event)
{
    m_longPress.reset();
    event->accept();
}

// ---- slot card

MealSlotCard::MealSlotCard(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_header(new MealSlotHeaderButton(this))
    , m_body(new QWidget(this))
    , m_bodyColumn(new QVBoxLayout(m_body))
    , m_detailsToggle(new QPushButton(m_body))
    , m_register(new QPushButton(QStringLiteral("+  Registra"), m_body))
    , m_gap(new QWidget(m_body))
{
    // The constructor makes the fixed frame once: header, details switch, register button and gap.
    // Texts, colours, visibility and meal rows come from rebuild, which therefore has to be called
    // after the widgets exist.
    setObjectName(QStringLiteral("mealSlotCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 2, 14, 10);
    column->setSpacing(0);

    m_header->setObjectName(QStringLiteral("mealSlotHeader"));
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_emoji = StyledText::label(QString(), 18, 400, AppColors::text, m_header,
                                StyledText::Option::passive);
    m_label = StyledText::label(QString(), 15, 800, AppColors::text, m_header,
                                StyledText::Option::passive);
    m_label->setObjectName(QStringLiteral("mealSlotLabel"));
    m_summary = StyledText::label(QString(), 13, 500, AppColors::white(0.35), m_header,
                                  StyledText::Option::passive);
    m_summary->setObjectName(QStringLiteral("mealSlotSummary"));
    m_summary->setTextFormat(Qt::RichText);
    m_pill = StyledText::label(QString(), 11, 700, AppColors::text, m_header,
                               StyledText::Option::passive);
    m_pill->setObjectName(QStringLiteral("mealSlotPill"));
    m_check = StyledText::label(QStringLiteral("✔"), 14, 700, MealPalette::ticked, m_header,
                                StyledText::Option::passive);
    m_check->setObjectName(QStringLiteral("mealSlotCheck"));
    m_arrow = StyledText::label(QString(), 12, 600, AppColors::white(0.4), m_header,
                                StyledText::Option::passive);
    row->addWidget(m_emoji);
    row->addWidget(m_label);
    row->addWidget(m_summary, 1);
    row->addWidget(m_pill, 0, Qt::AlignVCenter);
    row->addWidget(m_check);
    row->addWidget(m_arrow);
    connect(m_header, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.onCollapse)
            m_inputs.onCollapse();
    });
    column->addWidget(m_header);

    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    m_bodyColumn->setSpacing(6);
    m_detailsToggle->setObjectName(QStringLiteral("mealSlotDetailsToggle"));
    m_detailsToggle->setFlat(true);
    m_detailsToggle->setCursor(Qt::PointingHandCursor);
    m_detailsToggle->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                                  " font-size: 12px; font-weight: 600; padding: 4px; }")
                                       .arg(AppColors::white(0.25).name(QColor::HexArgb)));
    // The details switch belongs to the card and survives setInputs. Rows get their description
    // when constructed, so switching means a rebuild.
    connect(m_detailsToggle, &QPushButton::clicked, this, [this] {
        m_details = !m_details;
        rebuild();
    });
    m_register->setObjectName(QStringLiteral("mealSlotRegister"));
    m_register->setCursor(Qt::PointingHandCursor);
    m_register->setMinimumHeight(40);
    connect(m_register, &QPushButton::clicked, this, [this] { registerAll(); });
    m_gap->setFixedHeight(4);
    // These three stay at the end of the column: rebuild inserts the meals at index 0 and the
    // pager's dots at index 1, above them.
    m_bodyColumn->addWidget(m_detailsToggle, 0, Qt::AlignHCenter);
    m_bodyColumn->addWidget(m_register);
    m_bodyColumn->addWidget(m_gap);
    column->addWidget(m_body);
    rebuild();
}

void MealSlotCard::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    rebuild();
}

int MealSlotCard::cardContentHeight(const QList<QJsonObject>& meals)
{
    // Each meal counts 50 for the row and 8 for spacing, and 16 covers the page's top and bottom
    // margins: two meals give 132, none gives 16.
    return 58 * int(meals.size()) + 16;
}

bool MealSlotCard::isPagerMode() const
{
    // With a single alternative, or in another plan mode, the plain column is used and shows the
    // chosen alternative.
    return m_inputs.planMode == QLatin1String("flexible") && m_inputs.alternatives.size() >= 2;
}

int MealSlotCard::shownIndex() const
{
    const int count = int(m_inputs.alternatives.size());
    if (count == 0)
        return 0;
    // A choice left over from a longer list falls on the last alternative: 5 with three
    // alternatives becomes 2.
    return std::clamp(m_inputs.chosen, 0, count - 1);
}

QList<QJsonObject> MealSlotCard::shownMeals() const
{
    const QList<int> keys = m_inputs.alternatives.keys();
    if (keys.isEmpty())
        return {};
    // The index is a position in the list of keys, not a key: with keys 1 and 3, position 1 reads
    // the alternative stored under 3.
    return m_inputs.alternatives.value(keys.at(shownIndex()));
}

// One ticked meal of the shown alternative is enough to mark the slot as done; ticks in the other
// alternatives do not count.
bool MealSlotCard::anyTicked() const
{
    for (const QJsonObject& meal : shownMeals())
        if (m_inputs.ticked.contains(mealslots::mealKey(m_inputs.mealType, meal)))
            return true;
    return false;
}

QString MealSlotCard::headerLabel() const
{
    return m_label->text();
}

QString MealSlotCard::headerSummary() const
{
    // isVisible is false while the window is not shown, so the collapsed flag is tested as well.
    // The property holds the text without markup and is empty for an open slot.
    return m_summary->isVisible() || m_inputs.collapsed ? m_summary->property("plain").toString() : QString();
}

QString MealSlotCard::pillText() const
{
    // isVisibleTo answers for the pill within the card, even before the card itself is on screen.
    return m_pill->isVisibleTo(this) ? m_pill->text() : QString();
}

QList<MealSlotRow*> MealSlotCard::rows() const
{
    QWidget* holder = nullptr;
    if (m_pager) {
        // Direct children come in the order setPages added them, so the pager's index finds the
        // shown page. An index without a page gives null and an empty list.
        const QList<QWidget*> pages = m_pager->findChildren<QWidget*>(QStringLiteral("mealAltPage"),
                                                                      Qt::FindDirectChildrenOnly);
        holder = pages.value(m_pager->currentIndex());
    } else {
        holder = m_plainContent;
    }
    return holder ? holder->findChildren<MealSlotRow*>() : QList<MealSlotRow*>();
}

// Builds one alternative's rows from the current inputs. With a null parent the caller must pass
// the page on to an owner, as rebuild does through setPages.
QWidget* MealSlotCard::buildAltContent(const QList<QJsonObject>& meals, QWidget* parent)
{
    auto* content = new QWidget(parent);
    content->setObjectName(QStringLiteral("mealAltPage"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);
    const MealSlotCard::Inputs& in = m_inputs;
    for (const QJsonObject& meal : meals) {
        const QString key = mealslots::mealKey(in.mealType, meal);
        auto* row = new MealSlotRow(key, meal, in.ticked.contains(key), in.busy.contains(key),
                                    m_details, content, in.timers);
        QPointer<MealSlotCard> self = this;
        // The callback and the busy set are read at the time of the click, not when the row was
        // built, so a key that has become busy since then is not sent twice.
        connect(row, &MealSlotRow::untickRequested, this, [self, key, meal] {
            if (self && self->m_inputs.onTick && !self->m_inputs.busy.contains(key))
                self->m_inputs.onTick(key, meal);
        });
        connect(row, &MealSlotRow::longPressed, this, [self, meal] {
            if (self && self->m_inputs.selfManaged && self->m_inputs.onOptions)
                self->m_inputs.onOptions(meal);
        });
        column->addWidget(row);
    }
    // The stretch keeps the rows at the top when the page is taller than they are.
    column->addStretch(1);
    return content;
}

// Brings the whole card in line with m_inputs and m_details, and must follow any change to either.
// Meal rows are made anew each time, so pointers to rows do not survive it.
void MealSlotCard::rebuild()
{
    const Inputs& in = m_inputs;
    const QColor colour = mealslots::mealColor(in.mealType);
    const QList<QJsonObject> meals = shownMeals();
    const bool ticked = anyTicked();
    const bool pagerMode = isPagerMode();
    const int count = int(in.alternatives.size());
    int total = 0;
    for (const QJsonObject& m : meals)
        total += mealslots::wholePart(m.value(QLatin1String("calories")));
    const QString firstName =
        meals.isEmpty() ? QString() : mealslots::textOf(meals.first().value(QLatin1String("meal_name")));

    m_emoji->setText(mealslots::mealEmoji(in.mealType));
    m_label->setText(mealslots::mealLabel(in.mealType));
    m_label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    const QString plain = firstName + QStringLiteral("  ") + QString::number(total) + QStringLiteral(" kcal");
    m_summary->setProperty("plain", in.collapsed ? plain : QString());
    // The meal name is escaped so that a "<" in it shows as text. The three values go into one arg
    // call, which replaces them in a single pass; a "%2" inside a name is left alone.
    m_summary->setText(in.collapsed ? QStringLiteral("%1 &nbsp;<span style='color:%2'>%3 kcal</span>")
                                          .arg(firstName.toHtmlEscaped(),
                                               AppColors::white(0.3).name(QColor::HexArgb),
                                               QString::number(total))
                                    : QString());
    m_pill->setVisible(pagerMode && !in.collapsed);
    m_pill->setText(QStringLiteral("%1/%2").arg(shownIndex() + 1).arg(count));
    m_pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px;")
                              .arg(colour.name(), AppColors::withOpacity(colour, 0.08).name(QColor::HexArgb)));
    m_check->setVisible(ticked);
    m_arrow->setText(in.collapsed ? QStringLiteral("▼") : QStringLiteral("▲"));

    m_body->setVisible(!in.collapsed);
    // The shown content: a pager kept across rebuilds (it keeps its page), or a plain column.
    if (m_plainContent) {
        // It may be inside a signal of its own (a tick's cross): it goes later.
        m_plainContent->hide();
        // Without its parent the old content leaves the layout and the searches for rows at once,
        // although it is deleted later.
        m_plainContent->setParent(nullptr);
        m_plainContent->deleteLater();
        m_plainContent = nullptr;
    }
    if (pagerMode) {
        if (!m_pager) {
            m_pager = new MealAltPager(shownIndex(), m_body);
            m_bodyColumn->insertWidget(0, m_pager);
            m_dots = new MealPagerDots(count, shownIndex(), colour, m_body);
            m_bodyColumn->insertWidget(1, m_dots, 0, Qt::AlignHCenter);
            QPointer<MealSlotCard> self = this;
            // Connected once, when the pager is created. The handler reads the callback from
            // m_inputs when a page turns, so later inputs take effect without a new connection.
            connect(m_pager, &MealAltPager::currentChanged, this, [self](int index) {
                if (self && self->m_inputs.onAlternative)
                    self->m_inputs.onAlternative(index);
            });
            // After a drag the pager keeps the release from the row, so the row cannot stop its
            // own timer; without this the options could open at the end of a swipe.
            connect(m_pager, &MealAltPager::dragStarted, this, [self] {
                if (self)
                    for (MealSlotRow* r : self->findChildren<MealSlotRow*>())
                        r->cancelLongPress();
            });
        }
        QList<QWidget*> pages;
        // The pages of the other alternatives are built too, so that a swipe has the neighbour
        // ready to slide in.
        for (auto it = in.alternatives.cbegin(); it != in.alternatives.cend(); ++it)
            pages.append(buildAltContent(it.value(), nullptr));
        m_pager->setPages(pages);
        // The height follows the page the pager is on and is taken after setPages, which may have
        // clamped the index. Three meals give 190.
        const QList<QJsonObject> pagerMeals =
            in.alternatives.value(in.alternatives.keys().value(m_pager->currentIndex()));
        m_pager->setFixedHeight(cardContentHeight(pagerMeals));
        m_dots->setState(count, m_pager->currentIndex(), colour);
    } else {
        if (m_pager) {
            m_pager->hide();
            // The pager may be in the middle of its own currentChanged when new inputs end pager
            // mode, so it is deleted later; the dots send no such signal and go at once.
            m_pager->deleteLater();
            m_pager = nullptr;
            delete m_dots;
            m_dots = nullptr;
        }
        m_plainContent = buildAltContent(meals, m_body);
        m_bodyColumn->insertWidget(0, m_plainContent);
    }

    bool anyDescription = false;
    for (const QJsonObject& m : meals)
        anyDescription = anyDescription || !mealslots::textOf(m.value(QLatin1String("description"))).isEmpty();
    // The switch appears when at least one shown meal has a description to unfold.
    m_detailsToggle->setVisible(anyDescription);
    m_detailsToggle->setText(m_details ? QStringLiteral("Meno dettagli  ▲") : QStringLiteral("Ingredienti  ▼"));
    // Once a meal is ticked the register button gives way to the small gap.
    m_register->setVisible(!ticked);
    m_register->setStyleSheet(slotCardButtonStyle(colour, AppColors::withOpacity(colour, 0.08), 12));
    m_gap->setVisible(ticked);
    update();
}

void MealSlotCard::registerAll()
{
    // Every unticked meal of the shown alternative, in order.
    const QList<QJsonObject> meals = shownMeals();
    const QString type = m_inputs.mealType;
    // Type, ticks and callback are copied before the loop because onTick may lead to setInputs,
    // which replaces m_inputs. The loop then works on the state at the time of the tap: with A
    // unticked and B ticked, it sends A alone.
    const QSet<QString> ticked = m_inputs.ticked;
    const auto onTick = m_inputs.onTick;
    if (!onTick)
        return;
    for (const QJsonObject& meal : meals) {
        const QString key = mealslots::mealKey(type, meal);
        if (!ticked.contains(key))
            onTick(key, meal);
    }
}

void MealSlotCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool ticked = anyTicked();
    const QColor fill = ticked ? AppColors::withOpacity(MealPalette::ticked, 0.04) : AppColors::white(0.03);
    const QColor border = ticked ? AppColors::withOpacity(MealPalette::ticked, 0.12) : AppColors::white(0.06);
    p.setPen(QPen(border, 0.5));
    p.setBrush(fill);
    // The frame is inset by half of the 0.5 pen, so that the stroke is not cut at the widget's
    // edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 18, 18);
}
