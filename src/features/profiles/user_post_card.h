#pragma once

#include <QJsonObject>
#include <QWidget>

class ProviderContainer;

// One post of a public profile: author (a gym's post links its gym), age, text with mentions,
// picture, likes and comments. No actions of its own.
class UserPostCard : public QWidget {
    Q_OBJECT
public:
    // profile: as a user's profile lists it; gymPage: the gym's own post on its page (the
    // "Palestra" badge, an inert avatar, the attached workout or diet).
    enum class Kind { profile, gymPage };
    UserPostCard(ProviderContainer& ref, QJsonObject post, QWidget* parent = nullptr);
    UserPostCard(ProviderContainer& ref, QJsonObject post, Kind kind, QWidget* parent = nullptr);
    const QJsonObject& post() const { return m_post; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ProviderContainer& m_ref;
    QJsonObject m_post;
    QWidget* m_avatar = nullptr;
};
