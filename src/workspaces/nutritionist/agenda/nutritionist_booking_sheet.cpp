/*
 * Builds the form that books one appointment on a day fixed at construction, and the searchable
 * client list that opens over it. The rows and chips write the choice into a member field and then
 * call refresh(), which redraws texts, checked chips and the create button from those fields.
 * book() copies the fields, awaits the service and, on success, invalidates the appointments
 * provider and closes the sheet with true; a failure leaves the sheet open with its fields as they
 * were. The picker works on its own copy of the clients: filter() keeps m_shown in step with the
 * visible rows, so choose() can turn a row number back into a client and emit it to
 * chooseClient().
 */
#include "workspaces/nutritionist/agenda/nutritionist_booking_sheet.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/state/workspace_registry.h"
#include "core/theme/theme.h"
#include "features/community/banners/banner_flow_layout.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/page_scaffold.h"
#include "kit/primary_button.h"
#include "kit/search_icon.h"
#include "kit/time_picker_dialog.h"
#include "workspaces/nutritionist/agenda/nutritionist_agenda_rules.h"
#include "workspaces/nutritionist/agenda/nutritionist_agenda_text.h"
#include "workspaces/nutritionist/nutritionist_provider.h"
#include "workspaces/nutritionist/nutritionist_service.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace nutriagenda {

// An empty search matches every client, since any string contains the empty one. A missing or
// non-string field reads as "", so it can match only that empty search. For example "RO" matches a
// client named "Mario Rossi", because both sides are lower-cased first.
bool clientMatches(const QJsonObject& client, const QString& search)
{
    const QString s = search.toLower();
    return client.value(QLatin1String("name")).toString().toLower().contains(s)
           || client.value(QLatin1String("username")).toString().toLower().contains(s);
}

// toString() gives "" for a missing or non-string name, so those cases fall back to the username
// too. The result can still be empty; refresh() covers that case with a generic word.
QString clientDisplayName(const QJsonObject& client)
{
    const QString name = client.value(QLatin1String("name")).toString();
    return name.isEmpty() ? client.value(QLatin1String("username")).toString() : name;
}

} // namespace nutriagenda

namespace {

// The key is what m_type holds and what book() sends; the label is shown on the chip and goes no
// further.
struct NutriSessionType {
    const char* key;
    const char* label;
};
// The order here is the order of the chips, and refresh() pairs entry i with m_typeChips[i]. The
// starting value of m_type must be one of these keys, or no chip would be checked when the sheet
// opens.
constexpr NutriSessionType kNutriSessionTypes[] = {
    {"consultation", "Consulenza"},
    {"meal_planning", "Piano alimentare"},
    {"diet_review", "Revisione dieta"},
    {"follow_up", "Follow-up"},
};
// Minutes, paired by position with m_durationChips. The starting m_duration of 60 is in the list,
// so "60m" is checked at first.
constexpr int kNutriDurations[] = {30, 45, 60, 90};

QLabel* nutriSectionLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: 700; letter-spacing: 1px;")
                         .arg(nutriCss(AppColors::grey500)));
    return l;
}

// A checkable button with no group behind it: a click toggles the chip by itself, and the
// refresh() that follows sets the checked state of the whole row again, which makes the row behave
// as a single choice.
QPushButton* nutriChip(const QString& label, QWidget* parent)
{
    auto* chip = new QPushButton(label, parent);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setMinimumHeight(36);
    chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                                       " padding: 0 14px; font-size: 13px; font-weight: 600; }"
                                       " QPushButton:checked { background: %4; color: white; border-color: %4; }")
                            .arg(nutriCss(AppColors::white(0.04)), nutriCss(AppColors::grey500),
                                 nutriCss(AppColors::white(0.08)), nutriCss(AppColors::primary)));
    return chip;
}

// A row of the sheet; a placeholder reads grey and regular, as a field's hint does.
QString nutriRowStyle(bool placeholder)
{
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
               " padding: 0 14px; font-size: 14px; text-align: left;%4 }")
        .arg(nutriCss(AppColors::white(0.04)),
             nutriCss(placeholder ? AppColors::textHint : AppColors::text),
             nutriCss(AppColors::white(0.08)),
             placeholder ? QStringLiteral(" font-weight: 400;") : QString());
}

