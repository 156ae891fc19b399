// The selected client's panel in the real dashboard against the stand-in: header and tiles,
// sections, the body-composition form, the health profile sheet, notes and charts.
#include "app/gym_app.h"
#include "app/main_window.h"
#include "features/records/client_full_details_sheet.h"
#include "kit/app_overlay.h"
#include "kit/busy_button.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/list_frame.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/nutritionist/client/nutritionist_client_charts.h"
#include "workspaces/nutritionist/client/nutritionist_client_panel.h"
#include "workspaces/nutritionist/client/nutritionist_health_sheet.h"
#include "workspaces/nutritionist/dashboard/nutritionist_client_delegate.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_screen.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_widgets.h"
#include "workspaces/nutritionist/nutritionist_provider.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

// Builds a row of the dashboard's client list. Status and weight are the same for both clients and
// differ from the default details (61.5 kg for c1, "At Risk" for c2), so a panel that read the
// list row instead of the detail would show 70 and be caught.
QJsonObject panelClient(const char* id, const char* name)
{
    return QJsonObject{{"id", id}, {"name", name}, {"status", "Active"}, {"weight", 70}};
}

// Runs the real GymApp in a real MainWindow with a stored nutritionist session, against canned
// replies. Member order matters: C++ destroys members in reverse, so the window and its widgets go
// before the app that holds the backend and the container they use.
struct PanelApp {
    testutil::TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>();

    // The replies, the session and the timer override are all in place before GymApp is created,
    // because the dashboard starts reading as soon as it is mounted. The width picks the layout:
    // 1280 puts the panel beside the list, 900 puts it on a page of its own. The second argument
    // is the detail answered for c1.
    explicit PanelApp(int width = 1280, QJsonObject c1 = {})
    {
        auto& b = app.backend();
        b.on("GET", "/api/nutritionist/data",
             Reply::json(QJsonObject{{"name", "Sara"},
                                     {"clients", QJsonArray{panelClient("c1", "Giorgia Sala"), panelClient("c2", "Marco Neri")}}}));
        b.on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{{"unread_count", 0}}));
        b.on("GET", "/api/messages/unread-count", Reply::json(QJsonObject{{"unread_count", 0}}));
        b.on("GET", "/api/community/pinned", Reply::json(QJsonObject{{"posts", QJsonArray{}}}));
        b.on("GET", "/api/trainer/notes", Reply::json(QJsonArray{}));
        // An object with no keys means "use the default detail". A case that wants an almost empty
        // detail must therefore pass at least one key, such as the id.
        if (c1.isEmpty())
            c1 = QJsonObject{{"id", "c1"}, {"name", "Giorgia Sala"}, {"status", "Active"}, {"weight", 61.5},
                             {"body_fat_pct", 22}, {"lean_mass", 47}, {"fat_mass", 13.5}};
        b.on("GET", "/api/nutritionist/client/c1", Reply::json(c1));
        b.on("GET", "/api/nutritionist/client/c2",
             Reply::json(QJsonObject{{"id", "c2"}, {"name", "Marco Neri"}, {"status", "At Risk"}}));
        // Charts and meal plan start empty for both clients. A test that needs data registers the
        // same path again, and the later reply is the one served from then on.
        for (const char* id : {"c1", "c2"}) {
            const QString base = QStringLiteral("/api/nutritionist/client/") + QLatin1String(id);
            b.on("GET", base + "/weekly-meal-plan", Reply::json(QJsonObject{}));
            b.on("GET", base + "/weight-history", Reply::json(QJsonObject{{"data", QJsonArray{}}}));
            b.on("GET", base + "/diet-consistency", Reply::json(QJsonObject{{"data", QJsonArray{}}}));
        }
        const QString token = QStringLiteral("tok-panel");
        app.storeSession(token, testutil::TestApp::storedUser("N1", "sara", token, "nutritionist"));
        // The override has to precede GymApp, so that the dashboard finds the manual timers the
        // first time it asks for its timer source.
        app.container().overrideWith(nutritionistDashboardTimersProvider, std::shared_ptr<TimerSource>(timers));
        gym = new GymApp(app.container());
        window.mount(gym);
        window.resize(width, 900);
        window.show();
        // Page indexes 0 and 1 do not count as ready. A gtest ASSERT cannot be used in a
        // constructor, so a timeout here is recorded and the test body still runs.
        EXPECT_TRUE(waitUntil([this] { return dash() && dash()->pages()->currentIndex() >= 2; }));
    }
    NutritionistDashboardScreen* dash() const { return window.findChild<NutritionistDashboardScreen*>(); }
    // Dereferences dash() without a check, so it may be called only once the constructor's wait
    // has found the dashboard.
    NutritionistClientPanel* panel() const { return dash()->clientPanel(); }
    // Counts the requests the backend has recorded so far. Tests take the count before an action
    // and wait for it to grow, which tells a new read from those made earlier.
    int count(const char* method, const QString& path)
    {
        return int(app.backend().requestsTo(method, path).size());
    }
    // Selects a client and waits for its detail and both chart reads.
    void select(const QString& id)
    {
        // Taken before the selection starts, so that a return to a client already visited waits
        // for a fresh read. On the second visit to c1 the count is already 1, and the wait ends
        // only when it reaches 2.
        const int charts = count("GET", "/api/nutritionist/client/" + id + "/diet-consistency");
        fireAndForget(dash()->selectClient(id), "[test]");
        // The diet count grows when the request arrives, not when its answer is drawn, so tests
        // about chart content wait again on the chart's own text. A failed ASSERT leaves this
        // helper only; the calling test goes on.
        ASSERT_TRUE(waitUntil([&] {
            return dash()->state().clientDetail && !dash()->state().loadingClient &&
                   dash()->state().selectedClientId == id &&
                   count("GET", "/api/nutritionist/client/" + id + "/diet-consistency") > charts;
        }));
    }
    QString snack() const { return gym->overlay()->currentSnackText(); }
    // Joins the message on screen and those still queued, in display order: with "A" showing and
    // "B" waiting, the result is A, B. The list holds at least the current text, even if that is
    // empty, so last() is valid on it.
    QStringList toasts() const
    {
        QStringList all = dash()->pendingToasts();
        all.prepend(snack());
        return all;
    }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // Null while no sheet is open, which is how the tests detect both its opening and its closing.
    NutritionistHealthSheet* healthSheet() const { return window.findChild<NutritionistHealthSheet*>(); }
};

