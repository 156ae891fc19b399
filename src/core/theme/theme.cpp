/*
 * Turns the theme's colours and text styles into what Qt draws with: registered fonts, QFont
 * objects, a palette, an application style sheet and glass brushes. Font requests pass through
 * registerFonts(), which does its work once and keeps the outcome in one shared FontRegistry; the
 * family getters choose between the bundled faces and the system's from that outcome. Registration
 * needs the GUI application object, so apply() and prepareFonts() belong after its creation. The
 * text styles come from one table, styleValues(), so a style's size, weight and colour cannot
 * drift apart between the functions that read it.
 */
#include "core/theme/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QResource>

// Outside any namespace: the resource initialiser keeps the font data of this static library.
static void initThemeFontResources()
{
    // The argument has to match the base name of the .qrc file; renaming that file means changing
    // it here too.
    Q_INIT_RESOURCE(theme_fonts);
}

namespace {

const QString kGeist = QStringLiteral("Geist");
// The documents' copy of Geist's regular and bold faces: the same outlines without the hinting
// programs, which Qt's PDF writer would run again for every glyph it embeds (scripts/print-fonts).
const QString kGeistPrint = QStringLiteral("Geist Print");
// The colour emoji of meal icons, gems and chips: the text font has none. Looked up only when a
// character is missing from the text font, so text alone never loads it.
const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");
// The arrows, stars, ticks and shapes pages write as text, neither Geist nor the emoji font has:
// bundled, so they never depend on what the machine happens to have installed.
const QString kSymbolFamily = QStringLiteral("DejaVu Sans");

// One row of the text style table: size in pixels (it ends in QFont::setPixelSize), weight on the
// CSS scale of 100 to 900.
struct StyleValues {
    int size;
    int weight;
    QColor color;
};

// The single source for font(style), pixelSize(), weight() and color(). The switch has no default,
// so a compiler that checks enum switches can point out a new style left without a row; the return
// after it only serves a value outside the enum.
StyleValues styleValues(TextStyle style)
{
    switch (style) {
    case TextStyle::displayLarge:
        return {57, 900, AppColors::text};
    case TextStyle::displayMedium:
        return {45, 800, AppColors::text};
    case TextStyle::headlineLarge:
        return {32, 700, AppColors::text};
    case TextStyle::headlineMedium:
        return {28, 600, AppColors::text};
    case TextStyle::titleLarge:
        return {22, 600, AppColors::text};
    case TextStyle::titleMedium:
        return {16, 600, AppColors::text};
    case TextStyle::bodyLarge:
        return {16, 400, AppColors::text};
    case TextStyle::bodyMedium:
        return {14, 400, AppColors::textSecondary};
    case TextStyle::bodySmall:
        return {12, 400, AppColors::textHint};
    case TextStyle::labelLarge:
        return {14, 600, AppColors::text};
    }
    return {14, 400, AppColors::text};
}

// Writes a colour in the style sheet's rgba() form with the alpha as 0 to 255, not as a fraction:
// white(0.04) becomes rgba(255, 255, 255, 10).
QString css(const QColor& c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// Base names only: registerFonts() turns each into ":/theme/fonts/<name>.ttf", so a face added
// here must also be in the resources under that path.
constexpr const char* kFontFiles[] = {"Geist-Regular",      "Geist-Medium",    "Geist-SemiBold",
                                      "Geist-Bold",         "Geist-ExtraBold", "Geist-Black",
                                      "GeistPrint-Regular", "GeistPrint-Bold", "DejaVuSans"};

// What registration found, kept for the life of the process. tried means the attempt was made, not
// that it succeeded; printFaces counts the files that supplied the print family, and pdfFamily()
// wants exactly two.
struct FontRegistry {
    bool tried = false;
    bool geist = false;
    int printFaces = 0;
};

// A local static is built on the first call, so the registry does not depend on the order in which
// globals are initialised.
FontRegistry& fontRegistry()
{
    static FontRegistry registry;
    return registry;
}

// Registers every face once; true when Geist is available.
bool registerFonts()
{
    // The font database needs the GUI application; before it exists nothing is registered.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    FontRegistry& r = fontRegistry();
    // The early return above leaves tried unset, so a call made before the application exists does
    // not spoil a later one. Once past this point the answer is final, even if it is false.
    if (r.tried)
        return r.geist;
    r.tried = true;
    // Has to run before the first QResource lookup: a static library's resources may otherwise not
    // be registered, and every path below would be invalid.
    initThemeFontResources();
    for (const char* face : kFontFiles) {
        const QString file = QStringLiteral(":/theme/fonts/%1.ttf").arg(QLatin1String(face));
        // Stored uncompressed in the resources: registered from the mapped bytes, not a copy.
        const QResource resource(file);
        // fromRawData borrows the bytes without owning them, which works because resource data
        // compiled into the program stays in place. Compressed data cannot be handed over raw, so
        // it goes through the path-based call, as does a resource that was not found, which then
        // fails with a negative id.
        const int id = resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression
                           ? QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                                 reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())))
                           : QFontDatabase::addApplicationFont(file);
        // A face that fails is logged and skipped; the others still register.
        if (id < 0) {
            qDebug().noquote() << "[Theme] font not loaded:" << file;
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // One file that supplies the Geist family is enough to set the flag; it does not say that
        // all its weights loaded.
        r.geist = r.geist || families.contains(kGeist);
        r.printFaces += families.contains(kGeistPrint) ? 1 : 0;
    }
    return r.geist;
}

} // namespace

