/*
 * Shows two log pages, sent messages and recent events, under a pair of pills and over a pair of
 * dots. setLists turns the raw maps into ready-to-draw rows for one model per page, and the
 * delegate paints them. m_page is the state the rest follows: a pill click or a swipe ends in
 * setPage, which changes it first and then starts separate animations for the pill backgrounds,
 * the pages and the dots. The pages overlap in a fixed-height area and are placed by hand, and an
 * event filter watches the mouse there to measure swipes.
 */
#include "workspaces/owner/automation/owner_automation_zone.h"

#include "core/net/user_error_text.h"
#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/theme/owner_colors.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "workspaces/owner/automation/owner_automation_builder.h"
#include "workspaces/owner/automation/owner_automation_format.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/products/owner_products_frame.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVariantAnimation>

namespace {

struct AutomationPageInfo {
    const char* label;
    QColor color;
    const char* icon; // of the icon set
};
// The index is the page number, shared with m_pills, m_pages, m_models and m_counts, so the order
// here must match the lists filled in setLists.
const AutomationPageInfo kAutomationPages[2] = {
    {"Automazioni", OwnerColors::blue, "bolt"},
    {"Eventi", OwnerColors::slate, "line-chart"},
};

// The page dots under the log card.
class AutomationPageDots : public QWidget {
public:
    explicit AutomationPageDots(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(10);
        m_anim = new QVariantAnimation(this);
        m_anim->setDuration(300);
        m_anim->setEasingCurve(QEasingCurve::OutCubic);
        // m_pos is a fractional page: 0 is the first dot, 1 the second, and values between are the
        // way from one to the other.
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_pos = v.toReal();
            update();
        });
    }
    // Starts from the present m_pos, so a change halfway turns round smoothly. While hidden it
    // jumps straight to the end, as there is nothing to watch.
    void setPage(int page)
    {
        m_anim->stop();
        m_anim->setStartValue(m_pos);
        m_anim->setEndValue(qreal(page));
        if (isVisible())
            m_anim->start();
        else {
            m_pos = page;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The row is always 28 px wide, one 16 px dot, a 6 px gap and one 6 px dot, so its start
        // can be fixed before the widths are known.
        qreal x = width() / 2.0 - (16 + 6 + 6) / 2.0;
        for (int i = 0; i < 2; ++i) {
            // The two weights add up to 1, which keeps the total width steady. At m_pos 0.25 they
            // are 0.75 and 0.25, giving widths of 13.5 and 8.5, and with the gap 28 again.
            const qreal weight = 1.0 - std::min<qreal>(1.0, std::abs(m_pos - i));
            const qreal w = 6 + 10 * weight;
            // The colour doesn't blend but flips past the halfway point; at exactly 0.5 both dots
            // are grey.
            const QColor c = weight > 0.5 ? kAutomationPages[i].color : AppColors::grey600;
            p.setBrush(c);
            p.drawRoundedRect(QRectF(x, 2, w, 6), 3, 3);
            x += w + 6;
        }
    }

private:
    QVariantAnimation* m_anim;
    qreal m_pos = 0;
};

} // namespace

// --- log model --------------------------------------------------------------------------------

void OwnerLogModel::setRows(QList<OwnerLogRow> rows)
{
    // The rows are swapped as a whole inside a model reset, so the view drops what it knew of the
    // old ones and reads everything again.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// A flat list: a valid parent is a row, and rows have no children.
int OwnerLogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant OwnerLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const OwnerLogRow& r = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return r.main;
    case IconRole:
        return r.icon;
    case ColorRole:
        return r.color;
    case SecondRole:
        return r.second;
    case TimeRole:
        return r.time;
    default:
        return {};
    }
}

