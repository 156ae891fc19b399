#pragma once

#include "core/models/client_profile.h"

#include <QWidget>

#include <functional>

class ProviderContainer;
class QPainter;
class QRectF;

// The cards of the client's dashboard; each is built from the profile (or follows its own
// read) and leads elsewhere through the actions it is given or the navigator. Each is made
// under parent, where it will be shown: under the application's style sheet a card moved in
// afterwards is styled again.
namespace dashboard {

// The flickering flame, side x side (on the card: 34 and turning; on the streak page: 80).
QWidget* makeStreakFlame(qreal side, bool onCard);
// The flame still, in a square (a completed day of the streak calendar).
void paintStreakFlame(QPainter& painter, const QRectF& square);
// The weeks in the flame's gradient, px high.
QWidget* makeStreakNumber(const QString& text, int px);

// The streak in weeks with its flickering flame and the next goal; a tap runs onTap.
QWidget* makeStreakCard(int streakDays, std::function<void()> onTap, QWidget* parent);
// One row per gym invitation of incomingGymInvitesProvider; nothing while it loads, fails or
// is empty.
QWidget* makeInvitesBanner(ProviderContainer& container, QWidget* parent);
// "ALLENAMENTO DI OGGI".
QWidget* makeWorkoutCard(ProviderContainer& container, const ClientProfile& profile, QWidget* parent);
// The progress photo and "PASTI DI OGGI" side by side.
QWidget* makePhotoMealsGrid(ProviderContainer& container, std::function<void()> onPhoto, QWidget* parent);
QWidget* makeTrainerCard(const ClientProfile& profile, std::function<void()> onChat,
                         std::function<void()> onAppointments, QWidget* parent);
QWidget* makeNoTrainerCard(std::function<void()> onBook, QWidget* parent);
QWidget* makeLeaderboardLinkCard(ProviderContainer& container, QWidget* parent);

} // namespace dashboard
