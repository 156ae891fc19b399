/*
 * Runs the nutritionist's dashboard: a wide layout with client list and detail side by side, and a
 * narrow scrolling one built when first needed. Provider data arrives in onData, becomes m_rows,
 * and is pushed out by the refresh methods; taps and typing change m_state and then call the same
 * methods. The status filter is applied before rows enter m_model, the search by each list's
 * proxy. A selection runs as a coroutine whose number, taken from m_selection, tells whether its
 * answer is still wanted. Both layouts share m_model and m_state, and the list out of view is
 * detached from the model.
 */
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_screen.h"

#include "kit/styled_text.h"
#include "workspaces/nutritionist/planner/nutritionist_planner_area.h"
#include "workspaces/nutritionist/planner/nutritionist_standards_view.h"

#include "core/net/user_error_text.h"
#include "core/theme/nutritionist_palette.h"
#include "core/theme/theme.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "features/chat/open_chat_with_user.h"
#include "features/live/intent_sheets.h"
#include "features/live/websocket_service.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/layout_breakpoint.h"
#include "kit/list_frame.h"
#include "kit/pull_refresh_area.h"
#include "kit/search_icon.h"
#include "kit/shimmer.h"
#include "workspaces/nutritionist/client/nutritionist_client_panel.h"
#include "workspaces/nutritionist/dashboard/nutritionist_client_delegate.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_widgets.h"
#include "workspaces/nutritionist/nutritionist_provider.h"
#include "workspaces/nutritionist/nutritionist_service.h"
#include "workspaces/nutritionist/nutritionist_service_provider.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The wide page follows; the narrow one is added the first time the window is narrow.
enum NutritionistDashPage { nutriShimmerPage = 0, nutriErrorPage };

struct NutritionistPillDef {
    const char* key;
    const char* label;
};
// The order is a contract: nutritionistPillColor and the counts array in refreshPills go by the
// same index. The key of a tapped pill becomes the filter given to keptByStatus, where total
// matches no test and so keeps all rows.
constexpr NutritionistPillDef kNutritionistPills[] = {
    {"active", "Attivi"}, {"at_risk", "A Rischio"}, {"total", "Totali"}, {"diets", "Diete"}};

QColor nutritionistPillColor(int i)
{
    switch (i) {
    case 0:
        return NutritionistColors::active;
    case 1:
        return NutritionistColors::atRisk;
    case 2:
        return QColor(Qt::white);
    default:
        return AppColors::primary;
    }
}

} // namespace