// Draws the icon at the left and the time at the right, with the texts in what remains. The view
// passes the same painter from row to row, hence the save and restore around the changes.
void OwnerLogDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const QColor color = index.data(OwnerLogModel::ColorRole).value<QColor>();
    QFont f = option.font;
    IconsaxIcon::paint(*p, QPointF(r.left() + 8, r.center().y() - 7.5),
                       index.data(OwnerLogModel::IconRole).toString(), 16, color);
    const QString time = index.data(OwnerLogModel::TimeRole).toString();
    f.setPixelSize(11);
    p->setFont(f);
    // The time is measured first because it is never cut; the main text gives way to it.
    const int timeW = QFontMetrics(f).horizontalAdvance(time) + 4;
    p->setPen(AppColors::grey600);
    p->drawText(QRect(r.right() - timeW - 4, r.top(), timeW, r.height()), Qt::AlignRight | Qt::AlignVCenter, time);
    const QString second = index.data(OwnerLogModel::SecondRole).toString();
    const int textLeft = r.left() + 36;
    // In a row from 0 to 299 with a timeW of 44 the text gets 299 - 44 - 12 - 36 = 207 px and ends
    // at 243, 8 px before the time's box at 251. Narrow rows clamp at 0 instead of going negative.
    const int textW = std::max(0, r.right() - timeW - 12 - textLeft);
    f.setPixelSize(13);
    p->setFont(f);
    p->setPen(AppColors::grey300);
    const QString main = QFontMetrics(f).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textW);
    if (second.isEmpty()) {
        p->drawText(QRect(textLeft, r.top(), textW, r.height()), Qt::AlignVCenter | Qt::AlignLeft, main);
    } else {
        // In a 52 px row this box runs from 6 to 28 and the second line's from 28 to 48. Bottom
        // and top alignment pull the two lines together at that shared edge.
        p->drawText(QRect(textLeft, r.top() + 6, textW, r.height() / 2 - 4), Qt::AlignBottom | Qt::AlignLeft, main);
        f.setPixelSize(11);
        p->setFont(f);
        p->setPen(AppColors::grey600);
        p->drawText(QRect(textLeft, r.top() + r.height() / 2 + 2, textW, r.height() / 2 - 6), Qt::AlignTop | Qt::AlignLeft,
                    QFontMetrics(f).elidedText(second, Qt::ElideRight, textW));
    }
    p->setPen(AppColors::white(0.05));
    p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p->restore();
}

QSize OwnerLogDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // Rows with a second line are taller. paint makes the same test on SecondRole and divides this
    // height, so the two have to change together.
    return {200, index.data(OwnerLogModel::SecondRole).toString().isEmpty() ? 40 : 52};
}

// --- log card ---------------------------------------------------------------------------------

OwnerMessageLogCard::OwnerMessageLogCard(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ownerMessageLogCard"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 12);
    col->setSpacing(12);
    auto* pills = new QHBoxLayout;
    pills->setSpacing(8);
    for (int i = 0; i < 2; ++i) {
        m_pills[i] = new QPushButton(this);
        m_pills[i]->setCursor(Qt::PointingHandCursor);
        // The button draws its own icon and text at the left; this layout only pushes the badge to
        // the right edge, into the space stylePills reserves there through the padding.
        auto* inner = new QHBoxLayout(m_pills[i]);
        inner->setContentsMargins(0, 0, 8, 0);
        inner->addStretch(1);
        m_badges[i] = new QLabel(m_pills[i]);
        inner->addWidget(m_badges[i]);
        connect(m_pills[i], &QPushButton::clicked, this, [this, i] { setPage(i); });
        pills->addWidget(m_pills[i]);
    }
    pills->addStretch(1);
    col->addLayout(pills);

    // The area has no layout, since its pages lie on top of each other and slide. placePages sets
    // their geometry, and the event filter calls it again when the area is resized.
    m_area = new QWidget(this);
    m_area->setFixedHeight(260);
    for (int i = 0; i < 2; ++i) {
        m_pages[i] = new QWidget(m_area);
        auto* pc = new QVBoxLayout(m_pages[i]);
        pc->setContentsMargins(0, 0, 0, 0);
        // The label and the list share the page's layout, and setLists shows one or the other.
        m_empty[i] = new QLabel(i == 0 ? QStringLiteral("Nessun messaggio inviato") : QStringLiteral("Nessun evento recente"),
                                m_pages[i]);
        m_empty[i]->setAlignment(Qt::AlignCenter);
        m_empty[i]->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(automationCss(AppColors::grey500)));
        pc->addWidget(m_empty[i]);
        m_lists[i] = new QListView(m_pages[i]);
        m_models[i] = new OwnerLogModel(this);
        m_lists[i]->setModel(m_models[i]);
        // A view doesn't take ownership of its delegate, so the list is given as its parent.
        m_lists[i]->setItemDelegate(new OwnerLogDelegate(m_lists[i]));
        m_lists[i]->setFrameShape(QFrame::NoFrame);
        m_lists[i]->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_lists[i]->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_lists[i]->setSelectionMode(QAbstractItemView::NoSelection);
        m_lists[i]->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        // A scroll area gets its mouse events on the viewport, so a filter on the list itself
        // would miss the drags.
        m_lists[i]->viewport()->installEventFilter(this);
        pc->addWidget(m_lists[i]);
        // placePages casts the page's effect to this type without a check, so a page must not be
        // given another kind.
        m_pages[i]->setGraphicsEffect(new QGraphicsOpacityEffect(m_pages[i]));
    }
    m_area->installEventFilter(this);
    // An empty page is covered by its label, which needs the filter as well for swipes to work
    // there.
    for (QLabel* e : m_empty)
        e->installEventFilter(this);
    col->addWidget(m_area);
    m_dots = new AutomationPageDots(this);
    col->addWidget(m_dots);

    m_pageAnim = new QVariantAnimation(this);
    m_pageAnim->setDuration(300);
    m_pageAnim->setStartValue(0.0);
    m_pageAnim->setEndValue(1.0);
    connect(m_pageAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // With two pages the one being left is simply the other one. m_page already holds the new
        // page when this runs.
        placePages(v.toReal(), 1 - m_page, m_page);
    });
    connect(m_pageAnim, &QVariantAnimation::finished, this, [this] { placePages(1.0, 1 - m_page, m_page); });
    // Puts the first page in place and hides the second; the width isn't final yet, and the area's
    // resize corrects it.
    placePages(1.0, 1, 0);
    m_pillAnim = new QVariantAnimation(this);
    m_pillAnim->setDuration(250);
    m_pillAnim->setStartValue(0.0);
    m_pillAnim->setEndValue(1.0);
    connect(m_pillAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const qreal t = v.toReal();
        for (int i = 0; i < 2; ++i) {
            const qreal target = i == m_page ? 1.0 : 0.0;
            // Moves each background from where it stood toward its target: from 0.4 to 1 at t =
            // 0.5 gives 0.4 + 0.6 * 0.5 = 0.7.
            m_pillMix[i] = m_pillMixFrom[i] + (target - m_pillMixFrom[i]) * t;
        }
        stylePills();
    });
    renderPills();
}

