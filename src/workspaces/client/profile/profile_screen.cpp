/*
 * Builds the client's profile page once, then refills it as his data or his session changes. Both
 * subscriptions end in onProfile, which takes the handle from the session and the rest from the
 * profile, with the session as fallback for picture and name. The last profile that arrived stays
 * in m_profile, so a later failure doesn't empty the page. Labels are updated in place, while the
 * avatar and the macros card are replaced by new widgets. Refreshing and sharing are coroutines
 * that can outlive the screen, so they check that it still exists before touching it again.
 */
#include "workspaces/client/profile/profile_screen.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_ops_provider.h"
#include "features/community/share_to_community_sheet.h"
#include "features/profiles/profile_posts_section.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/widgets/email_verification.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_avatar.h"
#include "kit/pull_refresh_area.h"
#include "kit/styled_text.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/profile/client_edit_profile_sheet.h"
#include "workspaces/client/profile/profile_macros.h"
#include "workspaces/client/profile/settings_page.h"
#include "workspaces/client/profile/settings_rows.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A counter: the number over its label.
QWidget* profileStat(const QString& label, QLabel** value, QWidget* parent)
{
    // The number label is handed back through value, which lets the screen keep it as a member and
    // rewrite its text later. The initial 0 is replaced before onProfile makes the counters
    // visible.
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    *value = StyledText::label(QStringLiteral("0"), 18, 800, AppColors::text, box,
                               StyledText::Option::paletteColour);
    (*value)->setObjectName(QStringLiteral("profileStatValue"));
    (*value)->setAlignment(Qt::AlignHCenter);
    col->addWidget(*value);
    auto* name = StyledText::label(label, 12, 400, AppColors::grey500, box,
                                   StyledText::Option::paletteColour);
    name->setAlignment(Qt::AlignHCenter);
    col->addWidget(name);
    return box;
}

