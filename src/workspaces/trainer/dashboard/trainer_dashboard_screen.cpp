/*
 * Shows a trainer's clients on one of four pages: loading shimmer, error, a wide layout with a
 * detail panel, or a narrow layout with filter chips. Profile data arrives through onData and
 * direct-hire rows through loadDirectHire; both call refreshLists, which refills the two list
 * models from the data, the search text and the filter key. refreshPage picks the page from the
 * data state and the window width, and runs again on resize and show. Search and filter are shared
 * by both layouts. The wide page must exist before refreshLists runs, while narrowPage makes the
 * narrow one on demand.
 */
#include "workspaces/trainer/dashboard/trainer_dashboard_screen.h"

#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/platform/app_navigator.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "core/theme/trainer_palette.h"
#include "core/utils/count_text.h"
#include "features/live/websocket_service.h"
#include "features/records/client_full_details_sheet.h"
#include "kit/card_list_view.h"
#include "kit/app_overlay.h"
#include "kit/glass_card.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/layout_breakpoint.h"
#include "kit/pull_refresh_area.h"
#include "kit/search_icon.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/client_panel/client_workout_log_panel.h"
#include "workspaces/trainer/dashboard/client_list_model.h"
#include "workspaces/trainer/trainer_client_chat.h"
#include "workspaces/trainer/trainer_provider.h"
#include "workspaces/trainer/trainer_service.h"
#include "workspaces/trainer/trainer_service_provider.h"

#include <QIcon>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The wide page follows; the narrow one is added the first time the window is narrow.
enum DashboardPage { dashShimmerPage = 0, dashErrorPage };

QLineEdit* dashboardSearchField(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setPlaceholderText(QStringLiteral("Cerca clienti..."));
    e->setClearButtonEnabled(true);
    e->setMinimumHeight(42);
    addSearchIcon(e, 18, AppColors::textSecondary);
    // HexArgb writes the alpha into the colour string; plain name() leaves it out, and the faint
    // white would come out opaque.
    e->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 14px;"
                                    " color: %3; padding: 0 10px; }")
                         .arg(AppColors::white(0.04).name(QColor::HexArgb),
                              AppColors::white(0.08).name(QColor::HexArgb), AppColors::text.name()));
    return e;
}

QListView* dashboardListView(ClientListModel* model, QWidget* parent)
{
    auto* v = new CardListView(parent);
    v->setModel(model);
    // A view does not take ownership of its delegate, so the delegate gets the view as parent and
    // is deleted with it.
    v->setItemDelegate(new ClientCardDelegate(v));
    // The view may measure one card and use that size for the rest, so
    // ClientCardDelegate::sizeHint has to give the same height for each row.
    v->setUniformItemSizes(true);
    v->setFrameShape(QFrame::NoFrame);
    // Qt's own selection is off; the chosen client is kept by id through
    // ClientListModel::setSelectedId, so it does not hang on a row number that shifts with each
    // filter.
    v->setSelectionMode(QAbstractItemView::NoSelection);
    v->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    v->setMouseTracking(true);
    v->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    return v;
}

QString dashboardChipStyle(bool on)
{
    if (on)
        return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 16px;"
                              " padding: 6px 14px; }")
            .arg(AppColors::primary.name());
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 16px;"
                          " padding: 6px 14px; }")
        .arg(AppColors::white(0.04).name(QColor::HexArgb), AppColors::grey300.name(),
             AppColors::white(0.1).name(QColor::HexArgb));
}

struct DashboardChipDef {
    const char* key;
    const char* label;
};
// The order is tied to refreshLists: its counts array is read with the same index, and index 3 is
// the chip hidden when there are no direct clients. A chip added or moved here needs the same
// change there.
constexpr DashboardChipDef kDashboardChips[] = {
    {"all", "Tutti"}, {"active", "Attivi"}, {"inactive", "Inattivi"}, {"direct", "Diretti"}};

} // namespace

