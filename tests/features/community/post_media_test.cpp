#include "features/community/post_media.h"

#include "features/community/rich_post_text.h"
#include "kit/app_overlay.h"
#include "kit/net_image.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QBuffer>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using testutil::waitUntil;

namespace {

// Names count from 1 while pages count from 0, so page 2 shows /p/3.png. The default base serves a
// test that never waits for a picture to load.
QList<PostImage> mediaImages(int n, const QString& base = QStringLiteral("http://127.0.0.1:9"))
{
    QList<PostImage> out;
    for (int i = 1; i <= n; ++i)
        out.append({base + QStringLiteral("/p/%1.png").arg(i), std::nullopt});
    return out;
}

// Serves /p/<n>.png: a picture of its own colour with its number.
void serveMediaPictures(standin::StandInBackend& backend)
{
    backend.on("GET", "/p/:name", [](const standin::RecordedRequest& r) {
        // Only the first character is read: "3.png" gives 3, but "12.png" would give 1, so this
        // serves at most nine distinct numbers.
        const int n = r.params.value("name").left(1).toInt();
        QImage img(400, 300, QImage::Format_RGB32);
        // The remainder keeps the hue below 360: picture 1 gets 67, picture 5 gets 335, and a
        // sixth would wrap to 42.
        img.fill(QColor::fromHsv((n * 67) % 360, 150, 200));
        QPainter p(&img);
        p.setPen(Qt::white);
        p.setFont(QFont(QString(), 60, QFont::Bold));
        p.drawText(img.rect(), Qt::AlignCenter, QString::number(n));
        // Painting has to be finished before the image is encoded below.
        p.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
        return standin::Reply::bytes(png, "image/png");
    });
}

// A grab of w when CORVANTA_SCREENSHOT_DIR names a folder.
void mediaShot(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR");
    // Without the variable nothing is written. The result of save is dropped, so a folder that
    // cannot be written does not fail a test.
    if (!dir.isEmpty())
        w->grab().save(dir + "/" + name + ".png");
}

// Drags across a pager by dx pixels.
void mediaSwipe(QWidget* pager, int dx, int dy = 0)
{
    // Starting at the centre leaves room for a drag either way.
    const QPoint from = pager->rect().center();
    QTest::mousePress(pager, Qt::LeftButton, {}, from);
    // Both moves name the left button as held, which makes them part of a drag and not a hover.
    // The path is walked in two steps: for dx -150 the pager sees -75, then -150.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(dx / 2, dy / 2)), pager->mapToGlobal(QPointF(from)),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(pager, &move);
    QMouseEvent move2(QEvent::MouseMove, QPointF(from + QPoint(dx, dy)), pager->mapToGlobal(QPointF(from)),
                      Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(pager, &move2);
    // The release repeats the last position, so the distance the pager settles on is the full dx
    // and dy.
    QTest::mouseRelease(pager, Qt::LeftButton, {}, from + QPoint(dx, dy));
}

} // namespace

TEST(PostMediaText, CuttingLongTexts)
{
    // 280 is the longest text left whole; no value means there was nothing to cut.
    EXPECT_FALSE(cutPostText(QString(280, 'a')).has_value());
    const QString ell(QChar(0x2026));
    EXPECT_EQ(cutPostText(QString(281, 'a')), QString(280, 'a') + ell);
    EXPECT_EQ(cutPostText(QString(400, 'b')), QString(280, 'b') + ell);
    // The last space at 250 cuts there; at 240 the cut is at 280, inside the word.
    const QString at250 = QString(250, 'c') + " " + QString(149, 'd');
    EXPECT_EQ(cutPostText(at250), QString(250, 'c') + ell);
    const QString at240 = QString(240, 'c') + " " + QString(159, 'd');
    // The space sits at index 240, so the kept part is 240 c, the space and 39 d: 280 units, with
    // the word broken.
    EXPECT_EQ(cutPostText(at240), at240.left(280) + ell);
    // Blanks before the cut go.
    const QString blanks = QString(260, 'e') + "    " + QString(100, 'f');
    // The first 280 units hold 260 e, four blanks and 16 f. The cut goes back to the last blank,
    // and the blanks left at the end are dropped too.
    EXPECT_EQ(cutPostText(blanks), QString(260, 'e') + ell);
    // An emoji whose two code units straddle 280, and one with a skin tone, are kept whole.
    const QString flex = QString::fromUtf8("\xF0\x9F\x92\xAA");          // 💪, two code units
    const QString tone = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // 👍🏽, four
    const QString straddle = QString(279, 'g') + flex + QString(50, 'h');
    // The emoji fills units 279 and 280, so a cut at 280 would split its surrogate pair. The kept
    // part grows to 281 units instead.
    EXPECT_EQ(cutPostText(straddle), QString(279, 'g') + flex + ell);
    const QString toned = QString(278, 'g') + tone + QString(50, 'h');
    // Thumb and skin tone fill units 278 to 281. A cut at 280 would part the two, so 282 units are
    // kept.
    EXPECT_EQ(cutPostText(toned), QString(278, 'g') + tone + ell);
}

TEST(PostMediaText, ExpandableContentFoldsAndUnfolds)
{
    testutil::TestApp app;
    QWidget window;
    const QString longText = QString(300, 'x');
    // These stack widgets are children of window but declared after it, so they are destroyed
    // first and are gone from its child list when the window deletes its children.
    ExpandableContent shortOne(app.container(), QString(280, 'y'), QFont(), Qt::white, &window);
    EXPECT_EQ(shortOne.toggle(), nullptr);
    EXPECT_EQ(shortOne.shownText(), QString(280, 'y'));
    // The lead is 11 units long, so the whole text has 311 and needs a toggle.
    ExpandableContent content(app.container(), "Ciao @anna " + longText, QFont(), Qt::white, &window);
    ASSERT_NE(content.toggle(), nullptr);
    EXPECT_EQ(content.toggle()->text(), "Mostra altro");
    EXPECT_TRUE(content.shownText().endsWith(QChar(0x2026)));
    // The mention is already found in the folded text, before the toggle is used.
    EXPECT_EQ(content.text()->mentions(), QStringList{"anna"});
    content.toggle()->click();
    EXPECT_TRUE(content.isExpanded());
    EXPECT_EQ(content.shownText(), "Ciao @anna " + longText);
    EXPECT_EQ(content.toggle()->text(), "Mostra meno");
    content.toggle()->click();
    EXPECT_FALSE(content.isExpanded());
    EXPECT_EQ(content.toggle()->text(), "Mostra altro");
}

TEST(PostMediaGeometry, ZoomPanAndPagerRules)
{
    // Zoom is held between 1 and 4; values inside pass unchanged.
    EXPECT_EQ(clampLightboxZoom(0.5), 1.0);
    EXPECT_EQ(clampLightboxZoom(2.5), 2.5);
    EXPECT_EQ(clampLightboxZoom(9.0), 4.0);
    // A 400 x 300 picture fitted in 400 x 600, at zoom 2: 200 spare across, none down.
    EXPECT_EQ(clampLightboxPan({500, 80}, {400, 300}, 2.0, {400, 600}), QPointF(200, 0));
    EXPECT_EQ(clampLightboxPan({-50, 0}, {400, 300}, 2.0, {400, 600}), QPointF(-50, 0));
    // At zoom 1 the picture is no larger than the view either way, and a height smaller than the
    // view must give 0, not a reversed range.
    EXPECT_EQ(clampLightboxPan({30, 30}, {400, 300}, 1.0, {400, 600}), QPointF(0, 0));
    // Arguments are page, page count, drag and width. A drag left goes forward. With width 400,
    // 100 turns the page and 60 does not, and the first and last page hold against a drag
    // outwards.
    EXPECT_EQ(pagerSettledPage(2, 5, -100, 400), 3);
    EXPECT_EQ(pagerSettledPage(2, 5, 100, 400), 1);
    EXPECT_EQ(pagerSettledPage(2, 5, -60, 400), 2);
    EXPECT_EQ(pagerSettledPage(4, 5, -300, 400), 4);
    EXPECT_EQ(pagerSettledPage(0, 5, 300, 400), 0);
    // A pull of 120 down in a height of 800 closes and 90 does not; an upward drag stays open even
    // at 300.
    EXPECT_TRUE(lightboxDragCloses(120, 800));
    EXPECT_FALSE(lightboxDragCloses(90, 800));
    EXPECT_FALSE(lightboxDragCloses(-300, 800));
    // The bounce: 1 at rest, down to 0.7, up to 1.25, back to 1.
    EXPECT_DOUBLE_EQ(actionBounceScale(0.0), 1.0);
    EXPECT_NEAR(actionBounceScale(1.0), 1.0, 1e-9);
    // Both start outside the expected range, so the first sample replaces them.
    double low = 2, high = 0;
    for (int i = 0; i <= 100; ++i) {
        low = std::min(low, actionBounceScale(i / 100.0));
        high = std::max(high, actionBounceScale(i / 100.0));
    }
    // The 101 samples can miss the exact turning points, hence the wide tolerance.
    EXPECT_NEAR(low, 0.7, 0.02);
    EXPECT_NEAR(high, 1.25, 0.02);
}

TEST(PostImageGallery, PageThreeOfFiveOpensTheViewerThereAndKeepsItsPage)
{
    testutil::TestApp app;
    serveMediaPictures(app.backend());
    QWidget window;
    window.resize(420, 800);
    auto* overlay = new OverlayHost(&window);
    auto* gallery = new PostImageGallery(mediaImages(5, app.backend().baseUrl()), 360, &window);
    gallery->setGeometry(10, 10, 400, 360);
    window.show();
    // Asking for page(i) at each index is what gets all five pictures loaded. The last test in
    // this file asks for page 0 alone and sees a single request.
    ASSERT_TRUE(waitUntil([&] {
        for (int i = 0; i < 5; ++i)
            if (gallery->pager()->page(i)->state() != NetImage::State::loaded)
                return false;
        return true;
    }));
    EXPECT_EQ(gallery->counterText(), "1/5");
    mediaSwipe(gallery->pager(), -150);
    // Read straight after the release: the page index changes at once, with no wait for a slide.
    EXPECT_EQ(gallery->currentPage(), 1);
    mediaSwipe(gallery->pager(), -150);
    EXPECT_EQ(gallery->counterText(), "3/5");
    ASSERT_NE(gallery->dots(), nullptr);
    EXPECT_EQ(gallery->dots()->current(), 2);
    // The dot sizes are waited for, since they need not be final when the page index is: 8 for the
    // current dot, 6 for the one beside it.
    ASSERT_TRUE(waitUntil([&] { return gallery->dots()->dotSide(2) == 8.0 && gallery->dots()->dotSide(1) == 6.0; }));
    // A short drag stays.
    mediaSwipe(gallery->pager(), -40);
    EXPECT_EQ(gallery->currentPage(), 2);
    mediaShot(&window, "post_gallery");

    // A press and release without a move counts as a tap and opens the viewer on the current page.
    QTest::mouseClick(gallery->pager(), Qt::LeftButton, {}, gallery->pager()->rect().center());
    ImageLightbox* viewer = gallery->viewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->parentWidget(), OverlayHost::layerOf(gallery));
    EXPECT_EQ(viewer->index(), 2);
    EXPECT_EQ(viewer->counterText(), "3/5");
    EXPECT_TRUE(viewer->hasCounter());
    EXPECT_EQ(viewer->geometry(), viewer->parentWidget()->rect());
    // The viewer has a pager of its own, whose page must load separately from the gallery's.
    ASSERT_TRUE(waitUntil([&] { return viewer->pager()->page(2)->state() == NetImage::State::loaded; }));
    mediaShot(&window, "post_viewer");
    mediaSwipe(viewer->pager(), -200);
    EXPECT_EQ(viewer->index(), 3);
    QTest::mouseClick(viewer->findChild<QPushButton*>("lightboxClose"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return gallery->viewer() == nullptr; }));
    // The viewer was swiped on to index 3, yet the gallery stays where it was when the viewer
    // opened.
    EXPECT_EQ(gallery->currentPage(), 2);
    EXPECT_EQ(gallery->counterText(), "3/5");
    (void)overlay;
}

