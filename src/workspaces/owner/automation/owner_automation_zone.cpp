/*
 * Builds the collapsible zone with a card of message templates beside, or stacked over, the
 * message-log card. setData stores the template maps and renderTemplates turns them into rows,
 * whose signals lead back to the zone through the template's id. Toggle and delete change the
 * local list first and then await the service: success asks the context for a reload, failure
 * restores the old state and shows a snack. Each coroutine keeps a QPointer to the zone, which can
 * be destroyed while it waits.
 */
#include "workspaces/owner/automation/owner_automation_zone.h"

#include "core/net/user_error_text.h"
#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/theme/owner_colors.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "workspaces/owner/automation/owner_automation_builder.h"
#include "workspaces/owner/automation/owner_automation_format.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/products/owner_products_frame.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVariantAnimation>

namespace {

// A template counts as on when the key is missing or null; only a value that converts to false
// turns it off.
bool automationTemplateOn(const QVariantMap& t)
{
    const QVariant v = t.value(QStringLiteral("is_enabled"));
    return !v.isValid() || v.isNull() || v.toBool();
}

// A box painted as the dashboard's glass card.
class AutomationGlassBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        GlassDecoration::paint(p, QRectF(rect()), 20, GlassDecoration::Kind::card);
    }
};

} // namespace

// --- switch ---------------------------------------------------------------------------------

OwnerTemplateSwitch::OwnerTemplateSwitch(bool on, QWidget* parent)
    : QWidget(parent)
    , m_on(on)
    , m_knob(on ? 1.0 : 0.0)
{
    setFixedSize(40, 22);
    setCursor(Qt::PointingHandCursor);
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(200);
    // The animation is the sole writer of m_knob after construction, so the drawn position follows
    // it frame by frame.
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_knob = v.toReal();
        update();
    });
}

// Moves the switch without emitting tapped, so setting it from code can't start a request.
void OwnerTemplateSwitch::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    // start() does nothing on a running animation, so it is stopped first. Taking m_knob as the
    // start lets a change halfway, say at 0.4, turn back from 0.4 instead of jumping to an end.
    m_anim->stop();
    m_anim->setStartValue(m_knob);
    m_anim->setEndValue(on ? 1.0 : 0.0);
    m_anim->start();
    update();
}

void OwnerTemplateSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_on ? AppColors::primary : AppColors::grey600);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setBrush(Qt::white);
    const qreal d = height() - 4;
    // With the fixed 40 by 22 size d is 18 and the travel is 40 - 4 - 18 = 18, so the left edge
    // goes from 2 to 20 and a 2 px rim stays at both ends.
    p.drawEllipse(QRectF(2 + m_knob * (width() - 4 - d), 2, d, d));
}

// Only reports the tap; the switch doesn't flip itself. The base handler is not called, so the
// event stays accepted and doesn't pass on to the row, whose own release handler would open the
// editor.
void OwnerTemplateSwitch::mouseReleaseEvent(QMouseEvent* e)
{
    // A release outside the switch is no tap, so a press can be cancelled by dragging away.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Q_EMIT tapped();
}

// --- template item ----------------------------------------------------------------------------

