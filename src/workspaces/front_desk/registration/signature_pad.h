#pragma once

#include "workspaces/front_desk/registration/signature_painter.h"

#include <QImage>
#include <QList>
#include <QWidget>

// The white pad a signature is drawn on with a finger, a pen or the mouse. A press starts a
// stroke, each move adds a point, the release finishes it. Finished strokes are kept drawn in
// a cache, so a move only adds the new piece: the pad repaints in the same time however long
// the signature is.
class SignaturePad : public QWidget {
    Q_OBJECT
public:
    explicit SignaturePad(QWidget* parent = nullptr);

    const QList<SignatureStroke>& strokes() const { return m_strokes; }
    const SignatureStroke& currentStroke() const { return m_current; }
    // At least one finished stroke (the border turns green, "Cancella" shows).
    bool hasStrokes() const { return !m_strokes.isEmpty(); }
    // A finished stroke that is a line: two points apart. A tap alone signs nothing.
    bool hasDrawnLine() const;
    void clear();

    // The gestures, as the pointer events run them.
    void panStart(const QPointF& at);
    void panUpdate(const QPointF& at);
    void panEnd();

Q_SIGNALS:
    // A stroke was finished or the pad was cleared.
    void strokesChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QRectF inkArea() const;
    void ensureCache();

    QList<SignatureStroke> m_strokes;
    SignatureStroke m_current;
    bool m_panning = false;
    // Finished strokes drawn, and the current stroke's curve pieces drawn so far.
    QImage m_cache;
    bool m_cacheValid = false;
    qsizetype m_cachedPieces = 0;
};