// Source of the delay that tells a single tap from a double tap in the wide list. The screen reads
// it once, in its constructor, and keeps it in m_timers.
const Provider<TimerSource> trainerDashboardTimersProvider{
    QStringLiteral("trainerDashboardTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

TrainerDashboardScreen::TrainerDashboardScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_timers(container.read(trainerDashboardTimersProvider))
{
    setObjectName(QStringLiteral("TrainerDashboardScreen"));
    // Both models exist from the start, although the narrow view comes later, so refreshLists can
    // fill them without asking which page has been built.
    m_narrowModel = new ClientListModel(this);
    m_wideModel = new ClientListModel(this);
    m_clickIntervalMs = QApplication::doubleClickInterval();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    root->addWidget(m_pages);
    // The shimmer goes in first and the error area second because refreshPage switches to them by
    // their DashboardPage index. The other two pages are chosen by widget, so their position does
    // not matter.
    m_pages->addWidget(new DashboardShimmer(m_pages));

    auto* errorArea = new PullRefreshArea(m_pages);
    errorArea->setObjectName(QStringLiteral("dashboardErrorArea"));
    m_error = StyledText::label(QString(), 14, 500, AppColors::textSecondary, errorArea);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setMinimumHeight(300);
    errorArea->setWidget(m_error);
    QPointer<PullRefreshArea> pull = errorArea;
    connect(errorArea, &PullRefreshArea::refreshRequested, this, [this, pull] {
        m_container.invalidate(trainerDataProvider);
        m_container.state(trainerDataProvider);
        // The pull indicator is cleared on the next turn of the event loop, not when the data
        // arrives; from then on the page shown by refreshPage tells the state. The QPointer covers
        // an area deleted before that turn.
        QTimer::singleShot(0, this, [pull] {
            if (pull)
                pull->setRefreshing(false);
        });
    });
    m_pages->addWidget(errorArea);
    m_widePage = buildWide();
    m_pages->addWidget(m_widePage);

    QPointer<TrainerDashboardScreen> self = this;
    // This comes after buildWide because onData leads to refreshLists, which uses the wide page's
    // labels, stack and filter button without a null check.
    container.watch(trainerDataProvider, this,
                    std::function<void(const AsyncValue<TrainerProfile>&)>(
                        [self](const AsyncValue<TrainerProfile>& v) {
                            if (self)
                                self->onData(v);
                        }));
    // The rows load apart from the profile. Either may arrive first, since refreshLists combines
    // whatever both sources hold at that moment.
    fireAndForget(loadDirectHire(), "[TrainerDashboard]");
}

TrainerDashboardScreen::~TrainerDashboardScreen() = default;

// Builds the narrow page with chips that have no text or style yet and an empty message without
// words. refreshLists fills these in, which is why narrowPage calls it right after the build.
QWidget* TrainerDashboardScreen::buildNarrow()
{
    auto* page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("dashboardNarrow"));
    auto* col = new QVBoxLayout(page);
    // The floating bar lies over the bottom: the list keeps 100 free there.
    col->setContentsMargins(16, 12, 16, 100);
    col->setSpacing(10);
    col->addWidget(StyledText::label(QStringLiteral("Utenti"), 24, 700, AppColors::text, page));
    col->addWidget(StyledText::label(QStringLiteral("Gestisci i tuoi clienti e i loro dati"), 13,
                                     400, AppColors::textSecondary, page));
    m_narrowSearch = dashboardSearchField(page);
    m_narrowSearch->setObjectName(QStringLiteral("narrowSearch"));
    connect(m_narrowSearch, &QLineEdit::textEdited, this, &TrainerDashboardScreen::onSearch);
    col->addWidget(m_narrowSearch);
    auto* chipScroll = new QScrollArea(page);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setFixedHeight(44);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The chip row follows the width of the scroll area, and the stretch added at its end keeps
    // the chips packed to the left. Once they need more width than there is, the row scrolls
    // sideways.
    chipScroll->setWidgetResizable(true);
    chipScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* chipRow = new QWidget(chipScroll);
    auto* chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    for (const DashboardChipDef& d : kDashboardChips) {
        auto* chip = new QPushButton(chipRow);
        const QString key = QString::fromLatin1(d.key);
        chip->setObjectName(QStringLiteral("chip_") + key);
        // The key is stored on the button so that refreshLists can find the active chip and chip()
        // can look one up.
        chip->setProperty("filterKey", key);
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::clicked, this, [this, key] { setFilterKey(key); });
        chips->addWidget(chip);
        m_chips << chip;
    }
    chips->addStretch();
    chipScroll->setWidget(chipRow);
    col->addWidget(chipScroll);
    m_narrowListStack = new QStackedWidget(page);
    m_narrowView = dashboardListView(m_narrowModel, m_narrowListStack);
    m_narrowView->setObjectName(QStringLiteral("narrowClientList"));
    connect(m_narrowView, &QListView::clicked, this, [this](const QModelIndex& i) {
        if (i.row() < m_narrowModel->entries().size())
            showClientActionModal(m_narrowModel->entries().at(i.row()).client);
    });
    m_narrowEmpty =
        StyledText::label(QString(), 14, 500, AppColors::textSecondary, m_narrowListStack);
    m_narrowEmpty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The list must be index 0 and the message index 1: refreshLists switches this stack by
    // number, and the wide stack follows the same order.
    m_narrowListStack->addWidget(m_narrowView);
    m_narrowListStack->addWidget(m_narrowEmpty);
    col->addWidget(m_narrowListStack, 1);
    return page;
}

