/*
 * Builds the sheet on which a trainer creates or edits a course, and hands the finished body to a
 * save callback. The course is turned into a draft once, on construction. From then on the texts
 * and switches live in their widgets, while type, days, duration, capacity, links and exercises
 * live in members. A click changes the member first and then has a refresh or rebuild method
 * redraw that part from it. For saving, payload() joins both halves into a draft again, and save()
 * sends it as a coroutine that allows for the form being destroyed while it waits.
 */
#include "workspaces/trainer/courses/course_form_modal.h"

#include "core/theme/theme.h"
#include "core/theme/trainer_courses_palette.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "workspaces/trainer/courses/courses_widgets.h"
#include "workspaces/trainer/courses/exercise_picker_dialog.h"
#include "workspaces/trainer/settings/settings_widgets.h"
#include "workspaces/trainer/workouts/workouts_widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace cui = coursesui;

namespace {

// A rounded card: header (grey icon, title, optional trailing control), then its rows.
QVBoxLayout* sectionBox(const QString& icon, QLabel** title, const QString& text, QWidget* trailing, QWidget* parent,
                        QVBoxLayout* into)
{
    // The box is appended to the into column, and the caller gets back the box's own inner column.
    // That column's parentWidget() is the box, which is how the constructor finds the right parent
    // for the widgets it adds later.
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("courseSection"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The object name in the selector keeps the card background off the widgets placed inside the
    // box.
    box->setStyleSheet(QStringLiteral("QWidget#courseSection { background: %1; border-radius: 16px; }")
                           .arg(AppColors::white(0.04).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new IconsaxIcon(icon, 16, AppColors::grey500, box));
    auto* t = cui::text(text, 14, 600, AppColors::text, box);
    head->addWidget(t, 1);
    // Callers with a fixed heading pass null here. The sharing section passes a pointer because
    // its heading is rewritten each time the switch moves.
    if (title)
        *title = t;
    if (trailing) {
        // The trailing control is created without a parent, since the box does not exist before
        // this function runs. This call makes the box its owner.
        trailing->setParent(box);
        head->addWidget(trailing);
    }
    col->addLayout(head);
    into->addWidget(box);
    return col;
}

// The state is set before the caller connects to the switch, so building it does not fire a
// handler. Texts that depend on the switch need a first refresh of their own.
QCheckBox* toggle(bool on, QWidget* parent)
{
    auto* s = new QCheckBox(parent);
    s->setChecked(on);
    s->setCursor(Qt::PointingHandCursor);
    s->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 40px; height: 22px; border-radius: 11px; background: %1; }"
                                    " QCheckBox::indicator:checked { background: %2; }")
                         .arg(AppColors::white(0.15).name(QColor::HexArgb), CourseColors::switchOn.name()));
    return s;
}

// The 16 px radius is half of the fixed 32 px side, which makes the button a circle; change both
// together.
QPushButton* stepButton(const QString& glyph, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(glyph, parent);
    b->setObjectName(name);
    b->setFixedSize(32, 32);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 16px;"
                                    " font-size: 16px; font-weight: 700; padding: 0; }")
                         .arg(AppColors::text.name(), AppColors::white(0.08).name(QColor::HexArgb)));
    return b;
}

// Deletes the direct child widgets at once and leaves the layout installed and empty, ready for
// new rows. Because the deletion is immediate, it must not run inside a signal handler of one of
// those children.
void clearBox(QWidget* box)
{
    for (QWidget* w : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete w;
}

} // namespace

