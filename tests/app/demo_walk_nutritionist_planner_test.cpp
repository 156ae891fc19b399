/*
 * Walks the nutritionist's standards, client panel, availability and profile sheets in a demo
 * shell. Two of the tests check layout and drawing, by pixel colours and by field rectangles
 * against the viewport. The other two follow one pattern: open a sheet from its settings tile,
 * keep what it shows, change it, save, wait until the sheet is gone, then open it again and
 * compare. That wait matters, because a lookup made too early could find the old sheet and compare
 * the edits with themselves.
 */
#include "core/theme/theme.h"
#include "support/demo_walk.h"
#include "support/widget_lookup.h"
#include "workspaces/nutritionist/agenda/nutritionist_availability_editor.h"
#include "workspaces/nutritionist/client/nutritionist_client_panel.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_screen.h"
#include "workspaces/nutritionist/planner/nutritionist_standards_view.h"

#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using testutil::DemoShell;
using testutil::waitUntil;
using testutil::walkClick;
using testutil::WalkStep;

// "Assegna a cliente" of a standard lists her clients by name, each beside a round badge of its
// initial, as her dashboard shows them: no letter in brackets, no chevron typed into the name.
TEST(DemoWalk, TheNutritionistsStandardIsAssignedFromHerClientsByName)
{
    DemoShell s;
    ASSERT_TRUE(s.signIn("sara.nutrizionista", QStringLiteral("/nutritionist")) && s.settle());
    auto* screen = s.waitFor<NutritionistDashboardScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !screen->filteredClients().isEmpty(); }));
    // A copy of the dashboard's rows, taken before the main view changes, gives the order and
    // names the dialog is held to further down.
    const QList<NutritionistClientRow> clients = screen->filteredClients();
    WalkStep step(s, QStringLiteral("Assegna a cliente"));
    screen->setMainView(QStringLiteral("standards"));
    auto* view = s.waitFor<NutritionistStandardsView>();
    ASSERT_NE(view, nullptr);
    s.settle();
    walkClick(view->addButton());
    auto* name = s.waitFor<NutritionistTemplateNameDialog>();
    ASSERT_NE(name, nullptr);
    testutil::walkType(name->field(), QStringLiteral("Dieta dimagrimento"));
    walkClick(name->okButton());
    // The assign button shows only once a standard exists, so its appearance is the sign that the
    // name dialog has done its work.
    ASSERT_TRUE(waitUntil([&] { return view->assignButton()->isVisible(); }));
    s.settle();
    walkClick(view->assignButton());
    auto* pick = s.waitFor<NutritionistClientPickDialog>();
    ASSERT_NE(pick, nullptr);
    s.settle();
    QAbstractItemModel* model = pick->list()->model();
    // Equal counts are required before the loop, which indexes both lists by the same row number.
    ASSERT_EQ(model->rowCount(), clients.size());
    for (int row = 0; row < clients.size(); ++row)
        EXPECT_EQ(model->index(row, 0).data().toString(), clients.at(row).name) << row;

    // The first row's badge: a disc of the primary colour's tint at the row's left, where the
    // list's own background shows beside it.
    const QImage shot = pick->list()->viewport()->grab().toImage();
    const QRect first = pick->list()->visualRect(model->index(0, 0));
    // The two samples are taken in viewport coordinates, like visualRect's result. With the row
    // starting at 0, the badge is read at x = 25 and the background at x = 3. Changing the row's
    // padding or the badge's size means moving these points.
    const QColor badge = shot.pixelColor(first.left() + 8 + 17, first.center().y() + 6);
    const QColor background = shot.pixelColor(first.left() + 3, first.center().y());
    EXPECT_NE(badge.rgb(), background.rgb());
    // Being different from the background is not enough; red must exceed blue by more than 20, so
    // a grey disc fails.
    EXPECT_GT(badge.red(), badge.blue() + 20) << badge.name().toStdString();
    step.check();
}

namespace {

// The scroll area the client's panel is shown in.
QScrollArea* plannerWalkDetailArea(NutritionistDashboardScreen* screen)
{
    // The search starts at the panel and climbs through its parents, so the nearest enclosing
    // scroll area wins. A null panel skips the loop and gives null.
    for (QWidget* p = screen->clientPanel(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p))
            return area;
    return nullptr;
}

} // namespace

