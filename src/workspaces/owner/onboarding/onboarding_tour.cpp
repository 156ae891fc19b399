#include "workspaces/owner/onboarding/onboarding_tour.h"

#include "core/config/app_settings.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "workspaces/owner/onboarding/owner_coach_overlay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {
constexpr const char* kTourWelcomedKey = "onboarding_tour/welcomed";
constexpr const char* kTourDismissedKey = "onboarding_tour/dismissed";
} // namespace

std::optional<QString> TourState::firstIncompleteId() const
{
    for (const QString& id : allIds)
        if (!doneIds.contains(id))
            return id;
    return std::nullopt;
}

bool TourState::shouldAutoStart() const { return !dismissed && !welcomed && firstIncompleteId().has_value(); }

OnboardingTourController::OnboardingTourController(std::shared_ptr<AppSettings> settings)
    : m_settings(std::move(settings))
{
    if (m_settings)
        restoreFlags(m_settings->prefs().value(QLatin1String(kTourWelcomedKey), false).toBool(),
                     m_settings->prefs().value(QLatin1String(kTourDismissedKey), false).toBool());
}

OnboardingTourController* OnboardingTourController::of(ProviderContainer& container)
{
    return dynamic_cast<OnboardingTourController*>(container.read(ownerDashboardTourProvider).get());
}

TourState OnboardingTourController::state() const
{
    TourState s;
    s.welcomed = welcomed();
    s.dismissed = dismissed();
    s.allIds = allIds();
    s.doneIds = doneIds();
    s.currentStepId = currentStep();
    s.justCompletedId = justCompleted();
    return s;
}

void OnboardingTourController::store()
{
    if (!m_settings)
        return;
    m_settings->prefs().setValue(QLatin1String(kTourWelcomedKey), welcomed());
    m_settings->prefs().setValue(QLatin1String(kTourDismissedKey), dismissed());
    m_settings->prefs().sync();
}

void OnboardingTourController::start()
{
    OwnerMinimalTour::start();
    store();
    Q_EMIT changed();
}

void OnboardingTourController::dismiss()
{
    OwnerMinimalTour::dismiss();
    store();
    Q_EMIT changed();
}

void OnboardingTourController::syncSteps(const QStringList& allIds, const QStringList& doneIds)
{
    OwnerMinimalTour::syncSteps(allIds, doneIds);
    Q_EMIT changed();
}

void paintSpotlightScrim(QPainter& painter, const QRectF& area, const std::optional<QRectF>& rect)
{
    QPainterPath dim;
    dim.addRect(area);
    if (rect) {
        QPainterPath hole;
        hole.addRoundedRect(rect->adjusted(-6, -6, 6, 6), 14, 14);
        dim = dim.subtracted(hole);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(dim, AppColors::black(0.72));
    painter.restore();
}

OnboardingSpotlight::OnboardingSpotlight(OnboardingTourController* tour, std::function<QWidget*()> target,
                                         std::function<void(QString)> onMain,
                                         std::function<void(QString)> onSecondary, QWidget* page)
    : QWidget(page)
    , m_tour(tour)
    , m_target(std::move(target))
    , m_onMain(std::move(onMain))
    , m_onSecondary(std::move(onSecondary))
{
    setObjectName(QStringLiteral("onboardingSpotlight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    page->installEventFilter(this);
    m_card = new QWidget(page);
    m_card->setObjectName(QStringLiteral("onboardingSpotlightCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setStyleSheet(QStringLiteral("QWidget#onboardingSpotlightCard { background: %1; border: 1px solid %2;"
                                         " border-radius: 14px; }")
                              .arg(AppColors::surface.name(), AppColors::withOpacity(AppColors::primary, 0.4).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(m_card);
    col->setContentsMargins(16, 14, 16, 12);
    m_text = new QLabel(m_card);
    m_text->setWordWrap(true);
    m_text->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 700; border: none;").arg(AppColors::text.name()));
    col->addWidget(m_text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_secondary = new QPushButton(QStringLiteral("Salta"), m_card);
    m_secondary->setObjectName(QStringLiteral("onboardingSpotlightSecondary"));
    m_main = new QPushButton(QStringLiteral("Configura"), m_card);
    m_main->setObjectName(QStringLiteral("onboardingSpotlightMain"));
    m_main->setCursor(Qt::PointingHandCursor);
    m_main->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 10px;"
                                         " padding: 6px 14px; font-weight: 700; }")
                              .arg(AppColors::primary.name()));
    m_secondary->setCursor(Qt::PointingHandCursor);
    m_secondary->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; font-weight: 600; }")
                                   .arg(AppColors::textSecondary.name(QColor::HexArgb)));
    row->addWidget(m_secondary);
    row->addWidget(m_main);
    col->addLayout(row);
    connect(m_main, &QPushButton::clicked, this, [this] {
        if (m_tour && m_tour->state().currentStepId && m_onMain)
            m_onMain(*m_tour->state().currentStepId);
    });
    connect(m_secondary, &QPushButton::clicked, this, [this] {
        if (m_tour && m_tour->state().currentStepId && m_onSecondary)
            m_onSecondary(*m_tour->state().currentStepId);
    });
    if (tour)
        connect(tour, &OnboardingTourController::changed, this, &OnboardingSpotlight::render);
    render();
}

void OnboardingSpotlight::setSuppressed(bool suppressed)
{
    m_suppressed = suppressed;
    render();
}

QString OnboardingSpotlight::stepText() const { return m_text->text(); }

void OnboardingSpotlight::setStepLabels(QHash<QString, QString> labels)
{
    m_labels = std::move(labels);
    render();
}

std::optional<QRectF> OnboardingSpotlight::targetRect() const
{
    QWidget* t = m_target ? m_target() : nullptr;
    if (!t || !t->isVisible() || t->size().isEmpty())
        return std::nullopt;
    return QRectF(QRectF(t->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0)), t->size()));
}

void OnboardingSpotlight::render()
{
    const bool show = !m_suppressed && m_tour && m_tour->state().isShowing();
    setVisible(show);
    m_card->setVisible(show);
    if (!show)
        return;
    const QString step = *m_tour->state().currentStepId;
    m_text->setText(QStringLiteral("Prossimo passo: %1").arg(m_labels.value(step, step)));
    m_secondary->setVisible(step == QLatin1String("import_clients"));
    setGeometry(parentWidget()->rect());
    const CoachCardPlacement at = coachCardPlacement(width(), height(), targetRect());
    m_card->setFixedWidth(int(std::max<qreal>(0, at.width)));
    m_card->adjustSize();
    m_card->move(int(at.left), int(at.top));
    raise();
    m_card->raise();
    update();
}

bool OnboardingSpotlight::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        render();
    return false;
}

void OnboardingSpotlight::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintSpotlightScrim(p, QRectF(rect()), targetRect());
}
