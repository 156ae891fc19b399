/*
 * Shows the trainer's courses and keeps them current from two watched providers, one for the
 * courses and one for the exercise library. A new course list updates the counters, the list and
 * the participants, while library changes go to their own model. Card actions open sheets or a
 * confirmation, and a successful create, edit, schedule or delete from here invalidates
 * trainerCoursesProvider, so the new list comes back through onCourses(). The three panels exist
 * once and are moved between desktop columns and a mobile stack as the window width changes. The
 * content has to be built before the layout is chosen and the watches start.
 */
#include "workspaces/trainer/courses/trainer_courses_screen.h"

#include "core/theme/theme.h"
#include "core/theme/trainer_courses_palette.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/courses/course_detail_modal.h"
#include "workspaces/trainer/courses/course_form_modal.h"
#include "workspaces/trainer/courses/course_rules.h"
#include "workspaces/trainer/courses/courses_list_models.h"
#include "workspaces/trainer/courses/courses_widgets.h"
#include "workspaces/trainer/courses/schedule_lesson_modal.h"
#include "workspaces/trainer/trainer_provider.h"
#include "workspaces/trainer/trainer_service.h"
#include "workspaces/trainer/trainer_service_provider.h"
#include "workspaces/trainer/workouts/exercise_sheets.h"
#include "workspaces/trainer/workouts/workouts_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace cui = coursesui;

