#pragma once

#include "core/platform/connectivity.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>

#include <memory>

class ApiClient;
enum class ApiErrorType;

// The connectivity the application acts on: the system's report, and offline as well while
// the backend cannot be reached although the system says the network is up. A request that
// cannot connect starts the outage; one that timed out is confirmed first with a probe of the
// backend's health path (a slow page alone is not an outage). While unreachable the probe is
// repeated at the offline banner's cadence; the first answer of any request or probe ends the
// outage.
class ServerReachability : public Connectivity {
    Q_OBJECT
public:
    static constexpr int kProbeIntervalMs = 5000;
    static constexpr const char* kProbePath = "/health";

    explicit ServerReachability(std::shared_ptr<Connectivity> system, QObject* parent = nullptr);

    QStringList kinds() const override;
    bool serverUnreachable() const { return m_unreachable; }

    // Follows the requests of client and probes through it.
    void follow(ApiClient* client);
    // A sign from outside the requests (the live socket lost its connection): the backend is
    // asked at once, so a page that sends nothing still learns of an outage.
    void suspect();
    void setProbeInterval(int ms);
    // Probes sent since the start (tests).
    int probesSent() const { return m_probesSent; }

private:
    void onAnswered();
    void onMissed(ApiErrorType type);
    void onSystemChanged();
    void setUnreachable(bool unreachable);
    QCoro::Task<> probe();

    std::shared_ptr<Connectivity> m_system;
    QPointer<ApiClient> m_client;
    QTimer m_probeTimer;
    bool m_unreachable = false;
    bool m_probing = false;
    // Answers seen so far: a probe that fails after another request was answered meanwhile
    // proves nothing.
    quint64 m_answers = 0;
    int m_probesSent = 0;
    QStringList m_reported;
};
