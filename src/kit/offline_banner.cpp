#include "kit/offline_banner.h"

#include "core/net/server_reachability.h"
#include "core/platform/connectivity.h"
#include "core/platform/provider_container.h"
#include "core/state/offline_providers.h"
#include "core/store/sync_queue.h"
#include "core/theme/theme.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

const QColor kBannerBackground = AppColors::warningBackground;
const QColor kIconYellow = AppColors::warning;

// A cloud crossed out, 16 x 16.
class CloudOffIcon : public QWidget {
public:
    explicit CloudOffIcon(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("offlineIcon"));
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kIconYellow, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath cloud;
        cloud.moveTo(4.5, 12.5);
        cloud.arcTo(QRectF(1.0, 6.0, 6.5, 6.5), 270, -180);
        cloud.arcTo(QRectF(4.0, 2.5, 8.0, 8.0), 160, -150);
        cloud.arcTo(QRectF(9.0, 6.5, 6.0, 6.0), 90, -180);
        cloud.closeSubpath();
        p.drawPath(cloud);
        p.drawLine(QPointF(2.0, 2.0), QPointF(14.0, 14.0));
    }
};

class BannerStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), kBannerBackground);
    }
};

// Holds the strip at its full height at the top, so that a shorter area clips it while it
// opens or closes instead of squeezing its text.
class BannerArea : public QWidget {
public:
    using QWidget::QWidget;
    QWidget* strip = nullptr;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // A hidden strip is measured when it shows (animateArea), not on every resize: its
        // text's font would otherwise be loaded for a banner nobody sees.
        if (strip && !strip->isHidden())
            strip->setGeometry(0, 0, width(), strip->sizeHint().height());
    }
};

} // namespace

OfflineBanner::OfflineBanner(ProviderContainer& container, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_connectivity(container.read(serverReachabilityProvider))
    , m_queue(container.read(syncQueueProvider))
    , m_child(child)
    , m_area(new BannerArea(this))
    , m_banner(new BannerStrip(m_area))
    , m_text(new QLabel(m_banner))
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("offlineBanner"));
    m_area->setObjectName(QStringLiteral("offlineBannerArea"));
    m_banner->setObjectName(QStringLiteral("offlineBannerStrip"));
    m_text->setObjectName(QStringLiteral("offlineBannerText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(AppTheme::font(12, 500));
    StyledText::setColour(m_text, AppColors::onPrimary);
    auto* row = new QHBoxLayout(m_banner);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    row->addWidget(new CloudOffIcon(m_banner), 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1);
    static_cast<BannerArea*>(m_area)->strip = m_banner;
    m_area->setFixedHeight(0);
    m_banner->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_area);
    if (child)
        column->addWidget(child, 1);

    m_animation->setDuration(kAnimationMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_area->setFixedHeight(v.toInt()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (!m_offline)
            m_banner->hide();
    });

    // Every change of the connectivity report and a periodic poll each re-check; the poll
    // catches a platform that misses reporting a change.
    connect(m_connectivity.get(), &Connectivity::changed, this, [this] { check(); });
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, [this] { check(); });
    m_poll.start();
    if (m_queue) {
        connect(m_queue.get(), &SyncQueue::syncTickChanged, this, [this] { rebuild(); });
        // Also on enqueue: the count shown never lags behind a newly queued action.
        connect(m_queue.get(), &SyncQueue::pendingChanged, this, [this] { rebuild(); });
        connect(m_queue.get(), &SyncQueue::canStoreChanged, this, [this] { rebuild(); });
    }
    check();
}

bool OfflineBanner::isOfflineReport(const QStringList& kinds)
{
    for (const QString& kind : kinds)
        if (kind.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

QString OfflineBanner::textFor(int pending, bool canStore)
{
    if (pending < 1)
        return canStore ? QStringLiteral("Offline — le modifiche saranno sincronizzate")
                        : QStringLiteral("Offline — le modifiche non possono essere salvate");
    // What is queued already is on disk and still goes; the storage notice tells the rest.
    return QStringLiteral("Offline — %1 %2 in coda")
        .arg(pending)
        .arg(pending == 1 ? QStringLiteral("azione") : QStringLiteral("azioni"));
}

QString OfflineBanner::bannerText() const
{
    return m_offline ? m_text->text() : QString();
}

void OfflineBanner::check()
{
    QStringList kinds;
    try {
        kinds = m_connectivity->kinds();
    } catch (...) {
        // A failing query leaves the banner as it was.
        return;
    }
    const bool offline = isOfflineReport(kinds);
    if (offline == m_offline)
        return;
    m_offline = offline;
    rebuild();
    animateArea(offline);
}

void OfflineBanner::rebuild()
{
    if (!m_offline)
        return;
    // The count first: it opens the queue's store, which tells whether it can store.
    const int pending = m_queue ? m_queue->pendingCount() : 0;
    m_text->setText(textFor(pending, m_queue && m_queue->canStore()));
}

void OfflineBanner::animateArea(bool show)
{
    m_animation->stop();
    if (show) {
        m_banner->show();
        m_banner->setGeometry(0, 0, m_area->width(), m_banner->sizeHint().height());
    }
    const int full = m_banner->sizeHint().height();
    m_animation->setStartValue(m_area->maximumHeight());
    m_animation->setEndValue(show ? full : 0);
    m_animation->setEasingCurve(show ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    m_animation->start();
}
