/*
 * Loads a member's profile, shows it in a bottom sheet and runs the friendship actions.
 * showMemberProfileSheet awaits the profile and hands it to MemberProfileContent, which copies the
 * status and request id into fields. Handlers change those fields and then call refreshAction or
 * rebuildProgress, which redraw the button and the progress area purely from state. The free
 * functions ahead of the class hold the rules for labels, actions, colours and bar heights.
 * Coroutines here keep a guarded pointer and test it after a wait before touching members, since
 * the sheet may be closed meanwhile.
 */
#include "workspaces/client/member_profile_sheet.h"

#include "core/config/api_config.h"
#include "core/net/user_error_text.h"
#include "core/theme/social_palette.h"
#include "core/theme/theme.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_ops_provider.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"
#include "workspaces/client/appointments_sheet.h"
#include "workspaces/client/dashboard_cards.h"
#include "workspaces/client/social_sheet_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Indexed by position from 0 to 6; callers must keep the index below seven.
const char* const kMemberDayLetters[] = {"L", "M", "M", "G", "V", "S", "D"};

// A missing key or a value that is not a number reads as 0, and the charts then treat that 0 like
// any other reading.
double memberNumber(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toDouble();
}

// A stat tile: the icon over the number and the label.
QWidget* memberStatBadge(const QString& label, int value, const QString& iconName,
                         const QColor& colour, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("memberStat_") + label);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* tile = new QWidget(box);
    tile->setObjectName(QStringLiteral("memberStatTile"));
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setFixedSize(44, 44);
    // The id selector limits the fill and the rounded corners to the tile itself, so the icon
    // inside does not inherit them.
    tile->setStyleSheet(QStringLiteral("#memberStatTile { background: %1; border-radius: 12px; }")
                            .arg(AppColors::withOpacity(colour, 0.15).name(QColor::HexArgb)));
    auto* centre = new QHBoxLayout(tile);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(new IconsaxIcon(iconName, 18, colour, tile), 0, Qt::AlignCenter);
    col->addWidget(tile, 0, Qt::AlignHCenter);
    QLabel* number = StyledText::label(QString::number(value), 18, 800, AppColors::text, box);
    number->setObjectName(QStringLiteral("memberStatValue"));
    col->addWidget(number, 0, Qt::AlignHCenter);
    col->addWidget(StyledText::label(label, 11, 500, AppColors::textSecondary, box), 0,
                   Qt::AlignHCenter);
    return box;
}

// Seven day dots, the first `streak` of them filled.
class MemberActivityDots : public QWidget {
public:
    // The streak is clamped once here, so painting needs no range check: 12 fills all seven dots
    // and a negative value fills none.
    MemberActivityDots(int streak, QWidget* parent)
        : QWidget(parent)
        , m_filled(std::clamp(streak, 0, 7))
    {
        setObjectName(QStringLiteral("memberActivityDots"));
        setFixedHeight(48);
    }
    int filled() const { return m_filled; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Each day gets a seventh of the width but at most 44 pixels, and the row is then centred.
        // At a width of 350 the step is 44 instead of 50, the row takes 308 and starts at x = 21.
        const qreal step = std::min<qreal>(44, width() / 7.0);
        const qreal left = (width() - step * 7) / 2;
        for (int i = 0; i < 7; ++i) {
            // The 28 pixel circle is centred in its step: with a step of 44 it sits 8 pixels in,
            // so the first one starts at 29 when the row starts at 21.
            const QRectF dot(left + i * step + (step - 28) / 2, 0, 28, 28);
            const bool on = i < m_filled;
            p.setPen(on ? Qt::NoPen : QPen(AppColors::white(0.12), 1));
            p.setBrush(on ? SocialPalette::orange : AppColors::white(0.05));
            p.drawEllipse(dot);
            if (on) {
                // The circle was filled without an outline, so the tick needs its own pen; its
                // three points are offsets from the centre of the dot.
                p.setPen(QPen(Qt::white, 2));
                p.drawPolyline(QPolygonF{dot.center() + QPointF(-6, 0), dot.center() + QPointF(-2, 4),
                                         dot.center() + QPointF(6, -4)});
            }
            // The pen has to be set again for the letter, because at this point it is either the
            // tick's white or the faint outline of an empty dot.
            p.setPen(AppColors::textSecondary);
            p.setFont(AppTheme::font(10, 600));
            // The text box is 36 wide and starts 4 pixels left of the 28 pixel dot, which centres
            // the letter under it. It ends at y = 46, inside the fixed height of 48.
            p.drawText(QRectF(dot.left() - 4, 32, 36, 14), Qt::AlignCenter, QString::fromLatin1(kMemberDayLetters[i]));
        }
    }

private:
    int m_filled;
};

// Wraps the wait for the sheet in a task without a result, so that it can be started on its own.
// The options are taken by value and therefore live in the coroutine frame for as long as the
// sheet is awaited.
QCoro::Task<> memberSheetShown(QWidget* context, QWidget* content, SheetOptions options)
{
    co_await showAppBottomSheet(context, content, SocialPalette::sheet, options);
}

} // namespace

