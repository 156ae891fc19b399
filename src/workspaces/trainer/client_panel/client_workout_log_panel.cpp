/*
 * Builds the client panel and keeps its state: a header over three tabs for workouts, strength and
 * notes. Service calls run as detached coroutines that store their answers in members, after which
 * the affected tab is redrawn from those members and stateChanged is emitted. A generation
 * counter, raised when another client is set, lets an answer that arrives late be recognised and
 * dropped, and a guarded pointer covers the panel's destruction during a wait. Widgets must exist
 * before refresh runs, and refresh comes before the loads start.
 */
#include "workspaces/trainer/client_panel/client_workout_log_panel.h"

#include "core/platform/clock.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "core/utils/image_urls.h"
#include "kit/app_loader.h"
#include "kit/app_overlay.h"
#include "kit/glass_card.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_avatar.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/client_panel/client_notes_model.h"
#include "workspaces/trainer/trainer_service.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QWidget* clientPanelCentredLoader(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* l = new QVBoxLayout(box);
    l->addStretch();
    l->addWidget(new AppLoader(box), 0, Qt::AlignCenter);
    l->addStretch();
    return box;
}

} // namespace

// A null clock is replaced with a default one, so now() can use m_clock without a check. A caller
// that passes its own clock controls what the panel takes as the current time.
ClientWorkoutLogPanel::ClientWorkoutLogPanel(TrainerClient client,
                                             std::shared_ptr<TrainerService> service,
                                             std::function<void()> onClose,
                                             std::shared_ptr<const Clock> clock, QWidget* parent)
    : QWidget(parent), m_client(std::move(client)), m_service(std::move(service)),
      m_onClose(std::move(onClose)), m_clock(clock ? std::move(clock) : std::make_shared<Clock>())
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new GlassCard(this);
    card->setPadding(16, 16);
    outer->addWidget(card);
    auto* body = new QWidget(card);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    card->setChild(body);

    buildHeader(layout);

    m_tabBar = new QTabBar(body);
    m_tabBar->setObjectName(QStringLiteral("clientPanelTabs"));
    m_tabBar->addTab(QStringLiteral("Allenamenti"));
    m_tabBar->addTab(QStringLiteral("Forza"));
    m_tabBar->addTab(QStringLiteral("Note"));
    m_tabBar->setExpanding(true);
    m_tabBar->setDrawBase(false);
    m_tabBar->setStyleSheet(
        QStringLiteral("QTabBar::tab { color: %1; padding: 8px 12px; background: transparent; }"
                       "QTabBar::tab:selected { color: %2; border-bottom: 2px solid %2; }")
            .arg(AppColors::textSecondary.name(QColor::HexArgb), AppColors::primary.name()));
    layout->addWidget(m_tabBar);

    m_tabs = new QStackedWidget(body);
    layout->addWidget(m_tabs, 1);
    // The tab index is passed straight on as the page index, so pages must be added to m_tabs in
    // the same order as the tabs above: workouts, strength, notes.
    connect(m_tabBar, &QTabBar::currentChanged, m_tabs, &QStackedWidget::setCurrentIndex);

    // Workouts and progress: a spinner page and a content page rebuilt from the state.
    m_workoutsStack = new QStackedWidget(m_tabs);
    // The spinner must be page 0. The rebuild code replaces page 1 only, and isTabLoading reads
    // page 0 as still loading.
    m_workoutsStack->addWidget(clientPanelCentredLoader(m_workoutsStack));
    m_tabs->addWidget(m_workoutsStack);
    m_strengthStack = new QStackedWidget(m_tabs);
    m_strengthStack->addWidget(clientPanelCentredLoader(m_strengthStack));
    m_tabs->addWidget(m_strengthStack);

    // Notes: the input row over a spinner, an empty state or the list.
    auto* notesPage = new QWidget(m_tabs);
    auto* notesLayout = new QVBoxLayout(notesPage);
    notesLayout->setContentsMargins(0, 0, 0, 0);
    auto* inputRow = new QHBoxLayout;
    m_noteEdit = new QLineEdit(notesPage);
    m_noteEdit->setPlaceholderText(QStringLiteral("Scrivi una nota..."));
    inputRow->addWidget(m_noteEdit, 1);
    m_sendButton = new QToolButton(notesPage);
    m_sendButton->setObjectName(QStringLiteral("sendNoteButton"));
    m_sendButton->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("send"), 20, AppColors::primary)));
    m_sendButton->setIconSize(QSize(20, 20));
    m_sendButton->setAutoRaise(true);
    inputRow->addWidget(m_sendButton);
    notesLayout->addLayout(inputRow);
    m_notesStack = new QStackedWidget(notesPage);
    // refreshNotesTab picks these pages by number: 0 is the spinner, 1 the empty state and 2 the
    // list. Adding them in another order would show the wrong one.
    m_notesStack->addWidget(clientPanelCentredLoader(m_notesStack));
    m_notesEmpty = new QWidget(m_notesStack);
    {
        auto* l = new QVBoxLayout(m_notesEmpty);
        l->addStretch();
        l->addWidget(new IconsaxIcon(QStringLiteral("sticky-note"), 40, AppColors::textHint,
                                     m_notesEmpty),
                     0, Qt::AlignCenter);
        auto* t = new QLabel(QStringLiteral("Nessuna nota per questo cliente"), m_notesEmpty);
        t->setAlignment(Qt::AlignCenter);
        StyledText::setTextColour(t, AppColors::textSecondary);
        l->addWidget(t);
        l->addStretch();
    }
    m_notesStack->addWidget(m_notesEmpty);
    m_notesView = new QListView(m_notesStack);
    m_notesView->setObjectName(QStringLiteral("notesList"));
    m_notesView->setFrameShape(QFrame::NoFrame);
    m_notesView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_notesView->setSelectionMode(QAbstractItemView::NoSelection);
    m_notesView->setStyleSheet(QStringLiteral("background: transparent;"));
    m_notesView->setResizeMode(QListView::Adjust);
    // The model gets the time through the panel, so its idea of now comes from the same clock as
    // the rest. The view is its parent and deletes it.
    m_notesModel = new ClientNotesModel([this] { return now(); }, m_notesView);
    m_notesView->setModel(m_notesModel);
    auto* delegate = new ClientNoteDelegate(m_notesView);
    m_notesView->setItemDelegate(delegate);
    connect(delegate, &ClientNoteDelegate::deleteRequested, this,
            [this](int row) { start(deleteNote(row)); });
    m_notesStack->addWidget(m_notesView);
    notesLayout->addWidget(m_notesStack, 1);
    m_tabs->addWidget(notesPage);

    // Enter and the button both end in saveNote, which itself guards against a second save;
    // disabling the button alone would not stop Enter.
    connect(m_noteEdit, &QLineEdit::returnPressed, this, [this] { start(saveNote()); });
    connect(m_sendButton, &QToolButton::clicked, this, [this] { start(saveNote()); });

    // This first pass fills the header and puts the tabs in their starting state. It has to come
    // after all the stacks and the notes model exist, because it uses each of them.
    refresh();
    start(loadAll());
}

