/*
 * Tests the weekly hours editor inside the real page, from opening a facility's hours to the
 * request that saves them. The rig fills the backend's data, opens the page and selects the type,
 * so a test starts with two facility rows. Opening a row loads its week into seven pairs of time
 * fields, which are then typed into, copied or set with a picker. Saving posts the complete days,
 * and the tests read that request back. Days are numbered from 0 for Monday to 6 for Sunday.
 */
#include "facilities_test_rig.h"

#include "kit/busy_button.h"
#include "workspaces/owner/facilities/owner_facilities_sections.h"
#include "workspaces/owner/facilities/owner_facility_hours.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using facilitiestest::clickAt;
using facilitiestest::FacilitiesRig;
using testutil::waitUntil;

namespace {

// A page with one type and two facilities, the hours of f1 as given, the type selected.
struct HoursRig : FacilitiesRig {
    // Set by the constructor once the backend's data is in place; the helpers below depend on it.
    OwnerFacilitiesScreen* page = nullptr;

    // The data goes in before open(), because the page starts reading as it opens. A click on the
    // type then loads the two facilities.
    explicit HoursRig(const QJsonArray& hours)
    {
        bundle.insert("activity_types", QJsonArray{QJsonObject{{"id", "t1"}, {"name", "Tennis"}}});
        facilitiesOfType.insert("t1", QJsonArray{QJsonObject{{"id", "f1"}, {"name", "Campo 1"}},
                                                 QJsonObject{{"id", "f2"}, {"name", "Campo 2"}}});
        hoursOf.insert("f1", hours);
        page = open(QSize(900, 1400));
        clickAt(page->typeCards().at(0));
        // EXPECT is used because a fatal assertion returns from its function, which does not
        // compile in a constructor.
        EXPECT_TRUE(waitUntil([&] { return page->facilityRows().size() == 2; }));
    }
    FacilityHoursEditor* editor() const { return page->hoursEditor(); }
    // Opens the hours of facility row i and waits for them.
    void openHours(int row)
    {
        clickAt(page->facilityRows().at(row)->hoursButton());
        // Waits for the loading state to end, not for success, so the caller has to check whether
        // the week is ready or failed.
        ASSERT_TRUE(waitUntil([&] { return editor()->status() != FacilityHoursEditor::Status::loading; }));
    }
    // Counts the days whose copy button is shown, which is how the tests see which days have some
    // text.
    int visibleCopies() const
    {
        int n = 0;
        for (int d = 0; d < 7; ++d)
            n += editor()->copyButton(d)->isVisible() ? 1 : 0;
        return n;
    }
    // Gives the week of the latest save. An empty result can mean an empty week or no save at all,
    // so a test that expects an empty week looks at the request itself.
    QJsonArray saved(const QString& facility)
    {
        const auto posts = app.backend().requestsTo("POST", "/api/owner/facilities/" + facility + "/availability");
        return posts.isEmpty() ? QJsonArray() : posts.last().json().toObject().value("availability").toArray();
    }
};

// The times stay text, so seconds such as "09:00:00" are compared exactly as given.
QJsonObject hoursSlot(const char* day, const char* open, const char* close)
{
    return QJsonObject{{"day_of_week", day}, {"start_time", open}, {"end_time", close}};
}

} // namespace

TEST(FacilityHoursEditor, NoHoursStoredOpensSevenEmptyDaysAndSavingThemSendsAnEmptyWeek)
{
    HoursRig rig{QJsonArray{}};
    rig.openHours(0);
    EXPECT_TRUE(rig.page->hoursSection()->isVisible());
    EXPECT_EQ(rig.page->hoursHeader()->title(), "Disponibilità: Campo 1");
    ASSERT_EQ(rig.editor()->status(), FacilityHoursEditor::Status::ready);
    QStringList labels = testutil::visibleLabels(rig.editor());
    for (const QString& day : facilities::weekdayLabels())
        EXPECT_TRUE(labels.contains(day)) << day.toStdString();
    for (int d = 0; d < 7; ++d) {
        EXPECT_EQ(rig.editor()->openingField(d)->text(), "");
        EXPECT_EQ(rig.editor()->closingField(d)->text(), "");
    }
    EXPECT_EQ(rig.visibleCopies(), 0);

    // A day with only its opening time is left out: nothing complete, an empty list.
    QTest::keyClicks(rig.editor()->openingField(2), "9");
    // One filled field is enough for the copy button, even though the day is not complete enough
    // to be saved.
    EXPECT_EQ(rig.visibleCopies(), 1);
    EXPECT_TRUE(rig.editor()->copyButton(2)->isVisible());
    clickAt(rig.editor()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->currentSnackText() == "Disponibilità salvata"; }));
    const auto posts = rig.app.backend().requestsTo("POST", "/api/owner/facilities/f1/availability");
    ASSERT_EQ(posts.size(), 1);
    // An empty week is still sent, as an empty list, instead of the save being skipped.
    EXPECT_EQ(posts.first().body, R"({"availability":[]})");
}

