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

using BodyOption = std::array<QString, 3>; // key, label, description

const QList<BodyOption>& bodyWizardWeeklyTraining()
{
    static const QList<BodyOption> options = {
        {"sedentary", "Sedentario", "Poco o nessun esercizio"},
        {"light", "Leggero", "1-3 allenamenti / sett."},
        {"moderate", "Moderato", "3-5 allenamenti / sett."},
        {"active", "Attivo", "6-7 allenamenti / sett."},
        {"very_active", "Molto attivo", "Atleta / 2 allenamenti al giorno"},
    };
    return options;
}

const QList<BodyOption>& bodyWizardTrainingTypes()
{
    static const QList<BodyOption> options = {
        {"weights", "Pesi / forza", "Pesistica, bodybuilding, powerlifting"},
        {"cardio", "Cardio", "Corsa, ciclismo, nuoto"},
        {"mixed", "Misto", "Pesi + cardio"},
        {"sport", "Sport", "Calcio, basket, tennis…"},
        {"bodyweight", "Corpo libero", "Calisthenics, yoga, pilates"},
    };
    return options;
}

const QList<BodyOption>& bodyWizardExperience()
{
    static const QList<BodyOption> options = {
        {"less_2y", "Meno di 2 anni", "Principiante"},
        {"2y_5y", "2 - 5 anni", "Intermedio"},
        {"over_5y", "Più di 5 anni", "Avanzato"},
    };
    return options;
}

const QList<BodyOption>& bodyWizardSteps()
{
    static const QList<BodyOption> options = {
        {"under_4k", "Meno di 4.000", "Vita prevalentemente al chiuso"},
        {"4k_to_10k", "4.000 - 10.000", "Camminate regolari"},
        {"over_10k", "Oltre 10.000", "Molto attivo durante la giornata"},
        {"unknown", "Non lo so", "Non monitoro i passi"},
    };
    return options;
}

const QList<BodyOption>& bodyWizardWork()
{
    static const QList<BodyOption> options = {
        {"sedentary", "Sedentario", "Ufficio, smart-working, studio"},
        {"light_physical", "Leggermente attivo", "Addetto alle pulizie, istruttore, cameriere"},
        {"heavy_physical", "Fisicamente intenso", "Edilizia, agricoltura, magazzino"},
    };
    return options;
}

const QList<QPair<int, QString>>& bodyWizardSessions()
{
    static const QList<QPair<int, QString>> options = {
        {30, "30 minuti"}, {45, "45 minuti"}, {60, "1 ora"}, {90, "1 ora e mezza"}, {120, "2 ore o più"},
    };
    return options;
}

QString bodyWizardKg(double kg)
{
    return kg > 0 ? QString::number(kg, 'f', 1) + QStringLiteral(" kg") : QStringLiteral("—");
}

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

