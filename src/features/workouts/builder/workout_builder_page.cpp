/*
 * Takes a client through three steps that fill one shared draft, then saves it. Step 1's controls
 * write into the draft directly, toggleExercise() changes its exercises, and the refresh methods
 * redraw the widgets from the page's state. nextStep() is the gate: it checks the current step,
 * then moves on through showStep() or, on the last step, starts save(). Loading the library and
 * saving are coroutines that can outlive the page, so after a wait they check a QPointer before
 * touching a member.
 */
#include "features/workouts/builder/workout_builder_page.h"

#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "core/theme/workout_palette.h"
#include "core/utils/haptics.h"
#include "features/workouts/builder/builder_config_step.h"
#include "features/workouts/builder/builder_library_step.h"
#include "features/workouts/builder/builder_widgets.h"
#include "features/workouts/builder/exercise_search.h"
#include "features/workouts/builder/plan_change_request_sheet.h"
#include "features/workouts/client_workout_ops.h"
#include "features/workouts/workout_ops_provider.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/secondary_button.h"
#include "kit/styled_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using exercisesearch::textOf;

namespace {

// The key identifies the choice in m_selectedFocus and in the card's object name, while label and
// emoji are only shown.
struct BuilderFocus {
    const char* key;
    const char* label;
    const char* emoji;
};
// refreshStep1() pairs card i with entry i, so the cards must be created in this order. Six
// entries fill two rows of three.
constexpr BuilderFocus kBuilderFocuses[] = {
    {"gambe", "Gambe", "🦵"},   {"petto", "Petto", "💪"},         {"schiena", "Schiena", "🤸"},
    {"spalle", "Spalle", "🔝"}, {"full_body", "Full Body", "⚡"}, {"core", "Core", "🎯"},
};
struct BuilderLevel {
    const char* label;
    const char* emoji;
};
// The label is also the value stored in the draft's difficulty and sent on save, so rewording one
// changes the data. A saved difficulty that matches none of the three leaves every pill
// unselected.
constexpr BuilderLevel kBuilderLevels[] = {
    {"Principiante", "🌱"}, {"Intermedio", "⚡"}, {"Elite", "🔥"}};
// Minutes. A saved duration outside this list, such as 50, is kept in the draft but highlights no
// chip.
constexpr int kBuilderDurations[] = {30, 45, 60, 75, 90};

// The colour is written with its alpha (#AARRGGBB), because the plain name() form would drop the
// transparency of a faint colour.
QString builderCaptionStyle(const QColor& c)
{
    return QStringLiteral("color: %1; font-size: 11px; font-weight: 700; letter-spacing: 1px;")
        .arg(c.name(QColor::HexArgb));
}

void styleBuilderChoice(TintButton* b, bool selected)
{
    b->setProperty("selected", selected);
    b->setLook(selected ? TintButton::Look{AppColors::withOpacity(AppColors::primary, 0.10),
                                           AppColors::primary, 1.5, AppColors::primary, 14}
                        : TintButton::Look{AppColors::surface, AppColors::white(0.06), 1,
                                           AppColors::textSecondary, 14});
}

// Three dots: passed green, current a wide primary pill, ahead faint.
class BuilderStepDots : public QWidget {
public:
    explicit BuilderStepDots(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("builderStepDots"));
        // Two small dots, one 24 px pill and two 6 px gaps: 52 px wide whatever the step, so the
        // header does not shift when the pill moves.
        setFixedSize(8 + 8 + 24 + 2 * 6, 8);
    }
    void setStep(int step)
    {
        m_step = step;
        update();
    }
    // With step 1, dot 0 is green, dot 1 primary and dot 2 faint.
    static QColor colorOf(int dot, int step)
    {
        if (dot < step)
            return AppColors::success;
        if (dot == step)
            return AppColors::primary;
        return AppColors::white(0.15);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // At step 1 the dots start at x = 0, 14 and 44, and the last one ends at 52, the widget's
        // fixed width.
        qreal x = 0;
        for (int i = 0; i < 3; ++i) {
            const qreal w = i == m_step ? 24 : 8;
            p.setBrush(colorOf(i, m_step));
            p.drawRoundedRect(QRectF(x, 0, w, 8), 4, 4);
            x += w + 6;
        }
    }

private:
    int m_step = 0;
};

