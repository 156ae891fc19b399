/*
 * Builds the two sheets and the helpers that turn specialties and weekdays into text. In the
 * profile sheet a chip click changes the selected list and repaints the chips, and saving joins
 * that list into one string for the callback. In the availability sheet each keystroke or tick
 * goes straight to the shared week and rate field, and saving turns the enabled days into JSON and
 * calls the trainer service. Both saves may resume after their sheet has been destroyed, so they
 * check a QPointer before touching any member or widget.
 */
#include "workspaces/trainer/settings/trainer_settings_screen.h"

#include "core/config/app_settings.h"
#include "core/net/api_client.h"
#include "core/net/upload_service.h"
#include "core/platform/app_navigator.h"
#include "core/platform/image_picker.h"
#include "core/platform/provider_container.h"
#include "core/platform/url_opener.h"
#include "core/state/core_providers.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/professional_palette.h"
#include "core/theme/theme.h"
#include "core/utils/image_urls.h"
#include "core/utils/number_parse.h"
#include "features/feedback/feedback_sheet.h"
#include "features/payments/professional/professional_cards.h"
#include "features/session/account_deletion_dialog.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/image_crop_sheet.h"
#include "kit/net_image.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/settings/settings_widgets.h"
#include "workspaces/trainer/settings/trainer_offerings_section.h"
#include "workspaces/trainer/trainer_provider.h"
#include "workspaces/trainer/trainer_service.h"
#include "workspaces/trainer/trainer_service_provider.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

// The trainer settings' sheets: the edit-profile sheet and the weekly availability.
namespace {

// Shared by the initial cut, the limit while typing and the counter text, so the three agree.
constexpr int kBioMaxChars = 300;

} // namespace

namespace trainersettings {

// Each string is at once the chip's label, its lookup key and the text that gets saved. Rewording
// one means profiles saved with the old word no longer light its chip, although the old word stays
// in their list.
QStringList specialtyChoices()
{
    return {QStringLiteral("Dimagrimento"), QStringLiteral("Massa Muscolare"), QStringLiteral("Allenamento Forza"),
            QStringLiteral("HIIT"), QStringLiteral("Yoga"), QStringLiteral("Nutrizione"), QStringLiteral("Calisthenics"),
            QStringLiteral("Bodybuilding"), QStringLiteral("Cardio"), QStringLiteral("Pilates"),
            QStringLiteral("Riabilitazione")};
}

// For example "Yoga, , Cardio " gives "Yoga" and "Cardio"; an empty text gives an empty list.
// Duplicates are kept here, and the profile sheet removes them itself.
QStringList splitSpecialties(const QString& text)
{
    QStringList out;
    for (const QString& piece : text.split(QLatin1Char(','))) {
        const QString t = piece.trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

// The position is the day number used by TrainerDaySlot, so 0 is "Lunedì" and 6 is "Domenica". The
// availability sheet reads all seven by index.
QStringList dayNames()
{
    return {QStringLiteral("Lunedì"),  QStringLiteral("Martedì"), QStringLiteral("Mercoledì"),
            QStringLiteral("Giovedì"), QStringLiteral("Venerdì"), QStringLiteral("Sabato"),
            QStringLiteral("Domenica")};
}

} // namespace trainersettings

// EditProfileSheet

EditProfileSheet::EditProfileSheet(QString initialBio, QString initialSpecialties, SaveCallback onSave, QWidget* parent)
    : QWidget(parent)
    , m_onSave(std::move(onSave))
{
    setObjectName(QStringLiteral("editProfileSheet"));
    // A QWidget subclass does not paint a style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#editProfileSheet { background: %1; border-top-left-radius: 24px; border-top-right-radius: 24px; }")
                      .arg(AppColors::surface.name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 12, 20, 20);
    col->setSpacing(8);
    col->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    col->addWidget(StyledText::label(QStringLiteral("Modifica Profilo"), 18, 700, AppColors::text,
                                     this, StyledText::Option::wrap));
    col->addWidget(
        StyledText::label(QStringLiteral("Queste informazioni saranno visibili ai tuoi clienti"),
                          12, 400, AppColors::grey500, this, StyledText::Option::wrap));
    col->addWidget(StyledText::label(QStringLiteral("Bio"), 13, 600, AppColors::text, this,
                                     StyledText::Option::wrap));
    m_bio = new QPlainTextEdit(this);
    m_bio->setObjectName(QStringLiteral("bioField"));
    m_bio->setPlaceholderText(QStringLiteral("Racconta ai clienti di te..."));
    // Room for four lines of text plus 16 pixels: with a line spacing of 17 the height is 4 * 17 +
    // 16 = 84.
    m_bio->setFixedHeight(4 * m_bio->fontMetrics().lineSpacing() + 16);
    m_bio->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border-radius: 10px; padding: 6px; }")
                             .arg(AppColors::raised.name(QColor::HexArgb), AppColors::text.name(QColor::HexArgb)));
    // Set before textChanged is connected, so the counter is not triggered here; the explicit
    // count() call further down fills it for the first time.
    m_bio->setPlainText(initialBio.left(kBioMaxChars));
    col->addWidget(m_bio);
    m_counter =
        StyledText::label(QString(), 11, 400, AppColors::grey600, this, StyledText::Option::wrap);
    m_counter->setAlignment(Qt::AlignRight);
    col->addWidget(m_counter);
    // Enforces the limit after the fact, since QPlainTextEdit has no maximum length. A paste that
    // brings the text to 305 is cut to 300; setPlainText emits textChanged again, and that nested
    // call finds 300, skips the cut and only updates the counter, so the recursion ends. Sizes are
    // UTF-16 units, so many emoji count as two.
    auto count = [this] {
        const QString t = m_bio->toPlainText();
        if (t.size() > kBioMaxChars) {
            m_bio->setPlainText(t.left(kBioMaxChars));
            // setPlainText puts the cursor back at the start; without this the next typed
            // character would land before the text.
            m_bio->moveCursor(QTextCursor::End);
        }
        m_counter->setText(QStringLiteral("%1/%2").arg(m_bio->toPlainText().size()).arg(kBioMaxChars));
    };
    connect(m_bio, &QPlainTextEdit::textChanged, this, count);
    count();

