/*
 * Collects a client's tastes, meals a day and cooking time in wizard steps, then saves them
 * through the host as onboarding answers. The constructor fills the state from a stored profile
 * before it builds the pages, because the pages read that state for their first display.
 * Afterwards the widgets' signals write the state and call refresh(), while updatePages() copies
 * it to the recap and the labels. save() raises the saving flag and starts runSave(), a coroutine
 * that checks the wizard again after its awaits and closes the sheet with true.
 */
#include "features/nutrition/preferences_wizard.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "features/nutrition/diet_sheet.h"
#include "kit/styled_text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

// These bounds serve the check on stored values, the slider range and the "120+" label. They must
// stay multiples of the step, so that slider positions map to exact minutes: 5 / 5 = 1 and 120 / 5
// = 24.
constexpr int kPreferencesMinMinutes = 5;
constexpr int kPreferencesMaxMinutes = 120;
constexpr int kPreferencesMinuteStep = 5;

// One source for a text that is used in two directions: the recap shows it, and fillFrom() drops
// it when it turns up in a stored value.
const QString& preferencesNoTaste()
{
    static const QString text = QStringLiteral("Nessuna preferenza");
    return text;
}

// Meant for use after a co_await: the QPointer turns null when the wizard is destroyed, and a
// wizard that is merely hidden counts as gone too.
bool preferencesWizardShown(const QPointer<DietPreferencesWizard>& w)
{
    return w && w->isVisible();
}

} // namespace

// These spellings are chip label, stored value and matching key at once. If an entry is renamed,
// fillFrom() will treat the old stored word as free text under "Altro", which is itself absent
// here and added by buildTastes().
const QStringList& DietPreferencesWizard::tasteOptions()
{
    static const QStringList names = {"Dolce",    "Salato",           "Piccante", "Speziato",   "Proteico",
                                      "Low carb", "Prevalenza Pesce", "Vegano",   "Vegetariano"};
    return names;
}

// The text field is created in the initializer list because fillFrom() writes to it before
// buildTastes() places it on a page. Filling has to come before the build calls, which take the
// chips, the meal count and the slider position from the state.
DietPreferencesWizard::DietPreferencesWizard(ProviderContainer& container, DietHost host,
                                             std::optional<ClientProfile> profile, QWidget* parent)
    : DietWizardShell(kSteps, parent)
    , m_container(container)
    , m_host(std::move(host))
    , m_otherTastes(new QLineEdit)
{
    setObjectName(QStringLiteral("dietPreferencesWizard"));
    m_otherTastes->setObjectName(QStringLiteral("otherTastesField"));
    if (profile)
        fillFrom(*profile);
    // Connected after fillFrom(), so that its setText() does not trigger a refresh while no page
    // exists.
    connect(m_otherTastes, &QLineEdit::textChanged, this, [this] { refresh(); });
    // The order fixes the step numbers that titleOf() and canGoNext() rely on: 0 tastes, 1 meals,
    // 2 cooking time, 3 recap.
    addStep(buildTastes());
    addStep(buildFrequency());
    addStep(buildCookingTime());
    addStep(buildRecap());
    setStep(0);
}

// Splits the stored comma list into known tastes and free text. "Dolce, Mediterraneo, Dolce" gives
// the tastes "Dolce" and "Altro" and puts "Mediterraneo" in the text field; the second "Dolce" is
// skipped as a duplicate. Meals and minutes are taken over only when they parse or lie in range.
void DietPreferencesWizard::fillFrom(const ClientProfile& p)
{
    // A missing value becomes an empty string, whose split yields one empty piece that the loop
    // skips.
    const QString stored = p.tastePreferences.value_or(QString()).trimmed();
    QString other;
    for (const QString& raw : stored.split(QLatin1Char(','))) {
        const QString piece = raw.trimmed();
        // The old "nothing chosen" text is no taste of its own.
        if (piece.isEmpty() || piece == preferencesNoTaste())
            continue;
        if (tasteOptions().contains(piece)) {
            if (!m_tastes.contains(piece))
                m_tastes.append(piece);
            continue;
        }
        // Unknown words switch "Altro" on once, however many there are, so that the field holding
        // them is visible.
        if (!m_tastes.contains(QStringLiteral("Altro")))
            m_tastes.append(QStringLiteral("Altro"));
        // Joined with the same separator that tastesToSend() uses, so the text can be split again
        // after the next save.
        other += (other.isEmpty() ? QString() : QStringLiteral(", ")) + piece;
    }
    m_otherTastes->setText(other);
    if (p.mealFrequency) {
        // Text that is no whole number leaves the meal count unset, and the wizard then asks for
        // it.
        bool ok = false;
        const int meals = p.mealFrequency->trimmed().toInt(&ok);
        if (ok)
            m_mealsPerDay = meals;
    }
    // Both ends are inclusive; a value outside them leaves the default of 30 minutes in place.
    if (p.cookingTimeMinutes && *p.cookingTimeMinutes >= kPreferencesMinMinutes &&
        *p.cookingTimeMinutes <= kPreferencesMaxMinutes)
        m_cookingMinutes = *p.cookingTimeMinutes;
}

