/*
 * Builds the client's home: a top bar with gem and unread counts, the current tab's page below it,
 * and a bottom bar laid over that page in narrow windows. Provider watches feed the counts, and
 * realtime inserts raise or invalidate the unread providers, so a new row reaches a badge without
 * the screen calling the bar. Opened pushes arrive as pending values in the container: listeners
 * catch later changes, a zero-delay timer what was set before, and both lead to the same handlers.
 * A handler clears its value before it opens a sheet, so one intent opens once.
 */
#include "workspaces/client/home_screen.h"
#include "features/community/community_provider.h"
#include "kit/styled_text.h"
#include "workspaces/client/friends_sheet.h"

#include "core/platform/app_navigator.h"
#include "core/platform/hosted_db.h"
#include "core/platform/provider_container.h"
#include "core/platform/router.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "core/state/supabase.h"
#include "core/store/local_db.h"
#include "core/theme/home_colors.h"
#include "core/theme/theme.h"
#include "features/live/intent_sheets.h"
#include "features/live/live_providers.h"
#include "features/push/pending_intents.h"
#include "features/session/providers/shared_state_providers.h"
#include "kit/app_overlay.h"
#include "kit/geometry_follow.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/layout_breakpoint.h"
#include "kit/net_avatar.h"
#include "workspaces/client/access_code_dialog.h"
#include "workspaces/client/app_bottom_nav.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/log_weight_dialog.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A round button of the top bar with an optional red count over its corner.
QPushButton* topBarButton(const QString& icon, int side, const char* name, QWidget* parent)
{
    // The side varies between buttons, but the icon stays 19 px, so the glyphs match in size
    // across the bar.
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(side, side);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(QIcon(IconsaxIcon::pixmap(icon, 19, AppColors::textSecondary, 2.0)));
    b->setIconSize(QSize(19, 19));
    // The radius is half the side, 18 for a side of 36 and 19 for 38, which turns the square into
    // a circle. The first arg call fills %1 and %2 together, the second fills %3.
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 0.5px solid %2; border-radius: %3px; }")
                         .arg(AppColors::white(0.04).name(QColor::HexArgb),
                              AppColors::white(0.06).name(QColor::HexArgb))
                         .arg(side / 2));
    return b;
}

// The badge is a sibling of its button, not a child: a child would be clipped at the button's
// edge, and the badge has to stick out over the corner. It belongs to no layout, so it must be
// placed by hand, and it stays hidden until a count arrives.
QLabel* topBarBadge(QPushButton* button, const char* name)
{
    auto* badge = new QLabel(button->parentWidget());
    badge->setObjectName(QLatin1String(name));
    badge->setFixedSize(18, 18);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(AppTheme::font(9, 700));
    badge->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 9px;").arg(AppColors::error.name()));
    badge->hide();
    return badge;
}

// A badge on its button's top-right corner.
void placeOnCorner(QLabel* badge, const QWidget* button)
{
    // QRect::right() is the last pixel inside, left + width - 1. For a button at x 100 and 38 wide
    // it is 137, so an 18 px badge starts at 137 - 18 + 6 = 125 and ends at 142, 5 px past the
    // button. Both geometries must share one parent for this to hold.
    badge->move(button->geometry().right() - badge->width() + 2 + 4, button->geometry().top() - 2);
}

// A count without a value, still loading for instance, reads as 0, which badgeText turns into an
// empty text and so into a hidden badge.
qint64 countOf(const AsyncValue<qint64>& v)
{
    return v.value.value_or(0);
}

} // namespace

QString HomeTopBar::badgeText(qint64 count)
{
    // Negative counts are treated like zero. The null string is the sign by which the caller hides
    // the badge.
    if (count <= 0)
        return QString();
    // 99, 100 and 5000 all give "99": two digits are the most that the fixed 18 px circle has to
    // hold.
    return count > 99 ? QStringLiteral("99") : QString::number(count);
}

