/*
 * Guides a gym owner through the first setup: a card lists the setup steps, and a tap on one
 * starts a coach on a dashboard zone or opens the page where the step is done. Each bundle enters
 * through setData, which rebuilds the rows and syncs the tour controller; taps come back as
 * signals that start coroutines, which usually end by asking for a reload so that the next bundle
 * shows the result. The coaches' state is one optional step per zone, and renderCoaches makes the
 * overlays match it, so a change of step must be followed by that call. The spotlight is
 * suppressed while loading or while a coach is active. Zones, page and onboarding can go away
 * during an await or before a queued call, hence the QPointers and the checks after each wait.
 */
#include "workspaces/owner/onboarding/owner_onboarding.h"

#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/owner_colors.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/community/community_provider.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "workspaces/owner/automation/owner_automation_zone.h"
#include "workspaces/owner/dashboard/owner_dashboard_data.h"
#include "workspaces/owner/onboarding/onboarding_spotlight.h"
#include "workspaces/owner/onboarding/onboarding_tour.h"
#include "workspaces/owner/crm/owner_crm_screen.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/products/owner_plans.h"
#include "workspaces/owner/settings/owner_settings_screen.h"
#include "workspaces/owner/products/owner_products_frame.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <functional>

namespace {

// Gives #AARRGGBB, the form with alpha first that Qt style sheets read, so translucent colours
// keep their opacity.
QString onboardingCss(const QColor& c) { return c.name(QColor::HexArgb); }

// The reference stays valid for the whole run because the table is static.
const CoachTexts& onboardingCoachTexts(OwnerCoach coach)
{
    // Indexed by the coach's integer value, so the rows must stay in the enum's order: Prodotti,
    // Team, Automazione. In each row the first title and text go with step 0, opening the section,
    // and the second pair with step 1, tapping the button inside it.
    static const CoachTexts texts[3] = {
        {QStringLiteral("card-membership"), QStringLiteral("Apri la sezione Prodotti"),
         QStringLiteral("Tocca qui per espandere la sezione Prodotti — dentro troverai dove creare i tuoi abbonamenti."),
         QStringLiteral("Crea il primo abbonamento"),
         QStringLiteral("Tocca \"+ Nuovo\" per aprire il form di creazione del piano. Scegli nome, prezzo e durata.")},
        {QStringLiteral("people"), QStringLiteral("Apri la sezione Team"),
         QStringLiteral("Tocca qui per espandere la sezione Team — dentro troverai dove invitare staff o trainer."),
         QStringLiteral("Invita staff o trainer"),
         QStringLiteral("Tocca \"+ Nuovo\" per generare un codice di invito monouso. I trainer si registrano da soli con quel codice.")},
        {QStringLiteral("bolt"), QStringLiteral("Apri la sezione Automazione"),
         QStringLiteral("Tocca qui per espandere la sezione Automazione — dentro troverai dove creare i modelli di messaggio automatici."),
         QStringLiteral("Crea il primo modello"),
         QStringLiteral("Tocca \"+ Crea\" per aprire il costruttore di automazioni. Scegli il trigger (rinnovo, inattività…) e il messaggio.")},
    };
    return texts[int(coach)];
}

QPushButton* onboardingChip(const QString& text, const QColor& fg, const QColor& bg, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 8px;"
                                    " padding: 4px 10px; font-size: 11px; font-weight: 600; }")
                         .arg(onboardingCss(fg), onboardingCss(bg)));
    return b;
}

// The checklist's progress bar: 6 high, its track and the primary colour.
class OnboardingProgressBar : public QWidget {
public:
    explicit OnboardingProgressBar(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(6);
    }
    // Takes the completed fraction, not a percentage; values outside 0 to 1 are clamped when
    // painting.
    void setValue(qreal v)
    {
        m_value = v;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(OwnerColors::track);
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        // At zero only the track is painted. Otherwise the fill is a share of the width: 0.375 on
        // a bar 200 wide fills 75.
        if (m_value > 0) {
            p.setBrush(AppColors::primary);
            p.drawRoundedRect(QRectF(0, 0, width() * std::clamp<qreal>(m_value, 0, 1), height()), 4, 4);
        }
    }

private:
    qreal m_value = 0;
};

} // namespace

// A step whose icon name has no match in tourStepIcon still gets an icon, the outlined check.
QString onboardingStepIcon(const QString& icon)
{
    const QString name = tourStepIcon(icon);
    return name.isEmpty() ? QStringLiteral("check-circle-outline") : name;
}

// --- checklist ----------------------------------------------------------------------------------

