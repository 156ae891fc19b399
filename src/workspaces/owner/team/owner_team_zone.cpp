/*
 * Shows the owner's team as a list under a header that may collapse, and runs the actions started
 * from it. setData() fills the list; a tap on a row or link opens a sheet, whose signals come back
 * here and start a coroutine that calls a service. After each wait the coroutines check that the
 * zone still exists before touching its members. Errors become short messages on an overlay, and a
 * successful approval, rejection or new account ends in a forced reload. Detail and list sheets
 * open on the nearest overlay, while invitations and the rejection question use the outermost one.
 */
#include "workspaces/owner/team/owner_team_zone.h"

#include "core/platform/provider_container.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/team_palette.h"
#include "core/theme/theme.h"
#include "core/utils/ordered_json.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "features/live/intent_sheets.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"
#include "workspaces/owner/owner_provider.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/team/owner_commissions_sheet.h"
#include "workspaces/owner/team/owner_team_invite.h"
#include "workspaces/owner/team/owner_team_model.h"
#include "workspaces/owner/team/owner_team_rules.h"
#include "workspaces/owner/team/owner_team_sheets.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// Climbs from the widget to the top and remembers the last host found, so with one host in a page
// and one in the window the window's wins. Only direct children are looked at on each level, which
// keeps hosts deep inside neighbouring branches out. The result is null when no level has one.
OverlayHost* ownerRootOverlayOf(QWidget* widget)
{
    OverlayHost* outermost = nullptr;
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* host = w->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly))
            outermost = host;
    return outermost;
}

namespace {

// The zone's header: a tap on it (outside the chip) toggles a collapsible zone.
class OwnerTeamHeaderTap : public QWidget {
public:
    OwnerTeamHeaderTap(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
    }

protected:
    // Acts on release and only inside the header, so a press that slides off can be abandoned. The
    // chip handles its own mouse events, which is why clicking it does not collapse the zone.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (m_onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

QString teamZoneCss(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

QPushButton* teamZoneLink(const QString& text, const QColor& colour, const QString& objectName, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; font-weight: 600;"
                                    " padding: 4px 2px; font-size: 13px; }")
                         .arg(teamZoneCss(colour)));
    return b;
}

} // namespace

// The header, the body and the list are created before the closing refreshList(), which uses the
// model, the list and the empty label without checking them. Until setData() is called it runs on
// empty data and shows "Nessun trainer".
OwnerTeamZone::OwnerTeamZone(ProviderContainer& container, bool collapsible, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_collapsible(collapsible)
{
    setObjectName(QStringLiteral("ownerTeamZone"));
    // Belongs to the zone and is shared with each commissions sheet it opens. Its failures surface
    // here as messages, so commissionsTask() has no error handling of its own.
    m_loads = new OwnerCommissionLoads(container, this);
    QPointer<OwnerTeamZone> self = this;
    connect(m_loads, &OwnerCommissionLoads::failed, this,
            [this](const QString& text) { snack(QStringLiteral("Errore: ") + text); });

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(buildHeader());

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("ownerTeamBody"));
    m_body->setAttribute(Qt::WA_StyledBackground);
    m_body->setStyleSheet(QStringLiteral("QWidget#ownerTeamBody { background: %1; border: 1px solid %2;"
                                         " border-radius: 18px; }")
                              .arg(teamZoneCss(AppColors::white(0.03)), teamZoneCss(AppColors::white(0.08))));
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(14, 10, 14, 14);
    body->setSpacing(10);
    auto* links = new QHBoxLayout;
    links->setSpacing(4);
    links->addWidget(new IconsaxIcon(QStringLiteral("diamonds"), 16, AppColors::textSecondary, m_body));
    m_commissionsLink = teamZoneLink(QStringLiteral("Commissioni"), AppColors::textSecondary,
                                     QStringLiteral("teamCommissionsLink"), m_body);
    links->addWidget(m_commissionsLink);
    links->addStretch(1);
    m_seeAll = teamZoneLink(QStringLiteral("Vedi Tutti →"), AppColors::primary, QStringLiteral("teamSeeAllLink"), m_body);
    links->addWidget(m_seeAll);
    body->addLayout(links);

    m_model = new OwnerTeamListModel(this);
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("ownerTeamList"));
    m_list->setModel(m_model);
    // The delegate also supplies the row height and the gap from which refreshList() computes the
    // height of the list.
    m_list->setItemDelegate(new OwnerTeamRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are pressed, not selected; clicked is still emitted in this mode.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setCursor(Qt::PointingHandCursor);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    body->addWidget(m_list);
    m_empty = new QLabel(QStringLiteral("Nessun trainer"), m_body);
    m_empty->setObjectName(QStringLiteral("ownerTeamEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: %1; padding: 18px;").arg(teamZoneCss(AppColors::textSecondary)));
    body->addWidget(m_empty);
    col->addWidget(m_body);

    // Only the row number is passed on. openTrainerDetail() checks it against the model's current
    // rows before using it.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) { openTrainerDetail(i.row()); });
    connect(m_commissionsLink, &QPushButton::clicked, this, &OwnerTeamZone::openCommissions);
    connect(m_seeAll, &QPushButton::clicked, this, &OwnerTeamZone::openTeamManagement);
    refreshList();
}