// Builds all display texts here, ages included, so they stay as they were at now until the next
// call.
void OwnerMessageLogCard::setLists(const QList<QVariantMap>& messageLog, const QList<QVariantMap>& activityFeed,
                                   const QDateTime& now)
{
    QList<OwnerLogRow> sent;
    for (const QVariantMap& m : messageLog) {
        OwnerLogRow r;
        // Only this status gets the error look; any other, or none, is shown as sent.
        const bool failed = m.value(QStringLiteral("status")).toString() == QLatin1String("failed");
        r.icon = failed ? QStringLiteral("error") : QStringLiteral("send");
        r.color = failed ? OwnerColors::failed : OwnerColors::blue;
        const QString tmpl = m.value(QStringLiteral("template_name")).toString();
        const QString client = m.value(QStringLiteral("client_name")).toString();
        // The fallback words stand in only for a name that is missing or null.
        r.main = (m.contains(QStringLiteral("template_name")) && !m.value(QStringLiteral("template_name")).isNull()
                      ? tmpl
                      : QStringLiteral("Automazione"))
            + QStringLiteral(" → ")
            + (m.contains(QStringLiteral("client_name")) && !m.value(QStringLiteral("client_name")).isNull()
                   ? client
                   : QStringLiteral("Cliente"));
        r.second = automationLogTriggerLabel(m.value(QStringLiteral("trigger_type")).toString());
        r.time = formatAutomationLogTime(m.value(QStringLiteral("triggered_at")).toString(), now);
        sent << r;
    }
    QList<OwnerLogRow> events;
    for (const QVariantMap& e : activityFeed) {
        OwnerLogRow r;
        const AutomationFeedKind kind = automationFeedKind(e.value(QStringLiteral("type")).toString());
        r.icon = kind.icon;
        r.color = kind.color;
        const QVariant title = e.value(QStringLiteral("title"));
        const QVariant description = e.value(QStringLiteral("description"));
        const bool hasTitle = title.isValid() && !title.isNull();
        const bool hasDescription = description.isValid() && !description.isNull();
        // The title leads, the description stands in for it, and with neither the line stays
        // empty.
        r.main = hasTitle ? title.toString() : hasDescription ? description.toString() : QString();
        r.second = hasDescription ? description.toString() : QString();
        const QVariant time = e.value(QStringLiteral("time"));
        // A time text supplied with the event is shown as it is; only without one is the age
        // worked out from the timestamp.
        r.time = time.isValid() && !time.isNull() ? time.toString()
                                                  : formatAutomationLogTime(e.value(QStringLiteral("timestamp")).toString(), now);
        events << r;
    }
    // The counts are set before renderPills, which writes them into the badges; emptyText depends
    // on them too.
    m_counts[0] = int(sent.size());
    m_counts[1] = int(events.size());
    m_models[0]->setRows(sent);
    m_models[1]->setRows(events);
    for (int i = 0; i < 2; ++i) {
        m_empty[i]->setVisible(m_counts[i] == 0);
        m_lists[i]->setVisible(m_counts[i] > 0);
    }
    renderPills();
}