HomeTopBar::HomeTopBar(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("homeTopBar"));
    // A QWidget subclass paints the background of its style sheet only with this attribute set.
    // The selector by object name keeps the rule from reaching the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#homeTopBar { background: %1; }").arg(AppColors::background.name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 20, 6);
    row->setSpacing(8);

    auto* pill = new QWidget(this);
    pill->setObjectName(QStringLiteral("gemPill"));
    pill->setAttribute(Qt::WA_StyledBackground);
    pill->setFixedHeight(38);
    // 19 px is half the fixed height of 38, so the pill's ends are full half circles at whatever
    // width the gem count needs.
    pill->setStyleSheet(QStringLiteral("QWidget#gemPill { background: %1; border: 0.5px solid %2; border-radius: 19px; }")
                            .arg(AppColors::white(0.04).name(QColor::HexArgb),
                                 AppColors::white(0.06).name(QColor::HexArgb)));
    auto* pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(12, 0, 12, 0);
    pillRow->setSpacing(7);
    pillRow->addWidget(new IconsaxIcon(QStringLiteral("diamonds"), 18, AppColors::primary, pill));
    // Shows 0 until the profile's watch below delivers a first value.
    auto* gems = new QLabel(QStringLiteral("0"), pill);
    gems->setObjectName(QStringLiteral("gemCount"));
    QFont gemFont = AppTheme::font(15, 900);
    // Archivo is tried first; where it isn't available, Qt falls back to the app's own family.
    gemFont.setFamilies({QStringLiteral("Archivo"), AppTheme::fontFamily()});
    gemFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    gems->setFont(gemFont);
    gems->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(AppColors::text.name()));
    pillRow->addWidget(gems);
    row->addWidget(pill);
    row->addStretch();

    // setNarrow finds this button by its object name, so the name must change in both places or
    // the key stops following the window's width.
    auto* key = topBarButton(QStringLiteral("ai-key"), 36, "topBarAccessKey", this);
    row->addWidget(key);
    auto* bell = topBarButton(QStringLiteral("notification"), 38, "topBarNotifications", this);
    row->addWidget(bell);
    auto* send = topBarButton(QStringLiteral("send"), 38, "topBarMessages", this);
    row->addWidget(send);
    QLabel* bellBadge = topBarBadge(bell, "notificationsBadge");
    QLabel* sendBadge = topBarBadge(send, "messagesBadge");
    // The access key shows in narrow windows and pushes the buttons along: the badges follow.
    followGeometry(bell, bellBadge, [bellBadge](QWidget* b) { placeOnCorner(bellBadge, b); }, true);
    followGeometry(send, sendBadge, [sendBadge](QWidget* b) { placeOnCorner(sendBadge, b); }, true);

    connect(key, &QPushButton::clicked, this, [this] { showQrAccessDialog(this, m_container); });
    // The sheets are read at the click, not when the bar is built, so a sheet installed later
    // still works. An empty function means that none is installed, and the click is then just
    // logged.
    connect(bell, &QPushButton::clicked, this, [this] {
        const auto sheets = m_container.read(intentSheetsProvider);
        if (sheets->notifications)
            sheets->notifications(this);
        else
            qDebug().noquote() << "[HomeScreen] no notifications sheet installed";
    });
    connect(send, &QPushButton::clicked, this, [this] {
        const auto sheets = m_container.read(intentSheetsProvider);
        if (sheets->conversations)
            sheets->conversations(this);
        else
            qDebug().noquote() << "[HomeScreen] no conversations sheet installed";
    });

    // Updates text, visibility and position together. raise() keeps the badge above its sibling
    // widgets, the button among them.
    auto place = [](QLabel* badge, QPushButton* button, qint64 count) {
        const QString text = badgeText(count);
        badge->setText(text);
        badge->setVisible(!text.isEmpty());
        placeOnCorner(badge, button);
        badge->raise();
    };
    // The capture is by copy because the lambda and the pointers are locals of the constructor,
    // while counts keep arriving after it has returned.
    container.watch<qint64>(unreadNotificationsProvider, this, [=](const AsyncValue<qint64>& v) {
        place(bellBadge, bell, countOf(v));
    });
    container.watch<qint64>(unreadMessagesProvider, this, [=](const AsyncValue<qint64>& v) {
        place(sendBadge, send, countOf(v));
    });
    container.watch<ClientProfile>(clientDataProvider, this, [gems](const AsyncValue<ClientProfile>& v) {
        // A profile without a value puts the label back to 0 instead of leaving the last number.
        gems->setText(QString::number(v.value ? v.value->gems : 0));
    });
    // The flag's value is ignored here: refreshVisibility reads it again together with the page,
    // since neither decides alone.
    container.watch<bool>(communityProfileOpenProvider, this, [this](const bool&) { refreshVisibility(); });
    // The badges sit on the buttons' corners once the row has placed them.
    QTimer::singleShot(0, this, [=, this] {
        // The counts are read afresh, because the watches may have placed the badges while the
        // buttons still had no position in the row.
        place(bellBadge, bell, countOf(m_container.state(unreadNotificationsProvider)->value()));
        place(sendBadge, send, countOf(m_container.state(unreadMessagesProvider)->value()));
    });
}

