#pragma once

#include "core/platform/provider_decl.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "kit/app_overlay.h"
class CameraScanner;
class ImagePicker;
class QAbstractButton;
class QLabel;

// The camera page's answer: a confirmed barcode or a JPEG photo.
struct ScanResult {
    QString kind; // "barcode" or "photo"
    QString code; // with "barcode"
    QByteArray bytes; // with "photo"
};

// A code the barcode mode accepts: 8 to 14 ASCII digits, the whole text (EAN-8, UPC-A,
// EAN-13, GTIN-14); nothing before or after, not even a line break.
bool isProductBarcode(const QString& value);

// One corner mark of the barcode frame: an L along the two outer edges of a 20 x 20 square.
class ScanCornerMark : public QWidget {
public:
    ScanCornerMark(bool top, bool left, QWidget* parent = nullptr);
    bool isTop() const { return m_top; }
    bool isLeft() const { return m_left; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_top;
    bool m_left;
};

// The full-window camera page: barcode mode reads codes from the preview and asks to confirm
// the one found; photo mode takes a picture or picks one from the gallery.
class LiveScannerPage : public QWidget {
    Q_OBJECT
public:
    LiveScannerPage(std::unique_ptr<CameraScanner> scanner, std::shared_ptr<ImagePicker> picker,
                    QWidget* window);
    ~LiveScannerPage() override;

    bool isBarcodeMode() const { return m_barcodeMode; }
    bool isBusy() const { return m_busy; }
    std::optional<QString> lastAcceptedCode() const { return m_lastCode; }
    CameraScanner* scanner() const { return m_scanner.get(); }
    // The confirmation sheet shown now, if any.
    AppSheet* confirmationSheet() const { return m_sheet; }
    int confirmationsOpened() const { return m_confirmations; }
    const std::optional<ScanResult>& result() const { return m_result; }
    QString titleText() const;
    QString hintText() const;

    void setBarcodeMode(bool barcode);
    // Ends the page with no answer (close button, Escape).
    void dismiss();
    QCoro::Task<> capturePhoto();
    QCoro::Task<> pickFromGallery();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void onBarcodeDetected(const QStringList& codes);
    QCoro::Task<> showBarcodeConfirmation(QString code);
    QCoro::Task<> takePhoto(bool fromCamera);
    void finish(std::optional<ScanResult> result);
    void setBusy(bool busy);
    void refreshMode();
    QWidget* buildTopBar();
    QWidget* buildBottomPanel();

    std::unique_ptr<CameraScanner> m_scanner;
    std::shared_ptr<ImagePicker> m_picker;
    bool m_barcodeMode = true;
    bool m_busy = false;
    bool m_done = false;
    int m_confirmations = 0;
    std::optional<QString> m_lastCode;
    std::optional<ScanResult> m_result;
    QPointer<AppSheet> m_sheet;

    QWidget* m_preview = nullptr;
    QWidget* m_top = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_torch = nullptr;
    QWidget* m_frame = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_bottom = nullptr;
    QAbstractButton* m_barcodeButton = nullptr;
    QAbstractButton* m_photoButton = nullptr;
    QWidget* m_barcodeActions = nullptr;
    QWidget* m_photoActions = nullptr;
    QAbstractButton* m_shutter = nullptr;
    QWidget* m_busyLayer = nullptr;
};

// Opens the camera page over the whole window; ends with its answer, or nothing when it was
// closed.
struct CameraScannerModal {
    static QCoro::Task<std::optional<ScanResult>> show(QWidget* context, ProviderContainer& container);
};
