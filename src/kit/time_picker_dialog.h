#pragma once

#include <QCoroTask>
#include <QTime>

#include <functional>
#include <optional>

class QWidget;

// The time picker of the agenda and availability editors: a dialog around a typed 24-hour
// QTimeEdit in the dark picker palette (primary, secondary, error, surface, background), "OK"
// giving the time and "Annulla" or a tap outside giving none. Any hour and minute may be chosen.
QCoro::Task<std::optional<QTime>> pickTimeDialog(QWidget* context, QTime initial);

// Tests answer the picker instead of the dialog: the answer gets the time it opened on.
// An empty function restores the dialog.
using TimePickerAnswer = std::function<std::optional<QTime>(QTime initial)>;
void setTimePickerAnswer(TimePickerAnswer answer);