namespace {

// A pill: optional icon and value in the pill's colour, then the label in light grey.
QWidget* statPill(const QString& icon, const QColor& colour, const QString& label, QLabel** value, QWidget* parent)
{
    // The caller gets the number label back through value and updates it later; it reads 0 until
    // then. The style selector names statPill, so the background and rounding do not spread to the
    // labels inside.
    auto* pill = new QWidget(parent);
    pill->setObjectName(QStringLiteral("statPill"));
    pill->setAttribute(Qt::WA_StyledBackground);
    // HexArgb keeps the alpha channel; the default colour name would drop it and paint the pill
    // opaque.
    pill->setStyleSheet(QStringLiteral("QWidget#statPill { background: %1; border-radius: 16px; }")
                            .arg(AppColors::withOpacity(colour, 0.1).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(12, 6, 14, 6);
    row->setSpacing(6);
    if (!icon.isEmpty())
        row->addWidget(new IconsaxIcon(icon, 14, colour, pill));
    *value = StyledText::label(QStringLiteral("0"), 15, 700, colour, pill,
                               StyledText::Option::fontInSheet);
    row->addWidget(*value);
    row->addWidget(StyledText::label(label, 12, 500, AppColors::grey300, pill,
                                     StyledText::Option::fontInSheet));
    return pill;
}

} // namespace

TrainerCoursesScreen::TrainerCoursesScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("TrainerCoursesScreen"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#TrainerCoursesScreen { background: %1; }").arg(AppColors::background.name()));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    root->addWidget(m_pages);
    auto* shimmer = new QWidget(m_pages);
    auto* sl = new QVBoxLayout(shimmer);
    sl->setContentsMargins(20, 24, 20, 0);
    sl->addWidget(new ListShimmer(6, 44, shimmer));
    sl->addStretch(1);
    // The pages are added in the order of the Page enum, since onCourses() switches by those
    // numbers. The first page added becomes the current one, so the shimmer shows until a value or
    // an error arrives.
    m_pages->addWidget(shimmer);
    m_error = StyledText::label(QString(), 14, 500, AppColors::grey500, m_pages,
                                StyledText::Option::fontInSheet);
    m_error->setObjectName(QStringLiteral("coursesError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_pages->addWidget(m_error);
    m_pages->addWidget(buildContent());

    // This needs the panels from buildContent(), which belong to no layout yet. The first call
    // always places them, because m_layout starts at -1.
    chooseLayout();
    QPointer<TrainerCoursesScreen> self = this;
    // The watches come last because their callbacks write to labels and models that must already
    // exist.
    container.watch(trainerCoursesProvider, this,
                    std::function<void(const AsyncValue<QJsonArray>&)>([self](const AsyncValue<QJsonArray>& v) {
                        if (self)
                            self->onCourses(v);
                    }));
    container.watch(courseExercisesProvider, this,
                    std::function<void(const AsyncValue<QJsonArray>&)>([self](const AsyncValue<QJsonArray>& v) {
                        if (self)
                            self->onLibrary(v);
                    }));
}

QWidget* TrainerCoursesScreen::buildContent()
{
    auto* page = new QWidget(m_pages);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(20, 20, 20, 16);
    col->setSpacing(14);

    m_title = new QWidget(page);
    auto* tl = new QVBoxLayout(m_title);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(2);
    tl->addWidget(StyledText::label(QStringLiteral("Corsi"), 26, 700, AppColors::text, m_title,
                                    StyledText::Option::fontInSheet));
    tl->addWidget(StyledText::label(QStringLiteral("Gestisci i tuoi corsi di gruppo"), 14, 400,
                                    AppColors::textSecondary, m_title,
                                    StyledText::Option::fontInSheet));
    col->addWidget(m_title);

    auto* stats = new QHBoxLayout;
    stats->setSpacing(10);
    stats->addWidget(statPill(QString(), AppColors::primary, QStringLiteral("Corsi"), &m_countValue, page));
    stats->addWidget(statPill(QStringLiteral("calendar"), CourseColors::weekPill, QStringLiteral("Questa settimana"),
                              &m_weekValue, page));
    // statPill() has just set both label pointers, so the names can only be given after the two
    // calls above.
    m_countValue->setObjectName(QStringLiteral("coursesCount"));
    m_weekValue->setObjectName(QStringLiteral("weekCount"));
    stats->addStretch(1);
    m_create = cui::filledButton(QStringLiteral("Crea corso"), AppColors::onPrimary, AppColors::primary, page);
    m_create->setObjectName(QStringLiteral("createCourse"));
    connect(m_create, &QPushButton::clicked, this, [this] { openCreate(); });
    stats->addWidget(m_create);
    col->addLayout(stats);

    m_tabBar = new QWidget(page);
    auto* tabs = new QHBoxLayout(m_tabBar);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(0);
    const QStringList names = {QStringLiteral("Corsi"), QStringLiteral("Partecipanti"), QStringLiteral("Esercizi")};
    // The button's position is also the panel number: 0 courses, 1 participants, 2 library.
    // chooseLayout() lists the panels in the same order, so a change here must be made there too.
    for (int i = 0; i < names.size(); ++i) {
        auto* b = new QPushButton(names.at(i), m_tabBar);
        b->setObjectName(QStringLiteral("panelTab%1").arg(i));
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, [this, i] { setMobilePanel(i); });
        tabs->addWidget(b, 1);
        m_mobileTabs << b;
    }
    cui::styleUnderlineTabs(m_mobileTabs, m_mobilePanel);
    col->addWidget(m_tabBar);

    m_body = new QStackedWidget(page);
    auto* desk = new QWidget(m_body);
    m_columns = new QHBoxLayout(desk);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(14);
    m_mobileStack = new QStackedWidget(m_body);
    // The mobile stack must be page 0 and the columns page 1, because chooseLayout() passes its
    // layout number straight to m_body.
    m_body->addWidget(m_mobileStack);
    m_body->addWidget(desk);
    // The panels start as children of the page, outside both containers; chooseLayout() gives them
    // their place. The connection to m_newExercise has to follow these calls, as the pointer is
    // still null before them.
    m_coursesPanel = buildCoursesPanel(page);
    m_participantsPanel = buildParticipantsPanel(page);
    m_libraryPanel = buildLibraryPanel(page);
    // Course exercises are ordinary exercises of the type "Course": the workouts' own form.
    connect(m_newExercise, &QPushButton::clicked, this, [this] {
        showCreateExerciseModal(
            this, m_container,
            trainerworkouts::Choice{QStringLiteral("Corso"), QStringLiteral("Course")});
    });
    col->addWidget(m_body, 1);
    return page;
}

void TrainerCoursesScreen::resizeEvent(QResizeEvent* event)
{
    // Each resize asks for the layout again, which costs little because chooseLayout() returns
    // early unless the width crossed the limit.
    QWidget::resizeEvent(event);
    chooseLayout();
}

void TrainerCoursesScreen::chooseLayout()
{
    // The window's width decides, not the page's.
    const int width = window() ? window()->width() : this->width();
    // The limit itself still counts as narrow: 900 gives the tabs, 901 the columns.
    m_desktop = width > kWideAbove;
    const int layout = m_desktop ? 1 : 0;
    // Without this check every resize would take the panels out and insert them again.
    if (layout == m_layout)
        return;
    m_layout = layout;
    const QList<QWidget*> panels = {m_coursesPanel, m_participantsPanel, m_libraryPanel};
    if (m_desktop) {
        // The numbers are shares, not pixels. If the panels' minimum sizes allow it, 960 free
        // pixels become 360, 300 and 300.
        const int stretch[] = {12, 10, 10};
        for (int i = 0; i < 3; ++i) {
            // Removing a page from the stack does not delete the panel, and on the first pass,
            // when it is not in the stack, nothing happens.
            m_mobileStack->removeWidget(panels.at(i));
            m_columns->addWidget(panels.at(i), stretch[i]);
            // A stack hides the pages that are not current, and that hidden state survives the
            // move, so each panel has to be shown explicitly.
            panels.at(i)->show();
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            m_columns->removeWidget(panels.at(i));
            // Adding the panels in list order makes the stack index equal to the tab number.
            m_mobileStack->addWidget(panels.at(i));
        }
        // The stack was empty before the loop and made its first panel current, so the remembered
        // tab is put back here.
        m_mobileStack->setCurrentIndex(m_mobilePanel);
    }
    m_body->setCurrentIndex(layout);
    m_title->setVisible(m_desktop);
    m_tabBar->setVisible(!m_desktop);
}

void TrainerCoursesScreen::setMobilePanel(int panel)
{
    // Out-of-range numbers are clamped, so -1 becomes 0 and 7 becomes 2. The choice is also stored
    // in the wide layout, where it has no visible effect until chooseLayout() returns to the tabs.
    m_mobilePanel = qBound(0, panel, 2);
    cui::styleUnderlineTabs(m_mobileTabs, m_mobilePanel);
    if (!m_desktop)
        m_mobileStack->setCurrentIndex(m_mobilePanel);
}

void TrainerCoursesScreen::setListTab(int tab)
{
    // Any number other than 1 selects the first tab. The list is refreshed even when the tab did
    // not change.
    m_listTab = tab == 1 ? 1 : 0;
    cui::styleSegments(m_listTabs, m_listTab);
    refreshList();
}

QString TrainerCoursesScreen::userId() const
{
    // The result is an empty string when the auth state holds no user.
    const AuthState& auth = m_container.read(authProvider)->state();
    return auth.user ? auth.user->id : QString();
}

void TrainerCoursesScreen::onCourses(const AsyncValue<QJsonArray>& value)
{
    // The value is tested before the error, so a state that carries both keeps showing the list
    // and not the error page.
    if (value.hasValue()) {
        // A refresh keeps the page shown until the new list arrives.
        m_courses = *value.value;
        // This counts the whole list, whichever list tab is selected.
        m_countValue->setText(QString::number(m_courses.size()));
        m_weekValue->setText(QString::number(courses::weeklyCount(m_courses)));
        refreshList();
        refreshParticipants();
        m_pages->setCurrentIndex(contentPage);
        return;
    }
    if (value.hasError()) {
        // An exception is turned into text by failureText(); the plain error string is used only
        // when there is none.
        m_error->setText(value.exception ? workoutsui::failureText(value.exception) : QStringLiteral("Errore: ") + value.error);
        m_pages->setCurrentIndex(errorPage);
        return;
    }
    m_pages->setCurrentIndex(shimmerPage);
}

void TrainerCoursesScreen::onLibrary(const AsyncValue<QJsonArray>& value)
{
    if (value.hasValue()) {
        m_library = *value.value;
        m_libraryStatus = 2;
        m_libraryModel->setExercises(m_library);
    } else {
        // The previous exercises stay in m_library and in the model on an error or a reload. Only
        // the status tells that they are not current, which is why openForm() checks it before
        // using them.
        m_libraryStatus = value.hasError() ? 1 : 0;
    }
    refreshLibrary();
}

void TrainerCoursesScreen::onCardAction(int row, const QString& action)
{
    const QJsonObject course = m_courseModel->courseAt(row);
    // Headers and courses share the same row numbers, so a click can land on a header, and a row
    // without a course gives an empty object. Both are ignored.
    if (m_courseModel->isHeader(row) || course.isEmpty())
        return;
    // An empty action means the card itself was chosen and not one of its buttons. Names not
    // listed here do nothing.
    if (action.isEmpty())
        selectCourse(courses::courseId(course));
    else if (action == QLatin1String("edit"))
        openEdit(course);
    else if (action == QLatin1String("delete"))
        askDelete(course);
    else if (action == QLatin1String("schedule"))
        openSchedule(course);
    else if (action == QLatin1String("details"))
        openDetail(course);
}

CourseFormModal* TrainerCoursesScreen::openCreate()
{
    return openForm(nullptr);
}

CourseFormModal* TrainerCoursesScreen::openEdit(const QJsonObject& course)
{
    return openForm(&course);
}

// A null course means create, otherwise edit. The pointer is needed only during this call: the id
// and the course are copied out of it, so openEdit() may pass the address of its parameter.
CourseFormModal* TrainerCoursesScreen::openForm(const QJsonObject* course)
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host) {
        OverlayHost::reportMissing(this, "a sheet");
        return nullptr;
    }
    // The save callback captures the container and not the screen, so it does not need the screen
    // to exist when the request ends. The container must outlive the request.
    ProviderContainer* c = &m_container;
    CourseFormModal::SaveFn save;
    if (course) {
        const QString id = courses::courseId(*course);
        save = [c, id](OJson payload) -> QCoro::Task<> {
            auto service = c->read(trainerServiceProvider);
            co_await service->updateCourse(id, std::move(payload));
            // This is reached only if the update did not throw. A failure skips it and passes on
            // to whoever awaits the callback.
            c->invalidate(trainerCoursesProvider);
        };
    } else {
        save = [c](OJson payload) -> QCoro::Task<> {
            auto service = c->read(trainerServiceProvider);
            co_await service->createCourse(std::move(payload));
            c->invalidate(trainerCoursesProvider);
        };
    }
    // The library as it is now; later refreshes do not reach an open editor.
    auto* form = new CourseFormModal(course ? std::optional<QJsonObject>(*course) : std::nullopt, std::move(save),
                                     m_libraryStatus == 2 ? m_library : QJsonArray());
    // The sheet may take at most 92% of the window's height: 920 of 1000 pixels.
    SheetOptions options;
    options.isScrollControlled = true;
    options.maxHeight = int(window()->height() * 0.92);
    host->openSheet(form, AppColors::surface, options);
    return form;
}

ScheduleLessonModal* TrainerCoursesScreen::openSchedule(const QJsonObject& course)
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host) {
        OverlayHost::reportMissing(this, "a sheet");
        return nullptr;
    }
    ProviderContainer* c = &m_container;
    // The id is copied because the request runs after this call has returned, when the course
    // reference may no longer be valid.
    const QString id = courses::courseId(course);
    auto schedule = [c, id](OJson body) -> QCoro::Task<> {
        auto service = c->read(trainerServiceProvider);
        co_await service->scheduleLesson(id, std::move(body));
        c->invalidate(trainerCoursesProvider);
    };
    auto* sheet = new ScheduleLessonModal(m_container, course, std::move(schedule));
    SheetOptions options;
    options.isScrollControlled = true;
    host->openSheet(sheet, AppColors::surface, options);
    return sheet;
}

