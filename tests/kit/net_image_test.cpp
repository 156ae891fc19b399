/*
 * Checks image loading from the placeholder text down to the painted pixels. The encoder in the
 * anonymous namespace turns pictures of known colours into BlurHash strings, which the decoder
 * under test must turn back into nearly the same colours. The fixture gives each test its own test
 * backend, cache folder and shared loader; pictures travel from a served route through that
 * loader, its memory and its disk folder into a view, which is then grabbed and read pixel by
 * pixel. Loads finish asynchronously, so a test has to wait for a view or loader to settle before
 * it looks at the result.
 */
#include "core/theme/theme.h"
#include "kit/blurhash.h"
#include "kit/net_avatar.h"
#include "kit/net_image.h"
#include "kit/net_image_loader.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// ---- a small BlurHash encoder of our own, to build hashes whose colours are known

const char kDigits[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz#$%*+,-.:;=?@[]^_{|}~";

// Fills the digits from the last to the first, so short values get leading zeros: base83(100, 2)
// takes 100 % 83 = 17, which is H, then 1, and gives "1H". A value of 83^length or more would
// silently lose its highest digits, and a negative one would index before the table, so callers
// must pass a length that fits.
QString base83(int value, int length)
{
    QString out(length, QLatin1Char('0'));
    for (int i = length - 1; i >= 0; --i, value /= 83)
        out[i] = QLatin1Char(kDigits[value % 83]);
    return out;
}

// The sRGB transfer curve: channel values are not proportional to light, and the averages in
// encodeBlurHash must be taken over light. For example 128 is about half of 255 but gives only
// about 0.216.
double toLinear(int v)
{
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int toSrgb(double v)
{
    // Rounding in the sums can leave a value slightly outside 0..1; clamping first also keeps a
    // negative one away from pow. The 0.5 added below makes the truncating int cast round to the
    // nearest step.
    v = std::clamp(v, 0.0, 1.0);
    const double c = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return std::clamp(int(c * 255 + 0.5), 0, 255);
}

// Projects the picture onto countX by countY cosine waves and writes the weights as digits: one
// for the counts, one for the largest weight, four for the average colour and two for each further
// wave, so 4 + 2 * countX * countY characters. Both counts must be 1 to 9 for the first digit to
// hold them, and the image must not be empty, because the sums are divided by its pixel count.
QString encodeBlurHash(const QImage& image, int countX, int countY)
{
    const int w = image.width();
    const int h = image.height();
    std::vector<std::array<double, 3>> factors;
    // The order of the loops is part of the format: the horizontal index runs fastest, so wave (i,
    // j) lands at j * countX + i and the average colour is always factors[0].
    for (int j = 0; j < countY; ++j) {
        for (int i = 0; i < countX; ++i) {
            std::array<double, 3> f{0, 0, 0};
            // Wave (0, 0) is constant, so its sum is a plain average and needs no scaling. For a
            // wave along one axis the square of the cosine averages one half, and the factor 2
            // makes up for that.
            const double norm = (i == 0 && j == 0) ? 1.0 : 2.0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const double basis =
                        norm * std::cos(M_PI * i * x / w) * std::cos(M_PI * j * y / h);
                    const QRgb p = image.pixel(x, y);
                    f[0] += basis * toLinear(qRed(p));
                    f[1] += basis * toLinear(qGreen(p));
                    f[2] += basis * toLinear(qBlue(p));
                }
            }
            for (double& v : f)
                v /= w * h;
            factors.push_back(f);
        }
    }
    // Packs both counts into one digit. For 4 by 3 this is 3 + 2 * 9 = 21, the digit L, and the
    // largest, 9 by 9, gives 80, still below 83.
    QString hash = base83((countX - 1) + (countY - 1) * 9, 1);
    double maxAc = 0;
    for (size_t k = 1; k < factors.size(); ++k)
        for (double v : factors[k])
            maxAc = std::max(maxAc, std::abs(v));
    // The largest weight is stored in steps of 1/166, so that one digit covers weights up to 0.5:
    // 0.5 * 166 - 0.5 is cut to 82, and realMax becomes 83 / 166 = 0.5 again. The added 1 keeps
    // realMax above zero, so quant never divides by zero, not even for a one-coloured picture.
    const int quantMax = factors.size() > 1 ? std::clamp(int(maxAc * 166 - 0.5), 0, 82) : 0;
    const double realMax = (quantMax + 1) / 166.0;
    hash += base83(quantMax, 1);
    const auto& dc = factors[0];
    // The average goes back to sRGB and is packed as 0xRRGGBB. Four digits are enough, as 83^4 is
    // 47458321 and the largest colour is 16777215.
    hash += base83((toSrgb(dc[0]) << 16) + (toSrgb(dc[1]) << 8) + toSrgb(dc[2]), 4);
    // Maps a weight between -realMax and realMax to a level from 0 to 18, with 9 for zero. The
    // signed square root spends more levels on small weights: a quarter of realMax has the root
    // 0.5 and becomes floor(4.5 + 9.5) = 14. The clamp is needed because realMax, being rounded,
    // can be a little below the true maximum.
    const auto quant = [&](double v) {
        const double s = std::copysign(std::sqrt(std::abs(v / realMax)), v);
        return std::clamp(int(std::floor(s * 9 + 9.5)), 0, 18);
    };
    for (size_t k = 1; k < factors.size(); ++k) {
        const auto& f = factors[k];
        // Three levels of 19 make at most 19^3 = 6859 combinations, which fit in two digits
        // because 83^2 is 6889.
        hash += base83(quant(f[0]) * 19 * 19 + quant(f[1]) * 19 + quant(f[2]), 2);
    }
    return hash;
}