namespace AppColors {

// Opaque white has alpha 1, so the multiplication in withOpacity() leaves exactly the requested
// opacity.
QColor white(qreal opacity)
{
    return withOpacity(QColor(Qt::white), opacity);
}

QColor black(qreal opacity)
{
    return withOpacity(QColor(Qt::black), opacity);
}

// Scales the existing alpha rather than replacing it: textSecondary, already at 55%, comes out
// near 27% with an opacity of 0.5. The bounds keep an opacity above 1 or below 0 within what
// setAlphaF accepts.
QColor withOpacity(const QColor& c, qreal opacity)
{
    QColor out = c;
    out.setAlphaF(qBound(0.0, c.alphaF() * opacity, 1.0));
    return out;
}

} // namespace AppColors

namespace AppTheme {

bool loadFonts()
{
    return registerFonts();
}

bool prepareFonts()
{
    const bool geist = loadFonts();
    // Called for its side effect, the list itself being dropped. It follows loadFonts() so that
    // the filled database already includes the bundled faces.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QFontDatabase::families();
    return geist;
}

// Cheap to call repeatedly: after the first attempt loadFonts() only returns the stored flag.
QString fontFamily()
{
    if (loadFonts())
        return kGeist;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QStringList fontFamilies()
{
    return {fontFamily(), kEmojiFamily, kSymbolFamily};
}

QString pdfFamily()
{
    // Both weights or neither: a bold missing from the copy would be synthesised.
    if (loadFonts() && fontRegistry().printFaces == 2)
        return kGeistPrint;
    // Second fallback step: fontFamily() itself gives Geist, or the system's family when Geist is
    // missing too.
    return fontFamily();
}

QFont pdfFont(qreal points, bool bold, bool italic, const QString& family)
{
    // Naming a family skips pdfFamily(), and with it the font registration that call would
    // trigger.
    QFont f(family.isEmpty() ? pdfFamily() : family);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

QFont font(qreal pixelSize, int weight)
{
    QFont f;
    f.setFamilies(fontFamilies());
    // Qt takes whole pixel sizes above zero only, so 13.5 becomes 14, and 0.3, which rounds to 0,
    // is raised to 1.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    // Weights outside the CSS range are pulled to its ends: 950 gives 900.
    f.setWeight(static_cast<QFont::Weight>(qBound(100, weight, 900)));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// A QFont carries no colour, so a caller that wants the whole style also needs color(style).
QFont font(TextStyle style)
{
    const StyleValues s = styleValues(style);
    return font(s.size, s.weight);
}

int pixelSize(TextStyle style)
{
    return styleValues(style).size;
}

int weight(TextStyle style)
{
    return styleValues(style).weight;
}

QColor color(TextStyle style)
{
    return styleValues(style).color;
}

QFont appBarTitleFont()
{
    return font(appBarTitleSize, 600);
}

// Roles not set here keep what a default-constructed QPalette holds.
QPalette palette()
{
    QPalette p;
    const auto setAll = [&p](QPalette::ColorRole role, const QColor& c) {
        p.setColor(QPalette::All, role, c);
    };
    setAll(QPalette::Window, AppColors::background);
    setAll(QPalette::WindowText, AppColors::text);
    setAll(QPalette::Base, AppColors::surface);
    setAll(QPalette::AlternateBase, AppColors::schemeBackground);
    setAll(QPalette::Text, AppColors::text);
    setAll(QPalette::Button, AppColors::surface);
    setAll(QPalette::ButtonText, AppColors::text);
    setAll(QPalette::BrightText, AppColors::onPrimary);
    setAll(QPalette::Highlight, AppColors::primary);
    setAll(QPalette::HighlightedText, AppColors::onPrimary);
    setAll(QPalette::PlaceholderText, AppColors::textHint);
    setAll(QPalette::ToolTipBase, AppColors::surface);
    setAll(QPalette::ToolTipText, AppColors::text);
    setAll(QPalette::Link, AppColors::primary);
    setAll(QPalette::LinkVisited, AppColors::primaryHover);
    // Must stay after the setAll calls: those write the Disabled group as well and would replace
    // this dimmer text with the normal colour.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, AppColors::textHint);
    return p;
}

// Builds the sheet rule by rule. Each arg() call fills the lowest numbers still open, so argument
// order must follow the placeholders: in the first rule two colours take %1 and %2, the radius %3,
// and the last two colours %4 and %5.
QString styleSheet()
{
    const QString primary = css(AppColors::primary);
    QString s;
    // Fields: 4% white fill, no side; focused, a 1 px primary side with the padding reduced by
    // that pixel so the text does not move.
    s += QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit {"
                        " background-color: %1; color: %2; border: none; border-radius: %3px;"
                        " padding: 14px 16px; selection-background-color: %4;"
                        " selection-color: %5; }\n")
             .arg(css(AppColors::white(0.04)), css(AppColors::text))
             .arg(fieldRadius)
             .arg(primary, css(AppColors::onPrimary));
    s += QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus {"
                        " border: 1px solid %1; padding: 13px 15px; }\n")
             .arg(primary);
    s += QStringLiteral("QPushButton { background-color: %1; color: %2; border: none;"
                        " border-radius: %3px; padding: 15px 20px; font-size: 16px;"
                        " font-weight: 700; }\n"
                        "QPushButton:pressed { background-color: %4; }\n"
                        "QPushButton:disabled { background-color: %5; color: %6; }\n")
             .arg(primary, css(AppColors::onPrimary))
             .arg(buttonRadius)
             .arg(css(AppColors::primaryHover), css(AppColors::white(0.06)),
                  css(AppColors::textHint));
    // An attribute and a pseudo-state weigh the same in the cascade, so these rules win over
    // QPushButton:disabled and :pressed by coming later. For the same reason flat buttons need
    // their own disabled rule: without it they would keep the primary text colour. Radius and font
    // size still come from the plain rule.
    s += QStringLiteral("QPushButton[flat=\"true\"] { background-color: transparent; color: %1;"
                        " font-weight: 600; padding: 8px 12px; }\n"
                        "QPushButton[flat=\"true\"]:pressed { background-color: %2; }\n"
                        "QPushButton[flat=\"true\"]:disabled { background-color: transparent;"
                        " color: %3; }\n")
             .arg(primary, css(AppColors::withOpacity(AppColors::primary, 0.12)),
                  css(AppColors::textHint));
    // The zero-sized add-line and sub-line remove the arrow buttons, and the minimum lengths keep
    // the handle large enough to grab when the content is very long.
    s +=
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }\n"
                       "QScrollBar:horizontal { background: transparent; height: 8px;"
                       " margin: 2px; }\n"
                       "QScrollBar::handle { background: %1; border-radius: 2px; }\n"
                       "QScrollBar::handle:hover { background: %2; }\n"
                       "QScrollBar::handle:vertical { min-height: 24px; }\n"
                       "QScrollBar::handle:horizontal { min-width: 24px; }\n"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
            .arg(css(AppColors::white(0.15)), css(AppColors::white(0.3)));
    // The centred scrolls of the pages (makeCenteredScroll) and the scrolls inside them.
    s += QStringLiteral("QScrollArea[centeredScroll=\"true\"],"
                        " QScrollArea[centeredScroll=\"true\"] QScrollArea { background: transparent; }\n");
    s += QStringLiteral("QToolTip { background-color: %1; color: %2; border: none;"
                        " padding: 6px 8px; }\n")
             .arg(css(AppColors::surface), css(AppColors::text));
    return s;
}

// Where the sheet has a rule it overrides the palette and font: buttons are 16 px bold although
// the application font set here is 14 px regular. Widgets the sheet does not name draw from the
// palette.
void apply(QApplication& app)
{
    loadFonts();
    app.setPalette(palette());
    app.setFont(font(TextStyle::bodyMedium));
    app.setStyleSheet(styleSheet());
}

} // namespace AppTheme

namespace GlassDecoration {

// A gradient is laid out in rect's own coordinates, so its brush fits only that rect; a box that
// moves or resizes needs a new one. The card kind is a flat fill and ignores rect.
QBrush fill(const QRectF& rect, Kind kind)
{
    const auto gradient = [&rect](const QColor& from, const QColor& to) {
        QLinearGradient g(rect.topLeft(), rect.bottomRight());
        g.setColorAt(0.0, from);
        g.setColorAt(1.0, to);
        return QBrush(g);
    };
    switch (kind) {
    case Kind::card:
        return QBrush(AppColors::white(0.03));
    case Kind::primary:
        return gradient(AppColors::white(0.07), AppColors::white(0.02));
    case Kind::accent:
        return gradient(AppColors::withOpacity(AppColors::primary, 0.10),
                        AppColors::withOpacity(AppColors::primary, 0.03));
    }
    // Reached only by a value outside the enum, which is drawn like a card.
    return QBrush(AppColors::white(0.03));
}

// The painter must already be active. The save and restore pair gives the caller back its pen,
// brush and render hints, and NoPen keeps the previous pen from outlining the box.
void paint(QPainter& painter, const QRectF& rect, qreal radius, Kind kind)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill(rect, kind));
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

} // namespace GlassDecoration