QPushButton* nutriRowButton(QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(48);
    b->setStyleSheet(nutriRowStyle(false));
    return b;
}

// A coroutine, so the caller can start it with fireAndForget() and go on while the sheet is being
// shown. The options are a local of the coroutine and therefore live across the await.
QCoro::Task<> nutriOpenSheet(QWidget* context, QWidget* content, double)
{
    SheetOptions options;
    options.isScrollControlled = true;
    co_await showAppBottomSheet(context, content, AppColors::surface, options);
}

} // namespace

NutritionistBookingSheet::NutritionistBookingSheet(ProviderContainer& container, QDate date, QWidget* parent)
    : DraggableSheetFrame(0.75, 0.5, 0.95, parent)
    , m_container(container)
    , m_date(date)
{
    setObjectName(QStringLiteral("nutriBookingSheet"));
    // When the nutritionist's data has not been loaded yet, m_clients stays empty and the picker
    // shows its empty text. Entries that are not objects are skipped, so later code can read
    // fields without testing the type.
    if (const std::optional<QJsonObject> data = loadedValue(container, nutritionistDataProvider))
        for (const QJsonValue& v : data->value(QLatin1String("clients")).toArray())
            if (v.isObject())
                m_clients << v.toObject();

    auto* head = new QHBoxLayout;
    head->setContentsMargins(20, 4, 20, 10);
    auto* title = new QLabel(QStringLiteral("Nuovo appuntamento"), this);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: 700;").arg(nutriCss(AppColors::text)));
    head->addWidget(title);
    head->addStretch(1);
    // The button's callback cannot await, so book() runs detached. Repeated taps are stopped
    // inside book() as well as by the disabled button.
    m_create = new PrimaryButton(QStringLiteral("Crea"), [this] { fireAndForget(book(), "[NutritionistBooking]"); }, this);
    m_create->setObjectName(QStringLiteral("nutriBookingCreate"));
    head->addWidget(m_create);
    body()->addLayout(head);
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(nutriCss(AppColors::white(0.08))));
    body()->addWidget(divider);

    // The sections scroll under the header: a short window never squeezes them.
    QScrollArea* scroll = makePlainScroll(this);
    scroll->setObjectName(QStringLiteral("nutriBookingScroll"));
    auto* column = new QWidget(scroll);
    column->setObjectName(QStringLiteral("nutriBookingColumn"));
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(20, 14, 20, 20);
    col->setSpacing(8);
    col->addWidget(nutriSectionLabel(QStringLiteral("DATA"), column));
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(new IconsaxIcon(QStringLiteral("calendar"), 18, AppColors::primary, column));
    m_dateLabel = new QLabel(nutriagenda::bookingDateText(date), column);
    m_dateLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 600;").arg(nutriCss(AppColors::text)));
    dateRow->addWidget(m_dateLabel, 1);
    col->addLayout(dateRow);
    col->addSpacing(8);
    col->addWidget(nutriSectionLabel(QStringLiteral("CLIENTE"), column));
    m_clientRow = nutriRowButton(column);
    m_clientRow->setObjectName(QStringLiteral("nutriBookingClient"));
    m_clientRow->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("profile"), 18, AppColors::textSecondary)));
    connect(m_clientRow, &QPushButton::clicked, this, [this] { showClientPicker(); });
    col->addWidget(m_clientRow);
    col->addSpacing(8);
    col->addWidget(nutriSectionLabel(QStringLiteral("ORA"), column));
    m_timeRow = nutriRowButton(column);
    m_timeRow->setObjectName(QStringLiteral("nutriBookingTime"));
    connect(m_timeRow, &QPushButton::clicked, this, [this] { fireAndForget(pickTime(), "[NutritionistBooking]"); });
    col->addWidget(m_timeRow);
    col->addSpacing(8);
    col->addWidget(nutriSectionLabel(QStringLiteral("DURATA"), column));
    auto* durations = new QHBoxLayout;
    durations->setSpacing(8);
    // The chips are appended in table order, which refresh() relies on. The lambda captures
    // minutes by value because the loop variable is gone by the time of a click.
    for (int minutes : kNutriDurations) {
        QPushButton* chip = nutriChip(QString::number(minutes) + QStringLiteral("m"), column);
        connect(chip, &QPushButton::clicked, this, [this, minutes] {
            m_duration = minutes;
            refresh();
        });
        m_durationChips << chip;
        durations->addWidget(chip, 1);
    }
    col->addLayout(durations);
    col->addSpacing(8);
    col->addWidget(nutriSectionLabel(QStringLiteral("TIPO"), column));
    auto* typesBox = new QWidget(column);
    auto* types = new BannerFlowLayout(typesBox, 8, 8);
    for (const NutriSessionType& t : kNutriSessionTypes) {
        QPushButton* chip = nutriChip(QString::fromUtf8(t.label), typesBox);
        // Converted once to a QString that the lambda owns, so a click just assigns it to m_type.
        const QString key = QString::fromLatin1(t.key);
        connect(chip, &QPushButton::clicked, this, [this, key] {
            m_type = key;
            refresh();
        });
        m_typeChips << chip;
        types->addWidget(chip);
    }
    col->addWidget(typesBox);
    col->addSpacing(8);
    col->addWidget(nutriSectionLabel(QStringLiteral("NOTE"), column));
    m_notes = new QPlainTextEdit(column);
    m_notes->setObjectName(QStringLiteral("nutriBookingNotes"));
    m_notes->setPlaceholderText(QStringLiteral("Note opzionali..."));
    // Tab moves to the next widget instead of typing a tab character, so the keyboard can leave
    // the notes.
    m_notes->setTabChangesFocus(true);
    // The height is fixed at 82 pixels, so longer notes scroll inside the field instead of pushing
    // the form down.
    m_notes->setFixedHeight(3 * 20 + 22);
    m_notes->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                                          " font-size: 14px; padding: 6px; }")
                               .arg(nutriCss(AppColors::white(0.04)), nutriCss(AppColors::text),
                                    nutriCss(AppColors::white(0.08))));
    col->addWidget(m_notes);
    col->addStretch(1);
    scroll->setWidget(column);
    body()->addWidget(scroll, 1);
    // Must come last: refresh() writes to the rows, the chips and the button, which all have to
    // exist by now.
    refresh();
}

