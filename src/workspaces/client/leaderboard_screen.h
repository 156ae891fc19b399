/*
 * Declares a screen whose parts are built from JSON: showData takes a whole object, buildTiers and
 * buildChallenge take one object each, and buildHeader and buildQuestsSection take no data. The
 * accessors expose the countdown, the gems text, the quest fold state and the two lists, so
 * outside code can read them without knowing the layout.
 */
#pragma once

#include "core/platform/provider_container.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class ArmedTimer;
class LeaderboardQuestList;
class LeaderboardRankingList;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class TimerSource;

// The countdown's timer (tests hand in a manual source).
extern const Provider<TimerSource> leaderboardTimersProvider;

// "/leaderboard": leagues, the weekly challenge, the ranking and the daily quests.
class LeaderboardScreen : public QWidget {
    Q_OBJECT
public:
    explicit LeaderboardScreen(ProviderContainer& ref, QWidget* parent = nullptr);
    // Must be defined where ArmedTimer is complete, because the unique_ptr member deletes it and
    // this header only forward declares it.
    ~LeaderboardScreen() override;

    QString countdownText() const;
    QString headerGemsText() const;
    bool questsUnfolded() const { return m_questsUnfolded; }
    void setQuestsUnfolded(bool unfolded);
    // Starts as null, as does questList(), so check the result.
    LeaderboardRankingList* ranking() const { return m_ranking; }
    LeaderboardQuestList* questList() const { return m_quests; }

private:
    void updateCountdown();
    void showData(const QJsonObject& data);
    void updateGems();
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildTiers(const QJsonObject& league, QWidget* parent);
    QWidget* buildChallenge(const QJsonObject& challenge, QWidget* parent);
    QWidget* buildQuestsSection(QWidget* parent);

    ProviderContainer& m_ref;
    std::unique_ptr<ArmedTimer> m_timer;
    QString m_countdown;
    bool m_questsUnfolded = true;
    QStackedWidget* m_stack;
    QLabel* m_error;
    QWidget* m_content;
    QVBoxLayout* m_column;
    QLabel* m_gems = nullptr;
    QLabel* m_countdownLabel = nullptr;
    QLabel* m_questBadge = nullptr;
    QLabel* m_chevron = nullptr;
    LeaderboardRankingList* m_ranking = nullptr;
    LeaderboardQuestList* m_quests = nullptr;
    QWidget* m_body = nullptr; // rebuilt on every data set
};