// ---- rules

FriendActionLook FriendActionLook::of(const QString& status)
{
    // Each look lists the label, the text colour, the fill and the border in that order, which is
    // how refreshAction reads them.
    if (status == QLatin1String("pending_outgoing"))
        return {QStringLiteral("Richiesta Inviata"), SocialPalette::lightGrey,
                AppColors::withOpacity(SocialPalette::grey, 0.15), AppColors::withOpacity(SocialPalette::grey, 0.20)};
    if (status == QLatin1String("pending_incoming"))
        return {QStringLiteral("Accetta Richiesta"), SocialPalette::green,
                AppColors::withOpacity(SocialPalette::green, 0.15), AppColors::withOpacity(SocialPalette::green, 0.30)};
    if (status == QLatin1String("friends"))
        return {QStringLiteral("Amici ✓"), SocialPalette::violet, AppColors::withOpacity(SocialPalette::violet, 0.20),
                AppColors::withOpacity(SocialPalette::violet, 0.30)};
    // Reached for "none" and for any status not matched above, so the button always has a label.
    return {QStringLiteral("Aggiungi Amico"), SocialPalette::violet, QColor(Qt::transparent),
            AppColors::withOpacity(SocialPalette::violet, 0.40)};
}

// Decides what a click does. Cancelling and accepting need the id of the request, so without one
// they become nothing; runFriendship relies on this when it dereferences the id. Removing a friend
// works from the member id and needs no request id. A status outside the four known ones also
// gives nothing.
FriendAction friendActionFor(const QString& status, std::optional<qint64> requestId)
{
    if (status == QLatin1String("none"))
        return FriendAction::openRequestDialog;
    if (status == QLatin1String("pending_outgoing"))
        return requestId ? FriendAction::cancelRequest : FriendAction::nothing;
    if (status == QLatin1String("pending_incoming"))
        return requestId ? FriendAction::acceptRequest : FriendAction::nothing;
    if (status == QLatin1String("friends"))
        return FriendAction::confirmRemove;
    return FriendAction::nothing;
}

// Drops the first five characters, so a date written YYYY-MM-DD becomes MM-DD. Text shorter than
// five characters is returned whole, and exactly five gives an empty label.
QString memberShortDate(const QString& date)
{
    return date.size() >= 5 ? date.mid(5) : date;
}

// Trims first, so a name made only of spaces gives "?" just like an empty one, and " anna" gives
// "A".
QString memberInitial(const QString& name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
}

// Gives nothing for a missing, non-text or empty value. Text that starts with "http" is used as it
// is; anything else is taken as a path on the API server and put after the base URL.
std::optional<QString> memberPictureUrl(const QJsonValue& value)
{
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    const QString pic = value.toString();
    return pic.startsWith(QLatin1String("http")) ? pic : ApiConfig::baseUrl() + pic;
}

// Turns the newest end of the history into bars scaled between the lowest and highest weight kept.
// The array is taken to run from oldest to newest, since the last ten entries are used and their
// order is preserved.
QList<MemberBar> memberWeightBars(const QJsonArray& history)
{
    QList<QJsonObject> kept;
    // With 25 entries this starts at index 15; with 4 the subtraction would give -6, so the start
    // is held at 0.
    for (qsizetype i = std::max<qsizetype>(0, history.size() - 10); i < history.size(); ++i)
        kept.append(history.at(i).toObject());
    QList<MemberBar> bars;
    if (kept.isEmpty())
        return bars;
    // Both limits start from a real entry, not from 0; otherwise the low end would stay at 0 and
    // bars for similar weights would look the same.
    double low = memberNumber(kept.first(), "weight");
    double high = low;
    for (const QJsonObject& e : kept) {
        low = std::min(low, memberNumber(e, "weight"));
        high = std::max(high, memberNumber(e, "weight"));
    }
    // At least 1, which avoids dividing by zero when the weights are equal and keeps tiny
    // differences from filling the whole chart.
    const double range = std::max(1.0, high - low);
    for (const QJsonObject& e : kept) {
        const double w = memberNumber(e, "weight");
        MemberBar bar;
        bar.value = QString::number(w, 'f', 0);
        // The lowest weight still gets a fifth of the height. For 80, 81 and 82 the range is 2 and
        // the heights are 20, 60 and 100; when all weights are equal, each bar is 20 high.
        bar.height = 100 * std::clamp((w - low) / range * 0.8 + 0.2, 0.2, 1.0);
        bar.colour = SocialPalette::weightBar;
        bar.label = memberShortDate(e.value(QLatin1String("date")).toString());
        bars.append(bar);
    }
    return bars;
}

// The limits belong to the better colour: 80 is green, 79 and 60 are yellow, 59 is red.
QColor memberHealthColour(int score)
{
    if (score >= 80)
        return SocialPalette::green;
    if (score >= 60)
        return SocialPalette::yellow;
    return SocialPalette::red;
}

