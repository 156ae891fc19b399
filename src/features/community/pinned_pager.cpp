/*
 * Shows pinned posts as cards side by side on a strip inside a scroll area, one viewport width a
 * page, with filter chips above and dots below. The horizontal scroll bar holds the position:
 * drags, jumps and the turn animation set its value, and onScroll() rounds that to a page index,
 * from which showPosition() updates the pill and the dots and emits pageChanged(). Choosing
 * another filter deletes the cards and builds new ones, so card pointers do not survive it. An
 * event filter on the cards and their banners tells a drag from a tap before they see the event.
 */
#include "features/community/pinned_pager.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

using namespace pinnedshowcase;

namespace {

// The pointer has to move more than this: 8 pixels are still a tap, 9 are a drag.
constexpr int kPinnedDragSlop = 8;

} // namespace

// ---- chip

CategoryChip::CategoryChip(QString label, int count, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(std::move(label))
    , m_count(count)
{
    setCursor(Qt::PointingHandCursor);
    setFont(AppTheme::font(12, 700));
    // paintEvent() draws m_label itself; this text is what the button base class reports, for
    // instance to accessibility tools.
    setText(m_label);
    setFixedHeight(kChipHeight);
}

void CategoryChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize CategoryChip::sizeHint() const
{
    const QFontMetrics fm(font());
    // Has to add up to the offsets paintEvent() uses. A label 50 wide with a one-digit count 6
    // wide gives 14 + 50 + 14 = 78, plus 6 + 18 for the pill: 102.
    int w = 14 + fm.horizontalAdvance(m_label) + 14;
    if (m_count > 0)
        w += 6 + std::max(18, QFontMetrics(AppTheme::font(10, 800)).horizontalAdvance(QString::number(m_count)) + 10);
    return {w, kChipHeight};
}

void CategoryChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = r.height() / 2;
    QColor text = AppColors::text;
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::primary);
        text = QColor(Qt::white);
    } else {
        p.setPen(QPen(AppColors::white(m_count == 0 ? 0.06 : 0.14), 1));
        p.setBrush(AppColors::white(m_count == 0 ? 0.01 : 0.03));
        if (m_count == 0)
            text = AppColors::withOpacity(AppColors::textSecondary, 0.6);
    }
    p.drawRoundedRect(r, radius, radius);
    p.setFont(font());
    p.setPen(text);
    const QFontMetrics fm(font());
    const qreal labelW = fm.horizontalAdvance(m_label);
    p.drawText(QRectF(14, 0, labelW + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    if (m_count > 0) {
        const QFont small = AppTheme::font(10, 800);
        const QString n = QString::number(m_count);
        // At least as wide as it is high, so a single digit sits in a circle; a number 20 wide
        // stretches it to 30.
        const qreal w = std::max(18, QFontMetrics(small).horizontalAdvance(n) + 10);
        const QRectF pill(14 + labelW + 6, (height() - 18) / 2.0, w, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(m_selected ? AppColors::white(0.25) : AppColors::white(0.10));
        p.drawRoundedRect(pill, 9, 9);
        p.setFont(small);
        p.setPen(text);
        p.drawText(pill, Qt::AlignCenter, n);
    }
}

// ---- dots

PinnedPageDots::PinnedPageDots(QWidget* parent)
    : QWidget(parent)
    , m_move(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("pinnedDots"));
    setFixedHeight(6);
    m_move->setDuration(kDotsMs);
    // Runs from 0 to 1 and serves as the share of the look that has passed from the old dot to the
    // new one.
    m_move->setStartValue(0.0);
    m_move->setEndValue(1.0);
    connect(m_move, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toReal();
        update();
    });
}

