#pragma once

#include <QColor>
#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// A dialog with one decimal field in kg (focused, prefilled with prefill): "Salva" closes it
// with the number once it parses above zero, else nothing happens; "Annulla" gives nothing.
QCoro::Task<std::optional<qreal>> askDecimal(QWidget* context, QString title, QString prefill,
                                             QString hint, QColor saveColor);
