/*
 * Turns the league, challenge and ranking JSON into view structs with a default for each absent
 * number, and keeps the gems of quest ticks that the client data does not show yet. The pending
 * gems live in two shared providers, a delta and the baseline it started from. beginQuestGems must
 * run before the matching undoQuestGems, and reconcileQuestGems ends the cycle once fresh client
 * data has caught up.
 */
#include "workspaces/client/leaderboard_rules.h"

#include "core/net/api_client.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/social_palette.h"
#include "core/utils/display_labels.h"
#include "workspaces/client/client_endpoints.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/social_sheet_parts.h"

#include <QTimeZone>

#include <algorithm>

QString leaderboardCountdown(const QDateTime& localNow)
{
    const int today = localNow.date().dayOfWeek(); // Monday 1
    // Monday gives 7, Tuesday 6 and Sunday 1, so the target is never today's own midnight. Monday
    // 00:30 yields "6g 23h 30m".
    const int days = today == 1 ? 7 : 8 - today;
    // The target is a wall-clock midnight in the caller's zone while secsTo counts real seconds,
    // so a week with a clock change comes out an hour longer or shorter.
    const QDateTime target(localNow.date().addDays(days), QTime(0, 0), localNow.timeZone());
    const qint64 secs = std::max<qint64>(0, localNow.secsTo(target));
    return QStringLiteral("%1g %2h %3m")
        .arg(secs / 86400)
        .arg((secs % 86400) / 3600)
        .arg((secs % 3600) / 60);
}

QColor leaderboardTierColour(const QJsonValue& colour)
{
    QString hex = colour.toString();
    if (hex.startsWith(QLatin1Char('#')))
        hex.remove(0, 1);
    // Six digits carry no alpha, so "D97706" becomes the opaque "FFD97706"; fromRgba reads the
    // alpha from the top byte.
    if (hex.size() == 6)
        hex.prepend(QStringLiteral("FF"));
    bool ok = false;
    // The length is checked first because a short string such as "FFF" would parse as a number and
    // give a wrong, transparent colour. A value that is not a string arrives here empty and ends
    // in the fallback too.
    const uint argb = hex.size() == 8 ? hex.toUInt(&ok, 16) : 0;
    return ok ? QColor::fromRgba(argb) : SocialPalette::tierFallback;
}

LeagueView LeagueView::of(const QJsonObject& league, int rankingRows)
{
    LeagueView v;
    const QJsonObject current = league.value(QLatin1String("current_tier")).toObject();
    v.currentLevel = social::integer(current, "level", 1);
    v.title = labels::leagueTitle(social::text(current, "name", QStringLiteral("Bronze")));
    if (v.currentLevel < 5)
        v.advanceText = QStringLiteral("I primi %1 avanzano alla lega successiva")
                            .arg(std::min(social::integer(league, "advance_count", 10), rankingRows));
    else
        v.advanceText = QStringLiteral("Hai raggiunto la lega più alta!");
    const QJsonArray tiers = league.value(QLatin1String("all_tiers")).toArray();
    for (int i = 0; i < tiers.size(); ++i) {
        const QJsonObject t = tiers.at(i).toObject();
        LeagueTierView tier;
        tier.position = i;
        // A tier without a level takes its place in the array plus one, so an unnumbered list
        // still runs 1, 2, 3.
        tier.level = social::integer(t, "level", i + 1);
        const QString tierKey = social::text(t, "name");
        tier.name = tierKey.isEmpty() ? QString() : labels::leagueTier(tierKey);
        tier.colour = leaderboardTierColour(t.value(QLatin1String("color")));
        tier.current = tier.level == v.currentLevel;
        // With current level 3, levels 1 and 2 get 0.7 and levels 4 and 5 get 0.25.
        tier.opacity = tier.current ? 1.0 : tier.level < v.currentLevel ? 0.7 : 0.25;
        v.tiers.append(tier);
    }
    return v;
}