namespace {

// The checklist's arrow: a chevron pointing down, turned by the card's current turn.
class OnboardingChecklistArrow : public QWidget {
public:
    // The turn is asked for at every paint instead of being stored here, so the card only has to
    // change its own value and call update().
    OnboardingChecklistArrow(std::function<qreal()> turn, QWidget* parent)
        : QWidget(parent)
        , m_turn(std::move(turn))
    {
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The origin moves to the centre first, so that the rotation turns the chevron in place; 0
        // degrees points down and 180 points up.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(m_turn());
        QPen pen(AppColors::white(0.55), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.drawPolyline(QPolygonF{QPointF(-5, -2.5), QPointF(0, 2.5), QPointF(5, -2.5)});
    }

private:
    std::function<qreal()> m_turn;
};

} // namespace

// Builds the fixed parts once. The step rows are not made here but in setData, which replaces them
// with each bundle.
OwnerOnboardingChecklist::OwnerOnboardingChecklist(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ownerOnboardingChecklist"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(0);
    m_header = new QWidget(this);
    m_header->setCursor(Qt::PointingHandCursor);
    // The header is a plain QWidget with no clicked signal, so its taps are caught in eventFilter.
    m_header->installEventFilter(this);
    auto* head = new QHBoxLayout(m_header);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(8);
    head->addWidget(new IconsaxIcon(QStringLiteral("rocket"), 22, AppColors::primary, m_header));
    auto* title = new QLabel(QStringLiteral("Configura la tua palestra"), m_header);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 800;").arg(onboardingCss(AppColors::text)));
    title->setWordWrap(true); // a narrow window wraps it rather than widening the page
    head->addWidget(title, 1);
    m_continue = new QPushButton(QStringLiteral("Continua tour"), m_header);
    m_continue->setObjectName(QStringLiteral("ownerContinueTour"));
    m_continue->setIcon(IconsaxIcon::buttonIcon(QStringLiteral("play"), 14, AppColors::primary, 4,
                                                devicePixelRatioF()));
    // Wider than the 14 glyph by the 4 given to buttonIcon: 14 + 4 = 18. The plans button below
    // does the same with 16 + 8 = 24. Change both numbers together.
    m_continue->setIconSize(QSize(18, 14));
    m_continue->setCursor(Qt::PointingHandCursor);
    m_continue->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                                             " padding: 4px 10px; font-size: 11px; font-weight: 700; }")
                                  .arg(onboardingCss(AppColors::primary),
                                       onboardingCss(AppColors::withOpacity(AppColors::primary, 0.15)),
                                       onboardingCss(AppColors::withOpacity(AppColors::primary, 0.35))));
    // Stays hidden until setTourStepPending reports a tour step still to do.
    m_continue->hide();
    connect(m_continue, &QPushButton::clicked, this, &OwnerOnboardingChecklist::continueTourRequested);
    head->addWidget(m_continue);
    m_arrow = new OnboardingChecklistArrow([this] { return m_arrowTurn; }, m_header);
    head->addWidget(m_arrow);
    col->addWidget(m_header);
    col->addSpacing(4);
    m_progressLine = new QLabel(this);
    m_progressLine->setObjectName(QStringLiteral("ownerChecklistProgress"));
    m_progressLine->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(onboardingCss(AppColors::textSecondary)));
    col->addWidget(m_progressLine);
    col->addSpacing(12);
    m_bar = new OnboardingProgressBar(this);
    col->addWidget(m_bar);
    m_rows = new QWidget(this);
    m_rowsCol = new QVBoxLayout(m_rows);
    m_rowsCol->setContentsMargins(0, 14, 0, 0);
    m_rowsCol->setSpacing(0);
    col->addWidget(m_rows);
    m_createPlans = new QPushButton(QStringLiteral("Crea piani predefiniti"), this);
    m_createPlans->setObjectName(QStringLiteral("ownerCreatePlanTemplates"));
    m_createPlans->setIcon(IconsaxIcon::buttonIcon(QStringLiteral("magic-wand"), 16,
                                                   AppColors::primary, 8, devicePixelRatioF()));
    m_createPlans->setIconSize(QSize(24, 16));
    m_createPlans->setCursor(Qt::PointingHandCursor);
    m_createPlans->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                                " border-radius: 10px; padding: 10px; font-weight: 600; }"
                                                " QPushButton:disabled { color: %3; }")
                                     .arg(onboardingCss(AppColors::primary),
                                          onboardingCss(AppColors::withOpacity(AppColors::primary, 0.30)),
                                          onboardingCss(AppColors::textHint)));
    connect(m_createPlans, &QPushButton::clicked, this, &OwnerOnboardingChecklist::createPlansRequested);
    col->addWidget(m_createPlans);
    m_openAnim = new QVariantAnimation(this);
    m_openAnim->setDuration(220);
    m_openAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_openAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { applyOpen(v.toReal()); });
    // These two calls need the widgets and the animation made above. The card is not visible yet,
    // so the rows open at once without animating, and the empty data then hides the card until a
    // real bundle comes.
    setCollapsed(false);
    setData({}, 0, 0, false);
}

