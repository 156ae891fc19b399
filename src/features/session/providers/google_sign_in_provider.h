#pragma once

#include "core/platform/provider_decl.h"

class ExternalBrowser;
class GoogleSignIn;

// The system browser (links to the legal pages, the Google consent page). Tests record instead.
extern const Provider<ExternalBrowser> externalBrowserProvider;
// The one Google sign-in of the process: the installed-application OAuth flow configured from
// the settings group "google/". Tests put a fake in.
extern const Provider<GoogleSignIn> googleSignInProvider;
