/*
 * Takes a meal from the camera to the diet log: runMealScan awaits the camera page's answer, sends
 * the barcode or photo to the workout service, and turns the JSON reply into one ScanDialogValues
 * whatever its shape. ScanResultDialog shows those values for editing, and its submit hands the
 * checked meal to the host's logMeal, closing the sheet with true on success. The small readers at
 * the top absorb missing, null or differently typed reply fields, so that the dialog works with
 * plain text and ints. The flow and submit are coroutines, so widgets are held through QPointer
 * and checked again after a wait before they are used.
 */
#include "features/nutrition/scan/meal_scan.h"

#include "core/net/user_error_text.h"
#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/theme/scan_colors.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "core/utils/number_parse.h"
#include "features/nutrition/diet_figures.h"
#include "features/nutrition/meal_slots.h"
#include "features/nutrition/scan/live_scanner_page.h"
#include "features/workouts/client_workout_ops.h"
#include "features/workouts/workout_ops_provider.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoroSignal>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace {

// Turns a JSON scalar into display text. Null, undefined, arrays and objects fall through to the
// null string at the end, so callers that need to tell "absent" from "empty" must test the value
// first, as scanOptionalText does.
QString scanTextOf(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers go through qint64 to keep them free of exponents: 2500000 gives "2500000",
        // where QString::number(double) with its six significant digits would give "2.5e+06". The
        // 1e15 limit keeps the cast in range. A fraction such as 12.5 takes the other branch and
        // stays "12.5".
        return d == std::floor(d) && std::abs(d) < 1e15 ? QString::number(qint64(d))
                                                        : QString::number(d);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

// The first of keys present and not null.
QJsonValue scanFirstOf(const QJsonObject& o, std::initializer_list<const char*> keys)
{
    // The order of the keys is their priority. With {"total_kcal": null, "cals": 320} the null is
    // skipped and 320 is returned, while a present 0 or empty string stops the search.
    for (const char* k : keys) {
        const QJsonValue v = o.value(QLatin1String(k));
        if (!v.isUndefined() && !v.isNull())
            return v;
    }
    // Undefined, not null, marks "none of them", so callers can test the result with isUndefined
    // alone.
    return QJsonValue(QJsonValue::Undefined);
}

// Keeps a missing value apart from a text that is there but empty, which scanTextOf on its own
// would merge.
std::optional<QString> scanOptionalText(const QJsonValue& v)
{
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return scanTextOf(v);
}

// A figure typed into a field: empty is 0, decimals are rounded; nothing when it is no number
// or below zero.
std::optional<int> scanFieldValue(const QString& text)
{
    if (text.trimmed().isEmpty())
        return 0;
    const std::optional<double> v = parseDecimal(text);
    // The upper bound refuses absurd entries and keeps the rounded figure far inside the range of
    // int: 1000000 still passes, 1000001 does not.
    if (!v || *v < 0 || *v > 1e6)
        return std::nullopt;
    return dietfig::roundedHalfAway(*v);
}

// Replaces the field's whole style sheet in both states, so a field corrected after a failed save
// loses its red border on the next check. The "invalid" property does not drive the look, as no
// selector here reads it; it just records the state on the widget.
void scanMarkField(QLineEdit* edit, bool bad)
{
    edit->setProperty("invalid", bad);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: %3;"
                                       " border-radius: 10px; padding: 10px 12px; }")
                            .arg(AppColors::raised.name(), AppColors::text.name(),
                                 bad ? QStringLiteral("1px solid ") + AppColors::error.name()
                                     : QStringLiteral("none")));
}

// Paired by index with the labels below, so both arrays must change together. The keys are what
// gets stored with the meal and are matched with case, hence the capital in "Snack";
// scanMealTypeForHour has to return these exact spellings.
const char* const kScanMealKeys[] = {"colazione", "pranzo", "cena", "Snack"};
const char* const kScanMealLabels[] = {"Colazione", "Pranzo", "Cena", "Spuntino"};

