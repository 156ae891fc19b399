/*
 * Builds the sheet that creates a workout and the sheet that edits a stored one, plus the two
 * functions that open them. Each button runs a coroutine that reads the fields, builds a JSON body
 * with the workout builder rules and sends it through the trainer service; when ui::sendOrSnack
 * gives false, the coroutine stops there and does not close the sheet. On success the create sheet
 * invalidates trainerDataProvider itself, while the edit sheet calls the saved callback it was
 * given. The edit sheet's exercises live in m_rows, which the row inputs write to and save sends.
 */
#include "workspaces/trainer/workouts/workout_sheets.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/busy_button.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/trainer_provider.h"
#include "workspaces/trainer/trainer_service.h"
#include "workspaces/trainer/trainer_service_provider.h"
#include "workspaces/trainer/workouts/exercise_sheets.h"
#include "workspaces/trainer/workouts/workout_builder_panel.h"
#include "workspaces/trainer/workouts/workouts_rules.h"
#include "workspaces/trainer/workouts/workouts_widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tw = trainerworkouts;
namespace ui = workoutsui;

namespace {

// The three levels, and a fourth for a stored value outside them.
void fillDifficulties(QComboBox* box, const QString& current)
{
    for (const auto& level : tw::difficultyLevels())
        box->addItem(level.second, level.first);
    // An unlisted value serves as its own label, so a save that leaves the box alone sends it back
    // unchanged. An empty one is not added and ends up with nothing selected.
    if (!current.isEmpty() && box->findData(current) < 0)
        box->addItem(current, current);
    const int at = box->findData(current);
    // A box selects its first item by itself when it is filled, so -1 has to be set to show that
    // no level is known.
    box->setCurrentIndex(at >= 0 ? at : -1);
}

// The fallback stands in for a box with no selection: the create sheet passes "intermediate", the
// edit sheet an empty text.
QString chosenDifficulty(QComboBox* box, const QString& fallback)
{
    return box->currentIndex() >= 0 ? box->currentData().toString() : fallback;
}

QLineEdit* sheetInput(const QString& hint, const QString& objectName, QWidget* parent)
{
    auto* e = ui::inputField(hint, parent);
    e->setObjectName(objectName);
    return e;
}

} // namespace

// --- WorkoutCreateSheet

WorkoutCreateSheet::WorkoutCreateSheet(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("createWorkoutSheet"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 12, 20, 24);
    col->setSpacing(12);
    col->addWidget(
        StyledText::label(QStringLiteral("Crea Workout"), 18, 700, AppColors::text, this));
    m_title = sheetInput(QStringLiteral("es. Upper Body A"), QStringLiteral("createWorkoutTitle"), this);
    col->addWidget(ui::captioned(QStringLiteral("Titolo"), m_title, this));
    m_duration = sheetInput(QStringLiteral("es. 45"), QStringLiteral("createWorkoutDuration"), this);
    // The hint only asks an on-screen keyboard for digits; other text can still be entered and is
    // passed to createWorkoutBody as it stands.
    m_duration->setInputMethodHints(Qt::ImhDigitsOnly);
    col->addWidget(ui::captioned(QStringLiteral("Durata (min)"), m_duration, this));
    m_difficulty = ui::dropDown(this);
    m_difficulty->setObjectName(QStringLiteral("createWorkoutDifficulty"));
    fillDifficulties(m_difficulty, QStringLiteral("intermediate"));
    col->addWidget(ui::captioned(QStringLiteral("Difficolta"), m_difficulty, this));
    // Busy while its request runs: one create per tap.
    m_create = new BusyButton(QStringLiteral("CREA WORKOUT"), [this]() -> QCoro::Task<> { return create(); }, this);
    m_create->setObjectName(QStringLiteral("createWorkoutButton"));
    m_create->setFullWidth(true);
    col->addWidget(m_create);
}

