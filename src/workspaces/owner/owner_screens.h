#pragma once

#include "features/session/widgets/placeholder_screen.h"

#include <QString>

class ProviderContainer;

#include <optional>

// The owner's pages.
class OwnerCrmScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit OwnerCrmScreen(bool startTour, QWidget* parent = nullptr);
    bool startTour() const { return m_startTour; }

private:
    bool m_startTour;
};

// Until the profile is built: its button to the settings.
class OwnerProfileScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit OwnerProfileScreen(ProviderContainer& container, QWidget* parent = nullptr);
};
