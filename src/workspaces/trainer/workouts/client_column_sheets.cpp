/*
 * Builds the sheets that open from the client column and wires their buttons. The client modal is
 * the hub: its buttons close it and lead on to the schedule page, the metrics sheet, the split
 * picker or the chat. The split picker hands its body to runAssignment, while the workout sheet, a
 * free function opened from an anchor widget, sends its own through sendSheetAssignment. Each
 * opener needs an OverlayHost and returns null without one, so callers must accept null. Clicks
 * arrive after the opener has returned, so the handlers hold copies and guarded pointers rather
 * than references to its arguments.
 */
#include "workspaces/trainer/workouts/client_drop_list.h"

#include "core/platform/app_navigator.h"
#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "core/theme/trainer_workouts_palette.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/settings/settings_widgets.h"
#include "workspaces/trainer/trainer_client_chat.h"
#include "workspaces/trainer/trainer_service.h"
#include "workspaces/trainer/trainer_service_provider.h"
#include "workspaces/trainer/workouts/client_column_rules.h"
#include "workspaces/trainer/workouts/client_metrics_sheet.h"
#include "workspaces/trainer/workouts/workouts_rules.h"
#include "workspaces/trainer/workouts/workouts_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace cc = clientcolumn;
namespace tw = trainerworkouts;
namespace ui = workoutsui;
namespace P = TrainerWorkoutsPalette;

namespace {

// A row button whose children are drawn on it and let the clicks through.
QPushButton* columnRowButton(const QString& objectName, QWidget* parent, const QString& style)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    // The callers' styles select by "#objectName", which keeps background and border on the button
    // itself and off the labels and icons laid on it. The name set above and the one in the style
    // must therefore match.
    b->setStyleSheet(style);
    return b;
}