const Provider<TimerSource> nutritionistDashboardTimersProvider{
    QStringLiteral("nutritionistDashboardTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

NutritionistDashboardScreen::NutritionistDashboardScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_model(new NutritionistClientModel(this))
    , m_timers(container.read(nutritionistDashboardTimersProvider))
{
    setObjectName(QStringLiteral("NutritionistDashboardScreen"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    root->addWidget(m_pages);
    // The shimmer and the error label must be the first two pages added: nutriShimmerPage and
    // nutriErrorPage are their indexes.
    m_pages->addWidget(new DashboardShimmer(m_pages));
    m_error = StyledText::label(QString(), 14, 500, AppColors::textSecondary, m_pages);
    m_error->setObjectName(QStringLiteral("dashboardError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_pages->addWidget(m_error);
    // Built before the data is watched, because onData writes to the wide name, the pills and the
    // wide list without checking that they exist.
    m_widePage = buildWide();
    m_pages->addWidget(m_widePage);

    // The notes are read with the page, as before the panel exists, so that it shows them at once.
    container.watch(nutritionistNotesProvider, this,
                    std::function<void(const AsyncValue<QJsonArray>&)>([](const AsyncValue<QJsonArray>&) {}));
    QPointer<NutritionistDashboardScreen> self = this;
    container.watch(nutritionistDataProvider, this,
                    std::function<void(const AsyncValue<QJsonObject>&)>([self](const AsyncValue<QJsonObject>& v) {
                        if (self)
                            self->onData(v);
                    }));
}

NutritionistDashboardScreen::~NutritionistDashboardScreen() = default;

// Makes the client panel on first use and keeps it for later clients. Code that only wants to
// update an existing panel tests m_panel instead, so as not to create one.
NutritionistClientPanel* NutritionistDashboardScreen::panel()
{
    if (!m_panel) {
        m_panel = new NutritionistClientPanel(this, m_panelRow->parentWidget());
        m_panel->setMaximumWidth(720);
        m_panelRow->addWidget(m_panel);
    }
    return m_panel;
}

bool NutritionistDashboardScreen::isWide() const
{
    return layoutbreakpoint::isDesktop(this);
}

QLineEdit* NutritionistDashboardScreen::buildSearchBar(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setPlaceholderText(QStringLiteral("Cerca clienti..."));
    e->setMinimumHeight(42);
    addSearchIcon(e, 18, AppColors::textSecondary);
    e->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 14px;"
                                    " color: %3; padding: 0 10px; }")
                         .arg(AppColors::white(0.04).name(QColor::HexArgb),
                              AppColors::white(0.08).name(QColor::HexArgb), AppColors::text.name()));
    // textEdited fires for typing only, not for setText, so setSearchText can copy the text into
    // the other layout's box without being called back.
    connect(e, &QLineEdit::textEdited, this, &NutritionistDashboardScreen::setSearchText);
    return e;
}

// Called once for each layout; wide decides the arrangement and also which members receive the
// name label and the pills. A second call for the same layout would append pills five to eight to
// its list, for which refreshPills has no counts.
QWidget* NutritionistDashboardScreen::buildHeader(bool wide, QWidget* parent)
{
    auto* header = new QWidget(parent);
    header->setObjectName(wide ? QStringLiteral("wideHeader") : QStringLiteral("narrowHeader"));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(StyledText::label(QStringLiteral("Nutrizionista"), 12, 600,
                                        AppColors::textSecondary, header));
    QLabel* name = StyledText::label(QStringLiteral("Nutrizionista"), wide ? 26 : 22, 700,
                                     AppColors::text, header);
    name->setObjectName(QStringLiteral("nutritionistName"));
    titles->addWidget(name);
    (wide ? m_wideName : m_narrowName) = name;
    auto* pills = new NutritionistPillRow(header);
    for (int i = 0; i < 4; ++i) {
        auto* pill = new NutritionistStatPill(QString::fromLatin1(kNutritionistPills[i].key),
                                              QString::fromLatin1(kNutritionistPills[i].label),
                                              nutritionistPillColor(i), pills);
        connect(pill, &NutritionistStatPill::tapped, this, &NutritionistDashboardScreen::tapStatPill);
        pills->add(pill);
        (wide ? m_widePills : m_narrowPills) << pill;
    }
    if (wide) {
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        row->addLayout(titles);
        row->addStretch(1);
        pills->setFixedWidth(pills->sizeHint().width() + 40);
        row->addWidget(pills, 0, Qt::AlignVCenter);
    } else {
        auto* col = new QVBoxLayout(header);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(12);
        col->addLayout(titles);
        col->addWidget(pills);
    }
    return header;
}

void NutritionistDashboardScreen::wireRows(ListFrame* frame, QListView* view)
{
    // Mouse events of an item view go to its viewport, so the filter sits there; the property is
    // how eventFilter knows the viewport's parent for one of the client lists.
    view->viewport()->installEventFilter(this);
    view->setProperty("nutritionistRows", true);
    Q_UNUSED(frame);
}

QWidget* NutritionistDashboardScreen::buildNarrow()
{
    m_pull = new PullRefreshArea(m_pages);
    m_pull->setObjectName(QStringLiteral("dashboardNarrow"));
    m_pull->setWidgetResizable(true);
    m_pull->setFrameShape(QFrame::NoFrame);
    m_pull->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(m_pull);
    page->setObjectName(QStringLiteral("dashboardNarrowPage"));
    auto* col = new QVBoxLayout(page);
    // The floating bar lies over the bottom: 100 stay free there.
    col->setContentsMargins(16, 12, 16, 100);
    col->setSpacing(14);
    col->addWidget(buildHeader(false, page));
    m_narrowSearch = buildSearchBar(page);
    m_narrowSearch->setObjectName(QStringLiteral("narrowSearch"));
    col->addWidget(m_narrowSearch);
    m_narrowList = new ListFrame(page);
    m_narrowList->setObjectName(QStringLiteral("narrowClientList"));
    m_narrowList->filterBox()->hide();
    m_narrowList->setModel(m_model);
    // The delegate is given its own view: a picture that arrives repaints that view, and the
    // delegate is deleted with it.
    m_narrowList->setDelegate(new NutritionistClientDelegate(m_narrowList->view()));
    m_narrowList->setEmptyText(QString(), QString());
    // The page scrolls, not the list: the list is as tall as its rows.
    m_narrowList->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    wireRows(m_narrowList, m_narrowList->view());
    // setRows resets the model and the proxy passes the reset on, so a new set of rows also brings
    // a new height.
    connect(m_narrowList->proxy(), &QAbstractItemModel::modelReset, this,
            &NutritionistDashboardScreen::refreshNarrowHeight);
    connect(m_narrowList->proxy(), &QAbstractItemModel::layoutChanged, this,
            &NutritionistDashboardScreen::refreshNarrowHeight);
    col->addWidget(m_narrowList);
    col->addStretch(1);
    m_pull->setWidget(page);
    connect(m_pull, &PullRefreshArea::refreshRequested, this,
            [this] { fireAndForget(pullToRefresh(), "[Nutritionist]"); });
    return m_pull;
}

QWidget* NutritionistDashboardScreen::narrowPage()
{
    if (m_pull)
        return m_pull;
    m_pages->addWidget(buildNarrow());
    // What the wide page has shown so far: the name, the counts and filter, the search.
    m_narrowName->setText(m_wideName->text());
    refreshPills();
    m_narrowSearch->setText(m_wideSearch->text());
    // The box gets the text as typed and the list the lower-case query; setText raises no
    // textEdited, so the filter has to be set here as well.
    m_narrowList->setFilterText(m_state.searchQuery);
    refreshNarrowHeight();
    return m_pull;
}

QWidget* NutritionistDashboardScreen::buildMainViewToggle(QWidget* parent)
{
    auto* bar = new QWidget(parent);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(
        StyledText::label(QStringLiteral("DASHBOARD"), 11, 700, AppColors::textSecondary, bar));
    row->addSpacing(8);
    const std::pair<const char*, const char*> pills[] = {{"clients", "Clienti"}, {"standards", "Standard Dieta"}};
    for (const auto& def : pills) {
        const QString key = QString::fromLatin1(def.first);
        auto* pill = new NutritionistViewPill(key, key == QLatin1String("clients") ? QStringLiteral("people")
                                                                                    : QStringLiteral("document"),
                                              QString::fromUtf8(def.second), bar);
        connect(pill, &NutritionistViewPill::tapped, this, &NutritionistDashboardScreen::setMainView);
        row->addWidget(pill);
        m_viewPills << pill;
    }
    row->addStretch(1);
    return bar;
}

QWidget* NutritionistDashboardScreen::buildLeftPanel(QWidget* parent)
{
    m_leftPanel = new QWidget(parent);
    m_leftPanel->setObjectName(QStringLiteral("clientListPanel"));
    m_leftPanel->setFixedWidth(kPanelWide);
    auto* col = new QVBoxLayout(m_leftPanel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    m_wideSearch = buildSearchBar(m_leftPanel);
    m_wideSearch->setObjectName(QStringLiteral("wideSearch"));
    top->addWidget(m_wideSearch, 1);
    m_collapseButton = new QPushButton(m_leftPanel);
    m_collapseButton->setObjectName(QStringLiteral("collapseButton"));
    m_collapseButton->setFixedSize(40, 40);
    m_collapseButton->setCursor(Qt::PointingHandCursor);
    m_collapseButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                                   " border-radius: 10px; font-size: 18px; font-weight: 700; }")
                                        .arg(AppColors::white(0.04).name(QColor::HexArgb), AppColors::grey300.name(),
                                             AppColors::white(0.08).name(QColor::HexArgb)));
    connect(m_collapseButton, &QPushButton::clicked, this, [this] { setCollapsed(!m_state.clientListCollapsed); });
    top->addWidget(m_collapseButton);
    col->addLayout(top);
    // Pages by index, as refreshLeftStack uses them: 0 the full list, 1 the avatars, 2 a blank
    // widget.
    m_leftStack = new QStackedWidget(m_leftPanel);
    m_wideList = new ListFrame(m_leftStack);
    m_wideList->setObjectName(QStringLiteral("wideClientList"));
    m_wideList->filterBox()->hide();
    m_wideList->setModel(m_model);
    m_wideList->setDelegate(new NutritionistClientDelegate(m_wideList->view()));
    m_wideList->setEmptyText(QStringLiteral("Nessun cliente"), QStringLiteral("Nessun cliente"));
    // The contact icon above the empty list's text.
    m_emptyIcon = new IconsaxIcon(QStringLiteral("contact"), 40, AppColors::textHint, m_wideList->emptyLabel());
    m_emptyIcon->setObjectName(QStringLiteral("noClientsIcon"));
    // Installed after m_emptyIcon is made, since eventFilter moves that icon whenever the label is
    // resized.
    m_wideList->emptyLabel()->installEventFilter(this);
    wireRows(m_wideList, m_wideList->view());
    m_collapsedList = new QListView(m_leftStack);
    m_collapsedList->setObjectName(QStringLiteral("collapsedClientList"));
    // The avatars show the wide list's proxy, so status filter and search reach them with no
    // wiring of their own, and eventFilter can map their rows back to m_model in the same way.
    m_collapsedList->setModel(m_wideList->proxy());
    m_collapsedList->setItemDelegate(new NutritionistAvatarDelegate(m_collapsedList));
    m_collapsedList->setUniformItemSizes(true);
    m_collapsedList->setFrameShape(QFrame::NoFrame);
    m_collapsedList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_collapsedList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_collapsedList->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    wireRows(nullptr, m_collapsedList);
    m_leftStack->addWidget(m_wideList);
    m_leftStack->addWidget(m_collapsedList);
    m_leftStack->addWidget(new QWidget(m_leftStack));
    col->addWidget(m_leftStack, 1);
    m_panelAnim = new QVariantAnimation(this);
    m_panelAnim->setDuration(250);
    m_panelAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_panelAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_leftPanel->setFixedWidth(v.toInt()); });
    return m_leftPanel;
}

// Builds the wide layout from the header down. The order of the stacks matters: setMainView takes
// widget 0 of m_mainStack as the clients view, and refreshDetail takes index 2 of m_detailStack as
// the scroll area that holds the panel.
QWidget* NutritionistDashboardScreen::buildWide()
{
    auto* page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("dashboardWide"));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(16);
    col->addWidget(buildHeader(true, page));
    col->addWidget(buildMainViewToggle(page));
    m_mainStack = new QStackedWidget(page);
    auto* clients = new QWidget(m_mainStack);
    auto* row = new QHBoxLayout(clients);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    row->addWidget(buildLeftPanel(clients));
    m_detailStack = new QStackedWidget(clients);
    m_detailStack->setObjectName(QStringLiteral("clientDetailArea"));
    m_noClient = new QWidget(m_detailStack);
    m_noClient->setObjectName(QStringLiteral("noClientSelected"));
    auto* holder = new QVBoxLayout(m_noClient);
    holder->setAlignment(Qt::AlignCenter);
    holder->setSpacing(10);
    auto* square = new QWidget(m_noClient);
    square->setFixedSize(72, 72);
    square->setAttribute(Qt::WA_StyledBackground);
    square->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;").arg(AppColors::white(0.05).name(QColor::HexArgb)));
    (new IconsaxIcon(QStringLiteral("profile"), 36, AppColors::textSecondary, square))->move(18, 18);
    holder->addWidget(square, 0, Qt::AlignHCenter);
    holder->addWidget(StyledText::label(QStringLiteral("Seleziona un cliente"), 18, 700,
                                        AppColors::text, m_noClient),
                      0, Qt::AlignHCenter);
    holder->addWidget(
        StyledText::label(QStringLiteral("Scegli dalla lista per visualizzare i dati"), 13, 400,
                          AppColors::textSecondary, m_noClient),
        0, Qt::AlignHCenter);
    m_detailShimmer = new DashboardShimmer(m_detailStack);
    auto* scroll = new QScrollArea(m_detailStack);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* centred = new QWidget(scroll);
    // The client panel and the standards view are built when first shown: most of the page's
    // widgets are theirs, and the landing page shows neither.
    m_panelRow = new QHBoxLayout(centred);
    scroll->setWidget(centred);
    m_detailStack->addWidget(m_noClient);
    m_detailStack->addWidget(m_detailShimmer);
    m_detailStack->addWidget(scroll);
    row->addWidget(m_detailStack, 1);
    m_mainStack->addWidget(clients);
    col->addWidget(m_mainStack, 1);
    // These two calls use the view pills, the stacks, the search box and the collapse button made
    // above, so they have to stay last.
    setMainView(m_state.mainView);
    setCollapsed(false);
    return page;
}