WeeklyChallengeView WeeklyChallengeView::of(const QJsonObject& c)
{
    WeeklyChallengeView v;
    v.title = social::text(c, "title", QStringLiteral("Sfida settimanale di allenamento"));
    v.progress = social::integer(c, "progress", 0);
    v.target = social::integer(c, "target", 5);
    v.reward = social::integer(c, "reward_gems", 200);
    // A target below 1 would divide by zero or turn the sign, so it counts as no progress. 3 of 5
    // gives 0.6, and 7 of 5 is held at 1.0 while progress itself stays 7.
    v.fraction = v.target < 1 ? 0.0 : std::clamp(qreal(v.progress) / v.target, 0.0, 1.0);
    return v;
}

RankingRowView RankingRowView::of(const QJsonObject& row, int gemsDelta)
{
    RankingRowView v;
    v.rank = social::integer(row, "rank", 0);
    v.rawName = social::text(row, "name");
    v.own = row.value(QLatin1String("isCurrentUser")).toBool(false);
    v.name = v.own ? v.rawName + QStringLiteral(" (Tu)") : v.rawName;
    v.streak = social::integer(row, "streak", 0);
    v.gems = social::integer(row, "gems", 0) + (v.own ? gemsDelta : 0);
    v.userId = social::text(row, "user_id");
    v.picture = social::text(row, "profile_picture");
    // The sheet is opened by user id, so a row without one cannot be tapped, and neither can the
    // user's own.
    v.tappable = !v.own && !v.userId.isEmpty();
    return v;
}

const StateProvider<int> optimisticGemsDeltaProvider{QStringLiteral("optimisticGemsDeltaProvider"),
                                                     [](ProviderContainer&) { return 0; }};
// Optional, so that "no toggle pending" stays distinct from a baseline of 0 gems.
const StateProvider<std::optional<int>> baselineGemsProvider{
    QStringLiteral("baselineGemsProvider"), [](ProviderContainer&) { return std::optional<int>(); }};

namespace {
QCoro::Task<QJsonArray> loadRawDailyQuests(ProviderContainer& c)
{
    // The shared pointer keeps the client alive while the coroutine is suspended in the request.
    const std::shared_ptr<ApiClient> api = c.read(apiClientProvider);
    const ApiResponse r = co_await api->get(kClientData.url());
    QJsonArray quests;
    for (const QJsonValue& q : r.data.toObject().value(QLatin1String("daily_quests")).toArray())
        quests.append(q.toObject());
    co_return quests;
}
} // namespace

const AsyncProvider<QJsonArray> rawClientDataProvider{QStringLiteral("rawClientDataProvider"), loadRawDailyQuests,
                                                      true};

int leaderboardClientGems(ProviderContainer& ref)
{
    const AsyncState<ClientProfile>* state = ref.existingState(clientDataProvider);
    return state && state->value().hasValue() ? state->value().value->gems : 0;
}

void beginQuestGems(ProviderContainer& ref, int change)
{
    // A second toggle keeps the first baseline, since the delta is the sum of changes since then.
    // From 100 gems, +10 and then +20 leave baseline 100 and delta 30.
    if (!ref.get(baselineGemsProvider))
        ref.set(baselineGemsProvider, std::optional<int>(leaderboardClientGems(ref)));
    ref.set(optimisticGemsDeltaProvider, ref.get(optimisticGemsDeltaProvider) + change);
}

void undoQuestGems(ProviderContainer& ref, int change)
{
    // Expects the same signed change that beginQuestGems received. With 10 and 20 pending, undoing
    // 10 leaves 20 and the baseline stays for the other toggle.
    const int delta = ref.get(optimisticGemsDeltaProvider) - change;
    ref.set(optimisticGemsDeltaProvider, delta);
    if (delta == 0)
        ref.set(baselineGemsProvider, std::optional<int>());
}

void reconcileQuestGems(ProviderContainer& ref, std::optional<int> gems)
{
    const int delta = ref.get(optimisticGemsDeltaProvider);
    const std::optional<int> baseline = ref.get(baselineGemsProvider);
    if (!gems || !baseline || delta == 0)
        return;
    // All or nothing: with baseline 100 and delta 30, 110 gems change nothing and 130 clear both
    // values. A negative delta mirrors this, so 100 and -10 wait for 90 or less. The comparison is
    // not an equality because gems can also move for other reasons.
    if ((delta > 0 && *gems >= *baseline + delta) || (delta < 0 && *gems <= *baseline + delta)) {
        ref.set(optimisticGemsDeltaProvider, 0);
        ref.set(baselineGemsProvider, std::optional<int>());
    }
}