QImage solid(const QColor& colour, QSize size = {16, 16})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// PNG keeps the pixels exactly, so a colour difference seen after loading comes from scaling or
// painting and not from the file format.
QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Deterministic noise: a PNG that does not compress to almost nothing.
QImage noise(quint32 seed, QSize size = {32, 32})
{
    // The seed alone decides the pixels, so different seeds give different files. The generated
    // value has its top byte forced to 0xFF, as an RGB32 image expects.
    QRandomGenerator random(seed);
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000);
    return image;
}

// Compares channel by channel, alpha included, so one channel beyond the tolerance is enough to
// make the colours differ. The default of 2 leaves room for rounding; tests that scale a
// two-coloured picture pass more.
bool imageColorNear(QColor a, QColor b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Renders the widget into a picture, so the point is in the picture's own pixels. It matches
// widget coordinates while the device pixel ratio is 1.
QColor pixelAt(QWidget& widget, QPoint at)
{
    return widget.grab().toImage().pixelColor(at);
}

const QColor kSentinel = QColor(255, 0, 255); // the host's background

// A top-level host with a known background, so that clipped corners can be read back.
struct Host {
    QWidget window;
    // The layout makes the content a child of the window, which deletes it. Callers therefore pass
    // a widget made with new, and must not use it after the Host has gone out of scope.
    explicit Host(QWidget* content)
    {
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, kSentinel);
        window.setPalette(palette);
        auto* layout = new QVBoxLayout(&window);
        // Without margins the content starts at the window's corner, so a point in the grabbed
        // window is the same point in the view.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        window.show();
    }
};

// Every test gets a new fixture object, and with it an empty cache folder. SetUp replaces the
// shared loader as well, so nothing that another test kept in memory or on disk can satisfy a load
// here and upset the request counts.
class NetImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_cache.isValid());
        ImageLoader::setShared(std::make_shared<ImageLoader>(m_cache.path()));
    }
    void TearDown() override
    {
        // Lets running loads finish before the shared loader is released. The outcome is ignored
        // on purpose: a load that hangs costs three seconds and does not fail the test.
        testutil::waitUntil([] { return imageLoader().inFlight() == 0; }, 3000);
        ImageLoader::setShared(nullptr);
    }
    QString url(const QString& path) { return m_app.backend().baseUrl() + path; }
    // Answers GET on the path with the picture as a PNG, whatever the query is. Tests may serve a
    // path again with another picture, and the later one has to win: the rendition test serves one
    // path four times in different colours. The delay keeps a load in flight long enough to be
    // observed.
    void serve(const QString& path, const QImage& image, int delayMs = 0)
    {
        m_app.backend().on(
            QStringLiteral("GET"), path,
            standin::Reply::bytes(pngOf(image), QStringLiteral("image/png")).withDelay(delayMs));
    }
    // A failed or empty view counts as settled too, so tests still have to check the state
    // afterwards. The fade matters because a grab in the middle of it would show mixed colours.
    static bool settled(const NetImage& view)
    {
        return view.state() != NetImage::State::loading && !view.isFading();
    }
    // Waits for the load to end, then runs its fade-in to the end at once.
    static bool settle(NetImage& view)
    {
        if (!testutil::waitUntil([&] { return view.state() != NetImage::State::loading; }))
            return false;
        testutil::finishAnimations(&view);
        return settled(view);
    }

    testutil::TestApp m_app;
    QTemporaryDir m_cache;
};

} // namespace

// ---- BlurHash

TEST(BlurHashTest, SolidColoursRoundTripThroughOurEncoder)
{
    const QList<QColor> colours{QColor(255, 89, 0), QColor(20, 20, 20), QColor(0, 128, 255),
                                QColor(250, 250, 250), QColor(10, 200, 90)};
    for (const QColor& colour : colours) {
        // One component: the average colour alone, the same on every pixel.
        const QString hash = encodeBlurHash(solid(colour), 1, 1);
        ASSERT_TRUE(BlurHash::isValid(hash)) << hash.toStdString();
        // One digit for the counts, one for the largest weight and four for the average colour; a
        // single component adds nothing more.
        ASSERT_EQ(hash.size(), 6);
        const QImage decoded = BlurHash::decode(hash, 8, 6);
        ASSERT_EQ(decoded.size(), QSize(8, 6));
        for (QPoint p : {QPoint(0, 0), QPoint(7, 5), QPoint(3, 2)})
            EXPECT_TRUE(imageColorNear(decoded.pixelColor(p), colour, 1))
                << colour.name().toStdString() << " got "
                << decoded.pixelColor(p).name().toStdString();
    }
}

TEST(BlurHashTest, AverageColourDigitsDecodeByHand)
{
    // "HV6n" in base 83 is 17*83^3 + 31*83^2 + 6*83 + 49 = 9934485 = 0x979695.
    const QImage decoded = BlurHash::decode(QStringLiteral("00HV6n"), 3, 3);
    // The two leading zeros mean one component in each direction and an unused largest weight, so
    // the four digits after them decide every pixel.
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.pixelColor(1, 1), QColor(0x97, 0x96, 0x95));
    EXPECT_TRUE(BlurHash::isValid(QStringLiteral("LEHV6nWB2yk8pyo0adR*.7kCMdnj")));
}

