/*
 * Builds the trainer's forms for editing and creating an exercise, plus the button that uploads a
 * video for an existing one. Clicks start coroutines that read the service from the container,
 * wait for the server, invalidate the cached exercise list, then update widgets. A form can be
 * closed during a wait, so each coroutine holds a QPointer to itself and tests it before touching
 * members again. The container is held by plain reference and must outlive both the widgets and
 * any running coroutine. Edits and uploads flow back into the open detail sheet, while a creation
 * opens a new one.
 */
#include "workspaces/trainer/workouts/exercise_sheets.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "core/theme/trainer_workouts_palette.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/trainer_provider.h"
#include "workspaces/trainer/trainer_service.h"
#include "workspaces/trainer/trainer_service_provider.h"
#include "workspaces/trainer/workouts/exercise_video_file.h"
#include "workspaces/trainer/workouts/workouts_widgets.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tw = trainerworkouts;
namespace ui = workoutsui;

namespace {

// Each choice is a pair: first is the visible label, second the value kept as item data, which the
// forms later read back through currentData(). findData() gives -1 when current matches no value,
// and the first entry is then selected. With values "a" and "b", current "b" selects index 1 and
// "x" selects index 0.
void fillChoices(QComboBox* box, const QList<tw::Choice>& choices, const QString& current)
{
    for (const tw::Choice& c : choices)
        box->addItem(c.first, c.second);
    const int at = box->findData(current);
    box->setCurrentIndex(at >= 0 ? at : 0);
}

// Leaves the button without colours, because refreshVideoButton() sets both its text and its style
// according to whether a file is picked.
QPushButton* formVideoButton(const QString& objectName, QWidget* parent)
{
    auto* b = new QPushButton(QStringLiteral("▶"), parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(44, 44);
    return b;
}

// Makes body scroll vertically inside parent. The scroll area takes ownership of body, which is
// why the forms can create it without a parent.
QScrollArea* formScroll(QWidget* body, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(body);
    // Must stay after setWidget(), because QScrollArea switches auto-fill on for the widget it
    // receives. Moved earlier, this would be undone and the body would paint over the sheet's
    // background.
    body->setAutoFillBackground(false);
    return scroll;
}

} // namespace

// --- VideoUploadButton

VideoUploadButton::VideoUploadButton(ProviderContainer& container, QString exerciseId,
                                     std::function<void(const QJsonObject&)> onUploaded, QWidget* parent)
    : QPushButton(parent)
    , m_container(container)
    , m_exerciseId(std::move(exerciseId))
    , m_onUploaded(std::move(onUploaded))
{
    setObjectName(QStringLiteral("exerciseVideoUpload"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(44, 44);
    // HexArgb is needed for the translucent colours, since plain name() drops the alpha. It puts
    // alpha first: an opacity of 0.15 is about 38 of 255, so that string begins with #26.
    setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 12px;"
                                 " font-size: 16px; padding: 0; }")
                      .arg(AppColors::primary.name(), AppColors::withOpacity(AppColors::primary, 0.15).name(QColor::HexArgb),
                           AppColors::withOpacity(AppColors::primary, 0.3).name(QColor::HexArgb)));
    setUploading(false);
    connect(this, &QPushButton::clicked, this, [this] {
        if (!m_uploading)
            pickAndUpload();
    });
}

// The single place where the flag, the label and the enabled state change, so they cannot
// disagree. The constructor calls it with false to give the button its first label.
void VideoUploadButton::setUploading(bool on)
{
    m_uploading = on;
    setText(on ? QStringLiteral("…") : QStringLiteral("▶"));
    setEnabled(!on);
}

// Runs in three stages: pick a path, read the file, send the bytes. The button shows as busy only
// from the second stage on, so a cancelled pick leaves it unchanged. Without an exercise id there
// is nothing to attach a video to, and it returns at once.
QCoro::Task<> VideoUploadButton::pickAndUpload()
{
    if (m_uploading || m_exerciseId.isEmpty())
        co_return;
    QPointer<VideoUploadButton> self = this;
    // Taken before the first wait, because the members are gone if the button is destroyed while
    // the picker or the upload is pending.
    ProviderContainer& container = m_container;
    const QString id = m_exerciseId;
    const auto picker = container.read(exerciseVideoFilePickerProvider);
    const std::optional<QString> path = co_await (*picker)(this);
    if (!self || !path)
        co_return;
    setUploading(true);
    // An exception is stored rather than handled in the catch block, so success, refusal and
    // failure all go through the same invalidation and liveness check below.
    std::exception_ptr failure;
    QJsonObject answer;
    ExerciseVideoFile file;
    try {
        file = co_await readExerciseVideoFile(*path);
        // A non-empty refusal is the reason the file was not accepted. It is not an exception: the
        // upload is skipped and the text is shown to the user further down.
        if (file.refusal.isEmpty()) {
            const auto service = container.read(trainerServiceProvider);
            answer = co_await service->uploadExerciseVideo(id, file.bytes, file.fileName);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Done before the check on self: the server has the video even if the form was closed
    // meanwhile, so the cached list is stale either way.
    if (!failure && file.refusal.isEmpty())
        container.invalidate(trainerExercisesProvider);
    if (!self)
        co_return;
    if (!file.refusal.isEmpty()) {
        ui::snack(self, file.refusal, AppColors::error);
    } else if (failure) {
        ui::snack(self, QStringLiteral("Errore upload: ") + ui::failureReason(failure), AppColors::error);
    } else {
        if (m_onUploaded)
            m_onUploaded(answer);
        // Checked again because the callback is outside code that may have destroyed the button.
        if (self)
            ui::snack(self, QStringLiteral("Video caricato"), TrainerWorkoutsPalette::uploadDone);
    }
    if (self)
        self->setUploading(false);
}

// --- ExerciseEditForm

ExerciseEditForm::ExerciseEditForm(ProviderContainer& container, ExerciseDetailSheet* sheet, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_sheet(sheet)
{
    setObjectName(QStringLiteral("exerciseEditForm"));
    // With no sheet the form starts from an empty object. The exercise is copied here, so later
    // changes to the sheet do not alter the fields.
    const QJsonObject exercise = sheet ? sheet->exercise() : QJsonObject();
    m_id = tw::valueText(exercise.value(QLatin1String("id")));
    const tw::ExerciseEdit start = tw::editStartOf(exercise);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 16, 20, 20);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->addWidget(
        StyledText::label(QStringLiteral("Modifica Esercizio"), 20, 800, AppColors::text, body), 1);
    m_close = new QPushButton(QStringLiteral("✕"), body);
    m_close->setObjectName(QStringLiteral("exerciseEditClose"));
    m_close->setFlat(true);
    m_close->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-size: 18px; }").arg(AppColors::grey500.name()));
    // The enclosing sheet is looked up at click time, so the form needs no stored pointer to it
    // and does nothing when it is not inside one.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (AppSheet* s = AppSheet::of(this))
            s->close();
    });
    head->addWidget(m_close);
    col->addLayout(head);

