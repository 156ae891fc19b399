#pragma once

#include <QBrush>
#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QString>
#include <QStringList>

class QApplication;
class QPainter;

// The brand and the dark theme's colours; screens use these, never literal colours.
namespace AppColors {
inline const QColor primary = QColor::fromRgba(0xFFFF5900);
inline const QColor primaryHover = QColor::fromRgba(0xFFE04E00);
inline const QColor background = QColor::fromRgba(0xFF0A0A0A); // page
inline const QColor surface = QColor::fromRgba(0xFF161616);    // cards, sheets, dialogs
inline const QColor schemeBackground = QColor::fromRgba(0xFF121212);
inline const QColor text = QColor::fromRgba(0xFFF5F5F5);
inline const QColor textSecondary = QColor::fromRgba(0x8CFFFFFF); // white at 55%
inline const QColor textHint = QColor::fromRgba(0x55FFFFFF);      // white at 33%
inline const QColor error = QColor::fromRgba(0xFFEF4444);
inline const QColor onPrimary = QColor(Qt::white);
inline const QColor success = QColor::fromRgba(0xFF22C55E);
inline const QColor warning = QColor::fromRgba(0xFFFACC15);
inline const QColor warningBackground = QColor::fromRgba(0xFF4A2D0A); // the offline banner
inline const QColor amber = QColor::fromRgba(0xFFF59E0B);
inline const QColor info = QColor::fromRgba(0xFF3B82F6);
// Greys, by the usual scale.
inline const QColor grey300 = QColor::fromRgba(0xFFE0E0E0);
inline const QColor grey500 = QColor::fromRgba(0xFF9E9E9E);
inline const QColor grey600 = QColor::fromRgba(0xFF757575);
// Raised dark fills: the secondary button and the shimmer placeholders.
inline const QColor raised = QColor::fromRgba(0xFF252525);
inline const QColor raisedPressed = QColor::fromRgba(0xFF2E2E2E);
inline const QColor shimmerBase = QColor::fromRgba(0xFF1A1A1A);
inline const QColor shimmerHighlight = QColor::fromRgba(0xFF2A2A2A);
// The diet pages: the macros' colours, the body wizard's summary tiles, the chart's dots.
inline const QColor macroProtein = QColor::fromRgba(0xFFA78BFA);
inline const QColor macroCarbs = QColor::fromRgba(0xFF60A5FA);
inline const QColor macroFat = QColor::fromRgba(0xFF4ADE80);
inline const QColor summaryProtein = QColor::fromRgba(0xFFF472B6);
inline const QColor summaryCarbs = QColor::fromRgba(0xFFF97316);
inline const QColor menuSurface = QColor::fromRgba(0xFF1E1E1E);
inline const QColor captionGrey = QColor::fromRgba(0xFF888888);
// Google's own colours for its sign-in button.
inline const QColor googleBlue = QColor::fromRgba(0xFF4285F4);
inline const QColor googleLabel = QColor::fromRgba(0xFF1F1F1F);
inline const QColor googlePressed = QColor::fromRgba(0xFFEDEDED);
// White at a given opacity (0..1), the glass fills.
QColor white(qreal opacity);
// Black at a given opacity (0..1), the scrims and shadows.
QColor black(qreal opacity);
// c with its alpha multiplied by opacity.
QColor withOpacity(const QColor& c, qreal opacity);
} // namespace AppColors

// The text styles of the theme (the toolkit's default sizes, the theme's weights and colours).
enum class TextStyle {
    displayLarge,
    displayMedium,
    headlineLarge,
    headlineMedium,
    titleLarge,
    titleMedium,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
};

namespace AppTheme {
// Shapes shared by the style sheet and the painted widgets.
inline constexpr int fieldRadius = 14;
inline constexpr int buttonRadius = 16;
inline constexpr int snackbarRadius = 12;
inline constexpr int appBarTitleSize = 18;

// Registers the bundled fonts (Geist, its print copy and the symbols' face) once; false when Geist is missing
// (the system sans serves).
bool loadFonts();
// loadFonts, then Qt's font database filled (what the first text measured would do). Both are
// thread-safe: the start-up runs this beside the UI thread once the application object exists;
// the UI thread reads the fonts only after that thread has finished. Every face at once: a face
// registered later makes Qt drop and find again every font the pages built so far use.
bool prepareFonts();
// "Geist" when loaded, else the system's sans-serif family.
QString fontFamily();
// What the theme's text is drawn from, in order: fontFamily(), the colour emoji, the bundled
// symbols' face. A character none of them has draws as the missing-glyph box.
QStringList fontFamilies();
// The documents' family: "Geist Print" (Geist without its hinting programs) when loaded, else
// fontFamily().
QString pdfFamily();
// The documents' (PDF) font at a point size: pdfFamily() unless one is named,
// unhinted (vector text), and unshaped: the family's ligatures ("tt", "ff", "ti") have no
// characters, so a reader would copy or search them as garbage.
QFont pdfFont(qreal points, bool bold = false, bool italic = false, const QString& family = {});
// The theme's font at a pixel size and weight (100..900 as in CSS).
QFont font(qreal pixelSize, int weight = 400);
QFont font(TextStyle style);
int pixelSize(TextStyle style);
int weight(TextStyle style);
QColor color(TextStyle style);
// The centred title of the top bars: 18, weight 600.
QFont appBarTitleFont();
// The dark palette: page background, surface, main text, primary as highlight.
QPalette palette();
// Palette, fonts and the application style sheet: call once at start-up.
void apply(QApplication& app);
QString styleSheet();
} // namespace AppTheme

// The glass surfaces: rounded boxes without a border.
namespace GlassDecoration {
enum class Kind { card, primary, accent };
// The fill of a kind over rect (gradients run from the top-left to the bottom-right corner).
QBrush fill(const QRectF& rect, Kind kind);
void paint(QPainter& painter, const QRectF& rect, qreal radius, Kind kind);
} // namespace GlassDecoration

// Durations and curves of the page and dialog transitions.
namespace AppAnim {
inline constexpr int pageMs = 300;
inline constexpr int dialogMs = 250;
inline const QEasingCurve pageCurve{QEasingCurve::OutCubic};
inline const QEasingCurve dialogCurve{QEasingCurve::OutBack};
inline constexpr qreal zoomFrom = 0.92;
inline const QColor dialogBarrier = QColor(0, 0, 0, 138); // black at 54%
} // namespace AppAnim