CourseDetailModal* TrainerCoursesScreen::openDetail(const QJsonObject& course)
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host) {
        OverlayHost::reportMissing(this, "a sheet");
        return nullptr;
    }
    ProviderContainer* c = &m_container;
    QPointer<TrainerCoursesScreen> self = this;
    auto changed = [c] { c->invalidate(trainerCoursesProvider); };
    // "Modifica" swaps the detail for the editor on the same course.
    auto edit = std::make_shared<std::function<void()>>();
    // The constructor asks for the edit callback before the detail that the callback must close
    // exists. It therefore gets a small lambda around a shared function that is still empty and is
    // filled in just below, before the sheet opens.
    auto* detail = new CourseDetailModal(m_container, course, c->read(trainerServiceProvider), changed,
                                         [edit] { (*edit)(); });
    QPointer<CourseDetailModal> shown = detail;
    *edit = [self, shown, course] {
        // The detail is closed first, then the editor opens. Each pointer is checked separately
        // because either widget may be gone by then. The editor receives the course as it was when
        // the detail opened, not a later refresh.
        if (shown)
            workoutsui::closeSheetOf(shown);
        if (self)
            self->openEdit(course);
    };
    SheetOptions options;
    options.isScrollControlled = true;
    options.maxHeight = int(window()->height() * 0.9);
    host->openSheet(detail, AppColors::surface, options);
    return detail;
}

