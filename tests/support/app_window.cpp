#include "support/app_window.h"

#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/app_navigator.h"
#include "core/platform/router.h"
#include "core/state/core_providers.h"
#include "kit/app_overlay.h"
#include "support/test_paths.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace testutil {

namespace {

// An empty location, /loading and /login all mean that no signed-in page is reached yet; /home,
// for example, counts as past the start.
bool isPastTheStart(const QString& location)
{
    return !location.isEmpty() && location != QLatin1String("/loading") &&
           location != QLatin1String("/login");
}

} // namespace

AppWindow::AppWindow(QSize size)
    : m_demo(testpaths::sourceDir() + QStringLiteral("/demo"))
    , m_window(new MainWindow)
    , m_size(size)
{
    m_demo.load();
    m_demo.install(m_app.backend());
}

AppWindow::~AppWindow()
{
    // The sheets end first: their coroutines resume while the container is still there.
    if (m_gym)
        for (AppSheet* sheet : m_gym->overlay()->sheets())
            sheet->close();
    QCoreApplication::processEvents();
    // The members are destroyed only after this body ends, so the container still exists while the
    // window and its contents go.
    delete m_window;
}

bool AppWindow::start()
{
    // True as soon as the router exists, which says nothing about the page; each caller waits for
    // the location it expects.
    m_gym = new GymApp(m_app.container(), nullptr, 0);
    m_window->resize(m_size);
    m_window->mount(m_gym);
    m_window->show();
    QApplication::setActiveWindow(m_window);
    return waitUntil([this] { return m_gym->router() != nullptr; });
}

bool AppWindow::startAs(const char* username)
{
    const standin::DemoAccount* account = m_demo.accountNamed(QString::fromLatin1(username));
    if (!account)
        return false;
    // Stored before start(), so that the application finds the session while it starts.
    m_app.storeSession(account->accessToken(),
                       TestApp::storedUser(account->user.value(QLatin1String("user_id")).toString(),
                                           account->username(), account->accessToken(),
                                           account->role()));
    // The chain stops at the first wait that fails, so settle() runs only on a page past the
    // login.
    return start() && waitUntil([this] { return isPastTheStart(location()); }, 15000) && settle();
}

bool AppWindow::startSignedOut()
{
    return start() && waitUntil([this] { return location() == QLatin1String("/login"); });
}

bool AppWindow::startAndSignInThroughTheForm(const char* username)
{
    const standin::DemoAccount* account = m_demo.accountNamed(QString::fromLatin1(username));
    if (!account || !start() ||
        !waitUntil([this] { return location() == QLatin1String("/login"); }))
        return false;
    auto* user = find<QLineEdit>("usernameField");
    auto* password = find<QLineEdit>("passwordField");
    auto* button = find<QAbstractButton>("loginButton");
    if (!user || !password || !button)
        return false;
    QTest::keyClicks(user, account->username());
    QTest::keyClicks(password, account->password);
    QTest::mouseClick(button, Qt::LeftButton);
    return waitUntil([this] { return isPastTheStart(location()); }, 15000) && settle();
}

void AppWindow::resize(int width, int height)
{
    m_window->resize(width, height);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

QString AppWindow::location() const
{
    return m_gym && m_gym->router() ? m_gym->router()->location() : QString();
}

bool AppWindow::go(const QString& to)
{
    m_app.container().read(appNavigatorProvider)->go(to);
    // The location must equal the text passed, so a route that redirects elsewhere ends as false.
    return waitUntil([&] { return location() == to; }) && settle();
}

bool AppWindow::push(const QString& to)
{
    m_app.container().read(appNavigatorProvider)->push(to);
    return waitUntil([&] { return location() == to; }) && settle();
}

bool AppWindow::settle(int timeoutMs)
{
    return m_app.settle(timeoutMs, true, 10);
}

OverlayHost* AppWindow::overlay() const
{
    return m_gym ? m_gym->overlay() : nullptr;
}

QList<AppSheet*> AppWindow::sheets() const
{
    return overlay() ? overlay()->sheets() : QList<AppSheet*>();
}

QWidget* AppWindow::currentPage() const
{
    return m_gym && m_gym->router() ? m_gym->router()->currentPage() : nullptr;
}

} // namespace testutil
