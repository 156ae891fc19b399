/*
 * Builds the widget trees of the trainer's workouts screen: a desktop page with three columns and
 * a mobile page with three tabs. Free functions make the shared parts, such as panels, card lists,
 * tab bars and the text for an empty list; the build methods put them together and keep what the
 * screen needs later in its members. Each page has its own models and search fields, but a search
 * or a tap on either leads to the same screen methods. The code only builds and connects: it puts
 * no rows in the models, and both pages are returned without a parent.
 */
#include "workspaces/trainer/workouts/trainer_workouts_screen.h"

#include "core/theme/theme.h"
#include "core/theme/trainer_workouts_palette.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/trainer_provider.h"
#include "workspaces/trainer/workouts/client_drop_list.h"
#include "workspaces/trainer/workouts/workout_builder_panel.h"
#include "workspaces/trainer/workouts/workouts_list_models.h"
#include "workspaces/trainer/workouts/workouts_rules.h"
#include "workspaces/trainer/workouts/workouts_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tw = trainerworkouts;
namespace ui = workoutsui;

namespace {

// A faintly lighter rounded panel: header (icon, title, optional plus) and its content.
QWidget* desktopColumn(const QString& title, const QString& icon, const QColor& accent, QPushButton** plus,
                       const QString& plusName, QWidget* content, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("desktopColumn"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("QWidget#desktopColumn { background: %1; border-radius: 20px; }")
                             .arg(AppColors::white(0.03).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new IconsaxIcon(icon, 18, accent, panel));
    head->addWidget(StyledText::label(title, 14, 600, AppColors::grey300, panel), 1);
    // With a null plus the header has no button and plusName goes unused, as for the clients.
    // Otherwise the new button is written to the caller's pointer, which is valid only after this
    // call.
    if (plus) {
        *plus = ui::plusButton(plusName, panel, 30);
        head->addWidget(*plus);
    }
    col->addLayout(head);
    // The content comes in with no parent or another one; from here the panel owns it and deletes
    // it.
    content->setParent(panel);
    col->addWidget(content, 1);
    return panel;
}

// A list with its centred grey text when it has no row.
QStackedWidget* withEmptyText(QWidget* view, const QString& text, QWidget* parent, QLabel** label = nullptr,
                              const QString& icon = {})
{
    // Page 0 is the list and page 1 the text. A stacked widget shows the first page it is given,
    // so the list is visible until other code switches. The view moves from its old parent into
    // the stack.
    auto* stack = new QStackedWidget(parent);
    stack->addWidget(view);
    auto* empty = new QWidget(stack);
    auto* v = new QVBoxLayout(empty);
    v->setAlignment(Qt::AlignCenter);
    if (!icon.isEmpty()) {
        auto* big = new IconsaxIcon(icon, 48, AppColors::grey600, empty);
        v->addWidget(big, 0, Qt::AlignHCenter);
    }
    auto* l = StyledText::label(text, 14, 500, AppColors::grey500, empty);
    l->setObjectName(QStringLiteral("listEmptyText"));
    l->setAlignment(Qt::AlignCenter);
    v->addWidget(l);
    stack->addWidget(empty);
    // Only the desktop library passes label, which keeps its text reachable; the other lists leave
    // it null.
    if (label)
        *label = l;
    return stack;
}

// A list of workout or split cards; the desktop's are drag sources carrying their payload.
PayloadListView* cardList(PlanCardModel* model, bool mobile, const QString& name, QWidget* parent)
{
    auto* view = new PayloadListView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setItemDelegate(new PlanCardDelegate(mobile, view));
    view->setDragging(!mobile);
    if (model->kind() == PlanCardModel::Kind::split)
        view->setDragLook(QStringLiteral("calendar"), TrainerWorkoutsPalette::violet);
    // The function looks the row up in the model each time it is called, so the payload belongs to
    // the item the row holds at that moment. Splits and workouts get different payloads, and a
    // mobile list gets none.
    if (!mobile)
        view->setPayloadOf([model](int row) {
            const QJsonObject item = model->itemAt(row);
            return model->kind() == PlanCardModel::Kind::split ? tw::splitPayload(item) : tw::workoutPayload(item);
        });
    return view;
}

QWidget* pageHeader(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* title = StyledText::label(QStringLiteral("Allenamenti"), 28, 800, AppColors::text, box);
    title->setObjectName(QStringLiteral("workoutsTitle"));
    col->addWidget(title);
    col->addWidget(StyledText::label(QStringLiteral("Crea e assegna allenamenti ai tuoi clienti"),
                                     14, 400, AppColors::grey500, box));
    return box;
}

// Gives a tab button's whole style for one state; setting it replaces the former one. Filled is
// the mobile look, where the selected tab has the primary colour and weight 700; the other is the
// desktop centre's, with a light overlay and weight 600.
QString segmentStyle(bool selected, bool filled)
{
    if (filled)
        return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px; padding: 8px 14px;"
                              " font-size: 14px; font-weight: %3; min-height: 0; }")
            .arg(selected ? AppColors::onPrimary.name() : AppColors::grey500.name(),
                 selected ? AppColors::primary.name() : QStringLiteral("transparent"),
                 selected ? QStringLiteral("700") : QStringLiteral("500"));
    // HexArgb keeps the alpha of the overlay: the plain name() gives #rrggbb and would paint it
    // solid.
    return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px; padding: 7px 12px;"
                          " font-size: 13px; font-weight: %3; min-height: 0; }")
        .arg(selected ? AppColors::text.name() : AppColors::grey500.name(),
             selected ? AppColors::white(0.08).name(QColor::HexArgb) : QStringLiteral("transparent"),
             selected ? QStringLiteral("600") : QStringLiteral("500"));
}

