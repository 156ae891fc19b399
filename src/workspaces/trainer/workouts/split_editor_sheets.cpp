/*
 * Builds the sheets that assign workouts to the seven days of a training split, one for a new
 * split and one for an existing split. Both embed SplitDayRows, which owns the day map; tapping a
 * day opens the picker, which closes with a workout id or the rest choice. Saving combines that
 * map with the text fields, sends it through the trainer service and closes the sheet only after
 * success. A form can be destroyed while a request runs, so code after a co_await works on locals
 * and a QPointer.
 */
#include "workspaces/trainer/workouts/workout_sheets.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "core/utils/count_text.h"
#include "kit/app_overlay.h"
#include "kit/busy_button.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/trainer_provider.h"
#include "workspaces/trainer/trainer_service.h"
#include "workspaces/trainer/trainer_service_provider.h"
#include "workspaces/trainer/workouts/exercise_sheets.h"
#include "workspaces/trainer/workouts/workouts_rules.h"
#include "workspaces/trainer/workouts/workouts_widgets.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tw = trainerworkouts;
namespace ui = workoutsui;

namespace {

QString splitTileStyle(bool lit)
{
    // HexArgb writes the alpha into the colour string. Plain name() gives only red, green and
    // blue, which would turn the translucent background opaque.
    return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px; text-align: left;"
                          " padding: 10px 12px; font-size: 14px; }")
        .arg((lit ? AppColors::primary : AppColors::text).name(),
             (lit ? AppColors::withOpacity(AppColors::primary, 0.08) : AppColors::white(0.0)).name(QColor::HexArgb));
}

QLineEdit* splitInput(const QString& hint, const QString& objectName, QWidget* parent)
{
    auto* e = ui::inputField(hint, parent);
    e->setObjectName(objectName);
    return e;
}

} // namespace

// --- SplitDayRows

SplitDayRows::SplitDayRows(bool fitnessIcons, QWidget* parent)
    : QWidget(parent)
    , m_fitness(fitnessIcons)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    // Days count from 1 in the map and in the object names, while m_boxes counts from 0: day 1 is
    // m_boxes.at(0) and day 7 is m_boxes.at(6).
    for (int day = 1; day <= 7; ++day) {
        auto* row = new QHBoxLayout;
        auto* caption = StyledText::label(QStringLiteral("Giorno ") + QString::number(day), 13, 600,
                                          AppColors::grey500, this);
        caption->setFixedWidth(72);
        row->addWidget(caption);
        auto* box = new QPushButton(this);
        box->setObjectName(QStringLiteral("splitDay%1").arg(day));
        box->setCursor(Qt::PointingHandCursor);
        box->setMinimumHeight(42);
        connect(box, &QPushButton::clicked, this, [this, day] { pickWorkout(day); });
        row->addWidget(box, 1);
        m_boxes << box;
        col->addLayout(row);
    }
    // refresh indexes m_boxes for all seven days, so it can run only once the loop has filled the
    // list.
    refresh();
}

void SplitDayRows::setDays(const tw::DayMap& days)
{
    m_days = days;
    refresh();
}

void SplitDayRows::setWorkouts(const QList<QJsonObject>& workouts)
{
    m_workouts = workouts;
    refresh();
}

QPushButton* SplitDayRows::dayBox(int day) const
{
    // A day outside 1 to 7 gives null instead of an out-of-range at().
    return day >= 1 && day <= 7 ? m_boxes.at(day - 1) : nullptr;
}

QString SplitDayRows::dayText(int day) const
{
    // A missing key becomes nullopt, which keeps a rest day apart from a day stored with an empty
    // id; value() alone returns an empty string for both.
    return tw::dayTitle(m_days.contains(day) ? std::optional<QString>(m_days.value(day)) : std::nullopt, m_workouts);
}

void SplitDayRows::refresh()
{
    // Text and colour are worked out from m_days and m_workouts on each call, so a change to
    // either has to be followed by a refresh or the buttons go stale.
    for (int day = 1; day <= 7; ++day) {
        QPushButton* box = m_boxes.at(day - 1);
        box->setText(dayText(day) + QStringLiteral("   ▾"));
        box->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 12px;"
                                          " text-align: left; padding: 0 12px; font-size: 14px; }")
                               .arg((m_days.contains(day) ? AppColors::text : AppColors::grey500).name(),
                                    AppColors::white(0.05).name(QColor::HexArgb), AppColors::white(0.08).name(QColor::HexArgb)));
    }
}

