/*
 * Shows the state of a client's medical certificate in a bottom sheet and uploads a new one. The
 * body is drawn from m_loading, m_uploading and m_certificate: the coroutines change these and
 * then call redraw(), which rebuilds it from scratch. loadCertificate() starts in the constructor
 * and again after a successful upload, so the card follows the backend's answer and not the file
 * just sent. uploadCertificate() goes through image, expiry date, JPEG conversion and request, in
 * that order. Both coroutines hold a QPointer and test it after waiting, since the sheet may be
 * closed in the meantime.
 */
#include "workspaces/client/profile/client_certificate_sheet.h"

#include "core/config/app_settings.h"
#include "core/net/user_error_text.h"
#include "core/platform/clock.h"
#include "core/platform/image_picker.h"
#include "core/platform/provider_container.h"
#include "core/platform/url_opener.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/client_settings_palette.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/date_picker_sheet.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "workspaces/client/client_account_ops.h"
#include "workspaces/client/client_account_ops_provider.h"

#include "workspaces/client/profile/settings_rows.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace certificatesheet {

// The tighter of the two limits sets the scale: a 4000 × 3000 picture is halved to 2000 × 1500,
// while 2500 × 5000 shrinks by 0.56 to 1400 × 2800. The format is read from the bytes themselves,
// so the picked file's name plays no part. A failure of the encoder also gives nothing.
std::optional<QByteArray> fittedJpeg(const QByteArray& picked)
{
    QImage image = QImage::fromData(picked);
    if (image.isNull())
        return std::nullopt;
    if (image.width() > 2000 || image.height() > 2800)
        image = image.scaled(2000, 2800, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no alpha channel, so the pixels are brought to an opaque format before encoding.
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 85))
        return std::nullopt;
    return out;
}

// Spaces are trimmed before the tests, so a path of blanks counts as empty. Slashes are cut on
// both sides of the join: a base ending in "/v1//" and the path "//files/a.jpg" give
// "/v1/files/a.jpg".
std::optional<QString> fileAddress(const QString& apiBase, const QString& fileUrl)
{
    const QString path = fileUrl.trimmed();
    if (path.isEmpty())
        return std::nullopt;
    if (path.startsWith(QLatin1String("http")))
        return path;
    // Joined as text with one "/": a path such as "//other.host/x" stays on the API's host.
    QString base = apiBase.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString rest = path;
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    const QString joined = base + QLatin1Char('/') + rest;
    // Last check on the join: if QUrl reads another host from the joined text than from the base,
    // there is no address, and viewFile() shows its error instead of opening anything.
    if (QUrl(joined).host() != QUrl(base).host())
        return std::nullopt;
    return joined;
}

} // namespace certificatesheet

namespace {

// Gives a string as it is, a number in QString's default format (12.0 becomes "12") and an empty
// text for a missing key, null, boolean, array or object. Callers can therefore test isEmpty()
// alone, but cannot tell a missing field from an empty one.
QString certText(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble());
    return {};
}

struct CertState {
    QString label;
    QString glyph;
    QColor colour;
};

// Two values are matched by name and the rest take the last return, so a further state needs its
// own branch before it.
CertState certStateOf(const QString& approval)
{
    if (approval == QLatin1String("pending"))
        return {QStringLiteral("In attesa di verifica"), QStringLiteral("⏳"), ClientSettingsPalette::leaderboard};
    if (approval == QLatin1String("rejected"))
        return {QStringLiteral("Rifiutato"), QStringLiteral("✕"), ClientSettingsPalette::danger};
    return {QStringLiteral("Approvato"), QStringLiteral("✓"), ClientSettingsPalette::trainer};
}

} // namespace

// The sheet keeps ref as a reference, so the container must outlive it.
QCoro::Task<> showClientCertificateSheet(QWidget* context, ProviderContainer& ref)
{
    SheetOptions options;
    options.isScrollControlled = true;
    options.centerOnDesktop = true;
    co_await showAppBottomSheet(context, new ClientCertificateSheet(ref), AppColors::surface, options);
}

