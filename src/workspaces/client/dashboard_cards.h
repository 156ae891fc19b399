#pragma once

#include "core/models/client_profile.h"

#include <QWidget>

#include <functional>

class ProviderContainer;
class QPainter;
class QRectF;

// The cards of the client's dashboard; each is built from the profile (or follows its own
// read) and leads elsewhere through the actions it is given or the navigator.
namespace dashboard {

// The flickering flame, side x side (on the card: 34 and turning; on the streak page: 80).
QWidget* makeStreakFlame(qreal side, bool onCard);
// The flame still, in a square (a completed day of the streak calendar).
void paintStreakFlame(QPainter& painter, const QRectF& square);
// The weeks in the flame's gradient, px high.
QWidget* makeStreakNumber(const QString& text, int px);

// The streak in weeks with its flickering flame and the next goal; a tap runs onTap.
QWidget* makeStreakCard(int streakDays, std::function<void()> onTap);
// One row per gym invitation of incomingGymInvitesProvider; nothing while it loads, fails or
// is empty.
QWidget* makeInvitesBanner(ProviderContainer& container);
// "ALLENAMENTO DI OGGI".
QWidget* makeWorkoutCard(ProviderContainer& container, const ClientProfile& profile);
// The progress photo and "PASTI DI OGGI" side by side.
QWidget* makePhotoMealsGrid(ProviderContainer& container, std::function<void()> onPhoto);
QWidget* makeTrainerCard(const ClientProfile& profile, std::function<void()> onChat,
                         std::function<void()> onAppointments);
QWidget* makeNoTrainerCard(std::function<void()> onBook);
QWidget* makeLeaderboardLinkCard(ProviderContainer& container);

} // namespace dashboard
