#include "core/net/server_reachability.h"

#include "core/net/api_client.h"
#include "core/platform/provider_container.h"

#include <QDebug>

#include <algorithm>

namespace {

// A probe answered later than this counts as no answer.
constexpr int kProbeTimeoutMs = 5000;

} // namespace

ServerReachability::ServerReachability(std::shared_ptr<Connectivity> system, QObject* parent)
    : Connectivity(parent)
    , m_system(std::move(system))
{
    m_probeTimer.setInterval(kProbeIntervalMs);
    connect(&m_probeTimer, &QTimer::timeout, this, [this] { fireAndForget(probe(), "[Offline]"); });
    if (m_system)
        connect(m_system.get(), &Connectivity::changed, this, [this] { onSystemChanged(); });
}

QStringList ServerReachability::kinds() const
{
    if (m_unreachable)
        return {};
    return m_system ? m_system->kinds() : Connectivity::kinds();
}

void ServerReachability::follow(ApiClient* client)
{
    if (m_client == client)
        return;
    if (m_client)
        disconnect(m_client.data(), nullptr, this, nullptr);
    m_client = client;
    if (!client)
        return;
    connect(client, &ApiClient::serverAnswered, this, [this] { onAnswered(); });
    connect(client, &ApiClient::serverMissed, this, [this](ApiErrorType type) { onMissed(type); });
}

void ServerReachability::setProbeInterval(int ms)
{
    m_probeTimer.setInterval(ms);
}

void ServerReachability::onAnswered()
{
    ++m_answers;
    setUnreachable(false);
}

void ServerReachability::onMissed(ApiErrorType type)
{
    if (m_unreachable)
        return; // the timer probes
    // No connection could be made: the server is not there. A time-out may be one slow page
    // only: one probe tells it from an outage.
    if (type == ApiErrorType::connectionError || type == ApiErrorType::connectionTimeout)
        setUnreachable(true);
    else
        fireAndForget(probe(), "[Offline]");
}

void ServerReachability::suspect()
{
    if (!m_unreachable)
        fireAndForget(probe(), "[Offline]");
}

void ServerReachability::onSystemChanged()
{
    QStringList now;
    bool systemOnline = false;
    try {
        now = kinds();
        for (const QString& kind : m_system->kinds())
            systemOnline =
                systemOnline || kind.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0;
    } catch (...) {
        return; // an unreadable report leaves things as they were
    }
    Q_EMIT changed(now);
    // The network is back: the server is asked at once rather than at the next tick.
    if (m_unreachable && systemOnline)
        fireAndForget(probe(), "[Offline]");
}

void ServerReachability::setUnreachable(bool unreachable)
{
    if (unreachable == m_unreachable)
        return;
    m_unreachable = unreachable;
    if (unreachable) {
        qDebug().noquote() << QStringLiteral(
                                  "[Offline] Server unreachable — asking again every %1 ms")
                                  .arg(m_probeTimer.interval());
        m_probeTimer.start();
    } else {
        qDebug().noquote() << QStringLiteral("[Offline] Server reachable again");
        m_probeTimer.stop();
    }
    QStringList now;
    try {
        now = kinds();
    } catch (...) {
        // The system's report cannot be read: what is known now is the server's side alone.
        now = unreachable ? QStringList() : Connectivity::kinds();
    }
    Q_EMIT changed(now);
}

QCoro::Task<> ServerReachability::probe()
{
    if (m_probing || !m_client)
        co_return;
    m_probing = true;
    ++m_probesSent;
    const quint64 answersBefore = m_answers;
    QPointer<ServerReachability> self = this;
    RequestOptions request;
    request.method = QStringLiteral("GET");
    request.path = QString::fromLatin1(kProbePath);
    request.anonymous = true;
    request.retried = true; // one try: the next probe is the retry
    request.receiveTimeoutMs = std::min(kProbeTimeoutMs, m_client->timeouts().receiveGetMs);
    bool answered = false;
    try {
        co_await m_client->fetch(std::move(request));
        answered = true;
    } catch (const ApiError& e) {
        answered = e.response().has_value();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Offline] probe failed:" << e.what();
    }
    if (!self)
        co_return;
    m_probing = false;
    if (!answered && m_answers == answersBefore)
        setUnreachable(true);
}
