/*
 * Shows one exercise with its video, texts and steps, and lets it be edited or deleted. The
 * constructor builds a lasting frame, a 16:9 video box above a content column; rebuild fills the
 * column and reloadVideo the box, both from m_exercise. applySaved and applyUpload change that
 * record and then run both again. Deleting asks for confirmation, calls the service, invalidates
 * the exercises provider and closes the sheet. The free functions at the end place a sheet in the
 * overlay host and settle what happens to it when there is none.
 */
#include "workspaces/trainer/workouts/exercise_sheets.h"

#include "core/config/api_config.h"
#include "core/platform/provider_container.h"
#include "core/platform/video_playback.h"
#include "core/theme/theme.h"
#include "core/theme/trainer_workouts_palette.h"
#include "features/workouts/active/exercise_video_view.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "workspaces/trainer/trainer_provider.h"
#include "workspaces/trainer/trainer_service.h"
#include "workspaces/trainer/trainer_service_provider.h"
#include "workspaces/trainer/workouts/workouts_widgets.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tw = trainerworkouts;
namespace ui = workoutsui;

namespace {

// Keeps a 16:9 box whatever its width.
class ExerciseVideoBox : public QWidget {
public:
    using QWidget::QWidget;
    // The height follows the width by two routes: a layout that asks heightForWidth gets it in
    // advance, and resizeEvent enforces it otherwise.
    bool hasHeightForWidth() const override { return true; }
    // Integer division rounds down: 480 gives 270 and 500 gives 281.
    int heightForWidth(int w) const override { return w * 9 / 16; }
    QSize sizeHint() const override { return {480, 270}; }

protected:
    // Fixing the height can trigger a nested resize, but there the height already equals h, so the
    // comparison ends the recursion. At a width of 400, a box 300 tall is pinned to 225.
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        const int h = width() * 9 / 16;
        if (height() != h)
            setFixedHeight(h);
        // The height set from inside this event reaches no layout pass: the content follows here.
        if (QLayout* l = layout())
            l->setGeometry(rect());
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(TrainerWorkoutsPalette::videoBox);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

QWidget* exerciseChip(const QString& glyph, const QString& text, QWidget* parent)
{
    auto* chip = new QLabel(glyph + QStringLiteral("  ") + text, parent);
    chip->setObjectName(QStringLiteral("exerciseInfoChip"));
    // The bare text is kept as a property because the label's own text starts with the glyph and
    // two spaces; chipTexts reads the property back.
    chip->setProperty("chipText", text);
    chip->setFont(AppTheme::font(12, 500));
    chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 10px;"
                                       " padding: 5px 10px; }")
                            .arg(TrainerWorkoutsPalette::chipText.name(), AppColors::white(0.06).name(QColor::HexArgb),
                                 AppColors::white(0.08).name(QColor::HexArgb)));
    return chip;
}

} // namespace

ExerciseDetailSheet::ExerciseDetailSheet(ProviderContainer& container, QJsonObject exercise, QWidget* parent)
    : DraggableSheetFrame(0.85, 0.5, 0.95, parent)
    , m_container(container)
    , m_exercise(std::move(exercise))
{
    setObjectName(QStringLiteral("exerciseDetailSheet"));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 4, 20, 24);
    col->setSpacing(16);
    m_videoBox = new ExerciseVideoBox(body);
    // Gives the box some height before its first resize. The height fixed in resizeEvent then
    // replaces this minimum, so a box 300 px wide ends at 168.
    m_videoBox->setMinimumHeight(180);
    m_videoBox->setObjectName(QStringLiteral("exerciseVideoBox"));
    m_videoLayout = new QVBoxLayout(m_videoBox);
    m_videoLayout->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_videoBox);
    m_content = new QWidget(body);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(14);
    col->addWidget(m_content);
    col->addStretch(1);
    scroll->setWidget(body);
    // The sheet paints the surface: the scroll area's content stays see-through.
    body->setAutoFillBackground(false);
    // this-> is needed here, because the local variable body hides the frame's method of that
    // name.
    this->body()->addWidget(scroll);
    // Both calls come last, since they fill m_contentLayout and m_videoLayout.
    rebuild();
    reloadVideo();
}

