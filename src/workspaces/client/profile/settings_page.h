#pragma once

#include "core/models/client_profile.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class BiometricUnlockTile;
class DirectHireTrainerTile;
class ProviderContainer;
class QLabel;
class SettingsTile;
template <typename T> struct AsyncValue;

inline const QString kSettingsPagePath = QStringLiteral("/settings");

// "Impostazioni": the client's rows for his plan, activity, personal data and account. The
// rows that need the client's data ("Le Mie Iscrizioni" with its header, "Il Mio Trainer",
// "Esci dalla palestra") show only while it is loaded; the page keeps no state of its own.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(ProviderContainer& ref, QWidget* parent = nullptr);

    // The row titled so; nullptr when there is none.
    SettingsTile* tile(const QString& title) const { return m_tiles.value(title); }
    // Titles of the rows and section headers shown, top to bottom.
    QStringList shownTitles() const;
    QStringList shownSections() const;
    BiometricUnlockTile* biometricTile() const { return m_biometric; }
    DirectHireTrainerTile* directHireTile() const { return m_directHire; }

    QCoro::Task<> confirmLeaveGym();
    QCoro::Task<> signOut();

Q_SIGNALS:
    void leaveGymEnded(bool left);

private:
    void onProfile(const AsyncValue<ClientProfile>& value);
    SettingsTile* addTile(const QString& icon, const QColor& tint, const QString& title,
                          const QString& subtitle, std::function<void()> action);
    void open(QCoro::Task<> task);

    ProviderContainer& m_ref;
    std::optional<ClientProfile> m_profile;
    class QVBoxLayout* m_col = nullptr;
    QMap<QString, SettingsTile*> m_tiles;
    QList<QWidget*> m_order;
    QLabel* m_planHeader = nullptr;
    BiometricUnlockTile* m_biometric = nullptr;
    DirectHireTrainerTile* m_directHire = nullptr;
};

// Pushes the settings page (the profile's gear).
void openSettingsPage(ProviderContainer& ref);
