// The diet standards view: create, rename, delete, the planner on an open standard, the copy
// into a client's draft. Nothing is sent: the stand-in receives no request.
#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "support/planner_scene.h"
#include "workspaces/nutritionist/planner/nutritionist_standards_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace {

// Adds the standards view and a clock set by hand to the planner scene. The helpers act as a user
// would, by clicking buttons and filling in dialogs, while p() lets a test look at or prepare the
// data behind them.
struct StandardsScene : testutil::PlannerScene {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    NutritionistPlanner* plannerObj = nullptr;
    NutritionistStandardsView* view = nullptr;
    // The second client has no name, for the texts that must use a general word instead.
    QList<NutritionistClientRow> clients{{"c1", "Giorgia", "Active", {}, {}, false, {}}, {"c2", "", "Active", {}, {}, false, {}}};

    StandardsScene()
        : PlannerScene(std::nullopt, false)
    {
        // The clock is replaced before the planner and the view are built, so the ids made from
        // the time can be predicted.
        app.container().overrideWith(clockProvider, std::static_pointer_cast<Clock>(clock));
        plannerObj = NutritionistPlannerArea::openPlanner(app.container(), &window);
        // The view asks for the clients through this callback, so a test that changes the list
        // changes what the view is given. The callback holds the scene's address, so the scene
        // must stay where it was created.
        view = new NutritionistStandardsView(app.container(), plannerObj, [this] { return clients; }, &window);
        view->setGeometry(0, 0, 1000, 1400);
        view->show();
        // In Qt a later sibling lies on top of the earlier ones, so the overlay has to be raised
        // above the view.
        overlay->raise();
    }
    NutritionistPlanner& p() { return *plannerObj; }
    template <typename T> T* dialog() { return testutil::sheetContentOf<T>(overlay); }
    // Types a name into the open name dialog and confirms it.
    void name(const QString& text)
    {
        auto* d = dialog<NutritionistTemplateNameDialog>();
        ASSERT_NE(d, nullptr);
        d->field()->setText(text);
        click(d->okButton());
        // Waits for the dialog to go, whether the name was accepted or not. A failed assertion
        // leaves only this helper; the calling test goes on.
        ASSERT_TRUE(testutil::waitUntil([&] { return dialog<NutritionistTemplateNameDialog>() == nullptr; }));
    }
    void create(const QString& text)
    {
        click(view->addButton());
        name(text);
    }
    QStringList names()
    {
        QStringList out;
        for (const PlannerDietTemplate& t : p().data().dietTemplates)
            out << t.name;
        return out;
    }
    // Finds the row by the standard's id, not its position, and gives nullptr when there is no
    // such row or button.
    QPushButton* rowButton(const QString& id, const char* objectName)
    {
        for (QWidget* row : view->rows())
            if (row->objectName() == QStringLiteral("standard_") + id)
                return row->findChild<QPushButton*>(QLatin1String(objectName));
        return nullptr;
    }
    void dismissNotice(const QString& expected)
    {
        auto* n = dialog<NutritionistNoticeDialog>();
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->message()->text(), expected);
        click(n->okButton());
        // Waits until no sheet is left, so that the next step does not find this one while it is
        // closing.
        ASSERT_TRUE(testutil::waitUntil([&] { return overlay->sheets().isEmpty(); }));
    }
    void answer(const QString& text)
    {
        QAbstractButton* b = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            // Only the last sheet is searched, because a question lies above whatever opened it.
            // Until a sheet is there the button is null and the wait goes on.
            b = overlay->sheets().isEmpty() ? nullptr : testutil::visibleButton(overlay->sheets().last(), text);
            return b != nullptr;
        })) << text.toStdString();
        click(b);
    }
};

} // namespace

