#pragma once

#include "core/platform/provider_decl.h"
#include "features/community/post_composer_draft.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class BannerEditorPanel;
class CommunityGlyph;
class MentionAutocompleteField;
class ProgressRing;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class User;

// What the composer reaches in the workspaces, installed at start-up: the signed-in client's
// saved workouts and splits (GET "/api/client/workouts") and the profile picture of the
// client data already loaded. Missing ones give an empty list and no avatar.
struct ComposerSources {
    std::function<QCoro::Task<QJsonObject>(ProviderContainer& ref)> clientWorkouts;
    std::function<std::optional<QString>(ProviderContainer& ref)> profilePicture;
};
extern const Provider<ComposerSources> composerSourcesProvider;

// The post composer: text with mentions, pictures, tags, one attached workout, plan or diet
// and, by role, a promo, an event, a challenge, a banner and posting in the gym's name.
// Publishing shows its failures inside the sheet; a success hands the created post to
// onCreated, reloads the feeds and closes the sheet.
class CreatePostSheet : public QWidget {
    Q_OBJECT
public:
    using OnCreated = std::function<void(const QJsonObject& post)>;

    CreatePostSheet(ProviderContainer& ref, OnCreated onCreated, std::optional<QString> avatarUrl,
                    const QString& initialScope, QWidget* parent = nullptr);
    ~CreatePostSheet() override;

    const PostComposerDraft& draft() const { return m_draft; }
    std::optional<QString> avatarUrl() const { return m_avatarUrl; }
    bool isSubmitting() const { return m_submitting; }
    bool canPost() const;
    std::optional<QString> errorText() const { return m_error; }

    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* publishButton() const { return m_publish; }
    QLabel* errorLabel() const { return m_errorText; }
    QWidget* errorBox() const { return m_errorBox; }
    QPushButton* errorClose() const { return m_errorClose; }
    MentionAutocompleteField* textField() const { return m_text; }
    QLabel* counterLabel() const { return m_counter; }
    QLabel* statusLabel() const { return m_status; }
    // The owner's chips, in category order; empty for the other roles.
    const QList<QPushButton*>& categoryChips() const { return m_categoryChips; }
    QPushButton* scopeChip(const QString& scope) const { return m_scopeChips.value(scope); }
    QPushButton* eventToggle() const { return m_eventToggle; }
    QPushButton* promoToggle() const { return m_promoToggle; }
    QPushButton* gymPill() const { return m_gymPill; }
    QPushButton* pollButton() const { return m_poll; }
    QPushButton* emojiButton() const { return m_emoji; }
    QPushButton* pictureButton() const { return m_pictureButton; }
    QLineEdit* eventTitleEdit() const { return m_eventTitle; }
    QLineEdit* eventPlaceEdit() const { return m_eventPlace; }
    QLineEdit* capacityEdit() const { return m_capacity; }
    QLabel* capacityHint() const { return m_capacityHint; }
    QLineEdit* xpEdit() const { return m_xp; }
    QPushButton* eventDateChip() const { return m_eventDateChip; }
    QPushButton* eventTimeChip() const { return m_eventTimeChip; }
    QPushButton* promoDateChip() const { return m_promoDateChip; }
    QPushButton* promoTimeChip() const { return m_promoTimeChip; }
    QPushButton* questDeadlineChip() const { return m_questChip; }
    QWidget* eventSection() const { return m_eventBox; }
    QWidget* promoSection() const { return m_promoBox; }
    QWidget* questSection() const { return m_questBox; }
    BannerEditorPanel* bannerPanel() const { return m_banner; }
    QList<QPushButton*> tagChips() const { return m_tagChips; }
    // "workout", "diet", "split".
    QPushButton* attachCard(const QString& kind) const { return m_attachCards.value(kind); }
    QWidget* attachedPill() const { return m_attachedPill; }
    QLabel* attachedTitle() const { return m_attachedTitle; }
    QPushButton* attachedClose() const { return m_attachedClose; }
    QWidget* pictureStrip() const { return m_strip; }
    // The close buttons of the thumbnails, in picture order.
    QList<QPushButton*> thumbnailCloseButtons() const;

