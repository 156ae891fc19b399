#pragma once

#include <QColor>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <functional>
#include <optional>

#include "features/community/post_card_parts.h"

class ActionBtn;
class EventQuestCard;
class ExpandableContent;
class PostImageGallery;
class PromoCard;
class ProviderContainer;
class QLabel;
class AppMenu;
class QMenu;
class QPushButton;
class SourcePreviewCard;

// What a post card calls back; the feed wires them to its notifier.
struct PostCardActions {
    std::function<void()> onLike;
    std::function<void()> onComment;
    std::function<void()> onDelete;
    std::function<void()> onSave;
    std::function<void()> onParticipate;
    // "user" or "gym", and the id.
    std::function<void(const QString& kind, const QString& id)> openProfile;
};

// The role pill after an author's name: "Palestra", "Gym", "Trainer" or none.
struct PostRolePill {
    QString label;
    QColor colour;
};
std::optional<PostRolePill> postRolePill(const QJsonObject& post);

// The first comment's line: the commenter's name (a link unless it is the viewer's own) and
// two blanks, then the comment, in at most two lines.
class FirstCommentLine : public QWidget {
    Q_OBJECT
public:
    FirstCommentLine(QString name, bool nameIsLink, QString comment, QWidget* parent = nullptr);
    QString text() const { return m_name + QStringLiteral("  ") + m_comment; }
    bool nameIsLink() const { return m_link; }
    // Where the name is drawn.
    QRect nameRect() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void nameTapped();
    void textTapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int layoutAt(int width) const;

    QString m_name;
    bool m_link;
    QString m_comment;
    mutable QTextLayout m_layout;
    mutable int m_laidWidth = -1;
    mutable int m_laidHeight = 0;
};

// One post of a feed: the pinned strip, the author row with its pill and the own post's menu,
// the text, the pictures, the event/quest, promo and attached-content blocks, the action row
// and the first comment. It holds no state of the post's: setPost shows a newer copy.
class PostCard : public QWidget {
    Q_OBJECT
public:
    PostCard(ProviderContainer& ref, QJsonObject post, PostCardActions actions, bool isOwn, QString scope,
             QWidget* parent = nullptr);
    ~PostCard() override;

    void setPost(const QJsonObject& post);
    const QJsonObject& post() const { return m_post; }

    // The author's avatar or name was tapped.
    void tapAuthor();
    QString authorName() const;
    QString roleLabel() const;
    QString ageText() const;
    bool hasPinnedStrip() const { return m_pinned; }
    QPushButton* menuButton() const { return m_menuButton; }
    // Opens the own post's menu ("Elimina"); nullptr for another's post.
    QMenu* openMenu();
    ExpandableContent* body() const { return m_body; }
    PostImageGallery* gallery() const { return m_gallery; }
    EventQuestCard* eventCard() const { return m_event; }
    PromoCard* promoCard() const { return m_promo; }
    SourcePreviewCard* sourceCard() const { return m_source; }
    ActionBtn* likeButton() const { return m_like; }
    ActionBtn* commentButton() const { return m_comment; }
    ActionBtn* saveButton() const { return m_save; }
    ActionBtn* shareButton() const { return m_share; }
    FirstCommentLine* firstComment() const { return m_firstComment; }
    QWidget* firstCommentAvatar() const { return m_firstAvatar; }

Q_SIGNALS:
    // One of its parts looks different now: a picture of the card is out of date.
    void stale();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void clear();

    ProviderContainer& m_ref;
    QJsonObject m_post;
    PostCardActions m_actions;
    bool m_isOwn;
    QString m_scope;
    bool m_pinned = false;
    QWidget* m_content = nullptr;
    QWidget* m_avatar = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_pill = nullptr;
    QLabel* m_age = nullptr;
    QPushButton* m_menuButton = nullptr;
    QPointer<AppMenu> m_menu;
    ExpandableContent* m_body = nullptr;
    PostImageGallery* m_gallery = nullptr;
    EventQuestCard* m_event = nullptr;
    PromoCard* m_promo = nullptr;
    SourcePreviewCard* m_source = nullptr;
    ActionBtn* m_like = nullptr;
    ActionBtn* m_comment = nullptr;
    ActionBtn* m_save = nullptr;
    ActionBtn* m_share = nullptr;
    FirstCommentLine* m_firstComment = nullptr;
    QWidget* m_firstAvatar = nullptr;
};