// Rethrowing makes the stored error the current exception while userMessage() runs. The pointer
// must not be null, since rethrowing a null one is undefined; save() calls this only after it has
// caught something.
QString builderErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (...) {
        return userMessage(std::current_exception(), "[WorkoutBuilder]");
    }
}

} // namespace

// The draft is read from m_args.existing and not from args, which has been moved from by then.
// This relies on m_args being declared before m_draft, as members are initialised in declaration
// order. The two bottom buttons start without a parent and get one further down.
WorkoutBuilderPage::WorkoutBuilderPage(ProviderContainer& container, Args args, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_args(std::move(args))
    , m_draft(WorkoutDraft::fromExisting(m_args.existing))
    , m_wiggle(new QVariantAnimation(this))
    , m_dots(new BuilderStepDots(this))
    , m_stack(new QStackedWidget(this))
    , m_bottomBar(new QWidget(this))
    , m_back(new SecondaryButton(QStringLiteral("Indietro")))
    , m_primary(new PrimaryButton(QStringLiteral("Avanti")))
{
    setObjectName(QStringLiteral("WorkoutBuilderPage"));
    // paintEvent() fills the background itself, so no style sheet background is wanted here.
    setAttribute(Qt::WA_StyledBackground, false);
    m_wiggle->setDuration(500);
    m_wiggle->setStartValue(0.0);
    m_wiggle->setEndValue(1.0);
    m_wiggle->setEasingCurve(QEasingCurve::OutCubic);
    // The value is the eased progress, not the elapsed time. With OutCubic, half the time (250 ms)
    // already gives 0.875, which wiggleAt() turns into -1.875, so most of the shaking happens
    // early.
    connect(m_wiggle, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_wiggleOffset = wiggleAt(v.toReal());
        placePrimary();
    });
    connect(m_wiggle, &QVariantAnimation::finished, this, [this] {
        m_wiggleOffset = 0;
        placePrimary();
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setFixedHeight(56);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 8, 12, 8);
    auto* close = new TintButton(QStringLiteral("✕"), header);
    close->setObjectName(QStringLiteral("builderClose"));
    close->setFont(AppTheme::font(18, 600));
    close->setLook({AppColors::white(0.06), Qt::transparent, 0, AppColors::onPrimary, 20});
    close->setFixedSize(40, 40);
    connect(close, &QAbstractButton::clicked, this, [this] { closeSelf(); });
    headerRow->addWidget(close);
    headerRow->addStretch(1);
    headerRow->addWidget(m_dots);
    headerRow->addStretch(1);
    // Balances the 40 px close button; without it the two equal stretches would leave the dots to
    // the right of the centre.
    headerRow->addSpacing(40);
    column->addWidget(header);

    // The order of the addWidget() calls matters: a page's index in the stack is its step number,
    // and showStep() passes the step straight to setCurrentIndex().
    m_stack->addWidget(buildStep1());
    m_libraryStep = new BuilderLibraryStep(this);
    m_stack->addWidget(m_libraryStep);
    m_configStep = new BuilderConfigStep(this);
    m_stack->addWidget(m_configStep);
    column->addWidget(m_stack, 1);

    m_bottomBar->setObjectName(QStringLiteral("builderBottomBar"));
    auto* bar = new QHBoxLayout(m_bottomBar);
    bar->setContentsMargins(20, 12, 20, 16);
    bar->setSpacing(12);
    m_back->setParent(m_bottomBar);
    m_back->setObjectName(QStringLiteral("builderBack"));
    m_back->setAction([this] { prevStep(); });
    bar->addWidget(m_back, 1);
    // The layout sizes this host and not the button inside it. If the button sat in the layout
    // itself, each layout pass would undo the offset that placePrimary() gives it.
    auto* primaryHost = new QWidget(m_bottomBar);
    primaryHost->setObjectName(QStringLiteral("builderPrimaryHost"));
    // The host has no layout of its own, so it would not ask for any height on the button's
    // behalf.
    primaryHost->setMinimumHeight(m_primary->sizeHint().height());
    m_primary->setParent(primaryHost);
    m_primary->setObjectName(QStringLiteral("builderPrimary"));
    m_primary->setAction([this] { nextStep(); });
    m_primary->setFullWidth(true);
    bar->addWidget(primaryHost, 2);
    // The host can change width without the page being resized, for example when the back button
    // appears, and the button has to follow.
    primaryHost->installEventFilter(this);
    column->addWidget(m_bottomBar);

    refreshStep1();
    refreshChrome();
    // Started last, because the task runs at once up to its first wait and ends by refreshing
    // m_libraryStep, which must exist by then.
    fireAndForget(loadLibrary(), "[WorkoutBuilder]");
}

WorkoutBuilderPage::~WorkoutBuilderPage() = default;

// Builds the basics step once and returns it without a parent; the stack takes it over. Selection
// and error looks are left to refreshStep1(), which must run afterwards.
QWidget* WorkoutBuilderPage::buildStep1()
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("builderStep1"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the page's painted background show through the scroll area and its body. The child
    // selectors stop at the body, so the cards and fields inside keep their own look.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                         "{ background: transparent; }"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(10);
    auto* heading = new QLabel(isEditing() ? QStringLiteral("Modifica Allenamento")
                                           : QStringLiteral("Nuovo Allenamento"),
                               body);
    heading->setObjectName(QStringLiteral("builderHeading"));
    heading->setFont(AppTheme::font(26, 800));
    StyledText::setTextColour(heading, AppColors::text);
    column->addWidget(heading);
    auto* sub = new QLabel(QStringLiteral("Scegli il focus principale"), body);
    sub->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;")
                           .arg(AppColors::textSecondary.name(QColor::HexArgb)));
    column->addWidget(sub);

    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    int i = 0;
    for (const BuilderFocus& f : kBuilderFocuses) {
        auto* card = new TintButton(QString::fromUtf8(f.emoji) + QLatin1Char('\n') +
                                        QString::fromUtf8(f.label),
                                    body);
        card->setObjectName(QStringLiteral("builderFocus_") + QLatin1String(f.key));
        card->setFont(AppTheme::font(14, 600));
        card->setMinimumHeight(84);
        const QString key = QString::fromLatin1(f.key);
        connect(card, &QAbstractButton::clicked, this, [this, key] {
            Haptics::light();
            // A second tap on the selected card clears the choice. The focus stays in the page: it
            // is not part of the draft, and save() does not send it.
            m_selectedFocus = m_selectedFocus == key ? std::nullopt : std::optional<QString>(key);
            refreshStep1();
        });
        // Three cards to a row: the fifth one (i = 4) lands in row 1, column 1.
        grid->addWidget(card, i / 3, i % 3);
        m_focusCards << card;
        ++i;
    }
    column->addLayout(grid);
    column->addSpacing(10);

    m_titleCaption = new QLabel(QStringLiteral("TITOLO"), body);
    m_titleCaption->setObjectName(QStringLiteral("builderTitleCaption"));
    column->addWidget(m_titleCaption);
    m_titleField = new QLineEdit(m_draft.title, body);
    m_titleField->setObjectName(QStringLiteral("builderTitle"));
    m_titleField->setPlaceholderText(QStringLiteral("es. Push Day, Full Body..."));
    m_titleField->setFixedHeight(48);
    // Any edit clears the error, even one that leaves the title blank, since nextStep() tests it
    // again. Asking for the flag first avoids restyling the whole step on every keystroke.
    connect(m_titleField, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_draft.title = text;
        if (m_titleError) {
            m_titleError = false;
            refreshStep1();
        }
    });
    column->addWidget(m_titleField);
    column->addSpacing(10);

    auto* level = new QLabel(QStringLiteral("LIVELLO"), body);
    level->setStyleSheet(builderCaptionStyle(AppColors::textSecondary));
    column->addWidget(level);
    auto* pills = new QHBoxLayout;
    pills->setSpacing(8);
    for (const BuilderLevel& l : kBuilderLevels) {
        const QString label = QString::fromUtf8(l.label);
        auto* pill = new TintButton(QString::fromUtf8(l.emoji) + QLatin1Char(' ') + label, body);
        pill->setObjectName(QStringLiteral("builderLevel_") + label);
        pill->setFixedHeight(44);
        connect(pill, &QAbstractButton::clicked, this, [this, label] {
            Haptics::light();
            m_draft.difficulty = label;
            refreshStep1();
        });
        pills->addWidget(pill, 1);
        m_levelPills << pill;
    }
    column->addLayout(pills);
    column->addSpacing(10);

    auto* duration = new QLabel(QStringLiteral("⏱ DURATA STIMATA"), body);
    duration->setStyleSheet(builderCaptionStyle(AppColors::textSecondary));
    column->addWidget(duration);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (int minutes : kBuilderDurations) {
        auto* chip = new TintButton(QString::number(minutes) + QStringLiteral("m"), body);
        chip->setObjectName(QStringLiteral("builderDuration_") + QString::number(minutes));
        chip->setFixedSize(64, 40);
        connect(chip, &QAbstractButton::clicked, this, [this, minutes] {
            Haptics::light();
            // Stored as bare digits, such as "45"; durationText() adds the unit when saving.
            m_draft.duration = QString::number(minutes);
            refreshStep1();
        });
        chips->addWidget(chip);
        m_durationChips << chip;
    }
    chips->addStretch(1);
    column->addLayout(chips);
    column->addStretch(1);
    // Comes after the body's layout has been set, as QScrollArea requires; a layout added later
    // would leave the body unsized.
    scroll->setWidget(body);
    return scroll;
}

