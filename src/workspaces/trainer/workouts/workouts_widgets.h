#pragma once

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QComboBox;
class QWidget;

// The small inputs and texts the workouts page's views share.
namespace workoutsui {

// The search field: 44 high, white at 5%, rounded 18, a search glyph and a grey hint.
QLineEdit* searchBar(const QString& hint, QWidget* parent);
// A labelled single-line field, white at 6%, rounded 12, a primary border when focused.
QLineEdit* inputField(const QString& hint, QWidget* parent);
QPlainTextEdit* textArea(int lines, QWidget* parent);
QComboBox* dropDown(QWidget* parent);
// A field with its grey caption above it.
QWidget* captioned(const QString& caption, QWidget* field, QWidget* parent);
// The square plus button of the headers and tabs.
QPushButton* plusButton(const QString& objectName, QWidget* parent, int side = 32);
// The grey close glyph of a dialog's header, 32 square.
QPushButton* closeButton(const QString& objectName, QWidget* parent);
// A round tinted icon button (edit, delete) showing a glyph.
QPushButton* tintButton(const QString& glyph, const QColor& colour, const QString& objectName, QWidget* parent);

// The failure's own text, and the same after "Errore: ", for the page's snackbars.
QString failureReason(const std::exception_ptr& failure);
QString failureText(const std::exception_ptr& failure);
// A 4 s snackbar on anchor's overlay, on a background of its own when given; nothing when
// anchor is gone or has no overlay.
void snack(QWidget* anchor, const QString& message, const QColor& background = {});
// Awaits the request; a failure shows "Errore: " and its text on anchor (when it is still
// there) and gives false.
QCoro::Task<bool> sendOrSnack(QPointer<QWidget> anchor, std::function<QCoro::Task<>()> request);
// Closes the sheet holding widget, when there is one.
void closeSheetOf(QWidget* widget);

} // namespace workoutsui