void PinnedPageDots::setCount(int count)
{
    m_count = count;
    // Back to the first page at rest: with both indices equal and the progress at 1, dot 0 has the
    // full weight and nothing animates.
    m_current = m_from = 0;
    m_progress = 1;
    m_move->stop();
    // The size hint depends on the count, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void PinnedPageDots::setCurrent(int page)
{
    if (page == m_current)
        return;
    // A change during a running animation starts from the full look of the page being left, not
    // from the half-way state on screen.
    m_from = m_current;
    m_current = page;
    m_progress = 0;
    // Stopped first because start() does nothing on an animation that is already running.
    m_move->stop();
    m_move->start();
}

bool PinnedPageDots::isAnimating() const
{
    return m_move->state() == QAbstractAnimation::Running;
}

QSize PinnedPageDots::sizeHint() const
{
    // Four dots take 18 + 3 * 12 = 54. This also holds during a change, as the widths of the two
    // dots involved add up to 24 throughout.
    return {m_count > 0 ? 18 + (m_count - 1) * (6 + 6) : 0, 6};
}

void PinnedPageDots::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Each dot's share of the current look: the new page grows as the old one shrinks.
    auto weight = [this](int i) {
        if (i == m_current)
            return m_progress;
        if (i == m_from)
            return 1 - m_progress;
        return 0.0;
    };
    // Summed first so that the row can be centred. Half-way through a change both dots are 12
    // wide.
    qreal total = 0;
    for (int i = 0; i < m_count; ++i)
        total += 6 + 12 * weight(i) + (i + 1 < m_count ? 6 : 0);
    qreal x = (width() - total) / 2;
    const QColor rest = AppColors::white(0.20);
    for (int i = 0; i < m_count; ++i) {
        const qreal w = weight(i);
        // Blends each channel and the opacity from the faint white at weight 0 to the opaque
        // primary colour at weight 1.
        const QColor c = QColor::fromRgbF(rest.redF() + (AppColors::primary.redF() - rest.redF()) * w,
                                          rest.greenF() + (AppColors::primary.greenF() - rest.greenF()) * w,
                                          rest.blueF() + (AppColors::primary.blueF() - rest.blueF()) * w,
                                          rest.alphaF() + (1 - rest.alphaF()) * w);
        p.setBrush(c);
        const qreal dotW = 6 + 12 * w;
        p.drawRoundedRect(QRectF(x, 0, dotW, 6), 3, 3);
        x += dotW + 6;
    }
}

// ---- pager

