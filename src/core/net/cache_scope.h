#pragma once

#include <QString>

#include <optional>

// The user and gym that cached bodies are stored under. The session sets the user, the API
// client's active gym sets the gym; a request captures both when it is sent.
class CacheScope {
public:
    std::optional<QString> user() const { return m_user; }
    std::optional<QString> gym() const { return m_gym; }
    void setUser(std::optional<QString> user) { m_user = normal(std::move(user)); }
    void setGym(std::optional<QString> gym) { m_gym = normal(std::move(gym)); }

private:
    static std::optional<QString> normal(std::optional<QString> v)
    {
        if (v && v->isEmpty())
            return std::nullopt;
        return v;
    }
    std::optional<QString> m_user;
    std::optional<QString> m_gym;
};
