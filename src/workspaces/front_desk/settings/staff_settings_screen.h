#pragma once

#include "core/platform/provider_decl.h"
#include "workspaces/front_desk/desk/settings_cards.h"

#include <QDateTime>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

// The settings tab, route "/staff/settings": the two columns above 1024, else the phone
// layout. The switches are kept per user on the device; the session start is the sign-in's.
class StaffSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit StaffSettingsScreen(ProviderContainer& ref, QWidget* parent = nullptr);
    StaffSwitches switches() const { return m_switches; }
    void setSwitches(const StaffSwitches& switches);
    QDateTime sessionStart() const { return m_sessionStart; }
    bool isWideLayout() const { return m_wide; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();
    QString settingsKey(const char* name) const;

    ProviderContainer& m_ref;
    StaffSwitches m_switches;
    QDateTime m_sessionStart;
    QString m_userId;
    QPointer<QWidget> m_body;
    bool m_wide = false;
    bool m_built = false;
};
