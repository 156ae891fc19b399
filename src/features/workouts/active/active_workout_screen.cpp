/*
 * Shows a running workout and carries it through to its completion. The state lives in a
 * WorkoutRun: button presses, row clicks and co-op tabs call its methods, its changed signal leads
 * to refresh, and refresh redraws headers, video, exercise list and the floating action button
 * from it. Coroutines fetch the exercise library, ask for confirmation and send the finished
 * workout; after a wait they check a QPointer, since the screen may be gone. Completion takes one
 * of three routes, trainer, single or co-op, and ends on a page or card that leaves through
 * leaveTo.
 */
#include "features/workouts/active/active_workout_screen.h"

#include "core/platform/video_playback.h"

#include "core/config/api_config.h"
#include "core/config/app_settings.h"
#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/background_providers.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "core/store/offline_mutations.h"
#include "core/store/review_prompt.h"
#include "core/theme/active_workout_palette.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "core/utils/haptics.h"
#include "features/live/live_providers.h"
#include "features/live/websocket_service.h"
#include "features/workouts/active/exercise_cards.h"
#include "features/workouts/active/exercise_swap_sheet.h"
#include "features/workouts/active/no_workout_view.h"
#include "features/workouts/active/rest_notifications.h"
#include "features/workouts/active/video_matching.h"
#include "features/workouts/active/workout_complete_page.h"
#include "features/workouts/active/workout_completion.h"
#include "features/workouts/client_workout_ops.h"
#include "features/workouts/workout_ops_provider.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/styled_text.h"

#include <QDebug>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace workoutrun;

namespace {

constexpr int kVideoPanelHeight = 292;
constexpr int kScrollStep = 78;

// The radius of 20 is half of the 40 px these buttons are fixed to, which makes them circles.
// HexArgb carries the alpha of the fill into the style sheet; the plain name() used for the text
// would drop it.
QString activeRoundButtonStyle()
{
    return QStringLiteral("QToolButton{background:%1;color:%2;border:none;border-radius:20px;"
                          "font-size:16px;font-weight:700;}")
        .arg(AppColors::white(0.08).name(QColor::HexArgb), AppColors::text.name());
}

// The radius of 28 is half the 56 px height from placeActionButton, so the ends are round; change
// the two together.
QString activeActionStyle(const QColor& fill, bool outlined)
{
    return QStringLiteral("QPushButton{background:%1;color:white;border:%2;border-radius:28px;"
                          "font-size:16px;font-weight:700;}")
        .arg(fill.name(QColor::HexArgb),
             outlined ? QStringLiteral("1px solid %1").arg(AppColors::white(0.15).name(QColor::HexArgb))
                      : QStringLiteral("none"));
}

QString activeTabStyle(const QColor& colour, bool selected)
{
    if (!selected)
        return QStringLiteral("QPushButton{background:transparent;color:%1;border:none;font-size:14px;}")
            .arg(AppColors::white(0.5).name(QColor::HexArgb));
    return QStringLiteral("QPushButton{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 %1,"
                          "stop:1 %2);color:white;border:none;font-size:14px;font-weight:700;}")
        .arg(colour.name(QColor::HexArgb), AppColors::withOpacity(colour, 0.8).name(QColor::HexArgb));
}

} // namespace

// ---- ActiveWorkoutScreen ----