// Gives an empty object when nothing was sent, so a missing request shows up as a failed
// comparison and not as a crash on last().
QJsonObject lastBody(PanelApp& s, const char* method, const QString& path)
{
    const QList<standin::RecordedRequest> r = s.app.backend().requestsTo(method, path);
    return r.isEmpty() ? QJsonObject() : r.last().json().toObject();
}

} // namespace

TEST(NutritionistClientPanel, HeaderTilesAndTheFullRecordButtonFollowTheDetail)
{
    // Expected results for one detail. The field for the third tile row is compared only when
    // three rows are expected, so it stays empty in the two-row case.
    struct Case {
        QJsonObject detail;
        int rows;
        QStringList third;
        QString measures;
        bool fullRecord;
        QString status;
    };
    // The first detail has a TDEE, which brings in the third row with dashes for the missing BMI
    // and BMR; having no weight, it shows dashes there too. The second has no TDEE, hence two
    // rows, and an empty id, which hides the full record button although c1 is selected.
    const Case cases[] = {
        {QJsonObject{{"id", "c1"}, {"name", "giorgia"}, {"status", "Active"}, {"tdee", 2100}}, 3,
         QStringList{"—|BMI", "— kcal|BMR", "2100 kcal|TDEE"}, "—kg  ·  —% grasso", true, "Attivo"},
        {QJsonObject{{"id", ""}, {"name", "Giorgia"}, {"weight", 61.5}, {"body_fat_pct", 22.5}},
         2,
         {},
         "61.5kg  ·  22.5% grasso",
         false,
         ""},
    };
    for (const Case& c : cases) {
        // A new app for each case, since the detail is fixed when the app is constructed.
        // Selecting "c1" also works for the detail with an empty id, because the wait compares the
        // requested id and not the one in the answer.
        PanelApp s(1280, c.detail);
        s.select("c1");
        NutritionistClientPanel* p = s.panel();
        ASSERT_EQ(p->tileRows().size(), c.rows);
        if (c.rows == 3) {
            EXPECT_EQ(p->tileRows().at(2), c.third);
        }
        // Neither detail carries a fat mass, so this tile shows a dash in both cases. Tiles read
        // as value, bar, label.
        EXPECT_EQ(p->tileRows().at(1).at(1), "— kg|Massa grassa");
        EXPECT_EQ(p->tileRows().at(0).at(0), c.detail.contains("weight") ? "61.5 kg|Peso" : "— kg|Peso");
        EXPECT_EQ(p->measuresText(), c.measures);
        EXPECT_EQ(p->fullDetailsButton()->isVisible(), c.fullRecord);
        EXPECT_EQ(p->statusText(), c.status);
        if (c.fullRecord) {
            // The full record opens for the detail's id.
            s.click(p->fullDetailsButton());
            ASSERT_TRUE(waitUntil([&] { return s.window.findChild<ClientFullDetailsSheet*>() != nullptr; }));
            EXPECT_EQ(s.window.findChild<ClientFullDetailsSheet*>()->clientId(), "c1");
        }
    }
}