// Ends the playback first, while the layouts and the other child widgets still exist.
ExerciseDetailSheet::~ExerciseDetailSheet()
{
    releaseVideo();
}

// Can be called with no view, since deleting a null pointer does nothing. Afterwards m_view and
// m_hasVideo agree that there is no video.
void ExerciseDetailSheet::releaseVideo()
{
    // The view owns its player: deleting it stops the playback.
    delete m_view.data();
    m_view = nullptr;
    m_hasVideo = false;
}

// Empties the box and ends with one thing in it: the player, or the notice when there is no source
// or the player did not start. The view is created anew each time, even for an unchanged source.
void ExerciseDetailSheet::reloadVideo()
{
    releaseVideo();
    // The view is already gone, and its layout item with it, so what this loop finds is the notice
    // of an earlier call. A layout item does not own its widget, hence the two deletes.
    while (QLayoutItem* item = m_videoLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_source = tw::videoSource(m_exercise, ApiConfig::baseUrl());
    if (m_source) {
        // The same looping player as the active workout's, through the video module.
        m_view = new ExerciseVideoView(m_container.read(videoPlatformProvider), *m_source, true,
                                       QStringLiteral("exerciseVideo"), m_videoBox);
        // The view joins the layout only once its player has started; otherwise it is deleted and
        // the code falls through to the notice. m_source stays set in that case, so m_hasVideo is
        // what tells whether a video is showing.
        m_hasVideo = m_view->playerStarted();
        if (m_hasVideo) {
            m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            m_videoLayout->addWidget(m_view, 1);
            return;
        }
        releaseVideo();
    }
    auto* none = new QWidget(m_videoBox);
    none->setObjectName(QStringLiteral("exerciseNoVideo"));
    auto* v = new QVBoxLayout(none);
    v->setAlignment(Qt::AlignCenter);
    auto* icon = ui::label(QStringLiteral("⊘"), 30, 400, AppColors::grey600, none);
    icon->setAlignment(Qt::AlignCenter);
    v->addWidget(icon);
    auto* text = ui::label(QStringLiteral("Nessun video"), 14, 500, AppColors::grey600, none);
    text->setObjectName(QStringLiteral("exerciseNoVideoText"));
    text->setAlignment(Qt::AlignCenter);
    v->addWidget(text);
    m_videoLayout->addWidget(none);
}

QString ExerciseDetailSheet::nameText() const
{
    return tw::valueText(m_exercise.value(QLatin1String("name")));
}

QString ExerciseDetailSheet::muscleText() const
{
    return tw::muscleOf(m_exercise);
}

QStringList ExerciseDetailSheet::chipTexts() const
{
    QStringList out;
    for (const QLabel* chip : m_content->findChildren<QLabel*>(QStringLiteral("exerciseInfoChip")))
        out << chip->property("chipText").toString();
    return out;
}

// Discards the whole column and builds it again from m_exercise, so no label has to be updated in
// place. Empty sections add nothing, apart from the chip row, which is added even without chips.
void ExerciseDetailSheet::rebuild()
{
    while (QLayoutItem* item = m_contentLayout->takeAt(0)) {
        // deleteLater lets an event that one of these widgets is still handling finish before the
        // widget goes.
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // The old buttons are on their way out, so the pointers are cleared here and stay null when
    // the record has no id.
    m_edit = m_delete = nullptr;
    const QString id = tw::valueText(m_exercise.value(QLatin1String("id")));

    auto* head = new QWidget(m_content);
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = ui::label(nameText(), 22, 800, AppColors::text, head);
    name->setObjectName(QStringLiteral("exerciseName"));
    name->setWordWrap(true);
    names->addWidget(name);
    if (!muscleText().isEmpty()) {
        auto* muscle = ui::label(muscleText(), 14, 600, AppColors::primary, head);
        muscle->setObjectName(QStringLiteral("exerciseMuscle"));
        names->addWidget(muscle);
    }
    row->addLayout(names, 1);
    // Without an id the record cannot be written: no edit, no delete.
    if (!id.isEmpty()) {
        m_edit = ui::tintButton(QStringLiteral("✎"), AppColors::primary, QStringLiteral("exerciseEdit"), head);
        connect(m_edit, &QPushButton::clicked, this, [this] { openEditModal(); });
        row->addWidget(m_edit, 0, Qt::AlignTop);
        m_delete = ui::tintButton(QStringLiteral("🗑"), AppColors::error, QStringLiteral("exerciseDelete"), head);
        connect(m_delete, &QPushButton::clicked, this, [this] { confirmAndDelete(); });
        row->addWidget(m_delete, 0, Qt::AlignTop);
    }
    m_contentLayout->addWidget(head);

    auto* chips = new QWidget(m_content);
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    // toString() gives an empty text for a missing value and for one that is not a string, so
    // neither yields a chip. The difficulty below works the same way.
    const QString type = m_exercise.value(QLatin1String("type")).toString();
    if (!type.isEmpty())
        chipRow->addWidget(exerciseChip(QStringLiteral("▦"), tw::typeLabel(type), chips));
    const QString difficulty = m_exercise.value(QLatin1String("difficulty")).toString();
    if (!difficulty.isEmpty())
        chipRow->addWidget(exerciseChip(QStringLiteral("◔"), tw::difficultyLabel(difficulty), chips));
    // Goes through valueText, as toString() would give an empty text for a number. A value shown
    // as 45 becomes "45s".
    if (tw::holds(m_exercise, QStringLiteral("default_duration")))
        chipRow->addWidget(exerciseChip(QStringLiteral("◷"),
                                        tw::valueText(m_exercise.value(QLatin1String("default_duration"))) +
                                            QStringLiteral("s"),
                                        chips));
    chipRow->addStretch(1);
    m_contentLayout->addWidget(chips);

    const QString description = tw::valueText(m_exercise.value(QLatin1String("description")));
    // A missing value or one that is not an array becomes an empty array, which leaves the steps
    // section out without a separate check.
    const QJsonArray steps = m_exercise.value(QLatin1String("steps")).toArray();
    if (!description.isEmpty()) {
        m_contentLayout->addWidget(ui::label(QStringLiteral("Descrizione"), 16, 700, AppColors::text, m_content));
        auto* text = ui::label(description, 14, 400, AppColors::grey300, m_content);
        text->setObjectName(QStringLiteral("exerciseDescription"));
        text->setWordWrap(true);
        m_contentLayout->addWidget(text);
    }
    if (!steps.isEmpty()) {
        m_contentLayout->addWidget(ui::label(QStringLiteral("Passaggi"), 16, 700, AppColors::text, m_content));
        for (int i = 0; i < steps.size(); ++i) {
            auto* stepRow = new QWidget(m_content);
            stepRow->setObjectName(QStringLiteral("exerciseStep"));
            auto* h = new QHBoxLayout(stepRow);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(10);
            // Shown from 1 while the array counts from 0: steps.at(0) carries the number 1.
            auto* number = ui::label(QString::number(i + 1), 12, 700, AppColors::primary, stepRow);
            number->setFixedSize(24, 24);
            number->setAlignment(Qt::AlignCenter);
            number->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px;")
                                      .arg(AppColors::primary.name(),
                                           AppColors::withOpacity(AppColors::primary, 0.15).name(QColor::HexArgb)));
            h->addWidget(number, 0, Qt::AlignTop);
            auto* text = ui::label(tw::valueText(steps.at(i)), 14, 400, AppColors::grey300, stepRow);
            text->setWordWrap(true);
            h->addWidget(text, 1);
            m_contentLayout->addWidget(stepRow);
        }
    }
    // Either a description or a single step is enough to leave this notice out.
    if (description.isEmpty() && steps.isEmpty()) {
        auto* none = ui::label(QStringLiteral("Nessuna descrizione disponibile"), 14, 400, AppColors::grey600, m_content);
        none->setObjectName(QStringLiteral("exerciseNoDescription"));
        none->setAlignment(Qt::AlignCenter);
        m_contentLayout->addWidget(none);
    }
}

// The muscle is inserted after the merge, so the given text replaces whatever the merged record
// holds under that key. The video is reloaded too, as the saved fields may affect its source.
void ExerciseDetailSheet::applySaved(const QJsonObject& body, const QString& muscle)
{
    m_exercise = tw::merged(m_exercise, body);
    m_exercise.insert(QStringLiteral("muscle"), muscle);
    rebuild();
    reloadVideo();
}

// An answer with a video_id but no video_url drops the stored video_url. In the other cases the
// merged record stays as it is.
void ExerciseDetailSheet::applyUpload(const QJsonObject& answer)
{
    m_exercise = tw::merged(m_exercise, answer);
    // The new video is the uploaded one: an older address must not take its place.
    if (!answer.contains(QLatin1String("video_url")) && tw::holds(answer, QStringLiteral("video_id")))
        m_exercise.remove(QStringLiteral("video_url"));
    rebuild();
    reloadVideo();
}

// Waits twice, for the dialog and for the request, and the sheet can be gone after either. What is
// needed later is therefore held in locals, and self is checked before the sheet is used again.
// The container has to outlive the request.
QCoro::Task<> ExerciseDetailSheet::confirmAndDelete()
{
    QPointer<ExerciseDetailSheet> self = this;
    const QString id = tw::valueText(m_exercise.value(QLatin1String("id")));
    if (id.isEmpty())
        co_return;
    ProviderContainer& container = m_container;
    const bool yes = co_await confirmDestructive(
        this, QStringLiteral("Elimina Esercizio"),
        QStringLiteral("Vuoi eliminare \"") + nameText() + QStringLiteral("\"?"));
    if (!yes || !self)
        co_return;
    std::exception_ptr failure;
    try {
        const auto service = container.read(trainerServiceProvider);
        co_await service->deleteExercise(id);
    } catch (...) {
        // Kept for later instead of handled here, so the refresh and the check of self below run
        // in the same order for both outcomes.
        failure = std::current_exception();
    }
    // Comes before the check of self: after a successful delete the exercise list is out of date
    // even if the sheet was closed in the meantime.
    if (!failure)
        container.invalidate(trainerExercisesProvider);
    if (!self)
        co_return;
    if (failure) {
        // The sheet stays open after a failure, so the deletion can be tried again.
        ui::snack(self, ui::failureText(failure));
        co_return;
    }
    if (AppSheet* sheet = AppSheet::of(self))
        sheet->close();
}

// Gives null for a record without an id and when no overlay host is found. In the second case
// openExerciseSheet has already deleted the form, so its pointer must not be handed on.
ExerciseEditForm* ExerciseDetailSheet::openEditModal()
{
    if (tw::valueText(m_exercise.value(QLatin1String("id"))).isEmpty())
        return nullptr;
    auto* form = new ExerciseEditForm(m_container, this);
    return openExerciseSheet(this, form, "exercise edit") ? form : nullptr;
}

// Takes over content in both outcomes: the host receives it, or it is deleted here when context is
// null or has no host. After a false return the caller's pointer is dangling.
bool openExerciseSheet(QWidget* context, QWidget* content, const char* what)
{
    OverlayHost* host = context ? OverlayHost::of(context) : nullptr;
    if (!host) {
        OverlayHost::reportMissing(context, what);
        delete content;
        return false;
    }
    SheetOptions options;
    options.isScrollControlled = true;
    host->openSheet(content, AppColors::surface, options);
    return true;
}

// The sheet is created without a parent and handed to openExerciseSheet. The caller gets a pointer
// for access, not ownership, and null when there was no host.
ExerciseDetailSheet* showExerciseDetail(QWidget* context, ProviderContainer& container, const QJsonObject& exercise)
{
    auto* sheet = new ExerciseDetailSheet(container, exercise);
    return openExerciseSheet(context, sheet, "exercise sheet") ? sheet : nullptr;
}