// Takes each new state of the data provider. Without a value the rows are emptied, while the name
// label keeps its last text. Pills and rows are brought up to date before refreshPage, which may
// then switch to a page that shows them.
void NutritionistDashboardScreen::onData(const AsyncValue<QJsonObject>& v)
{
    m_value = v;
    if (v.value) {
        m_rows = nutritionistclients::rowsOf(*v.value);
        const QJsonValue name = v.value->value(QLatin1String("name"));
        const QString shown = name.isString() ? name.toString() : QStringLiteral("Nutrizionista");
        m_wideName->setText(shown);
        if (m_narrowName)
            m_narrowName->setText(shown);
    } else {
        m_rows.clear();
    }
    refreshPills();
    refreshRows();
    refreshPage();
}

// Applies both filters by itself, because m_model has gone through the status filter alone and the
// search lives in the proxies. The standards view gets it as a callback, so it reads the state of
// the moment and not a stored list.
QList<NutritionistClientRow> NutritionistDashboardScreen::filteredClients() const
{
    QList<NutritionistClientRow> out;
    for (const NutritionistClientRow& r : m_rows)
        if (nutritionistclients::keptByStatus(r, m_state.statusFilter) &&
            (m_state.searchQuery.isEmpty() || r.name.toLower().contains(m_state.searchQuery)))
            out << r;
    return out;
}

