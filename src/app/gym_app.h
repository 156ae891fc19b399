#pragma once

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>

class ProviderContainer;
class Router;
class QStackedWidget;
class CustomTitleBar;
class OverlayHost;
class AsyncStateBase;
struct AuthState;
enum class PageTransition;

// The root of the interface: a bare loader while the session is restored, then the routed
// application under the window's title bar, with the sheets' overlay and Shift+R.
class GymApp : public QWidget {
    Q_OBJECT
public:
    // updateCheckDelayMs: how long after the first frame the update check waits; the usual
    // wait when none.
    explicit GymApp(ProviderContainer& container, QWidget* parent = nullptr,
                    std::optional<int> updateCheckDelayMs = std::nullopt);
    ~GymApp() override;

    // Where the router starts for a session state.
    static QString initialLocation(const AuthState& state);
    // Where the redirect sends path for a session state; nothing to stay.
    static std::optional<QString> redirect(const AuthState& state, const QString& path);

    // What the title bar shows of the session: "person · gym", "" when signed out. The
    // person is personName when given (the name the role's data carries), else the username.
    // The gym is the active one when the user has it, else the first.
    static QString accountLine(const AuthState& state, const QString& personName = {},
                               const std::optional<QString>& activeGymId = std::nullopt);

    Router* router() const { return m_router.get(); }
    CustomTitleBar* titleBar() const { return m_titleBar; }
    OverlayHost* overlay() const { return m_overlay; }
    bool isRouted() const;

    // Back: an open sheet closes; else the innermost page pops; on a tab's first page of any
    // tab but the first the first tab shows; otherwise "Chiudi app?" asks before closing.
    void back();

protected:
    void keyPressEvent(class QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSession(const AuthState& state);
    void showAccount(const AuthState& state);
    // The account line is shown again on every change of state (nullptr: of none).
    void followPersonState(AsyncStateBase* state);
    void buildRouter(const AuthState& state);
    void endLeftPages();
    // The router's go: the sheets open over the location left close.
    void replaceLocation(const QString& location, const QVariant& extra = {});
    // The router's push: a page pushed from what lies over the routed pages (a page opened over
    // the window, a sheet) shows above it, which comes back on top once that page is left.
    void pushLocation(const QString& location, const QVariant& extra, PageTransition transition);
    // What lies over the routed pages now, lowest first (not the snackbar).
    QList<QPointer<QWidget>> layersOverRoutedPages() const;
    // After a navigation: the layers over which a page was pushed come back on top once that
    // page has left the router's stacks.
    void restackRoutedPages();
    bool isUnderRoutedPages(const QWidget* widget) const;
    // The location is replaced: the pages under a pushed one close.
    void closeLayersUnderRoutedPages();
    void askToClose();
    // Once the router shows the page the user meets, the live socket follows the session.
    void startLiveOnLanding();

    ProviderContainer& m_container;
    QStackedWidget* m_stack;
    QWidget* m_bare;
    QWidget* m_routed;
    QWidget* m_pageArea;
    CustomTitleBar* m_titleBar;
    OverlayHost* m_overlay;
    std::unique_ptr<Router> m_router;
    // The routed pages' view (in the page area, beside the sheets and the pages over them).
    QWidget* m_routedView = nullptr;
    struct RaisedPush {
        QPointer<QWidget> page;
        QList<QPointer<QWidget>> covered;
    };
    QList<RaisedPush> m_raisedPushes;
    std::optional<int> m_updateCheckDelayMs;
    bool m_liveStarted = false;
    QPointer<AsyncStateBase> m_personState;
    // A session was open at the last change of the sign-in state.
    bool m_hadSession = false;
};

// A manual refresh: the "Aggiornamento dati..." toast, the tick, and the role's main reads.
void refreshCurrentRole(ProviderContainer& container, QWidget* context);
