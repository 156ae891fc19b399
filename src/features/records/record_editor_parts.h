#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

class QLabel;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace clientrecord {

// The top of the record's editors: a drag handle, the title with a close button, a divider.
// The button closes the sheet holding sheet with closeResult; it is returned to be disabled.
QToolButton* addEditorHeader(QVBoxLayout* column, QWidget* sheet, const QString& title,
                             const char* closeName, const QVariant& closeResult = {});
} // namespace clientrecord
