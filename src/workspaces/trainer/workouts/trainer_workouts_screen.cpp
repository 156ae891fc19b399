/*
 * Shows a trainer's exercises, workouts, splits and clients, and hosts the builder in which a
 * workout is put together. A mobile and a desktop widget tree are both built up front and fed from
 * the state kept here, so incoming data and searches go to both, and syncFields aligns the text
 * fields when the layout switches. Two watched providers deliver the data; changes go to the
 * trainer service, and a success invalidates trainerDataProvider so that fresh data comes back
 * through onData. Entering or leaving the builder switches the library's mode and animates the
 * centre.
 */
#include "workspaces/trainer/workouts/trainer_workouts_screen.h"

#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/busy_button.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/layout_breakpoint.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/trainer_provider.h"
#include "workspaces/trainer/trainer_service.h"
#include "workspaces/trainer/trainer_service_provider.h"
#include "workspaces/trainer/workouts/client_drop_list.h"
#include "workspaces/trainer/workouts/exercise_sheets.h"
#include "workspaces/trainer/workouts/workout_builder_panel.h"
#include "workspaces/trainer/workouts/workout_sheets.h"
#include "workspaces/trainer/workouts/workouts_list_models.h"
#include "workspaces/trainer/workouts/workouts_rules.h"
#include "workspaces/trainer/workouts/workouts_widgets.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tw = trainerworkouts;
namespace ui = workoutsui;

void workoutsStyleSegments(const QList<QPushButton*>& buttons, int selected, bool filled);

namespace {

// The values are page indexes of m_layouts, so they have to follow the order in which the
// constructor adds the two layouts, mobile first.
enum WorkoutsLayout { workoutsMobileLayout = 0, workoutsDesktopLayout = 1 };

QString chipStyle(bool selected)
{
    return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px; padding: 6px 12px;"
                          " font-size: 12px; font-weight: 600; }")
        .arg((selected ? AppColors::primary : AppColors::grey500).name(),
             (selected ? AppColors::withOpacity(AppColors::primary, 0.12) : AppColors::white(0.04)).name(QColor::HexArgb));
}

// An entry that is not an object becomes an empty one instead of being skipped, so the result has
// the length and order of the array.
QList<QJsonObject> exerciseMaps(const QJsonArray& list)
{
    QList<QJsonObject> out;
    out.reserve(list.size());
    for (const QJsonValue& v : list)
        out << v.toObject();
    return out;
}

// An entry of an action sheet: its key, the icon of the set before its label, and their colour.
struct WorkoutActionEntry {
    // Serves as the result the sheet closes with and as the ending of the row's object name. The
    // handlers of finished compare against it, so a key has to be changed in both places.
    QString key;
    QString icon;
    QString label;
    QColor colour;
};

// The sheet's entries, each closing it with its key.
QWidget* actionSheetContent(const QString& title, const QList<WorkoutActionEntry>& entries)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("workoutActionSheet"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(20, 8, 20, 20);
    col->setSpacing(4);
    col->addWidget(new SheetDragHandle(box), 0, Qt::AlignHCenter);
    auto* heading = StyledText::label(title, 17, 700, AppColors::text, box);
    heading->setObjectName(QStringLiteral("actionSheetTitle"));
    col->addWidget(heading);
    for (const WorkoutActionEntry& entry : entries) {
        const QString& key = entry.key;
        const QColor& colour = entry.colour;
        auto* row = new QPushButton(entry.label, box);
        row->setObjectName(QStringLiteral("action_") + key);
        row->setIcon(IconsaxIcon::buttonIcon(entry.icon, 20, colour, 12, box->devicePixelRatioF()));
        // The width is the sum of the 20 and the 12 passed to buttonIcon, so these numbers have to
        // change together.
        row->setIconSize(QSize(32, 20));
        row->setCursor(Qt::PointingHandCursor);
        row->setMinimumHeight(48);
        row->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; text-align: left;"
                                          " font-size: 15px; font-weight: 500; padding: 0 4px; }"
                                          " QPushButton:hover { background: %2; border-radius: 10px; }")
                               .arg(colour.name(), AppColors::white(0.04).name(QColor::HexArgb)));
        const QString k = key;
        // The lambda keeps its own copy of the key, since the entries belong to the caller and are
        // gone by the time of a click. The sheet is looked up on the click because the box is not
        // in one yet.
        QObject::connect(row, &QPushButton::clicked, box, [box, k] {
            if (AppSheet* s = AppSheet::of(box))
                s->close(k);
        });
        col->addWidget(row);
    }
    return box;
}

} // namespace

