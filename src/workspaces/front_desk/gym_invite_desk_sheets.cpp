/*
 * Shows the desk the invitations it has sent: one sheet follows a single invitation through its
 * stages, another lists the outgoing ones, and a tap filter on a widget opens that list. The
 * waiting sheet learns of changes from the web socket and from a repeating poll, and both end in
 * the same status update, which redraws the body. Confirming or cancelling goes through the staff
 * service and then invalidates the outgoing invitations provider, which the list watches. The
 * actions are coroutines, so a sheet may be gone when a request returns; they keep guarded
 * pointers and check them before touching it.
 */
#include "workspaces/front_desk/gym_invite_desk_sheets.h"

#include "core/config/api_config.h"
#include "core/theme/gym_invite_palette.h"
#include "core/theme/theme.h"
#include "features/gym_invites/gym_invite_record.h"
#include "features/gym_invites/gym_invite_widgets.h"
#include "features/live/live_providers.h"
#include "features/live/websocket_service.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "workspaces/front_desk/staff_provider.h"
#include "workspaces/front_desk/staff_service.h"
#include "workspaces/front_desk/staff_service_provider.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The poll's timers come from a provider, so a container can supply another source without a
// change to the sheet.
const Provider<TimerSource> staffInviteTimersProvider{
    QStringLiteral("staffInviteTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

namespace {

// How one stage looks. An empty glyph is meaningful: rebuild() then draws the progress ring in its
// place, and glyphColor goes unused.
struct DeskStageView {
    QString glyph;
    QColor glyphColor;
    QString title;
    QString text;
};

// Picks the texts for a stage. A rejection shows the reason when there is one: "troppo caro" gives
// "Motivo: troppo caro", while a null or empty reason gives the sentence with the name. A stage
// that matches none of the tests falls through to the cancelled view, so a new stage needs its own
// branch here.
DeskStageView deskStageView(const QString& stage, const QString& name, const std::optional<QString>& reason)
{
    if (stage == QLatin1String("pending"))
        return {QString(), AppColors::primary, QStringLiteral("Invito inviato"),
                name + QStringLiteral(" riceverà la notifica.\nQuesta finestra si aggiornerà appena risponde.")};
    if (stage == QLatin1String("accepted"))
        return {QStringLiteral("✓"), AppColors::success, QStringLiteral("Invito accettato"),
                name + QStringLiteral(" è pronto. Fai firmare i documenti, poi conferma qui.")};
    if (stage == QLatin1String("paperwork_signed"))
        return {QStringLiteral("€"), AppColors::primary, QStringLiteral("Documenti confermati"),
                name + QStringLiteral(" sta scegliendo come pagare.\nPuoi chiudere — riceverai una notifica al "
                                      "completamento.")};
    if (stage == QLatin1String("rejected"))
        return {QStringLiteral("✕"), AppColors::error, QStringLiteral("Invito rifiutato"),
                reason && !reason->isEmpty() ? QStringLiteral("Motivo: ") + *reason
                                             : name + QStringLiteral(" ha rifiutato l'invito.")};
    if (stage == QLatin1String("completed"))
        return {QStringLiteral("★"), AppColors::success, QStringLiteral("Iscrizione completata"),
                name + QStringLiteral(" è ora membro della palestra.")};
    return {QStringLiteral("⊘"), AppColors::grey500, QStringLiteral("Invito annullato"),
            QStringLiteral("L'invito è stato annullato.")};
}

// The desk's question before confirming the papers.
QCoro::Task<bool> askPaperworkSigned(QWidget* context, QString text)
{
    ConfirmRequest request;
    request.title = QStringLiteral("Conferma documenti");
    request.message = text;
    request.confirmText = QStringLiteral("Sì, confermo");
    request.cancelText = QStringLiteral("Annulla");
    co_return co_await confirm(context, request);
}

// Opens the outgoing list on a tap of a widget that has no click signal of its own. It is a child
// of the widget it watches, so it goes when the widget goes and m_chip stays valid; the container
// is held by a guarded pointer, because nothing ties its life to the widget's.
class OutgoingChipTap : public QObject {
public:
    OutgoingChipTap(QWidget* chip, ProviderContainer& ref) : QObject(chip), m_chip(chip), m_ref(&ref) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_chip && event->type() == QEvent::MouseButtonRelease && m_ref) {
            auto* e = static_cast<QMouseEvent*>(event);
            // The release must be the left button's and fall inside the widget, so pressing and
            // then dragging off cancels the tap. A tap that counts is consumed; other events pass
            // on.
            if (e->button() == Qt::LeftButton && m_chip->rect().contains(e->position().toPoint())) {
                fireAndForget(showOutgoingInvitesSheet(m_chip, *m_ref), "[Invites]");
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_chip;
    QPointer<ProviderContainer> m_ref;
};

} // namespace

// ---- Waiting sheet

StaffInviteWaitingSheet::StaffInviteWaitingSheet(ProviderContainer& ref, QString inviteId, QString inviteeName,
                                                 QWidget* callerContext, bool asBottomSheet, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_id(std::move(inviteId))
    , m_name(std::move(inviteeName))
    , m_caller(callerContext)
    , m_asBottomSheet(asBottomSheet)
    , m_timers(ref.read(staffInviteTimersProvider))
{
    setObjectName(QStringLiteral("staffInviteWaitingSheet"));
    auto* outer = new QVBoxLayout(this);
    // The top margin is smaller for a bottom sheet because rebuild() puts the drag handle and its
    // spacing there.
    outer->setContentsMargins(24, asBottomSheet ? 10 : 20, 24, 20);
    m_body = new QVBoxLayout;
    m_body->setSpacing(0);
    outer->addLayout(m_body);
    rebuild();
    // The subscription ends with the sheet (its context object).
    std::shared_ptr<WebSocketService> ws = ref.read(websocketServiceProvider);
    // The signal carries events for whichever invitation changed, so those with another id are
    // ignored.
    connect(ws.get(), &WebSocketService::gymInviteStatusChanged, this, [this](const GymInviteStatusEvent& e) {
        if (e.inviteId == m_id)
            applyStatus(e.paperworkSignedAt, e.status, e.reason);
    });
    // The poll backs up the socket: a change whose event did not arrive is found at a later tick.
    // The callback holds a bare this, so the timer must not outlast the sheet; m_poll keeps it and
    // closeSheet() releases it.
    m_poll = m_timers->repeating(kPollInterval, [this] { fireAndForget(pollOnce(), "[InviteWaiting]"); });
}

StaffInviteWaitingSheet::~StaffInviteWaitingSheet() = default;

// The one way in for news from outside, used by the socket and the poll alike. The next stage is
// worked out from the current one together with the status and the signing time, so the same
// answer may arrive many times without harm.
void StaffInviteWaitingSheet::applyStatus(const QString& signedAt, const QString& status,
                                          const std::optional<QString>& reason)
{
    const QString next = gyminvite::deskStage(m_stage, status, signedAt);
    // An empty reason is stored as none.
    if (status == QLatin1String(gyminvite::kRejected))
        m_rejectReason = reason && !reason->isEmpty() ? reason : std::nullopt;
    // An unchanged stage leaves the widgets alone, so a poll that brings no news does not replace
    // the buttons under the user's pointer. A rejection is redrawn even at the same stage, since
    // its text depends on the reason just stored.
    if (next == m_stage && status != QLatin1String(gyminvite::kRejected))
        return;
    m_stage = next;
    rebuild();
}

// Fetches the outgoing invitations and looks for this sheet's own among them. If it is not in the
// answer, the stage stays as it was: absence is not read as a cancellation.
QCoro::Task<> StaffInviteWaitingSheet::pollOnce()
{
    // The sheet can be closed and deleted while the request runs, so nothing of it may be used
    // after the await until this pointer has been checked. The other coroutines here follow the
    // same pattern.
    QPointer<StaffInviteWaitingSheet> self = this;
    std::shared_ptr<StaffService> service = m_ref.read(staffServiceProvider);
    QJsonArray invites;
    try {
        invites = co_await service->getOutgoingGymInvites();
    } catch (...) {
        co_return; // the next tick tries again
    }
    if (!self)
        co_return;
    for (const QJsonValue& v : invites) {
        const QJsonObject row = v.toObject();
        if (gyminvite::text(row.value(QLatin1String("id"))) != m_id)
            continue;
        applyStatus(gyminvite::text(row.value(QLatin1String("paperwork_signed_at"))),
                    gyminvite::text(row.value(QLatin1String("status"))));
        break;
    }
}

// Asks, sends the confirmation, then redraws. The buttons are disabled while the request runs, and
// a failure leaves the stage as it was, so the desk can try again.
QCoro::Task<> StaffInviteWaitingSheet::confirmPaperwork()
{
    if (m_busy)
        co_return;
    QPointer<StaffInviteWaitingSheet> self = this;
    const bool yes = co_await askPaperworkSigned(
        this, m_name + QStringLiteral(" ha firmato i documenti?\n\nDopo la conferma riceverà la richiesta di pagamento."));
    // The busy flag is tested a second time because the question suspends this coroutine: a
    // cancellation may have begun while it was open.
    if (!yes || !self || m_busy)
        co_return;
    // Taken as a local reference so that the container can still be reached after the await, when
    // the sheet and its members may be gone.
    ProviderContainer& ref = m_ref;
    m_busy = true;
    rebuild();
    std::shared_ptr<StaffService> service = ref.read(staffServiceProvider);
    try {
        co_await service->confirmGymInvitePaperwork(m_id);
        // Comes before the check on the sheet: the server has accepted the confirmation, so the
        // list must be read again even if this sheet was closed meanwhile.
        ref.invalidate(staffOutgoingInvitesProvider);
        // The stage moves on at once instead of waiting for the socket or the next poll; the
        // rebuild below draws it.
        if (self)
            m_stage = QStringLiteral("paperwork_signed");
    } catch (...) {
        // The exception is available through current_exception() only inside this handler, so the
        // message is made here.
        const QString error = gyminvite::detailOr(std::current_exception(), QStringLiteral("Errore nella conferma"));
        if (self)
            showSnack(this, error, true);
    }
    if (!self)
        co_return;
    // Reached after success and failure alike. Without it the busy flag would block both actions
    // for as long as the sheet lives.
    m_busy = false;
    rebuild();
}

// Withdraws the invitation without a further question. On failure the sheet stays open with its
// buttons enabled again; on success it closes, which is why the busy flag is not cleared on that
// path.
QCoro::Task<> StaffInviteWaitingSheet::cancelInvite()
{
    if (m_busy)
        co_return;
    QPointer<StaffInviteWaitingSheet> self = this;
    // Copied before the await, since the success message goes to the widget that opened the sheet
    // and m_caller cannot be read once the sheet is gone.
    QPointer<QWidget> caller = m_caller;
    ProviderContainer& ref = m_ref;
    m_busy = true;
    rebuild();
    std::shared_ptr<StaffService> service = ref.read(staffServiceProvider);
    try {
        co_await service->cancelGymInvite(m_id);
    } catch (...) {
        const QString error = gyminvite::detailOr(std::current_exception(), QStringLiteral("Errore nell'annullamento"));
        if (self) {
            m_busy = false;
            rebuild();
            showSnack(this, error, true);
        }
        co_return;
    }
    ref.invalidate(staffOutgoingInvitesProvider);
    if (!self)
        co_return;
    // The sheet closes first and the message then appears on the caller. Only locals are used
    // after this call.
    closeSheet();
    if (caller)
        showSnack(caller, QStringLiteral("Invito annullato"));
}

// Stops the poll before closing, so no new request starts while the sheet goes away. Where the
// widget is not inside an AppSheet, stopping the poll is all that happens.
void StaffInviteWaitingSheet::closeSheet()
{
    m_poll.reset();
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close();
}

// Draws the body from m_stage, m_rejectReason and m_busy, starting from an empty layout each time.
// A change to any of them shows only after this is called, and a pointer to a button from an
// earlier build must not be kept.
void StaffInviteWaitingSheet::rebuild()
{
    gyminvite::clearLayout(m_body);
    // The old buttons went with the layout, so the pointers are cleared first; a stage that does
    // not create a button leaves its pointer null.
    m_confirm = nullptr;
    m_cancel = nullptr;
    m_close = nullptr;
    if (m_asBottomSheet) {
        m_body->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
        m_body->addSpacing(16);
    }
    const DeskStageView view = deskStageView(m_stage, m_name, m_rejectReason);
    m_body->addSpacing(12);
    if (view.glyph.isEmpty()) {
        m_body->addWidget(new ProgressRing(38, 3, AppColors::primary, this), 0, Qt::AlignHCenter);
    } else {
        QLabel* glyph =
            StyledText::label(view.glyph, 30, 700, view.glyphColor, this, StyledText::Option::wrap);
        glyph->setAlignment(Qt::AlignCenter);
        m_body->addWidget(glyph);
    }
    m_body->addSpacing(14);
    QLabel* title =
        StyledText::label(view.title, 17, 700, AppColors::text, this, StyledText::Option::wrap);
    title->setObjectName(QStringLiteral("staffInviteStageTitle"));
    title->setAlignment(Qt::AlignCenter);
    m_body->addWidget(title);
    m_body->addSpacing(6);
    QLabel* text = StyledText::label(view.text, 13, 400, AppColors::textSecondary, this,
                                     StyledText::Option::wrap);
    text->setObjectName(QStringLiteral("staffInviteStageText"));
    text->setAlignment(Qt::AlignCenter);
    m_body->addWidget(text);
    m_body->addSpacing(20);
    // These are the stages in which the invitation can still be withdrawn. Confirming is narrower
    // and is offered in "accepted" alone; from "paperwork_signed" on, only the closing button
    // remains.
    const bool open = m_stage == QLatin1String("pending") || m_stage == QLatin1String("accepted");
    if (m_stage == QLatin1String("accepted")) {
        m_confirm = new PrimaryButton(QStringLiteral("Conferma documenti"),
                                      [this] { fireAndForget(confirmPaperwork(), "[InviteWaiting]"); }, this);
        m_confirm->setObjectName(QStringLiteral("staffInviteConfirm"));
        m_confirm->setFullWidth(true);
        m_confirm->setLoading(m_busy);
        m_confirm->setEnabled(!m_busy);
        m_body->addWidget(m_confirm);
        m_body->addSpacing(4);
    }
    if (open) {
        m_cancel = gyminvite::textButton(QStringLiteral("Annulla invito"), AppColors::error, "staffInviteCancel", this);
        m_cancel->setEnabled(!m_busy);
        connect(m_cancel, &QPushButton::clicked, this, [this] { fireAndForget(cancelInvite(), "[InviteWaiting]"); });
        m_body->addWidget(m_cancel);
        // The sheet follows the invitation, it does not hold the desk: the list keeps it.
        m_close = gyminvite::textButton(QStringLiteral("Chiudi"), AppColors::textSecondary, "staffInviteClose", this);
        connect(m_close, &QPushButton::clicked, this, [this] { closeSheet(); });
        m_body->addWidget(m_close);
    } else {
        // Closing is now the main action and gets the full-width button. It has the same object
        // name as the text button above, so a lookup by name finds it at either stage, while
        // m_close is set only for the text button.
        auto* close = new PrimaryButton(QStringLiteral("Chiudi"), [this] { closeSheet(); }, this);
        close->setObjectName(QStringLiteral("staffInviteClose"));
        close->setFullWidth(true);
        m_body->addWidget(close);
        m_close = nullptr;
    }
    gyminvite::revealBuilt(this);
    // Stages differ in height, for instance "accepted" has one button more than "pending", so the
    // sheet is laid out again after each build.
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->relayout();
}

// Opens the waiting sheet in the form that suits the window. The comparison is strict: a window
// exactly kDialogAbove wide still gets the bottom sheet, with the drag handle.
QCoro::Task<> showStaffInviteWaitingSheet(QWidget* context, ProviderContainer& ref, QString inviteId,
                                          QString inviteeName)
{
    const bool dialog = gyminvite::windowWidth(context) > StaffInviteWaitingSheet::kDialogAbove;
    auto* sheet = new StaffInviteWaitingSheet(ref, inviteId, inviteeName, context, !dialog);
    SheetOptions options;
    options.centerOnDesktop = dialog;
    options.desktopMaxWidth = 460;
    // The sheet is not dismissible, so every stage that rebuild() draws has to include a way to
    // close it.
    options.isDismissible = false;
    options.isScrollControlled = true;
    co_await showAppBottomSheet(context, sheet, GymInvitePalette::sheet, options);
}

// ---- Outgoing invitations

OutgoingInvitesSheet::OutgoingInvitesSheet(ProviderContainer& ref, QWidget* callerContext, QWidget* parent)
    : QWidget(parent), m_ref(ref), m_caller(callerContext)
{
    setObjectName(QStringLiteral("outgoingInvitesSheet"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 10, 20, 20);
    col->setSpacing(0);
    col->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    col->addSpacing(16);
    col->addWidget(StyledText::label(QStringLiteral("Inviti inviati"), 18, 700, AppColors::text,
                                     this, StyledText::Option::wrap));
    col->addSpacing(16);
    m_list = new QVBoxLayout;
    m_list->setSpacing(8);
    col->addLayout(m_list);
    QPointer<OutgoingInvitesSheet> self = this;
    // The list is redrawn from this watch alone: cancel() and confirmPaperwork() invalidate the
    // provider and do not remove rows themselves.
    ref.watch(staffOutgoingInvitesProvider, this,
              std::function<void(const AsyncValue<QJsonArray>&)>([self](const AsyncValue<QJsonArray>& v) {
                  if (self)
                      self->show(v);
              }));
}

// The invitation rows in the order shown. Spacers have no widget, and the ring and the two
// messages do not carry the row's object name, so an empty or failed list gives no rows.
QList<QWidget*> OutgoingInvitesSheet::rows() const
{
    QList<QWidget*> out;
    for (int i = 0; i < m_list->count(); ++i)
        if (QWidget* w = m_list->itemAt(i)->widget(); w && w->objectName() == QLatin1String("outgoingInviteRow"))
            out << w;
    return out;
}

// Replaces the whole content for the provider's state. A value is tested first, so a state holding
// both a value and an error shows the rows; the ring is left for a state with neither.
void OutgoingInvitesSheet::show(const AsyncValue<QJsonArray>& v)
{
    gyminvite::clearLayout(m_list);
    auto centred = [this](const QString& text, const char* name) {
        QLabel* l = StyledText::label(text, 13, 400, AppColors::textSecondary, this,
                                      StyledText::Option::wrap);
        l->setObjectName(QLatin1String(name));
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    if (v.hasValue()) {
        if (v.value->isEmpty()) {
            m_list->addSpacing(32);
            m_list->addWidget(centred(QStringLiteral("Nessun invito in attesa."), "outgoingInvitesEmpty"));
            m_list->addSpacing(32);
        }
        for (const QJsonValue& entry : *v.value)
            m_list->addWidget(row(entry.toObject()));
    } else if (v.hasError()) {
        m_list->addWidget(centred(QStringLiteral("Errore nel caricamento"), "outgoingInvitesError"));
    } else {
        m_list->addWidget(new ProgressRing(28, 3, AppColors::primary, this), 0, Qt::AlignHCenter);
    }
    gyminvite::revealBuilt(this);
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->relayout();
}

// Builds one invitation's box: picture, name, state and the actions that state allows. An
// invitation without a username appears as "Utente", in the label and in the question that
// confirming asks.
QWidget* OutgoingInvitesSheet::row(const QJsonObject& invite)
{
    auto* box = new gyminvite::InviteBox(AppColors::white(0.04), QColor(Qt::transparent), 12, this);
    box->setObjectName(QStringLiteral("outgoingInviteRow"));
    const QString id = gyminvite::text(invite.value(QLatin1String("id")));
    QString name = gyminvite::text(invite.value(QLatin1String("invitee_username")));
    if (name.isEmpty())
        name = QStringLiteral("Utente");
    box->setProperty("inviteId", id);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(12, 10, 12, 10);
    h->setSpacing(12);
    h->addWidget(gyminvite::avatar(
        gyminvite::pictureUrl(gyminvite::text(invite.value(QLatin1String("invitee_profile_picture"))), ApiConfig::baseUrl()),
        name, 18, box));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* nameLabel =
        StyledText::label(name, 14, 600, AppColors::text, box, StyledText::Option::wrap);
    nameLabel->setObjectName(QStringLiteral("outgoingInviteName"));
    texts->addWidget(nameLabel);
    // The kind decides the label, its colour and the buttons. Paperwork reads "Documenti da
    // firmare" and has "Conferma" beside a "✕"; payment has only the "✕"; waiting has "Annulla"
    // written out.
    const gyminvite::RowLabel kind = gyminvite::rowLabel(invite);
    QString labelText = QStringLiteral("In attesa");
    QColor color = AppColors::warning;
    if (kind == gyminvite::RowLabel::payment) {
        labelText = QStringLiteral("In attesa di pagamento");
        color = AppColors::success;
    } else if (kind == gyminvite::RowLabel::paperwork) {
        labelText = QStringLiteral("Documenti da firmare");
        color = AppColors::primary;
    }
    QLabel* state = StyledText::label(labelText, 12, 400, color, box, StyledText::Option::wrap);
    state->setObjectName(QStringLiteral("outgoingInviteLabel"));
    texts->addWidget(state);
    h->addLayout(texts, 1);
    // Both actions address the invitation by its id, so a row without one is shown without
    // buttons.
    if (!id.isEmpty()) {
        if (kind == gyminvite::RowLabel::paperwork) {
            // The id and name are captured by value, because the button is pressed long after this
            // method's locals have gone.
            auto* confirmButton = new PrimaryButton(QStringLiteral("Conferma"), [this, id, name] {
                fireAndForget(confirmPaperwork(id, name), "[Invites]");
            }, box);
            confirmButton->setObjectName(QStringLiteral("outgoingInviteConfirm"));
            confirmButton->setMinimumHeight(32);
            h->addWidget(confirmButton);
        }
        QPushButton* cancelButton = kind == gyminvite::RowLabel::waiting
            ? gyminvite::textButton(QStringLiteral("Annulla"), AppColors::error, "outgoingInviteCancel", box)
            : gyminvite::textButton(QStringLiteral("✕"), AppColors::error, "outgoingInviteCancel", box);
        cancelButton->setToolTip(QStringLiteral("Annulla invito"));
        cancelButton->setMinimumSize(32, 32);
        connect(cancelButton, &QPushButton::clicked, this, [this, id] { fireAndForget(cancel(id), "[Invites]"); });
        h->addWidget(cancelButton);
    }
    return box;
}

// The id is taken by value so that the coroutine's own frame keeps it across the await, even if
// the row it came from is rebuilt.
QCoro::Task<> OutgoingInvitesSheet::cancel(QString inviteId)
{
    QPointer<OutgoingInvitesSheet> self = this;
    QPointer<QWidget> caller = m_caller;
    ProviderContainer& ref = m_ref;
    std::shared_ptr<StaffService> service = ref.read(staffServiceProvider);
    try {
        co_await service->cancelGymInvite(inviteId);
    } catch (...) {
        if (self)
            showSnack(this, QStringLiteral("Impossibile annullare l'invito"), true);
        co_return;
    }
    // Done whether or not the sheet is still open, so that other watchers of the provider also
    // learn that the invitation is gone.
    ref.invalidate(staffOutgoingInvitesProvider);
    // A failure is reported on the sheet, a success on the widget that opened it. If either has
    // gone, the success message is dropped.
    if (self && caller)
        showSnack(caller, QStringLiteral("Invito annullato"));
}

// The list's counterpart to the waiting sheet's confirmation. It keeps no stage of its own: after
// the question and the request, the invalidated provider brings the row back in its new state.
QCoro::Task<> OutgoingInvitesSheet::confirmPaperwork(QString inviteId, QString name)
{
    QPointer<OutgoingInvitesSheet> self = this;
    QPointer<QWidget> caller = m_caller;
    ProviderContainer& ref = m_ref;
    const bool yes = co_await askPaperworkSigned(
        this, name + QStringLiteral(" ha firmato i documenti di iscrizione?\n\nDopo la conferma, riceverà sul telefono la "
                                    "richiesta di pagamento."));
    // The sheet may have been closed while the question was open; in that case nothing is sent,
    // even if the answer was yes.
    if (!yes || !self)
        co_return;
    std::shared_ptr<StaffService> service = ref.read(staffServiceProvider);
    try {
        co_await service->confirmGymInvitePaperwork(inviteId);
    } catch (...) {
        const QString error = gyminvite::detailOr(std::current_exception(), QStringLiteral("Impossibile confermare i documenti"));
        if (self)
            showSnack(this, error, true);
        co_return;
    }
    ref.invalidate(staffOutgoingInvitesProvider);
    if (self && caller)
        showSnack(caller, QStringLiteral("Documenti confermati"));
}

QCoro::Task<> showOutgoingInvitesSheet(QWidget* context, ProviderContainer& ref)
{
    auto* sheet = new OutgoingInvitesSheet(ref, context);
    SheetOptions options;
    options.isScrollControlled = true;
    // Limits the sheet to three quarters of the window's height, so a window 800 high allows 600.
    // Without a context the default limit stays.
    if (QWidget* w = context ? context->window() : nullptr)
        options.maxHeight = int(w->height() * 0.75);
    co_await showAppBottomSheet(context, sheet, GymInvitePalette::sheet, options);
}

// Makes a plain widget act as the opener. The filter belongs to the widget, so the caller has
// nothing to keep or remove.
void openOutgoingInvitesOnTap(QWidget* widget, ProviderContainer& ref)
{
    widget->setCursor(Qt::PointingHandCursor);
    widget->installEventFilter(new OutgoingChipTap(widget, ref));
}
