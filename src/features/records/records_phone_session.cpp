/*
 * Runs a task done on a phone from the desk: a dialog shows the link as a QR code and polls the
 * session until its final status, then closes its sheet with the received text. A one-shot timer
 * starts poll(), which either arms the timer again or ends through closeWith() and stop(). The
 * flags m_polling and m_closed are checked on both sides of each request, so a late answer changes
 * nothing. showRemoteSessionDialog() puts the dialog in a sheet and turns the sheet's result back
 * into an optional text.
 */
#include "features/records/records_phone_session.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/live/websocket_service.h"
#include "features/records/records_ops.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/progress_ring.h"
#include "kit/qr_code.h"
#include "kit/styled_text.h"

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

// The content's width; with the 24 pixel margins on both sides the sheet becomes 340 + 48 = 388
// wide at most.
constexpr int kRemoteSessionColumn = 340;
constexpr int kRemoteSessionQrSide = 200;

QLabel* remoteSessionLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    // Plain text keeps a link or hint containing markup characters from being rendered as rich
    // text.
    l->setTextFormat(Qt::PlainText);
    StyledText::setColour(l, colour);
    return l;
}

// The session data a final status carries: none when the key is missing, null or empty.
std::optional<QString> remoteSessionData(const QJsonObject& answer, const QString& key)
{
    const QJsonValue v = answer.value(key);
    // Stays empty for a missing key, null, a list or an object, which all count as no data.
    // Numbers and booleans are turned into text: 12.0 becomes "12".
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

// closeWith() hands the sheet either a QString or an invalid QVariant. Testing the type keeps "no
// result" apart from a text, where toString() alone would give an empty string.
std::optional<QString> remoteSessionResult(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

} // namespace

// ---- dialog

RemoteSessionDialog::RemoteSessionDialog(RemoteSessionKind kind, ProviderContainer& ref, QString link,
                                         QString token, QWidget* parent)
    : QWidget(parent)
    , m_kind(std::move(kind))
    , m_timers(ref.read(remoteSessionTimersProvider))
    , m_link(std::move(link))
    , m_token(std::move(token))
{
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
    // A kind without an icon function leaves the badge as a plain tinted square.
    if (m_kind.icon)
        badgeLayout->addWidget(m_kind.icon(badge), 0, Qt::AlignCenter);
    titleRow->addWidget(badge);
    titleRow->addWidget(remoteSessionLabel(m_kind.title, AppTheme::font(18, 700), AppColors::text, this), 1);
    col->addLayout(titleRow);
    col->addSpacing(14);

    QLabel* hint = remoteSessionLabel(m_kind.hint, AppTheme::font(13, 400), AppColors::textSecondary, this);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setFixedWidth(kRemoteSessionColumn);
    col->addWidget(hint, 0, Qt::AlignHCenter);
    col->addSpacing(16);

    // The QR holds the session's link, nothing else.
    m_qr = new QLabel(this);
    m_qr->setObjectName(QStringLiteral("remoteSessionQr"));
    // The label is 200 + 32 = 232 on each side, which leaves a white border of 16 around the
    // centred code, so it stands out from the dark or coloured surface behind it.
    m_qr->setFixedSize(kRemoteSessionQrSide + 32, kRemoteSessionQrSide + 32);
    m_qr->setAlignment(Qt::AlignCenter);
    m_qr->setStyleSheet(QStringLiteral("background: white; border-radius: 16px;"));
    m_qr->setPixmap(QPixmap::fromImage(qrCodeImage(m_link, kRemoteSessionQrSide)));
    col->addWidget(m_qr, 0, Qt::AlignHCenter);
    col->addSpacing(12);

    if (m_kind.copyLink) {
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
        // Only the shown text is shortened, to 340 - 48 = 292 pixels, which leaves room for the
        // margins and the copy icon; copyLink() uses the full m_link.
        QLabel* linkText = remoteSessionLabel(QFontMetrics(linkFont).elidedText(m_link, Qt::ElideRight,
                                                                               kRemoteSessionColumn - 48),
                                              linkFont, AppColors::textHint, linkRow);
        linkText->setObjectName(QStringLiteral("remoteSessionLinkText"));
        // The label and the icon lie on top of the button, so they let mouse events through for
        // the whole row to react to a click.
        linkText->setAttribute(Qt::WA_TransparentForMouseEvents);
        linkLayout->addWidget(linkText, 1);
        auto* copyIcon = new IconsaxIcon(QStringLiteral("document-copy"), 14, AppColors::textSecondary, linkRow);
        copyIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
        linkLayout->addWidget(copyIcon);
        connect(linkRow, &QPushButton::clicked, this, &RemoteSessionDialog::copyLink);
        col->addWidget(linkRow, 0, Qt::AlignHCenter);
        col->addSpacing(10);
    }

    auto* waitRow = new QHBoxLayout;
    waitRow->setSpacing(8);
    waitRow->addStretch(1);
    QColor ring = AppColors::primary;
    ring.setAlphaF(0.6);
    waitRow->addWidget(new ProgressRing(14, 2, ring, this));
    QLabel* waiting = remoteSessionLabel(m_kind.waiting, AppTheme::font(12, 400), AppColors::textSecondary, this);
    waiting->setObjectName(QStringLiteral("remoteSessionWaiting"));
    waitRow->addWidget(waiting);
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

    // The first request goes out one interval after the dialog is built, not at once.
    armPoll();
}

// A request still in flight when the dialog goes is not waited for: poll() holds a QPointer and
// gives up when it finds it null.
RemoteSessionDialog::~RemoteSessionDialog()
{
    m_polling = false;
}

// Arms a single shot, not a repeating timer. The next one is armed only after an answer has been
// handled, so requests never overlap: with an answer taking 500 ms, requests start about 2.5 s
// apart. The lambda holds a bare this, so the timer handle belongs to the dialog.
void RemoteSessionDialog::armPoll()
{
    m_timer = m_timers->singleShot(kPollInterval, [this] { fireAndForget(poll(), "[PhoneSession]"); });
}

QCoro::Task<> RemoteSessionDialog::poll()
{
    // Returning here arms no further timer; a kind without a poll function therefore just waits
    // for "Annulla".
    if (!m_polling || m_closed || !m_kind.poll)
        co_return;
    // The dialog may be deleted during the await. The guard, the request function and the token
    // live in the coroutine's frame, so the running request does not depend on members that are
    // gone.
    QPointer<RemoteSessionDialog> self = this;
    const std::function<QCoro::Task<QJsonObject>(QString)> request = m_kind.poll;
    const QString token = m_token;
    ++m_polls;
    QJsonObject answer;
    bool answered = false;
    try {
        answer = co_await request(token);
        answered = true;
    } catch (...) {
        // A failed read is followed by the next one.
    }
    // self must be tested first, because the other two conditions read members. This drops an
    // answer that comes after "Annulla" or after the sheet went away.
    if (!self || !m_polling || m_closed)
        co_return;
    const QString status = answer.value(QLatin1String("status")).toString();
    // answered keeps a failed request, whose status reads as empty, from matching a kind whose
    // doneStatus is empty too.
    if (answered && status == m_kind.doneStatus) {
        const std::optional<QString> data = remoteSessionData(answer, m_kind.dataKey);
        // With waitForData set, a final status without data falls through to armPoll() and is
        // asked for again; without it, the dialog ends with no text.
        if (data || !m_kind.waitForData) {
            m_polling = false;
            // Kept apart from m_result: if "Annulla" is pressed during the pause, receivedData()
            // still has the text while result() is empty.
            m_received = data;
            if (m_kind.finishDelay.count() <= 0) {
                closeWith(data);
                co_return;
            }
            m_finishing = true;
            // The pause reuses m_timer, so stop() drops a pending close the same way it drops a
            // pending poll.
            m_timer = m_timers->singleShot(m_kind.finishDelay, [this] {
                // Copied out first, since closeWith() releases the timer this lambda was given to.
                const std::optional<QString> kept = m_received;
                closeWith(kept);
            });
            co_return;
        }
    }
    armPoll();
}

void RemoteSessionDialog::copyLink()
{
    if (!m_kind.copyLink)
        return;
    m_kind.copyLink(m_link);
    showSnack(this, QStringLiteral("Link copiato!"));
}

void RemoteSessionDialog::cancel()
{
    closeWith(std::nullopt);
}

// Runs its body once; later calls return at the top, so closed() is emitted a single time. The
// flags are set before the signal, so a slot already sees the dialog as closed. m_result is left
// alone.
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
    // Stored before stop(), because slots of closed() may read result().
    m_result = std::move(result);
    const std::optional<QString> kept = m_result;
    stop();
    // Closing the sheet resumes showRemoteSessionDialog(), whose own stop() then finds m_closed
    // set and does nothing.
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close(kept ? QVariant(*kept) : QVariant());
}