TEST(BlurHashTest, TwoToneImageKeepsItsSidesAndPunchStrengthensThem)
{
    struct Case {
        const char* name;
        QSize size;
        int countX, countY;
        QPoint first, second; // a pixel in the red half, one in the blue half
    };
    // The sampled points lie two pixels from the outer ends, far from the seam, where so few waves
    // can only give a soft transition. The last row uses different counts on the two axes, so a
    // decoder that swapped them would go wrong; its hash has 4 + 2 * 15 = 34 characters.
    const std::vector<Case> cases{
        {"left and right", {32, 8}, 4, 1, {2, 4}, {29, 4}},
        {"top and bottom", {8, 32}, 1, 4, {4, 2}, {4, 29}},
        {"both axes counted", {32, 32}, 5, 3, {2, 16}, {29, 16}},
    };
    for (const Case& c : cases) {
        QImage image(c.size, QImage::Format_RGB32);
        image.fill(QColor(30, 60, 220));
        // The direction of the split follows from the sample points: the same row for both means
        // left and right, otherwise top and bottom.
        const bool horizontal = c.first.y() == c.second.y();
        for (int y = 0; y < c.size.height(); ++y)
            for (int x = 0; x < c.size.width(); ++x)
                if ((horizontal ? x : y) < (horizontal ? c.size.width() : c.size.height()) / 2)
                    image.setPixelColor(x, y, QColor(220, 40, 30));
        const QString hash = encodeBlurHash(image, c.countX, c.countY);
        ASSERT_EQ(hash.size(), 4 + 2 * c.countX * c.countY) << c.name;
        const QImage plain = BlurHash::decode(hash, c.size.width(), c.size.height());
        const QImage punched = BlurHash::decode(hash, c.size.width(), c.size.height(), 2.0);
        ASSERT_FALSE(plain.isNull()) << c.name;
        const QColor red = plain.pixelColor(c.first);
        const QColor blue = plain.pixelColor(c.second);
        EXPECT_GT(red.red(), red.blue()) << c.name;
        EXPECT_GT(blue.blue(), blue.red()) << c.name;
        // The original halves are 220 - 30 = 190 apart in red. The waves soften that and
        // quantising shifts it, so the test asks for a clear gap and not for the exact colours.
        EXPECT_GT(red.red() - blue.red(), 80) << c.name;
        const int punchedSpread =
            punched.pixelColor(c.first).red() - punched.pixelColor(c.second).red();
        EXPECT_GT(punchedSpread, red.red() - blue.red()) << c.name;
    }
}

TEST(BlurHashTest, InvalidInputGivesNullImage)
{
    const QString good = encodeBlurHash(solid(Qt::red), 4, 3);
    // Position 7 belongs to the first pair after the average colour, and position 3, used for the
    // accented letter below, lies within the average colour. Both strings keep the right length,
    // so it is the character itself that must be refused.
    QString foreign = good;
    foreign[7] = QLatin1Char('"');
    QString accented = good;
    accented[3] = QChar(0xE9);
    struct Case {
        QString hash;
        int w, h;
        const char* name;
    };
    // The row named "-" is the one that must decode. Its four last digits make 83^4 - 1 =
    // 47458320, more than 0xFFFFFF, so an average beyond 24 bits is no reason for a null image.
    // The hash in good stands for 4 by 3 components and has 28 characters; two fewer or two more
    // no longer match its first digit.
    const std::vector<Case> cases{
        {QString(), 32, 32, "empty"},
        {QStringLiteral("L"), 32, 32, "one character"},
        {good.left(good.size() - 2), 32, 32, "shorter than its component count"},
        {good + QStringLiteral("00"), 32, 32, "longer than its component count"},
        {foreign, 32, 32, "a character outside base 83"},
        {accented, 32, 32, "a non-ASCII character"},
        {QStringLiteral("00~~~~"), 32, 32, "-"}, // valid 1x1: the size guard cases follow
        {good, 0, 32, "zero width"},
        {good, 32, -1, "negative height"},
        {good, BlurHash::maxDecodeSide + 1, 8, "too wide"},
    };
    for (const Case& c : cases) {
        const QImage decoded = BlurHash::decode(c.hash, c.w, c.h);
        if (QLatin1String(c.name) == QLatin1String("-")) {
            EXPECT_FALSE(decoded.isNull());
            continue;
        }
        EXPECT_TRUE(decoded.isNull()) << c.name;
    }
    EXPECT_FALSE(BlurHash::isValid(foreign));
    // Five characters cannot even hold the fixed part of six.
    EXPECT_FALSE(BlurHash::isValid(good.left(5)));
}

// ---- geometry helpers