// The goals and diet section of a client fits the panel's width: at 1280 wide beside the client
// list, and at 1025 wide once the list is folded away ("<"); the four targets wrap when they do
// not fit one row, each field whole inside the panel.
TEST(DemoWalk, TheNutritionistsDietSectionFitsThePanel)
{
    struct Case {
        int width;
        bool folded;
    };
    // Each width gets a fresh shell, so the folded list of one case cannot leak into the other. A
    // fatal failure at 1280 ends the whole test, and 1025 is then not tried.
    for (const Case c : {Case{1280, false}, Case{1025, true}}) {
        SCOPED_TRACE(c.width);
        DemoShell s;
        ASSERT_TRUE(s.signIn("sara.nutrizionista", QStringLiteral("/nutritionist")) && s.settle());
        s.window.resize(c.width, 720);
        s.settle();
        auto* screen = s.waitFor<NutritionistDashboardScreen>();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !screen->filteredClients().isEmpty(); }));
        WalkStep step(s, QStringLiteral("Obiettivi & Dieta"));
        // The list is folded before a client is chosen, so the panel is laid out in the width it
        // will be measured in.
        if (c.folded) {
            walkClick(testutil::visibleChild<QWidget>(screen, "collapseButton"));
            s.settle();
        }
        screen->selectClient(screen->filteredClients().first().id);
        ASSERT_TRUE(waitUntil([&] {
            return !screen->state().loadingClient && screen->state().clientDetail.has_value() &&
                   screen->clientPanel();
        }));
        // toggleSection() flips the state, so calling it on a section already shown would hide it.
        if (!screen->clientPanel()->isSectionShown(QStringLiteral("goals_diet")))
            screen->toggleSection(QStringLiteral("goals_diet"));
        s.settle();
        QScrollArea* area = plannerWalkDetailArea(screen);
        ASSERT_NE(area, nullptr);
        // A scroll bar whose maximum is 0 has nowhere to go, which means the content is no wider
        // than the view.
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0)
            << "the panel is " << area->widget()->width() << " wide in a view of "
            << area->viewport()->width();
        QWidget* viewport = area->viewport();
        for (const char* name : {"targetCalories", "targetProtein", "targetCarbs", "targetFat"}) {
            auto* field = testutil::visibleChild<QLineEdit>(screen->clientPanel(), name);
            ASSERT_NE(field, nullptr) << name;
            // The field's corner is mapped into the viewport so that nesting does not matter.
            // QRect::right() is the last pixel inside: in a viewport 400 wide, a field at 300 that
            // is 100 wide ends at 399 and just fits.
            const QRect shown(field->mapTo(viewport, QPoint(0, 0)), field->size());
            EXPECT_GE(shown.left(), 0) << name;
            EXPECT_LE(shown.right(), viewport->width() - 1) << name;
        }
        step.check();
    }
}

// A day taken out of her week in "Disponibilità" and a new rate ("Disponibilità salvata!") are
// what the sheet shows when it opens again, the other days as they were.
TEST(DemoWalk, TheNutritionistsSavedWeekIsTheOneShownNext)
{
    DemoShell s;
    ASSERT_TRUE(s.signIn("sara.nutrizionista", QStringLiteral("/nutritionist")) && s.settle());
    s.go(QStringLiteral("/nutritionist/settings"));
    // Opens the sheet from its tile and returns it once its data is loaded, or null when the tile
    // does not appear. It is used for both openings, so the two readings are taken in the same
    // state.
    const auto openEditor = [&]() -> NutritionistAvailabilityEditor* {
        QPushButton* tile = nullptr;
        waitUntil([&] {
            for (QPushButton* t :
                 s.window.findChildren<QPushButton*>(QStringLiteral("nutriSettingsTile")))
                if (t->isVisible() && t->property("tileTitle").toString() ==
                                          QStringLiteral("Disponibilità"))
                    tile = t;
            return tile != nullptr;
        });
        if (!tile)
            return nullptr;
        walkClick(tile);
        NutritionistAvailabilityEditor* editor = nullptr;
        waitUntil([&] {
            editor = s.waitFor<NutritionistAvailabilityEditor>(nullptr, 0);
            return editor && editor->isLoaded();
        });
        s.settle();
        return editor;
    };
    WalkStep step(s, QStringLiteral("Disponibilità"));
    NutritionistAvailabilityEditor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // Day 6 is Sunday, counting from Monday as 0. It must start enabled, because the switch is
    // clicked to turn it off.
    ASSERT_TRUE(editor->days().value(6).enabled);
    // Kept by value before the click, so it still holds the old week after this editor has closed.
    const QList<NutriDaySlot> before = editor->days();
    walkClick(editor->daySwitch(6));
    ASSERT_FALSE(editor->days().value(6).enabled);
    testutil::walkType(editor->rateField(), QStringLiteral("55"));
    walkClick(editor->saveButton());
    ASSERT_TRUE(
        waitUntil([&] { return s.snacks.contains(QStringLiteral("Disponibilità salvata!")); }));
    EXPECT_EQ(step.sent("POST", QStringLiteral("/api/nutritionist/availability")), 1);
    // The old editor must be gone before the tile is clicked again, or openEditor() could return
    // it with the edits still in its fields.
    ASSERT_TRUE(waitUntil([&] { return !s.waitFor<NutritionistAvailabilityEditor>(nullptr, 0); }));
    s.settle();

    editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->days().value(6).enabled) << "Sunday is back on";
    EXPECT_EQ(editor->rate(), std::optional<double>(55.0));
    // Days 0 to 5 were not touched. Saving sends the week in one POST, so this catches a save that
    // drops or resets the others.
    for (int day = 0; day < 6; ++day) {
        EXPECT_EQ(editor->days().value(day).enabled, before.value(day).enabled) << day;
        EXPECT_EQ(editor->days().value(day).start, before.value(day).start) << day;
        EXPECT_EQ(editor->days().value(day).end, before.value(day).end) << day;
    }
    step.check();
}

