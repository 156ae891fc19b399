/*
 * Shows one signed waiver in a draggable bottom sheet and turns it into a PDF on request. The
 * constructor draws a progress ring and starts load(), whose answer is stored as a record or an
 * error text before render() rebuilds the content. The view and the PDF both take their data from
 * waiverpdf::contentOf, so they work from the same reading of the record. downloadPdf() builds the
 * document on a worker thread, tries to share it and falls back to saving it. m_generating ties
 * that job to the button, and QPointers detect a sheet closed during a wait.
 */
#include "features/records/waiver_viewer_sheet.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/platform/receipt_file_layer.h"
#include "core/theme/certificate_palette.h"
#include "core/theme/theme.h"
#include "features/records/certificate_sheet_parts.h"
#include "features/records/record_format.h"
#include "features/records/records_glyphs.h"
#include "features/records/records_ops.h"
#include "features/records/waiver_pdf.h"
#include "kit/app_overlay.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QCoroFuture>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using clientrecord::textAt;
using namespace certificatesheet;

namespace {

// The white field of a signature, 140 high, or "(firma non disponibile)".
QWidget* waiverViewerSignature(const std::optional<QImage>& image, const char* name, QWidget* parent)
{
    // The property "hasImage" records which of the two forms was drawn, so it can be told without
    // examining the pixmap or the text. The text colour in the style matters just for the fallback
    // words.
    auto* field = new QLabel(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setFixedHeight(140);
    field->setAlignment(Qt::AlignCenter);
    field->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px; color: %2;")
                             .arg(CertificatePalette::paper.name(QColor::HexArgb), AppColors::grey600.name(QColor::HexArgb)));
    if (image) {
        // Scales to fit 520 by 128 with the proportions kept, which leaves at least 6 pixels above
        // and below in the 140 high field. A 400x200 signature becomes 256x128.
        field->setPixmap(QPixmap::fromImage(image->scaled(520, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        field->setProperty("hasImage", true);
    } else {
        field->setText(QStringLiteral("(firma non disponibile)"));
        field->setProperty("hasImage", false);
    }
    return field;
}

// One verdict's framed box: tint, icon, words and the hash below.
QWidget* waiverViewerVerdict(waiverpdf::Verdict verdict, const QString& words, const QString& hash, const char* name,
                             QWidget* parent)
{
    using waiverpdf::Verdict;
    // Colour and glyph follow the same three-way choice. A verdict that is neither broken nor
    // valid gets the neutral tint and the fingerprint, so an unchecked hash looks neither
    // confirmed nor refused.
    const QColor tint = verdict == Verdict::broken ? CertificatePalette::expired
                        : verdict == Verdict::valid ? CertificatePalette::valid
                                                    : CertificatePalette::integrityNeutral;
    const RecordGlyph glyph = verdict == Verdict::broken ? RecordGlyph::error
                              : verdict == Verdict::valid ? RecordGlyph::verified
                                                          : RecordGlyph::fingerprint;
    auto* box = new QFrame(parent);
    box->setObjectName(QString::fromLatin1(name));
    // The #name selector keeps fill and border on this frame; without it the rule would reach the
    // child labels too and each would draw its own box. It matches through the object name, so
    // both must come from the same argument.
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                           .arg(QString::fromLatin1(name), AppColors::withOpacity(tint, 0.1).name(QColor::HexArgb),
                                AppColors::withOpacity(tint, 0.4).name(QColor::HexArgb)));
    box->setProperty("verdictText", words);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new RecordGlyphIcon(glyph, 16, tint, box));
    row->addWidget(StyledText::label(words, 12, 600, tint, box,
                                     StyledText::Option::plain | StyledText::Option::wrap),
                   1);
    col->addLayout(row);
    QLabel* h = StyledText::label(QStringLiteral("sha256: ") + hash, 10, 400, AppColors::grey500,
                                  box, StyledText::Option::plain);
    // The hash gets the system's fixed-pitch font, set to 10 pixels to match the size asked for
    // when the label was made.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(10);
    h->setFont(mono);
    h->setWordWrap(true);
    h->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(h);
    return box;
}

} // namespace

WaiverViewerSheet::WaiverViewerSheet(ProviderContainer& ref, QString clientName, QString waiverId, QWidget* parent)
    : DraggableSheetFrame(0.70, 0.40, 0.95, parent)
    , m_ref(ref)
    , m_ops(ref.read(recordsOpsProvider))
    , m_name(std::move(clientName))
    , m_id(std::move(waiverId))
{
    setObjectName(QStringLiteral("waiverViewerSheet"));
    // A QWidget subclass does not paint a style sheet background unless this attribute is set;
    // without it the rounded surface below would not be drawn.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#waiverViewerSheet { background: %1; border-top-left-radius: 20px;"
                                 " border-top-right-radius: 20px; }")
                      .arg(AppColors::surface.name()));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scroll area and page are both transparent, so the sheet's own surface and its rounded top
    // corners show through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("waiverViewerPage"));
    page->setStyleSheet(QStringLiteral("#waiverViewerPage { background: transparent; }"));
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(20, 0, 20, 20);
    scroll->setWidget(page);
    body()->addWidget(scroll, 1);
    // With neither record nor error set, this draws the progress ring. It has to run before
    // load(), which calls render() again when the answer is in and expects m_column to be ready.
    render();
    fireAndForget(load(), "[WaiverViewer]");
}