// Rebuilds the card from a bundle. The collapsed state is left as the user set it, so a reload
// does not open a closed card.
void OwnerOnboardingChecklist::setData(const QList<QVariantMap>& steps, int completed, int total, bool noPlans)
{
    m_steps = steps;
    m_completed = completed;
    m_total = total;
    // The card shows only while there is something left: 5 of 7 shows it, 7 of 7 hides it, and so
    // does an empty list.
    m_shouldShow = !steps.isEmpty() && completed < total;
    setVisible(m_shouldShow);
    // A total of zero gives no progress rather than a division by zero; 3 of 8 gives 0.375.
    m_progress = total < 1 ? 0.0 : qreal(completed) / total;
    m_progressLine->setText(QStringLiteral("%1 di %2 completati").arg(completed).arg(total));
    // The bar's class is local to this file, so the member is of a base type; the cast holds
    // because the constructor puts nothing else there.
    static_cast<OnboardingProgressBar*>(m_bar)->setValue(m_progress);

    // takeAt hands over the layout item but not its widget, so both have to be freed. The widget
    // goes through deleteLater, because a chip's own click may be what led to this rebuild. The
    // spacer at the end has no widget and is just deleted.
    while (QLayoutItem* it = m_rowsCol->takeAt(0)) {
        if (QWidget* w = it->widget())
            w->deleteLater();
        delete it;
    }
    for (const QVariantMap& step : steps) {
        const QString key = step.value(QStringLiteral("key")).toString();
        const bool done = step.value(QStringLiteral("done")).toBool();
        auto* row = new QWidget(m_rows);
        row->setObjectName(QStringLiteral("ownerChecklistRow"));
        // The key and the done flag are kept on the row as properties; onboardingRow and rowDone
        // find them there, so no separate map has to be kept in step with the rows.
        row->setProperty("stepKey", key);
        row->setProperty("stepDone", done);
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(0, 4, 0, 4);
        r->setSpacing(10);
        // A done step shows the filled check whatever icon the bundle names for it.
        const QString icon =
            done ? QStringLiteral("check-circle")
                 : onboardingStepIcon(step.value(QStringLiteral("icon")).toString());
        r->addWidget(
            new IconsaxIcon(icon, 20, done ? OwnerColors::done : AppColors::textHint, row));
        auto* label = new QLabel(step.value(QStringLiteral("label")).toString(), row);
        label->setWordWrap(true);
        QFont f = label->font();
        f.setStrikeOut(done);
        label->setFont(f);
        label->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(onboardingCss(done ? AppColors::textSecondary : AppColors::text)));
        r->addWidget(label, 1);
        // Only the client import can be skipped, and only while it is not done; this row then has
        // both chips.
        if (!done && key == QLatin1String("import_clients")) {
            auto* skip = onboardingChip(QStringLiteral("Salta"), AppColors::textSecondary, AppColors::white(0.12), row);
            skip->setObjectName(QStringLiteral("ownerChecklistSkip"));
            connect(skip, &QPushButton::clicked, this, &OwnerOnboardingChecklist::skipImportRequested);
            r->addWidget(skip);
            r->addSpacing(6);
        }
        if (!done) {
            auto* configure = onboardingChip(QStringLiteral("Configura"), AppColors::primary,
                                             AppColors::withOpacity(AppColors::primary, 0.10), row);
            configure->setObjectName(QStringLiteral("ownerChecklistConfigure"));
            // The key is captured by value, since the step it came from is gone by the time the
            // chip is clicked.
            connect(configure, &QPushButton::clicked, this, [this, key] { Q_EMIT configureRequested(key); });
            r->addWidget(configure);
        }
        m_rowsCol->addWidget(row);
    }
    // The spacing is an item of the rows' layout, so the next rebuild removes it with the rows and
    // it does not pile up.
    m_rowsCol->addSpacing(12);
    // The button needs both an open card and a gym without plans. The second condition is also
    // kept as a property, from which setCollapsed can bring the button back when the card opens
    // again.
    m_createPlans->setVisible(!m_collapsed && noPlans);
    m_createPlans->setProperty("noPlans", noPlans);
}

// Shows the button that resumes the tour only while the tour has an incomplete step.
void OwnerOnboardingChecklist::setTourStepPending(bool pending) { m_continue->setVisible(pending); }

QString OwnerOnboardingChecklist::progressText() const { return m_progressLine->text(); }

