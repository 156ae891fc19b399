/*
 * Builds a course's detail sheet with its lesson cards, and the sheet that completes a lesson. The
 * detail sheet lays out everything that comes from the course record at once, then reads the
 * lessons in the background and rebuilds the cards when the answer arrives. A card sends its own
 * deletion, or opens the completion sheet, and both end in the same refresh callback, which leads
 * back to the detail sheet for a new read and a notice to its owner. Requests can outlast the
 * widgets that start them, so tasks work on copies of the service, ids and callbacks, and test a
 * QPointer before touching a widget again.
 */
#include "workspaces/trainer/courses/course_detail_modal.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "core/theme/trainer_courses_palette.h"
#include "kit/app_overlay.h"
#include "kit/busy_button.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/courses/course_rules.h"
#include "workspaces/trainer/courses/courses_widgets.h"
#include "workspaces/trainer/courses/live_class_modal.h"
#include "workspaces/trainer/trainer_service.h"
#include "workspaces/trainer/workouts/workouts_widgets.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace cui = coursesui;

namespace {

// A square tile holding a glyph or an icon, on a tint or a gradient.
QWidget* lessonTile(int side, const QString& css, QWidget* inner, QWidget* parent)
{
    // The sheet's selector names this object, so the tile's background and radius don't spread to
    // the glyph or icon inside. WA_StyledBackground is needed for a plain QWidget to paint a style
    // sheet background. The inner widget is taken over by the tile, whatever parent it came with.
    auto* tile = new QWidget(parent);
    tile->setObjectName(QStringLiteral("lessonTile"));
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setFixedSize(side, side);
    tile->setStyleSheet(QStringLiteral("QWidget#lessonTile { %1 }").arg(css));
    auto* l = new QHBoxLayout(tile);
    l->setContentsMargins(0, 0, 0, 0);
    inner->setParent(tile);
    l->addWidget(inner, 0, Qt::AlignCenter);
    return tile;
}

// Runs the gradient from the top left corner to the bottom right. The two colours go in with one
// arg call and the radius with a second, which fills the lowest marker still left, %3; a radius of
// 14 ends the text in "border-radius: 14px;".
QString gradientCss(const QColor& from, const QColor& to, int radius)
{
    return QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 "
                          "%2); border-radius: %3px;")
        .arg(cui::argb(from), cui::argb(to))
        .arg(radius);
}

QLabel* heading(const QString& text, QWidget* parent)
{
    return StyledText::label(text, 16, 700, AppColors::text, parent,
                             StyledText::Option::fontInSheet);
}

// A lesson's delete ends in a refresh, or in nothing when it fails.
QCoro::Task<> deleteLessonTask(std::shared_ptr<TrainerService> service, qint64 id,
                               std::function<void()> onRefresh)
{
    // The arguments are taken by value, so they live in the coroutine's frame and the card that
    // started the deletion may be gone by the time the service answers.
    try {
        co_await service->deleteLesson(id);
    } catch (...) {
        co_return;
    }
    // Called outside the try block, so only a failure of the deletion itself is swallowed, not one
    // raised by the refresh.
    if (onRefresh)
        onRefresh();
}

} // namespace

// Lesson card