// Keeps the order of choice and leaves out "Altro", which only opens the text field. With "Altro"
// and "Dolce" chosen and " Asiatico " typed, the result is "Dolce, Asiatico". The typed text goes
// last as one part, and commas inside it are split by fillFrom() when the profile is read again.
QString DietPreferencesWizard::tastesToSend() const
{
    QStringList parts;
    for (const QString& t : m_tastes)
        if (t != QStringLiteral("Altro"))
            parts.append(t);
    const QString other = m_otherTastes->text().trimmed();
    if (!other.isEmpty())
        parts.append(other);
    return parts.join(QStringLiteral(", "));
}

// For display only: the placeholder text stays out of the saved value, which is empty in that
// case.
QString DietPreferencesWizard::tastesText() const
{
    const QString chosen = tastesToSend();
    return chosen.isEmpty() ? preferencesNoTaste() : chosen;
}

// The top of the range reads as open-ended: 115 gives "115", 120 gives "120+".
QString DietPreferencesWizard::cookingMinutesLabel() const
{
    const long minutes = std::lround(m_cookingMinutes);
    return minutes < kPreferencesMaxMinutes ? QString::number(minutes) : QStringLiteral("120+");
}

// value() returns an empty string for a step outside the list instead of asserting.
QString DietPreferencesWizard::titleOf(int step) const
{
    static const QStringList titles = {"Le tue preferenze di gusto", "Quanti pasti al giorno",
                                       "Quanto tempo in cucina", "Riepilogo preferenze"};
    return titles.value(step);
}

// Only the meals step holds the client back; tastes may stay empty, and the cooking time has a
// default.
bool DietPreferencesWizard::canGoNext(int step) const
{
    return step != 1 || m_mealsPerDay.has_value();
}

QString DietPreferencesWizard::lastStepLabel() const
{
    return QStringLiteral("Salva preferenze");
}

QWidget* DietPreferencesWizard::buildTastes()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(
        StyledText::label(QStringLiteral("Cosa preferisci mangiare? Seleziona uno o più gusti."),
                          14, 400, AppColors::textSecondary, page, StyledText::Option::wrap));
    auto* chips = new QWidget(page);
    auto* flow = new WizardFlowLayout(chips, 8);
    QStringList names = tasteOptions();
    names.append(QStringLiteral("Altro"));
    for (const QString& name : names) {
        auto* chip = new WizardOption(WizardOption::Kind::chip, name, {}, {}, chips);
        chip->setObjectName(QStringLiteral("taste_") + name);
        // Set before the connect below, so restoring a stored taste does not run the toggled
        // handler.
        chip->setChecked(m_tastes.contains(name));
        // name is captured by value because the loop's list is gone by the time a chip is clicked.
        // The contains() test keeps a taste from entering the list twice.
        connect(chip, &QAbstractButton::toggled, this, [this, name](bool on) {
            if (on && !m_tastes.contains(name))
                m_tastes.append(name);
            if (!on) {
                m_tastes.removeAll(name);
                // tastesToSend() reads the field without looking at the "Altro" chip, so text left
                // in a hidden field would still be saved.
                if (name == QStringLiteral("Altro"))
                    m_otherTastes->clear();
            }
            refresh();
        });
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    m_otherBox = new QWidget(page);
    m_otherBox->setObjectName(QStringLiteral("otherTastesBox"));
    auto* other = new QVBoxLayout(m_otherBox);
    other->setContentsMargins(0, 4, 0, 0);
    other->addWidget(StyledText::label(QStringLiteral("Specifica altre preferenze"), 12, 700,
                                       AppColors::grey500, m_otherBox, StyledText::Option::wrap));
    other->addWidget(makeField(m_otherTastes, QStringLiteral("es. Mediterraneo, Asiatico"), m_otherBox));
    column->addWidget(m_otherBox);
    return page;
}

