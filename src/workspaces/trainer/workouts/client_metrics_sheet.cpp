/*
 * Paints a client's weight, diet, strength and recent-day figures and assembles them into a sheet
 * of cards. The sheet's constructor lays out the heading and two stacked pages, then starts
 * loadAll, which runs four requests into one shared Metrics value, copies it into the sheet once
 * all have ended and calls build. build fills the content page with tiles and cards and only then
 * replaces the loading ring. The painted bodies take bars, columns or cells from the clientmetrics
 * functions and paint in draw, which paintEvent calls. Column and day texts are laid out once, in
 * the constructors.
 */
#include "workspaces/trainer/workouts/client_metrics_sheet.h"

#include "core/theme/theme.h"
#include "core/theme/trainer_workouts_palette.h"
#include "core/utils/count_text.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/trainer_service.h"
#include "workspaces/trainer/trainer_service_provider.h"
#include "workspaces/trainer/workouts/workouts_widgets.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

namespace cm = clientmetrics;
namespace ui = workoutsui;
namespace P = TrainerWorkoutsPalette;

// --- MetricsBarsBody

MetricsBarsBody::MetricsBarsBody(Kind kind, const QJsonArray& entries, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_entries(entries)
    , m_weights(kind == Kind::weight ? cm::entryWeights(entries) : QList<double>())
{
    // Pins the height, so the height() that bars() passes on is 140 and only the width varies with
    // the layout.
    setFixedHeight(cm::kBarsBodyHeight);
}

// Works the bars out afresh from the current width on each call, so a resize leaves no stored
// geometry to update. Diet bars arrive with their own colours, while weight bars come as bare
// rectangles and all get the same orange at 70% here.
QList<cm::Bar> MetricsBarsBody::bars() const
{
    if (m_kind == Kind::diet)
        return cm::dietBars(m_entries, width(), height());
    QList<cm::Bar> out;
    const QColor colour = AppColors::withOpacity(P::orange, 0.7);
    for (const QRectF& r : cm::weightBars(m_weights, width(), height()))
        out << cm::Bar{r, colour};
    return out;
}

void MetricsBarsBody::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    draw(p);
}

void MetricsBarsBody::draw(QPainter& p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor under = cm::cardSurface();
    for (const cm::Bar& bar : bars()) {
        // The colour is flattened only at paint time, so bars() still reports it as it was before
        // the mixing.
        p.setBrush(cm::opaqueOver(bar.color, under));
        p.drawRoundedRect(bar.rect, 3, 3);
    }
}

// --- StrengthColumnsBody

namespace {

// Lays the text out ahead for one font, so its size can be read and later paints reuse the layout.
// The painter has to carry the same font when the text is drawn, otherwise Qt lays it out again.
// Plain text is set because the default guesses the format and could read a name containing tags
// as rich text.
QStaticText metricsStatic(const QString& text, const QFont& font)
{
    QStaticText t(text);
    t.setTextFormat(Qt::PlainText);
    t.prepare(QTransform(), font);
    return t;
}

// Centres by the measured size of the text and does not clip: a text 30 wide in a box from 0 to 50
// starts at 25 - 15 = 10, and one wider than its box runs over both sides equally.
void metricsCentred(QPainter& p, const QRectF& box, const QStaticText& t)
{
    const QSizeF size = t.size();
    p.drawStaticText(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2), t);
}

// These two heights enter both sizeHint and draw, which have to agree or the labels and names fall
// outside the widget.
constexpr int kStrengthLabelH = 16;
constexpr int kStrengthNameH = 28;

} // namespace

