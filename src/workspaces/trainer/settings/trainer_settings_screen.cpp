/*
 * Shows the trainer's settings as one scrolling column and runs the actions behind it.
 * buildContent creates the widgets once; refreshIdentity and refreshSpotify then copy the current
 * state into them whenever the trainer data, the session, an upload or the Spotify link changes.
 * Requests are coroutines started from clicks without waiting, so each one holds a QPointer to the
 * screen and checks it after a suspension before touching members. Writes that alter the profile
 * invalidate trainerDataProvider, and the new values come back through the watch set in the
 * constructor. The weekly hours live in m_week, loaded at the first opening of the availability
 * sheet.
 */
#include "workspaces/trainer/settings/trainer_settings_screen.h"

#include "core/config/app_settings.h"
#include "core/net/api_client.h"
#include "core/net/upload_service.h"
#include "core/platform/app_navigator.h"
#include "core/platform/image_picker.h"
#include "core/platform/provider_container.h"
#include "core/platform/url_opener.h"
#include "core/state/core_providers.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/professional_palette.h"
#include "core/theme/theme.h"
#include "core/utils/image_urls.h"
#include "core/utils/number_parse.h"
#include "features/feedback/feedback_sheet.h"
#include "features/payments/professional/professional_cards.h"
#include "features/session/account_deletion_dialog.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/image_crop_sheet.h"
#include "kit/layout_breakpoint.h"
#include "kit/net_image.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/settings/settings_widgets.h"
#include "workspaces/trainer/settings/trainer_offerings_section.h"
#include "workspaces/trainer/trainer_provider.h"
#include "workspaces/trainer/trainer_service.h"
#include "workspaces/trainer/trainer_service_provider.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Applies in the desktop layout; resizeEvent lifts the limit on narrower windows.
constexpr int kSettingsMaxColumn = 640;
// How long the avatar must be held, in milliseconds, before the press opens the picture options
// instead of the picker.
constexpr int kSettingsLongPressMs = 500;

// Builds the rule for one card. The name must equal the widget's object name, or the selector
// matches nothing. The three strings are filled in one pass and the radius then takes the
// remaining %4, so a call with "spotifyCard" and 16 gives "#spotifyCard { ... border-radius: 16px;
// }". HexArgb keeps the alpha, which the plain colour name would drop.
QString settingsCss(const QString& name, const QColor& bg, const QColor& border, int radius)
{
    return QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
        .arg(name, bg.name(QColor::HexArgb), border.name(QColor::HexArgb))
        .arg(radius);
}

// Awaits the sheet and drops its result, which leaves a plain Task<> for fireAndForget. Background
// and options are taken by value, so the coroutine frame owns its copies and the caller may return
// while the sheet is open.
QCoro::Task<> openSettingsSheet(QWidget* context, QWidget* content, QColor background, SheetOptions options)
{
    co_await showAppBottomSheet(context, content, background, options);
}

} // namespace

namespace {
// Turns showAvailabilityModal, which yields a sheet pointer, into a Task<> for a click handler.
// The QPointer is passed by value so that it lives in the coroutine frame.
QCoro::Task<> openAvailabilityFrom(QPointer<TrainerSettingsScreen> screen)
{
    if (screen)
        co_await screen->showAvailabilityModal();
}
} // namespace

