#pragma once

#include "core/platform/provider_container.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

// How long the splash leaves a pending intent to its routing before it goes home
// (LoadingSplashScreen::kGraceMs; tests shorten it).
extern const StateProvider<int> splashIntentGraceMs;

// The page of "/loading": warms the first data of the signed-in role, as its workspace
// registered them, then goes to the role's home. A pending push intent leaves the navigation to the push routing; if nothing has
// navigated by the time the intent's data is read and a short grace has passed, the splash
// goes home after all, so that it never stays on screen.
class LoadingSplashScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGraceMs = 1500;

    explicit LoadingSplashScreen(ProviderContainer& container, QWidget* parent = nullptr);

Q_SIGNALS:
    void finished(const QString& navigatedTo);   // "" when it left the navigation to others

protected:
    void showEvent(QShowEvent* e) override;

private:
    QCoro::Task<> prefetchAndGo();
    void goHome(const QString& route);

    ProviderContainer& m_container;
    bool m_started = false;
};