// The recalculation button: a primary-tinted square with a refresh arrow.
class ScanRecalcButton : public QAbstractButton {
public:
    explicit ScanRecalcButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("scanRecalcButton"));
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(AppColors::primary, isDown() ? 0.35 : 0.2));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        p.setPen(QPen(AppColors::primary, 2, Qt::SolidLine, Qt::RoundCap));
        const QRectF arc(13, 13, 18, 18);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at 60° and runs 280° to 340°, leaving an 80° gap for the arrow head.
        p.drawArc(arc, 60 * 16, 280 * 16);
        // The start point of the arc, on its radius of 9 at 60°: about (26.5, 14.2) around the
        // centre (22, 22). The sine is subtracted because y grows downwards. Changing the arc's
        // rectangle or start angle means changing this too.
        const QPointF tip(arc.center().x() + 9 * std::cos(M_PI / 3), arc.center().y() - 9 * std::sin(M_PI / 3));
        p.drawLine(tip, tip + QPointF(-5, -1));
        p.drawLine(tip, tip + QPointF(0, 5));
    }
};

// The tappable bar of the detected foods.
class ScanItemsBar : public QWidget {
public:
    ScanItemsBar(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("scanItemsBar"));
        // A plain QWidget subclass does not paint a style sheet background without this attribute.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#scanItemsBar { background: %1; border-radius: 10px; }")
                          .arg(AppColors::withOpacity(AppColors::primary, 0.12).name(QColor::HexArgb)));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Checking the position lets the user cancel by dragging off the bar before releasing, as
        // with an ordinary button.
        if (rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// The waiting box's content: a ring, the message and the fixed second line.
QWidget* analyzingBox(const QString& message)
{
    // Created without a parent, so whoever calls this has to pass the widget on to an owner.
    auto* outer = new QWidget;
    outer->setObjectName(QStringLiteral("analyzingOverlay"));
    auto* center = new QVBoxLayout(outer);
    center->setContentsMargins(0, 0, 0, 0);
    auto* box = new QWidget(outer);
    box->setObjectName(QStringLiteral("analyzingBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#analyzingBox { background: %1; border-radius: 20px; }")
                           .arg(AppColors::surface.name()));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(12);
    column->addWidget(new ProgressRing(40, 4, AppColors::primary, box), 0, Qt::AlignHCenter);
    auto* text = new QLabel(message, box);
    text->setObjectName(QStringLiteral("analyzingMessage"));
    text->setFont(AppTheme::font(16, 600));
    StyledText::setTextColour(text, AppColors::text);
    text->setAlignment(Qt::AlignCenter);
    auto* sub = new QLabel(QStringLiteral("L'IA sta analizzando la foto"), box);
    sub->setFont(AppTheme::font(13));
    StyledText::setTextColour(sub, AppColors::grey500);
    sub->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addWidget(sub);
    // The alignment keeps the box at its own size in the middle; without it the layout would
    // stretch it over the whole outer widget.
    center->addWidget(box, 0, Qt::AlignCenter);
    return outer;
}

// Separates three cases: a missing or null key gives an empty object with found false, so the
// caller can try another key; an object, even an empty one, sets found; a value of another type
// throws, which ends the scan in runMealScan's error message.
QJsonObject scanMapOrFail(const QJsonObject& reply, const char* key, bool& found)
{
    const QJsonValue v = reply.value(QLatin1String(key));
    found = false;
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isObject())
        throw std::runtime_error(std::string("risposta non valida (\"") + key + "\" non è un oggetto)");
    found = true;
    return v.toObject();
}

} // namespace

// Reads a figure that may arrive as a number or as text. What is absent, unreadable or out of
// range becomes 0, so a bad nutrient never stops the dialog from opening; the user can correct it
// there.
int scanToInt(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        return 0;
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The bound sits below the int maximum of 2147483647, so the rounded result fits. A value
        // such as 3e9 is dropped to 0, not cut down to the limit.
        return std::isfinite(d) && std::abs(d) < 2e9 ? dietfig::roundedHalfAway(d) : 0;
    }
    const std::optional<double> v = parseDecimal(scanTextOf(value));
    return v && std::abs(*v) < 2e9 ? dietfig::roundedHalfAway(*v) : 0;
}

// The first rule whose word occurs anywhere in the source wins, with case respected. "barcode",
// which scanValuesFromProduct sets, gives "Open Food Facts"; "AI", the fallback of the photo flow,
// matches no rule and gets the general label.
QString scanSourceLabel(const QString& source)
{
    struct Rule {
        const char* word;
        const char* label;
    };
    static const Rule rules[] = {{"gemini", "AI Vision (Gemini)"}, {"groq", "AI Vision (Groq)"},
                                 {"barcode", "Open Food Facts"}, {"openfoodfacts", "Open Food Facts"},
                                 {"nutritionix", "Nutritionix"}, {"usda", "USDA Database"}};
    for (const Rule& r : rules)
        if (source.contains(QLatin1String(r.word)))
            return QString::fromUtf8(r.label);
    return QStringLiteral("AI Vision");
}