QList<MemberBar> memberHealthBars(const QJsonArray& scores)
{
    QList<MemberBar> bars;
    for (qsizetype i = 0; i < scores.size(); ++i) {
        const QJsonObject e = scores.at(i).toObject();
        // The fraction is cut off before the colour is chosen, so 79.9 counts as 79 and turns
        // yellow.
        const int s = int(memberNumber(e, "score"));
        MemberBar bar;
        bar.value = QString::number(s);
        // Scores are measured against a fixed 100, unlike the weights, so charts of different
        // members compare directly. A score of 75 is 60 high, 5 is raised to the minimum of 8, and
        // 120 stops at 80 although its label still says 120.
        bar.height = 80 * std::clamp(s / 100.0, 0.1, 1.0);
        bar.colour = memberHealthColour(s);
        // The first seven bars take their letter from their position, not from their date, so the
        // scores are expected to begin on the day of the first letter. From the eighth on there is
        // no letter left and the short date is used.
        bar.label = i < 7 ? QString::fromLatin1(kMemberDayLetters[i])
                          : memberShortDate(e.value(QLatin1String("date")).toString());
        bars.append(bar);
    }
    return bars;
}

// Returns 0 for an empty array, which also avoids dividing by zero. Each score loses its fraction
// before it is added, and the division cuts again: 70, 75 and 81 sum to 226 and give 75.
int memberHealthAverage(const QJsonArray& scores)
{
    if (scores.isEmpty())
        return 0;
    qint64 sum = 0;
    for (const QJsonValue& v : scores)
        sum += qint64(v.toObject().value(QLatin1String("score")).toDouble());
    return int(sum / scores.size());
}

MemberBarsChart::MemberBarsChart(QList<MemberBar> bars, int areaHeight, QWidget* parent)
    : QWidget(parent)
    , m_bars(std::move(bars))
    , m_area(areaHeight)
{
    setObjectName(QStringLiteral("memberBarsChart"));
    // The 40 extra pixels hold the 18 above the area's offset and the label line below: the
    // baseline is at area + 18 and the label ends at area + 36.
    setFixedHeight(m_area + 40);
}

