/*
 * Shows one client's medical certificate in a bottom sheet and rebuilds the view whenever its
 * state changes. The constructor lays out a scrolling page once; render() then fills it from m_in,
 * m_cert and m_busy, so a change to these shows only after another render(). setBusy() does both
 * steps together. The buttons start the sheet's coroutines, which report back through setBusy(),
 * snack() and closeSheet(). The certificate helpers turn a stored file path into an address, and
 * the preview, the view button and openFile() all resolve it through the same fullUrl().
 */
#include "features/records/certificate_detail_sheet.h"

#include "core/config/api_config.h"
#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/platform/url_opener.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/certificate_palette.h"
#include "core/theme/theme.h"
#include "core/utils/date_format.h"
#include "features/records/certificate_sheet_parts.h"
#include "features/records/record_format.h"
#include "features/records/records_glyphs.h"
#include "features/records/records_ops.h"
#include "features/records/waiver_viewer_sheet.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/date_picker_sheet.h"
#include "kit/glass_card.h"
#include "kit/net_image.h"
#include "kit/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

using clientrecord::textAt;
using namespace certificatesheet;

// ---- pure rules

CertStatusLook certStatusLook(const QString& status)
{
    // The match is exact and case-sensitive. A state outside these three falls through to the last
    // return and is shown as its own text.
    if (status == QLatin1String("valid"))
        return {QStringLiteral("Valido"), CertificatePalette::valid};
    if (status == QLatin1String("expiring"))
        return {QStringLiteral("In scadenza"), CertificatePalette::expiring};
    if (status == QLatin1String("expired"))
        return {QStringLiteral("Scaduto"), CertificatePalette::expired};
    return {status, CertificatePalette::other};
}

// Takes its text and colour from certStatusLook(), so a badge in this sheet and a list that paints
// the look itself agree. The object name is the same for each badge, so it identifies the kind of
// widget and not one instance.
QLabel* certStatusBadge(const QString& status, QWidget* parent)
{
    const CertStatusLook look = certStatusLook(status);
    QLabel* pill = certPill(look.text, look.colour, parent);
    pill->setObjectName(QStringLiteral("certStatusBadge"));
    return pill;
}

