/*
 * Builds and runs the live lesson: the constructor reads exercises and music links out of the
 * course once and creates the top bar, exercise card, sequence and music panel, which open() then
 * arranges for the layer's width. Buttons and the one-second timer change the current index, the
 * remaining seconds and the running flag, then call refresh() to repaint from those fields; a
 * plain tick repaints only the time. Each change of exercise goes through moveTo(), which stops
 * the countdown first. m_exercises stays the same after construction, so the sequence rows keep
 * matching it by index.
 */
#include "workspaces/trainer/courses/live_class_modal.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "core/theme/trainer_courses_palette.h"
#include "features/live/websocket_service.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/courses/course_lesson_rules.h"
#include "workspaces/trainer/courses/course_rules.h"
#include "workspaces/trainer/courses/courses_widgets.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <chrono>

// The modal keeps the shared pointer it reads from here, so the timer source lives at least as
// long as the modal does.
const Provider<TimerSource> liveClassTimersProvider{
    QStringLiteral("liveClassTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

namespace cui = coursesui;

namespace {

// Wraps a column in a frameless scroll area that scrolls only vertically. The inner widget comes
// without a parent and with its layout already set: setWidget() takes ownership of it and needs
// the layout to size it.
QScrollArea* liveScroll(QWidget* inner, QWidget* parent)
{
    auto* s = new QScrollArea(parent);
    s->setWidgetResizable(true);
    s->setFrameShape(QFrame::NoFrame);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // setWidget() switches on background filling for the inner widget, so without this sheet the
    // column would cover the modal's own background.
    inner->setStyleSheet(QStringLiteral("background: transparent;"));
    s->setWidget(inner);
    return s;
}

// The radius is half the side, which makes the button a circle, and the glyph is a third of it: a
// side of 56 gives radius 28 and an 18px font, a side of 44 gives 22 and 14px. The background goes
// into the sheet as text, so it may be a colour or a gradient.
QPushButton* roundButton(const QString& glyph, int side, const QString& background, QWidget* parent)
{
    auto* b = new QPushButton(glyph, parent);
    b->setFixedSize(side, side);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: %3px;"
                       " font-size: %4px; }")
            .arg(cui::argb(AppColors::text), background)
            .arg(side / 2)
            .arg(side / 3));
    return b;
}

} // namespace