OwnerTeamZone::~OwnerTeamZone() = default;

// Creates the header along with m_newChip and m_arrow, which other methods rely on. The tap
// handler is installed for a fixed zone too; toggleCollapsed() is where it comes to nothing.
QWidget* OwnerTeamZone::buildHeader()
{
    QPointer<OwnerTeamZone> self = this;
    auto* header = new OwnerTeamHeaderTap(
        [self] {
            if (self)
                self->toggleCollapsed();
        },
        this);
    header->setObjectName(QStringLiteral("ownerTeamHeader"));
    if (m_collapsible)
        header->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* iconBox = new QLabel(header);
    iconBox->setFixedSize(36, 36);
    iconBox->setAlignment(Qt::AlignCenter);
    iconBox->setPixmap(IconsaxIcon::pixmap(QStringLiteral("profile"), 18, AppColors::primary, devicePixelRatioF()));
    iconBox->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;")
                               .arg(teamZoneCss(AppColors::withOpacity(AppColors::primary, 0.15))));
    row->addWidget(iconBox);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Team"), header);
    title->setObjectName(QStringLiteral("ownerTeamTitle"));
    title->setFont(AppTheme::font(17, 800));
    StyledText::setTextColour(title, AppColors::text);
    auto* subtitle = new QLabel(QStringLiteral("I tuoi trainer e staff"), header);
    subtitle->setFont(AppTheme::font(12, 400));
    StyledText::setTextColour(subtitle, AppColors::textSecondary);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    row->addLayout(titles, 1);
    auto* chip = new QPushButton(QStringLiteral("+ Nuovo"), header);
    chip->setObjectName(QStringLiteral("ownerTeamNewChip"));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
                                       " padding: 6px 12px; font-weight: 700; font-size: 12px; }")
                            .arg(teamZoneCss(AppColors::primary),
                                 teamZoneCss(AppColors::withOpacity(AppColors::primary, 0.15))));
    // The opener is looked up at the moment of the click, so setInviteOpener() takes effect at any
    // time after construction. Without one, the zone opens its own dialog.
    connect(chip, &QPushButton::clicked, this, [this] {
        if (m_inviteOpener)
            m_inviteOpener();
        else
            openInviteDialog();
    });
    row->addWidget(chip);
    m_newChip = chip;
    m_arrow = new QLabel(QStringLiteral("⌄"), header);
    m_arrow->setObjectName(QStringLiteral("ownerTeamArrow"));
    m_arrow->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(teamZoneCss(AppColors::textSecondary)));
    // The arrow exists in a fixed zone as well, only hidden, so code that sets its text needs no
    // null check.
    m_arrow->setVisible(m_collapsible);
    row->addWidget(m_arrow);
    m_header = header;
    return header;
}

// The zone keeps its own copy, which markAnswered() may edit. A detail or management sheet that is
// already open keeps the values it was built with.
void OwnerTeamZone::setData(const OwnerDashboardData& data)
{
    m_data = data;
    refreshList();
}

// The flag passed to the callback asks for a forced reload; reloadForced() passes true. An empty
// function is allowed and selects the fallback there.
void OwnerTeamZone::setReload(std::function<void(bool)> reload)
{
    m_reload = std::move(reload);
}

