#pragma once

#include "core/config/app_settings.h"
#include "core/net/api_client.h"
#include "core/platform/connectivity.h"
#include "core/platform/provider_container.h"
#include "core/platform/secret_store.h"
#include "support/fake_camera_scanner.h"
#include "support/qt_printers.h"
#include "support/standin_backend.h"

#include <QTemporaryDir>

#include <memory>

namespace standin {
struct DemoAccount;
}

namespace testutil {

// A fresh composition root against a stand-in backend: settings in a temporary INI, secrets
// in memory, time limits shrunk so that time-out tests take a fraction of a second.
class TestApp {
public:
    // Time limits a fiftieth of the real ones (receive 240 ms, reads 500 ms, ...), for the
    // tests whose requests must run out of time.
    static ApiTimeouts fastTimeouts();
    // Limits a loaded machine does not reach (a few seconds): every other test.
    static ApiTimeouts steadyTimeouts();

    explicit TestApp(ApiTimeouts timeouts = steadyTimeouts());
    ~TestApp();
    // How long the end waits for loads and requests still running before the container goes
    // (3 s; a test of what a container gone mid-load leaves behind shortens it).
    void setEndWaitMs(int ms) { m_endWaitMs = ms; }

    standin::StandInBackend& backend() { return *m_backend; }
    ProviderContainer& container() { return *m_container; }
    AppSettings& settings() { return *m_settings; }
    std::shared_ptr<MemorySecretStore> secrets() { return m_secrets; }
    std::shared_ptr<FakeConnectivity> connectivity() { return m_connectivity; }
    // No test opens a real camera: the scanner pages get fakes from here.
    std::shared_ptr<FakeCameraScannerFactory> cameras() { return m_cameras; }
    QString dir() const { return m_dir.path(); }
    std::shared_ptr<ApiClient> api();

    // Stores a session as a previous run would have left it.
    void storeSession(const QString& token, const QJsonObject& storedUser);
    // Stores the demo account's session and waits until the application has restored it.
    bool restoreSessionOf(const standin::DemoAccount& account);
    // Nothing loading, nothing in flight and no new request for `calmTurns` turns of the event
    // loop (the reads a page starts once the one before it has loaded have had their chance);
    // with `everyAnswered`, every request the stand-in received has been answered too.
    bool settle(int timeoutMs = 20000, bool everyAnswered = true, int calmTurns = 20);
    // A stored-form user record ("id", "token").
    static QJsonObject storedUser(const QString& id, const QString& username, const QString& token,
                                  const QString& role = QStringLiteral("client"));
    // A sign-in answer ("user_id", "access_token").
    static QJsonObject loginAnswer(const QString& id, const QString& username, const QString& token,
                                   const QString& role = QStringLiteral("client"));

private:
    int m_endWaitMs = 3000;
    QTemporaryDir m_dir;
    std::unique_ptr<standin::StandInBackend> m_backend;
    std::unique_ptr<ProviderContainer> m_container;
    std::shared_ptr<AppSettings> m_settings;
    std::shared_ptr<MemorySecretStore> m_secrets;
    std::shared_ptr<FakeConnectivity> m_connectivity;
    std::shared_ptr<FakeCameraScannerFactory> m_cameras = std::make_shared<FakeCameraScannerFactory>();
};

} // namespace testutil