TrainerSettingsScreen::TrainerSettingsScreen(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
{
    setObjectName(QStringLiteral("TrainerSettingsScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#TrainerSettingsScreen { background: %1; }").arg(AppColors::background.name(QColor::HexArgb)));
    // One slot for each day 0 to 6, stored at the index equal to its dayOfWeek. loadStoredWeek
    // relies on this when it writes m_week[day].
    for (int day = 0; day < 7; ++day) {
        TrainerDaySlot slot;
        slot.dayOfWeek = day;
        m_week.append(slot);
    }
    // The rate field belongs to the screen and is lent to the availability sheet. It sits in no
    // layout here, so without hide it would appear on top of the page.
    m_rate = new QLineEdit(this);
    m_rate->hide();
    m_longPress = new QTimer(this);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(kSettingsLongPressMs);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        // Set before the options open, so that the mouse release ending this press is not also
        // taken as a tap that starts the picker.
        m_longPressed = true;
        showPictureOptions();
    });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_topBar = new QWidget(this);
    m_topBar->setObjectName(QStringLiteral("settingsTopBar"));
    m_topBar->setAttribute(Qt::WA_StyledBackground, true);
    m_topBar->setStyleSheet(QStringLiteral("#settingsTopBar { background: %1; }").arg(AppColors::background.name(QColor::HexArgb)));
    auto* bar = new QHBoxLayout(m_topBar);
    bar->setContentsMargins(8, 6, 8, 6);
    auto* back = trainerui::textButton(QString(), AppColors::text, m_topBar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setIcon(IconsaxIcon::buttonIcon(QStringLiteral("arrow-back"), 22, AppColors::text, 0,
                                          back->devicePixelRatioF()));
    back->setIconSize(QSize(22, 22));
    connect(back, &QPushButton::clicked, this, [this] { m_ref.read(appNavigatorProvider)->pop(); });
    bar->addWidget(back);
    bar->addWidget(StyledText::label(QStringLiteral("Impostazioni"), 17, 700, AppColors::text,
                                     m_topBar, StyledText::Option::wrap),
                   1);
    outer->addWidget(m_topBar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget(scroll);
    holder->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* hrow = new QHBoxLayout(holder);
    hrow->setContentsMargins(16, 16, 16, 24);
    m_content = new QWidget(holder);
    m_content->setObjectName(QStringLiteral("settingsContent"));
    hrow->addWidget(m_content);
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);
    // Has to come before the watch and the first onTrainerData, since both write into labels and
    // layouts created here.
    buildContent();

    QPointer<TrainerSettingsScreen> self(this);
    m_ref.watch(trainerDataProvider, this,
                std::function<void(const AsyncValue<TrainerProfile>&)>([self](const AsyncValue<TrainerProfile>& v) {
                    if (!self)
                        return;
                    // A state without a value keeps the last known profile, so the page does not
                    // fall back to placeholders during a reload.
                    if (v.hasValue())
                        self->m_profile = v.value;
                    self->onTrainerData();
                }));
    // The username comes from the session and not from the trainer data, so a session change needs
    // its own redraw of the identity part.
    connect(m_ref.read(authProvider).get(), &AuthNotifier::stateChanged, this, [this] { refreshIdentity(); });
    onTrainerData();
    // Started without waiting: the page is usable while the answer is pending, and
    // checkSpotifyStatus updates the card when it ends.
    fireAndForget(checkSpotifyStatus(), "[TrainerSettings]");
}

TrainerSettingsScreen::~TrainerSettingsScreen() = default;

// Switches between the two layouts. On desktop the column is capped at 640 and the large title is
// hidden, leaving the one in the top bar; otherwise QWIDGETSIZE_MAX, Qt's value for "no maximum",
// removes the cap and the large title returns.
void TrainerSettingsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool wide = layoutbreakpoint::isDesktop(this);
    m_content->setMaximumWidth(wide ? kSettingsMaxColumn : QWIDGETSIZE_MAX);
    if (m_bigTitle)
        m_bigTitle->setVisible(!wide);
}

// Picks the first name that is not empty: the session username, then the profile name, then the
// fixed word "Trainer". A session with an empty username and a profile named "Anna" therefore
// gives "Anna".
QString TrainerSettingsScreen::shownName() const
{
    const AuthState& auth = m_ref.read(authProvider)->state();
    if (auth.user && !auth.user->username.isEmpty())
        return auth.user->username;
    if (m_profile && !m_profile->name.isEmpty())
        return m_profile->name;
    return QStringLiteral("Trainer");
}