// Each limit belongs to the later slot: 9 is still colazione, 10 is pranzo, 14 is Snack and 17 is
// cena. Hours after midnight count as colazione. The caller must pass the local hour.
QString scanMealTypeForHour(int hour)
{
    if (hour < 10)
        return QStringLiteral("colazione");
    if (hour < 14)
        return QStringLiteral("pranzo");
    if (hour < 17)
        return QStringLiteral("Snack");
    return QStringLiteral("cena");
}

std::optional<double> scanPortionGrams(const QString& text)
{
    QString digits;
    // Keeps digits and separators and drops the rest, so "250 g" is read as "250". The test below
    // 128 is needed because isDigit also accepts the digits of other scripts.
    for (QChar c : text)
        if (c.isDigit() && c.unicode() < 128)
            digits.append(c);
        else if (c == QLatin1Char(',') || c == QLatin1Char('.'))
            digits.append(c);
    const std::optional<double> grams = parseDecimal(digits);
    // A zero or unreadable portion yields nothing, and recalcFromPortion then leaves the four
    // figures as they stand.
    if (!grams || *grams <= 0)
        return std::nullopt;
    return grams;
}

// Accepts two naming schemes, preferring the total_ keys over the short ones. The meal slot is not
// set here; runMealScan fills it in before opening the dialog.
ScanDialogValues scanValuesFromPhoto(const QJsonObject& data, const QString& source)
{
    ScanDialogValues v;
    const QJsonValue name = scanFirstOf(data, {"meal_name", "name"});
    v.name = name.isUndefined() ? QStringLiteral("Pasto scansionato") : scanTextOf(name);
    v.calories = scanToInt(scanFirstOf(data, {"total_kcal", "cals"}));
    v.protein = scanToInt(scanFirstOf(data, {"total_protein", "protein"}));
    v.carbs = scanToInt(scanFirstOf(data, {"total_carbs", "carbs"}));
    v.fat = scanToInt(scanFirstOf(data, {"total_fat", "fat"}));
    const QJsonValue confidence = scanFirstOf(data, {"confidence"});
    // A reply that gives no confidence is shown as medium, which also picks the badge's colour.
    v.confidence = confidence.isUndefined() ? QStringLiteral("medium") : scanTextOf(confidence);
    v.source = source;
    if (data.value(QLatin1String("items")).isArray())
        v.items = data.value(QLatin1String("items")).toArray();
    // Whether this is set decides if the dialog has a portion field at all, so a per_100g of
    // another type is treated as absent.
    if (data.value(QLatin1String("per_100g")).isObject())
        v.per100g = data.value(QLatin1String("per_100g")).toObject();
    v.portion = scanOptionalText(data.value(QLatin1String("portion_size")));
    return v;
}

// The product counterpart of scanValuesFromPhoto. Confidence and source are fixed, not read from
// the reply, so a product found by barcode always gets the "high" badge. There is no list of
// foods, and the dialog leaves that part out.
ScanDialogValues scanValuesFromProduct(const QJsonObject& product)
{
    ScanDialogValues v;
    const QJsonValue name = scanFirstOf(product, {"name", "product_name"});
    v.name = name.isUndefined() ? QStringLiteral("Prodotto") : scanTextOf(name);
    v.calories = scanToInt(scanFirstOf(product, {"kcal", "calories", "energy_kcal"}));
    v.protein = scanToInt(scanFirstOf(product, {"protein", "proteins"}));
    v.carbs = scanToInt(scanFirstOf(product, {"carbs", "carbohydrates"}));
    v.fat = scanToInt(scanFirstOf(product, {"fat", "fats"}));
    v.confidence = QStringLiteral("high");
    v.source = QStringLiteral("barcode");
    if (product.value(QLatin1String("per_100g")).isObject())
        v.per100g = product.value(QLatin1String("per_100g")).toObject();
    v.portion = scanOptionalText(scanFirstOf(product, {"portion_size", "serving_size"}));
    return v;
}

// ---- waiting box

