/*
 * Draws the avatar of the member sheet and runs its two uploads, the registration photo and the
 * medical certificate. Both get a data URL from obtainPhoto, which leads through the source
 * chooser to the camera, the gallery or a phone session opened by QR code. An upload marks its
 * action as running from before the choice until its end, which blocks a second start and disables
 * its button when the view is rebuilt. The sheet may close during a wait, so its members are used
 * again only after a test of the QPointer. A successful upload ends with a reload of the profile.
 */
#include "kit/styled_text.h"
#include "workspaces/front_desk/member/member_profile_sheet.h"
#include "workspaces/front_desk/member/member_sheet_parts.h"

#include "core/net/write_once.h"
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "core/utils/server_time.h"
#include "features/payments/renewals/renewal_desk_ops.h"
#include "features/records/records_ops.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "core/state/core_providers.h"
#include "kit/glass_card.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_image.h"
#include "kit/net_image_loader.h"
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "workspaces/front_desk/desk/desk_actions.h"
#include "features/records/records_photo_source.h"
#include "workspaces/front_desk/member/plan_selector_sheet.h"
#include "workspaces/front_desk/member/remote_session_dialogs.h"
#include "workspaces/front_desk/staff_provider.h"
#include "workspaces/front_desk/staff_service.h"
#include "workspaces/front_desk/staff_service_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The letter avatar: the name's first character on the primary gradient.
QLabel* memberLetterAvatar(const QString& name, QWidget* parent)
{
    QLabel* avatar =
        StyledText::pointLabel(name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper(), 22,
                               QFont::ExtraBold, AppColors::onPrimary, parent);
    avatar->setObjectName(QStringLiteral("memberAvatar"));
    avatar->setFixedSize(52, 52);
    avatar->setAlignment(Qt::AlignCenter);
    QColor faded = AppColors::primary;
    faded.setAlphaF(0.6);
    avatar->setStyleSheet(QStringLiteral("color: %1; border-radius: 12px; background: qlineargradient(x1:0, y1:0, "
                                         "x2:1, y2:1, stop:0 %2, stop:1 %3);")
                              .arg(memberSheetCss(AppColors::onPrimary), memberSheetCss(AppColors::primary),
                                   memberSheetCss(faded)));
    return avatar;
}

// The avatar's picture: the registration photo, else the profile picture; none when both are
// absent or blank.
std::optional<QString> memberAvatarUrl(const QJsonObject& record)
{
    // The order of the keys is the order of preference. The trim serves only the test for blank
    // text; the URL is returned as it stands in the record.
    for (const char* key : {"registration_photo", "profile_picture"}) {
        const QString url = memberSheetText(record, key);
        if (!url.trimmed().isEmpty())
            return url;
    }
    return std::nullopt;
}

// Reads JSON strings only. A number or boolean gives an empty text here, while memberSheetText
// would write it out, so a token or URL of the wrong type counts as missing.
QString memberPhotoText(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

} // namespace

// The picture covers 0 to 52 and the badge 38 to 58, so the badge sticks out by 6 pixels and the
// button has to be 58 wide to avoid cutting it off. Picture and badge let the mouse through, which
// makes the whole area one button.
QWidget* MemberProfileSheet::buildAvatar(const QJsonObject& record)
{
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("memberAvatarButton"));
    button->setFixedSize(58, 58);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(QStringLiteral("Aggiorna foto"));
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    // Read once, when the avatar is built. setRunning rebuilds the view, and that brings the
    // button up to date.
    button->setEnabled(!isRunning(QStringLiteral("photo")));
    NetImageParams params;
    params.url = memberAvatarUrl(record);
    params.width = 52;
    params.height = 52;
    params.fit = ImageFit::cover;
    params.cornerRadius = 12;
    params.fallback = memberLetterAvatar(memberSheetText(record, "name"), nullptr);
    auto* image = new NetImage(params, button);
    image->setObjectName(QStringLiteral("memberAvatarImage"));
    image->setGeometry(0, 0, 52, 52);
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The camera badge over the lower right corner, ringed in the surface colour.
    auto* badge = new QWidget(button);
    badge->setObjectName(QStringLiteral("memberAvatarBadge"));
    badge->setGeometry(38, 38, 20, 20);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge->setAttribute(Qt::WA_StyledBackground);
    badge->setStyleSheet(QStringLiteral("background: %1; border: 2px solid %2; border-radius: 10px;")
                             .arg(memberSheetCss(AppColors::primary), memberSheetCss(AppColors::surface)));
    auto* badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    auto* camera = new IconsaxIcon(QStringLiteral("camera"), 10, AppColors::onPrimary, badge);
    // The badge's style sheet has no selector, so it reaches its children too; this keeps the icon
    // from getting a background and border of its own.
    camera->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    badgeLayout->addWidget(camera, 0, Qt::AlignCenter);
    connect(button, &QPushButton::clicked, this, [this] { fireAndForget(updateRegistrationPhoto(), "[MemberSheet]"); });
    return button;
}

