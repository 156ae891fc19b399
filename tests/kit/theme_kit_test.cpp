/*
 * Exercises the theme and the kit's widgets, mostly by drawing them and reading pixels back. A
 * typical test puts a widget in a ThemeHost, shows it, takes an image with shot() and compares
 * sampled pixels through themeColorNear() with colours that over() blends by hand onto the page
 * background; paintedAlone() serves where the widget's own transparency matters. The navigation
 * tilt, the icon name handler and the application's palette, font and sheet are shared by the
 * whole process, so the tests that change them put them back before they end.
 */
#include "core/state/startup_gate.h"
#include "core/theme/theme.h"
#include "kit/app_loader.h"
#include "kit/glass_card.h"
#include "kit/glass_nav.h"
#include "kit/glass_pill.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/loading_overlay.h"
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "kit/secondary_button.h"
#include "kit/stat_card.h"
#include "support/wait.h"

#include <QApplication>
#include <QFontDatabase>
#include <QRawFont>
#include <QFontInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Keeps the alpha in the text, so a failure message also shows two colours that differ in nothing
// else.
std::string str(const QColor& c)
{
    return c.name(QColor::HexArgb).toStdString();
}

// Straight-alpha blend of top over an opaque bottom.
QColor over(const QColor& top, const QColor& bottom)
{
    // With a = 0.25, white over black gives 0.25 in each channel; the result is opaque, so it can
    // serve as the bottom of a further blend.
    const qreal a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a),
                            top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

// Each channel is judged by itself, alpha included. With the default tolerance 100 matches 106 but
// not 107, which leaves room for rounding in the blends.
bool themeColorNear(const QColor& a, const QColor& b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Positions in the image are the widget's own coordinates at a device pixel ratio of 1; that is
// why the tests map points to the window before they sample its shot.
QImage shot(QWidget& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The widget's own painting on transparency (no window background).
QImage paintedAlone(QWidget& w)
{
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    // Undoes the premultiplication, so that a half transparent pixel gives back the full colour it
    // was painted with.
    return img.convertToFormat(QImage::Format_ARGB32);
}

// fromRgba() keeps the alpha; a QColor made straight from the QRgb would be opaque.
QColor pixel(const QImage& img, QPoint p)
{
    return QColor::fromRgba(img.pixel(p));
}

// The area is cut to the image first, so one that reaches over the edge is fine and one wholly
// outside counts 0. The default tolerance is wide because the edges of text and arcs are blended
// with what lies under them.
int countNear(const QImage& img, const QRect& area, const QColor& color, int tolerance = 24)
{
    int n = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += themeColorNear(pixel(img, {x, y}), color, tolerance) ? 1 : 0;
    return n;
}

// A window on the page background with the widgets under test in a column.
struct ThemeHost {
    // Declared ahead of column, which is built on it. The window owns the layout and the widgets
    // added to it, so tests create those with new and never delete them.
    QWidget window;
    QVBoxLayout* column;
    ThemeHost()
        : column(new QVBoxLayout(&window))
    {
        window.setAutoFillBackground(true);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, AppColors::background);
        window.setPalette(pal);
        column->setContentsMargins(10, 10, 10, 10);
    }
    void show(QSize size = {360, 200})
    {
        window.resize(size);
        window.show();
        window.activateWindow();
        // Keyboard focus takes effect only in the active window; the tests that set the focus or
        // send keys rely on this wait.
        EXPECT_TRUE(testutil::waitUntil([&] { return window.isActiveWindow(); }));
    }
};

} // namespace

TEST(ThemeKitTest, FocusedFieldAloneShowsThePrimaryOutline)
{
    ThemeHost host;
    auto* form = new QWidget;
    form->setStyleSheet(AppTheme::styleSheet());
    auto* rows = new QVBoxLayout(form);
    auto* name = new QLineEdit(form);
    auto* mail = new QLineEdit(form);
    rows->addWidget(name);
    rows->addWidget(mail);
    host.column->addWidget(form);
    host.show();

    // The fill is translucent, so the pixel to expect is its blend with the window's background,
    // not the fill colour itself.
    const QColor fill = over(AppColors::white(0.04), AppColors::background);
    // The middle of the field's topmost row, in window coordinates: clear of the corners, and on
    // the outline if there is one.
    const auto topEdge = [](QLineEdit* f) {
        return f->mapTo(f->window(), QPoint(f->width() / 2, 0));
    };
    // Six pixels in from the right edge at half height, away from the cursor, which stands at the
    // left of an empty field.
    const auto inside = [](QLineEdit* f) {
        return f->mapTo(f->window(), QPoint(f->width() - 6, f->height() / 2));
    };
    // Two passes are needed: the second one shows that the outline also leaves the first field
    // when the focus moves on.
    for (QLineEdit* focused : {name, mail}) {
        focused->setFocus();
        ASSERT_TRUE(testutil::waitUntil([&] { return focused->hasFocus(); }));
        const QImage img = shot(host.window);
        for (QLineEdit* f : {name, mail}) {
            const QColor edge = pixel(img, topEdge(f));
            // An unfocused field has no outline of its own: its edge has to look like its fill.
            if (f == focused)
                EXPECT_TRUE(themeColorNear(edge, AppColors::primary, 8)) << str(edge);
            else
                EXPECT_TRUE(themeColorNear(edge, fill, 3)) << str(edge) << " vs " << str(fill);
            EXPECT_TRUE(themeColorNear(pixel(img, inside(f)), fill, 3)) << str(pixel(img, inside(f)));
        }
    }
}