TEST(NetImageGeometryTest, FitsPlaceTheImageInItsBox)
{
    struct Case {
        ImageFit fit;
        Qt::Alignment align;
        QRectF expected;
    };
    const QSizeF image(200, 100);
    const QRectF box(0, 0, 100, 100);
    // Contain takes the smaller scale, min(100/200, 100/100) = 0.5, which gives 100 x 50 and
    // leaves 50 rows to share: y is 25 when centred and 0 at the top. Cover takes the larger, 1.0,
    // so the picture is 100 too wide and starts at -50 when centred. The result may thus reach
    // beyond the box, and whoever paints it has to clip.
    const std::vector<Case> cases{
        {ImageFit::fill, Qt::AlignCenter, QRectF(0, 0, 100, 100)},
        {ImageFit::contain, Qt::AlignCenter, QRectF(0, 25, 100, 50)},
        {ImageFit::contain, Qt::AlignTop, QRectF(0, 0, 100, 50)},
        {ImageFit::cover, Qt::AlignCenter, QRectF(-50, 0, 200, 100)},
        {ImageFit::cover, Qt::AlignLeft | Qt::AlignVCenter, QRectF(0, 0, 200, 100)},
        {ImageFit::fitHeight, Qt::AlignRight | Qt::AlignVCenter, QRectF(-100, 0, 200, 100)},
        {ImageFit::none, Qt::AlignCenter, QRectF(-50, 0, 200, 100)},
        {ImageFit::scaleDown, Qt::AlignCenter, QRectF(0, 25, 100, 50)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fittedImageRect(image, box, c.fit, c.align), c.expected) << int(c.fit);
    // A small image is never enlarged by scaleDown.
    EXPECT_EQ(fittedImageRect(QSizeF(20, 10), box, ImageFit::scaleDown), QRectF(40, 45, 20, 10));
}

TEST(NetImageGeometryTest, ScalingForATargetOnlyShrinksAndStillCovers)
{
    struct Case {
        QSize target;
        QSize expected;
    };
    const QImage image = solid(Qt::blue, {40, 20});
    // For 10 x 10 the larger of 10/40 and 10/20 wins, so 40 x 20 becomes 20 x 10 and still covers
    // the target. A side of zero places no demand, which leaves 10/40 and gives 10 x 5. A target
    // larger than the picture, or an invalid one, leaves it at its own size.
    const std::vector<Case> cases{
        {QSize(10, 10), QSize(20, 10)},
        {QSize(100, 100), QSize(40, 20)},
        {QSize(10, 0), QSize(10, 5)},
        {QSize(), QSize(40, 20)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scaledToCover(image, c.target).size(), c.expected)
            << c.target.width() << 'x' << c.target.height();
}

// ---- loader and views against the stand-in backend

TEST_F(NetImageTest, ImageLoadsAndIsShownAtEachRendition)
{
    struct Case {
        NetImageSize size;
        QString stored;      // as a record holds it
        QString requestPath; // what the backend must be asked
        QString query;
        QColor colour;
    };
    const QString storage = QStringLiteral("/storage/v1/object/public/avatars/a.png");
    const QString render = QStringLiteral("/storage/v1/render/image/public/avatars/a.png");
    // A stored value may be a bare path, which is completed with the backend's address, or a full
    // storage address, which is turned into a render request for the smaller sizes. Avatars ask
    // for a square; thumb and feed fix the width alone.
    const std::vector<Case> cases{
        {NetImageSize::full, QStringLiteral("/media/red.png"), QStringLiteral("/media/red.png"),
         QString(), QColor(220, 30, 30)},
        {NetImageSize::avatarSm, url(storage), render,
         QStringLiteral("width=96&height=96&quality=75&resize=cover"), QColor(30, 200, 30)},
        {NetImageSize::avatarMd, url(storage), render,
         QStringLiteral("width=192&height=192&quality=75&resize=cover"), QColor(30, 30, 200)},
        {NetImageSize::thumb, url(storage), render,
         QStringLiteral("width=320&quality=75&resize=cover"), QColor(200, 200, 30)},
        {NetImageSize::feed, url(storage), render,
         QStringLiteral("width=800&quality=75&resize=cover"), QColor(30, 200, 200)},
    };
    for (const Case& c : cases) {
        m_app.backend().clearRequests();
        // The disk folder is not emptied between the rows. One request per row is still expected,
        // since the renditions differ in their query and must not be served from each other's
        // file.
        imageLoader().clearMemory();
        serve(c.requestPath, solid(c.colour, {64, 64}));
        NetImageParams params;
        params.url = c.stored;
        params.size = c.size;
        params.width = 40;
        params.height = 40;
        NetImage view(params);
        view.show();
        ASSERT_TRUE(settle(view)) << c.requestPath.toStdString();
        EXPECT_EQ(view.state(), NetImage::State::loaded) << view.error().toStdString();
        EXPECT_TRUE(imageColorNear(pixelAt(view, {20, 20}), c.colour)) << int(c.size);
        const auto requests = m_app.backend().requestsTo(QStringLiteral("GET"), c.requestPath);
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests.first().query, c.query);
    }
}

TEST_F(NetImageTest, TwoViewsOfOneUrlMakeOneRequest)
{
    serve(QStringLiteral("/media/shared.png"), solid(QColor(10, 120, 240)), 50);
    NetImageParams params;
    params.url = url(QStringLiteral("/media/shared.png"));
    params.width = 30;
    params.height = 30;
    NetImage first(params);
    NetImage second(params);
    // Both views exist before the event loop has run, and the delayed answer is still outstanding,
    // so the second view must have joined the first one's load.
    EXPECT_EQ(imageLoader().inFlight(), 1);
    ASSERT_TRUE(testutil::waitUntil([&] { return settled(first) && settled(second); }));
    for (NetImage* view : {&first, &second}) {
        EXPECT_EQ(view->state(), NetImage::State::loaded);
        EXPECT_TRUE(imageColorNear(pixelAt(*view, {15, 15}), QColor(10, 120, 240)));
    }
    EXPECT_EQ(m_app.backend()
                  .requestsTo(QStringLiteral("GET"), QStringLiteral("/media/shared.png"))
                  .size(),
              1);
}

TEST_F(NetImageTest, DiskCacheServesANewLoaderWithoutARequest)
{
    const QString path = QStringLiteral("/media/disk.png");
    serve(path, solid(QColor(240, 140, 10)));
    bool done = false;
    // The flag is set by a successful result alone, so a failed load shows up as a timeout on the
    // next line.
    imageLoader().load(url(path), {}, nullptr, [&](const ImageResult& r) { done = r.ok(); });
    ASSERT_TRUE(testutil::waitUntil([&] { return done; }));
    EXPECT_TRUE(QFile::exists(imageLoader().diskPath(url(path))));

    // A new loader on the same folder starts with empty memory, which leaves the file on disk as
    // the one source that needs no request.
    ImageLoader::setShared(std::make_shared<ImageLoader>(m_cache.path()));
    m_app.backend().clearRoutes(); // a request now would answer 404
    m_app.backend().clearRequests();
    NetImageParams params;
    params.url = url(path);
    params.width = 20;
    params.height = 20;
    NetImage view(params);
    ASSERT_TRUE(testutil::waitUntil([&] { return settled(view); }));
    EXPECT_EQ(view.state(), NetImage::State::loaded);
    EXPECT_TRUE(imageColorNear(pixelAt(view, {10, 10}), QColor(240, 140, 10)));
    EXPECT_EQ(m_app.backend().count(), 0);
}

TEST_F(NetImageTest, FailedLoadShowsTheFallbackCentredAndClipped)
{
    struct Case {
        const char* name;
        std::optional<standin::Reply> reply; // none: no route, the backend answers 404
        QString error;
    };
    // Covers a refused request, a good answer with a body that is no picture, a server error and a
    // connection closed without an answer. The last row names no message, so the text is left open
    // there.
    const std::vector<Case> cases{
        {"404", std::nullopt, QStringLiteral("HTTP 404")},
        {"garbage body", standin::Reply::bytes("certainly not a png", QStringLiteral("image/png")),
         QStringLiteral("not an image")},
        {"500", standin::Reply::bytes("oops", QStringLiteral("text/plain"), 500),
         QStringLiteral("HTTP 500")},
        {"dropped", standin::Reply::empty(200).withFault(standin::Fault::CloseWithoutAnswer),
         QString()},
    };
    const QColor background(20, 60, 20);
    const QColor fallbackColour(230, 230, 40);
    for (const Case& c : cases) {
        const QString path = QStringLiteral("/media/broken-%1.png")
                                 .arg(QString::fromLatin1(c.name).replace(' ', '-'));
        if (c.reply)
            m_app.backend().on(QStringLiteral("GET"), path, *c.reply);
        auto* fallback = new QWidget;
        fallback->setAutoFillBackground(true);
        QPalette palette = fallback->palette();
        palette.setColor(QPalette::Window, fallbackColour);
        fallback->setPalette(palette);
        fallback->setFixedSize(20, 20);
        NetImageParams params;
        params.url = url(path);
        params.width = 60;
        params.height = 60;
        params.circle = true;
        params.backgroundColor = background;
        params.fallback = fallback;
        auto* view = new NetImage(params);
        Host host(view);
        ASSERT_TRUE(testutil::waitUntil([&] { return settled(*view); })) << c.name;
        EXPECT_EQ(view->state(), NetImage::State::failed) << c.name;
        EXPECT_TRUE(view->error().contains(c.error))
            << c.name << ": " << view->error().toStdString();
        EXPECT_TRUE(fallback->isVisible()) << c.name;
        EXPECT_EQ(fallback->geometry().center(), view->rect().center()) << c.name;
        // The view is a circle of radius 30 with the 20 x 20 fallback in its middle. (30, 30) hits
        // the fallback, (30, 4) lies above it but inside the circle, and (1, 1) is about 41 from
        // the centre, so the host must show through.
        const QImage shot = host.window.grab().toImage();
        EXPECT_TRUE(imageColorNear(shot.pixelColor(30, 30), fallbackColour)) << c.name;
        EXPECT_TRUE(imageColorNear(shot.pixelColor(30, 4), background)) << c.name;
        EXPECT_TRUE(imageColorNear(shot.pixelColor(1, 1), kSentinel)) << c.name << " corner not clipped";
        // Nothing that failed is kept for the next run.
        EXPECT_FALSE(QFile::exists(imageLoader().diskPath(*view->resolvedUrl()))) << c.name;
    }
}

TEST_F(NetImageTest, LoadedImageIsFittedAndCutToItsShapeWithCleanEdges)
{
    // Left half red, right half blue: the sides must not take the other half's colour.
    QImage halves(40, 20, QImage::Format_RGB32);
    halves.fill(QColor(0, 0, 230));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            halves.setPixelColor(x, y, QColor(230, 0, 0));
    serve(QStringLiteral("/media/halves.png"), halves);
    const QColor red(230, 0, 0), blue(0, 0, 230);
    struct Case {
        const char* name;
        ImageFit fit;
        bool circle;
        std::optional<qreal> radius;
        QPoint redAt, blueAt;  // inside the picture
        QList<QPoint> outside; // the host's background shows
    };
    // The view is 80 x 60: contain puts the 80 x 40 picture in rows 10..49.
    const std::vector<Case> cases{
        {"rounded cover", ImageFit::cover, false, 12.0, {2, 30}, {77, 30}, {{0, 0}, {79, 0}, {0, 59}, {79, 59}}},
        {"circle fill", ImageFit::fill, true, std::nullopt, {1, 30}, {78, 30}, {{2, 2}, {77, 57}}},
        {"rounded contain", ImageFit::contain, false, 8.0, {0, 30}, {79, 30}, {{40, 3}, {40, 56}, {0, 0}}},
        {"square contain", ImageFit::contain, false, std::nullopt, {0, 11}, {79, 48}, {{40, 3}, {40, 56}}},
    };
    for (const Case& c : cases) {
        NetImageParams params;
        params.url = url(QStringLiteral("/media/halves.png"));
        params.width = 80;
        params.height = 60;
        params.fit = c.fit;
        params.circle = c.circle;
        params.cornerRadius = c.radius;
        auto* view = new NetImage(params);
        Host host(view);
        // The fade has to be over before the grab, or the colours would be blended with what lies
        // beneath.
        ASSERT_TRUE(settle(*view)) << c.name;
        ASSERT_EQ(view->state(), NetImage::State::loaded) << c.name;
        const QImage shot = host.window.grab().toImage();
        EXPECT_TRUE(imageColorNear(shot.pixelColor(c.redAt), red, 6))
            << c.name << " " << shot.pixelColor(c.redAt).name().toStdString();
        EXPECT_TRUE(imageColorNear(shot.pixelColor(c.blueAt), blue, 6))
            << c.name << " " << shot.pixelColor(c.blueAt).name().toStdString();
        for (const QPoint& p : c.outside)
            EXPECT_TRUE(imageColorNear(shot.pixelColor(p), kSentinel))
                << c.name << " at " << p.x() << "," << p.y() << " "
                << shot.pixelColor(p).name().toStdString();
    }
}

TEST_F(NetImageTest, BlurHashPlaceholderShowsWhileLoading)
{
    const QColor placeholderColour(40, 90, 200);
    const QColor background(10, 150, 10);
    const QColor imageColour(230, 40, 40);
    struct Case {
        QString blurHash;
        QColor whileLoading;
    };
    const std::vector<Case> cases{
        {encodeBlurHash(solid(placeholderColour), 1, 1), placeholderColour},
        {QString(), background},                     // no placeholder: the background shows
        {QStringLiteral("not a hash!"), background}, // an undecodable hash neither
    };
    // Each case gets its own path; with a shared one the picture would already be in memory and
    // the loading state would never be seen.
    int n = 0;
    for (const Case& c : cases) {
        const QString path = QStringLiteral("/media/slow-%1.png").arg(n++);
        // Held until the placeholder has been looked at.
        serve(path, solid(imageColour), 60000);
        NetImageParams params;
        params.url = url(path);
        params.width = 50;
        params.height = 50;
        params.cornerRadius = 12;
        params.backgroundColor = background;
        params.blurHash = c.blurHash;
        NetImage view(params);
        view.show();
        ASSERT_EQ(view.state(), NetImage::State::loading);
        EXPECT_EQ(view.placeholder().isNull(), c.whileLoading == background);
        const QColor shown = pixelAt(view, {25, 25});
        // Checked again after the grab, to be sure that the pixel just read was painted while the
        // picture was still missing.
        ASSERT_EQ(view.state(), NetImage::State::loading);
        EXPECT_TRUE(imageColorNear(shown, c.whileLoading))
            << shown.name().toStdString() << " for " << c.blurHash.toStdString();
        // The request must have reached the backend before its held answer can be released.
        ASSERT_TRUE(testutil::waitUntil(
            [&] { return !m_app.backend().requestsTo(QStringLiteral("GET"), path).isEmpty(); }));
        m_app.backend().answerDelayedNow();
        ASSERT_TRUE(settle(view));
        EXPECT_TRUE(imageColorNear(pixelAt(view, {25, 25}), imageColour));
    }
}

TEST_F(NetImageTest, ImagesFetchedFadeInAndMemoryHitsShowAtOnce)
{
    const QString path = QStringLiteral("/media/warm.png");
    serve(path, solid(QColor(90, 40, 160)));
    imageLoader().precache(url(path));
    ASSERT_TRUE(testutil::waitUntil([&] { return !imageLoader().cached(url(path)).isNull(); }));
    NetImageParams params;
    params.url = url(path);
    NetImage view(params);
    // No event loop has run since the constructor, so a memory hit must be shown by the
    // constructor itself, without a fade.
    EXPECT_EQ(view.state(), NetImage::State::loaded);
    EXPECT_FALSE(view.isFading());
    EXPECT_EQ(m_app.backend().count(), 1);

    // Clearing memory leaves the file on disk, so this view has to load asynchronously, and that
    // is what makes it fade in.
    imageLoader().clearMemory();
    NetImage fetched(params);
    ASSERT_TRUE(testutil::waitUntil([&] { return fetched.state() == NetImage::State::loaded; }));
    EXPECT_TRUE(fetched.isFading());
    ASSERT_TRUE(testutil::waitUntil([&] { return !fetched.isFading(); }, NetImage::fadeMs * 10));
}

TEST_F(NetImageTest, LoaderScalesForTheTargetAndDropsCallbacksOfDeadContexts)
{
    const QString path = QStringLiteral("/media/wide.png");
    serve(path, solid(QColor(0, 90, 90), {80, 40}), 50);
    QSize got;
    bool deadCalled = false;
    auto* dead = new QObject;
    QObject alive;
    // The picture is 80 x 40, so covering 20 x 20 takes the larger of 20/80 and 20/40 and gives 40
    // x 20.
    imageLoader().load(url(path), {20, 20}, &alive,
                       [&](const ImageResult& r) { got = r.image.size(); });
    imageLoader().load(url(path), {}, dead, [&](const ImageResult&) { deadCalled = true; });
    // Destroyed before the event loop runs, so the load is still under way and its callback must
    // be dropped.
    delete dead;
    ASSERT_TRUE(testutil::waitUntil([&] { return got.isValid(); }));
    EXPECT_EQ(got, QSize(40, 20));
    EXPECT_EQ(imageLoader().cached(url(path), {20, 20}).size(), QSize(40, 20));
    // Only the dead context asked for the whole picture: it was decoded at the size asked.
    EXPECT_TRUE(imageLoader().cached(url(path)).isNull());
    // The flag below proves something only once no load is left that could still call back.
    testutil::waitUntil([&] { return imageLoader().inFlight() == 0; });
    EXPECT_FALSE(deadCalled);

    // From the disk: one asking for a small copy starts the decode at its size; one asking
    // for the whole picture meanwhile gets it, decoded again, and both sizes are kept.
    imageLoader().clearMemory();
    QSize small;
    QSize whole;
    imageLoader().load(url(path), {10, 10}, &alive, [&](const ImageResult& r) { small = r.image.size(); });
    imageLoader().load(url(path), {}, &alive, [&](const ImageResult& r) { whole = r.image.size(); });
    ASSERT_TRUE(testutil::waitUntil([&] { return small.isValid() && whole.isValid(); }));
    EXPECT_EQ(small, QSize(20, 10));
    EXPECT_EQ(whole, QSize(80, 40));
    EXPECT_EQ(imageLoader().cached(url(path), {10, 10}).size(), QSize(20, 10));
    EXPECT_EQ(imageLoader().cached(url(path)).size(), QSize(80, 40));
    // Counts the whole test so far: the first two loads shared one request, and the later two were
    // read from the disk.
    EXPECT_EQ(m_app.backend().requestsTo(QStringLiteral("GET"), path).size(), 1);

    // A view closed while its image loads is harmless.
    serve(QStringLiteral("/media/late.png"), solid(Qt::white), 100);
    NetImageParams params;
    params.url = url(QStringLiteral("/media/late.png"));
    delete new NetImage(params);
    // Waiting here lets the load end after its view is gone, which is the moment when a stale
    // pointer would be used.
    ASSERT_TRUE(testutil::waitUntil([&] { return imageLoader().inFlight() == 0; }));
}

TEST_F(NetImageTest, DiskCacheEvictsOldestFirstAndRefetchesExpiredEntries)
{
    QList<QByteArray> bodies;
    qint64 total = 0;
    for (int i = 0; i < 3; ++i) {
        bodies << pngOf(noise(7 + i));
        total += bodies.last().size();
        m_app.backend().on(QStringLiteral("GET"), QStringLiteral("/media/n%1.png").arg(i),
                           standin::Reply::bytes(bodies.last(), QStringLiteral("image/png")));
    }
    // One byte less than the sum means that two of the files fit and the third forces one out.
    ImageLoader loader(m_cache.path(), total - 1); // all three do not fit
    const auto fetch = [&](int i) {
        bool done = false;
        loader.load(url(QStringLiteral("/media/n%1.png").arg(i)), {}, nullptr,
                    [&](const ImageResult& r) { done = r.ok(); });
        return testutil::waitUntil([&] { return done; });
    };
    const auto file = [&](int i) {
        return loader.diskPath(url(QStringLiteral("/media/n%1.png").arg(i)));
    };
    // Sets the file's modification time back, because files written moments apart could not be
    // told apart by age. An ASSERT inside this lambda leaves the lambda only; the test itself
    // carries on.
    const auto age = [&](int i, qint64 secs) {
        QFile f(file(i));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-secs),
                                  QFileDevice::FileModificationTime));
    };
    ASSERT_TRUE(fetch(0));
    ASSERT_TRUE(fetch(1));
    age(0, 3 * 3600);
    age(1, 2 * 3600);
    // Writing the third file exceeds the limit. The first is now three hours old and the second
    // two, so the first must go and its removal must be enough.
    ASSERT_TRUE(fetch(2));
    EXPECT_FALSE(QFile::exists(file(0)));
    EXPECT_TRUE(QFile::exists(file(1)));
    EXPECT_TRUE(QFile::exists(file(2)));

    // Older than the lifetime: fetched again rather than served from disk.
    ImageLoader fresh(m_cache.path());
    fresh.setMaxAgeDays(1);
    age(1, 2 * 24 * 3600);
    m_app.backend().clearRequests();
    bool done = false;
    fresh.load(url(QStringLiteral("/media/n1.png")), {}, nullptr,
               [&](const ImageResult& r) { done = r.ok(); });
    ASSERT_TRUE(testutil::waitUntil([&] { return done; }));
    EXPECT_EQ(m_app.backend().count(), 1);
    // ...and served from disk while young.
    fresh.clearMemory();
    done = false;
    fresh.load(url(QStringLiteral("/media/n2.png")), {}, nullptr,
               [&](const ImageResult& r) { done = r.ok(); });
    ASSERT_TRUE(testutil::waitUntil([&] { return done; }));
    EXPECT_EQ(m_app.backend().count(), 1);
}

