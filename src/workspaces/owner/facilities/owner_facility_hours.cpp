/*
 * Lets an owner read, edit and save a facility's opening hours for the week. Opening a facility
 * fetches its slots, turns them into hours per weekday and fills one row of time fields per day;
 * saving goes the other way, from the field texts to a request body. One status decides which part
 * of the editor is visible and whether saving is possible. Both network calls suspend, so after
 * each of them the code checks that the editor still exists and still shows the facility the
 * answer is for.
 */
#include "workspaces/owner/facilities/owner_facility_hours.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/theme/facilities_palette.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/busy_button.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"
#include "kit/secondary_button.h"
#include "kit/styled_text.h"
#include "workspaces/owner/facilities/owner_facility_glyphs.h"
#include "workspaces/owner/owner_service.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTime>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

using facilities::DayHours;
using facilities::WeekHours;

namespace {

// Keeps the alpha channel, as #AARRGGBB; the plain colour name would drop it and turn the
// translucent backgrounds and borders opaque.
QString hoursCss(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

// The picker's content: a typed 24-hour time, "OK" closes with it, "Annulla" without.
QWidget* hoursPickerContent(const QTime& initial)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("facilityTimePicker"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Inserisci l'orario"), box);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; font-weight: 700;").arg(hoursCss(AppColors::text)));
    col->addWidget(title);
    auto* edit = new QTimeEdit(initial, box);
    edit->setObjectName(QStringLiteral("facilityTimePickerEdit"));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edit->setAlignment(Qt::AlignCenter);
    edit->setMinimumHeight(56);
    edit->setStyleSheet(QStringLiteral("QTimeEdit { background: %1; color: %2; border: 2px solid %3; border-radius: 12px;"
                                       " font-size: 28px; font-weight: 700; }")
                            .arg(hoursCss(AppColors::white(0.06)), hoursCss(AppColors::text),
                                 hoursCss(AppColors::primary)));
    col->addWidget(edit);
    auto* row = new QHBoxLayout;
    // The sheet is looked up on the click, not here: this content is built first and only then
    // handed to the host that opens a sheet around it.
    auto* cancel = new SecondaryButton(QStringLiteral("Annulla"), [box] {
        if (AppSheet* s = AppSheet::of(box))
            s->close();
    }, box);
    cancel->setObjectName(QStringLiteral("facilityTimePickerCancel"));
    auto* ok = new PrimaryButton(QStringLiteral("OK"), [box, edit] {
        // The chosen time travels as the sheet's result and reaches the field through the finished
        // signal that pickTime listens to.
        if (AppSheet* s = AppSheet::of(box))
            s->close(edit->time());
    }, box);
    ok->setObjectName(QStringLiteral("facilityTimePickerOk"));
    row->addWidget(cancel, 1);
    row->addWidget(ok, 1);
    col->addLayout(row);
    edit->setFocus();
    return box;
}

} // namespace

FacilityTimeField::FacilityTimeField(const QString& hint, QWidget* parent)
    : QLineEdit(parent)
{
    setPlaceholderText(hint);
    setInputMethodHints(Qt::ImhTime);
    setMinimumHeight(40);
    setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 10px; color: %3;"
                                 " font-size: 14px; padding: 6px 8px; }"
                                 " QLineEdit:focus { border-color: %4; }")
                      .arg(hoursCss(AppColors::white(0.05)), hoursCss(AppColors::white(0.08)),
                           hoursCss(AppColors::text), hoursCss(FacilitiesPalette::hours)));
    QPalette pal = palette();
    pal.setColor(QPalette::PlaceholderText, AppColors::textHint);
    setPalette(pal);
    QAction* clock = addAction(facilityGlyphIcon(QStringLiteral("clock"), 18, FacilitiesPalette::hours),
                               QLineEdit::TrailingPosition);
    clock->setObjectName(QStringLiteral("facilityTimePick"));
    clock->setToolTip(QStringLiteral("Scegli l'orario"));
    connect(clock, &QAction::triggered, this, [this] { pickTime(); });
    // textEdited fires for the user's edits only, so the setText below does not call this handler
    // again. Times set by code, from a loaded week, a copy or the picker, do not pass the input
    // rule either. After each edit the cursor goes to the end, also when the change was made in
    // the middle.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const QString shown = facilities::timeInputRule(typed);
        if (shown != typed)
            setText(shown);
        setCursorPosition(int(shown.size()));
        deselect();
    });
}

void FacilityTimeField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // An empty field is a valid state, a day without that time, and is not completed to anything.
    if (text().isEmpty())
        return;
    // A text that cannot be completed gives no value and stays as typed.
    if (const std::optional<QString> done = facilities::completeTime(text()); done && *done != text())
        setText(*done);
}