TEST(FacilityHoursEditor, TwoSlotsOfADayShowTheLaterAndSaveOneAndReopeningDropsUnsavedEdits)
{
    HoursRig rig{QJsonArray{hoursSlot("monday", "08:00", "12:00"), hoursSlot("monday", "14:00", "20:00"),
                            hoursSlot("saturday", "09:00:00", "13:00:00")}};
    rig.openHours(0);
    EXPECT_EQ(rig.editor()->openingField(0)->text(), "14:00");
    EXPECT_EQ(rig.editor()->closingField(0)->text(), "20:00");
    EXPECT_EQ(rig.editor()->openingField(5)->text(), "09:00:00");
    // Monday and Saturday have hours; the five other days are empty and show no copy button.
    EXPECT_EQ(rig.visibleCopies(), 2);

    // The backend's seconds go once the field has had the focus.
    rig.editor()->openingField(5)->setFocus();
    // The completion runs when a field loses the focus, so moving to the closing field is what
    // shortens the text.
    rig.editor()->closingField(5)->setFocus();
    EXPECT_EQ(rig.editor()->openingField(5)->text(), "09:00");

    // Unsaved edits go on reopening the same facility; the fields are the same ones.
    FacilityTimeField* monday = rig.editor()->openingField(0);
    monday->setText("07:00");
    clickAt(rig.page->hoursHeader()->square());
    EXPECT_FALSE(rig.page->hoursSection()->isVisible());
    rig.openHours(0);
    // The same pointer with the stored text shows that the fields were refilled, not built again.
    EXPECT_EQ(rig.editor()->openingField(0), monday);
    EXPECT_EQ(monday->text(), "14:00");

    clickAt(rig.editor()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return !rig.saved("f1").isEmpty(); }));
    const QJsonArray sent = rig.saved("f1");
    // Two days, not three slots: Monday's 08:00 to 12:00 was replaced while reading and is not
    // sent back.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0).toObject(), hoursSlot("monday", "14:00", "20:00"));
    // Refilled on reopening: the backend's text goes back as it came.
    EXPECT_EQ(sent.at(1).toObject(), hoursSlot("saturday", "09:00:00", "13:00:00"));

    // Another facility gets fields of its own.
    rig.openHours(1);
    // The old pointer is compared as an address and not used to read the field.
    EXPECT_NE(rig.editor()->openingField(0), monday);
    EXPECT_EQ(rig.editor()->openingField(0)->text(), "");
    EXPECT_EQ(rig.page->hoursHeader()->title(), "Disponibilità: Campo 2");

    // Deleting the facility whose hours are open closes them and reads the list again.
    clickAt(rig.page->facilityRows().at(1)->deleteButton());
    // The second row is the facility whose hours are open, so its deletion has to close the
    // section too.
    EXPECT_TRUE(rig.answerDialog("Elimina").contains("Eliminare \"Campo 2\"?"));
    ASSERT_TRUE(waitUntil([&] { return rig.page->facilityRows().size() == 1; }));
    EXPECT_EQ(rig.count("DELETE", "/api/owner/facilities/f2"), 1);
    EXPECT_FALSE(rig.page->hoursSection()->isVisible());
}