LessonCard::LessonCard(const QJsonObject& record, const courses::CourseType& type,
                       std::shared_ptr<TrainerService> service, std::function<void()> onRefresh,
                       QWidget* parent)
    : QWidget(parent)
    , m_lesson(courses::lessonOf(record))
    , m_service(std::move(service))
    , m_onRefresh(std::move(onRefresh))
{
    // Must stay the same as the name in the selector below, which keeps the card's border and
    // background off the labels and buttons inside it.
    setObjectName(QStringLiteral("lessonCard"));
    setAttribute(Qt::WA_StyledBackground);
    const QColor green = CourseColors::lessonGreen;
    setStyleSheet(
        QStringLiteral(
            "QWidget#lessonCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
            .arg(cui::argb(m_lesson.completed ? AppColors::withOpacity(green, 0.08)
                                              : AppColors::white(0.04)),
                 cui::argb(m_lesson.completed ? AppColors::withOpacity(green, 0.3)
                                              : AppColors::white(0.06))));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    if (m_lesson.completed)
        row->addWidget(lessonTile(44,
                                  QStringLiteral("background: %1; border-radius: 12px;")
                                      .arg(cui::argb(AppColors::withOpacity(green, 0.15))),
                                  StyledText::label(QStringLiteral("✓"), 20, 700, green, this,
                                                    StyledText::Option::fontInSheet),
                                  this));
    else
        row->addWidget(lessonTile(44,
                                  QStringLiteral("background: %1; border-radius: 12px;")
                                      .arg(cui::argb(AppColors::withOpacity(type.main, 0.15))),
                                  new IconsaxIcon(QStringLiteral("calendar"), 20, type.main),
                                  this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_date = StyledText::label(m_lesson.date, 14, 600, AppColors::text, this,
                               StyledText::Option::fontInSheet);
    m_date->setObjectName(QStringLiteral("lessonDate"));
    m_sub = StyledText::label(courses::lessonSubLine(m_lesson), 12, 400, AppColors::textSecondary,
                              this, StyledText::Option::fontInSheet);
    m_sub->setObjectName(QStringLiteral("lessonSubLine"));
    texts->addWidget(m_date);
    texts->addWidget(m_sub);
    row->addLayout(texts, 1);
    // A record without an id is shown, but nothing is sent for it.
    const bool usable = m_lesson.id.has_value();
    // A completed lesson gets no complete button, and m_complete is assigned only in this branch,
    // so code that uses it has to allow for completed cards. The delete button is made for both
    // kinds.
    if (!m_lesson.completed) {
        m_complete = cui::filledButton(QStringLiteral("Completa"), green,
                                       AppColors::withOpacity(green, 0.15), this);
        m_complete->setObjectName(QStringLiteral("completeLesson"));
        m_complete->setMinimumHeight(34);
        m_complete->setEnabled(usable);
        connect(m_complete, &QPushButton::clicked, this, [this] { showCompleteModal(); });
        row->addWidget(m_complete);
    }
    m_delete = new QPushButton(QStringLiteral("✕"), this);
    m_delete->setObjectName(QStringLiteral("deleteLesson"));
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setFixedSize(34, 34);
    m_delete->setEnabled(usable);
    m_delete->setStyleSheet(
        QStringLiteral(
            "QPushButton { color: %1; background: transparent; border: none; font-size: 16px; }"
            " QPushButton:disabled { color: %2; }")
            .arg(cui::argb(AppColors::withOpacity(CourseColors::deleteConfirm, 0.6)),
                 cui::argb(AppColors::white(0.15))));
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteLesson(); });
    row->addWidget(m_delete);
}

// Opens the completion sheet over the card and returns it, or returns null when the lesson has no
// id or no overlay host is found. The id is tested here as well as on the button, because the
// method can be called without a click.
AppSheet* LessonCard::showCompleteModal()
{
    if (!m_lesson.id)
        return nullptr;
    OverlayHost* host = OverlayHost::of(this);
    if (!host) {
        OverlayHost::reportMissing(this, "a sheet");
        return nullptr;
    }
    // The sheet gets the id, the service and the callback, not the card: the refresh it sets off
    // replaces the cards, so a pointer back to this one could go stale.
    auto* sheet = new CompleteLessonSheet(*m_lesson.id, m_service, m_onRefresh);
    SheetOptions options;
    options.isScrollControlled = true;
    return host->openSheet(sheet, AppColors::surface, options);
}

// Asks for confirmation first; nothing is sent unless the answer is yes.
void LessonCard::deleteLesson()
{
    if (!m_lesson.id)
        return;
    ConfirmRequest req;
    req.title = QStringLiteral("Elimina Lezione");
    req.message = QStringLiteral("Eliminare questa lezione?");
    req.confirmText = QStringLiteral("Elimina");
    req.destructive = true;
    // Copies for the callback, which deliberately leaves out this: by the time the question is
    // answered, a finished read may have rebuilt the list and deleted this card.
    const qint64 id = *m_lesson.id;
    auto service = m_service;
    auto refresh = m_onRefresh;
    openConfirm(this, req, [service, id, refresh](bool yes) {
        if (yes)
            fireAndForget(deleteLessonTask(service, id, refresh), "[Courses]");
    });
}

// Completion sheet

CompleteLessonSheet::CompleteLessonSheet(qint64 lessonId, std::shared_ptr<TrainerService> service,
                                         std::function<void()> onRefresh, QWidget* parent)
    : QWidget(parent)
    , m_id(lessonId)
    , m_service(std::move(service))
    , m_onRefresh(std::move(onRefresh))
{
    // The fields and stars are built first and the starting level is set last. Nothing is sent
    // from here; the button at the bottom runs complete().
    setObjectName(QStringLiteral("CompleteLessonSheet"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 12, 20, 20);
    col->setSpacing(14);
    col->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    col->addWidget(StyledText::label(QStringLiteral("Completa Lezione"), 18, 700, AppColors::text,
                                     this, StyledText::Option::fontInSheet));
    col->addWidget(StyledText::label(QStringLiteral("Engagement"), 12, 600, AppColors::grey500,
                                     this, StyledText::Option::fontInSheet));
    auto* stars = new QHBoxLayout;
    stars->setSpacing(8);
    // Counts from 1 so that i is the level itself: the third star is named "star3", calls
    // setEngagementLevel(3) and sits at index 2 of m_stars. The lambda takes i by value, since the
    // loop variable is gone when the click comes.
    for (int i = 1; i <= 5; ++i) {
        auto* s = new QPushButton(QStringLiteral("★"), this);
        s->setObjectName(QStringLiteral("star%1").arg(i));
        s->setFixedSize(44, 44);
        s->setCursor(Qt::PointingHandCursor);
        connect(s, &QPushButton::clicked, this, [this, i] { setEngagementLevel(i); });
        stars->addWidget(s);
        m_stars << s;
    }
    stars->addStretch(1);
    col->addLayout(stars);
    m_attendees = cui::formLine(QStringLiteral("Numero (opzionale)"), QString(), this);
    m_attendees->setObjectName(QStringLiteral("attendeesField"));
    // A hint for on-screen keyboards, which does not itself filter what is typed. complete()
    // passes the field's text on as it stands to courses::completeLessonBody.
    m_attendees->setInputMethodHints(Qt::ImhDigitsOnly);
    col->addWidget(cui::labelled(QStringLiteral("Partecipanti"), m_attendees, this));
    m_notes = cui::formLine(QStringLiteral("Opzionale"), QString(), this);
    m_notes->setObjectName(QStringLiteral("notesField"));
    col->addWidget(cui::labelled(QStringLiteral("Note"), m_notes, this));
    m_done = new BusyButton(
        QStringLiteral("COMPLETA"), [this]() -> QCoro::Task<> { return complete(); }, this);
    m_done->setObjectName(QStringLiteral("completeLessonButton"));
    m_done->setFullWidth(true);
    col->addWidget(m_done);
    // Has to come after the loop above: this call also gives the stars their styles, and with an
    // empty m_stars it would set the level but colour nothing.
    setEngagementLevel(3);
}

// Stores the level and restyles the whole row, so a lower choice also puts out stars that were lit
// before.
void CompleteLessonSheet::setEngagementLevel(int level)
{
    // Values outside the row are pulled to its nearest end: 0 becomes 1 and 9 becomes 5.
    m_level = qBound(1, level, 5);
    const QColor green = CourseColors::lessonGreen;
    for (int i = 0; i < m_stars.size(); ++i) {
        // Index i holds star i + 1, so level 3 lights indexes 0, 1 and 2 and leaves 3 and 4 grey.
        const bool lit = i + 1 <= m_level;
        m_stars.at(i)->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                           " border-radius: 12px; font-size: 20px; }")
                .arg(cui::argb(lit ? green : AppColors::grey500),
                     cui::argb(lit ? AppColors::withOpacity(green, 0.15) : AppColors::white(0.05)),
                     cui::argb(lit ? AppColors::withOpacity(green, 0.4) : AppColors::white(0.08))));
    }
}

