#pragma once

#include "workspaces/client/booking_rules.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class BookingProList;
class ClientAccountOps;
class ClientMessagingOps;
class PrimaryButton;
class ProviderContainer;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The booking wizard: the type step, then the form (professional, day, start time, duration,
// notes, payment, confirm). It asks for what it shows itself; closeRequested asks its host to
// close it. Answers for a selection that changed meanwhile, or after it closed, are dropped.
class BookingWizard : public QWidget {
    Q_OBJECT
public:
    BookingWizard(ProviderContainer& container, QString offerId, QWidget* parent = nullptr);
    ~BookingWizard() override;

    // State the form shows.
    std::optional<QString> sessionType() const { return m_sessionType; }
    QList<QJsonObject> professionals() const { return m_professionals; }
    bool loadingProfessionals() const { return m_loadingPros; }
    QString selectedId() const { return m_selectedId; }
    QString selectedName() const { return m_selectedName; }
    QString selectedRole() const { return m_selectedRole; }
    std::optional<double> sessionRate() const { return m_rate; }
    // The chosen professional's rate request is running (then the slots of a chosen day follow).
    bool rateLoading() const { return m_rateLoading; }
    std::optional<QDate> selectedDate() const { return m_date; }
    std::optional<QString> startTime() const { return m_startTime; }
    int duration() const { return m_duration; }
    QJsonArray availableSlots() const { return m_slots; }
    bool loadingSlots() const { return m_loadingSlots; }
    std::optional<QString> paymentMethod() const { return m_paymentMethod; }
    QString paymentMode() const { return m_paymentMode; }
    bool paymentModeLoaded() const { return m_paymentModeLoaded; }
    bool submitting() const { return m_submitting; }
    std::optional<QJsonObject> offer() const { return m_offer; }
    bool offerSettled() const { return m_offerSettled; }
    BookingPricing pricing() const;
    // The first and last day the picker offers: today on the clock, and 14 days on.
    QDate firstDay() const;
    QDate lastDay() const;

    // The steps a user takes.
    void chooseType(const QString& type);
    void back();
    void setListOpen(bool open);
    bool listOpen() const { return m_listOpen; }
    QCoro::Task<> selectProfessional(QJsonObject professional);
    void pickDate(const QDate& day);
    void chooseStartTime(const QString& startTime);
    void setDuration(int minutes);
    void setPaymentMethod(const QString& method);
    QCoro::Task<> confirmBooking();

    // Its parts, for the host and the tests.
    QLabel* titleLabel() const { return m_title; }
    QPushButton* backButton() const { return m_back; }
    QWidget* offerBanner() const { return m_banner; }
    QPushButton* typeCard(const QString& type) const { return m_typeCards.value(type); }
    QPushButton* professionalSelector() const { return m_selector; }
    BookingProList* professionalList() const { return m_proList; }
    QPushButton* dateField() const { return m_dateField; }
    QList<QPushButton*> slotChips() const;
    QPushButton* durationSegment(int minutes) const { return m_durations.value(minutes); }
    QPlainTextEdit* notes() const { return m_notes; }
    QWidget* paymentSection() const { return m_payment; }
    QWidget* freeBadge() const { return m_freeBadge; }
    QPushButton* cashButton() const { return m_cash; }
    QPushButton* cardButton() const { return m_card; }
    PrimaryButton* submitButton() const { return m_submit; }
    QWidget* currentFace() const;

Q_SIGNALS:
    void closeRequested();
    void stateChanged();

private:
    void buildHeader(QVBoxLayout* column);
    QWidget* buildTypeStep();
    QWidget* buildEmptyFace();
    QWidget* buildForm();
    QWidget* buildPayment(QWidget* parent);
    void refresh();
    void refreshSlots();
    void refreshPayment();
    void requestClose();
    QCoro::Task<> loadPaymentMode();
    QCoro::Task<> loadOfferThenTrainers();
    QCoro::Task<> loadTrainers();
    QCoro::Task<> loadRate(QString id, QString role, int request);
    QCoro::Task<> loadAvailableSlots();
    QCoro::Task<> openDatePicker();
    QCoro::Task<bool> checkConsentFor(QString id, QString name, QString role);
    void snack(const QString& text, bool isError, int durationMs = 2000);
    void closeWithSnack(const QString& text);

    ProviderContainer& m_container;
    std::shared_ptr<ClientMessagingOps> m_ops;
    std::shared_ptr<ClientAccountOps> m_account;
    QString m_offerId;

    std::optional<QString> m_sessionType;
    QList<QJsonObject> m_professionals;
    bool m_loadingPros = true;
    bool m_listOpen = false;
    QString m_selectedId;
    QString m_selectedName;
    QString m_selectedPicture;
    QString m_selectedRole = QStringLiteral("trainer");
    std::optional<double> m_rate;
    bool m_rateLoading = false;
    std::optional<QDate> m_date;
    std::optional<QString> m_startTime;
    int m_duration = 60;
    QJsonArray m_slots;
    bool m_loadingSlots = false;
    std::optional<QString> m_paymentMethod;
    QString m_paymentMode = QStringLiteral("stripe");
    bool m_paymentModeLoaded = false;
    bool m_submitting = false;
    std::optional<QJsonObject> m_offer;
    bool m_offerSettled = false;
    QSet<QString> m_offerIds;
    bool m_closed = false;
    // Each rate and slot request carries its number; only the latest one's answer applies.
    int m_rateRequest = 0;
    int m_slotRequest = 0;

    QLabel* m_title = nullptr;
    QPushButton* m_back = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerTitle = nullptr;
    QLabel* m_bannerChip = nullptr;
    QStackedWidget* m_faces = nullptr;
    QWidget* m_typeStep = nullptr;
    QWidget* m_spinnerFace = nullptr;
    QWidget* m_emptyFace = nullptr;
    QLabel* m_emptyText = nullptr;
    QLabel* m_emptyHint = nullptr;
    QPushButton* m_emptyAction = nullptr;
    QWidget* m_form = nullptr;
    QHash<QString, QPushButton*> m_typeCards;
    QPushButton* m_selector = nullptr;
    QLabel* m_selectorName = nullptr;
    QLabel* m_selectorAvatar = nullptr;
    BookingProList* m_proList = nullptr;
    QPushButton* m_dateField = nullptr;
    QWidget* m_slotBox = nullptr;
    QLabel* m_slotHint = nullptr;
    QWidget* m_durationBox = nullptr;
    QLabel* m_durationLabel = nullptr;
    QHash<int, QPushButton*> m_durations;
    QPlainTextEdit* m_notes = nullptr;
    QWidget* m_payment = nullptr;
    QLabel* m_priceFull = nullptr;
    QLabel* m_price = nullptr;
    QPushButton* m_cash = nullptr;
    QPushButton* m_card = nullptr;
    QLabel* m_payNote = nullptr;
    QWidget* m_freeBadge = nullptr;
    PrimaryButton* m_submit = nullptr;
};

// Opens the wizard over the window of context: a 480 x 560 panel right of an undimmed 100 px
// strip on windows wider than 1024, else a page over the whole window. Ends when it closes.
QCoro::Task<> showBookAppointmentSheet(QWidget* context, ProviderContainer& ref, QString offerId = {});
