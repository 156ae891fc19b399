/*
 * Drives the share-to-community sheet with synthetic clicks in a shown window and checks which
 * caption and scope reach the publish action and what the awaited sheet call answers. Building a
 * ShareRig starts the sheet as a coroutine and waits for the destination chooser; toForm then
 * moves on to the caption form. The publish action and the test share one SharePublished record,
 * so a test can make it fail and read back what was sent. The answer is set when the sheet's
 * coroutine returns, so tests wait for it before reading true for published or false for
 * dismissed.
 */
#include "features/community/share_to_community_sheet.h"

#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>

using testutil::waitUntil;

namespace {

// What the publish action was given; it fails while failing is set.
struct SharePublished {
    QStringList captions;
    QStringList scopes;
    bool failing = false;
};

// All parameters are taken by value: the coroutine frame then owns them, whatever happens to the
// caller's strings.
QCoro::Task<> shareTestPublish(std::shared_ptr<SharePublished> seen, QString caption, QString scope)
{
    // Recorded before the failure check, so a refused attempt counts too: one failure and one
    // retry leave two entries.
    seen->captions << caption;
    seen->scopes << scope;
    if (seen->failing)
        throw std::runtime_error("Troppi post");
    // The only coroutine keyword here. Without it this would be a plain function and the throw
    // would leave at the call, not when the task is awaited.
    co_return;
}

struct ShareRig {
    QWidget window;
    OverlayHost* overlay;
    std::shared_ptr<SharePublished> seen = std::make_shared<SharePublished>();
    // Empty while the sheet is open, so has_value doubles as the sign that the awaited call has
    // ended.
    std::optional<bool> answer;