AnalyzingOverlay AnalyzingOverlay::open(QWidget* context, const QString& message)
{
    AnalyzingOverlay overlay;
    // With no overlay host the returned object holds no sheet, and calling close on it does
    // nothing, so the caller need not check.
    OverlayHost* host = OverlayHost::of(context);
    if (!host)
        return overlay;
    SheetOptions options;
    options.centerOnDesktop = true;
    // The user cannot dismiss the box, so the code that opens it must call close on each way out,
    // errors included.
    options.isDismissible = false;
    options.desktopMaxWidth = 320;
    overlay.m_sheet = host->openSheet(analyzingBox(message), Qt::transparent, options);
    return overlay;
}

void AnalyzingOverlay::close()
{
    if (m_sheet)
        m_sheet->close();
    // Forgetting the sheet makes a second close harmless. That happens when something fails after
    // the box was closed, since the handler in runMealScan closes it again.
    m_sheet = nullptr;
}

// ---- dialog

ScanResultDialog::ScanResultDialog(ProviderContainer& container, DietHost host,
                                   ScanDialogValues values, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_host(std::move(host))
    , m_values(std::move(values))
    , m_nameC(new QLineEdit(m_values.name))
    , m_calsC(new QLineEdit(QString::number(m_values.calories)))
    , m_proC(new QLineEdit(QString::number(m_values.protein)))
    , m_carbsC(new QLineEdit(QString::number(m_values.carbs)))
    , m_fatC(new QLineEdit(QString::number(m_values.fat)))
{
    setObjectName(QStringLiteral("scanResultDialog"));
    m_nameC->setObjectName(QStringLiteral("scanNameField"));
    m_calsC->setObjectName(QStringLiteral("scanCaloriesField"));
    m_proC->setObjectName(QStringLiteral("scanProteinField"));
    m_carbsC->setObjectName(QStringLiteral("scanCarbsField"));
    m_fatC->setObjectName(QStringLiteral("scanFatField"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* body = new QWidget;
    m_body = body;
    body->setObjectName(QStringLiteral("scanResultBody"));
    body->setStyleSheet(QStringLiteral("#scanResultBody { background: transparent; }"));
    scroll->setWidget(body);
    outer->addWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    // Header and confidence badge.
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Pasto Scansionato"), body);
    title->setFont(AppTheme::font(20, 800));
    StyledText::setTextColour(title, AppColors::text);
    // Anything other than the exact lower-case "high" or "medium" takes the low colour, unknown
    // words included, while the badge still shows the word it was given.
    const QColor tone = m_values.confidence == QLatin1String("high")     ? ScanColors::confidenceHigh
                        : m_values.confidence == QLatin1String("medium") ? ScanColors::confidenceMedium
                                                                         : ScanColors::confidenceLow;
    auto* badge = new QLabel(QStringLiteral("● ") + m_values.confidence.toUpper(), body);
    badge->setObjectName(QStringLiteral("scanConfidenceBadge"));
    badge->setProperty("tone", tone.name(QColor::HexArgb));
    badge->setFont(AppTheme::font(11, 700));
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 4px 10px;")
                             .arg(tone.name(), AppColors::withOpacity(tone, 0.15).name(QColor::HexArgb)));
    header->addWidget(title, 1);
    header->addWidget(badge);
    column->addLayout(header);
    auto* via = new QLabel(QStringLiteral("Analizzato via ") + scanSourceLabel(m_values.source), body);
    via->setObjectName(QStringLiteral("scanSourceLine"));
    via->setFont(AppTheme::font(13));
    StyledText::setTextColour(via, AppColors::grey500);
    column->addWidget(via);

    // Detected foods.
    if (!m_values.items.isEmpty()) {
        auto* bar = new ScanItemsBar([this] { setItemsExpanded(!m_expanded); }, body);
        auto* barRow = new QHBoxLayout(bar);
        barRow->setContentsMargins(12, 10, 12, 10);
        barRow->addWidget(new IconsaxIcon(QStringLiteral("meal"), 18, AppColors::primary, bar));
        m_itemsToggleLabel = new QLabel(
            QStringLiteral("%1 alimenti rilevati").arg(m_values.items.size()), bar);
        m_itemsToggleLabel->setObjectName(QStringLiteral("scanItemsCount"));
        m_itemsToggleLabel->setFont(AppTheme::font(14, 600));
        StyledText::setTextColour(m_itemsToggleLabel, AppColors::primary);
        m_itemsArrow = new QLabel(bar);
        StyledText::setTextColour(m_itemsArrow, AppColors::primary);
        barRow->addWidget(m_itemsToggleLabel, 1);
        barRow->addWidget(m_itemsArrow);
        column->addWidget(bar);
        m_items = new QWidget(body);
        m_items->setObjectName(QStringLiteral("scanItemsList"));
        auto* list = new QVBoxLayout(m_items);
        list->setContentsMargins(12, 0, 12, 0);
        list->setSpacing(4);
        for (const QJsonValue& v : m_values.items) {
            // An entry that is no object becomes an empty one and shows as "• ? — ?g" with "0
            // kcal". A full one, say Riso with 80 and 280, shows as "• Riso — 80g" and "280 kcal".
            const QJsonObject item = v.toObject();
            const QJsonValue food = scanFirstOf(item, {"food", "name"});
            const QJsonValue grams = scanFirstOf(item, {"portion_grams"});
            const QJsonValue kcal = scanFirstOf(item, {"kcal", "cals"});
            const QString line = QStringLiteral("• %1 — %2g").arg(
                food.isUndefined() ? QStringLiteral("?") : scanTextOf(food),
                grams.isUndefined() ? QStringLiteral("?") : scanTextOf(grams));
            auto* row = new QHBoxLayout;
            auto* left = new QLabel(line, m_items);
            left->setObjectName(QStringLiteral("scanItemLine"));
            StyledText::setTextColour(left, AppColors::text);
            auto* right = new QLabel((kcal.isUndefined() ? QStringLiteral("0") : scanTextOf(kcal)) +
                                         QStringLiteral(" kcal"),
                                     m_items);
            right->setObjectName(QStringLiteral("scanItemKcal"));
            StyledText::setTextColour(right, AppColors::grey500);
            row->addWidget(left, 1);
            row->addWidget(right);
            list->addLayout(row);
        }
        column->addWidget(m_items);
        // Starts folded. This call also gives the arrow its first text, as the label was created
        // empty.
        setItemsExpanded(false);
    }

    column->addWidget(field(QStringLiteral("Nome Pasto"), m_nameC, false));

    auto* typeLabel = new QLabel(QStringLiteral("Tipo Pasto"), body);
    typeLabel->setFont(AppTheme::font(12, 500));
    StyledText::setTextColour(typeLabel, AppColors::grey500);
    column->addWidget(typeLabel);
    m_type = new QComboBox(body);
    m_type->setObjectName(QStringLiteral("scanMealType"));
    // The label is what the user sees; the key travels as item data, where findData and the change
    // handler look it up.
    for (int i = 0; i < 4; ++i)
        m_type->addItem(QString::fromUtf8(kScanMealLabels[i]), QString::fromUtf8(kScanMealKeys[i]));
    m_type->setMinimumHeight(44);
    m_type->setStyleSheet(QStringLiteral("QComboBox { background: %1; color: %2; border: none; border-radius: 10px;"
                                         " padding: 0 12px; } QComboBox::drop-down { border: none; width: 28px; }"
                                         " QComboBox QAbstractItemView { background: %3; color: %2;"
                                         " selection-background-color: %4; }")
                              .arg(AppColors::raised.name(), AppColors::text.name(), AppColors::menuSurface.name(),
                                   AppColors::withOpacity(AppColors::primary, 0.3).name(QColor::HexArgb)));
    column->addWidget(m_type);

    if (m_values.per100g) {
        // Exists just when there are per-100g figures to scale; recalcFromPortion tests both
        // before it does anything.
        m_portionC = new QLineEdit(m_values.portion.value_or(QString()));
        m_portionC->setObjectName(QStringLiteral("scanPortionField"));
        auto* portionRow = new QHBoxLayout;
        portionRow->addWidget(field(QStringLiteral("Porzione (g)"), m_portionC, true), 1);
        auto* recalc = new ScanRecalcButton(body);
        // Typing already rescales, so the button serves to bring back the computed figures after
        // they were edited by hand, with the portion unchanged.
        connect(recalc, &QAbstractButton::clicked, this, [this] { recalcFromPortion(); });
        portionRow->addWidget(recalc, 0, Qt::AlignBottom);
        column->addLayout(portionRow);
        // Later changes rescale; the opening text does not.
        connect(m_portionC, &QLineEdit::textChanged, this, [this] { recalcFromPortion(); });
    }

    auto* row1 = new QHBoxLayout;
    row1->addWidget(field(QStringLiteral("Calorie"), m_calsC, true));
    row1->addWidget(field(QStringLiteral("Proteine (g)"), m_proC, true));
    column->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(field(QStringLiteral("Carboidrati (g)"), m_carbsC, true));
    row2->addWidget(field(QStringLiteral("Grassi (g)"), m_fatC, true));
    column->addLayout(row2);

    // The task returned by submit is dropped here. A QCoro task starts at once and goes on running
    // without its handle, so the save may still be under way when the dialog is gone.
    m_save = new PrimaryButton(QStringLiteral("Registra Pasto"), [this] { submit(); }, body);
    m_save->setObjectName(QStringLiteral("scanSaveButton"));
    m_save->setFullWidth(true);
    column->addSpacing(4);
    column->addWidget(m_save);

    if (m_values.mealType.isEmpty()) {
        // The slot follows the user's clock, not UTC: 08:30 UTC at two hours ahead is 10:30, which
        // gives pranzo where the UTC hour would give colazione.
        const QDateTime now = m_container.read(clockProvider)->nowUtc().toLocalTime();
        setMealType(scanMealTypeForHour(now.time().hour()));
    } else {
        // A slot outside the four keeps its own key, so the meal lands where it was added.
        if (m_type->findData(m_values.mealType) < 0)
            m_type->addItem(mealslots::labelFor(m_values.mealType), m_values.mealType);
        setMealType(m_values.mealType);
    }
    // Connected after the opening choice, so from here on the handler deals with later changes. It
    // skips an index without a key, such as -1, so the last valid slot is kept.
    connect(m_type, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QString key = m_type->itemData(index).toString();
        if (!key.isEmpty())
            m_mealType = key;
    });
    setMinimumWidth(360);
}

QSize ScanResultDialog::sizeHint() const
{
    // A scroll area's own hint is capped and would make the sheet too small, so the size comes
    // from the body, at least 400 x 200, plus 4 for slack. A body of 380 x 620 gives 404 x 624.
    return m_body->sizeHint().expandedTo(QSize(400, 200)) + QSize(4, 4);
}

// Wraps an edit with its caption and takes it over: the edits are created without a parent in the
// constructor and get one here. The numeric flag is a hint for on-screen keyboards and refuses
// nothing that is typed; submit does the checking.
QWidget* ScanResultDialog::field(const QString& label, QLineEdit* edit, bool numeric)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* caption = new QLabel(label, box);
    caption->setFont(AppTheme::font(12, 500));
    StyledText::setTextColour(caption, AppColors::grey500);
    edit->setParent(box);
    if (numeric)
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    scanMarkField(edit, false);
    column->addWidget(caption);
    column->addWidget(edit);
    return box;
}

