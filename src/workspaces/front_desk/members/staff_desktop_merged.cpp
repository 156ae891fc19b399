/*
 * Builds the wide desk and keeps it current from four watched providers: members, check-ins,
 * appointments and trainers. The constructor makes the actions object first, then the left and
 * right panels, and subscribes last, because the watch callbacks write into panel widgets without
 * a null check. Check-in, appointment and trainer states go straight to a tile and a block, while
 * member states pass through showMembers, which picks the loading, error or table page. The
 * check-in search is answered from the current member state, and the client search and filter act
 * on the table's view of the shared row model.
 */
#include "workspaces/front_desk/members/staff_desktop_merged.h"

#include "core/net/user_error_text.h"
#include "workspaces/front_desk/registration/onboarding_wizard.h"
#include "workspaces/front_desk/member/member_profile_sheet.h"

#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/theme/desk_colors.h"
#include "core/theme/theme.h"
#include "kit/retry_state.h"
#include "kit/shimmer.h"
#include "workspaces/front_desk/desk/client_table.h"
#include "workspaces/front_desk/desk/desk_actions.h"
#include "workspaces/front_desk/desk/desk_panels.h"
#include "workspaces/front_desk/desk/join_qr.h"
#include "workspaces/front_desk/desk/member_rows.h"
#include "workspaces/front_desk/staff_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QLineEdit* deskMergedSearch(const QString& hint, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(hint);
    field->setClearButtonEnabled(false);
    field->setMinimumHeight(40);
    // The two whites are written as #AARRGGBB because the default name() leaves out the alpha,
    // which would turn these faint tints into solid white.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 12px;"
                                        " padding: 0 12px; color: %3; }")
                             .arg(AppColors::white(0.04).name(QColor::HexArgb),
                                  AppColors::white(0.08).name(QColor::HexArgb), AppColors::text.name()));
    return field;
}

// "…" while loading, "-" after a failure, else the figure.
template <typename T, typename F> QString deskMergedFigure(const AsyncValue<T>& v, F count)
{
    // The value is tested first, so a state that holds both a value and an error still shows its
    // figure.
    if (v.hasValue())
        return QString::number(count(*v.value));
    return v.hasError() ? QStringLiteral("-") : QStringLiteral("…");
}

} // namespace

QString italianToday(const QDate& date)
{
    static const char* days[] = {"Lun", "Mar", "Mer", "Gio", "Ven", "Sab", "Dom"};
    static const char* months[] = {"gennaio", "febbraio", "marzo",     "aprile",  "maggio",   "giugno",
                                   "luglio",  "agosto",   "settembre", "ottobre", "novembre", "dicembre"};
    // An invalid date has day and month 0, which would index both tables at -1, so it gives a null
    // string instead.
    if (!date.isValid())
        return {};
    // Qt counts Monday as 1 and January as 1, hence the two subtractions. For 5 March 2026, a
    // Thursday, dayOfWeek() is 4 and picks days[3] "Gio", and month() is 3 and picks months[2]
    // "marzo".
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QLatin1String(days[date.dayOfWeek() - 1]))
        .arg(date.day())
        .arg(QLatin1String(months[date.month() - 1]))
        .arg(date.year());
}

StaffDesktopMerged::StaffDesktopMerged(ProviderContainer& ref, MemberRowModel* rows, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_rows(rows)
{
    setObjectName(QStringLiteral("StaffDesktopMerged"));
    // Without auto fill a plain child widget does not paint its palette's Window colour, and the
    // dark field set below would not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, DeskColors::deepField);
    setPalette(pal);
    // The callbacks capture this guarded pointer, which turns null once the desk is destroyed, so
    // a late call does nothing.
    QPointer<StaffDesktopMerged> self = this;
    // Must exist before buildLeftPanel, which copies m_actions into its own callbacks. The
    // callback given here clears the check-in search, and that fires textChanged, so the result
    // list is updated with the empty text too.
    m_actions = new DeskActions(ref, this, [self] {
        if (self)
            self->m_checkInSearch->clear();
    });

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new PageTitleBar(this));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildLeftPanel());
    auto* divider = new QWidget(this);
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    QPalette dp = divider->palette();
    dp.setColor(QPalette::Window, AppColors::white(0.06));
    divider->setPalette(dp);
    row->addWidget(divider);
    // The left panel is fixed at 400 and the divider at 1, so this stretch gives the right panel
    // the rest: 879 of a 1280 wide desk.
    row->addWidget(buildRightPanel(), 1);
    col->addLayout(row, 1);

    ref.watch(staffMembersProvider, this,
              std::function<void(const AsyncValue<QJsonArray>&)>([self](const AsyncValue<QJsonArray>& v) {
                  if (self)
                      self->showMembers(v);
              }));
    ref.watch(staffCheckinsProvider, this,
              std::function<void(const AsyncValue<QJsonObject>&)>([self](const AsyncValue<QJsonObject>& v) {
                  if (!self)
                      return;
                  // Tile indexes follow the order in which buildLeftPanel adds them: 0 check-ins,
                  // 1 appointments, 2 trainers. A missing or non-numeric "count" reads as 0.
                  self->m_tiles[0]->setValue(deskMergedFigure(v, [](const QJsonObject& o) {
                      return o.value(QLatin1String("count")).toInt(0);
                  }));
                  self->m_recent->setState(v);
              }));
    ref.watch(staffAppointmentsProvider, this,
              std::function<void(const AsyncValue<QJsonArray>&)>([self](const AsyncValue<QJsonArray>& v) {
                  if (!self)
                      return;
                  self->m_tiles[1]->setValue(deskMergedFigure(v, [](const QJsonArray& a) { return a.size(); }));
                  self->m_appointments->setState(v);
              }));
    ref.watch(staffTrainersProvider, this,
              std::function<void(const AsyncValue<QJsonArray>&)>([self](const AsyncValue<QJsonArray>& v) {
                  if (!self)
                      return;
                  self->m_tiles[2]->setValue(deskMergedFigure(v, [](const QJsonArray& a) { return a.size(); }));
                  // Three trainers give "3 attivi"; with no value the trailing text is taken away,
                  // while the tile shows "…" or "-".
                  self->m_trainersHeading->setTrailing(
                      v.hasValue() ? std::optional<QString>(QString::number(v.value->size()) + QStringLiteral(" attivi"))
                                   : std::nullopt);
                  self->m_trainers->setState(v);
              }));
    // Today's check-ins are read again by the members page this desk sits in (every 10 s) and
    // by the shell's live alerts (each check-in, with the members): not here a second time.
}