ActiveWorkoutScreen::ActiveWorkoutScreen(ProviderContainer& container, Args args, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_args(std::move(args))
{
    setObjectName(QStringLiteral("ActiveWorkoutScreen"));
    // Has to exist before buildUi, which reads the partner label and the co-op mode from it and
    // hands it to the cardio block, the list model and the delegate.
    m_run = new WorkoutRun(m_args.run, container.read(clockProvider),
                           container.read(activeWorkoutTimersProvider),
                           container.read(restNotificationsProvider), this);
    buildUi();
    // Connected once the widgets exist, as refresh touches nearly all of them.
    connect(m_run, &WorkoutRun::changed, this, &ActiveWorkoutScreen::refresh);
    if (const auto lifecycle = container.read(appLifecycleProvider))
        connect(lifecycle.get(), &AppLifecycle::resumed, this, [this] { m_run->handleResumed(); });
    // Both tasks start now and go on after the constructor has returned. They ask for the library
    // separately: the first stores it for the swap sheet, the second uses it to fill in videos.
    fireAndForget(prefetchLibrary(), "[Workout]");
    fireAndForget(syncVideoIds(), "[SYNC]");
    if (m_run->isCoopMode()) {
        // Only in co-op mode can the workout be completed from outside: the partner's message then
        // ends it here as well.
        if (const auto ws = container.read(websocketServiceProvider))
            connect(ws.get(), &WebSocketService::coopCompleted, this,
                    [this](const CoopCompletedEvent&) { onPartnerCompleted(); });
    }
    refresh();
}

ActiveWorkoutScreen::~ActiveWorkoutScreen() = default;

QString ActiveWorkoutScreen::apiBase() const
{
    return ApiConfig::baseUrl();
}

QString ActiveWorkoutScreen::storageBase() const
{
    const auto settings = m_container.read(appSettingsProvider);
    return settings ? settings->hostedDbUrl() : QString();
}

void ActiveWorkoutScreen::buildUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_body = new QStackedWidget(this);
    outer->addWidget(m_body);

    // Page 0 of the stack; the workout page added next is page 1. refresh selects them by these
    // numbers, so the order must stay.
    m_body->addWidget(new NoWorkoutView(m_container, m_body));

    auto* page = new QWidget(m_body);
    m_body->addWidget(page);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // Co-op tabs.
    m_coopBar = new QWidget(page);
    auto* tabs = new QHBoxLayout(m_coopBar);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(0);
    m_tabOwn = new QPushButton(QStringLiteral("Tu"), m_coopBar);
    m_tabOwn->setObjectName(QStringLiteral("coopTabOwn"));
    m_tabPartner = new QPushButton(m_run->partnerLabel(), m_coopBar);
    m_tabPartner->setObjectName(QStringLiteral("coopTabPartner"));
    for (QPushButton* b : {m_tabOwn, m_tabPartner}) {
        b->setFixedHeight(44);
        b->setCursor(Qt::PointingHandCursor);
        tabs->addWidget(b, 1);
    }
    connect(m_tabOwn, &QPushButton::clicked, this, [this] { m_run->switchCoopTab(0); });
    connect(m_tabPartner, &QPushButton::clicked, this, [this] { m_run->switchCoopTab(1); });
    m_coopBar->setVisible(m_run->isCoopMode());
    column->addWidget(m_coopBar);

    // Running header: exit, clock, video toggle.
    m_runningHeader = new QWidget(page);
    auto* header = new QHBoxLayout(m_runningHeader);
    header->setContentsMargins(20, 12, 20, 0);
    auto* exit = new QToolButton(m_runningHeader);
    exit->setObjectName(QStringLiteral("workoutExit"));
    exit->setText(QStringLiteral("\u2715"));
    exit->setFixedSize(40, 40);
    exit->setStyleSheet(activeRoundButtonStyle());
    connect(exit, &QToolButton::clicked, this, [this] { fireAndForget(confirmExitWorkout(), "[Workout]"); });
    header->addWidget(exit);
    header->addStretch(1);
    m_clock = new QLabel(m_runningHeader);
    m_clock->setObjectName(QStringLiteral("workoutClock"));
    QFont clockFont = AppTheme::font(16, 700);
    m_clock->setFont(clockFont);
    m_clock->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:18px;padding:6px 16px;")
                               .arg(AppColors::white(0.08).name(QColor::HexArgb), AppColors::text.name()));
    header->addWidget(m_clock);
    header->addStretch(1);
    m_videoButton = new QToolButton(m_runningHeader);
    m_videoButton->setObjectName(QStringLiteral("workoutVideoToggle"));
    m_videoButton->setText(QStringLiteral("\u2193"));
    m_videoButton->setFixedSize(40, 40);
    m_videoButton->setStyleSheet(activeRoundButtonStyle());
    connect(m_videoButton, &QToolButton::clicked, this, [this] {
        m_videoExpanded = !m_videoExpanded;
        m_videoButton->setText(m_videoExpanded ? QStringLiteral("\u2191") : QStringLiteral("\u2193"));
        // Starts from the height the panel has right now, so a second press halfway turns the
        // movement round without a jump: a panel at 150 px goes from 150 back to 0.
        m_videoAnim->stop();
        m_videoAnim->setStartValue(m_videoPanel->maximumHeight());
        m_videoAnim->setEndValue(m_videoExpanded ? kVideoPanelHeight : 0);
        m_videoAnim->start();
    });
    header->addWidget(m_videoButton);
    column->addWidget(m_runningHeader);

    // Completed header.
    m_doneHeader = new QWidget(page);
    m_doneHeader->setFixedHeight(160);
    auto* done = new QVBoxLayout(m_doneHeader);
    auto* close = new QToolButton(m_doneHeader);
    close->setObjectName(QStringLiteral("workoutClose"));
    close->setText(QStringLiteral("\u2715"));
    close->setFixedSize(40, 40);
    close->setStyleSheet(activeRoundButtonStyle());
    connect(close, &QToolButton::clicked, this, [this] {
        if (const auto nav = m_container.read(appNavigatorProvider))
            nav->pop();
        Q_EMIT finished();
    });
    done->addWidget(close, 0, Qt::AlignLeft);
    auto* check = new QLabel(QStringLiteral("\u2714"), m_doneHeader);
    check->setAlignment(Qt::AlignCenter);
    check->setFont(AppTheme::font(30, 800));
    StyledText::setTextColour(check, AppColors::primary);
    done->addWidget(check);
    const QString titleText = videomatch::fieldText(m_args.run.workout.value(QStringLiteral("title")));
    auto* title = new QLabel(titleText.isEmpty() ? QStringLiteral("Workout") : titleText, m_doneHeader);
    title->setObjectName(QStringLiteral("completedTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(AppTheme::font(24, 800));
    StyledText::setTextColour(title, AppColors::text);
    done->addWidget(title);
    auto* doneLabel = new QLabel(QStringLiteral("Completato"), m_doneHeader);
    doneLabel->setObjectName(QStringLiteral("completedLabel"));
    doneLabel->setAlignment(Qt::AlignCenter);
    StyledText::setTextColour(doneLabel, AppColors::primary);
    done->addWidget(doneLabel);
    column->addWidget(m_doneHeader);

    // Video panel, 0 high while closed.
    m_videoPanel = new QWidget(page);
    m_videoPanel->setObjectName(QStringLiteral("workoutVideoPanel"));
    m_videoPanel->setMaximumHeight(0);
    auto* videoLayout = new QVBoxLayout(m_videoPanel);
    videoLayout->setContentsMargins(20, 0, 20, 0);
    m_videoBox = new QWidget(m_videoPanel);
    m_videoBox->setObjectName(QStringLiteral("workoutVideoBox"));
    m_videoBox->setAttribute(Qt::WA_StyledBackground, true);
    m_videoBox->setStyleSheet(QStringLiteral("#workoutVideoBox{background:%1;border-radius:18px;}")
                                  .arg(AppColors::black(0.6).name(QColor::HexArgb)));
    // Fixed, so that the video keeps its size while the panel's maximum height is animated around
    // it.
    m_videoBox->setFixedHeight(kVideoPanelHeight - 12);
    new QVBoxLayout(m_videoBox);
    videoLayout->addWidget(m_videoBox);
    m_videoAnim = new QVariantAnimation(this);
    m_videoAnim->setDuration(220);
    m_videoAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_videoAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_videoPanel->setMaximumHeight(v.toInt()); });
    column->addWidget(m_videoPanel);

    m_cardio = new CardioBlock(m_run, page);
    column->addWidget(m_cardio);

    auto* progressRow = new QHBoxLayout;
    progressRow->setContentsMargins(20, 4, 20, 0);
    auto* routine = new QLabel(QStringLiteral("Routine"), page);
    routine->setFont(AppTheme::font(18, 700));
    StyledText::setTextColour(routine, AppColors::text);
    progressRow->addWidget(routine);
    progressRow->addStretch(1);
    m_progress = new QLabel(page);
    m_progress->setObjectName(QStringLiteral("workoutProgress"));
    m_progress->setFont(AppTheme::font(14, 700));
    m_progress->setMinimumWidth(160);
    m_progress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StyledText::setTextColour(m_progress, AppColors::primary);
    progressRow->addWidget(m_progress);
    column->addLayout(progressRow);

    m_model = new ExerciseListModel(m_run, this);
    m_delegate = new ExerciseCardDelegate(m_run, this);
    m_list = new QListView(page);
    m_list->setObjectName(QStringLiteral("workoutExerciseList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    // Scroll values are pixels in this mode, which kScrollStep relies on; scrolling per item would
    // count rows.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setStyleSheet(QStringLiteral("QListView{background:transparent;padding:0 20px;}"));
    // Mouse events of an item view arrive at its viewport, so the filter that handles row clicks
    // sits there and not on the list.
    m_list->viewport()->installEventFilter(this);
    column->addWidget(m_list, 1);

    // A child of the screen and in no layout, so that it floats above the list; placeActionButton
    // gives it its position. As it is not on the workout page, switching the stack does not hide
    // it, and refresh has to do so itself.
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("workoutAction"));
    m_action->setCursor(Qt::PointingHandCursor);
    QFont actionFont = AppTheme::font(16, 700);
    m_action->setFont(actionFont);
    connect(m_action, &QPushButton::clicked, this, &ActiveWorkoutScreen::triggerAction);
}

void ActiveWorkoutScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::background);
}

void ActiveWorkoutScreen::resizeEvent(QResizeEvent*)
{
    placeActionButton();
}

// Keeps 20 px at the sides and 16 px below: in a 400 by 800 screen the button is 360 wide and
// spans y 728 to 784. Below 40 px of width the size stops at 0 instead of turning negative. raise
// keeps it above the stack, its sibling.
void ActiveWorkoutScreen::placeActionButton()
{
    m_action->setGeometry(20, height() - 16 - 56, std::max(0, width() - 40), 56);
    m_action->raise();
}

// Empty when the button is switched off. isHidden() tells an explicit hide from a parent that is
// not shown yet, so the text is available before the screen itself appears.
QString ActiveWorkoutScreen::actionText() const
{
    return m_action->isVisible() || !m_action->isHidden() ? m_action->text() : QString();
}

ExerciseVideoView* ActiveWorkoutScreen::videoView() const
{
    return m_video.data();
}

// Brings the widgets in line with the run, for each change and once at the start. It also carries
// the clock and the rest countdown, so refreshVideo and refreshList compare first and rebuild only
// when something relevant is different.
void ActiveWorkoutScreen::refresh()
{
    const bool empty = m_run->exercises().isEmpty() || m_run->shownList().isEmpty();
    m_body->setCurrentIndex(empty ? 0 : 1);
    const bool completed = m_run->isCompleted();
    if (m_run->isCoopMode()) {
        m_tabOwn->setStyleSheet(activeTabStyle(ActiveWorkoutPalette::coopOwn, m_run->coopTab() == 0));
        m_tabPartner->setStyleSheet(activeTabStyle(ActiveWorkoutPalette::coopPartner, m_run->coopTab() == 1));
    }
    m_runningHeader->setVisible(!completed);
    m_doneHeader->setVisible(completed);
    m_videoPanel->setVisible(!completed);
    m_clock->setText(formatElapsed(m_run->elapsedMs()));
    m_progress->setText(QString::number(m_run->progressPercent()) + QStringLiteral("% Complete"));
    m_cardio->refresh();
    refreshVideo();
    refreshList();

    // An empty workout has no action whatever the run reports, which also takes the button off the
    // placeholder page.
    const auto a = empty ? WorkoutRun::Action::none : m_run->action();
    m_action->setVisible(a != WorkoutRun::Action::none);
    switch (a) {
    case WorkoutRun::Action::resting:
        m_action->setText(QStringLiteral("\u231B  ") + QString::number(m_run->restSecondsLeft()) +
                          QStringLiteral("s  \u00B7  Salta riposo"));
        m_action->setStyleSheet(activeActionStyle(AppColors::surface, true));
        break;
    case WorkoutRun::Action::finish:
        m_action->setText(QStringLiteral("\u2714  Allenamento completato"));
        m_action->setStyleSheet(activeActionStyle(AppColors::success, false));
        break;
    case WorkoutRun::Action::nextExercise:
        m_action->setText(QStringLiteral("\u2192  Prossimo esercizio"));
        m_action->setStyleSheet(activeActionStyle(ActiveWorkoutPalette::nextExercise, false));
        break;
    case WorkoutRun::Action::completeSet:
        // Sets are counted from 0 in the run and from 1 on the button: index 2 reads "Completa
        // serie 3".
        m_action->setText(QStringLiteral("\u2713  Completa serie ") +
                          QString::number(m_run->currentSetIndex() + 1));
        m_action->setStyleSheet(activeActionStyle(AppColors::primary, false));
        break;
    case WorkoutRun::Action::none:
        break;
    }
    placeActionButton();
}

