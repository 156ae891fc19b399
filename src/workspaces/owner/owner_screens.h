#pragma once

#include "features/session/widgets/placeholder_screen.h"

#include <QString>

#include <optional>

// The owner's pages still to come.
class OwnerProfileScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit OwnerProfileScreen(QWidget* parent = nullptr);
};

class OwnerSettingsScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit OwnerSettingsScreen(std::optional<QString> section, QWidget* parent = nullptr);
    std::optional<QString> section() const { return m_section; }

private:
    std::optional<QString> m_section;
};
