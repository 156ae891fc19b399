/*
 * Lets the nutritionist edit seven weekly time slots and an hourly rate, as a full page or inside
 * a sheet. The state lives in m_days and m_rate: load fills them from the service, the switches,
 * time chips and rate field change them, and refreshDays and refreshSave copy them back to the
 * widgets. save sends both, but only after a complete load and with a readable rate. Each
 * coroutine holds a QPointer to the editor and checks it after waiting, because the editor may be
 * destroyed meanwhile.
 */
#include "workspaces/nutritionist/agenda/nutritionist_availability_editor.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "core/utils/number_parse.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/loaded_area.h"
#include "kit/primary_button.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"
#include "kit/time_picker_dialog.h"
#include "workspaces/nutritionist/agenda/nutritionist_agenda_rules.h"
#include "workspaces/nutritionist/agenda/nutritionist_agenda_text.h"
#include "workspaces/nutritionist/nutritionist_provider.h"
#include "workspaces/nutritionist/nutritionist_service.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace nutriagenda {

// Gives exactly seven entries, Monday first, all switched off; the loops over m_days rely on that
// size. The times are what a day shows when it is first switched on: 09:00 to 17:00 on weekdays,
// 10:00 to 14:00 at the weekend.
QList<NutriDaySlot> defaultWeek()
{
    QList<NutriDaySlot> week;
    for (int d = 0; d < 7; ++d)
        week << NutriDaySlot{false, d < 5 ? QStringLiteral("09:00") : QStringLiteral("10:00"),
                             d < 5 ? QStringLiteral("17:00") : QStringLiteral("14:00")};
    return week;
}

// Lays the saved entries over the default week: a listed day is switched on, an unlisted one stays
// off with its default times. If a day is listed twice, the later entry wins.
QList<NutriDaySlot> readWeek(const QJsonArray& saved)
{
    QList<NutriDaySlot> week = defaultWeek();
    for (const QJsonValue& v : saved) {
        const QJsonValue day = v.toObject().value(QLatin1String("day_of_week"));
        const double d = day.toDouble(-1);
        // A day that is no whole number ends the reading, keeping what came before: entries 0, 1.5
        // and 2 switch on Monday only. A whole number outside 0 to 6 skips just its own entry.
        if (!day.isDouble() || d != std::floor(d))
            break;
        if (d < 0 || d > 6)
            continue;
        const QJsonObject o = v.toObject();
        const QJsonValue start = o.value(QLatin1String("start_time"));
        const QJsonValue end = o.value(QLatin1String("end_time"));
        // A missing time falls back to 09:00 or 17:00 on any day, so a saved Saturday without
        // times does not get the weekend defaults.
        week[int(d)] = NutriDaySlot{true, start.isString() ? start.toString() : QStringLiteral("09:00"),
                                    end.isString() ? end.toString() : QStringLiteral("17:00")};
    }
    return week;
}

} // namespace nutriagenda

namespace {

// A day's switch: green with the knob right when on; the knob slides over 200 ms.
class NutriDaySwitch : public QAbstractButton {
public:
    explicit NutriDaySwitch(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCheckable(true);
        setFixedSize(44, 26);
        setCursor(Qt::PointingHandCursor);
        m_anim.setDuration(200);
        connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_knob = v.toReal();
            update();
        });
        // This runs for a click and also when refreshDays calls setChecked with a new value;
        // setting the same value emits nothing. Starting from m_knob lets a reversal continue from
        // where the knob is: flipped back at 0.4, it runs from 0.4 to 0.
        connect(this, &QAbstractButton::toggled, this, [this](bool on) {
            m_anim.stop();
            m_anim.setStartValue(m_knob);
            m_anim.setEndValue(on ? 1.0 : 0.0);
            m_anim.start();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The colours follow the checked state at once; only the knob's position is animated.
        p.setBrush(isChecked() ? AppColors::success : AppColors::white(0.12));
        p.drawRoundedRect(QRectF(rect()), 13, 13);
        p.setBrush(isChecked() ? AppColors::onPrimary : AppColors::grey500);
        // The knob is 20 wide and its left edge moves from 3 to 21, so at the right it ends at 41
        // and leaves the same gap of 3 in the width of 44. Changing the switch's size means
        // changing the 18 as well.
        p.drawEllipse(QRectF(3 + m_knob * 18, 3, 20, 20));
    }

private:
    QVariantAnimation m_anim;
    qreal m_knob = 0;
};

QPushButton* nutriTimeChip(QWidget* parent)
{
    auto* chip = new QPushButton(parent);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setMinimumHeight(32);
    chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                                       " padding: 0 12px; font-size: 13px; font-weight: 600; }")
                            .arg(nutriCss(AppColors::white(0.06)), nutriCss(AppColors::text),
                                 nutriCss(AppColors::white(0.1))));
    return chip;
}

} // namespace