void TrainerCoursesScreen::askDelete(const QJsonObject& course)
{
    ConfirmRequest req;
    req.title = QStringLiteral("Elimina Corso");
    req.message = QStringLiteral("Eliminare \"%1\"? Questa azione non può essere annullata.")
                      .arg(course.value(QLatin1String("name")).toString());
    req.confirmText = QStringLiteral("Elimina");
    req.destructive = true;
    // Only the id is kept for the answer, which may come after the list has been refreshed or the
    // screen closed.
    const QString id = courses::courseId(course);
    QPointer<TrainerCoursesScreen> self = this;
    openConfirm(this, req, [self, id](bool yes) {
        if (self && yes)
            self->deleteCourse(id);
    });
}

// The id is taken by value because the coroutine suspends, and a reference to the caller's string
// could dangle by the time it resumes.
QCoro::Task<> TrainerCoursesScreen::deleteCourse(QString id)
{
    QPointer<TrainerCoursesScreen> self = this;
    ProviderContainer* c = &m_container;
    auto service = c->read(trainerServiceProvider);
    // The request owns copies of the service handle and the id, and as a local of this coroutine
    // it lives until the wait is over.
    const auto deletion = [service, id]() -> QCoro::Task<> { co_await service->deleteCourse(id); };
    const bool ok = co_await workoutsui::sendOrSnack(QPointer<QWidget>(this), deletion);
    // The list is reloaded only after a successful deletion; a failed one leaves the shown courses
    // as they are.
    if (ok && self)
        c->invalidate(trainerCoursesProvider);
}
