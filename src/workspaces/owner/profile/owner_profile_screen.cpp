/*
 * Builds the owner's profile page and keeps it in step with the session, the active gym and the
 * dashboard bundle. The constructor creates the widgets once, then subscribes to those three
 * sources; their changes all end in render(), which rewrites the labels from the current values.
 * The bundle is kept as a copy in m_bundle, and a pull to refresh only renews the provider, whose
 * watcher then updates that copy. Clicks lead to other pages, to the export flows or to the legal
 * pages. Coroutines and callbacks hold the screen through a QPointer because it may be deleted
 * before they run.
 */
#include "workspaces/owner/profile/owner_profile_screen.h"

#include "core/config/api_config.h"
#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/platform/url_opener.h"
#include "core/state/core_providers.h"
#include "core/state/url_opener_provider.h"
#include "core/state/workspace_registry.h"
#include "core/theme/owner_palette.h"
#include "core/theme/owner_profile_palette.h"
#include "core/theme/theme.h"
#include "core/utils/display_labels.h"
#include "core/utils/image_urls.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/gym_provider.h"
#include "features/session/providers/session_providers.h"
#include "features/session/widgets/email_verification.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_image.h"
#include "kit/pull_refresh_area.h"
#include "kit/styled_text.h"
#include "workspaces/owner/dashboard/owner_dashboard_layout.h"
#include "workspaces/owner/owner_provider.h"
#include "workspaces/owner/profile/owner_profile_data.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Works on its own copy, so the palette's colours stay as they are. The alpha runs from 0 to 1.
QColor profileAlpha(QColor c, qreal a)
{
    c.setAlphaF(a);
    return c;
}

// Texts of one legal row. page is the last part of the address that openLegalPage() builds, so it
// has to match a page under the API base.
struct LegalPage {
    const char* title;
    const char* subtitle;
    const char* icon;
    const char* page;
};

// The rows appear in this order below "Documenti legali".
const LegalPage kLegalPages[] = {
    {"Privacy Policy", "Come trattiamo i tuoi dati", "shield", "privacy"},
    {"Termini di Servizio", "Le regole di utilizzo della piattaforma", "document", "terms"},
    {"Cookie Policy", "Cosa carichiamo nel tuo browser", "cookie", "cookies"},
};

} // namespace

