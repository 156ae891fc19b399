#pragma once

#include "core/platform/provider_decl.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// What the profile pages take from the role workspaces, which a feature never includes: the
// application fills these at start-up. An empty slot leaves its part out (no earnings section,
// no plans, no consent recorded).
struct ProfileSlots {
    // The signed-in trainer's commission statement under his own profile.
    std::function<QWidget*(ProviderContainer& ref, QWidget* parent)> commissionsSection;
    // A trainer's plans as his public profile offers them.
    std::function<QCoro::Task<QJsonArray>(ProviderContainer& ref, QString trainerId)> trainerOfferings;
    // Records the scopes a client let a professional see.
    std::function<QCoro::Task<QJsonObject>(ProviderContainer& ref, QString professionalId,
                                           QStringList scopes, QString textVersion)>
        grantConsent;
};

extern const Provider<ProfileSlots> profileSlotsProvider;