// Prepares one entry in m_labels and one in m_nameLines per column, in the order of m_columns,
// since draw reads all three by the same index.
StrengthColumnsBody::StrengthColumnsBody(QList<cm::StrengthColumn> columns, QWidget* parent)
    : QWidget(parent)
    , m_columns(std::move(columns))
    , m_labelFont(AppTheme::font(11, 700))
    , m_nameFont(AppTheme::font(10, 400))
{
    // Two lines at most, the second ellipsed.
    const QFontMetricsF fm(m_nameFont);
    for (const cm::StrengthColumn& c : m_columns) {
        QString first = c.name;
        QString second;
        // Moves the last word of the first line to the front of the second until the first fits in
        // 50 px or is a single word. If "Panca piana manubri" is too wide it becomes "Panca piana"
        // and "manubri"; if that is still too wide, "Panca" and "piana manubri". Putting each word
        // in front keeps the reading order.
        while (fm.horizontalAdvance(first) > kColumnWidth && first.contains(QLatin1Char(' '))) {
            const int cut = int(first.lastIndexOf(QLatin1Char(' ')));
            second = first.mid(cut + 1) + (second.isEmpty() ? QString() : QStringLiteral(" ") + second);
            first = first.left(cut);
        }
        m_labels.append(metricsStatic(c.label, m_labelFont));
        // Eliding catches what the split cannot: a single word wider than the column in the first
        // line, and a long remainder in the second. A name that fits leaves the second text empty,
        // and draw skips it.
        m_nameLines.append({metricsStatic(fm.elidedText(first, Qt::ElideRight, kColumnWidth), m_nameFont),
                            metricsStatic(fm.elidedText(second, Qt::ElideRight, kColumnWidth), m_nameFont)});
    }
    // Keeps a container from making the widget smaller than its columns, whose positions do not
    // depend on the widget's width.
    setMinimumSize(sizeHint());
}

// There is one gap fewer than columns: eight give 8 × 50 + 7 × 10 = 470 px. With none the sum is
// -10, which std::max lifts to 0. The height allows for the bar of an improvement of 100, with the
// label above and the name below, each 4 px away.
QSize StrengthColumnsBody::sizeHint() const
{
    const int n = int(m_columns.size());
    return {std::max(0, n * kColumnWidth + (n - 1) * kColumnGap),
            kStrengthLabelH + 4 + int(cm::strengthBarHeight(100)) + 4 + kStrengthNameH};
}

void StrengthColumnsBody::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    draw(p);
}

