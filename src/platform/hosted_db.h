#pragma once

#include <QString>

// The hosted database's client: for now only the realtime authorisation it will use.
class HostedDbClient {
public:
    virtual ~HostedDbClient() = default;
    virtual void setAuth(const QString& realtimeToken) { m_token = realtimeToken; }
    QString realtimeToken() const { return m_token; }

private:
    QString m_token;
};