TEST(ThemeKitTest, PrimaryButtonStates)
{
    struct Case {
        const char* name;
        bool withAction;
        bool loading;
        bool enabled;
    };
    // Being enabled takes an action and no loading; of the four combinations only the first has
    // both.
    const std::vector<Case> cases = {
        {"ready", true, false, true},
        {"loading", true, true, false},
        {"no action", false, false, false},
        {"no action, loading", false, true, false},
    };
    const QColor grey = QColor::fromRgba(0xFF757575);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThemeHost host;
        int runs = 0;
        auto* button = new PrimaryButton(QStringLiteral("Salva"));
        // Without this call the button keeps no action, which alone is enough to disable it.
        if (c.withAction)
            button->setAction([&runs] { ++runs; });
        button->setLoading(c.loading);
        host.column->addWidget(button);
        host.show();

        EXPECT_EQ(button->isEnabled(), c.enabled);
        EXPECT_EQ(button->spinner()->isVisible(), c.loading);
        const QImage img = shot(host.window);
        const QRect box = button->geometry();
        const QColor bg =
            c.enabled ? AppColors::primary : over(AppColors::white(0.06), AppColors::background);
        // Four pixels below the top edge the button shows its plain fill, above the label and the
        // spinner.
        const QColor sampled = pixel(img, QPoint(box.center().x(), box.top() + 4));
        EXPECT_TRUE(themeColorNear(sampled, bg, 3)) << str(sampled) << " vs " << str(bg);
        // The label (or the spinner) in the content colour, and nothing in the other one.
        const QColor content = c.enabled ? QColor(Qt::white) : grey;
        const QColor other = c.enabled ? grey : QColor(Qt::white);
        // Cut in on all sides so that neither the rim nor the page around the rounded corners is
        // counted.
        const QRect middle = box.adjusted(20, 12, -20, -12);
        EXPECT_GT(countNear(img, middle, content), 0);
        EXPECT_EQ(countNear(img, middle, other), 0);
        if (c.loading) {
            // The spinner alone: 20 x 20 in the middle, no label beside it.
            EXPECT_EQ(button->spinner()->geometry().size(), QSize(20, 20));
            // Looks at the part left of the spinner. In a button 340 wide it covers columns 20 to
            // 157, while the centred spinner takes about 160 to 179, so any content colour found
            // here would be a label.
            EXPECT_EQ(countNear(img, box.adjusted(20, 0, -(box.width() / 2 + 12), 0), content), 0);
        }

        // The mouse and the space key each trigger the button once, which makes 2 runs when it is
        // enabled and 0 otherwise.
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(button, Qt::Key_Space);
        EXPECT_EQ(runs, c.enabled ? 2 : 0);
    }
}