bool bodyWizardShown(const QPointer<DietOnboardingWizard>& w)
{
    return w && w->isVisible();
}

} // namespace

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
    m_weight->setValidator(new QRegularExpressionValidator(decimal, m_weight));
    m_goalWeight->setValidator(new QRegularExpressionValidator(decimal, m_goalWeight));
    m_height->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), m_height));
    m_weight->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_goalWeight->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_height->setInputMethodHints(Qt::ImhDigitsOnly);
    if (m_profile)
        fillFrom(*m_profile);
    for (QLineEdit* e : {m_weight, m_height, m_goalWeight, m_otherAllergies})
        connect(e, &QLineEdit::textChanged, this, [this] { refresh(); });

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
    if (p.gender == QStringLiteral("male"))
        m_sex = QStringLiteral("M");
    else if (p.gender == QStringLiteral("female"))
        m_sex = QStringLiteral("F");
    if (p.dateOfBirth && p.dateOfBirth->size() >= 4) {
        bool ok = false;
        const int year = p.dateOfBirth->left(4).toInt(&ok);
        if (ok)
            m_birthYear = year;
    }
    if (p.weight)
        m_weight->setText(QString::number(*p.weight, 'f', 1));
    if (p.heightCm)
        m_height->setText(QString::number(qint64(std::trunc(*p.heightCm))));
    m_activity = p.activityLevel;
    if (p.weightGoal)
        m_goalWeight->setText(QString::number(*p.weightGoal, 'f', 1));
    const QString stored = p.allergies.value_or(QString()).trimmed();
    if (!stored.isEmpty() && stored != QStringLiteral("Nessuna")) {
        QString other;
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

QString DietOnboardingWizard::activityLabel() const
{
    for (const BodyOption& o : bodyWizardWeeklyTraining())
        if (m_activity == o[0])
            return o[1];
    return QStringLiteral("-");
}

std::optional<QString> DietOnboardingWizard::dateOfBirthToSend() const
{
    if (!m_birthYear)
        return std::nullopt;
    // A full stored date stays as it is while its year is the one chosen.
    if (m_profile && m_profile->dateOfBirth) {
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

// ---- pages

QButtonGroup* DietOnboardingWizard::radioSection(QWidget* page, QVBoxLayout* column,
                                                 const QString& title, const QString& prefix,
                                                 const QList<BodyOption>& options,
                                                 std::optional<QString>* target)
{
    column->addSpacing(6);
    column->addWidget(StyledText::label(title.toUpper(), 11, 800, AppColors::grey500, page,
                                        StyledText::Option::wrap));
    auto* group = new QButtonGroup(page);
    group->setExclusive(true);
    for (const BodyOption& o : options) {
        auto* card = new WizardOption(WizardOption::Kind::card, o[1], o[2], {}, page);
        card->setObjectName(prefix + QLatin1Char('_') + o[0]);
        card->setChecked(*target == o[0]);
        group->addButton(card);
        const QString key = o[0];
        connect(card, &QAbstractButton::clicked, this, [this, target, key] {
            *target = key;
            refresh();
        });
        column->addWidget(card);
    }
    return group;
}

QWidget* DietOnboardingWizard::buildSexAge()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(StyledText::label(QStringLiteral("Sesso"), 12, 700, AppColors::grey500, page,
                                        StyledText::Option::wrap));
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    auto* group = new QButtonGroup(page);
    const QList<std::array<QString, 3>> sexes = {{"M", "Uomo", "♂"}, {"F", "Donna", "♀"}};
    for (const auto& s : sexes) {
        auto* tile = new WizardOption(WizardOption::Kind::tile, s[1], {}, s[2], page);
        tile->setObjectName(QStringLiteral("sexTile_") + s[0]);
        tile->setChecked(m_sex == s[0]);
        group->addButton(tile);
        const QString key = s[0];
        connect(tile, &QAbstractButton::clicked, this, [this, key] {
            m_sex = key;
            refresh();
        });
        tiles->addWidget(tile);
    }
    column->addLayout(tiles);
    column->addSpacing(8);
    column->addWidget(StyledText::label(QStringLiteral("Anno di nascita"), 12, 700,
                                        AppColors::grey500, page, StyledText::Option::wrap));
    m_year = new QComboBox(page);
    m_year->setObjectName(QStringLiteral("birthYearBox"));
    m_year->setMinimumHeight(44);
    m_year->setPlaceholderText(QStringLiteral("Seleziona anno"));
    m_year->setStyleSheet(QStringLiteral("QComboBox { color: %1; background: %2; border: none; border-radius: 12px;"
                                         " padding: 6px 14px; font-size: 15px; }"
                                         " QComboBox QAbstractItemView { background: %3; color: %1; }")
                              .arg(AppColors::text.name(), AppColors::white(0.05).name(QColor::HexArgb),
                                   AppColors::menuSurface.name()));
    const int thisYear = QDate::currentDate().year();
    for (int y = thisYear - 14; y >= thisYear - 100; --y)
        m_year->addItem(QString::number(y), y);
    const int at = m_birthYear ? m_year->findData(*m_birthYear) : -1;
    m_year->setCurrentIndex(at);
    // A stored year outside the list still shows as the chosen one.
    if (m_birthYear && at < 0)
        m_year->setPlaceholderText(QString::number(*m_birthYear));
    connect(m_year, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_birthYear = m_year->itemData(index).toInt();
        refresh();
    });
    column->addWidget(m_year);
    m_ageLine = StyledText::label(QString(), 13, 600, AppColors::textSecondary, page,
                                  StyledText::Option::wrap);
    m_ageLine->setObjectName(QStringLiteral("ageLine"));
    column->addWidget(m_ageLine);
    return page;
}

QWidget* DietOnboardingWizard::buildBody()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(StyledText::label(QStringLiteral("Peso attuale"), 12, 700, AppColors::grey500,
                                        page, StyledText::Option::wrap));
    column->addWidget(makeField(m_weight, QStringLiteral("kg"), page));
    column->addSpacing(6);
    column->addWidget(StyledText::label(QStringLiteral("Altezza"), 12, 700, AppColors::grey500,
                                        page, StyledText::Option::wrap));
    column->addWidget(makeField(m_height, QStringLiteral("cm"), page));
    return page;
}

