#include "features/community/banners/banner_card_view.h"

#include "kit/net_image.h"
#include "kit/net_image_loader.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QTemporaryDir>

#include <QBuffer>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A picture whose four quadrants differ, as PNG bytes.
QByteArray bannerQuadrantPng(int w = 400, int h = 300)
{
    // An RGB32 image starts uninitialised, so the four rectangles have to cover all of it. The
    // right and bottom ones take the remainder: for w = 5 they are 2 and 3 pixels wide, leaving no
    // gap.
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::yellow);
    // The painter has to let go of the image before it is saved.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// One flat colour looks the same under any scaling or crop, so a pixel darker than white must come
// from the overlay, the text or its shadow.
QByteArray bannerWhitePng()
{
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// The card as it paints itself over an opaque background.
QImage bannerCardPixels(BannerCardView& card, QColor under = Qt::white)
{
    QImage out(card.size(), QImage::Format_ARGB32);
    out.fill(under);
    // DrawChildren without DrawWindowBackground keeps the widget's own background out, so `under`
    // shows through wherever the card paints with partial alpha.
    card.render(&out, QPoint(), QRegion(), QWidget::DrawChildren);
    return out;
}

} // namespace

using testutil::waitUntil;

TEST(BannerRecord, ParseBannerHexReadsSixOrEightDigits)
{
    struct Case {
        const char* name;
        std::optional<QString> text;
        QRgb expected;
    };
    // QRgb is written AARRGGBB. Six digits get the alpha FF, while eight digits carry their alpha
    // first: 80FF5900 is FF5900 at alpha 0x80. Other lengths, non-hexadecimal text and null all
    // end as opaque white.
    const QList<Case> cases = {
        {"lower case with #", QStringLiteral("#ff5900"), 0xFFFF5900},
        {"upper case without #", QStringLiteral("FF5900"), 0xFFFF5900},
        {"blanks around", QStringLiteral("  #FF5900 \n"), 0xFFFF5900},
        {"eight digits, half alpha", QStringLiteral("80FF5900"), 0x80FF5900},
        {"eight digits with #", QStringLiteral("#80FF5900"), 0x80FF5900},
        {"three digits", QStringLiteral("#FFF"), 0xFFFFFFFF},
        {"empty", QStringLiteral(""), 0xFFFFFFFF},
        {"not hexadecimal", QStringLiteral("GGHHII"), 0xFFFFFFFF},
        {"null", std::nullopt, 0xFFFFFFFF},
        {"seven digits", QStringLiteral("#1234567"), 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseBannerHex(c.text).rgba(), c.expected);
    }
}

TEST(BannerRecord, HexTextColorWritesRgbAndReadsBack)
{
    BannerDraft d;
    EXPECT_EQ(d.hexTextColor(), "#FFFFFF");
    d.textColor = Qt::black;
    EXPECT_EQ(d.hexTextColor(), "#000000");
    // Half of 255 is 127.5, which is expected as 128 (0x80) and not as 127 (0x7F).
    d.textColor = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.3f);
    EXPECT_EQ(d.hexTextColor(), "#808080");   // halves away from zero, alpha dropped
    d.textColor = QColor::fromRgba(0xFF1A2B3C);
    EXPECT_EQ(parseBannerHex(d.hexTextColor()).rgba(), 0xFF1A2B3Cu);
    // The alpha 0x40 is not written out, so reading the text back gives the same RGB at full
    // alpha.
    d.textColor = QColor::fromRgba(0x401A2B3C);
    EXPECT_EQ(parseBannerHex(d.hexTextColor()).rgba(), 0xFF1A2B3Cu);
}