// Opens or closes the rows. The title, the progress line and the bar stay visible in both states;
// the plans button switches at once, without waiting for the animation.
void OwnerOnboardingChecklist::setCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    m_createPlans->setVisible(!collapsed && m_createPlans->property("noPlans").toBool());
    m_openAnim->stop();
    const qreal target = collapsed ? 0.0 : 1.0;
    // A hidden card has nobody to animate for, and one already at its target has no way to go, so
    // both take the final state directly.
    if (!isVisible() || m_open == target) {
        applyOpen(target);
        return;
    }
    // From where the rows are: a tap halfway turns back from there.
    m_openAnim->setStartValue(m_open);
    // The duration stays 220 ms even when starting from halfway, so a turned-back movement is
    // slower but does not jump.
    m_openAnim->setEndValue(target);
    m_openAnim->start();
}

bool OwnerOnboardingChecklist::isAnimating() const
{
    return m_openAnim->state() == QAbstractAnimation::Running;
}

// Applies one point of the opening, from 0 for closed to 1 for open, to both the arrow and the
// rows. With rows 240 high, 0.25 gives a height of 60 and an arrow turned by 45 degrees.
void OwnerOnboardingChecklist::applyOpen(qreal open)
{
    m_open = open;
    m_arrowTurn = 180.0 * open;
    m_arrow->update();
    if (open >= 1.0) {
        // Fully open lifts the limit instead of fixing it at the current height, so that rows
        // added by a later bundle, or labels that wrap in a narrower window, are not cut off.
        m_rows->setMaximumHeight(QWIDGETSIZE_MAX);
        m_rows->setVisible(true);
    } else if (open <= 0.0) {
        m_rows->setMaximumHeight(0);
        // Hidden as well as flattened, so the closed rows take no part in the layout or in the
        // keyboard focus.
        m_rows->setVisible(false);
    } else {
        // The height is measured at every tick, so the animation follows rows that change while it
        // runs.
        m_rows->setMaximumHeight(int(std::lround(m_rows->sizeHint().height() * open)));
        m_rows->setVisible(true);
    }
}

namespace {

// Looks the row up by object name and then by its stepKey property; a key without a row gives
// null, which the callers below pass on as null or false.
QWidget* onboardingRow(QWidget* rows, const QString& key)
{
    for (QWidget* row : rows->findChildren<QWidget*>(QStringLiteral("ownerChecklistRow")))
        if (row->property("stepKey").toString() == key)
            return row;
    return nullptr;
}

} // namespace

// Null for an unknown key and also for a done step, whose row has no such chip.
QPushButton* OwnerOnboardingChecklist::configureChip(const QString& key) const
{
    QWidget* row = onboardingRow(m_rows, key);
    return row ? row->findChild<QPushButton*>(QStringLiteral("ownerChecklistConfigure")) : nullptr;
}

// Null except for the client import while it is not done.
QPushButton* OwnerOnboardingChecklist::skipChip(const QString& key) const
{
    QWidget* row = onboardingRow(m_rows, key);
    return row ? row->findChild<QPushButton*>(QStringLiteral("ownerChecklistSkip")) : nullptr;
}

// The row has a single IconsaxIcon, its step icon, so the first one found is the right one.
IconsaxIcon* OwnerOnboardingChecklist::rowIcon(const QString& key) const
{
    QWidget* row = onboardingRow(m_rows, key);
    return row ? row->findChild<IconsaxIcon*>() : nullptr;
}

// An unknown key counts as not done.
bool OwnerOnboardingChecklist::rowDone(const QString& key) const
{
    QWidget* row = onboardingRow(m_rows, key);
    return row && row->property("stepDone").toBool();
}

// Toggles the card on a left release inside the header; dragging out before letting go cancels the
// tap. The title and the arrow let their mouse events pass up to the header, while the tour button
// keeps its own, so pressing it does not toggle the card.
bool OwnerOnboardingChecklist::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && m_header->rect().contains(e->position().toPoint()))
            setCollapsed(!m_collapsed);
    }
    // The event is not consumed, so the header still handles it in the usual way.
    return false;
}

void OwnerOnboardingChecklist::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the 1 wide border on whole pixels and keeps it inside the
    // widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, AppColors::withOpacity(AppColors::primary, 0.12));
    g.setColorAt(1, AppColors::withOpacity(AppColors::primary, 0.04));
    p.setBrush(g);
    p.setPen(QPen(AppColors::withOpacity(AppColors::primary, 0.20), 1));
    p.drawRoundedRect(r, 16, 16);
}

// --- onboarding ---------------------------------------------------------------------------------

