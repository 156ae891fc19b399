/*
 * Builds the profile page once in the constructor and afterwards refreshes just the parts that
 * vary. Two sources feed redraw: trainerDataProvider, whose last value is kept in m_profile, and
 * the session state, which gives the username. redraw rewrites the texts and recreates the avatar
 * and the count tiles, so it can run with or without loaded data. A pull on the scroll area
 * invalidates the provider, and the watch callback stores the new value and ends the refresh
 * indicator. The settings icon and the edit button both go through openSettings.
 */
#include "workspaces/trainer/settings/trainer_profile_screen.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "core/utils/image_urls.h"
#include "features/payments/professional/professional_cards.h"
#include "features/profiles/profile_posts_section.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/widgets/email_verification.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_avatar.h"
#include "kit/pull_refresh_area.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/settings/settings_widgets.h"
#include "workspaces/trainer/settings/trainer_settings_screen.h"
#include "workspaces/trainer/trainer_provider.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Upper limit of the content column in pixels. On a page 1000 wide the side margins leave 968, the
// column takes 600 and the other 368 are split evenly left and right.
constexpr int kProfileMaxWidth = 600;
}

TrainerProfileScreen::TrainerProfileScreen(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
{
    // The object name is what the "#TrainerProfileScreen" selector matches, so the background
    // stays off the child widgets. WA_StyledBackground is needed for a QWidget subclass to paint a
    // style sheet background.
    setObjectName(QStringLiteral("TrainerProfileScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#TrainerProfileScreen { background: %1; }").arg(AppColors::background.name(QColor::HexArgb)));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pull = new PullRefreshArea(this);
    m_pull->setWidgetResizable(true);
    m_pull->setFrameShape(QFrame::NoFrame);
    m_pull->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The viewport would otherwise fill itself and hide the page colour behind it.
    m_pull->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_pull);

    auto* holder = new QWidget(m_pull);
    holder->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* hrow = new QHBoxLayout(holder);
    hrow->setContentsMargins(16, 16, 16, 0);
    auto* column = new QWidget(holder);
    column->setMaximumWidth(kProfileMaxWidth);
    hrow->addWidget(column);
    m_pull->setWidget(holder);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    col->addWidget(new EmailVerificationBanner(m_ref, column));
    m_nudge = new StripeBrandingNudge(m_ref, QStringLiteral("/api/professional/stripe-connect/status"),
                                      QStringLiteral("/api/professional/stripe-connect/dashboard"), column);
    col->addWidget(m_nudge);

    auto* head = new QHBoxLayout;
    m_username =
        StyledText::label(QString(), 20, 700, AppColors::text, column, StyledText::Option::wrap);
    m_username->setObjectName(QStringLiteral("profileUsername"));
    m_username->setWordWrap(false);
    head->addWidget(m_username);
    auto* badge = StyledText::label(QStringLiteral("Trainer"), 10, 700, AppColors::primary, column,
                                    StyledText::Option::wrap);
    badge->setWordWrap(false);
    // Appended to the label's existing sheet, because setStyleSheet replaces the whole sheet and
    // would drop what StyledText had set.
    badge->setStyleSheet(badge->styleSheet() + QStringLiteral("background: %1; border-radius: 6px; padding: 2px 6px;")
                                                   .arg(AppColors::withOpacity(AppColors::primary, 0.15).name(QColor::HexArgb)));
    head->addWidget(badge);
    head->addStretch(1);
    m_settingsIcon = trainerui::textButton(QString(), AppColors::grey500, column);
    m_settingsIcon->setObjectName(QStringLiteral("profileSettings"));
    m_settingsIcon->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("setting"), 22, AppColors::grey500, devicePixelRatioF())));
    m_settingsIcon->setIconSize(QSize(22, 22));
    connect(m_settingsIcon, &QPushButton::clicked, this, [this] { openSettings(); });
    head->addWidget(m_settingsIcon);
    col->addLayout(head);

    auto* identity = new QHBoxLayout;
    m_avatarBox = new QWidget(column);
    m_avatarBox->setFixedSize(80, 80);
    // Installed empty: redraw reaches it through layout() and fills it, so it must exist before
    // the first redraw. The same goes for the row in m_stats.
    new QVBoxLayout(m_avatarBox);
    m_avatarBox->layout()->setContentsMargins(0, 0, 0, 0);
    identity->addWidget(m_avatarBox);
    m_stats = new QWidget(column);
    m_stats->setObjectName(QStringLiteral("profileStats"));
    new QHBoxLayout(m_stats);
    identity->addWidget(m_stats, 1);
    col->addLayout(identity);
    m_bio =
        StyledText::label(QString(), 13, 400, AppColors::grey300, column, StyledText::Option::wrap);
    m_bio->setObjectName(QStringLiteral("profileBio"));
    col->addWidget(m_bio);
    m_edit = trainerui::outlinedButton(QStringLiteral("Modifica profilo"), AppColors::text, column);
    m_edit->setObjectName(QStringLiteral("editProfile"));
    connect(m_edit, &QPushButton::clicked, this, [this] { openSettings(); });
    col->addWidget(m_edit);
    col->addSpacing(24);
    col->addWidget(new ProfilePostsSection(m_ref, column));
    col->addSpacing(100);
    col->addStretch(1);

    QPointer<TrainerProfileScreen> self(this);
    // The indicator is not stopped here but in the watch callback below, once the provider has
    // settled.
    connect(m_pull, &PullRefreshArea::refreshRequested, this, [this] {
        m_ref.invalidate(trainerDataProvider);
        m_ref.state(trainerDataProvider);
    });
    m_ref.watch(trainerDataProvider, this,
                std::function<void(const AsyncValue<TrainerProfile>&)>([self](const AsyncValue<TrainerProfile>& v) {
                    // The callback holds a QPointer instead of a bare this, so a call after the
                    // screen is destroyed does nothing.
                    if (!self)
                        return;
                    // A state that carries no value leaves the previous m_profile in place, so the
                    // page keeps its content instead of going blank.
                    if (v.hasValue())
                        self->m_profile = v.value;
                    // Both flags must be off: an intermediate state of the reload would otherwise
                    // end the indicator before the new data is there.
                    if (!v.isRefreshing && !v.isLoading() && self->m_pull->isRefreshing())
                        self->m_pull->setRefreshing(false);
                    self->redraw();
                }));
    // With this as the context object, Qt drops the connection when the screen is destroyed, which
    // is what makes the captured this valid.
    connect(m_ref.read(authProvider).get(), &AuthNotifier::stateChanged, this, [this] { redraw(); });
    // Gives the page its first content from the session alone if no data has arrived yet.
    redraw();
}