// Keeps the one view that fits the shown exercise, or none. Nothing plays before syncVideoIds has
// called setVideosReady, so the first address is built after the library had its chance to fill in
// the exercise; a completed workout drops the player.
void ActiveWorkoutScreen::refreshVideo()
{
    if (!m_run->videosReady() || m_run->isCompleted()) {
        if (m_video)
            m_video->deleteLater();
        m_video = nullptr;
        return;
    }
    const int p = m_run->shownExerciseIndex();
    if (p < 0)
        return;
    const QString key = QStringLiteral("video_ex_") + QString::number(m_run->activeExerciseIndex());
    const QString url = videomatch::playbackUrl(m_run->shownList()[p], apiBase(), storageBase());
    // Both key and address must match for the present view to stay. Without this return each
    // refresh would create a new player and start the video over.
    if (m_video && m_video->key() == key && m_video->url() == url)
        return;
    if (m_video)
        m_video->deleteLater();
    qDebug().noquote() << "[VIDEO] Playing: " + url + " (video_id=" +
                              videomatch::fieldText(m_run->shownList()[p].value("video_id")) + ")";
    m_video = new ExerciseVideoView(m_container.read(videoPlatformProvider), url, true, key, m_videoBox);
    m_videoBox->layout()->addWidget(m_video);
}