TrainerWorkoutsScreen::TrainerWorkoutsScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("TrainerWorkoutsScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#TrainerWorkoutsScreen { background: %1; }").arg(AppColors::background.name()));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    root->addWidget(m_pages);
    // The order in which pages are added to m_pages fixes their indexes: shimmer, error, content.
    // It has to agree with shimmerPage, errorPage and contentPage.
    auto* shimmer = new QWidget(m_pages);
    auto* sl = new QVBoxLayout(shimmer);
    sl->setContentsMargins(20, 24, 20, 0);
    sl->addWidget(new ListShimmer(6, 44, shimmer));
    sl->addStretch(1);
    m_pages->addWidget(shimmer);
    m_error = StyledText::label(QString(), 14, 500, AppColors::textSecondary, m_pages);
    m_error->setObjectName(QStringLiteral("workoutsError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_pages->addWidget(m_error);
    m_layouts = new QStackedWidget(m_pages);
    m_layouts->addWidget(buildMobile());
    m_layouts->addWidget(buildDesktop());
    m_pages->addWidget(m_layouts);

    m_transition = new QVariantAnimation(this);
    m_transition->setDuration(kCentreTransitionMs);
    m_transition->setStartValue(0.0);
    m_transition->setEndValue(1.0);
    m_transition->setEasingCurve(QEasingCurve::OutCubic);
    // The eased value fades the incoming view in while it slides up from 5% of the height. With a
    // height of 600 and t at 0.5 it sits 0.5 * 0.05 * 600 = 15 pixels down.
    connect(m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        QWidget* incoming = m_centre->currentWidget();
        const qreal t = v.toReal();
        if (auto* fx = qobject_cast<QGraphicsOpacityEffect*>(incoming->graphicsEffect()))
            fx->setOpacity(t);
        incoming->move(0, int((1.0 - t) * 0.05 * m_centre->height()));
        if (m_outgoing) {
            // The fade-out has its own curve, so it starts from the plain share of time and not
            // from the eased t. At half time the picture is still at 1 - 0.125 = 0.875 opacity,
            // while OutCubic has already brought the incoming view to 0.875 as well.
            const qreal raw = qreal(m_transition->currentTime()) / m_transition->duration();
            if (auto* out = qobject_cast<QGraphicsOpacityEffect*>(m_outgoing->graphicsEffect()))
                out->setOpacity(1.0 - QEasingCurve(QEasingCurve::InCubic).valueForProgress(raw));
        }
    });
    connect(m_transition, &QVariantAnimation::finished, this, [this] {
        QWidget* incoming = m_centre->currentWidget();
        // Removing the effect deletes it and lets the view paint directly again; left in place, it
        // would keep rendering the whole view through an offscreen picture.
        incoming->setGraphicsEffect(nullptr);
        incoming->move(0, 0);
        delete m_outgoing;
    });

    connect(m_dExerciseAdd, &QPushButton::clicked, this, [this] { showCreateExerciseModal(this, m_container); });
    connect(m_mExerciseAdd, &QPushButton::clicked, this, [this] { showCreateExerciseModal(this, m_container); });
    // One button serves both centre tabs, and the tab is read at click time: tab 0 starts an empty
    // workout, tab 1 opens the form for a new split with the workouts loaded last.
    connect(m_centrePlus, &QPushButton::clicked, this, [this] {
        if (m_centreTab == 0)
            enterBuilderMode();
        else
            showCreateSplitForm(this, m_container, m_workouts);
    });
    connect(m_mWorkoutAdd, &QPushButton::clicked, this, [this] { showCreateWorkoutModal(this, m_container); });
    m_builder->saveButton()->setTask([this]() -> QCoro::Task<> { return saveWorkout(); });

    // The layout is chosen before the watches are set up, and those come last because their
    // callbacks write to the lists, stacks and labels made above.
    chooseLayout();
    QPointer<TrainerWorkoutsScreen> self = this;
    container.watch(trainerDataProvider, this,
                    std::function<void(const AsyncValue<TrainerProfile>&)>([self](const AsyncValue<TrainerProfile>& v) {
                        if (self)
                            self->onData(v);
                    }));
    container.watch(trainerExercisesProvider, this,
                    std::function<void(const AsyncValue<QJsonArray>&)>([self](const AsyncValue<QJsonArray>& v) {
                        if (self)
                            self->onExercises(v);
                    }));
}