PromoPager::PromoPager(ProviderContainer& ref, QList<QJsonObject> posts,
                       std::function<void(const QJsonObject&)> onTap, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_posts(std::move(posts))
    , m_onTap(std::move(onTap))
    , m_stack(new QStackedWidget(this))
    , m_empty(new QLabel(this))
    , m_area(new QScrollArea(this))
    , m_strip(new QWidget)
    , m_pill(new QLabel(this))
    , m_dots(new PinnedPageDots(this))
    , m_dotsGap(new QWidget(this))
    , m_turn(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("showcasePager"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 4, 14, 12);
    col->setSpacing(0);

    // The chips scroll sideways when the window is narrow.
    auto* chipArea = new QScrollArea(this);
    chipArea->setObjectName(QStringLiteral("showcaseChips"));
    chipArea->setFixedHeight(kChipRowHeight);
    chipArea->setFrameShape(QFrame::NoFrame);
    chipArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipArea->setWidgetResizable(true);
    chipArea->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    chipArea->viewport()->setAutoFillBackground(false);
    auto* chipRow = new QWidget;
    auto* chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    // Counted once: the posts do not change after construction, and a filter leaves the counts as
    // they are.
    const QHash<Category, int> counts = buildCounts();
    for (Category c : categories()) {
        auto* chip = new CategoryChip(categoryLabel(c), counts.value(c), chipRow);
        chip->setObjectName(QStringLiteral("showcaseChip_") + categoryLabel(c));
        connect(chip, &QAbstractButton::clicked, this, [this, c] { selectFilter(c); });
        // Kept in the order of categories(), because chip() and renderChips() match the two lists
        // by index.
        m_chips << chip;
        chips->addWidget(chip);
    }
    // Takes up the spare width, so the chips stay together at the left.
    chips->addStretch(1);
    chipArea->setWidget(chipRow);
    chipRow->setAutoFillBackground(false); // setWidget turned it on
    col->addWidget(chipArea);

    m_stack->setFixedHeight(kPageHeight);
    m_empty->setObjectName(QStringLiteral("showcaseEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(AppTheme::font(13, 500));
    QPalette pal = m_empty->palette();
    pal.setColor(QPalette::WindowText, AppColors::withOpacity(AppColors::textSecondary, 0.8));
    m_empty->setPalette(pal);
    m_stack->addWidget(m_empty);

    m_area->setObjectName(QStringLiteral("showcasePages"));
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_area->viewport()->setAutoFillBackground(false);
    m_area->setWidget(m_strip);
    m_strip->setAutoFillBackground(false); // setWidget turned it on
    // Resizes and wheel turns arrive at the viewport; presses and drags are caught on the cards,
    // see rebuildPages().
    m_area->viewport()->installEventFilter(this);
    m_stack->addWidget(m_area);
    col->addWidget(m_stack);

    m_pill->setObjectName(QStringLiteral("showcasePill"));
    // A child of the scroll area and not of the strip, so it stays put while the pages slide
    // beneath. setParent() hides it; rebuildPages() decides whether it shows.
    m_pill->setParent(m_area);
    m_pill->setFont(AppTheme::font(11, 700));
    m_pill->setAlignment(Qt::AlignCenter);
    m_pill->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 2px 8px; }")
                              .arg(AppColors::text.name(), AppColors::withOpacity(QColor(Qt::black), 0.55).name(QColor::HexArgb)));

    col->addSpacing(10);
    col->addWidget(m_dots, 0, Qt::AlignHCenter);
    m_dotsGap->setFixedHeight(12);
    col->addWidget(m_dotsGap);

    m_turn->setDuration(260);
    m_turn->setEasingCurve(QEasingCurve::OutCubic);
    // Moves just the scroll bar. The page index follows through onScroll(), so it changes at the
    // half-way point of a turn and not at its start.
    connect(m_turn, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_area->horizontalScrollBar()->setValue(v.toInt()); });
    connect(m_area->horizontalScrollBar(), &QScrollBar::valueChanged, this, &PromoPager::onScroll);
    // The strip's scroll range grows on a later turn of the event loop than its size: a page
    // chosen before then is scrolled to once the range reaches it.
    connect(m_area->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        const int target = m_page * m_area->viewport()->width();
        // A running turn is left alone: until half-way m_page is still the old page, and going
        // there would pull the strip back.
        if (m_turn->state() != QAbstractAnimation::Running && m_area->horizontalScrollBar()->value() != target)
            m_area->horizontalScrollBar()->setValue(target);
    });
    renderChips();
    rebuildPages();
}

PromoPager::~PromoPager() = default;

QList<QJsonObject> PromoPager::filtered() const
{
    QList<QJsonObject> out;
    for (const QJsonObject& p : m_posts)
        if (m_filter == Category::all || categoryOf(p) == m_filter)
            out << p;
    return out;
}

QHash<Category, int> PromoPager::buildCounts() const
{
    QHash<Category, int> counts;
    // Gives each category an entry, so one without posts is present with 0.
    for (Category c : categories())
        counts.insert(c, 0);
    // With two promotions and three events this is 5, while the loop below brings their own
    // entries to 2 and 3.
    counts[Category::all] = int(m_posts.size());
    for (const QJsonObject& p : m_posts)
        ++counts[categoryOf(p)];
    return counts;
}

CategoryChip* PromoPager::chip(Category category) const
{
    // A category that is not in the list has index -1 and gives a null pointer.
    const int i = int(categories().indexOf(category));
    return i >= 0 ? m_chips.value(i) : nullptr;
}

PinnedCard* PromoPager::currentCard() const
{
    // value() returns null for an index out of range, which is the case when the filter leaves no
    // cards.
    return m_cards.value(m_page);
}

QString PromoPager::emptyText() const
{
    return m_empty->text();
}

bool PromoPager::isEmptyShown() const
{
    return m_stack->currentWidget() == m_empty;
}

QString PromoPager::pillText() const
{
    return m_pill->text();
}

bool PromoPager::isPillShown() const
{
    // isHidden() reads the pill's own flag, so the answer does not depend on the window being
    // shown.
    return !m_pill->isHidden() && m_stack->currentWidget() == m_area;
}

