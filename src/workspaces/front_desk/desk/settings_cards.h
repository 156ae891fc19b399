#pragma once

#include "workspaces/front_desk/desk/desk_glyphs.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>

template <typename T> struct AsyncValue;
class ProviderContainer;
class QCheckBox;
class User;

namespace desksettings {
// "5 marzo 2024" of an ISO-8601 date or timestamp; any other text unchanged.
QString friendlyDate(const QString& text);
// "05/03/2024 — 09:07" in local time.
QString formatDateTime(const QDateTime& time);
// "59m", "1h 1m", "25h 0m" of the time from start to now.
QString elapsedText(const QDateTime& start, const QDateTime& now);
// The profile square's letter: the username's first character in upper case, "?" without one.
QString profileInitial(const std::optional<QString>& username);
// The system this session runs on, as the sessions list names it: "Linux", "Windows", "macOS".
QString deviceSystemName();
} // namespace desksettings

// The four notification switches; they live only in the settings screen.
struct StaffSwitches {
    bool newCheckins = true;
    bool expiringCertificates = true;
    bool expiredSubscriptions = false;
    bool newAppointments = true;
};

class SettingsSectionCard : public QWidget {
    Q_OBJECT
public:
    SettingsSectionCard(const QString& title, const QList<QWidget*>& rows, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class IconRow : public QWidget {
    Q_OBJECT
public:
    IconRow(DeskGlyph glyph, const QString& label, const QString& value,
            std::optional<QColor> valueColour = std::nullopt, QWidget* parent = nullptr);
    QString value() const { return m_value->text(); }

private:
    QLabel* m_value;
};

class SwitchRow : public QWidget {
    Q_OBJECT
public:
    SwitchRow(const QString& label, bool value, std::function<void(bool)> onChanged,
              QWidget* parent = nullptr);
    QCheckBox* toggle() const { return m_switch; }

private:
    QCheckBox* m_switch;
};

class GhostButton : public QWidget {
    Q_OBJECT
public:
    GhostButton(DeskGlyph glyph, const QString& label, std::function<void()> onTap,
                QWidget* parent = nullptr);
};

class LogoutButton : public QWidget {
    Q_OBJECT
public:
    explicit LogoutButton(std::function<void()> onTap, QWidget* parent = nullptr);
};

class SettingsPageHeader : public QWidget {
    Q_OBJECT
public:
    SettingsPageHeader(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
};

class ProfileCard : public QWidget {
    Q_OBJECT
public:
    ProfileCard(const std::optional<User>& user, const AsyncValue<QJsonObject>& gymInfo,
                QWidget* parent = nullptr);
    QString nameText() const;
    // "Membro dal …" or "Membro attivo"; empty while the gym info is not loaded.
    QString sinceText() const;
    QString initial() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_initial;
    QLabel* m_name;
    QLabel* m_since;
};

class AccountCard : public SettingsSectionCard {
    Q_OBJECT
public:
    explicit AccountCard(const AsyncValue<QJsonObject>& gymInfo, QWidget* parent = nullptr);
};

class NotificheCard : public SettingsSectionCard {
    Q_OBJECT
public:
    NotificheCard(const StaffSwitches& switches, std::function<void(StaffSwitches)> onChanged,
                  QWidget* parent = nullptr);
};

class SessioneAttivaCard : public SettingsSectionCard {
    Q_OBJECT
public:
    SessioneAttivaCard(const QDateTime& start, const QDateTime& now,
                       std::function<void()> onDisconnectAll, QWidget* parent = nullptr);
};

// Profile, account, feedback and sign-out.
class SettingsLeftColumn : public QWidget {
    Q_OBJECT
public:
    SettingsLeftColumn(const std::optional<User>& user, const AsyncValue<QJsonObject>& gymInfo,
                       std::function<void()> onFeedback, std::function<void()> onLogout,
                       QWidget* parent = nullptr);
};

// Switches and the current session.
class SettingsRightColumn : public QWidget {
    Q_OBJECT
public:
    SettingsRightColumn(const QDateTime& start, const QDateTime& now, const StaffSwitches& switches,
                        std::function<void(StaffSwitches)> onSwitches,
                        std::function<void()> onDisconnectAll, QWidget* parent = nullptr);
};

// A scroll area that refreshes when pulled down past its top, even when its content is short.
class PullToRefreshArea : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kPullThreshold = 80;
    explicit PullToRefreshArea(std::function<QCoro::Task<>()> onRefresh, QWidget* parent = nullptr);
    bool isRefreshing() const { return m_refreshing; }

protected:
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void startRefresh();
    std::function<QCoro::Task<>()> m_onRefresh;
    std::optional<QPointF> m_pressAt;
    qreal m_pull = 0;
    bool m_refreshing = false;
};

// The settings' phone layout: the cards stacked under "Impostazioni", pull to refresh of the
// gym info. The time of the session comes from the session layer; the switches from the screen.
QWidget* buildStaffSettingsMobile(ProviderContainer& ref, const AsyncValue<QJsonObject>& gymInfo,
                                  const std::optional<User>& user, const QDateTime& sessionStart,
                                  const StaffSwitches& switches,
                                  std::function<void(StaffSwitches)> onSwitches,
                                  QWidget* parent = nullptr);

// The disconnect-all confirmation; on yes the snackbar says it is not active yet.
QCoro::Task<> confirmDisconnectAll(QWidget* context);