// Redraws the step's choices and error look from the draft and m_titleError. It does not set the
// title field's text, so the field's textChanged handler can call it without looping.
void WorkoutBuilderPage::refreshStep1()
{
    for (int i = 0; i < m_focusCards.size(); ++i)
        styleBuilderChoice(m_focusCards[i], m_selectedFocus &&
                                                *m_selectedFocus ==
                                                    QLatin1String(kBuilderFocuses[i].key));
    for (int i = 0; i < m_levelPills.size(); ++i)
        styleBuilderChoice(m_levelPills[i],
                           m_draft.difficulty == QString::fromUtf8(kBuilderLevels[i].label));
    // A duration that is not a whole number, such as "abc" or an empty text, highlights no chip,
    // while " 45 " still matches 45 after trimming.
    bool ok = false;
    const int minutes = m_draft.duration.trimmed().toInt(&ok);
    for (int i = 0; i < m_durationChips.size(); ++i) {
        const bool on = ok && minutes == kBuilderDurations[i];
        m_durationChips[i]->setProperty("selected", on);
        m_durationChips[i]->setLook(on ? TintButton::Look{AppColors::primary, Qt::transparent, 0,
                                                          AppColors::onPrimary, 12}
                                       : TintButton::Look{AppColors::surface, AppColors::white(0.06),
                                                          1, AppColors::textSecondary, 12});
    }
    m_titleCaption->setStyleSheet(
        builderCaptionStyle(m_titleError ? AppColors::error : AppColors::textSecondary));
    const QString border = m_titleError ? QStringLiteral("1.5px solid %1").arg(AppColors::error.name())
                                        : QStringLiteral("1px solid %1")
                                              .arg(AppColors::white(0.08).name(QColor::HexArgb));
    const QString fill = (m_titleError ? AppColors::withOpacity(AppColors::error, 0.08)
                                       : AppColors::white(0.04))
                             .name(QColor::HexArgb);
    // While the title is in error the focused field keeps the error border, otherwise focusing it
    // would hide the error behind the primary colour.
    const QString focusBorder = m_titleError
                                    ? border
                                    : QStringLiteral("1.5px solid %1").arg(AppColors::primary.name());
    m_titleField->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: %2; color: %3;"
                                               " border-radius: 14px; padding: 0 14px;"
                                               " font-size: 15px; }"
                                               "QLineEdit:focus { border: %4; }")
                                    .arg(fill, border, AppColors::text.name(), focusBorder));
    m_titleField->setProperty("error", m_titleError);
}

