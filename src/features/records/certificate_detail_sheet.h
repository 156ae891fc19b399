#pragma once

#include "kit/draggable_sheet_frame.h"

#include <QColor>
#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ProviderContainer;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class RecordsOps;

// The expiry pill of a certificate state: "Valido", "In scadenza", "Scaduto", or the state
// itself in grey.
QLabel* certStatusBadge(const QString& status, QWidget* parent = nullptr);
// The same pill's text and colour, for lists that paint it.
struct CertStatusLook {
    QString text;
    QColor colour;
};
CertStatusLook certStatusLook(const QString& status);

namespace certificate {

// The file's address: "" for none, an absolute http(s) URL as it comes, otherwise the path
// joined to the API base with one "/" ("" when that would leave the API's host).
QString fullUrl(const QString& fileUrl);
bool isImageUrl(const QString& fullUrl);
// "certificato_medico_" + the client's name in lower case, blanks as "_", + "." + extension.
QString uploadFileName(const QString& clientName, const QString& extension);
// The picked file's extension: the text after its last ".", in lower case.
QString pickedExtension(const QString& path);

} // namespace certificate

// What the sheet is opened with (fixed for its life).
struct CertificateSheetInputs {
    QString clientId;
    QString clientName;
    std::optional<QJsonObject> certificate;
    std::optional<QJsonObject> waiver;
    // Runs after every change that reached the backend, even when the sheet closed meanwhile.
    std::function<void()> onChanged;
};

// The review of one client's medical certificate: the file, its approval state and expiry, the
// signed waiver's chip, and approve, reject, re-date, replace, delete and open.
class CertificateDetailSheet : public DraggableSheetFrame {
    Q_OBJECT
public:
    CertificateDetailSheet(ProviderContainer& ref, CertificateSheetInputs inputs, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    // The sheet's own copy of the certificate.
    std::optional<QJsonObject> certificate() const { return m_cert; }

    void openFile();
    QCoro::Task<> approve();
    QCoro::Task<> reject();
    QCoro::Task<> updateExpiry();
    QCoro::Task<> deleteCertificate();
    QCoro::Task<> upload();

private:
    void render();
    QWidget* buildCertificateCard();
    QWidget* buildEmptyCard();
    QWidget* buildButtons();
    QWidget* buildWaiverChip();
    void setBusy(bool busy);
    // The snackbar of this sheet (4 s) on the window's overlay.
    void snack(const QString& text);
    void closeSheet();
    // Busy, send, the change callback; then closes with doneText, or shows the failure.
    QCoro::Task<> sendClosingChange(std::function<QCoro::Task<>()> send, QString doneText);
    // The photo of the chosen source as file data and extension; nothing ends the flow.
    QCoro::Task<std::optional<std::pair<QString, QString>>> obtainUpload();

    ProviderContainer& m_ref;
    std::shared_ptr<RecordsOps> m_ops;
    CertificateSheetInputs m_in;
    std::optional<QJsonObject> m_cert;
    bool m_busy = false;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
};

// Opens the sheet as a scroll-controlled bottom sheet; ends when it closes.
QCoro::Task<> showCertificateDetailSheet(QWidget* context, ProviderContainer& ref, CertificateSheetInputs inputs);
