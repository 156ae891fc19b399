/*
 * Turns a plan record from the backend into card texts and editor values, and turns the editor's
 * values back into a request body or a preview record. The card functions read a loosely typed map
 * through two number readers that yield nothing for unusable values, and each caller picks its own
 * fallback. The duration in months steers the rest: it decides which price counts, which suffix is
 * shown and which price key is sent. planPreview writes the keys the card functions read, so a
 * draft can be drawn like a saved plan.
 */
#include "workspaces/owner/products/owner_plan_record.h"

#include "core/utils/money_format.h"
#include "core/utils/number_parse.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace {

std::optional<double> planRecordNumber(const QVariantMap& plan, const char* key)
{
    const QVariant v = plan.value(QLatin1String(key));
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    // QVariant would convert the text "29.9" to a number, so strings are refused by type. NaN and
    // infinity are refused too, which keeps them out of the arithmetic and the int casts.
    if (!ok || v.metaType().id() == QMetaType::QString || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<int> planRecordWhole(const QVariantMap& plan, const char* key)
{
    const std::optional<double> d = planRecordNumber(plan, key);
    // The limit keeps the cast within int, whose maximum is about 2.1 billion. The fraction is
    // cut, not rounded: 12.9 gives 12.
    if (!d || std::abs(*d) > 1e9)
        return std::nullopt;
    return int(std::trunc(*d));
}

QString planRecordAmount(double euros) { return formatMoney(euros, MoneyStyle::euroComma); }

} // namespace

int planCardDuration(const QVariantMap& plan)
{
    if (const std::optional<int> d = planRecordWhole(plan, "duration_months"))
        return *d;
    const QString billing = plan.value(QStringLiteral("billing_type")).toString();
    // Used only without a readable duration: a missing or "monthly" billing type counts as 1
    // month, any other as 12.
    return billing.isEmpty() || billing == QLatin1String("monthly") ? 1 : 12;
}

double planCardPrice(const QVariantMap& plan)
{
    const std::optional<double> price = planRecordNumber(plan, "price");
    // The annual price counts only for 12 months. With price 30 and annual_price 300, a yearly
    // plan gives 300 and a 3-month plan 30; a yearly plan without annual_price falls back to 30.
    if (planCardDuration(plan) == 12)
        if (const std::optional<double> annual = planRecordNumber(plan, "annual_price"))
            return *annual;
    return price.value_or(0.0);
}

QString planPriceText(double price) { return planRecordAmount(price); }

QString planPeriodSuffix(const QVariantMap& plan)
{
    switch (planCardDuration(plan)) {
    case 1:
        return QStringLiteral("/mese");
    case 3:
        return QStringLiteral("/ 3 mesi");
    case 6:
        return QStringLiteral("/ 6 mesi");
    // Durations other than 1, 3 and 6 are worded as yearly. With 12 installments the text is
    // "/anno · 12x"; with 1, 0 or none it is just "/anno".
    default: {
        const int count = planRecordWhole(plan, "installment_count").value_or(1);
        if (count <= 1)
            return QStringLiteral("/anno");
        return QStringLiteral("/anno · %1x").arg(count);
    }
    }
}

QString planIvaLine(const QVariantMap& plan, std::optional<int> defaultRate, bool pricesIncludeIva)
{
    // The plan's own rate wins over the default even when it is 0, because only its presence is
    // tested. A plan at 0 therefore reads as exempt, and no rate at all gives an empty line.
    std::optional<int> rate = planRecordWhole(plan, "iva_rate_percent");
    if (!rate)
        rate = defaultRate;
    if (!rate)
        return {};
    if (*rate == 0)
        return QStringLiteral("Esente IVA");
    const double price = planCardPrice(plan);
    if (pricesIncludeIva) {
        // The tax is taken out of the price: 122 at 22% gives 122 / 1.22 = 100 net and 22 tax.
        // Taking the tax as the difference makes the two parts add up to the price before
        // rounding.
        const double net = price / (1.0 + *rate / 100.0);
        return QStringLiteral("%1 + %2 IVA %3%").arg(planRecordAmount(net), planRecordAmount(price - net)).arg(*rate);
    }
    // Here the tax comes on top: 100 at 22% gives 22 tax and a total of 122.
    const double tax = *rate * price / 100.0;
    return QStringLiteral("+ %1 IVA %2% · %3 tot").arg(planRecordAmount(tax)).arg(*rate).arg(planRecordAmount(price + tax));
}

QString planSubscribersText(const QVariantMap& plan)
{
    const int n = planRecordWhole(plan, "active_subscriptions").value_or(0);
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? QStringLiteral("abbonato") : QStringLiteral("abbonati"));
}