TEST(NutritionistClientPanel, SectionsStartClosedOpenAsASetAndStayOpenAcrossClients)
{
    PanelApp s;
    s.select("c1");
    NutritionistClientPanel* p = s.panel();
    for (const char* key : {"body_composition", "goals_diet", "charts", "notes"})
        EXPECT_FALSE(p->isSectionShown(key)) << key;
    s.click(p->section("notes").header);
    // Opening a second section must leave the first one open: the sections form a set, not an
    // accordion.
    s.click(p->section("charts").header);
    EXPECT_TRUE(p->isSectionShown("notes"));
    EXPECT_TRUE(p->section("notes").clip->isVisible());
    // The clip's height is animated, so it is measured after the animation has stopped; a reading
    // taken earlier could catch it still nearly closed.
    ASSERT_TRUE(waitUntil([&] { return p->section("notes").grow->state() != QAbstractAnimation::Running; }));
    EXPECT_GT(p->section("notes").clip->height(), 40);
    s.click(p->section("charts").header);
    EXPECT_FALSE(p->isSectionShown("charts"));
    s.select("c2");
    EXPECT_EQ(p->shownName(), "Marco Neri");
    EXPECT_TRUE(p->isSectionShown("notes"));
    // The open sections live in the dashboard's state and not with a client, which is why they
    // outlast the change of selection.
    EXPECT_TRUE(s.dash()->state().expandedSections.contains("notes"));
    EXPECT_FALSE(s.dash()->state().expandedSections.contains("charts"));
}

TEST(NutritionistClientPanel, NarrowPageShowsThePanelAndBackClearsTheSelection)
{
    PanelApp s(900);
    fireAndForget(s.dash()->selectClient("c1"), "[test]");
    // In the narrow layout the detail arrives on a separate page that first shows a placeholder,
    // so the page's existence alone is not enough to go on.
    ASSERT_TRUE(waitUntil([&] { return s.dash()->clientPage() && !s.dash()->clientPage()->isShowingPlaceholder(); }));
    NutritionistClientPage* page = s.dash()->clientPage();
    // The page shows the dashboard's own panel, not a second one. It is handed over on opening and
    // must be handed back before the page goes, or it would be destroyed with it as a child
    // widget.
    EXPECT_EQ(page->clientPanel(), s.panel());
    EXPECT_TRUE(s.panel()->isVisible());
    EXPECT_EQ(page->titleText(), "Giorgia Sala");
    page->back();
    // From here on the local page pointer must not be used; the checks below ask the dashboard
    // again.
    ASSERT_TRUE(waitUntil([&] { return s.dash()->clientPage() == nullptr; }));
    EXPECT_FALSE(s.dash()->state().selectedClientId.has_value());
    EXPECT_EQ(s.dash()->findChildren<NutritionistClientPage*>().size(), 0);
    // The panel went back beside the list, alive.
    EXPECT_EQ(s.dash()->findChildren<NutritionistClientPanel*>().size(), 1);
}