TEST(ThemeKitTest, PrimaryButtonLeavesLoadingAndTakesTapsAgain)
{
    ThemeHost host;
    int runs = 0;
    auto* button = new PrimaryButton(QStringLiteral("Invia"), [&runs] { ++runs; });
    host.column->addWidget(button);
    host.show();
    // Loading is switched on with the button already shown, so the click that follows meets a
    // button that would have answered a moment ago.
    button->setLoading(true);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(runs, 0);
    button->setLoading(false);
    EXPECT_FALSE(button->spinner()->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // An empty function counts as no action: this last click must not run the one set before,
    // although loading is off.
    button->setAction({});
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
}

TEST(ThemeKitTest, PrimaryButtonWidth)
{
    for (bool fullWidth : {false, true}) {
        SCOPED_TRACE(fullWidth);
        ThemeHost host;
        auto* button = new PrimaryButton(QStringLiteral("Ok"), [] {});
        button->setFullWidth(fullWidth);
        host.column->addWidget(button);
        host.show({400, 120});
        // The host's column keeps 10 pixels free on each side, so a window 400 wide leaves 380.
        const int available = host.window.width() - 20;
        EXPECT_EQ(button->width(), fullWidth ? available : button->sizeHint().width());
        // Keeps the two cases apart: if the hint were as wide as the column, both would pass with
        // the same width.
        EXPECT_LT(button->sizeHint().width(), available);
        EXPECT_EQ(button->height(), button->fontMetrics().height() + 30);
    }
}

TEST(ThemeKitTest, SecondaryButtonRunsItsAction)
{
    ThemeHost host;
    int runs = 0;
    auto* button = new SecondaryButton(QStringLiteral("Indietro"), [&runs] { ++runs; });
    host.column->addWidget(button);
    host.show();
    const QImage img = shot(host.window);
    const QRect box = button->geometry();
    // Sampled in the padding above the label, so the pixel is the button's fill and not a letter.
    EXPECT_TRUE(
        themeColorNear(pixel(img, QPoint(box.center().x(), box.top() + 4)), QColor::fromRgba(0xFF252525), 2));
    EXPECT_GT(countNear(img, box.adjusted(20, 12, -20, -12), QColor::fromRgba(0xFFE0E0E0), 16), 0);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
}

TEST(ThemeKitTest, ReleasingMoreThanAcquiringLeavesNoTilt)
{
    NavTilt& tilt = NavTilt::instance();
    // The count belongs to the process, so whatever is still held from before is released first.
    while (navTiltCount() > 0)
        releaseNavTilt();
    acquireNavTilt();
    acquireNavTilt();
    // Set before the spy exists, so that the spy records nothing but the way back to 0.
    tilt.setValue(0.4);
    QSignalSpy changed(&tilt, &NavTilt::changed);
    releaseNavTilt();
    EXPECT_EQ(navTiltCount(), 1);
    EXPECT_DOUBLE_EQ(navTiltX(), 0.4); // one navigation still shows it
    // This release takes the count from 1 to 0 and resets the tilt. The two after it have nothing
    // left to release: they must not lower the count or signal again, which is why the spy ends
    // with exactly one signal.
    releaseNavTilt();
    releaseNavTilt();
    releaseNavTilt();
    EXPECT_EQ(navTiltCount(), 0);
    EXPECT_DOUBLE_EQ(navTiltX(), 0.0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(changed.at(0).at(0).toDouble(), 0.0);
    // Starts again from 0: surplus releases, had they been remembered, would leave the count short
    // of 1 here.
    acquireNavTilt();
    EXPECT_EQ(navTiltCount(), 1);
    releaseNavTilt();
}

namespace {

// The handler lambda below captures nothing, so the names go into this shared list and not into
// the recorder.
QStringList& reportedIconNames()
{
    static QStringList names;
    return names;
}

// Records the unknown names reported while it lives instead of failing the test.
struct UnknownIconRecorder {
    // The handler in place before, put back by the destructor. Recorders that overlap must
    // therefore end in the reverse order of their start.
    IconsaxIcon::UnknownNameHandler previous;
    UnknownIconRecorder()
        : previous(IconsaxIcon::setUnknownNameHandler(
              [](const QString& name) { reportedIconNames() << name; }))
    {
        // The list outlives each recorder, so names from an earlier one are dropped here.
        reportedIconNames().clear();
    }
    ~UnknownIconRecorder() { IconsaxIcon::setUnknownNameHandler(previous); }
};

} // namespace

TEST(ThemeKitTest, IconsaxIconUnknownNameTakesNoSpace)
{
    UnknownIconRecorder recorder;
    // "Home" is unknown although "home" is an icon: names have to match in case as well.
    for (const QString& name : {QStringLiteral("nope"), QString(), QStringLiteral("Home")}) {
        IconsaxIcon icon(name, 24, Qt::white);
        EXPECT_EQ(icon.sizeHint(), QSize(0, 0)) << name.toStdString();
        EXPECT_EQ(icon.size(), QSize(0, 0));
        EXPECT_TRUE(IconsaxIcon::codePoints(name).isEmpty());
        EXPECT_TRUE(IconsaxIcon::pixmap(name, 24, Qt::white).isNull());
    }
    // Each unknown name drawn or sized is reported (the tests fail on it); no empty name is.
    EXPECT_EQ(reportedIconNames(),
              QStringList({QStringLiteral("nope"), QStringLiteral("nope"), QStringLiteral("Home"),
                           QStringLiteral("Home")}));
    // Emptied so that the second half is counted alone. paint() and setName() report one name
    // each, while hasGlyphs() merely asks and adds nothing to the list.
    reportedIconNames().clear();
    QImage canvas(24, 24, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    IconsaxIcon::paint(p, QPointF(0, 0), QStringLiteral("arrow-sideways"), 24, Qt::white);
    IconsaxIcon icon;
    icon.setName(QStringLiteral("lens2"));
    EXPECT_FALSE(IconsaxIcon::hasGlyphs(QStringLiteral("nope")));
    EXPECT_EQ(reportedIconNames(),
              QStringList({QStringLiteral("arrow-sideways"), QStringLiteral("lens2")}));
    EXPECT_EQ(IconsaxIcon::codePoints(QStringLiteral("home")), QList<uint>{0xF2F95});
    EXPECT_EQ(IconsaxIcon::codePoints(QStringLiteral("document-copy")), QList<uint>{0xFCC48});
}

TEST(ThemeKitTest, EveryIconDrawsInItsColour)
{
    struct Case {
        qreal size;
        QColor color;
    };
    const std::vector<Case> cases = {{24, QColor(0x22, 0xC5, 0x5E)},
                                     {20, AppColors::textSecondary}};
    // The loop only sees the names that are there, so the length of the list is checked as well;
    // adding an icon means changing this number.
    ASSERT_EQ(IconsaxIcon::names().size(), 25);
    for (const Case& c : cases) {
        for (const QString& name : IconsaxIcon::names()) {
            SCOPED_TRACE(name.toStdString());
            IconsaxIcon icon(name, c.size, c.color);
            EXPECT_EQ(icon.sizeHint(), QSize(qRound(c.size), qRound(c.size)));
            EXPECT_EQ(icon.size(), icon.sizeHint());
            const QImage img = paintedAlone(icon);
            int inked = 0;
            int maxAlpha = 0;
            for (int y = 0; y < img.height(); ++y) {
                for (int x = 0; x < img.width(); ++x) {
                    const QColor px = pixel(img, {x, y});
                    maxAlpha = qMax(maxAlpha, px.alpha());
                    // Faint pixels are left out: at a low alpha the stored channels are coarse,
                    // and converting them back can stray further than the tolerance of 4.
                    if (px.alpha() < 64)
                        continue;
                    ++inked;
                    // Both colours are rebuilt without alpha, because along the edges of a glyph
                    // the alpha varies while the hue must not.
                    EXPECT_TRUE(themeColorNear(QColor(px.red(), px.green(), px.blue()),
                                     QColor(c.color.red(), c.color.green(), c.color.blue()), 4))
                        << str(px);
                }
            }
            // At size 24 this asks for at least 25 solid pixels, enough to rule out an empty
            // drawing.
            EXPECT_GT(inked, int(c.size));
            // The strongest pixel has to reach the alpha of the requested colour and not exceed
            // it, so a painter that ignored a colour's transparency would fail here.
            EXPECT_NEAR(maxAlpha, c.color.alpha(), 3);
        }
    }
}

// The standard icons pages name in words draw like the font's icons but have no code point.
TEST(ThemeKitTest, EveryStandardIconDrawsInItsColour)
{
    const QColor colour(0x22, 0xC5, 0x5E);
    ASSERT_FALSE(IconsaxIcon::standardNames().isEmpty());
    for (const QString& name : IconsaxIcon::standardNames()) {
        SCOPED_TRACE(name.toStdString());
        // The two lists must stay apart: names() is for icons that have code points, and these
        // have none.
        EXPECT_FALSE(IconsaxIcon::names().contains(name));
        EXPECT_TRUE(IconsaxIcon::codePoints(name).isEmpty());
        IconsaxIcon icon(name, 24, colour);
        EXPECT_EQ(icon.sizeHint(), QSize(24, 24));
        const QImage img = paintedAlone(icon);
        int inked = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QColor px = pixel(img, {x, y});
                if (px.alpha() < 64)
                    continue;
                ++inked;
                EXPECT_TRUE(themeColorNear(QColor(px.red(), px.green(), px.blue()), colour, 4)) << str(px);
            }
        }
        EXPECT_GT(inked, 24);
    }
}

// Text in the theme's font draws an emoji in colour: the font falls back to the emoji family.
TEST(ThemeKitTest, ThemeFontDrawsEmojiInColour)
{
    // The families have to be registered before a font names them, or the text would be drawn with
    // substitutes.
    AppTheme::loadFonts();
    // U+26A1 is also in the system's text fonts, in monochrome: the emoji family comes first.
    for (const QString& text : {QStringLiteral("\U0001F34E"), QStringLiteral("Pranzo \U0001F957"),
                                QStringLiteral("\u26A1")}) {
        SCOPED_TRACE(text.toStdString());
        QImage canvas(160, 48, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        QPainter p(&canvas);
        p.setFont(AppTheme::font(28, 600));
        p.setPen(Qt::white);
        p.drawText(canvas.rect(), Qt::AlignCenter, text);
        p.end();
        // Colour: pixels far from grey (white text on black stays grey).
        int coloured = 0;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                const QColor c = canvas.pixelColor(x, y);
                // The distance between the strongest and the weakest channel. Any grey gives 0
                // whatever its brightness, while (200, 60, 40) gives 160 and counts as coloured.
                const int spread = qMax(c.red(), qMax(c.green(), c.blue())) -
                                   qMin(c.red(), qMin(c.green(), c.blue()));
                if (spread > 80)
                    ++coloured;
            }
        }
        EXPECT_GT(coloured, 40);
    }
}