// Clicks on a plain widget run an action.
class ProfileTapFilter : public QObject {
public:
    // The filter is a child of its target, so it is deleted with it and nobody has to keep a
    // pointer. The action must not be empty, because it is called without a test.
    ProfileTapFilter(QWidget* target, std::function<void()> action)
        : QObject(target)
        , m_action(std::move(action))
    {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only the release is consumed; every other event goes on to the target as usual.
        if (event->type() == QEvent::MouseButtonRelease) {
            m_action();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_action;
};

QCoro::Task<> publishDiet(std::shared_ptr<ClientCommunityOps> ops, QString text, QString scope)
{
    // An empty caption is sent as no content at all, not as an empty string.
    const std::optional<QString> content = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    co_await ops->shareDietToCommunity(content, scope);
}

void profileSnack(QWidget* context, const QString& text)
{
    // Without an overlay host around the context the message is silently dropped.
    if (OverlayHost* host = OverlayHost::of(context))
        host->showSnack(text, false, 4000);
}

} // namespace

ProfileScreen::ProfileScreen(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
{
    setObjectName(QStringLiteral("ProfileScreen"));
    // A QWidget subclass doesn't paint a style sheet background unless this attribute is set. The
    // #ProfileScreen selector keeps the colour from spreading to the children.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#ProfileScreen { background: %1; }").arg(AppColors::background.name()));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new PullRefreshArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_scroll, &PullRefreshArea::refreshRequested, this, [this] { fireAndForget(refresh(), "[Profile]"); });
    outer->addWidget(m_scroll);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("profileContent"));
    // Together with the centring layout below, this keeps the column readable in a wide window: at
    // 1000 px the content takes 600 and leaves 200 on each side.
    content->setMaximumWidth(600);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(20, 16, 20, 0);
    col->setSpacing(14);

    col->addWidget(new EmailVerificationBanner(ref, content));
    auto* head = new QHBoxLayout;
    m_handle = StyledText::label(QString(), 22, 800, AppColors::text, content,
                                 StyledText::Option::paletteColour);
    m_handle->setObjectName(QStringLiteral("profileUsername"));
    head->addWidget(m_handle);
    head->addStretch(1);
    m_settings = new QPushButton(content);
    m_settings->setObjectName(QStringLiteral("profileSettingsButton"));
    m_settings->setToolTip(QStringLiteral("Impostazioni"));
    m_settings->setAccessibleName(QStringLiteral("Impostazioni"));
    m_settings->setCursor(Qt::PointingHandCursor);
    m_settings->setFlat(true);
    m_settings->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("setting"), 22, AppColors::grey500,
                                                  devicePixelRatioF())));
    m_settings->setIconSize(QSize(22, 22));
    m_settings->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; }")
                                  .arg(AppColors::grey500.name()));
    connect(m_settings, &QPushButton::clicked, this, [this] { openSettingsPage(m_ref); });
    head->addWidget(m_settings);
    col->addLayout(head);

    auto* row = new QHBoxLayout;
    row->setSpacing(28);
    m_avatarBox = new QWidget(content);
    m_avatarBox->setObjectName(QStringLiteral("profileAvatar"));
    m_avatarBox->setFixedSize(80, 80);
    m_avatarBox->setCursor(Qt::PointingHandCursor);
    new QVBoxLayout(m_avatarBox);
    m_avatarBox->layout()->setContentsMargins(0, 0, 0, 0);
    new ProfileTapFilter(m_avatarBox, [this] { fireAndForget(showClientEditProfile(this, m_ref), "[Profile]"); });
    row->addWidget(m_avatarBox);
    // Placeholders and counters sit in the same row and take turns: onProfile sets the visibility
    // of both on each update.
    m_statsSkeleton = statSkeletonPair(content);
    row->addWidget(m_statsSkeleton);
    m_stats = new QWidget(content);
    auto* stats = new QHBoxLayout(m_stats);
    stats->setContentsMargins(0, 0, 0, 0);
    stats->setSpacing(28);
    stats->addWidget(profileStat(QStringLiteral("Streak"), &m_streak, m_stats));
    stats->addWidget(profileStat(QStringLiteral("Gemme"), &m_gems, m_stats));
    row->addWidget(m_stats);
    row->addStretch(1);
    col->addLayout(row);

    m_name = StyledText::label(QString(), 14, 700, AppColors::text, content,
                               StyledText::Option::paletteColour);
    m_name->setObjectName(QStringLiteral("profileDisplayName"));
    col->addWidget(m_name);
    m_bio = StyledText::label(QString(), 13, 400, AppColors::grey300, content,
                              StyledText::Option::paletteColour);
    m_bio->setObjectName(QStringLiteral("profileBio"));
    m_bio->setWordWrap(true);
    col->addWidget(m_bio);
    m_gymChip = new QPushButton(content);
    m_gymChip->setObjectName(QStringLiteral("profileGymChip"));
    m_gymChip->setIcon(IconsaxIcon::buttonIcon(QStringLiteral("dumbbell"), 14, AppColors::primary,
                                               6, devicePixelRatioF()));
    m_gymChip->setIconSize(QSize(20, 14));
    m_gymChip->setCursor(Qt::PointingHandCursor);
    m_gymChip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 14px;"
                                            " padding: 5px 12px; font-weight: 600; }")
                                 .arg(AppColors::primary.name(), AppColors::withOpacity(AppColors::primary, 0.1).name(QColor::HexArgb),
                                      AppColors::withOpacity(AppColors::primary, 0.2).name(QColor::HexArgb)));
    // The profile is read at click time, so the button follows later updates without being
    // connected again. gymEntityId wins and gymId serves when it is missing or empty: an empty
    // entity id with gymId "7" opens "/gym/7". With neither, the click does nothing.
    connect(m_gymChip, &QPushButton::clicked, this, [this] {
        if (!m_profile)
            return;
        const QString key = m_profile->gymEntityId.value_or(QString()).isEmpty() ? m_profile->gymId.value_or(QString())
                                                                                  : *m_profile->gymEntityId;
        if (!key.isEmpty())
            m_ref.read(appNavigatorProvider)->push(QStringLiteral("/gym/") + key);
    });
    col->addWidget(m_gymChip, 0, Qt::AlignLeft);

    // An empty place reserved between the gym chip and the edit button. onProfile puts the card
    // here, so it keeps its position however often it is rebuilt.
    m_macrosSlot = new QVBoxLayout;
    m_macrosSlot->setContentsMargins(0, 0, 0, 0);
    col->addLayout(m_macrosSlot);

    m_edit = new QPushButton(QStringLiteral("Modifica profilo"), content);
    m_edit->setObjectName(QStringLiteral("profileEditButton"));
    m_edit->setCursor(Qt::PointingHandCursor);
    m_edit->setMinimumHeight(38);
    m_edit->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
                                         " font-weight: 600; }")
                              .arg(AppColors::text.name(), AppColors::white(0.06).name(QColor::HexArgb)));
    connect(m_edit, &QPushButton::clicked, this, [this] { fireAndForget(showClientEditProfile(this, m_ref), "[Profile]"); });
    col->addWidget(m_edit);

    m_posts = new ProfilePostsSection(ref, content);
    col->addWidget(m_posts);
    col->addSpacing(100);
    col->addStretch(1);

    auto* centre = new QWidget;
    centre->setObjectName(QStringLiteral("profileCentre"));
    auto* centring = new QHBoxLayout(centre);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addWidget(content);
    m_scroll->setWidget(centre);
    // QScrollArea turns on background filling for the widget it is given, so the wrapper and the
    // content are made transparent to let the screen's own colour through.
    centre->setStyleSheet(QStringLiteral("#profileCentre, #profileContent { background: transparent; }"));
    m_scroll->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));

    // The subscriptions come last because onProfile uses the labels, the avatar box and the macros
    // slot without null tests. A session change brings no profile with it, so the current state of
    // the client data is passed in again to refresh the handle and the fallbacks.
    connect(ref.read(authProvider).get(), &AuthNotifier::stateChanged, this,
            [this] { onProfile(m_ref.state(clientDataProvider)->value()); });
    m_ref.watch<ClientProfile>(clientDataProvider, this,
                               [this](const AsyncValue<ClientProfile>& value) { onProfile(value); });
}

