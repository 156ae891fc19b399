#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ProviderContainer;
class PullRefreshArea;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TrainerPlans;

// One user's public profile as the signed-in user sees it: header and counters, name, bio,
// role badge and gym, follow / message / friendship (or the blocked notice), the trainer's
// plans, the safety menu, the posts; on the viewer's own profile none of the actions, and a
// trainer's earnings. Every reload goes through one shared load.
class UserProfileScreen : public QWidget {
    Q_OBJECT
public:
    UserProfileScreen(ProviderContainer& ref, QString userId, std::function<void()> backAction = {},
                      QWidget* parent = nullptr);

    QString userId() const { return m_userId; }
    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_error; }
    std::optional<QJsonObject> profile() const { return m_profile; }
    TrainerPlans* plans() const { return m_plans; }
    bool isFollowBusy() const { return m_followBusy; }
    bool isFriendshipBusy() const { return m_friendBusy; }
    bool isMessageBusy() const { return m_messageBusy; }
    // The overflow menu's texts as it would open now, "—" for its divider; empty on the own
    // profile.
    QStringList safetyMenuTexts() const;
    QToolButton* menuButton() const { return m_menuButton; }
    PullRefreshArea* scrollArea() const { return m_area; }

    // Every reload: the running one when there is one.
    QCoro::Task<> load();
    QCoro::Task<> toggleFollow(bool following);
    QCoro::Task<> addFriend();
    QCoro::Task<> acceptFriendRequest();
    QCoro::Task<> cancelFriendRequest();
    QCoro::Task<> messageUser();
    QCoro::Task<> handleSafetyAction(QString action, QString username);
    QCoro::Task<> reportUser(QString username);
    void openFollowList(int tab);

Q_SIGNALS:
    void loadFinished();
    void actionFinished(const QString& action);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QCoro::Task<> doLoad();
    // A friendship request, acceptance or withdrawal: busy, the request, a reload, its error.
    QCoro::Task<> friendshipStep(QString tag, std::function<QCoro::Task<>()> request, QString fallback);
    std::optional<qint64> pendingRequestId() const;
    void render();
    QWidget* buildBody();
    QWidget* buildHeader(const QJsonObject& p, QWidget* parent);
    QWidget* buildActions(const QJsonObject& p, QWidget* parent);
    void addPostCards(int upTo);
    void goBack();
    void snackError(const QString& text);
    void showMenu();

    ProviderContainer& m_ref;
    QString m_userId;
    std::function<void()> m_backAction;
    std::optional<QJsonObject> m_profile;
    bool m_loading = true;
    QString m_error;
    bool m_followBusy = false;
    bool m_friendBusy = false;
    bool m_messageBusy = false;
    bool m_loadRunning = false;
    TrainerPlans* m_plans;
    QStackedWidget* m_stack;
    QWidget* m_loadedPage;
    QLabel* m_title;
    QToolButton* m_menuButton;
    PullRefreshArea* m_area;
    QPointer<QWidget> m_body;
    // Built once: its statement loads by itself and survives the body's rebuilds.
    QPointer<QWidget> m_earnings;
    QVBoxLayout* m_postsColumn = nullptr;
    int m_postsShown = 0;
};