// A missing course means a new one: the draft is then read from an empty object, and title and
// button use the creation wording. Widgets are built from top to bottom and the refresh methods
// run last, as they touch widgets from several sections.
CourseFormModal::CourseFormModal(std::optional<QJsonObject> course, SaveFn onSave, QJsonArray library, QWidget* parent)
    : QWidget(parent)
    , m_editing(course.has_value())
    , m_onSave(std::move(onSave))
    , m_library(std::move(library))
{
    setObjectName(QStringLiteral("CourseFormModal"));
    // The members copied below are the parts no input widget holds in full. Name, description,
    // time, trailer and both switches go straight from the draft into their widgets and are read
    // back in payload().
    const courses::CourseDraft d = courses::draftOf(course.value_or(QJsonObject()));
    m_hadTrailer = d.hadTrailer;
    m_courseType = d.courseType;
    m_days = d.days;
    m_duration = d.duration;
    m_maxCapacity = d.maxCapacity;
    m_musicLinks = d.musicLinks;
    m_exercises = d.exercises;

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_head = new QWidget(this);
    m_head->setObjectName(QStringLiteral("courseFormHead"));
    m_head->setAttribute(Qt::WA_StyledBackground);
    auto* hv = new QVBoxLayout(m_head);
    hv->setContentsMargins(20, 8, 12, 12);
    hv->addWidget(new SheetDragHandle(m_head), 0, Qt::AlignHCenter);
    auto* hr = new QHBoxLayout;
    m_headIcon = new IconsaxIcon(QString(), 22, AppColors::primary, m_head);
    hr->addWidget(m_headIcon);
    m_title = cui::text(m_editing ? QStringLiteral("Modifica Corso") : QStringLiteral("Crea Nuovo Corso"), 18, 700,
                        AppColors::text, m_head);
    m_title->setObjectName(QStringLiteral("courseFormTitle"));
    hr->addWidget(m_title, 1);
    auto* close = workoutsui::closeButton(QStringLiteral("courseFormClose"), m_head);
    connect(close, &QPushButton::clicked, this, [this] { workoutsui::closeSheetOf(this); });
    hr->addWidget(close);
    hv->addLayout(hr);
    root->addWidget(m_head);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("courseFormBody"));
    body->setStyleSheet(QStringLiteral("QWidget#courseFormBody { background: transparent; }"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 12, 20, 20);
    col->setSpacing(14);

    col->addWidget(cui::text(QStringLiteral("Tipo di Corso"), 12, 600, AppColors::grey500, body));
    auto* chips = new QWidget(body);
    auto* flow = new trainerui::FlowLayout(chips, 8);
    // Chips are appended in table order, and applyAccent() relies on that when it pairs chip i
    // with type i. Skipping or sorting types here would light the wrong chip.
    for (const courses::CourseType& t : courses::courseTypes()) {
        auto* c = cui::chip(t.label, chips);
        c->setObjectName(QStringLiteral("typeChip_") + t.key);
        c->setIcon(QIcon(IconsaxIcon::pixmap(t.icon, 14, t.main, 2.0)));
        // The key is captured by value, so the handler does not depend on the loop's reference.
        const QString key = t.key;
        connect(c, &QPushButton::clicked, this, [this, key] {
            m_courseType = key;
            applyAccent();
        });
        flow->addWidget(c);
        m_typeChips << c;
    }
    col->addWidget(chips);

    m_name = cui::formLine(QStringLiteral("es. Yoga Mattutino"), d.name, body);
    m_name->setObjectName(QStringLiteral("courseName"));
    col->addWidget(cui::labelled(QStringLiteral("Nome Corso"), m_name, body));
    // textChanged also fires when the text is set by code, so the save button follows the name
    // however it changes.
    connect(m_name, &QLineEdit::textChanged, this, [this] { refreshSave(); });
    m_desc = new QPlainTextEdit(d.description, body);
    m_desc->setObjectName(QStringLiteral("courseDescription"));
    m_desc->setPlaceholderText(QStringLiteral("Cosa sperimenteranno i partecipanti?"));
    m_desc->setFixedHeight(64);
    m_desc->setStyleSheet(cui::formFieldStyle("QPlainTextEdit"));
    col->addWidget(cui::labelled(QStringLiteral("Descrizione"), m_desc, body));

    QVBoxLayout* sched = sectionBox(QStringLiteral("calendar"), nullptr, QStringLiteral("Programmazione"), nullptr, body, col);
    QWidget* schedBox = sched->parentWidget();
    sched->addWidget(cui::text(QStringLiteral("Giorni della Settimana"), 12, 600, AppColors::grey500, schedBox));
    auto* days = new QHBoxLayout;
    days->setSpacing(6);
    // Italian weekday initials starting from Monday. The position is the value stored in m_days,
    // so 0 is Monday and 6 is Sunday; the letter cannot identify the day, since M stands for both
    // Tuesday and Wednesday.
    const QStringList letters = {"L", "M", "M", "G", "V", "S", "D"};
    for (int i = 0; i < 7; ++i) {
        auto* b = new QPushButton(letters.at(i), schedBox);
        b->setObjectName(QStringLiteral("dayChip%1").arg(i));
        b->setFixedHeight(36);
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, [this, i] {
            m_days = courses::toggleDay(m_days, i);
            refreshDays();
        });
        days->addWidget(b, 1);
        m_dayChips << b;
    }
    sched->addLayout(days);
    auto* timeRow = new QHBoxLayout;
    timeRow->setSpacing(12);
    m_time = cui::formLine(QStringLiteral("09:00"), d.timeSlot, schedBox);
    m_time->setObjectName(QStringLiteral("courseTime"));
    timeRow->addWidget(cui::labelled(QStringLiteral("Orario"), m_time, schedBox), 1);
    auto* stepper = new QWidget(schedBox);
    auto* sr = new QHBoxLayout(stepper);
    sr->setContentsMargins(0, 0, 0, 0);
    m_durMinus = stepButton(QStringLiteral("−"), QStringLiteral("durationMinus"), stepper);
    m_durLabel = cui::text(QString(), 14, 700, AppColors::text, stepper);
    m_durLabel->setAlignment(Qt::AlignCenter);
    m_durPlus = stepButton(QStringLiteral("+"), QStringLiteral("durationPlus"), stepper);
    sr->addWidget(m_durMinus);
    sr->addWidget(m_durLabel, 1);
    sr->addWidget(m_durPlus);
    connect(m_durMinus, &QPushButton::clicked, this, [this] {
        // The step is a quarter of an hour, and the form applies no limits itself: it stores and
        // shows whatever stepDuration() returns. At 60 minutes the call receives 60 and -15.
        m_duration = courses::stepDuration(m_duration, -15);
        m_durLabel->setText(QString::number(m_duration) + QStringLiteral(" min"));
    });
    connect(m_durPlus, &QPushButton::clicked, this, [this] {
        m_duration = courses::stepDuration(m_duration, 15);
        m_durLabel->setText(QString::number(m_duration) + QStringLiteral(" min"));
    });
    // The label was created empty and the step handlers write it only after a click, so the
    // starting duration has to be set here.
    m_durLabel->setText(QString::number(m_duration) + QStringLiteral(" min"));
    timeRow->addWidget(cui::labelled(QStringLiteral("Durata"), stepper, schedBox), 1);
    sched->addLayout(timeRow);

    // Created without a parent because sectionBox() adopts it as the trailing control of the
    // heading.
    m_shared = toggle(d.isShared, nullptr);
    m_shared->setObjectName(QStringLiteral("sharedSwitch"));
    QVBoxLayout* share = sectionBox(QStringLiteral("people"), &m_shareTitle, QString(), m_shared, body, col);
    // The heading's icon follows the switch: people when shared, a lock when private.
    m_shareIcon = share->parentWidget()->findChild<IconsaxIcon*>();
    // The icon is looked up by type alone, which works because the heading icon is the one
    // IconsaxIcon in this box. Adding another to the section would call for a lookup by name.
    m_shareIcon->setObjectName(QStringLiteral("courseShareIcon"));
    m_shareText = cui::text(QString(), 12, 400, AppColors::textSecondary, share->parentWidget());
    share->addWidget(m_shareText);
    connect(m_shared, &QCheckBox::toggled, this, [this] { refreshShare(); });

    QVBoxLayout* cap = sectionBox(QStringLiteral("people"), nullptr, QStringLiteral("Capacita e Lista d'Attesa"), nullptr, body, col);
    QWidget* capBox = cap->parentWidget();
    auto* seats = new QHBoxLayout;
    seats->addWidget(cui::text(QStringLiteral("Posti massimi"), 13, 500, AppColors::grey300, capBox), 1);
    m_capChip = cui::chip(QString(), capBox);
    m_capChip->setObjectName(QStringLiteral("capacityChip"));
    connect(m_capChip, &QPushButton::clicked, this, [this] {
        // An empty optional means no limit. Lifting the limit forgets the old number: from 35 the
        // first click gives no limit and the second gives 20, not 35.
        m_maxCapacity = m_maxCapacity ? std::nullopt : std::optional<int>(20);
        refreshCapacity();
    });
    seats->addWidget(m_capChip);
    cap->addLayout(seats);
    m_capStepper = new QWidget(capBox);
    auto* cr = new QHBoxLayout(m_capStepper);
    cr->setContentsMargins(0, 0, 0, 0);
    m_capMinus = stepButton(QStringLiteral("−"), QStringLiteral("capacityMinus"), m_capStepper);
    m_capLabel = cui::text(QString(), 14, 700, AppColors::text, m_capStepper);
    m_capLabel->setAlignment(Qt::AlignCenter);
    m_capPlus = stepButton(QStringLiteral("+"), QStringLiteral("capacityPlus"), m_capStepper);
    cr->addWidget(m_capMinus);
    cr->addWidget(m_capLabel, 1);
    cr->addWidget(m_capPlus);
    connect(m_capMinus, &QPushButton::clicked, this, [this] {
        // The stepper is hidden while there is no limit, so the 20 is a fallback that matches the
        // starting value of the chip above.
        m_maxCapacity = courses::stepCapacity(m_maxCapacity.value_or(20), -5);
        refreshCapacity();
    });
    connect(m_capPlus, &QPushButton::clicked, this, [this] {
        m_maxCapacity = courses::stepCapacity(m_maxCapacity.value_or(20), 5);
        refreshCapacity();
    });
    cap->addWidget(m_capStepper);
    auto* wait = new QHBoxLayout;
    wait->addWidget(cui::text(QStringLiteral("Lista d'attesa"), 13, 500, AppColors::grey300, capBox), 1);
    m_waitlist = toggle(d.waitlistEnabled, capBox);
    m_waitlist->setObjectName(QStringLiteral("waitlistSwitch"));
    wait->addWidget(m_waitlist);
    cap->addLayout(wait);

    // Like the exercise counter further down, this chip gets its parent from sectionBox() and its
    // colour from applyAccent(), which therefore has to run after both exist.
    m_addLink = cui::chip(QStringLiteral("+ Aggiungi"), nullptr);
    m_addLink->setObjectName(QStringLiteral("addMusicLink"));
    QVBoxLayout* music = sectionBox(QStringLiteral("music-note"), nullptr,
                                    QStringLiteral("Playlists Musicali"), m_addLink, body, col);
    m_links = new QWidget(music->parentWidget());
    // Constructing the layout with the widget installs it there, so no pointer is kept.
    // rebuildLinks() fetches it through layout() and casts it to QVBoxLayout, so the type must
    // stay the same in both places.
    new QVBoxLayout(m_links);
    m_links->layout()->setContentsMargins(0, 0, 0, 0);
    music->addWidget(m_links);
    connect(m_addLink, &QPushButton::clicked, this, [this] {
        // A new link starts blank and as Spotify. The rows can be rebuilt directly here because
        // the add button lives in the heading, outside the container that gets emptied.
        m_musicLinks.append(QJsonObject{{"title", ""}, {"url", ""}, {"type", "spotify"}});
        rebuildLinks();
    });

    m_exCount = cui::chip(QString(), nullptr);
    m_exCount->setObjectName(QStringLiteral("exerciseCount"));
    QVBoxLayout* ex = sectionBox(QStringLiteral("dumbbell"), nullptr, QStringLiteral("Esercizi"), m_exCount, body, col);
    m_exerciseRows = new QWidget(ex->parentWidget());
    new QVBoxLayout(m_exerciseRows);
    m_exerciseRows->layout()->setContentsMargins(0, 0, 0, 0);
    ex->addWidget(m_exerciseRows);
    m_manage = new QPushButton(QStringLiteral("+  Gestisci Esercizi"), ex->parentWidget());
    m_manage->setObjectName(QStringLiteral("manageExercises"));
    m_manage->setMinimumHeight(42);
    m_manage->setCursor(Qt::PointingHandCursor);
    connect(m_manage, &QPushButton::clicked, this, [this] { openPicker(); });
    ex->addWidget(m_manage);

    m_trailer = cui::formLine(QStringLiteral("YouTube o Vimeo URL (opzionale)"), d.trailer, body);
    m_trailer->setObjectName(QStringLiteral("courseTrailer"));
    col->addWidget(cui::labelled(QStringLiteral("URL video di presentazione"), m_trailer, body));
    col->addStretch(1);
    // The body is handed over after its layout is in place, as QScrollArea requires; the scroll
    // area then owns it.
    scroll->setWidget(body);
    root->addWidget(scroll, 1);

    auto* foot = new QWidget(this);
    foot->setObjectName(QStringLiteral("courseFormFoot"));
    foot->setStyleSheet(QStringLiteral("QWidget#courseFormFoot { border-top: 1px solid %1; }")
                            .arg(AppColors::white(0.08).name(QColor::HexArgb)));
    auto* fl = new QVBoxLayout(foot);
    fl->setContentsMargins(20, 12, 20, 16);
    m_save = new QPushButton(m_editing ? QStringLiteral("SALVA MODIFICHE") : QStringLiteral("CREA CORSO"), foot);
    m_save->setObjectName(QStringLiteral("saveCourse"));
    m_save->setMinimumHeight(48);
    m_save->setCursor(Qt::PointingHandCursor);
    // The returned task is not awaited, so nobody here would see an exception from it. That is why
    // save() catches failures itself and shows them.
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    fl->addWidget(m_save);
    root->addWidget(foot);

    // These calls give the first look to everything that was created blank or unstyled. They must
    // stay below the last widget: applyAccent() alone touches the header, the type chips, both
    // heading chips, the exercise button and the save button.
    applyAccent();
    refreshDays();
    refreshShare();
    refreshCapacity();
    rebuildLinks();
    rebuildExercises();
    refreshSave();
}