// Brings the dots and the bottom bar in line with m_step and m_saving, so it has to be called
// after either of them changes.
void WorkoutBuilderPage::refreshChrome()
{
    // m_dots is declared as a plain QWidget because the dots class is local to this file. The cast
    // holds as long as the constructor creates exactly that class.
    static_cast<BuilderStepDots*>(m_dots)->setStep(m_step);
    // A hidden button takes no room in the layout, so on step 0 the primary button's host gets the
    // full width, and on later steps two thirds of what is left beside the gap.
    m_back->setVisible(m_step > 0);
    if (m_step < 2)
        m_primary->setLabel(QStringLiteral("Avanti"));
    else
        m_primary->setLabel(isEditing() ? QStringLiteral("Aggiorna Allenamento")
                                        : QStringLiteral("Crea Allenamento"));
    m_primary->setLoading(m_saving);
    placePrimary();
}

// Sets the button's position inside its host by hand: full host width, moved sideways by the
// rounded wiggle offset, so -1.875 becomes -2 px. Taking the larger height keeps the button from
// being squeezed when the host is lower than its size hint.
void WorkoutBuilderPage::placePrimary()
{
    QWidget* host = m_primary->parentWidget();
    m_primary->setGeometry(int(std::lround(m_wiggleOffset)), 0, host->width(),
                           std::max(host->height(), m_primary->sizeHint().height()));
}

void WorkoutBuilderPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Queued so that the host's size is read once this resize has been dealt with.
    QTimer::singleShot(0, this, [this] { placePrimary(); });
}

bool WorkoutBuilderPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_primary->parentWidget() && event->type() == QEvent::Resize)
        placePrimary();
    return QWidget::eventFilter(watched, event);
}

// Steps 1 and 2 are brought up to date before they are shown, because the draft may have changed
// since their last visit. Step 0 needs no such call, as its own handlers refresh it. The signal
// goes out last, when the page already shows the new step.
void WorkoutBuilderPage::showStep(int step)
{
    m_step = step;
    if (step == 1)
        m_libraryStep->refresh();
    if (step == 2)
        m_configStep->rebuild();
    m_stack->setCurrentIndex(step);
    refreshChrome();
    Q_EMIT stepChanged(step);
}

// Interpolates linearly between the two stops around t. For t = 0.6 the stops are 0.5 and 0.7 with
// offsets -8 and 6, so f is 0.5 and the result is -1. Both ends are 0, so the button starts and
// finishes in its place.
qreal WorkoutBuilderPage::wiggleAt(qreal t)
{
    static constexpr qreal stops[] = {0.0, 0.1, 0.3, 0.5, 0.7, 0.9, 1.0};
    static constexpr qreal values[] = {0, -10, 10, -8, 6, -3, 0};
    t = std::clamp(t, 0.0, 1.0);
    for (int i = 1; i < 7; ++i) {
        if (t <= stops[i]) {
            const qreal f = (t - stops[i - 1]) / (stops[i] - stops[i - 1]);
            return values[i - 1] + (values[i] - values[i - 1]) * f;
        }
    }
    // After the clamp an ordinary t is caught by the last stop at the latest; only a NaN fails
    // every comparison and ends here.
    return 0;
}