QWidget* DietPreferencesWizard::buildFrequency()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(StyledText::label(QStringLiteral("Quanti pasti fai in una giornata?"), 14,
                                        400, AppColors::textSecondary, page,
                                        StyledText::Option::wrap));
    m_meals = new QComboBox(page);
    m_meals->setObjectName(QStringLiteral("mealsPerDayBox"));
    m_meals->setMinimumHeight(52);
    m_meals->setPlaceholderText(QStringLiteral("Seleziona numero"));
    m_meals->setStyleSheet(QStringLiteral("QComboBox { color: %1; background: %2; border: none; border-radius: 12px;"
                                          " padding: 6px 14px; font-size: 18px; font-weight: 700; }"
                                          " QComboBox QAbstractItemView { background: %3; color: %1; }")
                               .arg(AppColors::text.name(), AppColors::white(0.05).name(QColor::HexArgb),
                                    AppColors::menuSurface.name()));
    // The number is stored as item data as well as text; findData() and itemData() below work on
    // that integer.
    for (int n = 1; n <= 8; ++n)
        m_meals->addItem(QString::number(n), n);
    // Index -1 selects nothing, which lets the placeholder text show.
    m_meals->setCurrentIndex(m_mealsPerDay ? m_meals->findData(*m_mealsPerDay) : -1);
    // An index of -1 means the selection was cleared, and the count already held is then kept.
    connect(m_meals, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_mealsPerDay = m_meals->itemData(index).toInt();
        refresh();
    });
    column->addWidget(m_meals);
    return page;
}

QWidget* DietPreferencesWizard::buildCookingTime()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(StyledText::label(
        QStringLiteral("Quanti minuti al giorno puoi dedicare a cucinare? Trascina la "
                       "barra verso l'alto o verso il basso."),
        14, 400, AppColors::textSecondary, page, StyledText::Option::wrap));
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addStretch(1);
    auto* ticks = new QVBoxLayout;
    // Listed from top to bottom because a vertical slider has its maximum at the top. The texts
    // are literals, so a change to the range constants needs a change here as well.
    for (const char* tick : {"120+ min", "90 min", "60 min", "30 min", "5 min"}) {
        QLabel* l = StyledText::label(QString::fromUtf8(tick), 12, 600, AppColors::grey500, page,
                                      StyledText::Option::wrap);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ticks->addWidget(l);
        // A stretch after each tick except the last spreads them over the height and leaves "5
        // min" at the bottom. qstrcmp() compares the characters, where == would compare pointers.
        if (qstrcmp(tick, "5 min") != 0)
            ticks->addStretch(1);
    }
    auto* tickBox = new QWidget(page);
    tickBox->setLayout(ticks);
    tickBox->setFixedHeight(320);
    row->addWidget(tickBox);
    // Positions 1..24 are 5..120 minutes: 23 divisions.
    m_slider = new QSlider(Qt::Vertical, page);
    m_slider->setObjectName(QStringLiteral("cookingSlider"));
    m_slider->setRange(kPreferencesMinMinutes / kPreferencesMinuteStep,
                       kPreferencesMaxMinutes / kPreferencesMinuteStep);
    // Without this a page step would be Qt's default of 10 positions, or 50 minutes; now it is 5
    // minutes.
    m_slider->setPageStep(1);
    m_slider->setFixedSize(40, 320);
    // Rounds to the nearest position: a stored 42 gives 8.4 and so position 8. The signal is
    // connected further down, so the 42 itself survives until the client moves the slider.
    m_slider->setValue(int(std::lround(m_cookingMinutes / kPreferencesMinuteStep)));
    m_slider->setStyleSheet(
        QStringLiteral("QSlider::groove:vertical { width: 6px; border-radius: 3px; background: %1; }"
                       " QSlider::add-page:vertical { width: 6px; border-radius: 3px; background: %2; }"
                       " QSlider::sub-page:vertical { width: 6px; border-radius: 3px; background: %1; }"
                       " QSlider::handle:vertical { background: %2; height: 24px; width: 24px;"
                       " margin: 0 -9px; border-radius: 12px; }")
            .arg(AppColors::white(0.1).name(QColor::HexArgb), AppColors::primary.name()));
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        m_cookingMinutes = position * kPreferencesMinuteStep;
        refresh();
    });
    row->addWidget(m_slider);
    auto* figures = new QVBoxLayout;
    figures->addStretch(1);
    m_minutes =
        StyledText::label(QString(), 44, 800, AppColors::primary, page, StyledText::Option::wrap);
    m_minutes->setObjectName(QStringLiteral("cookingMinutesLabel"));
    // Undoes the wrap option above, so that "120+" stays on one line.
    m_minutes->setWordWrap(false);
    figures->addWidget(m_minutes);
    figures->addWidget(StyledText::label(QStringLiteral("minuti / giorno"), 13, 500,
                                         AppColors::grey500, page, StyledText::Option::wrap));
    figures->addStretch(1);
    auto* figureBox = new QWidget(page);
    figureBox->setLayout(figures);
    figureBox->setFixedWidth(140);
    row->addWidget(figureBox);
    row->addStretch(1);
    column->addLayout(row);
    return page;
}

