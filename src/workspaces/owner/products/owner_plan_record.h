#pragma once

#include "core/utils/ordered_json.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// A plan of the dashboard bundle as its card shows it.
// The plan's length in months: duration_months, else 1 for "monthly" or no billing type, else 12.
int planCardDuration(const QVariantMap& plan);
// annual_price for 12 months, else price; a missing value falls back to price, then 0.
double planCardPrice(const QVariantMap& plan);
// "€49,90".
QString planPriceText(double price);
// "/mese", "/ 3 mesi", "/ 6 mesi", "/anno", "/anno · 12x".
QString planPeriodSuffix(const QVariantMap& plan);
// The IVA line; empty when neither the plan nor the gym has a rate.
QString planIvaLine(const QVariantMap& plan, std::optional<int> defaultRate, bool pricesIncludeIva);
// "1 abbonato", "3 abbonati".
QString planSubscribersText(const QVariantMap& plan);
bool planIsActive(const QVariantMap& plan);

// A number of a plan as its editor field shows it: an integer as digits, a decimal in its
// shortest form with at least one decimal ("49.9"); empty for anything else.
QString planNumberText(const QVariant& value);

// The plan editor's fields.
struct PlanEditorValues {
    QString name;
    QString description;
    QString monthlyPrice;
    QString termPrice; // shared by the 3- and 6-month durations
    QString annualPrice;
    QString trialDays = QStringLiteral("0");
    QString features;
    QString category;
    int duration = 12;
    int installments = 12;
    std::optional<int> ivaRate;
};

// The editor's first values for a plan, or for a new plan.
PlanEditorValues planEditorInitial(const std::optional<QVariantMap>& plan);

// The price field of the chosen duration, its label and its hint.
enum class PlanPriceField { monthly, term, annual };
PlanPriceField planPriceField(int duration);

// A typed amount: trimmed, "," as the decimal point; nothing when it cannot be read or is
// negative.
std::optional<double> readPlanAmount(const QString& text);

// The body of create and update in its key order, or what is wrong: a blank name, or an empty
// or unreadable price for the chosen duration (then nothing is sent).
struct PlanBodyResult {
    std::optional<OJson> body;
    QString nameError;
    QString priceError;
};
PlanBodyResult buildPlanBody(const PlanEditorValues& values);

// The plan the editor's preview card shows.
QVariantMap planPreview(const PlanEditorValues& values, const std::optional<QVariantMap>& plan);