TrainerWorkoutsScreen::~TrainerWorkoutsScreen() = default;

void TrainerWorkoutsScreen::onData(const AsyncValue<TrainerProfile>& value)
{
    // An error is tested before a value, so a failed reload shows the message even when an earlier
    // value comes with it. onExercises looks only at the value and would keep such a copy.
    if (value.hasError()) {
        // The failure's sentence, not the request's technical text.
        m_error->setText(value.exception ? ui::failureText(value.exception) : QStringLiteral("Errore: ") + value.error);
        m_pages->setCurrentIndex(errorPage);
        return;
    }
    if (!value.hasValue()) {
        m_pages->setCurrentIndex(shimmerPage);
        return;
    }
    const TrainerProfile& data = *value.value;
    // Both layouts are filled whichever one is showing, so a later switch needs no new data.
    m_dWorkouts->setItems(data.workouts);
    m_mWorkouts->setItems(data.workouts);
    m_dSplits->setItems(data.splits);
    m_mSplits->setItems(data.splits);
    // Kept for the sheets opened later: the assign sheet takes the clients, and the form for a new
    // split takes the workouts.
    m_clients = data.clients;
    m_workouts = data.workouts;
    m_clientColumn->setClients(data.clients);
    m_clientColumn->setSplits(data.splits);
    // Applies the current search text again now that the column has a new set of clients.
    refreshClients();
    // Page 0 is shown while the model has rows and page 1 when it has none. The test has to be
    // repeated after a search or a filter, since either can empty a list that has data.
    m_dWorkoutStack->setCurrentIndex(m_dWorkouts->rowCount() ? 0 : 1);
    m_mWorkoutStack->setCurrentIndex(m_mWorkouts->rowCount() ? 0 : 1);
    m_dSplitStack->setCurrentIndex(m_dSplits->rowCount() ? 0 : 1);
    m_mSplitStack->setCurrentIndex(m_mSplits->rowCount() ? 0 : 1);
    m_pages->setCurrentIndex(contentPage);
}

void TrainerWorkoutsScreen::onExercises(const AsyncValue<QJsonArray>& value)
{
    // Without a value (loading, or failed with no earlier copy) the library is empty.
    const QList<QJsonObject> list = value.hasValue() ? exerciseMaps(*value.value) : QList<QJsonObject>();
    m_dLibrary->setExercises(list);
    m_mLibrary->setExercises(list);
    // The chips are read from the desktop library, so they can be rebuilt only after it has
    // received the new exercises.
    rebuildChips();
    m_dLibraryStack->setCurrentIndex(m_dLibrary->rowCount() ? 0 : 1);
    m_mLibraryStack->setCurrentIndex(m_mLibrary->rowCount() ? 0 : 1);
}