// Returns the opened picker, or null when it could not be opened. The choice arrives later through
// finished, so m_days is still unchanged when this returns.
AppSheet* SplitDayRows::pickWorkout(int day)
{
    const std::optional<QString> current = m_days.contains(day) ? std::optional<QString>(m_days.value(day)) : std::nullopt;
    AppSheet* picker = showWorkoutPicker(this, m_workouts, current, m_fitness);
    if (!picker)
        return nullptr;
    QPointer<SplitDayRows> self = this;
    connect(picker, &AppSheet::finished, this, [self, day](const QVariant& result) {
        // Dismissed: the day stays as it was.
        if (!self || !result.isValid())
            return;
        const QString choice = result.toString();
        // Rest is stored as a missing key: choosing it on day 3 removes key 3, while choosing a
        // workout adds the key or replaces the id it had.
        if (choice == QLatin1String(tw::kRestChoice))
            self->m_days.remove(day);
        else
            self->m_days.insert(day, choice);
        self->refresh();
    });
    return picker;
}

// --- WorkoutPickerSheet

WorkoutPickerSheet::WorkoutPickerSheet(const QList<QJsonObject>& workouts, const std::optional<QString>& current,
                                       bool fitnessIcons, QWidget* parent)
    : QWidget(parent)
    , m_workouts(workouts)
{
    setObjectName(QStringLiteral("workoutPicker"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(8);
    col->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    m_search = ui::searchBar(QStringLiteral("Cerca workout..."), this);
    m_search->setObjectName(QStringLiteral("pickerSearch"));
    col->addWidget(m_search);
    m_rest = new QPushButton(QStringLiteral("🛏   — Riposo —"), this);
    m_rest->setObjectName(QStringLiteral("pickerRest"));
    m_rest->setCursor(Qt::PointingHandCursor);
    // No current id means the day is a rest day, so the rest button is the lit one.
    m_rest->setStyleSheet(splitTileStyle(!current));
    connect(m_rest, &QPushButton::clicked, this, [this] {
        // The sheet is looked up at click time because this widget is placed in one only after its
        // constructor has returned.
        if (AppSheet* s = AppSheet::of(this))
            s->close(QString::fromLatin1(tw::kRestChoice));
    });
    col->addWidget(m_rest);
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::white(0.08).name(QColor::HexArgb)));
    col->addWidget(line);
    auto* listBox = new QWidget;
    auto* list = new QVBoxLayout(listBox);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(4);
    for (const QJsonObject& w : m_workouts) {
        const QString id = tw::valueText(w.value(QLatin1String("id")));
        // Ids are compared as text, after valueText. An id that is no longer among the workouts
        // lights no tile, and the rest button stays unlit too.
        const bool lit = current && *current == id;
        const QString title = tw::valueText(w.value(QLatin1String("title")));
        // A missing or non-array value converts to an empty array, so the count falls to 0.
        const int count = int(w.value(QLatin1String("exercises")).toArray().size());
        auto* tile = new QPushButton(listBox);
        tile->setObjectName(QStringLiteral("pickerTile"));
        tile->setProperty("workoutId", id);
        // Kept apart from the button text, which also carries the exercise count: the search must
        // match titles only, so typing "3" does not find each workout with 3 exercises.
        tile->setProperty("title", title);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setText(title + QStringLiteral("\n") +
                      quantityText(count, QStringLiteral("esercizio"), QStringLiteral("esercizi")));
        tile->setIcon(QIcon(IconsaxIcon::pixmap(fitnessIcons ? QStringLiteral("muscle3") : QStringLiteral("dumbbell"), 18,
                                                lit ? AppColors::primary : AppColors::grey500)));
        tile->setStyleSheet(splitTileStyle(lit));
        connect(tile, &QPushButton::clicked, this, [this, id] {
            if (AppSheet* s = AppSheet::of(this))
                s->close(id);
        });
        list->addWidget(tile);
        m_tiles << tile;
    }
    // Only the edit sheet's picker says there is nothing.
    m_empty =
        StyledText::label(QStringLiteral("Nessun workout"), 13, 500, AppColors::grey500, listBox);
    m_empty->setAlignment(Qt::AlignCenter);
    // filter reads this flag back, so the label stays hidden in the create form's picker even when
    // no tile is shown.
    m_empty->setProperty("used", fitnessIcons);
    list->addWidget(m_empty);
    list->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    listBox->setAutoFillBackground(false);
    scroll->setWidget(listBox);
    scroll->setMaximumHeight(360);
    col->addWidget(scroll);
    connect(m_search, &QLineEdit::textChanged, this, &WorkoutPickerSheet::filter);
    // textChanged has not fired yet, so the first pass is run by hand. The empty text passes each
    // tile, and the label's visibility is settled from the count.
    filter(QString());
    // Focus waits for the next turn of the event loop, when the widget has been handed to its
    // sheet. The guard covers a field destroyed before then.
    QTimer::singleShot(0, m_search, [s = QPointer<QLineEdit>(m_search)] {
        if (s)
            s->setFocus();
    });
}