TEST(BannerRecord, FromUriMapsLinksToTargets)
{
    struct Case {
        const char* uri;
        BannerCtaTarget expected;
    };
    // The rows fix how strict the match is. An offer takes a number or "self", but a gym link
    // counts only for "me". A trailing slash, an upper-case scheme or a foreign scheme gives none
    // instead of a near match.
    const QList<Case> cases = {
        {"corvanta://offer/42/checkout", BannerCtaTarget::offerCheckout},
        {"corvanta://offer/42/book", BannerCtaTarget::bookTrainer},
        {"corvanta://offer/42", BannerCtaTarget::offerDetail},
        {"corvanta://offer/self", BannerCtaTarget::offerDetail},
        {"corvanta://event/7", BannerCtaTarget::eventRsvp},
        {"corvanta://gym/me", BannerCtaTarget::gymProfile},
        {"corvanta://gym/12", BannerCtaTarget::none},
        {"corvanta://offers", BannerCtaTarget::offers},
        {"corvanta://offers/", BannerCtaTarget::none},
        {"CORVANTA://offer/self", BannerCtaTarget::none},
        {"https://example.com/offer/self", BannerCtaTarget::none},
        {"", BannerCtaTarget::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(BannerCtaTargetX::fromUri(QString::fromLatin1(c.uri)), c.expected);
    }
    EXPECT_EQ(BannerCtaTargetX::fromUri(std::nullopt), BannerCtaTarget::none);
    // Each target must survive being written as a link and read again, so a target added to
    // toUri() needs its counterpart in fromUri().
    for (BannerCtaTarget t : BannerCtaTargetX::all()) {
        SCOPED_TRACE(BannerCtaTargetX::label(t).toStdString());
        EXPECT_EQ(BannerCtaTargetX::fromUri(BannerCtaTargetX::toUri(t)), t);
    }
    EXPECT_FALSE(BannerCtaTargetX::toUri(BannerCtaTarget::none).has_value());
    EXPECT_EQ(BannerCtaTargetX::label(BannerCtaTarget::offerCheckout), "Iscriviti con sconto");
}

TEST(BannerRecord, FromMapTakesDefaultsAndFallbacks)
{
    const BannerDraft empty = BannerDraft::fromMap(QJsonObject{});
    EXPECT_EQ(empty.headline, "");
    EXPECT_EQ(empty.textColor.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(empty.overlayOpacity, 0.55);
    EXPECT_EQ(empty.imageFocalX, 0.5);
    EXPECT_EQ(empty.imageFocalY, 0.5);
    EXPECT_EQ(empty.imageZoom, 1.0);
    EXPECT_FALSE(empty.hasImage());
    EXPECT_FALSE(empty.subhead.has_value());

    // Without a banner_image_url the post's image_url and its BlurHash are taken. A JSON null
    // headline counts as absent and becomes an empty text. The zoom of 9 is kept in the record;
    // limiting it is left to the drawing.
    const BannerDraft fallback = BannerDraft::fromMap(QJsonObject{
        {"image_url", "https://cdn/x.jpg"}, {"image_url_blurhash", "LEHV6nWB"}, {"banner_headline", QJsonValue()},
        {"banner_image_zoom", 9}, {"banner_text_color", "#000000"}, {"banner_cta_target", "corvanta://offers"}});
    EXPECT_EQ(fallback.imageUrl, QStringLiteral("https://cdn/x.jpg"));
    EXPECT_EQ(fallback.imageBlurhash, QStringLiteral("LEHV6nWB"));
    EXPECT_EQ(fallback.headline, "");
    EXPECT_EQ(fallback.imageZoom, 9.0);   // not clamped
    EXPECT_EQ(fallback.textColor.rgba(), 0xFF000000u);
    EXPECT_EQ(fallback.ctaTarget, QStringLiteral("corvanta://offers"));

    // When both addresses are present, the banner's own one wins over the post's.
    const BannerDraft own = BannerDraft::fromMap(
        QJsonObject{{"image_url", "https://cdn/post.jpg"}, {"banner_image_url", "https://cdn/banner.jpg"}});
    EXPECT_EQ(own.imageUrl, QStringLiteral("https://cdn/banner.jpg"));

    // Blanks do not count as a headline, and this draft has no picture either, so nothing is left
    // that would count as content.
    BannerDraft blank;
    blank.headline = "   ";
    EXPECT_FALSE(blank.hasContent());
}

TEST(BannerRecord, PickedAndClearedImagesAndUploadTypes)
{
    BannerDraft d;
    d.imageUrl = "https://cdn/a.jpg";
    d.imageBlurhash = "L00000";
    d.imageZoom = 2;
    // A picked file replaces the stored picture: address and BlurHash go, so they can't describe a
    // different image from the bytes. The zoom is the user's framing and stays.
    d.setPickedImage("bytes", "foto.PNG");
    EXPECT_FALSE(d.imageUrl.has_value());
    EXPECT_FALSE(d.imageBlurhash.has_value());
    EXPECT_TRUE(d.hasImage());
    EXPECT_EQ(d.imageZoom, 2.0);
    d.clearImage();
    EXPECT_FALSE(d.hasImage());
    EXPECT_FALSE(d.imageFilename.has_value());

    struct Case {
        std::optional<QString> name;
        const char* ext;
        const char* type;
    };
    // The extension is the part after the last dot in lower case: "a.b.webp" gives webp. Without a
    // dot or a name it is jpg. The content type is chosen separately, so heic keeps its extension
    // but goes out as image/jpeg.
    const QList<Case> cases = {{QStringLiteral("foto.PNG"), "png", "image/png"},
                               {QStringLiteral("foto"), "jpg", "image/jpeg"},
                               {std::nullopt, "jpg", "image/jpeg"},
                               {QStringLiteral("a.b.webp"), "webp", "image/webp"},
                               {QStringLiteral("x.gif"), "gif", "image/gif"},
                               {QStringLiteral("x.heic"), "heic", "image/jpeg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        const BannerUploadType t = bannerUploadType(c.name);
        EXPECT_EQ(t.ext, c.ext);
        EXPECT_EQ(t.contentType, c.type);
    }
}

TEST(BannerCardView, ZoomAndFocalPointAreClampedAsDrawn)
{
    const QByteArray png = bannerQuadrantPng();
    auto render = [&](double zoom, double fx, double fy) {
        BannerCardInputs in;
        in.imageBytes = png;
        in.imageZoom = zoom;
        in.imageFocalX = fx;
        in.imageFocalY = fy;
        // With no overlay the quadrants keep their pure colours, which the exact comparisons below
        // rely on.
        in.overlayOpacity = 0;
        BannerCardView card(in);
        card.resize(360, 200);
        return std::make_pair(bannerCardPixels(card), card.imageRect());
    };
    // Zoom is drawn within 1 to 4: 0.5 must give the same pixels as 1, and 9 the same as 4. The
    // check that 4 differs from 1 keeps the equalities from passing on a card that ignores zoom.
    const auto one = render(1, 0.5, 0.5);
    const auto half = render(0.5, 0.5, 0.5);
    const auto four = render(4, 0.5, 0.5);
    const auto nine = render(9, 0.5, 0.5);
    EXPECT_EQ(half.first, one.first);
    EXPECT_EQ(nine.first, four.first);
    EXPECT_NE(four.first, one.first);
    EXPECT_DOUBLE_EQ(four.second.width(), one.second.width() * 4);
    // Out-of-range focal points are drawn at the nearest edge.
    EXPECT_EQ(render(2, -3, 7).first, render(2, 0, 1).first);
    // At the left-top focal point the top-left corner of the picture stays at the card's.
    const QRectF corner = render(3, 0, 0).second;
    EXPECT_DOUBLE_EQ(corner.left(), 0);
    EXPECT_DOUBLE_EQ(corner.top(), 0);
    // At zoom 4 on the centre, the middle of the card shows the picture's centre: the four
    // quadrants meet there.
    const QImage z4 = four.first;
    // The middle of the 360 x 200 card is (180, 100). The samples lie 10 pixels from it along both
    // axes, clear of the blended seam: up and left is red, down and right is yellow.
    EXPECT_EQ(z4.pixelColor(170, 90).rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(z4.pixelColor(190, 110).rgb(), QColor(Qt::yellow).rgb());
}

TEST(BannerCardView, OverlayDarkensTopLessThanBottom)
{
    BannerCardInputs in;
    in.imageBytes = bannerWhitePng();
    in.overlayOpacity = 1;
    BannerCardView card(in);
    card.resize(300, 200);
    const QImage full = bannerCardPixels(card);
    // Top: white under black at 0.35; bottom: black.
    EXPECT_NEAR(full.pixelColor(150, 2).red(), 255 * 0.65, 6);
    EXPECT_LE(full.pixelColor(150, 197).red(), 6);

    in.overlayOpacity = -1;   // drawn as 0: no darkening
    card.setInputs(in);
    const QImage none = bannerCardPixels(card);
    EXPECT_EQ(none.pixelColor(150, 2).red(), 255);
    EXPECT_EQ(none.pixelColor(150, 120).red(), 255);
    in.overlayOpacity = 2;    // drawn as 1
    card.setInputs(in);
    EXPECT_EQ(bannerCardPixels(card), full);
}

TEST(BannerCardView, WithoutImageTheAccentGradientAndNoShadow)
{
    // A picture address that is set but empty does not count as an image, and neither do empty
    // bytes, so hasImage() must be false and the gradient shows.
    BannerCardInputs in;
    in.imageBytes = QByteArray();
    in.imageUrl = QString();
    in.headline = QStringLiteral("Estate in forma");
    in.categoryAccent = QColor::fromRgba(0xFF3B82F6);
    in.textColor = Qt::white;
    BannerCardView card(in);
    card.resize(320, 200);
    EXPECT_FALSE(card.hasImage());
    // Over black the blue channel shows the tint's alpha directly: the accent's blue is 0xF6 =
    // 246, so 0.35 gives about 86 and 0.08 about 20.
    const QImage flat = bannerCardPixels(card, Qt::black);
    // Top left: the accent at 0.35 over black; bottom right: at 0.08.
    const QColor tl = flat.pixelColor(40, 40);
    const QColor br = flat.pixelColor(300, 190);
    EXPECT_GT(tl.blue(), br.blue() + 30);
    // The sample lies some way into the gradient, so the estimate mixes 80 % of the start with 20
    // % of the end: 68.9 + 3.9 is about 73, give or take 30.
    EXPECT_NEAR(tl.blue(), 0xF6 * 0.35 * 0.8 + 0xF6 * 0.08 * 0.2, 30);

    // Darkest pixel around the headline, over white: without an image nothing darker than the
    // tint shows (no shadow); with a white image and no overlay the shadow darkens it.
    auto darkest = [](const QImage& img, QRect area) {
        int low = 255;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                low = std::min(low, qGray(img.pixel(x, y)));
        return low;
    };
    const QRect textArea(16, 130, 250, 54);
    // The accent has a grey of about 124. At 0.35 over white that makes about 209, so the tint
    // alone stays well above 150.
    EXPECT_GT(darkest(bannerCardPixels(card, Qt::white), textArea), 150);
    in.imageBytes = bannerWhitePng();
    // White text on a white picture without an overlay adds nothing dark, so a value under 200 has
    // to come from the shadow.
    in.overlayOpacity = 0;
    card.setInputs(in);
    EXPECT_LT(darkest(bannerCardPixels(card, Qt::white), textArea), 200);
}

TEST(BannerCardView, BlankTextsHideAndTapsReachTheirAction)
{
    int taps = 0;
    int ctas = 0;
    BannerCardInputs in;
    in.headline = QString();
    in.subhead = QStringLiteral("   ");
    in.ctaLabel = QStringLiteral("  ");
    in.onTap = [&] { ++taps; };
    in.onCta = [&] { ++ctas; };
    BannerCardView card(in);
    card.resize(320, 200);
    card.show();
    // The card is painted before ctaRect() is read, here and after each change, so the rectangle
    // belongs to the current inputs.
    bannerCardPixels(card);
    EXPECT_TRUE(card.ctaRect().isEmpty());
    in.ctaLabel = QStringLiteral("Scopri");
    card.setInputs(in);
    bannerCardPixels(card);
    // The click position is taken from this rectangle, so the test can't go on meaningfully with
    // an empty one.
    ASSERT_FALSE(card.ctaRect().isEmpty());
    const QPoint onButton = card.ctaRect().center().toPoint();
    QTest::mouseClick(&card, Qt::LeftButton, {}, onButton);
    EXPECT_FALSE(card.isInkRunning());   // the button has no ink of the card
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_TRUE(card.isInkRunning());
    // One each after two clicks: the button's click did not also reach the card's action, and the
    // card's click did not reach the button's.
    EXPECT_EQ(ctas, 1);
    EXPECT_EQ(taps, 1);
    // Without actions a tap does nothing at all.
    in.onTap = nullptr;
    in.onCta = nullptr;
    // The label is still "Scopri" here; just the two actions are gone, so both clicks have to pass
    // without ink.
    BannerCardView idle(in);
    idle.resize(320, 200);
    idle.show();
    bannerCardPixels(idle);
    QTest::mouseClick(&idle, Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseClick(&idle, Qt::LeftButton, {}, idle.ctaRect().center().toPoint());
    EXPECT_FALSE(idle.isInkRunning());
}

TEST(BannerCardView, APickedImageIsScaledOncePerSize)
{
    BannerCardInputs in;
    in.imageBytes = bannerQuadrantPng(1600, 1200);
    in.imageZoom = 2;
    BannerCardView card(in);
    card.resize(360, 200);
    bannerCardPixels(card);
    // Later counts are compared with this one, so the test doesn't depend on how many scalings the
    // first paint takes.
    const int first = card.scaleCount();
    // Moving the focal point shifts the scaled picture without scaling it again. This is what
    // keeps dragging the picture cheap, so the count must not move in any step. A new zoom changes
    // the scaled size and costs exactly one more.
    for (double fx = 0; fx <= 1.0; fx += 0.1) {
        in.imageFocalX = fx;
        card.setInputs(in);
        bannerCardPixels(card);
    }
    EXPECT_EQ(card.scaleCount(), first);
    in.imageZoom = 3;
    card.setInputs(in);
    bannerCardPixels(card);
    EXPECT_EQ(card.scaleCount(), first + 1);
}

TEST(BannerCardView, APostsBannerTakesThePostsOwnImage)
{
    // Unlike BannerDraft::fromMap, which prefers banner_image_url, a post's card takes image_url
    // and ignores the other. The remaining banner fields are read with the same defaults, such as
    // 0.55 for the overlay.
    const BannerCardInputs in = BannerCardInputs::fromPost(QJsonObject{
        {"image_url", "https://cdn/post.jpg"}, {"image_url_blurhash", "LKO2?U%2Tw=w"},
        {"banner_image_url", "https://cdn/ignored.jpg"}, {"banner_headline", "Sfida"},
        {"banner_text_color", "000000"}, {"banner_image_zoom", 2.5}});
    EXPECT_EQ(in.imageUrl, QStringLiteral("https://cdn/post.jpg"));
    EXPECT_EQ(in.imageBlurhash, QStringLiteral("LKO2?U%2Tw=w"));
    EXPECT_EQ(in.headline, "Sfida");
    EXPECT_EQ(in.textColor.rgba(), 0xFF000000u);
    EXPECT_EQ(in.imageZoom, 2.5);
    EXPECT_EQ(in.overlayOpacity, 0.55);
    EXPECT_FALSE(BannerCardInputs::fromPost(QJsonObject{}).imageUrl.has_value());
}

TEST(BannerCardView, AStoredImageShowsItsBlurHashThenTheLoadedPicture)
{
    QTemporaryDir cache;
    // The shared loader is global, so the test installs one with an empty cache directory: the
    // picture has to come from the backend, not from an earlier run. The directory is declared
    // first and so outlives the loader's use here.
    ImageLoader::setShared(std::make_shared<ImageLoader>(cache.path()));
    testutil::TestApp app;
    QImage green(200, 100, QImage::Format_RGB32);
    green.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    green.save(&buffer, "PNG");
    // The long delay holds the answer back until answerDelayedNow(), which gives the test time to
    // look at the loading state.
    app.backend().on("GET", "/media/banner.png", standin::Reply::bytes(png, "image/png").withDelay(5000));

    BannerCardInputs in;
    in.imageUrl = app.backend().baseUrl() + "/media/banner.png";
    in.imageBlurhash = QStringLiteral("LEHV6nWB2yk8pyo0adR*.7kCMdnj");
    in.overlayOpacity = 0;
    BannerCardView card(in);
    card.resize(300, 200);
    ASSERT_TRUE(card.hasImage());
    EXPECT_EQ(card.netImage()->params().size, NetImageSize::feed);
    ASSERT_TRUE(app.backend().waitForRequests(1));
    // While it loads: the BlurHash, not the black under the picture.
    EXPECT_EQ(card.netImage()->state(), NetImage::State::loading);
    ASSERT_FALSE(card.netImage()->placeholder().isNull());
    const QColor waiting = bannerCardPixels(card, Qt::red).pixelColor(150, 100);
    // A sum above 60 rules out black; the next check rules out that the picture itself is already
    // there.
    EXPECT_GT(waiting.red() + waiting.green() + waiting.blue(), 60);
    EXPECT_NE(waiting.rgb(), QColor(Qt::green).rgb());

    app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return card.netImage()->state() == NetImage::State::loaded; }));
    EXPECT_EQ(bannerCardPixels(card).pixelColor(150, 100).rgb(), QColor(Qt::green).rgb());
    // Takes the test's loader out of the global slot, so that later tests don't load through this
    // cache directory.
    ImageLoader::setShared(nullptr);
}