AppSheet* FacilityTimeField::pickTime()
{
    QTime initial = QTime::currentTime();
    // Only a text with a colon sets the picker's start; an empty field or a bare "9" starts it at
    // the current time.
    if (text().contains(QLatin1Char(':'))) {
        const QStringList parts = text().split(QLatin1Char(':'));
        // Clamping keeps the QTime valid for half-typed or out-of-range text: "27:75" starts at
        // 23:59, "12:" at 12:00 and ":30" at 00:30, as an empty part converts to 0.
        initial = QTime(std::clamp(parts.value(0).toInt(), 0, 23), std::clamp(parts.value(1).toInt(), 0, 59));
    }
    OverlayHost* host = OverlayHost::of(this);
    // Without an overlay host no sheet can open, so callers have to expect a null result.
    if (!host) {
        OverlayHost::reportMissing(this, "time picker");
        return nullptr;
    }
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 320;
    AppSheet* sheet = host->openSheet(hoursPickerContent(initial), FacilitiesPalette::sheet, options);
    QPointer<FacilityTimeField> self = this;
    // A result that is not a valid time leaves the text alone, which is how cancelling keeps the
    // old value. Setting the text emits textChanged, so the editor's copy buttons follow a picked
    // time too.
    connect(sheet, &AppSheet::finished, this, [self](const QVariant& result) {
        if (self && result.canConvert<QTime>() && result.toTime().isValid())
            self->setText(result.toTime().toString(QStringLiteral("HH:mm")));
    });
    return sheet;
}

FacilityHoursEditor::FacilityHoursEditor(std::shared_ptr<OwnerService> owner, QWidget* parent)
    : QWidget(parent)
    , m_owner(std::move(owner))
{
    setObjectName(QStringLiteral("facilityHoursEditor"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    m_wait = new QLabel(QStringLiteral("Caricamento orari…"), this);
    m_wait->setObjectName(QStringLiteral("facilityHoursWait"));
    m_wait->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(hoursCss(AppColors::textSecondary)));
    col->addWidget(m_wait);
    m_failure = new QWidget(this);
    auto* failureCol = new QVBoxLayout(m_failure);
    failureCol->setContentsMargins(0, 0, 0, 0);
    m_error = new QLabel(m_failure);
    m_error->setObjectName(QStringLiteral("facilityHoursError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(hoursCss(AppColors::error)));
    failureCol->addWidget(m_error);
    m_retry = new QPushButton(QStringLiteral("Riprova"), m_failure);
    m_retry->setObjectName(QStringLiteral("facilityHoursRetry"));
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
                                          " padding: 8px 18px; font-weight: 700; }")
                               .arg(hoursCss(FacilitiesPalette::hours), hoursCss(AppColors::withOpacity(FacilitiesPalette::hours, 0.15))));
    failureCol->addWidget(m_retry, 0, Qt::AlignLeft);
    col->addWidget(m_failure);
    m_days = new QWidget(this);
    auto* daysCol = new QVBoxLayout(m_days);
    daysCol->setContentsMargins(0, 0, 0, 0);
    daysCol->setSpacing(10);
    col->addWidget(m_days);
    // The button actions below go through this guarded pointer, which turns null once the editor
    // is destroyed.
    QPointer<FacilityHoursEditor> self = this;
    m_save = new BusyButton(QStringLiteral("Salva Disponibilità"),
                            [self]() -> QCoro::Task<> {
                                if (self)
                                    co_await self->save();
                            },
                            this);
    m_save->setObjectName(QStringLiteral("facilityHoursSave"));
    m_save->setFullWidth(true);
    col->addWidget(m_save);
    // setStatus leaves the button alone while it is busy, so the enabled state is taken from the
    // status again when the work ends. If another facility was opened during a save and is still
    // loading, the button stays off.
    connect(m_save, &BusyButton::busyChanged, this, [this](bool busy) {
        if (!busy)
            m_save->setEnabled(m_status == Status::ready);
    });
    // Repeats the last open with the id and name it stored, which are kept when a read fails.
    connect(m_retry, &QPushButton::clicked, this, [self] {
        if (self)
            fireAndForget(self->open(self->m_facilityId, self->m_facilityName), "[FacilityHours]");
    });
    // Has to come last: setStatus touches the wait label, the failure box, the day box and the
    // save button, and these pointers have no value until they are created above.
    setStatus(Status::loading);
}

void FacilityHoursEditor::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the one-pixel outline on pixel centres and keeps it whole inside
    // the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    QLinearGradient wash(rect().topLeft(), rect().bottomRight());
    wash.setColorAt(0, AppColors::withOpacity(FacilitiesPalette::hours, 0.10));
    wash.setColorAt(1, AppColors::withOpacity(FacilitiesPalette::hours, 0.02));
    p.fillPath(path, wash);
    p.setPen(QPen(AppColors::withOpacity(FacilitiesPalette::hours, 0.20), 1));
    p.drawPath(path);
}