// isVisible is also false while the card itself is hidden, so this returns an empty text until the
// card is on screen.
QString OwnerMessageLogCard::pillBadge(int page) const { return m_badges[page]->isVisible() ? m_badges[page]->text() : QString(); }

// Goes by the count and not by visibility, so it also answers for the page that isn't showing.
QString OwnerMessageLogCard::emptyText(int page) const { return m_counts[page] == 0 ? m_empty[page]->text() : QString(); }

bool OwnerMessageLogCard::isAnimating() const { return m_pageAnim->state() == QAbstractAnimation::Running; }

void OwnerMessageLogCard::setPage(int page)
{
    // The clamp turns a swipe beyond either end into the current page, which the next test drops:
    // 1 + 1 becomes 1 again.
    page = std::clamp(page, 0, 1);
    if (page == m_page)
        return;
    // Set before the animations start, because their callbacks read m_page to find the target.
    m_page = page;
    // The backgrounds change from where they are (a tap halfway starts from there).
    m_pillAnim->stop();
    for (int i = 0; i < 2; ++i)
        m_pillMixFrom[i] = m_pillMix[i];
    if (isVisible()) {
        m_pillAnim->start();
    } else {
        // A hidden card skips the fade and takes the final mix directly.
        for (int i = 0; i < 2; ++i)
            m_pillMix[i] = i == page ? 1.0 : 0.0;
    }
    // Has to follow the mix update above, which its styles are computed from. Text colours, icons
    // and badges change at once; only the backgrounds fade.
    renderPills();
    static_cast<AutomationPageDots*>(m_dots)->setPage(page);
    // Unlike the pills, the pages don't continue from halfway: each change runs the slide again
    // from 0.
    m_pageAnim->stop();
    if (isVisible())
        m_pageAnim->start();
    else
        placePages(1.0, 1 - page, page);
}

void OwnerMessageLogCard::swipeActivityPage(int step) { setPage(m_page + step); }

void OwnerMessageLogCard::releaseSwipe(double velocityX)
{
    // A step of 0 leaves the page alone.
    if (const int step = automationSwipeStep(velocityX))
        swipeActivityPage(step);
}

QColor OwnerMessageLogCard::pillBackground(int page) const
{
    // The mix scales the 15 %, so halfway through the change the colour stands at 7.5 %.
    return AppColors::withOpacity(kAutomationPages[page].color, 0.15 * m_pillMix[page]);
}

// Runs on every frame of the pill animation, so it sets only the style and leaves texts, icons and
// badges to renderPills.
void OwnerMessageLogCard::stylePills()
{
    for (int i = 0; i < 2; ++i) {
        const AutomationPageInfo& info = kAutomationPages[i];
        const bool current = i == m_page;
        const QColor fg = current ? info.color : AppColors::grey500;
        m_pills[i]->setStyleSheet(
            QStringLiteral(
                "QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
                " padding: 6px %3px 6px 12px; font-size: 12px; font-weight: %4; text-align: left; "
                "}")
                .arg(automationCss(fg), automationCss(pillBackground(i)))
                .arg(current ? 40 : 12)
                .arg(current ? 700 : 500));
    }
}