QSize CourseFormModal::sizeHint() const
{
    // As tall as the sheet allows (92 % of the window).
    return {560, 4000};
}

bool CourseFormModal::isShared() const
{
    return m_shared->isChecked();
}

// Repaints whatever takes its colour from the course type. It runs at the end of construction and
// after each click on a type chip, once m_courseType has been set.
void CourseFormModal::applyAccent()
{
    const courses::CourseType& t = courses::typeOf(m_courseType);
    m_headIcon->setName(t.icon);
    m_headIcon->setColor(t.main);
    m_head->setStyleSheet(QStringLiteral("QWidget#courseFormHead { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                                         " stop:0 %1, stop:1 %2); border-top-left-radius: 24px; border-top-right-radius: 24px; }")
                              .arg(AppColors::withOpacity(t.main, 0.18).name(QColor::HexArgb),
                                   AppColors::withOpacity(t.second, 0.08).name(QColor::HexArgb)));
    // A key outside the table marks no chip.
    for (int i = 0; i < m_typeChips.size(); ++i) {
        // Uses the same index for chip and type, which holds because the constructor made one chip
        // per table entry in order.
        const courses::CourseType& ct = courses::courseTypes().at(i);
        cui::styleChip(m_typeChips.at(i), ct.key == m_courseType, ct.main);
    }
    cui::styleChip(m_addLink, true, t.main);
    cui::styleChip(m_exCount, true, t.main);
    m_manage->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; border-radius: 12px; font-size: 13px;"
                                           " font-weight: 700; background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                                           " stop:0 %2, stop:1 %3); }")
                                .arg(t.main.name(), AppColors::withOpacity(t.main, 0.14).name(QColor::HexArgb),
                                     AppColors::withOpacity(t.second, 0.08).name(QColor::HexArgb)));
    m_save->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 14px;"
                                         " font-size: 14px; font-weight: 800; }"
                                         " QPushButton:disabled { background: %3; color: %4; }")
                              .arg(AppColors::onPrimary.name(), t.main.name(),
                                   AppColors::withOpacity(t.main, 0.35).name(QColor::HexArgb),
                                   AppColors::white(0.5).name(QColor::HexArgb)));
    // The number badges take their colour when the rows are created, so a new type needs new rows.
    rebuildExercises();
}

