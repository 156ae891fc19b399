#pragma once

#include "features/session/widgets/placeholder_screen.h"

#include <QString>

#include <optional>

// The trainer's pages.
class TrainerCoursesScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit TrainerCoursesScreen(QWidget* parent = nullptr);
};