void TrainerProfileScreen::openSettings()
{
    m_ref.read(appNavigatorProvider)->push(QString::fromLatin1(kSettingsRoute));
}

// Makes one count tile, the number above its caption. Each number label gets the same object name,
// "statValue", which is how statTexts tells the numbers from the captions.
QWidget* TrainerProfileScreen::stat(const QString& value, const QString& label, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);
    auto* v = StyledText::label(value, 18, 700, AppColors::text, w, StyledText::Option::wrap);
    v->setObjectName(QStringLiteral("statValue"));
    v->setAlignment(Qt::AlignCenter);
    c->addWidget(v);
    auto* l = StyledText::label(label, 11, 400, AppColors::grey500, w, StyledText::Option::wrap);
    l->setAlignment(Qt::AlignCenter);
    c->addWidget(l);
    return w;
}

// Reads the numbers back from the tiles on screen, in the order redraw created them: 12 clients
// and 3 schedule entries give "12", "3". Without m_profile there are no tiles and the list is
// empty.
QStringList TrainerProfileScreen::statTexts() const
{
    QStringList out;
    for (QLabel* l : m_stats->findChildren<QLabel*>(QStringLiteral("statValue")))
        out.append(l->text());
    return out;
}

void TrainerProfileScreen::redraw()
{
    const AuthState& auth = m_ref.read(authProvider)->state();
    const QString username = auth.user ? auth.user->username : QString();
    m_username->setText(username);

    QLayout* al = m_avatarBox->layout();
    // takeAt hands over the layout item but deletes neither it nor its widget, so both are deleted
    // here. It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = al->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    NetAvatarParams p;
    p.radius = 40;
    p.size = NetImageSize::avatarMd;
    p.backgroundColor = AppColors::withOpacity(AppColors::primary, 0.15);
    // No data, no picture and an empty picture string all lead to the initial: "marco" shows "M",
    // and an empty username shows "?".
    if (m_profile && m_profile->profilePicture && !m_profile->profilePicture->isEmpty())
        p.url = m_profile->profilePicture;
    else
    {
        auto* letter =
            StyledText::label(username.isEmpty() ? QStringLiteral("?") : username.left(1).toUpper(),
                              28, 700, AppColors::primary, nullptr, StyledText::Option::wrap);
        letter->setObjectName(QStringLiteral("profileInitial"));
        letter->setAlignment(Qt::AlignCenter);
        letter->setFixedSize(80, 80);
        p.fallback = letter;
    }
    al->addWidget(new NetAvatar(p, m_avatarBox));

    QLayout* sl = m_stats->layout();
    // The old tiles are deleted at once and not with deleteLater, so statTexts cannot find stale
    // numbers next to the new ones.
    while (QLayoutItem* item = sl->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Until data arrives the tiles are left out, so a missing profile is not mistaken for a count
    // of 0.
    if (m_profile) {
        sl->addWidget(stat(QString::number(m_profile->clients.size()), QStringLiteral("Clienti"), m_stats));
        sl->addWidget(stat(QString::number(m_profile->schedule.size()), QStringLiteral("Appunt."), m_stats));
    }
    // An absent bio and an empty one are treated alike: the label is hidden and takes no room in
    // the column.
    const bool hasBio = m_profile && m_profile->bio && !m_profile->bio->isEmpty();
    m_bio->setVisible(hasBio);
    m_bio->setText(hasBio ? *m_profile->bio : QString());
}