void MemberBarsChart::paintEvent(QPaintEvent*)
{
    // Without bars the column width below would be a division by zero.
    if (m_bars.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The columns share the full width evenly, so more bars mean narrower ones. Ten bars over 300
    // pixels get 30 each and are 24 wide; twenty get 15 each and shrink to 9, which leaves a gap
    // of 6.
    const qreal column = qreal(width()) / m_bars.size();
    const qreal bottom = m_area + 18;
    for (int i = 0; i < m_bars.size(); ++i) {
        const MemberBar& bar = m_bars.at(i);
        const qreal x = i * column;
        const qreal barWidth = std::min<qreal>(24, column - 6);
        // Bars grow upwards from the baseline. In an area of 140 the baseline is at 158, so the
        // tallest weight bar of 100 starts at 58 and its number begins at 42, still inside the
        // widget.
        const QRectF rect(x + (column - barWidth) / 2, bottom - bar.height, barWidth, bar.height);
        p.setPen(Qt::NoPen);
        p.setBrush(bar.colour);
        p.drawRoundedRect(rect, 4, 4);
        p.setPen(AppColors::textSecondary);
        p.setFont(AppTheme::font(9, 500));
        p.drawText(QRectF(x, rect.top() - 16, column, 14), Qt::AlignCenter, bar.value);
        p.drawText(QRectF(x, bottom + 4, column, 14), Qt::AlignCenter, bar.label);
    }
}

// ---- the sheet

MemberProfileContent::MemberProfileContent(QJsonObject member, ProviderContainer& ref, QWidget* caller,
                                           QWidget* parent)
    : QWidget(parent)
    , m_member(std::move(member))
    , m_ref(ref)
    , m_caller(caller)
{
    setObjectName(QStringLiteral("memberProfileContent"));
    m_memberId = social::text(m_member, "id");
    m_name = social::text(m_member, "name", social::text(m_member, "username"));
    // A profile without this key starts as "none", which offers to send a request.
    m_status = social::text(m_member, "friendship_status", QStringLiteral("none"));
    // JSON numbers arrive as doubles. Only a real number sets the id; if it is null or absent the
    // optional stays empty, and cancelling and accepting are then unavailable.
    if (m_member.value(QLatin1String("friendship_request_id")).isDouble())
        m_requestId = qint64(m_member.value(QLatin1String("friendship_request_id")).toDouble());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    outer->addWidget(scroll);
    // Created without a parent because setWidget on the scroll area takes ownership of it.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("memberProfileBody"));
    body->setStyleSheet(QStringLiteral("QWidget#memberProfileBody { background: transparent; }"));
    scroll->setWidget(body);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 12, 20, 24);
    col->setSpacing(12);

    col->addWidget(clientSheetHandle(body), 0, Qt::AlignHCenter);
    col->addWidget(social::avatar(memberPictureUrl(m_member.value(QLatin1String("profile_picture"))), 40, m_name,
                                  true, body),
                   0, Qt::AlignHCenter);
    QLabel* name = StyledText::label(m_name, 20, 800, AppColors::text, body);
    name->setObjectName(QStringLiteral("memberName"));
    col->addWidget(name, 0, Qt::AlignHCenter);
    const QString bio = social::text(m_member, "bio");
    if (!bio.isEmpty()) {
        QLabel* b = StyledText::label(bio, 13, 400, AppColors::textSecondary, body);
        b->setObjectName(QStringLiteral("memberBio"));
        b->setWordWrap(true);
        b->setAlignment(Qt::AlignCenter);
        col->addWidget(b);
    }
    auto* stats = new QHBoxLayout;
    stats->addWidget(memberStatBadge(QStringLiteral("Streak"), social::integer(m_member, "streak"),
                                     QStringLiteral("flame"), SocialPalette::flame, body));
    stats->addWidget(memberStatBadge(QStringLiteral("Gemme"), social::integer(m_member, "gems"),
                                     QStringLiteral("diamonds"), SocialPalette::gemYellow, body));
    stats->addWidget(memberStatBadge(QStringLiteral("Salute"), social::integer(m_member, "health_score"),
                                     QStringLiteral("favorite"), SocialPalette::green, body));
    col->addLayout(stats);
    col->addWidget(new MemberActivityDots(social::integer(m_member, "streak"), body));

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    // Built blank: the text and the colours come from refreshAction, so they are decided in one
    // place for the first display and for later changes.
    m_action = social::button(QString(), AppColors::text, Qt::transparent, Qt::transparent, body);
    m_action->setObjectName(QStringLiteral("memberFriendAction"));
    m_action->setMinimumHeight(48);
    connect(m_action, &QPushButton::clicked, this, [this] { fireAndForget(handleFriendAction(), "[MemberProfile]"); });
    actions->addWidget(m_action, 1);
    auto* message = social::button(QString(), AppColors::text, AppColors::white(0.06), AppColors::white(0.10), body);
    message->setObjectName(QStringLiteral("memberMessage"));
    message->setToolTip(QStringLiteral("Messaggio"));
    message->setFixedSize(48, 48);
    message->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("conversation-box"), 20, AppColors::text, 2.0)));
    connect(message, &QPushButton::clicked, this, &MemberProfileContent::openChat);
    actions->addWidget(message);
    col->addLayout(actions);

    // A permanent box whose contents are replaced. rebuildProgress clears only this layout, so the
    // avatar, the stats and the buttons above are left alone.
    m_progressBox = new QWidget(body);
    m_progressBox->setObjectName(QStringLiteral("memberProgress"));
    m_progressLayout = new QVBoxLayout(m_progressBox);
    m_progressLayout->setContentsMargins(0, 8, 0, 0);
    m_progressLayout->setSpacing(10);
    col->addWidget(m_progressBox);
    col->addStretch(1);
    // Both calls need the button, the box and its layout to exist, so they come after the whole
    // tree is built.
    refreshAction();
    rebuildProgress();
    // Progress is requested only for friends; for others the box stays hidden.
    if (m_status == QLatin1String("friends"))
        fireAndForget(loadFriendProgress(), "[MemberProfile]");
}

// Redraws the button as well, so callers change m_status before they clear the busy state and the
// new label then appears in the same step.
void MemberProfileContent::setBusy(bool busy)
{
    m_busy = busy;
    refreshAction();
}

// Derives the label, colours and enabled state from m_status and m_busy alone. While busy the
// label is an ellipsis and the button is disabled, but it keeps the colours of the current status.
void MemberProfileContent::refreshAction()
{
    const FriendActionLook look = FriendActionLook::of(m_status);
    m_action->setText(m_busy ? QStringLiteral("…") : look.label);
    m_action->setEnabled(!m_busy);
    m_action->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                           " border-radius: 12px; padding: 0 12px; }")
                                .arg(look.text.name(QColor::HexArgb), look.fill.name(QColor::HexArgb),
                                     look.border.name(QColor::HexArgb)));
}

// Shows the loading line, awaits the data and redraws. A failed call is only logged: the optional
// then stays as it was, and if it was empty rebuildProgress hides the box instead of showing an
// error.
QCoro::Task<> MemberProfileContent::loadFriendProgress()
{
    QPointer<MemberProfileContent> self(this);
    m_progressLoading = true;
    rebuildProgress();
    const std::shared_ptr<ClientCommunityOps> ops = m_ref.read(clientCommunityOpsProvider);
    std::optional<QJsonObject> answer;
    try {
        answer = co_await ops->getFriendProgress(m_memberId);
    } catch (...) {
        qDebug().noquote() << "[MemberProfile] friend progress failed";
    }
    if (!self)
        co_return;
    // Cleared on success and failure alike, because rebuildProgress stops at the loading line
    // while this is set.
    m_progressLoading = false;
    if (answer)
        m_progress = answer;
    rebuildProgress();
}