void WorkoutPickerSheet::filter(const QString& text)
{
    int shown = 0;
    for (QPushButton* tile : std::as_const(m_tiles)) {
        // Both sides are lowered, so "PUSH" finds "Push day". The match may lie anywhere in the
        // title, and tiles are hidden rather than removed, so clearing the text brings them back
        // in the same order.
        const bool pass = text.isEmpty() || tile->property("title").toString().toLower().contains(text.toLower());
        tile->setVisible(pass);
        shown += pass ? 1 : 0;
    }
    m_empty->setVisible(shown == 0 && m_empty->property("used").toBool());
}

AppSheet* showWorkoutPicker(QWidget* anchor, const QList<QJsonObject>& workouts, const std::optional<QString>& current,
                            bool fitnessIcons)
{
    // The host is looked up before the content is built, so a null return leaves no parentless
    // widget behind.
    OverlayHost* host = anchor ? OverlayHost::of(anchor) : nullptr;
    if (!host)
        return nullptr;
    SheetOptions options;
    options.isScrollControlled = true;
    return host->openSheet(new WorkoutPickerSheet(workouts, current, fitnessIcons), AppColors::surface, options);
}

// --- SplitCreateForm

SplitCreateForm::SplitCreateForm(ProviderContainer& container, const QList<QJsonObject>& workouts, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("createSplitForm"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 12, 20, 24);
    col->setSpacing(12);
    col->addWidget(StyledText::label(QStringLiteral("Crea Split"), 18, 700, AppColors::text, this));
    auto* pair = new QHBoxLayout;
    m_name = splitInput(QStringLiteral("Es. Push/Pull/Legs"), QStringLiteral("splitName"), this);
    m_desc = splitInput(QStringLiteral("Opzionale"), QStringLiteral("splitDescription"), this);
    pair->addWidget(ui::captioned(QStringLiteral("Nome"), m_name, this), 1);
    pair->addWidget(ui::captioned(QStringLiteral("Descrizione"), m_desc, this), 1);
    col->addLayout(pair);
    m_days = new SplitDayRows(false, this);
    // The caller already has the workouts, so the rows are complete at once; the edit sheet has to
    // fetch its own list.
    m_days->setWorkouts(workouts);
    col->addWidget(m_days);
    auto* buttons = new QHBoxLayout;
    // Busy while its request runs: one split per tap.
    m_create = new BusyButton(QStringLiteral("Crea Split"), [this]() -> QCoro::Task<> { return create(); }, this);
    m_create->setObjectName(QStringLiteral("createSplitButton"));
    m_create->setFullWidth(true);
    buttons->addWidget(m_create, 1);
    m_cancel = new QPushButton(QStringLiteral("Annulla"), this);
    m_cancel->setObjectName(QStringLiteral("createSplitCancel"));
    m_cancel->setFlat(true);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 14px; font-size: 14px; }")
                                .arg(AppColors::grey500.name()));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (AppSheet* s = AppSheet::of(this))
            s->close();
    });
    buttons->addWidget(m_cancel);
    col->addLayout(buttons);
}

QCoro::Task<> SplitCreateForm::create()
{
    // The name is taken as typed. An empty one ends the call with no request and no message, and
    // the form stays open.
    const QString name = m_name->text();
    if (name.isEmpty())
        co_return;
    const OJson body = tw::splitBody(name, m_desc->text(), m_days->days());
    // This binds to the container itself, not to the member, so it can be used after the await
    // without going through this.
    ProviderContainer& container = m_container;
    const auto service = container.read(trainerServiceProvider);
    QPointer<SplitCreateForm> self = this;
    // The closure must stay a named local: a coroutine lambda reads its captures from the closure
    // object, which therefore has to live until the await below has finished.
    const auto request = [service, body]() -> QCoro::Task<> { co_await service->createSplit(body); };
    if (!co_await ui::sendOrSnack(QPointer<QWidget>(this), request))
        co_return;
    // This runs even when the form is gone by now, because the split has been created and the data
    // held by the provider is out of date.
    container.invalidate(trainerDataProvider);
    ui::closeSheetOf(self);
}

// --- SplitEditSheet