TEST(PostImageGallery, OneImageHasNoCounterAndTheViewerZoomsAndClosesOnASwipeDown)
{
    QWidget window;
    window.resize(420, 800);
    new OverlayHost(&window);
    auto* gallery = new PostImageGallery(mediaImages(1), 360, &window);
    gallery->setGeometry(10, 10, 400, 360);
    window.show();
    EXPECT_EQ(gallery->counterText(), "");
    EXPECT_EQ(gallery->dots(), nullptr);
    ImageLightbox* viewer = gallery->openViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(viewer->hasCounter());
    EXPECT_EQ(viewer->pager()->page(0)->params().fit, ImageFit::contain);
    viewer->setZoom(9.0);
    EXPECT_EQ(viewer->zoom(), 4.0);
    viewer->panBy({5000, 5000});
    // With no picture loaded the fitted size is taken as the whole viewer. For a viewer of 420 x
    // 800 at zoom 4 the limits would be 630 across and 1200 down.
    EXPECT_EQ(viewer->pan(), clampLightboxPan({5000, 5000}, QSizeF(viewer->size()), 4.0, QSizeF(viewer->size())));
    EXPECT_GT(viewer->pager()->page(0)->width(), viewer->width());
    // On a zoomed picture a double click goes back to 1.
    QTest::mouseDClick(viewer->pager(), Qt::LeftButton, {}, viewer->rect().center());
    EXPECT_EQ(viewer->zoom(), 1.0);
    // A short pull springs back; a long one closes.
    mediaSwipe(viewer->pager(), 0, 40);
    EXPECT_NE(gallery->viewer(), nullptr);
    mediaSwipe(viewer->pager(), 0, 300);
    ASSERT_TRUE(waitUntil([&] { return gallery->viewer() == nullptr; }));
}