bool planIsActive(const QVariantMap& plan)
{
    const QVariant v = plan.value(QStringLiteral("is_active"));
    // Only a real boolean true counts. A missing value, the number 1 or the text "true" all read
    // as inactive.
    return v.metaType().id() == QMetaType::Bool && v.toBool();
}

// Writes a number as editable text: the integer 30 becomes "30" and the double 30.0 becomes
// "30.0". Text and missing values give an empty string, which planEditorInitial relies on for its
// trial fallback.
QString planNumberText(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return {};
        QString s = QString::number(d, 'g', QLocale::FloatingPointShortest);
        // The shortest form may use an exponent, such as 1e+20. It is written again in plain
        // digits, so the field shows 100000000000000000000.0.
        if (s.contains(QLatin1Char('e'))) {
            s = QString::number(d, 'f', QLocale::FloatingPointShortest);
        }
        if (!s.contains(QLatin1Char('.')))
            s += QStringLiteral(".0");
        return s;
    }
    default:
        return {};
    }
}

PlanEditorValues planEditorInitial(const std::optional<QVariantMap>& plan)
{
    PlanEditorValues v;
    // Without a plan the editor starts from the defaults of PlanEditorValues.
    if (!plan)
        return v;
    const QVariantMap& p = *plan;
    v.name = p.value(QStringLiteral("name")).toString();
    v.description = p.value(QStringLiteral("description")).toString();
    const QVariant price = p.value(QStringLiteral("price"));
    v.monthlyPrice = planNumberText(price);
    const QVariant term = p.value(QStringLiteral("term_price"));
    // A missing term or annual price starts from the base price, so no price field is blank just
    // because its own key is absent.
    v.termPrice = planNumberText(term.isNull() || !term.isValid() ? price : term);
    const QVariant annual = p.value(QStringLiteral("annual_price"));
    v.annualPrice = planNumberText(annual.isNull() || !annual.isValid() ? price : annual);
    const QString trial = planNumberText(p.value(QStringLiteral("trial_period_days")));
    v.trialDays = trial.isEmpty() ? QStringLiteral("0") : trial;
    v.features = p.value(QStringLiteral("features")).toStringList().join(QLatin1Char('\n'));
    v.category = p.value(QStringLiteral("iva_category")).toString();
    if (const std::optional<int> d = planRecordWhole(p, "duration_months"))
        v.duration = *d;
    else
        v.duration = p.value(QStringLiteral("billing_type")).toString() == QLatin1String("monthly") ? 1 : 12;
    v.installments = planRecordWhole(p, "installment_count").value_or(12);
    // An absent rate stays absent, so that buildPlanBody can send null instead of 0, which would
    // mean exempt.
    v.ivaRate = planRecordWhole(p, "iva_rate_percent");
    return v;
}

// The one place that ties a duration to its price field. The body, the preview and the price check
// all go through it, so they cannot disagree.
PlanPriceField planPriceField(int duration)
{
    if (duration == 1)
        return PlanPriceField::monthly;
    if (duration == 3 || duration == 6)
        return PlanPriceField::term;
    return PlanPriceField::annual;
}

// Refuses unreadable and negative amounts but accepts 0, so a free plan is possible.
std::optional<double> readPlanAmount(const QString& text)
{
    const std::optional<double> v = parseDecimal(text.trimmed());
    if (!v || *v < 0)
        return std::nullopt;
    return v;
}

namespace {

// Returns a reference into v, so the result must not outlive the values passed in.
const QString& planEditorPriceText(const PlanEditorValues& v)
{
    switch (planPriceField(v.duration)) {
    case PlanPriceField::monthly:
        return v.monthlyPrice;
    case PlanPriceField::term:
        return v.termPrice;
    case PlanPriceField::annual:
        break;
    }
    return v.annualPrice;
}

} // namespace

