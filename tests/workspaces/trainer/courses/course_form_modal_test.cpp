/*
 * Drives the course form and its exercise picker through real widgets and checks what the user
 * sees and what reaches a stubbed backend. A test builds a CoursesDesk with a window width, the
 * courses and the exercise library, opens the form from its screen, then presses buttons or fills
 * fields. Replies must be registered on the backend before the save is clicked, and whatever
 * follows a request or a deferred rebuild is awaited with waitUntil. The form and the picker are
 * sheets stacked on one host, so the number of sheets tells which of them is still open. The
 * picker edits its own list, which reaches the form on confirmation.
 */
#include "courses_test_fixture.h"

#include "kit/icons/iconsax_icon.h"
#include "support/widget_lookup.h"
#include "support/window_shots.h"
#include "workspaces/trainer/courses/course_form_modal.h"
#include "workspaces/trainer/courses/courses_list_models.h"
#include "workspaces/trainer/courses/exercise_picker_dialog.h"

#include "kit/drag_controller.h"
#include <QCheckBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

// Holds values the form must convert or carry through: one day_of_week instead of a list, a
// duration above 180, a link type the form has no text for, and extra keys such as "extra" and
// "rest". The id 9 reappears in the PUT path the save is checked against. Exercises B and C have
// just a name, so their numbers come from defaults.
QJsonObject cfOldCourse()
{
    return {{"id", 9},
            {"name", "Vecchio"},
            {"course_type", "boxe"},
            {"owner_id", "T1"},
            {"day_of_week", 3},
            {"duration", 200},
            {"max_capacity", 20},
            {"trailer_url", "https://video.example/t"},
            {"music_links", QJsonArray{QJsonObject{{"title", "Mix"}, {"url", "u"}, {"type", "soundcloud"}, {"extra", 1}}}},
            {"exercises", QJsonArray{QJsonObject{{"name", "A"}, {"sets", 3}, {"reps", 10}, {"duration", 60}, {"rest", 15}},
                                     QJsonObject{{"name", "B"}}, QJsonObject{{"name", "C"}}}}};
}

// The entries differ so that a filter can be told apart by its result: "Yoga" has a capital, and
// Panca has the group "yoga" but the type Strength. Just Saluto has a video_id, which must survive
// being added to a selection.
QJsonArray cfLibrary()
{
    return {QJsonObject{{"name", "Saluto"}, {"type", "Course"}, {"muscle_group", "Yoga"}, {"video_id", "v1"}},
            QJsonObject{{"name", "Ponte"}, {"type", "Course"}, {"muscle_group", "pilates"}},
            QJsonObject{{"name", "Panca"}, {"type", "Strength"}, {"muscle_group", "yoga"}}};
}

// Builds one mouse event for a widget by hand, with the global position derived from the local
// one.
void cfMouse(QWidget* w, QEvent::Type type, QPoint local)
{
    // Qt reports the buttons still down after the event, so a release carries none while a press
    // and a move carry the left one. The button that caused the event is a separate argument, and
    // for a move that is NoButton.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    // Delivery is synchronous, so the event may live on the stack.
    QCoreApplication::sendEvent(w, &e);
}

// Each section of the form by its heading, with the name of its heading's icon.
QMap<QString, QString> cfSectionIcons(CourseFormModal* form)
{
    QMap<QString, QString> out;
    for (QWidget* section : form->findChildren<QWidget*>("courseSection")) {
        auto* icon = section->findChild<IconsaxIcon*>();
        // The first label found in a section counts as its heading, so a label placed ahead of the
        // heading would change the keys of the map. A section lacking an icon or a label is left
        // out.
        const QList<QLabel*> labels = section->findChildren<QLabel*>();
        if (icon && !labels.isEmpty())
            out.insert(labels.first()->text(), icon->name());
    }
    return out;
}

} // namespace

// One section has two states: private with a lock, or shared with people. Turning the switch must
// replace heading and icon together, so the old heading is also checked to be gone.
TEST(CourseFormModal, TheSectionsShowTheIconOfTheirMeaning)
{
    CoursesDesk d(1200, QJsonArray{}, QJsonArray{});
    CourseFormModal* form = d.screen->openCreate();
    ASSERT_NE(form, nullptr);
    QMap<QString, QString> icons = cfSectionIcons(form);
    EXPECT_EQ(icons.value("Corso Privato"), "lock");
    EXPECT_EQ(icons.value("Playlists Musicali"), "music-note");
    EXPECT_FALSE(icons.contains("Condiviso con la Palestra"));
    testutil::shotWhenAsked(*form->window(), "TRAINER_COURSES_SHOTS", "course_form_private.png");
    QTest::mouseClick(form->sharedSwitch(), Qt::LeftButton);
    // Stops here if the click missed the switch, before the icons are compared.
    ASSERT_TRUE(form->sharedSwitch()->isChecked());
    // The map is a snapshot, so it has to be read again after the switch changes the section.
    icons = cfSectionIcons(form);
    EXPECT_EQ(icons.value("Condiviso con la Palestra"), "people");
    EXPECT_FALSE(icons.contains("Corso Privato"));
    for (const QString& name : icons)
        EXPECT_TRUE(IconsaxIcon::hasGlyphs(name)) << name.toStdString();
}

