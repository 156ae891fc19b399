#pragma once

#include <QJsonObject>
#include <QString>

namespace deskplan {

// The months a desk plan runs: its "duration_months" when a positive number (or numeric text),
// else by "billing_interval" ("year" 12, "quarter" 3, anything else 1).
int months(const QJsonObject& plan);
// "€70/mese", "€189/3 mesi", "€590/anno": the price (two decimals, none for whole euros) and
// the period of the plan's duration.
QString priceText(const QJsonObject& plan);

} // namespace deskplan