// Reads the form, sends it and closes the sheet. An empty title ends it before any request, with
// no message.
QCoro::Task<> WorkoutCreateSheet::create()
{
    const QString title = m_title->text();
    if (title.isEmpty())
        co_return;
    const OJson body = tw::createWorkoutBody(title, m_duration->text(), chosenDifficulty(m_difficulty, QStringLiteral("intermediate")));
    // The sheet may be deleted while the request runs, so what is needed after the wait is held in
    // locals of the coroutine; reading m_container then would touch a freed object.
    ProviderContainer& container = m_container;
    const auto service = container.read(trainerServiceProvider);
    QPointer<WorkoutCreateSheet> self = this;
    // The request holds its own service and body and stays alive as a local until the wait ends.
    // The inner coroutine reads both from the lambda, so a temporary lambda that ended earlier
    // would break it.
    const auto request = [service, body]() -> QCoro::Task<> { co_await service->createWorkout(body); };
    if (!co_await ui::sendOrSnack(QPointer<QWidget>(this), request))
        co_return;
    // Runs even when the sheet has gone in the meantime, because the request has succeeded and the
    // trainer data is out of date. self is null in that case.
    container.invalidate(trainerDataProvider);
    ui::closeSheetOf(self);
}

// --- WorkoutEditSheet

WorkoutEditSheet::WorkoutEditSheet(ProviderContainer& container, const QJsonObject& workout, std::function<void()> saved,
                                   QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_id(tw::valueText(workout.value(QLatin1String("id"))))
    , m_saved(std::move(saved))
{
    setObjectName(QStringLiteral("editWorkoutSheet"));
    // A missing or non-array "exercises" gives an empty array, so the sheet opens with no rows and
    // shows the empty text.
    for (const QJsonValue& v : workout.value(QLatin1String("exercises")).toArray())
        m_rows << tw::EditExercise::fromMap(v.toObject());
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 8, 20, 24);
    col->setSpacing(12);
    col->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    col->addWidget(
        StyledText::label(QStringLiteral("Modifica Workout"), 18, 700, AppColors::text, this));
    m_title = sheetInput(QStringLiteral("es. Upper Body A"), QStringLiteral("editWorkoutTitle"), this);
    m_title->setText(tw::valueText(workout.value(QLatin1String("title"))));
    col->addWidget(ui::captioned(QStringLiteral("Titolo"), m_title, this));
    auto* pair = new QHBoxLayout;
    m_duration = sheetInput(QStringLiteral("45"), QStringLiteral("editWorkoutDuration"), this);
    m_duration->setInputMethodHints(Qt::ImhDigitsOnly);
    m_duration->setText(tw::valueText(workout.value(QLatin1String("duration"))));
    pair->addWidget(ui::captioned(QStringLiteral("Durata (min)"), m_duration, this), 1);
    m_difficulty = ui::dropDown(this);
    m_difficulty->setObjectName(QStringLiteral("editWorkoutDifficulty"));
    // A workout for which tw::holds finds no difficulty starts at "intermediate", and saving sends
    // that level unless another is picked.
    fillDifficulties(m_difficulty, tw::holds(workout, QStringLiteral("difficulty"))
                                       ? tw::valueText(workout.value(QLatin1String("difficulty")))
                                       : QStringLiteral("intermediate"));
    pair->addWidget(ui::captioned(QStringLiteral("Difficolta"), m_difficulty, this), 1);
    col->addLayout(pair);
    m_count = StyledText::label(QString(), 14, 700, AppColors::text, this);
    m_count->setObjectName(QStringLiteral("editWorkoutCount"));
    col->addWidget(m_count);
    m_empty =
        StyledText::label(QStringLiteral("Nessun esercizio"), 13, 500, AppColors::grey500, this);
    m_empty->setAlignment(Qt::AlignCenter);
    col->addWidget(m_empty);
    // Many rows scroll inside the sheet, which stays on screen.
    m_rowScroll = new QScrollArea(this);
    m_rowScroll->setFrameShape(QFrame::NoFrame);
    m_rowScroll->setWidgetResizable(true);
    m_rowScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    m_rowScroll->viewport()->setAutoFillBackground(false);
    m_rowScroll->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    m_rowBox = new QWidget;
    m_rowBox->setObjectName(QStringLiteral("editWorkoutRows"));
    m_rowBox->setAttribute(Qt::WA_StyledBackground);
    m_rowBox->setStyleSheet(QStringLiteral("QWidget#editWorkoutRows { background: transparent; }"));
    m_rowBox->setAutoFillBackground(false);
    auto* rl = new QVBoxLayout(m_rowBox);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(8);
    m_rowScroll->setWidget(m_rowBox);
    col->addWidget(m_rowScroll);
    m_save = new BusyButton(QStringLiteral("SALVA"), [this]() -> QCoro::Task<> { return save(); }, this);
    m_save->setObjectName(QStringLiteral("editWorkoutSave"));
    m_save->setFullWidth(true);
    col->addWidget(m_save);
    // Comes last because it fills m_count, m_empty, m_rowBox and m_rowScroll, which have to exist.
    rebuildRows();
}