// There are two ways through: when the shape of the list is unchanged, the open card and the rows
// are refreshed in place; otherwise the card is built anew. Rebuilding each time would destroy the
// card while the user is working in it.
void ActiveWorkoutScreen::refreshList()
{
    const int current = m_run->isCompleted() ? -1 : m_run->shownExerciseIndex();
    int sets = 0;
    if (current >= 0)
        sets = int(entriesOf(m_run->shownList()[current]).size());
    // The shape names what forces a rebuild: tab, open position, number of its sets, number of
    // exercises and name. "0/2/4/6/Squat" becomes "0/2/5/6/Squat" when a set is added, and a swap
    // can show up through the name alone. The name is filled in last, so a percent sign in it is
    // not taken for a placeholder.
    const QString shape = QStringLiteral("%1/%2/%3/%4/%5")
                              .arg(m_run->coopTab())
                              .arg(current)
                              .arg(sets)
                              .arg(m_run->shownList().size())
                              .arg(videomatch::fieldText(current >= 0 ? m_run->shownList()[current].value("name")
                                                                      : QJsonValue()));
    if (shape == m_listShape && (current < 0 || m_card)) {
        if (m_card)
            m_card->refresh();
        m_model->touch();
        return;
    }
    m_listShape = shape;
    if (m_card) {
        // It may be the sender of this very change: retire it now, delete it later.
        m_card->hide();
        // Until it is really deleted the old card is still in the widget tree. Clearing the names
        // makes a search by object name find the new card's parts and not these.
        m_card->setObjectName(QString());
        for (QObject* child : m_card->findChildren<QObject*>())
            child->setObjectName(QString());
        m_card->deleteLater();
    }
    m_card = nullptr;
    m_delegate->setExpandedHeight(0);
    m_model->reset();
    if (current < 0)
        return;
    auto* card = new CurrentExerciseCard(m_run, current, [this](int p) {
        fireAndForget(showSwapDialog(p), "[Workout]");
    });
    m_card = card;
    // The order matters: the reset makes the view ask for the row heights again, now with the
    // card's height, and the card goes in last because a model reset drops the index widgets of a
    // view.
    m_delegate->setExpandedHeight(card->sizeHint().height());
    m_model->reset();
    m_list->setIndexWidget(m_model->index(current), card);
}