// A clickable row with icon, title and subtitle. The title is also its accessible name and the key
// by which OwnerProfileScreen::action() finds it, so rewording it affects both.
OwnerGdprAction::OwnerGdprAction(QString icon, QColor colour, QString title, QString subtitle, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(std::move(icon))
    , m_colour(std::move(colour))
    , m_title(std::move(title))
    , m_subtitle(std::move(subtitle))
{
    setObjectName(QStringLiteral("gdprAction"));
    setAccessibleName(m_title);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(68);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// QAbstractButton draws nothing of its own, so the card, icon, texts and chevron are all painted
// here, from left to right and centred on the row's height.
void OwnerGdprAction::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards on each side keeps the 1-pixel border inside the widget and on whole
    // pixels.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(AppColors::white(underMouse() ? 0.14 : 0.08), 1));
    p.setBrush(OwnerProfilePalette::card);
    p.drawRoundedRect(r, 14, 14);
    const QRectF tile(r.left() + 14, r.center().y() - 20, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(profileAlpha(m_colour, 0.15));
    p.drawRoundedRect(tile, 10, 10);
    IconsaxIcon::paint(p, tile.center() - QPointF(10, 10), m_icon, 20, m_colour);
    const QFont tf = AppTheme::font(14, 700), sf = AppTheme::font(12);
    const QFontMetricsF tm(tf), sm(sf);
    // The text starts 12 after the icon tile and stops 36 before the right edge, leaving room for
    // the chevron. In a row 300 wide the tile ends at 54.5, the text starts at 66.5 and gets 197.
    // The lower bound of 0 keeps a very narrow row from giving a negative width.
    const qreal left = tile.right() + 12, w = std::max<qreal>(0, r.right() - 36 - left);
    // Title, a gap of 2 and subtitle are centred as one block, so the pair stays in the middle
    // whatever height the fonts have.
    const qreal top = r.center().y() - (tm.height() + 2 + sm.height()) / 2;
    p.setFont(tf);
    p.setPen(AppColors::text);
    p.drawText(QRectF(left, top, w, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, tm.elidedText(m_title, Qt::ElideRight, w));
    p.setFont(sf);
    p.setPen(AppColors::grey500);
    p.drawText(QRectF(left, top + tm.height() + 2, w, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(m_subtitle, Qt::ElideRight, w));
    // The chevron spans from 23 to 18 before the right edge, inside the 36 that the texts leave
    // free.
    const QPointF chev(r.right() - 20, r.center().y());
    p.setPen(QPen(AppColors::grey600, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(chev + QPointF(-3, -5), chev + QPointF(2, 0));
    p.drawLine(chev + QPointF(2, 0), chev + QPointF(-3, 5));
}

PrimaryActionButton::PrimaryActionButton(const QString& icon, const QString& label, QWidget* parent)
    : QPushButton(label, parent)
{
    setIcon(IconsaxIcon::buttonIcon(icon, 18, AppColors::primary, 8, devicePixelRatioF()));
    // The width of 26 is the 18 and the 8 given to buttonIcon() added together; a smaller size
    // would shrink the icon.
    setIconSize(QSize(26, 18));
    setObjectName(QStringLiteral("primaryActionButton"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The rule selects by object name, so it stops applying if the name set above changes. The
    // background is written as HexArgb because the plain name() drops the alpha.
    setStyleSheet(QStringLiteral("QPushButton#primaryActionButton { color: %1; background: %2; border: none; border-radius: 14px;"
                                 " font-weight: 700; padding: 10px 14px; }")
                      .arg(AppColors::primary.name(), profileAlpha(AppColors::primary, 0.08).name(QColor::HexArgb)));
}

// The widgets come first and the subscriptions after them, because render() writes to labels that
// the build methods create. The container is kept by reference and has to outlive the screen.
OwnerProfileScreen::OwnerProfileScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("OwnerProfileScreen"));
    // With this set, Qt fills the widget with the palette's Window colour, which is replaced just
    // below by the page colour.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, OwnerPalette::page);
    setPalette(pal);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_pull = ownerPullArea(QStringLiteral("ownerProfilePull"), this);
    root->addWidget(m_pull);
    auto* outer = new QWidget(m_pull);
    auto* centre = new QHBoxLayout(outer);
    centre->setContentsMargins(20, 20, 20, 20);
    auto* content = new QWidget(outer);
    content->setObjectName(QStringLiteral("ownerProfileContent"));
    // On a wide window the column stops growing at 600, while outer takes the full width of the
    // pull area.
    content->setMaximumWidth(600);
    centre->addWidget(content, 1);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    m_banner = new EmailVerificationBanner(container, content);
    col->addWidget(m_banner);
    col->addWidget(buildHeader(content));
    col->addWidget(buildOwnerBlock(content));
    auto* divider = new QWidget(content);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::white(0.08).name(QColor::HexArgb)));
    col->addWidget(divider);
    col->addWidget(buildDataBlock(content));
    col->addStretch(1);
    col->addSpacing(40);
    m_pull->setWidget(outer);

    // Shared by the handlers below, which check it before they touch the screen.
    QPointer<OwnerProfileScreen> self = this;
    connect(m_pull, &PullRefreshArea::refreshRequested, this, [self] {
        if (self)
            fireAndForget(self->refresh(), "[OwnerProfile]");
    });
    // A change of the session can alter the username, the picture and the gyms used as a fallback
    // for the name.
    connect(container.read(authProvider).get(), &AuthNotifier::stateChanged, this, [self] {
        if (self)
            self->render();
    });
    // The active gym decides whether the button to the public profile is shown.
    container.watch(activeGymIdProvider, this, std::function<void(const std::optional<QString>&)>([self](const auto&) {
                        if (self)
                            self->render();
                    }));
    // render() reads the bundle only from m_bundle, so the copy has to be replaced before it is
    // called.
    container.watch(ownerDashboardBundleProvider, this,
                    std::function<void(const AsyncValue<QJsonObject>&)>([self](const AsyncValue<QJsonObject>& v) {
                        if (!self)
                            return;
                        // A failed read keeps nothing of its own: zeros until a value comes.
                        self->m_bundle = v.hasValue() ? v.value : std::nullopt;
                        self->render();
                    }));
    // Fills the page at once from what is already known; without a bundle both counts show 0.
    render();
}

// Builds the row with the username, the role chip and the settings button. The username stays
// empty until render() sets it, while the chip is always the owner's role.
QWidget* OwnerProfileScreen::buildHeader(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    m_username = StyledText::label(QString(), 24, 800, AppColors::text, row);
    m_username->setObjectName(QStringLiteral("ownerProfileUsername"));
    h->addWidget(m_username);
    auto* chip =
        StyledText::label(labels::role(QStringLiteral("owner")), 11, 700, AppColors::primary, row);
    chip->setObjectName(QStringLiteral("ownerProfileChip"));
    chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 3px 8px;")
                            .arg(AppColors::primary.name(), profileAlpha(AppColors::primary, 0.15).name(QColor::HexArgb)));
    h->addWidget(chip, 0, Qt::AlignVCenter);
    h->addStretch(1);
    m_settings = new QToolButton(row);
    m_settings->setObjectName(QStringLiteral("ownerProfileSettings"));
    m_settings->setToolTip(QStringLiteral("Impostazioni palestra"));
    m_settings->setAccessibleName(QStringLiteral("Impostazioni palestra"));
    m_settings->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("setting"), 22, AppColors::grey500, devicePixelRatioF())));
    m_settings->setIconSize(QSize(22, 22));
    m_settings->setAutoRaise(true);
    m_settings->setCursor(Qt::PointingHandCursor);
    h->addWidget(m_settings);
    // The handler needs only the container, so it captures a pointer to that and not the screen.
    ProviderContainer* c = &m_container;
    connect(m_settings, &QToolButton::clicked, this, [c] { c->read(appNavigatorProvider)->push(QStringLiteral("/owner/settings")); });
    return row;
}