void NutritionistDashboardScreen::refreshRows()
{
    // The model gets the status filter alone; a keystroke then works in the proxy without touching
    // the model. refreshLeftStack comes last because it asks the list whether it is now empty.
    QList<NutritionistClientRow> kept;
    kept.reserve(m_rows.size());
    for (const NutritionistClientRow& r : m_rows)
        if (nutritionistclients::keptByStatus(r, m_state.statusFilter))
            kept << r;
    m_model->setRows(std::move(kept));
    refreshStandards();
    refreshLeftStack();
}

void NutritionistDashboardScreen::refreshStandards()
{
    // The standards view asks for the filtered rows when a standard is copied.
}

void NutritionistDashboardScreen::refreshLeftStack()
{
    // Collapsed and nothing to show: the panel stays empty.
    if (!m_state.clientListCollapsed)
        m_leftStack->setCurrentWidget(m_wideList);
    else
        m_leftStack->setCurrentIndex(m_wideList->isShowingEmpty() ? 2 : 1);
}

void NutritionistDashboardScreen::refreshPills()
{
    // Counts come from all of m_rows, so a filter never changes the numbers; without data the
    // empty object gives zeros.
    const NutritionistStatCounts c =
        nutritionistclients::countsOf(m_value.value.value_or(QJsonObject()), m_rows);
    const qint64 counts[] = {c.active, c.atRisk, c.total, c.diets};
    for (const QList<NutritionistStatPill*>* pills : {&m_widePills, &m_narrowPills})
        for (int i = 0; i < pills->size(); ++i) {
            NutritionistStatPill* p = pills->at(i);
            p->setCount(counts[i]);
            p->setSelected(m_state.statusFilter && *m_state.statusFilter == p->key());
            // A new count can change the pill's width, so the row around it is told to lay itself
            // out again.
            if (p->parentWidget())
                p->parentWidget()->updateGeometry();
        }
}