void PromoPager::selectFilter(Category category)
{
    // Choosing the selected chip again keeps the cards and the current page.
    if (category == m_filter)
        return;
    m_filter = category;
    // Reset before the rebuild: it is an index into the old list, and layoutPages() scrolls to it.
    m_page = 0;
    renderChips();
    rebuildPages();
}

void PromoPager::renderChips()
{
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setSelected(categories().at(i) == m_filter);
}

void PromoPager::rebuildPages()
{
    // A turn still under way aims at a position in the old strip.
    m_turn->stop();
    // Deleted at once, so pointers taken from cards() or currentCard() must not be kept across a
    // filter change.
    qDeleteAll(m_cards);
    m_cards.clear();
    const QList<QJsonObject> posts = filtered();
    for (const QJsonObject& post : posts) {
        // The handler holds its own copy of the post, so it does not depend on the local list.
        auto* card = new PinnedCard(m_ref, post, [this, post] {
            if (auto action = m_onTap)
                action(post);
        }, m_strip);
        card->installEventFilter(this);
        // A banner covers its card and receives the mouse events in its place, so it needs the
        // filter as well.
        if (card->banner())
            card->banner()->installEventFilter(this);
        // A child added to a parent that is already on screen stays hidden until it is shown
        // explicitly.
        card->show();
        m_cards << card;
    }
    const int n = int(posts.size());
    m_empty->setText(m_filter == Category::all
                         ? QStringLiteral("Niente in evidenza")
                         : QStringLiteral("Nessun contenuto in “") + categoryLabel(m_filter) + QStringLiteral("”"));
    // The cast gives both arms of the condition the same type.
    m_stack->setCurrentWidget(n == 0 ? static_cast<QWidget*>(m_empty) : m_area);
    m_pill->setVisible(n > 1);
    m_dots->setCount(n);
    m_dots->setVisible(n > 1);
    // The gap shows exactly when the dots do not.
    m_dotsGap->setVisible(n <= 1);
    layoutPages();
    // Straight to the first page of the new list.
    m_area->horizontalScrollBar()->setValue(0);
    // Called directly because a scroll bar that is already at 0 emits no change, and the pill
    // would keep the old number of pages.
    showPosition(0);
    m_pill->raise();
}

void PromoPager::showPosition(int page)
{
    // Noted before m_page is overwritten; the signal goes out last, when pill, dots and index
    // already agree.
    const bool moved = page != m_page;
    m_page = page;
    m_pill->setText(QStringLiteral("%1 / %2").arg(page + 1).arg(m_cards.size()));
    // Sized to the new text first, since the next line needs the width to keep the right edge 10
    // from the border: a pill 50 wide in an area of 400 goes to 340.
    m_pill->adjustSize();
    m_pill->move(m_area->width() - m_pill->width() - 10, 10);
    m_dots->setCurrent(page);
    if (moved)
        Q_EMIT pageChanged(page);
}

void PromoPager::layoutPages()
{
    const int w = m_area->viewport()->width();
    const int h = kPageHeight;
    // At least 1 wide, so the strip keeps a valid size when there are no cards or no width yet.
    m_strip->setFixedSize(std::max(1, w * int(m_cards.size())), h);
    for (int i = 0; i < m_cards.size(); ++i)
        m_cards.at(i)->setGeometry(i * w, 0, w, h);
    // Keeps the same page in view across a resize: page 2 lies at 800 when pages are 400 wide and
    // at 1000 when they are 500.
    m_area->horizontalScrollBar()->setValue(m_page * w);
    m_pill->move(m_area->width() - m_pill->width() - 10, 10);
}

void PromoPager::jumpToPage(int page)
{
    if (page < 0 || page >= m_cards.size())
        return;
    m_turn->stop();
    const int w = m_area->viewport()->width();
    // Normally this is all it takes: the change of value runs onScroll(), which sets the index.
    m_area->horizontalScrollBar()->setValue(page * w);
    // A page view without a width, or whose scroll range has not reached the page yet, has no
    // position for it: the index follows by hand, and the range's growth scrolls there.
    if (page != m_page && (w == 0 || m_area->horizontalScrollBar()->value() != page * w))
        showPosition(page);
}