TEST_F(NetImageTest, AvatarWithoutUrlShowsItsInitialOnTheCircle)
{
    struct Case {
        std::optional<QString> url;
        QString name;
        QString initial;
    };
    // A missing, blank or null address must all lead to the fallback without a request. The
    // initial skips leading spaces, is put in upper case beyond ASCII too, and becomes a question
    // mark when there is no name.
    const std::vector<Case> cases{
        {std::nullopt, QStringLiteral("marta"), QStringLiteral("M")},
        {QStringLiteral("   "), QStringLiteral("  luca"), QStringLiteral("L")},
        {QString(), QStringLiteral("émile"), QStringLiteral("É")},
        {std::nullopt, QString(), QStringLiteral("?")},
    };
    for (const Case& c : cases) {
        NetAvatarParams params;
        params.url = c.url;
        params.radius = 24;
        params.backgroundColor = AppColors::primary;
        params.fallback = NetAvatar::initialFallback(c.name, 24);
        auto* avatar = new NetAvatar(params);
        Host host(avatar);
        host.window.resize(48, 48);
        ASSERT_TRUE(testutil::waitUntil([&] { return avatar->isVisible(); }));
        EXPECT_EQ(avatar->state(), NetImage::State::empty);
        EXPECT_EQ(avatar->size(), QSize(48, 48));
        auto* label = qobject_cast<QLabel*>(avatar->fallback());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), c.initial);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->geometry().center(), avatar->rect().center());
        const QImage shot = host.window.grab().toImage();
        // The circle has radius 24 around the middle of the 48 x 48 view: (24, 2) is just inside
        // its top, while (1, 1) is about 32 from the centre and shows the host.
        EXPECT_TRUE(imageColorNear(shot.pixelColor(24, 2), AppColors::primary));
        EXPECT_TRUE(imageColorNear(shot.pixelColor(1, 1), kSentinel));
        // The letter is drawn: some pixel in the middle is far from the circle's colour.
        bool letter = false;
        // Searches the middle 20 x 20 pixels instead of a fixed point, since the letter's shape
        // depends on the font. The wide tolerance of 60 keeps small shading differences from
        // passing as a letter.
        for (int y = 14; y < 34 && !letter; ++y)
            for (int x = 14; x < 34 && !letter; ++x)
                letter = !imageColorNear(shot.pixelColor(x, y), AppColors::primary, 60);
        EXPECT_TRUE(letter) << c.initial.toStdString();
    }
    EXPECT_EQ(m_app.backend().count(), 0);
}

