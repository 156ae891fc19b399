/*
 * Lets the client type four whole numbers, calories and three macros, and sends them as his own
 * diet. save() is the gate: it reads and checks the fields, locks the sheet and starts send(), a
 * coroutine that awaits the service and then either closes the sheet or unlocks it and shows why
 * the call failed. m_saving spans that whole stretch and keeps a second save from starting. The
 * sheet may be gone when the await ends, so send() checks a QPointer before it touches a member
 * again.
 */
#include "features/nutrition/manual_targets_sheet.h"

#include "core/net/api_client.h"
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "core/utils/number_parse.h"
#include "features/nutrition/diet_sheet.h"
#include "features/workouts/client_workout_ops.h"
#include "features/workouts/workout_ops_provider.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The backend's own words when its answer says why, else the fixed text.
QString manualTargetsFailureText(const std::exception_ptr& error)
{
    // Rethrowing is how the type behind an exception_ptr is reached. The pointer must hold an
    // exception; send() calls this only after its catch has filled it.
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        const QString detail = e.detail();
        // An ApiError with an empty detail falls out of the try block and ends at the fixed text,
        // as do the other exceptions, which the catch below swallows.
        if (!detail.isEmpty())
            return detail;
    } catch (...) {
    }
    return QStringLiteral("Errore nel salvataggio");
}

} // namespace

ManualTargetsSheet::ManualTargetsSheet(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_calories(new QLineEdit(this))
    , m_protein(new QLineEdit(this))
    , m_carbs(new QLineEdit(this))
    , m_fat(new QLineEdit(this))
    , m_button(new PrimaryButton(QStringLiteral("Salva"), [this] { save(); }, this))
{
    setObjectName(QStringLiteral("manualTargetsSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 24);
    column->setSpacing(12);
    column->addWidget(StyledText::label(QStringLiteral("Inserisci i tuoi target"), 20, 800,
                                        AppColors::text, this, StyledText::Option::wrap));
    column->addWidget(StyledText::label(
        QStringLiteral(
            "Imposta calorie e macro giornalieri. Potrai modificarli in qualsiasi momento."),
        14, 400, AppColors::textSecondary, this, StyledText::Option::wrap));
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    m_calories->setObjectName(QStringLiteral("caloriesField"));
    m_protein->setObjectName(QStringLiteral("proteinField"));
    m_carbs->setObjectName(QStringLiteral("carbsField"));
    m_fat->setObjectName(QStringLiteral("fatField"));
    grid->addWidget(field(m_calories, QStringLiteral("Calorie"), QStringLiteral("kcal"), AppColors::primary), 0, 0);
    grid->addWidget(field(m_protein, QStringLiteral("Proteine"), QStringLiteral("g"), AppColors::macroProtein), 0, 1);
    grid->addWidget(field(m_carbs, QStringLiteral("Carbo"), QStringLiteral("g"), AppColors::macroCarbs), 1, 0);
    grid->addWidget(field(m_fat, QStringLiteral("Grassi"), QStringLiteral("g"), AppColors::macroFat), 1, 1);
    column->addLayout(grid);
    column->addSpacing(4);
    m_button->setObjectName(QStringLiteral("saveTargetsButton"));
    m_button->setFullWidth(true);
    column->addWidget(m_button);
    column->addStretch(1);
}

QWidget* ManualTargetsSheet::field(QLineEdit* edit, const QString& label, const QString& unit,
                                   const QColor& colour)
{
    auto* box = new QWidget(this);
    // The #targetBox selector keeps the background on the box itself; a bare QWidget rule would
    // also reach the labels and the edit inside it.
    box->setStyleSheet(QStringLiteral("QWidget#targetBox { background: %1; border-radius: 14px; }")
                           .arg(AppColors::white(0.05).name(QColor::HexArgb)));
    box->setObjectName(QStringLiteral("targetBox"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 10, 14, 10);
    column->addWidget(
        StyledText::label(label.toUpper(), 11, 700, colour, box, StyledText::Option::wrap));
    auto* row = new QHBoxLayout;
    edit->setParent(box);
    edit->setPlaceholderText(QStringLiteral("0"));
    edit->setFrame(false);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit->setFont(AppTheme::font(22, 800));
    edit->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: transparent; border: none; }")
                            .arg(colour.name()));
    row->addWidget(edit, 1);
    row->addWidget(
        StyledText::label(unit, 13, 600, AppColors::grey500, box, StyledText::Option::wrap));
    column->addLayout(row);
    return box;
}

void ManualTargetsSheet::showMessage(const QString& text)
{
    // With no overlay host around the sheet the message is dropped.
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, false, kSnackMs);
}

void ManualTargetsSheet::setSaving(bool saving)
{
    m_saving = saving;
    m_button->setLoading(saving);
    for (QLineEdit* e : {m_calories, m_protein, m_carbs, m_fat})
        e->setEnabled(!saving);
}

void ManualTargetsSheet::save()
{
    if (m_saving)
        return;
    // Whole numbers only; a negative amount is no target either.
    auto read = [](QLineEdit* e) -> std::optional<int> {
        // The upper bound makes the narrowing to int lossless: 1000000 passes, 1000001 and -1
        // count as no number, and 0 is accepted.
        const std::optional<qint64> v = parseWhole(e->text());
        if (!v || *v < 0 || *v > kMaxWhole)
            return std::nullopt;
        return int(*v);
    };
    const auto calories = read(m_calories);
    const auto protein = read(m_protein);
    const auto carbs = read(m_carbs);
    const auto fat = read(m_fat);
    if (!calories || !protein || !carbs || !fat) {
        showMessage(QStringLiteral("Compila tutti i campi con un numero valido."));
        return;
    }
    // Both ends are allowed: 500 and 10000 pass, 499 and 10001 do not. The macros have no such
    // range and may be 0.
    if (*calories < 500 || *calories > 10000) {
        showMessage(QStringLiteral("Le calorie devono essere tra 500 e 10000."));
        return;
    }
    // The lock comes before send(), since the coroutine runs at once up to its first suspension
    // and a failure there already unlocks; the other order would leave the sheet locked.
    setSaving(true);
    send(*calories, *protein, *carbs, *fat);
}

QCoro::Task<> ManualTargetsSheet::send(int calories, int protein, int carbs, int fat)
{
    QPointer<ManualTargetsSheet> self = this;
    // The local shared_ptr keeps the service alive during the await even if the sheet is destroyed
    // meanwhile.
    std::shared_ptr<ClientWorkoutOps> service = m_container.read(clientWorkoutOpsProvider);
    std::exception_ptr failure;
    try {
        // The service takes carbs and fat before protein, unlike send(); with four ints the
        // compiler would not notice a swap.
        co_await service->selfAssignDiet(calories, carbs, fat, protein);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        // The fields stay locked on success, so no second save can start while the sheet closes.
        closeDietSheet(this, true);
        co_return;
    }
    setSaving(false);
    showMessage(manualTargetsFailureText(failure));
}
