#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

// The small pieces the progress page's sections share.
namespace progressui {

QLabel* text(const QString& text, const QColor& color, int px, int weight, QWidget* parent,
             const QString& name = {});
// A rounded card named name; column receives its layout.
QWidget* card(QWidget* parent, QVBoxLayout** column, const QString& name);
// Removes a section's widgets (deleted once the event loop is back).
void clear(QVBoxLayout* box);
// The section's loading state: a spinner in the primary colour, height at least minHeight.
QWidget* spinner(QWidget* parent, int minHeight = 0);

} // namespace progressui
