#pragma once

#include "core/platform/provider_decl.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class DeepLinkService;

// The process-wide link service, on the web application's host from the settings.
extern const Provider<DeepLinkService> deepLinkServiceProvider;

// The application view's start of the link service: a sign-in link signs in (asking first
// when someone is signed in), a post link opens "/post/<id>" once the router is there.
// context: a widget inside the routed area, where the question is asked (GymApp::overlay()).
void startDeepLinks(ProviderContainer& container, QWidget* context);

// Signs in with a link's one-time token. A signed-in user is asked first and nothing changes
// unless he agrees; without anywhere to ask, the link is dropped. Waits for the start-up
// restore (or a sign-in under way) to end before deciding.
QCoro::Task<> signInWithLink(ProviderContainer& container, QPointer<QWidget> context, QString token,
                             bool verified);

// Asks whether to leave username's session for the link's account; true for "Accedi".
QCoro::Task<bool> confirmLinkSignIn(QWidget* context, QString username);

inline constexpr int kSessionSettleMs = 20000;