// Sends the completion, then refreshes and closes the sheet. Everything needed from the widgets is
// read before the await, because the sheet may be destroyed while the request is under way.
QCoro::Task<> CompleteLessonSheet::complete()
{
    QPointer<CompleteLessonSheet> self = this;
    const OJson body = courses::completeLessonBody(m_level, m_attendees->text(), m_notes->text());
    auto service = m_service;
    auto refresh = m_onRefresh;
    const qint64 id = m_id;
    // The inner coroutine reads its captures through the lambda object, so that object must live
    // as long as the request. As a named local it stays in this coroutine's frame until the await
    // is over.
    const auto request = [service, id, body]() -> QCoro::Task<> { co_await service->completeLesson(id, body); };
    const bool ok = co_await workoutsui::sendOrSnack(QPointer<QWidget>(this), request);
    // On failure the sheet is left open here, with the level and texts still in place for another
    // try.
    if (!ok)
        co_return;
    // Runs even if the sheet has gone in the meantime, since the lesson is completed all the same
    // and the list behind has to show it.
    if (refresh)
        refresh();
    // Tested only now, after both the await and the refresh, as either may have run code that
    // destroyed the sheet.
    if (self)
        workoutsui::closeSheetOf(self);
}

// Course detail

CourseDetailModal::CourseDetailModal(ProviderContainer& container, QJsonObject course,
                                     std::shared_ptr<TrainerService> service,
                                     std::function<void()> onChanged, std::function<void()> onEdit,
                                     QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_course(std::move(course))
    , m_service(std::move(service))
    , m_onChanged(std::move(onChanged))
    , m_onEdit(std::move(onEdit))
{
    // Puts a fixed header above a scrolling body. The header stays outside the scroll area, so the
    // back button and the name remain in view on a long course.
    setObjectName(QStringLiteral("CourseDetailModal"));
    const courses::CourseType& type =
        courses::typeOf(m_course.value(QLatin1String("course_type")).toString());
    const QString name = m_course.value(QLatin1String("name")).toString();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* head = new QWidget(this);
    head->setObjectName(QStringLiteral("courseDetailHead"));
    head->setAttribute(Qt::WA_StyledBackground);
    head->setStyleSheet(
        QStringLiteral(
            "QWidget#courseDetailHead { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
            " stop:0 %1, stop:1 %2); border-top-left-radius: 24px; border-top-right-radius: 24px; "
            "}")
            .arg(cui::argb(AppColors::withOpacity(type.main, 0.35)),
                 cui::argb(AppColors::withOpacity(type.second, 0.35))));
    auto* hv = new QVBoxLayout(head);
    hv->setContentsMargins(12, 8, 20, 12);
    hv->addWidget(new SheetDragHandle(head), 0, Qt::AlignHCenter);
    auto* hr = new QHBoxLayout;
    // The icon, not a text arrow: on the gradient the sheet's font drew "←" as a dot.
    auto* back = new QPushButton(head);
    back->setObjectName(QStringLiteral("courseDetailBack"));
    back->setFixedSize(36, 36);
    back->setCursor(Qt::PointingHandCursor);
    // The pixmap is drawn for the pixel density the widget reports at this moment, while the icon
    // size below stays in logical pixels, so the arrow is sharp on a dense screen.
    back->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("arrow-back"), 20, AppColors::text, devicePixelRatioF())));
    back->setIconSize(QSize(20, 20));
    back->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    connect(back, &QPushButton::clicked, this, [this] { workoutsui::closeSheetOf(this); });
    hr->addWidget(back);
    m_headTitle =
        StyledText::label(name, 17, 700, AppColors::text, head, StyledText::Option::fontInSheet);
    // With an ignored width hint a long name can't force the header, and with it the sheet, to
    // grow wider. The label takes the space that is left and resizeEvent cuts the text to fit.
    m_headTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hr->addWidget(m_headTitle, 1);
    hv->addLayout(hr);
    root->addWidget(head);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->setWidget(buildBody(scroll));
    // A scroll area makes its widget fill its own background, which would cover the sheet's
    // colour. The rule has no selector, so it reaches the body's descendants too, including cards
    // added later; those with a background in their own style sheet keep it, as a child's sheet
    // wins over its parent's.
    scroll->widget()->setStyleSheet(QStringLiteral("background: transparent;"));
    root->addWidget(scroll, 1);

    // Comes last because the coroutine runs at once up to its first suspension, and if the answer
    // is ready it goes straight on to showLessons, which needs the spinner, the empty text and the
    // lesson box that buildBody creates.
    loadLessons();
}