QString ProfileScreen::handleText() const
{
    return m_handle->text();
}

QString ProfileScreen::displayNameText() const
{
    return m_name->text();
}

bool ProfileScreen::showsStatSkeletons() const
{
    // isHidden looks at the widget's own flag, where isVisible would also be false whenever the
    // screen itself isn't on display. The same holds for showsStats.
    return !m_statsSkeleton->isHidden();
}

bool ProfileScreen::showsStats() const
{
    return !m_stats->isHidden();
}

QStringList ProfileScreen::statTexts() const
{
    return {m_streak->text(), m_gems->text()};
}

// Two sources are used on purpose below: value for what must reflect this very update (avatar,
// counters), m_profile for what may stay from an earlier one (name, bio, chip, card).
void ProfileScreen::onProfile(const AsyncValue<ClientProfile>& value)
{
    const std::optional<User> user = m_ref.read(authProvider)->state().user;
    const QString username = user ? user->username : QString();
    const bool present = value.status == AsyncValue<ClientProfile>::Status::Data && value.value;
    const bool loading = value.isLoading();
    // A failed reload keeps the earlier name, bio, chip and card; the avatar and the counters
    // take their failure form.
    if (value.value)
        m_profile = value.value;
    m_handle->setText(username);
    // With fresh data the profile's picture counts even when it is missing, which gives the
    // default icon. The session's picture is used only as long as there is no such data.
    showAvatar(present ? value.value->profilePicture : (user ? user->profilePicture : std::nullopt));
    // The two can't show together, as the placeholders need a missing value and the counters a
    // present one. After a failed first load both are hidden.
    m_statsSkeleton->setVisible(loading && !value.value);
    m_stats->setVisible(present);
    if (present) {
        m_streak->setText(QString::number(value.value->streak));
        m_gems->setText(QString::number(value.value->gems));
    }
    // A missing or empty name falls back to the username, so the same text then appears as handle
    // and as name. With no user either, both are empty.
    const QString name = m_profile && m_profile->name && !m_profile->name->isEmpty() ? *m_profile->name : username;
    m_name->setText(name);
    const QString bio = m_profile ? m_profile->bio.value_or(QString()) : QString();
    m_bio->setText(bio);
    m_bio->setVisible(!bio.isEmpty());
    const QString gymName = m_profile ? m_profile->gymName.value_or(QString()) : QString();
    m_gymChip->setText(gymName);
    // A gym name alone isn't enough: the chip also needs an active gym subscription.
    m_gymChip->setVisible(!gymName.isEmpty() && m_profile && m_profile->hasActiveGymSubscription);

    // The card can't be updated, so each call replaces it. Deleting the widget also takes it out
    // of the layout. The pointer is cleared at once because there may be no new card, and then
    // macrosCard() must give null. Callers shouldn't keep that pointer across updates.
    delete m_macros;
    m_macros = nullptr;
    if (const std::optional<DietMacros> macros = m_profile ? dietMacrosOf(*m_profile) : std::nullopt) {
        // Copied into the closure, so the share uses the figure this card shows.
        const int kcal = macros->calories;
        m_macros = new DietMacrosCard(*macros, [this, kcal] { fireAndForget(shareDietMacros(kcal), "[Profile]"); });
        m_macrosSlot->addWidget(m_macros);
    }
}

