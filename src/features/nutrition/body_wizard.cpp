/*
 * Holds the wizard's answers, decides when a step may be left, and saves the result. A stored
 * profile is first spread over the members and text fields; the pages then edit these, and goal,
 * targets and allergy text are worked out afresh from them on every call. Saving sends the
 * answers, then the goal weight, then the targets, and just the first of these can stop it.
 * Because the sheet can be closed during a request, the save copies what it needs up front and
 * checks the widget again after waiting.
 */
#include "features/nutrition/body_wizard.h"

#include "core/net/api_client.h"
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "core/utils/number_parse.h"
#include "features/nutrition/diet_sheet.h"
#include "features/nutrition/weight_goal_chart.h"
#include "features/workouts/client_workout_ops.h"
#include "features/workouts/workout_ops_provider.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDate>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Rethrows the stored exception to get its type back. Both the 403 and the word in the detail must
// match, so other refusals keep the general error text.
bool bodyWizardNutritionistRefusal(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        return e.statusCode() == 403 && e.detail().contains(QStringLiteral("nutrizionista"));
    } catch (...) {
    }
    return false;
}

// The pointer turns null once the wizard is destroyed; the visibility test also covers one that is
// closed but not yet deleted.
bool bodyWizardShown(const QPointer<DietOnboardingWizard>& w)
{
    return w && w->isVisible();
}

} // namespace

// These names are at once chip labels and the words stored in the profile. fillFrom() matches them
// exactly, so a renamed entry would make older stored values land under "Altro".
const QStringList& DietOnboardingWizard::allergens()
{
    static const QStringList names = {"Glutine", "Lattosio", "Uova", "Frutta a guscio", "Arachidi",
                                      "Pesce", "Crostacei", "Soia", "Sedano", "Senape"};
    return names;
}

QString DietOnboardingWizard::goalLabel(const std::optional<QString>& goal)
{
    if (goal == QStringLiteral("cut"))
        return QStringLiteral("Definizione");
    if (goal == QStringLiteral("bulk"))
        return QStringLiteral("Massa");
    if (goal == QStringLiteral("maintain"))
        return QStringLiteral("Mantenimento");
    return QStringLiteral("-");
}

QColor DietOnboardingWizard::goalColour(const std::optional<QString>& goal)
{
    if (goal == QStringLiteral("cut"))
        return AppColors::error;
    if (goal == QStringLiteral("bulk"))
        return AppColors::macroCarbs;
    if (goal == QStringLiteral("maintain"))
        return AppColors::primary;
    return AppColors::grey500;
}

// The order matters: the text fields must exist before fillFrom() writes to them, and the members
// must be filled before the pages are built, since the builders read them to decide which options
// start checked.
DietOnboardingWizard::DietOnboardingWizard(ProviderContainer& container, DietHost host,
                                           std::optional<ClientProfile> profile, QWidget* parent)
    : DietWizardShell(kSteps, parent)
    , m_container(container)
    , m_host(std::move(host))
    , m_profile(std::move(profile))
    , m_weight(new QLineEdit)
    , m_height(new QLineEdit)
    , m_goalWeight(new QLineEdit)
    , m_otherAllergies(new QLineEdit)
{
    setObjectName(QStringLiteral("dietOnboardingWizard"));
    m_weight->setObjectName(QStringLiteral("weightField"));
    m_height->setObjectName(QStringLiteral("heightField"));
    m_goalWeight->setObjectName(QStringLiteral("goalWeightField"));
    m_otherAllergies->setObjectName(QStringLiteral("otherAllergiesField"));
    // Digits with one decimal comma (a point reads the same); the height in whole centimetres.
    const QRegularExpression decimal(QStringLiteral("[0-9]{0,3}([,.][0-9]{0,2})?"));
    // Accepts up to three digits with up to two decimals, such as "72,5", and also an empty field.
    // The validator limits typing, not setText(), so prefilled text must already fit.
    m_weight->setValidator(new QRegularExpressionValidator(decimal, m_weight));
    m_goalWeight->setValidator(new QRegularExpressionValidator(decimal, m_goalWeight));
    m_height->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), m_height));
    m_weight->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_goalWeight->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_height->setInputMethodHints(Qt::ImhDigitsOnly);
    if (m_profile)
        fillFrom(*m_profile);
    // Connected after the prefill, so loading a profile does not trigger a refresh per field while
    // the pages do not exist yet.
    for (QLineEdit* e : {m_weight, m_height, m_goalWeight, m_otherAllergies})
        connect(e, &QLineEdit::textChanged, this, [this] { refresh(); });

    // The order sets the step numbers that titleOf(), canGoNext() and stepShown() rely on; moving
    // a page means changing all three.
    addStep(buildSexAge());
    addStep(buildBody());
    addStep(buildActivity());
    addStep(buildGoal());
    addStep(buildAllergies());
    addStep(buildSummary());
    setStep(0);
}