NutritionistAvailabilityEditor::NutritionistAvailabilityEditor(ProviderContainer& container,
                                                               std::shared_ptr<NutritionistService> service, Kind kind,
                                                               QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_service(std::move(service))
    , m_kind(kind)
    , m_days(nutriagenda::defaultWeek())
{
    setObjectName(QStringLiteral("nutriAvailabilityEditor"));
    auto* root = new QVBoxLayout(this);
    // The sheet's frame draws the drag handle above.
    root->setContentsMargins(0, kind == Kind::sheet ? 0 : 12, 0, 0);
    root->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(kind == Kind::page ? 8 : 20, 4, 20, 10);
    if (kind == Kind::page) {
        m_back = new QPushButton(this);
        m_back->setObjectName(QStringLiteral("nutriAvailabilityBack"));
        m_back->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("arrow-back"), 20, AppColors::text)));
        m_back->setFixedSize(38, 38);
        m_back->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
        // Only the page has a back button, so m_back is set for that kind alone.
        connect(m_back, &QPushButton::clicked, this, [this] { close(false); });
        head->addWidget(m_back);
    }
    head->addWidget(StyledText::label(QStringLiteral("Disponibilità"), 18, 700, AppColors::text,
                                      this, StyledText::Option::fontInSheet));
    head->addStretch(1);
    m_save = new PrimaryButton(QStringLiteral("Salva"), [this] { fireAndForget(save(), "[NutritionistAvailability]"); },
                               this);
    m_save->setObjectName(QStringLiteral("nutriAvailabilitySave"));
    head->addWidget(m_save);
    root->addLayout(head);
    if (kind == Kind::sheet) {
        auto* divider = new QFrame(this);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(nutriCss(AppColors::white(0.08))));
        root->addWidget(divider);
    }
    m_stack = new QStackedWidget(this);
    // The order of the pages matters: index 0 is the shimmer and index 1 the loaded area, and load
    // and shownState use these numbers.
    m_stack->addWidget(new ListShimmer(6, 44, m_stack));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(buildColumn());
    m_area = new LoadedArea(scroll, m_stack);
    connect(m_area, &LoadedArea::retryRequested, this, [this] { fireAndForget(load(), "[NutritionistAvailability]"); });
    m_stack->addWidget(m_area);
    root->addWidget(m_stack, 1);
    refreshDays();
    // Must come last: the coroutine runs at once up to its first wait and already uses m_stack,
    // m_area and m_save.
    fireAndForget(load(), "[NutritionistAvailability]");
}

QString NutritionistAvailabilityEditor::shownState() const
{
    // Only the page kind shows index 0 while load runs, so "reading" describes the page; the sheet
    // is already on index 1 by then.
    if (m_stack->currentIndex() == 0)
        return QStringLiteral("reading");
    return m_area->state() == LoadedArea::State::error ? QStringLiteral("error") : QStringLiteral("ready");
}