// Chooses between error, content and shimmer, in that order, so an error hides a value that may
// have come with it. Called on new data, on resize and on show, as each of them can change the
// answer.
void NutritionistDashboardScreen::refreshPage()
{
    if (m_value.hasError()) {
        m_error->setText(QStringLiteral("Errore: ") + m_value.error);
        m_pages->setCurrentIndex(nutriErrorPage);
    } else if (m_value.hasValue()) {
        const bool wide = isWide();
        // Not on screen yet (a page made before it is placed in its window measures itself):
        // the showing decides, so the narrow page is not made for nothing.
        if (!wide && !m_pull && !isVisible())
            return;
        // This has to come before m_narrowList is read below: on the first narrow showing,
        // narrowPage() is what creates it.
        QWidget* page = wide ? m_widePage : narrowPage();
        // Only the list on screen follows the rows: the other one's proxy is detached until
        // its layout shows, so a keystroke or a pill tap filters one list.
        ListFrame* shown = wide ? m_wideList : m_narrowList;
        ListFrame* hidden = wide ? m_narrowList : m_wideList;
        if (hidden && hidden->proxy()->sourceModel())
            hidden->setModel(nullptr);
        if (!shown->proxy()->sourceModel())
            shown->setModel(m_model);
        m_pages->setCurrentWidget(page);
    } else {
        m_pages->setCurrentIndex(nutriShimmerPage);
    }
}

void NutritionistDashboardScreen::refreshNarrowHeight()
{
    // 74 for each row and 2 over: three rows give 224, an empty list 2. The frame is then given
    // the same height as its view.
    const int rows = m_narrowList->proxy()->rowCount();
    m_narrowList->view()->setFixedHeight(
        std::max(1, rows * (NutritionistClientDelegate::kRowHeight + NutritionistClientDelegate::kGap) + 2));
    m_narrowList->setFixedHeight(m_narrowList->view()->height());
}