    m_name = ui::inputField(QString(), body);
    m_name->setText(start.name);
    col->addWidget(ui::captioned(QStringLiteral("Nome"), m_name, body));
    m_muscle = ui::inputField(QString(), body);
    m_muscle->setText(start.muscle);
    col->addWidget(ui::captioned(QStringLiteral("Gruppo Muscolare"), m_muscle, body));
    m_description = ui::textArea(3, body);
    m_description->setPlainText(start.description);
    col->addWidget(ui::captioned(QStringLiteral("Descrizione"), m_description, body));

    auto* videoRow = new QHBoxLayout;
    m_url = ui::inputField(QString(), body);
    m_url->setText(start.videoUrl);
    videoRow->addWidget(ui::captioned(QStringLiteral("Video URL (opzionale)"), m_url, body), 1);
    QPointer<ExerciseEditForm> self = this;
    // The button reports the server's answer here instead of writing to the form itself. The
    // guarded pointer makes a late answer harmless once the form is gone.
    m_upload = new VideoUploadButton(container, m_id, [self](const QJsonObject& answer) {
        if (self)
            self->uploaded(answer);
    }, body);
    videoRow->addWidget(m_upload, 0, Qt::AlignBottom);
    col->addLayout(videoRow);

    auto* pickers = new QHBoxLayout;
    m_type = ui::dropDown(body);
    // The list is built from the exercise's own stored type, while start.type picks the selected
    // entry. If that value is not in the list, fillChoices() falls back to the first one.
    fillChoices(m_type, tw::editTypeChoices(exercise.value(QLatin1String("type")).toString()), start.type);
    pickers->addWidget(ui::captioned(QStringLiteral("Tipo"), m_type, body), 1);
    m_difficulty = ui::dropDown(body);
    fillChoices(m_difficulty, tw::editDifficultyChoices(exercise.value(QLatin1String("difficulty")).toString()),
                start.difficulty);
    pickers->addWidget(ui::captioned(QStringLiteral("Difficoltà"), m_difficulty, body), 1);
    col->addLayout(pickers);