// Turns a click on a row into a choice of exercise or, on the swap symbol, into the swap sheet.
// The symbol is not a widget but an area of the row, so it is found by comparing the position with
// the rectangle the delegate gives. Clicks beside the rows go on to the default handling.
bool ActiveWorkoutScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(event);
        const QModelIndex index = m_list->indexAt(me->position().toPoint());
        const int p = index.row();
        if (index.isValid() && p < m_run->shownList().size()) {
            const QRect row = m_list->visualRect(index);
            if (ExerciseCardDelegate::showsSwap(*m_run, p) &&
                ExerciseCardDelegate::swapButtonRect(row).contains(me->position().toPoint()))
                fireAndForget(showSwapDialog(p), "[Workout]");
            else
                m_run->switchExercise(p);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Asks the run for the action at the moment of the press instead of relying on the button's text;
// the cases mirror those that refresh labels.
void ActiveWorkoutScreen::triggerAction()
{
    switch (m_run->action()) {
    case WorkoutRun::Action::resting:
        fireAndForget(skipRestFromAction(), "[Workout]");
        break;
    case WorkoutRun::Action::finish:
        fireAndForget(finishWorkout(), "[Workout]");
        break;
    case WorkoutRun::Action::nextExercise:
        // Scrolling waits for the next turn of the event loop, so that the list can first be
        // rebuilt for the new exercise. When nextExercise returns false nothing scrolls, and the
        // timer is dropped if the screen is destroyed before it fires.
        if (m_run->nextExercise())
            QTimer::singleShot(0, this, &ActiveWorkoutScreen::scrollByCollapsedExercise);
        break;
    case WorkoutRun::Action::completeSet:
        m_run->toggleActiveSet();
        break;
    case WorkoutRun::Action::none:
        break;
    }
}

// Moves the list on by kScrollStep but not past its end: from 500 with a maximum of 540 it goes to
// 540, not 578. The animation deletes itself when it stops.
void ActiveWorkoutScreen::scrollByCollapsedExercise()
{
    QScrollBar* bar = m_list->verticalScrollBar();
    const int target = std::clamp(bar->value() + kScrollStep, 0, bar->maximum());
    auto* anim = new QVariantAnimation(this);
    anim->setDuration(320);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setStartValue(bar->value());
    anim->setEndValue(target);
    connect(anim, &QVariantAnimation::valueChanged, bar, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// Short remainders, up to kQuickSkipSeconds, are skipped without asking. Above that the question
// names the seconds left when it is opened; the number does not count down in the dialog.
QCoro::Task<> ActiveWorkoutScreen::skipRestFromAction()
{
    if (m_run->restSecondsLeft() <= WorkoutRun::kQuickSkipSeconds) {
        m_run->skipRest();
        co_return;
    }
    QPointer<ActiveWorkoutScreen> self = this;
    ConfirmRequest request;
    request.title = QStringLiteral("Saltare il riposo?");
    request.message = QStringLiteral("Mancano ancora ") + QString::number(m_run->restSecondsLeft()) +
                      QStringLiteral("s. Il riposo aiuta il recupero.");
    request.confirmText = QStringLiteral("Salta");
    request.cancelText = QStringLiteral("Annulla");
    const bool skip = co_await confirm(this, request);
    if (!self || !skip)
        co_return;
    m_run->skipRest();
}

QCoro::Task<> ActiveWorkoutScreen::confirmExitWorkout()
{
    QPointer<ActiveWorkoutScreen> self = this;
    ConfirmRequest request;
    request.title = QStringLiteral("Uscire dall'allenamento?");
    request.message = QStringLiteral("I progressi di questa sessione andranno persi. Vuoi uscire comunque?");
    request.confirmText = QStringLiteral("Esci");
    request.cancelText = QStringLiteral("Continua");
    request.destructive = true;
    const bool leave = co_await confirm(this, request);
    if (!self || !leave)
        co_return;
    if (const auto nav = m_container.read(appNavigatorProvider))
        nav->pop();
    Q_EMIT finished();
}

// Loads the library ahead of need, so that showSwapDialog can open its panel without a wait. A
// failure is dropped silently and leaves m_library unset.
QCoro::Task<> ActiveWorkoutScreen::prefetchLibrary()
{
    QPointer<ActiveWorkoutScreen> self = this;
    const auto ops = m_container.read(clientWorkoutOpsProvider);
    try {
        QJsonArray library = co_await ops->getExerciseLibrary();
        if (self)
            m_library = library;
    } catch (...) {
        // The swap sheet asks again when it needs the library.
    }
}

// Completes the exercises with video data from the library, logging them before and after. A
// failure is kept in a variable instead of ending the task, because setVideosReady has to be
// reached in either case: refreshVideo shows nothing until then.
QCoro::Task<> ActiveWorkoutScreen::syncVideoIds()
{
    QPointer<ActiveWorkoutScreen> self = this;
    const auto ops = m_container.read(clientWorkoutOpsProvider);
    const auto describe = [](const QJsonObject& ex) {
        return videomatch::fieldText(ex.value("name")) + " -> video_id=" +
               videomatch::fieldText(ex.value("video_id")) + " video_url=" +
               videomatch::fieldText(ex.value("video_url"));
    };
    qDebug().noquote() << "=== [SYNC] START ===";
    for (const QJsonObject& ex : m_run->exercises())
        qDebug().noquote() << "[SYNC] BEFORE: " + describe(ex);
    std::exception_ptr failure;
    QJsonArray library;
    try {
        library = co_await ops->getExerciseLibrary();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        qDebug().noquote() << "[SYNC] ERROR: " + exceptionText(failure);
    } else {
        qDebug().noquote() << "[SYNC] Library returned " << library.size() << " exercises";
        qDebug().noquote() << "[SYNC] Library has " << videomatch::urlTable(library).size()
                           << " video_url + " << videomatch::idTable(library).size()
                           << " video_id entries";
        m_run->fillVideos(library);
    }
    for (const QJsonObject& ex : m_run->exercises())
        qDebug().noquote() << "[SYNC] AFTER: " + describe(ex);
    qDebug().noquote() << "=== [SYNC] END ===";
    m_run->setVideosReady();
}

// Opens the sheet that exchanges the exercise at position. An exercise with alternatives of its
// own offers those; otherwise the library is offered, loaded here if the prefetch did not deliver
// it. A position outside the shown list or a completed run is ignored.
QCoro::Task<> ActiveWorkoutScreen::showSwapDialog(int position)
{
    QPointer<ActiveWorkoutScreen> self = this;
    const QList<QJsonObject> list = m_run->shownList();
    if (position < 0 || position >= list.size() || m_run->isCompleted())
        co_return;
    const QJsonObject exercise = list[position];
    const QString name = videomatch::fieldText(exercise.value("name"));
    const int tab = m_run->coopTab();
    QList<QJsonObject> alternatives;
    for (const QJsonValue& v : exercise.value(QStringLiteral("alternatives")).toArray())
        if (v.isObject())
            alternatives.append(v.toObject());

    const auto choose = [self, position, tab, exercise](const QJsonObject& entry, bool alternative) {
        // The tab may have been switched while the sheet was open; position would then point into
        // the other list, so the choice is dropped.
        if (!self || self->m_run->coopTab() != tab)
            return;
        const QString newName = videomatch::fieldText(entry.value("name"));
        // Alternatives name their muscle group under "muscle", library entries under
        // "muscle_group".
        const QString group = videomatch::fieldText(entry.value(alternative ? "muscle" : "muscle_group"));
        self->m_run->replaceExercise(position, exerciseswap::swapped(exercise, newName, group));
        self->snack(newName + QStringLiteral(" sostituito!"));
    };

    ExerciseSwapPanel* panel = nullptr;
    if (!alternatives.isEmpty()) {
        panel = new ExerciseSwapPanel(name, alternatives, choose);
    } else {
        if (!m_library) {
            const auto ops = m_container.read(clientWorkoutOpsProvider);
            std::optional<QJsonArray> loaded;
            try {
                QJsonArray fetched = co_await ops->getExerciseLibrary();
                loaded = fetched;
            } catch (...) {
            }
            if (!self)
                co_return;
            if (!loaded) {
                snack(QStringLiteral("Impossibile caricare gli esercizi"));
                co_return;
            }
            m_library = loaded;
        }
        panel = new ExerciseSwapPanel(name, *m_library,
                                      videomatch::fieldText(exercise.value("muscle_group")), choose);
    }
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 360;
    co_await showAppBottomSheet(this, panel, AppColors::surface, options);
}

// Without an overlay host around the screen the message is silently dropped.
void ActiveWorkoutScreen::snack(const QString& text, bool failure)
{
    if (auto* host = OverlayHost::of(this)) {
        if (failure)
            host->showSnack(text, ActiveWorkoutPalette::failure, kSnackMs);
        else
            host->showSnack(text, false, kSnackMs);
    }
}

// The run is stopped and marked completed before anything is sent, and a failure takes the mark
// back. m_finishing covers the time in between and also keeps onPartnerCompleted from ending the
// workout a second time. Trainer, single and co-op workouts differ in request and closing view,
// but share date, key and error handling.
QCoro::Task<> ActiveWorkoutScreen::finishWorkout()
{
    if (m_finishing || m_run->isCompleted())
        co_return;
    QPointer<ActiveWorkoutScreen> self = this;
    m_finishing = true;
    Haptics::heavy();
    m_run->stopForCompletion();
    m_run->setCompleted(true);
    const auto clock = m_container.read(clockProvider);
    // One key for this completion, reused by every retry: the backend records it once.
    if (!m_run->completionKey) {
        // Date and key are fixed together: a retry after midnight still sends the day on which the
        // workout was first finished.
        m_run->completionDate = workoutcompletion::localDate(clock->nowUtc());
        if (m_args.run.trainerMode || m_run->isCoopMode())
            m_run->completionKey = workoutcompletion::timedKey(*m_run->completionDate, clock->nowMs());
        else
            m_run->completionKey = generateIdempotencyKey();
    }
    const QString date = *m_run->completionDate;
    const QString key = *m_run->completionKey;
    ProviderContainer& container = m_container;
    std::exception_ptr failure;
    try {
        if (m_args.run.trainerMode) {
            // Thrown inside the try, so that a missing callback is reported like a failed request.
            if (!m_args.trainerComplete)
                throw std::runtime_error("trainer completion unavailable");
            const OJson body = workoutcompletion::trainerBody(date, m_run->exercises(), key);
            co_await m_args.trainerComplete(body);
            // The request has gone through even if the screen is gone by now; only the follow-up
            // here is skipped.
            if (self) {
                container.invalidate(QStringLiteral("trainerDataProvider"));
                showCompletionPage(true);
            }
        } else if (!m_run->isCoopMode()) {
            const auto mutations = container.read(offlineMutationsProvider);
            const OJson exercises = workoutcompletion::buildExercisePayload(m_run->exercises());
            const std::optional<QJsonObject> answer =
                co_await mutations->completeWorkout(date, exercises, key);
            if (self) {
                container.invalidate(QStringLiteral("clientDataProvider"));
                showCompletionPage(false);
                // No answer means the workout was only stored offline. The review prompt is asked
                // for only when there was an answer.
                if (!answer)
                    snack(QStringLiteral("Workout salvato offline \u2014 sincronizza quando torni online"));
                else if (const auto review = container.read(reviewPromptProvider))
                    fireAndForget(review->onWorkoutCompleted(), "[ReviewPrompt]");
            }
        } else {
            const auto ops = container.read(clientWorkoutOpsProvider);
            const QString partnerId = *m_args.run.partnerId;
            const OJson body = workoutcompletion::coopBody(date, partnerId, m_run->exercises(),
                                                           m_run->partnerExercises(), key);
            co_await ops->completeCoopWorkout(body);
            if (self) {
                container.notifier(coopProvider)->reset();
                container.invalidate(QStringLiteral("clientDataProvider"));
                // The partner is told only after the request has succeeded; on the other side this
                // is the message that leads to onPartnerCompleted.
                if (const auto ws = container.read(websocketServiceProvider))
                    ws->sendCoopCompleted(partnerId);
                showCoopCompletion();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_finishing = false;
    if (failure) {
        // Opens the way for another attempt: the check at the top lets finishWorkout run again,
        // and completionKey is still set, so the same key is sent.
        m_run->setCompleted(false);
        snack(QStringLiteral("Errore nel completamento: ") + kindMessage(failure, "[SYNC]"), true);
    }
}

// Sends no request of its own, since coopBody puts both exercise lists into the one request of
// whoever finishes first. A message that arrives during or after this side's own completion is
// ignored.
void ActiveWorkoutScreen::onPartnerCompleted()
{
    if (m_run->isCompleted() || m_finishing)
        return;
    m_run->stopForCompletion();
    m_run->setCompleted(true);
    m_container.notifier(coopProvider)->reset();
    m_container.invalidate(QStringLiteral("clientDataProvider"));
    showCoopCompletion();
}

// Takes effect once, however often the closing buttons call it. The completion page belongs to the
// window and not to this screen, so it has to be deleted here.
void ActiveWorkoutScreen::leaveTo(const QString& location)
{
    if (m_leaving)
        return;
    m_leaving = true;
    if (m_completePage)
        m_completePage->deleteLater();
    if (const auto nav = m_container.read(appNavigatorProvider))
        nav->go(location);
    Q_EMIT finished();
}

void ActiveWorkoutScreen::showCompletionPage(bool isTrainer)
{
    QWidget* host = window();
    const QString target = isTrainer ? QStringLiteral("/trainer/schedule") : QStringLiteral("/home");
    QPointer<ActiveWorkoutScreen> self = this;
    // The page is a child of the window and can outlive this screen; its callback therefore tests
    // the guard first.
    m_completePage = new WorkoutCompletePage(isTrainer, 50, [self, target] {
        if (self)
            self->leaveTo(target);
    }, host);
    m_completePage->show();
    m_completePage->raise();
}

// The card goes into a sheet that cannot be dismissed, so its button is the way out: it closes the
// sheet, found by the content's object name, and then leaves.
void ActiveWorkoutScreen::showCoopCompletion()
{
    QPointer<ActiveWorkoutScreen> self = this;
    const QString target = m_args.run.trainerMode ? QStringLiteral("/trainer/schedule") : QStringLiteral("/home");
    QWidget* card = makeCoopCompletionCard(m_run->partnerLabel(), [self, target] {
        if (!self)
            return;
        for (AppSheet* sheet : OverlayHost::of(self) ? OverlayHost::of(self)->sheets() : QList<AppSheet*>())
            if (sheet->content() && sheet->content()->objectName() == QLatin1String("coopCompletionCard"))
                sheet->close();
        self->leaveTo(target);
    });
    auto* host = OverlayHost::of(this);
    // The card has no parent yet, so without a host it must be deleted here.
    if (!host) {
        delete card;
        return;
    }
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 360;
    options.isDismissible = false;
    host->openSheet(card, AppColors::surface, options);
}
