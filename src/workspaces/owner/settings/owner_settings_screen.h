#pragma once

#include "core/platform/provider_decl.h"
#include "core/utils/ordered_json.h"
#include "kit/app_overlay.h"
#include "workspaces/owner/settings/owner_settings_state.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ArmedTimer;
class LumoraDataSummary;
class OwnerRtFiscalSection;
class OnboardingSpotlight;
class PullRefreshArea;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SettingsEditDialog;
class SettingsEntryRow;
class TimerSource;
struct GymInfo;

// The timers of the tour's delays (the application's; a test moves a manual clock).
extern const Provider<TimerSource> ownerSettingsTimersProvider;

// What the payments, terminal and e-mail cards keep while the screen lives: the running
// requests (each disables its own button, also across a closed and reopened sheet), the reader
// panel's tab and what was typed in the terminal's inputs.
struct SettingsPaymentsFlags {
    bool savingPaymentMode = false;
    bool syncingBranding = false;
    bool backfillingTaxRates = false;
    bool backfillingCustomerEmails = false;
    bool backfillingRefunds = false;
    bool testingSmtp = false;
    bool savingPricesIncludeIva = false;
    bool exportingFiscal = false;
    bool creatingLocation = false;
    bool registeringReader = false;
    bool importingReader = false;
    QString readerRegistrationKind = QStringLiteral("code");
    QString pairingCode;
    QString readerLabel = QStringLiteral("Reception");
    QString readerId;
    QString locationAddress;
    QString locationCity;
    QString locationPostalCode;
    QString locationProvince;
};

// The owner's "Impostazioni": entries grouped by section, each opening its card in a draggable
// sheet, all read from the one settings bundle. section opens one card once on arrival.
class OwnerSettingsScreen : public QWidget {
    Q_OBJECT
public:
    OwnerSettingsScreen(ProviderContainer& container, std::optional<QString> section, QWidget* parent = nullptr);
    ~OwnerSettingsScreen() override;

    std::optional<QString> section() const { return m_section; }
    const OwnerSettingsState& state() const { return m_state; }
    bool isLoading() const { return m_loading; }
    QString shownView() const;
    int loadsApplied() const { return m_loadsApplied; }
    bool deepLinkConsumed() const { return m_deepLinkConsumed; }

    void loadAll(bool forceRefresh = false);
    // Opens the entry's card in a sheet (as a tap on it does).
    void openEntry(const QString& title);
    SettingsEntryRow* entry(const QString& title) const;
    QWidget* stripeCard() const { return m_stripeCard; }
    PullRefreshArea* pullArea() const { return m_pull; }
    QLabel* headerName() const { return m_headerName; }

    // The open sheet, its title and its scrolling area; nothing when none is open.
    AppSheet* activeSheet() const { return m_sheet; }
    QString activeSheetTitle() const { return m_sheetTitle; }
    QScrollArea* activeSheetScroll() const { return m_sheetScroll; }
    void refreshActiveSheet();
    OnboardingSpotlight* tourOverlay() const { return m_tourOverlay.get(); }
    QWidget* gymIdentityKey() const { return m_gymIdentityKey; }
    QWidget* welcomeMessageKey() const { return m_welcomeMessageKey; }

    // A failed request's text: the backend's "detail" when it holds one, else the reason.
    static QString backendError(const std::exception& e);

    // The cards (built from the state at every rebuild of their sheet).
    QWidget* buildGymInfoCard();
    QWidget* buildShowerCard();
    QWidget* buildCommissionsCard();
    QWidget* buildTurnstileCard();
    QWidget* buildPaymentModeCard();
    QWidget* buildOwnerLumoraCard(QWidget* parent);
    QWidget* buildLumoraSettingsBody();
    QWidget* buildPosCard();
    QWidget* buildSmtpCard();
    QWidget* buildFiscalCard();
    QWidget* fiscalKey() const { return m_fiscalKey; }
    QWidget* buildImportCard();
    QWidget* importClientsKey() const { return m_importClientsKey; }
    bool isImporting() const { return m_importing; }
    const SettingsPaymentsFlags& paymentsFlags() const { return m_pay; }
    // A button's action that starts one of the screen's operations (nothing once it is gone).
    std::function<void()> taskAction(QCoro::Task<> (OwnerSettingsScreen::*operation)());
    LumoraDataSummary* lumoraLedger() const;
    // The RT section of the open "Terminale POS" sheet (it lives as long as that sheet).
    OwnerRtFiscalSection* rtSection() const;

    // Payment mode and the payment provider's account.
    QCoro::Task<> savePaymentMode(QString mode);
    QCoro::Task<> setPaymentMethod(std::optional<bool> pos, std::optional<bool> online);
    QCoro::Task<> openStripeDashboard();
    QCoro::Task<> startStripeConnect();
    QCoro::Task<> confirmDisconnectStripe();
    QCoro::Task<std::optional<QString>> pickBusinessType();
    QCoro::Task<std::optional<QString>> pickStripeEmail();
    void openLumoraSettingsSheet();
    QCoro::Task<> runStripeBrandingSync();
    QCoro::Task<> runTaxRateBackfill();
    QCoro::Task<> runCustomerEmailBackfill();
    QCoro::Task<> runRefundBackfill();
    // A link from the backend: refused unless the opener allows it ("Errore: ", nothing opened
    // or copied); then the browser, the platform's handler, else the link goes on the clipboard
    // and a lasting "Copia" snackbar says so. True when something opened it.
    bool openBackendLink(const QString& link);

