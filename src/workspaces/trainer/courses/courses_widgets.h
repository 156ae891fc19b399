#pragma once

#include <QColor>
#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// Small builders the courses screen, the editor and the picker share.
namespace coursesui {
QLabel* text(const QString& value, int size, int weight, const QColor& colour, QWidget* parent);
// A rounded chip, tinted in accent while selected.
QPushButton* chip(const QString& label, QWidget* parent);
void styleChip(QPushButton* chip, bool selected, const QColor& accent);
// A filled rounded button.
QPushButton* filledButton(const QString& label, const QColor& fg, const QColor& bg, QWidget* parent);
// The tabs: the active label in the primary colour over a 2-pixel line.
void styleUnderlineTabs(const QList<QPushButton*>& tabs, int active);
// The two-segment control: the active half white on a light fill.
void styleSegments(const QList<QPushButton*>& segments, int active);
} // namespace coursesui