OwnerTemplateItem::OwnerTemplateItem(const QVariantMap& tmpl, QWidget* parent)
    : QWidget(parent)
    , m_id(tmpl.value(QStringLiteral("id")).toString())
    , m_on(automationTemplateOn(tmpl))
{
    setObjectName(QStringLiteral("ownerTemplateItem"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(10);
    auto* dot = new QWidget(this);
    dot->setFixedSize(8, 8);
    // dotColor reads m_on, which the initializer list has already set.
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(automationCss(dotColor())));
    row->addWidget(dot);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new QLabel(this);
    m_fullName = tmpl.value(QStringLiteral("name")).toString();
    m_name->setText(m_fullName);
    m_name->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 700;").arg(automationCss(AppColors::text)));
    m_name->setMinimumWidth(40);
    // Ignored keeps a long name from widening the row: the label takes what the layout leaves it,
    // from 40 px up, and resizeEvent cuts the text to fit.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_trigger = new QLabel(automationTemplateTriggerLabel(tmpl.value(QStringLiteral("trigger_type")).toString()), this);
    m_trigger->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(automationCss(AppColors::grey500)));
    texts->addWidget(m_name);
    texts->addWidget(m_trigger);
    row->addLayout(texts, 1);
    m_switch = new OwnerTemplateSwitch(m_on, this);
    row->addWidget(m_switch);
    m_delete = new QPushButton(this);
    m_delete->setObjectName(QStringLiteral("ownerTemplateDelete"));
    m_delete->setAccessibleName(QStringLiteral("Elimina"));
    m_delete->setIcon(QIcon(
        IconsaxIcon::pixmap(QStringLiteral("delete"), 18, OwnerColors::red, devicePixelRatioF())));
    m_delete->setIconSize(QSize(18, 18));
    m_delete->setFixedSize(28, 28);
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; color: %1; background: transparent; border: none; font-size: 14px; }")
                                .arg(automationCss(OwnerColors::red)));
    row->addWidget(m_delete);
    // The row's signals carry no id; the zone binds it when it connects them in renderTemplates.
    connect(m_switch, &OwnerTemplateSwitch::tapped, this, &OwnerTemplateItem::toggleRequested);
    connect(m_delete, &QPushButton::clicked, this, &OwnerTemplateItem::deleteRequested);
}

QString OwnerTemplateItem::nameText() const { return m_fullName; }

QString OwnerTemplateItem::shownName() const { return m_name->text(); }

void OwnerTemplateItem::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Cuts from m_fullName and not from the label's text, which may already be shortened;
    // otherwise a row that grows again would never get its full name back.
    m_name->setText(m_name->fontMetrics().elidedText(m_fullName, Qt::ElideRight, std::max(0, m_name->width())));
}
QString OwnerTemplateItem::triggerText() const { return m_trigger->text(); }
QColor OwnerTemplateItem::dotColor() const { return m_on ? OwnerColors::green : OwnerColors::grey; }

void OwnerTemplateItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    GlassDecoration::paint(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, GlassDecoration::Kind::card);
}

void OwnerTemplateItem::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Q_EMIT editRequested();
}

// --- zone ---------------------------------------------------------------------------------------

OwnerAutomationZone::OwnerAutomationZone(OwnerZoneContext context, QWidget* parent)
    : QWidget(parent)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("ownerAutomationZone"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->setSizeConstraint(QLayout::SetNoConstraint); // the minimum is minimumSizeHint's
    m_header = new OwnerZoneHeaderBar(OwnerColors::blue, QStringLiteral("⚡"), QStringLiteral("Automazione"),
                                      QStringLiteral("Comunicazione automatica ai clienti"), this);
    col->addWidget(m_header);
    auto* content = new QWidget(this);
    m_cards = new QBoxLayout(QBoxLayout::TopToBottom, content);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(16);

    auto* templatesCard = new AutomationGlassBox(content);
    m_templatesCard = templatesCard;
    auto* tc = new QVBoxLayout(templatesCard);
    tc->setContentsMargins(16, 16, 16, 16);
    tc->setSpacing(12);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Modelli Messaggi"), templatesCard);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 14px; font-weight: 700;"));
    head->addWidget(title);
    head->addStretch(1);
    QPointer<OwnerAutomationZone> self = this;
    // m_onCreate is read at the tap and not here, so an action set after construction still takes
    // effect.
    m_create = new OwnerActionChip(QStringLiteral("+ Crea"), OwnerColors::blue, [self] {
        if (!self)
            return;
        if (self->m_onCreate)
            self->m_onCreate();
        else
            fireAndForget(self->openAutomationBuilder(), "[OwnerAutomation]");
    }, templatesCard);
    head->addWidget(m_create);
    tc->addLayout(head);
    m_itemsScroll = new QScrollArea(templatesCard);
    // Frame, viewport and host are all left unpainted so that the glass card behind the list shows
    // through.
    m_itemsScroll->setFrameShape(QFrame::NoFrame);
    m_itemsScroll->setWidgetResizable(true);
    m_itemsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_itemsScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_itemsScroll->viewport()->setAutoFillBackground(false);
    m_itemsHost = new QWidget(m_itemsScroll);
    m_itemsHost->setAutoFillBackground(false);
    m_itemsCol = new QVBoxLayout(m_itemsHost);
    m_itemsCol->setContentsMargins(0, 0, 0, 0);
    m_itemsCol->setSpacing(8);
    m_itemsScroll->setWidget(m_itemsHost);
    m_itemsHost->setAutoFillBackground(false); // setWidget turns it on
    tc->addWidget(m_itemsScroll);
    m_noTemplates = new QLabel(QStringLiteral("Nessun modello"), templatesCard);
    m_noTemplates->setAlignment(Qt::AlignCenter);
    m_noTemplates->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; padding: 16px;").arg(automationCss(AppColors::grey500)));
    tc->addWidget(m_noTemplates);
    tc->addStretch(1);

    m_log = new OwnerMessageLogCard(content);
    // Equal stretch shares the width side by side, and AlignTop lets the shorter card keep its own
    // height next to a taller one.
    m_cards->addWidget(templatesCard, 1, Qt::AlignTop);
    m_cards->addWidget(m_log, 1, Qt::AlignTop);
    m_body = new OwnerCollapsibleBody(content, this);
    col->addWidget(m_body);
    connect(m_header, &OwnerZoneHeaderBar::tapped, this, &OwnerAutomationZone::toggle);
    // With no data yet this hides the list and shows the empty label.
    renderTemplates();
    applyWidth(0); // stacked until the zone has a width
}

