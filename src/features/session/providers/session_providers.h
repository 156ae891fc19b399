#pragma once

#include "core/platform/provider_decl.h"

class AuthService;
class AuthNotifier;
class BiometricService;
class PushService;

// The session's providers: sign-in, the session notifier, the biometric lock and the push
// layer that registers at every sign-in. Tests override the push layer on a fresh container.
extern const Provider<AuthService> authServiceProvider;
extern const Provider<AuthNotifier> authProvider;
extern const Provider<BiometricService> biometricServiceProvider;
extern const Provider<PushService> pushServiceProvider;