// m_exercises and m_links are computed from m_course, not from the parameter, which has been moved
// from by then. This works because m_course is declared before them in the header, and members are
// initialised in declaration order.
LiveClassModal::LiveClassModal(ProviderContainer& container, QJsonObject course, QWidget* layer)
    : QWidget(layer)
    , m_container(container)
    , m_course(std::move(course))
    , m_exercises(courses::exerciseEntries(m_course))
    , m_links(courses::musicLinksOf(m_course))
    , m_timers(container.read(liveClassTimersProvider))
    , m_layer(layer)
{
    setObjectName(QStringLiteral("LiveClassModal"));
    // A QWidget subclass paints a style sheet background only with this attribute. The sheet
    // selects by object name, so the name above must match it, and the child widgets don't inherit
    // the colour.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#LiveClassModal { background: %1; }")
                      .arg(cui::argb(CourseColors::liveBackground)));
    // The countdown starts at the first exercise's own time, but stopped. Without exercises the
    // field keeps its default of 60, which no label shows.
    if (!m_exercises.isEmpty())
        m_remainingSeconds = courses::exerciseSeconds(m_exercises.first());
    m_isSpotify = courses::firstLinkIsSpotify(m_links);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildTopBar());
    m_bodyStack = new QStackedWidget(this);
    m_empty = StyledText::label(QStringLiteral("Nessun esercizio nel corso"), 16, 500,
                                AppColors::grey500, m_bodyStack, StyledText::Option::fontInSheet);
    m_empty->setObjectName(QStringLiteral("liveEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_bodyStack->addWidget(m_empty);

    // The page order matters: the narrow page is index 0 and the wide one index 1, and arrange()
    // picks them by number. Both pages start with empty columns.
    m_layouts = new QStackedWidget(m_bodyStack);
    auto* narrowInner = new QWidget;
    m_narrowColumn = new QVBoxLayout(narrowInner);
    m_narrowColumn->setContentsMargins(20, 20, 20, 20);
    m_narrowColumn->setSpacing(20);
    // Each column ends in a stretch that pushes its content to the top. arrange() inserts before
    // that last item, so nothing may be added after it.
    m_narrowColumn->addStretch(1);
    m_layouts->addWidget(liveScroll(narrowInner, m_layouts));
    auto* wide = new QWidget(m_layouts);
    auto* wl = new QHBoxLayout(wide);
    wl->setContentsMargins(0, 0, 0, 0);
    wl->setSpacing(0);
    auto* leftInner = new QWidget;
    m_leftColumn = new QVBoxLayout(leftInner);
    m_leftColumn->setContentsMargins(20, 20, 20, 20);
    m_leftColumn->addStretch(1);
    wl->addWidget(liveScroll(leftInner, wide), 1);
    auto* rightInner = new QWidget;
    m_rightColumn = new QVBoxLayout(rightInner);
    m_rightColumn->setContentsMargins(16, 16, 16, 16);
    m_rightColumn->setSpacing(16);
    m_rightColumn->addStretch(1);
    auto* right = liveScroll(rightInner, wide);
    right->setFixedWidth(320);
    wl->addWidget(right);
    m_layouts->addWidget(wide);
    m_bodyStack->addWidget(m_layouts);
    root->addWidget(m_bodyStack, 1);

    // The panel depends on the links alone, so it can exist without exercises. It is a direct
    // child of the modal until arrange() puts it in a column, and arrange() never does so for an
    // empty course, hence the explicit hide below.
    if (!m_links.isEmpty())
        m_music = buildMusicPanel();
    if (!m_exercises.isEmpty()) {
        m_content = buildExerciseContent();
        m_sequence = buildExerciseList();
        m_bodyStack->setCurrentWidget(m_layouts);
    } else {
        // Without exercises the body is only the text: no music panel either.
        if (m_music)
            m_music->hide();
        m_bodyStack->setCurrentWidget(m_empty);
    }
    // Lets eventFilter() see the layer's resizes, since the modal is in no layout that would
    // resize it along.
    if (layer)
        layer->installEventFilter(this);

    // The wait for the Spotify prompt runs from construction, not from open(). The refresh after
    // it fills in the texts left empty while building, and needs the widgets made above.
    checkSpotifyIfNeeded();
    refresh();
}

// Drops both timers before the widgets go, so no callback can reach a half-destroyed modal.
LiveClassModal::~LiveClassModal()
{
    cancelTimer();
    m_spotifyWait.reset();
}

// The widgets here that depend on data are the counter, hidden without exercises, and the music
// chip, created only when there are links. m_musicChip otherwise stays null and refreshMusic()
// checks for that.
QWidget* LiveClassModal::buildTopBar()
{
    const courses::CourseType& type =
        courses::typeOf(m_course.value(QLatin1String("course_type")).toString());
    auto* bar = cui::styledBox(
        QStringLiteral("liveTopBar"),
        QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2);")
            .arg(cui::argb(AppColors::withOpacity(type.main, 0.18)),
                 cui::argb(AppColors::withOpacity(type.second, 0.1))),
        this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(12);
    row->addWidget(new IconsaxIcon(type.icon, 22, type.main, bar));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_name = StyledText::label(m_course.value(QLatin1String("name")).toString(), 17, 700,
                               AppColors::text, bar, StyledText::Option::fontInSheet);
    m_name->setObjectName(QStringLiteral("liveCourseName"));
    texts->addWidget(m_name);
    m_counter = StyledText::label(QString(), 12, 500, AppColors::textSecondary, bar,
                                  StyledText::Option::fontInSheet);
    m_counter->setObjectName(QStringLiteral("liveCounter"));
    m_counter->setVisible(!m_exercises.isEmpty());
    texts->addWidget(m_counter);
    row->addLayout(texts, 1);
    if (!m_links.isEmpty()) {
        m_musicChip = new QPushButton(bar);
        m_musicChip->setObjectName(QStringLiteral("musicChip"));
        m_musicChip->setCursor(Qt::PointingHandCursor);
        connect(m_musicChip, &QPushButton::clicked, this, [this] { toggleMusic(); });
        row->addWidget(m_musicChip);
    }
    m_end = cui::filledButton(QStringLiteral("Fine Lezione"), AppColors::text,
                              CourseColors::deleteConfirm, bar);
    m_end->setObjectName(QStringLiteral("endLiveClass"));
    connect(m_end, &QPushButton::clicked, this, [this] { finish(); });
    row->addWidget(m_end);
    return bar;
}

// Built once and only when there are exercises, so the pointers set here are null for an empty
// course. Texts that follow the current exercise are left empty for refresh(). The box starts as a
// child of the modal and moves to a column in arrange().
QWidget* LiveClassModal::buildExerciseContent()
{
    const courses::CourseType& type =
        courses::typeOf(m_course.value(QLatin1String("course_type")).toString());
    const QColor accent = type.main;
    auto* box = new QWidget(this);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    m_exName = StyledText::label(QString(), 28, 800, accent, box, StyledText::Option::fontInSheet);
    m_exName->setObjectName(QStringLiteral("liveExerciseName"));
    m_exName->setAlignment(Qt::AlignCenter);
    m_exName->setWordWrap(true);
    col->addWidget(m_exName);
    m_tags = new QWidget(box);
    auto* tl = new QHBoxLayout(m_tags);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(8);
    col->addWidget(m_tags, 0, Qt::AlignHCenter);

    auto* card =
        cui::styledBox(QStringLiteral("countdownCard"),
                       QStringLiteral("background: %1; border: 1px solid %2; border-radius: 20px;")
                           .arg(cui::argb(AppColors::white(0.04)),
                                cui::argb(AppColors::withOpacity(accent, 0.25))),
                       box);
    auto* cc = new QVBoxLayout(card);
    cc->setContentsMargins(20, 20, 20, 20);
    cc->setSpacing(16);
    m_time = new QLabel(card);
    m_time->setObjectName(QStringLiteral("liveTime"));
    m_time->setAlignment(Qt::AlignCenter);
    m_time->setStyleSheet(
        QStringLiteral(
            "QLabel { color: %1; font-family: monospace; font-size: 64px; font-weight: 800;"
            " background: transparent; }")
            .arg(cui::argb(accent)));
    cc->addWidget(m_time);
    auto* quick = new QHBoxLayout;
    quick->setSpacing(8);
    quick->addStretch(1);
    // The seconds are captured by value, so each button keeps its own number after the loop has
    // moved on.
    for (int seconds : {30, 45, 60, 90}) {
        auto* b = cui::chip(QStringLiteral("%1s").arg(seconds), card);
        b->setObjectName(QStringLiteral("quickTimer%1").arg(seconds));
        cui::styleChip(b, false, accent);
        connect(b, &QPushButton::clicked, this, [this, seconds] { setQuickTimer(seconds); });
        quick->addWidget(b);
        m_quick << b;
    }
    quick->addStretch(1);
    cc->addLayout(quick);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(16);
    controls->addStretch(1);
    // Created without a glyph because refresh() sets it to play or pause from m_isRunning.
    m_play =
        roundButton(QString(), 56,
                    QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2)")
                        .arg(cui::argb(type.main), cui::argb(type.second)),
                    card);
    m_play->setObjectName(QStringLiteral("livePlay"));
    connect(m_play, &QPushButton::clicked, this, [this] { toggleTimer(); });
    m_reset = roundButton(QStringLiteral("↻"), 44, cui::argb(AppColors::white(0.08)), card);
    m_reset->setObjectName(QStringLiteral("liveReset"));
    connect(m_reset, &QPushButton::clicked, this, [this] { resetTimer(); });
    controls->addWidget(m_play);
    controls->addWidget(m_reset);
    controls->addStretch(1);
    cc->addLayout(controls);
    auto* autoRow = new QHBoxLayout;
    autoRow->addStretch(1);
    autoRow->addWidget(StyledText::label(QStringLiteral("Auto-avanza"), 13, 500, AppColors::grey300,
                                         card, StyledText::Option::fontInSheet));
    m_auto = new QCheckBox(card);
    m_auto->setObjectName(QStringLiteral("autoAdvance"));
    m_auto->setCursor(Qt::PointingHandCursor);
    m_auto->setStyleSheet(
        QStringLiteral("QCheckBox::indicator { width: 40px; height: 22px; border-radius: 11px; "
                       "background: %1; }"
                       " QCheckBox::indicator:checked { background: %2; }")
            .arg(cui::argb(AppColors::white(0.15)), cui::argb(CourseColors::lessonGreen)));
    // A tap and a call to setAutoAdvance() from code end in the same method, which keeps the field
    // and the box equal.
    connect(m_auto, &QCheckBox::toggled, this, [this](bool on) { setAutoAdvance(on); });
    autoRow->addWidget(m_auto);
    autoRow->addStretch(1);
    cc->addLayout(autoRow);
    col->addWidget(card);

    auto* nav = new QHBoxLayout;
    nav->setSpacing(12);
    m_prev = cui::filledButton(QStringLiteral("←  Precedente"), AppColors::text,
                               AppColors::white(0.08), box);
    m_prev->setObjectName(QStringLiteral("livePrev"));
    connect(m_prev, &QPushButton::clicked, this, [this] { prevExercise(); });
    m_next = cui::filledButton(QStringLiteral("Successivo  →"), AppColors::onPrimary, accent, box);
    m_next->setObjectName(QStringLiteral("liveNext"));
    connect(m_next, &QPushButton::clicked, this, [this] { nextExercise(); });
    nav->addWidget(m_prev, 1);
    nav->addWidget(m_next, 1);
    col->addLayout(nav);
    return box;
}