// Drops every row widget and makes new ones from m_rows, so the badges and captured indexes fit
// the list again. With three rows, removing index 1 turns the old index 2 into 1, and its new
// inputs write to m_rows[1].
void WorkoutEditSheet::rebuildRows()
{
    // The old rows may hold the remove icon whose click runs this.
    for (QWidget* w : std::as_const(m_rowWidgets)) {
        // Deletion waits for the event loop, so the row is hidden and taken out of the layout now;
        // otherwise it would stay visible beside the new ones until then.
        w->hide();
        m_rowBox->layout()->removeWidget(w);
        w->deleteLater();
    }
    m_rowWidgets.clear();
    m_count->setText(QStringLiteral("Esercizi (%1)").arg(m_rows.size()));
    m_empty->setVisible(m_rows.isEmpty());
    for (int i = 0; i < m_rows.size(); ++i) {
        const tw::EditExercise& e = m_rows.at(i);
        auto* row = new QWidget(m_rowBox);
        row->setObjectName(QStringLiteral("editWorkoutRow"));
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(QStringLiteral("QWidget#editWorkoutRow { background: %1; border-radius: 12px; }")
                               .arg(AppColors::white(0.04).name(QColor::HexArgb)));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(10, 8, 10, 8);
        h->setSpacing(6);
        auto* badge = StyledText::label(QString::number(i + 1), 12, 700, AppColors::primary, row);
        badge->setFixedWidth(22);
        h->addWidget(badge);
        auto* names = new QVBoxLayout;
        names->addWidget(StyledText::label(e.name, 13, 600, AppColors::text, row));
        if (!e.muscle.isEmpty())
            names->addWidget(StyledText::label(e.muscle, 11, 500, AppColors::grey500, row));
        h->addLayout(names, 1);
        // The input captures the index and not the reference e, which is only good for this pass
        // of the loop. The check against the size covers a call from an old row after the list has
        // shrunk.
        auto* sets = new WorkoutMiniInput(QString::number(e.sets), [this, i](const QString& t) {
            if (const auto v = tw::wholeAtLeast(t, 1); v && i < m_rows.size())
                m_rows[i].sets = *v;
        }, row);
        sets->setObjectName(QStringLiteral("editSets"));
        h->addWidget(sets);
        h->addWidget(StyledText::label(QStringLiteral("x"), 12, 500, AppColors::grey500, row));
        // Reps such as "AMRAP" get a label in place of an input, so nothing here can overwrite
        // them with a number.
        if (e.repsText.isEmpty()) {
            auto* reps = new WorkoutMiniInput(QString::number(e.reps), [this, i](const QString& t) {
                if (const auto v = tw::wholeAtLeast(t, 1); v && i < m_rows.size())
                    m_rows[i].reps = *v;
            }, row);
            reps->setObjectName(QStringLiteral("editReps"));
            h->addWidget(reps);
        } else {
            auto* text = StyledText::label(e.repsText, 13, 600, AppColors::text, row);
            text->setObjectName(QStringLiteral("editRepsText"));
            h->addWidget(text);
        }
        h->addWidget(StyledText::label(QStringLiteral("⏱"), 12, 500, AppColors::grey500, row));
        auto* rest = new WorkoutMiniInput(QString::number(e.rest), [this, i](const QString& t) {
            // Zero is accepted for the rest, while sets and reps start at 1.
            if (const auto v = tw::wholeAtLeast(t, 0); v && i < m_rows.size())
                m_rows[i].rest = *v;
        }, row);
        rest->setObjectName(QStringLiteral("editRest"));
        h->addWidget(rest);
        auto* remove = new QPushButton(QStringLiteral("✕"), row);
        remove->setObjectName(QStringLiteral("editRowRemove"));
        remove->setCursor(Qt::PointingHandCursor);
        remove->setFlat(true);
        remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; }").arg(AppColors::grey500.name()));
        connect(remove, &QPushButton::clicked, this, [this, i] {
            if (i < m_rows.size()) {
                m_rows.removeAt(i);
                rebuildRows();
            }
        });
        h->addWidget(remove);
        m_rowBox->layout()->addWidget(row);
        m_rowWidgets << row;
    }
    // The rows may take half the window's height: 400 in a window 800 high. While the constructor
    // runs without a parent, window() is the sheet itself, whose height says nothing yet, so 900
    // stands in and the limit is 450.
    const int cap = (window() && window() != this ? window()->height() : 900) / 2;
    m_rowScroll->setFixedHeight(qMin(m_rowBox->sizeHint().height(), cap));
    m_rowScroll->setVisible(!m_rows.isEmpty());
    // During the constructor's call a sheet without a parent has no AppSheet around it yet, hence
    // the check.
    if (AppSheet* s = AppSheet::of(this))
        s->relayout();
}