StaffDesktopMerged::~StaffDesktopMerged() = default;

QWidget* StaffDesktopMerged::buildLeftPanel()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("deskLeftPanel"));
    scroll->setFixedWidth(400);
    // The body follows the viewport's width, which lets the content fit the fixed panel with the
    // horizontal bar off; only the height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(24, 20, 24, 24);
    col->setSpacing(0);
    col->addWidget(new SectionTitle(body));
    col->addSpacing(2);
    // The clock gives UTC, so it is turned to local time before the date is taken: at 23:30 UTC on
    // 4 March, a desk one hour ahead shows 5 March.
    m_date = new QLabel(italianToday(m_ref.read(clockProvider)->nowUtc().toLocalTime().date()), body);
    m_date->setObjectName(QStringLiteral("deskToday"));
    m_date->setFont(AppTheme::font(12, 400));
    QPalette pal = m_date->palette();
    pal.setColor(QPalette::WindowText, AppColors::white(0.55));
    m_date->setPalette(pal);
    col->addWidget(m_date);
    col->addSpacing(14);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    // The watch callbacks address these tiles by position, so a change of order here must be made
    // there as well.
    m_tiles << new StatTile(DeskGlyph::login, DeskColors::checkIn, QStringLiteral("…"), QStringLiteral("Check-in"), body)
            << new StatTile(DeskGlyph::event, DeskColors::events, QStringLiteral("…"), QStringLiteral("Appuntam."), body)
            << new StatTile(DeskGlyph::sports, AppColors::primary, QStringLiteral("…"), QStringLiteral("Trainer"), body);
    for (StatTile* t : m_tiles)
        tiles->addWidget(t, 1);
    col->addLayout(tiles);
    col->addSpacing(22);
    col->addWidget(new PanelHeading(DeskGlyph::login, DeskColors::checkIn, QStringLiteral("Check-In Rapido"),
                                    std::nullopt, body));
    col->addSpacing(8);
    m_checkInSearch = deskMergedSearch(QStringLiteral("Cerca cliente per check-in…"), body);
    m_checkInSearch->setObjectName(QStringLiteral("deskCheckInSearch"));
    col->addWidget(m_checkInSearch);
    // A guarded copy, taken once: it holds whatever m_actions is at this moment, and goes null if
    // that object is destroyed.
    QPointer<DeskActions> actions = m_actions;
    m_results = new CheckInResults(
        [actions](QString id, QString name) -> QCoro::Task<> {
            if (actions)
                co_await actions->quickCheckIn(id, name);
        },
        body);
    col->addWidget(m_results);
    connect(m_checkInSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Each change of text pairs the new query with the members as they stand now; showMembers
        // does the reverse, pairing new members with the text already typed.
        m_results->setState(m_ref.state(staffMembersProvider)->value(), text);
    });
    // Shared by the recent check-ins and the trainers blocks, each of which keeps its own copy.
    auto openChat = [actions](QString id, QString name, std::optional<QString> picture) {
        if (actions)
            fireAndForget(actions->openChat(id, name, picture), "[Desk]");
    };
    col->addSpacing(22);
    col->addWidget(new PanelHeading(DeskGlyph::event, DeskColors::events, QStringLiteral("Appuntamenti di Oggi"),
                                    std::nullopt, body));
    col->addSpacing(8);
    m_appointments = new AppointmentsBlock(body);
    col->addWidget(m_appointments);
    col->addSpacing(22);
    col->addWidget(new PanelHeading(DeskGlyph::history, DeskColors::history, QStringLiteral("Check-in Recenti"),
                                    std::nullopt, body));
    col->addSpacing(8);
    m_recent = new RecentCheckinsBlock(openChat, body);
    col->addWidget(m_recent);
    col->addSpacing(22);
    m_trainersHeading = new PanelHeading(DeskGlyph::people, AppColors::primary, QStringLiteral("Trainer"),
                                         std::nullopt, body);
    col->addWidget(m_trainersHeading);
    col->addSpacing(8);
    m_trainers = new TrainersBlock(openChat, body);
    col->addWidget(m_trainers);
    // Takes up the spare height, so the blocks stay packed at the top of a tall window.
    col->addStretch(1);
    scroll->setWidget(body);
    return scroll;
}

