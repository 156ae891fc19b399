#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class ApiClient;
class QNetworkAccessManager;

struct DirectUploadResult {
    QString objectPath;
    QString publicUrl;
    bool direct = true;   // false after the multipart fallback
};

// Puts a file straight into object storage through a signed URL from the backend, or through
// the backend's multipart upload when signed uploads are unavailable (503).
class UploadService {
public:
    explicit UploadService(std::shared_ptr<ApiClient> api);

    // Storage limits of the direct PUT (tests shrink them).
    struct Limits {
        int sendMs = 90000;
        int receiveMs = 30000;
    };
    void setLimits(Limits limits) { m_limits = limits; }

    QCoro::Task<DirectUploadResult> uploadToStorage(QByteArray bytes, QString contentType,
                                                    QString ext, QString kind,
                                                    std::optional<QByteArray> thumbBytes = {});

private:
    QCoro::Task<DirectUploadResult> uploadViaMultipart(QByteArray bytes, QString contentType,
                                                       QString ext, QString kind);

    std::shared_ptr<ApiClient> m_api;
    Limits m_limits;
};
