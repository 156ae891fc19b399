#pragma once

#include <QCoroTask>
#include <QDate>

#include <optional>

class QWidget;

// A date picked on a calendar in the window's overlay, between first and last, opening on
// initial (brought inside the range); nothing when cancelled.
QCoro::Task<std::optional<QDate>> pickCalendarDate(QWidget* context, QDate first, QDate initial, QDate last);