// Derives the visible state from the fields, so it has to follow any change to m_client, m_time,
// m_duration, m_type or m_saving. It is safe to repeat, as it changes none of those fields.
void NutritionistBookingSheet::refresh()
{
    // A chosen client with neither name nor username still counts as chosen: the row then reads
    // "Cliente" instead of the "Seleziona cliente" prompt.
    const QString name = m_client ? nutriagenda::clientDisplayName(*m_client) : QString();
    m_clientRow->setText(m_client ? (name.isEmpty() ? QStringLiteral("Cliente") : name) + QStringLiteral("   \u203A")
                                  : QStringLiteral("Seleziona cliente   \u203A"));
    const QString rowStyle = nutriRowStyle(!m_client);
    // Setting a style sheet makes Qt restyle the widget even when the text is the same, so it is
    // set just when the row changes between placeholder and chosen client.
    if (m_clientRow->styleSheet() != rowStyle)
        m_clientRow->setStyleSheet(rowStyle);
    m_timeRow->setText(QStringLiteral("\u23F0  ") + nutriagenda::hhmm(m_time.hour(), m_time.minute())
                       + QStringLiteral("   \u203A"));
    // Also undoes the chip's own toggle. Clicking "60m" while it is checked unchecks it, but
    // m_duration is still 60, so this loop checks it again and the row is not left without a
    // choice.
    for (int i = 0; i < m_durationChips.size(); ++i)
        m_durationChips[i]->setChecked(kNutriDurations[i] == m_duration);
    for (int i = 0; i < m_typeChips.size(); ++i)
        m_typeChips[i]->setChecked(QLatin1String(kNutriSessionTypes[i].key) == m_type);
    // The client is the one required value without a default; time, duration and type start with
    // one and the notes are optional.
    m_create->setEnabled(m_client.has_value() && !m_saving);
    m_create->setLoading(m_saving);
}

