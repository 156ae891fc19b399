#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QWidget;

namespace clientrecord {

// The record's sheets: a drag handle, the title with a close button, a divider, and a body of
// three pages (a spinner, the error view, a scrolling column).
struct RecordSheetFrame {
    QStackedWidget* body;
    QLabel* error;
    QScrollArea* scroll;
};
RecordSheetFrame buildRecordSheetFrame(QWidget* sheet, const QString& title, const char* closeName,
                                       const char* errorName);
// What a failed load shows: the answer's "detail" when the backend sent one, else fixed.
QString recordFailureText(const std::exception_ptr& error, const QString& fixed);
// At most 90 % of the window's height.
int recordSheetHeight(const QWidget* sheet);
// Shows content in a sheet over the window of context; ends when it closes.
QCoro::Task<> openRecordSheet(QWidget* context, QWidget* content);

} // namespace clientrecord