// Finds the inputs by object name, so the names set in rebuildRows must stay the same as these.
// With text reps the list has two entries and index 1 is the rest. A row out of range gives an
// empty list, and the pointers last only until the next rebuild.
QList<QLineEdit*> WorkoutEditSheet::rowInputs(int row) const
{
    QList<QLineEdit*> out;
    if (row < 0 || row >= m_rowWidgets.size())
        return out;
    for (const char* name : {"editSets", "editReps", "editRest"})
        if (auto* e = m_rowWidgets.at(row)->findChild<QLineEdit*>(QLatin1String(name)))
            out << e;
    return out;
}

QPushButton* WorkoutEditSheet::rowRemove(int row) const
{
    return row >= 0 && row < m_rowWidgets.size() ? m_rowWidgets.at(row)->findChild<QPushButton*>(QStringLiteral("editRowRemove"))
                                                  : nullptr;
}

// Sends the fields and all rows as one update. The body is built before the wait, so edits made
// while the request runs do not reach it.
QCoro::Task<> WorkoutEditSheet::save()
{
    const QString title = m_title->text();
    if (title.isEmpty())
        co_return;
    const OJson body = tw::editWorkoutBody(title, m_duration->text(), chosenDifficulty(m_difficulty, QString()), m_rows);
    const QString id = m_id;
    const std::function<void()> saved = m_saved;
    const auto service = m_container.read(trainerServiceProvider);
    QPointer<WorkoutEditSheet> self = this;
    const auto request = [service, id, body]() -> QCoro::Task<> { co_await service->updateWorkout(id, body); };
    if (!co_await ui::sendOrSnack(QPointer<QWidget>(this), request))
        co_return;
    // The callback may be empty. It runs before the sheet is closed, and also when the sheet was
    // deleted during the request, so it must not rely on the sheet.
    if (saved)
        saved();
    ui::closeSheetOf(self);
}

WorkoutCreateSheet* showCreateWorkoutModal(QWidget* anchor, ProviderContainer& container)
{
    // The sheet starts without a parent, and the caller gets it only when openExerciseSheet
    // succeeds.
    auto* sheet = new WorkoutCreateSheet(container);
    return openExerciseSheet(anchor, sheet, "create workout") ? sheet : nullptr;
}

WorkoutEditSheet* showEditWorkoutSheet(QWidget* anchor, ProviderContainer& container, const QJsonObject& workout,
                                       std::function<void()> saved)
{
    auto* sheet = new WorkoutEditSheet(container, workout, std::move(saved));
    return openExerciseSheet(anchor, sheet, "edit workout") ? sheet : nullptr;
}