// Restyles the whole week from m_days instead of just the clicked chip. With days 0 and 2 stored,
// the first and third chips light up, Monday and Wednesday.
void CourseFormModal::refreshDays()
{
    for (int i = 0; i < m_dayChips.size(); ++i) {
        const bool on = m_days.contains(i);
        m_dayChips.at(i)->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
                                                       " font-size: 13px; font-weight: 700; padding: 0; }")
                                            .arg((on ? AppColors::onPrimary : AppColors::grey500).name(),
                                                 (on ? CourseColors::dayTicked : AppColors::white(0.06)).name(QColor::HexArgb)));
    }
}

// Derives heading, icon and explanation from the switch, so the three cannot disagree. The
// constructor calls it once because the switch got its state before the signal was connected.
void CourseFormModal::refreshShare()
{
    const bool on = m_shared->isChecked();
    m_shareTitle->setText(on ? QStringLiteral("Condiviso con la Palestra") : QStringLiteral("Corso Privato"));
    m_shareIcon->setName(on ? QStringLiteral("people") : QStringLiteral("lock"));
    m_shareText->setText(on ? QStringLiteral("Gli altri trainer possono vederlo") : QStringLiteral("Visibile solo a te"));
}

// Draws chip, stepper and number from the one optional. The chip is lit when there is no limit,
// not when there is one.
void CourseFormModal::refreshCapacity()
{
    const bool unlimited = !m_maxCapacity.has_value();
    m_capChip->setText(unlimited ? QStringLiteral("Illimitato") : QStringLiteral("Limitato"));
    cui::styleChip(m_capChip, unlimited, CourseColors::switchOn);
    m_capStepper->setVisible(!unlimited);
    // The optional is dereferenced only when it holds a value; without a limit the label is
    // cleared.
    m_capLabel->setText(unlimited ? QString() : QString::number(*m_maxCapacity));
}