    m_duration = ui::inputField(QString(), body);
    // Only a hint for on-screen keyboards. It does not validate, so the text can still hold other
    // characters and is passed on as a string by current().
    m_duration->setInputMethodHints(Qt::ImhDigitsOnly);
    m_duration->setText(start.duration);
    col->addWidget(ui::captioned(QStringLiteral("Durata Default (secondi)"), m_duration, body));
    m_steps = ui::textArea(4, body);
    m_steps->setPlainText(start.steps);
    col->addWidget(ui::captioned(QStringLiteral("Passaggi (uno per riga)"), m_steps, body));

    // The returned task is dropped on purpose: a QCoro task starts immediately and keeps running
    // without being awaited.
    m_save = new PrimaryButton(QStringLiteral("Salva Modifiche"), [this] { save(); }, body);
    m_save->setObjectName(QStringLiteral("exerciseSave"));
    col->addWidget(m_save);
    outer->addWidget(formScroll(body, this));
}

// Takes a snapshot of the fields as plain values. The drop-downs give their item data, not the
// visible label, since the data is what belongs in the request.
tw::ExerciseEdit ExerciseEditForm::current() const
{
    tw::ExerciseEdit e;
    e.name = m_name->text();
    e.muscle = m_muscle->text();
    e.description = m_description->toPlainText();
    e.videoUrl = m_url->text();
    e.type = m_type->currentData().toString();
    e.difficulty = m_difficulty->currentData().toString();
    e.duration = m_duration->text();
    e.steps = m_steps->toPlainText();
    e.uploadedWithoutUrl = m_uploadedWithoutUrl;
    return e;
}

void ExerciseEditForm::uploaded(const QJsonObject& answer)
{
    const QString url = tw::valueText(answer.value(QLatin1String("video_url")));
    m_url->setText(url);
    // Remembers that a video was uploaded but the answer carried no address, which an empty URL
    // field alone could not tell apart from no video. A later upload that does return an address
    // clears it. current() passes it on to the body builder.
    m_uploadedWithoutUrl = url.isEmpty();
    if (m_sheet)
        m_sheet->applyUpload(answer);
}