TEST(ThemeKitTest, StatCardAccentAndFrame)
{
    struct Case {
        // Left empty, the card falls back to its default accent, which the first two cases expect
        // with and without the frame.
        std::optional<QColor> accent;
        bool highlighted;
        QColor expectedAccent;
    };
    const QColor green = QColor::fromRgba(0xFF22C55E);
    const std::vector<Case> cases = {{std::nullopt, false, QColor::fromRgba(0xFFFF5900)},
                                     {std::nullopt, true, QColor::fromRgba(0xFFFF5900)},
                                     {green, true, green},
                                     {green, false, green}};
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.expectedAccent) + (c.highlighted ? " framed" : ""));
        ThemeHost host;
        auto* card = new StatCard(QStringLiteral("Allenamenti"), QStringLiteral("128"),
                                  QStringLiteral("dumbbell"), c.accent, c.highlighted);
        host.column->addWidget(card);
        // The stretch takes the spare height, so the card keeps its natural one and half of
        // card->height() is really halfway down its edge.
        host.column->addStretch();
        host.show({200, 200});
        EXPECT_EQ(card->accentColor(), c.expectedAccent);
        const QImage img = shot(host.window);
        // Looked up by object name, so this test depends on the card naming its value widget
        // "statValue".
        auto* value = card->findChild<QWidget*>(QStringLiteral("statValue"));
        ASSERT_NE(value, nullptr);
        const QRect valueArea(value->mapTo(&host.window, QPoint(0, 0)), value->size());
        EXPECT_GT(countNear(img, valueArea, c.expectedAccent, 12), 10);
        // The frame sits on the card's left edge, halfway down, under the card's 3% fill.
        const QPoint edge = card->mapTo(&host.window, QPoint(0, card->height() / 2));
        // The blends follow the order of painting: first the accent at 60% over the page, then the
        // card's fill over that. Without the frame the fill lies on the bare page.
        const QColor under = c.highlighted ? over(AppColors::withOpacity(c.expectedAccent, 0.6),
                                                  AppColors::background)
                                           : AppColors::background;
        const QColor expected = over(AppColors::white(0.03), under);
        EXPECT_TRUE(themeColorNear(pixel(img, edge), expected, 4))
            << str(pixel(img, edge)) << " vs " << str(expected);
    }
}