OwnerOnboarding::OwnerOnboarding(QWidget* page, OwnerZoneContext context)
    : QObject(page)
    , m_page(page)
    , m_context(std::move(context))
{
    // Made without a parent, as it is meant to be placed in a layout elsewhere; until something
    // adopts it, the destructor here is responsible for it.
    m_checklist = new OwnerOnboardingChecklist;
    QPointer<OwnerOnboarding> self = this;
    connect(m_checklist, &OwnerOnboardingChecklist::configureRequested, this, [self](const QString& key) {
        if (self)
            fireAndForget(self->handleOnboardingStep(key), "[OwnerOnboarding]");
    });
    connect(m_checklist, &OwnerOnboardingChecklist::skipImportRequested, this, [self] {
        if (self)
            fireAndForget(self->skipImport(), "[OwnerOnboarding]");
    });
    connect(m_checklist, &OwnerOnboardingChecklist::createPlansRequested, this, [self] {
        if (self)
            fireAndForget(self->createPlanTemplates(), "[OwnerOnboarding]");
    });
    connect(m_checklist, &OwnerOnboardingChecklist::continueTourRequested, this, [self] {
        if (self)
            fireAndForget(self->continueTour(), "[OwnerOnboarding]");
    });
    // Without a container there is no tour and so no spotlight; the checklist and its signals work
    // all the same.
    if (OnboardingTourController* t = tour()) {
        OnboardingSpotlightOptions options;
        options.targetKey = m_checklist.data();
        options.onCta = [self](const QString& id) {
            if (self)
                fireAndForget(self->handleOnboardingStep(id), "[OwnerOnboarding]");
        };
        // The second button has an effect for the client import only, where it does the same as
        // the chip in the row.
        options.onSecondary = [self](const QString& id) {
            if (self && id == QLatin1String("import_clients"))
                fireAndForget(self->skipImport(), "[OwnerOnboarding]");
        };
        m_spotlight = new OnboardingSpotlight(t, std::move(options), page);
        // Keeps the tour button right when the tour moves on between two bundles; setData covers
        // the bundles themselves.
        connect(t, &OnboardingTourController::changed, this, [self] {
            if (self && self->tour() && self->m_checklist)
                self->m_checklist->setTourStepPending(self->tour()->state().firstIncompleteId().has_value());
        });
    }
}

// The overlays are made on the page, which may live on after this object, so they are removed
// here. Those already deleted read as null, and deleting null does nothing.
OwnerOnboarding::~OwnerOnboarding()
{
    for (auto& o : m_overlays)
        delete o.data();
    // A checklist that has a parent belongs to it and is left alone; one that was never placed
    // would otherwise leak.
    if (m_checklist && !m_checklist->parent())
        delete m_checklist;
}

// Null when the context has no container, so each caller checks the result.
OnboardingTourController* OwnerOnboarding::tour() const
{
    return m_context.container ? OnboardingTourController::of(*m_context.container) : nullptr;
}

// Passes a new bundle to the checklist and to the tour. The absence of plans is taken from the
// bundle's plan list, not from the steps.
void OwnerOnboarding::setData(const OwnerDashboardData& data)
{
    m_noPlans = data.plans.isEmpty();
    if (!m_checklist)
        return;
    m_checklist->setData(data.steps, data.stepsCompleted, data.stepsTotal, m_noPlans);
    if (OnboardingTourController* t = tour()) {
        // The sync comes before the state is read, so that the tour button reflects the steps of
        // this bundle and not of the previous one.
        t->syncSteps(data.stepIds(), data.doneStepIds());
        m_checklist->setTourStepPending(t->state().firstIncompleteId().has_value());
    }
    // A bundle can arrive while the plans are being created; the button then stays disabled until
    // that run ends.
    m_checklist->createPlansButton()->setEnabled(!m_creatingPlans);
}

// Recomputes the spotlight's suppression from both conditions, so the end of loading does not
// bring it up over an active coach.
void OwnerOnboarding::setLoading(bool loading)
{
    m_loading = loading;
    if (m_spotlight)
        m_spotlight->setSuppressed(m_loading || anyCoachActive());
}

// Replaces what the coach aims at and how it tells whether the zone is collapsed. Overlays already
// made keep their target until their step changes.
void OwnerOnboarding::setZone(OwnerCoach coach, OwnerCoachZone zone) { m_zones[int(coach)] = std::move(zone); }

