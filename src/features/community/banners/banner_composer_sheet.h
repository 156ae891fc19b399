#pragma once

#include "core/platform/provider_decl.h"
#include "core/utils/ordered_json.h"
#include "features/community/banners/banner_card_view.h"
#include "kit/draggable_sheet_frame.h"

#include <QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QTime>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class BannerEditorPanel;
class OfferTargetPicker;
class PrimaryButton;
class TrainerMultiSelect;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// What the composer's promotions need of the owner's role: the dashboard bundle (its "plans"
// and "trainers") and the offer creation. The owner workspace installs them; while they are
// missing the promotion form shows empty lists and publishing reports the failure.
struct BannerOfferTargets {
    std::function<QCoro::Task<QJsonObject>()> loadOfferOptions;
    std::function<QCoro::Task<QJsonObject>(OJson offer)> createOffer;
};
extern const Provider<BannerOfferTargets> bannerOfferTargetsProvider;

// The date and time pickers of the event schedule (tests answer them).
struct BannerSchedulePickers {
    std::function<QCoro::Task<std::optional<QDate>>(QWidget* context, QDate initial, QDate first, QDate last)>
        pickDate;
    std::function<QCoro::Task<std::optional<QTime>>(QWidget* context, QTime initial)> pickTime;
};
extern const Provider<BannerSchedulePickers> bannerSchedulePickersProvider;

// After an offer changed: every pinned showcase and community feed is dropped, and the own
// gym's showcase is read again (not awaited, its failure ignored).
void refreshPromotedPosts(ProviderContainer& container);

// The categories of a banner, in chip order.
enum class BannerCategory { promo, event, news, challenge };

struct BannerCategoryInfo {
    QString chip;
    QString pill;
    QColor accent;
    QString description;
    QString postType;   // "" for promo (an offer)
};
BannerCategoryInfo bannerCategoryInfo(BannerCategory category);
// The owner gets promo too.
QList<BannerCategory> availableBannerCategories(bool owner);
// The call-to-action targets offered under a category (and an offer's target kind).
QList<BannerCtaTarget> availableBannerTargets(BannerCategory category, const QString& targetKind);

// The sheet in which the gym publishes a banner in its own community: a challenge, news or an
// event as a post made as the gym, or (the owner) a promotion that becomes an offer.
class BannerComposerSheet : public DraggableSheetFrame {
    Q_OBJECT
public:
    explicit BannerComposerSheet(ProviderContainer& container, QWidget* parent = nullptr);
    ~BannerComposerSheet() override;

    bool isOwner() const;
    bool isOfferMode() const;
    BannerCategory category() const { return m_category; }
    void selectCategory(BannerCategory category);
    BannerDraft& draft() { return m_draft; }
    BannerEditorPanel* editor() const { return m_editor; }
    bool optionsLoaded() const { return m_optionsLoaded; }
    bool isPublishing() const { return m_publishing; }
    // The stops of its height, as parts of the window's: it opens at the first and is dragged
    // between the other two (its content scrolls inside).
    static constexpr double openStop = 0.92;
    static constexpr double lowStop = 0.60;
    static constexpr double highStop = 0.95;

    QCoro::Task<> publish();
    QCoro::Task<> chooseDate();
    QCoro::Task<> chooseTime();
    void clearDate();
    void clearTime();
    void setTargetKind(const QString& kind);
    void toggleTrainer(const QString& id);

    QList<QPushButton*> categoryChips() const { return m_categoryChips; }
    QLabel* descriptionLabel() const { return m_description; }
    QWidget* offerForm() const { return m_offerForm; }
    QWidget* offerSpinner() const { return m_offerSpinner; }
    QWidget* scheduleSection() const { return m_schedule; }
    PrimaryButton* publishButton() const { return m_publish; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* dateChip() const { return m_dateChip; }
    QPushButton* timeChip() const { return m_timeChip; }
    QLabel* scheduleNote() const { return m_scheduleNote; }
    QLineEdit* placeField() const { return m_place; }
    OfferTargetPicker* targetPicker() const { return m_targetPicker; }
    TrainerMultiSelect* trainerSelect() const { return m_trainers; }
    QComboBox* planBox() const { return m_planBox; }
    QComboBox* discountTypeBox() const { return m_discountType; }
    QLineEdit* discountField() const { return m_discount; }
    QLineEdit* durationField() const { return m_duration; }
    QLineEdit* couponField() const { return m_coupon; }
    QLineEdit* limitField() const { return m_limit; }
    QString targetKind() const { return m_targetKind; }
    const QSet<QString>& chosenTrainers() const { return m_chosenTrainers; }
    std::optional<QDate> eventDate() const { return m_date; }
    std::optional<QTime> eventTime() const { return m_time; }

Q_SIGNALS:
    // The sheet wants to close with this answer.
    void closeRequested(bool published);

private:
    QCoro::Task<> loadOfferOptions();
    QCoro::Task<> publishAsOffer(QString headline);
    void failed(const std::exception_ptr& error);
    void toast(const QString& text);
    void refresh();
    void setPublishing(bool publishing);

    ProviderContainer& m_container;
    BannerDraft m_draft;
    BannerCategory m_category = BannerCategory::event;
    std::optional<QDate> m_date;
    std::optional<QTime> m_time;
    QString m_targetKind = QStringLiteral("plan");
    std::optional<QString> m_planId;
    QSet<QString> m_chosenTrainers;
    QList<QVariantMap> m_plans;
    QList<QVariantMap> m_trainerRows;
    bool m_optionsLoaded = false;
    bool m_publishing = false;

    QList<QPushButton*> m_categoryChips;
    QLabel* m_description = nullptr;
    QWidget* m_offerSpinner = nullptr;
    QWidget* m_offerForm = nullptr;
    OfferTargetPicker* m_targetPicker = nullptr;
    QWidget* m_planSection = nullptr;
    QComboBox* m_planBox = nullptr;
    QWidget* m_trainerSection = nullptr;
    TrainerMultiSelect* m_trainers = nullptr;
    QComboBox* m_discountType = nullptr;
    QLineEdit* m_discount = nullptr;
    QLineEdit* m_duration = nullptr;
    QLineEdit* m_coupon = nullptr;
    QLineEdit* m_limit = nullptr;
    BannerEditorPanel* m_editor = nullptr;
    QWidget* m_schedule = nullptr;
    QPushButton* m_dateChip = nullptr;
    QPushButton* m_timeChip = nullptr;
    QPushButton* m_clearDateButton = nullptr;
    QPushButton* m_clearTimeButton = nullptr;
    QLabel* m_scheduleNote = nullptr;
    QLineEdit* m_place = nullptr;
    PrimaryButton* m_publish = nullptr;
    QPushButton* m_close = nullptr;
};

// Opens the composer as a tall bottom sheet: true when something was published, false when its
// close button closed it, nothing when it was dismissed otherwise.
QCoro::Task<std::optional<bool>> showBannerComposerSheet(ProviderContainer& container, QWidget* context);
