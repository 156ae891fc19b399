#include "workspaces/front_desk/member/remote_session_dialogs.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/live/websocket_service.h"
#include "features/payments/renewals/renewal_desk_ops.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/progress_ring.h"
#include "kit/qr_code.h"
#include "workspaces/front_desk/desk/desk_actions.h"
#include "workspaces/front_desk/desk/desk_glyphs.h"
#include "workspaces/front_desk/staff_service.h"
#include "workspaces/front_desk/staff_service_provider.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

const Provider<TimerSource> remoteSessionTimersProvider{
    QStringLiteral("remoteSessionTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

namespace {

constexpr int kRemoteSessionColumn = 340;
constexpr int kRemoteSessionQrSide = 200;

QLabel* remoteSessionLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
    return l;
}

// The session data a final status carries: none when the key is missing, null or empty.
std::optional<QString> remoteSessionData(const QJsonObject& answer, const QString& key)
{
    const QJsonValue v = answer.value(key);
    QString text;
    if (v.isString())
        text = v.toString();
    else if (v.isDouble())
        text = QString::number(v.toDouble(), 'g', 15);
    else if (v.isBool())
        text = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> remoteSessionResult(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> showRemoteSessionDialog(QWidget* context, RemoteSessionDialog* dialog)
{
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
        delete dialog;
        co_return std::nullopt;
    }
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = kRemoteSessionColumn + 48;
    options.isDismissible = false;
    options.isScrollControlled = true;
    // The sheet owns the dialog: a sheet closed from outside stops its polling.
    QPointer<RemoteSessionDialog> guard = dialog;
    const QVariant result = co_await showAppBottomSheet(context, dialog, AppColors::surface, options);
    if (guard)
        guard->stop();
    co_return remoteSessionResult(result);
}

// The session's "token" and "url", both texts; anything else fails.
std::pair<QString, QString> remoteSessionLink(const QJsonObject& answer)
{
    const QJsonValue token = answer.value(QLatin1String("token"));
    const QJsonValue url = answer.value(QLatin1String("url"));
    if (!token.isString() || !url.isString() || token.toString().isEmpty() || url.toString().isEmpty())
        throw UserFacingError(QStringLiteral("sessione senza token o link"));
    return {token.toString(), url.toString()};
}

} // namespace

// ---- dialog

RemoteSessionDialog::RemoteSessionDialog(Kind kind, ProviderContainer& ref, QString link, QString token,
                                         QString clientName, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_service(ref.read(staffServiceProvider))
    , m_timers(ref.read(remoteSessionTimersProvider))
    , m_clipboard(ref.read(renewalClipboardProvider))
    , m_link(std::move(link))
    , m_token(std::move(token))
{
    const bool signing = kind == Kind::signing;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 22, 24, 18);
    col->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto* badge = new QWidget(this);
    badge->setFixedSize(32, 32);
    QColor tint = AppColors::primary;
    tint.setAlphaF(0.15);
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(tint.name(QColor::HexArgb)));
    auto* badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    if (signing)
        badgeLayout->addWidget(new DeskGlyphIcon(DeskGlyph::devices, 18, AppColors::primary, badge), 0, Qt::AlignCenter);
    else
        badgeLayout->addWidget(new IconsaxIcon(QStringLiteral("camera"), 18, AppColors::primary, badge), 0, Qt::AlignCenter);
    titleRow->addWidget(badge);
    titleRow->addWidget(remoteSessionLabel(signing ? QStringLiteral("Firma dal Telefono")
                                                   : QStringLiteral("Foto dal Telefono"),
                                           AppTheme::font(18, 700), AppColors::text, this), 1);
    col->addLayout(titleRow);
    col->addSpacing(14);

    QLabel* hint = remoteSessionLabel(
        signing ? QStringLiteral("Scansiona il QR code con il telefono e passa il dispositivo al cliente per firmare.")
                : QStringLiteral("Scansiona il QR code con il telefono per scattare una foto del cliente."),
        AppTheme::font(13, 400), AppColors::textSecondary, this);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setFixedWidth(kRemoteSessionColumn);
    col->addWidget(hint, 0, Qt::AlignHCenter);
    col->addSpacing(16);

    // The QR holds the session's link, nothing else.
    m_qr = new QLabel(this);
    m_qr->setObjectName(QStringLiteral("remoteSessionQr"));
    m_qr->setFixedSize(kRemoteSessionQrSide + 32, kRemoteSessionQrSide + 32);
    m_qr->setAlignment(Qt::AlignCenter);
    m_qr->setStyleSheet(QStringLiteral("background: white; border-radius: 16px;"));
    m_qr->setPixmap(QPixmap::fromImage(qrCodeImage(m_link, kRemoteSessionQrSide)));
    col->addWidget(m_qr, 0, Qt::AlignHCenter);
    col->addSpacing(12);

    auto* linkRow = new QPushButton(this);
    linkRow->setObjectName(QStringLiteral("remoteSessionLink"));
    linkRow->setFlat(true);
    linkRow->setCursor(Qt::PointingHandCursor);
    linkRow->setFixedWidth(kRemoteSessionColumn);
    linkRow->setMinimumHeight(30);
    linkRow->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    auto* linkLayout = new QHBoxLayout(linkRow);
    linkLayout->setContentsMargins(6, 4, 6, 4);
    const QFont linkFont = AppTheme::font(11, 400);
    QLabel* linkText = remoteSessionLabel(QFontMetrics(linkFont).elidedText(m_link, Qt::ElideRight,
                                                                           kRemoteSessionColumn - 48),
                                          linkFont, AppColors::textHint, linkRow);
    linkText->setObjectName(QStringLiteral("remoteSessionLinkText"));
    linkText->setAttribute(Qt::WA_TransparentForMouseEvents);
    linkLayout->addWidget(linkText, 1);
    auto* copyIcon = new IconsaxIcon(QStringLiteral("document-copy"), 14, AppColors::textSecondary, linkRow);
    copyIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    linkLayout->addWidget(copyIcon);
    connect(linkRow, &QPushButton::clicked, this, &RemoteSessionDialog::copyLink);
    col->addWidget(linkRow, 0, Qt::AlignHCenter);
    col->addSpacing(10);

    auto* waitRow = new QHBoxLayout;
    waitRow->setSpacing(8);
    waitRow->addStretch(1);
    QColor ring = AppColors::primary;
    ring.setAlphaF(0.6);
    waitRow->addWidget(new ProgressRing(14, 2, ring, this));
    const QString who = clientName.isEmpty() ? QStringLiteral("cliente") : clientName;
    waitRow->addWidget(remoteSessionLabel(signing ? QStringLiteral("In attesa della firma di ") + who + QStringLiteral("...")
                                                  : QStringLiteral("In attesa della foto..."),
                                          AppTheme::font(12, 400), AppColors::textSecondary, this));
    waitRow->addStretch(1);
    col->addLayout(waitRow);
    col->addSpacing(14);

    auto* cancelButton = new QPushButton(QStringLiteral("Annulla"), this);
    cancelButton->setObjectName(QStringLiteral("remoteSessionCancel"));
    cancelButton->setFlat(true);
    cancelButton->setCursor(Qt::PointingHandCursor);
    cancelButton->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(AppColors::textSecondary.name(QColor::HexArgb)));
    connect(cancelButton, &QPushButton::clicked, this, &RemoteSessionDialog::cancel);
    col->addWidget(cancelButton, 0, Qt::AlignRight);

    armPoll();
}

