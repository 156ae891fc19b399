/*
 * Checks the labels StyledText makes in two ways: by their font, sheet and widget properties, and
 * by drawing them and counting the pixels that have the wanted colour. pixelsOf() does the drawing
 * in a host of its own and destroys the label along with it, so a label can be handed to it once
 * and not used again. Labels that are only inspected have no parent and are held in a unique_ptr.
 */
#include "core/theme/theme.h"
#include "kit/styled_text.h"

#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The label drawn alone over the page's background (it goes with the host); how many of its
// pixels are exactly colour.
int pixelsOf(QLabel* label, const QColor& colour)
{
    // Lives on the stack and becomes the label's parent through the layout below, so the label
    // must not be owned by anything else when it is passed in.
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, AppColors::background);
    host.setPalette(pal);
    auto* column = new QVBoxLayout(&host);
    column->addWidget(label);
    host.resize(320, 120);
    host.show();
    // RGB32 makes each pixel opaque, which lets it equal an opaque colour exactly. The blended
    // edges of the letters do not match, so callers ask for more than 50 pixels and not for an
    // exact number.
    const QImage picture = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += picture.pixelColor(x, y) == colour ? 1 : 0;
    return count;
}

} // namespace

TEST(StyledText, TheLabelShowsItsSizeWeightAndColour)
{
    for (const StyledText::Options how :
         {StyledText::Options(), StyledText::Options(StyledText::Option::paletteColour),
          StyledText::Options(StyledText::Option::fontInSheet)}) {
        SCOPED_TRACE(int(how));
        QLabel* label =
            StyledText::label(QStringLiteral("MMM"), 40, 800, AppColors::primary, nullptr, how);
        // Qt applies a font from a style sheet when the widget is polished, normally at its first
        // show; without this call the fontInSheet case would be read too early.
        label->ensurePolished();
        EXPECT_EQ(QFontInfo(label->font()).pixelSize(), 40);
        EXPECT_EQ(label->font().weight(), QFont::ExtraBold);
        // Among the three cases only paletteColour has to leave the sheet empty. The pixel count
        // below covers all three, so its colour must still reach the drawing.
        EXPECT_EQ(label->styleSheet().isEmpty(), how.testFlag(StyledText::Option::paletteColour));
        EXPECT_GT(pixelsOf(label, AppColors::primary), 50); // the host it is drawn in takes it
    }
}

TEST(StyledText, AColourSetLaterReplacesTheFirst)
{
    // Each label is changed by the setter that matches how it was made: setColour() for one
    // coloured by its sheet, setPaletteColour() for a paletteColour one.
    QLabel* sheet = StyledText::label(QStringLiteral("MMM"), 40, 800, AppColors::primary);
    StyledText::setColour(sheet, AppColors::success);
    EXPECT_GT(pixelsOf(sheet, AppColors::success), 50);
    QLabel* palette = StyledText::label(QStringLiteral("MMM"), 40, 800, AppColors::primary, nullptr,
                                        StyledText::Option::paletteColour);
    StyledText::setPaletteColour(palette, AppColors::error);
    EXPECT_GT(pixelsOf(palette, AppColors::error), 50);
    // The colour alone: a container's sheet, which its labels take too.
    auto* box = new QWidget;
    auto* inner = new QLabel(QStringLiteral("MMM"), box);
    // The font is set on the label itself, since the box's sheet is meant to bring the colour and
    // nothing else.
    inner->setFont(AppTheme::font(40, 800));
    new QVBoxLayout(box);
    box->layout()->addWidget(inner);
    StyledText::setTextColour(box, AppColors::warning);
    // A declaration without a selector applies to the widget and its children, which is how inner
    // comes by the colour.
    EXPECT_EQ(box->styleSheet(),
              QStringLiteral("color: %1;").arg(AppColors::warning.name(QColor::HexArgb)));
    // pixelsOf() wants a QLabel, so an empty one carries the box. The box is in no layout there,
    // hence the sizes given by hand.
    QLabel* holder = StyledText::label(QString(), 10, 400, AppColors::text);
    holder->setMinimumSize(200, 80);
    // Done before the holder is shown, so that the box becomes visible together with it.
    box->setParent(holder);
    box->resize(200, 80);
    EXPECT_GT(pixelsOf(holder, AppColors::warning), 50);
    // The counter-check: a label whose colour was never changed has no pixel of the later colour,
    // so the first count can only come from setColour().
    EXPECT_EQ(pixelsOf(StyledText::label(QStringLiteral("MMM"), 40, 800, AppColors::primary),
                       AppColors::success),
              0);
}