// Takes the wider card, not the sum that the side-by-side layout would ask for. Cards of 320 and
// 280 give 320; side by side they would need 320 + 16 + 280 = 616, and the zone could then never
// shrink to 600, where it stacks. The cap at kWideAbove keeps that switch reachable for wider
// cards too.
QSize OwnerAutomationZone::minimumSizeHint() const
{
    const int w = std::max(m_templatesCard->minimumSizeHint().width(), m_log->minimumSizeHint().width());
    return {std::min(w, kWideAbove), QWidget::minimumSizeHint().height()};
}

// Replaces the whole list, including any value a running toggle has set ahead of its answer. That
// is why the coroutines look their template up again after each wait.
void OwnerAutomationZone::setData(const QList<QVariantMap>& templates, const QList<QVariantMap>& messageLog,
                                  const QList<QVariantMap>& activityFeed)
{
    m_templates = templates;
    renderTemplates();
    // The container's clock is preferred, with the system's UTC time when there is no container;
    // the log card measures its ages against this moment.
    const QDateTime now = m_context.container ? m_context.container->read(clockProvider)->nowUtc()
                                              : QDateTime::currentDateTimeUtc();
    m_log->setLists(messageLog, activityFeed, now);
}

// Reads the layout and not the host's children: rows waiting for deleteLater are still children
// but have already left the layout.
QList<OwnerTemplateItem*> OwnerAutomationZone::items() const
{
    QList<OwnerTemplateItem*> out;
    for (int i = 0; i < m_itemsCol->count(); ++i)
        if (auto* item = qobject_cast<OwnerTemplateItem*>(m_itemsCol->itemAt(i)->widget()))
            out << item;
    return out;
}

bool OwnerAutomationZone::isCollapsed() const { return m_body->isCollapsed(); }

// The body holds the collapsed state and the header is kept in step with it. The early return
// means collapsedChanged goes out only on a real change.
void OwnerAutomationZone::setCollapsed(bool collapsed)
{
    if (collapsed == isCollapsed())
        return;
    m_body->setCollapsed(collapsed);
    m_header->setCollapsed(collapsed);
    Q_EMIT collapsedChanged(collapsed);
}

void OwnerAutomationZone::toggle() { setCollapsed(!isCollapsed()); }