RemoteSessionDialog::~RemoteSessionDialog()
{
    m_polling = false;
}

void RemoteSessionDialog::armPoll()
{
    m_timer = m_timers->singleShot(kPollInterval, [this] { fireAndForget(poll(), "[PhoneSession]"); });
}

QCoro::Task<> RemoteSessionDialog::poll()
{
    if (!m_polling || m_closed)
        co_return;
    QPointer<RemoteSessionDialog> self = this;
    const std::shared_ptr<StaffService> service = m_service;
    const QString token = m_token;
    const bool signing = m_kind == Kind::signing;
    ++m_polls;
    QJsonObject answer;
    bool answered = false;
    try {
        if (signing)
            answer = co_await service->pollSigningSession(token);
        else
            answer = co_await service->pollPhotoSnapSession(token);
        answered = true;
    } catch (...) {
        // A failed read is followed by the next one.
    }
    if (!self || !m_polling || m_closed)
        co_return;
    const QString status = answer.value(QLatin1String("status")).toString();
    if (answered && status == (signing ? QLatin1String("signed") : QLatin1String("uploaded"))) {
        m_polling = false;
        m_finishing = true;
        m_received = remoteSessionData(answer, signing ? QStringLiteral("signature_data")
                                                        : QStringLiteral("photo_data"));
        m_timer = m_timers->singleShot(kFinishDelay, [this] {
            const std::optional<QString> data = m_received;
            closeWith(data);
        });
        co_return;
    }
    armPoll();
}