TEST(StyledText, ATextStyleTakesTheThemesSizeWeightAndColour)
{
    for (const TextStyle style : {TextStyle::displayLarge, TextStyle::titleMedium,
                                  TextStyle::bodySmall, TextStyle::labelLarge}) {
        std::unique_ptr<QLabel> label(StyledText::label(QStringLiteral("Aa"), style));
        // Read without ensurePolished(), so the font has to be on the label itself and not wait in
        // its sheet.
        EXPECT_EQ(label->font().pixelSize(), AppTheme::pixelSize(style));
        EXPECT_EQ(label->font().weight(), QFont::Weight(AppTheme::weight(style)));
        EXPECT_TRUE(label->styleSheet().contains(AppTheme::color(style).name(QColor::HexArgb)))
            << label->styleSheet().toStdString();
    }
}

TEST(StyledText, EachOptionDoesWhatItSays)
{
    using O = StyledText::Option;
    // Every call makes a fresh label that lives until its statement ends, so options are looked at
    // one by one against the plain label of make({}).
    const auto make = [](StyledText::Options options) {
        return std::unique_ptr<QLabel>(StyledText::label(QStringLiteral("<b>x</b>"), 14, 400,
                                                         AppColors::text, nullptr, options));
    };
    EXPECT_FALSE(make({})->wordWrap());
    EXPECT_TRUE(make(O::wrap)->wordWrap());
    EXPECT_EQ(make({})->textFormat(), Qt::AutoText);
    EXPECT_EQ(make(O::plain)->textFormat(), Qt::PlainText);
    EXPECT_EQ(make(O::centred)->alignment(), Qt::AlignCenter);
    EXPECT_EQ(make(O::hCentred)->alignment(), Qt::AlignHCenter);
    // Ignored makes a layout disregard the text's width, which allows the label to become narrower
    // than its text.
    EXPECT_EQ(make(O::shrinks)->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    EXPECT_EQ(make(O::shrinks)->minimumWidth(), 0);
    EXPECT_FALSE(make({})->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(make(O::passive)->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(make({})->font().italic());
    EXPECT_TRUE(make(O::italic)->font().italic());
    EXPECT_EQ(make(O::monospace)->font().styleHint(), QFont::Monospace);
    // A style hint is only a wish; QFontInfo tells whether the font actually matched has a fixed
    // pitch.
    EXPECT_TRUE(QFontInfo(make(O::monospace)->font()).fixedPitch());
    const auto named = std::unique_ptr<QLabel>(
        StyledText::named(StyledText::label(QStringLiteral("x"), 14, 400, AppColors::text),
                          QStringLiteral("someName")));
    EXPECT_EQ(named->objectName(), QStringLiteral("someName"));
}

TEST(StyledText, APointLabelTakesTheApplicationsFontAtThatSize)
{
    std::unique_ptr<QLabel> label(StyledText::pointLabel(
        QStringLiteral("MMM"), 13, 700, AppColors::primary, nullptr, StyledText::Option::wrap));
    EXPECT_EQ(label->font().pointSize(), 13);
    EXPECT_EQ(label->font().weight(), QFont::Bold);
    // A newly made QLabel carries the application's font, so its family is the one to expect.
    EXPECT_EQ(label->font().family(), QLabel().font().family());
    EXPECT_TRUE(label->wordWrap());
    // Given up with release(), because the label is deleted inside pixelsOf() and a unique_ptr
    // still holding it would delete it again.
    EXPECT_GT(pixelsOf(label.release(), AppColors::primary), 50);
}
