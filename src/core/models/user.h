#pragma once

#include "core/models/role.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct GymInfo {
    QString id;
    QString name = QStringLiteral("Palestra");
    std::optional<QString> logo;

    static GymInfo fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    bool operator==(const GymInfo&) const = default;
};

// The signed-in user. Immutable: changed copies come from copyWith.
class User {
public:
    QString id;
    QString username;
    std::optional<QString> email;
    QString role;                       // "client", "trainer", "owner", "staff", "nutritionist"
    std::optional<QString> profilePicture;
    QString token;                      // the API token
    std::optional<QString> supabaseToken;   // authorises the realtime channels
    QList<GymInfo> gyms;
    bool mustChangePassword = false;
    bool emailVerified = false;

    // The stored form ("id", "token").
    static User fromJson(const QJsonObject& json);
    // A sign-in answer ("user_id", "access_token").
    static User fromLoginResponse(const QJsonObject& json);
    QJsonObject toJson() const;
    QByteArray toJsonText() const;   // keys in the stored order

    struct Changes {
        std::optional<QString> email;
        std::optional<bool> emailVerified;
        std::optional<QList<GymInfo>> gyms;
        std::optional<bool> mustChangePassword;
    };
    User copyWith(const Changes& changes) const;

    // The role this user works in; a role the client does not know counts as a client's.
    Role roleKind() const { return parseRole(role).value_or(Role::client); }

    bool operator==(const User&) const = default;
};
