#pragma once

#include "features/community/pinned_showcase.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ProviderContainer;
class PullRefreshArea;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

// A gym's public page: cover and logo, name, address, members and trainers, bio, the trainers'
// cards, the gym's pinned showcase and its posts. The key goes unchanged into the profile
// request (an owner's user id or a gym id).
class GymProfileScreen : public QWidget {
    Q_OBJECT
public:
    GymProfileScreen(ProviderContainer& ref, QString gymId, std::function<void()> onBack = {},
                     QWidget* parent = nullptr);
    ~GymProfileScreen() override;

    QString gymId() const { return m_gymId; }
    QString ownerId() const { return m_gymId; }
    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_error; }
    std::optional<QJsonObject> profile() const { return m_profile; }
    PinnedShowcase* showcase() const { return m_showcase; }
    PullRefreshArea* scrollArea() const { return m_area; }

    // Reads the profile again; the answer to the latest request wins.
    QCoro::Task<> load();
    // A profile answer shown as it arrived.
    void showProfile(const QJsonObject& profile);

Q_SIGNALS:
    void loadFinished();
    // An answer came after a newer request was sent: it was left unused.
    void staleAnswerDropped();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void render();
    QWidget* buildBody(const QJsonObject& p);
    QWidget* buildTrainers(const QJsonArray& trainers, QWidget* parent);
    void showShowcase(const QJsonObject& pinned);
    void openPinnedPost(const QJsonObject& post);
    void goBack();
    void addPostCards(int upTo);
    void fillWindowWithPosts();

    ProviderContainer& m_ref;
    QString m_gymId;
    std::function<void()> m_onBack;
    std::optional<QJsonObject> m_profile;
    bool m_loading = true;
    QString m_error;
    quint64 m_ticket = 0;
    QString m_watchedOwner;
    QStackedWidget* m_stack;
    QLabel* m_title;
    PullRefreshArea* m_area;
    QPointer<QWidget> m_showcaseSlot;
    QPointer<PinnedShowcase> m_showcase;
    std::optional<QJsonObject> m_pinned;
    QVBoxLayout* m_postsColumn = nullptr;
    int m_postsShown = 0;
    bool m_postsQueued = false;
};
