/*
 * Drives the waiver signing page with simulated mouse and key events and checks what its awaited
 * open() finally yields: a PNG data URL after a confirmed signature, an empty optional after the
 * close button, Escape or the loss of its window. A detached coroutine awaits the page and writes
 * into a shared SigningRun, so a test waits for run->done before it reads run->result. The
 * recorded full-screen calls are compared as well, because an "enter" has to be followed by a
 * "restore" even when the page is destroyed from outside. The last test covers layout, hint text
 * and a resize with the page open.
 */
#include "core/theme/theme.h"
#include "workspaces/front_desk/registration/waiver_signing_screen.h"

#include "registration_fixture.h"
#include "workspaces/front_desk/registration/signature_pad.h"

#include <QPushButton>
#include <QTest>

using testutil::waitUntil;

namespace {

// Opens the page and keeps what it ends with.
struct SigningRun {
    // Set after result is written, so a test that sees it true can read result at once. True with
    // an empty result means the page ended without a signature.
    bool done = false;
    std::optional<QString> result;
};

// The strings and the run are taken by value because the coroutine outlives the call that starts
// it, and its frame keeps copies of values but not of what a reference points to. The container
// passed as ref must therefore outlive the page.
QCoro::Task<> signingRunOpen(QWidget* context, ProviderContainer& ref, QString name, QString text,
                             std::shared_ptr<SigningRun> run)
{
    run->result = co_await WaiverSigningScreen::open(context, ref, std::move(name), std::move(text));
    run->done = true;
}

// A stroke dragged with the mouse across the pad.
void signingDrag(SignaturePad* pad, QList<QPoint> points)
{
    // Four points give one press, three moves and one release, the last at the same spot as the
    // final move. The list must not be empty, as first() and last() need an element.
    QTest::mousePress(pad, Qt::LeftButton, {}, points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        QTest::mouseMove(pad, points.at(i));
    QTest::mouseRelease(pad, Qt::LeftButton, {}, points.last());
}

} // namespace

class WaiverSigningScreenTest : public RegistrationFixture {
protected:
    // Starts the page in the background and returns it once it is visible, or null if the wait
    // ends without one, which is why callers assert on it.
    WaiverSigningScreen* open(QString name = QStringLiteral("Rossi Anna"),
                              QString text = QStringLiteral("Il sottoscritto dichiara di essere in buona salute."))
    {
        // A new run for each call: the done flag of an earlier page in the same test would
        // otherwise end the next wait at once.
        run = std::make_shared<SigningRun>();
        fireAndForget(signingRunOpen(&window, c(), name, text, run), "[Test]");
        WaiverSigningScreen* page = nullptr;
        waitUntil([&] {
            // The visibility check passes over a page that was closed but not yet destroyed and is
            // still a child of the window.
            for (WaiverSigningScreen* p : window.findChildren<WaiverSigningScreen*>())
                if (p->isVisible())
                    page = p;
            return page != nullptr;
        });
        return page;
    }
    std::shared_ptr<SigningRun> run;
};

TEST_F(WaiverSigningScreenTest, ConfirmAsksForAcceptanceThenForASignatureThenGivesThePng)
{
    WaiverSigningScreen* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(fullScreen->calls, QStringList{"enter"});
    EXPECT_EQ(page->geometry(), window.rect());
    EXPECT_TRUE(shows(page, QStringLiteral("Ciao Rossi Anna!")));
    EXPECT_TRUE(shows(page, QStringLiteral("Il sottoscritto dichiara di essere in buona salute.")));
    EXPECT_TRUE(shows(page, QStringLiteral("Usa il dito o una penna per firmare")));
    EXPECT_FALSE(page->clearChip()->isVisibleTo(page)); // "Cancella" only with strokes

    // The stroke is drawn before the box is ticked, so the refusal that follows can only concern
    // the acceptance. It also shows that acceptance is asked for first.
    signingDrag(page->pad(), {QPoint(40, 60), QPoint(120, 90), QPoint(200, 50), QPoint(280, 80)});
    page->confirmButton()->click();
    EXPECT_EQ(snack(), QStringLiteral("Per favore, leggi e accetta la liberatoria"));
    EXPECT_FALSE(page->isSaving());

    page->clearChip()->click();
    EXPECT_TRUE(page->pad()->strokes().isEmpty());
    EXPECT_TRUE(shows(page, QStringLiteral("Usa il dito o una penna per firmare")));
    QTest::mouseClick(page->acceptBox(), Qt::LeftButton);
    EXPECT_TRUE(page->isAccepted());
    page->confirmButton()->click();
    EXPECT_EQ(snack(), QStringLiteral("Per favore, firma nell'area sottostante"));

    // A tap alone is no signature: the button stays grey and the page stays open.
    QTest::mouseClick(page->pad(), Qt::LeftButton, {}, QPoint(100, 60));
    // The tap leaves something to clear, so the chip appears while hasSigned() stays false: the
    // two answers follow different conditions.
    EXPECT_TRUE(page->clearChip()->isVisibleTo(page));
    EXPECT_FALSE(page->hasSigned());
    EXPECT_FALSE(page->confirmButton()->styleSheet().contains(AppColors::success.name(QColor::HexArgb)));
    // The same message is expected a second time. Replacing the old snack with an empty one first
    // proves that the next click really shows it again.
    overlay->showSnack(QString(), false, 10);
    page->confirmButton()->click();
    EXPECT_EQ(snack(), QStringLiteral("Per favore, firma nell'area sottostante"));
    EXPECT_FALSE(run->done);

    signingDrag(page->pad(), {QPoint(40, 60), QPoint(120, 90), QPoint(200, 50), QPoint(280, 80)});
    EXPECT_TRUE(page->hasSigned());
    EXPECT_FALSE(shows(page, QStringLiteral("Usa il dito o una penna per firmare")));
    EXPECT_TRUE(page->confirmButton()->styleSheet().contains(AppColors::success.name(QColor::HexArgb)));
    // The page destroys itself after a confirm, so the raw pointer must not be used once the run
    // is done. The QPointer turns null instead and lets waitGone() see the end.
    QPointer<WaiverSigningScreen> guard = page;
    page->confirmButton()->click();
    // These checks come before any wait, because the saving state exists only between the click
    // and the end of the page.
    EXPECT_TRUE(page->isSaving());
    EXPECT_FALSE(page->confirmButton()->isEnabled());
    EXPECT_TRUE(page->confirmButton()->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return run->done; }));
    ASSERT_TRUE(run->result.has_value());
    ASSERT_TRUE(run->result->startsWith(QStringLiteral("data:image/png;base64,")));
    // The prefix "data:image/png;base64," is 22 characters long, so mid(22) leaves just the base64
    // text.
    const QImage png = QImage::fromData(QByteArray::fromBase64(run->result->mid(22).toLatin1()), "PNG");
    EXPECT_EQ(png.size(), QSize(600, 200));
    // The signature spans the 560 box: ink from about x 20 to x 580.
    int left = 600, right = -1;
    // Each dark pixel pulls left down and right up. An image without ink would keep 600 and -1 and
    // fail both checks below. The stroke runs from x 40 to x 280, 240 wide, and 560 / 240 enlarges
    // it to span 20 to 580.
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x)
            if (qGray(png.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_NEAR(left, 20, 3);
    EXPECT_NEAR(right, 580, 3);
    EXPECT_EQ(fullScreen->calls, (QStringList{"enter", "restore"}));
    EXPECT_TRUE(waitGone(guard));
}

TEST_F(WaiverSigningScreenTest, CloseButtonAndEscapeGiveNothing)
{
    WaiverSigningScreen* page = open();
    ASSERT_NE(page, nullptr);
    signingDrag(page->pad(), {QPoint(40, 60), QPoint(200, 50)});
    page->findChild<QPushButton*>(QStringLiteral("waiverClose"))->click();
    ASSERT_TRUE(waitUntil([&] { return run->done; }));
    EXPECT_FALSE(run->result.has_value());
    EXPECT_EQ(fullScreen->calls, (QStringList{"enter", "restore"}));

    page = open();
    ASSERT_NE(page, nullptr);
    QTest::keyClick(page, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return run->done; }));
    EXPECT_FALSE(run->result.has_value());
}