// An unknown key changes nothing. The member is set directly because the combo box sends no signal
// when the index is already current, as with colazione on a fresh box standing at index 0.
void ScanResultDialog::setMealType(const QString& key)
{
    const int index = m_type->findData(key);
    if (index < 0)
        return;
    m_mealType = key;
    m_type->setCurrentIndex(index);
}

void ScanResultDialog::setItemsExpanded(bool expanded)
{
    m_expanded = expanded;
    if (!m_items)
        return;
    m_items->setVisible(expanded);
    m_itemsArrow->setText(expanded ? QStringLiteral("▲") : QStringLiteral("▼"));
    // Showing or hiding the list changes the content's height, so the sheet around it, if there is
    // one, has to lay itself out again.
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->relayout();
}

// Joins the two labels of each row, which works because findChildren returns them in the order
// they were created. The text is read from the labels, so a folded list gives the same lines: "•
// Riso — 80g 280 kcal".
QStringList ScanResultDialog::itemLines() const
{
    QStringList out;
    if (!m_items)
        return out;
    const QList<QLabel*> left = m_items->findChildren<QLabel*>(QStringLiteral("scanItemLine"));
    const QList<QLabel*> right = m_items->findChildren<QLabel*>(QStringLiteral("scanItemKcal"));
    for (int i = 0; i < left.size() && i < right.size(); ++i)
        out << left[i]->text() + QLatin1Char(' ') + right[i]->text();
    return out;
}

