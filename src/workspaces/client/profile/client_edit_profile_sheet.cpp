/*
 * Edits the client's name, bio and profile picture in a bottom sheet. The fields are filled once,
 * in the constructor, while showAvatar() runs again on a reload of clientDataProvider. Texts and
 * picture are sent separately: saveProfile() sends name and bio together, changeProfilePicture()
 * sends the cropped image as soon as it is chosen, and m_saving and m_uploading keep each from
 * overlapping with itself. On success both invalidate the provider and close the sheet; on failure
 * both leave it open with a message. After a wait they test a QPointer before touching members.
 */
#include "workspaces/client/profile/client_edit_profile_sheet.h"

#include "core/net/user_error_text.h"
#include "core/platform/image_picker.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/state/workspace_registry.h"
#include "core/theme/theme.h"
#include "core/utils/ordered_json.h"
#include "features/community/community_provider.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/image_crop_sheet.h"
#include "kit/net_avatar.h"
#include "kit/net_image_loader.h"
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "workspaces/client/client_account_ops.h"
#include "workspaces/client/client_account_ops_provider.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/profile/settings_rows.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

// Only the last extension goes: "mare.1.png" becomes "mare.1.jpg". A name with nothing before its
// extension, or just blanks, becomes "profile.jpg".
QString croppedPictureName(const QString& picked)
{
    const QString base = QFileInfo(picked).completeBaseName().trimmed();
    return (base.isEmpty() ? QStringLiteral("profile") : base) + QStringLiteral(".jpg");
}

QCoro::Task<> showClientEditProfile(QWidget* context, ProviderContainer& ref)
{
    SheetOptions options;
    options.isScrollControlled = true;
    options.centerOnDesktop = true;
    co_await showAppBottomSheet(context, new ClientEditProfileSheet(ref), AppColors::surface, options);
    // Closed by a save or by a swipe: the profile shows what the backend holds now.
    ref.invalidate(clientDataProvider);
}

// Session user and profile are read here as they stand. Without a loaded profile, or with one that
// has no name, the name field starts from the username; the bio starts empty in the like case.
ClientEditProfileSheet::ClientEditProfileSheet(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
{
    setObjectName(QStringLiteral("clientEditProfileSheet"));
    const std::optional<User> user = ref.read(authProvider)->state().user;
    const std::optional<ClientProfile> profile = loadedValue(ref, clientDataProvider);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 12, 24, 24);
    col->setSpacing(14);
    auto* handle = new SheetDragHandle(this);
    col->addWidget(handle, 0, Qt::AlignHCenter);
    col->addWidget(StyledText::label(QStringLiteral("Modifica Profilo"), 20, 800, AppColors::text,
                                     this, StyledText::Option::paletteColour),
                   0, Qt::AlignHCenter);

    m_avatarBox = new QWidget(this);
    m_avatarBox->setObjectName(QStringLiteral("editProfileAvatar"));
    m_avatarBox->setFixedSize(88, 88);
    m_avatarBox->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no clicked signal, so taps on the picture are caught in eventFilter().
    m_avatarBox->installEventFilter(this);
    m_avatarStack = new QStackedLayout(m_avatarBox);
    auto* spinnerBox = new QWidget(m_avatarBox);
    spinnerBox->setObjectName(QStringLiteral("editProfileUploading"));
    spinnerBox->setStyleSheet(QStringLiteral("#editProfileUploading { background: %1; border-radius: 44px; }")
                                  .arg(AppColors::withOpacity(AppColors::primary, 0.2).name(QColor::HexArgb)));
    auto* spinnerLay = new QVBoxLayout(spinnerBox);
    spinnerLay->addWidget(new ProgressRing(22, 2.5, AppColors::primary, spinnerBox), 0, Qt::AlignCenter);
    // The spinner must be the first page added: showAvatar() selects it by index 0, and the avatar
    // is added after it.
    m_avatarStack->addWidget(spinnerBox);
    col->addWidget(m_avatarBox, 0, Qt::AlignHCenter);
    col->addWidget(StyledText::label(QStringLiteral("Cambia foto"), 13, 600, AppColors::primary,
                                     this, StyledText::Option::paletteColour),
                   0, Qt::AlignHCenter);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("editProfileName"));
    m_name->setPlaceholderText(QStringLiteral("Nome"));
    m_name->setMinimumHeight(46);
    m_name->setText(profile && profile->name ? *profile->name : (user ? user->username : QString()));
    col->addWidget(m_name);

    m_bio = new QPlainTextEdit(this);
    m_bio->setObjectName(QStringLiteral("editProfileBio"));
    m_bio->setPlaceholderText(QStringLiteral("Racconta qualcosa di te..."));
    m_bio->setFixedHeight(84);
    m_bio->setPlainText(profile && profile->bio ? *profile->bio : QString());
    col->addWidget(m_bio);
    m_counter = StyledText::label(QString(), 11, 400, AppColors::grey500, this,
                                  StyledText::Option::paletteColour);
    m_counter->setObjectName(QStringLiteral("editProfileBioCounter"));
    col->addWidget(m_counter, 0, Qt::AlignRight);
    const QString fieldStyle = QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 12px; padding: 6px 10px;")
                                   .arg(AppColors::black(0.93).name(QColor::HexArgb), AppColors::text.name(),
                                        AppColors::white(0.05).name(QColor::HexArgb));
    m_name->setStyleSheet(QStringLiteral("QLineEdit { %1 } QLineEdit:focus { border-color: %2; }")
                              .arg(fieldStyle, AppColors::primary.name()));
    m_bio->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(fieldStyle));
    connect(m_bio, &QPlainTextEdit::textChanged, this, &ClientEditProfileSheet::keepBioShort);
    // The stored bio was set before the signal was connected, so this call is what fills the
    // counter the first time and cuts a stored text that is too long.
    keepBioShort();

    m_save = new PrimaryButton(QStringLiteral("Salva"), [this] { fireAndForget(saveProfile(), "[EditProfile]"); }, this);
    m_save->setObjectName(QStringLiteral("editProfileSave"));
    m_save->setFullWidth(true);
    col->addWidget(m_save);

    showAvatar();
    // Only the avatar follows a reload of the data set; the typed texts stay.
    ref.watch<ClientProfile>(clientDataProvider, this, [this](const AsyncValue<ClientProfile>&) { showAvatar(); });
}