    // Card terminal.
    QCoro::Task<> loadTerminalStatus();
    QCoro::Task<> createTerminalLocation();
    QCoro::Task<> registerReaderByCode();
    QCoro::Task<> registerSimulatedReader();
    QCoro::Task<> importExistingReader();
    void setReaderRegistrationKind(const QString& kind);

    // Fiscal data and the accountant's export (the later date first).
    QCoro::Task<> saveTaxRegime(QString key);
    QCoro::Task<> saveLegalField(QString key, QString label, QString text,
                                 std::optional<QString> OwnerSettingsState::*field);
    QCoro::Task<> savePricesIncludeIva(bool value);
    QCoro::Task<> exportFiscalPreviousMonth();
    QCoro::Task<> exportFiscalCustomRange();
    QCoro::Task<> runFiscalExport(QDate end, QDate start);

    // The client import: the file picked, its preview, the owner's choice, the import, its outcome.
    QCoro::Task<> importCsv();
    void showImportResultDialog(const QJsonObject& result);

    // Outgoing e-mail.
    QCoro::Task<> startOAuth(QString provider);
    QCoro::Task<> loadSmtpSettings();
    QCoro::Task<> testSmtp();
    QCoro::Task<> disconnectOAuth();
    void showSmtpModal();

    QCoro::Task<> activateGym(GymInfo gym);
    QCoro::Task<> pickAndUploadGymLogo();
    QCoro::Task<> saveShowers(QString timer, QString limit);
    QCoro::Task<> saveTrainerRate(QJsonObject trainer, QLineEdit* field);
    QCoro::Task<> applyToAll(QLineEdit* field);
    QCoro::Task<> generateDeviceKey();
    QCoro::Task<> saveGateDuration(QLineEdit* field);
    bool isApplyingAll() const { return m_applyingAll; }
    bool isUploadingLogo() const { return m_uploadingLogo; }
    bool isKioskGuideExpanded() const { return m_kioskGuideExpanded; }
    void setKioskGuideExpanded(bool expanded);
    QString kioskInstallCommand() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void start();
    void applyBundle(const QJsonObject& bundle);
    void onGymChanged(const std::optional<QString>& gym);
    void consumeDeepLink();
    void actOnSection(const QString& section);
    void render();
    void openInSheet(const QString& title, std::function<QWidget*()> builder);
    void onSheetClosed(AppSheet* sheet);
    void maybeShowTourSpotlight();
    void showTourOverlay();
    void removeTourOverlay();
    void scrollInto(QScrollArea* area, QWidget* target, int ms, double alignment);
    void snack(const QString& text, int ms = 4000);
    void colouredSnack(const QString& text, const std::optional<QColor>& background, int ms = 4000);
    // Posts one gym setting; the text to show when it failed (the backend's detail), else nothing.
    QCoro::Task<std::optional<QString>> postGymSetting(QString key, OJson value);
    // Sets the flag and rebuilds the open sheet; false when it was already set (a run is under way).
    bool startBusy(bool SettingsPaymentsFlags::*flag);
    // One maintenance run of the payments settings sheet: its flag, the request, the summary.
    QCoro::Task<> runPaymentsMaintenance(bool SettingsPaymentsFlags::*flag, int which);
    // The terminal actions' frame: the flag set while request runs, then the reload.
    QCoro::Task<> runTerminalAction(bool SettingsPaymentsFlags::*flag, OJson body, int which);
    void setImporting(bool on);
    void successSnack(const QString& text);
    void errorSnack(const QString& text);
    std::function<QWidget*()> cardBuilder(const QString& title);
    QWidget* placeholderCard(const QString& title);
    void showGymNameModal();
    void showAddressModal();
    void showWelcomeMessageModal();
    void showCreateGymDialog();
    QCoro::Task<> createGym(QString name);
    // Sends one text setting of the gym ("gym_address" or "welcome_message_template").
    QCoro::Task<> saveGymText(SettingsEditDialog* dialog, QString key, QString text, QString confirmation);

    ProviderContainer& m_container;
    std::optional<QString> m_section;
    std::shared_ptr<TimerSource> m_timers;
    OwnerSettingsState m_state;
    bool m_loading = true;
    bool m_listening = false;
    bool m_importing = false;
    bool m_uploadingLogo = false;
    bool m_kioskGuideExpanded = false;
    bool m_applyingAll = false;
    SettingsPaymentsFlags m_pay;
    QPointer<LumoraDataSummary> m_ledger;
    QPointer<OwnerRtFiscalSection> m_rtSection;
    bool m_deepLinkConsumed = false;
    int m_loadsApplied = 0;
    std::optional<QString> m_lastActiveGymId;

    QStackedWidget* m_views;
    PullRefreshArea* m_pull;
    QWidget* m_appBar;
    QLabel* m_bigTitle;
    QVBoxLayout* m_listCol;
    QLabel* m_headerName = nullptr;
    QHash<QString, QPointer<SettingsEntryRow>> m_entries;
    QPointer<QWidget> m_stripeCard;
    QPointer<QWidget> m_paymentModeKey;
    QPointer<QWidget> m_gymIdentityKey;
    QPointer<QWidget> m_logoKey;
    QPointer<QWidget> m_welcomeMessageKey;
    QPointer<QWidget> m_fiscalKey;
    QPointer<QWidget> m_importClientsKey;

    QPointer<AppSheet> m_sheet;
    QString m_sheetTitle;
    QPointer<QScrollArea> m_sheetScroll;
    std::function<void()> m_activeSheetRebuild;
    std::unique_ptr<OnboardingSpotlight> m_tourOverlay;
    std::unique_ptr<ArmedTimer> m_tourTimer;
    std::unique_ptr<ArmedTimer> m_tourScrollTimer;
};