// Fills m_rows, m_rowBadges and m_rowNames together, one entry per exercise, so one index
// addresses all three and m_exercises. refresh() relies on that when it styles the rows.
QWidget* LiveClassModal::buildExerciseList()
{
    auto* card = cui::styledBox(QStringLiteral("sequenceCard"),
                                QStringLiteral("background: %1; border-radius: 16px;")
                                    .arg(cui::argb(AppColors::white(0.04))),
                                this);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(6);
    col->addWidget(StyledText::label(QStringLiteral("Sequenza Esercizi"), 14, 700, AppColors::text,
                                     card, StyledText::Option::fontInSheet));
    for (int i = 0; i < m_exercises.size(); ++i) {
        auto* row = new QPushButton(card);
        row->setObjectName(QStringLiteral("sequenceRow"));
        row->setCursor(Qt::PointingHandCursor);
        // A QPushButton takes its size hint from its own text, which is empty here, and not from
        // the layout inside it. The minimum height makes room for the 26px badge and its margins
        // of 6 above and below (38 in all).
        row->setMinimumHeight(44);
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(10, 6, 10, 6);
        rl->setSpacing(10);
        auto* badge = new QLabel(row);
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(26, 26);
        auto* name = new QLabel(m_exercises.at(i).value(QLatin1String("name")).toString(), row);
        rl->addWidget(badge);
        rl->addWidget(name, 1);
        // The row's index is captured by value and stays valid because rows are neither reordered
        // nor removed.
        connect(row, &QPushButton::clicked, this, [this, i] { jumpTo(i); });
        col->addWidget(row);
        m_rows << row;
        m_rowBadges << badge;
        m_rowNames << name;
    }
    return card;
}

