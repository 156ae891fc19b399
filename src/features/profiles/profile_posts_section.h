#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>

class ProviderContainer;
class QAbstractButton;
class QVBoxLayout;

// The lower part of the signed-in user's own profile: "Post" (his posts), "Media" (those of them
// with a picture) and "Mi piace" (the posts he liked), over read-only cards. His posts are read
// once, when the section is made; the liked ones on the first opening of "Mi piace" (again
// only after a failed read).
class ProfilePostsSection : public QWidget {
    Q_OBJECT
public:
    enum Tab { posts = 0, media = 1, liked = 2 };
    explicit ProfilePostsSection(ProviderContainer& ref, QWidget* parent = nullptr);

    int tab() const { return m_tab; }
    void selectTab(int tab);
    QAbstractButton* tabButton(int tab) const { return m_tabs.value(tab); }
    bool isLoading() const { return m_loading; }
    bool isLikedLoading() const { return m_likedLoading; }
    bool isLikedLoaded() const { return m_likedLoaded; }
    // The posts the current tab lists, in the backend's order.
    QList<QJsonObject> shownPosts() const;

    QCoro::Task<> loadOwnPosts();
    QCoro::Task<> loadLikedPosts();

Q_SIGNALS:
    void ownPostsLoaded();
    void likedPostsEnded();

private:
    void redraw();

    ProviderContainer& m_ref;
    int m_tab = posts;
    QList<QJsonObject> m_own;
    QList<QJsonObject> m_liked;
    bool m_loading = true;
    bool m_likedLoading = false;
    bool m_likedLoaded = false;
    QList<QAbstractButton*> m_tabs;
    QVBoxLayout* m_list = nullptr;
};
