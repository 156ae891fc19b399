#pragma once

#include "core/models/client_profile.h"
#include "core/platform/provider_decl.h"
#include "features/community/community_provider.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The client role's shared reads, counters and one-shot signals. The service providers are
// clientServiceProvider (client_service_provider.h) and offlineMutationsProvider
// (offline_providers.h).

// Cached reads: keyed by their request path, stored copy where the path is cacheable.
extern const AsyncProvider<ClientProfile> clientDataProvider;      // "/api/client/data"
extern const AsyncProvider<QJsonObject> clientWorkoutsProvider;    // "/api/client/workouts"
extern const AsyncProvider<QJsonArray> appointmentsProvider;       // "/api/client/appointments"
extern const AsyncProvider<QJsonObject> leaderboardProvider;       // "/api/leaderboard/data"
extern const AsyncProvider<QJsonArray> conversationsProvider;      // "/api/messages/conversations"
extern const AsyncProvider<QJsonArray> notificationsProvider;      // "/api/notifications"
extern const AsyncProvider<QJsonObject> physiquePhotosProvider;    // "/api/physique/photos"
extern const AsyncProvider<QJsonArray> gymMembersProvider;         // "/api/client/gym-members"
extern const AsyncProvider<QJsonArray> friendsProvider;            // "/api/friends"
extern const AsyncProvider<QJsonArray> incomingGymInvitesProvider; // "/api/client/gym-invites"
extern const AsyncProvider<QJsonObject> weeklyMealPlanProvider;    // "/api/client/weekly-meal-plan"
// By day key ("2026-03-07") and by period.
extern const FamilyProvider<QJsonObject, QString> dietLogForDateProvider;
extern const FamilyProvider<QJsonObject, QString> weightHistoryProvider;

// Unread counters: 15 s staleness, no stored copy.
extern const AsyncProvider<qint64> unreadNotificationsProvider;
extern const AsyncProvider<qint64> unreadMessagesProvider;

// Raises the shown unread-notification count at once, without a request; the next load
// replaces it with the backend's count.
class UnreadNotificationsNotifier {
public:
    static constexpr qint64 kMaxCount = qint64(1) << 30;
    explicit UnreadNotificationsNotifier(ProviderContainer& container);
    void bump();
    // The same for a notification inserted live: raised once per id, however many channels
    // report it (an empty id always raises). False when the id was already counted.
    bool bumpFor(const QString& notificationId);
    // A known count below n becomes n (a list shows n unread); a count still loading is left
    // to its load.
    void raiseTo(qint64 n);

private:
    ProviderContainer& m_container;
    QStringList m_counted; // the latest ids raised, oldest first
};
extern const Provider<UnreadNotificationsNotifier> unreadNotificationsNotifierProvider;

// One-shot signals between screens: every change counts.
extern const StateProvider<bool> pendingMealScanProvider;
