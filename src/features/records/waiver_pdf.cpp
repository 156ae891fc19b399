/*
 * Reads a signed waiver record into a plain value and lays that value out as a PDF held in memory.
 * The JSON is read in contentOf, and build works from its result alone. Drawing goes through a
 * flow whose cursor y is shared by all pieces: a piece asks for room, draws at y and moves y down.
 * The document is therefore written strictly from top to bottom, and the order of the calls in
 * build is the order on paper.
 */
#include "features/records/waiver_pdf.h"

#include "core/theme/certificate_palette.h"
#include "core/theme/theme.h"
#include "features/records/record_format.h"
#include "features/records/waiver_section.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

using clientrecord::textAt;

namespace waiverpdf {

// "2030-01-31T10:15:00Z" gives "2030-01-31". The text is only cut: a value without "T" comes back
// whole, and no time zone is applied.
QString signedDay(const QString& timestamp)
{
    return timestamp.section(QLatin1Char('T'), 0, 0);
}

std::optional<QImage> signatureImage(const QString& data)
{
    if (data.trimmed().isEmpty())
        return std::nullopt;
    return WaiverSignatureImage::decode(data);
}

// If fileNamePart leaves "A B", the result is "liberatoria_A_B.pdf". Only the plain space is
// replaced here.
QString fileName(const QString& signer)
{
    QString name = clientrecord::fileNamePart(signer);
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return QStringLiteral("liberatoria_") + name + QStringLiteral(".pdf");
}

// Only real JSON booleans count. A missing key, null, 1 or the text "true" all give none, so an
// absent check is not shown as a failed one.
Verdict verdictOf(const QJsonValue& v)
{
    if (v == QJsonValue(true))
        return Verdict::valid;
    if (v == QJsonValue(false))
        return Verdict::broken;
    return Verdict::none;
}

QString verdictText(Verdict verdict, bool second, bool anyBroken)
{
    switch (verdict) {
    case Verdict::broken:
        return second ? QStringLiteral("Hash seconda firma non corrispondente — clausole modificate dopo la firma")
                      : QStringLiteral("Hash non corrispondente — documento modificato dopo la firma");
    case Verdict::valid:
        // A matching hash is worded more narrowly while the other one is broken: with the first
        // valid and the second broken, the first reads "Prima firma corrispondente" and claims
        // nothing about the whole document.
        if (anyBroken)
            return second ? QStringLiteral("Seconda firma corrispondente") : QStringLiteral("Prima firma corrispondente");
        return second ? QStringLiteral("Seconda firma verificata") : QStringLiteral("Integrità verificata");
    case Verdict::none:
        break;
    }
    return second ? QStringLiteral("Hash di integrità seconda firma") : QStringLiteral("Hash di integrità");
}

Content contentOf(const QJsonObject& r, const QString& fallbackName)
{
    Content c;
    c.signer = textAt(r, "client_name");
    // The caller's name is used only when the record has none.
    if (c.signer.isEmpty())
        c.signer = fallbackName;
    c.email = textAt(r, "client_email");
    c.signedDay = signedDay(textAt(r, "signed_at"));
    c.text = textAt(r, "waiver_text");
    // Anything but a JSON true counts as not accepted, which makes build print the warning.
    c.clausesAccepted = r.value(QLatin1String("vessatorie_accepted")) == QJsonValue(true);
    c.first = signatureImage(textAt(r, "signature_data"));
    c.second = signatureImage(textAt(r, "signature_data_vessatorie"));
    c.secondDay = signedDay(textAt(r, "signed_at_vessatorie"));
    c.hash = textAt(r, "signature_hash");
    c.secondHash = textAt(r, "signature_hash_vessatorie");
    c.verdict = verdictOf(r.value(QLatin1String("hash_valid")));
    c.secondVerdict = verdictOf(r.value(QLatin1String("hash_valid_vessatorie")));
    return c;
}

namespace {

// In points on each side. A4 is about 595 by 842 points, which leaves about 515 by 762 for the
// content.
constexpr qreal kWaiverPdfMargin = 40;

// A column of text and boxes down the page, starting a new page when the next piece does not fit.
struct WaiverPdfFlow {
    QPdfWriter& writer;
    QPainter& p;
    qreal width;
    // Height of the printable area; y runs from 0 at its top down to this value on each page.
    qreal bottom;
    qreal y = 0;