void StrengthColumnsBody::draw(QPainter& p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    // All bars stand on this line above the name area and grow upwards from it by their own
    // height.
    const qreal bottom = height() - kStrengthNameH - 4;
    for (int i = 0; i < m_columns.size(); ++i) {
        const cm::StrengthColumn& c = m_columns.at(i);
        const qreal x = i * (kColumnWidth + kColumnGap);
        // The 28 px bar sits in the middle of the 50 px column, (50 - 28) / 2 = 11 px in: the
        // third column starts at 2 × 60 = 120, so its bar runs from 131 to 159.
        const QRectF bar(x + (kColumnWidth - 28) / 2.0, bottom - c.barHeight, 28, c.barHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(cm::opaqueOver(AppColors::withOpacity(c.color, 0.5), cm::cardSurface()));
        p.drawRoundedRect(bar, 4, 4);
        p.setFont(m_labelFont);
        p.setPen(c.color);
        // The label rides 4 px above its own bar, so its position varies with the bar's height.
        // Its box reaches 5 px into the gap on each side, which makes neighbouring boxes meet
        // without overlapping.
        metricsCentred(p, QRectF(x - 5, bar.top() - 4 - kStrengthLabelH, kColumnWidth + 10, kStrengthLabelH), m_labels.at(i));
        p.setFont(m_nameFont);
        p.setPen(AppColors::textSecondary);
        const QRectF nameBox(x, bottom + 4, kColumnWidth, kStrengthNameH);
        const auto& lines = m_nameLines.at(i);
        // Each line gets half of the 28 px name area, 14 px; a name of one line stays in the upper
        // half.
        metricsCentred(p, QRectF(nameBox.left(), nameBox.top(), kColumnWidth, kStrengthNameH / 2.0), lines.first);
        if (!lines.second.text().isEmpty())
            metricsCentred(p, QRectF(nameBox.left(), nameBox.top() + kStrengthNameH / 2.0, kColumnWidth, kStrengthNameH / 2.0),
                           lines.second);
    }
}

// --- DaysGridBody

DaysGridBody::DaysGridBody(const QJsonArray& days, QWidget* parent)
    : QWidget(parent)
    , m_nameFont(AppTheme::font(9, 500))
    , m_todayFont(AppTheme::font(9, 800))
    , m_markFont(AppTheme::font(13, 800))
{
    // m_cells and m_texts grow together, so draw can use one index for a cell, its text and its
    // rectangle.
    for (const QJsonValue& d : days) {
        const cm::DayCell cell = cm::dayCell(d);
        m_cells << cell;
        // This choice of font repeats the one in draw's switch: the mark font for done and missed,
        // today's own, and the name font for rest. If the two differed, Qt would lay the text out
        // again at paint time.
        const bool mark = cell.kind == cm::DayCell::Kind::done || cell.kind == cm::DayCell::Kind::missed;
        m_texts << metricsStatic(cell.text, mark ? m_markFont : cell.kind == cm::DayCell::Kind::today ? m_todayFont : m_nameFont);
    }
    // Tells layouts that the height depends on the width, because a narrower grid wraps into more
    // rows.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int DaysGridBody::heightForWidth(int width) const
{
    // Rounded up, so a fractional height cannot cut into the last row.
    return int(std::ceil(cm::daysGridHeight(int(m_cells.size()), width)));
}

QSize DaysGridBody::sizeHint() const
{
    // 34 is a 28 px cell with its 6 px gap. Seven cells need 7 × 28 + 6 × 6 = 232 px, so a width
    // of 238 leaves room for seven in a row.
    return {7 * 34, heightForWidth(7 * 34)};
}

void DaysGridBody::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    draw(p);
}

void DaysGridBody::draw(QPainter& p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    // Worked out at paint time, because the wrapping and centring depend on the current width.
    const QList<QRectF> rects = cm::dayCellRects(int(m_cells.size()), width());
    for (int i = 0; i < rects.size(); ++i) {
        const cm::DayCell& c = m_cells.at(i);
        QColor fill;
        QColor border;
        qreal borderW = 1.0;
        QColor text;
        const QFont* font = &m_nameFont;
        // Each case sets the fill, border and text colours; the font and the border width keep the
        // defaults above unless a case changes them, as today does with both.
        switch (c.kind) {
        case cm::DayCell::Kind::done:
            fill = P::orange;
            border = P::orangeLight;
            text = AppColors::onPrimary;
            font = &m_markFont;
            break;
        case cm::DayCell::Kind::today:
            fill = AppColors::white(0.10);
            border = P::orange;
            borderW = 1.5;
            text = P::orange;
            font = &m_todayFont;
            break;
        case cm::DayCell::Kind::rest:
            fill = AppColors::white(0.05);
            border = AppColors::white(0.10);
            text = AppColors::textHint;
            break;
        case cm::DayCell::Kind::missed:
            fill = AppColors::withOpacity(P::red, 0.2);
            border = AppColors::withOpacity(P::red, 0.3);
            text = P::red;
            font = &m_markFont;
            break;
        }
        // A pen is centred on its outline, so the rectangle shrinks by half the border on each
        // side. Today's 1.5 px border takes 0.75 px per side: a 28 px cell is outlined at 26.5 px
        // and the stroke still ends at the cell's edge.
        const QRectF r = rects.at(i).adjusted(borderW / 2, borderW / 2, -borderW / 2, -borderW / 2);
        // Half of the stroke lies over the fill. With the border mixed to a solid colour first,
        // the fill does not show through and the line keeps one even tone.
        p.setPen(QPen(cm::opaqueOver(border, cm::cardSurface()), borderW));
        p.setBrush(cm::opaqueOver(fill, cm::cardSurface()));
        p.drawRoundedRect(r, 6, 6);
        p.setFont(*font);
        p.setPen(text);
        metricsCentred(p, rects.at(i), m_texts.at(i));
    }
}

// --- ClientMetricsSheet

namespace {

// Stacks a title row, the body and an optional footer. body and footer become children of the
// card, which owns them from then on; a null footer is left out.
QWidget* metricsCard(const QString& objectName, const QString& title, const QString& trailing, const QColor& trailingColour,
                     QWidget* body, QWidget* footer)
{
    auto* card = new QWidget;
    card->setObjectName(objectName);
    card->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one widget, so the background and border do not spread to the labels
    // inside, as a plain QWidget rule would. HexArgb keeps the alpha, which QColor::name() drops
    // by default.
    card->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                            .arg(objectName, AppColors::white(0.03).name(QColor::HexArgb),
                                 AppColors::white(0.06).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    // The stretch of 1 gives the title the spare width and pushes the trailing text to the right
    // edge.
    head->addWidget(StyledText::label(title, 14, 700, AppColors::text, card), 1);
    auto* tail = StyledText::label(trailing, 13, 700, trailingColour, card);
    tail->setObjectName(objectName + QStringLiteral("Trailing"));
    head->addWidget(tail);
    col->addLayout(head);
    body->setParent(card);
    col->addWidget(body);
    if (footer) {
        footer->setParent(card);
        col->addWidget(footer);
    }
    return card;
}

// A positive height is fixed, so an empty weight or diet card is as tall as a filled one. Zero
// leaves the height free from 40 px up, as the days card asks.
QWidget* metricsEmpty(const QString& text, int height)
{
    auto* l = StyledText::label(text, 13, 400, AppColors::textHint, nullptr);
    QFont f = l->font();
    f.setItalic(true);
    l->setFont(f);
    l->setObjectName(QStringLiteral("metricsEmpty"));
    l->setAlignment(Qt::AlignCenter);
    if (height > 0)
        l->setFixedHeight(height);
    else
        l->setMinimumHeight(40);
    return l;
}

// "Attuale: 62.3 kg" at the left, "Obiettivo: 60 kg" at the right.
QWidget* metricsFooter(const QString& leftName, const QString& left, const QString& rightName, const QString& right,
                       const QColor& rightColour)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* l = StyledText::label(left, 12, 500, AppColors::textSecondary, box);
    l->setObjectName(leftName);
    row->addWidget(l);
    row->addStretch(1);
    auto* r = StyledText::label(right, 12, 600, rightColour, box);
    r->setObjectName(rightName);
    row->addWidget(r);
    return box;
}

// The value label gets the bare object name and the tile gets it with "Tile" added, so
// "quickWeight" finds the number and "quickWeightTile" its box. The style rule selects by the
// longer name.
QWidget* quickTile(const QString& objectName, const QString& value, const QString& label, const QColor& colour)
{
    auto* tile = new QWidget;
    tile->setObjectName(objectName + QStringLiteral("Tile"));
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(QStringLiteral("QWidget#%1Tile { background: %2; border-radius: 14px; }")
                            .arg(objectName, AppColors::white(0.04).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(tile);
    col->setContentsMargins(8, 12, 8, 12);
    col->setSpacing(4);
    auto* v = StyledText::label(value, 22, 800, colour, tile);
    v->setObjectName(objectName);
    v->setAlignment(Qt::AlignCenter);
    col->addWidget(v);
    auto* l = StyledText::label(label, 11, 500, AppColors::textSecondary, tile);
    l->setAlignment(Qt::AlignCenter);
    col->addWidget(l);
    return tile;
}

} // namespace

ClientMetricsSheet::ClientMetricsSheet(ProviderContainer& container, QString clientId, QString clientName, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_clientId(std::move(clientId))
    , m_clientName(std::move(clientName))
{
    setObjectName(QStringLiteral("clientMetricsSheet"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 18, 20, 18);
    root->setSpacing(14);
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title =
        StyledText::label(QStringLiteral("Metriche Cliente"), 20, 800, AppColors::text, this);
    title->setObjectName(QStringLiteral("metricsTitle"));
    titles->addWidget(title);
    auto* sub = StyledText::label(QStringLiteral("Analisi Prestazioni per ") + m_clientName, 13,
                                  400, AppColors::grey500, this);
    sub->setObjectName(QStringLiteral("metricsSubtitle"));
    titles->addWidget(sub);
    head->addLayout(titles, 1);
    auto* close = ui::closeButton(QStringLiteral("metricsClose"), this);
    connect(close, &QPushButton::clicked, this, [this] { ui::closeSheetOf(this); });
    head->addWidget(close, 0, Qt::AlignTop);
    root->addLayout(head);

    // Pages are added in the order of the Page enum, loading first and content second. The first
    // one added is current until build switches.
    m_pages = new QStackedWidget(this);
    auto* loading = new QWidget(m_pages);
    auto* ll = new QVBoxLayout(loading);
    ll->addStretch(1);
    ll->addWidget(new ProgressRing(36, 3.5, P::orange, loading), 0, Qt::AlignCenter);
    ll->addStretch(1);
    m_pages->addWidget(loading);
    auto* scroll = new QScrollArea(m_pages);
    scroll->setObjectName(QStringLiteral("metricsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // Has no layout until build gives it one; the scroll area owns it from setWidget on.
    m_content = new QWidget;
    scroll->setWidget(m_content);
    // setWidget fills the content's background; the sheet's surface shows through instead.
    m_content->setAutoFillBackground(false);
    m_pages->addWidget(scroll);
    root->addWidget(m_pages, 1);
    // Comes last because a QCoro task runs at once up to its first wait, and its end uses m_pages
    // and m_content, which have to exist by then.
    loadAll();
}

int ClientMetricsSheet::windowWidth() const
{
    // The breakpoint is measured on the whole window, since the sheet's own width is derived from
    // it.
    return window() ? window()->width() : width();
}

QSize ClientMetricsSheet::sizeHint() const
{
    // A sheet that is its own window has no host to measure and falls back to 1280 × 800, which
    // gives a height of 800 × 0.9 = 720.
    const QWidget* w = window() && window() != this ? window() : nullptr;
    const int ww = w ? w->width() : 1280;
    const int wh = w ? w->height() : 800;
    return {cm::sheetWidth(ww), int(wh * 0.9)};
}

// False until build has created m_pair.
bool ClientMetricsSheet::cardsSideBySide() const
{
    return m_pair && m_pair->direction() == QBoxLayout::LeftToRight;
}

void ClientMetricsSheet::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Resizes can also arrive while the data is loading, when there is no pair yet; placeCards
    // ignores those.
    placeCards();
}

void ClientMetricsSheet::placeCards()
{
    if (m_pair)
        m_pair->setDirection(cm::sideBySide(windowWidth()) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

// May outlive the sheet: the service, the id and the values are held by the coroutine itself, and
// after the first wait no member is touched until self has been checked.
QCoro::Task<> ClientMetricsSheet::loadAll()
{
    const std::shared_ptr<TrainerService> service = m_container.read(trainerServiceProvider);
    const QString id = m_clientId;
    QPointer<ClientMetricsSheet> self = this;
    // The loads write here, not into the sheet: a sheet closed early drops what arrives.
    auto values = std::make_shared<cm::Metrics>();
    // Takes its arguments by value and captures nothing, so what it needs lives in its own
    // coroutine frame across the wait. The catch leaves the fields of a failed load at their
    // defaults or at what was stored so far. Without it the error would come out of co_await in
    // loadAll and the sheet would stay on the loading page. The three loads below follow the same
    // pattern.
    auto weight = [](std::shared_ptr<TrainerService> s, QString c, std::shared_ptr<cm::Metrics> m) -> QCoro::Task<> {
        try {
            cm::readWeight(*m, co_await s->getClientWeightHistory(c, QStringLiteral("month")));
        } catch (...) {
        }
    };
    auto diet = [](std::shared_ptr<TrainerService> s, QString c, std::shared_ptr<cm::Metrics> m) -> QCoro::Task<> {
        try {
            cm::readDiet(*m, co_await s->getClientDietConsistency(c, QStringLiteral("month")));
        } catch (...) {
        }
    };
    auto strength = [](std::shared_ptr<TrainerService> s, QString c, std::shared_ptr<cm::Metrics> m) -> QCoro::Task<> {
        try {
            cm::readStrength(*m, co_await s->getClientStrengthProgress(c));
        } catch (...) {
        }
    };
    auto streak = [](std::shared_ptr<TrainerService> s, QString c, std::shared_ptr<cm::Metrics> m) -> QCoro::Task<> {
        try {
            cm::readWeekStreak(*m, co_await s->getClientWeekStreak(c));
        } catch (...) {
        }
    };
    // Started in this order without waiting in between: the four requests run together.
    QCoro::Task<> a = weight(service, id, values);
    QCoro::Task<> b = diet(service, id, values);
    QCoro::Task<> c = strength(service, id, values);
    QCoro::Task<> d = streak(service, id, values);
    // Waiting one after another costs no more than the slowest request, because all four are
    // already running and a finished task is passed at once.
    co_await a;
    co_await b;
    co_await c;
    co_await d;
    if (!self)
        co_return;
    // No wait separates these three lines, so the stored metrics, the cleared loading flag and the
    // built cards appear together to the event loop.
    self->m_metrics = *values;
    self->m_loading = false;
    self->build();
}

// Runs once, at the end of loadAll: it installs the layout of m_content, and Qt refuses a second
// layout on a widget that already has one.
void ClientMetricsSheet::build()
{
    const cm::Metrics& m = m_metrics;
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 4, 0);
    col->setSpacing(14);

    auto* quick = new QHBoxLayout;
    quick->setSpacing(10);
    // Equal stretch factors share the row evenly among the tiles.
    quick->addWidget(quickTile(QStringLiteral("quickWeight"), cm::quickWeight(m), QStringLiteral("Peso (kg)"), AppColors::text), 1);
    quick->addWidget(quickTile(QStringLiteral("quickStreak"), QString::number(m.weekStreak), QStringLiteral("Serie Giorni"),
                               P::orange),
                     1);
    quick->addWidget(quickTile(QStringLiteral("quickDiet"), QString::number(m.dietAverage), QStringLiteral("Dieta %"), P::green), 1);
    quick->addWidget(quickTile(QStringLiteral("quickStrength"), cm::quickStrength(m), QStringLiteral("Forza"), P::skyBlue), 1);
    col->addLayout(quick);

    // The bars and the empty text have the same fixed height, so the weight and diet bodies match
    // whichever of them has data.
    QWidget* weightBody = m.weightEntries.isEmpty()
                              ? metricsEmpty(QStringLiteral("Nessun dato peso"), cm::kBarsBodyHeight)
                              : new MetricsBarsBody(MetricsBarsBody::Kind::weight, m.weightEntries);
    // Replaces the general name set by metricsEmpty, so the object name tells which card is empty.
    weightBody->setObjectName(m.weightEntries.isEmpty() ? QStringLiteral("weightEmpty") : QStringLiteral("weightBars"));
    m_weightCard = metricsCard(QStringLiteral("weightCard"), QStringLiteral("Progresso Peso"), cm::weightTrailing(m),
                               cm::weightTrailingIsLoss(m) ? P::red : P::green, weightBody,
                               metricsFooter(QStringLiteral("weightCurrent"),
                                             QStringLiteral("Attuale: ") + cm::quickWeight(m) + QStringLiteral(" kg"),
                                             QStringLiteral("weightGoal"),
                                             QStringLiteral("Obiettivo: ") + cm::goalText(m) + QStringLiteral(" kg"), P::orange));
    QWidget* dietBody = m.dietEntries.isEmpty() ? metricsEmpty(QStringLiteral("Nessun dato dieta"), cm::kBarsBodyHeight)
                                                : new MetricsBarsBody(MetricsBarsBody::Kind::diet, m.dietEntries);
    dietBody->setObjectName(m.dietEntries.isEmpty() ? QStringLiteral("dietEmpty") : QStringLiteral("dietBars"));
    m_dietCard = metricsCard(
        QStringLiteral("dietCard"), QStringLiteral("Costanza Dieta"),
        quantityText(m.dietStreak, QStringLiteral("giorno"), QStringLiteral("giorni")), P::green,
        dietBody,
        metricsFooter(
            QStringLiteral("dietAverage"),
            QStringLiteral("Media: ") + QString::number(m.dietAverage) + QStringLiteral("%"),
            QStringLiteral("dietTracked"),
            QStringLiteral("Tracciati: ") +
                quantityText(m.dietDays, QStringLiteral("giorno"), QStringLiteral("giorni")),
            P::orange));
    // The direction given here is provisional: placeCards sets the right one at once, as no resize
    // need follow the build. m_pair has to be assigned before that call, which does nothing
    // without it.
    m_pair = new QBoxLayout(QBoxLayout::TopToBottom);
    m_pair->setSpacing(14);
    m_pair->addWidget(m_weightCard, 1);
    m_pair->addWidget(m_dietCard, 1);
    col->addLayout(m_pair);
    placeCards();

    const QList<cm::StrengthColumn> columns = cm::strengthColumns(m);
    QWidget* strengthBody = nullptr;
    if (columns.isEmpty()) {
        strengthBody = metricsEmpty(QStringLiteral("Nessun dato forza"), cm::kStrengthBodyHeight);
        strengthBody->setObjectName(QStringLiteral("strengthEmpty"));
    } else {
        // Widget resizing stays off here, so the body keeps its full column width and the row
        // scrolls sideways when the card is narrower.
        auto* row = new QScrollArea;
        row->setObjectName(QStringLiteral("strengthScroll"));
        row->setFrameShape(QFrame::NoFrame);
        row->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        row->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
        row->viewport()->setAutoFillBackground(false);
        auto* body = new StrengthColumnsBody(columns);
        body->setObjectName(QStringLiteral("strengthColumns"));
        row->setWidget(body);
        // Has to follow setWidget, which turns the filling on and would undo an earlier call.
        body->setAutoFillBackground(false);
        row->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        // Taken from the body's own height, since the vertical bar is off and a lower row would
        // hide part of the columns.
        row->setFixedHeight(body->sizeHint().height() + 8);
        strengthBody = row;
    }
    col->addWidget(metricsCard(QStringLiteral("strengthCard"), QStringLiteral("Progresso Forza"), cm::strengthTrailing(m),
                               P::skyBlue, strengthBody, nullptr));

    QWidget* daysBody = nullptr;
    if (m.days.isEmpty()) {
        daysBody = metricsEmpty(QStringLiteral("Nessun dato"), 0);
        daysBody->setObjectName(QStringLiteral("daysEmpty"));
    } else {
        daysBody = new DaysGridBody(m.days);
        daysBody->setObjectName(QStringLiteral("daysGrid"));
    }
    // The trailing text shows the same number as the quickStreak tile; both read weekStreak.
    col->addWidget(metricsCard(QStringLiteral("daysCard"), QStringLiteral("Ultimi 14 Giorni"),
                               quantityText(m.weekStreak, QStringLiteral("giorno di serie"),
                                            QStringLiteral("giorni di serie")),
                               P::orange, daysBody, nullptr));
    // Takes up the height left over when the cards are shorter than the page, so they stay at the
    // top.
    col->addStretch(1);
    // Switching last keeps the ring on screen until the cards are in place.
    m_pages->setCurrentIndex(contentPage);
}
