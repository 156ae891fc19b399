#include "workspaces/nutritionist/planner/nutritionist_planner_area.h"

#include "core/config/app_settings.h"
#include "core/net/storage_service.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/drag_controller.h"
#include "workspaces/nutritionist/planner/nutritionist_day_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

PlannerFoodItem plannerBuiltIn(const char* id, const QString& name, const QString& emoji, double kcal, double p,
                               double c, double f, int gramsPerUnit, const QString& category)
{
    PlannerFoodItem food;
    food.id = QLatin1String(id);
    food.name = name;
    food.emoji = emoji;
    food.kcal = kcal;
    food.protein = p;
    food.carbs = c;
    food.fat = f;
    food.gramsPerUnit = gramsPerUnit;
    food.category = category;
    return food;
}

} // namespace

QList<PlannerFoodItem> NutritionistPlannerArea::stripFoods()
{
    const QString cereals = QStringLiteral("Cereali e carboidrati"), animal = QStringLiteral("Proteine animali");
    return {
        plannerBuiltIn("libero", QStringLiteral("Pasto Libero"), QStringLiteral("\U0001F389"), 0, 0, 0, 0, 100,
                       QStringLiteral("Speciale")),
        plannerBuiltIn("pasta", QStringLiteral("Pasta (secca)"), QStringLiteral("\U0001F35D"), 350, 12, 70, 2, 100, cereals),
        plannerBuiltIn("avena", QStringLiteral("Avena / Fiocchi"), QStringLiteral("\U0001F33E"), 389, 17, 66, 7, 100, cereals),
        plannerBuiltIn("pollo", QStringLiteral("Pollo (petto)"), QStringLiteral("\U0001F357"), 165, 31, 0, 4, 100, animal),
        plannerBuiltIn("salmone", QStringLiteral("Salmone"), QStringLiteral("\U0001F41F"), 208, 20, 0, 13, 100, animal),
        plannerBuiltIn("uova", QStringLiteral("Uova intere"), QStringLiteral("\U0001F95A"), 155, 13, 1, 11, 60, animal),
        plannerBuiltIn("yogurt", QStringLiteral("Yogurt greco (0%)"), QStringLiteral("\U0001F95B"), 59, 10, 4, 0, 150,
                       QStringLiteral("Latticini e uova")),
        plannerBuiltIn("mela", QStringLiteral("Mela"), QStringLiteral("\U0001F34E"), 52, 0, 14, 0, 150, QStringLiteral("Frutta")),
        plannerBuiltIn("banana", QStringLiteral("Banana"), QStringLiteral("\U0001F34C"), 89, 1, 23, 0, 120, QStringLiteral("Frutta")),
    };
}

NutritionistPlannerArea::NutritionistPlannerArea(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("plannerArea"));
    std::shared_ptr<AppSettings> settings = container.read(appSettingsProvider);
    // The settings object lives as long as the planner holds it.
    m_planner = new NutritionistPlanner(std::shared_ptr<QSettings>(settings, &settings->prefs()), this);
    m_drag = new DragController(this);
    connect(m_planner, &NutritionistPlanner::message, this, [this](const QString& text) {
        if (OverlayHost* host = OverlayHost::of(this))
            host->showSnack(text, false, 4000);
    });

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* hint = new QLabel(QStringLiteral("Trascina un alimento su un pasto"), this);
    hint->setFont(AppTheme::font(12));
    col->addWidget(hint);
    auto* strip = new QGridLayout;
    strip->setSpacing(6);
    for (const PlannerFoodItem& food : stripFoods()) {
        auto* chip = new QLabel(food.emoji + QLatin1Char(' ') + food.name, this);
        chip->setObjectName(QStringLiteral("food_") + food.id);
        chip->setFont(AppTheme::font(12, 500));
        chip->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; padding: 4px 8px;")
                                .arg(AppColors::withOpacity(AppColors::text, 0.08).name(QColor::HexArgb)));
        chip->setCursor(Qt::OpenHandCursor);
        m_drag->addSource(chip, kPlannerFoodDragKind, [food] { return QVariant::fromValue(food); });
        // Three to a row: the panel is narrow beside the list.
        strip->addWidget(chip, int(m_chips.size()) / 3, int(m_chips.size()) % 3);
        m_chips << chip;
    }
    col->addLayout(strip);

    // Every key is read before the day view shows anything.
    const std::optional<QString> owner = container.read(storageServiceProvider)->cacheOwnerId();
    m_planner->open(owner.value_or(QString()));
    m_day = new NutritionistDayView(m_planner, m_drag, this);
    col->addWidget(m_day);
    m_clear = new QPushButton(QStringLiteral("Svuota tutto"), this);
    connect(m_clear, &QPushButton::clicked, m_day, &NutritionistDayView::confirmClearAllPlan);
    auto* foot = new QHBoxLayout;
    foot->addStretch(1);
    foot->addWidget(m_clear);
    col->addLayout(foot);
}

void NutritionistPlannerArea::setClient(const std::optional<QString>& clientId)
{
    if (m_planner->selectedClientId == clientId)
        return;
    m_planner->selectedClientId = clientId;
    m_day->rebuild();
}