// Lays out the parts that depend only on m_course, once, and leaves an empty box for the lessons.
// Playlists and exercises get a heading only if there are entries; the lessons heading is always
// there.
QWidget* CourseDetailModal::buildBody(QWidget* parent)
{
    const courses::CourseType& type =
        courses::typeOf(m_course.value(QLatin1String("course_type")).toString());
    auto* body = new QWidget(parent);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(14);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(lessonTile(48, gradientCss(type.main, type.second, 14),
                              new IconsaxIcon(type.icon, 24, AppColors::text), body),
                   0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    auto* name = StyledText::label(m_course.value(QLatin1String("name")).toString(), 22, 800,
                                   AppColors::text, body, StyledText::Option::fontInSheet);
    // The full name wraps here, while the header shows the same name on a single line.
    name->setWordWrap(true);
    names->addWidget(name);
    const QString line = courses::detailScheduleLine(m_course);
    m_schedule = StyledText::label(line, 13, 500, AppColors::textSecondary, body,
                                   StyledText::Option::fontInSheet);
    m_schedule->setObjectName(QStringLiteral("courseDetailSchedule"));
    // A hidden label takes no room in the layout, so a course without a schedule line leaves no
    // gap under its name.
    m_schedule->setVisible(!line.isEmpty());
    names->addWidget(m_schedule);
    top->addLayout(names, 1);
    col->addLayout(top);

    // A missing or non-string value reads as an empty string, so such a course is treated as
    // having no description.
    const QString description = m_course.value(QLatin1String("description")).toString();
    if (!description.isEmpty()) {
        auto* d = StyledText::label(description, 14, 400, AppColors::grey300, body,
                                    StyledText::Option::fontInSheet);
        d->setObjectName(QStringLiteral("courseDetailDescription"));
        d->setWordWrap(true);
        col->addWidget(d);
    }

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    m_start = cui::actionButton(QStringLiteral("Inizia Lezione"), QStringLiteral("▶"),
                                CourseColors::lessonGreen, body);
    m_start->setObjectName(QStringLiteral("startLiveClass"));
    connect(m_start, &QPushButton::clicked, this, [this] { startLiveClass(); });
    m_edit = cui::actionButton(QStringLiteral("Modifica"), QStringLiteral("✎"),
                               CourseColors::editGrey, body);
    m_edit->setObjectName(QStringLiteral("editCourse"));
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (m_onEdit)
            m_onEdit();
    });
    actions->addWidget(m_start, 1);
    actions->addWidget(m_edit, 1);
    col->addLayout(actions);

    const QList<QJsonObject> links = courses::musicLinksOf(m_course);
    if (!links.isEmpty()) {
        col->addWidget(heading(QStringLiteral("Playlists"), body));
        for (const QJsonObject& link : links) {
            // Only the exact type "spotify" counts as such; a link with another type, or none,
            // gets the colour, glyph and caption of YouTube.
            const bool spotify =
                link.value(QLatin1String("type")).toString() == QLatin1String("spotify");
            const QColor tone = spotify ? CourseColors::spotify : CourseColors::youtube;
            auto* row = new QPushButton(body);
            row->setObjectName(QStringLiteral("playlistRow"));
            row->setCursor(Qt::PointingHandCursor);
            // A push button takes its size hint from its own text and icon, not from a layout
            // placed inside it. Without this minimum the row, which has no text of its own, would
            // be too low for its two lines.
            row->setMinimumHeight(56);
            row->setStyleSheet(QStringLiteral("QPushButton#playlistRow { background: %1; border: "
                                              "none; border-radius: 12px; }")
                                   .arg(cui::argb(AppColors::white(0.04))));
            auto* rl = new QHBoxLayout(row);
            rl->setContentsMargins(12, 8, 12, 8);
            rl->setSpacing(12);
            rl->addWidget(StyledText::label(spotify ? QStringLiteral("♪") : QStringLiteral("▶"), 18,
                                            700, tone, row, StyledText::Option::fontInSheet));
            auto* tl = new QVBoxLayout;
            tl->setSpacing(0);
            const QJsonValue t = link.value(QLatin1String("title"));
            tl->addWidget(
                StyledText::label(t.isString() ? t.toString() : QStringLiteral("Playlist"), 14, 600,
                                  AppColors::text, row, StyledText::Option::fontInSheet));
            tl->addWidget(StyledText::label(
                spotify ? QStringLiteral("Spotify") : QStringLiteral("YouTube"), 12, 400,
                AppColors::textSecondary, row, StyledText::Option::fontInSheet));
            rl->addLayout(tl, 1);
            const QString url = link.value(QLatin1String("url")).toString();
            // The lambda takes the container's address and a copy of the url, since link belongs
            // to the loop. With this as the context object, the connection ends when the modal is
            // destroyed.
            ProviderContainer* c = &m_container;
            connect(row, &QPushButton::clicked, this, [c, url] { cui::openMusicLink(*c, url); });
            col->addWidget(row);
            m_playlists << row;
        }
    }

    const QList<QJsonObject> exercises = courses::exerciseEntries(m_course);
    if (!exercises.isEmpty()) {
        col->addWidget(heading(QStringLiteral("Esercizi (%1)").arg(exercises.size()), body));
        for (int i = 0; i < exercises.size(); ++i) {
            // An entry without a name still gets its row and number, so the count in the heading
            // and the last badge agree: three entries give "Esercizi (3)" and badges 1 to 3.
            const QString exName = exercises.at(i).value(QLatin1String("name")).toString();
            m_exerciseNames << exName;
            auto* row = new QHBoxLayout;
            row->setSpacing(12);
            auto* badge = StyledText::label(QString::number(i + 1), 12, 700, type.main, body,
                                            StyledText::Option::fontInSheet);
            badge->setAlignment(Qt::AlignCenter);
            badge->setFixedSize(28, 28);
            // setStyleSheet replaces the whole sheet, so the label's present one is put in front
            // of the new rule; otherwise the styling it was created with would be lost.
            badge->setStyleSheet(badge->styleSheet() +
                                 QStringLiteral(" QLabel { background: %1; border-radius: 8px; }")
                                     .arg(cui::argb(AppColors::withOpacity(type.main, 0.15))));
            row->addWidget(badge);
            row->addWidget(StyledText::label(exName, 14, 500, AppColors::text, body,
                                             StyledText::Option::fontInSheet),
                           1);
            col->addLayout(row);
        }
    }

    col->addWidget(heading(QStringLiteral("Lezioni"), body));
    // The spinner, the empty text and the lesson box share this place in the column. Until the
    // first answer only the spinner shows, as the text is hidden and the box has no cards; from
    // then on showLessons decides.
    m_spinner = new ProgressRing(24, 2.5, AppColors::primary, body);
    col->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_noLessons = StyledText::label(QStringLiteral("Nessuna lezione programmata"), 13, 400,
                                    AppColors::grey500, body, StyledText::Option::fontInSheet);
    m_noLessons->setObjectName(QStringLiteral("noLessons"));
    m_noLessons->hide();
    col->addWidget(m_noLessons);
    // A parent of their own for the cards: showLessons clears the list by deleting the cards found
    // directly under this box, and the rest of the body is left alone.
    m_lessonBox = new QWidget(body);
    m_lessonColumn = new QVBoxLayout(m_lessonBox);
    m_lessonColumn->setContentsMargins(0, 0, 0, 0);
    m_lessonColumn->setSpacing(8);
    col->addWidget(m_lessonBox);
    // Takes up spare height, so a short course stays at the top and its rows aren't spread out.
    col->addStretch(1);
    return body;
}