// Saving needs a name and no save already under way. Since both conditions are tested here,
// callers just change the state and call this, and typing a name during a save cannot enable the
// button again.
void CourseFormModal::refreshSave()
{
    // Blanks count as a name.
    m_save->setEnabled(!m_saving && !m_name->text().isEmpty());
    m_save->setText(m_saving ? QStringLiteral("…")
                             : (m_editing ? QStringLiteral("SALVA MODIFICHE") : QStringLiteral("CREA CORSO")));
}

// Throws away the rows and makes them again from m_musicLinks. The handlers of each row capture
// its index, so an insertion or removal must be followed by a rebuild. With links A, B and C,
// removing index 1 moves C to 1 while its old row still writes to 2.
void CourseFormModal::rebuildLinks()
{
    clearBox(m_links);
    auto* col = static_cast<QVBoxLayout*>(m_links->layout());
    if (m_musicLinks.isEmpty()) {
        col->addWidget(cui::text(QStringLiteral("Nessuna playlist aggiunta"), 13, 400, AppColors::grey500, m_links));
        return;
    }
    for (int i = 0; i < m_musicLinks.size(); ++i) {
        // Any type other than "spotify", a missing one included, is shown as YouTube.
        const bool spotify = m_musicLinks.at(i).value(QLatin1String("type")).toString() == QLatin1String("spotify");
        const QColor dotColour = spotify ? CourseColors::spotify : CourseColors::youtube;
        auto* box = new QWidget(m_links);
        box->setObjectName(QStringLiteral("musicLink"));
        auto* bl = new QVBoxLayout(box);
        bl->setContentsMargins(0, 4, 0, 4);
        auto* top = new QHBoxLayout;
        auto* dot = new QLabel(box);
        dot->setFixedSize(10, 10);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(dotColour.name()));
        top->addWidget(dot);
        auto* title = cui::formLine(QStringLiteral("Titolo playlist"), m_musicLinks.at(i).value(QLatin1String("title")).toString(), box);
        title->setObjectName(QStringLiteral("linkTitle"));
        top->addWidget(title, 1);
        auto* type = new QPushButton(spotify ? QStringLiteral("Spotify") : QStringLiteral("YouTube"), box);
        type->setObjectName(QStringLiteral("linkType"));
        type->setCursor(Qt::PointingHandCursor);
        type->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; font-weight: 700; }")
                                .arg(dotColour.name()));
        top->addWidget(type);
        auto* remove = workoutsui::closeButton(QStringLiteral("linkRemove"), box);
        top->addWidget(remove);
        bl->addLayout(top);
        auto* url = cui::formLine(QStringLiteral("URL"), m_musicLinks.at(i).value(QLatin1String("url")).toString(), box);
        url->setObjectName(QStringLiteral("linkUrl"));
        bl->addWidget(url);
        col->addWidget(box);
        // Typing writes into the link without rebuilding the sheet.
        connect(title, &QLineEdit::textEdited, this, [this, i](const QString& t) { m_musicLinks[i].insert("title", t); });
        connect(url, &QLineEdit::textEdited, this, [this, i](const QString& t) { m_musicLinks[i].insert("url", t); });
        connect(type, &QPushButton::clicked, this, [this, i] {
            // The type is read again at the click, not taken from the time the row was built.
            // Spotify becomes YouTube, and anything else becomes Spotify.
            const bool was = m_musicLinks.at(i).value(QLatin1String("type")).toString() == QLatin1String("spotify");
            m_musicLinks[i].insert("type", was ? "youtube" : "spotify");
            // A direct rebuild would delete this button while its own clicked signal is still
            // being handled. Queuing runs it once control is back in the event loop, and with the
            // form as context the call is dropped if the form is destroyed first.
            QMetaObject::invokeMethod(this, [this] { rebuildLinks(); }, Qt::QueuedConnection);
        });
        connect(remove, &QPushButton::clicked, this, [this, i] {
            // The data changes at once, but the rows wait for the queued rebuild, because the
            // pressed button sits in one of them.
            m_musicLinks.removeAt(i);
            QMetaObject::invokeMethod(this, [this] { rebuildLinks(); }, Qt::QueuedConnection);
        });
    }
}

