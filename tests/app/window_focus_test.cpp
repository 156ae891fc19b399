/*
 * Checks where the keyboard focus lies by sending keys to the window instead of to a widget: text
 * that turns up in a field proves the field had the focus without a click. The sheet tests open a
 * dialog, wait for its field with sheetHolding and type at once. The ring tests press Tab and
 * compare the FocusRing's target with the application's focus widget, then check that mouse clicks
 * and signing out leave no ring.
 */
#include "kit/app_overlay.h"
#include "kit/keyboard_focus.h"
#include "support/app_window.h"
#include "support/wait.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_widgets.h"
#include "workspaces/nutritionist/planner/nutritionist_planner_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using testutil::AppWindow;
using testutil::waitUntil;

namespace {

// Typed on the keyboard: the keys go to the window, which hands them to its focused widget.
void typeIntoTheWindow(AppWindow& w, const QString& text)
{
    // toLatin1 turns a character outside Latin-1 into 0, so the text must keep to that range.
    for (const QChar c : text)
        QTest::keyClick(w.window().windowHandle(), c.toLatin1());
    // Lets queued events run before the caller reads the field.
    QCoreApplication::processEvents();
}

void pressInTheWindow(AppWindow& w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(w.window().windowHandle(), key, modifiers);
    QCoreApplication::processEvents();
}

// Finds a sheet by the object name of a line edit in its content. It returns nullptr while there
// is none, which lets callers poll it until the sheet opens.
AppSheet* sheetHolding(const AppWindow& w, const char* name)
{
    for (AppSheet* s : w.sheets())
        if (s->content() && s->content()->findChild<QLineEdit*>(QString::fromLatin1(name)))
            return s;
    return nullptr;
}

// Returns the first visible match, or nullptr. W cannot be deduced from a lambda, so callers name
// it, as in shownIn<QAbstractButton>.
template <typename W> W* shownIn(const AppWindow& w, const std::function<bool(W*)>& which)
{
    for (W* x : w.window().findChildren<W*>())
        if (x->isVisible() && which(x))
            return x;
    return nullptr;
}

} // namespace

TEST(WindowFocus, TheLoginPageOpensReadyForTheUsername)
{
    AppWindow w;
    ASSERT_TRUE(w.startSignedOut());
    auto* user = w.find<QLineEdit>("usernameField");
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(waitUntil([&] { return user->isVisible(); }));
    QCoreApplication::processEvents();
    typeIntoTheWindow(w, QStringLiteral("giulia"));
    EXPECT_EQ(user->text(), "giulia");
}

TEST(WindowFocus, ThePlannersAmountTakesTheTypedGramsAtOnce)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("sara.nutrizionista"));
    PlannerFoodItem food;
    food.id = QStringLiteral("f1");
    food.name = QStringLiteral("Riso");
    food.kcal = 130;
    std::optional<PlannerAssignedFood> placed;
    // What a food dropped on a meal opens.
    openAmountDialog(w.currentPage(), food,
                     [&placed](const PlannerAssignedFood& p) { placed = p; });
    ASSERT_TRUE(waitUntil([&] { return sheetHolding(w, "amountField") != nullptr; }));
    auto* field = sheetHolding(w, "amountField")->content()->findChild<QLineEdit*>("amountField");
    // The field opens filled with 100. Typing 200 must replace it: with the old text not selected,
    // the result would be a mix such as 100200.
    EXPECT_EQ(field->text(), "100");
    typeIntoTheWindow(w, QStringLiteral("200"));
    EXPECT_EQ(field->text(), "200");
    // Looks for the button among the descendants of the field's parent, and tells it by its label.
    for (auto* b : field->parentWidget()->findChildren<QAbstractButton*>())
        if (b->text() == QLatin1String("Aggiungi"))
            QTest::mouseClick(b, Qt::LeftButton);
    // Read with no wait, so the callback has to run within the click itself.
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(placed->amount, 200);
    EXPECT_EQ(placed->unit, "g");
}

