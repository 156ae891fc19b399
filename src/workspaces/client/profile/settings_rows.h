#pragma once

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

class ProviderContainer;
class QCheckBox;
class QLabel;

// A settings row: a square badge (the icon of the set in the tint on the tint at 12 %), the title,
// the grey subtitle and a chevron; a tap anywhere runs the action.
class SettingsTile : public QWidget {
    Q_OBJECT
public:
    SettingsTile(const QString& icon, const QColor& tint, const QString& title,
                 const QString& subtitle, std::function<void()> action, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    void setSubtitle(const QString& subtitle);
    void click();

protected:
    void mouseReleaseEvent(class QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QLabel* m_subtitle;
    std::function<void()> m_action;
};

// A section's title in small grey capitals with wide letter spacing.
QLabel* settingsSectionHeader(const QString& title, QWidget* parent);

// A choice of the privacy sheet: a larger badge (the icon on its colour at 15 %), title,
// subtitle and, when selected, a check in the primary colour; selected ones have a primary
// border of 2 on the primary at 10 %, others a faint border of 1 on a near-black card.
class PrivacyOption : public QWidget {
    Q_OBJECT
public:
    PrivacyOption(const QString& icon, const QColor& colour, const QString& title,
                  const QString& subtitle, bool selected, std::function<void()> action,
                  QWidget* parent = nullptr);
    bool isSelected() const { return m_selected; }
    void click();

protected:
    void mouseReleaseEvent(class QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected;
    std::function<void()> m_action;
};

// An action of the privacy sheet (export, erase, legal pages): badge, title, grey subtitle and
// a chevron.
class GdprAction : public QWidget {
    Q_OBJECT
public:
    GdprAction(const QString& icon, const QColor& colour, const QString& title,
               const QString& subtitle, std::function<void()> action, QWidget* parent = nullptr);
    void click();

protected:
    void mouseReleaseEvent(class QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_action;
};

// "Sblocco biometrico": takes no space while the device offers no biometrics (the desktop);
// reads both flags at creation and at every change of the session. Switching on asks for the
// identity first; switching off asks nothing.
class BiometricUnlockTile : public QWidget {
    Q_OBJECT
public:
    explicit BiometricUnlockTile(ProviderContainer& ref, QWidget* parent = nullptr);
    bool isAvailable() const { return m_available; }
    bool isEnabled() const { return m_enabled; }
    QCheckBox* switchBox() const { return m_switch; }

Q_SIGNALS:
    void toggleEnded();

private:
    void load();
    QCoro::Task<> toggle(bool on);

    ProviderContainer& m_ref;
    bool m_available = false;
    bool m_enabled = false;
    bool m_busy = false;
    QCheckBox* m_switch;
};