// A second tap on the active pill clears the filter. Tapping total sets a filter that keeps all
// rows but marks its pill as selected.
void NutritionistDashboardScreen::tapStatPill(const QString& key)
{
    if (m_state.statusFilter && *m_state.statusFilter == key)
        m_state.statusFilter.reset();
    else
        m_state.statusFilter = key;
    refreshPills();
    refreshRows();
}

void NutritionistDashboardScreen::setSearchText(const QString& text)
{
    m_state.searchQuery = text.toLower();
    // The comparison spares the box being typed in, where setText would move the cursor to the
    // end.
    for (QLineEdit* e : {m_wideSearch, m_narrowSearch})
        if (e && e->text() != text)
            e->setText(text);
    m_wideList->setFilterText(m_state.searchQuery);
    if (m_narrowList)
        m_narrowList->setFilterText(m_state.searchQuery);
    refreshStandards();
    refreshLeftStack();
}

void NutritionistDashboardScreen::setCollapsed(bool collapsed)
{
    // Read before the state is overwritten: a call that changes nothing, such as the one at the
    // end of buildWide when the list is already open, still sets icon and page but starts no
    // animation.
    const bool changed = m_state.clientListCollapsed != collapsed;
    m_state.clientListCollapsed = collapsed;
    m_wideSearch->setVisible(!collapsed);
    m_collapseButton->setIcon(QIcon(nutritionistChevron(collapsed)));
    refreshLeftStack();
    if (!changed)
        return;
    m_panelAnim->stop();
    // Starting from the present width lets a tap in mid-animation turn back from where the panel
    // is, without a jump.
    m_panelAnim->setStartValue(m_leftPanel->width());
    m_panelAnim->setEndValue(collapsed ? kPanelCollapsed : kPanelWide);
    m_panelAnim->start();
}

// Switches between the clients and the standards view; any key other than standards means clients.
// Leaving standards ends template editing in both places that record it, m_state and the planner.
// The standards view is made on the first visit, which also has planner() create the planner if
// nothing has done so yet.
void NutritionistDashboardScreen::setMainView(const QString& key)
{
    m_state.mainView = key;
    if (key != QLatin1String("standards")) {
        m_state.editingTemplateId.reset();
        // Back on the clients, the planner edits the selected client's draft again.
        if (m_planner && m_planner->editingTemplateId)
            m_planner->openTemplate(std::nullopt);
    }
    for (NutritionistViewPill* p : m_viewPills)
        p->setOn(p->key() == key);
    if (key == QLatin1String("standards") && !m_standards) {
        QPointer<NutritionistDashboardScreen> self(this);
        m_standards = new NutritionistStandardsView(m_container, planner(), [self] {
            return self ? self->filteredClients() : QList<NutritionistClientRow>{};
        }, m_mainStack);
        m_mainStack->addWidget(m_standards);
    }
    m_mainStack->setCurrentWidget(key == QLatin1String("standards") ? m_standards : m_mainStack->widget(0));
    refreshStandards();
}

// Null for an unknown key, and for any key of the narrow header before that layout is built.
NutritionistStatPill* NutritionistDashboardScreen::statPill(const QString& key, bool wide) const
{
    for (NutritionistStatPill* p : wide ? m_widePills : m_narrowPills)
        if (p->key() == key)
            return p;
    return nullptr;
}

QWidget* NutritionistDashboardScreen::detailArea() const
{
    return m_detailStack;
}

NutritionistViewPill* NutritionistDashboardScreen::viewPill(const QString& key) const
{
    for (NutritionistViewPill* p : m_viewPills)
        if (p->key() == key)
            return p;
    return nullptr;
}

// Brings the highlight, the detail area and an open client page in line with m_state. The order of
// the tests matters: with no detail held, the empty page stays even while a client loads; the
// shimmer covers an earlier client's detail until the new one is in.
void NutritionistDashboardScreen::refreshDetail()
{
    m_model->setSelectedId(m_state.selectedClientId.value_or(QString()));
    if (!m_state.selectedClientId || !m_state.clientDetail) {
        m_detailStack->setCurrentWidget(m_noClient);
    } else if (m_state.loadingClient) {
        m_detailStack->setCurrentWidget(m_detailShimmer);
    } else {
        panel()->setDetail(*m_state.clientDetail);
        m_detailStack->setCurrentIndex(2);
    }
    if (m_clientPage && m_state.selectedClientId)
        m_clientPage->showState(*m_state.selectedClientId, m_state.loadingClient, m_state.clientDetail);
}

