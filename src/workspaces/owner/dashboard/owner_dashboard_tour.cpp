#include "workspaces/owner/dashboard/owner_dashboard_tour.h"

#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/owner_palette.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "workspaces/owner/onboarding/onboarding_tour.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QCoro::Task<> ownerTourWelcomeOpen(QWidget* context, QWidget* content)
{
    co_await showAppBottomSheet(context, content, OwnerPalette::dialog);
}

} // namespace

const Provider<OwnerDashboardTour> ownerDashboardTourProvider{
    QStringLiteral("onboardingTourProvider"), [](ProviderContainer& c) -> std::shared_ptr<OwnerDashboardTour> {
        return std::make_shared<OnboardingTourController>(c.read(appSettingsProvider));
    }};

std::optional<QString> OwnerMinimalTour::firstIncompleteId() const
{
    for (const QString& id : m_all)
        if (!m_done.contains(id))
            return id;
    return std::nullopt;
}

void OwnerMinimalTour::syncSteps(const QStringList& allIds, const QStringList& doneIds)
{
    m_all = allIds;
    m_done = doneIds;
    if (!m_welcomed)
        return; // never welcomed: no current step
    if (m_dismissed)
        return;
    if (m_current && m_done.contains(*m_current)) {
        m_justCompleted = m_current;
        m_current = firstIncompleteId();
    } else if (!m_current) {
        m_current = firstIncompleteId();
    }
}

QCoro::Task<> OwnerMinimalTour::hydration()
{
    co_return;
}

bool OwnerMinimalTour::shouldAutoStart() const
{
    return !m_dismissed && !m_welcomed && firstIncompleteId().has_value();
}

void OwnerMinimalTour::start()
{
    m_welcomed = true;
    m_dismissed = false;
    m_current = firstIncompleteId();
}

void OwnerMinimalTour::dismiss()
{
    m_dismissed = true;
    m_current.reset();
}

void OwnerMinimalTour::showWelcomeSheet(QWidget* context)
{
    if (!context || !OverlayHost::of(context))
        return;
    ++m_sheets;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ownerTourWelcome"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 16, 24, 24);
    col->setSpacing(12);
    col->addWidget(new SheetDragHandle(content), 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Benvenuto nella tua dashboard"), content);
    title->setFont(AppTheme::font(20, 800));
    col->addWidget(title);
    auto* text = new QLabel(QStringLiteral("Ti guidiamo nei primi passi per configurare la palestra."), content);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textSecondary.name(QColor::HexArgb)));
    col->addWidget(text);
    auto* start = new QPushButton(QStringLiteral("Inizia il tour"), content);
    start->setObjectName(QStringLiteral("ownerTourStart"));
    start->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                        " border-radius: 12px; padding: 12px; font-weight: 700; }")
                             .arg(AppColors::primary.name()));
    auto* skip = new QPushButton(QStringLiteral("Salta"), content);
    skip->setObjectName(QStringLiteral("ownerTourSkip"));
    skip->setFlat(true);
    col->addWidget(start);
    col->addWidget(skip);
    fireAndForget(ownerTourWelcomeOpen(context, content), "[OwnerTour]");
    QPointer<QWidget> guard(content);
    QObject::connect(start, &QPushButton::clicked, content, [this, guard] {
        this->start();
        if (guard)
            if (AppSheet* sheet = AppSheet::of(guard))
                sheet->close();
    });
    QObject::connect(skip, &QPushButton::clicked, content, [this, guard] {
        this->dismiss();
        if (guard)
            if (AppSheet* sheet = AppSheet::of(guard))
                sheet->close();
    });
}