// Creates the column from top to bottom, with the labels that depend on data left blank for
// refreshIdentity. It must run once per screen, because m_content can hold only one layout and a
// second run would add every section again.
void TrainerSettingsScreen::buildContent()
{
    m_contentCol = new QVBoxLayout(m_content);
    m_contentCol->setContentsMargins(0, 0, 0, 0);
    m_contentCol->setSpacing(12);
    QVBoxLayout* col = m_contentCol;
    m_bigTitle = StyledText::label(QStringLiteral("Impostazioni"), 24, 800, AppColors::text,
                                   m_content, StyledText::Option::wrap);
    col->addWidget(m_bigTitle);

    // Identity
    m_avatarTile = new QWidget(m_content);
    m_avatarTile->setObjectName(QStringLiteral("settingsAvatar"));
    m_avatarTile->setFixedSize(80, 80);
    m_avatarTile->setCursor(Qt::PointingHandCursor);
    m_avatarTile->setAttribute(Qt::WA_StyledBackground, true);
    m_avatarTile->setStyleSheet(settingsCss(QStringLiteral("settingsAvatar"), AppColors::withOpacity(AppColors::primary, 0.15),
                                            AppColors::withOpacity(AppColors::primary, 0.3), 24));
    // Stays empty until refreshIdentity puts in the progress ring, the picture or the initial.
    new QVBoxLayout(m_avatarTile);
    m_avatarTile->layout()->setContentsMargins(0, 0, 0, 0);
    // A plain QWidget has no clicked signal, so taps and long presses are recognised in
    // eventFilter.
    m_avatarTile->installEventFilter(this);
    col->addWidget(m_avatarTile, 0, Qt::AlignHCenter);
    m_nameLabel =
        StyledText::label(QString(), 22, 700, AppColors::text, m_content, StyledText::Option::wrap);
    m_nameLabel->setObjectName(QStringLiteral("settingsName"));
    m_nameLabel->setAlignment(Qt::AlignCenter);
    col->addWidget(m_nameLabel);
    auto* role = StyledText::label(QStringLiteral("Trainer"), 13, 400, AppColors::grey500,
                                   m_content, StyledText::Option::wrap);
    role->setAlignment(Qt::AlignCenter);
    col->addWidget(role);

    // Bio
    col->addWidget(trainerui::sectionHeader(QStringLiteral("Bio"), m_content));
    m_bioLabel = StyledText::label(QString(), 13, 400, AppColors::grey300, m_content,
                                   StyledText::Option::wrap);
    m_bioLabel->setObjectName(QStringLiteral("settingsBio"));
    m_bioLabel->setCursor(Qt::PointingHandCursor);
    // Keeps a one-line bio, or the placeholder, tall enough to be tapped comfortably.
    m_bioLabel->setMinimumHeight(48);
    m_bioLabel->installEventFilter(this);
    col->addWidget(m_bioLabel);

    // Specialties
    auto* specHead = new QHBoxLayout;
    specHead->addWidget(trainerui::sectionHeader(QStringLiteral("Specializzazioni"), m_content), 1);
    auto* editSpec = trainerui::textButton(QStringLiteral("Modifica"), AppColors::primary, m_content);
    editSpec->setObjectName(QStringLiteral("editSpecialties"));
    connect(editSpec, &QPushButton::clicked, this, [this] { openEditProfile(); });
    specHead->addWidget(editSpec);
    col->addLayout(specHead);
    m_chipsBox = new QWidget(m_content);
    m_chipsBox->setObjectName(QStringLiteral("specialtyChips"));
    new trainerui::FlowLayout(m_chipsBox, 8);
    col->addWidget(m_chipsBox);

    // Availability
    col->addWidget(trainerui::sectionHeader(QStringLiteral("Disponibilità"), m_content));
    auto* avail = trainerui::outlinedButton(QStringLiteral("Disponibilità 1-on-1\nOrari settimanali per le prenotazioni  ›"),
                                            AppColors::text, m_content);
    avail->setObjectName(QStringLiteral("availabilityTile"));
    avail->setMinimumHeight(56);
    connect(avail, &QPushButton::clicked, this,
            [this] { fireAndForget(openAvailabilityFrom(QPointer<TrainerSettingsScreen>(this)), "[TrainerSettings]"); });
    col->addWidget(avail);

    // Integrations
    col->addWidget(trainerui::sectionHeader(QStringLiteral("Integrazioni"), m_content));
    m_spotifyCard = new QWidget(m_content);
    m_spotifyCard->setObjectName(QStringLiteral("spotifyCard"));
    m_spotifyCard->setAttribute(Qt::WA_StyledBackground, true);
    m_spotifyCard->setStyleSheet(settingsCss(QStringLiteral("spotifyCard"), AppColors::withOpacity(ProPalette::spotify, 0.08),
                                             AppColors::withOpacity(ProPalette::spotify, 0.35), 16));
    auto* sc = new QVBoxLayout(m_spotifyCard);
    sc->setContentsMargins(14, 12, 14, 12);
    auto* sh = new QHBoxLayout;
    auto* note = new IconsaxIcon(QStringLiteral("music-note"), 22, ProPalette::spotify, m_spotifyCard);
    note->setObjectName(QStringLiteral("spotifyIcon"));
    sh->addWidget(note, 0, Qt::AlignVCenter);
    auto* st = new QVBoxLayout;
    st->addWidget(StyledText::label(QStringLiteral("Spotify"), 14, 700, AppColors::text,
                                    m_spotifyCard, StyledText::Option::wrap));
    st->addWidget(StyledText::label(QStringLiteral("Musica durante i corsi"), 12, 400,
                                    AppColors::grey500, m_spotifyCard, StyledText::Option::wrap));
    sh->addLayout(st, 1);
    m_spotifySpinner = new ProgressRing(16, 2, ProPalette::spotify, m_spotifyCard);
    sh->addWidget(m_spotifySpinner);
    m_spotifyBadge = StyledText::label(QString(), 11, 600, AppColors::grey500, m_spotifyCard,
                                       StyledText::Option::wrap);
    m_spotifyBadge->setObjectName(QStringLiteral("spotifyBadge"));
    m_spotifyBadge->setWordWrap(false);
    sh->addWidget(m_spotifyBadge);
    sc->addLayout(sh);
    m_spotifyButton = trainerui::filledButton(QString(), ProPalette::spotify, AppColors::onPrimary, m_spotifyCard);
    m_spotifyButton->setObjectName(QStringLiteral("spotifyButton"));
    // The flag is read at the moment of the click, so one connection serves both actions and
    // always matches the state last shown by refreshSpotify.
    connect(m_spotifyButton, &QPushButton::clicked, this, [this] {
        if (m_spotifyConnected)
            fireAndForget(disconnectSpotify(), "[TrainerSettings]");
        else
            connectSpotify();
    });
    sc->addWidget(m_spotifyButton);
    col->addWidget(m_spotifyCard);
    // Must follow the creation of the spinner, the badge and the button, since it writes to all
    // three.
    refreshSpotify();

    col->addWidget(trainerui::sectionHeader(QStringLiteral("I Miei Piani"), m_content));
    m_offerings = new OfferingsSection(m_ref, m_content);
    col->addWidget(m_offerings);
    col->addWidget(trainerui::sectionHeader(QStringLiteral("Pagamenti"), m_content));
    m_stripe = new ProfessionalStripeConnectCard(m_ref, m_content);
    col->addWidget(m_stripe);
    col->addWidget(trainerui::sectionHeader(QStringLiteral("Anagrafica Fiscale"), m_content));
    m_fiscal = new ProfessionalFiscalSection(m_ref, m_content);
    col->addWidget(m_fiscal);

    auto* feedback = trainerui::outlinedButton(QStringLiteral("Invia feedback"), AppColors::text, m_content);
    feedback->setObjectName(QStringLiteral("sendFeedback"));
    connect(feedback, &QPushButton::clicked, this, [this] { fireAndForget(showFeedbackSheet(this, m_ref), "[TrainerSettings]"); });
    col->addWidget(feedback);
    col->addWidget(new DeleteAccountSettingsButton(m_ref, m_content));
    auto* logout = trainerui::outlinedButton(QStringLiteral("Esci"), AppColors::withOpacity(AppColors::error, 0.75), m_content);
    logout->setObjectName(QStringLiteral("logoutButton"));
    connect(logout, &QPushButton::clicked, this, [this] { fireAndForget(m_ref.read(authProvider)->logout(), "[TrainerSettings]"); });
    col->addWidget(logout);
    col->addStretch(1);
}

