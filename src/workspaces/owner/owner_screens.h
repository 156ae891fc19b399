#pragma once

#include "features/session/widgets/placeholder_screen.h"

class ProviderContainer;

// Until the profile is built: its button to the settings.
class OwnerProfileScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit OwnerProfileScreen(ProviderContainer& container, QWidget* parent = nullptr);
};