// Limit and counter both use size(), which counts UTF-16 units: most emoji count as two or more.
// left() keeps the beginning, so with a full field an insertion in the middle pushes the end of
// the text out.
void ClientEditProfileSheet::keepBioShort()
{
    const QString text = m_bio->toPlainText();
    if (text.size() > kBioMax) {
        // The field takes no character past the limit: what was typed beyond it is dropped.
        QSignalBlocker block(m_bio);
        // setPlainText() puts the cursor at the start, so it is moved to the end for typing to go
        // on there. The blocker keeps the replacement from calling this method again through
        // textChanged.
        m_bio->setPlainText(text.left(kBioMax));
        QTextCursor end = m_bio->textCursor();
        end.movePosition(QTextCursor::End);
        m_bio->setTextCursor(end);
    }
    m_counter->setText(QStringLiteral("%1/%2").arg(m_bio->toPlainText().size()).arg(kBioMax));
}

// The upload test comes first because a provider reload may call this while a picture is being
// sent, and the spinner must then stay. The picture of the profile wins over that of the session
// user; empty addresses are skipped, and with neither the avatar gets no address, only the
// fallback glyph.
void ClientEditProfileSheet::showAvatar()
{
    if (m_uploading) {
        m_avatarStack->setCurrentIndex(0);
        return;
    }
    const std::optional<ClientProfile> profile = loadedValue(m_ref, clientDataProvider);
    const std::optional<User> user = m_ref.read(authProvider)->state().user;
    std::optional<QString> url;
    if (profile && profile->profilePicture && !profile->profilePicture->isEmpty())
        url = profile->profilePicture;
    else if (user && user->profilePicture && !user->profilePicture->isEmpty())
        url = user->profilePicture;
    // An avatar with the same address is kept, so a reload that changes nothing here does not
    // build it again. Two missing addresses also compare as equal.
    if (m_avatar && m_avatar->params().url == url) {
        m_avatarStack->setCurrentWidget(m_avatar);
        return;
    }
    // Deleting the old avatar also takes its page out of the stack, so the stack holds the spinner
    // and at most one avatar.
    delete m_avatar;
    NetAvatarParams p;
    p.url = url;
    p.radius = 44;
    p.size = NetImageSize::avatarMd;
    p.backgroundColor = AppColors::withOpacity(AppColors::primary, 0.2);
    p.fallback = StyledText::label(QStringLiteral("👤"), 40, 400, AppColors::primary, nullptr,
                                   StyledText::Option::paletteColour);
    static_cast<QLabel*>(p.fallback)->setAlignment(Qt::AlignCenter);
    m_avatar = new NetAvatar(p, m_avatarBox);
    m_avatar->setObjectName(QStringLiteral("editProfileNetAvatar"));
    m_avatarStack->addWidget(m_avatar);
    m_avatarStack->setCurrentWidget(m_avatar);
}