// Creates the rows and fills the parallel lists m_rows, m_switches, m_names, m_starts, m_ends and
// m_timeRows, where position d is weekday d in all of them. The column is returned without a
// parent; the scroll area takes ownership of it in the constructor.
QWidget* NutritionistAvailabilityEditor::buildColumn()
{
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(20, 14, 20, 24);
    col->setSpacing(8);
    col->addWidget(StyledText::label(QStringLiteral("ORARI SETTIMANALI"), 11, 700,
                                     AppColors::grey500, column, StyledText::Option::fontInSheet));
    m_subtitle = StyledText::label(
        m_kind == Kind::sheet ? QStringLiteral("Imposta quando sei disponibile per consulenze")
                              : QStringLiteral("Quando sei disponibile per consulenze"),
        13, 400, AppColors::textSecondary, column, StyledText::Option::fontInSheet);
    col->addWidget(m_subtitle);
    for (int d = 0; d < 7; ++d) {
        auto* row = new QFrame(column);
        row->setObjectName(QStringLiteral("nutriDayRow"));
        row->setMinimumHeight(50);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 6, 12, 6);
        auto* sw = new NutriDaySwitch(row);
        // Connected to clicked and not toggled: refreshDays calls setChecked, which emits toggled
        // but not clicked, so redrawing does not call setDay again.
        connect(sw, &QAbstractButton::clicked, this, [this, d](bool on) { setDay(d, on); });
        line->addWidget(sw);
        auto* name = StyledText::label(nutriagenda::weekdayName(d), 14, 600, AppColors::text, row,
                                       StyledText::Option::fontInSheet);
        line->addWidget(name, 1);
        auto* times = new QWidget(row);
        auto* timesRow = new QHBoxLayout(times);
        timesRow->setContentsMargins(0, 0, 0, 0);
        QPushButton* start = nutriTimeChip(times);
        QPushButton* end = nutriTimeChip(times);
        connect(start, &QPushButton::clicked, this, [this, d] { fireAndForget(pickTime(d, false), "[NutritionistAvailability]"); });
        connect(end, &QPushButton::clicked, this, [this, d] { fireAndForget(pickTime(d, true), "[NutritionistAvailability]"); });
        timesRow->addWidget(start);
        timesRow->addWidget(StyledText::label(QStringLiteral("\u2013"), 14, 400, AppColors::grey500,
                                              times, StyledText::Option::fontInSheet));
        timesRow->addWidget(end);
        line->addWidget(times);
        col->addWidget(row);
        m_rows << row;
        m_switches << sw;
        m_names << name;
        m_starts << start;
        m_ends << end;
        m_timeRows << times;
    }
    col->addSpacing(12);
    col->addWidget(StyledText::label(QStringLiteral("TARIFFA"), 11, 700, AppColors::grey500, column,
                                     StyledText::Option::fontInSheet));
    col->addWidget(StyledText::label(QStringLiteral("Prezzo visibile ai clienti"), 13, 400,
                                     AppColors::textSecondary, column,
                                     StyledText::Option::fontInSheet));
    auto* rateRow = new QHBoxLayout;
    rateRow->addStretch(1);
    m_rateField = new QLineEdit(column);
    m_rateField->setObjectName(QStringLiteral("nutriRateField"));
    m_rateField->setPlaceholderText(QStringLiteral("0.00"));
    m_rateField->setAlignment(Qt::AlignCenter);
    m_rateField->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_rateField->setFixedWidth(160);
    m_rateField->setMinimumHeight(44);
    m_rateField->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                                              " font-size: 18px; font-weight: 700; }")
                                   .arg(nutriCss(AppColors::white(0.05)), nutriCss(AppColors::text),
                                        nutriCss(AppColors::white(0.1))));
    // textEdited fires for typing but not for setText, so the text that load writes skips
    // rateEdited. That is why load sets m_rateValid and hides the error itself.
    connect(m_rateField, &QLineEdit::textEdited, this, [this](const QString& t) { rateEdited(t); });
    rateRow->addWidget(m_rateField);
    rateRow->addWidget(StyledText::label(QStringLiteral("€/ora"), 14, 500, AppColors::textSecondary,
                                         column, StyledText::Option::fontInSheet));
    rateRow->addStretch(1);
    col->addLayout(rateRow);
    m_rateError = StyledText::label(QStringLiteral("Inserisci un numero, ad esempio 45,50"), 12,
                                    500, AppColors::error, column, StyledText::Option::fontInSheet);
    m_rateError->setAlignment(Qt::AlignCenter);
    m_rateError->hide();
    col->addWidget(m_rateError);
    col->addStretch(1);
    return column;
}