bool WorkoutBuilderPage::isWiggling() const
{
    return m_wiggle->state() == QAbstractAnimation::Running;
}

// Also restarts a run in progress. stop() does not emit finished, so the offset would stay where
// it was; rewinding to 0 brings it back before the new run.
void WorkoutBuilderPage::triggerWiggle()
{
    m_wiggle->stop();
    m_wiggle->setCurrentTime(0);
    m_wiggle->start();
}

// Moves exactly one step, or saves on the last one. A failed check leaves the step as it is, marks
// or names the problem and shakes the button. Calls during a save are ignored, which prevents a
// second request.
void WorkoutBuilderPage::nextStep()
{
    if (m_saving)
        return;
    if (m_step == 0) {
        if (m_draft.title.trimmed().isEmpty()) {
            m_titleError = true;
            refreshStep1();
            triggerWiggle();
            return;
        }
        m_titleError = false;
        refreshStep1();
        showStep(1);
        return;
    }
    if (m_step == 1) {
        if (m_draft.exercises.isEmpty()) {
            // Set before the redraw, so that exercisesError() already gives the new value while
            // the step refreshes.
            m_exercisesError = true;
            m_libraryStep->refreshSelection();
            triggerWiggle();
            return;
        }
        m_exercisesError = false;
        showStep(2);
        return;
    }
    // Reached only on the last step. The count comes from setRefusedFields(), so it is only as
    // current as the last report made there.
    if (m_refusedFields > 0) {
        showBuilderSnack(QStringLiteral("Correggi i valori evidenziati in rosso"));
        triggerWiggle();
        return;
    }
    fireAndForget(save(), "[WorkoutBuilder]");
}

// Goes back without any check and keeps the draft as it is; on step 0 it does nothing.
void WorkoutBuilderPage::prevStep()
{
    if (m_step > 0)
        showStep(m_step - 1);
}

bool WorkoutBuilderPage::isSelected(const QString& name) const
{
    return std::any_of(m_draft.exercises.begin(), m_draft.exercises.end(),
                       [&](const ExerciseEntry& e) { return e.name == name; });
}

// The name is the identity here: two library items with the same name count as one choice.
// Removing takes out only the first entry of that name together with its settings, so adding the
// exercise again starts from the defaults.
void WorkoutBuilderPage::toggleExercise(const QJsonObject& item)
{
    const QString name = textOf(item.value(QStringLiteral("name")));
    auto& list = m_draft.exercises;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const ExerciseEntry& e) { return e.name == name; });
    if (it != list.end()) {
        list.erase(it);
    } else {
        list << ExerciseEntry::fromLibraryItem(item);
        m_exercisesError = false;
    }
    m_libraryStep->refreshSelection();
}

// The page is the timer's context object, so a queued rebuild is dropped if the page is destroyed
// first.
void WorkoutBuilderPage::exercisesChanged()
{
    // Rebuilt after the click that asked for it has finished.
    QTimer::singleShot(0, this, [this] {
        m_configStep->rebuild();
        m_libraryStep->refreshSelection();
    });
}

// Without an overlay host above the page the text is silently dropped.
void WorkoutBuilderPage::showBuilderSnack(const QString& text)
{
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, WorkoutPalette::snackFill, kSnackMs);
}

void WorkoutBuilderPage::closeSelf()
{
    if (!m_args.close)
        return;
    // Queued, so the page is not destroyed inside the click or the task that asked.
    QTimer::singleShot(0, this, [close = m_args.close] { close(); });
}