// Sends the edit, then updates the sheet and closes the modal. On failure the form stays open with
// its fields intact, so the user can try again.
QCoro::Task<> ExerciseEditForm::save()
{
    if (m_saving)
        co_return;
    QPointer<ExerciseEditForm> self = this;
    ProviderContainer& container = m_container;
    // Fields are read once, before the wait. What reaches the sheet afterwards is therefore
    // exactly what was sent, even if the user typed more in the meantime.
    const tw::ExerciseEdit edit = current();
    const OJson body = tw::editExerciseBody(edit);
    const QString id = m_id;
    // Set before the first wait, so a second click that arrives during the request meets the check
    // at the top and returns.
    m_saving = true;
    m_save->setLoading(true);
    std::exception_ptr failure;
    try {
        const auto service = container.read(trainerServiceProvider);
        co_await service->updateExercise(id, body);
    } catch (...) {
        failure = std::current_exception();
    }
    // Placed ahead of the check on self, so a save that succeeds after the form was closed still
    // refreshes the list.
    if (!failure)
        container.invalidate(trainerExercisesProvider);
    if (!self)
        co_return;
    m_saving = false;
    m_save->setLoading(false);
    if (failure) {
        ui::snack(this, ui::failureText(failure), AppColors::error);
        co_return;
    }
    if (m_sheet)
        m_sheet->applySaved(body.toJsonValue().toObject(), edit.muscle.trimmed());
    if (AppSheet* s = AppSheet::of(this))
        s->close();
}

// --- ExerciseCreateForm

ExerciseCreateForm::ExerciseCreateForm(ProviderContainer& container, QWidget* screen,
                                       QWidget* parent, std::optional<tw::Choice> fixedType)
    : QWidget(parent)
    , m_container(container)
    , m_screen(screen)
{
    setObjectName(QStringLiteral("exerciseCreateForm"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(12);
    col->addWidget(
        StyledText::label(QStringLiteral("Crea Esercizio"), 20, 800, AppColors::text, body));
    m_name = ui::inputField(QStringLiteral("es. Panca Piana"), body);
    col->addWidget(ui::captioned(QStringLiteral("Nome Esercizio"), m_name, body));
    m_muscle = ui::inputField(QStringLiteral("es. Petto"), body);
    col->addWidget(ui::captioned(QStringLiteral("Gruppo Muscolare"), m_muscle, body));
    m_type = ui::dropDown(body);
    // The single choice is both the list and the selection. Disabling the box only stops the user
    // from changing it; currentData() still returns the value, so create() sends it as usual.
    if (fixedType) {
        fillChoices(m_type, {*fixedType}, fixedType->second);
        m_type->setEnabled(false);
    } else {
        fillChoices(m_type, tw::createTypeChoices(), QStringLiteral("weight_reps"));
    }
    col->addWidget(ui::captioned(QStringLiteral("Tipo"), m_type, body));
    col->addWidget(
        StyledText::label(QStringLiteral("Video (opzionale)"), 12, 500, AppColors::grey500, body));
    auto* videoRow = new QHBoxLayout;
    m_url = ui::inputField(QStringLiteral("URL YouTube o link diretto"), body);
    videoRow->addWidget(m_url, 1);
    m_video = formVideoButton(QStringLiteral("exerciseCreateVideo"), body);
    connect(m_video, &QPushButton::clicked, this, [this] { pickVideo(); });
    videoRow->addWidget(m_video);
    col->addLayout(videoRow);
    m_create = new PrimaryButton(QStringLiteral("CREA ESERCIZIO"), [this] { create(); }, body);
    m_create->setObjectName(QStringLiteral("exerciseCreate"));
    col->addWidget(m_create);
    col->addStretch(1);
    outer->addWidget(formScroll(body, this));
    // Needs m_video to exist, and gives it its first look, that of no file picked.
    refreshVideoButton();
}

void ExerciseCreateForm::refreshVideoButton()
{
    const bool picked = m_picked.has_value();
    m_video->setText(picked ? QStringLiteral("✓") : QStringLiteral("▶"));
    m_video->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 12px; font-size: 16px;"
                          " padding: 0; }")
            .arg(picked ? AppColors::primary.name() : AppColors::grey500.name(),
                 (picked ? AppColors::withOpacity(AppColors::primary, 0.25) : AppColors::white(0.06)).name(QColor::HexArgb),
                 (picked ? AppColors::withOpacity(AppColors::primary, 0.5) : QColor(Qt::transparent)).name(QColor::HexArgb)));
}