// The heading is built once; later changes touch only what is inside m_body. That layout must
// exist before redraw(), and this first redraw() runs with m_loading still true, so the ring shows
// until the first read ends.
ClientCertificateSheet::ClientCertificateSheet(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
{
    setObjectName(QStringLiteral("clientCertificateSheet"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 12, 20, 24);
    col->setSpacing(12);
    col->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    col->addWidget(clientLabel(QStringLiteral("Certificato Medico"), 20, 800, AppColors::text, this, true));
    auto* sub = clientLabel(QString::fromUtf8("Il certificato medico sportivo è obbligatorio per allenarsi"), 13, 400,
                          AppColors::grey500, this, true);
    sub->setAlignment(Qt::AlignHCenter);
    col->addWidget(sub);
    auto* body = new QWidget(this);
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(12);
    col->addWidget(body);
    col->addStretch(1);
    redraw();
    fireAndForget(loadCertificate(), "[Certificate]");
}

// A failed read is only logged: m_certificate keeps its value, and loading ends all the same, so
// the ring goes away after an error too. Nothing sets m_loading back to true, so a reload after an
// upload leaves the present content in place until the answer is in.
QCoro::Task<> ClientCertificateSheet::loadCertificate()
{
    QPointer<ClientCertificateSheet> self = this;
    const std::shared_ptr<ClientAccountOps> ops = m_ref.read(clientAccountOpsProvider);
    std::optional<QJsonObject> answer;
    try {
        answer = co_await ops->getMyCertificate();
    } catch (const std::exception& e) {
        qDebug() << "[Certificate] Not read:" << e.what();
    }
    if (!self)
        co_return;
    // An answer whose "certificate" is null, missing or not an object clears the stored one, and
    // redraw() then offers a first upload.
    if (answer) {
        const QJsonValue c = answer->value(QLatin1String("certificate"));
        m_certificate = c.isObject() ? std::optional<QJsonObject>(c.toObject()) : std::nullopt;
    }
    m_loading = false;
    redraw();
    Q_EMIT loaded();
}

// Needs m_certificate to be set, as it is dereferenced without a test; redraw() calls this only
// after its own check. The new card belongs to parent.
QWidget* ClientCertificateSheet::buildCard(QWidget* parent) const
{
    const QJsonObject& c = *m_certificate;
    // A certificate without the key counts as approved. contains() decides this, because
    // certText() would give an empty text, which equals none of the states compared below.
    const QString approval = c.contains(QLatin1String("approval_status")) ? certText(c, "approval_status")
                                                                          : QStringLiteral("approved");
    const CertState state = certStateOf(approval);
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("certificateCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    // HexArgb carries the alpha into the style sheet; a plain name() would drop it and paint the
    // tint at full strength.
    card->setStyleSheet(QStringLiteral("#certificateCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
                            .arg(AppColors::withOpacity(state.colour, 0.08).name(QColor::HexArgb),
                                 AppColors::withOpacity(state.colour, 0.3).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->addWidget(clientLabel(state.glyph, 20, 700, state.colour, card), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* label = clientLabel(state.label, 15, 700, state.colour, card);
    label->setObjectName(QStringLiteral("certificateState"));
    texts->addWidget(label);
    const QString file = certText(c, "filename");
    auto* name = clientLabel(file.isEmpty() ? QStringLiteral("Certificato") : file, 12, 400, AppColors::grey500, card, true);
    name->setWordWrap(false);
    name->setMaximumWidth(260);
    texts->addWidget(name);
    row->addLayout(texts, 1);
    // The validity counts only for an approved certificate.
    const bool approved = approval == QLatin1String("approved");
    const QString status = certText(c, "status");
    if (approved && !status.isEmpty()) {
        // A status other than these two reads as valid, and an empty one gives no badge. An
        // approved certificate with "expiring" shows "In scadenza"; a pending one with the same
        // status shows no badge.
        const QColor colour = status == QLatin1String("expired")    ? ClientSettingsPalette::danger
                              : status == QLatin1String("expiring") ? ClientSettingsPalette::leaderboard
                                                                    : ClientSettingsPalette::trainer;
        const QString text = status == QLatin1String("expired")    ? QStringLiteral("Scaduto")
                             : status == QLatin1String("expiring") ? QStringLiteral("In scadenza")
                                                                   : QStringLiteral("Valido");
        auto* badge = clientLabel(text, 11, 700, colour, card, true);
        badge->setObjectName(QStringLiteral("certificateBadge"));
        badge->setWordWrap(false);
        badge->setStyleSheet(badge->styleSheet() + QStringLiteral(" QLabel { background: %1; border-radius: 8px; padding: 2px 8px; }")
                                                       .arg(AppColors::withOpacity(colour, 0.15).name(QColor::HexArgb)));
        row->addWidget(badge, 0, Qt::AlignTop);
    }
    col->addLayout(row);
    const QString expiry = certText(c, "expiration_date");
    if (approved && !expiry.isEmpty()) {
        auto* line = clientLabel(QStringLiteral("📅  Scadenza: ") + expiry, 13, 500, AppColors::grey300, card, true);
        line->setObjectName(QStringLiteral("certificateExpiry"));
        col->addWidget(line);
    }
    const QString reason = certText(c, "rejection_reason");
    // Both conditions are needed: a reason still present on a certificate that is no longer
    // rejected stays out of the card.
    if (approval == QLatin1String("rejected") && !reason.isEmpty()) {
        auto* box = new QWidget(card);
        box->setObjectName(QStringLiteral("certificateReasonBox"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(
            QStringLiteral("#certificateReasonBox { background: %1; border-radius: 10px; }")
                .arg(AppColors::withOpacity(ClientSettingsPalette::danger, 0.1)
                         .name(QColor::HexArgb)));
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(10, 8, 10, 8);
        line->setSpacing(8);
        auto* icon =
            new IconsaxIcon(QStringLiteral("info"), 16, ClientSettingsPalette::danger, box);
        icon->setObjectName(QStringLiteral("certificateReasonIcon"));
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* text = clientLabel(reason, 13, 400, ClientSettingsPalette::danger, box, true);
        text->setObjectName(QStringLiteral("certificateReason"));
        line->addWidget(text, 1);
        col->addWidget(box);
    }
    if (approval == QLatin1String("pending"))
        col->addWidget(clientLabel(QString::fromUtf8("Lo staff verificherà il tuo certificato a breve."), 13, 400,
                                 AppColors::grey300, card, true));
    return card;
}

// Draws one of four situations, tested in this order: loading, no certificate, upload running over
// a certificate, certificate at rest. Loading must come first, because m_certificate is still
// empty during the first read and would look like "none uploaded".
void ClientCertificateSheet::redraw()
{
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // The widgets go through deleteLater(), as a redraw may be reached from a click on one of
    // them, and are hidden because they stay children of the body until the event loop deletes
    // them.
    while (QLayoutItem* item = m_body->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QWidget* parent = m_body->parentWidget();
    if (m_loading) {
        m_body->addWidget(new ProgressRing(24, 2.5, AppColors::primary, parent), 0, Qt::AlignHCenter);
        return;
    }
    // Takes over the button: it is either added to the body or deleted in favour of the spinner,
    // so a caller must not use the pointer afterwards.
    const auto busyOr = [&](QWidget* button) {
        if (m_uploading) {
            delete button;
            auto* spinner = new ProgressRing(22, 2.5, AppColors::primary, parent);
            spinner->setObjectName(QStringLiteral("certificateUploading"));
            m_body->addWidget(spinner, 0, Qt::AlignHCenter);
        } else {
            m_body->addWidget(button);
        }
    };
    if (!m_certificate) {
        m_body->addWidget(clientLabel(QStringLiteral("🩺"), 48, 400, AppColors::white(0.15), parent, true), 0, Qt::AlignHCenter);
        m_body->addWidget(clientLabel(QStringLiteral("Nessun certificato caricato"), 16, 700, AppColors::text, parent, true), 0,
                          Qt::AlignHCenter);
        auto* text = clientLabel(QString::fromUtf8("Carica il tuo certificato medico sportivo.\nSarà verificato dallo staff della palestra."),
                               13, 400, AppColors::grey500, parent, true);
        text->setAlignment(Qt::AlignHCenter);
        m_body->addWidget(text);
        auto* upload = new PrimaryButton(QStringLiteral("Carica Certificato"),
                                         [this] { fireAndForget(uploadCertificate(), "[Certificate]"); }, parent);
        upload->setObjectName(QStringLiteral("certificateUpload"));
        upload->setFullWidth(true);
        busyOr(upload);
        return;
    }
    m_body->addWidget(buildCard(parent));
    if (m_uploading) {
        // The empty widget is only there to be deleted by busyOr(): the spinner alone takes the
        // place of the view and replace buttons.
        busyOr(new QWidget);
        return;
    }
    if (!certText(*m_certificate, "file_url").isEmpty()) {
        auto* view = new PrimaryButton(QStringLiteral("Visualizza"), [this] { viewFile(); }, parent);
        view->setObjectName(QStringLiteral("certificateView"));
        view->setFullWidth(true);
        m_body->addWidget(view);
    }
    const bool rejected = certText(*m_certificate, "approval_status") == QLatin1String("rejected");
    auto* replace = new QPushButton(rejected ? QStringLiteral("Carica Nuovo Certificato") : QStringLiteral("Sostituisci Certificato"),
                                    parent);
    replace->setObjectName(QStringLiteral("certificateReplace"));
    replace->setMinimumHeight(48);
    replace->setCursor(Qt::PointingHandCursor);
    replace->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; border-radius: 14px;"
                                          " font-weight: 600; }")
                               .arg(AppColors::text.name(), AppColors::white(0.2).name(QColor::HexArgb)));
    connect(replace, &QPushButton::clicked, this, [this] { fireAndForget(uploadCertificate(), "[Certificate]"); });
    m_body->addWidget(replace);
}

// isHidden() tells only whether a widget was itself hidden, not whether its parent was. The parent
// is tested too, because redraw() hides an old card without hiding the labels in it, and
// findChildren() still finds them until the card is deleted.
QStringList ClientCertificateSheet::shownTexts() const
{
    QStringList out;
    for (const char* name : {"certificateState", "certificateBadge", "certificateExpiry", "certificateReason"})
        for (QLabel* l : findChildren<QLabel*>(QLatin1String(name)))
            if (!l->isHidden() && l->parentWidget() && !l->parentWidget()->isHidden())
                out << l->text();
    return out;
}

// Cancelling the image or the date ends the run with no message, no redraw and no uploadEnded.
// m_uploading is set once both are chosen, and from there the outcome is signalled as long as the
// sheet still exists.
QCoro::Task<> ClientCertificateSheet::uploadCertificate()
{
    if (m_uploading)
        co_return;
    QPointer<ClientCertificateSheet> self = this;
    ProviderContainer& ref = m_ref;
    const std::shared_ptr<ImagePicker> picker = ref.read(imagePickerProvider);
    const std::optional<PickedMedia> picked = co_await pickImageCompat(*picker);
    if (!picked || !self)
        co_return;
    // The day is taken in local time: at 23:30 UTC a zone one hour ahead is already on the next
    // date. The offsets are plain day counts (1825 = 5 × 365), so leap days put the last one
    // slightly before the fifth anniversary.
    const QDate today = ref.read(clockProvider)->nowUtc().toLocalTime().date();
    const std::optional<QDate> expiry = co_await pickCalendarDate(this, today, today.addDays(365), today.addDays(1825),
                                                                  QStringLiteral("Scadenza certificato"));
    if (!expiry || !self)
        co_return;
    m_uploading = true;
    redraw();
    const std::shared_ptr<ClientAccountOps> ops = ref.read(clientAccountOpsProvider);
    // Empty means success. The catch puts a prefix before the message, so a failure is never
    // empty, and it is shown only after the test that the sheet still exists.
    QString failure;
    try {
        // Refitted as JPEG: the upload is named and typed after the bytes sent, not the pick.
        const std::optional<QByteArray> bytes = certificatesheet::fittedJpeg(picked->bytes);
        // Thrown to join the path of a failed request: the catch below turns it into the failure
        // text.
        if (!bytes)
            throw std::runtime_error("not an image");
        // Only the last extension is replaced: "visita.2.png" becomes "visita.2.jpg", and ".png",
        // which has no base, becomes "certificato.jpg".
        const QString base = QFileInfo(picked->name).completeBaseName();
        const QString name = (base.isEmpty() ? QStringLiteral("certificato") : base) + QStringLiteral(".jpg");
        co_await ops->uploadCertificate(*bytes, name, expiry->toString(QStringLiteral("yyyy-MM-dd")));
    } catch (const std::exception& e) {
        failure = QStringLiteral("Errore: ") + userMessage(e, "[Certificate]");
    }
    if (!self)
        co_return;
    m_uploading = false;
    if (!failure.isEmpty()) {
        redraw();
        showSnack(this, failure);
        Q_EMIT uploadEnded(false);
        co_return;
    }
    // This redraw brings back the content from before the upload, without the spinner; the reload
    // started last then puts the new certificate in its place.
    showSnack(this, QStringLiteral("Certificato caricato! In attesa di approvazione."));
    redraw();
    Q_EMIT uploadEnded(true);
    fireAndForget(loadCertificate(), "[Certificate]");
}

// redraw() offers the view button only with a file address, so the first message covers calls made
// by other ways. An address that cannot be built and an opener that returns false end in the same
// second message.
void ClientCertificateSheet::viewFile()
{
    const QString fileUrl = m_certificate ? certText(*m_certificate, "file_url") : QString();
    if (fileUrl.isEmpty()) {
        showSnack(this, QStringLiteral("Nessun file disponibile"));
        return;
    }
    const std::optional<QString> address =
        certificatesheet::fileAddress(m_ref.read(appSettingsProvider)->apiBaseUrl(), fileUrl);
    if (!address || !m_ref.read(urlOpenerProvider)->open(QUrl(*address)))
        showSnack(this, QStringLiteral("Impossibile aprire il file"));
}