// Builds the avatar, the two counts, the gym's line and the button to the public profile. The
// values are placeholders; render() fills them and decides whether the last two are visible.
QWidget* OwnerProfileScreen::buildOwnerBlock(QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* col = new QVBoxLayout(block);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(24);
    // Made without a parent because it is handed to the avatar as its fallback. render() goes on
    // writing the letter through this pointer, so the label has to live as long as the screen uses
    // it.
    m_avatarLetter = StyledText::label(QString(), 28, 800, AppColors::primary, nullptr);
    m_avatarLetter->setObjectName(QStringLiteral("ownerProfileAvatarLetter"));
    m_avatarLetter->setAlignment(Qt::AlignCenter);
    NetImageParams params;
    params.size = NetImageSize::avatarMd;
    params.width = 80;
    params.height = 80;
    params.circle = true;
    params.backgroundColor = profileAlpha(AppColors::primary, 0.2);
    params.fallback = m_avatarLetter;
    m_avatar = new NetImage(params, block);
    m_avatar->setObjectName(QStringLiteral("ownerProfileAvatar"));
    m_avatar->setFixedSize(80, 80);
    row->addWidget(m_avatar);
    // Builds one figure above its caption and stores the figure's label in the member passed as
    // value, which is how render() reaches it later.
    const auto stat = [block](QLabel*& value, const QString& label, const QString& name) {
        auto* c = new QVBoxLayout;
        c->setSpacing(0);
        value = StyledText::label(QStringLiteral("0"), 22, 800, AppColors::text, block);
        value->setObjectName(name);
        c->addWidget(value);
        c->addWidget(StyledText::label(label, 12, 400, AppColors::grey500, block));
        return c;
    };
    row->addLayout(stat(m_members, QStringLiteral("Membri"), QStringLiteral("ownerProfileMembers")));
    row->addLayout(stat(m_trainers, QStringLiteral("Trainer"), QStringLiteral("ownerProfileTrainers")));
    row->addStretch(1);
    col->addLayout(row);
    m_gymLine = StyledText::label(QString(), 14, 500, AppColors::white(0.7), block);
    m_gymLine->setObjectName(QStringLiteral("ownerProfileGymLine"));
    col->addWidget(m_gymLine);
    m_publicProfile = new PrimaryActionButton(
        QStringLiteral("storefront"), QStringLiteral("Vedi profilo pubblico palestra"), block);
    col->addWidget(m_publicProfile);
    ProviderContainer* c = &m_container;
    connect(m_publicProfile, &QPushButton::clicked, this, [c] {
        // Read at the click and not when the button is built, so the page opened belongs to the
        // gym active at that moment.
        const std::optional<QString> gym = c->get(activeGymIdProvider);
        if (gym && !gym->isEmpty())
            c->read(appNavigatorProvider)
                ->push(QStringLiteral("/owner/profile/gym/") + QString::fromLatin1(QUrl::toPercentEncoding(*gym)));
    });
    return block;
}

// Builds the export row and one row for each entry of kLegalPages. The rows are also added to
// m_actions, the list that action() searches.
QWidget* OwnerProfileScreen::buildDataBlock(QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* col = new QVBoxLayout(block);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    QPointer<OwnerProfileScreen> self = this;
    col->addWidget(
        StyledText::label(QStringLiteral("I tuoi dati"), 12, 600, AppColors::grey500, block));
    auto* exportRow = new OwnerGdprAction(
        QStringLiteral("download"), OwnerProfilePalette::blue, QStringLiteral("Esporta dati"),
        QStringLiteral("Dati personali (GDPR) o report fiscale per commercialista"), block);
    // A signal handler cannot wait for a coroutine, so the flow is started and left to run by
    // itself.
    connect(exportRow, &QAbstractButton::clicked, this, [self] {
        if (self)
            fireAndForget(self->showExportChooser(), "[OwnerProfile]");
    });
    m_actions << exportRow;
    col->addWidget(exportRow);
    col->addSpacing(8);
    col->addWidget(
        StyledText::label(QStringLiteral("Documenti legali"), 12, 600, AppColors::grey500, block));
    for (const LegalPage& lp : kLegalPages) {
        auto* a = new OwnerGdprAction(QString::fromUtf8(lp.icon), OwnerProfilePalette::blue, QString::fromUtf8(lp.title),
                                 QString::fromUtf8(lp.subtitle), block);
        // Each handler gets its own copy of the page name, so a row opens the page of its own
        // entry.
        const QString page = QString::fromLatin1(lp.page);
        connect(a, &QAbstractButton::clicked, this, [self, page] {
            if (self)
                self->openLegalPage(page);
        });
        m_actions << a;
        col->addWidget(a);
    }
    return block;
}