// Sends a click to the right flow for the current status. New requests go through their own
// dialog, removal asks first, and cancelling or accepting starts directly.
QCoro::Task<> MemberProfileContent::handleFriendAction()
{
    if (m_busy)
        co_return;
    const FriendAction action = friendActionFor(m_status, m_requestId);
    if (action == FriendAction::nothing)
        co_return;
    if (action == FriendAction::openRequestDialog) {
        co_await sendRequestFromDialog();
        co_return;
    }
    if (action == FriendAction::confirmRemove) {
        QPointer<MemberProfileContent> self(this);
        ConfirmRequest ask{QStringLiteral("Rimuovi amico"),
                           QStringLiteral("Vuoi rimuovere ") + m_name + QStringLiteral(" dalla lista amici?"),
                           QStringLiteral("Rimuovi"), QStringLiteral("Annulla"), true};
        const bool yes = co_await confirm(this, ask);
        // The confirmation can stay open for a while, so the widget is tested first, then the
        // answer, and then whether another action started in the meantime.
        if (!self || !yes || m_busy)
            co_return;
    }
    co_await runFriendship(action);
}

// Carries out a cancel, an accept or a removal. The first two dereference m_requestId, so call
// this only with an action that friendActionFor returned for the current fields; any other action
// passed in would end up in the removal branch.
QCoro::Task<> MemberProfileContent::runFriendship(FriendAction action)
{
    QPointer<MemberProfileContent> self(this);
    setBusy(true);
    const std::shared_ptr<ClientCommunityOps> ops = m_ref.read(clientCommunityOpsProvider);
    // The text is kept until after the guard below, because the message is shown on this widget
    // and it may be gone by the time the call fails.
    QString failure;
    bool ok = false;
    try {
        if (action == FriendAction::cancelRequest)
            co_await ops->cancelFriendRequest(*m_requestId);
        else if (action == FriendAction::acceptRequest)
            co_await ops->respondToFriendRequest(*m_requestId, true);
        else
            co_await ops->removeFriend(m_memberId);
        ok = true;
    } catch (...) {
        failure = userMessage(std::current_exception(), "[MemberProfile]");
    }
    if (!self)
        co_return;
    if (ok) {
        // The new status is set locally instead of loading the profile again: accepting leads to
        // "friends", while cancelling and removing both lead back to "none".
        m_status = action == FriendAction::acceptRequest ? QStringLiteral("friends") : QStringLiteral("none");
        if (action == FriendAction::acceptRequest)
            m_progress = QJsonObject();
        else
            m_progress.reset();
        rebuildProgress();
    } else {
        showSnack(this, QStringLiteral("Errore: ") + failure, true);
    }
    // Reached after success and failure, so the button comes back either way; on failure m_status
    // is unchanged and the old label returns.
    setBusy(false);
}

// Asks for an optional message in a second sheet, then sends the request. The sheet's result tells
// the two buttons apart: sending closes it with the text as a value, cancelling closes it without
// one.
QCoro::Task<> MemberProfileContent::sendRequestFromDialog()
{
    QPointer<MemberProfileContent> self(this);
    auto* dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("friendRequestDialog"));
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(12);
    col->addWidget(StyledText::label(QStringLiteral("Richiesta di amicizia"), 17, 700,
                                     AppColors::text, dialog));
    auto* who = new QHBoxLayout;
    who->addWidget(social::avatar(memberPictureUrl(m_member.value(QLatin1String("profile_picture"))), 20, m_name,
                                  false, dialog));
    who->addWidget(StyledText::label(m_name, 14, 600, AppColors::text, dialog), 1);
    col->addLayout(who);
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("friendRequestMessage"));
    field->setPlaceholderText(QStringLiteral("Messaggio opzionale..."));
    col->addWidget(field);
    auto* buttons = new QHBoxLayout;
    auto* cancel = social::button(QStringLiteral("Annulla"), AppColors::textSecondary, Qt::transparent,
                                  Qt::transparent, dialog);
    cancel->setObjectName(QStringLiteral("friendRequestCancel"));
    auto* send = social::button(QStringLiteral("Invia Richiesta"), Qt::white, SocialPalette::violet,
                                SocialPalette::violet, dialog);
    send->setObjectName(QStringLiteral("friendRequestSend"));
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(send);
    col->addLayout(buttons);
    // The dialog is the context object of the connection, so it ends with the dialog. The sheet is
    // looked up on click because the dialog is not in one yet.
    connect(cancel, &QPushButton::clicked, dialog, [dialog] {
        if (AppSheet* s = AppSheet::of(dialog))
            s->close();
    });
    connect(send, &QPushButton::clicked, dialog, [dialog, field] {
        // Wrapped even when the field is empty: a QVariant that holds an empty string is still
        // valid, so sending without a message is not mistaken for cancelling.
        if (AppSheet* s = AppSheet::of(dialog))
            s->close(QVariant(field->text()));
    });
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 420;
    const QVariant typed = co_await showAppBottomSheet(this, dialog, AppColors::surface, options);
    // The busy flag is set only after the dialog, so another action may have begun while it was
    // open; in that case this request is dropped.
    if (!self || !typed.isValid() || m_busy)
        co_return;
    setBusy(true);
    const std::shared_ptr<ClientCommunityOps> ops = m_ref.read(clientCommunityOpsProvider);
    const QString message = typed.toString();
    // An empty field is passed on as no message at all, not as an empty text.
    const std::optional<QString> sentMessage = message.isEmpty() ? std::nullopt : std::optional<QString>(message);
    bool ok = false;
    try {
        co_await ops->sendFriendRequest(m_memberId, sentMessage);
        ok = true;
    } catch (...) {
        userMessage(std::current_exception(), "[MemberProfile]");
    }
    if (!self)
        co_return;
    // Moves to "pending_outgoing" only after the call succeeded; a failure leaves the status
    // alone, so the same button can be used to try again.
    if (ok)
        m_status = QStringLiteral("pending_outgoing");
    else
        showSnack(this, QStringLiteral("Errore invio richiesta"), true);
    setBusy(false);
}

