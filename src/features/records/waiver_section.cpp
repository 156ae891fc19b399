/*
 * Shows a signed waiver in the client record and opens its details on a tap. The card is built
 * from the waiver JSON it is given and keeps the id; a left-button release over it starts
 * showWaiverDetailSheet with that id. The sheet draws its loading page, then load() fetches the
 * record and render() switches to the error page or fills the record page. Signature text goes
 * through decode(), which yields an image or nothing, so damaged data becomes a message in the
 * sheet instead of a failure.
 */
#include "features/records/waiver_section.h"

#include "core/net/api_client.h"
#include "core/platform/provider_container.h"
#include "core/theme/record_palette.h"
#include "core/theme/theme.h"
#include "core/utils/date_format.h"
#include "features/records/record_format.h"
#include "features/records/record_sheet_frame.h"
#include "features/records/record_widgets.h"
#include "features/records/records_ops.h"
#include "kit/app_overlay.h"
#include "kit/progress_ring.h"

#include <QFontDatabase>
#include <QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using clientrecord::cleanDate;
using clientrecord::recordLabel;
using clientrecord::textAt;

namespace {

// Replaces the colour's alpha instead of multiplying it, so an already translucent colour still
// ends at the alpha asked for. Alpha must lie between 0 and 1, the range setAlphaF takes.
QColor waiverFaded(const QColor& c, qreal alpha)
{
    QColor out = c;
    out.setAlphaF(float(alpha));
    return out;
}

QLabel* waiverBox(const QString& text, const QColor& color, const QString& name, QWidget* parent)
{
    QLabel* l = recordLabel(text, 9, 700, color, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    // HexArgb writes #AARRGGBB. Plain name() would drop the alpha, and the 0.12 fill would become
    // an opaque block of the same colour as the text, which could then not be read.
    l->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 10px; padding: 6px 10px;")
                         .arg(color.name(QColor::HexArgb), waiverFaded(color, 0.12).name(QColor::HexArgb),
                              waiverFaded(color, 0.5).name(QColor::HexArgb)));
    return l;
}

// The verdict's pill: green and verified, or red and broken; wording replaces the default.
QLabel* integrityBadge(bool valid, const QString& wording, QWidget* parent)
{
    const QString text = !wording.isEmpty() ? wording
                         : valid            ? QStringLiteral("Documento integro · firma verificata")
                                            : QStringLiteral("ATTENZIONE — hash non corrispondente");
    QLabel* l = waiverBox((valid ? QStringLiteral("✔ ") : QStringLiteral("⚠ ")) + text,
                          valid ? RecordPalette::green : RecordPalette::red, QStringLiteral("waiverIntegrity"), parent);
    // The properties hold the bare wording and the verdict, so both can be read without cutting
    // the symbol off the label's text.
    l->setProperty("wording", text);
    l->setProperty("valid", valid);
    return l;
}

QLabel* waiverCaption(const QString& text, QWidget* parent)
{
    QLabel* l = recordLabel(text, 9, 700, AppColors::textSecondary, parent);
    l->setWordWrap(true);
    return l;
}

QLabel* waiverMono(const QString& text, QWidget* parent)
{
    QLabel* l = recordLabel(text, 8, 400, AppColors::text, parent);
    // The fixed-pitch system font replaces the one recordLabel set. It comes with the system's own
    // size, so 8 points has to be set again.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSize(8);
    l->setFont(f);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// Lays the signature on a panel in the paper colour with 8 pixels around it. Undecodable data
// needs no case here, because WaiverSignatureImage shows its own message.
QWidget* signatureField(const QString& data, QWidget* parent)
{
    auto* field = new clientrecord::RecordPanel(RecordPalette::paper, QColor(), 8, parent);
    field->setObjectName(QStringLiteral("waiverSignatureField"));
    auto* col = new QVBoxLayout(field);
    col->setContentsMargins(8, 8, 8, 8);
    col->addWidget(new WaiverSignatureImage(data, field));
    return field;
}

} // namespace

// ---- section

WaiverSection::WaiverSection(const QJsonObject& waiver, ProviderContainer& ref, QWidget* parent)
    : clientrecord::RecordPanel(waiverFaded(RecordPalette::green, 0.08), waiverFaded(RecordPalette::green, 0.35), 12, parent)
    , m_id(textAt(waiver, "id"))
    , m_ref(ref)
{
    setObjectName(QStringLiteral("recordWaiver"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(recordLabel(QStringLiteral("✔"), 14, 700, RecordPalette::green, this), 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    col->addWidget(recordLabel(QStringLiteral("Liberatoria firmata"), 11, 700, RecordPalette::green, this));
    const QString signedAt = textAt(waiver, "signed_at");
    if (!signedAt.isEmpty())
        col->addWidget(recordLabel(QStringLiteral("Firmata il ") + shownDate(signedAt), 9, 400,
                                   AppColors::textSecondary, this));
    // Gathers the notes that apply and joins them: a waiver with both gives "PDF allegato · firma
    // digitale presente", and one with neither gets no label, so no empty line is left in the
    // card.
    QStringList markers;
    if (!textAt(waiver, "file_path").isEmpty())
        markers << QStringLiteral("PDF allegato");
    // Compared with the JSON value true, so a missing key, null, 1 or the string "true" adds no
    // marker.
    if (waiver.value(QLatin1String("has_signature")) == QJsonValue(true))
        markers << QStringLiteral("firma digitale presente");
    if (!markers.isEmpty()) {
        QLabel* m = recordLabel(markers.join(QStringLiteral(" · ")), 8, 400, AppColors::textSecondary, this);
        m->setObjectName(QStringLiteral("waiverMarkers"));
        col->addWidget(m);
    }
    row->addLayout(col, 1);
    // The same test as in mouseReleaseEvent, so chevron and hand cursor appear exactly when a
    // click can open the sheet. It relies on m_id, which the initializer list has already set.
    if (isTappable()) {
        QLabel* chevron = recordLabel(QStringLiteral("›"), 16, 700, AppColors::textSecondary, this);
        chevron->setObjectName(QStringLiteral("waiverChevron"));
        row->addWidget(chevron);
        setCursor(Qt::PointingHandCursor);
    }
}

void WaiverSection::mouseReleaseEvent(QMouseEvent* e)
{
    // Acts on release and checks the position again, so a press can be cancelled by dragging off
    // the card before letting go.
    if (e->button() == Qt::LeftButton && isTappable() && rect().contains(e->position().toPoint()))
        fireAndForget(showWaiverDetailSheet(this, m_ref, m_id), "[ClientRecord]");
    clientrecord::RecordPanel::mouseReleaseEvent(e);
}

// ---- signature

std::optional<QImage> WaiverSignatureImage::decode(const QString& data)
{
    // Keeps what follows the last comma: "data:image/png;base64,QUJD" gives "QUJD", while bare
    // base64 has no comma and is taken whole. The base64 alphabet contains no comma, so the
    // payload itself cannot be cut.
    const qsizetype comma = data.lastIndexOf(u',');
    const QString payload = comma >= 0 ? data.mid(comma + 1) : data;
    // The abort option makes a foreign character an error; by default Qt skips such characters and
    // would hand altered bytes to the image loader. Trimming comes first because a trailing
    // newline would otherwise count as an error.
    const QByteArray::FromBase64Result bytes =
        QByteArray::fromBase64Encoding(payload.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Empty text decodes without an error, so the empty result needs its own test.
    if (!bytes || bytes.decoded.isEmpty())
        return std::nullopt;
    QImage image;
    if (!image.loadFromData(bytes.decoded))
        return std::nullopt;
    return image;
}

WaiverSignatureImage::WaiverSignatureImage(const QString& data, QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("waiverSignature"));
    setAlignment(Qt::AlignCenter);
    if (const std::optional<QImage> image = decode(data)) {
        m_hasImage = true;
        setFixedHeight(160);
        // Fits the image within 520 by 160 keeping its proportions, and enlarges small ones:
        // 1040x160 becomes 520x80, 100x40 becomes 400x160.
        setPixmap(QPixmap::fromImage(image->scaled(520, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } else {
        setFixedHeight(80);
        setText(QStringLiteral("Impossibile mostrare la firma"));
        setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::grey600.name()));
    }
}

// ---- detail sheet

WaiverDetailSheet::WaiverDetailSheet(ProviderContainer& ref, QString waiverId, QWidget* parent)
    : QWidget(parent)
    , m_id(std::move(waiverId))
    , m_ops(ref.read(recordsOpsProvider))
{
    setObjectName(QStringLiteral("waiverDetailSheet"));
    const clientrecord::RecordSheetFrame frame =
        clientrecord::buildRecordSheetFrame(this, QStringLiteral("Liberatoria firmata"), "waiverClose", "waiverError");
    m_body = frame.body;
    m_errorLabel = frame.error;
    // Created without a parent; setWidget below gives it to the scroll area. Its layout is made
    // here once, and render() fetches it again through layout().
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("waiverPage"));
    new QVBoxLayout(m_page);
    frame.scroll->setWidget(m_page);
    // Draws the loading page, since m_loading starts true, before load() runs. A coroutine may run
    // on to its end without suspending, so the widgets render() uses must exist by now.
    render();
    fireAndForget(load(), "[ClientRecord]");
}

QSize WaiverDetailSheet::sizeHint() const
{
    return {600, clientrecord::recordSheetHeight(this)};
}

QCoro::Task<> WaiverDetailSheet::load()
{
    // Copies what the request needs into the coroutine: the sheet can be destroyed during the
    // wait, and then neither m_ops nor m_id may be touched. The shared pointer keeps the
    // operations object alive until the answer arrives.
    QPointer<WaiverDetailSheet> self = this;
    const std::shared_ptr<RecordsOps> ops = m_ops;
    const QString id = m_id;
    QJsonObject record;
    std::optional<QString> failure;
    try {
        record = co_await ops->getWaiver(id);
    } catch (...) {
        failure = clientrecord::recordFailureText(std::current_exception(),
                                                  QStringLiteral("Impossibile caricare la liberatoria"));
    }
    // Must come before the first use of a member after the wait; a closed sheet simply drops the
    // answer or the failure.
    if (!self)
        co_return;
    // Sets exactly one of the two. render() counts on this: once loading is over and there is no
    // error, it dereferences m_record without a test.
    if (failure)
        m_error = failure;
    else
        m_record = record;
    m_loading = false;
    render();
}

// Chooses the page by state: 0 while loading, 1 for an error, 2 for the record. The record branch
// appends rows to the page's layout and removes none, so it may run once per sheet; a second pass
// would show the waiver twice.
void WaiverDetailSheet::render()
{
    if (m_loading) {
        m_body->setCurrentIndex(0);
        return;
    }
    if (m_error) {
        m_errorLabel->setText(*m_error);
        m_body->setCurrentIndex(1);
        return;
    }
    m_body->setCurrentIndex(2);
    const QJsonObject& r = *m_record;
    auto* col = static_cast<QVBoxLayout*>(m_page->layout());
    col->setContentsMargins(0, 4, 4, 16);
    col->setSpacing(10);
    // Three outcomes: a missing or null value means no verdict and draws no badge, true draws the
    // green one, and anything else, false included, draws the red one.
    const QJsonValue valid = r.value(QLatin1String("hash_valid"));
    if (!valid.isNull() && !valid.isUndefined())
        col->addWidget(integrityBadge(valid == QJsonValue(true), {}, m_page));
    // Here absence counts against the waiver: unless the value is exactly true, the warning is
    // shown, so a record without the key gets it too.
    if (r.value(QLatin1String("vessatorie_accepted")) != QJsonValue(true))
        col->addWidget(waiverBox(
            QStringLiteral("⚠ Seconda firma mancante: questo modulo è stato firmato sotto la versione precedente del template e "
                           "non include l'accettazione specifica delle clausole vessatorie (artt. 1341/1342 c.c.). Le clausole "
                           "limitative non sono opponibili al cliente finché non viene firmato il nuovo modulo. Si consiglia di "
                           "ripetere l'onboarding."),
            RecordPalette::amber, QStringLiteral("waiverVessatorieMissing"), m_page));
    const QString signedAt = textAt(r, "signed_at");
    if (!signedAt.isEmpty())
        col->addWidget(recordLabel(QStringLiteral("Firmata il ") + shownDate(signedAt), 9, 400,
                                   AppColors::textSecondary, m_page));
    // Tests the stored text, not the decoded image, so a signature that cannot be decoded still
    // gets its caption and the fallback message.
    const QString first = textAt(r, "signature_data");
    if (!first.isEmpty()) {
        col->addWidget(waiverCaption(QStringLiteral("Firma del cliente · accettazione integrale (art. 10)"), m_page));
        col->addWidget(signatureField(first, m_page));
    }
    const QString second = textAt(r, "signature_data_vessatorie");
    // The second signature's badge, date, image and hash all depend on its data being present; a
    // verdict or hash that arrives without it is not shown.
    if (!second.isEmpty()) {
        const QJsonValue validSecond = r.value(QLatin1String("hash_valid_vessatorie"));
        if (!validSecond.isNull() && !validSecond.isUndefined()) {
            const bool ok = validSecond == QJsonValue(true);
            col->addWidget(integrityBadge(ok,
                                          ok ? QStringLiteral("Seconda firma integra · clausole vessatorie verificate")
                                             : QStringLiteral("ATTENZIONE — seconda firma manomessa"),
                                          m_page));
        }
        col->addWidget(waiverCaption(QStringLiteral("Firma del cliente · approvazione clausole vessatorie (artt. 1341/1342 c.c.)"), m_page));
        const QString signedSecond = textAt(r, "signed_at_vessatorie");
        if (!signedSecond.isEmpty())
            col->addWidget(recordLabel(QStringLiteral("Firmata il ") + shownDate(signedSecond), 9,
                                       400, AppColors::textSecondary, m_page));
        col->addWidget(signatureField(second, m_page));
        const QString hash2 = textAt(r, "signature_hash_vessatorie");
        if (!hash2.isEmpty())
            col->addWidget(waiverMono(QStringLiteral("Hash 2: ") + hash2, m_page));
    }
    const QString text = textAt(r, "waiver_text");
    if (!text.isEmpty()) {
        col->addWidget(waiverCaption(QStringLiteral("Testo firmato"), m_page));
        QLabel* body = recordLabel(text, 9, 400, AppColors::text, m_page);
        body->setObjectName(QStringLiteral("waiverText"));
        body->setWordWrap(true);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        body->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %2; border-radius: 8px; padding: 8px;")
                                .arg(AppColors::text.name(QColor::HexArgb), RecordPalette::cardBorder.name(QColor::HexArgb)));
        col->addWidget(body);
    }
    const QString hash = textAt(r, "signature_hash");
    if (!hash.isEmpty()) {
        col->addWidget(waiverCaption(QStringLiteral("Hash di integrità (SHA-256)"), m_page));
        col->addWidget(waiverMono(hash, m_page));
    }
    // Takes up the spare height, so a short record stays at the top instead of being spread over
    // the page.
    col->addStretch(1);
}

// The id is taken by value, so the coroutine holds its own copy while the sheet is open; context
// and ref are not copied and belong to the caller.
QCoro::Task<> showWaiverDetailSheet(QWidget* context, ProviderContainer& ref, QString waiverId)
{
    co_await clientrecord::openRecordSheet(context, new WaiverDetailSheet(ref, waiverId));
}