// Builds the header with three stat chips, the list card on the left and the detail stack on the
// right. The stat chips stay blank until refreshLists has a profile to read numbers from.
QWidget* TrainerDashboardScreen::buildWide()
{
    auto* page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("dashboardWide"));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(20);
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(StyledText::label(QStringLiteral("Utenti"), 26, 700, AppColors::text, page));
    titles->addWidget(StyledText::label(QStringLiteral("Gestisci i tuoi clienti e i loro dati"), 13,
                                        400, AppColors::textSecondary, page));
    header->addLayout(titles);
    header->addStretch();
    for (int i = 0; i < 3; ++i) {
        auto* chip = StyledText::label(QString(), 13, 600, AppColors::text, page);
        chip->setObjectName(QStringLiteral("statChip%1").arg(i));
        chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3;"
                                           " border-radius: 12px; padding: 6px 12px; }")
                                .arg(AppColors::text.name(), AppColors::white(0.04).name(QColor::HexArgb),
                                     AppColors::white(0.08).name(QColor::HexArgb)));
        // Only the gaps between chips get the extra 8; the first chip follows the stretch
        // directly.
        header->addSpacing(i ? 8 : 0);
        header->addWidget(chip, 0, Qt::AlignVCenter);
        m_statChips << chip;
    }
    col->addLayout(header);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(20);
    auto* listBody = new QWidget;
    auto* listCol = new QVBoxLayout(listBody);
    listCol->setContentsMargins(0, 0, 0, 0);
    listCol->setSpacing(12);
    auto* searchRow = new QHBoxLayout;
    m_wideSearch = dashboardSearchField(listBody);
    m_wideSearch->setObjectName(QStringLiteral("wideSearch"));
    connect(m_wideSearch, &QLineEdit::textEdited, this, &TrainerDashboardScreen::onSearch);
    searchRow->addWidget(m_wideSearch, 1);
    m_filterButton = new QPushButton(listBody);
    m_filterButton->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("filter"), 20, AppColors::grey300, 2.0)));
    m_filterButton->setIconSize(QSize(20, 20));
    m_filterButton->setObjectName(QStringLiteral("filterButton"));
    m_filterButton->setFixedSize(42, 42);
    m_filterButton->setCursor(Qt::PointingHandCursor);
    connect(m_filterButton, &QPushButton::clicked, this, [this] { showFilterSheet(); });
    searchRow->addWidget(m_filterButton);
    listCol->addLayout(searchRow);
    m_wideListStack = new QStackedWidget(listBody);
    m_wideView = dashboardListView(m_wideModel, m_wideListStack);
    m_wideView->setObjectName(QStringLiteral("wideClientList"));
    // A single tap selects once no second tap follows; a double tap opens the dialog only.
    connect(m_wideView, &QListView::clicked, this, [this](const QModelIndex& i) {
        if (i.row() >= m_wideModel->entries().size())
            return;
        // The client itself is kept, not its row, because refreshLists may replace the entries
        // before the timer fires. Another click within the interval replaces both the pending
        // client and the timer.
        m_pendingClick = m_wideModel->entries().at(i.row()).client;
        m_clickTimer = m_timers->singleShot(std::chrono::milliseconds(m_clickIntervalMs), [this] {
            m_clickTimer.reset();
            if (m_pendingClick)
                selectClient(*m_pendingClick);
            m_pendingClick.reset();
        });
    });
    connect(m_wideView, &QListView::doubleClicked, this, [this](const QModelIndex& i) {
        // The first tap of a double tap has already started the timer through clicked, so the
        // timer and its client are dropped before the dialog opens.
        m_clickTimer.reset();
        m_pendingClick.reset();
        if (i.row() < m_wideModel->entries().size())
            showClientActionModal(m_wideModel->entries().at(i.row()).client);
    });
    m_wideEmpty = StyledText::label(QString(), 14, 500, AppColors::textSecondary, m_wideListStack);
    m_wideEmpty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_wideListStack->addWidget(m_wideView);
    m_wideListStack->addWidget(m_wideEmpty);
    listCol->addWidget(m_wideListStack, 1);
    auto* listCard = new GlassCard(listBody, GlassVariant::base, page);
    listCard->setPadding(16, 16);
    listCard->setRadius(24);
    // The stretch factors 9 and 15 split the width left after the spacing: with 820 in all, 800
    // remain and the list gets 300, the details 500, as far as the minimum sizes allow.
    columns->addWidget(listCard, 9);

    m_rightStack = new QStackedWidget(page);
    auto* holder = new QWidget;
    auto* holderCol = new QVBoxLayout(holder);
    holderCol->setAlignment(Qt::AlignCenter);
    holderCol->addWidget(new IconsaxIcon(QStringLiteral("people"), 48, AppColors::textHint, holder), 0,
                         Qt::AlignHCenter);
    holderCol->addWidget(
        StyledText::label(QStringLiteral("Seleziona un cliente"), 18, 700, AppColors::text, holder),
        0, Qt::AlignHCenter);
    auto* hint = StyledText::label(
        QStringLiteral("Scegli un cliente dalla lista per vedere\nil suo split e i suoi dati."), 13,
        400, AppColors::textSecondary, holder);
    hint->setAlignment(Qt::AlignCenter);
    holderCol->addWidget(hint, 0, Qt::AlignHCenter);
    auto* holderCard = new GlassCard(holder, GlassVariant::base, m_rightStack);
    holderCard->setObjectName(QStringLiteral("clientSelectionPlaceholder"));
    holderCard->setPadding(16, 16);
    holderCard->setRadius(24);
    m_placeholder = holderCard;
    // As the first widget in the stack, the placeholder is what shows until selectClient brings in
    // the panel.
    m_rightStack->addWidget(holderCard);
    columns->addWidget(m_rightStack, 15);
    col->addLayout(columns, 1);
    return page;
}