// The buttons belong to the current rows, so the pointers are valid until the next rebuildLinks().
QList<QPushButton*> CourseFormModal::linkTypeButtons() const
{
    return m_links->findChildren<QPushButton*>(QStringLiteral("linkType"));
}

// Collects the title and URL inputs of the current rows, so two links give four fields. As with
// the type buttons, the next rebuild deletes them.
QList<QLineEdit*> CourseFormModal::linkFields() const
{
    QList<QLineEdit*> out;
    for (QLineEdit* e : m_links->findChildren<QLineEdit*>())
        if (e->objectName() == QLatin1String("linkTitle") || e->objectName() == QLatin1String("linkUrl"))
            out << e;
    return out;
}

void CourseFormModal::rebuildExercises()
{
    // Does nothing until the row container exists. The counter chip used below is created before
    // that container, so this one test covers both.
    if (!m_exerciseRows)
        return;
    clearBox(m_exerciseRows);
    m_exCount->setText(QString::number(m_exercises.size()) + QStringLiteral(" selezionati"));
    auto* col = static_cast<QVBoxLayout*>(m_exerciseRows->layout());
    if (m_exercises.isEmpty()) {
        col->addWidget(cui::text(QStringLiteral("Nessun esercizio aggiunto"), 13, 400, AppColors::grey500, m_exerciseRows));
        return;
    }
    // Taken once for all rows; applyAccent() rebuilds them when the type changes.
    const QColor main = courses::typeOf(m_courseType).main;
    for (int i = 0; i < m_exercises.size(); ++i) {
        auto* row = new QWidget(m_exerciseRows);
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 2, 0, 2);
        // Positions are shown from 1 while the list counts from 0. After a removal the rebuild
        // numbers the rows again without gaps.
        auto* pos = cui::text(QString::number(i + 1), 12, 700, main, row);
        pos->setFixedSize(24, 24);
        pos->setAlignment(Qt::AlignCenter);
        // The badge style is appended to the label's present style sheet, since setting a new one
        // would replace what is already there.
        pos->setStyleSheet(pos->styleSheet() + QStringLiteral(" QLabel { background: %1; border-radius: 6px; }")
                                                   .arg(AppColors::withOpacity(main, 0.15).name(QColor::HexArgb)));
        rl->addWidget(pos);
        auto* name = cui::text(m_exercises.at(i).value(QLatin1String("name")).toString(), 13, 500, AppColors::text, row);
        name->setObjectName(QStringLiteral("exerciseName"));
        rl->addWidget(name, 1);
        auto* remove = workoutsui::closeButton(QStringLiteral("exerciseRemove"), row);
        // The captured index matches the list because each change to the list is followed by a
        // rebuild. The rebuild is queued for the same reason as with the links: the pressed button
        // is among the widgets it deletes.
        connect(remove, &QPushButton::clicked, this, [this, i] {
            m_exercises.removeAt(i);
            QMetaObject::invokeMethod(this, [this] { rebuildExercises(); }, Qt::QueuedConnection);
        });
        rl->addWidget(remove);
        col->addWidget(row);
    }
}

