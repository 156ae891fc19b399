#pragma once

#include "core/platform/provider_decl.h"

#include <QColor>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Time left until the next Monday 00:00 of localNow's zone (on a Monday, a week later):
// "6d 23h 30m", numbers unpadded.
QString leaderboardCountdown(const QDateTime& localNow);

// A tier's "#RRGGBB" or "#AARRGGBB"; #D97706 when missing or malformed.
QColor leaderboardTierColour(const QJsonValue& colour);

// One column of the tier row.
struct LeagueTierView {
    int position = 0; // from 0 in all_tiers
    int level = 1;
    QString name;
    QColor colour;
    bool current = false;
    qreal opacity = 1.0;
};

// The league as the screen shows it.
struct LeagueView {
    int currentLevel = 1;
    QString title;       // "<name> League"
    QString advanceText; // the advancement line, or the top league's
    QList<LeagueTierView> tiers;
    static LeagueView of(const QJsonObject& league, int rankingRows);
};

struct WeeklyChallengeView {
    QString title;
    int progress = 0;
    int target = 5;
    int reward = 200;
    qreal fraction = 0; // progress / target, 0..1
    static WeeklyChallengeView of(const QJsonObject& challenge);
};

// One ranking row: the texts shown and whether a tap opens the member's sheet.
struct RankingRowView {
    int rank = 0;
    QString name;    // with " (Tu)" on the own row
    QString rawName;
    int streak = 0;
    int gems = 0;    // the own row's with the pending quest gems
    bool own = false;
    QString userId;
    QString picture;
    bool tappable = false;
    static RankingRowView of(const QJsonObject& row, int gemsDelta);
};

// The quest gems not yet in the client data (process-wide, with the container) and the
// client's gems when the first pending toggle began.
extern const StateProvider<int> optimisticGemsDeltaProvider;
extern const StateProvider<std::optional<int>> baselineGemsProvider;
// The client data's "daily_quests", read straight from the backend.
extern const AsyncProvider<QJsonArray> rawClientDataProvider;

// The client data's gems (0 while it has no value).
int leaderboardClientGems(ProviderContainer& ref);
// A toggle starts: the baseline is taken once, the change added to the delta.
void beginQuestGems(ProviderContainer& ref, int change);
// A toggle failed: its change is taken back; no delta left clears the baseline.
void undoQuestGems(ProviderContainer& ref, int change);
// The client data shows gems: once they hold the pending changes, delta and baseline clear.
void reconcileQuestGems(ProviderContainer& ref, std::optional<int> gems);
