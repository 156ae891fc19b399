/*
 * Builds the wizard's six pages and redraws them from the current answers. The constructor calls
 * each builder once, after any stored profile has been loaded, so options start out checked to
 * match it. A tap stores its answer in a member and calls refresh(); the builders leave changing
 * labels empty, and updatePages() fills them all in one pass from the members and text fields. The
 * option keys are shared with bodyplan and with the saved profile, so their spelling counts while
 * the labels are free to change.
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

// The wizard's pages: the choices it offers and the fields that take the answers.

namespace {

using BodyOption = std::array<QString, 3>; // key, label, description

// The keys select the factor in bodyplan::activityMultiplier(). "sedentary" has no branch there
// and gets the default of 1.2.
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

// Just "weights" and "cardio" change the targets: 2.2 and 1.8 g of protein per kg, and a fat share
// of 0.3 for cardio. The other three share the defaults of 2.0 g and 0.25.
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

// Saved with the profile but not part of BodyAnswers, so this choice does not move the targets.
const QList<BodyOption>& bodyWizardExperience()
{
    static const QList<BodyOption> options = {
        {"less_2y", "Meno di 2 anni", "Principiante"},
        {"2y_5y", "2 - 5 anni", "Intermedio"},
        {"over_5y", "Più di 5 anni", "Avanzato"},
    };
    return options;
}

// "4k_to_10k" adds 150 kcal and "over_10k" adds 300. "under_4k" and "unknown" add nothing, so not
// knowing counts the same as walking little.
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

// Adds 0, 150 or 400 kcal from top to bottom. "sedentary" is also a weekly training key, but the
// two answers live in separate members and their cards get different name prefixes.
const QList<BodyOption>& bodyWizardWork()
{
    static const QList<BodyOption> options = {
        {"sedentary", "Sedentario", "Ufficio, smart-working, studio"},
        {"light_physical", "Leggermente attivo", "Addetto alle pulizie, istruttore, cameriere"},
        {"heavy_physical", "Fisicamente intenso", "Edilizia, agricoltura, magazzino"},
    };
    return options;
}

// Minutes rather than keys, because compute() calculates with them: 90 adds 45 kcal, 120 adds 90.
// A stored duration that is not listed leaves every chip unchecked, yet stays in the member until
// a chip is tapped.
const QList<QPair<int, QString>>& bodyWizardSessions()
{
    static const QList<QPair<int, QString>> options = {
        {30, "30 minuti"}, {45, "45 minuti"}, {60, "1 ora"}, {90, "1 ora e mezza"}, {120, "2 ore o più"},
    };
    return options;
}

// Zero stands for an empty or unreadable field and shows as a dash instead of "0.0 kg".
QString bodyWizardKg(double kg)
{
    return kg > 0 ? QString::number(kg, 'f', 1) + QStringLiteral(" kg") : QStringLiteral("—");
}


} // namespace

// Looks the label up by key; a missing answer or a stored key that is not listed gives "-".
QString DietOnboardingWizard::activityLabel() const
{
    for (const BodyOption& o : bodyWizardWeeklyTraining())
        if (m_activity == o[0])
            return o[1];
    return QStringLiteral("-");
}


// ---- pages

QButtonGroup* DietOnboardingWizard::radioSection(QWidget* page, QVBoxLayout* column,
                                                 const QString& title, const QString& prefix,
                                                 const QList<BodyOption>& options,
                                                 std::optional<QString>* target)
{
    // Adds one titled group of cards to the column and ties it to the answer behind target. The
    // click handlers keep that pointer, so it must point to something that lives as long as the
    // wizard, such as its own members; a local variable would dangle.
    column->addSpacing(6);
    column->addWidget(StyledText::label(title.toUpper(), 11, 800, AppColors::grey500, page,
                                        StyledText::Option::wrap));
    auto* group = new QButtonGroup(page);
    // Exclusive, so tapping the checked card again leaves it checked: an answer can be changed
    // here but not taken back.
    group->setExclusive(true);
    for (const BodyOption& o : options) {
        auto* card = new WizardOption(WizardOption::Kind::card, o[1], o[2], {}, page);
        // The prefix keeps names distinct between sections, for example "activity_sedentary" and
        // "work_sedentary".
        card->setObjectName(prefix + QLatin1Char('_') + o[0]);
        // A stored key that is not among the options checks no card, and the stored value is kept
        // until one is tapped.
        card->setChecked(*target == o[0]);
        group->addButton(card);
        const QString key = o[0];
        // clicked reports a user's tap and not setChecked(), so preselecting a card or the group
        // unchecking another does not write the answer.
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
    // The keys are the values fillFrom() puts in m_sex and compute() compares with; the symbols
    // and labels are for display.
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
    // Offers ages 14 to 100 by year, the latest first: in 2030 the list runs from 2016 down to
    // 1930.
    const int thisYear = QDate::currentDate().year();
    for (int y = thisYear - 14; y >= thisYear - 100; --y)
        m_year->addItem(QString::number(y), y);
    // findData() gives -1 for a year that is not listed, and index -1 makes the box show its
    // placeholder.
    const int at = m_birthYear ? m_year->findData(*m_birthYear) : -1;
    m_year->setCurrentIndex(at);
    // A stored year outside the list still shows as the chosen one.
    if (m_birthYear && at < 0)
        m_year->setPlaceholderText(QString::number(*m_birthYear));
    // Connected after the list is filled and the index set, so that building the box cannot
    // overwrite a stored year. Index -1 is skipped for the same reason: it means no row is
    // selected, not that the year was cleared.
    connect(m_year, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_birthYear = m_year->itemData(index).toInt();
        refresh();
    });
    column->addWidget(m_year);
    // Left empty here; updatePages() writes the age and hides the line while there is none.
    m_ageLine = StyledText::label(QString(), 13, 600, AppColors::textSecondary, page,
                                  StyledText::Option::wrap);
    m_ageLine->setObjectName(QStringLiteral("ageLine"));
    column->addWidget(m_ageLine);
    return page;
}

// The two fields were created and prefilled in the constructor; this page just places them, so
// their text and connections are already there.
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

// Five groups, each writing its own member. Just the weekly training is needed to move on; an
// unanswered group leaves its member empty, and compute() then uses its defaults.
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
        // An empty optional is unequal to every number, so no chip starts checked without an
        // answer.
        chip->setChecked(m_sessionMinutes == minutes);
        group->addButton(chip);
        // A plain copy for the lambda, since structured bindings cannot be captured before C++20.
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

// Shows current and goal weight as read-only tiles, then the goal field, the chart, and either a
// hint or a banner. Text, colours and visibility depend on both weights and are set in
// updatePages().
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
    // value is a reference to a member pointer: the lambda creates the label and stores it there,
    // which is how updatePages() reaches it later.
    auto tile = [&](const QString& caption, QLabel*& value, const char* name) {
        auto* box = new QWidget(page);
        box->setObjectName(QStringLiteral("goalReadOnlyTile"));
        // Needed for the plain widget to paint its style sheet background. The selector by object
        // name keeps that background off the labels inside.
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
    // Starts with zeros; updatePages() passes in the real weights and the goal's colour.
    m_chart = new WeightGoalChart(0, 0, AppColors::grey500, page);
    m_chart->setFixedHeight(160);
    column->addWidget(m_chart);
    m_goalHint =
        StyledText::label(QStringLiteral("Inserisci il peso obiettivo per vedere la traiettoria."),
                          13, 400, AppColors::grey500, page, StyledText::Option::wrap);
    m_goalHint->setObjectName(QStringLiteral("goalHint"));
    // Starts from the label's own font so that its size and weight stay as they were set.
    QFont italic = m_goalHint->font();
    italic.setItalic(true);
    m_goalHint->setFont(italic);
    column->addWidget(m_goalHint);
    // Gets no style here because its background and border take the goal's colour, which changes
    // as the weights are typed.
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

// The chips are in no button group, so several can be checked at once. Checking none is a valid
// answer and is saved as "Nessuna".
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
    // Works on a copy, so the shared list stays as it is. "Altro" is added here and not in
    // allergens() because fillFrom() uses that list to tell known names from free text.
    QStringList names = allergens();
    names.append(QStringLiteral("Altro"));
    for (const QString& name : names) {
        auto* chip = new WizardOption(WizardOption::Kind::chip, name, {}, {}, chips);
        chip->setObjectName(QStringLiteral("allergy_") + name);
        // Set before the connection below, so restoring stored choices neither adds them a second
        // time nor refreshes an unfinished wizard.
        chip->setChecked(m_allergies.contains(name));
        connect(chip, &QAbstractButton::toggled, this, [this, name](bool on) {
            // Appending keeps the order of selection, which allergiesText() passes on; the test
            // prevents duplicates.
            if (on && !m_allergies.contains(name))
                m_allergies.append(name);
            if (!on) {
                m_allergies.removeAll(name);
                // allergiesText() reads the field whether or not the chip is checked, so text left
                // behind in the hidden box would still be saved. Clearing it also fires
                // textChanged, which refreshes once more.
                if (name == QStringLiteral("Altro"))
                    m_otherAllergies->clear();
            }
            refresh();
        });
        m_allergyChips.append(chip);
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    // Visible just while "Altro" is chosen; updatePages() switches it.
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

// Lays out the calorie card, three macro tiles and the recap rows, with empty value labels. It has
// to be the last page built, because updatePages() takes its recap rows as the sign that the
// labels of all pages exist.
QWidget* DietOnboardingWizard::buildSummary()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* card = new QWidget(page);
    card->setObjectName(QStringLiteral("summaryCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // HexArgb keeps the alpha part of the colours; a plain name() would drop it and paint the card
    // opaque.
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
    // Turns the wrapping of the label off again, so the large number stays on one line beside its
    // unit.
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
    // Works like the goal page's tile helper: the new value label is handed back through the
    // member pointer passed in.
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
    // The captions are also the keys of m_recap, and updatePages() looks them up by the same text.
    // Changing one here alone would make its lookup return a null label. "Allergie" must stay
    // last, since its presence marks the recap as complete.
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

// Rewrites every label that depends on an answer, without tracking what changed. It reads the
// members and fields and changes no answer, so it can run after each keystroke.
void DietOnboardingWizard::updatePages()
{
    // Label pointers of pages not yet built are null. The "Allergie" row is the last one added by
    // the last builder, so once it is there, all labels used below exist.
    if (!m_recap.contains(QStringLiteral("Allergie")))
        return; // still building
    const int years = age();
    // An age of 0 means no usable year, so the line is hidden rather than showing "0 anni".
    m_ageLine->setVisible(years > 0);
    m_ageLine->setText(QStringLiteral("Età calcolata: %1 anni").arg(years));

    const double kg = weight();
    const double goalKg = goalWeight();
    // One goal value drives the colour, the hint, the banner and the recap, so they cannot
    // disagree within a pass.
    const std::optional<QString> g = goal();
    const QColor colour = goalColour(g);
    m_currentTile->setText(bodyWizardKg(kg));
    m_goalTile->setText(bodyWizardKg(goalKg));
    m_goalTile->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    m_chart->setValues(kg, goalKg, colour);
    // Hint and banner take turns: the hint shows while a weight is missing, the banner once both
    // are there.
    m_goalHint->setVisible(!g);
    m_goalBannerBox->setVisible(g.has_value());
    if (g) {
        // The verb follows the plain difference, while the label follows the half-kilo band of
        // bodyplan::goal(). From 80 to 72.5 kg reads "Definizione — 7.5 kg da perdere"; from 70 to
        // 70.3 kg reads "Mantenimento — 0.3 kg da guadagnare".
        const QString verb = kg < goalKg ? QStringLiteral("guadagnare")
                                         : (kg > goalKg ? QStringLiteral("perdere") : QStringLiteral("mantenere"));
        // The difference is shown without its sign, as the verb already gives the direction.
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
    // Compares with the same word allergiesText() returns for an empty choice; changing it there
    // means changing it here and in fillFrom().
    m_allergyInfo->setText(allergies == QStringLiteral("Nessuna") ? QStringLiteral("Nessuna allergia segnalata")
                                                                  : QStringLiteral("Allergie: ") + allergies);

    // Computed anew from the answers, the same way runSave() does it, so the figures shown are the
    // ones sent.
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
    // Cuts decimals as fillFrom() does; an empty height shows as "0 cm".
    m_recap[QStringLiteral("Altezza")]->setText(QString::number(qint64(std::trunc(height()))) +
                                                QStringLiteral(" cm"));
    m_recap[QStringLiteral("Attività")]->setText(activityLabel());
    m_recap[QStringLiteral("Obiettivo")]->setText(goalLabel(g));
    // The same text that is saved with the profile, so the user sees exactly what will be stored.
    m_recap[QStringLiteral("Allergie")]->setText(allergies);
}