// The release is consumed even during an upload, so it does not travel on to the widgets below.
bool ClientEditProfileSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_avatarBox && event->type() == QEvent::MouseButtonRelease) {
        // A second tap while a picture uploads does nothing.
        if (!m_uploading)
            fireAndForget(changeProfilePicture(), "[EditProfile]");
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ClientEditProfileSheet::closeSheet()
{
    if (AppSheet* s = AppSheet::of(this))
        s->close();
}

// The name is checked before m_saving is set, so an empty one leaves the button ready for another
// try. Both texts are sent trimmed and both keys are always present; an empty bio goes out as an
// empty string.
QCoro::Task<> ClientEditProfileSheet::saveProfile()
{
    if (m_saving)
        co_return;
    QPointer<ClientEditProfileSheet> self = this;
    const QString name = m_name->text().trimmed();
    const QString bio = m_bio->toPlainText().trimmed();
    if (name.isEmpty()) {
        showSnack(this, QString::fromUtf8("Il nome non può essere vuoto"));
        co_return;
    }
    m_saving = true;
    m_save->setLoading(true);
    ProviderContainer& ref = m_ref;
    const std::shared_ptr<ClientAccountOps> ops = ref.read(clientAccountOpsProvider);
    OJson body = OJson::object();
    body.set(QStringLiteral("name"), name);
    body.set(QStringLiteral("bio"), bio);
    QString failure;
    try {
        co_await ops->updateProfile(body);
    } catch (const std::exception& e) {
        failure = QStringLiteral("Errore: ") + userMessage(e, "[EditProfile]");
    }
    if (!self)
        co_return;
    // Reset before the outcome is looked at, so after a failure the button works again and the
    // typed texts are still there.
    m_saving = false;
    m_save->setLoading(false);
    if (!failure.isEmpty()) {
        showSnack(this, failure);
        Q_EMIT saveEnded(false);
        co_return;
    }
    showSnack(this, QStringLiteral("Profilo aggiornato"));
    Q_EMIT saveEnded(true);
    ref.invalidate(clientDataProvider);
    closeSheet();
}

// Cancelling the pick or the crop returns before m_uploading is set, leaving the avatar as it was
// and sending no pictureEnded. During the request showAvatar() shows the spinner, and after a
// failure a second call brings the previous picture back.
QCoro::Task<> ClientEditProfileSheet::changeProfilePicture()
{
    if (m_uploading)
        co_return;
    QPointer<ClientEditProfileSheet> self = this;
    ProviderContainer& ref = m_ref;
    const std::shared_ptr<ImagePicker> picker = ref.read(imagePickerProvider);
    const std::optional<PickedMedia> picked = co_await pickImageCompat(*picker);
    if (!picked || !self)
        co_return;
    const std::optional<QByteArray> cropped = co_await showImageCropSheet(this, picked->bytes);
    if (!cropped || !self)
        co_return;
    m_uploading = true;
    showAvatar();
    const std::shared_ptr<ClientAccountOps> ops = ref.read(clientAccountOpsProvider);
    QString failure;
    try {
        // The crop is always JPEG: the upload is named and typed after it, not after the pick.
        co_await ops->uploadProfilePicture(*cropped, croppedPictureName(picked->name));
    } catch (const std::exception& e) {
        failure = QStringLiteral("Errore upload: ") + userMessage(e, "[EditProfile]");
    }
    if (!self)
        co_return;
    m_uploading = false;
    if (!failure.isEmpty()) {
        showAvatar();
        showSnack(this, failure);
        Q_EMIT pictureEnded(false);
        co_return;
    }
    // The pictures held in memory are dropped before the providers are invalidated, so that what
    // is drawn after the reload does not come from an old copy. The feed is invalidated here
    // because showClientEditProfile() refreshes only the client's data.
    ImageLoader::shared()->clearMemory();
    ref.invalidate(clientDataProvider);
    ref.invalidate(communityFeedProvider);
    showSnack(this, QStringLiteral("Foto profilo aggiornata"));
    Q_EMIT pictureEnded(true);
    // Closing comes last, after the message and the signal, so nothing here uses the sheet once it
    // has been told to close.
    closeSheet();
}