void NutritionistBookingSheet::chooseClient(const QJsonObject& client)
{
    m_client = client;
    refresh();
}

// Opens the picker and returns at once, without waiting for a choice. The choice arrives later
// through the chosen signal; closing the picker without one leaves m_client as it was.
QWidget* NutritionistBookingSheet::showClientPicker()
{
    // An absent id means no row gets the check. The first arm is wrapped in an optional because
    // both arms of the conditional need a common type.
    const std::optional<QString> chosen =
        m_client ? std::optional<QString>(m_client->value(QLatin1String("id")).toString()) : std::nullopt;
    auto* picker = new NutriClientPicker(m_clients, chosen);
    QPointer<NutritionistBookingSheet> self = this;
    connect(picker, &NutriClientPicker::chosen, this, [self](const QJsonObject& c) {
        if (self)
            self->chooseClient(c);
    });
    fireAndForget(nutriOpenSheet(this, picker, 0.6), "[NutritionistBooking]");
    return picker;
}

QCoro::Task<> NutritionistBookingSheet::pickTime()
{
    // The sheet can be destroyed while the dialog is open, so the members may be touched after the
    // await only if this pointer is still set.
    QPointer<NutritionistBookingSheet> self = this;
    const std::optional<QTime> picked = co_await pickTimeDialog(this, m_time);
    if (!self || !picked)
        co_return;
    // Rebuilt from hour and minute, which drops any seconds. A cancelled dialog has already
    // returned above and keeps the former time.
    m_time = QTime(picked->hour(), picked->minute());
    refresh();
}

// Sends the booking once and reports the outcome. Members are read before the await and touched
// after it only when the sheet still exists.
QCoro::Task<> NutritionistBookingSheet::book()
{
    // m_saving is set before the first suspension point, so a second call made during the request
    // finds it true and returns without booking twice.
    if (m_saving || !m_client)
        co_return;
    m_saving = true;
    refresh();
    QPointer<NutritionistBookingSheet> self = this;
    // Looked up while the sheet is surely alive, and held weakly because the overlay host could go
    // away during the request as well.
    QPointer<OverlayHost> host = OverlayHost::of(this);
    ProviderContainer& container = m_container;
    auto service = container.read(nutritionistServiceProvider);
    // The values are taken before the request is awaited, so edits made while it runs do not
    // change what is sent.
    const QString notes = m_notes->toPlainText().trimmed();
    const QString clientId = m_client->value(QLatin1String("id")).toString();
    const QString date = nutriagenda::dateKey(m_date);
    const QString start = nutriagenda::hhmm(m_time.hour(), m_time.minute());
    // Notes made only of spaces are trimmed to "" and sent as no notes at all, not as an empty
    // text.
    const std::optional<QString> sentNotes = notes.isEmpty() ? std::nullopt : std::optional<QString>(notes);
    // The exception is kept for later, so success and failure both pass the same check that the
    // sheet still exists before anything on it is touched.
    std::exception_ptr failure;
    try {
        co_await service->bookAppointment(clientId, date, start, m_duration, m_type, sentNotes);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared for both outcomes: after a failure the button becomes active again and the same
    // values can be sent once more.
    m_saving = false;
    refresh();
    if (failure) {
        if (host)
            host->showSnack(QStringLiteral("Errore: ") + userMessage(failure, "[NutritionistBooking]"), AppColors::error,
                            4000);
        co_return;
    }
    // Reached only on success. The invalidated provider makes the agenda's list stale, so the new
    // appointment can appear there.
    container.invalidate(nutritionistAppointmentsProvider);
    if (host)
        host->showSnack(QStringLiteral("Appuntamento creato!"), AppColors::success, 4000);
    // The true tells whoever awaits the sheet that a booking was made; without an enclosing
    // AppSheet there is nothing to close.
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close(true);
}

// --- NutriClientPicker

NutriClientPicker::NutriClientPicker(QList<QJsonObject> clients, std::optional<QString> chosenId, QWidget* parent)
    : DraggableSheetFrame(0.6, 0.4, 0.9, parent)
    , m_clients(std::move(clients))
    , m_chosenId(std::move(chosenId))
{
    setObjectName(QStringLiteral("nutriClientPicker"));
    auto* column = new QWidget(this);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(20, 4, 20, 16);
    col->setSpacing(10);
    m_search = new QLineEdit(column);
    m_search->setObjectName(QStringLiteral("nutriClientSearch"));
    m_search->setPlaceholderText(QStringLiteral("Cerca cliente..."));
    addSearchIcon(m_search, 16, AppColors::grey500);
    m_search->setMinimumHeight(44);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                                           " font-size: 14px; padding: 0 8px; }")
                                .arg(nutriCss(AppColors::white(0.05)), nutriCss(AppColors::text),
                                     nutriCss(AppColors::white(0.08))));
    // Filtering works on the copy held in memory, so it can run at each keystroke without a
    // request.
    connect(m_search, &QLineEdit::textChanged, this, [this] { filter(); });
    col->addWidget(m_search);
    m_list = new QListWidget(column);
    m_list->setObjectName(QStringLiteral("nutriClientList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(32, 32));
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; color: %1; font-size: 14px; }"
                                         " QListWidget::item { padding: 8px 4px; }")
                              .arg(nutriCss(AppColors::text)));
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(m_list->row(item)); });
    // The list and the empty label both take stretch 1, and filter() shows one of the two, so the
    // visible one fills the space.
    col->addWidget(m_list, 1);
    m_empty = new QLabel(QStringLiteral("Nessun cliente trovato"), column);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(nutriCss(AppColors::grey500)));
    col->addWidget(m_empty, 1);
    body()->addWidget(column, 1);
    // Fills the list for the empty search, so all clients are shown at first. The search field,
    // the list and the label must already exist.
    filter();
    m_search->setFocus();
}

