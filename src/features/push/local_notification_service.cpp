/*
 * Shows desktop notifications through the session bus and reports back when the user opens one.
 * init() must succeed first: until it sets m_initialized, the show, schedule and cancel operations
 * return without doing anything. Messages then go through notify() and call() to the server, whose
 * ids link later replacements, closes and clicks to what was shown. The rest-timer and
 * rest-complete notifications each keep one remembered id plus a generation counter, so a cancel
 * also reaches a show still awaiting its reply. Coroutines hold a QPointer to the service and
 * check it after awaiting, before they touch members.
 */
#include "features/push/local_notification_service.h"

#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"

#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDebug>
#include <QPointer>
#include <QTimeZone>
#include <QVariantMap>

#include <limits>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAppName = QStringLiteral("Corvanta");
// Used both when sending and when matching the click, so the two sides must keep the same key;
// servers invoke "default" when the notification itself is clicked.
const QString kDefaultAction = QStringLiteral("default");

QDBusMessage methodCall(const QString& method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

QString errorText(const QDBusMessage& reply)
{
    return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}

} // namespace

// The factory only supplies the clock; init() still has to be awaited before the instance shows
// anything.
const Provider<LocalNotificationService> localNotificationServiceProvider{
    QStringLiteral("localNotificationServiceProvider"),
    [](ProviderContainer& c) {
        auto service = std::make_shared<LocalNotificationService>();
        service->setClock(c.read(clockProvider));
        return service;
    }};

LocalNotificationService::LocalNotificationService(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    // Single shot, so one schedule yields one notification and isActive() turns false once it has
    // fired.
    m_restCompleteTimer.setSingleShot(true);
    connect(&m_restCompleteTimer, &QTimer::timeout, this, [this] {
        m_restCompleteAt = QDateTime();
        // A timer slot cannot await, so the coroutine runs detached; it takes the exercise name by
        // value, and a later schedule cannot change the text of this one.
        fireAndForget(showRestComplete(m_restCompleteExercise), "[LocalNotif]");
    });
}

LocalNotificationService::~LocalNotificationService() = default;

void LocalNotificationService::setClock(std::shared_ptr<const Clock> clock)
{
    m_clock = std::move(clock);
}

QString LocalNotificationService::restTimerText(const QString& exerciseName)
{
    return QStringLiteral("Prossima serie di ") + exerciseName;
}

QString LocalNotificationService::restCompleteText(const QString& exerciseName)
{
    return QStringLiteral("Continua con ") + exerciseName;
}

QCoro::Task<QDBusMessage> LocalNotificationService::call(QDBusMessage message)
{
    // A bus call never waits past its time limit; a missing bus answers at once with an error.
    QDBusPendingCall pending = m_bus.asyncCall(message, m_callTimeoutMs);
    // The watcher lives in the coroutine frame and so survives the suspension; a call that has
    // already finished skips the wait.
    QDBusPendingCallWatcher watcher(pending);
    if (!pending.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return pending.reply();
}

QCoro::Task<> LocalNotificationService::init()
{
    if (m_initialized || m_initStarted)
        co_return;
    // Set before the first await, so a second init() during the bus call returns at once. It is
    // not reset on failure, which makes a failed attempt final for this object.
    m_initStarted = true;
    QPointer<LocalNotificationService> self = this;
    if (!QTimeZone::systemTimeZone().isValid())
        qDebug().noquote() << "[LocalNotif] timezone init failed: no valid system time zone";
    if (!m_bus.isConnected()) {
        qDebug().noquote() << "[LocalNotif] no session bus: notifications are off";
        co_return;
    }
    const QDBusMessage reply = co_await call(methodCall(QStringLiteral("GetCapabilities")));
    if (!self)
        co_return;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qDebug().noquote() << "[LocalNotif] no notification server:" << errorText(reply);
        co_return;
    }
    // The slots are looked up by their string signature, so a change to their names or argument
    // types must be repeated here; the compiler will not notice a mismatch.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
    m_initialized = true;
}

// Sends one notification and returns the id the server gave it, or ok = false on an error, an
// empty reply or a destroyed service. A replacesId of 0 asks for a new notification, any other
// value updates that one in place.
QCoro::Task<LocalNotificationService::Shown>
LocalNotificationService::notify(uint replacesId, QString title, QString body,
                                 std::optional<QString> payload)
{
    QPointer<LocalNotificationService> self = this;
    QDBusMessage message = methodCall(QStringLiteral("Notify"));
    QStringList actions;
    // Actions are key and label pairs. Without a payload there is nothing to hand back on a click,
    // so none is offered.
    if (payload)
        actions << kDefaultAction << QStringLiteral("Apri");
    // Order and exact types form the bus signature of Notify: the id must stay unsigned, and the
    // final int is the expiry, where -1 leaves the duration to the server.
    message << kAppName << replacesId << QString() << title << body << actions
            << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("corvanta")}}
            << int(-1);
    const QDBusMessage reply = co_await call(message);
    Shown shown;
    if (!self)
        co_return shown;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qDebug().noquote() << "[LocalNotif] show failed:" << errorText(reply);
        co_return shown;
    }
    shown.ok = true;
    shown.id = reply.arguments().constFirst().toUInt();
    if (payload)
        m_payloads.insert(shown.id, *payload);
    co_return shown;
}

