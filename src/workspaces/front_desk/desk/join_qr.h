#pragma once

#include "core/platform/provider_decl.h"

#include <QCoroTask>
#include <QLineEdit>
#include <QString>
#include <QWidget>

class QLabel;

// The gym's public join link: the API base, "/join/" and the code as one percent-encoded path
// segment. Throws ApiPathError for a blank code.
QString joinLink(const QString& gymCode);

// The join QR: the gym's name, the QR code of the link and the code under it.
class JoinQrDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kJoinQrSide = 220;
    JoinQrDialog(const QString& gymName, const QString& gymCode, const QString& link,
                 QWidget* parent = nullptr);
    QString link() const { return m_link; }
    QWidget* qrBox() const { return m_qr; }

private:
    QString m_link;
    QWidget* m_qr;
};

// Reads the gym info, then shows the join QR (or "Nessun codice palestra configurato", or
// "Errore: " and the error); completes once the dialog is open or the message shown.
QCoro::Task<> showJoinQrCodeDialog(QWidget* context, ProviderContainer& ref);
// Shows the reader check-in dialog; returns at once.
void showJoinQrScannerDialog(QWidget* context, ProviderContainer& ref);

// The desk's QR reader check-in: the reader types a member's code and Enter into a hidden
// field; the member found by id or username is checked in.
class QrScannerDialog : public QWidget {
    Q_OBJECT
public:
    explicit QrScannerDialog(ProviderContainer& ref, QWidget* parent = nullptr);
    QString status() const;
    QLineEdit* input() const { return m_input; }
    // Handles a code as the reader's Enter does.
    void submit(const QString& code);

private:
    QCoro::Task<> process(QString code);

    ProviderContainer& m_ref;
    QLineEdit* m_input;
    QLabel* m_icon;
    QLabel* m_status;
    bool m_working = false;
};