// Returns the row texts as displayed, so the chosen client's entry includes the check mark after
// the name.
QStringList NutriClientPicker::shownNames() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        out << m_list->item(i)->text();
    return out;
}

// Rebuilds the rows from scratch. Row i of m_list and m_shown[i] are the same client, so both are
// cleared together and an entry is added to both or to neither.
void NutriClientPicker::filter()
{
    m_list->clear();
    m_shown.clear();
    for (const QJsonObject& c : m_clients) {
        if (!nutriagenda::clientMatches(c, m_search->text()))
            continue;
        m_shown << c;
        const QString name = nutriagenda::clientDisplayName(c);
        auto* item = new QListWidgetItem(name, m_list);
        // The initial in a circle; the chosen client's row carries the check.
        QPixmap avatar(64, 64);
        // 64 real pixels at ratio 2 make 32 by 32 logical ones, which is why the circle and the
        // letter are drawn in a 32 by 32 rectangle and stay sharp on dense screens.
        avatar.setDevicePixelRatio(2);
        avatar.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is copied into the icon; a pixmap
            // should not be copied while it is being painted on.
            QPainter p(&avatar);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::withOpacity(AppColors::primary, 0.15));
            p.drawEllipse(QRectF(0, 0, 32, 32));
            p.setPen(AppColors::primary);
            p.setFont(AppTheme::font(13, 700));
            p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, nutriagenda::initialOf(name));
        }
        item->setIcon(QIcon(avatar));
        // The mark changes the row's text only; the client in m_shown keeps its plain name. Ids
        // are compared because two clients may share a name.
        if (m_chosenId && c.value(QLatin1String("id")).toString() == *m_chosenId)
            item->setText(name + QStringLiteral("   \u2714"));
    }
    m_list->setVisible(!m_shown.isEmpty());
    m_empty->setVisible(m_shown.isEmpty());
}

void NutriClientPicker::choose(int row)
{
    // Rejects -1, which QListWidget gives for an item it does not hold, and rows past the end of
    // the filtered list.
    if (row < 0 || row >= m_shown.size())
        return;
    // Emitted before closing, while the picker and the client it passes by reference still exist.
    Q_EMIT chosen(m_shown[row]);
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close();
}