namespace certificate {

QString fullUrl(const QString& fileUrl)
{
    // Trimming comes first, so a value made only of blanks counts as no file.
    const QString raw = fileUrl.trimmed();
    if (raw.isEmpty())
        return {};
    // An absolute address is returned before the host comparison below, which therefore applies
    // only to relative paths.
    if (raw.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        raw.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return raw;
    QString base = ApiConfig::baseUrl();
    // Slashes are dropped from the end of the base and from the start of the path, so the join has
    // exactly one: "/docs/a.png" and "docs/a.png" give the same result.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString path = raw;
    while (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        path.remove(0, 1);
    const QString joined = base + QLatin1Char('/') + path;
    // A path such as "@evil.test/x" or one with a backslash must not move the request elsewhere.
    const QUrl baseUrl(base);
    // The joined text is parsed again and must keep the base's scheme, host and port and carry no
    // user info. Leading backslashes were stripped above, but one further inside, as in
    // "docs\a.png", still makes the result empty. Callers treat an empty result as "no file to
    // open".
    const QUrl url(joined);
    if (!url.isValid() || url.host() != baseUrl.host() || url.port() != baseUrl.port() ||
        url.scheme() != baseUrl.scheme() || !url.userInfo().isEmpty() || path.contains(QLatin1Char('\\')))
        return {};
    return joined;
}

// Looks for the extension anywhere in the address and not just at its end, so "a.JPG?v=2" still
// counts as an image. The answer only chooses between a picture preview and a plain file box.
bool isImageUrl(const QString& fullUrl)
{
    const QString lower = fullUrl.toLower();
    return lower.contains(QLatin1String(".jpg")) || lower.contains(QLatin1String(".jpeg")) ||
        lower.contains(QLatin1String(".png"));
}

QString uploadFileName(const QString& clientName, const QString& extension)
{
    // Each blank that fileNamePart leaves becomes its own underscore. The extension is added as
    // given, without a check, so the caller passes it without a leading dot.
    QString name = clientrecord::fileNamePart(clientName).toLower();
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return QStringLiteral("certificato_medico_") + name + QLatin1Char('.') + extension;
}

QString pickedExtension(const QString& path)
{
    // For "scan.final.JPG" the last dot is at index 10, so the text from index 11 gives "jpg". A
    // name without a dot gives an empty string, and so does a name that ends in one.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot + 1).toLower();
}

} // namespace certificate

// ---- sheet

CertificateDetailSheet::CertificateDetailSheet(ProviderContainer& ref, CertificateSheetInputs inputs, QWidget* parent)
    : DraggableSheetFrame(inputs.certificate ? 0.65 : 0.40, 0.30, 0.90, parent)
    , m_ref(ref)
    , m_ops(ref.read(recordsOpsProvider))
    , m_in(std::move(inputs))
    , m_cert(m_in.certificate)
{
    // The style sheet below selects by this object name, so the two must change together.
    // WA_StyledBackground is needed because a plain QWidget subclass does not paint a style sheet
    // background by itself.
    setObjectName(QStringLiteral("certificateDetailSheet"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#certificateDetailSheet { background: %1; border-top-left-radius: 20px;"
                                 " border-top-right-radius: 20px; }")
                      .arg(AppColors::surface.name()));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("certScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The page and its column live as long as the sheet. Only the content widget inside the column
    // is replaced, so the scroll area survives each render.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("certPage"));
    page->setStyleSheet(QStringLiteral("#certPage { background: transparent; }"));
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(20, 0, 20, 20);
    scroll->setWidget(page);
    body()->addWidget(scroll, 1);
    render();
}

void CertificateDetailSheet::render()
{
    // The old content is hidden at once but deleted later, because render() can run inside the
    // click handler of a button that belongs to it. Deleting it directly would destroy the sender
    // while its signal is still being delivered.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    // Everything below is built as a child of the new m_content, so the build methods may only run
    // after this assignment. Adding it to m_column at the end gives it its parent.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("certContent"));
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    QLabel* title = certLabel(m_in.clientName, 20, 700, AppColors::text, m_content);
    title->setObjectName(QStringLiteral("certTitle"));
    col->addWidget(title);
    col->addWidget(certLabel(QStringLiteral("Certificato Medico"), 13, 400, AppColors::textSecondary, m_content));
    // The waiver does not depend on the certificate, so its chip appears above either card.
    if (m_in.waiver)
        col->addWidget(buildWaiverChip());
    if (m_cert) {
        col->addWidget(buildCertificateCard());
        col->addWidget(buildButtons());
    } else {
        col->addWidget(buildEmptyCard());
    }
    col->addStretch(1);
    m_column->addWidget(m_content);
    m_content->show();
}

QWidget* CertificateDetailSheet::buildWaiverChip()
{
    // render() calls this only when a waiver is present; the dereference relies on that.
    const QJsonObject& w = *m_in.waiver;
    // Only a JSON true counts as the second signature. A missing key, null, the number 1 or the
    // text "true" all lead to the warning look.
    const bool second = w.value(QLatin1String("has_signature_vessatorie")) == QJsonValue(true);
    const QString id = textAt(w, "id");
    const QColor tint = second ? CertificatePalette::waiverSigned : CertificatePalette::waiverMissing;
    auto* chip = new CertTapBox(tint, m_content);
    chip->setObjectName(QStringLiteral("certWaiverChip"));
    // Without an id there is no waiver to open, so the chip stays visible but disabled and gets no
    // tap handler below.
    chip->setEnabled(!id.isEmpty());
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(new RecordGlyphIcon(second ? RecordGlyph::pen : RecordGlyph::warning, 20, tint, chip));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(certLabel(QStringLiteral("Liberatoria firmata"), 13, 600, tint, chip));
    const QString signedAt = textAt(w, "signed_at");
    // Keeps the part before the "T" of a timestamp; a value without a "T" is shown whole.
    if (!signedAt.isEmpty())
        texts->addWidget(certLabel(QStringLiteral("Firmata il ") + signedAt.section(QLatin1Char('T'), 0, 0), 11, 400,
                                   AppColors::textSecondary, chip));
    if (!second)
        texts->addWidget(certLabel(QStringLiteral("Seconda firma mancante (clausole vessatorie)"), 11, 500,
                                   CertificatePalette::waiverMissing, chip));
    row->addLayout(texts, 1);
    row->addWidget(new RecordGlyphIcon(RecordGlyph::chevron, 16, AppColors::textSecondary, chip));
    if (!id.isEmpty()) {
        // The name and id are captured by copy because these locals are gone when the tap comes.
        // The container is captured by address and must outlive the sheet. With the sheet as the
        // connection's context, the handler is dropped when the sheet is destroyed.
        ProviderContainer* ref = &m_ref;
        const QString name = m_in.clientName;
        connect(chip, &CertTapBox::tapped, this,
                [this, ref, name, id] { fireAndForget(showWaiverViewer(this, *ref, name, id), "[Certificate]"); });
    }
    return chip;
}

QWidget* CertificateDetailSheet::buildCertificateCard()
{
    // Needs m_cert to be set; render() picks the empty card otherwise.
    const QJsonObject& c = *m_cert;
    const QString fileName = textAt(c, "filename");
    const QString url = certificate::fullUrl(textAt(c, "file_url"));
    // A record without an approval state is treated as approved: it gets no "Stato" row and keeps
    // its expiry badge. buildButtons() uses the same default, and the two must agree.
    const QString approval = textAt(c, "approval_status", QStringLiteral("approved"));
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    // An address that fullUrl() refused is empty and ends up in the file box, as does a file that
    // is not an image.
    if (!url.isEmpty() && certificate::isImageUrl(url)) {
        NetImageParams params;
        params.url = url;
        params.height = 200;
        params.fit = ImageFit::cover;
        params.cornerRadius = 12;
        params.fallback = certFileBox(fileName, nullptr);
        auto* preview = new NetImage(params, inner);
        preview->setObjectName(QStringLiteral("certPreview"));
        preview->setFixedHeight(200);
        col->addWidget(preview);
    } else {
        col->addWidget(certFileBox(fileName, inner));
    }
    col->addWidget(certRow(QStringLiteral("File"), certElided(fileName, inner), inner));
    if (approval == QLatin1String("pending")) {
        col->addWidget(certRow(QStringLiteral("Stato"),
                               certIconPill(RecordGlyph::hourglass, QStringLiteral("In attesa di verifica"),
                                            CertificatePalette::pending, inner),
                               inner));
    } else if (approval == QLatin1String("rejected")) {
        col->addWidget(certRow(QStringLiteral("Stato"),
                               certIconPill(RecordGlyph::cancel, QStringLiteral("Rifiutato"), CertificatePalette::rejected, inner),
                               inner));
        // The reason is optional when rejecting, so the box appears only when there is text to
        // show.
        const QString reason = textAt(c, "rejection_reason");
        if (!reason.isEmpty())
            col->addWidget(certReasonBox(reason, inner));
    }
    // Both a missing key and an explicit null mean no expiry, and then the whole row is left out.
    if (c.contains(QLatin1String("expiration_date")) && !c.value(QLatin1String("expiration_date")).isNull()) {
        auto* value = new QWidget(inner);
        auto* row = new QHBoxLayout(value);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addStretch(1);
        QLabel* date =
            certLabel(shownDate(textAt(c, "expiration_date")), 13, 600, AppColors::text, value);
        date->setObjectName(QStringLiteral("certExpiry"));
        row->addWidget(date);
        // A pending or rejected certificate shows its date alone. Otherwise a "Valido" badge could
        // stand beside a document that nobody has accepted.
        if (approval != QLatin1String("pending") && approval != QLatin1String("rejected"))
            row->addWidget(certStatusBadge(textAt(c, "status"), value));
        col->addWidget(certRow(QStringLiteral("Scadenza"), value, inner));
    }
    auto* card = new GlassCard(inner, GlassVariant::base, m_content);
    card->setObjectName(QStringLiteral("certCard"));
    return card;
}

QWidget* CertificateDetailSheet::buildEmptyCard()
{
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(10);
    col->addWidget(new RecordGlyphIcon(RecordGlyph::document, 40, AppColors::textSecondary, inner), 0, Qt::AlignHCenter);
    QLabel* none = certLabel(QStringLiteral("Nessun certificato medico"), 15, 600, AppColors::text, inner);
    none->setAlignment(Qt::AlignHCenter);
    col->addWidget(none);
    QLabel* hint = certLabel(QStringLiteral("Carica un certificato medico sportivo per questo cliente"), 12, 400,
                             AppColors::textSecondary, inner);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setWordWrap(true);
    col->addWidget(hint);
    // An upload can run while there is no certificate, so this card needs its own busy state. The
    // ring replaces the button, which prevents a second tap.
    if (m_busy) {
        col->addWidget(certBusyRing(inner), 0, Qt::AlignHCenter);
    } else {
        QPushButton* upload = certFilledButton(QStringLiteral("Carica Certificato"), AppColors::primary, inner);
        upload->setObjectName(QStringLiteral("certUpload"));
        // The local button is also called upload and hides the method of that name, hence the
        // explicit this->.
        connect(upload, &QPushButton::clicked, this, [this] { fireAndForget(this->upload(), "[Certificate]"); });
        col->addWidget(upload);
    }
    auto* card = new GlassCard(inner, GlassVariant::base, m_content);
    card->setObjectName(QStringLiteral("certEmptyCard"));
    return card;
}

QWidget* CertificateDetailSheet::buildButtons()
{
    auto* box = new QWidget(m_content);
    box->setObjectName(QStringLiteral("certActions"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    // While a request runs the ring replaces every button here. The coroutines test m_busy as
    // well, since they are public and can be called without a button.
    if (m_busy) {
        col->addWidget(certBusyRing(box), 0, Qt::AlignHCenter);
        return box;
    }
    const QString url = certificate::fullUrl(textAt(*m_cert, "file_url"));
    QPushButton* view = certFilledButton(QStringLiteral("Visualizza Documento"), AppColors::primary, box);
    // Disabled under the same condition that makes openFile() return without doing anything.
    view->setEnabled(!url.isEmpty());
    connect(view, &QPushButton::clicked, this, [this] { openFile(); });
    col->addWidget(view);
    // Approve and reject are offered only while a decision is open. After that the remaining
    // changes are a new date, a replacement or deletion.
    if (textAt(*m_cert, "approval_status", QStringLiteral("approved")) == QLatin1String("pending")) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        QPushButton* approveButton = certFilledButton(QStringLiteral("Approva"), CertificatePalette::valid, box);
        connect(approveButton, &QPushButton::clicked, this, [this] { fireAndForget(approve(), "[Certificate]"); });
        QPushButton* rejectButton = certFilledButton(QStringLiteral("Rifiuta"), CertificatePalette::rejected, box);
        connect(rejectButton, &QPushButton::clicked, this, [this] { fireAndForget(reject(), "[Certificate]"); });
        row->addWidget(approveButton, 1);
        row->addWidget(rejectButton, 1);
        col->addLayout(row);
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    QPushButton* redate = certOutlinedButton(QStringLiteral("Modifica Scadenza"), AppColors::text, box, QStringLiteral("calendar"));
    connect(redate, &QPushButton::clicked, this, [this] { fireAndForget(updateExpiry(), "[Certificate]"); });
    QPushButton* replace = certOutlinedButton(QStringLiteral("Sostituisci"), AppColors::text, box);
    // Replacing uses the same upload() as the empty card; there is no separate replace request.
    connect(replace, &QPushButton::clicked, this, [this] { fireAndForget(upload(), "[Certificate]"); });
    row->addWidget(redate, 1);
    row->addWidget(replace, 1);
    col->addLayout(row);
    QPushButton* remove = certOutlinedButton(QStringLiteral("Elimina Certificato"), CertificatePalette::rejected, box);
    connect(remove, &QPushButton::clicked, this, [this] { fireAndForget(deleteCertificate(), "[Certificate]"); });
    col->addWidget(remove);
    return box;
}

void CertificateDetailSheet::setBusy(bool busy)
{
    // The whole content is rebuilt, so pointers to widgets inside it must not be used after this
    // call. Other state that should appear in the new view has to be set before it.
    m_busy = busy;
    render();
}

void CertificateDetailSheet::snack(const QString& text)
{
    // Without an overlay host around the sheet the message is silently dropped.
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnack(text, false, 4000);
}

void CertificateDetailSheet::closeSheet()
{
    // Does nothing when the widget is not inside an AppSheet, for example when it is shown on its
    // own.
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close(true);
}

void CertificateDetailSheet::openFile()
{
    if (!m_cert)
        return;
    // The address is resolved again from m_cert and not taken from the button, so the current
    // certificate is the one opened.
    const QString url = certificate::fullUrl(textAt(*m_cert, "file_url"));
    if (url.isEmpty())
        return;
    if (!m_ref.read(urlOpenerProvider)->open(url))
        snack(QStringLiteral("Impossibile aprire il file"));
}

// ---- opener

QCoro::Task<> showCertificateDetailSheet(QWidget* context, ProviderContainer& ref, CertificateSheetInputs inputs)
{
    // The inputs arrive by value and are moved into the sheet, so the caller's copy need not
    // outlive this coroutine. The container is held by reference and must stay alive as long as
    // the sheet does.
    auto* sheet = new CertificateDetailSheet(ref, std::move(inputs));
    SheetOptions options;
    options.isScrollControlled = true;
    co_await showAppBottomSheet(context, sheet, AppColors::black(0), options);
}