QrPhotoDialog::QrPhotoDialog(ProviderContainer& ref, QString link, QString token, QWidget* parent)
    : RemoteSessionDialog(
          [&ref] {
              // This lambda runs at once, while ref is valid. The poll function captures the
              // shared pointer instead, which keeps the RecordsOps alive as long as a copy of the
              // function exists.
              const std::shared_ptr<RecordsOps> ops = ref.read(recordsOpsProvider);
              RemoteSessionKind kind;
              kind.title = QStringLiteral("Foto dal Telefono");
              kind.hint = QStringLiteral("Scansiona il QR code con il telefono per scattare una foto.");
              kind.waiting = QStringLiteral("In attesa della foto...");
              kind.icon = [](QWidget* parent) {
                  return new IconsaxIcon(QStringLiteral("camera"), 18, AppColors::primary, parent);
              };
              kind.poll = [ops](QString token) { return ops->pollPhotoSnapSession(std::move(token)); };
              kind.doneStatus = QStringLiteral("uploaded");
              kind.dataKey = QStringLiteral("photo_data");
              kind.waitForData = true;
              return kind;
          }(),
          ref, std::move(link), std::move(token), parent)
{
    setObjectName(QStringLiteral("qrPhotoDialog"));
}

// ---- openers

QCoro::Task<std::optional<QString>> showRemoteSessionDialog(QWidget* context, RemoteSessionDialog* dialog)
{
    // The dialog is taken over by this call in either case: without a host it is deleted here, so
    // the caller must not use the pointer afterwards.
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
    // The sheet may have deleted the dialog by now, hence the guard. If it still exists and was
    // closed from outside, this ends its polling.
    if (guard)
        guard->stop();
    co_return remoteSessionResult(result);
}

QCoro::Task<std::optional<QString>> showQrPhotoDialog(QWidget* context, ProviderContainer& ref, QString link,
                                                      QString token)
{
    auto* dialog = new QrPhotoDialog(ref, std::move(link), std::move(token));
    co_return co_await showRemoteSessionDialog(context, dialog);
}

// The session's "token" and "url", both texts; anything else fails.
std::pair<QString, QString> remoteSessionLink(const QJsonObject& answer)
{
    const QJsonValue token = answer.value(QLatin1String("token"));
    const QJsonValue url = answer.value(QLatin1String("url"));
    // Empty texts are refused as well: without a token there is nothing to poll, and without a
    // link nothing to put in the QR code.
    if (!token.isString() || !url.isString() || token.toString().isEmpty() || url.toString().isEmpty())
        throw UserFacingError(QStringLiteral("sessione senza token o link"));
    return {token.toString(), url.toString()};
}