// Loads a client in two awaited requests and stores the detail only when both have succeeded.
// clientId is taken by value since the coroutine can outlive the caller's string. After each
// co_await the screen may be gone or another client chosen, so superseded() is asked before any
// member is touched.
QCoro::Task<> NutritionistDashboardScreen::selectClient(QString clientId)
{
    QPointer<NutritionistDashboardScreen> self = this;
    // Each selection takes the next number. Tap A (1), then B (2): when A's answer comes,
    // m_selection is 2, not 1, and the answer is dropped, even if it arrives after B's.
    const quint64 mine = ++m_selection;
    const std::shared_ptr<NutritionistService> service = m_container.read(nutritionistServiceProvider);
    // Another client's charts go at once: they never show under this one's name.
    if (m_state.selectedClientId != clientId) {
        m_state.weightHistory.reset();
        m_state.dietConsistency.reset();
        if (m_panel)
            m_panel->refreshCharts();
    }
    m_state.selectedClientId = clientId;
    m_state.loadingClient = true;
    refreshDetail();
    // Answers of a selection that a later one replaced (or a clear) are dropped.
    auto superseded = [self, mine, clientId] {
        if (self && self->m_selection == mine)
            return false;
        qDebug().noquote() << "[Nutritionist]" << (">>> dropped: " + clientId + " is no longer selected");
        return true;
    };
    QJsonObject detail;
    QString failure;
    try {
        qDebug().noquote() << "[Nutritionist]" << (">>> 1. getClientDetail(" + clientId + ")");
        detail = co_await service->getClientDetail(clientId);
        if (superseded())
            co_return;
        qDebug().noquote() << "[Nutritionist]" << ">>> 1. OK";
        qDebug().noquote() << "[Nutritionist]" << (">>> 2. getClientWeeklyMealPlan(" + clientId + ")");
        // The plan itself is not kept here, but its failure counts: an exception goes to the catch
        // below and the detail is discarded.
        co_await service->getClientWeeklyMealPlan(clientId);
        if (superseded())
            co_return;
        qDebug().noquote() << "[Nutritionist]" << ">>> 2. OK";
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown");
    }
    // An exception jumps over the checks above, so the same question is put here; without it a
    // late failure of client A would clear the selection of B.
    if (!failure.isNull() && superseded())
        co_return;
    if (!failure.isNull()) {
        qDebug().noquote() << "[Nutritionist]" << (">>> FAILED: " + failure);
        qDebug().noquote() << "[Nutritionist]" << ">>> Stack: (no trace)";
        clearSelection();
        toast(QStringLiteral("Impossibile caricare i dati del cliente"));
        co_return;
    }
    m_state.clientDetail = detail;
    m_state.loadingClient = false;
    refreshDetail();
    loadCharts();
    // The narrow layout has no detail area, so the client opens on a page of its own, and only if
    // the screen is still showing.
    if (!isWide() && isVisible())
        openClientPage(clientId);
}

// Raising m_selection makes requests still under way count as superseded, so a late answer cannot
// bring the client back.
void NutritionistDashboardScreen::clearSelection()
{
    ++m_selection;
    m_state.selectedClientId.reset();
    m_state.clientDetail.reset();
    m_state.loadingClient = false;
    refreshDetail();
}

QCoro::Task<> NutritionistDashboardScreen::openChatWithClient(NutritionistClientRow row)
{
    // An empty text stands for no picture, so it is passed on as nullopt. row is held by value, as
    // the coroutine can outlast the caller's own copy.
    const std::optional<QString> picture =
        row.picture.isEmpty() ? std::nullopt : std::optional<QString>(row.picture);
    co_await openChatWithUser(this, m_container, row.id, row.name, picture, "[Nutritionist]");
}

// Toasts show one at a time. While m_toastTimer is set one is on screen, so the message just waits
// in m_toasts; otherwise it is shown at once. A hidden screen drops the message.
void NutritionistDashboardScreen::toast(const QString& message)
{
    if (!isVisible())
        return;
    m_toasts << message;
    if (!m_toastTimer)
        showNextToast();
}