// Opens the exercise picker as a second sheet, starting from the present selection and the accent
// of the chosen type. It returns without waiting for an answer, which arrives later through the
// sheet's finished signal. Without an overlay host the result is null and nothing opens.
ExercisePickerDialog* CourseFormModal::openPicker()
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        return nullptr;
    auto* picker = new ExercisePickerDialog(courses::typeOf(m_courseType), m_exercises, m_library);
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 700;
    options.isScrollControlled = true;
    options.barrier = CourseColors::pickerBarrier;
    AppSheet* sheet = host->openSheet(picker, AppColors::surface, options);
    QPointer<CourseFormModal> self = this;
    connect(sheet, &AppSheet::finished, this, [self](const QVariant& result) {
        // No answer (dismissed) leaves the exercises as they were.
        if (!self || !result.canConvert<QJsonArray>() || !result.isValid())
            return;
        // The answer replaces the whole selection and sets its order; it is not merged. A valid
        // but empty array therefore clears the exercises, unlike a dismissed picker.
        self->m_exercises.clear();
        for (const QJsonValue& v : result.toJsonArray())
            self->m_exercises << v.toObject();
        self->rebuildExercises();
    });
    return picker;
}

// Gathers the form into a draft, texts and switches from their widgets and the rest from members.
// Nothing is trimmed or checked here; coursePayload() builds the body and is told whether this is
// an edit.
OJson CourseFormModal::payload() const
{
    courses::CourseDraft d;
    d.name = m_name->text();
    d.description = m_desc->toPlainText();
    d.courseType = m_courseType;
    d.days = m_days;
    d.timeSlot = m_time->text();
    d.duration = m_duration;
    d.isShared = m_shared->isChecked();
    d.maxCapacity = m_maxCapacity;
    d.waitlistEnabled = m_waitlist->isChecked();
    d.musicLinks = m_musicLinks;
    d.exercises = m_exercises;
    d.trailer = m_trailer->text();
    // Carried over from the opened course, because an empty trailer field alone does not tell a
    // cleared trailer from one that was not there before.
    d.hadTrailer = m_hadTrailer;
    return courses::coursePayload(d, m_editing);
}