    // The composer's work after each change of the text: flag, counter, status line, error
    // box and "Pubblica".
    void onTextChanged();
    void selectCategory(PostCategory category);
    QCoro::Task<> pickImage();
    QCoro::Task<> pickAttachedSource(QString kind, QString label);
    QCoro::Task<> pickDate();
    QCoro::Task<> pickTime();
    QCoro::Task<> pickPromoExpiryDate();
    QCoro::Task<> pickPromoExpiryTime();
    QCoro::Task<> pickQuestDeadline();
    // A day for one of the draft's date-and-time pairs (a time it leaves in the past is
    // dropped), and a time for it (one in the past is refused with pastText).
    QCoro::Task<> pickScheduleDay(std::optional<QDate>& day, std::optional<QTime>& time, QDate initial);
    QCoro::Task<> pickScheduleTime(std::optional<QDate>& day, std::optional<QTime>& time, QTime initial,
                                   QString pastText);
    QCoro::Task<> submit();

    QSize sizeHint() const override;

private:
    QWidget* buildHeader();
    QWidget* buildErrorBox();
    QWidget* buildCard();
    QWidget* buildAuthorRow(QWidget* parent);
    QWidget* buildModeSections(QWidget* parent);
    QWidget* buildTags(QWidget* parent);
    QWidget* buildAttach(QWidget* parent);
    QWidget* buildToolbar(QWidget* parent);
    void rebuildStrip();
    void refresh();
    void refreshPublish();
    void setError(std::optional<QString> text);
    void removePicture(int index);
    void setScope(const QString& scope, bool enabled);
    QDateTime nowLocal() const;
    const User* signedInUser() const;
    void closeSheet();

    ProviderContainer& m_ref;
    OnCreated m_onCreated;
    std::optional<QString> m_avatarUrl;
    PostComposerDraft m_draft;
    bool m_submitting = false;
    std::optional<QString> m_error;

    QPushButton* m_cancel = nullptr;
    QPushButton* m_publish = nullptr;
    ProgressRing* m_publishRing = nullptr;
    QWidget* m_errorBox = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_errorClose = nullptr;
    QList<QPushButton*> m_categoryChips;
    QMap<QString, QPushButton*> m_scopeChips;
    QMap<QString, bool> m_scopeEnabled;
    MentionAutocompleteField* m_text = nullptr;
    QWidget* m_strip = nullptr;
    QHBoxLayout* m_stripLayout = nullptr;
    QWidget* m_promoBox = nullptr;
    QPushButton* m_promoDateChip = nullptr;
    QPushButton* m_promoTimeChip = nullptr;
    QWidget* m_eventBox = nullptr;
    QLineEdit* m_eventTitle = nullptr;
    QPushButton* m_eventDateChip = nullptr;
    QPushButton* m_eventTimeChip = nullptr;
    QLineEdit* m_eventPlace = nullptr;
    QLineEdit* m_capacity = nullptr;
    QLabel* m_capacityHint = nullptr;
    QWidget* m_questBox = nullptr;
    QLineEdit* m_xp = nullptr;
    QPushButton* m_questChip = nullptr;
    QVBoxLayout* m_bannerSlot = nullptr;
    BannerEditorPanel* m_banner = nullptr;
    QList<QPushButton*> m_tagChips;
    QWidget* m_attachRow = nullptr;
    QMap<QString, QPushButton*> m_attachCards;
    QWidget* m_attachedPill = nullptr;
    QLabel* m_attachedKind = nullptr;
    QLabel* m_attachedTitle = nullptr;
    QPushButton* m_attachedClose = nullptr;
    QPushButton* m_pictureButton = nullptr;
    QPushButton* m_poll = nullptr;
    QPushButton* m_emoji = nullptr;
    QPushButton* m_eventToggle = nullptr;
    QPushButton* m_promoToggle = nullptr;
    QPushButton* m_gymPill = nullptr;
    QLabel* m_counter = nullptr;
    QLabel* m_status = nullptr;
    bool m_picking = false;
};

// Opens the composer over context's window as a centred card on wide windows, a full-height
// sheet on narrow ones; a created post goes first into the feed of initialScope. The avatar is
// the loaded client data's picture. Answers the sheet (closed without a result).
CreatePostSheet* showCreatePostSheet(ProviderContainer& ref, QWidget* context, const QString& initialScope);