// Sets up the team coach without a pointer to its zone: the widgets are searched by object name
// under the page at each use, so the zone may be made or replaced later.
void OwnerOnboarding::useNamedTeamZone(std::function<QWidget*()> fallbackHeader)
{
    QPointer<QWidget> page = m_page;
    auto byName = [page](const char* name) {
        return [page, name]() -> QWidget* {
            return page ? page->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
        };
    };
    OwnerCoachZone zone;
    // The named header wins; the fallback is asked only when the name finds nothing, and null
    // results when there is no fallback either.
    zone.header = [named = byName(kTeamHeaderName), fallbackHeader]() -> QWidget* {
        QWidget* h = named();
        return h ? h : fallbackHeader ? fallbackHeader() : nullptr;
    };
    zone.button = byName(kTeamButtonName);
    // Collapsed when its button is not shown.
    zone.collapsed = [button = zone.button] {
        // A button not made yet counts as collapsed too, so the coach then starts at the header.
        QWidget* b = button();
        return !b || !b->isVisible();
    };
    setZone(OwnerCoach::team, zone);
    // The team zone's button opens its own dialog; its tap also ends the coach.
    QPointer<OwnerOnboarding> self = this;
    // The property marks a button as connected. Without it the timer would add a connection every
    // 100 ms and one click would run the handler many times; a replacement button lacks the mark
    // and gets its own connection.
    auto hookButton = [self, button = zone.button] {
        if (!self)
            return;
        auto* b = qobject_cast<QAbstractButton*>(button());
        if (b && !b->property("ownerCoachHooked").toBool()) {
            b->setProperty("ownerCoachHooked", true);
            // The open function is empty because the button's own handler does the opening; here
            // the coach only ends and the reload is queued.
            connect(b, &QAbstractButton::clicked, self, [self] {
                if (self)
                    self->openFromCoach(OwnerCoach::team, {});
            });
        }
    };
    // The zone may be built later than this: look again now and then.
    auto* hook = new QTimer(this);
    hook->setInterval(100);
    connect(hook, &QTimer::timeout, this, hookButton);
    // The timer is not stopped after the first match, so a button made anew later is hooked as
    // well. It ends with this object, its parent.
    hook->start();
    // Hooks a button that already exists now, without waiting for the first tick.
    hookButton();
}

bool OwnerOnboarding::anyCoachActive() const
{
    return std::any_of(m_steps.begin(), m_steps.end(), [](const std::optional<int>& s) { return s.has_value(); });
}

// Step 0 aims at the section's header and step 1 at the button inside. The result is a function,
// which may be empty if the zone was not set.
std::function<QWidget*()> OwnerOnboarding::targetOf(OwnerCoach coach) const
{
    const OwnerCoachZone& z = m_zones[int(coach)];
    const std::optional<int> step = m_steps[int(coach)];
    return step && *step == 0 ? z.header : z.button;
}

// Makes the overlays match m_steps: a coach without a step loses its overlay, one with an overlay
// is moved if its step differs, and one without gets a new one. Calling it again with the same
// steps leaves the overlays as they are.
void OwnerOnboarding::renderCoaches()
{
    for (int i = 0; i < 3; ++i) {
        const auto coach = OwnerCoach(i);
        if (!m_steps[i]) {
            delete m_overlays[i].data();
            m_overlays[i] = nullptr;
            continue;
        }
        if (m_overlays[i]) {
            if (m_overlays[i]->step() != *m_steps[i])
                m_overlays[i]->setStep(*m_steps[i], targetOf(coach));
            continue;
        }
        if (!m_page)
            continue;
        QPointer<OwnerOnboarding> self = this;
        m_overlays[i] = new OwnerCoachOverlay(targetOf(coach), *m_steps[i], onboardingCoachTexts(coach),
                                              [self, coach] { if (self) self->skipCoach(coach); }, m_page);
    }
    // Done after the loop, whatever changed, so the spotlight gives way when a coach starts and
    // may return when the last one ends.
    if (m_spotlight)
        m_spotlight->setSuppressed(m_loading || anyCoachActive());
    Q_EMIT coachesChanged();
}

// Waits for the event loop before scrolling, so that changes made in this turn can settle first.
// The coach may have ended by then, so its step is checked again and the target is looked up at
// that moment.
void OwnerOnboarding::scrollAfterFrame(OwnerCoach coach, qreal fraction)
{
    QPointer<OwnerOnboarding> self = this;
    QTimer::singleShot(0, this, [self, coach, fraction] {
        if (!self || !self->m_steps[int(coach)])
            return;
        // The first call only tests that a target function is set, since calling an empty one
        // would throw; the second gets the widget, which may also be null.
        if (QWidget* target = self->targetOf(coach) ? self->targetOf(coach)() : nullptr)
            Q_EMIT self->scrollRequested(target, fraction, 400);
    });
}

// Starts at the header if the zone is collapsed, otherwise directly at the button. A zone without
// a collapsed function counts as open. Starting an active coach again just puts it on the right
// step.
void OwnerOnboarding::startCoach(OwnerCoach coach)
{
    const OwnerCoachZone& z = m_zones[int(coach)];
    const bool collapsed = z.collapsed ? z.collapsed() : false;
    m_steps[int(coach)] = collapsed ? 0 : 1;
    renderCoaches();
    scrollAfterFrame(coach, 0.15);
}

void OwnerOnboarding::zoneToggled(OwnerCoach coach, bool collapsed)
{
    // Only the opening of a zone whose coach waits at step 0 moves it on. An empty optional also
    // differs from 0, so toggling a zone without a coach ends here, and so does a coach already at
    // the button.
    if (collapsed || m_steps[int(coach)] != 0)
        return;
    m_steps[int(coach)] = 1;
    renderCoaches();
    scrollAfterFrame(coach, 0.20);
}

