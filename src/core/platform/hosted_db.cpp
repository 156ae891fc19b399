/*
 * Keeps the user's token apart from the realtime client, so the token outlives each client:
 * setAuth() stores it and initialize() hands it to whichever client it builds next. Channels come
 * from the current client only.
 */
#include "core/platform/hosted_db.h"

#include <QDebug>

#include <stdexcept>

HostedDbClient::HostedDbClient() = default;

HostedDbClient::~HostedDbClient() = default;

void HostedDbClient::initialize(const QString& projectUrl, const QString& clientKey,
                                RealtimeClient::Options options)
{
    // Both checks run before the old client is dropped, so a rejected URL or key leaves the
    // working client and its channels as they were.
    const QUrl endpoint = RealtimeClient::endpointFor(projectUrl);
    if (endpoint.isEmpty())
        throw std::invalid_argument("hosted database URL must be http or https with a host");
    if (clientKey.trimmed().isEmpty())
        throw std::invalid_argument("hosted database client key is empty");
    m_realtime.reset();
    m_realtime =
        std::make_unique<RealtimeClient>(endpoint, clientKey.trimmed(), std::move(options));
    if (!m_token.isEmpty())
        m_realtime->setAuth(m_token);
    qDebug().noquote() << "[Realtime] hosted database at" << endpoint.host();
}

void HostedDbClient::setAuth(const QString& realtimeToken)
{
    m_token = realtimeToken;
    if (m_realtime)
        m_realtime->setAuth(realtimeToken);
}

RealtimeClient& HostedDbClient::realtime()
{
    if (!m_realtime)
        throw std::logic_error("Supabase not initialized");
    return *m_realtime;
}

RealtimeChannel* HostedDbClient::channel(const QString& name)
{
    return realtime().channel(name);
}
