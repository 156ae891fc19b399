#pragma once

#include "core/platform/provider_decl.h"
#include "features/payments/fiscal/rt_printer_discovery.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class ProviderContainer;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The printer scan the RT section runs (tests put one with a fake probe on loopback in).
extern const Provider<RtPrinterDiscovery> ownerRtDiscoveryProvider;

// "Cassa fiscale (RT)": the fiscal provider, the RT serial number and, for a printer this
// application drives, its model and LAN address (with a scan of the network); the tax agency's
// counts and the manual transmission. It loads and saves its own configuration.
class OwnerRtFiscalSection : public QWidget {
    Q_OBJECT
public:
    struct RtProvider {
        QString key;
        QString label;
    };
    struct PrinterModel {
        const char* key;
        const char* label;
    };
    // The models offered; "generic" (numbers that are not fiscal) is read back but not offered.
    static QList<PrinterModel> offeredModels();
    static QString modelLabel(const QString& key);
    // A typed printer address: a private IPv4 (10/8, 172.16/12, 192.168/16) or loopback.
    static bool isAcceptedPrinterAddress(const QString& text);

    OwnerRtFiscalSection(ProviderContainer& container, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    std::optional<QString> loadError() const { return m_loadError; }
    QString fiscalProvider() const { return m_provider; }
    QString printerModel() const { return m_printerModel; }
    bool addressMasked() const { return m_addressMasked; }
    std::optional<QHash<QString, int>> adeCounts() const { return m_adeCounts; }
    bool isScanning() const { return m_scanning; }
    QList<DiscoveredPrinter> discoveredPrinters() const { return m_found; }
    std::optional<QString> scanMessage() const { return m_scanMessage; }
    QComboBox* providerMenu() const { return m_providerMenu; }
    QComboBox* modelMenu() const { return m_modelMenu; }
    QLineEdit* serialInput() const { return m_serial; }
    QLineEdit* addressInput() const { return m_address; }
    QPushButton* scanButton() const { return m_scan; }
    QPushButton* saveButton() const { return m_save; }

    QCoro::Task<> load();
    QCoro::Task<> save();
    QCoro::Task<> pushAde();
    QCoro::Task<> scanForPrinter();
    void useDiscovered(const DiscoveredPrinter& printer);
    void chooseProvider(const QString& key);

Q_SIGNALS:
    void loaded();
    // After the shown progress changed (the button's text is current).
    void scanProgressed(int done, int total);
    void scanFinished();
    void saved();

private:
    void refresh();
    void rebuildFound();
    void rebuildAde();
    void snack(const QString& text, const QColor& background);

    ProviderContainer& m_container;
    bool m_loading = true;
    std::optional<QString> m_loadError;
    bool m_saving = false;
    bool m_pushing = false;
    QString m_provider = QStringLiteral("none");
    QList<RtProvider> m_providers{{QStringLiteral("none"), QStringLiteral("Nessuno (esente)")}};
    QString m_printerModel = QStringLiteral("epson_fp90");
    bool m_addressMasked = false;
    std::optional<QHash<QString, int>> m_adeCounts;
    std::optional<QString> m_lastSubmittedAt;
    bool m_scanning = false;
    int m_scanDone = 0;
    int m_scanTotal = 0;
    QList<DiscoveredPrinter> m_found;
    std::optional<QString> m_scanMessage;
    bool m_filling = false;

    QWidget* m_spinner;
    QFrame* m_errorBox;
    QLabel* m_errorText;
    QWidget* m_body;
    QComboBox* m_providerMenu;
    QLineEdit* m_serial;
    QWidget* m_local;
    QComboBox* m_modelMenu;
    QLabel* m_genericWarning;
    QLineEdit* m_address;
    QLabel* m_addressError;
    QPushButton* m_scan;
    QFrame* m_foundBox;
    QLabel* m_scanNote;
    QPushButton* m_save;
    QFrame* m_adeBox;
};
