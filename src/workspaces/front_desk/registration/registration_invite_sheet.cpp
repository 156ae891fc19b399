/*
 * Lets the front desk find an existing user by username or email, choose a plan to offer and send
 * an invite. One sheet holds a search step and a confirm step; m_selectedUser decides which is
 * visible, and rebuild redraws both from the members. The constructor starts loadPlans, search
 * fills the results, a tap on a tile selects the user, and send closes the sheet and opens the
 * waiting sheet on the caller. The coroutines hold a QPointer to the sheet and test it after their
 * wait, because the sheet may be gone by then. The shortcut row for the wizard is made here too.
 */
#include "workspaces/front_desk/registration/registration_invite_sheet.h"

#include "core/net/api_client.h"
#include "core/platform/provider_container.h"
#include "core/theme/registration_steps_palette.h"
#include "core/theme/theme.h"
#include "core/utils/display_labels.h"
#include "core/utils/money_format.h"
#include "features/gym_invites/gym_invite_widgets.h"
#include "features/records/anagrafica_form_widgets.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"
#include "workspaces/front_desk/gym_invite_desk_sheets.h"
#include "workspaces/front_desk/staff_provider.h"
#include "workspaces/front_desk/staff_service.h"
#include "workspaces/front_desk/staff_service_provider.h"

#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kInviteFallbackError = QStringLiteral("Impossibile inviare l'invito");

// Reads ids and messages that may come as text or number. With 17 digits 1234567 stays "1234567",
// where the default of 6 would give "1.23457e+06". Other types give an empty text.
QString inviteText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return {};
}

// Only a JSON true counts: a missing key, null, the number 1 or the text "true" all read as false.
bool inviteFlag(const QJsonObject& user, const char* key)
{
    return user.value(QLatin1String(key)) == QJsonValue(true);
}