// Appends one button per label to the caller's list. The place in that list is the tab number, so
// the list has to be empty before. The prefix names everything: "centreTab" gives the bar
// "centreTabBar" and the buttons "centreTab0" and "centreTab1". Clicks are connected by the
// caller.
QWidget* segmentBar(const QStringList& labels, bool filled, QList<QPushButton*>* buttons, const QString& prefix,
                    QWidget* parent)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName(prefix + QStringLiteral("Bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("QWidget#%1Bar { background: %2; border-radius: 14px; }")
                           .arg(prefix, AppColors::white(0.04).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    for (int i = 0; i < labels.size(); ++i) {
        auto* b = new QPushButton(labels.at(i), bar);
        b->setObjectName(prefix + QString::number(i));
        b->setCursor(Qt::PointingHandCursor);
        // The first tab starts out selected, which fits the first page a stacked widget shows.
        b->setStyleSheet(segmentStyle(i == 0, filled));
        row->addWidget(b, 1);
        buttons->append(b);
    }
    return bar;
}

} // namespace

// Restyles the whole bar, so the former tab loses its mark without being remembered. filled has to
// be the value the bar was built with, true for mobile and false for the centre, or the buttons
// change their look. An index outside the list marks no tab.
void workoutsStyleSegments(const QList<QPushButton*>& buttons, int selected, bool filled)
{
    for (int i = 0; i < buttons.size(); ++i)
        buttons.at(i)->setStyleSheet(segmentStyle(i == selected, filled));
}

// Builds the library, the centre and the clients side by side. Parts made without a parent, such
// as library and m_chipHost, get one when desktopColumn or the scroll area takes them over.
QWidget* TrainerWorkoutsScreen::buildDesktop()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("workoutsDesktop"));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(28, 24, 28, 20);
    col->setSpacing(18);
    col->addWidget(pageHeader(page));
    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);

    // Left: the library.
    auto* library = new QWidget;
    auto* lib = new QVBoxLayout(library);
    lib->setContentsMargins(0, 0, 0, 0);
    lib->setSpacing(10);
    m_dExerciseSearch = ui::searchBar(QStringLiteral("Cerca esercizi..."), library);
    m_dExerciseSearch->setObjectName(QStringLiteral("desktopExerciseSearch"));
    connect(m_dExerciseSearch, &QLineEdit::textChanged, this, [this](const QString& t) { setExerciseSearch(t); });
    lib->addWidget(m_dExerciseSearch);
    auto* chipScroll = new QScrollArea(library);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The chips stay on one line: the height is fixed, there is no vertical bar, and a row that is
    // too wide scrolls sideways with a bar 4 px high.
    chipScroll->setFixedHeight(42);
    chipScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"
                                             " QScrollBar:horizontal { background: transparent; height: 4px; }"
                                             " QScrollBar::handle:horizontal { background: %1; border-radius: 2px; }"
                                             " QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }")
                                  .arg(AppColors::white(0.15).name(QColor::HexArgb)));
    chipScroll->viewport()->setAutoFillBackground(false);
    m_chipHost = new QWidget;
    m_chipHost->setAutoFillBackground(false);
    m_chipRow = new QHBoxLayout(m_chipHost);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    m_chipRow->setSpacing(6);
    chipScroll->setWidget(m_chipHost);
    // Needed again after setWidget, which turns autoFillBackground on and would have a solid strip
    // painted behind the chips.
    m_chipHost->setAutoFillBackground(false);
    lib->addWidget(chipScroll);
    m_dLibrary = new ExerciseLibraryModel(true, this);
    m_dLibraryView = new PayloadListView(library);
    m_dLibraryView->setObjectName(QStringLiteral("desktopLibraryView"));
    m_dLibraryView->setModel(m_dLibrary);
    m_dLibraryView->setItemDelegate(new ExerciseRowDelegate(m_dLibraryView));
    // A dragged row carries the exercise as the model gives it, with no conversion such as the
    // workout and split cards have.
    m_dLibraryView->setPayloadOf([this](int row) { return m_dLibrary->exerciseAt(row); });
    connect(m_dLibraryView, &PayloadListView::tapped, this, [this](int row) {
        // In builder mode the rows are dragged, not opened.
        if (!m_builderMode)
            openExercise(m_dLibrary->exerciseAt(row));
    });
    m_dLibraryStack = withEmptyText(m_dLibraryView, QStringLiteral("Nessun esercizio"), library, &m_dLibraryEmpty);
    lib->addWidget(m_dLibraryStack, 1);
    auto* left = desktopColumn(QStringLiteral("Esercizi"), QStringLiteral("dumbbell"), AppColors::primary,
                               &m_dExerciseAdd, QStringLiteral("exerciseAdd"), library, page);
    // The stretches 10, 12 and 10 share the width. On a page 1112 wide, 56 of margins and 32 of
    // gaps leave 1024, so the sides get 320 and the centre 384, as long as no column needs more as
    // its minimum.
    columns->addWidget(left, 10);

    // Centre: the lists, or the builder.
    m_centre = new QStackedWidget(page);
    m_centre->setObjectName(QStringLiteral("workoutsCentre"));
    // Page 0 holds the lists and page 1 the builder, so the lists show first.
    m_centre->addWidget(buildCentreList(m_centre));
    m_builder = new WorkoutBuilderPanel(m_centre);
    m_centre->addWidget(m_builder);
    // The panel only asks to be closed; leaving goes through the screen, which holds the
    // m_builderMode flag that the library's taps check.
    connect(m_builder, &WorkoutBuilderPanel::closeRequested, this, [this] { exitBuilderMode(); });
    columns->addWidget(m_centre, 12);

    // Right: the clients.
    m_clientColumn = new ClientDropList(m_container, [c = &m_container] { c->invalidate(trainerDataProvider); });
    // The text is stored before refreshClients runs, so a refresh that reads m_clientSearch sees
    // the new one.
    connect(m_clientColumn, &ClientDropList::searchChanged, this, [this](const QString& t) {
        m_clientSearch = t;
        refreshClients();
    });
    columns->addWidget(desktopColumn(QStringLiteral("Clienti"), QStringLiteral("people"), TrainerWorkoutsPalette::green,
                                     nullptr, QString(), m_clientColumn, page),
                       10);
    col->addLayout(columns, 1);
    return page;
}