void ScanResultDialog::recalcFromPortion()
{
    if (!m_values.per100g || !m_portionC)
        return;
    const std::optional<double> grams = scanPortionGrams(m_portionC->text());
    if (!grams)
        return;
    // Scaling starts from the per-100g figures, not from what the fields show, so repeated changes
    // do not pile up rounding. With 52 cals per 100 and a portion of 150 the factor is 1.5 and the
    // field gets 78. Figures edited by hand are overwritten.
    const double factor = *grams / 100.0;
    const QJsonObject& per = *m_values.per100g;
    auto scaled = [&](const char* key) {
        // A base figure may come as a number or as text; one that cannot be read counts as 0.
        const double base = per.value(QLatin1String(key)).isDouble()
                                ? per.value(QLatin1String(key)).toDouble()
                                : parseDecimal(scanTextOf(per.value(QLatin1String(key)))).value_or(0);
        return QString::number(dietfig::roundedHalfAway(base * factor));
    };
    m_calsC->setText(scaled("cals"));
    m_proC->setText(scaled("protein"));
    m_carbsC->setText(scaled("carbs"));
    m_fatC->setText(scaled("fat"));
}

// The flag is what keeps submit from running twice; the button's loading state is set with it so
// the two cannot drift apart.
void ScanResultDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setLoading(saving);
}