void OwnerTeamZone::setInviteOpener(std::function<void()> opener)
{
    m_inviteOpener = std::move(opener);
}

// The new step is stored before the signal goes out, so a listener that sends the same step back
// stops at the comparison instead of looping.
void OwnerTeamZone::setCoachStep(std::optional<int> step)
{
    if (m_coachStep == step)
        return;
    m_coachStep = step;
    Q_EMIT coachStepChanged(step);
}

// Rebuilds all rows from m_data and then fits the list to them. The list has a fixed height, so
// this must run after each change of the trainers.
void OwnerTeamZone::refreshList()
{
    QList<OwnerTeamRow> rows;
    rows.reserve(m_data.trainers.size());
    for (const QVariantMap& t : std::as_const(m_data.trainers))
        rows << ownerTeamRowOf(t, m_data.commissions);
    // The count is taken first, because the rows are moved into the model on the next line and
    // must not be used afterwards.
    const int n = int(rows.size());
    m_model->setRows(std::move(rows));
    // At most 440 high; the list scrolls inside beyond that.
    const int full = n * OwnerTeamRowDelegate::kTeamRowHeight + std::max(0, n - 1) * OwnerTeamRowDelegate::kTeamRowGap;
    // Three rows need three heights and two gaps; with no rows the max() keeps the gaps at 0
    // instead of -1. A full height of 300 gives a list of 302 without a scroll bar, one of 500
    // gives 440 with the bar as needed.
    m_list->setFixedHeight(std::min(440, full + 2));
    m_list->setVerticalScrollBarPolicy(full > 440 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_list->setVisible(n > 0);
    m_empty->setVisible(n == 0);
}

// Animates the body's maximum height, since the layout would override a height set directly. The
// flag flips at once, not at the end, so the finish handlers can tell which state was asked for
// last.
void OwnerTeamZone::toggleCollapsed()
{
    if (!m_collapsible)
        return;
    m_collapsed = !m_collapsed;
    m_arrow->setText(m_collapsed ? QStringLiteral("›") : QStringLiteral("⌄"));
    // The body owns the animation, so it cannot outlive its target, and DeleteWhenStopped frees it
    // after the run.
    auto* anim = new QPropertyAnimation(m_body, "maximumHeight", m_body);
    anim->setDuration(220);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    if (m_collapsed) {
        anim->setStartValue(m_body->height());
        anim->setEndValue(0);
        QPointer<QWidget> body = m_body;
        // Hiding matters even at height 0, because a visible body would still cost the column its
        // spacing of 12. The test of m_collapsed keeps this handler from hiding a body that was
        // opened again during the animation.
        connect(anim, &QPropertyAnimation::finished, m_body, [this, body] {
            if (body && m_collapsed)
                body->hide();
        });
    } else {
        // The limit goes to 0 before show(), otherwise the body could appear at full height for a
        // moment before the animation starts.
        m_body->setMaximumHeight(0);
        m_body->show();
        anim->setStartValue(0);
        anim->setEndValue(m_body->sizeHint().height());
        // The limit is lifted at the end. If it stayed at the animated height, a later setData()
        // with more trainers would be cut off.
        connect(anim, &QPropertyAnimation::finished, m_body, [this] {
            if (!m_collapsed)
                m_body->setMaximumHeight(QWIDGETSIZE_MAX);
        });
        noteExpanded();
    }
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// Only step 0 reacts. An unset step compares unequal to 0, so without a running coach, or at any
// later step, opening the zone changes nothing.
void OwnerTeamZone::noteExpanded()
{
    // Opening the zone while the coach points at its header moves it on to "+ Nuovo".
    if (m_coachStep != 0)
        return;
    setCoachStep(1);
    QPointer<OwnerTeamZone> self = this;
    // The request waits for the next turn of the event loop, which gives the layout a chance to
    // take in the body just shown. The receiver can then measure the chip where it belongs.
    QTimer::singleShot(0, this, [self] {
        if (self)
            Q_EMIT self->scrollIntoViewRequested(self->m_newChip, 400, 0.2);
    });
}

// Lets a header outside the zone take over. The zone's header is hidden and the chip is detached
// and returned without a parent, so the caller has to place it in a layout of its own. The chip's
// click stays connected to the zone. A null header, or the one already in use, changes nothing and
// just returns the chip.
QWidget* OwnerTeamZone::useSectionHeader(QWidget* sectionHeader)
{
    if (sectionHeader && sectionHeader != m_header) {
        m_header->hide();
        if (m_header->layout())
            m_header->layout()->removeWidget(m_newChip);
        // From here on the old header no longer owns the chip and would not delete it.
        m_newChip->setParent(nullptr);
        m_header = sectionHeader;
    }
    return m_newChip;
}

// Uses the host nearest to the zone. With none around, the text is dropped silently, so nothing
// may depend on its being seen.
void OwnerTeamZone::snack(const QString& text, int ms)
{
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, false, ms);
}

void OwnerTeamZone::reloadForced()
{
    // Forced: the bundle held would still list the professional.
    if (m_reload)
        m_reload(true);
    else
        m_container.invalidate(ownerDashboardBundleProvider);
}

// Opens the sheet for one row of the model. A row number outside the current rows, or a zone
// without a host, ends the call without effect.
void OwnerTeamZone::openTrainerDetail(int row)
{
    if (row < 0 || row >= m_model->rows().size())
        return;
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        return;
    // This refers into the model and holds only until the next setRows(). It is used right away to
    // build the sheet and is not captured below.
    const OwnerTeamRow& r = m_model->rows().at(row);
    auto* content = new OwnerTrainerDetailSheet(r.professional, r.commission);
    SheetOptions options;
    options.isScrollControlled = true;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 520;
    QPointer<AppSheet> sheet = host->openSheet(content, TeamPalette::sheet, options);
    // Whether the sheet became a centred dialog is known only once it is open, so the handle is
    // adjusted afterwards.
    content->setHandleVisible(!sheet->isDialog());
    QPointer<OwnerTeamZone> self = this;
    connect(content, &OwnerTrainerDetailSheet::chatRequested, content, [self, sheet, content] {
        // The values are copied out before close(), so nothing has to be read from the content
        // once its sheet is going away. The chat then opens without the sheet in front of it.
        const QString id = content->trainerId();
        const QString name = content->trainerName();
        const std::optional<QString> picture = content->picture();
        if (sheet)
            sheet->close();
        if (self)
            fireAndForget(self->openChatWithTrainer(id, name, picture), "[OwnerTeam]");
    });
}

// Looks for an existing conversation with this person and otherwise prepares a new one from the
// id, name and picture. The parameters are taken by value because the coroutine goes on after its
// caller has returned.
QCoro::Task<> OwnerTeamZone::openChatWithTrainer(QString id, QString name, std::optional<QString> picture)
{
    QPointer<OwnerTeamZone> self = this;
    ProviderContainer& container = m_container;
    const std::shared_ptr<ClientMessagingOps> ops = container.read(clientMessagingOpsProvider);
    QJsonObject conversation;
    QString failure;
    try {
        const QJsonArray list = co_await ops->getConversations();
        for (const QJsonValue& v : list) {
            const QVariantMap c = v.toObject().toVariantMap();
            // Compared as texts through ownerTeamText(), so an id sent as the number 7 matches
            // "7". The first match wins.
            if (ownerTeamText(c, QStringLiteral("other_user_id")) == id) {
                conversation = v.toObject();
                break;
            }
        }
    } catch (...) {
        // Only the text is kept here, since a coroutine cannot co_await inside a catch block and
        // the checks below must run first. A null failure means success.
        failure = ownerTeamErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    // After a failed read it is unknown whether a conversation exists, so no new one is started.
    if (!failure.isNull()) {
        self->snack(QStringLiteral("Errore apertura chat: ") + failure);
        co_return;
    }
    // The draft uses the same keys as a listed conversation, with an empty id, and a missing
    // picture becomes a JSON null.
    if (conversation.isEmpty()) {
        conversation.insert(QStringLiteral("id"), QString());
        conversation.insert(QStringLiteral("other_user_id"), id);
        conversation.insert(QStringLiteral("other_user_name"), name);
        conversation.insert(QStringLiteral("other_user_profile_picture"), picture ? QJsonValue(*picture) : QJsonValue());
    }
    const IntentSheets& sheets = *container.read(intentSheetsProvider);
    // The chat function is optional; when none is set, nothing opens.
    if (sheets.chat)
        sheets.chat(self, conversation);
}

// The flag drops further taps while the gym code is being fetched, which would otherwise open one
// sheet per tap. It covers the opening only, not the time the sheet is up.
void OwnerTeamZone::openTeamManagement()
{
    if (m_teamOpening)
        return;
    fireAndForget(teamManagementTask(), "[OwnerTeam]");
}

QCoro::Task<> OwnerTeamZone::teamManagementTask()
{
    // QCoro tasks start running at the call, so the flag is already set when fireAndForget() is
    // reached.
    m_teamOpening = true;
    QPointer<OwnerTeamZone> self = this;
    const std::shared_ptr<OwnerService> service = m_container.read(ownerServiceProvider);
    QString code;
    QString codeError;
    try {
        // A failure does not stop the sheet: the lists are still useful, and the error text takes
        // the place of the code in the footer.
        code = co_await service->getGymCode();
    } catch (...) {
        codeError = ownerTeamErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    // Cleared before the host is checked. Behind that check, one missing host would block the link
    // for good.
    m_teamOpening = false;
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        co_return;
    // m_data is read after the wait, so the sheet shows what the zone holds now, not what it held
    // at the tap.
    auto* content = new OwnerTeamManageSheet(m_data.pendingTrainers, m_data.trainers, code, codeError);
    SheetOptions options;
    options.isScrollControlled = true;
    // In a window 1000 high the sheet stops at 800, and its rows scroll beyond that.
    options.maxHeight = int(window()->height() * 0.8);
    QPointer<AppSheet> sheet = host->openSheet(content, TeamPalette::sheet, options);
    connect(content, &OwnerTeamManageSheet::closeRequested, content, [sheet] {
        if (sheet)
            sheet->close();
    });
    connect(content, &OwnerTeamManageSheet::codeCopied, this, [this] { snack(QStringLiteral("Codice copiato!")); });
    // The sheet closes without waiting for the answer. The task belongs to the zone and reports a
    // failure through snack(), so it does not need the sheet.
    connect(content, &OwnerTeamManageSheet::approveRequested, this, [this, sheet](const QString& id) {
        approveTrainer(id);
        if (sheet)
            sheet->close();
    });
    connect(content, &OwnerTeamManageSheet::rejectRequested, this, [this, sheet](const QString& id, const QString& name) {
        // The confirmation opens on the root and stays when the sheet goes.
        rejectTrainer(id, name);
        if (sheet)
            sheet->close();
    });
}

void OwnerTeamZone::approveTrainer(const QString& id)
{
    fireAndForget(approveTask(id), "[OwnerTeam]");
}

void OwnerTeamZone::rejectTrainer(const QString& id, const QString& name)
{
    fireAndForget(rejectTask(id, name), "[OwnerTeam]");
}

// The id is a copy because the signal's reference ends with the click handler. Only a successful
// call removes the request from the pending list and reloads; after a failure it stays and can be
// answered again.
QCoro::Task<> OwnerTeamZone::approveTask(QString id)
{
    QPointer<OwnerTeamZone> self = this;
    const std::shared_ptr<OwnerService> service = m_container.read(ownerServiceProvider);
    QString failure;
    try {
        co_await service->approveTrainer(id);
    } catch (...) {
        failure = ownerTeamErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (!failure.isNull()) {
        snack(QStringLiteral("Errore: ") + failure);
        co_return;
    }
    // The local list is corrected before the reload starts, so reopening the sheet in between does
    // not offer the same person again.
    markAnswered(id);
    reloadForced();
}

// Asks first and calls the service only after a yes. The question needs the outermost host because
// the sheet it came from closes right after; without that host the rejection is dropped, never
// sent unconfirmed.
QCoro::Task<> OwnerTeamZone::rejectTask(QString id, QString name)
{
    QPointer<OwnerTeamZone> self = this;
    OverlayHost* root = ownerRootOverlayOf(this);
    if (!root)
        co_return;
    ConfirmRequest request;
    request.title = QStringLiteral("Rifiuta Trainer");
    request.message = QStringLiteral("Sei sicuro di voler rifiutare ") + name + QStringLiteral("?");
    request.confirmText = QStringLiteral("Rifiuta");
    request.cancelText = QStringLiteral("Annulla");
    request.destructive = true;
    const bool yes = co_await confirm(root, request);
    // The zone may have gone while the question was open. A no ends here without a message.
    if (!self || !yes)
        co_return;
    const std::shared_ptr<OwnerService> service = m_container.read(ownerServiceProvider);
    QString failure;
    try {
        co_await service->rejectTrainer(id);
    } catch (...) {
        failure = ownerTeamErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (!failure.isNull()) {
        snack(QStringLiteral("Errore: ") + failure);
        co_return;
    }
    markAnswered(id);
    reloadForced();
}

// Removes each pending entry with this id and emits trainerAnswered even if there was none. The
// list of active trainers is left alone, so an approved professional shows up there only with the
// next setData().
void OwnerTeamZone::markAnswered(const QString& id)
{
    // Out of the pending list at once, whatever the reload brings.
    m_data.pendingTrainers.removeIf(
        [&id](const QVariantMap& t) { return t.value(QStringLiteral("id")).toString() == id; });
    Q_EMIT trainerAnswered(id);
}

// Works like openTeamManagement(): further taps are ignored until the month has loaded and the
// sheet can open.
void OwnerTeamZone::openCommissions()
{
    if (m_commissionsOpening)
        return;
    fireAndForget(commissionsTask(), "[OwnerTeam]");
}

QCoro::Task<> OwnerTeamZone::commissionsTask()
{
    m_commissionsOpening = true;
    QPointer<OwnerTeamZone> self = this;
    QPointer<OwnerCommissionLoads> loads = m_loads;
    // The sheet always opens on the month, once its load has ended.
    co_await loads->load(QStringLiteral("month"));
    if (!self)
        co_return;
    // Cleared ahead of the host check, so a missing host does not leave the link dead.
    m_commissionsOpening = false;
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        co_return;
    // The sheet receives the shared loads object that has just fetched the month, plus the
    // commission rows of the current data.
    auto* content = new OwnerCommissionsSheet(m_container, m_loads, m_data.commissions);
    SheetOptions options;
    options.isScrollControlled = true;
    options.maxHeight = int(window()->height() * 0.85);
    QPointer<AppSheet> sheet = host->openSheet(content, TeamPalette::sheet, options);
    connect(content, &OwnerCommissionsSheet::closeRequested, content, [sheet] {
        if (sheet)
            sheet->close();
    });
    connect(content, &OwnerCommissionsSheet::message, this, [this](const QString& text, int ms) { snack(text, ms); });
}

// Opens the form on the outermost host and connects its two outcomes, an account or an invitation
// code. Each task receives guarded pointers to the dialog and the form, because either can be
// closed while the request is running.
void OwnerTeamZone::openInviteDialog()
{
    OverlayHost* root = ownerRootOverlayOf(this);
    if (!root)
        return;
    auto* form = new OwnerInviteStaffDialog;
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 460;
    QPointer<AppSheet> dialog = root->openSheet(form, TeamPalette::sheet, options);
    QPointer<OwnerInviteStaffDialog> formGuard = form;
    QPointer<OwnerTeamZone> self = this;
    connect(form, &OwnerInviteStaffDialog::createAccountRequested, form,
            [self, dialog, formGuard](const QString& name, const QString& role) {
                if (self)
                    fireAndForget(self->createAccountTask(dialog, formGuard, name, role), "[OwnerTeam]");
            });
    connect(form, &OwnerInviteStaffDialog::generateCodeRequested, form,
            [self, dialog, formGuard](const QString& name, const QString& role) {
                if (self)
                    fireAndForget(self->createCodeTask(dialog, formGuard, name, role), "[OwnerTeam]");
            });
}

// Marks the form busy, sends the request and, on success, replaces the form with the new
// credentials. On failure the form stays open with its input, ready for another try.
QCoro::Task<> OwnerTeamZone::createAccountTask(QPointer<AppSheet> dialog, QPointer<OwnerInviteStaffDialog> form,
                                               QString name, QString role)
{
    QPointer<OwnerTeamZone> self = this;
    if (form)
        form->setBusy(true);
    const std::shared_ptr<OwnerService> service = m_container.read(ownerServiceProvider);
    const OJson body = OJson::object({{QStringLiteral("name"), name}, {QStringLiteral("role"), role}});
    QJsonObject answer;
    QString failure;
    try {
        answer = co_await service->inviteStaff(body);
    } catch (...) {
        failure = ownerTeamErrorText(std::current_exception());
    }
    // Released before the zone is checked. The form lives on the outermost host and can outlast
    // the zone, and would otherwise stay busy for good.
    if (form)
        form->setBusy(false);
    if (!self)
        co_return;
    // Looked up after the wait, as the host present at the tap may no longer be there.
    OverlayHost* root = ownerRootOverlayOf(this);
    if (!failure.isNull()) {
        if (root)
            root->showSnack(QStringLiteral("Errore: ") + failure, false, 4000);
        co_return;
    }
    if (dialog)
        dialog->close();
    // The account exists by now, so the reload comes before the check for a host; the team is
    // refreshed even if the credentials cannot be shown.
    reloadForced();
    if (!root)
        co_return;
    const QVariantMap a = answer.toVariantMap();
    auto* content = new OwnerStaffCredentialsDialog(name, ownerTeamText(a, QStringLiteral("temporary_password")), role,
                                                    ownerTeamText(a, QStringLiteral("username")));
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 460;
    // With dismissal turned off, doneRequested is the route that closes it, which keeps the
    // temporary password on screen until the owner confirms.
    options.isDismissible = false;
    QPointer<AppSheet> shown = root->openSheet(content, TeamPalette::sheet, options);
    QPointer<OverlayHost> rootGuard = root;
    connect(content, &OwnerStaffCredentialsDialog::doneRequested, content, [shown] {
        if (shown)
            shown->close();
    });
    // Goes through the guarded host instead of snack(), so a copy is still confirmed when the zone
    // has been deleted meanwhile.
    connect(content, &OwnerStaffCredentialsDialog::copied, content, [rootGuard](const QString& text) {
        if (rootGuard)
            rootGuard->showSnack(text, false, 2000);
    });
}

// Follows the same steps as createAccountTask(), with the form released first and closed only on
// success, but ends with a code to share and does not reload the dashboard.
QCoro::Task<> OwnerTeamZone::createCodeTask(QPointer<AppSheet> dialog, QPointer<OwnerInviteStaffDialog> form,
                                            QString name, QString role)
{
    QPointer<OwnerTeamZone> self = this;
    if (form)
        form->setBusy(true);
    const std::shared_ptr<OwnerService> service = m_container.read(ownerServiceProvider);
    // An empty name is sent as no label at all instead of an empty text; "Anna" is sent as it is.
    // The dialog below receives the name unchanged in both cases.
    const std::optional<QString> label = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    QJsonObject answer;
    QString failure;
    try {
        answer = co_await service->createTrainerInvite(label, role);
    } catch (...) {
        failure = ownerTeamErrorText(std::current_exception());
    }
    if (form)
        form->setBusy(false);
    if (!self)
        co_return;
    OverlayHost* root = ownerRootOverlayOf(this);
    if (!failure.isNull()) {
        if (root)
            root->showSnack(QStringLiteral("Errore: ") + failure, false, 4000);
        co_return;
    }
    if (dialog)
        dialog->close();
    if (!root)
        co_return;
    // A missing code in the answer becomes an empty text through ownerTeamText(). The opener is
    // passed in so that the dialog can open links without knowing the container.
    auto* content = new OwnerInviteCodeDialog(ownerTeamText(answer.toVariantMap(), QStringLiteral("code")), name, role,
                                              m_container.read(urlOpenerProvider));
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 460;
    QPointer<AppSheet> shown = root->openSheet(content, TeamPalette::sheet, options);
    QPointer<OverlayHost> rootGuard = root;
    connect(content, &OwnerInviteCodeDialog::doneRequested, content, [shown] {
        if (shown)
            shown->close();
    });
    connect(content, &OwnerInviteCodeDialog::copied, content, [rootGuard](const QString& text) {
        if (rootGuard)
            rootGuard->showSnack(text, false, 2000);
    });
}