// The veil's busy pointer waits for the start-up's first frame; once released (or without a
// start-up) the veil has it at once.
TEST(ThemeKitTest, LoadingOverlayBusyPointerWaitsForTheFirstFrame)
{
    // Armed before the overlay is made, since an overlay that starts out loading would otherwise
    // take its busy pointer at once.
    StartupGate::arm(60000);
    ThemeHost host;
    auto* early = new LoadingOverlay(new QWidget, true);
    host.column->addWidget(early);
    // Qt sets this attribute when a widget is given a cursor of its own. Without it the veil shows
    // its parent's, so both checks say that none has been set yet.
    EXPECT_FALSE(early->veil()->testAttribute(Qt::WA_SetCursor));
    EXPECT_NE(early->veil()->cursor().shape(), Qt::BusyCursor);

    // Called before the window is shown, so that the window's first paint is still to come and can
    // open the gate.
    StartupGate::releaseAfterPaintOf(&host.window);
    host.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !StartupGate::isWaiting(); }, 10000));
    // Waited for separately, as the pointer may arrive a little later than the opening of the
    // gate.
    ASSERT_TRUE(testutil::waitUntil([&] { return early->veil()->testAttribute(Qt::WA_SetCursor); }, 10000));
    EXPECT_EQ(early->veil()->cursor().shape(), Qt::BusyCursor);

    auto* later = new LoadingOverlay(new QWidget, true);
    host.column->addWidget(later);
    EXPECT_EQ(later->veil()->cursor().shape(), Qt::BusyCursor);
}