// A view sized by its layout decodes the picture for its box, not at the picture's size, asks
// again (from the disk, keeping the picture on screen) when the box outgrows it, and shows the
// whole picture when the box is larger than it.
TEST_F(NetImageTest, BoxSizedViewDecodesForItsBoxAndAgainWhenItGrows)
{
    const QString path = QStringLiteral("/media/tall.png");
    // Top half red, bottom half blue: the cover crop keeps both halves in a 3:4 box.
    QImage picture(480, 640, QImage::Format_RGB32);
    picture.fill(QColor(220, 30, 30));
    for (int y = 320; y < 640; ++y)
        for (int x = 0; x < 480; ++x)
            picture.setPixelColor(x, y, QColor(30, 30, 220));
    serve(path, picture, 30);
    NetImageParams params;
    params.url = url(path);
    params.sizedByBox = true;
    params.cornerRadius = 20;
    auto* view = new NetImage(params);
    QWidget box;
    box.setFixedSize(120, 160);
    auto* layout = new QVBoxLayout(&box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // Nothing is asked for before the box is laid out.
    EXPECT_EQ(view->state(), NetImage::State::loading);
    EXPECT_EQ(imageLoader().inFlight(), 0);
    box.show();
    ASSERT_TRUE(settle(*view));
    ASSERT_EQ(view->state(), NetImage::State::loaded);
    ASSERT_EQ(view->devicePixelRatioF(), 1.0); // the sizes below are in device pixels
    // 120 x 160 asks in 64-pixel steps for 128 x 192: covered by 144 x 192.
    EXPECT_EQ(view->image().size(), QSize(144, 192));
    EXPECT_TRUE(imageLoader().cached(url(path)).isNull()); // the whole picture is not kept
    EXPECT_TRUE(imageColorNear(pixelAt(*view, {60, 40}), QColor(220, 30, 30), 8));
    EXPECT_TRUE(imageColorNear(pixelAt(*view, {60, 120}), QColor(30, 30, 220), 8));

    box.setFixedSize(360, 480);
    ASSERT_TRUE(testutil::waitUntil([&] { return view->image().width() > 144; }));
    EXPECT_EQ(view->state(), NetImage::State::loaded); // no placeholder meanwhile
    // 360 x 480 rounds up to 384 x 512 in steps of 64, and both sides then need the same scale of
    // 0.8 from 480 x 640.
    EXPECT_EQ(view->image().size(), QSize(384, 512));
    EXPECT_TRUE(imageColorNear(pixelAt(*view, {180, 100}), QColor(220, 30, 30), 8));
    EXPECT_TRUE(imageColorNear(pixelAt(*view, {180, 380}), QColor(30, 30, 220), 8));
    // The size hint does not follow the picture.
    EXPECT_NE(view->sizeHint(), view->image().size());

    // Larger than the picture: the whole of it, and no further asking as the box grows on.
    box.setFixedSize(600, 800);
    // The box now asks for 640 x 832, more than the picture has, and as scaling only shrinks, the
    // result stays at 480 x 640.
    ASSERT_TRUE(testutil::waitUntil([&] { return view->image().size() == QSize(480, 640); }));
    box.setFixedSize(660, 880);
    // No load starts once the box has outgrown the whole picture (asked after 150 ms).
    EXPECT_FALSE(testutil::waitUntil([] { return imageLoader().inFlight() > 0; }, 400));
    EXPECT_EQ(view->image().size(), QSize(480, 640));
    EXPECT_EQ(imageLoader().inFlight(), 0);
    // One request serves all the sizes: each larger copy was decoded from the file on disk.
    EXPECT_EQ(m_app.backend().requestsTo(QStringLiteral("GET"), path).size(), 1);
}
