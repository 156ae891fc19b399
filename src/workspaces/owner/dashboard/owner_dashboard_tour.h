#pragma once

#include "core/platform/provider_decl.h"

#include <QCoroTask>
#include <QStringList>

class QWidget;

// What the dashboard uses of the onboarding tour: the checklist's steps after every load, and
// the welcome sheet offered once when the tour should start by itself. The provider gives the
// tour's controller (onboarding/onboarding_tour.h).
class OwnerDashboardTour {
public:
    virtual ~OwnerDashboardTour() = default;
    // All step ids and the done ones, in checklist order.
    virtual void syncSteps(const QStringList& allIds, const QStringList& doneIds) = 0;
    // Completes once the stored flags have been read.
    virtual QCoro::Task<> hydration() = 0;
    // Never dismissed, never welcomed, and some step not done.
    virtual bool shouldAutoStart() const = 0;
    virtual void showWelcomeSheet(QWidget* context) = 0;
};

extern const Provider<OwnerDashboardTour> ownerDashboardTourProvider;
