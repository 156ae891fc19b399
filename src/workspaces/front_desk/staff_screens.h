/*
 * Declares the documents page, which takes its behaviour from the placeholder base class.
 */
#pragma once

#include "features/session/widgets/placeholder_screen.h"

#include <QString>

#include <optional>

// The front desk's pages.
class StaffDocumentsScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit StaffDocumentsScreen(QWidget* parent = nullptr);
};