// Skipping also dismisses the tour, unlike endCoachForButton, where the owner did what the coach
// asked.
void OwnerOnboarding::skipCoach(OwnerCoach coach)
{
    m_steps[int(coach)].reset();
    renderCoaches();
    if (OnboardingTourController* t = tour())
        fireAndForget(t->dismiss(), "[OwnerOnboarding]");
}

// Ends the coach and tells whether there was one. Callers need the answer because only a button
// tapped under a coach leads to a forced reload.
bool OwnerOnboarding::endCoachForButton(OwnerCoach coach)
{
    const bool active = m_steps[int(coach)].has_value();
    if (active) {
        m_steps[int(coach)].reset();
        renderCoaches();
    }
    return active;
}

// The coach goes first, so that its overlay does not lie over what opens. The button opens its
// form with or without a coach; the reload, queued for the next turn of the event loop, follows
// only if one was active.
void OwnerOnboarding::openFromCoach(OwnerCoach coach, const std::function<void()>& open)
{
    const bool active = endCoachForButton(coach);
    if (open)
        open();
    if (active) {
        QPointer<OwnerOnboarding> self = this;
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->reload(true);
        });
    }
}

// Like openFromCoach, but the reload waits until the builder's task has finished. The builder is
// told whether the tap came from a coach, which decides its own tour. The function is taken by
// value, so it lives in the coroutine's frame for as long as the await lasts.
QCoro::Task<> OwnerOnboarding::openAutomationBuilderFromCoach(std::function<QCoro::Task<>(bool runTour)> openBuilder)
{
    const bool active = endCoachForButton(OwnerCoach::automation);
    QPointer<OwnerOnboarding> self = this;
    if (openBuilder)
        co_await openBuilder(active);
    // This object may be gone after the await, so its members are reached only through the checked
    // pointer.
    if (self && active && self->m_page)
        self->reload(true);
}

void OwnerOnboarding::reload(bool force)
{
    if (m_context.reload)
        m_context.reload(force);
}

// Shows nothing when the page is gone or has no overlay host.
void OwnerOnboarding::snack(const QString& text)
{
    if (OverlayHost* host = m_page ? OverlayHost::of(m_page) : nullptr)
        host->showSnack(text, false, 4000);
}

// Carries out a step, from a checklist chip or from the spotlight. The id is taken by value, since
// the coroutine can outlast the caller's string.
QCoro::Task<> OwnerOnboarding::handleOnboardingStep(QString id)
{
    QPointer<OwnerOnboarding> self = this;
    // These three are done inside the dashboard, so they start a coach and return without a
    // reload; that comes once the coached button is used.
    if (id == QLatin1String("plans") || id == QLatin1String("staff") || id == QLatin1String("automations")) {
        startCoach(id == QLatin1String("plans")   ? OwnerCoach::products
                   : id == QLatin1String("staff") ? OwnerCoach::team
                                                  : OwnerCoach::automation);
        co_return;
    }
    // Maps a step to the section given to the settings screen: "fiscal" opens "fiscale", while
    // "gym_identity" and "welcome_msg" share "palestra".
    static const QHash<QString, QString> sections = {
        {QStringLiteral("gym_identity"), QStringLiteral("palestra")},
        {QStringLiteral("welcome_msg"), QStringLiteral("palestra")},
        {QStringLiteral("fiscal"), QStringLiteral("fiscale")},
        {QStringLiteral("payment_mode"), QStringLiteral("payment_mode")},
        {QStringLiteral("import_clients"), QStringLiteral("import")},
    };
    // Copied into the coroutine's frame, so the push does not depend on this object's member,
    // which could go away while the page is open.
    const OwnerZoneContext context = m_context;
    if (sections.contains(id)) {
        if (context.container)
            co_await ownerPushPage(context, m_page, new OwnerSettingsScreen(*context.container, sections.value(id)));
    } else if (id == QLatin1String("crm_tour") && context.container) {
        co_await ownerPushPage(context, m_page, new OwnerCrmScreen(*context.container, true));
    } else if (id == QLatin1String("community_banner")) {
        if (context.container) {
            context.container->read(appNavigatorProvider)->go(QStringLiteral("/owner/community"));
            ProviderContainer* container = context.container;
            // The counter rises one turn after the navigation is asked for. It is a count and not
            // a flag, so a second request also changes the value, for example from 1 to 2.
            QTimer::singleShot(0, this, [self, container] {
                if (self)
                    container->set(pendingBannerTourProvider, container->get(pendingBannerTourProvider) + 1);
            });
        }
    }
    // Reached after a pushed page's task ends, so what was done there shows in the list. An id not
    // handled above also just reloads.
    if (self && self->m_page)
        self->reload(true);
}

