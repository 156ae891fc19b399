/*
 * Builds a complete application container for a test around a loopback backend, with settings and
 * paths in a temporary folder and fakes for secrets, connectivity and cameras. The constructor
 * starts the backend, hands its address to the configuration and then overrides the providers; the
 * destructor lets running work end before it takes the container down. In between, settle waits
 * for the application to go quiet, and the session helpers prepare a signed-in state or the JSON
 * for one.
 */
#include "support/test_app.h"

#include "app/workspaces.h"
#include "core/config/api_config.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "support/demo_backend.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

namespace testutil {

ApiTimeouts TestApp::fastTimeouts()
{
    ApiTimeouts t;
    // A loopback connect never needs long, but a loaded machine can hold the event loop for
    // longer than any short limit: connecting keeps the steady limit.
    t.connectMs = 5000;
    t.sendMs = 200;
    t.receiveMs = 240;
    t.receiveGetMs = 500;
    t.receiveExportMs = 1200;
    t.uploadMs = 1200;
    t.retryDelayMs = 100;
    return t;
}

// The retry delay stays as short as in the fast limits: it is a pause that is really waited out,
// not a limit, so a longer one would slow each test that retries.
ApiTimeouts TestApp::steadyTimeouts()
{
    ApiTimeouts t;
    t.connectMs = 5000;
    t.sendMs = 5000;
    t.receiveMs = 6000;
    t.receiveGetMs = 8000;
    t.receiveExportMs = 10000;
    t.uploadMs = 10000;
    t.retryDelayMs = 100;
    return t;
}

// The order matters: the backend must be running before its address is handed out, and the
// overrides are in place before registerWorkspaces gets the container.
TestApp::TestApp(ApiTimeouts timeouts)
    : m_backend(std::make_unique<standin::StandInBackend>())
    , m_container(std::make_unique<ProviderContainer>())
    , m_secrets(std::make_shared<MemorySecretStore>())
{
    if (!m_backend->start())
        throw std::runtime_error("stand-in backend did not start");
    // This base URL is shared by the whole process, so a second TestApp built while one is alive
    // redirects the first as well.
    ApiConfig::setBaseUrl(m_backend->baseUrl());
    m_settings = AppSettings::openFile(m_dir.filePath(QStringLiteral("settings.ini")));
    m_settings->setApiBaseUrl(m_backend->baseUrl());
    // Nothing in a test leaves the loopback: the hosted database and the update feed point at
    // the stand-in too.
    m_settings->prefs().setValue(QString::fromLatin1(AppSettings::kHostedDbUrl), m_backend->baseUrl());
    m_settings->prefs().setValue(QString::fromLatin1(AppSettings::kUpdateFeedFolder),
                                 m_backend->baseUrl() + QStringLiteral("/updates/win"));
    m_container->overrideWith(appSettingsProvider, m_settings);
    // The container and the member share one object, so a test can read through secrets() what the
    // application stored. The same holds for connectivity() and cameras().
    m_container->overrideWith<SecretStore>(secretStoreProvider, m_secrets);
    m_container->overrideWith(apiTimeoutsProvider, std::make_shared<ApiTimeouts>(timeouts));
    m_container->overrideWith(appPathsProvider,
                              std::make_shared<AppPaths>(AppPaths{m_dir.filePath(QStringLiteral("data")),
                                                                  m_dir.filePath(QStringLiteral("cache"))}));
    m_connectivity = std::make_shared<FakeConnectivity>();
    m_container->overrideWith<Connectivity>(connectivityProvider, m_connectivity);
    m_container->overrideWith<CameraScannerFactory>(cameraScannerFactoryProvider, m_cameras);
    registerWorkspaces(*m_container);
}

TestApp::~TestApp()
{
    // A load or a request still running (a reload, a retry, a read of the stored copy before
    // its request) would outlive the container and reach the next test's backend through the
    // shared base URL: let them end here first.
    std::shared_ptr<ApiClient> api;
    // The client is looked up only if it already exists, so that a test which never used it does
    // not create one while ending.
    if (m_container->exists(QStringLiteral("apiClientProvider")))
        api = m_container->read(apiClientProvider);
    waitUntil(
        [this, &api] {
            // Repeated on each poll, so a request that arrives during the wait cannot hold it up
            // with a delayed answer. The result of the wait is not used: after m_endWaitMs the
            // teardown goes on regardless.
            m_backend->answerDelayedNow();
            return m_container->loadsRunning() == 0 && (!api || api->requestsInFlight() == 0);
        },
        m_endWaitMs);
    // Reset by hand, not left to the member destructors, so that the deferred deletions it causes
    // can run while the backend still exists.
    m_container.reset();
    // Let deferred deletions of replies and states run before the backend goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::shared_ptr<ApiClient> TestApp::api()
{
    return m_container->read(apiClientProvider);
}

bool TestApp::settle(int timeoutMs, bool everyAnswered, int calmTurns)
{
    int calm = 0;
    // No request count equals -1, so the first turn never counts as calm. With calmTurns 3 and
    // five requests already made, turn one notes the 5 and the next three idle turns reach 3. A
    // new request or any running load sets the count back to 0.
    int seen = -1;
    return waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents();
            const int now = backend().count();
            bool idle = container().loadsRunning() == 0 && api()->requestsInFlight() == 0;
            // A status of 0 marks a request that has not been answered yet, which can be so even
            // when the client no longer waits for it.
            if (everyAnswered)
                for (const standin::RecordedRequest& r : backend().requests())
                    idle = idle && r.answeredStatus != 0;
            calm = idle && now == seen ? calm + 1 : 0;
            seen = now;
            return calm >= calmTurns;
        },
        timeoutMs);
}

bool TestApp::restoreSessionOf(const standin::DemoAccount& account)
{
    // Stored before authProvider is read below, so that the session is there when the restore
    // looks for it.
    storeSession(account.accessToken(),
                 storedUser(account.user.value(QLatin1String("user_id")).toString(),
                            account.username(), account.accessToken(), account.role()));
    auto auth = m_container->read(authProvider);
    return waitUntil([&] { return auth->restoreFinished(); });
}

// The token is written twice, alone and inside the user record, and nothing here checks that they
// agree; restoreSessionOf passes the same one to both.
void TestApp::storeSession(const QString& token, const QJsonObject& user)
{
    run(m_secrets->write(QStringLiteral("jwt_token"), token));
    run(m_secrets->write(QStringLiteral("user_data"),
                         QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact))));
}

QJsonObject TestApp::storedUser(const QString& id, const QString& username, const QString& token,
                                const QString& role)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("username"), username},
                       {QStringLiteral("email"), username + QStringLiteral("@example.org")},
                       {QStringLiteral("role"), role},
                       {QStringLiteral("token"), token},
                       {QStringLiteral("supabase_token"), QStringLiteral("rt-") + token},
                       {QStringLiteral("gyms"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("g1")},
                                                                       {QStringLiteral("name"), QStringLiteral("Palestra Uno")}}}}};
}

// Built from the stored form, with "id" and "token" renamed to "user_id" and "access_token". A
// field added to storedUser therefore shows up in sign-in answers too.
QJsonObject TestApp::loginAnswer(const QString& id, const QString& username, const QString& token,
                                 const QString& role)
{
    QJsonObject o = storedUser(id, username, token, role);
    o.remove(QStringLiteral("id"));
    o.remove(QStringLiteral("token"));
    o.insert(QStringLiteral("user_id"), id);
    o.insert(QStringLiteral("access_token"), token);
    return o;
}

} // namespace testutil