void NutritionistAvailabilityEditor::refreshDays()
{
    for (int d = 0; d < 7 && d < m_rows.size(); ++d) {
        const NutriDaySlot& s = m_days[d];
        m_switches[d]->setChecked(s.enabled);
        m_names[d]->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 600; background: transparent;")
                                      .arg(nutriCss(s.enabled ? AppColors::text : AppColors::grey500)));
        // The id selector keeps the background on the row itself; without it the labels and chips
        // inside would inherit the rule.
        m_rows[d]->setStyleSheet(QStringLiteral("#nutriDayRow { background: %1; border-radius: 12px; }")
                                     .arg(nutriCss(s.enabled ? AppColors::white(0.04) : QColor(Qt::transparent))));
        m_timeRows[d]->setVisible(s.enabled);
        m_starts[d]->setText(s.start);
        m_ends[d]->setText(s.end);
    }
    refreshSave();
}

void NutritionistAvailabilityEditor::refreshSave()
{
    // save checks the same three conditions again, so a new one belongs in both places.
    m_save->setEnabled(m_loaded && !m_saving && m_rateValid);
    m_save->setLoading(m_saving);
}

void NutritionistAvailabilityEditor::setDay(int day, bool enabled)
{
    if (day < 0 || day > 6)
        return;
    // Only the flag changes. The times stay in m_days, so switching a day off and on again brings
    // them back.
    m_days[day].enabled = enabled;
    refreshDays();
}

// Empty text is valid and means no rate. Text that parseDecimal rejects leaves m_rate at its last
// value, but m_rateValid then blocks saving, so that old value is not sent in place of what is
// typed.
void NutritionistAvailabilityEditor::rateEdited(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        m_rate.reset();
        m_rateValid = true;
    } else if (const std::optional<double> v = parseDecimal(t)) {
        m_rate = *v;
        m_rateValid = true;
    } else {
        m_rateValid = false;
    }
    m_rateError->setVisible(!m_rateValid);
    refreshSave();
}

QCoro::Task<> NutritionistAvailabilityEditor::pickTime(int day, bool end)
{
    if (day < 0 || day > 6)
        co_return;
    QPointer<NutritionistAvailabilityEditor> self = this;
    const nutriagenda::PickerTime at = nutriagenda::pickerTimeOf(end ? m_days[day].end : m_days[day].start);
    // pickerTimeOf does not limit its numbers, and QTime is invalid outside its range; with the
    // clamps a stored "25:70" opens the dialog at 23:59.
    const QTime initial(std::clamp(at.hour, 0, 23), std::clamp(at.minute, 0, 59));
    const std::optional<QTime> picked = co_await pickTimeDialog(this, initial);
    // The editor may have been destroyed while the dialog was open, so self is tested before any
    // member is touched. Without a picked time the day keeps its old one.
    if (!self || !picked)
        co_return;
    const QString text = nutriagenda::hhmm(picked->hour(), picked->minute());
    (end ? m_days[day].end : m_days[day].start) = text;
    refreshDays();
}

