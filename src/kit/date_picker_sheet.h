#pragma once

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <optional>

class QWidget;

// A date picked on a calendar in the window's overlay, between first and last, opening on
// initial (brought inside the range); nothing when cancelled. A help text, when given, heads it.
QCoro::Task<std::optional<QDate>> pickCalendarDate(QWidget* context, QDate first, QDate initial, QDate last,
                                                   QString helpText = {});
