/*
 * Lays out a payment receipt on a single A5 page and returns the PDF as bytes held in memory. The
 * builder sets up writer and painter, then passes the header, the detail rows and the amounts to a
 * cursor object; each call draws at the cursor's y and moves it down, so the order of calls is the
 * order on the page. The footer and the disclosure box are measured first and then placed from the
 * bottom edge up. Optional texts that are empty leave out their row together with any gap that
 * belongs to it.
 */
#include "features/payments/ledger/receipt_pdf.h"

#include "core/platform/provider_container.h"
#include "core/theme/ledger_palette.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Margins in points. A5 is 420 by 595 points, so 356 by 531 remain for drawing.
constexpr qreal kPdfLeft = 32;
constexpr qreal kPdfRight = 32;
constexpr qreal kPdfTop = 36;
constexpr qreal kPdfBottom = 28;
// Values in the detail rows start here, which leaves them 356 - 80 = 276 points.
constexpr qreal kPdfLabelColumn = 80;

// Draws top to bottom across the printable width.
struct PdfColumn {
    // Borrowed, so the painter must outlive the column. The methods change its font and pen
    // without restoring them, so code that draws directly has to set its own.
    QPainter& p;
    qreal width;
    // Top of the next free space. The drawing methods move it past what they drew, and the builder
    // adds the gaps by hand.
    qreal y = 0;

    // Draws one line and never wraps: TextSingleLine turns line breaks into spaces, so one font
    // height is the whole advance.
    qreal centred(const QString& text, const QFont& font, const QColor& color)
    {
        p.setFont(font);
        p.setPen(color);
        // Measured for the painter's device, since metrics at the screen's resolution would not
        // match the 72 dpi page.
        const QFontMetricsF fm(font, p.device());
        const QRectF box(0, y, width, fm.height());
        p.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
        y += fm.height();
        return fm.height();
    }
    void rule()
    {
        p.setPen(QPen(LedgerPalette::pdfRule, 1));
        // A pen of width 1 is centred on its path, so the half unit makes the line fill exactly y
        // to y + 1.
        p.drawLine(QPointF(0, y + 0.5), QPointF(width, y + 0.5));
        y += 1;
    }
    void labelRow(const QString& label, const QString& value)
    {
        const QFont lf = AppTheme::pdfFont(9);
        const QFont vf = AppTheme::pdfFont(10, true);
        const QFontMetricsF lm(lf, p.device());
        const QFontMetricsF vm(vf, p.device());
        y += 3;
        // Both texts are centred in the height of the taller font, so the small label and the bold
        // value line up. The row takes h + 6 in all.
        const qreal h = qMax(lm.height(), vm.height());
        p.setFont(lf);
        p.setPen(LedgerPalette::pdfLabel);
        p.drawText(QRectF(0, y, kPdfLabelColumn, h), Qt::AlignLeft | Qt::AlignVCenter, label);
        p.setFont(vf);
        p.setPen(LedgerPalette::pdfInk);
        // A value too long for its column ends in an ellipsis instead of wrapping, which keeps the
        // row one line high.
        p.drawText(QRectF(kPdfLabelColumn, y, width - kPdfLabelColumn, h),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   vm.elidedText(value, Qt::ElideRight, width - kPdfLabelColumn));
        y += h + 3;
    }
    // Label and value share one full-width rectangle, one aligned left and the other right, and
    // neither is shortened. The pad counts above and below, so a pad of 2 makes the row h + 4
    // high.
    void amountRow(const QString& label, const QString& value, const QFont& lf, const QColor& lc,
                   const QFont& vf, qreal pad)
    {
        const qreal h = qMax(QFontMetricsF(lf, p.device()).height(), QFontMetricsF(vf, p.device()).height());
        y += pad;
        p.setFont(lf);
        p.setPen(lc);
        p.drawText(QRectF(0, y, width, h), Qt::AlignLeft | Qt::AlignVCenter, label);
        p.setFont(vf);
        p.setPen(LedgerPalette::pdfInk);
        p.drawText(QRectF(0, y, width, h), Qt::AlignRight | Qt::AlignVCenter, value);
        y += h + pad;
    }
};

QString pdfEur(qint64 cents)
{
    return QStringLiteral("EUR ") + ledger::commaCents(cents);
}

} // namespace