// Fills either the error texts or the body, never both. Name and price are both checked before
// returning, so the user sees both messages at once.
PlanBodyResult buildPlanBody(const PlanEditorValues& v)
{
    PlanBodyResult out;
    if (v.name.trimmed().isEmpty())
        out.nameError = QStringLiteral("Inserisci il nome del piano");
    const QString& priceText = planEditorPriceText(v);
    const std::optional<double> price = readPlanAmount(priceText);
    // Blank text is tested first so that it gets its own message instead of "not valid".
    if (priceText.trimmed().isEmpty())
        out.priceError = QStringLiteral("Inserisci il prezzo");
    else if (!price)
        out.priceError = QStringLiteral("Prezzo non valido");
    // Past this point price holds a value, since an unreadable one has set priceError. The *price
    // uses below depend on that.
    if (!out.nameError.isEmpty() || !out.priceError.isEmpty())
        return out;

    OJson body = OJson::object();
    body.set(QStringLiteral("name"), v.name);
    body.set(QStringLiteral("description"), v.description);
    body.set(QStringLiteral("duration_months"), v.duration);
    // Plans of 3 and 6 months are also sent as "annual"; duration_months is what tells them apart.
    body.set(QStringLiteral("billing_type"), v.duration == 1 ? QStringLiteral("monthly") : QStringLiteral("annual"));
    const std::optional<qint64> trial = parseWhole(v.trialDays);
    // Only 1 to 99999 is kept, which also fits an int. "14" gives 14, while "100000", negative or
    // unreadable text gives 0.
    body.set(QStringLiteral("trial_period_days"), trial && *trial > 0 && *trial < 100000 ? int(*trial) : 0);
    QStringList features;
    // Blank lines are dropped, but the remaining ones keep their own leading and trailing spaces.
    for (const QString& line : v.features.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            features << line;
    body.set(QStringLiteral("features"), OJson(features));
    body.set(QStringLiteral("iva_rate_percent"), v.ivaRate ? OJson(*v.ivaRate) : OJson(nullptr));
    body.set(QStringLiteral("iva_category"), v.category.trimmed());
    // Exactly one price key is sent, the one matching the duration. The installment count goes
    // only with the annual price.
    switch (planPriceField(v.duration)) {
    case PlanPriceField::monthly:
        body.set(QStringLiteral("monthly_price"), *price);
        break;
    case PlanPriceField::term:
        body.set(QStringLiteral("term_price"), *price);
        break;
    case PlanPriceField::annual:
        body.set(QStringLiteral("annual_price"), *price);
        body.set(QStringLiteral("installment_count"), v.installments);
        break;
    }
    out.body = std::move(body);
    return out;
}

// Unreadable prices become 0 here instead of errors, so the preview can be drawn while the user is
// still typing.
QVariantMap planPreview(const PlanEditorValues& v, const std::optional<QVariantMap>& plan)
{
    QVariantMap p;
    p.insert(QStringLiteral("id"), plan ? plan->value(QStringLiteral("id")) : QVariant(QStringLiteral("__preview__")));
    const QString name = v.name.trimmed();
    p.insert(QStringLiteral("name"), name.isEmpty() ? QStringLiteral("Nome piano") : name);
    p.insert(QStringLiteral("is_active"), true);
    p.insert(QStringLiteral("billing_type"), v.duration == 1 ? QStringLiteral("monthly") : QStringLiteral("annual"));
    p.insert(QStringLiteral("duration_months"), v.duration);
    p.insert(QStringLiteral("installment_count"), v.installments);
    if (v.ivaRate)
        p.insert(QStringLiteral("iva_rate_percent"), *v.ivaRate);
    p.insert(QStringLiteral("iva_category"), v.category);
    // The count comes from the saved plan, as the editor has no such field; a new plan shows 0.
    p.insert(QStringLiteral("active_subscriptions"),
             plan ? plan->value(QStringLiteral("active_subscriptions"), 0) : QVariant(0));
    double price = 0.0;
    double annual = 0.0;
    switch (planPriceField(v.duration)) {
    case PlanPriceField::monthly:
        price = readPlanAmount(v.monthlyPrice).value_or(0.0);
        annual = 12 * price;
        break;
    case PlanPriceField::term:
        price = readPlanAmount(v.termPrice).value_or(0.0);
        // Scales the term price up to a year: 80 for 3 months gives 12 / 3 * 80 = 320. The
        // duration can only be 3 or 6 in this branch, so the division is never by zero.
        annual = 12.0 / v.duration * price;
        break;
    case PlanPriceField::annual:
        annual = readPlanAmount(v.annualPrice).value_or(0.0);
        // Splits the yearly price by installment: 300 in 12 gives 25. A count below 1 keeps the
        // full amount and avoids dividing by zero.
        price = v.installments < 1 ? annual : annual / v.installments;
        break;
    }
    p.insert(QStringLiteral("price"), price);
    p.insert(QStringLiteral("annual_price"), annual);
    return p;
}