void RemoteSessionDialog::copyLink()
{
    m_clipboard->setText(m_link);
    showSnack(this, QStringLiteral("Link copiato!"));
}

void RemoteSessionDialog::cancel()
{
    closeWith(std::nullopt);
}

void RemoteSessionDialog::stop()
{
    if (m_closed)
        return;
    m_polling = false;
    m_finishing = false;
    m_closed = true;
    m_timer.reset();
    Q_EMIT closed();
}

void RemoteSessionDialog::closeWith(std::optional<QString> result)
{
    if (m_closed)
        return;
    m_result = std::move(result);
    const std::optional<QString> kept = m_result;
    stop();
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close(kept ? QVariant(*kept) : QVariant());
}

RemoteSigningDialog::RemoteSigningDialog(ProviderContainer& ref, QString link, QString token,
                                         QString clientName, QWidget* parent)
    : RemoteSessionDialog(Kind::signing, ref, std::move(link), std::move(token), std::move(clientName), parent)
{
    setObjectName(QStringLiteral("remoteSigningDialog"));
}

RemotePhotoSnapDialog::RemotePhotoSnapDialog(ProviderContainer& ref, QString link, QString token,
                                             QWidget* parent)
    : RemoteSessionDialog(Kind::photo, ref, std::move(link), std::move(token), QString(), parent)
{
    setObjectName(QStringLiteral("remotePhotoSnapDialog"));
}

// ---- openers

QCoro::Task<std::optional<QString>> showRemoteSigningDialog(QWidget* context, ProviderContainer& ref,
                                                            QString link, QString token, QString clientName)
{
    auto* dialog = new RemoteSigningDialog(ref, std::move(link), std::move(token), std::move(clientName));
    co_return co_await showRemoteSessionDialog(context, dialog);
}

QCoro::Task<std::optional<QString>> showRemotePhotoSnapDialog(QWidget* context, ProviderContainer& ref,
                                                              QString link, QString token)
{
    auto* dialog = new RemotePhotoSnapDialog(ref, std::move(link), std::move(token));
    co_return co_await showRemoteSessionDialog(context, dialog);
}

QCoro::Task<std::optional<QString>> openRemoteSigningSession(QWidget* context, ProviderContainer& ref,
                                                             QString clientName, QString waiverText)
{
    QPointer<QWidget> guard = context;
    const std::shared_ptr<StaffService> service = ref.read(staffServiceProvider);
    QString token;
    QString link;
    try {
        const QJsonObject answer = co_await service->createSigningSession(clientName, waiverText);
        std::tie(token, link) = remoteSessionLink(answer);
    } catch (...) {
        if (guard)
            showDeskSnack(guard, QStringLiteral("Errore: ") + deskErrorText(std::current_exception()));
        co_return std::nullopt;
    }
    if (!guard)
        co_return std::nullopt;
    co_return co_await showRemoteSigningDialog(guard, ref, link, token, clientName);
}

QCoro::Task<std::optional<QString>> startRemotePhotoSnap(QWidget* context, ProviderContainer& ref)
{
    QPointer<QWidget> guard = context;
    const std::shared_ptr<StaffService> service = ref.read(staffServiceProvider);
    QString token;
    QString link;
    try {
        const QJsonObject answer = co_await service->createPhotoSnapSession();
        std::tie(token, link) = remoteSessionLink(answer);
    } catch (...) {
        if (guard)
            showDeskSnack(guard, QStringLiteral("Errore: ") + deskErrorText(std::current_exception()));
        co_return std::nullopt;
    }
    if (!guard)
        co_return std::nullopt;
    co_return co_await showRemotePhotoSnapDialog(guard, ref, link, token);
}
