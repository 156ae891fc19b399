#pragma once

#include <QJsonObject>
#include <QWidget>

class ProviderContainer;

// One post of a public profile: author (a gym's post links its gym), age, text with mentions,
// picture, likes and comments. No actions of its own.
class UserPostCard : public QWidget {
    Q_OBJECT
public:
    UserPostCard(ProviderContainer& ref, QJsonObject post, QWidget* parent = nullptr);
    const QJsonObject& post() const { return m_post; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ProviderContainer& m_ref;
    QJsonObject m_post;
    QWidget* m_avatar = nullptr;
};
