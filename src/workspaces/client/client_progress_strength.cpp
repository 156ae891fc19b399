// The progress page's strength section: summary card, overview chart and category carousel.
#include "core/theme/client_progress_palette.h"
#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"
#include "workspaces/client/client_progress_chart.h"
#include "workspaces/client/client_progress_page.h"
#include "workspaces/client/client_progress_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

using namespace progressdata;

namespace {

// A carousel dot: 24 wide when current, else 8 wide at 30 %; both change over 250 ms.
class CarouselDot : public QPushButton {
public:
    // Takes its first state without animation, so a newly built carousel shows the right dot at
    // once.
    CarouselDot(QColor color, bool current, QWidget* parent)
        : QPushButton(parent)
        , m_color(std::move(color))
    {
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        setFixedHeight(8);
        m_anim = new QVariantAnimation(this);
        m_anim->setDuration(250);
        // m_t runs from 0 to 1 and drives both width and opacity: at 0.5 the dot is 16 wide and 65
        // % opaque. Changing the fixed width makes the layout shift the neighbouring dots along
        // with it.
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_t = v.toReal();
            setFixedWidth(int(8 + 16 * m_t));
            update();
        });
        setCurrent(current, false);
    }
    void setCurrent(bool current, bool animate)
    {
        const qreal target = current ? 1.0 : 0.0;
        if (!animate) {
            m_t = target;
            setFixedWidth(int(8 + 16 * m_t));
            return;
        }
        // Starts from the present m_t rather than from 0 or 1, so a turn interrupted halfway does
        // not jump: at m_t = 0.4 the dot is 14 wide and shrinks or grows from there.
        m_anim->stop();
        m_anim->setStartValue(m_t);
        m_anim->setEndValue(target);
        m_anim->start();
    }
    bool isCurrent() const { return m_t > 0.5; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(m_color, 0.3 + 0.7 * m_t));
        p.drawRoundedRect(rect(), 4, 4);
    }

private:
    QColor m_color;
    qreal m_t = 0;
    QVariantAnimation* m_anim = nullptr;
};

// A missing, null or textual value gives the fallback. Whole numbers pass too, since isDouble() is
// true for every JSON number.
qreal numberOr(const QJsonValue& v, qreal fallback)
{
    return v.isDouble() ? v.toDouble() : fallback;
}

// A missing trend, or one that is not a string, counts as "stable".
QString trendOf(const QJsonObject& m)
{
    const QJsonValue t = m.value(QLatin1String("trend"));
    return t.isString() ? t.toString() : QStringLiteral("stable");
}

// Turns the carousel on a horizontal swipe over any part of its pages (the charts keep their
// own pointer handling: the events are only watched).
class CarouselSwipe : public QObject {
public:
    CarouselSwipe(QObject* parent, std::function<void(int)> turn)
        : QObject(parent)
        , m_turn(std::move(turn))
    {
    }
    // Qt delivers mouse events to the child under the pointer, so the filter goes on the
    // descendants as well. Children added later are not covered, which is why this must be called
    // once the pages are complete.
    void watch(QWidget* w)
    {
        w->installEventFilter(this);
        for (QWidget* child : w->findChildren<QWidget*>())
            child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress)
            m_pressX = static_cast<QMouseEvent*>(e)->globalPosition().x();
        else if (e->type() == QEvent::MouseButtonRelease && m_pressX) {
            // Global coordinates make the distance independent of which child reports the event.
            // Pressing at 300 and releasing at 240 gives -60 and turns forward; releasing at 260
            // gives -40, within the 48 px tolerance, and does nothing.
            const qreal dx = static_cast<QMouseEvent*>(e)->globalPosition().x() - *m_pressX;
            // Cleared at the first release seen. An ignored release travels on to the parents,
            // which are watched too, and would otherwise turn the page several times.
            m_pressX.reset();
            if (std::abs(dx) > 48)
                m_turn(dx < 0 ? 1 : -1);
        }
        // Nothing is consumed, so buttons and charts receive the event as usual.
        return false;
    }

private:
    std::function<void(int)> m_turn;
    std::optional<qreal> m_pressX;
};

} // namespace