void OwnerMessageLogCard::renderPills()
{
    // Comes first because the size hint read at the end of the loop depends on the padding and
    // font set here.
    stylePills();
    for (int i = 0; i < 2; ++i) {
        const AutomationPageInfo& info = kAutomationPages[i];
        const bool current = i == m_page;
        m_pills[i]->setText(QString::fromUtf8(info.label));
        // Its icon in its colour on the current page, grey on the other.
        m_pills[i]->setIcon(IconsaxIcon::buttonIcon(QString::fromLatin1(info.icon), 14,
                                                    current ? info.color : AppColors::grey500, 6,
                                                    devicePixelRatioF()));
        m_pills[i]->setIconSize(QSize(20, 14));
        m_badges[i]->setText(QString::number(m_counts[i]));
        m_badges[i]->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 7px; padding: 0 5px;"
                                                  " font-size: 10px; font-weight: 700;")
                                       .arg(automationCss(info.color), automationCss(AppColors::withOpacity(info.color, 0.20))));
        m_badges[i]->setVisible(current);
        // The current pill gets 28 px more for its badge, up to 160: a hint of 120 becomes 148,
        // while 140 would be 168 and is held at 160.
        m_pills[i]->setMinimumWidth(std::min(160, m_pills[i]->sizeHint().width() + (current ? 28 : 0)));
    }
}

// Draws the change at progress t from 0 to 1; from and to must differ, or the page would hide
// itself at the end. In an area 400 wide the new page comes in from 20 px to the right while the
// old one drifts 20 px the same way. At t = 0.5 the curves give 0.875 and 0.125, so both sit at x
// = 2 with opacity 0.875.
void OwnerMessageLogCard::placePages(qreal t, int from, int to)
{
    const int w = m_area->width();
    const int h = m_area->height();
    const qreal in = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    const qreal out = QEasingCurve(QEasingCurve::InCubic).valueForProgress(t);
    m_pages[to]->setGeometry(int(0.05 * w * (1.0 - in)), 0, w, h);
    static_cast<QGraphicsOpacityEffect*>(m_pages[to]->graphicsEffect())->setOpacity(in);
    m_pages[to]->setVisible(true);
    m_pages[from]->setGeometry(int(0.05 * w * out), 0, w, h);
    static_cast<QGraphicsOpacityEffect*>(m_pages[from]->graphicsEffect())->setOpacity(1.0 - out);
    // Opacity 0 alone would leave the old page in place to receive the mouse, so it is really
    // hidden at the end.
    m_pages[from]->setVisible(t < 1.0);
    m_pages[to]->raise();
}

// Only watches: it returns false on every path, so the lists still get their events and scroll as
// usual.
bool OwnerMessageLogCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && event->type() == QEvent::Resize) {
        // During a slide the current progress is reused, so a resize doesn't snap the pages to
        // their end.
        placePages(isAnimating() ? m_pageAnim->currentValue().toReal() : 1.0, 1 - m_page, m_page);
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        m_dragging = true;
        // Each press starts the samples afresh. Global x is used because the watched widgets
        // differ and the pages themselves move.
        m_samples = {{qint64(e->timestamp()), e->globalPosition().x()}};
        break;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            auto* e = static_cast<QMouseEvent*>(event);
            m_samples.append({qint64(e->timestamp()), e->globalPosition().x()});
            // Keeps about the last 100 ms so that the speed is that of the end of the drag. With
            // samples at 0, 40, 90 and 130 the span is 130, so the first goes and 90 remains. Two
            // samples are always left to measure between.
            while (m_samples.size() > 2 && m_samples.last().first - m_samples.first().first > 100)
                m_samples.removeFirst();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            // An ignored event goes on to the parent and can reach this filter again; clearing the
            // flag lets one gesture count once.
            m_dragging = false;
            auto* e = static_cast<QMouseEvent*>(event);
            // Added without trimming, so a pause before letting go lowers the speed: 60 px in 100
            // ms and then 500 ms of rest gives 60 * 1000 / 600 = 100 px/s and not 600.
            m_samples.append({qint64(e->timestamp()), e->globalPosition().x()});
            const qint64 dt = m_samples.last().first - m_samples.first().first;
            const qreal dx = m_samples.last().second - m_samples.first().second;
            // Press and release can carry the same millisecond, which would divide by zero; such a
            // tap is no swipe.
            if (dt > 0)
                releaseSwipe(dx * 1000.0 / dt);
        }
        break;
    default:
        break;
    }
    return false;
}

void OwnerMessageLogCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    GlassDecoration::paint(p, QRectF(rect()), 20, GlassDecoration::Kind::card);
}