// Returns a data URL, or nothing when the flow ends without a photo. Errors are not caught here
// but reach the two callers, which report them. The flag only picks the limits, and these apply to
// the camera and gallery paths.
QCoro::Task<std::optional<QString>> MemberProfileSheet::obtainPhoto(bool certificate)
{
    QPointer<MemberProfileSheet> self = this;
    // ref and ops are taken before the first await, while the sheet surely exists.
    ProviderContainer& ref = m_ref;
    const std::shared_ptr<RecordsOps> ops = ref.read(recordsOpsProvider);
    const DeskPhotoLimits limits = certificate ? kCertificatePhotoLimits : kRegistrationPhotoLimits;
    const QString source = co_await chooseDeskPhotoSource(this);
    if (!self || source.isEmpty())
        co_return std::nullopt;
    if (source == QLatin1String("camera") || source == QLatin1String("gallery")) {
        std::optional<PickedMedia> media;
        if (source == QLatin1String("camera")) {
            media = co_await captureDeskPhoto(this, ref, limits);
        } else {
            const std::shared_ptr<ImagePicker> picker = ref.read(imagePickerProvider);
            media = co_await picker->pickImage();
        }
        // Empty bytes count as no photo, so no empty data URL is sent.
        if (!self || !media || media->bytes.isEmpty())
            co_return std::nullopt;
        // The sheet is not tested after this await because only a local value is returned; both
        // callers test it themselves.
        const QString photo = co_await deskPhotoDataUrl(*media, limits);
        co_return photo;
    }
    // The remaining key is "qr": the server opens a session, and the dialog gets its URL and token
    // and gives back the photo.
    const QJsonObject session = co_await ops->createPhotoSnapSession();
    const QString token = memberPhotoText(session, "token");
    const QString url = memberPhotoText(session, "url");
    // No token, or a sheet closed meanwhile: the flow ends without a word.
    if (!self || token.isEmpty())
        co_return std::nullopt;
    const std::optional<QString> photo = co_await showRemotePhotoSnapDialog(this, ref, url, token);
    co_return photo;
}

QCoro::Task<> MemberProfileSheet::updateRegistrationPhoto()
{
    if (isRunning(QStringLiteral("photo")))
        co_return;
    QPointer<MemberProfileSheet> self = this;
    const std::shared_ptr<StaffService> service = m_service;
    const QString id = m_memberId;
    ProviderContainer& ref = m_ref;
    setRunning(QStringLiteral("photo"), true);
    // The outcome is stored and handled after the try block, so success, failure and a cancelled
    // choice all pass the same test that the sheet still exists.
    std::exception_ptr error;
    QJsonObject answer;
    bool sent = false;
    try {
        const std::optional<QString> photo = co_await obtainPhoto(false);
        if (self && photo) {
            answer = co_await service->updateRegistrationPhoto(id, *photo);
            sent = true;
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // Nothing sent and no error means that no photo was obtained: the mark is cleared and no
    // message appears.
    if (error || !sent) {
        setRunning(QStringLiteral("photo"), false);
        if (error)
            snack(QStringLiteral("Errore: ") + deskErrorText(error));
        co_return;
    }
    // Every view fetches member photos again; this one at once, past any cached copy.
    ImageLoader::shared()->clearMemory();
    const QString url = memberPhotoText(answer, "registration_photo");
    // If the answer holds no URL, the old picture stays until loadProfile brings the new record.
    if (!url.isEmpty() && m_profile)
        (*m_profile)[QStringLiteral("registration_photo")] =
            url + QStringLiteral("?t=") + QString::number(QDateTime::currentMSecsSinceEpoch());
    // This comes after the change to m_profile because it rebuilds the view, and the avatar is
    // built from m_profile. The other way round, the old picture would be built again.
    setRunning(QStringLiteral("photo"), false);
    snack(QStringLiteral("Foto di registrazione aggiornata"));
    ref.invalidate(staffMembersProvider);
    fireAndForget(loadProfile(), "[MemberSheet]");
}

// Follows the same course as the registration photo under its own mark, "certificate", so one
// upload does not block the other.
QCoro::Task<> MemberProfileSheet::uploadMedicalCert()
{
    if (isRunning(QStringLiteral("certificate")))
        co_return;
    QPointer<MemberProfileSheet> self = this;
    const std::shared_ptr<RecordsOps> ops = m_ref.read(recordsOpsProvider);
    const QString id = m_memberId;
    setRunning(QStringLiteral("certificate"), true);
    std::exception_ptr error;
    bool sent = false;
    try {
        const std::optional<QString> photo = co_await obtainPhoto(true);
        if (self && photo) {
            // The name follows the data's type, so a PNG is never named as a JPEG.
            const bool png = photo->startsWith(QLatin1String("data:image/png;"));
            const QString fileName = png ? QStringLiteral("certificato_medico.png")
                                         : QStringLiteral("certificato_medico.jpg");
            co_await ops->uploadCertificate(id, *photo, fileName, std::nullopt);
            sent = true;
        }
    } catch (...) {
        error = std::current_exception();
    }
    // An upload under way is not tied to the sheet, as ops, id and photo are held by the
    // coroutine. If the sheet has closed, only the report and the reload are dropped.
    if (!self)
        co_return;
    // Cleared before the outcome is looked at, so that the button comes back after an error or a
    // cancelled choice as well.
    setRunning(QStringLiteral("certificate"), false);
    if (error) {
        snack(QStringLiteral("Errore: ") + deskErrorText(error));
        co_return;
    }
    if (!sent)
        co_return;
    snack(QStringLiteral("Certificato medico caricato"));
    fireAndForget(loadProfile(), "[MemberSheet]");
}