void HomeTopBar::setPage(int page)
{
    m_page = page;
    refreshVisibility();
}

void HomeTopBar::setNarrow(bool narrow)
{
    if (auto* key = findChild<QPushButton*>(QStringLiteral("topBarAccessKey")))
        key->setVisible(narrow);
}

void HomeTopBar::refreshVisibility()
{
    // Page 3 hides the bar in any case and page 2 only while a profile is open; on pages 0 and 1
    // the flag has no effect. Closing the profile on page 2 brings the bar back through the watch
    // in the constructor.
    const bool hidden = m_page == 3 || (m_page == 2 && m_container.get(communityProfileOpenProvider));
    setVisible(!hidden);
}

HomeScreen::HomeScreen(ProviderContainer& container, TabShell& shell, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_shell(shell)
    , m_topBar(new HomeTopBar(container, this))
    , m_bottomNav(nullptr)
{
    setObjectName(QStringLiteral("HomeScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_topBar);
    // The page takes all the height the top bar leaves. The bottom bar is not in this column,
    // which is why it covers the page instead of shortening it.
    column->addWidget(shell.content(), 1);
    // The signal below reports changes only, so the page that is already current has to be passed
    // once by hand.
    m_topBar->setPage(shell.currentIndex());
    connect(&shell, &TabShell::currentIndexChanged, m_topBar, &HomeTopBar::setPage);
    // The bottom bar is made the first time the window is narrow enough to show it.
    fitToWindow();

    // The live plumbing of the client, for as long as the home shows.
    auto socket = container.read(websocketServiceProvider);
    // The connection is not waited for: the home is built and usable before the socket is up.
    fireAndForget(socket->connect(), "[HomeScreen]");
    connect(socket.get(), &WebSocketService::coopInvites, this, &HomeScreen::showCoopInviteDialog);
    subscribeRealtime();
    // The fiscal receipts' automatic printing is started by the owner's and staff's own homes.

    container.listen<std::optional<QString>>(pendingOpenChatId, this,
                                             [this](const std::optional<QString>&) { onPendingChatChanged(); });
    // In these three values 0 means nothing is pending. When a handler's own reset comes back
    // through the listener, the handler sees 0 and returns.
    container.listen<int>(pendingOpenAppointments, this, [this](const int&) { onPendingAppointments(); });
    container.listen<int>(pendingOpenFriends, this, [this](const int&) { onPendingFriends(); });
    container.listen<int>(pendingOpenNotifications, this, [this](const int&) { onPendingNotifications(); });
    // After the first frame: what a push left before this home existed, then the community's
    // pinned showcase so that its tab opens ready.
    QTimer::singleShot(0, this, [this] {
        // Several intents may be waiting at once; they are then handled in this order, the chat
        // first and the notifications last.
        onPendingChatChanged();
        if (m_container.get(pendingOpenAppointments) > 0)
            onPendingAppointments();
        if (m_container.get(pendingOpenFriends) > 0)
            onPendingFriends();
        if (m_container.get(pendingOpenNotifications) > 0)
            onPendingNotifications();
    });
}

HomeScreen::~HomeScreen()
{
    // The pointer is null when the realtime setup was skipped or the channel has already been
    // destroyed, so it is tested before the call.
    if (m_notificationsChannel)
        m_notificationsChannel->unsubscribe();
    if (m_messagesChannel)
        m_messagesChannel->unsubscribe();
}

void HomeScreen::subscribeRealtime()
{
    // Without a ready database client the home goes on without channels; the pointers stay null,
    // which the destructor allows for.
    HostedDbClient* db = supabaseOrNull(m_container);
    if (!db || !db->isInitialized()) {
        qDebug().noquote() << "[HomeScreen] Supabase realtime setup failed (init may have failed): skip";
        return;
    }
    // The channel holds the callbacks and may outlive this widget, so they check a guarded pointer
    // instead of capturing a bare this.
    QPointer<HomeScreen> self(this);
    m_notificationsChannel = db->channel(QStringLiteral("user-notifications"));
    // The change handler is registered before subscribe(), since a Supabase channel announces the
    // changes it wants when it joins.
    m_notificationsChannel
        ->onPostgresChanges(RealtimeEvent::insert, QStringLiteral("public"), QStringLiteral("notifications"), QString(),
                            RealtimeChannel::Callback([self](const QJsonObject& row) {
                                // The open notifications list sees the same insert: one raise per id.
                                if (self)
                                    self->m_container.read(unreadNotificationsNotifierProvider)
                                        ->bumpFor(LocalDb::idText(row.value(QLatin1String("id"))));
                            }))
        .subscribe();
    m_messagesChannel = db->channel(QStringLiteral("home-messages"));
    m_messagesChannel
        ->onPostgresChanges(RealtimeEvent::insert, QStringLiteral("public"), QStringLiteral("messages"), QString(),
                            RealtimeChannel::Callback([self](const QJsonObject&) {
                                // The inserted row is not looked at: it only shows that the unread
                                // count is out of date, so the provider is invalidated and works
                                // it out again. Notifications differ, as they are raised by the id
                                // of the row.
                                if (self)
                                    self->m_container.invalidate(unreadMessagesProvider);
                            }))
        .subscribe();
}

void HomeScreen::onPendingChatChanged()
{
    // Taken as a copy, so the id is still there for openChat after the pending value has been
    // cleared.
    const std::optional<QString> id = m_container.get(pendingOpenChatId);
    qDebug().noquote() << "[HomeScreen] _onPendingChatChanged mounted=true value=" + id.value_or(QStringLiteral("null"));
    // No id and an empty id both mean that nothing is pending. The change caused by the reset
    // below also ends here.
    if (!id || id->isEmpty())
        return;
    // Reset first: the listener and the first-frame check may both see it.
    m_container.set(pendingOpenChatId, std::optional<QString>());
    openChat(*id);
}

void HomeScreen::onPendingAppointments()
{
    if (m_container.get(pendingOpenAppointments) == 0)
        return;
    // Three requests that piled up as a 3 are cleared together and open one sheet. The request
    // counts as handled even when no sheet is installed, so it doesn't come back later.
    m_container.set(pendingOpenAppointments, 0);
    const auto sheets = m_container.read(intentSheetsProvider);
    if (sheets->bookAppointment)
        sheets->bookAppointment(this, m_container, QString());
    else
        qDebug().noquote() << "[HomeScreen] no booking sheet installed";
}

void HomeScreen::onPendingFriends()
{
    if (m_container.get(pendingOpenFriends) == 0)
        return;
    m_container.set(pendingOpenFriends, 0);
    // The friends sheet is called directly instead of through the installable sheets, and its task
    // is not waited for.
    fireAndForget(showFriendsSheet(this, m_container), "[HomeScreen]");
}

void HomeScreen::onPendingNotifications()
{
    if (m_container.get(pendingOpenNotifications) == 0)
        return;
    m_container.set(pendingOpenNotifications, 0);
    // Uses the same installed function as the bell of the top bar, with the home in place of the
    // bar as the widget it opens from.
    const auto sheets = m_container.read(intentSheetsProvider);
    if (sheets->notifications)
        sheets->notifications(this);
    else
        qDebug().noquote() << "[HomeScreen] no notifications sheet installed";
}

void HomeScreen::openChat(const QString& conversationId)
{
    // The fallback is an object with nothing but the id, so the chat can open for a conversation
    // that neither lookup knows, such as one a push has just announced.
    QJsonObject conversation{{QStringLiteral("id"), conversationId}};
    bool found = false;
    try {
        // The local store comes first. Stored ids are turned into text before the comparison,
        // because the wanted id is a string. A hit here skips the second lookup.
        for (const QJsonObject& stored : m_container.read(localDbProvider)->getConversations())
            if (LocalDb::idText(stored.value(QStringLiteral("id"))) == conversationId) {
                conversation = stored;
                found = true;
                break;
            }
        if (!found) {
            // Takes what the provider holds at this moment without waiting for a load; with no
            // value yet, the bare id stands.
            const AsyncValue<QJsonArray>& listed = m_container.state(conversationsProvider)->value();
            if (listed.value)
                for (const QJsonValue& v : *listed.value)
                    if (LocalDb::idText(v.toObject().value(QStringLiteral("id"))) == conversationId) {
                        conversation = v.toObject();
                        break;
                    }
        }
    } catch (const std::exception& e) {
        // A failed lookup doesn't stop the chat: conversation still holds the bare id and is
        // passed on below.
        qDebug().noquote() << "[HomeScreen] conversation lookup failed:" << e.what();
    }
    const auto sheets = m_container.read(intentSheetsProvider);
    if (sheets->chat)
        sheets->chat(this, conversation);
    else
        qDebug().noquote() << "[HomeScreen] no chat sheet installed";
}

void HomeScreen::showCoopInviteDialog(const CoopInviteEvent& invite)
{
    // The dialog needs an overlay host to live in; without one the invitation ends here.
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        return;
    // The fields are copied because the event is a reference for the length of the signal, while
    // the buttons are pressed later.
    const QString fromId = invite.fromId;
    const QString fromName = invite.fromName;
    // An empty picture becomes "no picture", the form that the avatar and the workout's route both
    // take.
    const std::optional<QString> picture =
        invite.fromPicture.isEmpty() ? std::nullopt : std::optional<QString>(invite.fromPicture);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("coopInviteDialog"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(12);
    NetAvatarParams avatar;
    avatar.url = picture;
    avatar.radius = 36;
    avatar.backgroundColor = AppColors::withOpacity(HomeColors::violet, 0.2);
    avatar.fallback = new IconsaxIcon(QStringLiteral("profile"), 32, HomeColors::violet);
    col->addWidget(new NetAvatar(avatar, body), 0, Qt::AlignHCenter);
    auto* line = new QLabel(fromName + QStringLiteral(" vuole allenarsi con te!"), body);
    line->setObjectName(QStringLiteral("coopInviteText"));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    line->setFont(AppTheme::font(16, 700));
    StyledText::setTextColour(line, AppColors::text);
    col->addWidget(line);
    auto* caption = new QLabel(QStringLiteral("Allenamento CO-OP"), body);
    caption->setAlignment(Qt::AlignCenter);
    StyledText::setTextColour(caption, AppColors::textSecondary);
    col->addWidget(caption);
    auto* row = new QHBoxLayout;
    auto* decline = new QPushButton(QStringLiteral("Rifiuta"), body);
    decline->setObjectName(QStringLiteral("coopDecline"));
    decline->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %1;"
                                          " border-radius: 12px; padding: 10px; font-weight: 700; }")
                               .arg(AppColors::error.name(),
                                    AppColors::withOpacity(AppColors::error, 0.1).name(QColor::HexArgb)));
    auto* accept = new QPushButton(QStringLiteral("Accetta"), body);
    accept->setObjectName(QStringLiteral("coopAccept"));
    accept->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                         " border-radius: 12px; padding: 10px; font-weight: 700; }")
                              .arg(AppColors::success.name()));
    row->addWidget(decline);
    row->addWidget(accept);
    col->addLayout(row);
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 380;
    // The user can't dismiss the sheet, so the way out is one of the two buttons, and both send
    // the inviter an answer.
    options.isDismissible = false;
    AppSheet* sheet = host->openSheet(body, AppColors::surface, options);
    // The handlers capture the container instead of this and hang on the sheet, so they don't
    // depend on the home screen. The container has to outlive the sheet.
    ProviderContainer& c = m_container;
    // Declining also resets the co-op state, so nothing of a session is left behind on this side.
    connect(decline, &QPushButton::clicked, sheet, [sheet, &c, fromId] {
        sheet->close();
        c.read(websocketServiceProvider)->sendCoopDecline(fromId);
        c.notifier(coopProvider)->reset();
    });
    // The partner is stored before the navigation, so the workout page opens on a session that is
    // already active. The location carries the same id, name and picture.
    connect(accept, &QPushButton::clicked, sheet, [sheet, &c, fromId, fromName, picture] {
        sheet->close();
        c.read(websocketServiceProvider)->sendCoopAccept(fromId);
        c.notifier(coopProvider)->setActive(fromId, fromName, picture.value_or(QString()));
        c.read(appNavigatorProvider)->go(coopWorkoutLocation(fromId, fromName, picture));
    });
}