ClientWorkoutLogPanel::~ClientWorkoutLogPanel() = default;

void ClientWorkoutLogPanel::buildHeader(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // A fixed slot holds the avatar so that refresh can swap the picture without disturbing the
    // rest of the row. The layout created below installs itself on the slot and is owned by it.
    m_avatarSlot = new QWidget;
    m_avatarSlot->setFixedSize(40, 40);
    new QHBoxLayout(m_avatarSlot);
    m_avatarSlot->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_avatarSlot);
    m_nameLabel = new QLabel;
    m_nameLabel->setObjectName(QStringLiteral("clientPanelName"));
    m_nameLabel->setFont(AppTheme::font(16, 600));
    // Its own colour: what the card inherits is not the card's text colour.
    m_nameLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                   .arg(AppColors::text.name(QColor::HexArgb)));
    row->addWidget(m_nameLabel, 1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("clientPanelClose"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    close->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; }")
                             .arg(AppColors::textSecondary.name(QColor::HexArgb)));
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    row->addWidget(close);
    layout->addLayout(row);
}

// QCoro tasks begin running when the coroutine is called, so by this point the work is already
// under way. Dropping the task object does not cancel it.
void ClientWorkoutLogPanel::start(QCoro::Task<> task)
{
    // Runs on by itself; every step after an await checks that the panel is still there.
    Q_UNUSED(task);
}

// The result is in UTC; code that needs a calendar day must convert it to local time first.
QDateTime ClientWorkoutLogPanel::now() const
{
    return m_clock->nowUtc();
}

// If no overlay host is found for this panel, the message is dropped without an error.
void ClientWorkoutLogPanel::snack(const QString& text, bool isError)
{
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, isError, 4000);
}

// The answer comes from the page being shown, not from the loading flags, so it changes only once
// the tab has been redrawn.
bool ClientWorkoutLogPanel::isTabLoading(Tab tab) const
{
    switch (tab) {
    case workoutsTab:
        return m_workoutsStack->currentIndex() == 0;
    case strengthTab:
        return m_strengthStack->currentIndex() == 0;
    case notesTab:
        return m_notesStack->currentIndex() == 0;
    }
    return false;
}