QByteArray buildReceiptPdf(const ledger::ReceiptFigures& f)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends painter and writer before the buffer closes, so the document is
        // written out in full by the time the bytes are returned.
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Corvanta"));
        writer.setTitle(f.title(false));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait,
                                         QMarginsF(kPdfLeft, kPdfTop, kPdfRight, kPdfBottom),
                                         QPageLayout::Point));
        QPainter p(&writer);
        p.setRenderHint(QPainter::Antialiasing);
        // Only the size is used: the painter's origin already lies inside the margins, so adding
        // this rectangle's x and y would apply them twice.
        const QRect page = writer.pageLayout().paintRectPixels(72);
        PdfColumn col{p, qreal(page.width())};
        const qreal bottom = page.height();

        QFont title = AppTheme::pdfFont(11, true);
        title.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        col.centred(f.title(true), title, LedgerPalette::pdfTitle);
        col.y += 14;
        if (!f.issuerName.isEmpty())
            col.centred(f.issuerName, AppTheme::pdfFont(18, true), LedgerPalette::pdfInk);
        if (!f.vatNumber.isEmpty()) {
            col.y += 3;
            col.centred(QStringLiteral("P. IVA ") + f.vatNumber, AppTheme::pdfFont(10), LedgerPalette::pdfLabel);
        }
        if (!f.address.isEmpty()) {
            col.y += 2;
            col.centred(f.address, AppTheme::pdfFont(10), LedgerPalette::pdfLabel);
        }
        col.y += 20;
        col.rule();
        col.y += 16;
        col.labelRow(QStringLiteral("Data"), f.date);
        if (!f.client.isEmpty())
            col.labelRow(QStringLiteral("Cliente"), f.client);
        col.labelRow(QStringLiteral("Descrizione"), f.description);
        if (!f.category.isEmpty())
            col.labelRow(QStringLiteral("Categoria"), f.category);
        col.labelRow(QStringLiteral("Metodo"), f.pdfMethod());
        col.y += 16;
        col.rule();
        col.y += 12;
        // Three cases: a rate above zero prints the taxable amount and the tax, a rate that is
        // present but zero prints the exempt row, and no rate at all prints neither, leaving just
        // the total.
        if (f.rate && *f.rate > 0) {
            col.amountRow(QStringLiteral("Imponibile"), pdfEur(f.taxableCents), AppTheme::pdfFont(9),
                          LedgerPalette::pdfLabel, AppTheme::pdfFont(10, true), 2);
            col.amountRow(QStringLiteral("IVA ") + QString::number(*f.rate) + QLatin1Char('%'),
                          pdfEur(f.vatCents), AppTheme::pdfFont(9), LedgerPalette::pdfLabel, AppTheme::pdfFont(10, true), 2);
        } else if (f.rate) {
            col.amountRow(QStringLiteral("Esente IVA"), QStringLiteral("—"), AppTheme::pdfFont(9),
                          LedgerPalette::pdfLabel, AppTheme::pdfFont(10, true), 2);
        }
        col.y += 4;
        col.amountRow(QStringLiteral("Totale"), pdfEur(f.totalCents), AppTheme::pdfFont(11, true),
                      LedgerPalette::pdfInk, AppTheme::pdfFont(13, true), 0);

        // The bottom block: the disclosure box, 8 points, the footer.
        const QFont footerFont = AppTheme::pdfFont(7);
        const qreal footerH = QFontMetricsF(footerFont, p.device()).height();
        QString footer = QStringLiteral("Generato da Corvanta");
        if (!f.id.isEmpty())
            footer += QStringLiteral("  ·  ID ") + f.id;
        qreal boxH = 0;
        QRectF textBox;
        const QFont discFont = AppTheme::pdfFont(8, false, true);
        if (!f.disclosure.isEmpty()) {
            const QFontMetricsF dm(discFont, p.device());
            // Measures the wrapped text before anything is drawn. The width is 356 - 16 = 340, the
            // same as in the drawing call below, so the lines break alike; the height of 10000 is
            // just room enough not to limit the result.
            textBox = dm.boundingRect(QRectF(0, 0, col.width - 16, 10000),
                                      Qt::TextWordWrap | Qt::AlignLeft, f.disclosure);
            boxH = textBox.height() + 16;
        }
        // The footer sits on the bottom edge unless the rows above already reach lower, in which
        // case it follows them.
        const qreal footerY = qMax(col.y, bottom - footerH);
        if (boxH > 0) {
            // Leaves 8 points between box and footer. With the footer at 521 and a box 50 high,
            // the box starts at 463, provided the rows end above that.
            const qreal boxY = qMax(col.y, footerY - 8 - boxH);
            QPainterPath path;
            path.addRoundedRect(QRectF(0, boxY, col.width, boxH), 4, 4);
            p.fillPath(path, LedgerPalette::pdfBox);
            p.setFont(discFont);
            p.setPen(LedgerPalette::pdfLabel);
            p.drawText(QRectF(8, boxY + 8, col.width - 16, boxH - 16), Qt::TextWordWrap | Qt::AlignLeft,
                       f.disclosure);
        }
        // The cursor jumps to the footer's place because centred() draws at y.
        col.y = footerY;
        col.centred(footer, footerFont, LedgerPalette::pdfFooter);
        p.end();
    }
    buffer.close();
    return bytes;
}