QCoro::Task<> NutritionistAvailabilityEditor::load()
{
    // One read at a time: a retry during a running read returns here, so two answers cannot
    // overwrite each other.
    if (m_reading)
        co_return;
    m_reading = true;
    // Stays false until both answers have arrived, and a failed read leaves it so. This keeps Save
    // disabled while m_days may hold only defaults that would replace the stored week.
    m_loaded = false;
    QPointer<NutritionistAvailabilityEditor> self = this;
    // The local shared pointer keeps the service alive through both requests even if the editor
    // and its m_service are gone.
    auto service = m_service;
    const bool sheet = m_kind == Kind::sheet;
    // The sheet shows its column straight away, with the values it has; the page shows the shimmer
    // until the answers are in.
    m_stack->setCurrentIndex(sheet ? 1 : 0);
    m_area->showContent();
    refreshSave();
    std::optional<QJsonArray> week;
    std::optional<QJsonObject> rate;
    bool failed = false;
    try {
        week = co_await service->getAvailability();
    } catch (...) {
        failed = true;
    }
    // The sheet reads the rate even after a failed week; the page stops there.
    if (self && (sheet || !failed)) {
        try {
            rate = co_await service->getSessionRate();
        } catch (...) {
            failed = true;
        }
    }
    if (!self)
        co_return;
    m_reading = false;
    m_stack->setCurrentIndex(1);
    if (failed) {
        m_area->showError(QStringLiteral("Impossibile leggere la disponibilità salvata"));
        refreshSave();
        co_return;
    }
    // Both optionals hold a value here: no failure means the week was read, and a living editor
    // means the rate was requested too and did not throw.
    m_days = nutriagenda::readWeek(*week);
    const QJsonValue r = rate->value(QLatin1String("session_rate"));
    // A null, missing or non-numeric rate means that none is set, and the field is left empty.
    m_rate = r.isDouble() ? std::optional<double>(r.toDouble()) : std::nullopt;
    // Only the text is rounded: 45.5 shows as "45.50", while m_rate keeps the number as received
    // until the field is edited.
    m_rateField->setText(m_rate ? QString::number(*m_rate, 'f', 2) : QString());
    m_rateValid = true;
    m_rateError->hide();
    m_loaded = true;
    m_area->showContent();
    refreshDays();
}

QCoro::Task<> NutritionistAvailabilityEditor::save()
{
    if (m_saving || !m_loaded || !m_rateValid)
        co_return;
    m_saving = true;
    refreshSave();
    QPointer<NutritionistAvailabilityEditor> self = this;
    QPointer<OverlayHost> host = OverlayHost::of(this);
    ProviderContainer& container = m_container;
    auto service = m_service;
    QJsonArray daySlots;
    // A day that is off is simply left out; readWeek treats an absent day as off, so the saved
    // week reads back the same way.
    for (int d = 0; d < 7; ++d)
        if (m_days[d].enabled)
            daySlots.append(QJsonObject{{QStringLiteral("day_of_week"), d},
                                     {QStringLiteral("start_time"), m_days[d].start},
                                     {QStringLiteral("end_time"), m_days[d].end}});
    // Copied before the first wait, as daySlots is, so typing during the save does not change what
    // is sent.
    const std::optional<double> rate = m_rate;
    std::exception_ptr failure;
    try {
        co_await service->setAvailability(daySlots);
        // The rate is sent only once the week has gone through. If this call throws, the week has
        // already been sent, and the next press of Save sends both again.
        co_await service->setSessionRate(rate);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared before the failure is handled, so that Save can be pressed again after an error.
    m_saving = false;
    refreshSave();
    if (failure) {
        if (host)
            host->showSnack(QStringLiteral("Errore: ") + userMessage(failure, "[NutritionistAvailability]"),
                            AppColors::error, 4000);
        co_return;
    }
    // Invalidated before closing, so the availability held by the provider from before the save is
    // discarded.
    container.invalidate(nutritionistAvailabilityProvider);
    if (host)
        host->showSnack(QStringLiteral("Disponibilità salvata!"), AppColors::success, 4000);
    close(true);
}

void NutritionistAvailabilityEditor::close(bool saved)
{
    // The signal goes out first and the widget is used again right after it, so a directly
    // connected slot must not delete the editor on the spot. The sheet is closed only if the
    // editor sits in one.
    Q_EMIT closeRequested(saved);
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close(saved);
}