// Redraws the section from m_strengthLoading and m_strengthResponse: a spinner while loading, a
// card with a notice when there is no response, otherwise the summary card followed by the
// carousel.
void ProgressPage::rebuildStrength()
{
    progressui::clear(m_strengthBox);
    if (m_strengthLoading) {
        m_strengthBox->addWidget(progressui::spinner(this));
        return;
    }
    QVBoxLayout* col = nullptr;
    QWidget* card = progressui::card(this, &col, QStringLiteral("strengthCard"));
    m_strengthBox->addWidget(card);
    if (!m_strengthResponse) {
        QLabel* none = progressui::text(QStringLiteral("Nessun dato disponibile"), AppColors::grey500, 13, 400, card,
                                    QStringLiteral("strengthEmpty"));
        none->setStyleSheet(none->styleSheet() + QStringLiteral("QLabel { font-style: italic; }"));
        none->setAlignment(Qt::AlignCenter);
        col->addWidget(none);
        return;
    }
    // Refers into m_strengthResponse, so it is good for this call only and must not be captured by
    // a callback.
    const QJsonObject& r = *m_strengthResponse;
    const TrendLook trend = trendLook(trendOf(r));
    auto* top = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->addWidget(progressui::text(progresschart::signedOneDecimal(numberOr(r.value(QLatin1String("progress")), 0)) +
                                      QLatin1Char('%'),
                                  AppColors::text, 24, 800, card, QStringLiteral("strengthTotal")));
    texts->addWidget(progressui::text(QStringLiteral("Progresso Totale"), AppColors::grey500, 11, 500, card));
    texts->addWidget(progressui::text(trend.text, trend.color, 12, 600, card, QStringLiteral("strengthTrend")));
    top->addLayout(texts);
    top->addStretch(1);
    top->addWidget(progressui::text(trend.symbol, trend.color, 22, 800, card, QStringLiteral("strengthTrendSymbol")));
    col->addLayout(top);

    // Copied out of the response, as is the order below. The chart's painter factory captures
    // these copies and so does not depend on r.
    const QJsonObject categories = r.value(QLatin1String("categories")).toObject();
    const QStringList order = m_strengthOrder;
    auto* chart = new InteractiveChart(
        120,
        [categories, order](std::optional<QPointF> at) {
            return std::unique_ptr<ProgressChartPainter>(new StrengthChartPainter(categories, at, order));
        },
        m_timers, card);
    chart->setObjectName(QStringLiteral("progressStrengthChart"));
    m_strengthChart = chart;
    col->addWidget(chart);
    auto* legend = new QHBoxLayout;
    legend->setSpacing(16);
    legend->addStretch(1);
    legend->addWidget(makeChartLegend(QStringLiteral("Upper"), ClientProgressPalette::upper, card));
    legend->addWidget(makeChartLegend(QStringLiteral("Lower"), ClientProgressPalette::lower, card));
    legend->addWidget(makeChartLegend(QStringLiteral("Cardio"), ClientProgressPalette::cardio, card));
    legend->addStretch(1);
    col->addLayout(legend);

    // Without categories there is no page to show, and the remembered m_carouselPage is left as it
    // was.
    if (!categories.isEmpty())
        m_strengthBox->addWidget(buildCarousel(categories));
}