void OwnerAutomationZone::setHeaderShown(bool shown)
{
    m_header->setVisible(shown);
    // Without a header there is nothing to tap, so a collapsed zone could not be opened again.
    // Showing the header later doesn't bring the collapse back.
    if (!shown)
        setCollapsed(false);
}

void OwnerAutomationZone::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    applyWidth(width());
}

void OwnerAutomationZone::applyWidth(int width)
{
    // The limit itself still stacks: 600 is stacked, 601 is side by side.
    const bool wide = width > kWideAbove;
    m_wide = wide;
    const auto dir = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Set only on a change, so that an ordinary resize doesn't invalidate the layout each time.
    if (m_cards->direction() != dir)
        m_cards->setDirection(dir);
}

// Rebuilds every row from m_templates. Call it after each change to that list, since rows copy
// their state when built and don't follow the map.
void OwnerAutomationZone::renderTemplates()
{
    while (QLayoutItem* it = m_itemsCol->takeAt(0)) {
        // deleteLater and not delete: this can run inside a row's own signal, because a toggle
        // redraws before its first wait, and the sender must outlive its signal. The layout item
        // doesn't own the widget, so it is freed separately.
        if (QWidget* w = it->widget())
            w->deleteLater();
        delete it;
    }
    QPointer<OwnerAutomationZone> self = this;
    for (const QVariantMap& t : std::as_const(m_templates)) {
        auto* item = new OwnerTemplateItem(t, m_itemsHost);
        const QString id = item->id();
        // Looks the template up by id at the moment of the tap, so the handlers get the current
        // map even if the list has changed. It yields nothing when the zone or the template is
        // gone, and the tap is then dropped.
        auto recordOf = [self, id]() -> std::optional<QVariantMap> {
            if (!self)
                return std::nullopt;
            const int at = self->indexOf(id);
            if (at < 0)
                return std::nullopt;
            return self->m_templates[at];
        };
        connect(item, &OwnerTemplateItem::toggleRequested, this, [self, recordOf] {
            if (const auto r = recordOf())
                fireAndForget(self->toggleTemplate(*r), "[OwnerAutomation]");
        });
        connect(item, &OwnerTemplateItem::deleteRequested, this, [self, recordOf] {
            if (const auto r = recordOf())
                fireAndForget(self->deleteTemplate(*r), "[OwnerAutomation]");
        });
        connect(item, &OwnerTemplateItem::editRequested, this, [self, recordOf] {
            if (const auto r = recordOf())
                fireAndForget(self->openAutomationBuilder(false, *r), "[OwnerAutomation]");
        });
        m_itemsCol->addWidget(item);
        // Shown now, not on the layout's next turn: a row added to a shown list is hidden
        // until then and the height below would leave it out.
        item->show();
    }
    m_itemsScroll->setVisible(!m_templates.isEmpty());
    m_noTemplates->setVisible(m_templates.isEmpty());
    // At most 280 high; a longer list scrolls inside the card.
    const int wanted = m_itemsHost->sizeHint().height();
    // For rows 50 px high, three need 3 * 50 + 2 * 8 = 166 and show whole; six would need 340 and
    // are held at 280.
    m_itemsScroll->setFixedHeight(std::min(280, std::max(0, wanted)));
}

// Position of the first template with this id, or -1. Positions go stale across a co_await, so ask
// again after each one.
int OwnerAutomationZone::indexOf(const QString& id) const
{
    for (int i = 0; i < m_templates.size(); ++i)
        if (m_templates[i].value(QStringLiteral("id")).toString() == id)
            return i;
    return -1;
}

void OwnerAutomationZone::snack(const QString& text)
{
    // Without an overlay host the text is dropped silently.
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, false, 4000);
}