void HomeScreen::onFabAction(const QString& actionKey)
{
    // Keys are matched as text, and one that matches no branch does nothing.
    if (actionKey == QLatin1String("qr")) {
        showQrAccessDialog(this, m_container);
    } else if (actionKey == QLatin1String("meal_scan")) {
        // The diet screen opens the meal scanner when it sees the flag.
        m_container.set(pendingMealScanProvider, true);
        // The flag is set before the navigation, so it is already there when the diet page is
        // shown.
        m_container.read(appNavigatorProvider)->go(QStringLiteral("/diet"));
    } else if (actionKey == QLatin1String("book_appointment")) {
        const auto sheets = m_container.read(intentSheetsProvider);
        if (sheets->bookAppointment)
            sheets->bookAppointment(this, m_container, QString());
        else
            qDebug().noquote() << "[HomeScreen] no booking sheet installed";
    } else if (actionKey == QLatin1String("create_post")) {
        // A counter instead of a flag: going from 2 to 3 is a change that listeners notice, even
        // if the press before it was never handled.
        m_container.set(pendingCreatePostProvider, m_container.get(pendingCreatePostProvider) + 1);
    } else if (actionKey == QLatin1String("log_weight")) {
        showLogWeightDialog(this, m_container);
    }
    // "physique_photo" opens a screen not built yet.
}

