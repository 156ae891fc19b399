/*
 * Shows the client's workouts and splits in two tabs and runs the actions on them: create,
 * preview, edit, activate, delete and share. The host's workouts provider is watched, its value is
 * kept in m_record, and render fills the current tab's model from it. Card clicks and menus come
 * back from the delegates as row numbers, which are looked up in the models. Requests run as
 * coroutines that may outlast the widget, so they copy what they need before waiting and check a
 * QPointer before touching members again. After a successful change they invalidate the provider
 * instead of editing the lists.
 */
#include "features/workouts/list/workout_list_view.h"

#include "core/models/auth_state.h"
#include "core/net/user_error_text.h"
#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_ops_provider.h"
#include "features/community/community_provider.h"
#include "features/community/share_to_community_sheet.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/workouts/builder/workout_builder_route.h"
#include "features/workouts/client_workout_ops.h"
#include "features/workouts/list/workout_cards.h"
#include "features/workouts/list/workout_list_logic.h"
#include "features/workouts/list/workout_list_routes.h"
#include "features/workouts/workout_ops_provider.h"
#include "kit/card_list_view.h"
#include "kit/app_menu.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"

#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>


namespace {

// These are indices into m_body and must follow the order of the addWidget calls in the
// constructor.
enum WorkoutBodyPage { kBodyLoading = 0, kBodyError, kBodyWorkouts, kBodySplits };
// Likewise the page order of m_workoutsPage. The splits page has no enum and uses 0 for the empty
// state and 1 for the list.
enum WorkoutsTabPage { kWorkoutsEmpty = 0, kWorkoutsNoMatch, kWorkoutsList };

// The view takes ownership of neither the model nor the delegate; both need another owner that
// lives as long as the list.
QListView* workoutCardList(const char* name, QAbstractItemModel* model,
                           QAbstractItemDelegate* delegate, QWidget* parent)
{
    auto* v = new CardListView(parent);
    v->setObjectName(QString::fromLatin1(name));
    v->setModel(model);
    v->setItemDelegate(delegate);
    v->setFrameShape(QFrame::NoFrame);
    // Cards are not selectable; clicks reach the widget through the delegates' signals instead.
    v->setSelectionMode(QAbstractItemView::NoSelection);
    v->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lets Qt measure one row and reuse the size, which holds only while all rows of a list have
    // the same height.
    v->setUniformItemSizes(true);
    // Move events then arrive without a pressed button as well.
    v->setMouseTracking(true);
    v->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    return v;
}

// A centred block: a tinted square with an icon, a title, a text and a button.
QWidget* workoutEmptyState(const QString& icon, const QString& title, const QString& text,
                           PrimaryButton* button, QLabel* hint, QWidget* parent)
{
    // The stretches before and after the content keep the block vertically centred. The button and
    // the hint are adopted by the returned widget, so callers can create them without a parent;
    // the button is required, the hint may be null.
    auto* w = new QWidget(parent);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(12);
    col->addStretch();
    auto* square = new QLabel(w);
    square->setFixedSize(80, 80);
    square->setAlignment(Qt::AlignCenter);
    square->setPixmap(IconsaxIcon::pixmap(icon, 36, AppColors::primary, w->devicePixelRatioF()));
    // HexArgb keeps the alpha in the colour's name. The default form would drop it and turn the
    // 12% tint into a solid square.
    square->setStyleSheet(QStringLiteral("background: %1; border-radius: 24px;")
                              .arg(AppColors::withOpacity(AppColors::primary, 0.12).name(QColor::HexArgb)));
    col->addWidget(square, 0, Qt::AlignHCenter);
    auto* heading = new QLabel(title, w);
    heading->setFont(AppTheme::font(20, 800));
    StyledText::setTextColour(heading, AppColors::text);
    heading->setAlignment(Qt::AlignCenter);
    col->addWidget(heading);
    auto* body = new QLabel(text, w);
    body->setAlignment(Qt::AlignCenter);
    StyledText::setTextColour(body, AppColors::textSecondary);
    col->addWidget(body);
    col->addSpacing(8);
    button->setParent(w);
    button->setFullWidth(true);
    col->addWidget(button);
    if (hint) {
        hint->setParent(w);
        hint->setAlignment(Qt::AlignCenter);
        StyledText::setTextColour(hint, AppColors::textHint);
        col->addWidget(hint);
    }
    col->addStretch();
    return w;
}

// Both tabs share one template, so a tab's size does not change with selection; only the two
// colours do. The unselected background is written with its alpha, as plain transparent would
// otherwise come out as solid black.
QString workoutTabStyle(bool selected)
{
    return QStringLiteral("QPushButton { color: %1; background: %2; border: none;"
                          " border-radius: 12px; padding: 10px; font-weight: 700; font-size: 14px; }")
        .arg((selected ? AppColors::onPrimary : AppColors::textSecondary).name(QColor::HexArgb),
             (selected ? AppColors::primary : QColor(Qt::transparent)).name(QColor::HexArgb));
}

QAction* workoutMenuAction(QMenu* menu, const QString& text, const char* value, const QColor& dot,
                           bool enabled)
{
    QAction* a = menu->addAction(text);
    // The value serves twice: as the object name, for example "menu_edit", and as the action's
    // data, which the menu handlers compare to choose what to run.
    a->setObjectName(QStringLiteral("menu_") + QLatin1String(value));
    a->setData(QString::fromLatin1(value));
    a->setEnabled(enabled);
    // A default-constructed colour is invalid and means an entry without a dot.
    if (dot.isValid()) {
        QPixmap pm(10, 10);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        // The circle is 8 pixels wide in a 10 pixel pixmap, leaving a pixel on each side for the
        // smoothed edge.
        p.drawEllipse(1, 1, 8, 8);
        a->setIcon(QIcon(pm));
    }
    return a;
}

// The publish of a share: by value, since the sheet may close while it runs.
QCoro::Task<> workoutSharePublish(ProviderContainer* container,
                                  std::shared_ptr<ClientCommunityOps> ops, bool isSplit, QString id,
                                  QString caption, QString scope)
{
    // An empty caption is passed on as no content at all, not as an empty text.
    const std::optional<QString> content =
        caption.isEmpty() ? std::nullopt : std::optional<QString>(caption);
    if (isSplit)
        co_await ops->shareSplitToCommunity(id, content, scope);
    else
        co_await ops->shareWorkoutToCommunity(id, content, scope);
    // Reached only when the share succeeded, since an exception leaves the coroutine at the
    // co_await. A global share also refreshes the local feed, while a share in another scope
    // refreshes just its own.
    container->invalidate(communityFeedProvider(scope));
    if (scope == QLatin1String("global"))
        container->invalidate(communityFeedProvider(QStringLiteral("local")));
}

} // namespace