// Checks the input, logs the meal through the host and closes the sheet when an id comes back. On
// failure the dialog stays open with the typed values, ready for another try.
QCoro::Task<> ScanResultDialog::submit()
{
    if (m_saving)
        co_return;
    const QString name = m_nameC->text().trimmed();
    if (name.isEmpty())
        co_return;
    QLineEdit* fields[] = {m_calsC, m_proC, m_carbsC, m_fatC};
    int values[4] = {};
    bool ok = true;
    // Goes through all four fields without stopping at the first bad one, so a single attempt
    // marks each wrong field and clears those put right.
    for (int i = 0; i < 4; ++i) {
        const std::optional<int> v = scanFieldValue(fields[i]->text());
        scanMarkField(fields[i], !v);
        // Tests whether there is a value, not what it is, so a typed 0 or an empty field is
        // accepted.
        ok = ok && v;
        values[i] = v.value_or(0);
    }
    if (!ok)
        co_return;
    DietMealEntry meal;
    meal.name = name;
    meal.mealType = m_mealType;
    meal.calories = values[0];
    meal.protein = values[1];
    meal.carbs = values[2];
    meal.fat = values[3];
    setSaving(true);
    // The dialog can be destroyed while the call is pending. The pointer tells whether it still
    // exists, and the copied host keeps the callback alive in the coroutine, where the member
    // would go with the dialog.
    QPointer<ScanResultDialog> self = this;
    const DietHost host = m_host;
    ProviderContainer& container = m_container;
    std::optional<qint64> id;
    if (host.logMeal)
        id = co_await host.logMeal(container, meal);
    // Must come before any use of a member, setSaving included. The meal may have been logged even
    // when the flow stops here.
    if (!self)
        co_return;
    setSaving(false);
    // No id means that logging failed or that the host has no logMeal.
    if (!id) {
        showSnack(this, QStringLiteral("Pasto non registrato, riprova"), true);
        co_return;
    }
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close(true);
}

QCoro::Task<bool> showScanResultDialog(QWidget* context, ProviderContainer& container,
                                       DietHost host, ScanDialogValues values)
{
    OverlayHost* overlay = OverlayHost::of(context);
    if (!overlay)
        co_return false;
    auto* dialog = new ScanResultDialog(container, std::move(host), std::move(values));
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 460;
    QPointer<AppSheet> sheet = overlay->openSheet(dialog, ScanColors::sheet, options);
    const QVariant answer = co_await qCoro(sheet.data(), &AppSheet::finished);
    // An answer without a value converts to false, so the caller gets true after submit's
    // close(true).
    co_return answer.toBool();
}

// ---- flow