TEST_F(WaiverSigningScreenTest, APageGoneWithItsWindowEndsWithNothing)
{
    // A second window on the heap, so that it can be deleted while the coroutine still waits. The
    // page lives below it and is destroyed with it, and the awaiting side must then resume with an
    // empty result instead of hanging.
    auto* other = new QWidget;
    other->resize(500, 900);
    auto* host = new OverlayHost(other);
    other->show();
    run = std::make_shared<SigningRun>();
    fireAndForget(signingRunOpen(host, c(), QStringLiteral("A"), QStringLiteral("T"), run), "[Test]");
    ASSERT_TRUE(waitUntil([&] { return other->findChild<WaiverSigningScreen*>() != nullptr; }));
    delete other;
    ASSERT_TRUE(waitUntil([&] { return run->done; }));
    EXPECT_FALSE(run->result.has_value());
    EXPECT_EQ(fullScreen->calls, (QStringList{"enter", "restore"}));
}

TEST_F(WaiverSigningScreenTest, GreetingWithoutANameAndAnEmptyWaiverStillSigns)
{
    WaiverSigningScreen* page = open(QString(), QString());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(shows(page, QStringLiteral("Benvenuto!")));
    EXPECT_FALSE(shows(page, QStringLiteral("Ciao !")));
    page->setAccepted(true);
    // A level stroke has no height, so fitting it into the image must not depend on a height above
    // zero.
    signingDrag(page->pad(), {QPoint(40, 60), QPoint(200, 60)});
    page->confirm();
    ASSERT_TRUE(waitUntil([&] { return run->done; }));
    EXPECT_TRUE(run->result.has_value());
}