void TrainerWorkoutsScreen::rebuildChips()
{
    // takeAt hands over the layout item but not its widget, so both are deleted. The stretch at
    // the end has no widget, and deleting null does nothing.
    while (QLayoutItem* item = m_chipRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The leading empty string stands for no filter. It is labelled "Tutti", and it is also the
    // value selectMuscle receives when that chip is clicked.
    QStringList values{QString()};
    values << m_dLibrary->chips();
    for (const QString& value : values) {
        auto* chip = new QPushButton(value.isEmpty() ? QStringLiteral("Tutti") : value, m_chipHost);
        chip->setObjectName(QStringLiteral("muscleChip"));
        chip->setProperty("muscle", value);
        // The choice outlives the rebuild: the new chip whose value equals m_selectedMuscle is lit
        // again.
        chip->setProperty("lit", value == m_selectedMuscle);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(chipStyle(value == m_selectedMuscle));
        connect(chip, &QPushButton::clicked, this, [this, value] { selectMuscle(value); });
        m_chipRow->addWidget(chip);
    }
    m_chipRow->addStretch(1);
}

QList<QPushButton*> TrainerWorkoutsScreen::muscleChipButtons() const
{
    QList<QPushButton*> out;
    // The buttons are read from the layout itself, so there is no second list to keep in step. The
    // closing stretch has no widget and fails the cast, which leaves it out.
    for (int i = 0; i < m_chipRow->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(m_chipRow->itemAt(i)->widget()))
            out << b;
    return out;
}

void TrainerWorkoutsScreen::selectMuscle(const QString& muscle)
{
    m_selectedMuscle = muscle;
    // Only the desktop library is filtered by muscle; the mobile one keeps its rows.
    m_dLibrary->setMuscle(muscle);
    // The chips are restyled in place and not rebuilt, because this runs inside the click handler
    // of one of them and a rebuild would delete the button that is still emitting.
    for (QPushButton* chip : muscleChipButtons()) {
        const bool lit = chip->property("muscle").toString() == muscle;
        chip->setProperty("lit", lit);
        chip->setStyleSheet(chipStyle(lit));
    }
    m_dLibraryStack->setCurrentIndex(m_dLibrary->rowCount() ? 0 : 1);
}

void TrainerWorkoutsScreen::refreshClients()
{
    m_clientColumn->setSearch(m_clientSearch);
}

QStringList TrainerWorkoutsScreen::clientNames() const
{
    return m_clientColumn->model()->visibleNames();
}

QLineEdit* TrainerWorkoutsScreen::clientSearchField() const
{
    return m_clientColumn->searchField();
}

void TrainerWorkoutsScreen::setExerciseSearch(const QString& text)
{
    // The text fields are not written here. The one in the other layout catches up through
    // syncFields when the layout changes.
    m_exerciseSearch = text;
    m_dLibrary->setSearch(text);
    m_mLibrary->setSearch(text);
    m_dLibraryStack->setCurrentIndex(m_dLibrary->rowCount() ? 0 : 1);
    m_mLibraryStack->setCurrentIndex(m_mLibrary->rowCount() ? 0 : 1);
}

void TrainerWorkoutsScreen::setWorkoutSearch(const QString& text)
{
    m_workoutSearch = text;
    m_dWorkouts->setSearch(text);
    m_mWorkouts->setSearch(text);
    m_dWorkoutStack->setCurrentIndex(m_dWorkouts->rowCount() ? 0 : 1);
    m_mWorkoutStack->setCurrentIndex(m_mWorkouts->rowCount() ? 0 : 1);
}

void TrainerWorkoutsScreen::syncFields()
{
    // A field that already matches is left alone, since setText would move its cursor to the end.
    // The blocker keeps the write from being reported as typing, which would start the search
    // again.
    for (QLineEdit* field : {m_dExerciseSearch, m_mExerciseSearch})
        if (field->text() != m_exerciseSearch) {
            const QSignalBlocker block(field);
            field->setText(m_exerciseSearch);
        }
    for (QLineEdit* field : {m_dWorkoutSearch, m_mWorkoutSearch})
        if (field->text() != m_workoutSearch) {
            const QSignalBlocker block(field);
            field->setText(m_workoutSearch);
        }
    m_clientColumn->setSearch(m_clientSearch);
}

void TrainerWorkoutsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    chooseLayout();
}