// Makes the letter shown in place of a picture: "anna" gives "A". The parent may be null, as when
// the label is handed to NetImage as its fallback before that widget exists.
QWidget* TrainerSettingsScreen::buildInitial(QWidget* parent)
{
    const QString name = shownName();
    auto* l = StyledText::label(name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper(), 32,
                                700, AppColors::primary, parent, StyledText::Option::wrap);
    l->setObjectName(QStringLiteral("settingsInitial"));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Redraws the name, avatar, bio and specialties from m_profile, the session and m_uploading. It
// runs on each trainer data or session change and at both ends of an upload, so it clears what it
// built before and builds it anew instead of tracking differences.
void TrainerSettingsScreen::refreshIdentity()
{
    m_nameLabel->setText(shownName());
    QLayout* lay = m_avatarTile->layout();
    // takeAt only detaches the item, so the widget and the item are deleted by hand. Without this
    // each refresh would stack another avatar in the tile.
    while (QLayoutItem* item = lay->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The upload state is tested first, so the ring replaces the old picture even though m_profile
    // still holds it.
    if (m_uploading) {
        lay->addWidget(new ProgressRing(24, 2.5, AppColors::primary, m_avatarTile));
        lay->setAlignment(Qt::AlignCenter);
    } else if (m_profile && m_profile->profilePicture && !m_profile->profilePicture->isEmpty()) {
        // Size and corner radius repeat those of the tile, 80 by 80 and 24, so the picture covers
        // it exactly. Change them together with buildContent.
        NetImageParams p;
        p.url = resolveImageUrl(m_profile->profilePicture);
        p.width = 80;
        p.height = 80;
        p.cornerRadius = 24;
        p.fallback = buildInitial(nullptr);
        auto* img = new NetImage(p, m_avatarTile);
        img->setObjectName(QStringLiteral("settingsPicture"));
        lay->addWidget(img);
    } else {
        lay->addWidget(buildInitial(m_avatarTile));
    }

    const std::optional<QString> bio = m_profile ? m_profile->bio : std::nullopt;
    const bool hasBio = bio && !bio->isEmpty();
    // Without a bio the label shows an invitation in a darker grey. It is never hidden, because
    // tapping it is one of the ways into the edit sheet.
    m_bioLabel->setText(hasBio ? *bio : QStringLiteral("Aggiungi una bio..."));
    // This replaces the label's whole style sheet, so the text colour has to be given again along
    // with the background.
    m_bioLabel->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 12px; padding: 12px;")
                                  .arg((hasBio ? AppColors::grey300 : AppColors::grey600).name(QColor::HexArgb),
                                       AppColors::surface.name(QColor::HexArgb)));

    QLayout* flow = m_chipsBox->layout();
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList specs = trainersettings::splitSpecialties(m_profile && m_profile->specialties ? *m_profile->specialties : QString());
    for (const QString& s : specs) {
        auto* chip =
            StyledText::label(s, 12, 600, AppColors::primary, m_chipsBox, StyledText::Option::wrap);
        chip->setObjectName(QStringLiteral("specialty"));
        chip->setWordWrap(false);
        chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 12px; padding: 4px 10px;")
                                .arg(AppColors::primary.name(QColor::HexArgb),
                                     AppColors::withOpacity(AppColors::primary, 0.12).name(QColor::HexArgb),
                                     AppColors::withOpacity(AppColors::primary, 0.4).name(QColor::HexArgb)));
        flow->addWidget(chip);
    }
    // With no chips to show, a button takes their place and opens the same edit sheet as
    // "Modifica".
    if (specs.isEmpty()) {
        auto* add = trainerui::textButton(QStringLiteral("Aggiungi specializzazioni..."), AppColors::grey600, m_chipsBox);
        add->setObjectName(QStringLiteral("addSpecialties"));
        connect(add, &QPushButton::clicked, this, [this] { openEditProfile(); });
        flow->addWidget(add);
    }
    // The number of chips may have changed, so the surrounding column is told to ask the box for
    // its size again.
    m_chipsBox->updateGeometry();
}