QWidget* DietOnboardingWizard::buildActivity()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    radioSection(page, column, QStringLiteral("Allenamenti a settimana"), QStringLiteral("activity"), bodyWizardWeeklyTraining(),
                 &m_activity);
    radioSection(page, column, QStringLiteral("Tipo di allenamento prevalente"), QStringLiteral("training"),
                 bodyWizardTrainingTypes(), &m_trainingType);

    column->addSpacing(6);
    column->addWidget(StyledText::label(QStringLiteral("Durata media di una sessione").toUpper(),
                                        11, 800, AppColors::grey500, page,
                                        StyledText::Option::wrap));
    auto* chips = new QWidget(page);
    auto* flow = new WizardFlowLayout(chips, 8);
    auto* group = new QButtonGroup(page);
    for (const auto& [minutes, label] : bodyWizardSessions()) {
        auto* chip = new WizardOption(WizardOption::Kind::chip, label, {}, QStringLiteral("◷"), chips);
        chip->setObjectName(QStringLiteral("session_%1").arg(minutes));
        chip->setChecked(m_sessionMinutes == minutes);
        group->addButton(chip);
        const int value = minutes;
        connect(chip, &QAbstractButton::clicked, this, [this, value] {
            m_sessionMinutes = value;
            refresh();
        });
        flow->addWidget(chip);
    }
    column->addWidget(chips);

    radioSection(page, column, QStringLiteral("Da quanto tempo ti alleni"), QStringLiteral("experience"), bodyWizardExperience(),
                 &m_experience);
    radioSection(page, column, QStringLiteral("Passi medi al giorno"), QStringLiteral("steps"), bodyWizardSteps(), &m_steps);
    radioSection(page, column, QStringLiteral("Tipo di lavoro"), QStringLiteral("work"), bodyWizardWork(), &m_occupation);
    return page;
}

QWidget* DietOnboardingWizard::buildGoal()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(StyledText::label(QStringLiteral("Qual è il tuo peso obiettivo?"), 15, 700,
                                        AppColors::text, page, StyledText::Option::wrap));
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    auto tile = [&](const QString& caption, QLabel*& value, const char* name) {
        auto* box = new QWidget(page);
        box->setObjectName(QStringLiteral("goalReadOnlyTile"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("QWidget#goalReadOnlyTile { background: %1; border-radius: 12px; }")
                               .arg(AppColors::white(0.05).name(QColor::HexArgb)));
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(14, 10, 14, 10);
        l->addWidget(
            StyledText::label(caption, 10, 800, AppColors::grey500, box, StyledText::Option::wrap));
        value =
            StyledText::label(QString(), 20, 800, AppColors::text, box, StyledText::Option::wrap);
        value->setObjectName(QString::fromLatin1(name));
        l->addWidget(value);
        tiles->addWidget(box, 1);
    };
    tile(QStringLiteral("PESO ATTUALE"), m_currentTile, "currentWeightTile");
    tile(QStringLiteral("OBIETTIVO"), m_goalTile, "goalWeightTile");
    column->addLayout(tiles);
    column->addWidget(StyledText::label(QStringLiteral("Peso obiettivo"), 12, 700,
                                        AppColors::grey500, page, StyledText::Option::wrap));
    column->addWidget(makeField(m_goalWeight, QStringLiteral("kg"), page));
    m_chart = new WeightGoalChart(0, 0, AppColors::grey500, page);
    m_chart->setFixedHeight(160);
    column->addWidget(m_chart);
    m_goalHint =
        StyledText::label(QStringLiteral("Inserisci il peso obiettivo per vedere la traiettoria."),
                          13, 400, AppColors::grey500, page, StyledText::Option::wrap);
    m_goalHint->setObjectName(QStringLiteral("goalHint"));
    QFont italic = m_goalHint->font();
    italic.setItalic(true);
    m_goalHint->setFont(italic);
    column->addWidget(m_goalHint);
    m_goalBannerBox = new QWidget(page);
    m_goalBannerBox->setObjectName(QStringLiteral("goalBannerBox"));
    m_goalBannerBox->setAttribute(Qt::WA_StyledBackground);
    auto* banner = new QHBoxLayout(m_goalBannerBox);
    banner->setContentsMargins(14, 10, 14, 10);
    banner->setSpacing(10);
    m_goalFlag = StyledText::label(QStringLiteral("⚑"), 16, 700, AppColors::text, m_goalBannerBox,
                                   StyledText::Option::wrap);
    banner->addWidget(m_goalFlag);
    m_goalBanner = StyledText::label(QString(), 14, 700, AppColors::text, m_goalBannerBox,
                                     StyledText::Option::wrap);
    m_goalBanner->setObjectName(QStringLiteral("goalBanner"));
    banner->addWidget(m_goalBanner, 1);
    column->addWidget(m_goalBannerBox);
    return page;
}