    col->addWidget(StyledText::label(QStringLiteral("Specializzazioni"), 13, 600, AppColors::text,
                                     this, StyledText::Option::wrap));
    m_selected = trainersettings::splitSpecialties(initialSpecialties);
    // A repeated word in the stored text would otherwise be written back twice. Words without a
    // matching chip stay in the list and are saved again unchanged.
    m_selected.removeDuplicates();
    auto* box = new QWidget(this);
    auto* flow = new trainerui::FlowLayout(box, 8);
    for (const QString& choice : trainersettings::specialtyChoices()) {
        auto* chip = new QPushButton(box);
        chip->setObjectName(QStringLiteral("specialtyChip"));
        // Kept apart from the visible text, which gains a tick when selected, so chip() and
        // paintChips() can still find the bare name.
        chip->setProperty("specialty", choice);
        chip->setCursor(Qt::PointingHandCursor);
        // choice is captured by value because the loop variable is gone by the time of the click.
        connect(chip, &QPushButton::clicked, this, [this, choice] { toggle(choice); });
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    col->addWidget(box);
    // Gives the chips their first text and colours; they were created blank.
    paintChips();

    m_save = trainerui::filledButton(QStringLiteral("Salva Profilo"), AppColors::primary, AppColors::onPrimary, this);
    m_save->setObjectName(QStringLiteral("saveProfile"));
    // A slot cannot await, so the coroutine is started here and runs on its own; save() reports
    // its own errors.
    connect(m_save, &QPushButton::clicked, this, [this] { fireAndForget(save(), "[EditProfile]"); });
    col->addWidget(m_save);
}

QPushButton* EditProfileSheet::chip(const QString& specialty) const
{
    for (QPushButton* c : m_chips)
        if (c->property("specialty").toString() == specialty)
            return c;
    return nullptr;
}

// Removing and adding again moves a specialty to the end: from "Yoga, Cardio", toggling Yoga twice
// gives "Cardio, Yoga". That order is the one saved. A name without a chip is accepted as well.
void EditProfileSheet::toggle(const QString& specialty)
{
    if (m_selected.contains(specialty))
        m_selected.removeAll(specialty);
    else
        m_selected.append(specialty);
    paintChips();
}

// Rebuilds text and style of the whole row from m_selected, so it can be called after whatever
// change to that list. Matching is exact and case-sensitive: a stored "yoga" does not light the
// "Yoga" chip.
void EditProfileSheet::paintChips()
{
    for (QPushButton* c : m_chips) {
        const QString name = c->property("specialty").toString();
        const bool on = m_selected.contains(name);
        c->setText(on ? QStringLiteral("✓ ") + name : name);
        const QColor fg = on ? AppColors::primary : AppColors::grey300;
        // HexArgb keeps the alpha in the colour name; the plain form would turn the 15% tint into
        // a solid fill.
        c->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 14px; padding: 6px 12px; }")
                             .arg((on ? AppColors::withOpacity(AppColors::primary, 0.15) : AppColors::raised).name(QColor::HexArgb),
                                  fg.name(QColor::HexArgb),
                                  (on ? AppColors::primary : AppColors::white(0.08)).name(QColor::HexArgb)));
    }
}