void columnPassThrough(QWidget* w)
{
    // Without this the child under the cursor would be the mouse's target instead of the button,
    // so the icons and texts laid on a row need it for the whole row to act as one button.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// `_WebAppModalBtn`: full width, the primary one filled.
QPushButton* modalButton(const QString& objectName, const QString& icon, const QString& label, bool primary,
                         QWidget* parent)
{
    const QColor fg = primary ? AppColors::onPrimary : AppColors::white(0.85);
    // The object name goes into the style's selector as well as onto the button, so it must be
    // usable as a style sheet id: no spaces or punctuation.
    auto* b = columnRowButton(
        objectName, parent,
        primary ? QStringLiteral("QPushButton#%1 { background: %2; border: none; border-radius: 12px; }").arg(objectName, P::modalPrimary.name())
                : QStringLiteral("QPushButton#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                      .arg(objectName, P::modalHeader.name(), AppColors::white(0.08).name(QColor::HexArgb)));
    b->setMinimumHeight(46);
    auto* row = new QHBoxLayout(b);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);
    auto* glyph = new IconsaxIcon(icon, 18, fg, b);
    columnPassThrough(glyph);
    row->addWidget(glyph);
    auto* text = StyledText::label(label, 14, 600, fg, b);
    columnPassThrough(text);
    row->addWidget(text, 1);
    return b;
}

QWidget* chatStatChip(const QString& label, const QString& value, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("clientStatChip"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 12, 0);
    col->setSpacing(2);
    col->addWidget(StyledText::label(label, 11, 500, AppColors::textHint, box));
    auto* v = StyledText::label(value, 14, 600, AppColors::text, box);
    v->setObjectName(QStringLiteral("clientStatValue"));
    col->addWidget(v);
    return box;
}

// A failed assignment shows "Errore: " and its text on anchor; a success refreshes.
QCoro::Task<> sendSheetAssignment(std::shared_ptr<TrainerService> service, OJson body, QPointer<QWidget> anchor,
                                  std::function<void()> refresh)
{
    // Only the request stands inside the try. An exception thrown later by refresh is thus not
    // mistaken for a failed assignment and shown as one.
    std::exception_ptr failure;
    try {
        co_await service->assignWorkout(body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The anchor is a QPointer because its page may be destroyed while the request runs. It is
        // then null and the message has no place to appear, so it is dropped.
        if (anchor)
            ui::snack(anchor, ui::failureText(failure));
        co_return;
    }
    // refresh may be an empty function, and calling an empty std::function throws.
    if (refresh)
        refresh();
}

SheetOptions columnDialogOptions(int width, qreal barrier)
{
    SheetOptions o;
    o.centerOnDesktop = true;
    o.desktopMaxWidth = width;
    // barrier is the opacity of the black layer behind the dialog, from 0 for clear to 1 for
    // solid.
    o.barrier = AppColors::black(barrier);
    return o;
}

} // namespace

AppSheet* ClientDropList::showClientModal(const TrainerClient& client)
{
    OverlayHost* host = OverlayHost::of(this);
    // Checked before the body is created. The body has no parent until openSheet takes it, so
    // leaving after that point would leak it.
    if (!host)
        return nullptr;
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("clientModal"));
    body->setMinimumWidth(320);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 16);
    col->setSpacing(12);

    auto* header = new QWidget(body);
    header->setObjectName(QStringLiteral("clientModalHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    // A fixed height keeps the coloured bar at its natural size; spare room in the dialog goes to
    // the stretch at the end of the column instead.
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    header->setStyleSheet(QStringLiteral("QWidget#clientModalHeader { background: %1; border-top-left-radius: 20px;"
                                         " border-top-right-radius: 20px; }")
                              .arg(P::modalHeader.name()));
    auto* hr = new QHBoxLayout(header);
    hr->setContentsMargins(16, 12, 10, 12);
    auto* name = StyledText::label(client.name, 16, 700, AppColors::text, header);
    name->setObjectName(QStringLiteral("clientModalName"));
    hr->addWidget(name, 1);
    auto* close = ui::closeButton(QStringLiteral("clientModalClose"), header);
    hr->addWidget(close);
    col->addWidget(header);

    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(16, 0, 16, 0);
    inner->setSpacing(10);
    // The tile knows two states. Just the values isAtRisk recognises give the red "A Rischio"; any
    // other status, an empty one included, reads "Attivo" in green.
    const bool atRisk = cc::isAtRisk(client.status);
    // The whole status tile is one button that leads to the metrics sheet, so the captions and the
    // chart icon on it pass their clicks through.
    auto* tile = columnRowButton(QStringLiteral("clientStatusTile"), body,
                                 QStringLiteral("QPushButton#clientStatusTile { background: %1; border: none; border-radius: 12px; }")
                                     .arg(AppColors::white(0.04).name(QColor::HexArgb)));
    tile->setMinimumHeight(58);
    auto* tr = new QHBoxLayout(tile);
    tr->setContentsMargins(14, 8, 14, 8);
    auto* statusCol = new QVBoxLayout;
    statusCol->setSpacing(2);
    auto* caption = StyledText::label(QStringLiteral("STATO"), 10, 700, AppColors::textHint, tile);
    columnPassThrough(caption);
    statusCol->addWidget(caption);
    auto* status =
        StyledText::label(atRisk ? QStringLiteral("A Rischio") : QStringLiteral("Attivo"), 15, 700,
                          atRisk ? P::red : P::green, tile);
    status->setObjectName(QStringLiteral("clientStatusText"));
    status->setProperty("colour", (atRisk ? P::red : P::green).name());
    columnPassThrough(status);
    statusCol->addWidget(status);
    tr->addLayout(statusCol, 1);
    auto* chart = new IconsaxIcon(QStringLiteral("chart"), 18, AppColors::primary, tile);
    columnPassThrough(chart);
    tr->addWidget(chart);
    auto* stats =
        StyledText::label(QStringLiteral("Statistiche"), 12, 600, AppColors::primary, tile);
    columnPassThrough(stats);
    tr->addWidget(stats);
    inner->addWidget(tile);

    const QList<QPair<QString, QString>> data = cc::bodyData(client);
    // An empty list leaves the box out entirely, rather than showing an empty frame between the
    // tile and the buttons.
    if (!data.isEmpty()) {
        auto* box = new QWidget(body);
        box->setObjectName(QStringLiteral("clientBodyData"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("QWidget#clientBodyData { background: %1; border-radius: 12px; }")
                               .arg(AppColors::white(0.03).name(QColor::HexArgb)));
        auto* pad = new QVBoxLayout(box);
        // These side margins take part in the height calculation below, together with the 16 on
        // each side of inner: 320 - 32 - 28 leaves 260 for the chips. If a margin or the dialog's
        // width changes, that sum must follow, or the chips are cut off or leave a gap.
        pad->setContentsMargins(14, 10, 14, 10);
        auto* chips = new QWidget(box);
        auto* flow = new trainerui::FlowLayout(chips, 10);
        for (const auto& pair : data)
            flow->addWidget(chatStatChip(pair.first, pair.second, chips));
        // The flow's height at the dialog's width, so the dialog asks for no more.
        chips->setFixedHeight(flow->heightForWidth(320 - 2 * 16 - 2 * 14));
        pad->addWidget(chips);
        inner->addWidget(box);
    }

    struct ModalAction {
        const char* name;
        const char* icon;
        const char* label;
        bool primary;
    };
    // The order here is binding, because the clicks are connected by position further down. A row
    // that is inserted or moved shifts the actions of those after it, so the indexes have to
    // change with it.
    const ModalAction actions[] = {
        {"modalSchedule", "document", "Vedi Programma", false},
        {"modalBook", "calendar", "Prenota Appuntamento", false},
        {"modalDiet", "utensils", "Gestisci Dieta", false},
        {"modalSplit", "document-copy", "Assegna Scheda Settimanale", false},
        {"modalChat", "conversation-box", "Messaggia Cliente", true},
    };
    QList<QPushButton*> buttons;
    for (const ModalAction& a : actions) {
        auto* b = modalButton(QString::fromLatin1(a.name), QString::fromLatin1(a.icon), QString::fromUtf8(a.label),
                              a.primary, body);
        inner->addWidget(b);
        buttons << b;
    }
    col->addLayout(inner);
    col->addStretch(1);

    AppSheet* sheet = host->openSheet(body, P::modalSurface, columnDialogOptions(320, 0.8));
    // Both pointers are guarded: the sheet can be closed by other means, and the list can be
    // destroyed while the modal is still open.
    QPointer<AppSheet> s = sheet;
    QPointer<ClientDropList> self = this;
    // Wraps an action into a click handler that closes this modal first and then runs the action,
    // so a following sheet is opened after this one was told to close. The action runs even when
    // the sheet is already gone, which is why the actions that use the list test self on their
    // own.
    auto closeThen = [s](std::function<void()> then) {
        return [s, then] {
            if (s)
                s->close();
            then();
        };
    };
    // The sheet is the context object of this and the following connections, so they end when it
    // is destroyed.
    connect(close, &QPushButton::clicked, sheet, [s] {
        if (s)
            s->close();
    });
    // The schedule action captures the container and not the list, so it works without testing
    // self. In return the container must outlive the sheet.
    ProviderContainer* container = &m_container;
    const auto goSchedule = [container] { container->read(appNavigatorProvider)->go(QStringLiteral("/trainer/schedule")); };
    // client is captured by value. The parameter is a reference that may be dead by the time of
    // the click, long after this function has returned.
    connect(tile, &QPushButton::clicked, sheet, closeThen([self, client] {
                if (self)
                    self->showMetricsModal(client);
            }));
    connect(buttons.at(0), &QPushButton::clicked, sheet, closeThen(goSchedule));
    connect(buttons.at(1), &QPushButton::clicked, sheet, closeThen(goSchedule));
    connect(buttons.at(2), &QPushButton::clicked, sheet, closeThen([self] {
                if (self)
                    ui::snack(self, QStringLiteral("Gestione dieta - Prossimamente"));
            }));
    connect(buttons.at(3), &QPushButton::clicked, sheet, closeThen([self, client] {
                if (self)
                    self->showAssignSplitModal(client);
            }));
    // The task returned by the chat call is not awaited. A QCoro task starts at once and runs on
    // after its handle is dropped, so the click handler returns without waiting for it.
    connect(buttons.at(4), &QPushButton::clicked, sheet, closeThen([self, client] {
                if (self)
                    self->openChatWithClient(client);
            }));
    return sheet;
}

QCoro::Task<> ClientDropList::openChatWithClient(TrainerClient client)
{
    // Not a coroutine itself: it passes on the task of openTrainerClientChat. The list goes in as
    // a QPointer, since it may be destroyed while the chat is being opened.
    return openTrainerClientChat(QPointer<QWidget>(this), m_container, std::move(client), "[Allenamenti]");
}

AppSheet* ClientDropList::showAssignSplitModal(const TrainerClient& client)
{
    // With no splits there is nothing to choose, so a message on the page takes the sheet's place.
    // The result is null here too, just as without an overlay host.
    if (m_splits.isEmpty()) {
        ui::snack(this, QStringLiteral("Nessuno split disponibile. Creane uno prima."));
        return nullptr;
    }
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        return nullptr;
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("assignSplitSheet"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 8, 20, 20);
    col->setSpacing(8);
    col->addWidget(new SheetDragHandle(body), 0, Qt::AlignHCenter);
    auto* title = StyledText::label(QStringLiteral("Assegna Split a ") + client.name, 18, 700,
                                    AppColors::text, body);
    title->setObjectName(QStringLiteral("assignSplitTitle"));
    col->addWidget(title);
    col->addWidget(StyledText::label(QStringLiteral("Seleziona uno split da assegnare"), 13, 400,
                                     AppColors::grey500, body));
    QPointer<ClientDropList> self = this;
    // One button for each split, in the order of m_splits. What a click needs is copied into its
    // handler, so the open sheet does not depend on m_splits staying unchanged.
    for (const QJsonObject& split : m_splits) {
        auto* row = columnRowButton(QStringLiteral("splitPickerRow"), body,
                                    QStringLiteral("QPushButton#splitPickerRow { background: %1; border: none; border-radius: 12px; }"
                                                   " QPushButton#splitPickerRow:hover { background: %2; }")
                                        .arg(AppColors::white(0.04).name(QColor::HexArgb),
                                             AppColors::white(0.07).name(QColor::HexArgb)));
        row->setMinimumHeight(60);
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(12, 8, 12, 8);
        r->setSpacing(12);
        auto* tileBox = new QWidget(row);
        tileBox->setFixedSize(38, 38);
        tileBox->setAttribute(Qt::WA_StyledBackground);
        tileBox->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;")
                                   .arg(AppColors::withOpacity(P::violet, 0.15).name(QColor::HexArgb)));
        auto* tl = new QVBoxLayout(tileBox);
        tl->setContentsMargins(9, 9, 9, 9);
        tl->addWidget(new IconsaxIcon(QStringLiteral("calendar"), 20, P::violet, tileBox));
        columnPassThrough(tileBox);
        r->addWidget(tileBox);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        const QString label = tw::splitName(split);
        auto* name = StyledText::label(label, 15, 600, AppColors::text, row);
        columnPassThrough(name);
        texts->addWidget(name);
        const QString days = cc::splitDaysLine(split);
        // A split that holds no days_per_week gives an empty line, and the row then shows the name
        // alone, without a blank second line.
        if (!days.isEmpty()) {
            auto* d = StyledText::label(days, 12, 400, AppColors::grey500, row);
            columnPassThrough(d);
            texts->addWidget(d);
        }
        r->addLayout(texts, 1);
        auto* arrow = StyledText::label(QStringLiteral("›"), 20, 500, AppColors::grey600, row);
        columnPassThrough(arrow);
        r->addWidget(arrow);
        // Kept as a QJsonValue and passed on unconverted, so a numeric id is sent as a number and
        // a textual one as text.
        const QJsonValue id = split.value(QLatin1String("id"));
        // The sheet closes before the assignment starts and does not wait for its outcome. body is
        // the connection's context object, so the raw pointer in the capture is valid whenever the
        // handler runs; the list has no such tie and is tested through self.
        connect(row, &QPushButton::clicked, body, [self, body, client, label, id] {
            ui::closeSheetOf(body);
            if (self)
                self->runAssignment(client, label, true, cc::splitAssignBody(id, client.id));
        });
        col->addWidget(row);
    }
    return host->openSheet(body, AppColors::surface, SheetOptions{});
}

AppSheet* ClientDropList::showMetricsModal(const TrainerClient& client)
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        return nullptr;
    // Measured on the whole window, not on this list, which is just one column of the page. In a
    // window 1000 high the sheet may take up to 900.
    const QSize area = window()->size();
    auto* content = new ClientMetricsSheet(m_container, client.id, client.name);
    SheetOptions o = columnDialogOptions(clientmetrics::sheetWidth(area.width()), 0.9);
    o.isScrollControlled = true;
    o.maxHeight = int(area.height() * 0.9);
    return host->openSheet(content, P::modalSurface, o);
}

AppSheet* showAssignWorkoutSheet(QWidget* anchor, ProviderContainer& container, const QJsonObject& workout,
                                 const QList<TrainerClient>& clients, std::function<void()> refresh)
{
    // Unlike the other openers this is no member of the list, so the anchor may be null and is
    // tested before it is used to look for the host.
    OverlayHost* host = anchor ? OverlayHost::of(anchor) : nullptr;
    // An empty workout has neither a title to show nor an id to send, so no sheet opens for it.
    if (!host || workout.isEmpty())
        return nullptr;
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("assignWorkoutSheet"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 8, 20, 20);
    col->setSpacing(10);
    col->addWidget(new SheetDragHandle(body), 0, Qt::AlignHCenter);
    auto* title = StyledText::label(QStringLiteral("Assegna \"") +
                                        tw::valueText(workout.value(QLatin1String("title"))) +
                                        QStringLiteral("\""),
                                    18, 700, AppColors::text, body);
    title->setObjectName(QStringLiteral("assignWorkoutTitle"));
    col->addWidget(title);
    auto* date = ui::inputField(QStringLiteral("YYYY-MM-DD"), body);
    date->setObjectName(QStringLiteral("assignStartDate"));
    // The field starts with today in local time, in the format its hint asks for, so the usual
    // case needs no typing.
    date->setText(cc::localDay(container.read(clockProvider)->nowUtc()));
    col->addWidget(ui::captioned(QStringLiteral("Data di inizio"), date, body));
    col->addWidget(
        StyledText::label(QStringLiteral("Seleziona cliente:"), 14, 600, AppColors::grey300, body));
    auto* list = new QWidget(body);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    const QJsonValue workoutId = workout.value(QLatin1String("id"));
    // guard and c are what the handlers keep of the arguments: a guarded pointer, because the
    // anchor may go away while the sheet is open or the request runs, and a plain one to the
    // container, which must outlive both.
    const QPointer<QWidget> guard = anchor;
    ProviderContainer* c = &container;
    for (const TrainerClient& client : clients) {
        auto* row = columnRowButton(QStringLiteral("assignClientRow"), list,
                                    QStringLiteral("QPushButton#assignClientRow { background: transparent; border: none;"
                                                   " border-radius: 10px; } QPushButton#assignClientRow:hover { background: %1; }")
                                        .arg(AppColors::white(0.05).name(QColor::HexArgb)));
        row->setMinimumHeight(48);
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(8, 4, 8, 4);
        r->setSpacing(12);
        auto* avatar =
            StyledText::label(cc::avatarLetter(client.name), 13, 700, AppColors::primary, row);
        // 32 pixels square with a 16 pixel radius makes a full circle; the two numbers have to
        // change together.
        avatar->setFixedSize(32, 32);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 16px;")
                                  .arg(AppColors::primary.name(),
                                       AppColors::withOpacity(AppColors::primary, 0.15).name(QColor::HexArgb)));
        columnPassThrough(avatar);
        r->addWidget(avatar);
        auto* name = StyledText::label(client.name, 15, 500, AppColors::text, row);
        columnPassThrough(name);
        r->addWidget(name, 1);
        const QString clientId = client.id;
        // date is a raw pointer, but the field is a child of body and body is the connection's
        // context, so it exists whenever a click arrives.
        QObject::connect(row, &QPushButton::clicked, body, [body, date, workoutId, clientId, guard, c, refresh] {
            // The date goes exactly as typed; the backend judges it.
            const OJson sent = cc::sheetAssignBody(workoutId, clientId, date->text());
            // The request body is built above, before the sheet is told to close, because the date
            // field belongs to the sheet and may go with it.
            ui::closeSheetOf(body);
            // The task is left to run on its own. sendSheetAssignment takes its arguments by
            // value, so its frame owns the service, the body and the refresh function after this
            // handler and the sheet are gone.
            sendSheetAssignment(c->read(trainerServiceProvider), sent, guard, refresh);
        });
        rows->addWidget(row);
    }
    auto* scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(list);
    // setWidget fills the list's background; the sheet's surface shows through instead.
    list->setAutoFillBackground(false);
    // 52 is a row's minimum height of 48 plus the spacing of 4. Three clients ask for 156 pixels,
    // six for 312, and from seven on the list stays at 320 and scrolls when it needs more room.
    scroll->setMinimumHeight(std::min(int(clients.size()) * 52, 320));
    col->addWidget(scroll, 1);
    SheetOptions o;
    o.isScrollControlled = true;
    return host->openSheet(body, AppColors::surface, o);
}
