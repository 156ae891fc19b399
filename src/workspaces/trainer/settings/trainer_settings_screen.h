/*
 * Declares the trainer's settings page, the two sheets opened from it, and the small text helpers
 * and day record they share. The sheets hand results back in different ways: the profile sheet
 * works on its own copies and passes them to a callback on save, while the availability sheet
 * writes each edit straight into a list and a line edit owned elsewhere. Both sheets save through
 * a coroutine, ignore a second save while one is running, and announce the outcome with saveEnded.
 * The page holds the week and the rate field as members, so these can outlast a sheet.
 */
#pragma once

#include "core/models/trainer_models.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class ProviderContainer;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class OfferingsSection;
class ProfessionalStripeConnectCard;
class ProfessionalFiscalSection;

namespace trainersettings {
// The fixed specialty choices, in the order shown.
QStringList specialtyChoices();
// Split on ",", each piece trimmed, empty pieces dropped.
QStringList splitSpecialties(const QString& text);
// The week's day names, Monday first.
QStringList dayNames();
} // namespace trainersettings

// One weekday of the availability: 0 = Monday.
struct TrainerDaySlot {
    // Sent as day_of_week on save. AvailabilitySheet picks the slot by list position, so slot i
    // has to carry dayOfWeek i; otherwise the row labelled Monday would edit another day.
    int dayOfWeek = 0;
    bool enabled = false;
    // Times are plain text. These defaults are what the row shows when a day is first ticked.
    QString startTime = QStringLiteral("09:00");
    QString endTime = QStringLiteral("17:00");
};

// The bio and specialties sheet.
class EditProfileSheet : public QWidget {
    Q_OBJECT
public:
    using SaveCallback = std::function<QCoro::Task<>(QString bio, QString specialties)>;
    // initialBio is cut to the bio limit; initialSpecialties is a comma-separated list. onSave
    // receives the same two kinds of text, and an exception from it means the save failed.
    EditProfileSheet(QString initialBio, QString initialSpecialties, SaveCallback onSave, QWidget* parent = nullptr);

    QPlainTextEdit* bioField() const { return m_bio; }
    QStringList selected() const { return m_selected; }
    void toggle(const QString& specialty);
    // Returns nullptr for a specialty outside the fixed choices, even when it is part of
    // selected().
    QPushButton* chip(const QString& specialty) const;
    QPushButton* saveButton() const { return m_save; }
    QCoro::Task<> save();

Q_SIGNALS:
    void saveEnded(bool ok);

private:
    void paintChips();

    SaveCallback m_onSave;
    QPlainTextEdit* m_bio = nullptr;
    QLabel* m_counter = nullptr;
    QStringList m_selected;   // insertion order
    QList<QPushButton*> m_chips;
    QPushButton* m_save = nullptr;
    // True while the callback is awaited; makes save() return at once if called again.
    bool m_saving = false;
};

// The week and the rate, edited in place in the page's slots.
class AvailabilitySheet : public QWidget {
    Q_OBJECT
public:
    // week must already hold at least seven slots, because the constructor indexes 0 to 6. The
    // sheet owns neither week nor rateSource, and the list must stay alive as long as the sheet
    // can be edited.
    AvailabilitySheet(ProviderContainer& ref, QList<TrainerDaySlot>* week, QLineEdit* rateSource, QWidget* parent = nullptr);

    // For a day outside 0 to 6, value() yields nullptr instead of asserting; the same goes for the
    // two time fields below.
    QCheckBox* dayBox(int day) const { return m_days.value(day); }
    QLineEdit* startField(int day) const { return m_starts.value(day); }
    QLineEdit* endField(int day) const { return m_ends.value(day); }
    QLineEdit* rateField() const { return m_rate; }
    QPushButton* saveButton() const { return m_save; }
    QCoro::Task<> save();

Q_SIGNALS:
    // Also emitted with false when the rate is refused, before anything is sent.
    void saveEnded(bool ok);

private:
    void showDay(int day);

    ProviderContainer& m_ref;
    QList<TrainerDaySlot>* m_week;
    QLineEdit* m_rateSource;
    QList<QCheckBox*> m_days;
    QList<QLineEdit*> m_starts;
    QList<QLineEdit*> m_ends;
    // One container per day around both time fields and the dash, so a disabled day hides them in
    // one step.
    QList<QWidget*> m_times;
    QList<QLabel*> m_names;
    QLineEdit* m_rate = nullptr;
    QPushButton* m_save = nullptr;
    bool m_saving = false;
};

// The trainer's own settings: identity, bio, specialties, availability, Spotify, his plans,
// payment account, fiscal profile, feedback, account deletion and sign-out.
class TrainerSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit TrainerSettingsScreen(ProviderContainer& ref, QWidget* parent = nullptr);
    ~TrainerSettingsScreen() override;

    bool isUploading() const { return m_uploading; }
    bool isSpotifyConnected() const { return m_spotifyConnected; }
    bool isCheckingSpotify() const { return m_checkingSpotify; }
    const QList<TrainerDaySlot>& week() const { return m_week; }
    QLineEdit* rateController() const { return m_rate; }
    QString shownName() const;
    OfferingsSection* offerings() const { return m_offerings; }
    ProfessionalStripeConnectCard* stripeCard() const { return m_stripe; }
    ProfessionalFiscalSection* fiscal() const { return m_fiscal; }
    QWidget* content() const { return m_content; }

    QCoro::Task<> checkSpotifyStatus();
    QCoro::Task<> disconnectSpotify();
    void connectSpotify();
    // Opens the sheets; they return their content (nullptr when nothing opened).
    QCoro::Task<AvailabilitySheet*> showAvailabilityModal();
    EditProfileSheet* openEditProfile();
    QWidget* showPictureOptions();
    QCoro::Task<> changeProfilePicture();
    QCoro::Task<> deleteProfilePicture();

Q_SIGNALS:
    void spotifyChecked();
    void pictureEnded();
    void availabilityReady();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onTrainerData();
    void buildContent();
    void refreshIdentity();
    QWidget* buildInitial(QWidget* parent);
    void refreshSpotify();
    QCoro::Task<> loadStoredWeek();

    ProviderContainer& m_ref;
    bool m_uploading = false;
    bool m_spotifyConnected = false;
    bool m_checkingSpotify = true;
    bool m_weekLoaded = false;
    // Starts empty, yet an AvailabilitySheet needs seven entries, so it must be filled before one
    // is built on it.
    QList<TrainerDaySlot> m_week;
    QLineEdit* m_rate = nullptr;
    std::optional<TrainerProfile> m_profile;

    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentCol = nullptr;
    QWidget* m_avatarTile = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_bioLabel = nullptr;
    QWidget* m_chipsBox = nullptr;
    QWidget* m_spotifyCard = nullptr;
    QLabel* m_spotifyBadge = nullptr;
    QWidget* m_spotifySpinner = nullptr;
    QPushButton* m_spotifyButton = nullptr;
    OfferingsSection* m_offerings = nullptr;
    ProfessionalStripeConnectCard* m_stripe = nullptr;
    ProfessionalFiscalSection* m_fiscal = nullptr;
    QWidget* m_topBar = nullptr;
    QLabel* m_bigTitle = nullptr;
    // The inline "class" declares QTimer on the spot, which is enough for a pointer member.
    class QTimer* m_longPress = nullptr;
    bool m_longPressed = false;
};