// Takes a snapshot of the fields, awaits the callback, then reports. On failure the sheet stays
// open with the text intact, so the user can try again; on success it closes the AppSheet around
// it, if there is one.
QCoro::Task<> EditProfileSheet::save()
{
    if (m_saving)
        co_return;
    // The sheet can be destroyed while the callback is awaited. After the co_await, self tells
    // whether this still exists.
    QPointer<EditProfileSheet> self(this);
    m_saving = true;
    m_save->setEnabled(false);
    const QString bio = m_bio->toPlainText();
    const QString specialties = m_selected.join(QStringLiteral(", "));
    // The copy lives in the coroutine frame, so the callable and its captures survive even if the
    // sheet and m_onSave are destroyed during the wait.
    const SaveCallback callback = m_onSave;
    bool ok = false;
    try {
        co_await callback(bio, specialties);
        ok = true;
    } catch (...) {
        // With the sheet gone there is no widget to show the message on, so the error is dropped.
        if (self)
            trainerui::snackError(this, QStringLiteral("Errore: ") + trainerui::errorText(std::current_exception()));
    }
    // From here on members are used, so a destroyed sheet ends the coroutine without emitting
    // saveEnded.
    if (!self)
        co_return;
    // Reset before the signal, so a slot connected to saveEnded finds the sheet ready for another
    // save.
    m_saving = false;
    m_save->setEnabled(true);
    Q_EMIT saveEnded(ok);
    if (ok) {
        trainerui::snackSuccess(this, QStringLiteral("Profilo aggiornato"));
        if (AppSheet* sheet = AppSheet::of(this))
            sheet->close();
    }
}

// AvailabilitySheet