bool TrainerDashboardScreen::isWide() const
{
    return layoutbreakpoint::isDesktop(this);
}

// Fetches the direct-hire rows and rebuilds the lists with them. The constructor starts it once
// and does not wait, so a failure ends here and leaves m_directRows as it was.
QCoro::Task<> TrainerDashboardScreen::loadDirectHire()
{
    QPointer<TrainerDashboardScreen> self = this;
    // The shared pointer lives in the coroutine's frame and keeps the service alive while the
    // request is under way, even if the screen is gone by then.
    const std::shared_ptr<TrainerService> service = m_container.read(trainerServiceProvider);
    try {
        QJsonArray rows = co_await service->getDirectHireClients();
        // The screen may have been destroyed during the wait, so from here on members are reached
        // through self and not through this.
        if (!self)
            co_return;
        self->m_directRows = rows;
        self->refreshLists();
    } catch (...) {
        // The list then holds the data set's clients only.
    }
}

void TrainerDashboardScreen::onData(const AsyncValue<TrainerProfile>& v)
{
    // The lists are refilled before the page is chosen, so a page that comes to the front already
    // holds the new data.
    m_value = v;
    refreshLists();
    refreshPage();
}

void TrainerDashboardScreen::onSearch(const QString& text)
{
    // keepsEntry compares with a lower-cased name, so the text is lowered once here: typing "Ma"
    // stores "ma", while the other field receives "Ma" as typed.
    m_search = text.toLower();
    QLineEdit* other = sender() == m_narrowSearch ? m_wideSearch : m_narrowSearch;
    // The other field is null while the narrow page has not been built. setText does not emit
    // textEdited, so copying the text over does not call onSearch again.
    if (other && other->text() != text)
        other->setText(text);
    refreshLists();
}