// Builds one dot and one page per category in a single loop, so dot i, page i and keys[i] belong
// together; setCarouselPage counts on that.
QWidget* ProgressPage::buildCarousel(const QJsonObject& categories)
{
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("strengthCarousel"));
    auto* col = new QVBoxLayout(holder);
    col->setContentsMargins(0, 4, 0, 0);
    col->setSpacing(10);
    const QStringList keys = progresschart::orderedKeys(categories, m_strengthOrder);
    // The remembered page comes from an earlier build and may be too high now: page 2 with two
    // keys left becomes 1. With no keys it becomes -1, which is raised to 0 before it reaches the
    // stack.
    if (m_carouselPage >= keys.size())
        m_carouselPage = int(keys.size()) - 1;

    auto* dots = new QHBoxLayout;
    dots->setSpacing(6);
    dots->addStretch(1);
    auto* pages = new QStackedWidget(holder);
    pages->setObjectName(QStringLiteral("strengthPages"));
    pages->setFixedHeight(160);
    QList<CarouselDot*> dotList;
    for (int i = 0; i < keys.size(); ++i) {
        const QString& key = keys[i];
        const QJsonObject cat = categories.value(key).toObject();
        const CategoryLook look = categoryLook(key);
        auto* dot = new CarouselDot(look.color, i == m_carouselPage, holder);
        dot->setObjectName(QStringLiteral("strengthDot_%1").arg(i));
        dotList.append(dot);
        dots->addWidget(dot);
        // i is captured by value; a reference would dangle once the loop is over.
        connect(dot, &QPushButton::clicked, this, [this, i] { setCarouselPage(i); });

        QVBoxLayout* pc = nullptr;
        QWidget* page = progressui::card(pages, &pc, QStringLiteral("strengthPage"));
        auto* head = new QHBoxLayout;
        auto* badge = new IconsaxIcon(look.symbol, 18, look.color, page);
        head->addWidget(badge);
        head->addWidget(progressui::text(look.name, look.color, 14, 700, page, QStringLiteral("strengthPageTitle")));
        head->addStretch(1);
        head->addWidget(progressui::text(progresschart::signedOneDecimal(numberOr(cat.value(QLatin1String("progress")), 0)) +
                                         QLatin1Char('%'),
                                     look.color, 14, 800, page, QStringLiteral("strengthPageProgress")));
        const TrendLook t = trendLook(trendOf(cat));
        head->addWidget(progressui::text(t.symbol, t.color, 14, 800, page));
        pc->addLayout(head);

        QList<qreal> values;
        QStringList captions;
        // An entry without a numeric strength is skipped together with its label, so values and
        // captions keep the same length. Strengths 50, null, 55 leave two values and two captions.
        for (const QJsonValue& item : cat.value(QLatin1String("data")).toArray()) {
            const QJsonValue v = item.toObject().value(QLatin1String("strength"));
            if (!item.isObject() || !v.isDouble())
                continue;
            values.append(v.toDouble());
            captions.append(item.toObject().value(QLatin1String("label")).toString());
        }
        // A line needs two points. The branch below also depends on this test, since first() and
        // last() must not be called on an empty list.
        if (values.size() < 2) {
            QLabel* few = progressui::text(QStringLiteral("Dati insufficienti"), AppColors::grey500, 12, 400, page,
                                       QStringLiteral("strengthInsufficient"));
            few->setStyleSheet(few->styleSheet() + QStringLiteral("QLabel { font-style: italic; }"));
            few->setAlignment(Qt::AlignCenter);
            pc->addWidget(few, 1);
        } else {
            const QColor color = look.color;
            auto* mini = new InteractiveChart(
                80,
                [values, color, captions](std::optional<QPointF> at) {
                    return std::unique_ptr<ProgressChartPainter>(new MiniLineChartPainter(values, color, captions, at));
                },
                m_timers, page);
            mini->setObjectName(QStringLiteral("strengthMiniChart"));
            pc->addWidget(mini, 1);
            auto* caps = new QHBoxLayout;
            caps->addWidget(progressui::text(captions.first(), AppColors::grey500, 10, 400, page));
            caps->addStretch(1);
            caps->addWidget(progressui::text(captions.last(), AppColors::grey500, 10, 400, page));
            pc->addLayout(caps);
        }
        pages->addWidget(page);
    }
    dots->addStretch(1);
    col->addLayout(dots);
    col->addWidget(pages);
    // Set directly instead of through setCarouselPage, because m_carousel does not point to this
    // holder yet and the dots were already created in the right state.
    pages->setCurrentIndex(std::max(0, m_carouselPage));
    const int count = int(keys.size());
    // The step is checked here, so swiping stops at both ends instead of wrapping: on page 0 a
    // step of -1 gives -1 and is dropped. The holder owns the filter object, so the two go
    // together.
    auto* swipe = new CarouselSwipe(holder, [this, count](int step) {
        const int next = m_carouselPage + step;
        if (next >= 0 && next < count)
            setCarouselPage(next);
    });
    swipe->watch(pages);
    // setCarouselPage finds the stack and the dots through this pointer.
    m_carousel = holder;
    return holder;
}

// The page must be in range already: dots pass their own index and the swipe checks its target. It
// is stored before the carousel is looked up, so the next build opens on it even if there is none
// now.
void ProgressPage::setCarouselPage(int page)
{
    m_carouselPage = page;
    QWidget* carousel = m_carousel;
    if (!carousel)
        return;
    if (auto* pages = carousel->findChild<QStackedWidget*>(QStringLiteral("strengthPages")))
        pages->setCurrentIndex(page);
    for (QPushButton* b : carousel->findChildren<QPushButton*>()) {
        if (!b->objectName().startsWith(QLatin1String("strengthDot_")))
            continue;
        // "strengthDot_" is 12 characters long, so strengthDot_2 yields 2.
        const int i = b->objectName().mid(12).toInt();
        // CarouselDot has no Q_OBJECT macro, so it cannot be looked up by type. The cast rests on
        // the name prefix, which must stay reserved for these dots.
        static_cast<CarouselDot*>(b)->setCurrent(i == page, true);
    }
}
