#pragma once

#include "features/session/widgets/placeholder_screen.h"

#include <QString>

#include <optional>

// The client's pages.
class ProfileScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit ProfileScreen(QWidget* parent = nullptr);
};