void TrainerDashboardScreen::setFilterKey(const QString& key)
{
    // The chips and the filter sheet both end up here, and one key serves both layouts: "active"
    // chosen on the narrow page still filters the list after the window is widened.
    m_filterKey = key;
    refreshLists();
}

// Marks the client in the wide list and shows his panel on the right. It runs when the single-tap
// delay has passed, not on the click itself.
void TrainerDashboardScreen::selectClient(const TrainerClient& client)
{
    m_selected = client;
    m_wideModel->setSelectedId(client.id);
    // The panel is made at the first selection and then reused through setClient. clearSelection
    // only hides it behind the placeholder, so the stack never gathers a second one from here.
    if (!m_panel) {
        QPointer<TrainerDashboardScreen> self = this;
        // The callback, which the panel holds, goes through a QPointer so that a call after the
        // screen's destruction does nothing.
        m_panel = new ClientWorkoutLogPanel(client, m_container.read(trainerServiceProvider), [self] {
            if (self)
                self->clearSelection();
        });
        m_rightStack->addWidget(m_panel);
    } else {
        m_panel->setClient(client);
    }
    m_rightStack->setCurrentWidget(m_panel);
}

// True from a click in the wide list until its delay runs out or a double click cancels it. This
// relies on both handlers resetting m_clickTimer.
bool TrainerDashboardScreen::selectionPending() const
{
    return m_clickTimer != nullptr;
}

void TrainerDashboardScreen::clearSelection()
{
    m_selected.reset();
    m_wideModel->setSelectedId(QString());
    m_rightStack->setCurrentWidget(m_placeholder);
}

// Returns null for a key that has no chip, such as "with_plan", and for any key while the narrow
// page has not been built, because m_chips is empty until then.
QPushButton* TrainerDashboardScreen::chip(const QString& key) const
{
    for (QPushButton* c : m_chips)
        if (c->property("filterKey").toString() == key)
            return c;
    return nullptr;
}

