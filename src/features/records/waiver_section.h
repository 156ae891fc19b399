#pragma once

#include "features/records/record_widgets.h"

#include <QCoroTask>
#include <QFrame>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class ProviderContainer;
class QStackedWidget;
class QVBoxLayout;
class RecordsOps;

// The signed waiver's line in the client record; a tap opens the signed waiver when it has an id.
class WaiverSection : public clientrecord::RecordPanel {
    Q_OBJECT
public:
    WaiverSection(const QJsonObject& waiver, ProviderContainer& ref, QWidget* parent = nullptr);
    bool isTappable() const { return !m_id.isEmpty(); }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString m_id;
    ProviderContainer& m_ref;
};

// A signature as stored (bare base64 or a data URL): its image, or "Impossibile mostrare la firma".
class WaiverSignatureImage : public QLabel {
    Q_OBJECT
public:
    explicit WaiverSignatureImage(const QString& data, QWidget* parent = nullptr);
    // The image the text holds; nothing when it is not base64 or not an image.
    static std::optional<QImage> decode(const QString& data);
    bool hasImage() const { return m_hasImage; }

private:
    bool m_hasImage = false;
};

// The signed waiver: integrity verdicts, the missing-second-signature warning, both signatures,
// the signed text and the hashes, loaded once when it opens.
class WaiverDetailSheet : public QWidget {
    Q_OBJECT
public:
    WaiverDetailSheet(ProviderContainer& ref, QString waiverId, QWidget* parent = nullptr);
    bool isLoading() const { return m_loading; }
    std::optional<QString> errorText() const { return m_error; }
    QSize sizeHint() const override;

private:
    QCoro::Task<> load();
    void render();

    QString m_id;
    std::shared_ptr<RecordsOps> m_ops;
    std::optional<QJsonObject> m_record;
    std::optional<QString> m_error;
    bool m_loading = true;
    QStackedWidget* m_body;
    QLabel* m_errorLabel;
    QWidget* m_page;
};

QCoro::Task<> showWaiverDetailSheet(QWidget* context, ProviderContainer& ref, QString waiverId);