TEST(WindowFocus, TheNewStandardsNameTakesTypingAtOnce)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("sara.nutrizionista"));
    auto* pill = shownIn<NutritionistViewPill>(
        w, [](NutritionistViewPill* p) { return p->key() == QLatin1String("standards"); });
    ASSERT_NE(pill, nullptr);
    QTest::mouseClick(pill, Qt::LeftButton);
    QAbstractButton* add = nullptr;
    // The button is looked up afresh on each try, because it may not be shown until the pill's
    // click has switched the view.
    ASSERT_TRUE(waitUntil([&] {
        add = shownIn<QAbstractButton>(
            w, [](QAbstractButton* b) { return b->objectName() == QLatin1String("newStandard"); });
        return add != nullptr;
    }));
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheetHolding(w, "templateName") != nullptr; }));
    auto* field = sheetHolding(w, "templateName")->content()->findChild<QLineEdit*>("templateName");
    typeIntoTheWindow(w, QStringLiteral("Estate"));
    EXPECT_EQ(field->text(), "Estate");
}

TEST(WindowFocus, TabRingsTheButtonItReachesAndAClickDropsTheRing)
{
    AppWindow w;
    ASSERT_TRUE(w.startSignedOut());
    auto* ring = w.find<FocusRing>("focusRing");
    ASSERT_NE(ring, nullptr);
    auto* user = w.find<QLineEdit>("usernameField");
    ASSERT_TRUE(waitUntil([&] { return user->hasFocus(); }));
    // Fields show their own focused side: no ring on them.
    EXPECT_EQ(ring->target(), nullptr);
    QAbstractButton* reached = nullptr;
    // Tab may pass through fields first. The cast gives nullptr for those and the loop goes on, up
    // to 12 presses, stopping at the first button.
    for (int i = 0; i < 12 && !reached; ++i) {
        pressInTheWindow(w, Qt::Key_Tab);
        reached = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    }
    ASSERT_NE(reached, nullptr) << "Tab never reached a button";
    EXPECT_EQ(ring->target(), reached);
    EXPECT_TRUE(ring->isVisible());
    // Both rectangles are mapped to window coordinates, so they compare whatever the parents of
    // the two widgets are.
    const QRect button(reached->mapTo(&w.window(), QPoint(0, 0)), reached->size());
    const QRect around(ring->mapTo(&w.window(), QPoint(0, 0)), ring->size());
    EXPECT_TRUE(around.contains(button));
    // Bounds the ring from above: a button 200 wide allows a ring of at most 212. A ring around
    // the whole window would pass the containment check but fail here.
    EXPECT_LE(around.width() - button.width(), 12);
    // It lets the clicks through.
    EXPECT_TRUE(ring->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Back with Shift+Tab the ring follows; a click elsewhere drops it.
    pressInTheWindow(w, Qt::Key_Backtab, Qt::ShiftModifier);
    // Holds whether the focus went back to a field, which has no ring, or to another button.
    EXPECT_NE(ring->target(), reached);
    // Sent to the window at a fixed point, so the window decides which widget is hit.
    QTest::mouseClick(w.window().windowHandle(), Qt::LeftButton, {}, QPoint(20, 300));
    EXPECT_EQ(ring->target(), nullptr);
    // A button focused by a click is not ringed.
    QTest::mouseClick(reached, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(ring->target(), nullptr);
}

// Signing out hides the button that had the click's focus; Qt then hands the focus on as if
// Tab had been pressed. No key was pressed, so no ring: before, a window-sized ring left its
// orange corners on the login page.
TEST(WindowFocus, SigningOutLeavesNoRingOnTheLoginPage)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("giulia.cliente"));
    auto* ring = w.find<FocusRing>("focusRing");
    ASSERT_NE(ring, nullptr);
    auto* signOut = shownIn<QAbstractButton>(
        w, [](QAbstractButton* b) { return b->objectName() == QLatin1String("logoutButton"); });
    ASSERT_NE(signOut, nullptr);
    // A real mouse click instead of click(), because the case needs the button to take the focus
    // from the mouse before it is hidden.
    QTest::mouseClick(signOut, Qt::LeftButton, {}, signOut->rect().center());
    ASSERT_TRUE(waitUntil([&] { return w.location() == QLatin1String("/login"); }, 10000));
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(ring->target(), nullptr);
    EXPECT_FALSE(ring->isVisible());
    // Tab still rings what it reaches.
    QAbstractButton* reached = nullptr;
    // Shows that the missing ring came from the absence of a key press, and that the ring still
    // works after the sign-out.
    for (int i = 0; i < 12 && !reached; ++i) {
        pressInTheWindow(w, Qt::Key_Tab);
        reached = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    }
    ASSERT_NE(reached, nullptr);
    EXPECT_EQ(ring->target(), reached);
}
