#pragma once

#include "core/platform/provider_decl.h"

#include <QString>

#include <functional>

class QWidget;

// The profile a community card opens in place of the tabs: "user" or "gym" and the id. The
// profiles feature (which builds on this one) installs it at start-up; without it the screen
// shows only its back button.
using CommunityProfilePage =
    std::function<QWidget*(ProviderContainer& ref, const QString& kind, const QString& id, QWidget* parent)>;

extern const Provider<CommunityProfilePage> communityProfilePageProvider;