void MemberProfileContent::openChat()
{
    // Everything the chat needs is copied before the sheet closes, so the last call does not
    // depend on this widget still being there. The chat opens from the caller, which is under the
    // sheet, and the guarded pointer turns null if that has gone too.
    const QPointer<QWidget> caller = m_caller;
    ProviderContainer& ref = m_ref;
    const QString id = m_memberId;
    const QString name = m_name;
    const QJsonValue picture = m_member.value(QLatin1String("profile_picture"));
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close();
    social::openChatWith(caller, ref, id, name, picture);
}

// The index is held within 0 to 2, since rebuildProgress treats whatever is neither 0 nor 1 as the
// health tab and a stray value would leave no pill marked.
void MemberProfileContent::selectProgressTab(int tab)
{
    m_tab = std::clamp(tab, 0, 2);
    rebuildProgress();
}

// Empties the box and fills it again from m_status, m_progressLoading, m_progress and m_tab. It
// must run after a change to one of these, as nothing else updates the box.
void MemberProfileContent::rebuildProgress()
{
    social::clearLayout(m_progressLayout);
    const bool shown = m_status == QLatin1String("friends");
    // Visible for a friend whose data is loading or present. A friend whose load failed with
    // nothing stored sees no box, and neither does someone who is not a friend, even if progress
    // is still stored.
    m_progressBox->setVisible(shown && (m_progressLoading || m_progress));
    if (!shown)
        return;
    // Tested before the data, so a reload shows the waiting line instead of the older figures.
    if (m_progressLoading) {
        QLabel* wait = StyledText::label(QStringLiteral("Caricamento…"), 12, 500,
                                         AppColors::textSecondary, m_progressBox);
        wait->setObjectName(QStringLiteral("memberProgressLoading"));
        m_progressLayout->addWidget(wait, 0, Qt::AlignHCenter);
        return;
    }
    // The tab builders dereference m_progress, so this test is what allows them to do so without
    // checking again.
    if (!m_progress || m_progress->isEmpty())
        return;
    auto* head = new QHBoxLayout;
    head->addWidget(new IconsaxIcon(QStringLiteral("chart"), 18, AppColors::primary, m_progressBox));
    head->addWidget(
        StyledText::label(QStringLiteral("Progressi"), 16, 700, AppColors::text, m_progressBox), 1);
    // The header row is put into a widget so that the column holds widgets only. setLayout also
    // moves the icon and the title, created under the progress box, to this new parent.
    auto* headBox = new QWidget(m_progressBox);
    headBox->setLayout(head);
    m_progressLayout->addWidget(headBox);
    auto* pills = new QWidget(m_progressBox);
    auto* row = new QHBoxLayout(pills);
    row->setContentsMargins(0, 0, 0, 0);
    const QString names[] = {QStringLiteral("Forza"), QStringLiteral("Peso"), QStringLiteral("Salute")};
    for (int i = 0; i < 3; ++i) {
        const bool on = i == m_tab;
        auto* pill = social::button(names[i], on ? Qt::white : AppColors::textSecondary,
                                    on ? AppColors::primary : AppColors::white(0.06), Qt::transparent, pills, 16);
        pill->setObjectName(QStringLiteral("memberProgressTab%1").arg(i));
        pill->setMinimumHeight(32);
        // The index is captured by value, because the loop variable no longer exists when a pill
        // is clicked.
        connect(pill, &QPushButton::clicked, this, [this, i] { selectProgressTab(i); });
        row->addWidget(pill);
    }
    row->addStretch(1);
    m_progressLayout->addWidget(pills);
    // Only the selected tab is built. Each builder returns one widget, either its content or a
    // short line saying there is no data.
    m_progressLayout->addWidget(m_tab == 0 ? strengthTab() : m_tab == 1 ? weightTab() : healthTab());
}