void PromoPager::animateToPage(int page)
{
    // Callers may pass one page too far at either end. The inner max keeps the upper bound at 0
    // for an empty list, as clamp() needs bounds in order.
    page = std::clamp(page, 0, std::max(0, int(m_cards.size()) - 1));
    m_turn->stop();
    // Starts from where the strip is now, which after a drag lies between two pages.
    m_turn->setStartValue(m_area->horizontalScrollBar()->value());
    m_turn->setEndValue(page * m_area->viewport()->width());
    m_turn->start();
}

void PromoPager::onScroll()
{
    const int w = m_area->viewport()->width();
    if (w <= 0)
        return;
    // Rounded: pill and dots follow a drag at its half-way point.
    const int page = std::clamp(int(std::lround(double(m_area->horizontalScrollBar()->value()) / w)), 0,
                                std::max(0, int(m_cards.size()) - 1));
    // With pages 400 wide, 199 still rounds to page 0 and 200 to page 1. Values within the same
    // page stop here, so a drag does not emit pageChanged() for every pixel.
    if (page != m_page)
        showPosition(page);
}

void PromoPager::settle()
{
    const int w = m_area->viewport()->width();
    if (w <= 0)
        return;
    const int moved = m_area->horizontalScrollBar()->value() - m_pressValue;
    // Counted from the page at the press, so one drag turns at most one page however far it went.
    // A press that halted a turn at 700, with pages 400 wide, counts from page 1.
    int target = m_pressValue / w;
    // A fifth of a page is enough to turn it.
    if (moved > w / 5)
        ++target;
    else if (moved < -w / 5)
        --target;
    animateToPage(target);
}

bool PromoPager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area->viewport()) {
        if (event->type() == QEvent::Resize)
            layoutPages();
        if (event->type() == QEvent::Wheel) {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            // Purely vertical turns are not handled here and pass on.
            const int dx = wheel->angleDelta().x();
            if (dx != 0) {
                // A page a turn; the rest of a turn already under way is swallowed.
                if (m_turn->state() != QAbstractAnimation::Running)
                    animateToPage(m_page + (dx < 0 ? 1 : -1));
                // Consumed, so that the scroll area does not scroll by its own step as well.
                return true;
            }
        }
        return false;
    }
    // The release sent at the end of a drag comes through this filter too and has to reach the
    // card.
    if (m_forwarding)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            m_pressed = true;
            m_dragging = false;
            // Global coordinates, because the card moves along with the strip and a local position
            // would shift under the pointer.
            m_pressAt = e->globalPosition().toPoint();
            // A press catches a strip in motion; the drag goes on from where it stopped.
            m_turn->stop();
            m_pressValue = m_area->horizontalScrollBar()->value();
        }
        // The press is passed on, as it may turn out to be a tap.
        return false;
    }
    case QEvent::MouseMove: {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (!m_pressed)
            return false;
        const int dx = e->globalPosition().toPoint().x() - m_pressAt.x();
        // Once set it stays set until the release, so moving back to the start does not turn the
        // drag into a tap.
        if (!m_dragging && std::abs(dx) > kPinnedDragSlop)
            m_dragging = true;
        if (m_dragging) {
            // The strip follows the pointer: 50 to the left is a dx of -50 and raises the value by
            // 50. The scroll bar's range stops it at both ends.
            m_area->horizontalScrollBar()->setValue(m_pressValue - dx);
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_pressed)
            return false;
        m_pressed = false;
        if (!m_dragging)
            return false; // a tap: the card (or its banner) takes it
        m_dragging = false;
        settle();
        // The card's own press ends outside it, so it opens nothing.
        auto* e = static_cast<QMouseEvent*>(event);
        // (-1, -1) lies outside the card, so PinnedCard::mouseReleaseEvent() does not take it for
        // a tap. The widget still gets a release to match the press it saw.
        QMouseEvent away(QEvent::MouseButtonRelease, QPointF(-1, -1), e->globalPosition(), e->button(), e->buttons(),
                         e->modifiers());
        m_forwarding = true;
        // sendEvent() returns after delivery, so an event on the stack is enough and the flag is
        // set just for this call.
        QCoreApplication::sendEvent(watched, &away);
        m_forwarding = false;
        return true;
    }
    default:
        return false;
    }
}