TEST(PlannerStandards, CreateRenameAndDuplicateNames)
{
    StandardsScene s;
    EXPECT_EQ(s.view->placeholderText(), "Crea il tuo primo standard");
    // The blanks around the name are cut off before it is stored.
    s.create("  Dieta X ");
    ASSERT_EQ(s.names(), QStringList{"Dieta X"});
    // The id is "tpl_" and the time in milliseconds. It can be computed here because the clock
    // stands still until a test moves it.
    const QString id = "tpl_" + QString::number(s.clock->nowMs());
    EXPECT_EQ(s.p().data().dietTemplates[0].id, id);
    // Created and opened on Monday, in the planner.
    EXPECT_EQ(s.p().editingTemplateId, std::optional<QString>(id));
    // Page 1 of the stack holds the planner for an open standard; page 0 is shown when none is
    // open.
    EXPECT_EQ(s.view->editorStack()->currentIndex(), 1);
    EXPECT_EQ(s.view->openName()->text(), "Dieta X");
    EXPECT_TRUE(s.app.settings().prefs().value("nutritionist_diet_templates").toString().contains(R"("name":"Dieta X")"));
    // Blanks only: nothing; the same name in another case: the warning with the name as typed.
    s.create("   ");
    s.create("dieta x");
    s.dismissNotice("Esiste già uno standard dieta chiamato \"dieta x\". Scegli un nome diverso.");
    EXPECT_EQ(s.names(), QStringList{"Dieta X"});
    // Without this step the second standard would be created at the same millisecond and get the
    // same id as the first.
    s.clock->advanceMs(10);
    s.create("Dieta Y");
    ASSERT_EQ(s.names(), (QStringList{"Dieta X", "Dieta Y"}));
    // Renaming to its own name in capitals is allowed; to the other's, in any case, is not.
    s.click(s.rowButton(id, "renameStandard"));
    ASSERT_NE(s.dialog<NutritionistTemplateNameDialog>(), nullptr);
    EXPECT_EQ(s.dialog<NutritionistTemplateNameDialog>()->field()->text(), "Dieta X");
    // The standard being renamed is left out of the comparison, otherwise a change of capitals
    // would count as a duplicate of itself.
    s.name("DIETA X");
    EXPECT_EQ(s.names(), (QStringList{"DIETA X", "Dieta Y"}));
    s.click(s.rowButton(id, "renameStandard"));
    s.name("dieta y");
    s.dismissNotice("Esiste già uno standard dieta chiamato \"dieta y\". Scegli un nome diverso.");
    EXPECT_EQ(s.names(), (QStringList{"DIETA X", "Dieta Y"}));
    EXPECT_TRUE(s.app.backend().requests().isEmpty());
}

TEST(PlannerStandards, ThePlannerEditsTheOpenStandardAndDeletingItEmptiesTheEditor)
{
    StandardsScene s;
    s.create("Base");
    const QString id = s.p().data().dietTemplates[0].id;
    // While a standard is open, addFood() writes into its weekly plan and no client's draft is
    // touched.
    s.p().addFood("pranzo", {s.food("pasta"), 80, "g"});
    EXPECT_EQ(plannerrules::foodCount(s.p().data().dietTemplates[0].weeklyPlan), 1);
    EXPECT_TRUE(s.p().data().clientDrafts.isEmpty());
    // Copied into a client, then deleted: the client keeps his draft.
    s.click(s.view->assignButton());
    auto* pick = s.dialog<NutritionistClientPickDialog>();
    ASSERT_NE(pick, nullptr);
    // Takes the first client of the list. He has no draft yet, so the copy happens without a
    // question.
    pick->choose(0);
    EXPECT_EQ(s.overlay->currentSnackText(), "\"Base\" copiato nella dieta di Giorgia.");
    s.click(s.rowButton(id, "deleteStandard"));
    s.answer(QStringLiteral("\U0001F5D1 Elimina"));
    ASSERT_TRUE(testutil::waitUntil([&] { return s.p().data().dietTemplates.isEmpty(); }));
    // The id must be cleared along with the standard, or later edits would aim at one that no
    // longer exists.
    EXPECT_FALSE(s.p().editingTemplateId.has_value());
    EXPECT_EQ(s.view->editorStack()->currentIndex(), 0);
    EXPECT_EQ(plannerrules::foodCount(s.p().data().clientDrafts.value("c1")), 1);
    // The record of who received the standard outlives it, still under the deleted id.
    EXPECT_EQ(s.p().data().templateAssignments.value(id), QStringList{"c1"});
}