// Builds the whole tree once; later changes only switch stacked pages, refill models and restyle.
// The provider is watched last, because its callback uses the pages, models and labels created
// before it. The container is kept by reference and must outlive the widget.
WorkoutListView::WorkoutListView(ProviderContainer& container, WorkoutsHost host,
                                 std::optional<QString> partnerId, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_host(std::move(host))
    , m_partnerId(std::move(partnerId))
    , m_search(new QLineEdit(this))
    , m_body(new QStackedWidget(this))
    , m_error(new QLabel(this))
    , m_workoutsPage(new QStackedWidget(this))
    , m_splitsPage(new QStackedWidget(this))
    , m_workoutModel(new WorkoutCardModel(this))
    , m_splitModel(new SplitCardModel(this))
    , m_splitEmptyButton(new PrimaryButton(QStringLiteral("Crea Split")))
    , m_splitEmptyHint(new QLabel(QStringLiteral("Crea prima un allenamento nella tab Workout")))
    , m_create(new PrimaryButton(this))
{
    setObjectName(QStringLiteral("WorkoutListView"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* columnWidget = new QWidget(this);
    // On wide windows the column stops growing at 640 pixels.
    columnWidget->setMaximumWidth(640);
    outer->addWidget(columnWidget);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Header: back to the home (a replacement, not a pop) and the title.
    auto* header = new QHBoxLayout;
    auto* back = new QPushButton(this);
    back->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("arrow-back"), 20, AppColors::text, 2.0)));
    back->setIconSize(QSize(20, 20));
    back->setObjectName(QStringLiteral("workoutsBack"));
    back->setFixedSize(40, 40);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; color: %1; background: %2; border: none;"
                                       " border-radius: 20px; font-size: 20px; }")
                            .arg(AppColors::text.name(), AppColors::white(0.06).name(QColor::HexArgb)));
    auto* title = new QLabel(QStringLiteral("I Miei Allenamenti"), this);
    title->setObjectName(QStringLiteral("workoutsTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(AppTheme::font(18, 800));
    StyledText::setTextColour(title, AppColors::text);
    header->addWidget(back);
    header->addWidget(title, 1);
    // Balances the 40 pixel back button on the left, so the title is centred in the column and not
    // just in the space beside the button.
    header->addSpacing(40);
    column->addLayout(header);

    auto* tabsBox = new QWidget(this);
    tabsBox->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px;")
                               .arg(AppColors::surface.name()));
    auto* tabs = new QHBoxLayout(tabsBox);
    tabs->setContentsMargins(4, 4, 4, 4);
    const QString tabNames[] = {QStringLiteral("Workout"), QStringLiteral("Split")};
    // The loop index is the value handed to setTab and also the position in m_tabs, so the names
    // must stay in the order of the tab constants.
    for (int i = 0; i < 2; ++i) {
        auto* b = new QPushButton(tabNames[i], tabsBox);
        b->setObjectName(QStringLiteral("workoutsTab_") + QString::number(i));
        b->setCursor(Qt::PointingHandCursor);
        tabs->addWidget(b);
        m_tabs.append(b);
        connect(b, &QPushButton::clicked, this, [this, i] { setTab(i); });
    }
    column->addWidget(tabsBox);

    m_search->setObjectName(QStringLiteral("workoutsSearch"));
    m_search->setPlaceholderText(QStringLiteral("Cerca allenamento…"));
    m_search->setClearButtonEnabled(true);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: none;"
                                           " border-radius: 14px; padding: 11px 14px; }")
                                .arg(AppColors::text.name(), AppColors::surface.name()));
    // Fires on typing and on the clear button alike; setQuery drops changes that make no
    // difference.
    connect(m_search, &QLineEdit::textChanged, this, &WorkoutListView::setQuery);
    column->addWidget(m_search);

    // Body: loading, error, the workouts tab, the splits tab.
    m_body->setObjectName(QStringLiteral("workoutsBody"));
    // The first page added to a stacked widget becomes the current one, so the shimmer shows until
    // a state arrives.
    m_body->addWidget(new ListShimmer(6, 44, m_body));
    m_error->setObjectName(QStringLiteral("workoutsError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    StyledText::setTextColour(m_error, AppColors::grey500);
    m_body->addWidget(m_error);

    // Created without a parent; workoutEmptyState adopts it.
    auto* emptyCreate = new PrimaryButton(QStringLiteral("Crea Allenamento"));
    emptyCreate->setObjectName(QStringLiteral("workoutsEmptyCreate"));
    emptyCreate->setAction([this] { openBuilder(std::nullopt); });
    // Must be added first: this is page kWorkoutsEmpty, followed by the no-match label and then
    // the list.
    m_workoutsPage->addWidget(workoutEmptyState(
        QStringLiteral("dumbbell"), QStringLiteral("Nessun Allenamento"),
        QStringLiteral("Crea il tuo primo allenamento\nper iniziare ad allenarti."), emptyCreate,
        nullptr, m_workoutsPage));
    auto* noMatch = new QLabel(QStringLiteral("Nessun allenamento trovato"), m_workoutsPage);
    noMatch->setObjectName(QStringLiteral("workoutsNoMatch"));
    noMatch->setAlignment(Qt::AlignCenter);
    StyledText::setTextColour(noMatch, AppColors::grey500);
    m_workoutsPage->addWidget(noMatch);
    // The delegate and the model belong to this widget, not to the list that uses them.
    auto* workoutDelegate = new WorkoutCardDelegate(this);
    m_workoutList = workoutCardList("workoutsList", m_workoutModel, workoutDelegate, m_workoutsPage);
    m_workoutsPage->addWidget(m_workoutList);
    m_body->addWidget(m_workoutsPage);

    m_splitEmptyButton->setObjectName(QStringLiteral("splitsEmptyCreate"));
    m_splitEmptyButton->setIconName(QStringLiteral("add-item"));
    m_splitEmptyHint->setObjectName(QStringLiteral("splitsEmptyHint"));
    // The member button and hint get their parent here. render later changes the button's action
    // and the hint's visibility, which is why they are members, unlike their workout counterparts.
    m_splitsPage->addWidget(workoutEmptyState(
        QStringLiteral("calendar"), QStringLiteral("Nessuna Split"),
        QStringLiteral("Organizza i tuoi allenamenti\nin una programmazione settimanale."),
        m_splitEmptyButton, m_splitEmptyHint, m_splitsPage));
    auto* splitDelegate = new SplitCardDelegate(this);
    m_splitList = workoutCardList("splitsList", m_splitModel, splitDelegate, m_splitsPage);
    m_splitsPage->addWidget(m_splitList);
    m_body->addWidget(m_splitsPage);
    column->addWidget(m_body, 1);

    m_create->setObjectName(QStringLiteral("workoutsCreate"));
    m_create->setFullWidth(true);
    m_create->setAction([this] { handleCreate(); });
    column->addWidget(m_create);

    connect(back, &QPushButton::clicked, this, [this] {
        m_container.read(appNavigatorProvider)->go(QStringLiteral("/home"));
    });
    // The row is checked against the model's current size, as it is used as an index into the
    // list.
    connect(workoutDelegate, &WorkoutCardDelegate::cardClicked, this, [this](int row) {
        if (row < m_workoutModel->workouts().size())
            openWorkoutPreview(*m_container.read(appNavigatorProvider), m_workoutModel->workouts()[row]);
    });
    connect(workoutDelegate, &WorkoutCardDelegate::menuRequested, this,
            &WorkoutListView::showWorkoutMenu);
    connect(splitDelegate, &SplitCardDelegate::cardClicked, this, [this](int row) {
        if (row < m_splitModel->splits().size())
            openSplitEditorFor(m_splitModel->splits()[row]);
    });
    connect(splitDelegate, &SplitCardDelegate::menuRequested, this, &WorkoutListView::showSplitMenu);

    // Gives the tabs, the search field and the create button their first state. There is no record
    // yet, so the render inside it returns at once and the shimmer stays.
    setTab(workoutTab);
    // Without a provider nothing is watched and the body stays on the loading page.
    if (m_host.workouts) {
        std::function<void(const AsyncValue<QJsonObject>&)> follow =
            [this](const AsyncValue<QJsonObject>& v) {
                // The value is tested first, so a state that has one is shown and the other two
                // branches are not reached.
                if (v.hasValue()) {
                    m_record = *v.value;
                    render();
                } else if (v.hasError()) {
                    // Dropping the record also blocks render, which otherwise would replace the
                    // error page as soon as the user changed tab or typed a search.
                    m_record.reset();
                    m_error->setText(QStringLiteral("Errore: ") + kindMessage(v.exception, "[Workouts]"));
                    m_body->setCurrentIndex(kBodyError);
                } else {
                    // As with an error, the record is cleared so that a tab change cannot bring
                    // back old cards over the shimmer.
                    m_record.reset();
                    m_body->setCurrentIndex(kBodyLoading);
                }
            };
        m_container.watch(*m_host.workouts, this, std::move(follow));
    }
}

// A value other than splitTab selects the workouts tab, so m_tab holds one of the two constants.
// The search field is hidden on the split tab, but m_query is kept and applies again on return.
void WorkoutListView::setTab(int tab)
{
    m_tab = tab == splitTab ? splitTab : workoutTab;
    for (int i = 0; i < m_tabs.size(); ++i) {
        m_tabs[i]->setStyleSheet(workoutTabStyle(i == m_tab));
        m_tabs[i]->setProperty("selected", i == m_tab);
    }
    m_search->setVisible(m_tab == workoutTab);
    m_create->setLabel(m_tab == workoutTab ? QStringLiteral("Crea Nuovo Workout")
                                           : QStringLiteral("Crea Nuovo Split"));
    // render fills only the current tab's model, so the newly chosen tab has to be filled here.
    render();
}

void WorkoutListView::setQuery(const QString& text)
{
    const QString q = workoutlist::queryOf(text);
    // The comparison uses the cleaned query: going from "push" to "Push " changes the field but
    // not the result, so the cards are not rebuilt.
    if (q == m_query)
        return;
    m_query = q;
    render();
}

// Brings the body in line with the record, the tab and the query, and is called whenever one of
// them changes. Without a record it does nothing, which leaves the loading or error page in place.
void WorkoutListView::render()
{
    if (!m_record)
        return;
    const QJsonObject& record = *m_record;
    const QList<QJsonObject> workouts = workoutlist::mapsOf(record.value(QStringLiteral("workouts")));
    if (m_tab == splitTab) {
        const QList<QJsonObject> splits = workoutlist::mapsOf(record.value(QStringLiteral("splits")));
        m_splitModel->setSplits(splits, workouts);
        // A split plans existing workouts, so with none the empty state's button loses its action
        // and the hint explains why. Both are set on each pass, because the first workout may
        // arrive later.
        const bool canCreate = !workouts.isEmpty();
        if (canCreate)
            m_splitEmptyButton->setAction([this] { openSplitEditorFor(std::nullopt); });
        else
            m_splitEmptyButton->setAction({});
        m_splitEmptyHint->setVisible(!canCreate);
        m_splitsPage->setCurrentIndex(splits.isEmpty() ? 0 : 1);
        m_body->setCurrentIndex(kBodySplits);
        return;
    }
    m_body->setCurrentIndex(kBodyWorkouts);
    // Tests the unfiltered list, so "no workouts yet" is kept apart from "nothing matches the
    // search". The model is emptied too, so no old cards remain behind the page.
    if (workouts.isEmpty()) {
        m_workoutModel->setWorkouts({}, std::nullopt);
        m_workoutsPage->setCurrentIndex(kWorkoutsEmpty);
        return;
    }
    const QList<QJsonObject> kept = workoutlist::visibleWorkouts(record, m_query);
    // Today's id comes from the whole record. If the search hides that workout, no visible card is
    // marked.
    m_workoutModel->setWorkouts(kept, workoutlist::todayWorkoutId(record));
    m_workoutsPage->setCurrentIndex(kept.isEmpty() ? kWorkoutsNoMatch : kWorkoutsList);
}

// Reads the provider's present state, not m_record or the model, so the search does not narrow the
// result. It is empty while the provider has no value, or when the host has no provider.
QList<QJsonObject> WorkoutListView::currentWorkouts() const
{
    if (!m_host.workouts)
        return {};
    const AsyncValue<QJsonObject>& v = m_container.state(*m_host.workouts)->value();
    return v.hasValue() ? workoutlist::mapsOf(v.value->value(QStringLiteral("workouts"))) : QList<QJsonObject>();
}

void WorkoutListView::handleCreate()
{
    if (m_tab == workoutTab) {
        openBuilder(std::nullopt);
        return;
    }
    // The create button stays visible on the split tab even without workouts, so the condition is
    // checked on the click and answered with a message.
    if (currentWorkouts().isEmpty()) {
        snack(QStringLiteral("Crea prima un allenamento"));
        return;
    }
    openSplitEditorFor(std::nullopt);
}

void WorkoutListView::openBuilder(const std::optional<QJsonObject>& existing)
{
    openWorkoutBuilder(*m_container.read(appNavigatorProvider), existing);
}

// Hands the editor the full list of workouts, whatever is typed in the search field. Without an
// existing split the editor starts a new one.
void WorkoutListView::openSplitEditorFor(const std::optional<QJsonObject>& existing)
{
    openSplitEditor(*m_container.read(appNavigatorProvider), currentWorkouts(), existing);
}

void WorkoutListView::snack(const QString& text, bool isError)
{
    // Without an overlay host above this widget the message is dropped silently.
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, isError, kSnackMs);
}