void CourseDetailModal::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The header keeps the name on one line, cut with an ellipsis.
    const QString name = m_course.value(QLatin1String("name")).toString();
    // Cuts from the full name in the record, not from the label's present text, so a wider sheet
    // brings back letters that were cut before. At a width of 560 the name may take 460 pixels;
    // below 100 the limit stays at 0 and does not turn negative.
    m_headTitle->setText(
        m_headTitle->fontMetrics().elidedText(name, Qt::ElideRight, qMax(0, width() - 100)));
}

// Asks for nine tenths of the window's height: 720 in a window 800 high. A widget without a parent
// is its own window, and sizing it from itself would be circular, so it gets a fixed 640.
QSize CourseDetailModal::sizeHint() const
{
    const QWidget* w = window();
    const int h = w && w != this ? int(w->height() * 0.9) : 640;
    return {560, h};
}

// Read from the box's children on each call, not from a separate list, so a deleted card can't
// linger in the result.
QList<LessonCard*> CourseDetailModal::lessonCards() const
{
    return m_lessonBox->findChildren<LessonCard*>(Qt::FindDirectChildrenOnly);
}

// Starts a read and returns without waiting for it. The cards on show stay until the answer comes,
// as the loading flag isn't raised again here.
void CourseDetailModal::loadLessons()
{
    fireAndForget(fetchLessons(), "[Courses]");
}