// Locks the button, sends the body and then either closes the sheet or unlocks it and shows the
// error. After a failure the form stays open with its inputs, ready for another try.
QCoro::Task<> CourseFormModal::save()
{
    // Tests the same conditions as the button, so the method also holds when it is entered in
    // another way. A second call during a save ends here.
    if (m_name->text().isEmpty() || m_saving)
        co_return;
    // Set before the first suspension point, so a click that arrives while the request is pending
    // finds it already true.
    m_saving = true;
    refreshSave();
    // The body is fixed before the wait; edits made while the save is running are not part of it.
    OJson body = payload();
    QPointer<CourseFormModal> self = this;
    // A local copy of the callback lives in the coroutine frame, so it stays valid across the wait
    // even if the form and its member are destroyed.
    SaveFn onSave = m_onSave;
    std::exception_ptr failure;
    try {
        co_await onSave(std::move(body));
    } catch (...) {
        // The exception is stored instead of being handled here, so that success and failure both
        // pass the check for a living form first. A null pointer afterwards means success.
        failure = std::current_exception();
    }
    // The form may have been destroyed during the wait. From here on the code uses members and
    // this, so the check has to come before all of it.
    if (!self)
        co_return;
    m_saving = false;
    // Runs after the flag is cleared, which brings back the button's wording and enables it if
    // there is still a name.
    refreshSave();
    if (!failure) {
        workoutsui::closeSheetOf(this);
        co_return;
    }
    workoutsui::snack(this, workoutsui::failureText(failure));
}