// Recomputes both lists and the widgets around them from the stored data, search and key. It keeps
// no result of its own, so it can be called after any change and in any order, provided the wide
// page exists.
void TrainerDashboardScreen::refreshLists()
{
    const QList<TrainerClient> clients = m_value.value ? m_value.value->clients : QList<TrainerClient>{};
    const QList<ClientListEntry> unified = clientlist::unifiedEntries(clients, m_directRows);
    // Counted before search and key are applied, so the chip numbers stay the same while the user
    // types or switches filters.
    const ClientChipCounts n = clientlist::chipCounts(unified);
    const int counts[] = {n.total, n.active, n.inactive, n.direct};
    for (int i = 0; i < m_chips.size(); ++i) {
        QPushButton* c = m_chips[i];
        // The number comes before the label: a total of 5 gives "5  Tutti".
        c->setText(QStringLiteral("%1  %2").arg(counts[i]).arg(QString::fromLatin1(kDashboardChips[i].label)));
        c->setStyleSheet(dashboardChipStyle(c->property("filterKey").toString() == m_filterKey));
        if (i == 3)
            c->setVisible(n.direct > 0);
    }
    // The narrow list draws on the merged entries and so includes clients known only from
    // direct-hire rows. The wide list is filtered from the profile's clients alone, and the two
    // can differ in length.
    m_narrowModel->setEntries(clientlist::filterUnified(unified, m_search, m_filterKey));
    m_wideModel->setEntries(clientlist::filterClients(clients, m_search, m_filterKey));
    // These widgets exist only after buildNarrow. narrowPage sets m_narrowPage before it calls
    // this method, so the first fill gets past this check.
    if (m_narrowPage) {
        m_narrowEmpty->setText(clientlist::emptyText(m_search));
        m_narrowListStack->setCurrentIndex(m_narrowModel->rowCount() ? 0 : 1);
    }
    m_wideEmpty->setText(clientlist::emptyText(m_search));
    m_wideListStack->setCurrentIndex(m_wideModel->rowCount() ? 0 : 1);
    // Without a profile the chips keep their last text. The first number is the size of the client
    // list; the other two are read from the profile and not counted from the entries.
    if (m_value.value && m_statChips.size() == 3) {
        m_statChips[0]->setText(
            quantityText(clients.size(), QStringLiteral("cliente"), QStringLiteral("clienti")));
        m_statChips[1]->setText(quantityText(m_value.value->activeClients, QStringLiteral("attivo"),
                                             QStringLiteral("attivi")));
        m_statChips[2]->setText(quantityText(
            m_value.value->atRiskClients, QStringLiteral("inattivo"), QStringLiteral("inattivi")));
    }
    // Any key but "all" tints the button, including one chosen with a chip on the narrow page, as
    // a sign that the list is filtered.
    const bool tinted = m_filterKey != QLatin1String("all");
    m_filterButton->setProperty("tinted", tinted);
    m_filterButton->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("filter"), 20,
                                                      tinted ? AppColors::primary : AppColors::grey300, 2.0)));
    // The radius of 21 is half the fixed size of 42 set in buildWide, which makes the button
    // round; change the two together.
    m_filterButton->setStyleSheet(
        QStringLiteral("QPushButton { padding: 0px; border-radius: 21px; font-size: 18px; color: %1; background: %2;"
                       " border: 1px solid %3; }")
            .arg(tinted ? AppColors::primary.name() : AppColors::grey300.name(),
                 (tinted ? AppColors::withOpacity(AppColors::primary, 0.15) : AppColors::white(0.04)).name(QColor::HexArgb),
                 (tinted ? AppColors::withOpacity(AppColors::primary, 0.4) : AppColors::white(0.08)).name(QColor::HexArgb)));
}

// Chooses the page in a fixed order: value, then error, then shimmer. A state that holds a value
// therefore shows the lists, whatever else it reports.
void TrainerDashboardScreen::refreshPage()
{
    if (m_value.hasValue()) {
        const bool wide = isWide();
        // Not on screen yet (a page made before it is placed in its window measures itself):
        // the showing decides, so the narrow page is not made for nothing.
        if (!wide && !m_narrowPage && !isVisible())
            return;
        // narrowPage builds the page on first use, so this switch can itself trigger buildNarrow
        // and a further refreshLists.
        m_pages->setCurrentWidget(wide ? m_widePage : narrowPage());
        return;
    }
    if (m_value.hasError()) {
        bool expired = false;
        // The stored exception is rethrown only to get at its type. An ApiError with status 401
        // selects the expired-session text; another status, another type or no stored exception
        // gives the general text.
        try {
            if (m_value.exception)
                std::rethrow_exception(m_value.exception);
        } catch (const ApiError& e) {
            expired = e.statusCode() == 401;
        } catch (...) {
        }
        m_error->setText(expired ? QStringLiteral("Sessione scaduta. Reindirizzamento al login...")
                                 : QStringLiteral("Errore di caricamento. Tira giù per riprovare."));
        m_pages->setCurrentIndex(dashErrorPage);
        return;
    }
    m_pages->setCurrentIndex(dashShimmerPage);
}

void TrainerDashboardScreen::resizeEvent(QResizeEvent*)
{
    // Each resize chooses the page again, so crossing the desktop breakpoint swaps the layouts
    // while search, filter and data stay as they are.
    refreshPage();
}