// Size and arrangement are set before show(), so the modal first appears with its content already
// in the right columns.
void LiveClassModal::open()
{
    if (m_layer)
        setGeometry(m_layer->rect());
    arrange();
    show();
    raise();
    // Snackbars and sheets still come above it.
    if (OverlayHost* overlay = OverlayHost::of(this))
        overlay->raise();
    // Takes the keyboard focus away from whatever lies under the modal.
    setFocus();
}

// Both timers are dropped at once because the object itself lives on until the event loop gets to
// the deferred deletion; a tick in between would still work on a closed lesson.
void LiveClassModal::finish()
{
    cancelTimer();
    m_spotifyWait.reset();
    hide();
    // The call usually comes from the click of m_end, a child of this widget. Deleting directly
    // would destroy the button while it is still emitting its signal.
    deleteLater();
}

// Keeps the modal as large as its layer and rearranges it if the new width crosses the limit. The
// event is passed on, not consumed, so the layer still handles its own resize.
bool LiveClassModal::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_layer && event->type() == QEvent::Resize) {
        setGeometry(m_layer->rect());
        arrange();
    }
    return QWidget::eventFilter(watched, event);
}

// Chooses between the narrow and the wide arrangement and moves the widgets only when the choice
// changes. The limit itself counts as narrow: a width of 900 gives one column, 901 gives two.
void LiveClassModal::arrange()
{
    const int width = m_layer ? m_layer->width() : this->width();
    m_wide = width > kWideAbove;
    // m_arranged starts at -1, which equals neither 0 nor 1, so the first call always places the
    // widgets. Later resizes on the same side of the limit stop here. An empty course has no
    // content to move, though m_wide is still updated.
    if (m_exercises.isEmpty() || m_arranged == int(m_wide))
        return;
    m_arranged = int(m_wide);
    // The same three widgets move between the two arrangements (narrow: 20 apart); a column's
    // last item is its stretch.
    if (m_wide) {
        // Inserting a widget into another column also takes it out of the old one and changes its
        // parent. The position count() - 1 is just before the stretch, so widgets end up in the
        // order they are inserted.
        m_leftColumn->insertWidget(m_leftColumn->count() - 1, m_content);
        if (m_music)
            m_rightColumn->insertWidget(m_rightColumn->count() - 1, m_music);
        m_rightColumn->insertWidget(m_rightColumn->count() - 1, m_sequence);
        m_layouts->setCurrentIndex(1);
    } else {
        if (m_music)
            m_narrowColumn->insertWidget(m_narrowColumn->count() - 1, m_music);
        // Starting from a column with only the stretch, music goes to position 0, the exercise to
        // 1 and the sequence to 2, with the stretch last. Without music the exercise comes first.
        m_narrowColumn->insertWidget(m_narrowColumn->count() - 1, m_content);
        m_narrowColumn->insertWidget(m_narrowColumn->count() - 1, m_sequence);
        m_layouts->setCurrentIndex(0);
    }
}