TEST_F(WaiverSigningScreenTest, LayoutAndHintFollowTheWindow)
{
    struct Case {
        QSize size;
        bool sideBySide;
        const char* hint;
        const char* shot;
    };
    // Hint and layout follow different rules: 800x1200 stacks the parts but keeps the tablet hint,
    // while 1000x560 is wide yet too low and gets both the stacked layout and the phone hint.
    const QList<Case> cases{
        {QSize(1200, 800), true, "Il cliente può firmare direttamente su questo dispositivo", "waiver_signing_1200x800.png"},
        {QSize(800, 1200), false, "Il cliente può firmare direttamente su questo dispositivo", nullptr},
        {QSize(500, 900), false, "Passa il telefono al cliente per firmare", "waiver_signing_500x900.png"},
        {QSize(1000, 560), false, "Passa il telefono al cliente per firmare", nullptr},
    };
    for (const Case& k : cases) {
        window.resize(k.size);
        WaiverSigningScreen* page = open();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(waitUntil([&] { return page->size() == k.size; }));
        EXPECT_EQ(page->isSideBySide(), k.sideBySide) << k.size.width() << "x" << k.size.height();
        EXPECT_TRUE(shows(page, QString::fromUtf8(k.hint)));
        QCoreApplication::processEvents();
        // geometry() is relative to the parent widget. Adding the parent's origin within the page
        // brings all three rectangles into page coordinates, without which they could not be
        // compared.
        const QRect pad = page->pad()->geometry().translated(page->pad()->parentWidget()->mapTo(page, QPoint()));
        const QRect confirm = page->confirmButton()->geometry().translated(
            page->confirmButton()->parentWidget()->mapTo(page, QPoint()));
        const QRect accept = page->acceptBox()->geometry().translated(
            page->acceptBox()->parentWidget()->mapTo(page, QPoint()));
        EXPECT_EQ(confirm.height(), 56);
        EXPECT_GT(pad.height(), 100);
        if (k.sideBySide) {
            EXPECT_GT(pad.left(), accept.right()); // the pad's column is to the right
            EXPECT_LT(pad.width(), accept.width());
        } else {
            EXPECT_GT(pad.top(), accept.bottom()); // the pad is under the acceptance box
            EXPECT_EQ(confirm.width(), accept.width());
        }
        if (k.shot) {
            page->setAccepted(true);
            signingDrag(page->pad(), {QPoint(40, 80), QPoint(90, 40), QPoint(140, 90), QPoint(190, 50), QPoint(240, 85)});
            shoot(page, QString::fromLatin1(k.shot));
        }
        // The page is ended before the next size, so that the next open() cannot pick this one up.
        page->cancel();
        ASSERT_TRUE(waitUntil([&] { return run->done; }));
    }
    // A page left open follows a window that turns.
    window.resize(1200, 800);
    WaiverSigningScreen* page = open();
    ASSERT_TRUE(waitUntil([&] { return page->isSideBySide(); }));
    signingDrag(page->pad(), {QPoint(40, 60), QPoint(200, 60)});
    window.resize(800, 1200);
    ASSERT_TRUE(waitUntil([&] { return !page->isSideBySide() && page->size() == QSize(800, 1200); }));
    EXPECT_EQ(page->pad()->strokes().size(), 1); // the strokes survive the new layout
}
