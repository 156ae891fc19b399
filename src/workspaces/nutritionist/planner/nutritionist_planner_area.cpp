/*
 * Builds the weekly food plan page and ties its parts to one shared planner. The catalogue and the
 * day view also share one drag controller, so a food can be dragged from one to the other. The
 * custom food form sits below them and works on the same planner. After construction, setClient()
 * switches the page to another client and refreshes both views.
 */
#include "workspaces/nutritionist/planner/nutritionist_planner_area.h"

#include "core/config/app_settings.h"
#include "core/net/storage_service.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/nutritionist_palette.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/drag_controller.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"
#include "workspaces/nutritionist/planner/nutritionist_day_view.h"
#include "workspaces/nutritionist/planner/nutritionist_food_panel.h"
#include "workspaces/nutritionist/planner/nutritionist_planner_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Creates a planner owned by context through Qt's parent link, and returns it already loaded. The
// caller must not delete it separately while context still owns it.
NutritionistPlanner* NutritionistPlannerArea::openPlanner(ProviderContainer& container, QWidget* context)
{
    std::shared_ptr<AppSettings> settings = container.read(appSettingsProvider);
    // The settings object lives as long as the planner holds it.
    auto* planner = new NutritionistPlanner(std::shared_ptr<QSettings>(settings, &settings->prefs()), context);
    // Connected before open(), which can already emit the message about unreadable data. Using
    // context as receiver ends the connection when that widget goes; without an overlay host the
    // text is dropped.
    QObject::connect(planner, &NutritionistPlanner::message, context, [context](const QString& text) {
        if (OverlayHost* host = OverlayHost::of(context))
            host->showSnack(text, false, 4000);
    });
    // Every key is read before anything shows.
    const std::optional<QString> owner = container.read(storageServiceProvider)->cacheOwnerId();
    planner->open(owner.value_or(QString()));
    return planner;
}

NutritionistPlannerArea::NutritionistPlannerArea(ProviderContainer& container, NutritionistPlanner* planner, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("plannerArea"));
    // A planner passed in is used as it is: it is neither opened nor given a new parent here, and
    // it saves nothing until open() has run on it.
    m_planner = planner ? planner : openPlanner(container, this);
    // Has to exist before the catalogue and the day view, which both receive this pointer.
    m_drag = new DragController(this);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new IconsaxIcon(QStringLiteral("meal"), 20, NutritionistColors::role, this));
    header->addWidget(StyledText::label(QStringLiteral("Piano Alimenti Settimanale"), 16, 700,
                                        AppColors::text, this, StyledText::Option::paletteColour),
                      1);
    m_clear = new QPushButton(QStringLiteral("\u2327  Svuota tutto"), this);
    m_clear->setObjectName(QStringLiteral("plannerClearAll"));
    m_clear->setFlat(true);
    m_clear->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 4px 8px;"
                                          " font-size: 13px; font-weight: 600; }")
                               .arg(AppColors::textSecondary.name(QColor::HexArgb)));
    header->addWidget(m_clear);
    col->addLayout(header);
    auto* hint = StyledText::label(QStringLiteral("Trascina un alimento sul giorno desiderato. "
                                                  "Puoi aggiungere lo stesso alimento più volte."),
                                   12, 400, AppColors::textSecondary, this,
                                   StyledText::Option::paletteColour);
    hint->setWordWrap(true);
    col->addWidget(hint);

    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    m_catalogue = new NutritionistFoodCatalogue(m_planner, m_drag, this);
    m_day = new NutritionistDayView(m_planner, m_drag, this);
    // Without stretch the catalogue keeps its own width at the top of the row, and the day view
    // takes the remaining space.
    row->addWidget(m_catalogue, 0, Qt::AlignTop);
    row->addWidget(m_day, 1);
    col->addLayout(row);
    col->addWidget(StyledText::label(QStringLiteral("Tocca un alimento nel giorno per rimuoverlo."),
                                     12, 400, AppColors::textHint, this,
                                     StyledText::Option::paletteColour));
    m_form = new NutritionistCustomFoodForm(m_planner, container.read(clockProvider), this);
    col->addWidget(m_form);
    // The day view handles the clear button, so this connection has to come after m_day is
    // created.
    connect(m_clear, &QPushButton::clicked, m_day, &NutritionistDayView::confirmClearAllPlan);
}

void NutritionistPlannerArea::setClient(const std::optional<QString>& clientId)
{
    // Choosing the same client again, or none twice, skips both rebuilds.
    if (m_planner->selectedClientId == clientId)
        return;
    // Setting the field emits no changed(), so both views are rebuilt by hand. The client decides
    // the draft and meal counts and also the pin scope, unless a standard is open, which takes
    // precedence in the planner.
    m_planner->selectedClientId = clientId;
    m_day->rebuild();
    m_catalogue->rebuild();
}