// Shows the first waiting message and starts a timer of kToastMs that calls this again, until the
// queue is empty. Two toasts sent together thus come one after the other, the second kToastMs
// later. If the screen is hidden by then, the rest are thrown away.
void NutritionistDashboardScreen::showNextToast()
{
    m_toastTimer.reset();
    if (m_toasts.isEmpty() || !isVisible()) {
        m_toasts.clear();
        return;
    }
    const QString message = m_toasts.takeFirst();
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(message, false, kToastMs);
    QPointer<NutritionistDashboardScreen> self = this;
    m_toastTimer = m_timers->singleShot(std::chrono::milliseconds(kToastMs), [self] {
        if (self)
            self->showNextToast();
    });
}

QLineEdit* NutritionistDashboardScreen::textField(int i) const
{
    if (i < 0 || i >= kTextFields)
        return nullptr;
    // A slot is a QPointer: if the field is deleted along with a parent that took it, the slot
    // turns null and the next call makes a new, empty one. An index outside 0 to kTextFields - 1
    // gives null.
    QPointer<QLineEdit>& slot = m_textFields[i];
    if (!slot) {
        // Made on first use: most sessions open none of the editors that take them.
        auto* self = const_cast<NutritionistDashboardScreen*>(this);
        slot = new QLineEdit(self);
        slot->hide();
    }
    return slot;
}

QWidget* NutritionistDashboardScreen::field(const QString& label, QLineEdit* edit, QWidget* parent)
{
    return nutritionistField(label, edit, parent);
}

// Throws away the cached data and waits for the new. The watch in the constructor brings the
// result or the error to the page; this coroutine only ends the pull indicator, which has to
// happen on failure too.
QCoro::Task<> NutritionistDashboardScreen::pullToRefresh()
{
    QPointer<NutritionistDashboardScreen> self = this;
    QPointer<PullRefreshArea> pull = m_pull;
    ProviderContainer& container = m_container;
    container.invalidate(nutritionistDataProvider);
    try {
        co_await container.future(nutritionistDataProvider);
    } catch (...) {
        // The failure shows as the page's error.
    }
    if (self && pull)
        pull->setRefreshing(false);
}

void NutritionistDashboardScreen::resizeEvent(QResizeEvent*)
{
    refreshPage();
}

void NutritionistDashboardScreen::showEvent(QShowEvent*)
{
    // The window may have changed width while another branch showed.
    refreshPage();
}

// Serves two kinds of watched widget: the wide list's empty label, for placing the icon, and the
// viewports of the client lists, for clicks. Other event types go to the base class.
bool NutritionistDashboardScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == m_wideList->emptyLabel()) {
        const QWidget* label = m_wideList->emptyLabel();
        // Centres the icon and ends it 16 above the label's middle: in a 300 by 400 label, a 40 by
        // 40 icon goes to x = 130, y = 144.
        m_emptyIcon->move((label->width() - m_emptyIcon->width()) / 2, label->height() / 2 - 16 - m_emptyIcon->height());
        return false;
    }
    if (event->type() != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    auto* viewport = qobject_cast<QWidget*>(watched);
    auto* view = viewport ? qobject_cast<QListView*>(viewport->parentWidget()) : nullptr;
    if (!view || !view->property("nutritionistRows").toBool())
        return QWidget::eventFilter(watched, event);
    auto* e = static_cast<QMouseEvent*>(event);
    const QPoint pos = e->position().toPoint();
    const QModelIndex index = view->indexAt(pos);
    if (e->button() != Qt::LeftButton || !index.isValid())
        return false;
    // The views show a proxy, whose row numbers differ from the model's once a search hides rows,
    // so the index is mapped back first. When the search leaves only model rows 2 and 5, view row
    // 1 can stand for model row 5.
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(view->model());
    const int source = proxy ? proxy->mapToSource(index).row() : index.row();
    if (source < 0 || source >= m_model->rows().size())
        return false;
    // A copy, since the coroutines started below may go on after new data has replaced the model's
    // rows.
    const NutritionistClientRow row = m_model->rows().at(source);
    // The same chatButtonRect that placed the painted button decides the hit. The collapsed
    // avatars have no button, so a click on one selects the client.
    if (view != m_collapsedList && NutritionistClientDelegate::chatButtonRect(view->visualRect(index)).contains(pos))
        fireAndForget(openChatWithClient(row), "[Nutritionist]");
    else
        fireAndForget(selectClient(row.id), "[Nutritionist]");
    return true;
}

// Creates the planner on first use. setMainView tests m_planner directly where it only wants one
// that already exists.
NutritionistPlanner* NutritionistDashboardScreen::planner()
{
    if (!m_planner)
        m_planner = NutritionistPlannerArea::openPlanner(m_container, this);
    return m_planner;
}