void TrainerWorkoutsScreen::chooseLayout()
{
    // The window's width decides, not this widget's own.
    const bool desktop = tw::usesColumns(layoutbreakpoint::windowWidth(this));
    const int layout = desktop ? workoutsDesktopLayout : workoutsMobileLayout;
    // Resize events arrive in quick succession, so anything beyond this point runs only when the
    // layout really changes.
    if (layout == m_layout)
        return;
    m_layout = layout;
    m_desktop = desktop;
    // The desktop column is made anew: its chip starts again at "Tutti".
    if (desktop && !m_selectedMuscle.isEmpty())
        selectMuscle(QString());
    // Fields and filters are brought up to date before the page is switched, so the new layout
    // does not appear with old text.
    syncFields();
    m_layouts->setCurrentIndex(layout);
}

void TrainerWorkoutsScreen::setCentreTab(int index)
{
    // Out-of-range indexes are clamped: -1 becomes 0 and 5 becomes 1. The clamped value is the one
    // stored, so the page and the lit segment agree.
    m_centreTab = qBound(0, index, 1);
    m_centrePages->setCurrentIndex(m_centreTab);
    workoutsStyleSegments(m_centreTabs, m_centreTab, false);
}

void TrainerWorkoutsScreen::setMobileTab(int index)
{
    // Clamped to the three mobile pages, so 5 becomes 2.
    m_mobileTab = qBound(0, index, 2);
    m_mobilePages->setCurrentIndex(m_mobileTab);
    workoutsStyleSegments(m_mobileTabs, m_mobileTab, true);
}

void TrainerWorkoutsScreen::animateCentre()
{
    const int index = m_builderMode ? 1 : 0;
    // Loading another workout while the builder is already open changes its contents but not the
    // page, so nothing is animated.
    if (index == m_centre->currentIndex())
        return;
    // The outgoing view leaves as a picture that fades out (ease-in) over the incoming one.
    delete m_outgoing;
    if (m_centre->isVisible()) {
        m_outgoing = new QLabel(m_centre);
        m_outgoing->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The picture and its geometry have to be taken before setCurrentIndex, which hides the
        // outgoing view. A hidden centre gets no picture, as nobody would see it fade.
        m_outgoing->setPixmap(m_centre->currentWidget()->grab());
        m_outgoing->setGeometry(m_centre->currentWidget()->geometry());
        m_outgoing->setGraphicsEffect(new QGraphicsOpacityEffect(m_outgoing));
    }
    m_centre->setCurrentIndex(index);
    if (m_outgoing) {
        // A child created under a visible parent stays hidden until it is shown, and it has to be
        // raised to lie over the view that has just become current.
        m_outgoing->show();
        m_outgoing->raise();
    }
    QWidget* incoming = m_centre->currentWidget();
    auto* fx = new QGraphicsOpacityEffect(incoming);
    // Starting at zero keeps the new view from flashing at full opacity before the first animation
    // step. Installing the effect also replaces one left by an interrupted run.
    fx->setOpacity(0.0);
    incoming->setGraphicsEffect(fx);
    // Stopping early does not emit finished, so the clean-up there is skipped for an interrupted
    // run; its picture is deleted at the top of this method instead.
    m_transition->stop();
    m_transition->start();
}

void TrainerWorkoutsScreen::enterBuilderMode()
{
    m_builderMode = true;
    // saveWorkout creates or updates depending on this id, so one left from an earlier edit would
    // overwrite that workout.
    m_editingWorkoutId.reset();
    m_builder->load(false, QString(), QString(), QStringLiteral("intermediate"), {});
    m_dLibrary->setBuilderMode(true);
    m_dLibraryView->setDragging(true);
    animateCentre();
}