QCoro::Task<> runMealScan(QPointer<QWidget> screen, ProviderContainer& container, DietHost host,
                          QString mealType)
{
    // Pointer, host and slot are taken by value because the coroutine outlives the call that
    // started it. The container is a reference and has to live until the flow ends.
    if (!screen)
        co_return;
    const std::optional<ScanResult> scan = co_await CameraScannerModal::show(screen, container);
    if (!scan || !screen)
        co_return;
    // Everything the flow opens lives on the window, which outlasts the screen.
    QPointer<QWidget> window = screen->window();
    // Holding the shared pointer keeps the service alive across the waits below.
    std::shared_ptr<ClientWorkoutOps> service = container.read(clientWorkoutOpsProvider);
    // Declared outside the try, like step, so that the handler can reach it.
    AnalyzingOverlay overlay;
    const char* step = "";
    try {
        if (scan->kind == QLatin1String("barcode") && !scan->code.isEmpty()) {
            const QString code = scan->code;
            qDebug().noquote() << "[Diet] Barcode scanned: " + code;
            overlay = AnalyzingOverlay::open(window, QStringLiteral("Cercando prodotto..."));
            qDebug().noquote() << "[Diet] Looking up barcode...";
            step = "lookupBarcode";
            const QJsonObject reply = co_await service->lookupBarcode(code);
            qDebug().noquote() << "[Diet] Lookup result: " + scanTextOf(reply.value(QLatin1String("status")));
            // Closed before the screen is checked: the box sits on the window and would stay there
            // if the flow returned first.
            overlay.close();
            if (!screen)
                co_return;
            const QString status = scanTextOf(reply.value(QLatin1String("status")));
            const bool found = reply.value(QLatin1String("found")).toBool(false);
            // "not_found" ends the search even if found is true, and "success" is enough without
            // found. With another status, or none, the reply must carry a true found.
            if (status == QLatin1String("not_found") || (status != QLatin1String("success") && !found)) {
                showSnack(screen, QStringLiteral("Prodotto non trovato per codice ") + code, true);
                co_return;
            }
            step = "product";
            bool present = false;
            // The product may be under "data", under "product" or be the reply itself, tried in
            // that order. A key that holds something other than an object throws instead of moving
            // on to the next.
            QJsonObject product = scanMapOrFail(reply, "data", present);
            if (!present)
                product = scanMapOrFail(reply, "product", present);
            if (!present)
                product = reply;
            qDebug().noquote() << "[Diet] Product found: " + scanTextOf(product.value(QLatin1String("name")));
            ScanDialogValues values = scanValuesFromProduct(product);
            // An empty slot is passed on as it is and makes the dialog choose one by the hour.
            values.mealType = mealType;
            co_await showScanResultDialog(screen, container, host, values);
            co_return;
        }
        // A barcode answer with no code also arrives here, and ends here when it carries no
        // picture.
        if (scan->bytes.isEmpty() || !screen)
            co_return;
        overlay = AnalyzingOverlay::open(window, QStringLiteral("Analizzando il pasto..."));
        step = "scanMeal";
        const QJsonObject reply = co_await service->scanMeal(scan->bytes);
        overlay.close();
        if (!screen)
            co_return;
        step = "data";
        bool present = false;
        QJsonObject data = scanMapOrFail(reply, "data", present);
        if (!present)
            data = reply;
        QString source = scanTextOf(reply.value(QLatin1String("method")));
        // The source is the reply's method, then the data's own source, then "AI". A null counts
        // as missing at both steps.
        if (reply.value(QLatin1String("method")).isUndefined() || reply.value(QLatin1String("method")).isNull())
            source = data.value(QLatin1String("source")).isUndefined() || data.value(QLatin1String("source")).isNull()
                         ? QStringLiteral("AI")
                         : scanTextOf(data.value(QLatin1String("source")));
        ScanDialogValues values = scanValuesFromPhoto(data, source);
        values.mealType = mealType;
        co_await showScanResultDialog(screen, container, host, values);
    } catch (...) {
        // C++ allows no co_await inside a handler, so the clean-up and the message are plain
        // calls.
        const QString text = exceptionText(std::current_exception());
        qDebug().noquote() << "[Diet] Scan error: " + text;
        // The line logs the last stage entered, not a call stack: "scanMeal" points to the service
        // call, "data" to reading its reply or to the dialog after it.
        qDebug().noquote() << "[Diet] Stack: " + QString::fromLatin1(step);
        // The box closes on every path, shown screen or not.
        overlay.close();
        if (screen)
            showSnack(screen, QStringLiteral("Errore nella scansione: ") + kindMessage(std::current_exception(), "[Diet]"), true);
    }
}