TEST(ThemeKitTest, LoadingOverlayBlocksInputOnlyWhileLoading)
{
    for (bool loading : {false, true}) {
        SCOPED_TRACE(loading);
        ThemeHost host;
        auto* content = new QWidget;
        auto* rows = new QVBoxLayout(content);
        auto* button = new QPushButton(QStringLiteral("Prenota"));
        auto* field = new QLineEdit;
        rows->addWidget(button);
        rows->addWidget(field);
        auto* overlay = new LoadingOverlay(content, false);
        host.column->addWidget(overlay);
        host.show();
        // The field gets the focus before the veil goes up, so the keys below must be held off
        // even from a widget that was already taking them.
        field->setFocus();
        ASSERT_TRUE(testutil::waitUntil([&] { return field->hasFocus(); }));
        overlay->setLoading(loading);
        EXPECT_EQ(overlay->veil()->isVisible(), loading);
        EXPECT_EQ(overlay->spinner()->isVisible(), loading);

        // Keys to the window go to its focus widget; keys straight to the field as well.
        QTest::keyClick(host.window.windowHandle(), 'a');
        QTest::keyClick(host.window.windowHandle(), 'b');
        QTest::keyClicks(field, "cd");
        // "abcd" needs both ways of sending keys to work, "ab" through the window and "cd"
        // straight to the field; while loading, both must come to nothing.
        EXPECT_EQ(field->text(), loading ? QString() : QStringLiteral("abcd"));
        QSignalSpy clicked(button, &QPushButton::clicked);
        // Through the window, so the click lands on whatever is on top at that point.
        const QPoint at = button->mapTo(&host.window, button->rect().center());
        QTest::mouseClick(host.window.windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_EQ(clicked.count(), loading ? 0 : 1);

        if (loading) {
            const QImage img = shot(host.window);
            // Two pixels inside the overlay's corner, away from the spinner and the content's
            // widgets, so that the veil is all there is over the page.
            const QPoint corner = overlay->mapTo(&host.window, QPoint(2, 2));
            // Blending a colour over itself gives the same colour, 0.7 c + 0.3 c = c, so an empty
            // corner under the veil keeps the page's colour.
            const QColor veiled =
                over(AppColors::withOpacity(AppColors::background, 0.7), AppColors::background);
            EXPECT_TRUE(themeColorNear(pixel(img, corner), veiled, 2));
            const QRect ring(overlay->spinner()->mapTo(&host.window, QPoint(0, 0)),
                             overlay->spinner()->size());
            EXPECT_GT(countNear(img, ring, AppColors::primary, 30), 0);
            // With the veil gone, input works again but nothing held off is delivered late: the
            // count is exactly 1 after a new click at the same point, and the field holds "ef"
            // without the earlier "abcd".
            overlay->setLoading(false);
            EXPECT_TRUE(content->isEnabled());
            QTest::mouseClick(host.window.windowHandle(), Qt::LeftButton, {}, at);
            EXPECT_EQ(clicked.count(), 1);
            QTest::keyClicks(field, "ef");
            EXPECT_EQ(field->text(), QStringLiteral("ef"));
        }
    }
}

TEST(ThemeKitTest, LoadersAnimateOnlyWhileShown)
{
    ThemeHost host;
    auto* loader = new AppLoader;
    auto* ring = new ProgressRing(20, 2.0, AppColors::primary);
    host.column->addWidget(loader);
    host.column->addWidget(ring);
    // Not shown yet, so the loader must be idle although it is already in a layout.
    EXPECT_FALSE(loader->isAnimating());
    host.show();
    EXPECT_EQ(loader->size(), QSize(64, 64));
    EXPECT_TRUE(loader->isAnimating());
    EXPECT_TRUE(ring->isAnimating());
    // Any later value that differs will do; the direction and speed of the movement are not
    // tested.
    const qreal first = loader->phase();
    ASSERT_TRUE(testutil::waitUntil([&] { return loader->phase() != first; }));
    // The loader is grabbed by itself, so the whole image is its own area and needs no mapping.
    const QImage img = shot(*loader);
    EXPECT_GT(countNear(img, img.rect(), AppColors::primary, 30), 0);
    // Hiding the window hides its children too, and that alone has to stop both animations.
    host.window.hide();
    EXPECT_FALSE(loader->isAnimating());
    EXPECT_FALSE(ring->isAnimating());
}

TEST(ThemeKitTest, PillShineFollowsTheTilt)
{
    struct Case {
        qreal tilt;
        const char* bright; // the side of the rim where the arc shows
    };
    // The shine turns by 0.6 of the tilt, taken as an angle and starting from the top. A tilt of
    // halfPi / 0.6, about 2.618, therefore gives 0.6 * 2.618 = 1.571, a quarter turn to the right
    // side; twice that reaches the bottom, and the negative value the left.
    const qreal halfPi = 1.5707963267948966;
    const std::vector<Case> cases = {{0.0, "top"},
                                     {halfPi / 0.6, "right"},
                                     {(2 * halfPi) / 0.6, "bottom"},
                                     {-halfPi / 0.6, "left"}};
    ThemeHost host;
    auto* pill = new GlassPill(new QWidget, true);
    // The widget also holds room for the shadow around the pill, so it is made larger by those
    // margins to leave a pill of 300 by 64.
    pill->setFixedSize(QSize(300, 64).grownBy(pill->shadowMargins()));
    host.column->addWidget(pill);
    host.show({400, 220});
    // The pill without its shadow margins, in window coordinates, to match the image of the whole
    // window.
    const QRect box(pill->mapTo(&host.window, pill->pillRect().topLeft()), pill->pillRect().size());
    // The outermost pixels, where the 22% border and the shine overlap.
    const std::map<std::string, QPoint> rim = {
        {"top", {box.center().x(), box.top()}},
        {"bottom", {box.center().x(), box.bottom()}},
        {"left", {box.left(), box.center().y()}},
        {"right", {box.right(), box.center().y()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bright);
        NavTilt::instance().setValue(c.tilt);
        const QImage img = shot(host.window);
        for (const auto& [side, at] : rim) {
            // All four sides are checked for every tilt. The gap between 90 and 120 makes a rim
            // that is evenly bright, or bright nowhere, fail.
            const int light = pixel(img, at).lightness();
            if (side == c.bright)
                EXPECT_GT(light, 120) << side;
            else
                EXPECT_LT(light, 90) << side;
        }
    }
    // Brings the shared tilt back to rest, for the shadow check below as well as for the tests
    // that follow.
    NavTilt::instance().setValue(0.0);
    // The shadow falls below the pill, darker there than above it.
    const QImage img = shot(host.window);
    // Both points lie 12 pixels outside the pill, so a difference between them comes from the
    // shadow being shifted downwards and not from the distance.
    const int below = pixel(img, {box.center().x(), box.bottom() + 12}).lightness();
    const int above = pixel(img, {box.center().x(), box.top() - 12}).lightness();
    EXPECT_LT(below, AppColors::background.lightness());
    EXPECT_LT(below, above);
}

TEST(ThemeKitTest, GlassCardTaps)
{
    struct Case {
        bool tappable;
        bool releaseInside;
        int taps;
    };
    // A tap needs an action and a press and release that both fall inside; a release at (-5, -5)
    // cancels it.
    const std::vector<Case> cases = {{true, true, 1}, {true, false, 0}, {false, true, 0}};
    for (const Case& c : cases) {
        ThemeHost host;
        int actions = 0;
        auto* card = new GlassCard(new QWidget, GlassVariant::accent);
        if (c.tappable)
            card->setOnTap([&actions] { ++actions; });
        host.column->addWidget(card);
        host.show();
        QSignalSpy clicked(card, &GlassCard::clicked);
        QTest::mousePress(card, Qt::LeftButton, {}, card->rect().center());
        QTest::mouseRelease(card, Qt::LeftButton, {},
                            c.releaseInside ? card->rect().center() : QPoint(-5, -5));
        // Signal and action go together: a card without an action does not send clicked() either.
        EXPECT_EQ(clicked.count(), c.taps);
        EXPECT_EQ(actions, c.taps);
    }
}

TEST(ThemeKitTest, GlassDecorationFills)
{
    struct Case {
        GlassDecoration::Kind kind;
        QColor topLeft;
        QColor bottomRight;
    };
    const QColor bg = AppColors::background;
    // The card kind is flat, with the same 3% white at both ends. The other two fade along the
    // diagonal, primary from 7% to 2% white and accent from 10% to 3% of the primary colour.
    const std::vector<Case> cases = {
        {GlassDecoration::Kind::card, over(AppColors::white(0.03), bg),
         over(AppColors::white(0.03), bg)},
        {GlassDecoration::Kind::primary, over(AppColors::white(0.07), bg),
         over(AppColors::white(0.02), bg)},
        {GlassDecoration::Kind::accent, over(AppColors::withOpacity(AppColors::primary, 0.10), bg),
         over(AppColors::withOpacity(AppColors::primary, 0.03), bg)},
    };
    for (const Case& c : cases) {
        QImage img(200, 100, QImage::Format_ARGB32);
        img.fill(bg);
        QPainter p(&img);
        GlassDecoration::paint(p, QRectF(0, 0, 200, 100), 20, c.kind);
        p.end();
        // Just inside the rounded corners, near the ends of the diagonal.
        EXPECT_TRUE(themeColorNear(pixel(img, {8, 8}), c.topLeft, 3)) << str(pixel(img, {8, 8}));
        // The mirror image of (8, 8) in a picture of 200 by 100: 199 - 8 = 191 and 99 - 8 = 91.
        EXPECT_TRUE(themeColorNear(pixel(img, {191, 91}), c.bottomRight, 3)) << str(pixel(img, {191, 91}));
        // The arc's centre is at (20, 20). The point (8, 8) is about 17 away from it, within the
        // radius of 20, while (0, 0) is about 28 away and must not be touched at all, hence the
        // tolerance of 0.
        EXPECT_TRUE(themeColorNear(pixel(img, {0, 0}), bg, 0)); // the corner stays outside
    }
}

TEST(ThemeKitTest, TextStylesUseTheBundledFont)
{
    ASSERT_TRUE(AppTheme::loadFonts());
    EXPECT_EQ(AppTheme::fontFamily(), QStringLiteral("Geist"));
    struct Case {
        TextStyle style;
        int size;
        int weight;
        QColor color;
    };
    const std::vector<Case> cases = {
        {TextStyle::displayLarge, 57, 900, AppColors::text},
        {TextStyle::headlineLarge, 32, 700, AppColors::text},
        {TextStyle::titleMedium, 16, 600, AppColors::text},
        {TextStyle::bodyLarge, 16, 400, AppColors::text},
        {TextStyle::bodyMedium, 14, 400, QColor::fromRgba(0x8CFFFFFF)},
        {TextStyle::bodySmall, 12, 400, QColor::fromRgba(0x55FFFFFF)},
        {TextStyle::labelLarge, 14, 600, AppColors::text},
    };
    for (const Case& c : cases) {
        // QFontInfo describes the font that was really matched, so a missing face would show up as
        // another family or weight; a QFont would just repeat the request.
        const QFontInfo info(AppTheme::font(c.style));
        EXPECT_EQ(info.family(), QStringLiteral("Geist"));
        EXPECT_EQ(info.pixelSize(), c.size);
        EXPECT_EQ(info.weight(), c.weight);
        EXPECT_EQ(AppTheme::color(c.style), c.color);
    }
    // Heavier weights really are heavier: the same text grows wider.
    const QString sample = QStringLiteral("Allenamento");
    // Measuring the text guards against weights that exist by name but share one set of glyphs.
    EXPECT_LT(QFontMetrics(AppTheme::font(20, 400)).horizontalAdvance(sample),
              QFontMetrics(AppTheme::font(20, 900)).horizontalAdvance(sample));
}

TEST(ThemeKitTest, EveryFaceIsReadyAtOnceAndRegisteredOnce)
{
    ASSERT_TRUE(AppTheme::prepareFonts());
    EXPECT_EQ(AppTheme::fontFamily(), QStringLiteral("Geist"));
    // Asked again, nothing is registered twice.
    ASSERT_TRUE(AppTheme::loadFonts());
    ASSERT_TRUE(AppTheme::prepareFonts());
    // Taken after fonts were asked for three times, through both functions, so the list also shows
    // what repeated calls leave behind.
    QStringList all = QFontDatabase::styles(QStringLiteral("Geist"));
    EXPECT_TRUE(all.contains(QStringLiteral("Black")));
    // One style for each of the six weights tried below, 400 to 900.
    EXPECT_EQ(all.size(), 6) << all.join(QLatin1Char(',')).toStdString();
    for (const int weight : {400, 500, 600, 700, 800, 900}) {
        const QFontInfo info(AppTheme::font(20, weight));
        EXPECT_EQ(info.family(), QStringLiteral("Geist"));
        EXPECT_EQ(info.weight(), weight);
    }
}

// The documents draw from the print copy: Geist's outlines, advances and characters without the
// TrueType programs Qt's PDF writer would run again for every glyph it embeds.
TEST(ThemeKitTest, DocumentsDrawFromGeistWithoutItsHintingPrograms)
{
    ASSERT_TRUE(AppTheme::loadFonts());
    EXPECT_EQ(AppTheme::pdfFamily(), QStringLiteral("Geist Print"));
    // A regular and a bold face are enough, since pdfFont() is asked here for just these two.
    EXPECT_EQ(QFontDatabase::styles(QStringLiteral("Geist Print")).size(), 2);
    for (const bool bold : {false, true}) {
        const QFont printFont = AppTheme::pdfFont(11, bold);
        const QFontInfo info(printFont);
        EXPECT_EQ(info.family(), QStringLiteral("Geist Print"));
        EXPECT_EQ(info.weight(), bold ? 700 : 400);
        // A copy that differs in family alone, so any difference found between the two raw fonts
        // lies in the fonts and not in size or weight.
        QFont screenFont = printFont;
        screenFont.setFamily(QStringLiteral("Geist"));
        const QRawFont print = QRawFont::fromFont(printFont);
        const QRawFont screen = QRawFont::fromFont(screenFont);
        ASSERT_TRUE(print.isValid() && screen.isValid());
        // The three TrueType tables that hold the hinting programs and their control values. A
        // table tag has four characters, so "cvt " needs its trailing space. The screen font must
        // have them, or their absence from the print copy would prove nothing.
        for (const char* table : {"fpgm", "prep", "cvt "}) {
            EXPECT_FALSE(screen.fontTable(table).isEmpty()) << table;
            EXPECT_TRUE(print.fontTable(table).isEmpty()) << table;
        }
        int mapped = 0;
        // Walks the characters of the basic plane from the space on. char32_t can reach 0x10000
        // and end the loop; a 16-bit counter would wrap round to 0 and run on.
        for (char32_t uc = 0x20; uc < 0x10000; ++uc) {
            ASSERT_EQ(print.supportsCharacter(uc), screen.supportsCharacter(uc)) << int(uc);
            mapped += screen.supportsCharacter(uc) ? 1 : 0;
        }
        // Rules out that the two fonts agree merely because neither has any characters.
        EXPECT_GT(mapped, 500);
        const QString sample = QStringLiteral("Liberatoria firmata · RESPONSABILITÀ 0123456789 €");
        // These indexes are used for both fonts from here on, so the next check has to stop the
        // test if the print copy numbers its glyphs differently.
        const QList<quint32> glyphs = screen.glyphIndexesForString(sample);
        ASSERT_EQ(print.glyphIndexesForString(sample), glyphs);
        // Equal advances mean that text measured with one font takes the same width in the other.
        EXPECT_EQ(print.advancesForGlyphIndexes(glyphs), screen.advancesForGlyphIndexes(glyphs));
        for (const quint32 glyph : glyphs)
            EXPECT_EQ(print.pathForGlyph(glyph), screen.pathForGlyph(glyph)) << glyph;
    }
}

TEST(ThemeKitTest, ApplySetsPaletteFontAndStyleSheet)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    // apply() changes the look of the whole application, so the previous palette, font and sheet
    // are kept and put back for the tests that follow.
    const QPalette oldPalette = QApplication::palette();
    const QFont oldFont = QApplication::font();
    const QString oldSheet = app->styleSheet();
    AppTheme::apply(*app);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), AppColors::background);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), AppColors::primary);
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("Geist"));
    EXPECT_EQ(app->styleSheet(), AppTheme::styleSheet());
    {
        // A text button carries the primary colour on no background.
        QPushButton text(QStringLiteral("Annulla"));
        text.setFlat(true);
        text.resize(160, 48);
        // Painted without a window background, so that an alpha of 0 near the corner shows that
        // the button itself fills nothing.
        const QImage img = paintedAlone(text);
        EXPECT_GT(countNear(img, img.rect(), AppColors::primary, 20), 0);
        EXPECT_EQ(pixel(img, {2, 2}).alpha(), 0);
    }
    // The button's block has ended by now, so no widget of this test is restyled while the old
    // look comes back.
    app->setStyleSheet(oldSheet);
    QApplication::setPalette(oldPalette);
    QApplication::setFont(oldFont);
}