void TrainerWorkoutsScreen::enterEditMode(const QJsonObject& workout)
{
    // The stored exercises are converted in order into a list of their own, so edits in the
    // builder do not touch the workout object passed in.
    QList<tw::BuilderExercise> exercises;
    for (const QJsonValue& v : workout.value(QLatin1String("exercises")).toArray())
        exercises << tw::storedBuilderExercise(v.toObject());
    m_builderMode = true;
    // Without an id the workout is loaded as if it were new: load is told so through has_value,
    // and saving creates a workout instead of updating one.
    m_editingWorkoutId = tw::holds(workout, QStringLiteral("id"))
                             ? std::optional<QString>(tw::valueText(workout.value(QLatin1String("id"))))
                             : std::nullopt;
    const QString difficulty = tw::holds(workout, QStringLiteral("difficulty"))
                                   ? tw::valueText(workout.value(QLatin1String("difficulty")))
                                   : QStringLiteral("intermediate");
    m_builder->load(m_editingWorkoutId.has_value(), tw::valueText(workout.value(QLatin1String("title"))),
                    tw::valueText(workout.value(QLatin1String("duration"))), difficulty, exercises);
    m_dLibrary->setBuilderMode(true);
    m_dLibraryView->setDragging(true);
    animateCentre();
}

void TrainerWorkoutsScreen::exitBuilderMode()
{
    m_builderMode = false;
    m_editingWorkoutId.reset();
    // Only the exercises are emptied here; the title, duration and difficulty are replaced by the
    // next load.
    m_builder->model()->reset({});
    m_dLibrary->setBuilderMode(false);
    m_dLibraryView->setDragging(false);
    animateCentre();
}

void TrainerWorkoutsScreen::addBuilderExercise(const QJsonObject& exercise)
{
    m_builder->append(tw::droppedExercise(exercise));
}

void TrainerWorkoutsScreen::setBuilderTitle(const QString& title)
{
    m_builder->titleField()->setText(title);
}

QString TrainerWorkoutsScreen::builderTitle() const
{
    return m_builder->titleField()->text();
}

const QList<tw::BuilderExercise>& TrainerWorkoutsScreen::builderExercises() const
{
    return m_builder->exercises();
}

QCoro::Task<> TrainerWorkoutsScreen::saveWorkout()
{
    const QString title = m_builder->titleField()->text();
    if (title.isEmpty())
        co_return;
    // The body is the builder as it is now; later edits are not sent.
    const OJson body = tw::builderWorkoutBody(title, m_builder->durationField()->text(), m_builder->difficulty(),
                                              m_builder->exercises());
    // Copied at the same moment as the body, so the id and the contents belong to the same workout
    // even if the builder moves on during the request.
    const std::optional<QString> editing = m_editingWorkoutId;
    ProviderContainer& container = m_container;
    const auto service = container.read(trainerServiceProvider);
    QPointer<TrainerWorkoutsScreen> self = this;
    // A failure leaves the builder as it is, for another try.
    const auto request = [service, body, editing]() -> QCoro::Task<> {
        if (editing)
            co_await service->updateWorkout(*editing, body);
        else
            co_await service->createWorkout(body);
    };
    if (!co_await ui::sendOrSnack(QPointer<QWidget>(this), request))
        co_return;
    // Done before the check on self: the workout has been saved, so the data is out of date
    // whether or not this screen still exists.
    container.invalidate(trainerDataProvider);
    if (self)
        self->exitBuilderMode();
}

void TrainerWorkoutsScreen::refresh()
{
    m_container.invalidate(trainerDataProvider);
}

void TrainerWorkoutsScreen::openExercise(const QJsonObject& exercise)
{
    if (!exercise.isEmpty())
        showExerciseDetail(this, m_container, exercise);
}