QCoro::Task<bool> LocalNotificationService::close(uint id)
{
    QPointer<LocalNotificationService> self = this;
    QDBusMessage message = methodCall(QStringLiteral("CloseNotification"));
    message << id;
    const QDBusMessage reply = co_await call(message);
    if (!self)
        co_return false;
    // The payload is dropped even if the server refuses the close, so a later click on this id
    // emits nothing.
    m_payloads.remove(id);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qDebug().noquote() << "[LocalNotif] cancel failed:" << errorText(reply);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> LocalNotificationService::show(QString title, QString body,
                                             std::optional<QString> payload)
{
    if (!m_initialized)
        co_return;
    // Each message gets a notification of its own: the server picks a new id for replaces 0.
    co_await notify(0, title, body, payload);
}

QCoro::Task<> LocalNotificationService::showRestTimer(QDateTime endTime, QString exerciseName)
{
    Q_UNUSED(endTime)
    if (!m_initialized)
        co_return;
    QPointer<LocalNotificationService> self = this;
    // Example: generation is 4 here and a cancel during the await makes it 5. If the reply then
    // brings id 12, the values differ, so 12 is closed and not remembered.
    const quint64 generation = m_restTimerGeneration;
    const Shown shown = co_await notify(m_restTimerId, QStringLiteral("Recupero"),
                                        restTimerText(exerciseName), std::nullopt);
    if (!self || !shown.ok)
        co_return;
    // Cancelled while the server was still showing it: it goes at once.
    if (generation != m_restTimerGeneration)
        co_await close(shown.id);
    else
        m_restTimerId = shown.id;
}

void LocalNotificationService::schedule(const QDateTime& when, const QString& exerciseName)
{
    if (!when.isValid())
        throw std::invalid_argument("invalid end time");
    // An end time 5 seconds ago gives -5000, raised to 0, so the timer fires on the next pass of
    // the event loop.
    const qint64 delay = std::max<qint64>(0, (m_clock ? m_clock->nowUtc() : Clock().nowUtc()).msecsTo(when));
    // QTimer takes an int of milliseconds, which limits a schedule to about 24.8 days.
    if (delay > std::numeric_limits<int>::max())
        throw std::out_of_range("end time too far ahead");
    // State changes only after both checks, so a rejected time leaves an earlier schedule running;
    // an accepted one restarts the timer and replaces it.
    m_restCompleteExercise = exerciseName;
    m_restCompleteAt = when;
    m_restCompleteTimer.start(int(delay));
}

QCoro::Task<> LocalNotificationService::scheduleRestComplete(QDateTime endTime,
                                                             QString exerciseName)
{
    if (!m_initialized)
        co_return;
    // The notification server has no scheduling: the process keeps the timer.
    const QDateTime local = endTime.toLocalTime();
    // schedule() throws for an invalid or too distant time; catching it here keeps the exception
    // from the awaiting caller.
    try {
        schedule(local, exerciseName);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[LocalNotif] inexact schedule failed, retrying: ") +
                                  QString::fromUtf8(e.what());
        try {
            schedule(local, exerciseName);
        } catch (const std::exception& again) {
            qDebug().noquote() << QStringLiteral("[LocalNotif] inexact schedule also failed: ") +
                                      QString::fromUtf8(again.what());
        }
    }
}

std::optional<QDateTime> LocalNotificationService::scheduledRestCompleteAt() const
{
    if (!m_restCompleteTimer.isActive())
        return std::nullopt;
    return m_restCompleteAt;
}

QCoro::Task<> LocalNotificationService::showRestComplete(QString exerciseName)
{
    if (!m_initialized)
        co_return;
    QPointer<LocalNotificationService> self = this;
    // Stopping the timer no longer helps once it has fired, so the generation covers a cancel that
    // arrives while the server is answering.
    const quint64 generation = m_restCompleteGeneration;
    const Shown shown = co_await notify(m_restCompleteId, QStringLiteral("Recupero terminato"),
                                        restCompleteText(exerciseName), std::nullopt);
    if (!self || !shown.ok)
        co_return;
    if (generation != m_restCompleteGeneration)
        co_await close(shown.id);
    else
        m_restCompleteId = shown.id;
}

QCoro::Task<> LocalNotificationService::cancelRestTimer()
{
    if (!m_initialized)
        co_return;
    // Raised before the id is tested: a first show still in flight has left the id at 0, and only
    // the new generation tells it to close itself.
    ++m_restTimerGeneration;
    if (m_restTimerId == 0)
        co_return;
    const uint id = m_restTimerId;
    // Cleared before the await, so a show started meanwhile asks for a new notification instead of
    // replacing the one being closed.
    m_restTimerId = 0;
    co_await close(id);
}

QCoro::Task<> LocalNotificationService::cancelScheduledRestComplete()
{
    if (!m_initialized)
        co_return;
    m_restCompleteTimer.stop();
    m_restCompleteAt = QDateTime();
    ++m_restCompleteGeneration;
    if (m_restCompleteId == 0)
        co_return;
    const uint id = m_restCompleteId;
    m_restCompleteId = 0;
    co_await close(id);
}

void LocalNotificationService::onActionInvoked(uint id, const QString& actionKey)
{
    // The server may broadcast other programs' notifications: only ours carry a payload here.
    const auto it = m_payloads.constFind(id);
    if (it == m_payloads.constEnd() || actionKey != kDefaultAction)
        return;
    // Copied out of the hash, so the text stays valid if a slot connected to tapped() causes the
    // entry to be removed.
    const QString payload = *it;
    Q_EMIT tapped(payload);
}

void LocalNotificationService::onClosed(uint id, uint reason)
{
    Q_UNUSED(reason)
    m_payloads.remove(id);
    // Forgetting a closed id makes the next show start from 0 and leaves a later cancel nothing to
    // close.
    if (id == m_restTimerId)
        m_restTimerId = 0;
    if (id == m_restCompleteId)
        m_restCompleteId = 0;
}