QWidget* DietOnboardingWizard::buildAllergies()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(StyledText::label(
        QStringLiteral(
            "Seleziona eventuali allergie o intolleranze. Se non ne hai, lascia vuoto e prosegui."),
        14, 400, AppColors::textSecondary, page, StyledText::Option::wrap));
    auto* chips = new QWidget(page);
    auto* flow = new WizardFlowLayout(chips, 8);
    QStringList names = allergens();
    names.append(QStringLiteral("Altro"));
    for (const QString& name : names) {
        auto* chip = new WizardOption(WizardOption::Kind::chip, name, {}, {}, chips);
        chip->setObjectName(QStringLiteral("allergy_") + name);
        chip->setChecked(m_allergies.contains(name));
        connect(chip, &QAbstractButton::toggled, this, [this, name](bool on) {
            if (on && !m_allergies.contains(name))
                m_allergies.append(name);
            if (!on) {
                m_allergies.removeAll(name);
                if (name == QStringLiteral("Altro"))
                    m_otherAllergies->clear();
            }
            refresh();
        });
        m_allergyChips.append(chip);
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    m_otherBox = new QWidget(page);
    m_otherBox->setObjectName(QStringLiteral("otherAllergiesBox"));
    auto* other = new QVBoxLayout(m_otherBox);
    other->setContentsMargins(0, 4, 0, 0);
    other->addWidget(StyledText::label(QStringLiteral("Specifica altre allergie/intolleranze"), 12,
                                       700, AppColors::grey500, m_otherBox,
                                       StyledText::Option::wrap));
    other->addWidget(makeField(m_otherAllergies, QStringLiteral("es. Kiwi, Mandorle"), m_otherBox));
    column->addWidget(m_otherBox);
    m_allergyInfo = StyledText::label(QString(), 13, 600, AppColors::textSecondary, page,
                                      StyledText::Option::wrap);
    m_allergyInfo->setObjectName(QStringLiteral("allergyInfo"));
    column->addWidget(m_allergyInfo);
    return page;
}

