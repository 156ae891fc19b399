#pragma once

#include "core/models/client_profile.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class DietMacrosCard;
class ProfilePostsSection;
class ProviderContainer;
class PullRefreshArea;
class QLabel;
class QPushButton;
class QVBoxLayout;
template <typename T> struct AsyncValue;

// The client's own profile ("/profile"): his handle with the gear to the settings, the avatar
// with his streak and gems, name, bio and gym, his daily targets with their share, "Modifica
// profilo", and his posts. Pulling down reads his data again.
class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProfileScreen(ProviderContainer& ref, QWidget* parent = nullptr);

    QPushButton* settingsButton() const { return m_settings; }
    QPushButton* editButton() const { return m_edit; }
    QWidget* avatar() const { return m_avatarBox; }
    QPushButton* gymChip() const { return m_gymChip; }
    DietMacrosCard* macrosCard() const { return m_macros; }
    ProfilePostsSection* posts() const { return m_posts; }
    PullRefreshArea* scroll() const { return m_scroll; }
    QString handleText() const;
    QString displayNameText() const;
    // The statistics' placeholders show; the counters show.
    bool showsStatSkeletons() const;
    bool showsStats() const;
    QStringList statTexts() const;

    QCoro::Task<> refresh();
    QCoro::Task<> shareDietMacros(int kcal);

Q_SIGNALS:
    void shareEnded(bool shared);

private:
    void onProfile(const AsyncValue<ClientProfile>& value);
    void showAvatar(const std::optional<QString>& url);

    ProviderContainer& m_ref;
    std::optional<ClientProfile> m_profile;
    PullRefreshArea* m_scroll = nullptr;
    QLabel* m_handle = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_bio = nullptr;
    QPushButton* m_settings = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_gymChip = nullptr;
    QWidget* m_avatarBox = nullptr;
    QWidget* m_avatar = nullptr;
    std::optional<QString> m_avatarUrl;
    bool m_avatarShown = false;
    QWidget* m_statsSkeleton = nullptr;
    QWidget* m_stats = nullptr;
    QLabel* m_streak = nullptr;
    QLabel* m_gems = nullptr;
    QVBoxLayout* m_macrosSlot = nullptr;
    DietMacrosCard* m_macros = nullptr;
    ProfilePostsSection* m_posts = nullptr;
};