TEST(NutritionistClientPanel, BodyCompositionRefusesAWeightAndSendsOnlyTheGivenValues)
{
    PanelApp s;
    // The delay keeps the first save in flight long enough for the second press further down to
    // land while the button is busy.
    s.app.backend().on("POST", "/api/nutritionist/client/body-composition", Reply::json(QJsonObject{{"ok", true}}).withDelay(100));
    s.select("c1");
    NutritionistClientPanel* p = s.panel();
    // The inputs start from the detail's values and are addressed by position: 0 is the weight, 1
    // the body fat percentage, 2 the fat mass.
    EXPECT_EQ(p->bodyInput(0).edit->text(), "61.5");
    EXPECT_EQ(p->bodyInput(2).edit->text(), "13.5");
    const QString post = "/api/nutritionist/client/body-composition";
    // A negative number, a word, zero and an empty field get the same refusal: a weight has to be
    // a number above zero, and unlike the other values it cannot be left out.
    for (const char* weight : {"-3", "abc", "0", ""}) {
        p->bodyInput(0).edit->setText(weight);
        s.click(p->recordButton());
        EXPECT_EQ(s.toasts().last(), "Il peso è obbligatorio") << weight;
    }
    EXPECT_EQ(s.count("POST", post), 0);
    // An optional value that is no number blocks the save with its line.
    p->bodyInput(0).edit->setText(" 80 ");
    p->bodyInput(1).edit->setText("abc");
    s.click(p->recordButton());
    // isHidden() looks at the line's own flag. isVisible() would also depend on every ancestor
    // being shown, and this test never opens the section the form sits in.
    EXPECT_FALSE(p->bodyInput(1).error->isHidden());
    EXPECT_EQ(s.count("POST", post), 0);
    p->bodyInput(1).edit->clear();
    p->bodyInput(2).edit->setText("12.5");
    p->bodyInput(3).edit->clear();
    // A successful save reads the client again, so growth of this count marks the end of the whole
    // round trip and not merely the sending of the POST.
    const int details = s.count("GET", "/api/nutritionist/client/c1");
    s.click(p->recordButton());
    s.click(p->recordButton());
    ASSERT_TRUE(waitUntil([&] { return s.count("GET", "/api/nutritionist/client/c1") > details; }));
    EXPECT_EQ(s.count("POST", post), 1);
    const QJsonObject body = lastBody(s, "POST", post);
    // The comparison is exact: the cleared fields are absent from the request rather than null,
    // and " 80 " arrives as the number 80 without its spaces.
    EXPECT_EQ(body, (QJsonObject{{"client_id", "c1"}, {"weight", 80}, {"fat_mass", 12.5}}));
    EXPECT_TRUE(s.toasts().contains("Composizione corporea registrata!"));
    // A comma decimal is a number, not a value left out.
    ASSERT_TRUE(waitUntil([&] { return !s.dash()->state().loadingClient && !p->recordButton()->isBusy(); }));
    p->bodyInput(0).edit->setText("72,5");
    p->bodyInput(1).edit->setText("18,5");
    s.click(p->recordButton());
    ASSERT_TRUE(waitUntil([&] { return s.count("POST", post) == 2; }));
    EXPECT_EQ(lastBody(s, "POST", post).value("body_fat_pct").toDouble(), 18.5);
    EXPECT_EQ(lastBody(s, "POST", post).value("weight").toDouble(), 72.5);
}

TEST(NutritionistClientPanel, BodyCompositionActsOnTheClientShownAtThePressAndReportsAFailure)
{
    PanelApp s;
    const QString post = "/api/nutritionist/client/body-composition";
    s.app.backend().on("POST", post, Reply::json(QJsonObject{{"detail", "Valore non valido"}}, 400));
    s.select("c1");
    NutritionistClientPanel* p = s.panel();
    p->bodyInput(0).edit->setText("79");
    s.click(p->recordButton());
    ASSERT_TRUE(waitUntil([&] { return s.toasts().join('|').contains("Errore: "); }));
    // The detail says 61.5, so finding 79 proves that the failure neither cleared the field nor
    // refilled it from the client.
    EXPECT_EQ(p->bodyInput(0).edit->text(), "79");
    // Thirty seconds is meant never to elapse: the answer is held back until answerDelayedNow()
    // releases it, which lets the test change client while the save is pending.
    s.app.backend().on("POST", post, Reply::json(QJsonObject{}).withDelay(30000));
    s.click(p->recordButton());
    ASSERT_TRUE(waitUntil([&] { return s.count("POST", post) == 2; }));
    s.select("c2");
    // Counted after c2 is shown and before the answer is released, so the growth awaited below can
    // come only from the finished save.
    const int c1Reads = s.count("GET", "/api/nutritionist/client/c1");
    s.app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return s.count("GET", "/api/nutritionist/client/c1") > c1Reads; }));
    // The client is fixed at the press. With c2 on screen, the pending save still belongs to c1,
    // and it is c1 that is read again.
    EXPECT_EQ(lastBody(s, "POST", post).value("client_id").toString(), "c1");
}