void TrainerDashboardScreen::showEvent(QShowEvent*)
{
    // The window may have changed width while another branch showed.
    refreshPage();
}

QWidget* TrainerDashboardScreen::narrowPage()
{
    if (m_narrowPage)
        return m_narrowPage;
    // The pointer is set before refreshLists runs below, both because that method skips the narrow
    // widgets while it is null and so that later calls return this same page.
    m_narrowPage = buildNarrow();
    m_pages->addWidget(m_narrowPage);
    // What the wide page has shown so far: the search, then the chips and the list.
    m_narrowSearch->setText(m_wideSearch->text());
    refreshLists();
    return m_narrowPage;
}

// Opens the sheet with the list filters and returns it, or null when the screen has no overlay
// host. The host is looked up before the body is made, because the body has no parent that would
// delete it.
AppSheet* TrainerDashboardScreen::showFilterSheet()
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        return nullptr;
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("clientFilterSheet"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 16, 20, 20);
    col->addWidget(
        StyledText::label(QStringLiteral("Filtra clienti"), 17, 700, AppColors::text, body));
    SheetOptions o;
    // The sheet is opened before its buttons are added because each button's handler needs a
    // pointer to it for closing.
    AppSheet* sheet = host->openSheet(body, AppColors::surface, o);
    const std::pair<const char*, const char*> entries[] = {{"all", "Tutti"}, {"with_plan", "Con scheda"}};
    for (const auto& [k, label] : entries) {
        const QString key = QString::fromLatin1(k);
        auto* b = new QPushButton(QString::fromUtf8(label), body);
        b->setObjectName(QStringLiteral("filter_") + key);
        // With a key that comes from a chip, such as "active", neither entry is marked.
        const bool on = key == m_filterKey;
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 12px; border: none;"
                                        " border-radius: 12px; color: %1; background: %2; font-weight: %3; }")
                             .arg(on ? AppColors::primary.name() : AppColors::text.name(),
                                  (on ? AppColors::withOpacity(AppColors::primary, 0.12) : AppColors::white(0.0)).name(QColor::HexArgb))
                             .arg(on ? 700 : 500));
        QPointer<AppSheet> s = sheet;
        // The filter takes effect at once and the sheet closes afterwards. The QPointer skips the
        // close if the sheet has already been deleted.
        connect(b, &QPushButton::clicked, this, [this, key, s] {
            setFilterKey(key);
            if (s)
                s->close();
        });
        col->addWidget(b);
    }
    return sheet;
}

