#pragma once

#include "core/utils/ordered_json.h"
#include "features/community/banners/banner_card_view.h"
#include "workspaces/owner/products/owner_zone_context.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class BannerEditorPanel;
class OfferTargetPicker;
class OwnerProductSection;
class OwnerProductsZone;
class OwnerStatusPill;
class PrimaryButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TrainerMultiSelect;

// "-20%" for a percentage (also when the type is missing), "-€15" otherwise; the value
// rounded to a whole number, halves away from zero.
QString offerDiscountText(const QVariantMap& offer);
// A number of an offer as the editor shows it: a whole number as its digits, else its
// shortest decimal form.
QString offerNumberText(const QVariant& value);
// A discount typed by the owner: trimmed, "," as the decimal point; nothing when unreadable.
std::optional<double> offerReadAmount(const QString& text);

// One offer of the carousel: status, discount, title and the pause / activate button.
class OwnerOfferCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 168;
    static constexpr int kHeight = 196;

    OwnerOfferCard(const QVariantMap& offer, bool interactive, QWidget* parent = nullptr);

    QVariantMap offer() const { return m_offer; }
    OwnerStatusPill* statusPill() const { return m_pill; }
    QLabel* discountLabel() const { return m_discount; }
    QLabel* titleLabel() const { return m_title; }
    QPushButton* toggleButton() const { return m_toggle; }
    QPushButton* deleteButton() const { return m_delete; }

Q_SIGNALS:
    void opened();
    void toggleRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QVariantMap m_offer;
    bool m_interactive;
    OwnerStatusPill* m_pill;
    QLabel* m_discount;
    QLabel* m_title;
    QPushButton* m_toggle;
    QPushButton* m_delete;
};

class OwnerOffers;

// The offer editor: the live preview, the offer's fields, its targets, "Pubblica nel feed"
// with the banner, and the save.
class OwnerOfferEditor : public QWidget {
    Q_OBJECT
public:
    OwnerOfferEditor(OwnerOffers& offers, std::optional<QVariantMap> offer, QWidget* parent = nullptr);
    ~OwnerOfferEditor() override;

    bool isEditing() const { return m_offer.has_value(); }
    void setPreferredHeight(int height) { m_preferredHeight = height; }
    QSize sizeHint() const override;
    BannerDraft& banner() { return m_banner; }
    // The offer record this editor would send (banner image URL as given).
    OJson buildBody(const std::optional<QString>& bannerImageUrl) const;
    // Why the editor would not send, or nothing.
    std::optional<QString> validationMessage() const;
    QCoro::Task<> save();

    QLabel* headerLabel() const { return m_header; }
    OwnerOfferCard* preview() const { return m_preview; }
    QLineEdit* titleField() const { return m_title; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    OfferTargetPicker* targetPicker() const { return m_targetPicker; }
    QWidget* planSection() const { return m_planSection; }
    QComboBox* planBox() const { return m_planBox; }
    QWidget* trainerSection() const { return m_trainerSection; }
    TrainerMultiSelect* trainerSelect() const { return m_trainers; }
    QComboBox* discountTypeBox() const { return m_discountType; }
    QLineEdit* discountField() const { return m_discount; }
    QLineEdit* durationField() const { return m_duration; }
    QLineEdit* couponField() const { return m_coupon; }
    QLineEdit* limitField() const { return m_limit; }
    QCheckBox* publishSwitch() const { return m_publishSwitch; }
    BannerEditorPanel* bannerPanel() const { return m_bannerPanel; }
    PrimaryButton* saveButton() const { return m_save; }
    QPushButton* closeButton() const { return m_close; }
    QString target() const { return m_target; }
    void setTarget(const QString& target);
    void toggleTrainer(const QString& id);
    void choosePlan(int index);

Q_SIGNALS:
    void closeRequested(bool saved);

private:
    void refresh();
    void onPublishToggled(bool on);

    void snack(const QString& text);

    // The zone may go while the sheet stays open.
    ProviderContainer& m_container;
    QPointer<OwnerOffers> m_zone;
    std::optional<QVariantMap> m_offer;
    BannerDraft m_banner;
    QString m_target = QStringLiteral("plan");
    std::optional<QString> m_planId;
    QSet<QString> m_chosen;
    QStringList m_chosenOrder;
    bool m_saving = false;
    int m_preferredHeight = 0;

    QLabel* m_header = nullptr;
    QPushButton* m_close = nullptr;
    QWidget* m_previewHost = nullptr;
    OwnerOfferCard* m_preview = nullptr;
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_description = nullptr;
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
    QCheckBox* m_publishSwitch = nullptr;
    BannerEditorPanel* m_bannerPanel = nullptr;
    PrimaryButton* m_save = nullptr;
};

// The offers of the products zone: the carousel's cards, the editor, the switch between
// active and paused (one request at a time per offer), deletion, and the refresh after each
// change (the bundle forced, then the promoted posts).
class OwnerOffers : public QObject {
    Q_OBJECT
public:
    // host shows the snackbars and anchors the sheets; section's carousel gets the cards.
    OwnerOffers(OwnerZoneContext context, QWidget* host, OwnerProductSection* section = nullptr);
    // The dashboard's plug: the zone's offers section gets the cards and its "+ Crea" chip
    // opens the editor; the dashboard then calls setData after every bundle.
    static OwnerOffers* attach(OwnerProductsZone* zone, OwnerZoneContext context, QWidget* host);

    void setData(QList<QVariantMap> offers, QList<QVariantMap> plans, QList<QVariantMap> trainers);
    const QList<QVariantMap>& offers() const { return m_offers; }
    const QList<QVariantMap>& plans() const { return m_plans; }
    const QList<QVariantMap>& trainers() const { return m_trainers; }
    const QSet<QString>& togglesInFlight() const { return m_inFlight; }
    ProviderContainer& container() const { return *m_context.container; }
    QWidget* host() const { return m_host; }

    // The carousel's cards, then the add card.
    QList<QWidget*> buildCards();
    OwnerOfferCard* buildOfferCarouselCard(const QVariantMap& offer);
    // Opens the editor as a sheet; the editor it shows.
    OwnerOfferEditor* showOfferModal(std::optional<QVariantMap> offer = std::nullopt);
    QCoro::Task<> toggleOffer(QVariantMap offer);
    QCoro::Task<> deleteOffer(QVariantMap offer);

    // After a save, a switch or a deletion.
    void refreshAfterChange();
    void snack(const QString& text);

Q_SIGNALS:
    // The offers list changed here (a switch, its rollback): the zone redraws.
    void offersChanged();

private:
    void render();
    void setActive(const QString& id, const QVariant& state);

    OwnerZoneContext m_context;
    QPointer<QWidget> m_host;
    QPointer<OwnerProductSection> m_section;
    QList<QVariantMap> m_offers;
    QList<QVariantMap> m_plans;
    QList<QVariantMap> m_trainers;
    QSet<QString> m_inFlight;
};