// Only remembers the path; the bytes are read and sent in create(), once the new exercise has an
// id. A cancelled or refused pick leaves an earlier one in place.
QCoro::Task<> ExerciseCreateForm::pickVideo()
{
    QPointer<ExerciseCreateForm> self = this;
    const auto picker = m_container.read(exerciseVideoFilePickerProvider);
    const std::optional<QString> path = co_await (*picker)(this);
    if (!self || !path)
        co_return;
    // Refused here, before anything is read or created.
    if (QFileInfo(*path).size() > tw::kExerciseVideoByteCap) {
        ui::snack(this, QStringLiteral("Video troppo grande (max 200 MB)"), AppColors::error);
        co_return;
    }
    m_picked = *path;
    // The file name is shown in the URL field, so the field may hold something that is not an
    // address. create() therefore passes the body builder a flag saying whether a file was picked.
    m_url->setText(QFileInfo(*path).fileName());
    refreshVideoButton();
}

// Works in two requests: the exercise first, then the video, because the upload needs the id from
// the first answer. Only a failed creation stops the process; a failed upload still leaves a valid
// exercise, which is shown with a warning.
QCoro::Task<> ExerciseCreateForm::create()
{
    if (m_saving || m_name->text().isEmpty())
        co_return;
    QPointer<ExerciseCreateForm> self = this;
    ProviderContainer& container = m_container;
    // Copied out of the form because it is needed at the very end, when the form may already have
    // been destroyed.
    QPointer<QWidget> screen = m_screen;
    const std::optional<QString> picked = m_picked;
    const OJson body = tw::createExerciseBody(m_name->text(), m_muscle->text(), m_type->currentData().toString(),
                                              m_url->text(), picked.has_value());
    m_saving = true;
    m_create->setLoading(true);
    const auto service = container.read(trainerServiceProvider);
    QJsonObject created;
    std::exception_ptr failure;
    try {
        created = co_await service->createExercise(body);
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing was created, so the form is unlocked and kept open with its input for another try.
    if (failure) {
        if (self) {
            ui::snack(self, ui::failureText(failure));
            m_saving = false;
            m_create->setLoading(false);
        }
        co_return;
    }
    const QString id = tw::valueText(created.value(QLatin1String("id")));
    if (picked && !id.isEmpty()) {
        bool uploadFailed = false;
        try {
            const ExerciseVideoFile file = co_await readExerciseVideoFile(*picked);
            // Turns a refusal into an exception so that it shares one path with read and upload
            // errors. The text itself is not displayed; the user sees the general warning below.
            if (!file.refusal.isEmpty())
                throw std::runtime_error(file.refusal.toStdString());
            const QJsonObject answer = co_await service->uploadExerciseVideo(id, file.bytes, file.fileName);
            // Keeps what the upload returned together with the creation's answer, since this
            // object is what the detail sheet is opened with.
            created = tw::merged(created, answer);
        } catch (...) {
            uploadFailed = true;
        }
        if (uploadFailed && self)
            ui::snack(self, QStringLiteral("Esercizio creato, ma errore upload video"),
                      TrainerWorkoutsPalette::uploadWarning);
    }
    // Comes after the upload so that a reload can already include the video, and runs even if the
    // upload failed, because the exercise exists by then.
    container.invalidate(trainerExercisesProvider);
    // The course library reads the same catalogue.
    container.invalidate(courseExercisesProvider);
    if (self) {
        m_saving = false;
        m_create->setLoading(false);
        if (AppSheet* s = AppSheet::of(self))
            s->close();
    }
    // Depends on the screen, not on the form: if the user closes the form during the requests, the
    // new exercise's sheet still opens as long as the screen is alive.
    if (screen)
        showExerciseDetail(screen, container, created);
}

ExerciseCreateForm* showCreateExerciseModal(QWidget* screen, ProviderContainer& container,
                                            std::optional<tw::Choice> fixedType)
{
    // Created without a parent because openExerciseSheet() takes it over. When that returns false
    // the form has been deleted, so the pointer must not be used and null is returned instead.
    auto* form = new ExerciseCreateForm(container, screen, nullptr, std::move(fixedType));
    return openExerciseSheet(screen, form, "create exercise") ? form : nullptr;
}
