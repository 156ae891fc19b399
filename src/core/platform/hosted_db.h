#pragma once

#include "core/platform/realtime_client.h"

#include <QString>

#include <memory>

// The hosted database's client: the project's address and client key, the user's realtime
// token and the realtime channels built on them.
class HostedDbClient {
public:
    HostedDbClient();
    virtual ~HostedDbClient();
    HostedDbClient(const HostedDbClient&) = delete;
    HostedDbClient& operator=(const HostedDbClient&) = delete;

    // Throws std::invalid_argument when the URL is not http(s) with a host or the key is empty.
    // Called again, it replaces the realtime client (its channels go with the old one).
    void initialize(const QString& projectUrl, const QString& clientKey,
                    RealtimeClient::Options options = {});
    bool isInitialized() const { return m_realtime != nullptr; }

    // Kept when given before initialize() and applied then.
    virtual void setAuth(const QString& realtimeToken);
    QString realtimeToken() const { return m_token; }

    // Both throw std::logic_error("Supabase not initialized") before initialize().
    RealtimeClient& realtime();
    RealtimeChannel* channel(const QString& name);

private:
    QString m_token;
    std::unique_ptr<RealtimeClient> m_realtime;
};
