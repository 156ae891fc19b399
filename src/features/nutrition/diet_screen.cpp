/*
 * Shows the diet page and starts the sheets, wizards and scans reached from it. Client data and
 * the day's progress arrive through callbacks that store them and call render(), which picks
 * between loading, error, set-up and diet views. The sheets and wizards run as coroutines that
 * share m_sheetOpen, so one of them is open at a time, and they check through a QPointer that the
 * screen still lives before touching it again. Saved changes are not copied into the screen: the
 * client data is invalidated and the new profile comes back through the same callbacks.
 */
#include "features/nutrition/diet_screen.h"
#include "core/net/user_error_text.h"
#include "features/nutrition/plan/diet_plan_page.h"
#include "features/nutrition/scan/meal_scan.h"

#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/nutrition/body_wizard.h"
#include "features/nutrition/diet_figures.h"
#include "features/nutrition/diet_sheet.h"
#include "features/nutrition/diet_widgets.h"
#include "features/nutrition/food_search_sheet.h"
#include "features/nutrition/manual_targets_sheet.h"
#include "features/nutrition/preferences_wizard.h"
#include "features/workouts/client_workout_ops.h"
#include "features/workouts/workout_ops_provider.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/primary_button.h"
#include "kit/pull_refresh_area.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"

#include <QDate>
#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Keeps the set-up block at 72% of the window's height.
class DietSetupBlock : public QWidget {
public:
    explicit DietSetupBlock(QWidget* parent)
        : QWidget(parent)
    {
    }
    QSize sizeHint() const override
    {
        const QWidget* w = window();
        // A window 1000 high gives 720; one 400 high would give 288 and is raised to 360.
        return {400, std::max(360, int((w ? w->height() : 600) * 0.72))};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

} // namespace

// The host's clientData and pendingMealScan must be set, as they are dereferenced here without a
// check, while watchDay may be empty. The weekday starts at today in local time and counts from
// zero: Qt numbers Monday 1, so Wednesday is kept as 2.
DietScreen::DietScreen(ProviderContainer& container, DietHost host, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_host(std::move(host))
    , m_weekday(container.read(clockProvider)->nowUtc().toLocalTime().date().dayOfWeek() - 1)
    , m_stack(new QStackedWidget(this))
    , m_scroll(new PullRefreshArea(this))
    , m_content(new QStackedWidget)
    , m_setup(new QWidget)
    , m_diet(new QWidget)
    , m_setupBlock(nullptr)
    , m_hero(nullptr)
    , m_personalized(nullptr)
    , m_plan(nullptr)
{
    setObjectName(QStringLiteral("DietScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppColors::background);
    setPalette(pal);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    // The order in which pages join this stack is fixed: 0 is the shimmer, 1 the error page, 2 the
    // scroll area. render() and shownView() use these numbers, so a page added in between would
    // shift them.
    root->addWidget(m_stack);

    // Loading and failure.
    m_stack->addWidget(new DashboardShimmer);
    auto* error = new QWidget;
    error->setObjectName(QStringLiteral("dietError"));
    auto* errorColumn = new QVBoxLayout(error);
    errorColumn->addStretch(1);
    auto* icon = new QLabel(QStringLiteral("⚠"), error);
    icon->setFont(AppTheme::font(40, 400));
    StyledText::setTextColour(icon, AppColors::error);
    icon->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(icon);
    auto* errorText = new QLabel(QStringLiteral("Errore nel caricamento"), error);
    errorText->setAlignment(Qt::AlignCenter);
    StyledText::setTextColour(errorText, AppColors::text);
    errorColumn->addWidget(errorText);
    // Retrying only invalidates the data; the outcome reaches onClientData() through the watch set
    // up at the end of the constructor.
    auto* retry = new PrimaryButton(QStringLiteral("Riprova"), [this] {
        m_container.invalidate(*m_host.clientData);
    }, error);
    retry->setObjectName(QStringLiteral("dietRetryButton"));
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    m_stack->addWidget(error);

    // The profile's two contents inside the pull-to-refresh list.
    auto* setupColumn = new QVBoxLayout(m_setup);
    setupColumn->setContentsMargins(20, 20, 20, 120);
    m_setupBlock = new DietSetupBlock(m_setup);
    auto* blockColumn = new QVBoxLayout(m_setupBlock);
    blockColumn->addStretch(1);
    auto* cta = new CreateDietCTA([this] { openDietOnboarding(); }, [this] { showManualTargetsSheet(); },
                                  m_setupBlock);
    cta->setMaximumWidth(460);
    blockColumn->addWidget(cta, 0, Qt::AlignHCenter);
    blockColumn->addStretch(1);
    setupColumn->addWidget(m_setupBlock);
    auto* reset = new QPushButton(QStringLiteral("↻  Reset (debug)"), m_setup);
    reset->setObjectName(QStringLiteral("dietResetButton"));
    reset->setFlat(true);
    reset->setCursor(Qt::PointingHandCursor);
    reset->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                        " font-size: 12px; padding: 6px 10px; }")
                             .arg(AppColors::grey500.name()));
    connect(reset, &QPushButton::clicked, this, [this] { debugResetOnboarding(); });
    setupColumn->addWidget(reset, 0, Qt::AlignHCenter);
    setupColumn->addStretch(1);

    auto* dietColumn = new QVBoxLayout(m_diet);
    dietColumn->setContentsMargins(20, 20, 20, 120);
    dietColumn->setSpacing(16);
    m_hero = new DietHeroCard(m_diet);
    connect(m_hero, &QAbstractButton::clicked, this, &DietScreen::dietPlanPageRequested);
    dietColumn->addWidget(m_hero);
    m_personalized = new PersonalizedDietCTA(m_diet);
    connect(m_personalized, &QAbstractButton::clicked, this, &DietScreen::dietPlanPageRequested);
    // Both cards emit the signal rather than open the page themselves, so this one connection
    // serves either click and outside listeners hear the same request.
    connect(this, &DietScreen::dietPlanPageRequested, this, &DietScreen::openDietPlanPage);
    dietColumn->addWidget(m_personalized);
    m_plan = new MealPlanContainer(m_container, m_host, m_diet);
    dietColumn->addWidget(m_plan);
    dietColumn->addStretch(1);

    m_content->addWidget(m_setup);
    m_content->addWidget(m_diet);
    m_scroll->setWidget(m_content);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Always scrollable, so the pull works however short the content is.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(m_scroll, &PullRefreshArea::refreshRequested, this, [this] { refresh(); });
    m_stack->addWidget(m_scroll);

    // The watches come after all widgets are built, because a callback may run at once and
    // render() uses m_content, m_hero and m_plan.
    m_container.watch<ClientProfile>(*m_host.clientData, this,
                                     [this](const AsyncValue<ClientProfile>& v) { onClientData(v); });
    if (m_host.watchDay)
        m_host.watchDay(m_container, this, [this](const AsyncValue<DietProgress>& v) { onDay(v); });
    // The test skips a change to false, such as the one consumePendingScan() makes itself.
    m_container.listen<bool>(*m_host.pendingMealScan, this, [this](const bool& requested) {
        if (requested)
            consumePendingScan();
    });
    // A request made before the screen existed is served after its first frame.
    QTimer::singleShot(0, this, [this] {
        if (m_container.get(*m_host.pendingMealScan))
            consumePendingScan();
    });
}

void DietScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QWidget* w = window();
    // Layouts take an explicit minimum height over minimumSizeHint(), so setting it here makes the
    // block follow the window as the screen is resized.
    m_setupBlock->setMinimumHeight(int((w ? w->height() : height()) * 0.72));
}

QString DietScreen::shownView() const
{
    switch (m_stack->currentIndex()) {
    case 0:
        return QStringLiteral("loading");
    case 1:
        return QStringLiteral("error");
    default:
        // Page 2 holds both profile views, so the inner stack decides the name.
        return m_content->currentWidget() == m_setup ? QStringLiteral("setup") : QStringLiteral("diet");
    }
}

void DietScreen::onClientData(const AsyncValue<ClientProfile>& value)
{
    m_data = value;
    render();
}

void DietScreen::onDay(const AsyncValue<DietProgress>& value)
{
    // Only the value is kept. When the day has none, m_day becomes empty and render() falls back
    // to the progress inside the profile.
    m_day = value.value;
    render();
}

void DietScreen::render()
{
    // A held profile wins over an error: the error page shows only when there is no value to
    // display.
    if (!m_data.value) {
        m_stack->setCurrentIndex(m_data.hasError() ? 1 : 0);
        return;
    }
    m_stack->setCurrentIndex(2);
    const ClientProfile& profile = *m_data.value;
    // Set-up is only for clients without a nutritionist who have not finished onboarding; a client
    // with a nutritionist goes straight to the diet view, finished or not.
    const bool selfManaged = !profile.nutritionistId.has_value();
    if (selfManaged && !profile.onboardingCompletedAt) {
        m_content->setCurrentWidget(m_setup);
        return;
    }
    m_content->setCurrentWidget(m_diet);
    const DietProgress progress = m_day.value_or(profile.progress);
    m_hero->setFigures(dietfig::truncated(progress.calories.current),
                       dietfig::truncated(progress.calories.target), progress);
    MealPlanContainer::Inputs inputs;
    inputs.weekday = m_weekday;
    inputs.planMode = progress.planMode.isEmpty() ? QStringLiteral("fixed") : progress.planMode;
    inputs.selfManaged = selfManaged;
    // The plan keeps these callbacks beyond this call, so they hold a QPointer and do nothing once
    // the screen is gone.
    QPointer<DietScreen> self = this;
    // Choosing a day renders again, so m_plan receives new inputs before this callback returns.
    inputs.onDayChanged = [self](int day) {
        if (self) {
            self->m_weekday = day;
            self->render();
        }
    };
    inputs.onScan = [self](const QString& mealType) {
        if (self)
            self->scanMeal(mealType);
    };
    inputs.onFoodSearch = [self](const QString& mealType) {
        if (!self)
            return;
        Q_EMIT self->foodSearchRequested();
        self->showFoodSearchSheet(mealType);
    };
    m_plan->setInputs(std::move(inputs));
}

void DietScreen::consumePendingScan()
{
    // The flag goes back first, so a request is served once.
    m_container.set(*m_host.pendingMealScan, false);
    scanMeal();
}

void DietScreen::scanMeal(const QString& mealType)
{
    // Requests from the pending flag and from the meal plan both pass through here, and the signal
    // goes out before the scan starts.
    ++m_scans;
    qDebug().noquote() << "[Diet] meal scan requested";
    Q_EMIT scanRequested();
    runMealScan(this, m_container, m_host, mealType);
}

QCoro::Task<> DietScreen::refresh()
{
    // The container reference and the host copy live in the coroutine's frame, so the later waits
    // do not read members of a screen that may have been destroyed during an earlier one. The
    // container itself must outlive the refresh.
    QPointer<DietScreen> self = this;
    ProviderContainer& c = m_container;
    const DietHost host = m_host;
    m_scroll->setRefreshing(true);
    c.invalidate(*host.clientData);
    c.invalidate(*host.unreadMessages);
    c.invalidate(*host.unreadNotifications);
    // All three load at once; waiting for each in turn ends with the slowest.
    try {
        // Each wait has its own try, so one failed load neither skips the others nor leaves the
        // refresh indicator on. The error is dropped here because the page learns of a client data
        // failure through its watch.
        co_await c.future(*host.clientData);
    } catch (...) {
    }
    try {
        co_await c.future(*host.unreadMessages);
    } catch (...) {
    }
    try {
        co_await c.future(*host.unreadNotifications);
    } catch (...) {
    }
    if (!self)
        co_return;
    m_scroll->setRefreshing(false);
    Q_EMIT refreshFinished();
}

QCoro::Task<> DietScreen::showFoodSearchSheet(QString mealType)
{
    // The flag is shared with the targets sheet and both wizards, so a second tap while one is
    // open is ignored. The meal type is taken by value because the caller's string may be gone
    // before the sheet closes.
    if (m_sheetOpen)
        co_return;
    m_sheetOpen = true;
    QPointer<DietScreen> self = this;
    // The leading colons pick the free function; without them the name would find this method.
    co_await ::showFoodSearchSheet(this, m_container, m_host, mealType);
    if (self)
        m_sheetOpen = false;
}

QCoro::Task<> DietScreen::showManualTargetsSheet()
{
    if (m_sheetOpen)
        co_return;
    m_sheetOpen = true;
    QPointer<DietScreen> self = this;
    auto* sheet = new ManualTargetsSheet(m_container);
    const QVariant result = co_await showDietSheet(this, sheet, 0.6, 0.45, 0.95);
    if (!self)
        co_return;
    m_sheetOpen = false;
    // A result that holds nothing reads as false, so the data is reloaded only after the sheet
    // reports true.
    if (result.toBool())
        m_container.invalidate(*m_host.clientData);
}

QCoro::Task<> DietScreen::openDietOnboarding()
{
    if (m_sheetOpen)
        co_return;
    m_sheetOpen = true;
    QPointer<DietScreen> self = this;
    ProviderContainer& c = m_container;
    const DietHost host = m_host;
    const std::optional<bool> saved = co_await showDietBodyWizard(this, c, host);
    if (!self)
        co_return;
    // The flag must be cleared before openDietPreferences() below, which tests it and would
    // otherwise return without opening the second wizard.
    m_sheetOpen = false;
    if (!saved.value_or(false))
        co_return;
    // The body data is reloaded before the second wizard opens, so what was saved shows up even if
    // the preferences are then abandoned.
    c.invalidate(*host.clientData);
    co_await openDietPreferences();
}

QCoro::Task<> DietScreen::openDietPreferences()
{
    if (m_sheetOpen)
        co_return;
    m_sheetOpen = true;
    QPointer<DietScreen> self = this;
    ProviderContainer& c = m_container;
    const DietHost host = m_host;
    // Opened without a profile: the wizard starts empty whatever was saved before.
    const std::optional<bool> saved = co_await showDietPreferencesWizard(this, c, host);
    if (!self)
        co_return;
    m_sheetOpen = false;
    if (saved.value_or(false))
        c.invalidate(*host.clientData);
}

void DietScreen::openDietPlanPage()
{
    ProviderContainer* c = &m_container;
    const DietHost host = m_host;
    // The callback holds the container's address and its own host copy instead of this, so it does
    // not depend on the screen still existing when it runs.
    DietPlanPage::open(this, m_container, m_host, [c, host] {
        if (host.clientData)
            c->invalidate(*host.clientData);
    });
}

QCoro::Task<> DietScreen::debugResetOnboarding()
{
    QPointer<DietScreen> self = this;
    ConfirmRequest ask;
    ask.title = QStringLiteral("Reset dieta");
    ask.message = QStringLiteral("Obiettivi e risposte della dieta verranno cancellati.");
    ask.confirmText = QStringLiteral("Reset");
    ask.cancelText = QStringLiteral("Annulla");
    ask.destructive = true;
    const bool sure = co_await confirm(this, ask);
    if (!self || !sure)
        co_return;
    // The shared pointer keeps the service alive across the wait.
    std::shared_ptr<ClientWorkoutOps> service = m_container.read(clientWorkoutOpsProvider);
    std::exception_ptr failure;
    try {
        co_await service->debugResetDietAndOnboarding();
    } catch (...) {
        // The error is stored so that success and failure both pass the check for a living screen
        // before any message is shown.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // There may be no overlay, in which case the message is left out but a successful reset still
    // reloads the client data. A failed one leaves the data as it was.
    OverlayHost* overlay = OverlayHost::of(this);
    if (failure) {
        if (overlay)
            overlay->showSnack(QStringLiteral("Errore reset: ") + kindMessage(failure, "[Diet]"), false,
                               4000);
        co_return;
    }
    m_container.invalidate(*m_host.clientData);
    if (overlay)
        overlay->showSnack(QStringLiteral("Reset completato"), false, 2000);
}