// Destroying the handle is what stops the ticks. It leaves m_isRunning alone, so callers that keep
// the modal open must clear the flag themselves, or the button would go on showing pause.
void LiveClassModal::cancelTimer()
{
    m_timer.reset();
}

// Pausing keeps m_remainingSeconds, so the next start goes on from the same number.
void LiveClassModal::toggleTimer()
{
    if (m_isRunning) {
        cancelTimer();
        m_isRunning = false;
    } else {
        m_timer = m_timers->repeating(std::chrono::seconds(1), [this] { tick(); });
        m_isRunning = true;
    }
    refresh();
}

// Runs once a second while the countdown is on. From 3, the ticks give 2, then 1, and the third
// one ends the countdown, so it lasts exactly the seconds it began with.
void LiveClassModal::tick()
{
    if (m_remainingSeconds > 1) {
        --m_remainingSeconds;
        // Only the digits change on a normal tick. A full refresh() would rebuild the tag chips
        // and restyle each row every second.
        refreshTime();
        return;
    }
    cancelTimer();
    m_remainingSeconds = 0;
    m_isRunning = false;
    // Auto-advance opens the next exercise with its own time but stopped, because moveTo() clears
    // the running flag; the trainer still presses play. On the last exercise, or with the switch
    // off, the display stays at 0.
    if (m_autoAdvance && m_currentIndex < m_exercises.size() - 1)
        nextExercise();
    else
        refresh();
}

// Goes back to the exercise's own time, also after a quick timer has replaced it, and leaves the
// countdown stopped.
void LiveClassModal::resetTimer()
{
    cancelTimer();
    const QJsonObject current = m_exercises.value(m_currentIndex);
    m_remainingSeconds = courses::exerciseSeconds(current);
    m_isRunning = false;
    refresh();
}

// Replaces only the remaining time and waits for play. The exercise itself is not changed, so a
// reset or a change of exercise brings its own time back.
void LiveClassModal::setQuickTimer(int seconds)
{
    cancelTimer();
    m_remainingSeconds = seconds;
    m_isRunning = false;
    refresh();
}

// The common path for next, previous and a tap on the sequence. It doesn't check the index; the
// callers do. The fields are all set before refresh(), which reads them.
void LiveClassModal::moveTo(int index)
{
    cancelTimer();
    m_currentIndex = index;
    m_isRunning = false;
    m_remainingSeconds = courses::exerciseSeconds(m_exercises.value(index));
    refresh();
}

void LiveClassModal::nextExercise()
{
    // With no exercises the right side is -1, so index 0 already returns here.
    if (m_currentIndex >= m_exercises.size() - 1)
        return;
    moveTo(m_currentIndex + 1);
}

void LiveClassModal::prevExercise()
{
    if (m_currentIndex <= 0)
        return;
    moveTo(m_currentIndex - 1);
}

// An index outside the list is ignored. Choosing the current exercise is allowed and acts like a
// reset: the countdown stops and the time starts over.
void LiveClassModal::jumpTo(int index)
{
    if (index < 0 || index >= m_exercises.size())
        return;
    moveTo(index);
}

// setChecked() emits toggled, which calls this method again with the same value. By then the box
// already agrees with it, so the second call ends without another signal.
void LiveClassModal::setAutoAdvance(bool on)
{
    m_autoAdvance = on;
    if (m_auto && m_auto->isChecked() != on)
        m_auto->setChecked(on);
}

void LiveClassModal::toggleMusic()
{
    m_showMusic = !m_showMusic;
    refreshMusic();
}

// The label exists only when the course has exercises, hence the check.
void LiveClassModal::refreshTime()
{
    if (m_time)
        m_time->setText(courses::formatTime(m_remainingSeconds));
}