// False while nobody is signed in as well as for a user without gyms. The share sheet receives the
// result.
bool WorkoutListView::hasGym() const
{
    const AuthState& state = m_container.read(authProvider)->state();
    return state.user && !state.user->gyms.isEmpty();
}

void WorkoutListView::showWorkoutMenu(int row, const QPoint& at)
{
    if (row >= m_workoutModel->workouts().size())
        return;
    // Copied, not referenced: a refresh may replace the model's list while the menu is open, and
    // the row could then mean another workout.
    const QJsonObject workout = m_workoutModel->workouts()[row];
    const QString id = workoutlist::valueText(workout.value(QStringLiteral("id")));
    // Closes the previous menu first, so two card menus are not open together.
    if (m_menu)
        m_menu->close();
    auto* menu = new AppMenu(this);
    menu->setObjectName(QStringLiteral("workoutCardMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The enabled flags are those of the moment the menu opens. The coroutines test the same sets
    // again, so an entry that has become outdated cannot start a second request.
    workoutMenuAction(menu, QStringLiteral("Attiva per oggi"), "activate", AppColors::primary,
                      !m_activating.contains(id));
    workoutMenuAction(menu, QStringLiteral("Modifica"), "edit", {}, true);
    workoutMenuAction(menu, QStringLiteral("Condividi"), "share", {}, true);
    AppMenu::setDanger(workoutMenuAction(menu, QStringLiteral("Elimina"), "delete",
                                         AppColors::error, !m_deleting.contains(id)));
    // The handler keeps its own copies of the workout and its id, so it acts on the card that was
    // clicked. The requests are started without waiting, and the menu can be deleted meanwhile.
    connect(menu, &QMenu::triggered, this, [this, workout, id](QAction* a) {
        const QString value = a->data().toString();
        if (value == QLatin1String("activate"))
            fireAndForget(activateWorkout(id), "[Workouts]");
        else if (value == QLatin1String("edit"))
            openBuilder(workout);
        else if (value == QLatin1String("share"))
            fireAndForget(shareWorkout(workout), "[Workouts]");
        else if (value == QLatin1String("delete"))
            fireAndForget(deleteWorkout(id), "[Workouts]");
    });
    m_menu = menu;
    menu->popupAt(at);
}

void WorkoutListView::showSplitMenu(int row, const QPoint& at)
{
    if (row >= m_splitModel->splits().size())
        return;
    const QJsonObject split = m_splitModel->splits()[row];
    const QString id = workoutlist::valueText(split.value(QStringLiteral("id")));
    if (m_menu)
        m_menu->close();
    auto* menu = new AppMenu(this);
    menu->setObjectName(QStringLiteral("splitCardMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    workoutMenuAction(menu, QStringLiteral("Modifica"), "edit", {}, true);
    workoutMenuAction(menu, QStringLiteral("Condividi"), "share", {}, true);
    // Splits and workouts share m_deleting. The prefix keeps them apart: deleting workout 7 stores
    // "7" and does not disable the entry of split 7, which looks for "split:7".
    AppMenu::setDanger(workoutMenuAction(menu, QStringLiteral("Elimina"), "delete",
                                         AppColors::error,
                                         !m_deleting.contains(QStringLiteral("split:") + id)));
    connect(menu, &QMenu::triggered, this, [this, split, id](QAction* a) {
        const QString value = a->data().toString();
        if (value == QLatin1String("edit"))
            openSplitEditorFor(split);
        else if (value == QLatin1String("share"))
            fireAndForget(shareSplit(split), "[Workouts]");
        else if (value == QLatin1String("delete"))
            fireAndForget(deleteSplit(id), "[Workouts]");
    });
    m_menu = menu;
    menu->popupAt(at);
}

QCoro::Task<> WorkoutListView::activateWorkout(QString id)
{
    // One request per workout at a time: its entry stays disabled until the answer.
    if (id.isEmpty() || m_activating.contains(id))
        co_return;
    m_activating.insert(id);
    // The container, the host and the operations are copied into locals because the widget may be
    // destroyed during the request, and the steps after it must not go through this. The container
    // itself has to outlive the request.
    ProviderContainer* container = &m_container;
    const WorkoutsHost host = m_host;
    std::shared_ptr<ClientWorkoutOps> ops = m_container.read(clientWorkoutOpsProvider);
    QPointer<WorkoutListView> self = this;
    std::exception_ptr failure;
    try {
        co_await ops->activateWorkout(id);
    } catch (...) {
        // Kept for later, so that success and failure share the same cleanup below.
        failure = std::current_exception();
    }
    // The refresh comes before the check on self: the server's data has changed even if the user
    // has left, and other users of the provider must see it.
    if (!failure) {
        if (host.workouts)
            container->invalidate(*host.workouts);
        if (host.invalidateProfile)
            host.invalidateProfile(*container);
    }
    if (!self)
        co_return;
    // Removed after success and failure alike; otherwise the entry would stay disabled for as long
    // as the widget lives.
    m_activating.remove(id);
    if (failure)
        snack(QStringLiteral("Errore: ") + workoutlist::errorText(failure), true);
    else
        snack(QStringLiteral("Allenamento attivato per oggi"));
}

// Asks first, then deletes. The id stays in m_deleting from the question to the answer, and each
// way out with a living widget takes it off again.
QCoro::Task<> WorkoutListView::deleteWorkout(QString id)
{
    if (id.isEmpty() || m_deleting.contains(id))
        co_return;
    // Held from the question on: a second menu cannot ask again meanwhile.
    m_deleting.insert(id);
    QPointer<WorkoutListView> self = this;
    const bool yes = co_await confirmDestructive(this, QStringLiteral("Elimina Allenamento"),
                                                 QStringLiteral("Sei sicuro di voler eliminare questo allenamento?"));
    // Nothing to clean up here: the set is gone with the widget. The members may be read again
    // below only because this check passed.
    if (!self)
        co_return;
    if (!yes) {
        m_deleting.remove(id);
        co_return;
    }
    ProviderContainer* container = &m_container;
    const WorkoutsHost host = m_host;
    std::shared_ptr<ClientWorkoutOps> ops = m_container.read(clientWorkoutOpsProvider);
    std::exception_ptr failure;
    try {
        co_await ops->deleteClientWorkout(id);
    } catch (...) {
        failure = std::current_exception();
    }
    // As in activateWorkout, the data is refreshed even when the widget no longer exists.
    if (!failure) {
        if (host.workouts)
            container->invalidate(*host.workouts);
        if (host.invalidateProfile)
            host.invalidateProfile(*container);
    }
    if (!self)
        co_return;
    m_deleting.remove(id);
    // Only a failure is announced; after a success the refreshed list is the answer.
    if (failure)
        snack(QStringLiteral("Errore: ") + workoutlist::errorText(failure), true);
}

QCoro::Task<> WorkoutListView::deleteSplit(QString id)
{
    // The same key that showSplitMenu tests, so the menu's delete entry is disabled while the
    // question or the request is pending.
    const QString key = QStringLiteral("split:") + id;
    if (id.isEmpty() || m_deleting.contains(key))
        co_return;
    m_deleting.insert(key);
    QPointer<WorkoutListView> self = this;
    const bool yes = co_await confirmDestructive(this, QStringLiteral("Elimina Split"),
                                                 QStringLiteral("Sei sicuro di voler eliminare questa split?"));
    // The dialog can outlast the widget, so self is tested before the answer is used, as removing
    // the key needs the member set.
    if (!self)
        co_return;
    if (!yes) {
        m_deleting.remove(key);
        co_return;
    }
    ProviderContainer* container = &m_container;
    const WorkoutsHost host = m_host;
    std::shared_ptr<ClientWorkoutOps> ops = m_container.read(clientWorkoutOpsProvider);
    std::exception_ptr failure;
    try {
        co_await ops->deleteSplit(id);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the workouts record: the dashboard's data set does not hold splits.
    if (!failure && host.workouts)
        container->invalidate(*host.workouts);
    if (!self)
        co_return;
    m_deleting.remove(key);
    if (failure)
        snack(QStringLiteral("Errore: ") + workoutlist::errorText(failure), true);
}

QCoro::Task<> WorkoutListView::shareWorkout(QJsonObject workout)
{
    // Not a coroutine itself: it passes on the task of shareItem, which takes the object by value
    // and so keeps it alive across its waits.
    return shareItem(std::move(workout), false);
}

QCoro::Task<> WorkoutListView::shareSplit(QJsonObject split)
{
    return shareItem(std::move(split), true);
}

// Shares a workout or a split through the same sheet; the flag selects the name field, the wording
// and the operation. An item without an id cannot be addressed and ends it before the sheet opens.
QCoro::Task<> WorkoutListView::shareItem(QJsonObject item, bool isSplit)
{
    const QString id = workoutlist::valueText(item.value(QStringLiteral("id")));
    if (id.isEmpty())
        co_return;
    const QString noun = isSplit ? QStringLiteral("split") : QStringLiteral("workout");
    const QString name = item.value(isSplit ? QStringLiteral("name") : QStringLiteral("title")).toString().trimmed();
    // A workout titled "Push A" proposes "Ho condiviso il mio workout: Push A". A blank or missing
    // name is replaced by "Workout" or "Split".
    const QString caption = QStringLiteral("Ho condiviso il mio ") + noun + QStringLiteral(": ")
        + (name.isEmpty() ? (isSplit ? QStringLiteral("Split") : QStringLiteral("Workout")) : name);
    // Shared between this coroutine and the publish callback: the callback writes the chosen
    // scope, and the message at the end reads it. Shared ownership keeps it valid for whichever
    // finishes last.
    auto scope = std::make_shared<QString>();
    ProviderContainer* container = &m_container;
    std::shared_ptr<ClientCommunityOps> ops = m_container.read(clientCommunityOpsProvider);
    // A plain lambda that calls a coroutine. The captures are copied into workoutSharePublish's
    // parameters, so the running publish does not depend on this closure still existing.
    ShareToCommunityPublish publish = [container, ops, isSplit, id, scope](QString text, QString chosen) {
        *scope = chosen;
        return workoutSharePublish(container, ops, isSplit, id, std::move(text), std::move(chosen));
    };
    QPointer<WorkoutListView> self = this;
    const bool published = co_await showShareToCommunitySheet(
        this, caption, hasGym(), std::move(publish), QStringLiteral("Condividi questo ") + noun);
    // A sheet that ends without publishing shows no message, and neither does a widget that is
    // gone.
    if (!self || !published)
        co_return;
    const QString subject = isSplit ? QStringLiteral("Split") : QStringLiteral("Workout");
    // Scope "global" gives the global message; a different scope is worded as the user's gym.
    snack(*scope == QLatin1String("global") ? subject + QStringLiteral(" condiviso in Globale")
                                            : subject + QStringLiteral(" condiviso nella tua palestra"));
}

// Fills the full rectangle, so the transparent card lists and the gaps between the blocks show the
// theme's background.
void WorkoutListView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), AppColors::background);
}