QCoro::Task<> FacilityHoursEditor::open(QString facilityId, QString facilityName)
{
    QPointer<FacilityHoursEditor> self = this;
    // Each open takes a new number and compares it after the wait. If A takes 1 and B then takes
    // 2, a late answer for A finds 1 against 2 and is dropped, whichever of them arrives first.
    const quint64 seq = ++m_openSeq;
    m_facilityId = facilityId;
    m_facilityName = facilityName;
    setStatus(Status::loading);
    // A local share of the service keeps it alive during the wait even if the editor, and m_owner
    // with it, is destroyed meanwhile.
    const std::shared_ptr<OwnerService> owner = m_owner;
    std::optional<QJsonArray> week;
    // The exception is only stored in the catch, so the check for a destroyed or overtaken editor
    // runs before any member is touched. The failure of an overtaken open therefore never replaces
    // the newer one's state.
    std::exception_ptr error;
    try {
        week = co_await owner->getFacilityAvailability(facilityId);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self || seq != self->m_openSeq)
        co_return; // gone, or another open came after this one
    if (error) {
        self->m_error->setText(QStringLiteral("Impossibile caricare gli orari: ") + userMessage(error, "[FacilityHours]"));
        self->setStatus(Status::failed);
        co_return;
    }
    // The order matters: the fields are filled from m_availability, and the rows are shown only
    // once they hold this facility's hours.
    self->m_availability = facilities::hoursFromSlots(*week);
    self->initFields(facilityId);
    self->setStatus(Status::ready);
}

void FacilityHoursEditor::initFields(const QString& facilityId)
{
    // The same facility keeps its row widgets and only gets new texts, so pointers handed out by
    // openingField and its siblings stay valid. A change of facility deletes them.
    if (facilityId == m_fieldsFacilityId && !m_rows.isEmpty()) {
        fillFields();
        return;
    }
    // Deleting the row widget takes its fields, labels and copy button with it and removes it from
    // the layout. The list is cleared right after, since its pointers are dangling from here on.
    for (const DayRow& r : m_rows)
        delete r.row;
    m_rows.clear();
    m_fieldsFacilityId = facilityId;
    // The cast relies on the constructor having given m_days a vertical box layout.
    auto* daysCol = static_cast<QVBoxLayout*>(m_days->layout());
    const QStringList& keys = facilities::weekdayKeys();
    for (int i = 0; i < keys.size(); ++i) {
        DayRow r;
        r.row = new QWidget(m_days);
        r.row->setObjectName(QStringLiteral("facilityDay_") + keys.at(i));
        auto* line = new QHBoxLayout(r.row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        // Keys and labels are read by the same index, so both lists need the same length and
        // order.
        auto* label = new QLabel(facilities::weekdayLabels().at(i), r.row);
        label->setFixedWidth(80);
        label->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 600;").arg(hoursCss(AppColors::text)));
        line->addWidget(label);
        r.opening = new FacilityTimeField(QStringLiteral("Apertura"), r.row);
        r.opening->setObjectName(QStringLiteral("facilityOpen_") + keys.at(i));
        line->addWidget(r.opening, 1);
        auto* dash = new QLabel(QStringLiteral("-"), r.row);
        StyledText::setTextColour(dash, AppColors::textHint);
        line->addWidget(dash);
        r.closing = new FacilityTimeField(QStringLiteral("Chiusura"), r.row);
        r.closing->setObjectName(QStringLiteral("facilityClose_") + keys.at(i));
        line->addWidget(r.closing, 1);
        r.copy = new QToolButton(r.row);
        r.copy->setObjectName(QStringLiteral("facilityCopy_") + keys.at(i));
        r.copy->setToolTip(QStringLiteral("Copia a tutti i giorni"));
        r.copy->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("document-copy"), 18, FacilitiesPalette::hours,
                                                   devicePixelRatioF())));
        r.copy->setAutoRaise(true);
        r.copy->setCursor(Qt::PointingHandCursor);
        r.copy->setFixedSize(32, 32);
        // Keeps its room when hidden: the fields do not jump while typing.
        QSizePolicy keep = r.copy->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        r.copy->setSizePolicy(keep);
        line->addWidget(r.copy);
        // The captured index stays right because rows are appended in key order and only ever
        // replaced all together.
        connect(r.copy, &QToolButton::clicked, this, [this, i] { copyToAll(i); });
        // textChanged, unlike textEdited, also fires when code sets the text, so completing,
        // picking, copying and loading all update the copy buttons.
        connect(r.opening, &QLineEdit::textChanged, this, &FacilityHoursEditor::refreshCopyButtons);
        connect(r.closing, &QLineEdit::textChanged, this, &FacilityHoursEditor::refreshCopyButtons);
        daysCol->addWidget(r.row);
        m_rows.append(r);
    }
    fillFields();
}

