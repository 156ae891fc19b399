/*
 * Builds QLabels with their text, font, colour and layout options already set, and recolours
 * widgets later. The builders share one path: the font is set, the colour goes into a style sheet
 * or the palette, then the layout options are applied. With fontInSheet, label writes size, weight
 * and colour into one sheet instead and skips the separate colour step.
 */
#include "kit/styled_text.h"

#include <QLabel>

namespace StyledText {

namespace {

// What the options ask beside the type and the colour.
QLabel* styledTextLayout(QLabel* l, Options options)
{
    if (options.testFlag(Option::plain))
        l->setTextFormat(Qt::PlainText);
    if (options.testFlag(Option::wrap))
        l->setWordWrap(true);
    if (options.testFlag(Option::centred))
        l->setAlignment(Qt::AlignCenter);
    // setAlignment replaces the whole alignment, so with both centring options set this later one
    // wins and the vertical centring is lost.
    if (options.testFlag(Option::hCentred))
        l->setAlignment(Qt::AlignHCenter);
    if (options.testFlag(Option::shrinks)) {
        // The Ignored policy makes a layout disregard the width the text asks for; without it a
        // long line would hold its column open.
        l->setMinimumWidth(0);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    if (options.testFlag(Option::passive))
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

void styledTextColour(QLabel* l, const QColor& colour, Options options)
{
    if (options.testFlag(Option::paletteColour))
        setPaletteColour(l, colour);
    else
        setColour(l, colour);
}

} // namespace

QLabel* label(const QString& text, qreal pixelSize, int weight, const QColor& colour,
              QWidget* parent, Options options)
{
    auto* l = new QLabel(text, parent);
    // This branch reads neither italic, monospace nor paletteColour. The sheet takes whole pixels:
    // 13.5 becomes 14px.
    if (options.testFlag(Option::fontInSheet)) {
        l->setStyleSheet(
            QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
                .arg(colour.name(QColor::HexArgb))
                .arg(qRound(pixelSize))
                .arg(weight));
    } else {
        QFont f = AppTheme::font(pixelSize, weight);
        if (options.testFlag(Option::italic))
            f.setItalic(true);
        if (options.testFlag(Option::monospace)) {
            f.setFamily(QStringLiteral("monospace"));
            f.setStyleHint(QFont::Monospace);
        }
        l->setFont(f);
        styledTextColour(l, colour, options);
    }
    return styledTextLayout(l, options);
}

QLabel* label(const QString& text, TextStyle style, QWidget* parent, Options options)
{
    return label(text, AppTheme::pixelSize(style), AppTheme::weight(style), AppTheme::color(style),
                 parent, options);
}

QLabel* pointLabel(const QString& text, int points, int weight, const QColor& colour,
                   QWidget* parent, Options options)
{
    auto* l = new QLabel(text, parent);
    // Starts from the label's own font, so the family stays as it is; monospace and fontInSheet
    // are not read here.
    QFont f = l->font();
    f.setPointSize(points);
    f.setWeight(QFont::Weight(weight));
    if (options.testFlag(Option::italic))
        f.setItalic(true);
    l->setFont(f);
    styledTextColour(l, colour, options);
    return styledTextLayout(l, options);
}

QLabel* named(QLabel* label, const QString& objectName)
{
    label->setObjectName(objectName);
    return label;
}

void setColour(QWidget* label, const QColor& colour)
{
    // Replaces the widget's whole sheet, including any size and weight that fontInSheet put there.
    // HexArgb keeps the colour's alpha.
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    widget->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb)));
}

void setPaletteColour(QWidget* label, const QColor& colour)
{
    QPalette pal = label->palette();
    // WindowText is a QLabel's default text role; Text is the one input fields draw with.
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Text, colour);
    label->setPalette(pal);
}

} // namespace StyledText