QWidget* DietOnboardingWizard::buildSummary()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* card = new QWidget(page);
    card->setObjectName(QStringLiteral("summaryCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("QWidget#summaryCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
                            .arg(AppColors::withOpacity(AppColors::primary, 0.10).name(QColor::HexArgb),
                                 AppColors::withOpacity(AppColors::primary, 0.35).name(QColor::HexArgb)));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(18, 14, 18, 14);
    cardColumn->addWidget(StyledText::label(QStringLiteral("FABBISOGNO GIORNALIERO"), 11, 800,
                                            AppColors::grey500, card, StyledText::Option::wrap));
    auto* kcalRow = new QHBoxLayout;
    m_kcal =
        StyledText::label(QString(), 40, 800, AppColors::primary, card, StyledText::Option::wrap);
    m_kcal->setObjectName(QStringLiteral("summaryKcal"));
    m_kcal->setWordWrap(false);
    kcalRow->addWidget(m_kcal, 0, Qt::AlignBottom);
    kcalRow->addWidget(StyledText::label(QStringLiteral("kcal"), 15, 700, AppColors::textSecondary,
                                         card, StyledText::Option::wrap),
                       0, Qt::AlignBottom);
    kcalRow->addStretch(1);
    cardColumn->addLayout(kcalRow);
    m_basis = StyledText::label(QString(), 12, 400, AppColors::textSecondary, card,
                                StyledText::Option::wrap);
    m_basis->setObjectName(QStringLiteral("summaryBasis"));
    cardColumn->addWidget(m_basis);
    column->addWidget(card);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    auto macro = [&](const QString& caption, const QColor& colour, QLabel*& value, const char* name) {
        auto* box = new QWidget(page);
        box->setObjectName(QStringLiteral("summaryMacroTile"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("QWidget#summaryMacroTile { background: %1; border-radius: 12px; }")
                               .arg(AppColors::white(0.05).name(QColor::HexArgb)));
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(12, 10, 12, 10);
        value = StyledText::label(QString(), 20, 800, colour, box, StyledText::Option::wrap);
        value->setObjectName(QString::fromLatin1(name));
        l->addWidget(value);
        l->addWidget(
            StyledText::label(caption, 11, 600, AppColors::grey500, box, StyledText::Option::wrap));
        tiles->addWidget(box, 1);
    };
    macro(QStringLiteral("Proteine"), AppColors::summaryProtein, m_protein, "summaryProtein");
    macro(QStringLiteral("Carbo"), AppColors::summaryCarbs, m_carbs, "summaryCarbs");
    macro(QStringLiteral("Grassi"), AppColors::macroCarbs, m_fat, "summaryFat");
    column->addLayout(tiles);

    column->addSpacing(4);
    column->addWidget(StyledText::label(QStringLiteral("Riepilogo dati"), 14, 800, AppColors::text,
                                        page, StyledText::Option::wrap));
    for (const QString& caption : {QStringLiteral("Sesso"), QStringLiteral("Età"), QStringLiteral("Peso"),
                                   QStringLiteral("Altezza"), QStringLiteral("Attività"),
                                   QStringLiteral("Obiettivo"), QStringLiteral("Allergie")}) {
        auto* row = new QHBoxLayout;
        row->addWidget(StyledText::label(caption, 13, 500, AppColors::grey500, page,
                                         StyledText::Option::wrap));
        row->addStretch(1);
        QLabel* value =
            StyledText::label(QString(), 13, 700, AppColors::text, page, StyledText::Option::wrap);
        value->setObjectName(QStringLiteral("recap_") + caption);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(value, 2);
        m_recap.insert(caption, value);
        column->addLayout(row);
    }
    QLabel* note =
        StyledText::label(QStringLiteral("Potrai sempre modificare i target dal menu della dieta."),
                          12, 400, AppColors::grey500, page, StyledText::Option::wrap);
    QFont italic = note->font();
    italic.setItalic(true);
    note->setFont(italic);
    column->addWidget(note);
    return page;
}

void DietOnboardingWizard::updatePages()
{
    if (!m_recap.contains(QStringLiteral("Allergie")))
        return; // still building
    const int years = age();
    m_ageLine->setVisible(years > 0);
    m_ageLine->setText(QStringLiteral("Età calcolata: %1 anni").arg(years));

    const double kg = weight();
    const double goalKg = goalWeight();
    const std::optional<QString> g = goal();
    const QColor colour = goalColour(g);
    m_currentTile->setText(bodyWizardKg(kg));
    m_goalTile->setText(bodyWizardKg(goalKg));
    m_goalTile->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    m_chart->setValues(kg, goalKg, colour);
    m_goalHint->setVisible(!g);
    m_goalBannerBox->setVisible(g.has_value());
    if (g) {
        const QString verb = kg < goalKg ? QStringLiteral("guadagnare")
                                         : (kg > goalKg ? QStringLiteral("perdere") : QStringLiteral("mantenere"));
        m_goalBanner->setText(goalLabel(g) + QStringLiteral(" — ") +
                              QString::number(std::abs(goalKg - kg), 'f', 1) + QStringLiteral(" kg da ") + verb);
        m_goalBannerBox->setStyleSheet(
            QStringLiteral("QWidget#goalBannerBox { background: %1; border: 1px solid %2; border-radius: 12px; }"
)
                .arg(AppColors::withOpacity(colour, 0.14).name(QColor::HexArgb),
                     AppColors::withOpacity(colour, 0.45).name(QColor::HexArgb)));
        m_goalBanner->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
        m_goalFlag->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    }

    m_otherBox->setVisible(m_allergies.contains(QStringLiteral("Altro")));
    const QString allergies = allergiesText();
    m_allergyInfo->setText(allergies == QStringLiteral("Nessuna") ? QStringLiteral("Nessuna allergia segnalata")
                                                                  : QStringLiteral("Allergie: ") + allergies);

    const BodyTargets t = targets();
    m_kcal->setText(QString::number(t.kcal));
    m_basis->setText(QStringLiteral("Calcolato con Mifflin-St Jeor · attività ") + activityLabel() +
                     QStringLiteral(" · obiettivo ") + goalLabel(g));
    m_protein->setText(QString::number(t.proteinG) + QStringLiteral("g"));
    m_carbs->setText(QString::number(t.carbsG) + QStringLiteral("g"));
    m_fat->setText(QString::number(t.fatG) + QStringLiteral("g"));
    m_recap[QStringLiteral("Sesso")]->setText(m_sex == QStringLiteral("M") ? QStringLiteral("Uomo")
                                                                           : QStringLiteral("Donna"));
    m_recap[QStringLiteral("Età")]->setText(QStringLiteral("%1 anni").arg(years));
    m_recap[QStringLiteral("Peso")]->setText(QString::number(kg, 'f', 1) + QStringLiteral(" kg"));
    m_recap[QStringLiteral("Altezza")]->setText(QString::number(qint64(std::trunc(height()))) +
                                                QStringLiteral(" cm"));
    m_recap[QStringLiteral("Attività")]->setText(activityLabel());
    m_recap[QStringLiteral("Obiettivo")]->setText(goalLabel(g));
    m_recap[QStringLiteral("Allergie")]->setText(allergies);
}

// ---- save

void DietOnboardingWizard::save()
{
    if (isSaving())
        return;
    setSaving(true);
    runSave();
}

QCoro::Task<> DietOnboardingWizard::runSave()
{
    // Everything the save needs after its first request is held here: the sheet may be gone.
    QPointer<DietOnboardingWizard> self = this;
    ProviderContainer& c = m_container;
    const DietHost host = m_host;
    const BodyTargets t = targets();
    const double goalKg = goalWeight();
    const std::optional<QString> g = goal();
    OnboardingAnswers a;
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
    std::shared_ptr<ClientWorkoutOps> service = c.read(clientWorkoutOpsProvider);

    std::exception_ptr failure;
    try {
        co_await host.completeOnboarding(c, std::move(a));
    } catch (...) {
        failure = std::current_exception();
    }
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
            qWarning().noquote() << "[Wizard] setWeightGoal failed:" << exceptionText(std::current_exception());
        }
    }
    QString message;
    try {
        co_await service->selfAssignDiet(t.kcal, t.carbsG, t.fatG, t.proteinG);
    } catch (...) {
        const std::exception_ptr e = std::current_exception();
        message = bodyWizardNutritionistRefusal(e)
                      ? QStringLiteral("Hai un nutrizionista assegnato: i target macro li imposta lui.")
                      : QStringLiteral("Errore salvataggio target: ") + errorText(e);
    }
    if (!bodyWizardShown(self))
        co_return;
    if (!message.isEmpty())
        self->showMessage(message, kTargetsSnackMs);
    c.invalidate(*host.clientData);
    if (host.invalidateDay)
        host.invalidateDay(c);
    try {
        co_await c.future(*host.clientData);
    } catch (...) {
    }
    if (bodyWizardShown(self))
        closeDietSheet(self, true);
}

QCoro::Task<std::optional<bool>> showDietBodyWizard(QWidget* context, ProviderContainer& container,
                                                    DietHost host, std::optional<ClientProfile> profile)
{
    auto* wizard = new DietOnboardingWizard(container, std::move(host), std::move(profile));
    const QVariant result = co_await showDietSheet(context, wizard, 0.92, 0.6, 0.95);
    std::optional<bool> answer;
    if (result.isValid() && result.toBool())
        answer = true;
    co_return answer;
}