AvailabilitySheet::AvailabilitySheet(ProviderContainer& ref, QList<TrainerDaySlot>* week, QLineEdit* rateSource,
                                     QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_week(week)
    , m_rateSource(rateSource)
{
    setObjectName(QStringLiteral("availabilitySheet"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 12, 20, 20);
    col->setSpacing(6);
    col->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    col->addWidget(StyledText::label(QStringLiteral("Disponibilita Settimanale"), 18, 700,
                                     AppColors::text, this, StyledText::Option::wrap));
    const QStringList names = trainersettings::dayNames();
    for (int day = 0; day < 7; ++day) {
        // Only used to fill the row's initial values; later edits index the list again.
        TrainerDaySlot& slot = (*m_week)[day];
        auto* row = new QHBoxLayout;
        auto* box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("dayEnabled%1").arg(day));
        // Set before toggled is connected: showDay() would otherwise run before this day's entries
        // exist in m_times and m_names.
        box->setChecked(slot.enabled);
        row->addWidget(box);
        QLabel* name = StyledText::label(names.at(day), 14, 500, AppColors::text, this,
                                         StyledText::Option::wrap);
        name->setMinimumWidth(110);
        row->addWidget(name);
        m_names.append(name);
        auto* times = new QWidget(this);
        auto* tr = new QHBoxLayout(times);
        tr->setContentsMargins(0, 0, 0, 0);
        auto timeField = [&](const QString& value, const QString& objectName) {
            QLineEdit* f = trainerui::field(QString(), times);
            f->setObjectName(objectName);
            f->setFixedSize(70, 36);
            f->setAlignment(Qt::AlignCenter);
            f->setText(value);
            return f;
        };
        QLineEdit* start = timeField(slot.startTime, QStringLiteral("dayStart%1").arg(day));
        QLineEdit* end = timeField(slot.endTime, QStringLiteral("dayEnd%1").arg(day));
        tr->addWidget(start);
        tr->addWidget(StyledText::label(QStringLiteral("-"), 13, 400, AppColors::grey500, times,
                                        StyledText::Option::wrap));
        tr->addWidget(end);
        row->addWidget(times);
        row->addStretch(1);
        col->addLayout(row);
        m_days.append(box);
        m_starts.append(start);
        m_ends.append(end);
        m_times.append(times);
        // Captures the day number rather than a reference to the slot, which would dangle if the
        // list reallocated its storage. Edits reach the shared week as they are typed, so closing
        // the sheet without saving does not undo them.
        connect(start, &QLineEdit::textChanged, this, [this, day](const QString& t) { (*m_week)[day].startTime = t; });
        connect(end, &QLineEdit::textChanged, this, [this, day](const QString& t) { (*m_week)[day].endTime = t; });
        connect(box, &QCheckBox::toggled, this, [this, day](bool on) {
            (*m_week)[day].enabled = on;
            showDay(day);
        });
        // Needed once per row because the connection above only reacts to later changes. It must
        // follow the appends, as showDay() indexes those lists.
        showDay(day);
    }
    col->addWidget(StyledText::label(QStringLiteral("Tariffa Oraria Sessione (€)"), 13, 600,
                                     AppColors::grey500, this, StyledText::Option::wrap));
    m_rate = trainerui::field(QStringLiteral("es. 50.00"), this);
    m_rate->setObjectName(QStringLiteral("sessionRate"));
    m_rate->setText(m_rateSource->text());
    // One-way link: typing here updates the page's field, but a change there does not come back.
    // The initial text is copied first, so opening the sheet writes nothing to the source.
    connect(m_rate, &QLineEdit::textChanged, m_rateSource, &QLineEdit::setText);
    col->addWidget(m_rate);
    m_save = trainerui::filledButton(QStringLiteral("Salva Disponibilita"), AppColors::primary, AppColors::onPrimary, this);
    m_save->setObjectName(QStringLiteral("saveAvailability"));
    connect(m_save, &QPushButton::clicked, this, [this] { fireAndForget(save(), "[Availability]"); });
    col->addWidget(m_save);
    col->addStretch(1);
}

// Brings one row in line with its slot: a disabled day loses its time fields and gets a grey name.
// The times stay in the slot, so ticking the day again shows the previous values.
void AvailabilitySheet::showDay(int day)
{
    const bool on = (*m_week)[day].enabled;
    m_times[day]->setVisible(on);
    StyledText::setColour(m_names[day], (on ? AppColors::text : AppColors::grey600));
}

// Checks the rate, collects the enabled days, then makes two service calls in sequence.
// saveEnded(true) requires both to finish without throwing.
QCoro::Task<> AvailabilitySheet::save()
{
    if (m_saving)
        co_return;
    QPointer<AvailabilitySheet> self(this);
    // An empty or unreadable rate is refused: a 0 would put the trainer's sessions on sale for free.
    const std::optional<double> rate = parseDecimal(m_rate->text().trimmed());
    if (!rate || *rate < 0) {
        trainerui::snackError(this, QStringLiteral("Inserisci una tariffa oraria valida (es. 50 o 52,5)"));
        // A refusal counts as an ended save, so a listener still gets an answer. m_saving and the
        // button have not been touched yet and need no reset.
        Q_EMIT saveEnded(false);
        co_return;
    }
    // Built before the first suspension, so edits made during the wait do not alter what is sent
    // and m_week is not read afterwards. With only Monday and Wednesday ticked it holds two
    // objects, with day_of_week 0 and 2; with no day ticked an empty array is sent.
    QJsonArray daySlots;
    for (const TrainerDaySlot& s : *m_week)
        if (s.enabled)
            daySlots.append(QJsonObject{{QStringLiteral("day_of_week"), s.dayOfWeek},
                                     {QStringLiteral("start_time"), s.startTime},
                                     {QStringLiteral("end_time"), s.endTime}});
    // Held in a local, so the second call below does not go through the sheet, which may be gone
    // by then.
    const auto service = m_ref.read(trainerServiceProvider);
    m_saving = true;
    m_save->setEnabled(false);
    bool ok = false;
    try {
        co_await service->saveAvailability(daySlots);
        // Runs only if the availability call succeeded. If this one throws, the days have already
        // been submitted, and the user sees the error with the sheet still open; a retry sends
        // both again.
        co_await service->setSessionRate(*rate);
        ok = true;
    } catch (...) {
        if (self)
            trainerui::snackError(this, QStringLiteral("Errore: ") + trainerui::errorText(std::current_exception()));
    }
    // Same rule as in the profile sheet: without the sheet there is no state to reset and no
    // signal to emit.
    if (!self)
        co_return;
    m_saving = false;
    m_save->setEnabled(true);
    Q_EMIT saveEnded(ok);
    if (ok) {
        trainerui::snackSuccess(this, QStringLiteral("Disponibilita salvata"));
        // The sheet may be hosted without an AppSheet around it; then it simply stays where it is.
        if (AppSheet* sheet = AppSheet::of(this))
            sheet->close();
    }
}

// TrainerSettingsScreen
