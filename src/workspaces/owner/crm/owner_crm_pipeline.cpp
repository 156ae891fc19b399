/*
 * Draws the CRM's pipeline widgets with QPainter: stage cards, a ring chart with its legend, and
 * count chips in a scrolling row. The widgets hold plain values pushed in through setters; a
 * changed value schedules a repaint, and paintEvent() works out the layout again from the current
 * size and fonts. Cards and the chart also refill m_tips while painting, and event() consults it,
 * so cut texts are known only after a paint. A tap on a chip leaves the row as its key through a
 * callback, and new counts and selection come back in through CrmChipRow::update().
 */
#include "workspaces/owner/crm/owner_crm_pipeline.h"

#include "core/theme/crm_palette.h"
#include "core/theme/theme.h"
#include "workspaces/owner/crm/owner_crm_data.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

// The arguments are moved into the members first, so the body has to read m_key and m_label; key
// and label can no longer be relied on there.
CrmStageCard::CrmStageCard(QString key, QString label, QString subtitle, QColor colour, bool declining, QWidget* parent)
    : QAbstractButton(parent)
    , m_key(std::move(key))
    , m_label(std::move(label))
    , m_subtitle(std::move(subtitle))
    , m_colour(colour)
    , m_declining(declining)
{
    setObjectName(QStringLiteral("crmStageCard_") + m_key);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(96);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(m_label);
}

// Repaints only on a real change, so the same count may be set again at no cost. The card's size
// hint is fixed, so no new layout is asked for, unlike in CrmChip::setCount().
void CrmStageCard::setCount(int count)
{
    if (m_count != count) {
        m_count = count;
        update();
    }
}

void CrmStageCard::setSelected(bool selected)
{
    if (m_selected != selected) {
        m_selected = selected;
        update();
    }
}

void CrmStageCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal bw = m_selected ? 1.5 : 1.0;
    // The pen runs centred on the outline, so half its width is taken off at each side to keep the
    // border inside the widget: 0.5 for the plain one, 0.75 for the selected one.
    const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    p.setPen(QPen(m_selected ? AppColors::primary : CrmPalette::border, bw));
    p.setBrush(CrmPalette::card);
    p.drawRoundedRect(r, 12, 12);
    const QRectF in = r.adjusted(14, 10, -14, -10);
    // The tips describe the latest paint only, so those of the previous size or text go before
    // fit() is called again.
    m_tips.clear();
    QFont labelFont = AppTheme::font(11, 600);
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    QFont countFont = AppTheme::font(28, 800);
    countFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    const QFont subFont = AppTheme::font(11, 500);
    const QFontMetricsF lm(labelFont), cm(countFont), sm(subFont);
    // The gaps of 6 and 4 must match the steps added to y further down, or the block is no longer
    // centred.
    const qreal blockH = lm.height() + 6 + cm.height() + 4 + sm.height();
    // Centres the three lines: with 100 inside and a block of 80, the offset is 10. In a card too
    // low for the block the offset stays 0, so the label remains visible and the overflow goes to
    // the bottom.
    qreal y = in.top() + std::max<qreal>(0, (in.height() - blockH) / 2);
    // Label and trend mark.
    p.setFont(labelFont);
    p.setPen(m_colour);
    // The 22 left free at the right hold the trend mark, which is centred 8 from the edge and
    // reaches 7 to either side.
    const QRectF labelBox(in.left(), y, in.width() - 22, lm.height());
    const QString label = m_tips.fit(lm, m_label.toUpper(), labelBox);
    p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, label);
    const QPointF markC(in.right() - 8, y + lm.height() / 2);
    if (m_declining) {
        QPainterPath path;
        // A zigzag falling from left to right, since y grows downwards; the two lines drawn after
        // it form the arrowhead at its lower end.
        path.moveTo(markC + QPointF(-7, -4));
        path.lineTo(markC + QPointF(-2, 1));
        path.lineTo(markC + QPointF(1, -2));
        path.lineTo(markC + QPointF(7, 4));
        p.setPen(QPen(m_colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.drawLine(markC + QPointF(7, 4), markC + QPointF(3, 4));
        p.drawLine(markC + QPointF(7, 4), markC + QPointF(7, 0));
    } else {
        p.setPen(QPen(AppColors::grey600, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(markC + QPointF(-4, 0), markC + QPointF(4, 0));
    }
    y += lm.height() + 6;
    // Count, scaled down to fit.
    const QString count = QString::number(m_count);
    const qreal cw = cm.horizontalAdvance(count);
    if (cw > in.width() && cw > 0)
        countFont.setPointSizeF(countFont.pointSizeF() * in.width() / cw);
    p.setFont(countFont);
    p.setPen(AppColors::text);
    p.drawText(QRectF(in.left(), y, in.width(), cm.height()), Qt::AlignLeft | Qt::AlignVCenter, count);
    // cm still measures the count font at full size, so the subtitle keeps its place even when the
    // count was scaled down.
    y += cm.height() + 4;
    p.setFont(subFont);
    p.setPen(AppColors::grey500);
    const QRectF subBox(in.left(), y, in.width(), sm.height());
    p.drawText(subBox, Qt::AlignLeft | Qt::AlignVCenter, m_tips.fit(sm, m_subtitle, subBox));
}

// m_tips sees an event first and ends it by returning true; the rest must reach QAbstractButton,
// which turns them into clicks.
bool CrmStageCard::event(QEvent* event)
{
    if (m_tips.handle(this, event))
        return true;
    return QAbstractButton::event(event);
}

CrmRingChart::CrmRingChart(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("crmRingChart"));
    setMinimumSize(220, 160);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CrmRingChart::setSegments(QList<Segment> segments)
{
    m_segments = std::move(segments);
    update();
}

int CrmRingChart::total() const
{
    int t = 0;
    for (const Segment& s : m_segments)
        t += s.value;
    return t;
}

// Holds one text per segment in the same order, zero values included, because paintEvent() reads
// the shares by segment index.
QStringList CrmRingChart::legendShares() const
{
    QStringList out;
    const int t = total();
    for (const Segment& s : m_segments)
        out << crmShareText(s.value, t);
    return out;
}

// Works out the ring apart from the painting, in degrees. Segments without members get no arc,
// though they keep their legend line. Values must not be negative: total() would count them while
// no arc is made for them, and the spans would no longer fill the ring.
QList<CrmRingChart::Arc> CrmRingChart::arcs() const
{
    const int t = total();
    // Returns before the division by the total; a full turn in the border colour stands for the
    // empty pipeline.
    if (t == 0)
        return {{CrmPalette::border, 90, -360, 12}};
    // Pointers into m_segments are enough, as the list does not change while this const method
    // runs.
    QList<const Segment*> shown;
    for (const Segment& s : m_segments)
        if (s.value > 0)
            shown << &s;
    // A single arc closes the whole ring, so it gets no gap.
    const qreal gap = shown.size() > 1 ? 2.0 : 0.0;
    // The gaps come off first and the rest is shared by value. For 3 and 1, 356 degrees remain:
    // spans of 267 and 89, starting at 90 and at 90 - 267 - 2 = -179.
    const qreal free = 360.0 - gap * qreal(shown.size());
    QList<Arc> out;
    qreal start = 90; // the top, clockwise (negative spans)
    for (const Segment* s : shown) {
        const qreal span = free * qreal(s->value) / qreal(t);
        out.append({s->colour, start, -span, 14});
        start -= span + gap;
    }
    return out;
}

void CrmRingChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(CrmPalette::border, 1));
    p.setBrush(CrmPalette::card);
    p.drawRoundedRect(r, 12, 12);
    const QRectF in = r.adjusted(14, 12, -14, -12);
    QFont titleFont = AppTheme::font(11, 600);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    const QFont small = AppTheme::font(11);
    const QFontMetricsF tm(titleFont), sm(small);
    p.setFont(titleFont);
    p.setPen(CrmPalette::legend);
    p.drawText(QRectF(in.left(), in.top(), in.width(), tm.height()), Qt::AlignLeft, QStringLiteral("DISTRIBUZIONE"));
    p.setFont(small);
    p.setPen(AppColors::grey600);
    p.drawText(QRectF(in.left(), in.top() + tm.height() + 4, in.width(), sm.height()), Qt::AlignLeft,
               QStringLiteral("Pipeline complessiva"));
    const QRectF body(in.left(), in.top() + tm.height() + 4 + sm.height() + 8, in.width(),
                      in.height() - (tm.height() + 4 + sm.height() + 8));
    // The ring takes five ninths of the width left after the 14 between ring and legend: a body
    // 320 wide gives 170 to the ring and 136 to the legend.
    const qreal chartW = (body.width() - 14) * 5 / 9;
    // The floor of 20 keeps the arc's box positive in a tiny widget: with a thickness of 14 it is
    // still 6 wide.
    const qreal d = std::max<qreal>(20, std::min(chartW, body.height()));
    const QRectF ring(body.left() + (chartW - d) / 2, body.top() + (body.height() - d) / 2, d, d);
    for (const Arc& a : arcs()) {
        // The thick pen straddles the arc's path, so the box shrinks by half the thickness to keep
        // the outer edge within the ring.
        const QRectF ar = ring.adjusted(a.thickness / 2, a.thickness / 2, -a.thickness / 2, -a.thickness / 2);
        p.setPen(QPen(a.colour, a.thickness, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        // drawArc() counts in sixteenths of a degree, so the start at 90 becomes 1440 and a full
        // turn -5760.
        p.drawArc(ar, int(a.startDeg * 16), int(a.spanDeg * 16));
    }
    const QFont totalFont = AppTheme::font(22, 800);
    const QFont unitFont = AppTheme::font(10);
    const QFontMetricsF om(totalFont), um(unitFont);
    const qreal th = om.height() + 2 + um.height();
    p.setFont(totalFont);
    p.setPen(AppColors::text);
    p.drawText(QRectF(ring.left(), ring.center().y() - th / 2, ring.width(), om.height()), Qt::AlignCenter, centreText());
    p.setFont(unitFont);
    p.setPen(AppColors::grey500);
    p.drawText(QRectF(ring.left(), ring.center().y() - th / 2 + om.height() + 2, ring.width(), um.height()),
               Qt::AlignCenter, unitText());
    // Legend.
    const QRectF legend(body.left() + chartW + 14, body.top(), body.width() - chartW - 14, body.height());
    const QFont labelFont = AppTheme::font(11, 500);
    const QFont shareFont = AppTheme::font(11, 700);
    const QFontMetricsF lm(labelFont), shm(shareFont);
    const qreal lineH = std::max(lm.height(), shm.height());
    const QStringList shares = legendShares();
    // The last line has no gap after it, hence the 6 taken off: three lines of 14 need 3 * 20 - 6
    // = 54.
    const qreal totalH = m_segments.size() * (lineH + 6) - 6;
    qreal y = legend.top() + (legend.height() - totalH) / 2;
    m_tips.clear();
    for (int i = 0; i < m_segments.size(); ++i) {
        const Segment& s = m_segments.at(i);
        p.setPen(Qt::NoPen);
        p.setBrush(s.colour);
        p.drawEllipse(QPointF(legend.left() + 4, y + lineH / 2), 4, 4);
        const qreal shareW = shm.horizontalAdvance(shares.at(i));
        p.setFont(shareFont);
        p.setPen(AppColors::grey500);
        p.drawText(QRectF(legend.right() - shareW, y, shareW, lineH), Qt::AlignRight | Qt::AlignVCenter, shares.at(i));
        p.setFont(labelFont);
        p.setPen(AppColors::grey300);
        // The share is measured first and the label takes what is left beside the dot, so a long
        // label is cut and the share stays whole.
        const qreal labelW = legend.width() - 14 - shareW - 4;
        const QRectF labelBox(legend.left() + 14, y, labelW, lineH);
        p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, m_tips.fit(lm, s.label, labelBox));
        y += lineH + 6;
    }
}

bool CrmRingChart::event(QEvent* event)
{
    if (m_tips.handle(this, event))
        return true;
    return QWidget::event(event);
}

CrmChip::CrmChip(QString key, QString label, QColor colour, QWidget* parent)
    : QAbstractButton(parent)
    , m_key(std::move(key))
    , m_label(std::move(label))
    , m_colour(colour)
{
    setObjectName(QStringLiteral("crmChip_") + m_key);
    setCursor(Qt::PointingHandCursor);
    setText(m_label);
    setFixedHeight(36);
}

// The count's digits are part of the chip's width, so the layout must ask sizeHint() again when it
// changes; a new selection needs only a repaint.
void CrmChip::setCount(int count)
{
    if (m_count != count) {
        m_count = count;
        updateGeometry();
        update();
    }
}

void CrmChip::setSelected(bool selected)
{
    if (m_selected != selected) {
        m_selected = selected;
        update();
    }
}

QColor CrmChip::badgeColour() const
{
    return m_count < 1 ? AppColors::grey500 : m_colour;
}

// Adds up the same paddings that paintEvent() uses, so the two must change together. A label 50
// wide and a number 14 wide give 14 + 50 + 8 + 14 + 12 + 14 = 112, with the badge running from 72
// to 98.
QSize CrmChip::sizeHint() const
{
    const QFontMetrics lm(AppTheme::font(12, 600));
    const QFontMetrics bm(AppTheme::font(11, 700));
    return {14 + lm.horizontalAdvance(m_label) + 8 + bm.horizontalAdvance(QString::number(m_count)) + 12 + 14, 36};
}

void CrmChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal bw = m_selected ? 1.5 : 1.0;
    const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    QColor fill = AppColors::primary;
    fill.setAlphaF(0.10);
    p.setPen(QPen(m_selected ? AppColors::primary : CrmPalette::border, bw));
    p.setBrush(m_selected ? fill : CrmPalette::card);
    p.drawRoundedRect(r, 12, 12);
    const QFont lf = AppTheme::font(12, 600);
    QFont bf = AppTheme::font(11, 700);
    bf.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    const QFontMetricsF lm(lf), bm(bf);
    p.setFont(lf);
    p.setPen(m_selected ? AppColors::primary : CrmPalette::legend);
    const qreal lw = lm.horizontalAdvance(m_label);
    p.drawText(QRectF(14, 0, lw + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    const QString n = QString::number(m_count);
    const QRectF badge(14 + lw + 8, (height() - 20) / 2.0, bm.horizontalAdvance(n) + 12, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::white(0.06));
    p.drawRoundedRect(badge, 6, 6);
    p.setFont(bf);
    p.setPen(badgeColour());
    p.drawText(badge, Qt::AlignCenter, n);
}

// Builds the chips once; later changes go through update(). The widgets are owned through Qt's
// parent chain, so the pointers in m_chips are valid as long as the row and its chips live.
CrmChipRow::CrmChipRow(const QList<Item>& items, std::function<void(QString)> onTap, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // A bar without height leaves the chips the full 36 of the row.
    scroll->horizontalScrollBar()->setFixedHeight(0);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* inner = new QWidget(scroll);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const Item& item : items) {
        auto* chip = new CrmChip(item.key, item.label, item.colour, inner);
        // The tap handler outlives the items list, so it holds its own copy of the key.
        const QString key = item.key;
        connect(chip, &QAbstractButton::clicked, this, [onTap, key] {
            if (onTap)
                onTap(key);
        });
        row->addWidget(chip);
        m_chips << chip;
    }
    // The stretch takes the spare width, which keeps the chips together at the left.
    row->addStretch(1);
    scroll->setWidget(inner);
    outer->addWidget(scroll);
    setFixedHeight(36);
}

// Asks both functions once per chip, by key. Neither may be empty: they are called unchecked,
// unlike onTap. The name hides QWidget::update(), so a plain repaint of the row has to name the
// base class.
void CrmChipRow::update(const std::function<int(const QString&)>& count,
                        const std::function<bool(const QString&)>& selected)
{
    for (CrmChip* c : m_chips) {
        c->setCount(count(c->key()));
        c->setSelected(selected(c->key()));
    }
}

// Returns the first chip with the key, or null when there is none, so callers must check.
CrmChip* CrmChipRow::chip(const QString& key) const
{
    for (CrmChip* c : m_chips)
        if (c->key() == key)
            return c;
    return nullptr;
}