TEST(FacilityHoursEditor, TypingFollowsTheRuleAndADayCopiesToTheOthers)
{
    HoursRig rig{QJsonArray{}};
    rig.openHours(0);
    FacilityTimeField* open = rig.editor()->openingField(1);
    open->setFocus();
    struct Step {
        const char* keys;
        const char* shown;
    };
    // Typed one key at a time, from an empty field.
    const Step steps[] = {{"0", "0"}, {"9", "09"}, {"3", "09:3"}, {"0", "09:30"}};
    // Each step adds to the text left by the one before. The third digit brings the colon with it,
    // turning "09" into "09:3".
    for (const Step& s : steps) {
        QTest::keyClicks(open, s.keys);
        EXPECT_EQ(open->text(), s.shown);
    }
    // The first Backspace leaves "09:3". The second removes the 3, and the colon left at the end
    // goes with it, so the user does not get stuck on it.
    QTest::keyClick(open, Qt::Key_Backspace);
    QTest::keyClick(open, Qt::Key_Backspace);
    EXPECT_EQ(open->text(), "09");
    open->clear();
    // The 9 and the 3 are taken as the hour; when the 0 arrives, 93 is held to 23 and the text
    // becomes "23:0".
    QTest::keyClicks(open, "930");
    EXPECT_EQ(open->text(), "23:0");
    open->clear();
    // The hour is corrected at the third digit, giving "23:6", and the minutes at the fourth,
    // where 60 becomes 59.
    QTest::keyClicks(open, "2460");
    EXPECT_EQ(open->text(), "23:59");
    open->clear();
    QTest::keyClicks(open, "9");
    rig.editor()->closingField(1)->setFocus(); // leaving completes it
    EXPECT_EQ(open->text(), "09:00");
    EXPECT_EQ(rig.editor()->closingField(1)->text(), "");

    // The copy takes both fields of the day, so the empty closing time is copied along with
    // "09:00".
    clickAt(rig.editor()->copyButton(1));
    for (int d = 0; d < 7; ++d) {
        EXPECT_EQ(rig.editor()->openingField(d)->text(), "09:00");
        EXPECT_EQ(rig.editor()->closingField(d)->text(), "");
    }
    EXPECT_EQ(rig.visibleCopies(), 7);

    // The typed 24 h picker sets the closing time.
    FacilityTimeField* close = rig.editor()->closingField(4);
    close->setText("18:30");
    AppSheet* picker = close->pickTime();
    ASSERT_NE(picker, nullptr);
    auto* edit = picker->findChild<QTimeEdit*>();
    ASSERT_NE(edit, nullptr);
    // The picker starts from the time already in the field.
    EXPECT_EQ(edit->time(), QTime(18, 30));
    EXPECT_EQ(edit->displayFormat(), "HH:mm");
    edit->setTime(QTime(21, 5));
    // The button is found by its text among the picker's buttons.
    for (QAbstractButton* b : picker->findChildren<QAbstractButton*>())
        if (b->text() == "OK")
            b->click();
    ASSERT_TRUE(waitUntil([&] { return close->text() == "21:05"; }));
    clickAt(rig.editor()->saveButton());
    // All seven days have an opening time after the copy, but Friday alone has a closing time too,
    // so one slot is sent.
    ASSERT_TRUE(waitUntil([&] { return rig.saved("f1").size() == 1; }));
    EXPECT_EQ(rig.saved("f1").first().toObject(), hoursSlot("friday", "09:00", "21:05"));
}

TEST(FacilityHoursEditor, AFailedReadOffersRetryAndSavingWaitsForTheWeek)
{
    HoursRig rig{QJsonArray{hoursSlot("tuesday", "10:00", "22:00")}};
    // Set before the hours are opened, so the first read already fails.
    rig.hoursStatus = 503;
    rig.openHours(0);
    EXPECT_EQ(rig.editor()->status(), FacilityHoursEditor::Status::failed);
    EXPECT_TRUE(rig.editor()->retryButton()->isVisible());
    EXPECT_EQ(rig.editor()->retryButton()->text(), "Riprova");
    EXPECT_TRUE(rig.editor()->errorLabel()->text().startsWith("Impossibile caricare gli orari"));
    // A week that was not read must not be saved, as its empty fields would replace the stored
    // hours. The click below checks that the disabled button sends nothing.
    EXPECT_FALSE(rig.editor()->saveButton()->isEnabled());
    clickAt(rig.editor()->saveButton());
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.app.backend().requestsTo("POST", "/api/owner/facilities/f1/availability").isEmpty());

    rig.hoursStatus = 200;
    rig.editor()->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.editor()->status() == FacilityHoursEditor::Status::ready; }));
    EXPECT_TRUE(rig.editor()->saveButton()->isEnabled());
    EXPECT_EQ(rig.editor()->openingField(1)->text(), "10:00");

    // A failed save says so and keeps what was typed.
    rig.app.backend().on("POST", "/api/owner/facilities/:id/availability",
                         standin::Reply::json(QJsonObject{{"detail", "Orario non valido"}}, 422));
    // 23:00 differs from the stored 22:00, so a refill after the failed save would show.
    rig.editor()->closingField(1)->setText("23:00");
    clickAt(rig.editor()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->currentSnackText() == "Errore: Orario non valido"; }));
    EXPECT_EQ(rig.editor()->closingField(1)->text(), "23:00");
    // The button must be usable again for another try.
    EXPECT_TRUE(rig.editor()->saveButton()->isEnabled());
}