// Builds one card per category with its bar, trend and, where present, its goal. Needs m_progress
// to hold a value. Categories outside the three known keys are shown too, under their raw key and
// in the primary colour.
QWidget* MemberProfileContent::strengthTab()
{
    const QJsonObject strength = m_progress->value(QLatin1String("strength_by_category")).toObject();
    const QJsonObject categories = strength.value(QLatin1String("categories")).toObject();
    const QJsonObject goals = strength.value(QLatin1String("goals")).toObject();
    if (categories.isEmpty())
        return StyledText::label(QStringLiteral("Nessun dato forza"), 13, 500,
                                 AppColors::textSecondary, m_progressBox);
    auto* box = new QWidget(m_progressBox);
    box->setObjectName(QStringLiteral("memberStrengthTab"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    for (auto it = categories.begin(); it != categories.end(); ++it) {
        const QString key = it.key();
        const QJsonObject c = it.value().toObject();
        const QColor colour = key == QLatin1String("upper_body")   ? SocialPalette::upperBody
                              : key == QLatin1String("lower_body") ? SocialPalette::lowerBody
                              : key == QLatin1String("cardio")     ? SocialPalette::green
                                                                   : AppColors::primary;
        const QString label = key == QLatin1String("upper_body")   ? QStringLiteral("Parte Superiore")
                              : key == QLatin1String("lower_body") ? QStringLiteral("Parte Inferiore")
                              : key == QLatin1String("cardio")     ? QStringLiteral("Cardio")
                                                                   : key;
        const int p = int(c.value(QLatin1String("progress")).toDouble());
        // A missing trend reads as "stable", and whatever is neither "up" nor "down" gets the flat
        // arrow in the hint colour.
        const QString trend = c.value(QLatin1String("trend")).toString(QStringLiteral("stable"));
        auto* card = new QWidget(box);
        card->setObjectName(QStringLiteral("memberStrength_") + key);
        auto* line = new QHBoxLayout(card);
        line->addWidget(new IconsaxIcon(key == QLatin1String("cardio") ? QStringLiteral("people") : QStringLiteral("dumbbell"),
                                        18, colour, card));
        auto* mid = new QVBoxLayout;
        mid->addWidget(StyledText::label(label, 13, 600, AppColors::text, card));
        auto* bar = new QWidget(card);
        bar->setFixedHeight(6);
        // Only the bar is clamped; the label further down prints the value as received, so 130 is
        // drawn as 100 but reads 130%.
        const int pct = std::clamp(p, 0, 100);
        // One widget serves as both bar and track through a gradient with a nearly hard edge. At
        // 40 the category colour runs up to 0.4 and the track colour starts at 0.401; the second
        // stop is capped at 1 because stops must stay within 0 to 1.
        bar->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, x2:1, stop:0 %1, stop:%2 %1, stop:%3 %4,"
                                          " stop:1 %4); border-radius: 3px;")
                               .arg(colour.name())
                               .arg(pct / 100.0)
                               .arg(std::min(1.0, pct / 100.0 + 0.001))
                               .arg(AppColors::white(0.08).name(QColor::HexArgb)));
        mid->addWidget(bar);
        line->addLayout(mid, 1);
        const QString arrow = trend == QLatin1String("up")     ? QStringLiteral("trending-up")
                              : trend == QLatin1String("down") ? QStringLiteral("trending-down")
                                                               : QStringLiteral("trending-flat");
        const QColor arrowColour = trend == QLatin1String("up")     ? SocialPalette::green
                                   : trend == QLatin1String("down") ? SocialPalette::red
                                                                    : AppColors::textHint;
        auto* right = new QVBoxLayout;
        auto* top = new QHBoxLayout;
        auto* trendIcon = new IconsaxIcon(arrow, 16, arrowColour, card);
        trendIcon->setObjectName(QStringLiteral("memberStrengthTrend"));
        top->addWidget(trendIcon, 0, Qt::AlignVCenter);
        QLabel* value =
            StyledText::label(QString::number(p) + QLatin1Char('%'), 14, 700, colour, card);
        value->setObjectName(QStringLiteral("memberStrengthValue"));
        top->addWidget(value);
        right->addLayout(top);
        // Goals are stored under shorter keys than categories: "upper_body" looks up "upper",
        // while "cardio" has nothing to strip and is used unchanged. A category without a matching
        // goal leaves the line out.
        QString goalKey = key;
        goalKey.remove(QStringLiteral("_body"));
        if (goals.contains(goalKey)) {
            // The byte array behind constData() is a temporary that lives until the end of this
            // whole statement, long enough for the lookup. Splitting the pointer off into its own
            // variable would leave it dangling.
            QLabel* goal = StyledText::label(QStringLiteral("Ob: ") +
                                                 social::text(goals, goalKey.toUtf8().constData()) +
                                                 QLatin1Char('%'),
                                             10, 500, AppColors::textSecondary, card);
            goal->setObjectName(QStringLiteral("memberStrengthGoal"));
            right->addWidget(goal);
        }
        line->addLayout(right);
        col->addWidget(card);
    }
    return box;
}