// Reads the lessons and shows them if the modal is still there and no later read has begun. The
// code after the await goes through self, because this may be dangling by then.
QCoro::Task<> CourseDetailModal::fetchLessons()
{
    QPointer<CourseDetailModal> self = this;
    // Only the newest read is shown: a completion and a deletion in a row each start one.
    const int generation = ++m_loadGeneration;
    auto service = m_service;
    const QString id = courses::courseId(m_course);
    // Left empty by a failed read, which keeps failure apart from a course that really has no
    // lessons: an empty array replaces the old list, a failure doesn't.
    std::optional<QJsonArray> got;
    try {
        got = co_await service->getCourseLessons(id);
    } catch (...) {
        // Silent: the spinner ends and what was shown stays.
    }
    // The pointer has to be tested first, as the counter is a member of the modal. If reads 4 and
    // 5 are both under way, the answer to 4 is dropped whether it comes before or after that of 5.
    if (!self || generation != self->m_loadGeneration)
        co_return;
    if (got)
        self->m_lessons = *got;
    self->m_loadingLessons = false;
    self->showLessons();
    // Counts the reads that reached the screen, failed ones included, and goes up only after the
    // cards are rebuilt. Dropped answers are not counted.
    ++self->m_loadsFinished;
}

// Rebuilds the lesson area from m_lessons and m_loadingLessons. The old cards are deleted at once,
// not later through the event loop, so lessonCards() never mixes old and new; for the same reason
// this must not run from inside a card's own click handler.
void CourseDetailModal::showLessons()
{
    for (LessonCard* card : lessonCards())
        delete card;
    m_spinner->setVisible(m_loadingLessons);
    // Held back while loading, so an empty list isn't announced before the first answer. It also
    // shows after a first read that failed, since m_lessons is then still empty.
    m_noLessons->setVisible(!m_loadingLessons && m_lessons.isEmpty());
    const courses::CourseType& type =
        courses::typeOf(m_course.value(QLatin1String("course_type")).toString());
    // The callback is copied into completion sheets and deletion tasks, which may finish after
    // this modal is closed. The guarded pointer makes such a late call do nothing.
    QPointer<CourseDetailModal> self = this;
    for (const QJsonValue& v : m_lessons) {
        auto* card = new LessonCard(
            v.toObject(), type, m_service,
            [self] {
                if (self)
                    self->refreshFromCard();
            },
            m_lessonBox);
        m_lessonColumn->addWidget(card);
    }
}

// The new read is started before the owner is told, and is normally still under way when
// m_onChanged runs, so the owner can't count on the new lessons being in place yet.
void CourseDetailModal::refreshFromCard()
{
    loadLessons();
    if (m_onChanged)
        m_onChanged();
}

// Opens the live class and closes this sheet, or returns null and leaves the sheet open when there
// is no overlay layer.
LiveClassModal* CourseDetailModal::startLiveClass()
{
    QWidget* layer = OverlayHost::layerOf(this);
    if (!layer)
        return nullptr;
    // The live class is given the layer, not this sheet, so that it can stay when the sheet goes.
    // The layer is looked up and the class opened before closing, while this sheet still has its
    // place in the overlay.
    auto* live = new LiveClassModal(m_container, m_course, layer);
    live->open();
    workoutsui::closeSheetOf(this);
    return live;
}