// Writes the current state into the widgets. It can run any number of times and in any order of
// the sources' arrival, since it adds nothing and recomputes each value. A missing user gives an
// empty name, the letter "?" and no picture.
void OwnerProfileScreen::render()
{
    const std::optional<User>& user = m_container.read(authProvider)->state().user;
    const QString username = user ? user->username : QString();
    m_username->setText(username);
    const ownerprofile::Counts n = ownerprofile::counts(m_bundle);
    m_members->setText(QString::number(n.members));
    m_trainers->setText(QString::number(n.trainers));
    // The session's gyms are the last resort, used only when the bundle names no gym.
    const std::optional<QString> gym = ownerprofile::gymName(m_bundle, user ? user->gyms : QList<GymInfo>());
    // Without a name the line is hidden and emptied, so no "Proprietario di" is left without its
    // gym.
    m_gymLine->setVisible(gym.has_value());
    m_gymLine->setText(gym ? QStringLiteral("Proprietario di ") + *gym : QString());
    m_avatarLetter->setText(ownerprofile::avatarLetter(username));
    const std::optional<QString> picture = user ? resolveImageUrl(user->profilePicture) : std::nullopt;
    // render() also runs for changes that have nothing to do with the picture; comparing first
    // leaves the image alone then.
    if (m_avatar->params().url != picture)
        m_avatar->setUrl(picture);
    const std::optional<QString> active = m_container.get(activeGymIdProvider);
    // The same condition as in the button's click handler, so the button is not offered when a
    // click would do nothing.
    m_publicProfile->setVisible(active && !active->isEmpty());
}

// Gives the text on display, which is what the last render() wrote, and not a fresh count from the
// bundle.
QString OwnerProfileScreen::membersText() const
{
    return m_members->text();
}

QString OwnerProfileScreen::trainersText() const
{
    return m_trainers->text();
}

// Finds a row by its exact title, the first one if two are equal, and gives null when none
// matches. The rows of the export choosers are not in this list, only those of the page itself.
OwnerGdprAction* OwnerProfileScreen::action(const QString& title) const
{
    for (OwnerGdprAction* a : m_actions)
        if (a->title() == title)
            return a;
    return nullptr;
}

// Renews the dashboard bundle and keeps the pull indicator on until the read has ended. The value
// awaited is not used here: the watcher set in the constructor stores it and renders.
QCoro::Task<> OwnerProfileScreen::refresh()
{
    QPointer<OwnerProfileScreen> self = this;
    ProviderContainer& c = m_container;
    m_pull->setRefreshing(true);
    // Comes before the wait, so the future belongs to a new read and not to the value already
    // held.
    c.invalidate(ownerDashboardBundleProvider);
    try {
        co_await c.future(ownerDashboardBundleProvider);
    } catch (const std::exception&) {
        // A failed read shows zeros; a later pull tries again.
    }
    // Reached after a failure as well, because the catch above lets nothing through; otherwise the
    // indicator would keep turning. The screen may have gone during the wait, hence the check.
    if (self)
        self->m_pull->setRefreshing(false);
}

// Joins base and page with a slash, so "terms" gives the base followed by /terms. StrictMode makes
// a malformed address an invalid QUrl instead of having Qt repair it. When the page can't be
// opened, the snackbar shows the address so the user can still copy it by hand.
void OwnerProfileScreen::openLegalPage(const QString& page)
{
    QString base = ApiConfig::baseUrl();
    const QString address = base + QLatin1Char('/') + page;
    // A page of the API base, as the sign-up's legal links: a local backend's loopback http too.
    if (!m_container.read(urlOpenerProvider)->openSignInPage(QUrl(address, QUrl::StrictMode)))
        snack(QStringLiteral("Impossibile aprire ") + address);
}

// Shows a short message for 4 seconds in the window's overlay. Without an overlay host the text is
// not shown, and the missing host is reported instead.
void OwnerProfileScreen::snack(const QString& text)
{
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, false, 4000);
    else
        OverlayHost::reportMissing(this, "snackbar");
}
