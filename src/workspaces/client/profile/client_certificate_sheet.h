#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QWidget>

#include <optional>

class ProviderContainer;
class QVBoxLayout;

namespace certificatesheet {
// The picked image fitted within 2000 × 2800 (never enlarged) as JPEG at quality 85; nothing
// when the bytes are no image.
std::optional<QByteArray> fittedJpeg(const QByteArray& picked);
// Where a stored file opens: an "http" address as it is; any other path on the API base with
// exactly one "/" between them. Nothing for an empty path.
std::optional<QString> fileAddress(const QString& apiBase, const QString& fileUrl);
} // namespace certificatesheet

// "Certificato Medico": the state of the client's sports medical certificate (waiting,
// approved with its validity, rejected with the reason), its file, and the upload of a new one.
class ClientCertificateSheet : public QWidget {
    Q_OBJECT
public:
    explicit ClientCertificateSheet(ProviderContainer& ref, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isUploading() const { return m_uploading; }
    const std::optional<QJsonObject>& certificate() const { return m_certificate; }
    // The texts shown in the card (label, badge, expiry line, reason), for a look.
    QStringList shownTexts() const;

    QCoro::Task<> loadCertificate();
    QCoro::Task<> uploadCertificate();
    void viewFile();

Q_SIGNALS:
    void loaded();
    void uploadEnded(bool ok);

private:
    void redraw();
    QWidget* buildCard(QWidget* parent) const;

    ProviderContainer& m_ref;
    bool m_loading = true;
    bool m_uploading = false;
    std::optional<QJsonObject> m_certificate;
    QVBoxLayout* m_body = nullptr;
};

// Opens the sheet over context (the settings' "Certificato Medico").
QCoro::Task<> showClientCertificateSheet(QWidget* context, ProviderContainer& ref);