// Draws the weight chart and, above it, the current weight. Needs m_progress to hold a value.
QWidget* MemberProfileContent::weightTab()
{
    const QJsonArray history = m_progress->value(QLatin1String("weight_history")).toArray();
    if (history.isEmpty())
        return StyledText::label(QStringLiteral("Nessun dato peso"), 13, 500,
                                 AppColors::textSecondary, m_progressBox);
    auto* box = new QWidget(m_progressBox);
    box->setObjectName(QStringLiteral("memberWeightTab"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    const QJsonValue current = m_progress->value(QLatin1String("current_weight"));
    // The current weight is a separate field from the history, so if it is null or absent only
    // this line is left out and the chart still appears.
    if (current.isDouble()) {
        auto* nowLine = new QHBoxLayout;
        nowLine->setSpacing(6);
        auto* scale = new IconsaxIcon(QStringLiteral("weighing-scale2"), 16, AppColors::text, box);
        scale->setObjectName(QStringLiteral("memberCurrentWeightIcon"));
        nowLine->addWidget(scale, 0, Qt::AlignVCenter);
        QLabel* now = StyledText::label(QStringLiteral("Peso Attuale: ") +
                                            QString::number(current.toDouble(), 'f', 1) +
                                            QStringLiteral(" kg"),
                                        13, 600, AppColors::text, box);
        now->setObjectName(QStringLiteral("memberCurrentWeight"));
        nowLine->addWidget(now, 1);
        col->addLayout(nowLine);
    }
    // Weight bars are at most 100 high and the area is 140, which leaves room above the tallest
    // one for its number; the health chart keeps the same 40 pixels with bars of up to 80 in 120.
    col->addWidget(new MemberBarsChart(memberWeightBars(history), 140, box));
    return box;
}

// Puts the reported score and the average of the listed days side by side over the chart. The
// score is its own field in the progress data and is not computed from the list, so the two
// numbers can differ. Needs m_progress to hold a value.
QWidget* MemberProfileContent::healthTab()
{
    const QJsonArray scores = m_progress->value(QLatin1String("weekly_health_scores")).toArray();
    if (scores.isEmpty())
        return StyledText::label(QStringLiteral("Nessun dato salute"), 13, 500,
                                 AppColors::textSecondary, m_progressBox);
    auto* box = new QWidget(m_progressBox);
    box->setObjectName(QStringLiteral("memberHealthTab"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    auto* heart = new IconsaxIcon(QStringLiteral("favorite"), 16, SocialPalette::green, box);
    heart->setObjectName(QStringLiteral("memberHealthScoreIcon"));
    line->addWidget(heart, 0, Qt::AlignVCenter);
    QLabel* score =
        StyledText::label(QStringLiteral("Punteggio: ") +
                              QString::number(social::integer(*m_progress, "health_score")),
                          13, 600, SocialPalette::green, box);
    score->setObjectName(QStringLiteral("memberHealthScore"));
    line->addWidget(score, 1);
    QLabel* mean =
        StyledText::label(QStringLiteral("Media: ") + QString::number(memberHealthAverage(scores)),
                          13, 600, AppColors::textSecondary, box);
    mean->setObjectName(QStringLiteral("memberHealthAverage"));
    line->addWidget(mean);
    col->addLayout(line);
    col->addWidget(new MemberBarsChart(memberHealthBars(scores), 120, box));
    return box;
}

// Loads the profile first and opens the sheet only when there is one. The id is taken by value
// because the coroutine may outlive the caller's string; the container is taken by reference and
// must outlive both the wait and the sheet.
QCoro::Task<> showMemberProfileSheet(QWidget* context, ProviderContainer& ref, QString memberId)
{
    if (!context)
        co_return;
    QPointer<QWidget> ctx(context);
    const std::shared_ptr<ClientCommunityOps> ops = ref.read(clientCommunityOpsProvider);
    std::optional<QJsonObject> member;
    try {
        member = co_await ops->getMemberProfile(memberId);
    } catch (...) {
        userMessage(std::current_exception(), "[MemberProfile]");
    }
    if (!ctx)
        co_return;
    // Covers a call that failed as well as one that came back without a profile; both show the
    // same message on the opener.
    if (!member) {
        showSnack(ctx, QStringLiteral("Errore caricamento profilo"), true);
        co_return;
    }
    auto* content = new MemberProfileContent(*member, ref, ctx);
    // The sheet asks for 85% of the window height, held between 420 and 820: a window of 900 gives
    // 765, one of 400 gives 420 and one of 1000 gives 820. Without a window, 800 is assumed, which
    // gives 680.
    const int windowHeight = ctx->window() ? ctx->window()->height() : 800;
    content->setMinimumHeight(std::clamp(int(windowHeight * 0.85), 420, 820));
    SheetOptions options;
    options.isScrollControlled = true;
    // Completes once open: the sheet's own wait runs on its own.
    fireAndForget(memberSheetShown(ctx, content, options), "[MemberProfile]");
}
