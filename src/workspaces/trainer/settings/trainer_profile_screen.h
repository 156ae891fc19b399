#pragma once

#include "core/models/trainer_models.h"

#include <QWidget>

#include <optional>

class ProviderContainer;
class QLabel;
class QPushButton;
class QVBoxLayout;
class StripeBrandingNudge;
class PullRefreshArea;

// The trainer's own profile: name, picture, bio, his counts, the branding nudge, the way into
// his settings and his posts. It holds nothing: it redraws from the session and his data.
class TrainerProfileScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kSettingsRoute = "/trainer/profile/settings";

    explicit TrainerProfileScreen(ProviderContainer& ref, QWidget* parent = nullptr);

    // The counts shown ("Clienti", "Appunt."), empty while the data is not loaded.
    QStringList statTexts() const;
    QLabel* bioLabel() const { return m_bio; }
    QPushButton* settingsIcon() const { return m_settingsIcon; }
    QPushButton* editButton() const { return m_edit; }
    StripeBrandingNudge* nudge() const { return m_nudge; }
    PullRefreshArea* pullArea() const { return m_pull; }

private:
    void redraw();
    void openSettings();
    QWidget* stat(const QString& value, const QString& label, QWidget* parent);

    ProviderContainer& m_ref;
    std::optional<TrainerProfile> m_profile;
    PullRefreshArea* m_pull = nullptr;
    StripeBrandingNudge* m_nudge = nullptr;
    QLabel* m_username = nullptr;
    QWidget* m_avatarBox = nullptr;
    QWidget* m_stats = nullptr;
    QLabel* m_bio = nullptr;
    QPushButton* m_settingsIcon = nullptr;
    QPushButton* m_edit = nullptr;
};
