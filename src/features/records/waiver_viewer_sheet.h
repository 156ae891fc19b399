#pragma once

#include "kit/draggable_sheet_frame.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

class ProviderContainer;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ReceiptFileLayer;
class RecordsOps;

// The staff's view of one signed waiver: signer, date, text, both signatures, the warning, the
// integrity verdicts and "Scarica PDF", which saves the waiver as a PDF document.
class WaiverViewerSheet : public DraggableSheetFrame {
    Q_OBJECT
public:
    WaiverViewerSheet(ProviderContainer& ref, QString clientName, QString waiverId, QWidget* parent = nullptr);

    std::optional<QJsonObject> record() const { return m_record; }
    std::optional<QString> errorText() const { return m_error; }
    bool isGenerating() const { return m_generating; }
    // Builds the PDF and hands it over (saved in Downloads, else Documents); one job at a time.
    QCoro::Task<> downloadPdf();

Q_SIGNALS:
    void pdfFinished();

private:
    QCoro::Task<> load();
    void render();
    QWidget* buildIntegrity(QWidget* parent);
    void refreshButton();

    ProviderContainer& m_ref;
    std::shared_ptr<RecordsOps> m_ops;
    QString m_name;
    QString m_id;
    std::optional<QJsonObject> m_record;
    std::optional<QString> m_error;
    bool m_generating = false;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    QPushButton* m_pdfButton = nullptr;
};

// Opens the viewer as a scroll-controlled bottom sheet; ends when it closes.
QCoro::Task<> showWaiverViewer(QWidget* context, ProviderContainer& ref, QString clientName, QString waiverId);