QWidget* StaffDesktopMerged::buildRightPanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("deskRightPanel"));
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(24, 20, 24, 24);
    col->setSpacing(0);
    QPointer<StaffDesktopMerged> self = this;
    m_header = new RightPanelHeader(
        [self] {
            if (self)
                fireAndForget(showClientRegistrationWizard(self, self->m_ref), "[Desk]");
        },
        [self] {
            if (self)
                showJoinQrScannerDialog(self, self->m_ref);
        },
        [self] {
            if (self)
                fireAndForget(showJoinQrCodeDialog(self, self->m_ref), "[Desk]");
        },
        panel);
    col->addWidget(m_header);
    col->addSpacing(14);
    m_clientSearch = deskMergedSearch(QStringLiteral("Cerca per nome o email…"), panel);
    m_clientSearch->setObjectName(QStringLiteral("deskClientSearch"));
    col->addWidget(m_clientSearch);
    col->addSpacing(12);
    m_filterSlot = new QStackedWidget(panel);
    // The fixed height keeps the table from moving when the blank page and the filter row change
    // places.
    m_filterSlot->setFixedHeight(36);
    // Page 0 is blank and must stay first: showMembers selects it by index when there are no
    // members to count.
    m_filterSlot->addWidget(new QWidget(m_filterSlot));
    m_filterRow = new ClientFilterRow([self](std::optional<QString> key) {
        if (self)
            self->applyFilter(key);
    }, m_filterSlot);
    m_filterSlot->addWidget(m_filterRow);
    col->addWidget(m_filterSlot);
    col->addSpacing(14);
    m_tableSlot = new QStackedWidget(panel);
    // The loading placeholder must be page 0, since showMembers selects it by index; the table and
    // the error page are selected by pointer.
    m_tableSlot->addWidget(new ListShimmer(10, 44, m_tableSlot));
    m_table = new ClientTable(
        [this](const QJsonObject& member) {
            const QString id = deskclients::readMemberRecord(member).anyId();
            // A record that yields no id has no profile to ask for, so its tap is ignored.
            if (!id.isEmpty())
                fireAndForget(showStaffMemberProfileSheet(this, id, m_ref), "[Desk]");
        },
        m_tableSlot);
    m_table->useModel(m_rows);
    // Starts with no filter, in agreement with m_filter, which is empty until applyFilter runs.
    m_table->filtered()->setDeskFilter(std::nullopt);
    m_tableSlot->addWidget(m_table);
    m_tableError = new RetryState(
        [self] {
            // Only asks for the read again; the page changes when the new state comes back through
            // the members watch.
            if (self)
                self->m_ref.refresh(staffMembersProvider);
        },
        DeskColors::red, m_tableSlot);
    m_tableError->setObjectName(QStringLiteral("deskTableError"));
    m_tableSlot->addWidget(m_tableError);
    col->addWidget(m_tableSlot, 1);
    connect(m_clientSearch, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_table->filtered()->setSearch(text); });
    return panel;
}

void StaffDesktopMerged::applyFilter(const std::optional<QString>& key)
{
    // The key has three holders that must agree: m_filter for filterKey(), the row that shows the
    // choice, and the table's filter.
    m_filter = key;
    m_filterRow->setFilter(key);
    m_table->filtered()->setDeskFilter(key);
}

void StaffDesktopMerged::showMembers(const AsyncValue<QJsonArray>& members)
{
    // Runs for every state, loading and failure included, so the check-in results get the same
    // state as the table side.
    m_results->setState(members, m_checkInSearch->text());
    if (members.hasValue()) {
        // The tab reads the list into the shared model; the counters run over its records.
        m_filterRow->setRecords(m_rows->records());
        m_filterSlot->setCurrentWidget(m_filterRow);
        m_tableSlot->setCurrentWidget(m_table);
        // Counts all records in the shared model, so the total does not shrink with the table's
        // search or filter.
        m_header->setTotal(int(m_rows->records().size()));
    } else if (members.hasError()) {
        m_filterSlot->setCurrentIndex(0);
        // Reached only when there is no value to show, so a failure that still carries members
        // keeps the table on screen.
        m_tableError->setText(QStringLiteral("Errore: ") + kindMessage(members.exception, "[Staff]"));
        m_tableSlot->setCurrentWidget(m_tableError);
        m_header->setUnavailable();
    } else {
        m_filterSlot->setCurrentIndex(0);
        m_tableSlot->setCurrentIndex(0);
        // No total is known yet, which is passed as nullopt and so kept apart from a real total of
        // 0.
        m_header->setTotal(std::nullopt);
    }
}