TEST(NutritionistClientPanel, HealthSheetShowsKnownChoicesSendsTwelveKeysAndKeepsUnknownOnes)
{
    // "couch" is not among the activity choices, and "sedentary" is a code used by two fields with
    // different labels: "Lavoro d'ufficio" as an occupation, "Sedentario" as an activity level. A
    // label lookup therefore needs the field as well as the code.
    PanelApp s(1280, QJsonObject{{"id", "c1"}, {"name", "Giorgia"}, {"activity_level", "couch"},
                                 {"occupation_type", "sedentary"}, {"gender", "female"}, {"height_cm", 168},
                                 {"allergies", "lattosio"}});
    const QString post = "/api/nutritionist/client/health-data";
    // A failing reply keeps the sheet open after the save, so its state and the request can be
    // examined.
    s.app.backend().on("POST", post, Reply::json(QJsonObject{{"detail", "giù"}}, 500));
    s.select("c1");
    // The row ends with the open-in-new icon of the set.
    auto* openIcon = s.panel()->healthProfileRow()->findChild<IconsaxIcon*>("healthRowOpenIcon");
    ASSERT_NE(openIcon, nullptr);
    EXPECT_EQ(openIcon->name(), "open-in-new");
    EXPECT_TRUE(openIcon->isKnown());
    s.click(s.panel()->healthProfileRow());
    ASSERT_TRUE(waitUntil([&] { return s.healthSheet() != nullptr; }));
    NutritionistHealthSheet* sheet = s.healthSheet();
    // An unknown code is displayed as a dash, yet it is not lost: the request checked below still
    // carries "couch". Replacing it with null would erase the stored value on any save.
    EXPECT_EQ(sheet->dropdown("activity_level")->currentText(), "—");
    EXPECT_EQ(sheet->dropdown("occupation_type")->currentText(), "Lavoro d'ufficio");
    EXPECT_EQ(nutritionisthealth::labelOf("activity_level", "sedentary"), "Sedentario");
    EXPECT_EQ(sheet->dropdown("gender")->currentText(), "Donna");
    EXPECT_EQ(sheet->edit("height_cm")->text(), "168");
    EXPECT_NEAR(sheet->fraction(), 0.85, 1e-9);
    EXPECT_NEAR(sheet->maxFraction(), 0.95, 1e-9);
    // No number in sleep: its line, nothing sent.
    sheet->edit("sleep_hours")->setText("abc");
    s.click(sheet->saveButton());
    EXPECT_TRUE(sheet->errorLine("sleep_hours")->isVisible());
    EXPECT_EQ(s.count("POST", post), 0);
    // The decimal comma is accepted here too; 7,5 goes out as the number 7.5.
    sheet->edit("sleep_hours")->setText("7,5");
    s.click(sheet->saveButton());
    s.click(sheet->saveButton());
    ASSERT_TRUE(waitUntil([&] { return s.toasts().join('|').contains("Errore: "); }));
    EXPECT_EQ(s.count("POST", post), 1);
    EXPECT_EQ(s.healthSheet(), sheet);
    // Compared as raw bytes because QJsonObject does not keep the order in which keys were
    // written. Unlike the body-composition form, this one sends its blank fields, as null, so all
    // twelve keys are present.
    const QByteArray raw = s.app.backend().requestsTo("POST", post).last().body;
    EXPECT_EQ(raw, QByteArray("{\"client_id\":\"c1\",\"height_cm\":168,\"gender\":\"female\",\"date_of_birth\":null,"
                              "\"activity_level\":\"couch\",\"allergies\":\"lattosio\",\"medical_conditions\":null,"
                              "\"supplements\":null,\"sleep_hours\":7.5,\"meal_frequency\":null,"
                              "\"food_preferences\":null,\"occupation_type\":\"sedentary\"}"));
    // A success closes the sheet, says so and reloads the client.
    s.app.backend().on("POST", post, Reply::json(QJsonObject{{"ok", true}}));
    // A press while the button is busy sends nothing, as the double click above shows, so the
    // retry has to wait for the failed save to finish.
    ASSERT_TRUE(waitUntil([&] { return !sheet->saveButton()->isBusy(); }));
    const int reads = s.count("GET", "/api/nutritionist/client/c1");
    s.click(sheet->saveButton());
    // Closing destroys the sheet, so the wait looks it up again instead of touching the old
    // pointer.
    ASSERT_TRUE(waitUntil([&] { return s.healthSheet() == nullptr && s.count("GET", "/api/nutritionist/client/c1") > reads; }));
    EXPECT_TRUE(s.toasts().join('|').contains("Dati salute salvati!"));
}