    explicit ShareRig(bool hasGym, const QString& caption = QStringLiteral("Ho condiviso il mio workout: Pull B"))
    {
        window.resize(480, 860);
        overlay = new OverlayHost(&window);
        window.show();
        fireAndForget(open(hasGym, caption), "[test]");
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor. If the chooser never shows, the test is marked failed but runs on.
        EXPECT_TRUE(waitUntil([&] { return find<QWidget>("shareChooser") != nullptr; }));
    }
    QCoro::Task<> open(bool hasGym, QString caption)
    {
        // The publish lambda holds the record itself through this copy and does not reach back
        // into the rig.
        auto seenNow = seen;
        ShareToCommunityPublish publish = [seenNow](QString c, QString s) {
            return shareTestPublish(seenNow, std::move(c), std::move(s));
        };
        const bool got = co_await showShareToCommunitySheet(&window, caption, hasGym, publish,
                                                            QStringLiteral("Condividi questo workout"));
        answer = got;
    }
    // Returns the first match that is visible, so null means "not on screen", whether the widget
    // is hidden or was never made. That is how the tests tell the chooser from the form.
    template <typename T = QWidget> T* find(const QString& name)
    {
        for (T* w : window.findChildren<T*>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // The ASSERT leaves only this helper: after a missing widget the test is marked failed but
    // goes on with its next line.
    void click(const QString& name)
    {
        QWidget* w = find(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton);
    }
    void toForm()
    {
        click("shareDestination_community");
        ASSERT_TRUE(waitUntil([&] { return find("shareForm") != nullptr; }));
    }
    // Unlike find, this also reads a hidden chip. The chip must exist, as its pointer is used
    // unchecked.
    bool selected(const char* scope) { return window.findChild<QWidget*>(QString("shareScope_") + scope)->property("selected").toBool(); }
    QString snack() const { return overlay->currentSnackText(); }
};

} // namespace

TEST(ShareToCommunitySheet, TheDestinationComesFirst)
{
    ShareRig rig(true);
    EXPECT_NE(rig.find<QLabel>("shareChooserTitle"), nullptr);
    EXPECT_EQ(rig.find<QLabel>("shareChooserTitle")->text(), "Dove vuoi condividerlo?");
    EXPECT_EQ(rig.find("shareCaption"), nullptr);
    // The friend destination only raises a message: the chooser stays and nothing is published.
    rig.click("shareDestination_friend");
    EXPECT_EQ(rig.snack(), "Condivisione con amici in arrivo");
    EXPECT_NE(rig.find("shareChooser"), nullptr);
    EXPECT_TRUE(rig.seen->captions.isEmpty());
    rig.toForm();
    EXPECT_EQ(rig.find<QLabel>("shareTitle")->text(), "Condividi questo workout");
    // Back leads from the form to the chooser without ending the call; the cancel button there is
    // what answers false.
    rig.click("shareBack");
    EXPECT_NE(rig.find("shareChooser"), nullptr);
    rig.click("shareChooserCancel");
    ASSERT_TRUE(waitUntil([&] { return rig.answer.has_value(); }));
    EXPECT_FALSE(*rig.answer);
}

TEST(ShareToCommunitySheet, WithoutAGymOnlyTheGlobalScope)
{
    ShareRig rig(false);
    rig.toForm();
    EXPECT_TRUE(rig.selected("global"));
    for (const char* scope : {"local", "both"}) {
        SCOPED_TRACE(scope);
        QWidget* chip = rig.find(QString("shareScope_") + scope);
        ASSERT_NE(chip, nullptr);
        // A scope that is out of reach still takes clicks, because the click has to explain why.
        // It is therefore marked by a property and a graphics effect.
        EXPECT_FALSE(chip->property("available").toBool());
        ASSERT_NE(chip->graphicsEffect(), nullptr);
        // Replaces the message left by the previous chip, so the check for "both" cannot pass on
        // the text raised by "local".
        rig.overlay->showSnack("", false, 10);
        rig.click(QString("shareScope_") + scope);
        EXPECT_EQ(rig.snack(), "Iscriviti a una palestra per pubblicare qui");
        EXPECT_FALSE(rig.selected(scope));
        EXPECT_TRUE(rig.selected("global"));
    }
    rig.click("sharePublish");
    ASSERT_TRUE(waitUntil([&] { return rig.answer.has_value(); }));
    EXPECT_TRUE(*rig.answer);
    EXPECT_EQ(rig.seen->scopes, (QStringList{"global"}));
}

TEST(ShareToCommunitySheet, BothTravelsAsGlobalAndTheCaptionIsTrimmed)
{
    ShareRig rig(true);
    rig.toForm();
    // With a gym the form starts on "local"; without one it starts on "global".
    EXPECT_TRUE(rig.selected("local"));
    rig.click("shareScope_both");
    EXPECT_TRUE(rig.selected("both"));
    auto* caption = rig.find<QPlainTextEdit>("shareCaption");
    caption->setPlainText("   \n  ");
    // A caption of nothing but whitespace does not block publishing: the call still answers true.
    rig.click("sharePublish");
    ASSERT_TRUE(waitUntil([&] { return rig.answer.has_value(); }));
    EXPECT_TRUE(*rig.answer);
    EXPECT_EQ(rig.seen->captions, (QStringList{""}));
    // "both" exists only as a choice in the form; the publish action receives "global" for it.
    EXPECT_EQ(rig.seen->scopes, (QStringList{"global"}));
}

TEST(ShareToCommunitySheet, AThrowingPublishKeepsTheFormAndATapTriesAgain)
{
    ShareRig rig(true);
    // Set through the shared record, so it also affects the publish action already handed to the
    // sheet.
    rig.seen->failing = true;
    rig.toForm();
    rig.click("shareScope_global");
    rig.find<QPlainTextEdit>("shareCaption")->setPlainText("  Forza!  ");
    rig.click("sharePublish");
    ASSERT_TRUE(waitUntil([&] { return rig.snack().startsWith("Errore: "); }));
    // A failure that is no answer of the backend reads as the usual sentence.
    EXPECT_EQ(rig.snack(), "Errore: Operazione non riuscita. Riprova.");
    EXPECT_FALSE(rig.answer.has_value());
    EXPECT_EQ(rig.find<QAbstractButton>("sharePublish")->text(), "Pubblica");
    EXPECT_TRUE(rig.find<QAbstractButton>("shareCancel")->isEnabled());
    // Trimming applies to what is sent, not to the field: the user keeps "  Forza!  " while the
    // publish action gets "Forza!" on both attempts.
    EXPECT_EQ(rig.find<QPlainTextEdit>("shareCaption")->toPlainText(), "  Forza!  ");
    EXPECT_TRUE(rig.selected("global"));
    rig.seen->failing = false;
    rig.click("sharePublish");
    ASSERT_TRUE(waitUntil([&] { return rig.answer.has_value(); }));
    EXPECT_TRUE(*rig.answer);
    EXPECT_EQ(rig.seen->captions, (QStringList{"Forza!", "Forza!"}));
}

TEST(ShareToCommunitySheet, ADragDownOrATapOutsideAnswersFalse)
{
    {
        ShareRig rig(true);
        QWidget* grab = rig.find("shareGrab");
        ASSERT_NE(grab, nullptr);
        const QPoint from = grab->rect().center();
        QTest::mousePress(grab, Qt::LeftButton, {}, from);
        // No move event comes between press and release, so the release point alone, 120 pixels
        // further down, has to count as a drag.
        QTest::mouseRelease(grab, Qt::LeftButton, {}, from + QPoint(0, 120));
        ASSERT_TRUE(waitUntil([&] { return rig.answer.has_value(); }));
        EXPECT_FALSE(*rig.answer);
        EXPECT_TRUE(rig.seen->captions.isEmpty());
    }
    {
        ShareRig rig(true);
        rig.toForm();
        // value(0) gives a null pointer on an empty list, which the next line turns into a clean
        // test failure.
        AppSheet* sheet = rig.overlay->sheets().value(0);
        ASSERT_NE(sheet, nullptr);
        // The point is in the sheet widget's own coordinates; its top left corner lies outside the
        // visible panel and counts as a tap outside.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));
        ASSERT_TRUE(waitUntil([&] { return rig.answer.has_value(); }));
        EXPECT_FALSE(*rig.answer);
    }
}