// Saves a new course with a name and two days, leaving the rest as the form proposes it. An empty
// trailer is left out of the body altogether, unlike in an edit, where it is sent as an empty
// string.
TEST(CourseFormModal, CreateWithOnlyANameSendsTheDefaultsWithoutTrailer)
{
    CoursesDesk d(1200, QJsonArray{}, QJsonArray{});
    d.app.backend().on("POST", "/api/trainer/courses", Reply::json(QJsonObject{{"id", 1}}, 201));
    CourseFormModal* form = d.screen->openCreate();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->titleLabel()->text(), "Crea Nuovo Corso");
    EXPECT_FALSE(form->saveButton()->isEnabled());
    // A single space is enough to enable saving: the name is not trimmed for this check.
    QTest::keyClicks(form->nameField(), " ");
    EXPECT_TRUE(form->saveButton()->isEnabled());
    form->nameField()->setText("Mattino");
    // Ticked as 2 and then 0, so the body must hold [2,0] and not a sorted list.
    QTest::mouseClick(form->dayChips().at(2), Qt::LeftButton);
    QTest::mouseClick(form->dayChips().at(0), Qt::LeftButton);
    // Noted before the save, so that the reload it causes can be counted on its own.
    const int reads = d.coursesReads();
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().isEmpty(); }));
    // The raw bytes are compared because parsing into a QJsonObject would sort the keys and lose
    // their order.
    const auto posts = d.app.backend().requestsTo("POST", "/api/trainer/courses");
    ASSERT_EQ(posts.size(), 1);
    // Keys in order, days in ticking order.
    EXPECT_EQ(posts.at(0).body,
              QByteArray("{\"name\":\"Mattino\",\"description\":\"\",\"course_type\":\"yoga\",\"days_of_week\":[2,0],"
                         "\"time_slot\":\"09:00\",\"duration\":60,\"is_shared\":false,\"max_capacity\":null,"
                         "\"waitlist_enabled\":true,\"music_links\":[],\"exercises\":[]}"));
    EXPECT_TRUE(waitUntil([&] { return d.coursesReads() == reads + 1; }));
}

// Edits a course stored in an older shape and follows each value from the form into the PUT body.
TEST(CourseFormModal, AnOldCourseKeepsItsTypeAndSendsItsDayAsAListAndAnEmptiedTrailer)
{
    CoursesDesk d(1200, QJsonArray{cfOldCourse()}, QJsonArray{});
    d.app.backend().on("PUT", "/api/trainer/courses/:id", Reply::empty(204));
    CourseFormModal* form = d.screen->openEdit(cfOldCourse());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->titleLabel()->text(), "Modifica Corso");
    EXPECT_EQ(form->saveButton()->text(), "SALVA MODIFICHE");
    EXPECT_EQ(form->selectedDays(), QList<int>{3});
    // Duration 200 becomes 180 on either button.
    QTest::mouseClick(form->durationMinus(), Qt::LeftButton);
    // Minus brings 200 down to 180, and plus then leaves it there, so 180 is the upper limit.
    EXPECT_EQ(form->duration(), 180);
    QTest::mouseClick(form->durationPlus(), Qt::LeftButton);
    EXPECT_EQ(form->duration(), 180);
    EXPECT_EQ(form->durationLabel()->text(), "180 min");
    // Seats: 20, four minus give 15, 10, 5, 1, then plus 6.
    QList<int> seats;
    // The step is 5 with a floor of 1: from 5 the next minus would give 0 and is held at 1, and
    // plus then gives 1 + 5 = 6. A missing limit would show up as -1 in the list.
    for (int i = 0; i < 4; ++i) {
        form->capacityMinus()->click();
        seats << form->maxCapacity().value_or(-1);
    }
    form->capacityPlus()->click();
    seats << form->maxCapacity().value_or(-1);
    EXPECT_EQ(seats, (QList<int>{15, 10, 5, 1, 6}));
    EXPECT_EQ(form->capacityChip()->text(), "Limitato");
    // A link of another type reads YouTube and becomes spotify on a tap.
    ASSERT_EQ(form->linkTypeButtons().size(), 1);
    EXPECT_EQ(form->linkTypeButtons().at(0)->text(), "YouTube");
    // Below the sheet's fold: pressed as the program does.
    form->linkTypeButtons().at(0)->click();
    // The button is looked up afresh on each poll. value(0) yields null on an empty list, where
    // at(0) would be out of range.
    ASSERT_TRUE(waitUntil([&] { return form->linkTypeButtons().value(0) && form->linkTypeButtons().at(0)->text() == "Spotify"; }));
    EXPECT_EQ(form->musicLinks().at(0).value("type").toString(), "spotify");
    form->trailerField()->clear();

    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().isEmpty(); }));
    const auto puts = d.app.backend().requestsTo("PUT", "/api/trainer/courses/9");
    ASSERT_EQ(puts.size(), 1);
    const QJsonObject body = puts.at(0).json().toObject();
    // The single day 3 travels as [3] under the new key, and the old key must not be sent beside
    // it.
    EXPECT_EQ(body.value("days_of_week").toArray(), QJsonArray{3});
    EXPECT_FALSE(body.contains("day_of_week"));
    // A type the form does not know is sent back unchanged, not replaced by a default.
    EXPECT_EQ(body.value("course_type").toString(), "boxe");
    EXPECT_EQ(body.value("duration").toInt(), 180);
    EXPECT_EQ(body.value("max_capacity").toInt(), 6);
    // The emptied trailer is sent empty, so the update clears it.
    ASSERT_TRUE(body.contains("trailer_url"));
    EXPECT_EQ(body.value("trailer_url").toString(), "");
    // Extra keys of links and exercises are kept.
    EXPECT_EQ(body.value("music_links").toArray().at(0).toObject().value("extra").toInt(), 1);
    EXPECT_EQ(body.value("exercises").toArray().at(0).toObject().value("rest").toInt(), 15);
}