// Flips the template at once and takes it back if the service fails. The map is passed by value so
// the coroutine owns its copy while it waits.
QCoro::Task<> OwnerAutomationZone::toggleTemplate(QVariantMap tmpl)
{
    const QString id = tmpl.value(QStringLiteral("id")).toString();
    // A second tap while the first request runs is ignored.
    if (m_toggling.contains(id))
        co_return;
    const int at = indexOf(id);
    // The list's value wins over the argument, which serves only when the template is no longer
    // listed.
    const bool oldValue = at >= 0 ? automationTemplateOn(m_templates[at]) : automationTemplateOn(tmpl);
    const bool newValue = !oldValue;
    if (at >= 0) {
        m_templates[at].insert(QStringLiteral("is_enabled"), newValue);
        // The rebuilt row creates its switch already at the new end, so the knob doesn't slide
        // here.
        renderTemplates();
    }
    // Must come before the wait, or a second tap would slip past the check above. The key is the
    // id because the row itself has just been replaced.
    m_toggling.insert(id);
    QPointer<OwnerAutomationZone> self = this;
    // Service and reload are copied into locals so that nothing has to be read from the zone while
    // it may be gone.
    auto service = m_context.container->read(ownerServiceProvider);
    auto reload = m_context.reload;
    std::exception_ptr failure;
    try {
        co_await service->setAutomatedMessageEnabled(id, newValue);
    } catch (...) {
        // Kept and handled after the block, so that success and failure share the self check and
        // the removal from m_toggling.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Removed on both outcomes; an id left in the set would make the switch ignore further taps.
    m_toggling.remove(id);
    if (!failure) {
        if (reload)
            reload(true);
        co_return;
    }
    // The list may have been replaced during the request, so the earlier position can't be reused.
    // Only is_enabled is put back, leaving newer values of the other fields alone.
    const int now = indexOf(id);
    if (now >= 0) {
        m_templates[now].insert(QStringLiteral("is_enabled"), oldValue);
        renderTemplates();
    }
    snack(QStringLiteral("Errore: ") + kindMessage(failure, "[Automation]"));
}

// Asks first, then removes the row ahead of the service's answer and puts it back on failure.
QCoro::Task<> OwnerAutomationZone::deleteTemplate(QVariantMap tmpl)
{
    QPointer<OwnerAutomationZone> self = this;
    ConfirmRequest ask;
    ask.title = QStringLiteral("Elimina Modello");
    ask.message = QStringLiteral("Eliminare \"%1\"?").arg(tmpl.value(QStringLiteral("name")).toString());
    ask.confirmText = QStringLiteral("Elimina");
    ask.destructive = true;
    const bool yes = co_await confirm(this, ask);
    // The zone may have been destroyed while the dialog was open, so self is tested before any
    // member is touched.
    if (!self || !yes)
        co_return;
    const QString id = tmpl.value(QStringLiteral("id")).toString();
    const int at = indexOf(id);
    std::optional<QVariantMap> removed;
    // If the template left the list while the dialog was open, the request is still sent, but
    // there is no row to restore later.
    if (at >= 0) {
        removed = m_templates.takeAt(at);
        renderTemplates();
    }
    auto service = m_context.container->read(ownerServiceProvider);
    auto reload = m_context.reload;
    std::exception_ptr failure;
    try {
        co_await service->deleteAutomatedMessage(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        if (reload)
            reload(true);
        co_return;
    }
    if (removed) {
        // The old position is clamped because the list may have shrunk meanwhile: a template taken
        // from position 4 goes back at 2 if only two remain, since inserting past the end is out
        // of range.
        m_templates.insert(std::min<qsizetype>(at, m_templates.size()), *removed);
        renderTemplates();
    }
    snack(QStringLiteral("Errore: ") + kindMessage(failure, "[Automation]"));
}

// An empty tmpl starts a new automation, a filled one edits it. Without a container the builder
// can't be made and nothing opens.
QCoro::Task<> OwnerAutomationZone::openAutomationBuilder(bool runTour, std::optional<QVariantMap> tmpl)
{
    if (!m_context.container)
        co_return;
    QPointer<OwnerAutomationZone> self = this;
    auto reload = m_context.reload;
    auto* page = new OwnerAutomationBuilderScreen(*m_context.container, std::move(tmpl), runTour);
    const QVariant result = co_await ownerPushPage(m_context, this, page);
    // An invalid result converts to false, so a page that returns nothing causes no reload.
    if (self && result.toBool() && reload)
        reload(true);
}