AppSheet* TrainerWorkoutsScreen::showWorkoutActions(const QJsonObject& workout, bool mobile)
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host || workout.isEmpty())
        return nullptr;
    const QString id = tw::valueText(workout.value(QLatin1String("id")));
    QList<WorkoutActionEntry> entries;
    // Editing and deleting need an id to address the record. A workout without one is offered only
    // the assign entry.
    if (!id.isEmpty())
        entries.append({QStringLiteral("edit"), QStringLiteral("edit"), QStringLiteral("Modifica"),
                        AppColors::text});
    entries.append({QStringLiteral("assign"), QStringLiteral("person-add"),
                    QStringLiteral("Assegna a un cliente"), AppColors::text});
    if (!id.isEmpty())
        entries.append({QStringLiteral("delete"), QStringLiteral("delete"),
                        QStringLiteral("Elimina"), AppColors::error});
    AppSheet* sheet = host->openSheet(actionSheetContent(tw::workoutSheetTitle(workout), entries), AppColors::surface,
                                      SheetOptions{});
    QPointer<TrainerWorkoutsScreen> self = this;
    connect(sheet, &AppSheet::finished, this, [self, workout, mobile, id](const QVariant& result) {
        if (!self)
            return;
        // A dismissed sheet gives an invalid value, which converts to an empty string and matches
        // none of the keys, so nothing happens.
        const QString key = result.toString();
        // Editing on the desktop loads the workout into the builder in the centre; on mobile the
        // same key opens a separate edit sheet.
        if (key == QLatin1String("edit") && !mobile)
            self->enterEditMode(workout);
        else if (key == QLatin1String("edit"))
            showEditWorkoutSheet(self, self->m_container, workout, [c = &self->m_container] { c->invalidate(trainerDataProvider); });
        else if (key == QLatin1String("assign"))
            self->showAssignModal(workout);
        else if (key == QLatin1String("delete"))
            self->deleteRecord(false, id);
    });
    return sheet;
}

AppSheet* TrainerWorkoutsScreen::showAssignModal(const QJsonObject& workout)
{
    // The callback holds the container's address and not this screen, so it can still refresh the
    // data if the screen is gone when it is called.
    return showAssignWorkoutSheet(this, m_container, workout, m_clients,
                                  [c = &m_container] { c->invalidate(trainerDataProvider); });
}

AppSheet* TrainerWorkoutsScreen::showSplitActions(const QJsonObject& split)
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host || split.isEmpty())
        return nullptr;
    const QString id = tw::valueText(split.value(QLatin1String("id")));
    QList<WorkoutActionEntry> entries;
    // Both entries depend on the id, so a split without one gets a sheet with its title alone.
    if (!id.isEmpty()) {
        entries.append({QStringLiteral("edit"), QStringLiteral("edit"), QStringLiteral("Modifica"),
                        AppColors::text});
        entries.append({QStringLiteral("delete"), QStringLiteral("delete"),
                        QStringLiteral("Elimina"), AppColors::error});
    }
    AppSheet* sheet = host->openSheet(actionSheetContent(tw::splitName(split), entries), AppColors::surface, SheetOptions{});
    QPointer<TrainerWorkoutsScreen> self = this;
    connect(sheet, &AppSheet::finished, this, [self, id, split](const QVariant& result) {
        if (!self)
            return;
        const QString key = result.toString();
        if (key == QLatin1String("edit"))
            showEditSplitSheet(self, self->m_container, split, [c = &self->m_container] { c->invalidate(trainerDataProvider); });
        else if (key == QLatin1String("delete"))
            self->deleteRecord(true, id);
    });
    return sheet;
}

// The id is taken by value because callers do not wait for this coroutine: a reference would point
// at a string that can be gone once the first await suspends.
QCoro::Task<> TrainerWorkoutsScreen::deleteRecord(bool split, QString id)
{
    ProviderContainer& container = m_container;
    const auto service = container.read(trainerServiceProvider);
    try {
        if (split)
            co_await service->deleteSplit(id);
        else
            co_await service->deleteWorkout(id);
    } catch (...) {
        // A failed delete is dropped: the list stays as it was.
        co_return;
    }
    // Only locals are used after the await, so no guard for the screen is needed, and the refresh
    // still happens if it was closed meanwhile.
    container.invalidate(trainerDataProvider);
}