// Repaints everything from the fields and changes no lesson state, so it can be called after any
// change. The music part comes first because the chip needs its text and colours even when there
// are no exercises and the rest is skipped.
void LiveClassModal::refresh()
{
    refreshMusic();
    if (m_exercises.isEmpty())
        return;
    const int n = int(m_exercises.size());
    // The index counts from 0 and the text from 1: index 0 of 5 reads "Esercizio 1/5".
    m_counter->setText(QStringLiteral("Esercizio %1/%2").arg(m_currentIndex + 1).arg(n));
    const courses::CourseType& type =
        courses::typeOf(m_course.value(QLatin1String("course_type")).toString());
    const QColor accent = type.main;
    const QJsonObject current = m_exercises.value(m_currentIndex);
    const QJsonValue name = current.value(QLatin1String("name"));
    m_exName->setText(name.isString() && !name.toString().isEmpty() ? name.toString()
                                                                    : QStringLiteral("Esercizio"));
    m_tagTexts = courses::exerciseTags(current);
    // The old chips are deleted at once, which also takes them out of the row's layout before the
    // new ones are added. Only direct children are listed, because a nested widget would go with
    // its parent and then be deleted a second time. The layout is not a widget and stays.
    for (QWidget* old : m_tags->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete old;
    for (const QString& tag : m_tagTexts) {
        auto* chip =
            StyledText::label(tag, 10, 600, accent, m_tags, StyledText::Option::fontInSheet);
        // setStyleSheet() replaces the whole sheet, so the chip's rules are appended to those the
        // label already has.
        chip->setStyleSheet(
            chip->styleSheet() +
            QStringLiteral(" QLabel { background: %1; border-radius: 6px; padding: 4px 8px; }")
                .arg(cui::argb(AppColors::withOpacity(accent, 0.08))));
        m_tags->layout()->addWidget(chip);
    }
    // A hidden row takes no space, so an exercise without tags leaves no gap above the card.
    m_tags->setVisible(!m_tagTexts.isEmpty());
    refreshTime();
    m_play->setText(m_isRunning ? QStringLiteral("❚❚") : QStringLiteral("▶"));
    m_prev->setEnabled(m_currentIndex >= 1);
    m_next->setEnabled(m_currentIndex < n - 1);
    // "Done" means before the current position, not really completed: with index 2 of 4 the first
    // two rows show a tick, the third shows 3 in the accent colour and the last a grey 4. Going
    // back turns ticks into numbers again.
    for (int i = 0; i < m_rows.size(); ++i) {
        const bool done = i < m_currentIndex;
        const bool now = i == m_currentIndex;
        // The other rows keep a transparent border of the same width, so their content doesn't
        // shift when the highlight moves.
        m_rows.at(i)->setStyleSheet(QStringLiteral("QPushButton#sequenceRow { background: %1; "
                                                   "border: 1px solid %2; border-radius: 10px; }")
                                        .arg(cui::argb(now ? AppColors::withOpacity(accent, 0.12)
                                                           : QColor(Qt::transparent)),
                                             cui::argb(now ? AppColors::withOpacity(accent, 0.6)
                                                           : QColor(Qt::transparent))));
        QLabel* badge = m_rowBadges.at(i);
        badge->setText(done ? QStringLiteral("✓") : QString::number(i + 1));
        const QColor badgeFg = done  ? AppColors::withOpacity(CourseColors::lessonGreen, 0.7)
                               : now ? AppColors::text
                                     : AppColors::grey500;
        const QColor badgeBg = now    ? accent
                               : done ? QColor(Qt::transparent)
                                      : AppColors::white(0.08);
        // The radius of 13 is half of the badge's fixed 26px side, which makes it round.
        badge->setStyleSheet(
            QStringLiteral(
                "QLabel { color: %1; background: %2; border-radius: 13px; font-size: 12px;"
                " font-weight: 700; }")
                .arg(cui::argb(badgeFg), cui::argb(badgeBg)));
        const QColor nameFg = done  ? CourseColors::editGrey
                              : now ? accent
                                    : CourseColors::upcomingText;
        m_rowNames.at(i)->setStyleSheet(
            QStringLiteral("QLabel { color: %1; font-size: 13px; font-weight: %2; %3 background: "
                           "transparent; }")
                .arg(cui::argb(nameFg))
                .arg(now ? 600 : 400)
                .arg(done ? QStringLiteral("text-decoration: line-through;") : QString()));
    }
}