void ClientWorkoutLogPanel::setClient(const TrainerClient& client)
{
    // The same id means the same person with updated details. Loaded data, open sections, a
    // half-typed note and running requests are all kept, and the generation stays as it is so that
    // those requests still count.
    if (client.id == m_client.id) {
        m_client = client;
        m_nameLabel->setText(m_client.name);
        return;
    }
    m_client = client;
    // Requests still in flight for the previous client hold the old number and will discard their
    // answers. The increase has to come before loadAll, since the new loads copy the number when
    // they start.
    ++m_generation;
    // The flags go up before refresh, so the tabs show spinners and not the empty states that the
    // cleared data would otherwise produce.
    m_loadingSplit = m_loadingWorkouts = m_loadingProgress = m_loadingNotes = true;
    m_assignedSplit.reset();
    m_historyExpanded = false;
    m_expandedDays.clear();
    m_workoutLog = {};
    m_notes = {};
    m_weightHistory = m_strengthProgress = m_dietConsistency = m_weekStreak = {};
    // A note typed about one client is never saved on another.
    m_noteEdit->clear();
    refresh();
    start(loadAll());
}

void ClientWorkoutLogPanel::refresh()
{
    m_nameLabel->setText(m_client.name);
    // takeAt only detaches the item from the layout, so both the avatar and its layout item must
    // be deleted here. On the first call the slot is empty and takeAt returns null.
    if (QLayoutItem* old = m_avatarSlot->layout()->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    NetAvatarParams avatar;
    avatar.url = resolveImageUrl(m_client.profilePicture);
    // A radius of 20 gives a circle 40 pixels across, the size of the slot.
    avatar.radius = 20;
    avatar.fallback = NetAvatar::initialFallback(m_client.name, 20);
    m_avatarSlot->layout()->addWidget(new NetAvatar(avatar, m_avatarSlot));

    rebuildWorkoutsTab();
    rebuildStrengthTab();
    refreshNotesTab();
    Q_EMIT stateChanged();
}

void ClientWorkoutLogPanel::refreshNotesTab()
{
    m_notesModel->setNotes(m_notes);
    // Loading wins over the data. A reload after a save or a delete does not raise the flag, so
    // the current list stays visible until the new one arrives.
    m_notesStack->setCurrentIndex(m_loadingNotes ? 0 : (m_notes.isEmpty() ? 1 : 2));
    m_sendButton->setEnabled(!m_savingNote);
    m_sendButton->setText(m_savingNote ? QStringLiteral("…") : QString());
    m_sendButton->setToolButtonStyle(m_savingNote ? Qt::ToolButtonTextOnly
                                                  : Qt::ToolButtonIconOnly);
}

QCoro::Task<> ClientWorkoutLogPanel::loadAll()
{
    // The four loads run side by side; each applies its own answer.
    auto split = loadAssignedSplit();
    auto workouts = loadWorkouts();
    auto strength = loadStrength();
    auto notes = loadNotes();
    co_await split;
    co_await workouts;
    co_await strength;
    co_await notes;
}

// On failure the previous log is kept and the code still falls through to lower the flag, so the
// spinner ends either way. An answer for an earlier client returns before that point, because the
// flag then belongs to the newer load. The split and the notes are loaded by the same pattern.
QCoro::Task<> ClientWorkoutLogPanel::loadWorkouts()
{
    QPointer<ClientWorkoutLogPanel> self = this;
    const quint64 gen = m_generation;
    std::shared_ptr<TrainerService> service = m_service;
    const QString id = m_client.id;
    try {
        QJsonArray log = co_await service->getClientWorkoutLog(id);
        if (!self || self->m_generation != gen)
            co_return;
        m_workoutLog = log;
    } catch (...) {
        if (!self || self->m_generation != gen)
            co_return;
    }
    m_loadingWorkouts = false;
    rebuildWorkoutsTab();
    Q_EMIT stateChanged();
}

QCoro::Task<> ClientWorkoutLogPanel::loadAssignedSplit()
{
    QPointer<ClientWorkoutLogPanel> self = this;
    const quint64 gen = m_generation;
    std::shared_ptr<TrainerService> service = m_service;
    const QString id = m_client.id;
    try {
        std::optional<QJsonObject> split = co_await service->getClientAssignedSplit(id);
        if (!self || self->m_generation != gen)
            co_return;
        // An empty optional is a normal answer here and means the client has no split, which the
        // tab shows as the card offering to assign one.
        m_assignedSplit = split;
    } catch (...) {
        if (!self || self->m_generation != gen)
            co_return;
    }
    m_loadingSplit = false;
    rebuildWorkoutsTab();
    Q_EMIT stateChanged();
}

QCoro::Task<> ClientWorkoutLogPanel::loadNotes()
{
    QPointer<ClientWorkoutLogPanel> self = this;
    const quint64 gen = m_generation;
    std::shared_ptr<TrainerService> service = m_service;
    const QString id = m_client.id;
    try {
        QJsonArray notes = co_await service->getClientNotes(id);
        if (!self || self->m_generation != gen)
            co_return;
        m_notes = notes;
    } catch (const std::exception& e) {
        // Logging touches nothing in the panel, so it can come before the check that the panel
        // still exists.
        qDebug().noquote() << "LOAD NOTES ERROR: " << e.what();
        if (!self || self->m_generation != gen)
            co_return;
    }
    m_loadingNotes = false;
    refreshNotesTab();
    Q_EMIT stateChanged();
}

QCoro::Task<> ClientWorkoutLogPanel::loadStrength()
{
    QPointer<ClientWorkoutLogPanel> self = this;
    const quint64 gen = m_generation;
    std::shared_ptr<TrainerService> service = m_service;
    const QString id = m_client.id;
    // Each answer lands in its own map as it arrives; a failure leaves its map empty.
    auto one = [self, gen](QCoro::Task<QJsonObject> request,
                           QJsonObject ClientWorkoutLogPanel::*field) -> QCoro::Task<> {
        try {
            QJsonObject answer = co_await std::move(request);
            if (!self || self->m_generation != gen)
                co_return;
            // QPointer offers no ->* operator, hence the raw pointer, taken right after the check.
            self.data()->*field = answer;
        } catch (...) {
        }
    };
    auto weight = one(service->getClientWeightHistory(id), &ClientWorkoutLogPanel::m_weightHistory);
    auto strength =
        one(service->getClientStrengthProgress(id), &ClientWorkoutLogPanel::m_strengthProgress);
    auto diet =
        one(service->getClientDietConsistency(id), &ClientWorkoutLogPanel::m_dietConsistency);
    auto streak = one(service->getClientWeekStreak(id), &ClientWorkoutLogPanel::m_weekStreak);
    co_await weight;
    co_await strength;
    co_await diet;
    co_await streak;
    if (!self || self->m_generation != gen)
        co_return;
    // One flag covers the four answers, so the tab leaves its spinner when the last request has
    // ended, even if some of them failed.
    m_loadingProgress = false;
    rebuildStrengthTab();
    Q_EMIT stateChanged();
}

QCoro::Task<> ClientWorkoutLogPanel::saveNote()
{
    const QString text = m_noteEdit->text().trimmed();
    if (text.isEmpty() || m_savingNote)
        co_return; // Enter during a save starts no second one
    QPointer<ClientWorkoutLogPanel> self = this;
    const quint64 gen = m_generation;
    std::shared_ptr<TrainerService> service = m_service;
    const QString id = m_client.id;
    // Raised before the redraw, which disables the button and shows "…" in place of the icon.
    m_savingNote = true;
    refreshNotesTab();
    bool saved = false;
    // The exception is kept so that it can be reported after the handler, once it is known that
    // the panel still exists.
    std::exception_ptr failure;
    try {
        co_await service->saveClientNote(id, text);
        saved = true;
    } catch (...) {
        failure = std::current_exception();
        qDebug().noquote() << "SAVE NOTE ERROR: " << exceptionText(failure);
    }
    if (!self)
        co_return;
    // Lowered whichever client is now shown: setClient does not reset this flag, and the send
    // button would otherwise stay disabled for the next client.
    m_savingNote = false;
    // The typed text stays in the field; the failure is said.
    if (failure)
        snack(QStringLiteral("Errore: ") + exceptionText(failure), true);
    // If the client changed during the save, the field now belongs to the new one, so neither its
    // text nor its list is touched. For the same client the notes are loaded again, so the new
    // entry appears as the service returns it.
    if (saved && m_generation == gen) {
        m_noteEdit->clear();
        refreshNotesTab();
        Q_EMIT stateChanged();
        co_await loadNotes();
        co_return;
    }
    refreshNotesTab();
    Q_EMIT stateChanged();
}

QCoro::Task<> ClientWorkoutLogPanel::deleteNote(int row)
{
    // The id is read before any wait, because a reload in the meantime could put a different note
    // at this row. A row that is out of range yields an empty id as well and stops here.
    const QString noteId = m_notesModel->index(row).data(ClientNotesModel::IdRole).toString();
    if (noteId.isEmpty())
        co_return; // a note without an id has nothing to delete
    QPointer<ClientWorkoutLogPanel> self = this;
    const quint64 gen = m_generation;
    std::shared_ptr<TrainerService> service = m_service;
    try {
        co_await service->deleteNote(noteId);
    } catch (...) {
        co_return;
    }
    if (!self || self->m_generation != gen)
        co_return;
    // The row is not removed by hand; it disappears when the reloaded list no longer contains it.
    co_await loadNotes();
}