void DietOnboardingWizard::fillFrom(const ClientProfile& p)
{
    // Any other stored gender leaves the sex unset, so the first step asks for it.
    if (p.gender == QStringLiteral("male"))
        m_sex = QStringLiteral("M");
    else if (p.gender == QStringLiteral("female"))
        m_sex = QStringLiteral("F");
    // Just the leading year is used: "1990-05-17" gives 1990. Text that does not start with a
    // number leaves the year unset.
    if (p.dateOfBirth && p.dateOfBirth->size() >= 4) {
        bool ok = false;
        const int year = p.dateOfBirth->left(4).toInt(&ok);
        if (ok)
            m_birthYear = year;
    }
    if (p.weight)
        m_weight->setText(QString::number(*p.weight, 'f', 1));
    // Decimals are cut, not rounded, to suit the digits-only field: 180.7 becomes "180".
    if (p.heightCm)
        m_height->setText(QString::number(qint64(std::trunc(*p.heightCm))));
    m_activity = p.activityLevel;
    if (p.weightGoal)
        m_goalWeight->setText(QString::number(*p.weightGoal, 'f', 1));
    const QString stored = p.allergies.value_or(QString()).trimmed();
    // "Nessuna" is what allergiesText() writes for an empty choice; without this test it would
    // come back as a free-text allergy.
    if (!stored.isEmpty() && stored != QStringLiteral("Nessuna")) {
        QString other;
        // Stored "Glutine, Kiwi, Glutine, Mandorle" becomes the choices "Glutine" and "Altro",
        // with "Kiwi, Mandorle" in the text field.
        for (const QString& raw : stored.split(QLatin1Char(','))) {
            const QString piece = raw.trimmed();
            if (piece.isEmpty())
                continue;
            if (allergens().contains(piece)) {
                if (!m_allergies.contains(piece))
                    m_allergies.append(piece);
                continue;
            }
            if (!m_allergies.contains(QStringLiteral("Altro")))
                m_allergies.append(QStringLiteral("Altro"));
            other += (other.isEmpty() ? QString() : QStringLiteral(", ")) + piece;
        }
        m_otherAllergies->setText(other);
    }
    m_occupation = p.occupationType;
    m_trainingType = p.trainingType;
    m_sessionMinutes = p.sessionDurationMinutes;
    m_steps = p.dailyStepsBucket;
    m_experience = p.trainingExperience;
}

// ---- figures

double DietOnboardingWizard::weight() const
{
    // Unreadable or empty text becomes 0, which the step checks and bodyplan treat as missing.
    return parseDecimal(m_weight->text()).value_or(0);
}

double DietOnboardingWizard::height() const
{
    return parseDecimal(m_height->text()).value_or(0);
}

double DietOnboardingWizard::goalWeight() const
{
    return parseDecimal(m_goalWeight->text()).value_or(0);
}

int DietOnboardingWizard::age() const
{
    return bodyplan::age(m_birthYear, QDate::currentDate().year());
}

std::optional<QString> DietOnboardingWizard::goal() const
{
    return bodyplan::goal(weight(), goalWeight());
}

BodyAnswers DietOnboardingWizard::answers() const
{
    BodyAnswers a;
    a.sex = m_sex;
    a.age = age();
    a.weightKg = weight();
    a.heightCm = height();
    a.goalWeightKg = goalWeight();
    a.activityLevel = m_activity;
    a.trainingType = m_trainingType;
    a.sessionMinutes = m_sessionMinutes;
    a.stepsBucket = m_steps;
    a.occupationType = m_occupation;
    return a;
}

BodyTargets DietOnboardingWizard::targets() const
{
    return bodyplan::compute(answers());
}

// "Altro" is a marker for the open text field and is left out; the typed text takes its place at
// the end. The chosen names keep their order of selection.
QString DietOnboardingWizard::allergiesText() const
{
    QStringList parts;
    for (const QString& a : m_allergies)
        if (a != QStringLiteral("Altro"))
            parts.append(a);
    const QString other = m_otherAllergies->text().trimmed();
    if (!other.isEmpty())
        parts.append(other);
    return parts.isEmpty() ? QStringLiteral("Nessuna") : parts.join(QStringLiteral(", "));
}

std::optional<QString> DietOnboardingWizard::dateOfBirthToSend() const
{
    if (!m_birthYear)
        return std::nullopt;
    // A full stored date stays as it is while its year is the one chosen.
    if (m_profile && m_profile->dateOfBirth) {
        // With "1990-05-17" stored, choosing 1990 sends that date back unchanged, while choosing
        // 1991 sends "1991-01-01".
        const QString stored = m_profile->dateOfBirth->trimmed();
        bool ok = false;
        if (stored.size() >= 4 && stored.left(4).toInt(&ok) == *m_birthYear && ok)
            return stored;
    }
    return QStringLiteral("%1-01-01").arg(*m_birthYear, 4, 10, QLatin1Char('0'));
}

// ---- shell hooks

QString DietOnboardingWizard::titleOf(int step) const
{
    static const QStringList titles = {"Parlaci di te", "Le tue misure", "Quanto ti muovi?",
                                       "Qual è il tuo obiettivo?", "Allergie / Intolleranze",
                                       "Il tuo piano"};
    return titles.value(step);
}

