#pragma once

#include "core/models/client_profile.h"

#include <QWidget>

#include <optional>

class DietMacrosCard;
class ProfilePostsSection;
class ProviderContainer;
class QLabel;
class QPushButton;
class QVBoxLayout;
template <typename T> struct AsyncValue;

// The client's own profile ("/profile"): his name with the gear to the settings, his
// statistics (placeholders while his data loads), his daily targets and his posts.
class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProfileScreen(ProviderContainer& ref, QWidget* parent = nullptr);

    QPushButton* settingsButton() const { return m_settings; }
    DietMacrosCard* macrosCard() const { return m_macros; }
    ProfilePostsSection* posts() const { return m_posts; }
    // The statistics' placeholders show.
    bool showsStatSkeletons() const;

private:
    void onProfile(const AsyncValue<ClientProfile>& value);
    void shareDiet();

    ProviderContainer& m_ref;
    std::optional<ClientProfile> m_profile;
    QLabel* m_name = nullptr;
    QPushButton* m_settings = nullptr;
    QWidget* m_statsSkeleton = nullptr;
    QWidget* m_stats = nullptr;
    QLabel* m_streak = nullptr;
    QLabel* m_gems = nullptr;
    QVBoxLayout* m_macrosSlot = nullptr;
    DietMacrosCard* m_macros = nullptr;
    ProfilePostsSection* m_posts = nullptr;
};
