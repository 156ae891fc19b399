#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class ArmedTimer;
class LumoraDataSummary;
class ProviderContainer;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TimerSource;
template <typename T> struct Provider;

// The status poll of the payment account card (tests hand in manual timers).
extern const Provider<TimerSource> professionalTimersProvider;

namespace professional {
// "https://" + the "web/app_host" setting, unless the setting already names a scheme.
QString webAppBase(ProviderContainer& ref);
// The failure text of an action: the answer's "detail", else its body as text, else an
// Italian sentence of its kind.
QString actionErrorText(std::exception_ptr error, bool bodyAsText);
} // namespace professional

// The "Lumora" card: the professional's payment account, its setup in the browser, its
// dashboard, the disconnection and, once payments can be received, his ledger.
class ProfessionalStripeConnectCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 5000;
    static constexpr int kErrorSnackMs = 8000;

    explicit ProfessionalStripeConnectCard(ProviderContainer& ref, QWidget* parent = nullptr);
    ~ProfessionalStripeConnectCard() override;

    bool isLoading() const { return m_loading; }
    bool isConnected() const { return m_connected; }
    bool canReceivePayments() const { return m_canReceive; }
    std::optional<QString> businessName() const { return m_businessName; }
    bool isPolling() const { return bool(m_timer); }
    QString chipText() const;
    LumoraDataSummary* ledger() const;

    QCoro::Task<> checkStatus();
    QCoro::Task<> startOnboarding();
    QCoro::Task<> openDashboard();
    QCoro::Task<> disconnect();

Q_SIGNALS:
    void statusRead();
    void actionEnded();

private:
    void ensurePolling();
    void rebuild();
    QPushButton* buildDisconnectLink(QWidget* parent);

    ProviderContainer& m_ref;
    bool m_loading = true;
    bool m_connected = false;
    bool m_canReceive = false;
    std::optional<QString> m_businessName;
    std::unique_ptr<ArmedTimer> m_timer;
    QLabel* m_subtitle = nullptr;
    QLabel* m_chip = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_outer = nullptr;
    QPointer<LumoraDataSummary> m_ledger;
};

// The reminder shown while the account's receipts still carry the platform's name.
class StripeBrandingNudge : public QWidget {
    Q_OBJECT
public:
    StripeBrandingNudge(ProviderContainer& ref, QString statusPath, QString dashboardPath,
                        QWidget* parent = nullptr);
    static StripeBrandingNudge* professional(ProviderContainer& ref, QWidget* parent = nullptr);

    QString statusPath() const { return m_statusPath; }
    QString dashboardPath() const { return m_dashboardPath; }
    bool isBusy() const { return m_busy; }
    bool hasChecked() const { return m_checked; }
    QCoro::Task<> openDashboard();

Q_SIGNALS:
    void checked();
    void dashboardEnded();

private:
    QCoro::Task<> check();

    ProviderContainer& m_ref;
    QString m_statusPath;
    QString m_dashboardPath;
    bool m_busy = false;
    bool m_checked = false;
    QPushButton* m_button = nullptr;
};

// The professional's fiscal identity: regime, names on his receipts, VAT switch and counter.
class ProfessionalFiscalSection : public QWidget {
    Q_OBJECT
public:
    explicit ProfessionalFiscalSection(ProviderContainer& ref, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    std::optional<QString> loadError() const { return m_error; }
    std::optional<QString> regimeKey() const { return m_regime; }
    bool sdiRequired() const { return m_sdi; }
    QComboBox* regimeBox() const { return m_regimeBox; }
    QLineEdit* businessField() const { return m_business; }
    QLineEdit* vatField() const { return m_vat; }
    QLineEdit* addressField() const { return m_address; }
    QCheckBox* ivaSwitch() const { return m_iva; }
    QLabel* notice() const { return m_notice; }
    QLabel* counterLine() const { return m_counter; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* retryButton() const { return m_retry; }

    QCoro::Task<> load();
    QCoro::Task<> save();

Q_SIGNALS:
    void loaded();
    void saved();

private:
    void showState();
    void fillRegimes();

    ProviderContainer& m_ref;
    bool m_loading = true;
    bool m_saving = false;
    std::optional<QString> m_error;
    std::optional<QString> m_regime;
    bool m_sdi = false;
    QList<std::pair<QString, QString>> m_regimes;   // key, label
    std::optional<qint64> m_counterValue;
    std::optional<qint64> m_counterYear;
    QWidget* m_spinner = nullptr;
    QWidget* m_errorBox = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_form = nullptr;
    QComboBox* m_regimeBox = nullptr;
    QLineEdit* m_business = nullptr;
    QLineEdit* m_vat = nullptr;
    QLineEdit* m_address = nullptr;
    QCheckBox* m_iva = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_save = nullptr;
};