// A tappable rounded row.
class InviteRow : public QWidget {
public:
    // An empty tap makes the row inert: it keeps the normal cursor and ignores clicks. resultTile
    // uses this for users who cannot be invited.
    InviteRow(QColor fill, QColor border, std::function<void()> tap, QWidget* parent)
        : QWidget(parent), m_fill(fill), m_border(border), m_tap(std::move(tap))
    {
        if (m_tap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(m_fill);
        p.setPen(m_border.alpha() ? QPen(m_border, 1.5) : Qt::NoPen);
        // The pen is centred on the outline, so 0.75 of its 1.5 width falls outside the rectangle;
        // the inset of 1 keeps that part from being cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Releasing outside the row cancels the tap. The callback may run rebuild, which discards
        // this very row, so nothing here touches the row after the call.
        if (m_tap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_tap();
    }

private:
    QColor m_fill;
    QColor m_border;
    std::function<void()> m_tap;
};

QColor inviteAlpha(QColor c, qreal a)
{
    c.setAlphaF(a);
    return c;
}

void clearInviteLayout(QVBoxLayout* layout)
{
    // takeAt hands over the layout item but not its widget, so the two are disposed of separately.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The old row must vanish at once, yet it can only be freed later: rebuild may be
            // running from a tap on that row, and a direct delete would destroy the callback while
            // it executes.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace

// Builds the widgets of both steps once and leaves the changing texts empty for rebuild.
// callerContext is kept because what follows a sent invite is shown on it, after this sheet has
// closed.
InviteExistingUserSheet::InviteExistingUserSheet(ProviderContainer& ref, QWidget* callerContext, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_caller(callerContext)
{
    namespace P = RegistrationStepsPalette;
    setObjectName(QStringLiteral("inviteExistingUserSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 20);
    column->setSpacing(12);
    column->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    m_title = StyledText::label(QString(), 18, 700, AppColors::text, this);
    column->addWidget(m_title);
    m_subtitle = StyledText::label(QString(), 12, 400, P::muted, this);
    m_subtitle->setWordWrap(true);
    column->addWidget(m_subtitle);

    m_searchStep = new QWidget(this);
    auto* searchColumn = new QVBoxLayout(m_searchStep);
    searchColumn->setContentsMargins(0, 0, 0, 0);
    searchColumn->setSpacing(10);
    auto* searchRow = new QHBoxLayout;
    m_search = new QLineEdit(m_searchStep);
    m_search->setObjectName(QStringLiteral("inviteSearch"));
    m_search->setPlaceholderText(QStringLiteral("username o email…"));
    searchRow->addWidget(m_search, 1);
    auto* go = new QPushButton(QStringLiteral("Cerca"), m_searchStep);
    go->setObjectName(QStringLiteral("inviteSearchGo"));
    searchRow->addWidget(go);
    searchColumn->addLayout(searchRow);
    // The button and the Return key can start overlapping searches; the ticket taken in search
    // settles which answer is shown.
    connect(go, &QPushButton::clicked, this, [this] { fireAndForget(search(), "[Invite]"); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { fireAndForget(search(), "[Invite]"); });
    m_searchMessage = StyledText::label(QString(), 13, 400, P::muted, m_searchStep);
    m_searchMessage->setObjectName(QStringLiteral("inviteSearchMessage"));
    m_searchMessage->setAlignment(Qt::AlignCenter);
    m_searchMessage->setWordWrap(true);
    searchColumn->addWidget(m_searchMessage);
    m_results = new QVBoxLayout;
    m_results->setSpacing(6);
    searchColumn->addLayout(m_results);
    column->addWidget(m_searchStep);

    m_confirmStep = new QWidget(this);
    auto* confirmColumn = new QVBoxLayout(m_confirmStep);
    confirmColumn->setContentsMargins(0, 0, 0, 0);
    confirmColumn->setSpacing(10);
    auto* userRow = new QHBoxLayout;
    m_userName = StyledText::label(QString(), 16, 700, AppColors::text, m_confirmStep);
    m_userName->setObjectName(QStringLiteral("inviteUserName"));
    userRow->addWidget(m_userName, 1);
    auto* change = new QPushButton(QStringLiteral("Cambia"), m_confirmStep);
    change->setObjectName(QStringLiteral("inviteChange"));
    connect(change, &QPushButton::clicked, this, [this] { changeUser(); });
    userRow->addWidget(change);
    confirmColumn->addLayout(userRow);
    m_plansColumn = new QVBoxLayout;
    m_plansColumn->setSpacing(6);
    confirmColumn->addLayout(m_plansColumn);
    m_message = new QPlainTextEdit(m_confirmStep);
    m_message->setObjectName(QStringLiteral("inviteMessage"));
    m_message->setPlaceholderText(QStringLiteral("Messaggio (opzionale, es. \"Ti aspettiamo!\")"));
    m_message->setFixedHeight(72);
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_message->toPlainText();
        // Cuts the message to 200 characters after each edit, so pasted text is covered too.
        // setPlainText would emit textChanged again, hence the blocker, and it puts the cursor
        // back at the start, hence the move to the end.
        if (text.size() > 200) {
            const QSignalBlocker block(m_message);
            m_message->setPlainText(text.left(200));
            m_message->moveCursor(QTextCursor::End);
        }
    });
    confirmColumn->addWidget(m_message);
    m_send = new PrimaryButton(QStringLiteral("Invia invito"), [this] { fireAndForget(send(), "[Invite]"); },
                               m_confirmStep);
    m_send->setObjectName(QStringLiteral("inviteSend"));
    m_send->setFullWidth(true);
    confirmColumn->addWidget(m_send);
    column->addWidget(m_confirmStep);
    column->addStretch(1);

    // Both calls need the widgets and layouts made above, so they come last. A QCoro task starts
    // running at once, not on the next turn of the event loop.
    rebuild();
    fireAndForget(loadPlans(), "[Invite]");
}

// Read straight from the layout, so the pointers are good only until the next rebuild, which
// replaces the tiles.
QList<QWidget*> InviteExistingUserSheet::resultTiles() const
{
    QList<QWidget*> out;
    for (int i = 0; i < m_results->count(); ++i)
        if (QWidget* w = m_results->itemAt(i)->widget())
            out << w;
    return out;
}

QList<QWidget*> InviteExistingUserSheet::planRows() const
{
    QList<QWidget*> out;
    // The column also holds the heading or a status label; only widgets from planRow carry the
    // planId property, which is how they are told apart.
    for (int i = 0; i < m_plansColumn->count(); ++i)
        if (QWidget* w = m_plansColumn->itemAt(i)->widget(); w && w->property("planId").isValid())
            out << w;
    return out;
}

// A price that is not a JSON number shows a dash. Without a billing_interval the amount stands
// alone, with no slash after it.
QString InviteExistingUserSheet::priceLine(const QJsonObject& plan)
{
    const QJsonValue price = plan.value(QStringLiteral("price"));
    if (!price.isDouble())
        return QStringLiteral("—");
    QString line = formatMoney(price.toDouble(), MoneyStyle::euroPoint);
    const QString interval = plan.value(QStringLiteral("billing_interval")).toString();
    if (!interval.isEmpty())
        line += QStringLiteral(" / ") + labels::interval(interval);
    return line;
}

// Rethrows the stored exception to sort it by type. An ApiError may carry its reason in "detail",
// either as an object with a "message" or as plain text; whatever does not fit gives the fallback,
// so no raw exception text reaches the user.
QString InviteExistingUserSheet::humanizeError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        if (!e.response() || !e.response()->data.isObject())
            return kInviteFallbackError;
        const QJsonValue detail = e.response()->data.toObject().value(QStringLiteral("detail"));
        if (detail.isObject()) {
            const QString message = inviteText(detail.toObject().value(QStringLiteral("message")));
            return message.isEmpty() ? kInviteFallbackError : message;
        }
        if (detail.isString())
            return detail.toString();
        return kInviteFallbackError;
    } catch (...) {
        return kInviteFallbackError;
    }
}

// Brings the sheet in line with its members, so code that changes them calls this afterwards.
// Result tiles and plan rows are discarded and made anew each time; a pointer to one must not be
// kept across a call.
void InviteExistingUserSheet::rebuild()
{
    const bool confirming = m_selectedUser.has_value();
    m_title->setText(confirming ? QStringLiteral("Conferma invito") : QStringLiteral("Invita utente esistente"));
    m_subtitle->setText(confirming
                            ? QStringLiteral("L'utente riceverà una notifica e dovrà accettare per essere aggiunto alla palestra.")
                            : QStringLiteral("Cerca per username o email completi (no parziali). L'utente riceverà una "
                                             "notifica per accettare."));
    m_searchStep->setVisible(!confirming);
    m_confirmStep->setVisible(confirming);

    clearInviteLayout(m_results);
    for (const QJsonValue& v : m_resultList)
        m_results->addWidget(resultTile(v.toObject()));
    // An empty label would still take up a line between the search field and the results.
    m_searchMessage->setVisible(!m_searchMessage->text().isEmpty());

    clearInviteLayout(m_plansColumn);
    // The order matters: while loading, and after a failure, m_plans is empty as well, and testing
    // that first would tell the user that the gym has no plans.
    if (m_loadingPlans) {
        m_plansColumn->addWidget(StyledText::label(QStringLiteral("Caricamento piani..."), 13, 400,
                                                   RegistrationStepsPalette::muted));
    } else if (m_plansError) {
        m_plansColumn->addWidget(StyledText::label(*m_plansError, 13, 400, AppColors::error));
    } else if (m_plans.isEmpty()) {
        QLabel* none = StyledText::label(
            QStringLiteral(
                "Nessun piano attivo. Crea un piano dalla dashboard prima di invitare utenti."),
            13, 400, AppColors::warning);
        none->setWordWrap(true);
        m_plansColumn->addWidget(none);
    } else {
        m_plansColumn->addWidget(StyledText::label(QStringLiteral("Piano offerto"), 12, 700,
                                                   RegistrationStepsPalette::muted));
        for (const QJsonValue& v : m_plans)
            m_plansColumn->addWidget(planRow(v.toObject()));
    }
    if (m_selectedUser)
        m_userName->setText(m_selectedUser->value(QStringLiteral("username")).toString().isEmpty()
                                ? QStringLiteral("Utente")
                                : m_selectedUser->value(QStringLiteral("username")).toString());
    m_send->setLoading(m_sending);
    gyminvite::revealBuilt(this); // the sheet sizes itself on the new rows
    // The first rebuild runs in the constructor, before the widget has been placed in a bottom
    // sheet, so there may be no sheet to lay out yet.
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->relayout();
}

// Members of this gym and users already invited get a tile without a tap, a line giving the reason
// and no arrow at the end.
QWidget* InviteExistingUserSheet::resultTile(const QJsonObject& user)
{
    const bool member = inviteFlag(user, "is_member_of_this_gym");
    const bool invited = inviteFlag(user, "is_already_invited");
    const bool selectable = !member && !invited;
    std::function<void()> tap;
    // The callback holds its own copy of the user, because a later search replaces m_resultList.
    if (selectable)
        tap = [this, user] {
            m_selectedUser = user;
            rebuild();
        };
    auto* tile = new InviteRow(AppColors::white(0.04), QColor(Qt::transparent), tap, nullptr);
    tile->setObjectName(QStringLiteral("inviteResult"));
    tile->setProperty("selectable", selectable);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 10, 12, 10);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    const QString name = user.value(QStringLiteral("username")).toString();
    names->addWidget(StyledText::label(name.isEmpty() ? QStringLiteral("Utente") : name, 14, 600,
                                       AppColors::text, tile));
    // Membership of this gym is tested first, so a user with both flags reads as a member. has_gym
    // only adds a note: that user can still be selected.
    if (member)
        names->addWidget(StyledText::label(QStringLiteral("Già membro di questa palestra"), 12, 400,
                                           AppColors::success, tile));
    else if (invited)
        names->addWidget(StyledText::label(QStringLiteral("Invito già inviato"), 12, 400,
                                           AppColors::warning, tile));
    else if (inviteFlag(user, "has_gym"))
        names->addWidget(StyledText::label(QStringLiteral("Membro di un'altra palestra"), 12, 400,
                                           AppColors::error, tile));
    row->addLayout(names, 1);
    if (selectable)
        row->addWidget(
            StyledText::label(QStringLiteral("›"), 18, 400, RegistrationStepsPalette::muted, tile));
    return tile;
}

QWidget* InviteExistingUserSheet::planRow(const QJsonObject& plan)
{
    const QString id = inviteText(plan.value(QStringLiteral("id")));
    // m_selectedPlanId is optional, so while nothing is chosen the comparison is false for each
    // row, even one whose id is empty.
    const bool chosen = m_selectedPlanId == id;
    // A tap stores the id and rebuilds the whole column, which is also what takes the highlight
    // off the row chosen before.
    auto* tile = new InviteRow(chosen ? inviteAlpha(AppColors::primary, 0.12) : QColor(Qt::transparent),
                               chosen ? AppColors::primary : AppColors::white(0.08),
                               [this, id] {
                                   m_selectedPlanId = id;
                                   rebuild();
                               },
                               nullptr);
    tile->setObjectName(QStringLiteral("invitePlan"));
    tile->setProperty("planId", id);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(2);
    const QString name = plan.value(QStringLiteral("name")).toString();
    column->addWidget(StyledText::label(name.isEmpty() ? QStringLiteral("Piano") : name, 14, 700,
                                        AppColors::text, tile));
    QLabel* price =
        StyledText::label(priceLine(plan), 12, 400,
                          chosen ? AppColors::primary : RegistrationStepsPalette::muted, tile);
    price->setObjectName(QStringLiteral("invitePlanPrice"));
    column->addWidget(price);
    return tile;
}

// Started once, by the constructor. The shared_ptr to the service lives in the coroutine and keeps
// the service alive during the wait, even if the sheet goes away.
QCoro::Task<> InviteExistingUserSheet::loadPlans()
{
    QPointer<InviteExistingUserSheet> self = this;
    std::shared_ptr<StaffService> service = m_ref.read(staffServiceProvider);
    // The outcome is held in locals, so that success and failure both pass the self test below
    // before any member is written.
    QJsonArray plans;
    bool ok = false;
    try {
        plans = co_await service->getGymSubscriptionPlans();
        ok = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    m_loadingPlans = false;
    if (ok) {
        m_plans = plans;
        // With a single plan there is nothing to choose, so it is preselected and the invite can
        // be sent without tapping it.
        if (plans.size() == 1)
            m_selectedPlanId = inviteText(plans.first().toObject().value(QStringLiteral("id")));
    } else {
        m_plansError = QStringLiteral("Impossibile caricare i piani della palestra");
    }
    rebuild();
}

QCoro::Task<> InviteExistingUserSheet::search()
{
    const QString query = m_search->text().trimmed();
    // The length is taken after trimming: "ab " stops here, clears the earlier results and sends
    // nothing, while "abc" goes on to the service.
    if (query.size() < 3) {
        m_searchMessage->setText(QStringLiteral("Digita almeno 3 caratteri (username o email completi)"));
        m_resultList = {};
        rebuild();
        co_return;
    }
    QPointer<InviteExistingUserSheet> self = this;
    // Only the newest query's answer is shown: an older one arriving later is dropped.
    const quint64 ticket = ++m_searchTicket;
    m_searching = true;
    // Only the message is cleared; m_resultList is untouched, so the earlier tiles stay in place
    // until the answer arrives.
    m_searchMessage->clear();
    rebuild();
    std::shared_ptr<StaffService> service = m_ref.read(staffServiceProvider);
    try {
        const QJsonArray results = co_await service->searchUsersToInvite(query);
        // self is tested first because reading m_searchTicket needs a living sheet. Say "anna"
        // took ticket 1 and "annalisa" ticket 2: when answer 1 arrives, 1 differs from 2 and it
        // leaves without clearing m_searching, which now belongs to the second search.
        if (!self || ticket != m_searchTicket)
            co_return;
        m_resultList = results;
        m_searching = false;
        if (results.isEmpty())
            m_searchMessage->setText(QStringLiteral("Nessun utente trovato per \"") + query
                                     + QStringLiteral("\". Verifica che username o email siano corretti."));
    } catch (...) {
        // Failures follow the same rule, so an old query that fails late cannot put its error
        // above newer results.
        if (!self || ticket != m_searchTicket)
            co_return;
        m_searching = false;
        m_searchMessage->setText(QStringLiteral("Errore nella ricerca"));
    }
    rebuild();
}

// Only the user is dropped. The results, the chosen plan and the message remain, so the search
// step comes back with the same list.
void InviteExistingUserSheet::changeUser()
{
    m_selectedUser.reset();
    rebuild();
}

QCoro::Task<> InviteExistingUserSheet::send()
{
    // m_sending stops a second click from sending the invite twice. It is reset only on failure,
    // since success closes the sheet.
    if (!m_selectedUser || m_sending)
        co_return;
    if (!m_selectedPlanId) {
        showSnack(this, QStringLiteral("Seleziona un piano da offrire"), true);
        co_return;
    }
    QPointer<InviteExistingUserSheet> self = this;
    // The sheet and its caller can disappear independently during the wait, so each has its own
    // guarded pointer.
    QPointer<QWidget> caller = m_caller;
    // Taken as a local because the container is used after the wait even when the sheet, and m_ref
    // with it, is gone.
    ProviderContainer& ref = m_ref;
    // The values to send are copied before the wait, since the user may change the selection or
    // the text while the request is running.
    const QString inviteeId = inviteText(m_selectedUser->value(QStringLiteral("user_id")));
    const QString message = m_message->toPlainText().trimmed();
    const QString planId = *m_selectedPlanId;
    m_sending = true;
    rebuild();
    const QString name = m_selectedUser->value(QStringLiteral("username")).toString();
    std::shared_ptr<StaffService> service = ref.read(staffServiceProvider);
    QJsonObject answer;
    try {
        answer = co_await service->sendGymInvite(inviteeId, message, planId);
    } catch (...) {
        const QString error = humanizeError(std::current_exception());
        if (self) {
            m_sending = false;
            rebuild();
            showSnack(this, error, true);
        }
        co_return;
    }
    // Done before the self test: the invite now exists, so the outgoing list has to be refreshed
    // even if the sheet was closed meanwhile.
    ref.invalidate(staffOutgoingInvitesProvider);
    if (!self)
        co_return;
    // Closing may destroy the sheet, so from here on the code uses only locals.
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close();
    if (!caller)
        co_return;
    const QString inviteId = inviteText(answer.value(QStringLiteral("invite_id")));
    // Without an id there is no invite for the waiting sheet to follow, so a short confirmation
    // takes its place.
    if (inviteId.isEmpty()) {
        showSnack(caller, QStringLiteral("Invito inviato!"));
        co_return;
    }
    // Not awaited, so send ends here while the waiting sheet lives on by itself.
    fireAndForget(showStaffInviteWaitingSheet(caller, ref, inviteId, name.isEmpty() ? QStringLiteral("l'utente") : name),
                  "[Invite]");
}

// context serves twice: the sheet opens on it, and send later uses it as the caller for the
// waiting sheet and the confirmation.
QCoro::Task<> showInviteExistingUserSheet(QWidget* context, ProviderContainer& ref)
{
    auto* sheet = new InviteExistingUserSheet(ref, context);
    SheetOptions options;
    options.isScrollControlled = true;
    co_await showAppBottomSheet(context, sheet, RegistrationStepsPalette::sheet, options);
}

namespace {

// Draws its icon and texts itself and has no child widgets, so a click anywhere in the row arrives
// here.
class InviteShortcut : public QWidget {
public:
    explicit InviteShortcut(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("wizardInvite"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(42);
    }
    // May be left empty; a click then does nothing.
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor violet = RegistrationStepsPalette::inviteViolet;
        p.setBrush(inviteAlpha(violet, 0.08));
        p.setPen(QPen(inviteAlpha(violet, 0.20), 1));
        // Half a pixel of inset puts the 1-wide outline on whole pixels and inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.setPen(violet);
        p.setFont(AppTheme::font(13, 600));
        // Centres the 14-high icon: with the fixed height of 42 its top is at 21 - 7 = 14, leaving
        // 14 below it.
        IconsaxIcon::paint(p, QPointF(14, height() / 2.0 - 7), QStringLiteral("lens"), 14, violet);
        // Set again so that the text colour does not depend on the pen the icon's painting leaves
        // behind.
        p.setPen(violet);
        // The text starts at 36: the margin of 14, the icon's width of 14 and a gap of 8. The
        // arrow is drawn separately against the right margin.
        p.drawText(rect().adjusted(14 + 14 + 8, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Già su Corvanta? Cerca e invita"));
        p.drawText(rect().adjusted(14, 0, -14, 0), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("›"));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            onTap();
    }
};

} // namespace

// Returns a plain QWidget because InviteShortcut is known only inside this file; a non-null parent
// owns the row.
QWidget* registrationInviteShortcut(QWidget* parent, std::function<void()> onTap)
{
    auto* shortcut = new InviteShortcut(parent);
    shortcut->onTap = std::move(onTap);
    return shortcut;
}
