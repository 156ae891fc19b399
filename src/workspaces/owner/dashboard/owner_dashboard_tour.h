#pragma once

#include "core/platform/provider_decl.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>

class QWidget;

// What the dashboard uses of the onboarding tour: the checklist's steps after every load, and
// the welcome sheet offered once when the tour should start by itself. The tour's controller
// (onboarding) takes this place; until then the minimal one below keeps the flags in memory.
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

// The tour's state by the rules of the controller: the current step follows the first id not
// done while the tour runs; a step done under it becomes the just-completed one.
class OwnerMinimalTour : public OwnerDashboardTour {
public:
    void syncSteps(const QStringList& allIds, const QStringList& doneIds) override;
    QCoro::Task<> hydration() override;
    bool shouldAutoStart() const override;
    // "Inizia il tour" starts it, "Salta" dismisses it.
    void showWelcomeSheet(QWidget* context) override;

    virtual void start();
    virtual void dismiss();
    std::optional<QString> firstIncompleteId() const;
    std::optional<QString> currentStep() const { return m_current; }
    std::optional<QString> justCompleted() const { return m_justCompleted; }
    bool welcomed() const { return m_welcomed; }
    bool dismissed() const { return m_dismissed; }
    QStringList allIds() const { return m_all; }
    QStringList doneIds() const { return m_done; }
    int welcomeSheetsShown() const { return m_sheets; }

protected:
    // The flags as a previous run stored them.
    void restoreFlags(bool welcomed, bool dismissed)
    {
        m_welcomed = welcomed;
        m_dismissed = dismissed;
    }

private:
    QStringList m_all;
    QStringList m_done;
    std::optional<QString> m_current;
    std::optional<QString> m_justCompleted;
    bool m_welcomed = false;
    bool m_dismissed = false;
    int m_sheets = 0;
};

extern const Provider<OwnerDashboardTour> ownerDashboardTourProvider;
