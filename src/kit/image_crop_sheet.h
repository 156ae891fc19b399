#pragma once

#include "kit/image_crop_math.h"

#include <QCoroTask>
#include <QFutureWatcher>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QVariantAnimation;

// The photo under the round frame: drag to move, wheel or pinch to zoom. Until the image is set
// it shows a spinner.
class CropWorkArea : public QWidget {
    Q_OBJECT
public:
    explicit CropWorkArea(QWidget* parent = nullptr);

    // image is what is painted; size is the decoded image's own size, which the geometry uses
    // (the painted copy may be a reduced one).
    void setImage(const QImage& image, const QSize& size);
    bool hasImage() const { return !m_imageSize.isEmpty(); }
    QSize imageSize() const { return m_imageSize; }

    const ImageCrop::View& view() const { return m_view; }
    qreal frameDiameter() const;
    // The crop of what is shown now.
    ImageCrop::Request request() const;

    // One zoom gesture about the centre, as the wheel and the pinch do.
    void zoomBy(qreal scale);

Q_SIGNALS:
    void viewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void paintImage(QPainter& painter) const;
    void paintSpinner(QPainter& painter) const;
    void paintHint(QPainter& painter) const;
    const QPixmap& overlay();
    void applyGesture(qreal scale, const QPointF& focalDelta);

    QPixmap m_pixmap;
    QSize m_imageSize;
    ImageCrop::View m_view;
    bool m_dragging = false;
    QPointF m_lastPos;
    qreal m_pinchScale = 1.0;
    QPixmap m_overlay;
    qreal m_overlayFrame = -1.0;
    QVariantAnimation* m_spinner = nullptr;
};

// The full-window page that frames a picked photo: "X" closes it with nothing, "Fatto" gives
// the framed square as a 600 × 600 JPEG. It lays itself over host and follows its size.
// finished is emitted exactly once (also when the host goes away); whoever shows the sheet
// deletes it after that.
class ImageCropSheet : public QWidget {
    Q_OBJECT
public:
    ImageCropSheet(QByteArray bytes, QWidget* host);
    ~ImageCropSheet() override;

    bool isImageReady() const;
    bool isBusy() const { return m_busy; }
    bool isFinished() const { return m_finished; }
    // How many crops "Fatto" has started; the busy guard keeps it at one per press.
    int cropsStarted() const { return m_cropsStarted; }
    CropWorkArea* workArea() const { return m_area; }

public Q_SLOTS:
    // "Fatto": crops off the UI thread; does nothing while loading or busy.
    void confirm();
    // "X" and the back key: no result.
    void cancel();

Q_SIGNALS:
    void finished(const std::optional<QByteArray>& result);
    // The display decode ended; decoded is false for bytes that are not an image.
    void loaded(bool decoded);
    void busyChanged(bool busy);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Decoded {
        QImage display;
        QSize size;
    };
    void startDecode();
    void onDecoded();
    void onCropped();
    void setBusy(bool busy);
    void finish(const std::optional<QByteArray>& result);
    void updateDoneButton();
    void onHostDestroyed();

    QByteArray m_bytes;
    QPointer<QWidget> m_host;
    QWidget* m_topBar = nullptr;
    QAbstractButton* m_closeButton = nullptr;
    QAbstractButton* m_doneButton = nullptr;
    CropWorkArea* m_area = nullptr;
    QFutureWatcher<Decoded> m_decodeWatcher;
    QFutureWatcher<std::optional<QByteArray>> m_cropWatcher;
    bool m_busy = false;
    bool m_finished = false;
    int m_cropsStarted = 0;
};

// Shows the crop sheet over parent's window and completes with the JPEG bytes of the crop, or
// with nothing when the user closes it. It never blocks: the sheet is an overlay awaited by
// its finished signal.
QCoro::Task<std::optional<QByteArray>> showImageCropSheet(QWidget* parent, QByteArray bytes);