// Collects the items in a local list and hands them over only after the wait has succeeded and the
// page is known to be alive. A failure leaves m_library empty, yet still ends the loading state,
// so the step does not wait for ever.
QCoro::Task<> WorkoutBuilderPage::loadLibrary()
{
    QPointer<WorkoutBuilderPage> self = this;
    const std::shared_ptr<ClientWorkoutOps> ops = m_container.read(clientWorkoutOpsProvider);
    QList<QJsonObject> items;
    bool ok = false;
    try {
        const QJsonArray list = co_await ops->getExerciseLibrary();
        for (const QJsonValue& v : list)
            items << v.toObject();
        ok = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (ok)
        m_library = std::move(items);
    m_loadingLibrary = false;
    m_libraryStep->refresh();
}

// Copies what the request and the callback need into locals before the first wait, since the page
// may be gone afterwards. Every path on which the page survives resets m_saving and emits
// savingChanged(false), to match the true emitted at the start.
QCoro::Task<> WorkoutBuilderPage::save()
{
    if (m_saving)
        co_return;
    m_saving = true;
    refreshChrome();
    Q_EMIT savingChanged(true);
    QPointer<WorkoutBuilderPage> self = this;
    ProviderContainer& container = m_container;
    const std::shared_ptr<ClientWorkoutOps> ops = container.read(clientWorkoutOpsProvider);
    const std::function<void()> onSaved = m_args.onSaved;
    const bool editing = isEditing();
    // The id is read only in edit mode, because m_args.existing is empty otherwise and must not be
    // dereferenced.
    const QString workoutId = editing ? textOf(m_args.existing->value(QStringLiteral("id"))) : QString();
    const QString title = m_draft.title.trimmed();
    const QString duration = m_draft.durationText();
    const QString difficulty = m_draft.difficulty;
    OJson exercises = m_draft.exercisesJson();
    // The error is kept for after the handler because C++ does not allow co_await inside a catch
    // block, and the trainer-locked case below has to wait for a sheet.
    std::exception_ptr error;
    try {
        if (editing) {
            OJson record = OJson::object({{QStringLiteral("title"), title},
                                          {QStringLiteral("duration"), duration},
                                          {QStringLiteral("difficulty"), difficulty}});
            record.set(QStringLiteral("exercises"), std::move(exercises));
            co_await ops->updateClientWorkout(workoutId, std::move(record));
        } else {
            co_await ops->createWorkout(title, duration, difficulty, std::move(exercises));
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) {
        // Called before the page is checked: the workout is saved even if the page has gone, so
        // the opener still has to hear of it. The local copy makes that possible.
        if (onSaved)
            onSaved();
        if (!self)
            co_return;
        m_saving = false;
        refreshChrome();
        Q_EMIT savingChanged(false);
        closeSelf();
        co_return;
    }
    if (!self)
        co_return;
    // Only an edit can end in the request sheet; when creating, the same error is shown as an
    // ordinary message.
    if (editing && isTrainerLockedError(error)) {
        QString sheetTitle = title;
        if (sheetTitle.isEmpty())
            sheetTitle = textOf(m_args.existing->value(QStringLiteral("title")));
        if (sheetTitle.isEmpty())
            sheetTitle = QStringLiteral("Allenamento");
        bool sent = false;
        try {
            // m_saving stays true while the sheet is open, so the primary button keeps its loading
            // state and nextStep() does nothing. A sheet that throws counts as not sent.
            sent = co_await showPlanChangeRequestSheet(this, container, sheetTitle, workoutId);
        } catch (...) {
        }
        if (self && sent)
            showBuilderSnack(QStringLiteral("Richiesta inviata al trainer"));
    } else {
        showBuilderSnack(QStringLiteral("Errore: ") + builderErrorText(error));
    }
    if (!self)
        co_return;
    // Both kinds of failure end here with the page open and the draft untouched, so the client can
    // change something and try again.
    m_saving = false;
    refreshChrome();
    Q_EMIT savingChanged(false);
}

void WorkoutBuilderPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::background);
    // The bar is a plain widget that paints no background, so this one-pixel line on its top row
    // shows through.
    if (m_bottomBar->isVisible()) {
        const int y = m_bottomBar->geometry().top();
        p.fillRect(QRect(0, y, width(), 1), AppColors::white(0.06));
    }
}