// The date of birth reads and is typed the Italian way; the backend gets its own form, and a
// text that is no day is refused on its line with nothing sent.
TEST(NutritionistClientPanel, HealthSheetDateOfBirthIsItalianOnScreenAndTheBackendsInTheRequest)
{
    PanelApp s(1280,
               QJsonObject{{"id", "c1"}, {"name", "Giorgia"}, {"date_of_birth", "1994-05-12"}});
    const QString post = "/api/nutritionist/client/health-data";
    // The refusal by the server keeps the same sheet open, so that several dates can be saved from
    // it one after another.
    s.app.backend().on("POST", post, Reply::json(QJsonObject{{"detail", "giù"}}, 500));
    s.select("c1");
    s.click(s.panel()->healthProfileRow());
    ASSERT_TRUE(waitUntil([&] { return s.healthSheet() != nullptr; }));
    NutritionistHealthSheet* sheet = s.healthSheet();
    EXPECT_EQ(sheet->edit("date_of_birth")->text(), "12/05/1994");
    struct Typed {
        const char* text;
        // A JSON value rather than a string, so that the case of an emptied field can expect null,
        // which differs from an empty text.
        QJsonValue sent;
    };
    // Day comes before month: " 3/7/2001 " is the third of July and is sent as 2001-07-03, with
    // the spaces dropped and the zeros added. A date typed in the backend's form passes unchanged,
    // and an empty field clears the date.
    const Typed cases[] = {{"12/05/1994", "1994-05-12"},
                           {" 3/7/2001 ", "2001-07-03"},
                           {"2001-07-03", "2001-07-03"},
                           {"", QJsonValue::Null}};
    int sends = 0;
    for (const Typed& c : cases) {
        ASSERT_TRUE(waitUntil([&] { return !sheet->saveButton()->isBusy(); }));
        sheet->edit("date_of_birth")->setText(QString::fromUtf8(c.text));
        s.click(sheet->saveButton());
        ASSERT_TRUE(waitUntil([&] { return s.count("POST", post) == sends + 1; })) << c.text;
        ++sends;
        EXPECT_FALSE(sheet->errorLine("date_of_birth")->isVisible()) << c.text;
        EXPECT_EQ(lastBody(s, "POST", post).value("date_of_birth"), c.sent) << c.text;
    }
    ASSERT_TRUE(waitUntil([&] { return !sheet->saveButton()->isBusy(); }));
    // The first text has the right shape but names a day that does not exist; the second is a real
    // day with its month in words. Both must be refused, and the typed text stays in the field to
    // be corrected.
    for (const char* wrong : {"31/02/1994", "12 maggio 1994"}) {
        sheet->edit("date_of_birth")->setText(QString::fromUtf8(wrong));
        s.click(sheet->saveButton());
        EXPECT_TRUE(sheet->errorLine("date_of_birth")->isVisible()) << wrong;
        EXPECT_EQ(sheet->errorLine("date_of_birth")->text(), "Data non valida (gg/mm/aaaa)");
        EXPECT_EQ(sheet->edit("date_of_birth")->text(), QString::fromUtf8(wrong));
    }
    // Still the number of valid dates: neither refused text reached the backend.
    EXPECT_EQ(s.count("POST", post), sends);
}

// A note saved without a title carries "Untitled" (what the panel sends); the list reads it in
// Italian, like a note with no title at all.
TEST(NutritionistClientPanel, AnUntitledNoteReadsItalian)
{
    PanelApp s;
    s.app.backend().on(
        "GET", "/api/trainer/notes",
        Reply::json(
            QJsonArray{QJsonObject{{"id", "n1"}, {"title", "Untitled"}, {"content", "colazione"}},
                       QJsonObject{{"id", "n2"}, {"title", "Idratazione"}}}));
    // The constructor had registered an empty list of notes. Invalidating the provider drops what
    // it may have read by then and makes it ask again, now with the new reply in place.
    s.dash()->container().invalidate(nutritionistNotesProvider);
    s.select("c1");
    NutritionistClientPanel* p = s.panel();
    // select() does not wait for the notes, which are not part of the client's detail, so their
    // arrival needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return p->notesState() == "list"; }));
    EXPECT_EQ(p->noteTitles(), (QStringList{"Senza titolo", "Idratazione"}));
}

