#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QWidget>

#include <optional>

class ProviderContainer;
class QVBoxLayout;

namespace privacysheet {
// The export as written: JSON indented by two blanks, UTF-8; "{}" for an empty map.
QByteArray exportBytes(const QJsonObject& data);
// "corvanta-export-2025-03-07.json" for that local day.
QString exportFileName(const QDate& day);
} // namespace privacysheet

// "Impostazioni Privacy": who may write to the client (sent at once, one request at a time,
// the last choice last), the export of his data to a file, the erasure of his account and the
// legal pages.
class ClientPrivacySheet : public QWidget {
    Q_OBJECT
public:
    explicit ClientPrivacySheet(ProviderContainer& ref, QWidget* parent = nullptr);

    QString mode() const { return m_mode; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_sending; }
    // The option rows by mode, the actions by title.
    QWidget* option(const QString& mode) const { return m_optionRows.value(mode); }
    QWidget* action(const QString& title) const { return m_actions.value(title); }

    void setMode(const QString& mode);
    QCoro::Task<> exportData();
    QCoro::Task<> confirmEraseAccount();
    void openLegalPage(const QString& page);

Q_SIGNALS:
    void modeLoaded();
    void modeSettled();
    void exportEnded();

private:
    QCoro::Task<> loadPrivacy();
    QCoro::Task<> sendModes(QString mode);
    void redrawOptions();

    ProviderContainer& m_ref;
    QString m_mode = QStringLiteral("public");
    QString m_stored = QStringLiteral("public");
    std::optional<QString> m_pending;
    bool m_loading = true;
    bool m_sending = false;
    QVBoxLayout* m_options = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_savingSpinner = nullptr;
    QMap<QString, QWidget*> m_optionRows;
    QMap<QString, QWidget*> m_actions;
};

// Opens the sheet over context (the settings' "Privacy").
QCoro::Task<> showClientPrivacySheet(QWidget* context, ProviderContainer& ref);