// Builds the centre's own panel, whose header has a tinted tile and a tab bar that desktopColumn
// does not offer. Its two pages are the workouts with a search field and the splits.
QWidget* TrainerWorkoutsScreen::buildCentreList(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("centreListPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("QWidget#centreListPanel { background: %1; border-radius: 20px; }")
                             .arg(AppColors::white(0.03).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* tile = new QWidget(panel);
    tile->setFixedSize(30, 30);
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                            .arg(AppColors::withOpacity(TrainerWorkoutsPalette::blue, 0.15).name(QColor::HexArgb)));
    // Margins of 6 on each side leave 18 of the tile's 30, exactly the icon's size.
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(6, 6, 6, 6);
    tileLayout->addWidget(new IconsaxIcon(QStringLiteral("document"), 18, TrainerWorkoutsPalette::blue, tile));
    head->addWidget(tile);
    head->addWidget(
        StyledText::label(QStringLiteral("Allenamenti"), 15, 700, AppColors::text, panel), 1);
    m_centrePlus = ui::plusButton(QStringLiteral("centrePlus"), panel, 30);
    head->addWidget(m_centrePlus);
    col->addLayout(head);
    col->addWidget(segmentBar({QStringLiteral("Workout"), QStringLiteral("Split")}, false, &m_centreTabs,
                              QStringLiteral("centreTab"), panel));
    // segmentBar has filled m_centreTabs by now; before that call the loop would connect nothing.
    // Each click passes on its own index.
    for (int i = 0; i < m_centreTabs.size(); ++i)
        connect(m_centreTabs.at(i), &QPushButton::clicked, this, [this, i] { setCentreTab(i); });

    // The pages are added in the order of the labels, 0 for workouts and 1 for splits. A page put
    // between them needs its label at the same place.
    m_centrePages = new QStackedWidget(panel);
    auto* workouts = new QWidget(m_centrePages);
    auto* wl = new QVBoxLayout(workouts);
    wl->setContentsMargins(0, 0, 0, 0);
    wl->setSpacing(10);
    m_dWorkoutSearch = ui::searchBar(QStringLiteral("Cerca workout..."), workouts);
    m_dWorkoutSearch->setObjectName(QStringLiteral("desktopWorkoutSearch"));
    connect(m_dWorkoutSearch, &QLineEdit::textChanged, this, [this](const QString& t) { setWorkoutSearch(t); });
    wl->addWidget(m_dWorkoutSearch);
    m_dWorkouts = new PlanCardModel(PlanCardModel::Kind::workout, this);
    m_dWorkoutView = cardList(m_dWorkouts, false, QStringLiteral("desktopWorkoutView"), workouts);
    // The item is looked up at the tap, so it is the one the row holds then. The last argument is
    // false here and true on the mobile page.
    connect(m_dWorkoutView, &PayloadListView::tapped, this,
            [this](int row) { showWorkoutActions(m_dWorkouts->itemAt(row), false); });
    m_dWorkoutStack = withEmptyText(m_dWorkoutView, QStringLiteral("Nessun workout"), workouts);
    wl->addWidget(m_dWorkoutStack, 1);
    m_centrePages->addWidget(workouts);

    // Splits have no search field, so their stack is the page itself and needs no widget around
    // it.
    m_dSplits = new PlanCardModel(PlanCardModel::Kind::split, this);
    m_dSplitView = cardList(m_dSplits, false, QStringLiteral("desktopSplitView"), m_centrePages);
    connect(m_dSplitView, &PayloadListView::tapped, this, [this](int row) { showSplitActions(m_dSplits->itemAt(row)); });
    m_dSplitStack = withEmptyText(m_dSplitView, QStringLiteral("Nessuno split creato"), m_centrePages, nullptr,
                                  QStringLiteral("calendar"));
    m_centrePages->addWidget(m_dSplitStack);
    col->addWidget(m_centrePages, 1);
    return panel;
}

// Puts the exercises, workouts and splits on one tab each, with no builder and no client column.
QWidget* TrainerWorkoutsScreen::buildMobile()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("workoutsMobile"));
    auto* col = new QVBoxLayout(page);
    // The bottom margin keeps the last rows clear of the shell's floating bar.
    col->setContentsMargins(16, 16, 16, 96);
    col->setSpacing(14);
    col->addWidget(pageHeader(page));
    // The tab indexes are 0 for exercises, 1 for workouts and 2 for splits, and the pages below
    // are added in that same order.
    col->addWidget(segmentBar({QStringLiteral("Esercizi"), QStringLiteral("Workout"), QStringLiteral("Split")}, true,
                              &m_mobileTabs, QStringLiteral("mobileTab"), page));
    for (int i = 0; i < m_mobileTabs.size(); ++i)
        connect(m_mobileTabs.at(i), &QPushButton::clicked, this, [this, i] { setMobileTab(i); });
    m_mobilePages = new QStackedWidget(page);

    // The layout comes back without an owner and addLayout hands it to the page's layout; the two
    // widgets already have the page as their parent.
    auto searchRow = [](QLineEdit* search, QPushButton* add) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(search, 1);
        row->addWidget(add);
        return row;
    };

    auto* exercises = new QWidget(m_mobilePages);
    auto* el = new QVBoxLayout(exercises);
    el->setContentsMargins(0, 0, 0, 0);
    el->setSpacing(10);
    m_mExerciseSearch = ui::searchBar(QStringLiteral("Cerca esercizi..."), exercises);
    m_mExerciseSearch->setObjectName(QStringLiteral("mobileExerciseSearch"));
    connect(m_mExerciseSearch, &QLineEdit::textChanged, this, [this](const QString& t) { setExerciseSearch(t); });
    m_mExerciseAdd = ui::plusButton(QStringLiteral("mobileExerciseAdd"), exercises, 44);
    el->addLayout(searchRow(m_mExerciseSearch, m_mExerciseAdd));
    // The models belong to the screen and not to the page, so they live as long as the screen
    // does.
    m_mLibrary = new ExerciseLibraryModel(false, this);
    m_mLibraryView = new PayloadListView(exercises);
    m_mLibraryView->setObjectName(QStringLiteral("mobileLibraryView"));
    m_mLibraryView->setModel(m_mLibrary);
    m_mLibraryView->setItemDelegate(new ExerciseRowDelegate(m_mLibraryView));
    // A tap opens the exercise whatever m_builderMode says, unlike on the desktop page.
    connect(m_mLibraryView, &PayloadListView::tapped, this, [this](int row) { openExercise(m_mLibrary->exerciseAt(row)); });
    m_mLibraryStack = withEmptyText(m_mLibraryView, QStringLiteral("Nessun esercizio"), exercises);
    el->addWidget(m_mLibraryStack, 1);
    m_mobilePages->addWidget(exercises);

    auto* workouts = new QWidget(m_mobilePages);
    auto* wl = new QVBoxLayout(workouts);
    wl->setContentsMargins(0, 0, 0, 0);
    wl->setSpacing(10);
    m_mWorkoutSearch = ui::searchBar(QStringLiteral("Cerca workout..."), workouts);
    m_mWorkoutSearch->setObjectName(QStringLiteral("mobileWorkoutSearch"));
    connect(m_mWorkoutSearch, &QLineEdit::textChanged, this, [this](const QString& t) { setWorkoutSearch(t); });
    m_mWorkoutAdd = ui::plusButton(QStringLiteral("mobileWorkoutAdd"), workouts, 44);
    wl->addLayout(searchRow(m_mWorkoutSearch, m_mWorkoutAdd));
    m_mWorkouts = new PlanCardModel(PlanCardModel::Kind::workout, this);
    // Passing true turns dragging off, so these cards get no payload.
    m_mWorkoutView = cardList(m_mWorkouts, true, QStringLiteral("mobileWorkoutView"), workouts);
    connect(m_mWorkoutView, &PayloadListView::tapped, this,
            [this](int row) { showWorkoutActions(m_mWorkouts->itemAt(row), true); });
    m_mWorkoutStack = withEmptyText(m_mWorkoutView, QStringLiteral("Nessun workout"), workouts);
    wl->addWidget(m_mWorkoutStack, 1);
    m_mobilePages->addWidget(workouts);

    m_mSplits = new PlanCardModel(PlanCardModel::Kind::split, this);
    m_mSplitView = cardList(m_mSplits, true, QStringLiteral("mobileSplitView"), m_mobilePages);
    connect(m_mSplitView, &PayloadListView::tapped, this, [this](int row) { showSplitActions(m_mSplits->itemAt(row)); });
    m_mSplitStack = withEmptyText(m_mSplitView, QStringLiteral("Nessuno split creato"), m_mobilePages, nullptr,
                                  QStringLiteral("calendar"));
    m_mobilePages->addWidget(m_mSplitStack);
    col->addWidget(m_mobilePages, 1);
    return page;
}