TEST(ActionBtn, CountsAndARestartableBounce)
{
    int taps = 0;
    // The last flag decides whether a zero is written: like shows "0" where save, with the flag
    // off, shows nothing.
    ActionBtn like("send", Qt::white, 0, [&] { ++taps; }, true, true);
    ActionBtn save("document", Qt::white, 0, [&] { ++taps; }, true, false);
    ActionBtn share("send", Qt::white, 3, [&] { ++taps; }, false, false);
    EXPECT_EQ(like.countText(), "0");
    EXPECT_EQ(save.countText(), "");
    EXPECT_EQ(share.countText(), "3");
    like.resize(like.sizeHint());
    like.show();
    QTest::mouseClick(&like, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(like.isBouncing());
    // Moving the animation to its middle by hand takes the scale away from 1 without waiting in
    // real time.
    like.bounce()->setCurrentTime(ActionBtn::kBounceMs / 2);
    EXPECT_NE(like.scale(), 1.0);
    // A tap during the bounce still calls the callback, and the animation starts over from time 0
    // and scale 1.
    like.tap();
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(like.bounce()->currentTime(), 0);
    EXPECT_EQ(like.scale(), 1.0);
    share.tap();
    EXPECT_EQ(taps, 3);
    EXPECT_FALSE(share.isBouncing());
    like.setState("send", Qt::red, 1);
    EXPECT_EQ(like.countText(), "1");
}

TEST(PostImageGallery, OnlyThePageShownAndItsNeighboursInADragAreFetched)
{
    testutil::TestApp app;
    serveMediaPictures(app.backend());
    QWidget window;
    window.resize(420, 800);
    new OverlayHost(&window);
    auto* gallery = new PostImageGallery(mediaImages(5, app.backend().baseUrl()), 360, &window);
    gallery->setGeometry(10, 10, 400, 360);
    window.show();
    // Only page 0 may be asked for here, since asking for another would bring it in and spoil the
    // count below.
    ASSERT_TRUE(waitUntil([&] { return gallery->pager()->page(0)->state() == NetImage::State::loaded; }));
    const auto pictureRequests = [&] {
        int n = 0;
        for (const auto& r : app.backend().requests())
            n += r.path.startsWith("/p/") ? 1 : 0;
        return n;
    };
    EXPECT_EQ(pictureRequests(), 1);
    // hasPage looks without creating, unlike page.
    EXPECT_FALSE(gallery->pager()->hasPage(1));

    // A drag brings the next page in beside the first; settling there fetches no further one.
    mediaSwipe(gallery->pager(), -150);
    EXPECT_EQ(gallery->currentPage(), 1);
    ASSERT_TRUE(waitUntil([&] { return gallery->pager()->page(1)->state() == NetImage::State::loaded; }));
    EXPECT_EQ(pictureRequests(), 2);
    EXPECT_FALSE(gallery->pager()->hasPage(2));
    EXPECT_FALSE(gallery->pager()->hasPage(4));
    // The settled page fills the pager exactly, with no offset left from the drag.
    EXPECT_EQ(gallery->pager()->page(1)->geometry(), gallery->pager()->rect());
}
