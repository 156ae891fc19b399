#pragma once

#include <QColor>
#include <QList>
#include <QString>

class ProviderContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Small builders the courses screen, the editor and the picker share.
namespace coursesui {
QString argb(const QColor& colour);
// A widget drawn by its own style sheet rule: css inside "QWidget#name { … }".
QWidget* styledBox(const QString& name, const QString& css, QWidget* parent);
// A rounded chip, tinted in accent while selected.
QPushButton* chip(const QString& label, QWidget* parent);
void styleChip(QPushButton* chip, bool selected, const QColor& accent);
// A filled rounded button.
QPushButton* filledButton(const QString& label, const QColor& fg, const QColor& bg, QWidget* parent);
// The tabs: the active label in the primary colour over a 2-pixel line.
void styleUnderlineTabs(const QList<QPushButton*>& tabs, int active);
// The two-segment control: the active half white on a light fill.
void styleSegments(const QList<QPushButton*>& segments, int active);
// The filled inputs of the course sheets: their style, a one-line field, the label above a field.
QString formFieldStyle(const char* widgetClass);
QLineEdit* formLine(const QString& hint, const QString& value, QWidget* parent);
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent);
// The detail's tinted button: the glyph and the label in colour on a 12 % tint, a 25 % border.
QPushButton* actionButton(const QString& label, const QString& glyph, const QColor& colour, QWidget* parent);
// Opens a course's music link (https or spotify: only) in the external application; anything
// else opens nothing. False when nothing opened.
bool openMusicLink(ProviderContainer& container, const QString& url);
} // namespace coursesui
