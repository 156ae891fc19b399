#pragma once

#include "features/records/records_glyphs.h"

#include <QColor>
#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

// The small pieces the certificate sheet and the waiver viewer build with.
namespace certificatesheet {

// A small semibold text in colour on the colour at 15 %.
QLabel* certPill(const QString& text, const QColor& colour, QWidget* parent);
QWidget* certIconPill(RecordGlyph glyph, const QString& text, const QColor& colour, QWidget* parent);
// The dark box with the file's icon (PDF for a name ending in ".pdf", else an image) and name.
QWidget* certFileBox(const QString& fileName, QWidget* parent);
// A label at the left, the value at the right end.
QWidget* certRow(const QString& label, QWidget* value, QWidget* parent);
QLabel* certElided(const QString& text, QWidget* parent);
QWidget* certReasonBox(const QString& reason, QWidget* parent);
QWidget* certBusyRing(QWidget* parent);
QPushButton* certFilledButton(const QString& text, const QColor& fill, QWidget* parent, const QString& icon = {});
QPushButton* certOutlinedButton(const QString& text, const QColor& colour, QWidget* parent, const QString& icon = {});

// A tinted box that reports a left click (the waiver chip).
class CertTapBox : public QFrame {
    Q_OBJECT
public:
    CertTapBox(const QColor& tint, QWidget* parent = nullptr);

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(class QMouseEvent* e) override;
    void paintEvent(class QPaintEvent* e) override;

private:
    QColor m_tint;
};

} // namespace certificatesheet