// Step 2 asks for the weekly training alone; its other sections are optional. Allergies and the
// summary can always be passed. Testing the age rather than the year also holds back a stored year
// that bodyplan::age() rejects.
bool DietOnboardingWizard::canGoNext(int step) const
{
    switch (step) {
    case 0:
        return m_sex.has_value() && age() > 0;
    case 1:
        return weight() > 0 && height() > 0;
    case 2:
        return m_activity.has_value();
    case 3:
        return goal().has_value();
    default:
        return true;
    }
}

QString DietOnboardingWizard::lastStepLabel() const
{
    return isEdit() ? QStringLiteral("Salva modifiche") : QStringLiteral("Conferma e attiva");
}

void DietOnboardingWizard::stepShown(int step)
{
    if (step == 1)
        m_weight->setFocus();
}

// ---- save

void DietOnboardingWizard::save()
{
    // A second tap during a running save is ignored, so the requests are not sent twice.
    if (isSaving())
        return;
    setSaving(true);
    runSave();
}

QCoro::Task<> DietOnboardingWizard::runSave()
{
    // Everything the save needs after its first request is held here: the sheet may be gone.
    QPointer<DietOnboardingWizard> self = this;
    // Container reference, host copy and computed values live in the coroutine, not in the widget.
    // The container itself must outlive the save.
    ProviderContainer& c = m_container;
    const DietHost host = m_host;
    const BodyTargets t = targets();
    const double goalKg = goalWeight();
    const std::optional<QString> g = goal();
    OnboardingAnswers a;
    // The profile uses other words than bodyplan: "cut" is sent as "lose" and "bulk" as "gain".
    a.fitnessGoal = g == QStringLiteral("cut")    ? QStringLiteral("lose")
                    : g == QStringLiteral("bulk") ? QStringLiteral("gain")
                                                  : QStringLiteral("maintain");
    a.weight = weight();
    a.heightCm = height();
    a.gender = m_sex == QStringLiteral("M") ? QStringLiteral("male") : QStringLiteral("female");
    a.allergies = allergiesText();
    a.activityLevel = m_activity;
    a.dateOfBirth = dateOfBirthToSend();
    a.occupationType = m_occupation;
    a.trainingType = m_trainingType;
    a.sessionDurationMinutes = m_sessionMinutes;
    a.dailyStepsBucket = m_steps;
    a.trainingExperience = m_experience;
    // Fetched before the first wait; the shared pointer keeps the service alive until the last
    // request.
    std::shared_ptr<ClientWorkoutOps> service = c.read(clientWorkoutOpsProvider);

    std::exception_ptr failure;
    try {
        co_await host.completeOnboarding(c, std::move(a));
    } catch (...) {
        failure = std::current_exception();
    }
    // Without stored answers nothing further is sent. Ending the saving state lets the user try
    // again from the open sheet.
    if (failure) {
        if (bodyWizardShown(self)) {
            self->showMessage(QStringLiteral("Errore salvataggio profilo: ") + errorText(failure),
                              kSnackMs);
            self->setSaving(false);
        }
        co_return;
    }
    if (goalKg > 0) {
        try {
            co_await host.setWeightGoal(c, goalKg);
        } catch (...) {
            // A failed goal weight is logged and does not hold back the targets.
            qWarning().noquote() << "[Wizard] setWeightGoal failed:" << exceptionText(std::current_exception());
        }
    }
    QString message;
    try {
        // The arguments go as kcal, carbs, fat, protein, which is not the field order of
        // BodyTargets; these are all int, so a swap is easy to miss.
        co_await service->selfAssignDiet(t.kcal, t.carbsG, t.fatG, t.proteinG);
    } catch (...) {
        const std::exception_ptr e = std::current_exception();
        message = bodyWizardNutritionistRefusal(e)
                      ? QStringLiteral("Hai un nutrizionista assegnato: i target macro li imposta lui.")
                      : QStringLiteral("Errore salvataggio target: ") + errorText(e);
    }
    if (!bodyWizardShown(self))
        co_return;
    // The answers are already stored here, so a refused target shows its message and the sheet
    // still goes on to close with true.
    if (!message.isEmpty())
        self->showMessage(message, kTargetsSnackMs);
    // Invalidating first makes the wait below fetch new data, so the sheet closes once the reload
    // has ended. A failed reload is ignored because the save itself stands.
    c.invalidate(*host.clientData);
    if (host.invalidateDay)
        host.invalidateDay(c);
    try {
        co_await c.future(*host.clientData);
    } catch (...) {
    }
    // Checked again because the user may have closed the sheet during the reload.
    if (bodyWizardShown(self))
        closeDietSheet(self, true);
}

QCoro::Task<std::optional<bool>> showDietBodyWizard(QWidget* context, ProviderContainer& container,
                                                    DietHost host, std::optional<ClientProfile> profile)
{
    auto* wizard = new DietOnboardingWizard(container, std::move(host), std::move(profile));
    const QVariant result = co_await showDietSheet(context, wizard, 0.92, 0.6, 0.95);
    std::optional<bool> answer;
    // A dismissed sheet and a false result both come back as nothing, so callers need to test just
    // for a value.
    if (result.isValid() && result.toBool())
        answer = true;
    co_return answer;
}