TEST(NutritionistClientPanel, NotesSaveTrimmedEditByIdAndKeepTextOnFailure)
{
    PanelApp s;
    auto& b = s.app.backend();
    // One id is a number and the other a string. Both must work in a request path: the first
    // becomes "7" in the editing state and in the PUT address.
    b.on("GET", "/api/trainer/notes",
         Reply::json(QJsonArray{QJsonObject{{"id", 7}, {"content", "pasti"}}, QJsonObject{{"id", "n2"}, {"title", "Idratazione"}}}));
    b.on("POST", "/api/trainer/notes", Reply::json(QJsonObject{{"id", "n3"}}).withDelay(100));
    b.on("PUT", "/api/trainer/notes/7", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    b.on("DELETE", "/api/trainer/notes/n2", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    s.dash()->container().invalidate(nutritionistNotesProvider);
    s.select("c1");
    NutritionistClientPanel* p = s.panel();
    ASSERT_TRUE(waitUntil([&] { return p->notesState() == "list"; }));
    EXPECT_EQ(p->noteTitles(), (QStringList{"Senza titolo", "Idratazione"}));
    QLineEdit* title = s.dash()->textField(0);
    QLineEdit* content = s.dash()->textField(1);
    // Blank characters count as empty: with nothing else in either field, the press sends no
    // request.
    title->setText("   ");
    content->setText(" \t ");
    s.click(p->addNoteButton());
    EXPECT_EQ(s.count("POST", "/api/trainer/notes"), 0);
    content->setText("  colazione proteica  ");
    s.click(p->addNoteButton());
    s.click(p->addNoteButton());
    // The fields are cleared by the successful answer, so this wait also covers the delayed POST;
    // the second press must not have added another.
    ASSERT_TRUE(waitUntil([&] { return title->text().isEmpty() && content->text().isEmpty(); }));
    EXPECT_EQ(s.count("POST", "/api/trainer/notes"), 1);
    EXPECT_EQ(lastBody(s, "POST", "/api/trainer/notes"),
              (QJsonObject{{"title", "Untitled"}, {"content", "colazione proteica"}}));
    // A note without title opens with an empty title; its save is a PUT to its id.
    p->tapNote(0, false);
    // The placeholder shown in the list must not get into the edit field, or saving would turn
    // "Senza titolo" into a real title.
    EXPECT_EQ(title->text(), "");
    EXPECT_EQ(content->text(), "pasti");
    EXPECT_EQ(s.dash()->state().editingNoteId.value_or(""), "7");
    title->setText(" Pasti ");
    s.click(p->addNoteButton());
    ASSERT_TRUE(waitUntil([&] { return s.toasts().join('|').contains("Errore: "); }));
    EXPECT_EQ(lastBody(s, "PUT", "/api/trainer/notes/7"), (QJsonObject{{"title", "Pasti"}, {"content", "pasti"}}));
    // Trimming applies to the request alone. After the failure the field keeps its spaces, and the
    // note is still being edited, so another press would update note 7 and not create a new one.
    EXPECT_EQ(title->text(), " Pasti ");
    EXPECT_EQ(s.dash()->state().editingNoteId.value_or(""), "7");
    // A failed delete: no word, the list as it was.
    const int reads = s.count("GET", "/api/trainer/notes");
    const QStringList before = s.toasts();
    p->tapNote(1, true);
    // Here true as the second argument of tapNote deletes the note, where false opened it for
    // editing. Waiting for the 500 to be answered, not just for the request to arrive, keeps the
    // checks below from passing before the failure happened.
    ASSERT_TRUE(waitUntil([&] { return s.count("DELETE", "/api/trainer/notes/n2") == 1 &&
                                       b.requestsTo("DELETE", "/api/trainer/notes/n2").last().answeredStatus == 500; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(s.count("GET", "/api/trainer/notes"), reads);
    EXPECT_EQ(p->noteTitles(), (QStringList{"Senza titolo", "Idratazione"}));
    EXPECT_EQ(s.toasts(), before);
    // The same list whichever client is shown.
    s.select("c2");
    EXPECT_EQ(p->noteTitles(), (QStringList{"Senza titolo", "Idratazione"}));
}

TEST(NutritionistClientPanel, ChartsLoadPerClientAndPeriodAndDropAnswersNoLongerShown)
{
    PanelApp s;
    auto& b = s.app.backend();
    // The second entry has no lean mass, and the diet entries name their score differently; the
    // chart takes "score" or "health_score", giving 70 and 40.
    b.on("GET", "/api/nutritionist/client/c1/weight-history",
         Reply::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"weight", 61}, {"lean_mass", 47}},
                                                     QJsonObject{{"weight", 60}}}}}));
    b.on("GET", "/api/nutritionist/client/c1/diet-consistency",
         Reply::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"score", 70}}, QJsonObject{{"health_score", 40}}}}}));
    s.select("c1");
    NutritionistClientPanel* p = s.panel();
    ASSERT_TRUE(waitUntil([&] { return p->dietAreaText().isEmpty(); }));
    EXPECT_EQ(b.requestsTo("GET", "/api/nutritionist/client/c1/weight-history").last().queryItem("period"), "month");
    EXPECT_EQ(p->weightAreaText(), "");
    EXPECT_EQ(p->lineChart()->values(), (QList<double>{61, 60}));
    EXPECT_EQ(p->barChart()->values(), (QList<double>{70, 40}));
    // Another kind reads nothing; "Body Fat" is absent everywhere: a blank area, not a text.
    const int reads = b.count();
    s.dash()->setWeightTab("bodyfat");
    EXPECT_EQ(p->weightAreaText(), "");
    EXPECT_TRUE(p->lineChart()->values().isEmpty());
    EXPECT_EQ(p->lineChart()->color().rgb(), 0xFFF59E0B);
    EXPECT_EQ(b.count(), reads);
    // A period tap reads both for it; a late answer for the old client is dropped and a new
    // selection starts from "Caricamento...".
    b.on("GET", "/api/nutritionist/client/c1/weight-history",
         Reply::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"weight", 99}}}}}).withDelay(30000));
    s.click(p->periodToggle());
    QTest::mouseClick(p->periodToggle(), Qt::LeftButton, {}, p->periodToggle()->segmentRect(0).center());
    ASSERT_TRUE(waitUntil([&] { return b.requestsTo("GET", "/api/nutritionist/client/c1/weight-history").last().queryItem("period") == "week"; }));
    // The failure leaves the weight area at "Caricamento...", while an empty but successful answer
    // gives the diet area "Nessun dato disponibile". That lasting text is what makes a late answer
    // for c1 noticeable.
    b.on("GET", "/api/nutritionist/client/c2/weight-history", Reply::json(QJsonObject{{"detail", "x"}}, 500));
    b.on("GET", "/api/nutritionist/client/c2/diet-consistency", Reply::json(QJsonObject{{"data", QJsonArray{}}}));
    s.select("c2");
    ASSERT_TRUE(waitUntil([&] { return p->dietAreaText() == "Nessun dato disponibile"; }));
    EXPECT_EQ(p->weightAreaText(), "Caricamento...");
    b.answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return s.count("GET", "/api/nutritionist/client/c1/diet-consistency") >= 3; }));
    // Gives the released c1 answer the chance to be handled before the checks. Had it been
    // accepted, its 99 would have filled the weight history and removed the loading text.
    QCoreApplication::processEvents();
    EXPECT_EQ(p->weightAreaText(), "Caricamento...");
    EXPECT_FALSE(s.dash()->state().weightHistory.has_value());
}

TEST(NutritionistClientPanel, TheHeaderDrawsAStatusBadgeOnlyWhenTheDetailHasAStatus)
{
    // The list says "Attivo" for c1; its detail carries no status.
    PanelApp s(1280, QJsonObject{{"id", "c1"}, {"name", "Giorgia Sala"}, {"weight", 61.5}});
    s.select("c1");
    auto* badge = s.panel()->findChild<QLabel*>(QStringLiteral("clientDetailStatus"));
    // findChild also returns hidden widgets. The badge exists even without a status and is shown
    // or hidden per detail, so one pointer serves all three selections.
    ASSERT_NE(badge, nullptr);
    EXPECT_FALSE(badge->isVisible());
    EXPECT_EQ(s.panel()->measuresText(), "61.5kg  ·  —% grasso");
    // The next client's detail has one: the badge shows it.
    s.select("c2");
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), "A Rischio");
    // And back to a detail without one.
    s.select("c1");
    EXPECT_FALSE(badge->isVisible());
}
