#pragma once

#include "features/community/banners/banner_card_view.h"
#include "features/community/client_community_ops.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QTime>

#include <optional>

class User;

// What a post is, as the owner's chips choose it; the other roles reach news, promo and event
// through their toggles.
enum class PostCategory { news, promo, event, quest };

struct PostCategoryInfo {
    QString chip;        // "News"
    QString icon;        // the icon set's name
    QColor accent;
    QString bannerLabel; // "NEWS"
};
PostCategoryInfo postCategoryInfo(PostCategory category);

// The composer's role rules; with nobody signed in every rule is false.
struct ComposerRules {
    bool hasGym = false;
    bool isStaff = false;
    bool canPostAsGym = false;   // the owner
    bool canCreatePromo = false; // owner, trainer, staff
    bool canCreateEvent = false; // owner, staff

    static ComposerRules of(const User* user);
};

// Content attached to a news post: "workout", "diet" or "split", its id and title.
struct ComposerAttachment {
    QString kind;
    QString id;
    QString title;
};

// The card label of an attachable kind ("Workout", "Dieta", "Piano").
QString attachmentLabel(const QString& kind);

// Everything the composer holds. Values of a mode stay when another mode is chosen; only the
// current mode's are checked and sent.
struct PostComposerDraft {
    // Pictures above this are refused when picked.
    static constexpr qint64 kMaxPictureBytes = 15LL * 1024 * 1024;
    static constexpr int kSoftLimit = 500;

    ComposerRules rules;
    QString text;
    QList<CommunityPostImage> pictures;
    QSet<QString> tags;
    std::optional<ComposerAttachment> attached;
    QString scope = QStringLiteral("local"); // "local", "global" or "both"
    bool eventMode = false;
    bool promoMode = false;
    bool questMode = false;
    std::optional<QDate> promoDate;
    std::optional<QTime> promoTime;
    QString xpReward;
    std::optional<QDate> questDeadline;
    bool postAsGym = false;
    BannerDraft banner;
    QString eventTitle;
    QString eventPlace;
    QString eventCapacity;
    std::optional<QDate> eventDate;
    std::optional<QTime> eventTime;

    PostCategory category() const;
    void selectCategory(PostCategory category);
    bool hasText() const;
    bool canStyleAsBanner() const;
    bool effectiveAsGym() const;
    bool hasBanner() const;
    // The promo's local end: its date at its time, or 23:59.
    std::optional<QDateTime> promoExpiry() const;
    // Why an event's capacity is refused (a whole number below 1), else nothing.
    std::optional<QString> capacityProblem() const;
    bool canPost(const QDateTime& nowLocal) const;
    // "Vuoto", "Solo testo", "Testo + foto + workout".
    QString statusLabel() const;
};

// The request the draft publishes.
struct PostRequest {
    std::optional<QString> content;
    QString postType;
    bool postedAsGym = false;
    CommunityPostOptions options;
};
PostRequest buildPostRequest(const PostComposerDraft& draft);

// User-perceived characters (grapheme clusters): a family emoji counts one.
int graphemeCount(const QString& text);
// "42/500"
QString composerCounterText(int count);
// A trimmed whole number with an optional sign; nothing for anything else.
std::optional<qint64> readWholeNumber(const QString& text);
// "5/3/2025"
QString composerDateText(const QDate& date);
// "18:30"
QString composerTimeText(const QTime& time);