void ProfileScreen::showAvatar(const std::optional<QString>& url)
{
    // Empty and missing addresses are made equal, so a change from one to the other doesn't
    // rebuild the avatar.
    const std::optional<QString> wanted = url && !url->isEmpty() ? url : std::nullopt;
    // m_avatarShown tells the first call apart from a repeated one. Without it, a client with no
    // picture would match the initial empty m_avatarUrl and never get his default icon. Later
    // calls with the same address keep the existing widget.
    if (m_avatarShown && wanted == m_avatarUrl)
        return;
    m_avatarShown = true;
    m_avatarUrl = wanted;
    delete m_avatar;
    NetAvatarParams p;
    p.url = wanted;
    // A radius of 40 gives a circle 80 across, which fills the 80 by 80 box made in the
    // constructor; change both together.
    p.radius = 40;
    p.size = NetImageSize::avatarMd;
    p.backgroundColor = AppColors::withOpacity(AppColors::primary, 0.2);
    auto* fallback = new QWidget;
    auto* centre = new QHBoxLayout(fallback);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(new IconsaxIcon(QStringLiteral("profile"), 48, AppColors::primary, fallback),
                      0, Qt::AlignCenter);
    p.fallback = fallback;
    m_avatar = new NetAvatar(p, m_avatarBox);
    m_avatarBox->layout()->addWidget(m_avatar);
}

// Invalidates first and then waits, so that the wait covers the new read. The data itself isn't
// taken from here: it reaches the page through the watch set up in the constructor.
QCoro::Task<> ProfileScreen::refresh()
{
    QPointer<ProfileScreen> self = this;
    ProviderContainer& ref = m_ref;
    m_scroll->setRefreshing(true);
    ref.invalidate(clientDataProvider);
    try {
        co_await ref.future(clientDataProvider);
    } catch (const std::exception& e) {
        // The failure ends here, so the code below still runs and the pull indicator is switched
        // off after an error too.
        qDebug() << "[Profile] Refresh failed:" << e.what();
    }
    // The screen may have been closed during the wait, and m_scroll would have gone with it.
    if (self)
        m_scroll->setRefreshing(false);
}

QCoro::Task<> ProfileScreen::shareDietMacros(int kcal)
{
    // The card can carry a 0, as a calorie target of 0.4 is above 0 but rounds down. In that case
    // the sheet isn't opened and the signal reports false.
    if (kcal <= 0) {
        profileSnack(this, QStringLiteral("Imposta la tua dieta prima di condividerla"));
        Q_EMIT shareEnded(false);
        co_return;
    }
    QPointer<ProfileScreen> self = this;
    const std::optional<User> user = m_ref.read(authProvider)->state().user;
    const bool hasGym = user && !user->gyms.isEmpty();
    // For 1850 the caption reads "Ecco la mia dieta: 1850 kcal al giorno".
    const QString caption = QStringLiteral("Ecco la mia dieta: ") + QString::number(kcal) + QStringLiteral(" kcal al giorno");
    // The closure below holds this shared pointer and not the screen, so publishing doesn't depend
    // on the page staying open.
    const std::shared_ptr<ClientCommunityOps> ops = m_ref.read(clientCommunityOpsProvider);
    // Not a coroutine itself: the task's frame holds its own copies, whatever happens to the closure.
    ShareToCommunityPublish publish = [ops](QString text, QString scope) { return publishDiet(ops, text, scope); };
    const QString title = QStringLiteral("Condividi la tua dieta");
    const bool shared = co_await showShareToCommunitySheet(this, caption, hasGym, publish, title);
    // When the screen is gone there is no one to send the signal from and no context for the
    // message, so shareEnded isn't emitted at all.
    if (!self)
        co_return;
    // A sheet that ends without sharing gets no message here; listeners learn of it through the
    // false in shareEnded.
    if (shared)
        profileSnack(this, QStringLiteral("Dieta condivisa nella community"));
    Q_EMIT shareEnded(shared);
}