// Opens the dialog with a client's status and actions, from a tap in the narrow list or a double
// tap in the wide one. The client may be a reference into a model's entries, so the handlers below
// copy what they need: refreshLists can replace those entries while the dialog is open.
AppSheet* TrainerDashboardScreen::showClientActionModal(const TrainerClient& client)
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        return nullptr;
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("clientActionDialog"));
    body->setFixedWidth(320);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    // The avatar shows the first letter in upper case, "M" for "mario", and "?" when the name is
    // empty, so the circle is not left blank.
    auto* avatar = StyledText::label(client.name.isEmpty() ? QStringLiteral("?")
                                                           : client.name.left(1).toUpper(),
                                     18, 700, AppColors::primary, body);
    avatar->setFixedSize(44, 44);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 22px; }")
                              .arg(AppColors::primary.name(),
                                   AppColors::withOpacity(AppColors::primary, 0.15).name(QColor::HexArgb)));
    head->addWidget(avatar);
    auto* name = StyledText::label(client.name, 16, 700, AppColors::text, body);
    name->setObjectName(QStringLiteral("actionDialogName"));
    head->addWidget(name, 1);
    auto* close = new QPushButton(QStringLiteral("✕"), body);
    close->setObjectName(QStringLiteral("actionDialogClose"));
    close->setFlat(true);
    head->addWidget(close);
    col->addLayout(head);

    const QString statusText = clientlist::dialogStatusLabel(client.status);
    // The colour is taken from the label and not from the raw status, so the two agree: "at_risk"
    // gives "A Rischio" in the error colour, and a status the label function does not list gives
    // "Attivo" in the success colour.
    const QColor statusColor = statusText == QLatin1String("Attivo") ? AppColors::success : AppColors::error;
    auto* box = new QWidget(body);
    // Asks Qt to paint the style sheet's background on this plain container widget.
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px;").arg(AppColors::white(0.04).name(QColor::HexArgb)));
    auto* boxRow = new QHBoxLayout(box);
    auto* boxCol = new QVBoxLayout;
    boxCol->addWidget(
        StyledText::label(QStringLiteral("STATO"), 10, 700, AppColors::textSecondary, box));
    auto* status = StyledText::label(QStringLiteral("● ") + statusText, 14, 700, statusColor, box);
    status->setObjectName(QStringLiteral("actionDialogStatus"));
    boxCol->addWidget(status);
    boxRow->addLayout(boxCol, 1);
    boxRow->addWidget(
        StyledText::label(QStringLiteral("Statistiche"), 11, 600, AppColors::textSecondary, box));
    col->addWidget(box);

    SheetOptions o;
    o.centerOnDesktop = true;
    o.desktopMaxWidth = 320;
    // With dismissal turned off, the ways out offered here are the ✕ button and the actions, which
    // close the sheet before they run.
    o.isDismissible = false;
    AppSheet* sheet = host->openSheet(body, AppColors::surface, o);
    QPointer<AppSheet> s = sheet;
    connect(close, &QPushButton::clicked, this, [s] {
        if (s)
            s->close();
    });
    QPointer<TrainerDashboardScreen> self = this;
    struct DashboardAction {
        const char* label;
        const char* name;
        bool primary;
        std::function<void()> run;
    };
    // Each action checks self first, since it may be called when the screen is gone. The details
    // action copies just the id, while the chat action copies the whole client because
    // openChatWithClient takes one.
    const QList<DashboardAction> actions{
        {"Visualizza Dettagli", "actionDetails", false,
         [self, id = client.id] {
             if (self)
                 fireAndForget(showClientFullDetailsSheet(self, self->m_container, id), "[TrainerDashboard]");
         }},
        {"Vedi Programma", "actionSchedule", false,
         [self] {
             if (self)
                 self->m_container.read(appNavigatorProvider)->go(QStringLiteral("/trainer/schedule"));
         }},
        {"Prenota Appuntamento", "actionBook", false,
         [self] {
             if (self)
                 self->m_container.read(appNavigatorProvider)->go(QStringLiteral("/trainer/schedule"));
         }},
        {"Messaggia Cliente", "actionChat", true,
         [self, client] {
             if (self)
                 fireAndForget(self->openChatWithClient(client), "[TrainerDashboard]");
         }},
    };
    for (const DashboardAction& a : actions) {
        auto* b = new QPushButton(QString::fromUtf8(a.label), body);
        b->setObjectName(QString::fromLatin1(a.name));
        b->setMinimumHeight(46);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(a.primary
                             ? QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 18px;"
                                              " font-weight: 700; } QPushButton:hover { background: %2; }")
                                   .arg(AppColors::primary.name(), AppColors::primaryHover.name())
                             : QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 18px;"
                                              " font-weight: 600; } QPushButton:hover { background: %4; }")
                                   .arg(TrainerColors::darkButton.name(), AppColors::grey300.name(),
                                        AppColors::white(0.08).name(QColor::HexArgb), AppColors::raised.name()));
        // The actions list is local and ends with this method, so the handler gets its own copy of
        // the function.
        const auto run = a.run;
        connect(b, &QPushButton::clicked, this, [s, run] {
            // The dialog is closed before the action runs, so a sheet or page opened by the action
            // follows the request to close this one.
            if (s)
                s->close();
            run();
        });
        col->addWidget(b);
    }
    return sheet;
}

// The client is taken by value and moved on, so the chat task does not depend on the caller's copy
// or on a list entry that may be replaced while it runs.
QCoro::Task<> TrainerDashboardScreen::openChatWithClient(TrainerClient client)
{
    return openTrainerClientChat(QPointer<QWidget>(this), m_container, std::move(client), "[TrainerDashboard]");
}