QCoro::Task<> OwnerOnboarding::createPlanTemplates()
{
    // One run at a time: the button is disabled until it ends.
    if (m_creatingPlans || !m_context.container || !m_checklist)
        co_return;
    // Set before the first await, so a second call made meanwhile returns at the check above.
    m_creatingPlans = true;
    m_checklist->createPlansButton()->setEnabled(false);
    QPointer<OwnerOnboarding> self = this;
    auto service = m_context.container->read(ownerServiceProvider);
    QJsonObject answer;
    // The failure is kept and dealt with after the await, so that success and failure share the
    // same steps: check that this object lives, clear the flag, enable the button.
    std::exception_ptr failure;
    try {
        answer = co_await service->createPlanTemplates();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared on failure too, otherwise the button could not be used again.
    m_creatingPlans = false;
    if (m_checklist)
        m_checklist->createPlansButton()->setEnabled(true);
    if (!m_page)
        co_return;
    if (failure) {
        snack(QStringLiteral("Errore: ") + kindMessage(failure, "[Onboarding]"));
        co_return;
    }
    // The backend's own message is preferred; the fixed text serves when it is missing or empty.
    const QString message = answer.value(QStringLiteral("message")).toString();
    snack(message.isEmpty() ? QStringLiteral("Piani creati!") : message);
    // Forced, so the new plans show and the button goes at once.
    reload(true);
}

QCoro::Task<> OwnerOnboarding::skipImport()
{
    if (!m_context.container)
        co_return;
    QPointer<OwnerOnboarding> self = this;
    auto api = m_context.container->read(apiClientProvider);
    try {
        co_await api->post(QStringLiteral("/api/owner/onboarding/import-clients-skip"));
    } catch (...) {
        // Ignored: the reload shows the step as the backend has it.
    }
    // Runs whether the post succeeded or failed.
    if (self && self->m_page)
        self->reload(true);
}

// Starts the tour and, once that has finished, asks for a scroll to the checklist; without a tour
// it only scrolls.
QCoro::Task<> OwnerOnboarding::continueTour()
{
    QPointer<OwnerOnboarding> self = this;
    if (OnboardingTourController* t = tour())
        co_await t->start();
    if (self && self->m_page)
        Q_EMIT self->scrollRequested(self->m_checklist, 0.10, 300);
}

// Ties the coaches to the zones given. Either zone may be null and is then left out, so they can
// be connected at different times; the onboarding must exist, as it is used without a check.
void ownerConnectCoaches(OwnerOnboarding* onboarding, OwnerProductsZone* products, OwnerPlans* plans,
                         OwnerAutomationZone* automation)
{
    QPointer<OwnerOnboarding> on = onboarding;
    if (products) {
        QPointer<OwnerProductsZone> zone = products;
        QPointer<OwnerPlans> planList = plans;
        // The three functions are, in order, the header, the button and the collapsed test. They
        // hold the zone weakly, so a coach that outlives it gets null and not a dangling pointer.
        onboarding->setZone(OwnerCoach::products,
                            {[zone]() -> QWidget* { return zone ? zone->header() : nullptr; },
                             [zone]() -> QWidget* { return zone ? zone->plansSection()->chip() : nullptr; },
                             [zone] { return zone && zone->isCollapsed(); }});
        QObject::connect(products, &OwnerProductsZone::collapsedChanged, onboarding, [on](bool collapsed) {
            if (on)
                on->zoneToggled(OwnerCoach::products, collapsed);
        });
        // Takes over the new plan button: the modal opens through the onboarding, which ends the
        // coach first, or directly if the onboarding is gone.
        products->setOnNewPlan([on, planList] {
            auto open = [planList] {
                if (planList)
                    planList->showPlanModal();
            };
            if (on)
                on->openFromCoach(OwnerCoach::products, open);
            else
                open();
        });
    }
    if (automation) {
        QPointer<OwnerAutomationZone> zone = automation;
        onboarding->setZone(OwnerCoach::automation,
                            {[zone]() -> QWidget* { return zone ? zone->header() : nullptr; },
                             [zone]() -> QWidget* { return zone ? zone->createChip() : nullptr; },
                             [zone] { return zone && zone->isCollapsed(); }});
        QObject::connect(automation, &OwnerAutomationZone::collapsedChanged, onboarding, [on](bool collapsed) {
            if (on)
                on->zoneToggled(OwnerCoach::automation, collapsed);
        });
        automation->setOnCreate([on, zone] {
            if (!on || !zone)
                return;
            // The inner lambda is a coroutine whose captures live in the lambda object, not in its
            // own frame. It is kept alive by openAutomationBuilderFromCoach, which stores it in
            // its parameter until the await ends; calling it as a temporary would leave the zone
            // pointer dangling.
            fireAndForget(on->openAutomationBuilderFromCoach([zone](bool runTour) -> QCoro::Task<> {
                              if (zone)
                                  co_await zone->openAutomationBuilder(runTour);
                          }),
                          "[OwnerOnboarding]");
        });
    }
}
