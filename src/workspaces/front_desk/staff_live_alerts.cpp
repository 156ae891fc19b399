/*
 * Turns check-in and denial events into timed pop-ups and, on small windows, polls the
 * notifications for a credential link to offer in a dialog. The two listeners set up by the
 * constructor read the latest event again and pass a pop-up to openPopup, which arms its closing
 * timer. A poll tick fetches the list, picks one notice, marks it read and then opens the dialog;
 * the link is checked only when the button is clicked. Timers come from one shared source, and
 * widgets are held through guarded pointers because they can be destroyed before their timer
 * fires.
 */
#include "workspaces/front_desk/staff_live_alerts.h"

#include "core/config/api_config.h"
#include "core/net/api_client.h"
#include "core/platform/provider_container.h"
#include "core/platform/url_opener.h"
#include "core/state/core_providers.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/desk_colors.h"
#include "core/theme/theme.h"
#include "features/live/live_providers.h"
#include "kit/app_overlay.h"
#include "kit/net_image_loader.h"
#include "workspaces/front_desk/desk/desk_glyphs.h"
#include "workspaces/front_desk/desk/desk_text.h"
#include "workspaces/front_desk/staff_provider.h"

#include <QDebug>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <stdexcept>

const Provider<TimerSource> staffShellTimersProvider{
    QStringLiteral("staffShellTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

namespace {


QString staffEventName(const QJsonObject& frame)
{
    return deskField(frame, QLatin1String("username")).value_or(QStringLiteral("Cliente"));
}

} // namespace

QString staffDenialReasonText(const QString& reason)
{
    return liveDenialReasonText(reason);
}

// Scans in order and stops at the first match: given a read notice, an unread one without a link
// and an unread one with a link, it returns the third. A throw ends the whole scan, so entries
// after a malformed one are not looked at in that call.
std::optional<StaffCredentialNotice> staffFirstCredentialNotice(const QJsonValue& body)
{
    if (body.isNull() || body.isUndefined())
        return std::nullopt;
    if (!body.isArray())
        throw std::runtime_error("the notifications answer is not a list");
    for (const QJsonValue& v : body.toArray()) {
        // An entry that is not a map becomes an empty object here, fails the type test and is
        // skipped without an error.
        const QJsonObject n = v.toObject();
        if (n.value(QLatin1String("type")).toString() != QLatin1String("send_credentials_link"))
            continue;
        // A missing "read", or one that is not a boolean, counts as unread.
        if (n.value(QLatin1String("read")).toBool(false))
            continue;
        const QJsonValue rawData = n.value(QLatin1String("data"));
        if (rawData.isUndefined() || rawData.isNull())
            continue;
        QJsonObject data;
        // The data is accepted either as a map or as a string holding the JSON of one; both end up
        // in the same object, so the field reads below need no second path.
        if (rawData.isObject()) {
            data = rawData.toObject();
        } else if (rawData.isString()) {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(rawData.toString().toUtf8(), &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject())
                throw std::runtime_error("the notice's data is not the JSON of a map");
            data = doc.object();
        } else {
            throw std::runtime_error("the notice's data is not a map");
        }
        const QString link = deskFieldOr(data, QLatin1String("link"), QString());
        if (link.isEmpty())
            continue;
        StaffCredentialNotice notice;
        // The id stays optional: the notice can be shown without it, but the caller can mark it
        // read only when it is there.
        notice.id = deskField(n, QLatin1String("id"));
        notice.link = link;
        notice.method = deskFieldOr(data, QLatin1String("method"), QString());
        notice.clientName = deskFieldOr(data, QLatin1String("client_name"), QStringLiteral("cliente"));
        return notice;
    }
    return std::nullopt;
}

// Strict parsing makes a malformed link invalid instead of repairing it. An https link also needs
// a host, which links such as "sms:" followed by a number do not have, so those pass on the scheme
// alone. Plain http is refused.
bool staffNoticeLinkAllowed(const QString& link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return scheme == QLatin1String("whatsapp") || scheme == QLatin1String("sms");
}

// ---- alerts

StaffLiveAlerts::StaffLiveAlerts(ProviderContainer& ref, QWidget* shell)
    : QObject(shell)
    , m_ref(ref)
    , m_shell(shell)
    , m_timers(ref.read(staffShellTimersProvider))
{
    // The callbacks drop the value they receive; onCheckin and onDenial read the notifier
    // themselves.
    ref.listen(checkinNotifier, this,
               std::function<void(const std::optional<DeskFrameEvent>&)>(
                   [this](const std::optional<DeskFrameEvent>&) { onCheckin(); }));
    ref.listen(denialNotifier, this,
               std::function<void(const std::optional<DeskFrameEvent>&)>(
                   [this](const std::optional<DeskFrameEvent>&) { onDenial(); }));
}

StaffLiveAlerts::~StaffLiveAlerts() = default;

// Filters out entries whose widget is destroyed (null pointer) or hidden, so the list can be
// shorter than m_popups.
QList<StaffLivePopup*> StaffLiveAlerts::popups() const
{
    QList<StaffLivePopup*> out;
    for (const auto& p : m_popups)
        if (p && p->isVisible())
            out << p.data();
    return out;
}

void StaffLiveAlerts::onCheckin()
{
    const std::optional<DeskFrameEvent> event = m_ref.get(checkinNotifier);
    // The notifier can hold no event at all, and the shell pointer is cleared if the widget is
    // destroyed; in both cases there is nothing to show.
    if (!event || !m_shell)
        return;
    const QString name = staffEventName(event->frame);
    const std::optional<QString> picture = deskField(event->frame, QLatin1String("profile_picture"));
    // A check-in makes the cached check-ins and member list out of date, so both are dropped
    // before the pop-up opens. onDenial leaves them alone.
    m_ref.invalidate(staffCheckinsProvider);
    m_ref.invalidate(staffMembersProvider);
    openPopup(LivePopup::openOver(m_shell, LivePopup::Kind::checkin, name, QString(), picture),
              kCheckinPopupMs);
}

void StaffLiveAlerts::onDenial()
{
    const std::optional<DeskFrameEvent> event = m_ref.get(denialNotifier);
    if (!event || !m_shell)
        return;
    const QString name = staffEventName(event->frame);
    // A frame without a reason passes an empty string on to the text lookup.
    const QString reason =
        staffDenialReasonText(deskField(event->frame, QLatin1String("reason")).value_or(QString()));
    openPopup(LivePopup::openOver(m_shell, LivePopup::Kind::denied, name, reason), kDenialPopupMs);
}

void StaffLiveAlerts::openPopup(StaffLivePopup* popup, int ms)
{
    // Pop-ups destroyed since the last call have left null pointers behind; they are removed here,
    // so the list does not keep collecting them.
    m_popups.removeAll(nullptr);
    m_popups << popup;
    // Each pop-up closes itself once after its own time; one closed by hand is gone already.
    QPointer<StaffLivePopup> guard(popup);
    m_closers.push_back(m_timers->singleShot(std::chrono::milliseconds(ms), [guard] {
        if (guard)
            guard->dismiss();
    }));
}

// Does nothing when a poll is already armed. The window is measured only at the call, so a later
// resize neither starts nor stops the poll. A 390 x 844 window has a shortest side of 390 and
// polls; 1280 x 600 gives exactly 600 and does not.
void StaffLiveAlerts::startPollIfPhone()
{
    if (m_poll || !m_shell)
        return;
    const QSize size = m_shell->window()->size();
    if (std::min(size.width(), size.height()) >= 600)
        return;
    QPointer<StaffLiveAlerts> self(this);
    m_poll = m_timers->repeating(std::chrono::milliseconds(kPollMs), [self] {
        if (self)
            fireAndForget(self->checkForActionableNotifications(), "[StaffNotifPoll]");
    });
}

QCoro::Task<> StaffLiveAlerts::checkForActionableNotifications()
{
    // A tick never overlaps the previous one, nor a credential dialog still open.
    if (m_ticking || m_dialog)
        co_return;
    // Set before the first suspension, so a tick that fires during the request returns at once.
    // Each path on which the object survives has to clear it, or polling would stop for good.
    m_ticking = true;
    // The object can be destroyed while a request is pending. After each co_await this pointer is
    // tested before a member is touched.
    QPointer<StaffLiveAlerts> self(this);
    qDebug().noquote() << "[StaffNotifPoll] Checking...";
    const std::shared_ptr<ApiClient> api = m_ref.read(apiClientProvider);
    try {
        const ApiResponse answer = co_await api->get(QStringLiteral("/api/notifications?limit=5"));
        if (!self)
            co_return;
        const std::optional<StaffCredentialNotice> notice = staffFirstCredentialNotice(answer.data);
        // Marked read before the dialog opens, so that later ticks do not offer the same notice
        // again. If this post throws, the dialog is not shown in this tick. A notice without an id
        // skips the post and goes straight to the dialog.
        if (notice && notice->id) {
            co_await api->post(ApiConfig::notificationRead(*notice->id));
            if (!self)
                co_return;
        }
        // Cleared before the dialog is opened; from then on m_dialog is what holds the ticks back.
        m_ticking = false;
        if (notice && m_shell)
            showCredentialDialog(*notice);
    } catch (const std::exception& e) {
        // A failed request or a malformed answer is only logged; the repeating timer goes on and
        // the next tick tries again.
        if (!self)
            co_return;
        qDebug().noquote() << QStringLiteral("[StaffNotifPoll] Error: ") + QString::fromUtf8(e.what());
        m_ticking = false;
    }
}

void StaffLiveAlerts::showCredentialDialog(const StaffCredentialNotice& notice)
{
    OverlayHost* host = OverlayHost::of(m_shell);
    if (!host)
        return;
    // Any method other than exactly "whatsapp", an empty one included, gets the SMS icon, colour
    // and texts. The method affects only the look: what opens is decided by the link.
    const bool whatsapp = notice.method == QLatin1String("whatsapp");
    const QColor colour = whatsapp ? DeskColors::whatsapp : DeskColors::blue;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("staffCredentialDialog"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 24, 24, 20);
    col->setSpacing(0);
    auto* icon = new DeskGlyphIcon(whatsapp ? DeskGlyph::feedback : DeskGlyph::document, 40, colour, content);
    col->addWidget(icon, 0, Qt::AlignHCenter);
    col->addSpacing(12);
    auto* title = new QLabel(QStringLiteral("Invia credenziali a ") + notice.clientName, content);
    title->setObjectName(QStringLiteral("staffCredentialTitle"));
    title->setFont(AppTheme::font(16, 700));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    col->addWidget(title);
    col->addSpacing(4);
    auto* hint = new QLabel(whatsapp ? QStringLiteral("Tocca per aprire WhatsApp")
                                     : QStringLiteral("Tocca per aprire SMS"),
                            content);
    hint->setFont(AppTheme::font(13, 400));
    hint->setAlignment(Qt::AlignCenter);
    QPalette pal = hint->palette();
    pal.setColor(QPalette::WindowText, AppColors::white(0.55));
    hint->setPalette(pal);
    col->addWidget(hint);
    col->addSpacing(16);
    auto* open = new QPushButton(whatsapp ? QStringLiteral("Apri WhatsApp") : QStringLiteral("Apri SMS"),
                                 content);
    open->setObjectName(QStringLiteral("staffCredentialOpen"));
    open->setCursor(Qt::PointingHandCursor);
    open->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                       " border-radius: 12px; padding: 14px; font-weight: 700; }")
                            .arg(colour.name()));
    col->addWidget(open);
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 360;
    AppSheet* sheet = host->openSheet(content, DeskColors::sheet, options);
    // A guarded pointer: it turns null when the sheet is destroyed, and that lets the poll ticks
    // through again.
    m_dialog = sheet;
    // The opener and the link are copied into the click handler, which therefore needs neither
    // this object nor the notice passed in.
    const std::shared_ptr<UrlOpener> opener = m_ref.read(urlOpenerProvider);
    const QString link = notice.link;
    QPointer<AppSheet> guard(sheet);
    connect(open, &QPushButton::clicked, sheet, [guard, opener, link] {
        if (guard)
            guard->close();
        // The sheet closes either way; a link that fails the check is logged and nothing is
        // opened.
        if (!staffNoticeLinkAllowed(link)) {
            qWarning().noquote() << "[StaffNotifPoll] Link not opened: " + link;
            return;
        }
        opener->open(link);
    });
    // With a 5 s poll, the 15 s this dialog may stay open cover about three ticks, all skipped. If
    // the user closes it first, the guard is null once the sheet is destroyed and the timer does
    // nothing.
    m_closers.push_back(m_timers->singleShot(std::chrono::milliseconds(kCredentialDialogMs), [guard] {
        if (guard)
            guard->close();
    }));
}