TEST(PlannerStandards, CopyingOverADraftAsksAndLeavesTheStandardsDays)
{
    StandardsScene s;
    s.create("Lun-Mar");
    // Filled directly in memory. The reference is used until the end of the test and holds only
    // while no standard is added or removed.
    PlannerDietTemplate& t = s.p().data().dietTemplates[0];
    t.weeklyPlan[0]["pranzo"] = {{s.food("pasta"), 80, "g"}};
    t.weeklyPlan[1]["cena"] = {{s.food("salmone"), 150, "g"}};
    t.mealsPerDay[0] = 6;
    // The draft fills all seven days, two of them shared with the standard, so any day left over
    // after the copy would show.
    for (int d = 0; d < 7; ++d)
        s.p().data().clientDrafts["c1"][d]["cena"] = {{s.food("pollo"), 100, "g"}};
    // A meal count on a day for which the standard has none, to see whether the copy leaves it
    // alone.
    s.p().data().clientMealsPerDay["c1|3"] = 2;
    // A copy of the draft as it is now, to compare with after the cancelled attempt.
    const PlannerWeekPlan before = s.p().data().clientDrafts["c1"];

    s.click(s.view->assignButton());
    ASSERT_NE(s.dialog<NutritionistClientPickDialog>(), nullptr);
    s.dialog<NutritionistClientPickDialog>()->choose(0);
    // Asked first; "Annulla" keeps the draft.
    s.answer("Annulla");
    ASSERT_TRUE(testutil::waitUntil([&] { return s.overlay->sheets().isEmpty(); }));
    EXPECT_EQ(s.p().data().clientDrafts["c1"], before);
    s.click(s.view->assignButton());
    s.dialog<NutritionistClientPickDialog>()->choose(0);
    ASSERT_TRUE(testutil::waitUntil([&] {
        // The question is matched word for word before it is answered. The check for an empty list
        // comes first because last() needs at least one sheet.
        return !s.overlay->sheets().isEmpty() &&
               testutil::visibleLabels(s.overlay->sheets().last()).contains("Giorgia ha già una dieta in bozza. Vuoi sostituirla con lo standard?");
    }));
    s.answer("Sostituisci");
    // The draft is replaced as a whole: of the seven days only the standard's two remain.
    ASSERT_TRUE(testutil::waitUntil([&] { return s.p().data().clientDrafts["c1"].size() == 2; }));
    EXPECT_EQ(s.p().data().clientDrafts["c1"].keys(), (QList<int>{0, 1}));
    EXPECT_EQ(s.p().mealsForDay("c1", 0), 6);
    // Only counts set in the standard are carried over: day 0 becomes 6, day 3 keeps the client's
    // own 2.
    EXPECT_EQ(s.p().mealsForDay("c1", 3), 2);
    EXPECT_EQ(s.overlay->currentSnackText(), "\"Lun-Mar\" copiato nella dieta di Giorgia.");
    // A nameless client without a draft is not asked.
    s.click(s.view->assignButton());
    s.dialog<NutritionistClientPickDialog>()->choose(1);
    // "cliente" takes the place of the empty name.
    EXPECT_EQ(s.overlay->currentSnackText(), "\"Lun-Mar\" copiato nella dieta di cliente.");
    // One entry per client, in the order of copying; the cancelled attempt left no second "c1".
    EXPECT_EQ(s.p().data().templateAssignments.value(t.id), (QStringList{"c1", "c2"}));
    // A search matching nobody gives no list at all.
    s.clients.clear();
    // The callback now returns an empty list, so the button answers with a text and opens no
    // dialog.
    s.click(s.view->assignButton());
    EXPECT_EQ(s.dialog<NutritionistClientPickDialog>(), nullptr);
    EXPECT_EQ(s.overlay->currentSnackText(), "Nessun cliente disponibile.");
    EXPECT_TRUE(s.app.backend().requests().isEmpty());
}