// A refused save must not lose what was typed: the sheet stays, the name stays, and the button can
// be pressed again.
TEST(CourseFormModal, AFailedSaveKeepsTheSheetAndShowsErrore)
{
    CoursesDesk d(1200, QJsonArray{cfOldCourse()}, QJsonArray{});
    d.app.backend().on("PUT", "/api/trainer/courses/:id", Reply::json(QJsonObject{{"detail", "rifiutato"}}, 400));
    CourseFormModal* form = d.screen->openEdit(cfOldCourse());
    form->nameField()->setText("Nuovo nome");
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    // Waiting for the message ensures the reply has been handled before the sheet is counted.
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText().startsWith("Errore: "); }));
    ASSERT_EQ(d.host->sheets().size(), 1);
    EXPECT_EQ(form->nameField()->text(), "Nuovo nome");
    EXPECT_TRUE(form->saveButton()->isEnabled());
}

// Runs through one picker session after another: closing discards, confirming hands the list over.
// The steps build on each other, so the indexes further down depend on the earlier drag and
// removal.
TEST(ExercisePickerDialog, ReordersRemovesAndKeepsTheEditorOnClose)
{
    CoursesDesk d(1200, QJsonArray{cfOldCourse()}, cfLibrary());
    CourseFormModal* form = d.screen->openEdit(cfOldCourse());
    ExercisePickerDialog* picker = form->openPicker();
    ASSERT_NE(picker, nullptr);
    // Lets pending events run before the panel is examined.
    QCoreApplication::processEvents();
    ASSERT_TRUE(picker->showsSelectedPanel());
    // X after editing "Reps" leaves the editor's entry as it was.
    picker->miniInputs(0).at(1)->setText("12");
    // The inputs of a row come in the order sets, reps, seconds, so index 1 is the reps. The edit
    // reaches the picker's list at once.
    EXPECT_EQ(picker->selected().at(0).value("reps").toInt(), 12);
    QTest::mouseClick(picker->closeButton(), Qt::LeftButton);
    // One sheet left means the picker is gone and the form is still open.
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().size() == 1; }));
    EXPECT_EQ(form->exercises().at(0).value("reps").toInt(), 10);

    // The earlier pointer belongs to the closed picker, so it is replaced. The new one starts from
    // the form's unchanged exercises.
    picker = form->openPicker();
    QCoreApplication::processEvents();
    // "Sec" "-5" stores 60; letters too.
    picker->miniInputs(1).at(2)->setText("-5");
    EXPECT_EQ(picker->selected().at(1).value("duration").toInt(), 60);
    // The field itself is corrected too, so text and stored value agree.
    EXPECT_EQ(picker->miniInputs(1).at(2)->text(), "60");
    picker->miniInputs(1).at(0)->setText("");
    EXPECT_EQ(picker->selected().at(1).value("sets").toInt(), 3);
    // The first of three dragged below the last.
    QWidget* handle = picker->handles().at(0);
    // The drop area after the last row. Dropping there moves the entry to the end.
    QWidget* end = picker->endZone();
    // Once the rows are laid out.
    ASSERT_TRUE(waitUntil([&] { return end->height() >= 48 && end->isVisible(); }));
    // Sent to the handle itself, as the pointer grab delivers them, whatever the window's place.
    cfMouse(handle, QEvent::MouseButtonPress, QPoint(3, 3));
    // A press on the grip leaves the dialog open.
    EXPECT_TRUE(picker->isVisible());
    // The events go to the handle while the target lies elsewhere, so the point is taken from the
    // end zone through global coordinates into the handle's own.
    cfMouse(handle, QEvent::MouseMove, handle->mapFromGlobal(end->mapToGlobal(QPoint(10, 10))));
    cfMouse(handle, QEvent::MouseMove, handle->mapFromGlobal(end->mapToGlobal(QPoint(12, 12))));
    // Checked while the button is still down, since the release completes the drag.
    EXPECT_EQ(picker->drag()->hoveredTarget(), end);
    cfMouse(handle, QEvent::MouseButtonRelease, handle->mapFromGlobal(end->mapToGlobal(QPoint(12, 12))));
    ASSERT_TRUE(waitUntil([&] { return picker->selected().at(0).value("name").toString() == "B"; }));
    QStringList order;
    for (const QJsonObject& e : picker->selected())
        order << e.value("name").toString();
    EXPECT_EQ(order, (QStringList{"B", "C", "A"}));
    QStringList badges;
    for (QLabel* b : picker->positionBadges())
        badges << b->text();
    // Badges follow the position, not the exercise: A had 1 and now shows 3.
    EXPECT_EQ(badges, (QStringList{"1", "2", "3"}));
    // Removing the middle one renumbers the last.
    QTest::mouseClick(picker->removeButtons().at(1), Qt::LeftButton);
    // Index 1 is C after the drag, so B and A remain.
    ASSERT_TRUE(waitUntil([&] { return picker->selected().size() == 2; }));
    EXPECT_EQ(picker->selected().at(1).value("name").toString(), "A");
    EXPECT_EQ(picker->positionBadges().at(1)->text(), "2");
    // A library tap adds the defaults; the same twice gives two entries.
    QTest::keyClicks(picker->searchField(), "SAL");
    // The search ignores case: "SAL" finds "Saluto".
    EXPECT_EQ(picker->libraryNames(), QStringList{"Saluto"});
    picker->addExercise(0);
    picker->addExercise(0);
    EXPECT_EQ(picker->selected().size(), 4);
    // QJsonObject keeps its keys sorted, so the compact text is predictable. The type and
    // muscle_group of the library entry are not carried over.
    EXPECT_EQ(QJsonDocument(picker->selected().at(3)).toJson(QJsonDocument::Compact),
              QByteArray("{\"duration\":60,\"name\":\"Saluto\",\"reps\":10,\"sets\":3,\"video_id\":\"v1\"}"));
    EXPECT_EQ(picker->confirmButton()->text(), "✓  Conferma (4)");
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    // The form had three exercises, so a size of four shows that the confirmed list has arrived:
    // B, A and Saluto twice.
    ASSERT_TRUE(waitUntil([&] { return form->exercises().size() == 4; }));
    EXPECT_EQ(form->exercises().at(0).value("name").toString(), "B");
}

// In a narrow window the selected panel is hidden, so the badge and the confirm button are what
// tells the user how many exercises are chosen.
TEST(ExercisePickerDialog, AtSixHundredOnlyTheLibraryShowsAndTheBadgeStillCounts)
{
    CoursesDesk d(600, QJsonArray{cfOldCourse()}, cfLibrary());
    CourseFormModal* form = d.screen->openEdit(cfOldCourse());
    ExercisePickerDialog* picker = form->openPicker();
    ASSERT_NE(picker, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(picker->showsSelectedPanel());
    EXPECT_EQ(picker->badge()->text(), "3");
    // Adds Ponte to the three exercises the course brought along, giving 4.
    picker->addExercise(1);
    EXPECT_EQ(picker->badge()->text(), "4");
    EXPECT_EQ(picker->confirmButton()->text(), "✓  Conferma (4)");
    // The filter lower-cases the muscle group.
    picker->setFilter("yoga");
    // Panca is in the group "yoga" as well but has the type Strength, and it must not be listed.
    EXPECT_EQ(picker->libraryNames(), QStringList{"Saluto"});
}