namespace {

// The chips of the open edit-profile sheet that are chosen, by label.
QStringList plannerWalkChosenChips(QWidget* sheet)
{
    QStringList out;
    // isVisibleTo() asks whether something between the chip and the sheet is hidden, so chips on a
    // hidden part of the sheet are left out whatever the state of the window.
    for (QAbstractButton* chip : sheet->findChildren<QAbstractButton*>())
        if (chip->isCheckable() && chip->isChecked() && chip->isVisibleTo(sheet))
            out << chip->text();
    return out;
}

} // namespace

// "Modifica Profilo" opens on her specialties as she set them, and a bio and a specialty saved
// ("Profilo aggiornato!") are what the sheet opens on next.
TEST(DemoWalk, TheNutritionistsProfileOpensOnWhatSheSaved)
{
    DemoShell s;
    ASSERT_TRUE(s.signIn("sara.nutrizionista", QStringLiteral("/nutritionist")) && s.settle());
    s.go(QStringLiteral("/nutritionist/settings"));
    const auto openSheet = [&]() -> QWidget* {
        QPushButton* tile = nullptr;
        waitUntil([&] {
            for (QPushButton* t :
                 s.window.findChildren<QPushButton*>(QStringLiteral("nutriSettingsTile")))
                if (t->isVisible() &&
                    t->property("tileTitle").toString() == QStringLiteral("Modifica Profilo"))
                    tile = t;
            return tile != nullptr;
        });
        if (!tile)
            return nullptr;
        walkClick(tile);
        QWidget* sheet = s.waitFor<QWidget>("nutriEditProfileSheet");
        s.settle();
        return sheet;
    };
    WalkStep step(s, QStringLiteral("Modifica Profilo"));
    QWidget* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    const QStringList chosen = plannerWalkChosenChips(sheet);
    EXPECT_FALSE(chosen.isEmpty()) << "none of her specialties is among the chips";
    // "Vegano" must start unchosen, since the click below toggles it and would otherwise take it
    // away.
    EXPECT_FALSE(chosen.contains(QStringLiteral("Vegano")));
    testutil::walkType(sheet->findChild<QPlainTextEdit*>(QStringLiteral("nutriProfileBio")),
                       QStringLiteral("Piani alimentari anche vegani."));
    walkClick(testutil::visibleButton(sheet, QStringLiteral("Vegano")));
    walkClick(sheet->findChild<QWidget*>(QStringLiteral("nutriProfileSave")));
    ASSERT_TRUE(waitUntil([&] { return s.snacks.contains(QStringLiteral("Profilo aggiornato!")); }));
    EXPECT_EQ(step.sent("PUT", QStringLiteral("/api/profile/update")), 1);
    // As with a fresh reading of any saved form, the closed sheet has to be out of the way before
    // the next one is looked up.
    ASSERT_TRUE(waitUntil([&] { return !s.waitFor<QWidget>("nutriEditProfileSheet", 0); }));
    s.settle();

    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    QStringList now = plannerWalkChosenChips(sheet);
    QStringList wanted = chosen + QStringList{QStringLiteral("Vegano")};
    // Chips come in the order the sheet holds them, while the expected list has "Vegano" added at
    // its end. Sorting both compares the choices and not their order.
    now.sort();
    wanted.sort();
    EXPECT_EQ(now, wanted);
    EXPECT_EQ(sheet->findChild<QPlainTextEdit*>(QStringLiteral("nutriProfileBio"))->toPlainText(),
              QStringLiteral("Piani alimentari anche vegani."));
    step.check();
}