QWidget* DietPreferencesWizard::buildRecap()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(StyledText::label(QStringLiteral("Riepilogo preferenze"), 13, 500,
                                        AppColors::grey500, page, StyledText::Option::wrap));
    // Adds one caption and value row and returns the value label, left empty for updatePages() to
    // fill.
    auto tile = [&](const QString& caption, const char* name) {
        auto* box = new QWidget(page);
        box->setObjectName(QStringLiteral("preferencesRecapTile"));
        box->setAttribute(Qt::WA_StyledBackground);
        // The id selector limits the background to the box, so the labels inside do not get one of
        // their own.
        box->setStyleSheet(QStringLiteral("QWidget#preferencesRecapTile { background: %1; border-radius: 12px; }")
                               .arg(AppColors::white(0.04).name(QColor::HexArgb)));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(14, 12, 14, 12);
        row->addWidget(
            StyledText::label(caption, 12, 600, AppColors::grey500, box, StyledText::Option::wrap));
        QLabel* value =
            StyledText::label(QString(), 13, 700, AppColors::text, box, StyledText::Option::wrap);
        value->setObjectName(QString::fromLatin1(name));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(value, 2);
        column->addWidget(box);
        return value;
    };
    m_recapTastes = tile(QStringLiteral("Gusti preferiti"), "recapTastes");
    m_recapMeals = tile(QStringLiteral("Pasti al giorno"), "recapMeals");
    // Must stay the last widget assigned while building, because updatePages() takes it as the
    // sign that the other pointers are set.
    m_recapTime = tile(QStringLiteral("Tempo in cucina"), "recapTime");
    column->addWidget(StyledText::label(
        QStringLiteral("Useremo queste preferenze per generare ricette e suggerimenti su misura."),
        12, 400, AppColors::grey500, page, StyledText::Option::wrap));
    return page;
}

// Copies the state to the widgets that mirror it. Since the recap page is built last, a set
// m_recapTime means the box and labels used below exist.
void DietPreferencesWizard::updatePages()
{
    if (!m_recapTime)
        return; // still building
    m_otherBox->setVisible(m_tastes.contains(QStringLiteral("Altro")));
    m_minutes->setText(cookingMinutesLabel());
    m_recapTastes->setText(tastesText());
    m_recapMeals->setText(m_mealsPerDay ? QString::number(*m_mealsPerDay) : QStringLiteral("-"));
    m_recapTime->setText(cookingMinutesLabel() + QStringLiteral(" min / giorno"));
}

// The flag is raised before the coroutine starts, so a second press returns at the guard. The
// returned task is dropped: a QCoro task starts at once and keeps running without its handle.
void DietPreferencesWizard::save()
{
    if (isSaving())
        return;
    setSaving(true);
    runSave();
}

// The wizard may be destroyed while a call is pending. The QPointer detects that, and the copied
// host keeps its callables alive in the coroutine's frame.
QCoro::Task<> DietPreferencesWizard::runSave()
{
    QPointer<DietPreferencesWizard> self = this;
    ProviderContainer& c = m_container;
    const DietHost host = m_host;
    OnboardingAnswers a;
    // Assigned even when empty, so the answers state "no tastes" instead of leaving the field
    // unset.
    a.tastePreferences = tastesToSend();
    if (m_mealsPerDay)
        a.mealFrequency = QString::number(*m_mealsPerDay);
    a.cookingTimeMinutes = int(std::lround(m_cookingMinutes));
    // The exception is kept until after the visibility check, so success and failure go through
    // the same test before the wizard is touched.
    std::exception_ptr failure;
    try {
        co_await host.completeOnboarding(c, std::move(a));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!preferencesWizardShown(self))
        co_return;
    if (failure) {
        // The sheet stays open with its answers, and clearing the flag lets the client try again.
        self->showMessage(QStringLiteral("Errore salvataggio preferenze: ") + errorText(failure), kSnackMs);
        self->setSaving(false);
        co_return;
    }
    // Drops the cached client data and waits for it to load again before the sheet closes. An
    // error in that reload is swallowed, since the save itself has already succeeded.
    c.invalidate(*host.clientData);
    try {
        co_await c.future(*host.clientData);
    } catch (...) {
    }
    // Checked again because the reload was another suspension, during which the sheet may have
    // been closed.
    if (preferencesWizardShown(self))
        closeDietSheet(self, true);
}

// Any result other than a valid true becomes an empty optional, so callers do not receive false.
QCoro::Task<std::optional<bool>> showDietPreferencesWizard(QWidget* context, ProviderContainer& container,
                                                           DietHost host, std::optional<ClientProfile> profile)
{
    auto* wizard = new DietPreferencesWizard(container, std::move(host), std::move(profile));
    const QVariant result = co_await showDietSheet(context, wizard, 0.92, 0.6, 0.95);
    std::optional<bool> answer;
    if (result.isValid() && result.toBool())
        answer = true;
    co_return answer;
}