SplitEditSheet::SplitEditSheet(ProviderContainer& container, const QJsonObject& split, std::function<void()> saved,
                               QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_id(tw::valueText(split.value(QLatin1String("id"))))
    , m_saved(std::move(saved))
{
    setObjectName(QStringLiteral("editSplitSheet"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 12, 20, 24);
    col->setSpacing(12);
    col->addWidget(
        StyledText::label(QStringLiteral("Modifica Split"), 18, 700, AppColors::text, this));
    m_name = splitInput(QStringLiteral("Es. Push/Pull/Legs"), QStringLiteral("splitName"), this);
    m_name->setText(tw::valueText(split.value(QLatin1String("name"))));
    col->addWidget(ui::captioned(QStringLiteral("Nome"), m_name, this));
    m_desc = splitInput(QStringLiteral("Opzionale"), QStringLiteral("splitDescription"), this);
    m_desc->setText(tw::valueText(split.value(QLatin1String("description"))));
    col->addWidget(ui::captioned(QStringLiteral("Descrizione"), m_desc, this));
    col->addWidget(StyledText::label(QStringLiteral("Allenamento per giorno"), 14, 700,
                                     AppColors::text, this));
    auto* note = StyledText::label(QStringLiteral("I giorni lasciati su “Riposo” restano riposo."),
                                   12, 500, AppColors::grey500, this);
    note->setWordWrap(true);
    col->addWidget(note);
    m_spinner = new ProgressRing(28, 3, AppColors::primary, this);
    col->addWidget(m_spinner, 0, Qt::AlignHCenter);
    // The true flag does two things in the picker: it selects the other tile icon and allows the
    // notice for an empty list.
    m_days = new SplitDayRows(true, this);
    // The stored days go in before the workouts are known. The rows stay hidden until loadWorkouts
    // finishes, so the user does not see bare ids in the meantime.
    m_days->setDays(tw::parseSchedule(split.value(QLatin1String("schedule"))));
    m_days->hide();
    col->addWidget(m_days);
    m_save = new BusyButton(QStringLiteral("SALVA"), [this]() -> QCoro::Task<> { return save(); }, this);
    m_save->setObjectName(QStringLiteral("editSplitSave"));
    m_save->setFullWidth(true);
    connect(m_save, &BusyButton::busyChanged, this, [this](bool busy) {
        m_save->setLabel(busy ? QStringLiteral("Salvataggio…") : QStringLiteral("SALVA"));
    });
    col->addWidget(m_save);
    // Started without waiting for it, and placed last: when it finishes it uses the spinner and
    // the rows, which must exist even if the reply comes at once.
    loadWorkouts();
}

QCoro::Task<> SplitEditSheet::loadWorkouts()
{
    const auto service = m_container.read(trainerServiceProvider);
    QPointer<SplitEditSheet> self = this;
    // Declared outside the try block so that a failure ends in an empty list and the steps below
    // still run, which removes the spinner and shows the rows.
    QList<QJsonObject> workouts;
    try {
        const QJsonArray list = co_await service->getWorkouts();
        for (const QJsonValue& v : list)
            workouts << v.toObject();
    } catch (...) {
        // No message: the days show their raw ids and the picker lists nothing.
        workouts.clear();
    }
    // The sheet may have been closed during the fetch. Members must not be touched between the
    // await and this test.
    if (!self)
        co_return;
    m_loading = false;
    m_spinner->hide();
    m_days->setWorkouts(workouts);
    m_days->show();
    // Swapping the spinner for seven rows changes the content's height, so the sheet has to lay
    // itself out again.
    if (AppSheet* s = AppSheet::of(this))
        s->relayout();
}

QCoro::Task<> SplitEditSheet::save()
{
    // Trimming makes a name of blanks count as empty, which ends the call without a request.
    const QString name = m_name->text().trimmed();
    if (name.isEmpty())
        co_return;
    // The rows hold the stored schedule from construction on, so a save made while the workouts
    // are still loading sends the existing days and does not clear them.
    const OJson body = tw::splitBody(name, m_desc->text().trimmed(), m_days->days());
    const QString id = m_id;
    // Copied because the member is destroyed with the sheet, while the callback has to run after a
    // successful update even if the sheet has been closed.
    const std::function<void()> saved = m_saved;
    const auto service = m_container.read(trainerServiceProvider);
    QPointer<SplitEditSheet> self = this;
    const auto request = [service, id, body]() -> QCoro::Task<> { co_await service->updateSplit(id, body); };
    if (!co_await ui::sendOrSnack(QPointer<QWidget>(this), request))
        co_return;
    if (saved)
        saved();
    ui::closeSheetOf(self);
}

SplitCreateForm* showCreateSplitForm(QWidget* anchor, ProviderContainer& container, const QList<QJsonObject>& workouts)
{
    auto* form = new SplitCreateForm(container, workouts);
    // The form is handed back only if a sheet was opened for it, so callers can take a non-null
    // result as a form on screen.
    return openExerciseSheet(anchor, form, "create split") ? form : nullptr;
}

SplitEditSheet* showEditSplitSheet(QWidget* anchor, ProviderContainer& container, const QJsonObject& split,
                                   std::function<void()> saved)
{
    auto* sheet = new SplitEditSheet(container, split, std::move(saved));
    return openExerciseSheet(anchor, sheet, "edit split") ? sheet : nullptr;
}