    // To be called before drawing, with the height of a piece that must not be split. With bottom
    // at 762, y at 700 and h at 100, 800 does not fit, so a page starts and y returns to 0. The
    // test for y > 0 keeps a piece higher than a page from leaving an empty page before it.
    void room(qreal h)
    {
        if (y + h > bottom && y > 0) {
            writer.newPage();
            y = 0;
        }
    }
    // Adds no page itself: y may pass the bottom here, and the next call of room then breaks the
    // page.
    void gap(qreal h) { y += h; }
    // Wrapped text, line by line, so a long text flows over pages.
    void text(const QString& s, const QFont& font, const QColor& colour, qreal extraSpacing = 0, qreal inset = 0)
    {
        p.setFont(font);
        p.setPen(colour);
        // QTextLayout handles one paragraph at a time, so line feeds have to be split off first.
        const QStringList paragraphs = s.split(QLatin1Char('\n'));
        for (const QString& para : paragraphs) {
            // The writer is passed as paint device so that the text is measured at the PDF's
            // resolution and not the screen's.
            QTextLayout layout(para, font, &writer);
            layout.beginLayout();
            QList<QTextLine> lines;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The width decides how much text the line takes, so it must be set before the
                // next line is created.
                line.setLineWidth(width - 2 * inset);
                lines.append(line);
            }
            layout.endLayout();
            if (lines.isEmpty()) {
                y += QFontMetricsF(font, &writer).height() + extraSpacing;
                continue;
            }
            for (const QTextLine& line : lines) {
                // Asked for each line, so a page break falls between two lines and never through
                // one.
                room(line.height());
                // draw adds the line's own position inside the layout; taking it off puts the line
                // exactly at the inset and y.
                line.draw(&p, QPointF(inset - line.position().x(), y - line.position().y()));
                y += line.height() + extraSpacing;
            }
        }
    }
    // Must use the same width and inset as text, or the box measured with it would not match the
    // lines drawn. The height of 1e6 is only there to leave the wrapping unlimited.
    qreal textHeight(const QString& s, const QFont& font, qreal inset)
    {
        const QRectF r = QFontMetricsF(font, &writer).boundingRect(QRectF(0, 0, width - 2 * inset, 1e6), Qt::TextWordWrap, s);
        return r.height();
    }
    void rule()
    {
        room(1);
        p.setPen(QPen(CertificatePalette::pdfBorder, 0.8));
        p.drawLine(QPointF(0, y), QPointF(width, y));
        y += 1;
    }
    void signatureBox(const QImage& image)
    {
        const qreal h = 100;
        // Room is taken for the whole box, so the frame and the signature stay on one page.
        room(h);
        const QRectF box(0, y, width, h);
        p.setPen(QPen(CertificatePalette::pdfBorder, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
        const QRectF inner = box.adjusted(4, 4, -4, -4);
        QSizeF size = image.size();
        // The image fills the inner area as far as its proportions allow, and small ones are
        // enlarged. With an inner area of 507 by 92, a 600 by 200 image becomes 276 by 92 and is
        // centred.
        size.scale(inner.size(), Qt::KeepAspectRatio);
        const QRectF target(inner.center().x() - size.width() / 2, inner.center().y() - size.height() / 2, size.width(),
                            size.height());
        p.drawImage(target, image);
        y += h;
    }
    void warning(const QString& s)
    {
        const QFont font = AppTheme::pdfFont(9, true);
        const qreal pad = 8;
        // The height is needed before drawing, because the filled box goes down first and the text
        // on top of it.
        const qreal h = textHeight(s, font, pad) + 2 * pad;
        room(h);
        p.setPen(QPen(CertificatePalette::pdfWarnBorder, 1));
        p.setBrush(CertificatePalette::pdfWarnFill);
        p.drawRect(QRectF(0, y, width, h));
        // The painter keeps its brush after this call, so the fill is switched off again.
        p.setBrush(Qt::NoBrush);
        y += pad;
        text(s, font, CertificatePalette::pdfWarnText, 0, pad);
        y += pad;
    }
};

void waiverPdfHash(WaiverPdfFlow& flow, const QString& caption, const QString& hash, Verdict verdict, bool second,
                   bool anyBroken)
{
    flow.text(caption, AppTheme::pdfFont(9, true), CertificatePalette::pdfDarkGrey);
    flow.gap(2);
    flow.text(hash, AppTheme::pdfFont(8, false, false, QStringLiteral("Courier")), CertificatePalette::pdfGrey);
    // Without a verdict the hash is printed alone, with no line about an outcome.
    if (verdict == Verdict::none)
        return;
    flow.gap(2);
    flow.text(QStringLiteral("Esito verifica: ") + verdictText(verdict, second, anyBroken), AppTheme::pdfFont(9, true),
              verdict == Verdict::broken ? CertificatePalette::pdfBroken : CertificatePalette::pdfVerified);
}

} // namespace

QByteArray build(const Content& c)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and destroys the writer before the buffer closes, so
        // the whole PDF has reached bytes by then.
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one painter unit is one point, so the gaps and box sizes below are
        // points. The page rectangle below is asked for at the same 72 and must follow any change.
        writer.setResolution(72);
        writer.setTitle(QStringLiteral("Liberatoria firmata"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(kWaiverPdfMargin, kWaiverPdfMargin, kWaiverPdfMargin, kWaiverPdfMargin),
                                         QPageLayout::Point));
        QPainter p(&writer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect page = writer.pageLayout().paintRectPixels(72);
        WaiverPdfFlow flow{writer, p, qreal(page.width()), qreal(page.height())};
        // Worked out before anything is drawn, because the wording for the first signature also
        // depends on the second verdict.
        const bool anyBroken = c.verdict == Verdict::broken || c.secondVerdict == Verdict::broken;

        flow.text(QStringLiteral("Liberatoria firmata"), AppTheme::pdfFont(22, true), CertificatePalette::pdfText);
        flow.gap(8);
        flow.text(QStringLiteral("Cliente: ") + c.signer, AppTheme::pdfFont(12), CertificatePalette::pdfText);
        if (!c.email.isEmpty())
            flow.text(QStringLiteral("Email: ") + c.email, AppTheme::pdfFont(12), CertificatePalette::pdfText);
        if (!c.signedDay.isEmpty())
            flow.text(QStringLiteral("Firmata il: ") + c.signedDay, AppTheme::pdfFont(12), CertificatePalette::pdfText);
        flow.gap(20);
        flow.rule();
        flow.gap(12);
        flow.text(c.text, AppTheme::pdfFont(11), CertificatePalette::pdfText, 4);
        flow.gap(32);
        flow.text(QStringLiteral("Firma del cliente:"), AppTheme::pdfFont(11, true), CertificatePalette::pdfText);
        flow.gap(8);
        // A missing first signature is stated in words, while a missing second one leaves out its
        // whole section, day and hash included.
        if (c.first)
            flow.signatureBox(*c.first);
        else
            flow.text(QStringLiteral("(firma non disponibile)"), AppTheme::pdfFont(10, false, true), CertificatePalette::pdfDarkGrey);
        flow.gap(16);
        if (!c.hash.isEmpty())
            waiverPdfHash(flow, QStringLiteral("Hash di integrità firma 1 (SHA-256, calcolato alla firma):"), c.hash,
                          c.verdict, false, anyBroken);
        if (c.second) {
            flow.gap(24);
            flow.rule();
            flow.gap(12);
            flow.text(QStringLiteral("Firma del cliente · approvazione clausole vessatorie (artt. 1341/1342 c.c.):"),
                      AppTheme::pdfFont(11, true), CertificatePalette::pdfText);
            if (!c.secondDay.isEmpty()) {
                flow.gap(4);
                flow.text(QStringLiteral("Firmata il: ") + c.secondDay, AppTheme::pdfFont(10), CertificatePalette::pdfText);
            }
            flow.gap(8);
            flow.signatureBox(*c.second);
            if (!c.secondHash.isEmpty()) {
                flow.gap(8);
                waiverPdfHash(flow, QStringLiteral("Hash di integrità firma 2 (SHA-256, calcolato alla firma):"),
                              c.secondHash, c.secondVerdict, true, anyBroken);
            }
        }
        // The clauses bind only with their own approval: the warning stands whenever it is missing.
        if (!c.second || !c.clausesAccepted) {
            flow.gap(16);
            flow.warning(QStringLiteral("ATTENZIONE: questo modulo non riporta la seconda firma per l'approvazione specifica "
                                        "delle clausole vessatorie (artt. 1341/1342 c.c.). Le clausole limitative del "
                                        "modulo non sono opponibili al cliente."));
        }
        p.end();
    }
    buffer.close();
    return bytes;
}

} // namespace waiverpdf