QCoro::Task<> WaiverViewerSheet::load()
{
    // Local copies for the wait: the sheet may be destroyed before the answer comes, so the
    // request uses its own id and its own share of the operations object, and self tells
    // afterwards whether the sheet still exists.
    QPointer<WaiverViewerSheet> self = this;
    const std::shared_ptr<RecordsOps> ops = m_ops;
    const QString id = m_id;
    QJsonObject record;
    std::exception_ptr failure;
    try {
        record = co_await ops->getWaiver(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->isVisible())
        co_return;
    // One of the two is set, never both. Until then both are empty, and render() reads that as
    // still loading, so no separate flag is needed.
    if (failure)
        m_error = userMessage(failure, "[WaiverViewer]");
    else
        m_record = record;
    render();
}

void WaiverViewerSheet::render()
{
    // The old content is hidden at once because deleteLater() removes it only when control is back
    // in the event loop; until then it would be seen together with the new content.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    // The old button goes with the old content, so the pointer is cleared before anything can use
    // it. It stays null in the error and loading states, which refreshButton() allows for.
    m_pdfButton = nullptr;
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("waiverViewerContent"));
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    m_column->addWidget(m_content);
    m_content->show();
    // The error is tested before the record, and both early returns leave the sheet without a PDF
    // button. The stretches above and below centre the message in the free height.
    if (m_error) {
        QLabel* error =
            StyledText::label(QStringLiteral("Errore: ") + *m_error, 14, 500, AppColors::error,
                              m_content, StyledText::Option::plain | StyledText::Option::wrap);
        error->setObjectName(QStringLiteral("waiverViewerError"));
        error->setAlignment(Qt::AlignCenter);
        col->addStretch(1);
        col->addWidget(error);
        col->addStretch(1);
        return;
    }
    if (!m_record) {
        col->addStretch(1);
        auto* ring = new ProgressRing(28, 3, AppColors::primary, m_content);
        ring->setObjectName(QStringLiteral("waiverViewerLoading"));
        col->addWidget(ring, 0, Qt::AlignHCenter);
        col->addStretch(1);
        return;
    }
    const QJsonObject& r = *m_record;
    const waiverpdf::Content c = waiverpdf::contentOf(r, m_name);
    QLabel* title = StyledText::label(QStringLiteral("Liberatoria firmata"), 20, 700,
                                      AppColors::text, m_content, StyledText::Option::plain);
    col->addWidget(title);
    QLabel* signer =
        StyledText::label(c.signer, 15, 600, AppColors::text, m_content, StyledText::Option::plain);
    signer->setObjectName(QStringLiteral("waiverViewerSigner"));
    col->addWidget(signer);
    if (!c.email.isEmpty())
        col->addWidget(StyledText::label(c.email, 12, 400, AppColors::textSecondary, m_content,
                                         StyledText::Option::plain));
    if (!c.signedDay.isEmpty())
        col->addWidget(StyledText::label(QStringLiteral("Firmata il ") + c.signedDay, 12, 400,
                                         AppColors::textSecondary, m_content,
                                         StyledText::Option::plain));
    QLabel* text = StyledText::label(
        c.text.isEmpty() ? QStringLiteral("(testo non disponibile)") : c.text, 12, 400,
        AppColors::text, m_content, StyledText::Option::plain | StyledText::Option::wrap);
    text->setObjectName(QStringLiteral("waiverViewerText"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %2; border-radius: 10px; padding: 10px; background: transparent;")
                            .arg(AppColors::text.name(QColor::HexArgb), AppColors::white(0.1).name(QColor::HexArgb)));
    col->addWidget(text);
    // The warning depends on clausesAccepted alone, not on whether a second image exists, so it
    // can stand above a second signature that is still shown further down.
    if (!c.clausesAccepted) {
        auto* warn = new QFrame(m_content);
        warn->setObjectName(QStringLiteral("waiverViewerWarning"));
        warn->setStyleSheet(QStringLiteral("#waiverViewerWarning { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                .arg(AppColors::withOpacity(CertificatePalette::waiverMissing, 0.12).name(QColor::HexArgb),
                                     AppColors::withOpacity(CertificatePalette::waiverMissing, 0.5).name(QColor::HexArgb)));
        auto* row = new QHBoxLayout(warn);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(8);
        row->addWidget(new RecordGlyphIcon(RecordGlyph::warning, 18, CertificatePalette::waiverMissing, warn), 0, Qt::AlignTop);
        row->addWidget(
            StyledText::label(QStringLiteral("Seconda firma mancante (clausole vessatorie ex artt. "
                                             "1341/1342 c.c.): le clausole "
                                             "limitative del modulo non sono opponibili al "
                                             "cliente. Si consiglia di ripetere "
                                             "l'onboarding."),
                              12, 500, CertificatePalette::waiverMissing, warn,
                              StyledText::Option::plain | StyledText::Option::wrap),
            1);
        col->addWidget(warn);
    }
    col->addWidget(StyledText::label(QStringLiteral("Firma · accettazione integrale (art. 10)"), 12,
                                     600, AppColors::textSecondary, m_content,
                                     StyledText::Option::plain));
    // The first signature's field is drawn even without an image and then holds the fallback
    // words. The second is different: its caption, date and field appear only when c.second holds
    // an image.
    col->addWidget(waiverViewerSignature(c.first, "waiverViewerFirstSignature", m_content));
    if (c.second) {
        col->addWidget(StyledText::label(
            QStringLiteral("Firma · approvazione clausole vessatorie (artt. 1341/1342 c.c.)"), 12,
            600, AppColors::textSecondary, m_content,
            StyledText::Option::plain | StyledText::Option::wrap));
        if (!c.secondDay.isEmpty())
            col->addWidget(StyledText::label(QStringLiteral("Firmata il ") + c.secondDay, 12, 400,
                                             AppColors::textSecondary, m_content,
                                             StyledText::Option::plain));
        col->addWidget(waiverViewerSignature(c.second, "waiverViewerSecondSignature", m_content));
    }
    col->addWidget(buildIntegrity(m_content));
    m_pdfButton = certFilledButton(QStringLiteral("Scarica PDF"), AppColors::primary, m_content);
    m_pdfButton->setObjectName(QStringLiteral("waiverViewerPdf"));
    // Connected anew on each pass because render() makes a new button; the old connection ends
    // with the old button. Using this as context also drops it when the sheet is destroyed.
    connect(m_pdfButton, &QPushButton::clicked, this, [this] { fireAndForget(downloadPdf(), "[WaiverViewer]"); });
    col->addWidget(m_pdfButton);
    // Brings the new button in line with m_generating, so a rebuild during a running job would not
    // offer a second one.
    refreshButton();
    col->addStretch(1);
}

// Needs m_record to be set, as it dereferences it without a test; render() calls it after its own
// check. The boxes depend on the hashes, not on the images, so a second hash gets its verdict even
// when its signature image is missing.
QWidget* WaiverViewerSheet::buildIntegrity(QWidget* parent)
{
    const waiverpdf::Content c = waiverpdf::contentOf(*m_record, m_name);
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("waiverViewerIntegrity"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    // Computed over both signatures and passed to both texts, so the words for one can take
    // account of the other: with the first valid and the second broken, both calls receive true.
    const bool anyBroken = c.verdict == waiverpdf::Verdict::broken || c.secondVerdict == waiverpdf::Verdict::broken;
    // A missing first hash is explained in words, whereas a missing second hash adds nothing, as
    // the test below shows.
    if (c.hash.isEmpty()) {
        QLabel* none = StyledText::label(
            QStringLiteral("Hash di integrità non disponibile (firma precedente al tracciamento)."),
            11, 400, AppColors::grey500, box, StyledText::Option::plain | StyledText::Option::wrap);
        none->setObjectName(QStringLiteral("waiverViewerNoHash"));
        col->addWidget(none);
    } else {
        col->addWidget(waiverViewerVerdict(c.verdict, waiverpdf::verdictText(c.verdict, false, anyBroken), c.hash,
                                           "waiverViewerVerdict1", box));
    }
    if (!c.secondHash.isEmpty())
        col->addWidget(waiverViewerVerdict(c.secondVerdict, waiverpdf::verdictText(c.secondVerdict, true, anyBroken),
                                           c.secondHash, "waiverViewerVerdict2", box));
    return box;
}

void WaiverViewerSheet::refreshButton()
{
    if (!m_pdfButton)
        return;
    // Sets the enabled state and the label from m_generating, so it has to be called after each
    // change of that flag. While a job runs the button is disabled and any icon is removed.
    m_pdfButton->setEnabled(!m_generating);
    m_pdfButton->setText(m_generating ? QStringLiteral("Generazione PDF...") : QStringLiteral("Scarica PDF"));
    if (m_generating)
        m_pdfButton->setIcon(QIcon());
}

QCoro::Task<> WaiverViewerSheet::downloadPdf()
{
    // The method is public and can be called without the button, so it checks for itself. A call
    // before the record has arrived or during a running job ends here, without a message and
    // without pdfFinished().
    if (!m_record || m_generating)
        co_return;
    QPointer<WaiverViewerSheet> self = this;
    // What the job needs is gathered before the first wait, while the sheet certainly exists: the
    // overlay host for the message, the file layer, the content and the file name. The host is
    // held weakly because it can go away too.
    QPointer<OverlayHost> host = OverlayHost::of(this);
    const std::shared_ptr<ReceiptFileLayer> files = m_ref.read(receiptFileLayerProvider);
    const waiverpdf::Content content = waiverpdf::contentOf(*m_record, m_name);
    const QString fileName = waiverpdf::fileName(content.signer);
    // Set before the first co_await, so a second click handled during the wait meets the check
    // above.
    m_generating = true;
    refreshButton();
    QString message;
    bool failed = false;
    try {
        // The lambda captures its own copy of the content and no pointer to the sheet, so the
        // worker touches neither widgets nor members, and closing the sheet cannot pull the data
        // away from it.
        QFuture<QByteArray> work = QtConcurrent::run([content] { return waiverpdf::build(content); });
        const QByteArray bytes = co_await work;
        // An empty document is turned into an exception, so it takes the same way to the error
        // message as a failed build and is neither shared nor saved.
        if (bytes.isEmpty())
            throw UserFacingError(QStringLiteral("documento vuoto"));
        // Only DocumentSharingUnavailable leads to saving; another failure while sharing passes to
        // the outer handler and becomes "Errore PDF: ...". So does a failure of save(), which also
        // runs inside the outer try.
        bool shared = true;
        try {
            co_await files->share(bytes, fileName);
        } catch (const DocumentSharingUnavailable&) {
            shared = false;
        }
        if (!shared)
            message = QStringLiteral("PDF salvato: ") + files->save(bytes, fileName);
    } catch (...) {
        failed = true;
        message = QStringLiteral("Errore PDF: ") + userMessage(std::current_exception(), "[WaiverViewer]");
    }
    if (!self || !self->isVisible())
        co_return;
    // After successful sharing the message is empty and no snack appears. A saved file or an error
    // does show one for 4000 ms, with failed telling the two apart.
    if (host && !message.isEmpty())
        host->showSnack(message, failed, 4000);
    m_generating = false;
    refreshButton();
    Q_EMIT pdfFinished();
}

QCoro::Task<> showWaiverViewer(QWidget* context, ProviderContainer& ref, QString clientName, QString waiverId)
{
    // Created without a parent and handed to showAppBottomSheet. Name and id are moved out of the
    // coroutine's parameters, so they must not be read after this line.
    auto* sheet = new WaiverViewerSheet(ref, std::move(clientName), std::move(waiverId));
    SheetOptions options;
    options.isScrollControlled = true;
    co_await showAppBottomSheet(context, sheet, AppColors::black(0), options);
}
