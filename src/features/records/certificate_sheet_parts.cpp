/*
 * Builds the styled Qt widgets for certificates: pills, a file box, label rows, a reason box, a
 * busy ring and two kinds of button. The free functions create widgets under the caller's parent,
 * so Qt's object tree owns them, and hand them back ready to place. Colours reach the stylesheets
 * as text through certCss(), while object names and dynamic properties give outside code and the
 * id selectors something to match. certFileBox() relies on certElided() for its name line.
 * CertTapBox is the exception: it paints itself and turns a mouse release into a signal.
 */
#include "features/records/certificate_sheet_parts.h"

#include "core/theme/certificate_palette.h"
#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace certificatesheet {

namespace {

// HexArgb writes the alpha first, so a translucent colour survives in the stylesheet: white with
// alpha 38 becomes "#26ffffff". The default name() format would drop the alpha and give an opaque
// background.
QString certCss(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

} // namespace

QLabel* certPill(const QString& text, const QColor& colour, QWidget* parent)
{
    QLabel* l = StyledText::label(text, 11, 600, colour, parent, StyledText::Option::plain);
    l->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 3px 8px;")
                         .arg(certCss(colour), certCss(AppColors::withOpacity(colour, 0.15))));
    // Keeps the QColor itself on the label, so code that holds just the widget can read it back
    // without parsing the stylesheet.
    l->setProperty("pillColour", colour);
    return l;
}

// The frame draws the background and the row inside holds glyph and text. Its margins of 8 and 3
// repeat the padding in certPill(), so both pills keep the same inset.
QWidget* certIconPill(RecordGlyph glyph, const QString& text, const QColor& colour, QWidget* parent)
{
    auto* pill = new QFrame(parent);
    pill->setObjectName(QStringLiteral("certStatePill"));
    // The id selector confines the background to this frame. A declaration without a selector
    // would also reach the child widgets and tint them a second time.
    pill->setStyleSheet(QStringLiteral("#certStatePill { background: %1; border-radius: 8px; }")
                            .arg(certCss(AppColors::withOpacity(colour, 0.15))));
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    row->addWidget(new RecordGlyphIcon(glyph, 12, colour, pill));
    QLabel* l = StyledText::label(text, 11, 600, colour, pill, StyledText::Option::plain);
    l->setObjectName(QStringLiteral("certStateText"));
    row->addWidget(l);
    return pill;
}

QWidget* certFileBox(const QString& fileName, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("certFileBox"));
    box->setFixedHeight(120);
    box->setStyleSheet(QStringLiteral("#certFileBox { background: %1; border-radius: 12px; }").arg(certCss(CertificatePalette::fileBox)));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(6);
    // Compares in lower case, so "SCAN.PDF" counts as a PDF. Just the ending matters:
    // "scan.pdf.jpg" and an empty name both get the image icon.
    const bool pdf = fileName.toLower().endsWith(QLatin1String(".pdf"));
    auto* icon = new RecordGlyphIcon(pdf ? RecordGlyph::pdf : RecordGlyph::image, 48,
                                     pdf ? CertificatePalette::pdfIcon : AppColors::primary, box);
    icon->setObjectName(QStringLiteral("certFileIcon"));
    // This stretch and its twin after the name share the spare height, which centres icon and name
    // in the fixed 120 pixels.
    col->addStretch(1);
    col->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel* name = certElided(fileName, box);
    name->setAlignment(Qt::AlignHCenter);
    col->addWidget(name);
    col->addStretch(1);
    return box;
}

// Takes over value, which must not be null, by making it a child of the row. The label text is
// also stored as "rowLabel", so a row can be found by its caption.
QWidget* certRow(const QString& label, QWidget* value, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(StyledText::label(label, 13, 400, AppColors::textSecondary, line,
                                     StyledText::Option::plain));
    row->addStretch(1);
    value->setParent(line);
    row->addWidget(value, 0, Qt::AlignRight);
    line->setProperty("rowLabel", label);
    return line;
}

// Shortens the text to 260 pixels with an ellipsis at the end, measured in the label's own font.
// Text that fits is left unchanged. Cutting at the right can hide a file's extension, so the
// tooltip keeps the full text.
QLabel* certElided(const QString& text, QWidget* parent)
{
    QLabel* l =
        StyledText::label(text, 13, 500, AppColors::text, parent, StyledText::Option::plain);
    l->setObjectName(QStringLiteral("certFileName"));
    l->setMaximumWidth(260);
    const QFontMetrics metrics(l->font());
    l->setText(metrics.elidedText(text, Qt::ElideRight, 260));
    l->setToolTip(text);
    return l;
}

QWidget* certReasonBox(const QString& reason, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("certReasonBox"));
    box->setStyleSheet(QStringLiteral("#certReasonBox { background: %1; border-radius: 10px; }")
                           .arg(certCss(AppColors::withOpacity(CertificatePalette::rejected, 0.1))));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    // Top alignment keeps the icon beside the first line when a long reason wraps over several.
    row->addWidget(new RecordGlyphIcon(RecordGlyph::info, 16, CertificatePalette::rejected, box), 0, Qt::AlignTop);
    QLabel* text =
        StyledText::label(reason, 12, 400, AppColors::text, box, StyledText::Option::plain);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    return box;
}

QWidget* certBusyRing(QWidget* parent)
{
    auto* ring = new ProgressRing(28, 3, AppColors::primary, parent);
    ring->setObjectName(QStringLiteral("certBusy"));
    return ring;
}

QPushButton* certFilledButton(const QString& text, const QColor& fill, QWidget* parent, const QString& icon)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(44);
    b->setFont(AppTheme::font(14, 600));
    if (!icon.isEmpty())
        b->setIcon(IconsaxIcon::pixmap(icon, 18, AppColors::onPrimary));
    // The disabled rule is needed because the first rule sets fixed colours for each state;
    // without it a disabled button would look the same as an active one.
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px; padding: 0 14px; }"
                                    "QPushButton:disabled { background: %3; color: %4; }")
                         .arg(certCss(fill), certCss(AppColors::onPrimary), certCss(AppColors::white(0.08)),
                              certCss(AppColors::textHint)));
    return b;
}

// One colour drives the text, the icon and, at half opacity, the border; the inside stays
// transparent so the surface behind shows through.
QPushButton* certOutlinedButton(const QString& text, const QColor& colour, QWidget* parent, const QString& icon)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(44);
    b->setFont(AppTheme::font(14, 600));
    if (!icon.isEmpty())
        b->setIcon(IconsaxIcon::pixmap(icon, 18, colour));
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                                    " border-radius: 12px; padding: 0 14px; }")
                         .arg(certCss(colour), certCss(AppColors::withOpacity(colour, 0.5))));
    return b;
}

CertTapBox::CertTapBox(const QColor& tint, QWidget* parent)
    : QFrame(parent)
    , m_tint(tint)
{
    setCursor(Qt::PointingHandCursor);
}

// Acts on release, not on press, so dragging off the box before letting go cancels the tap.
// position() is relative to the widget, which is why it is tested against rect() and not
// geometry().
void CertTapBox::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && isEnabled() && rect().contains(e->position().toPoint()))
        Q_EMIT tapped();
    QFrame::mouseReleaseEvent(e);
}

void CertTapBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::withOpacity(m_tint, 0.4), 1));
    p.setBrush(AppColors::withOpacity(m_tint, 0.1));
    // The pen is 1 pixel wide and centred on the path, so the rectangle is pulled in by half a
    // pixel. In a box 100 wide the path runs from 0.5 to 99.5 and the stroke covers 0 to 1 and 99
    // to 100, with nothing clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

} // namespace certificatesheet