void HomeScreen::fitToWindow()
{
    // Runs from the constructor and on each resize, so it has to be repeatable: creation happens
    // once, placing happens every time.
    const bool narrow = !layoutbreakpoint::isDesktop(this);
    if (narrow && !m_bottomNav) {
        // The bar floats over the page, which pads its content by AppBottomNav::heightOf.
        m_bottomNav = new AppBottomNav(
            m_shell.currentIndex(),
            [this](int index) {
                // The current tab's button returns it to its first page.
                m_shell.goBranch(index, index == m_shell.currentIndex());
            },
            [this](const QString& key) { onFabAction(key); }, false, this);
        // Connected once, together with the bar's creation. The index passed to the constructor
        // covers the time before the first signal.
        connect(&m_shell, &TabShell::currentIndexChanged, m_bottomNav, &AppBottomNav::setSelectedIndex);
    }
    // Once made, the bar is kept and merely hidden in wide windows, so narrowing the window again
    // doesn't build a second one.
    if (m_bottomNav) {
        const int h = AppBottomNav::heightOf(this);
        // Anchored to the bottom by hand, as no layout holds it: with a height of 800 and a bar of
        // 80 it starts at y 720. Skipping this on a resize would leave it at its old place.
        m_bottomNav->setGeometry(0, height() - h, this->width(), h);
        m_bottomNav->setVisible(narrow);
        // The bar and the page are siblings, so the bar must be raised to stay on top of it.
        m_bottomNav->raise();
    }
    // The same test drives both bars, so the access code's key appears together with the bottom
    // bar.
    m_topBar->setNarrow(narrow);
}

void HomeScreen::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    fitToWindow();
}
