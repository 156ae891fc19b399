#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QPixmap;
class QPushButton;
class QWidget;

// Small pieces the renewal sheets share.
namespace renewalui {

// A rounded button filled with a colour, its text in another; full width.
QPushButton* filledButton(const QString& text, const QColor& fill, const QColor& content,
                          QWidget* parent = nullptr);
// A rounded button outlined in a colour; full width.
QPushButton* outlineButton(const QString& text, const QColor& color, QWidget* parent = nullptr);
// A box of faint white with rounded corners (the summary, the information rows).
QWidget* box(QWidget* parent = nullptr);
// The tinted square behind an icon or initials.
QString tint(const QColor& color, double opacity);

// The line icons of the payment methods and waits, drawn with the painter.
enum class RenewalGlyph { banknote, card, qr, contactless, bank, terminal };
QPixmap glyphPixmap(RenewalGlyph glyph, int size, const QColor& color);

} // namespace renewalui