void TrainerSettingsScreen::onTrainerData() { refreshIdentity(); }

// Copies m_checkingSpotify and m_spotifyConnected into the card. The spinner and the badge exclude
// each other: while the check runs the badge is hidden. Once linked, the badge reads "Connesso" in
// the Spotify colour and the button turns to the error colour with "Disconnetti"; otherwise the
// badge is grey and the button offers to connect. Call it after changing either flag, as nothing
// else updates the card.
void TrainerSettingsScreen::refreshSpotify()
{
    m_spotifySpinner->setVisible(m_checkingSpotify);
    m_spotifyBadge->setVisible(!m_checkingSpotify);
    m_spotifyBadge->setText(m_spotifyConnected ? QStringLiteral("Connesso") : QStringLiteral("Non connesso"));
    const QColor c = m_spotifyConnected ? ProPalette::spotify : AppColors::grey500;
    m_spotifyBadge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 3px 8px;")
                                      .arg(c.name(QColor::HexArgb), AppColors::withOpacity(c, 0.15).name(QColor::HexArgb)));
    m_spotifyButton->setText(m_spotifyConnected ? QStringLiteral("Disconnetti") : QStringLiteral("Connetti Spotify Premium"));
    const QColor bg = m_spotifyConnected ? AppColors::error : ProPalette::spotify;
    m_spotifyButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                                                  " font-weight: 600; padding: 8px 14px; }")
                                       .arg(bg.name(QColor::HexArgb)));
}