void FacilityHoursEditor::fillFields()
{
    const QStringList& keys = facilities::weekdayKeys();
    for (int i = 0; i < m_rows.size(); ++i) {
        // A weekday missing from the week yields a default DayHours, which overwrites whatever the
        // row showed before.
        const DayHours day = m_availability.value(keys.at(i));
        m_rows[i].opening->setText(day.open);
        m_rows[i].closing->setText(day.close);
    }
    // Needed besides the signals: setting an empty text on a new, already empty field emits
    // nothing, and the copy button of a day without hours would stay visible.
    refreshCopyButtons();
}

void FacilityHoursEditor::refreshCopyButtons()
{
    // One time is enough to show the button: a day with "09:00" and no closing time can be copied.
    for (const DayRow& r : m_rows)
        r.copy->setVisible(!r.opening->text().isEmpty() || !r.closing->text().isEmpty());
}

void FacilityHoursEditor::copyToAll(int day)
{
    if (day < 0 || day >= m_rows.size())
        return;
    const QString open = m_rows.at(day).opening->text();
    const QString close = m_rows.at(day).closing->text();
    for (int i = 0; i < m_rows.size(); ++i) {
        if (i == day)
            continue;
        // The texts are copied exactly as they stand in the source row, without being completed or
        // checked, and each one replaces what the other day had.
        m_rows[i].opening->setText(open);
        m_rows[i].closing->setText(close);
    }
}

WeekHours FacilityHoursEditor::typedHours() const
{
    WeekHours out;
    const QStringList& keys = facilities::weekdayKeys();
    // Takes the raw texts, completed or not; turning them into slots is left to save. Before the
    // first successful open there are no rows and the result is empty.
    for (int i = 0; i < m_rows.size(); ++i)
        out.insert(keys.at(i), DayHours{m_rows.at(i).opening->text(), m_rows.at(i).closing->text()});
    return out;
}

FacilityTimeField* FacilityHoursEditor::openingField(int day) const
{
    // Null for an index outside the rows, such as -1 or 7, and for every index before the first
    // week has been read. The two getters below do the same.
    return day >= 0 && day < m_rows.size() ? m_rows.at(day).opening : nullptr;
}

FacilityTimeField* FacilityHoursEditor::closingField(int day) const
{
    return day >= 0 && day < m_rows.size() ? m_rows.at(day).closing : nullptr;
}

QToolButton* FacilityHoursEditor::copyButton(int day) const
{
    return day >= 0 && day < m_rows.size() ? m_rows.at(day).copy : nullptr;
}

void FacilityHoursEditor::setStatus(Status status)
{
    m_status = status;
    // At most one of the three parts is visible at a time, so the day fields cannot be edited
    // while a read is running or after it failed.
    m_wait->setVisible(status == Status::loading);
    m_failure->setVisible(status == Status::failed);
    m_days->setVisible(status == Status::ready);
    if (!m_save->isBusy())
        m_save->setEnabled(status == Status::ready);
}

QCoro::Task<> FacilityHoursEditor::save()
{
    // Guards direct calls too, not just the button: without a week that was read, the body would
    // be built from no rows or from another facility's.
    if (m_status != Status::ready || m_facilityId.isEmpty())
        co_return;
    QPointer<FacilityHoursEditor> self = this;
    // The id and the body are fixed before the wait, so opening another facility or typing on does
    // not change what this save sends or where.
    const QString id = m_facilityId;
    const OJson week = facilities::slotsToSave(typedHours());
    const OJson body = OJson::object({{QStringLiteral("availability"), week}});
    const std::shared_ptr<OwnerService> owner = m_owner;
    std::exception_ptr error;
    try {
        co_await owner->setFacilityAvailability(id, body);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // Looked up after the wait, from the place the editor has now. Without a host the outcome is
    // not shown, but the rest still runs.
    OverlayHost* host = OverlayHost::of(self);
    // A failed save changes neither the fields nor m_availability, so the typed hours are still
    // there for another try.
    if (error) {
        if (host)
            host->showSnack(QStringLiteral("Errore: ") + userMessage(error, "[FacilityHours]"), false, 4000);
        co_return;
    }
    // If facility B was opened while A was being saved, m_availability may already hold B's week
    // and must not be replaced by A's.
    if (self->m_facilityId == id)
        self->m_availability = facilities::hoursOfSaved(week);
    if (host)
        host->showSnack(QStringLiteral("Disponibilità salvata"), false, 4000);
    // Sent last, after m_availability has been updated, and also when another facility has been
    // opened in the meantime.
    Q_EMIT self->saved();
}