// Gives the bio label and the avatar tile their mouse behaviour. Returning true consumes the
// event; whatever is not handled goes on to QWidget.
bool TrainerSettingsScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_bioLabel && event->type() == QEvent::MouseButtonRelease) {
        openEditProfile();
        return true;
    }
    if (watched == m_avatarTile) {
        const bool hasPicture = m_profile && m_profile->profilePicture && !m_profile->profilePicture->isEmpty();
        if (event->type() == QEvent::MouseButtonPress) {
            // Cleared on every press, because the timer leaves it true after a long press and the
            // next tap would be ignored.
            m_longPressed = false;
            // The options offer to change or remove a picture, so without one the timer stays off
            // and a long hold ends as an ordinary tap.
            if (hasPicture)
                m_longPress->start();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            // Stopped before anything else, so a release at 200 ms cannot be followed by the
            // options at 500. That release starts the picker, while one at 700 ms finds
            // m_longPressed set and does nothing more.
            m_longPress->stop();
            if (!m_longPressed && !m_uploading)
                fireAndForget(changeProfilePicture(), "[TrainerSettings]");
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Asks the backend whether the Spotify link is usable and updates the card. A failed request
// counts as not connected and shows no message.
QCoro::Task<> TrainerSettingsScreen::checkSpotifyStatus()
{
    QPointer<TrainerSettingsScreen> self(this);
    bool connected = false;
    try {
        const ApiResponse r = co_await m_ref.read(apiClientProvider)->get(QStringLiteral("/api/spotify/status"));
        const QJsonObject o = r.data.toObject();
        const QJsonValue c = o.value(QStringLiteral("connected"));
        const QJsonValue e = o.value(QStringLiteral("expired"));
        // Only a real JSON true counts. "connected" true with "expired" absent gives true,
        // "connected" true with "expired" true gives false, and "connected" sent as a string gives
        // false.
        connected = c.isBool() && c.toBool() && !(e.isBool() && e.toBool());
    } catch (...) {
        connected = false;
    }
    // The screen may have been destroyed while the request was pending; self lives in the
    // coroutine frame and is the one thing that can still be asked.
    if (!self)
        co_return;
    m_spotifyConnected = connected;
    m_checkingSpotify = false;
    refreshSpotify();
    // Emitted after the flags and the card are updated, so a listener sees the final state.
    Q_EMIT spotifyChecked();
}

// Opens the sign-in page in the system's handler. m_spotifyConnected is left alone, because a page
// that opened does not mean that the account was linked.
void TrainerSettingsScreen::connectSpotify()
{
    const QString base = m_ref.read(appSettingsProvider)->apiBaseUrl();
    const QUrl url(base + QStringLiteral("/api/spotify/authorize"));
    // A sign-in page: the loopback http of a local backend is let through too.
    if (!m_ref.read(urlOpenerProvider)->openSignInPage(url))
        trainerui::snackError(this, UrlOpener::refusedText());
}

// Clears the flag only after the backend has accepted the request. On an error the card keeps
// showing the link as active, so the user can try again.
QCoro::Task<> TrainerSettingsScreen::disconnectSpotify()
{
    QPointer<TrainerSettingsScreen> self(this);
    try {
        co_await m_ref.read(apiClientProvider)->post(QStringLiteral("/api/spotify/disconnect"));
    } catch (...) {
        // current_exception refers to the caught error only inside the handler, so the text is
        // built here and not after the block.
        if (self)
            trainerui::snackError(this, QStringLiteral("Errore: ") + trainerui::errorText(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    m_spotifyConnected = false;
    refreshSpotify();
    trainerui::snackSuccess(this, QStringLiteral("Spotify disconnesso"));
}

// Fills m_week and the rate field from the backend. The requests run one after the other, each in
// its own try block, so a failure of one does not discard the result of the other. Days the answer
// does not mention keep the slot they had.
QCoro::Task<> TrainerSettingsScreen::loadStoredWeek()
{
    QPointer<TrainerSettingsScreen> self(this);
    // Read once and held in the frame, so the second request needs nothing from the screen, which
    // may be gone by then.
    const auto service = m_ref.read(trainerServiceProvider);
    std::optional<QJsonArray> stored;
    std::optional<double> rate;
    try {
        stored = co_await service->getAvailability();
    } catch (...) {
        stored.reset();
    }
    try {
        rate = co_await service->getSessionRate();
    } catch (...) {
        rate.reset();
    }
    if (!self)
        co_return;
    if (stored) {
        for (const QJsonValue& v : *stored) {
            const QJsonObject o = v.toObject();
            const QJsonValue dayValue = o.value(QStringLiteral("day_of_week"));
            if (!dayValue.isDouble())
                continue;
            const int day = int(dayValue.toDouble());
            // Keeps the index within the seven slots; an entry for day 7 or -1 is skipped and the
            // rest are still read.
            if (day < 0 || day > 6)
                continue;
            // Trace: day 2 with "09:00:00" and "18:30:00" enables m_week[2] and stores "09:00" and
            // "18:30", as left(5) cuts the seconds. A missing or non-text time keeps the slot's
            // present value, and a second entry for the same day overwrites the first.
            TrainerDaySlot& slot = m_week[day];
            slot.enabled = true;
            if (o.value(QStringLiteral("start_time")).isString())
                slot.startTime = o.value(QStringLiteral("start_time")).toString().left(5);
            if (o.value(QStringLiteral("end_time")).isString())
                slot.endTime = o.value(QStringLiteral("end_time")).toString().left(5);
        }
    }
    // Text already in the field wins over the stored rate. QString::number drops needless
    // decimals: 45.0 becomes "45" and 37.5 stays "37.5".
    if (rate && m_rate->text().isEmpty())
        m_rate->setText(QString::number(*rate));
    // From now on the sheet opens on m_week as it stands, so hours edited earlier are not
    // overwritten by another load.
    m_weekLoaded = true;
}

// Opens the weekly hours sheet, loading the stored week first if that has not been done. It
// completes as soon as the sheet has been launched, not when it is closed, and yields null if the
// screen disappears during the load.
QCoro::Task<AvailabilitySheet*> TrainerSettingsScreen::showAvailabilityModal()
{
    QPointer<TrainerSettingsScreen> self(this);
    if (!m_weekLoaded) {
        co_await loadStoredWeek();
        if (!self)
            co_return nullptr;
    }
    // The sheet receives pointers to the screen's week and rate field, not copies, so both keep
    // their content between two openings.
    auto* sheet = new AvailabilitySheet(m_ref, &m_week, m_rate);
    SheetOptions options;
    options.isScrollControlled = true;
    const int h = window() ? window()->height() : height();
    // Limits the sheet to 85% of the window height: a window 1000 high allows 850, leaving part of
    // the page visible above it.
    options.maxHeight = int(h * 0.85);
    fireAndForget(openSettingsSheet(this, sheet, AppColors::surface, options), "[TrainerSettings]");
    Q_EMIT availabilityReady();
    co_return sheet;
}

// Opens one sheet for both the bio and the specialties, whichever of them was tapped. Missing
// values become blank fields. The pointer is returned at once, while the sheet is still open.
EditProfileSheet* TrainerSettingsScreen::openEditProfile()
{
    const QString bio = m_profile && m_profile->bio ? *m_profile->bio : QString();
    const QString specs = m_profile && m_profile->specialties ? *m_profile->specialties : QString();
    ProviderContainer* ref = &m_ref;
    // The save callback captures the container and not the screen, so it reads nothing from the
    // screen's members. The bio is written before the specialties, and an exception from either
    // stops what follows. The data is invalidated last, so that the reload finds both writes done.
    auto* sheet = new EditProfileSheet(bio, specs, [ref](QString bioText, QString specialtiesText) -> QCoro::Task<> {
        const auto service = ref->read(trainerServiceProvider);
        co_await service->saveBio(bioText);
        co_await service->saveSpecialties(trainersettings::splitSpecialties(specialtiesText));
        ref->invalidate(trainerDataProvider);
    });
    SheetOptions options;
    options.isScrollControlled = true;
    fireAndForget(openSettingsSheet(this, sheet, Qt::transparent, options), "[TrainerSettings]");
    return sheet;
}

// Shows the sheet that changes or removes the picture, and returns its panel. The picture is
// checked again here because the data can change between the press and the timeout; without one
// nothing opens and null is returned.
QWidget* TrainerSettingsScreen::showPictureOptions()
{
    if (!(m_profile && m_profile->profilePicture && !m_profile->profilePicture->isEmpty()))
        return nullptr;
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("pictureOptions"));
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(16, 10, 16, 16);
    col->addWidget(new SheetDragHandle(panel), 0, Qt::AlignHCenter);
    auto* change = trainerui::textButton(QStringLiteral("Cambia Foto"), AppColors::text, panel);
    change->setObjectName(QStringLiteral("changePhoto"));
    auto* remove = trainerui::textButton(QStringLiteral("Rimuovi Foto"), AppColors::error, panel);
    remove->setObjectName(QStringLiteral("removePhoto"));
    col->addWidget(change);
    col->addWidget(remove);
    QPointer<TrainerSettingsScreen> self(this);
    // The options are closed first, so that the picker and the crop sheet do not open on top of
    // them. The panel is the connection's context, and self is tested because the panel may still
    // be there when the screen is not.
    connect(change, &QPushButton::clicked, panel, [self, panel] {
        if (AppSheet* s = AppSheet::of(panel))
            s->close();
        if (self)
            fireAndForget(self->changeProfilePicture(), "[TrainerSettings]");
    });
    connect(remove, &QPushButton::clicked, panel, [self, panel] {
        if (AppSheet* s = AppSheet::of(panel))
            s->close();
        if (self)
            fireAndForget(self->deleteProfilePicture(), "[TrainerSettings]");
    });
    fireAndForget(openSettingsSheet(this, panel, AppColors::surface, SheetOptions()), "[TrainerSettings]");
    return panel;
}

// Runs the whole change: pick, crop, upload, then confirm. Cancelling the picker or the crop sheet
// ends it with no state to undo, since m_uploading is set only after both.
QCoro::Task<> TrainerSettingsScreen::changeProfilePicture()
{
    // One upload at a time: the options sheet calls this without looking at the flag, so the check
    // has to be here.
    if (m_uploading)
        co_return;
    QPointer<TrainerSettingsScreen> self(this);
    // A reference in the frame lets the upload finish and invalidate the providers after the
    // screen is closed, without going through this. The container itself must outlive the upload.
    ProviderContainer& ref = m_ref;
    const auto picker = ref.read(imagePickerProvider);
    const std::optional<PickedMedia> picked = co_await pickImageCompat(*picker);
    if (!picked || !self)
        co_return;
    const std::optional<QByteArray> cropped = co_await showImageCropSheet(this, picked->bytes);
    if (!cropped || !self)
        co_return;
    // Set before the redraw, which reads it to put the progress ring in the tile.
    m_uploading = true;
    refreshIdentity();
    const auto api = ref.read(apiClientProvider);
    try {
        // The crop sheet always hands back JPEG bytes, whatever the picked file was.
        UploadService uploads(api);
        const DirectUploadResult stored = co_await uploads.uploadToStorage(*cropped, QStringLiteral("image/jpeg"),
                                                                           QStringLiteral("jpg"),
                                                                           QStringLiteral("profile_picture"));
        // The image goes to storage first, and this call then passes its path to the backend. If
        // the upload throws, the call is not made and the profile keeps its former picture.
        const OJson body = OJson::object({{QStringLiteral("object_path"), stored.objectPath}});
        co_await api->post(QStringLiteral("/api/profile/picture/complete"), body);
        // Invalidated whether or not the screen still exists. The new picture reaches this page
        // through the watch on trainerDataProvider, not from the cropped bytes.
        ref.invalidate(trainerDataProvider);
        ref.invalidate(QStringLiteral("communityFeedProvider"));
        if (self)
            trainerui::snackSuccess(this, QStringLiteral("Foto profilo aggiornata"));
    } catch (...) {
        if (self)
            trainerui::snackError(this, QStringLiteral("Errore upload: ") + trainerui::errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    // Reached after success and failure alike, so the ring does not stay and the next tap is
    // accepted again.
    m_uploading = false;
    refreshIdentity();
    // Marks the end of an upload, good or bad. A cancelled choice returns earlier and emits
    // nothing.
    Q_EMIT pictureEnded();
}

// Removes the picture on the backend and then invalidates the trainer data; the initial takes its
// place when the watch delivers a profile without a picture. On an error the data is not
// invalidated and the current picture stays.
QCoro::Task<> TrainerSettingsScreen::deleteProfilePicture()
{
    QPointer<TrainerSettingsScreen> self(this);
    ProviderContainer& ref = m_ref;
    try {
        co_await ref.read(apiClientProvider)->del(QStringLiteral("/api/profile/picture"));
        ref.invalidate(trainerDataProvider);
        if (self)
            trainerui::snackSuccess(this, QStringLiteral("Foto profilo rimossa"));
    } catch (...) {
        if (self)
            trainerui::snackError(this, QStringLiteral("Errore: ") + trainerui::errorText(std::current_exception()));
    }
    // Emitted after either outcome, as changeProfilePicture does, so a listener can wait for both
    // in the same way.
    if (self)
        Q_EMIT pictureEnded();
}
