/*
 * Carries out the sheet's changes as coroutines: ask the user, send the change through RecordsOps,
 * then report the outcome. The sheet can disappear during any wait, so a QPointer is tested before
 * its members are used again, and what the request needs is copied to locals first. Approval,
 * rejection and deletion share sendClosingChange(), which closes the sheet on success; a new date
 * and an upload leave it open. After a successful request the change callback runs before the test
 * of the sheet, so the caller hears of the change even if the sheet is gone.
 */
#include "features/records/certificate_detail_sheet.h"

#include "core/net/user_error_text.h"
#include "core/platform/image_picker.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/certificate_palette.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/records/certificate_sheet_parts.h"
#include "features/records/record_format.h"
#include "features/records/records_ops.h"
#include "features/records/records_phone_session.h"
#include "features/records/records_photo_source.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/date_picker_sheet.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

using clientrecord::textAt;
using namespace certificatesheet;

namespace {

// Takes a captured exception, so the text can be built after the catch block has ended.
QString certErrorText(const std::exception_ptr& error)
{
    return QStringLiteral("Errore: ") + userMessage(error, "[Certificate]");
}

// The certificate's own id: none when absent; an id that is not a whole number fails.
std::optional<qint64> certIdOf(const QJsonObject& cert)
{
    // With no id the callers return without a message; the -1 below ends in a visible error
    // instead.
    const QJsonValue v = cert.value(QLatin1String("id"));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    // The fallback 0.5 is not whole, so a value that is no number fails the test below. The number
    // 12 gives 12; 12.5 is cut to 12, differs from the original and gives -1; the text "12" also
    // gives -1.
    const double d = v.toDouble(0.5);
    if (!v.isDouble() || d != double(qint64(d)))
        return qint64(-1);
    return qint64(d);
}

// Approval (no reason) or rejection of the certificate id; an id that is not a number fails.
QCoro::Task<> certApproval(std::shared_ptr<RecordsOps> ops, qint64 id, std::optional<QString> reason)
{
    // Thrown inside the task and not before it starts, so a bad id takes the same failure path in
    // sendClosingChange() as a failed request.
    if (id < 0)
        throw UserFacingError(QStringLiteral("certificato senza un id valido"));
    // What decides is whether a reason is present, not whether it has text: an empty string is
    // still a rejection.
    if (reason)
        co_await ops->rejectCertificate(id, *reason);
    else
        co_await ops->approveCertificate(id);
}

// Zero-padded, so the fifth of March ends in "-03-05". updateExpiry() stores this form in m_cert
// and can read it back as an ISO date.
QString certDay(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// The rejection dialog: the reason typed (maybe empty) on "Rifiuta", nothing otherwise.
QCoro::Task<std::optional<QString>> askRejection(QWidget* context, QString clientName)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("certRejectDialog"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(22, 20, 22, 16);
    col->setSpacing(12);
    col->addWidget(StyledText::label(QStringLiteral("Rifiuta Certificato"), 18, 700,
                                     AppColors::text, box, StyledText::Option::plain));
    QLabel* message = StyledText::label(
        QStringLiteral("Rifiutare il certificato di ") + clientName + QStringLiteral("?"), 13, 400,
        AppColors::textSecondary, box, StyledText::Option::plain);
    message->setWordWrap(true);
    col->addWidget(message);
    auto* reason = new QPlainTextEdit(box);
    reason->setObjectName(QStringLiteral("certRejectReason"));
    reason->setPlaceholderText(QStringLiteral("Motivo del rifiuto (opzionale)"));
    reason->setTabChangesFocus(true);
    // Room for two lines plus 18 pixels: a line spacing of 15 gives a height of 48.
    const int line = reason->fontMetrics().lineSpacing();
    reason->setFixedHeight(line * 2 + 18);
    reason->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border-radius: 10px; padding: 4px; }")
                              .arg(AppColors::white(0.06).name(QColor::HexArgb), AppColors::text.name(QColor::HexArgb)));
    // At most two lines.
    QObject::connect(reason, &QPlainTextEdit::textChanged, reason, [reason] {
        // Counts line breaks, not wrapped rows, so one long line is allowed. "a", "b" and "c" on
        // three lines are cut to "a" and "b". Setting the text fires this signal again, but with
        // two blocks left the second call does nothing. The cursor is then moved because
        // setPlainText puts it back at the start.
        if (reason->document()->blockCount() > 2) {
            QStringList lines = reason->toPlainText().split(QLatin1Char('\n'));
            reason->setPlainText(lines.mid(0, 2).join(QLatin1Char('\n')));
            reason->moveCursor(QTextCursor::End);
        }
    });
    col->addWidget(reason);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* cancel = certOutlinedButton(QStringLiteral("Annulla"), AppColors::textSecondary, box);
    QPushButton* confirm = certFilledButton(QStringLiteral("Rifiuta"), CertificatePalette::rejected, box);
    row->addWidget(cancel);
    row->addWidget(confirm);
    col->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, box, [box] {
        if (AppSheet* s = AppSheet::of(box))
            s->close(false);
    });
    QObject::connect(confirm, &QPushButton::clicked, box, [box, reason] {
        if (AppSheet* s = AppSheet::of(box))
            s->close(reason->toPlainText());
    });
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 420;
    const QVariant answer = co_await showAppBottomSheet(context, box, AppColors::surface, options);
    // The type of the answer tells the cases apart: "Rifiuta" closes with a string, "Annulla" with
    // a bool. Testing for empty text instead would lose a rejection without a reason.
    if (answer.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return answer.toString();
}

} // namespace

QCoro::Task<> CertificateDetailSheet::sendClosingChange(std::function<QCoro::Task<>()> send, QString doneText)
{
    // These three are taken before the wait because the sheet may be destroyed during it. The host
    // is also needed after closeSheet(), when the sheet should no longer be used to look it up.
    QPointer<CertificateDetailSheet> self = this;
    const std::function<void()> changed = m_in.onChanged;
    QPointer<OverlayHost> host = OverlayHost::of(this);
    setBusy(true);
    std::exception_ptr failure;
    try {
        co_await send();
    } catch (...) {
        // The failure is kept instead of handled here, so both outcomes pass through the same test
        // of the sheet below.
        failure = std::current_exception();
    }
    if (!failure && changed)
        changed();
    // If the sheet is gone or hidden there is nothing to close, and neither outcome is announced.
    if (!self || !self->isVisible())
        co_return;
    if (failure) {
        // Brings the buttons back so the user can try again. On success the sheet stays busy until
        // it closes, so no second change can start.
        setBusy(false);
        snack(certErrorText(failure));
        co_return;
    }
    closeSheet();
    if (host)
        host->showSnack(doneText, false, 4000);
}

QCoro::Task<> CertificateDetailSheet::approve()
{
    if (m_busy || !m_cert)
        co_return;
    const std::optional<qint64> id = certIdOf(*m_cert);
    // A certificate without an id cannot be addressed, so the tap has no effect.
    if (!id)
        co_return;
    const std::shared_ptr<RecordsOps> ops = m_ops;
    const qint64 certId = *id;
    // The lambda holds copies and not the sheet, so the request can finish after the sheet is
    // destroyed.
    const auto approval = [ops, certId]() { return certApproval(ops, certId, std::nullopt); };
    co_await sendClosingChange(approval, QStringLiteral("Certificato approvato"));
}

QCoro::Task<> CertificateDetailSheet::reject()
{
    if (m_busy || !m_cert)
        co_return;
    // Read before the dialog opens, so the rejection goes to the certificate that was on screen
    // when the user chose it.
    const std::optional<qint64> id = certIdOf(*m_cert);
    if (!id)
        co_return;
    QPointer<CertificateDetailSheet> self = this;
    const std::optional<QString> reason = co_await askRejection(this, m_in.clientName);
    // An absent reason means the dialog was left without confirming.
    if (!self || !self->isVisible() || !reason)
        co_return;
    const std::shared_ptr<RecordsOps> ops = m_ops;
    const qint64 certId = *id;
    // A reason made only of blanks becomes empty, and the rejection is still sent.
    const QString trimmed = reason->trimmed();
    const auto rejection = [ops, certId, trimmed]() { return certApproval(ops, certId, trimmed); };
    co_await sendClosingChange(rejection, QStringLiteral("Certificato rifiutato"));
}

QCoro::Task<> CertificateDetailSheet::updateExpiry()
{
    if (m_busy || !m_cert)
        co_return;
    QPointer<CertificateDetailSheet> self = this;
    const QDate today = QDate::currentDate();
    // A missing or unreadable date parses as invalid, and the picker then starts one year ahead.
    QDate initial = QDate::fromString(textAt(*m_cert, "expiration_date"), Qt::ISODate);
    if (!initial.isValid())
        initial = today.addDays(365);
    // The range begins in the past, so a date that has already expired can be recorded. It ends
    // 1825 days, or 5 × 365, from today.
    const std::optional<QDate> picked =
        co_await pickCalendarDate(this, QDate(2020, 1, 1), initial, today.addDays(1825), QStringLiteral("Nuova scadenza"));
    if (!self || !self->isVisible() || !picked)
        co_return;
    const QString day = certDay(*picked);
    const std::shared_ptr<RecordsOps> ops = m_ops;
    const QString clientId = m_in.clientId;
    const std::function<void()> changed = m_in.onChanged;
    setBusy(true);
    std::exception_ptr failure;
    QJsonObject answer;
    try {
        answer = co_await ops->updateCertificateExpiry(clientId, day);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && changed)
        changed();
    if (!self || !self->isVisible())
        co_return;
    if (failure) {
        setBusy(false);
        snack(certErrorText(failure));
        co_return;
    }
    // The new day, and the expiry state the backend computed for it when it sent one.
    QJsonObject cert = m_cert.value_or(QJsonObject());
    // Only the date and the state are replaced; the other fields of the sheet's copy stay as they
    // were.
    cert.insert(QStringLiteral("expiration_date"), day);
    const QJsonValue status = answer.value(QLatin1String("status"));
    // An answer without a usable state leaves the previous one in place.
    if (status.isString() && !status.toString().isEmpty())
        cert.insert(QStringLiteral("status"), status);
    // Must come before setBusy(), which renders from m_cert; the other way round the card would
    // still show the old date.
    m_cert = cert;
    setBusy(false);
    snack(QStringLiteral("Scadenza aggiornata"));
}

QCoro::Task<> CertificateDetailSheet::deleteCertificate()
{
    if (m_busy || !m_cert)
        co_return;
    QPointer<CertificateDetailSheet> self = this;
    const bool yes = co_await confirmDestructive(
        this, QStringLiteral("Elimina Certificato"),
        QStringLiteral("Eliminare il certificato di ") + m_in.clientName + QStringLiteral("? Questa azione non è reversibile."));
    if (!self || !self->isVisible() || !yes)
        co_return;
    const std::shared_ptr<RecordsOps> ops = m_ops;
    const QString clientId = m_in.clientId;
    // Deletion is addressed by client and not by certificate id, so it also works for a record
    // without an id.
    const auto deletion = [ops, clientId]() { return ops->deleteCertificate(clientId); };
    co_await sendClosingChange(deletion, QStringLiteral("Certificato eliminato"));
}

QCoro::Task<std::optional<std::pair<QString, QString>>> CertificateDetailSheet::obtainUpload()
{
    QPointer<CertificateDetailSheet> self = this;
    ProviderContainer& ref = m_ref;
    const std::shared_ptr<RecordsOps> ops = m_ops;
    const QString source = co_await chooseDeskPhotoSource(this);
    // An empty source means that nothing was chosen, which ends the flow without a message.
    if (!self || !self->isVisible() || source.isEmpty())
        co_return std::nullopt;
    if (source == QLatin1String("qr")) {
        try {
            const QJsonObject session = co_await ops->createPhotoSnapSession();
            const QString token = textAt(session, "token");
            // The sheet is tested again before the dialog opens, since it serves as the dialog's
            // parent. Without a token there is no session to wait for.
            if (!self || !self->isVisible() || token.isEmpty())
                co_return std::nullopt;
            const std::optional<QString> photo = co_await showQrPhotoDialog(this, ref, textAt(session, "url"), token);
            if (!self || !self->isVisible() || !photo)
                co_return std::nullopt;
            // This path has no file name to take an extension from, so "jpg" is fixed.
            co_return std::make_pair(*photo, QStringLiteral("jpg"));
        } catch (...) {
            // snack() is a member, so it may only be called while the sheet still exists.
            if (self && self->isVisible())
                snack(certErrorText(std::current_exception()));
            co_return std::nullopt;
        }
    }
    std::optional<PickedMedia> media;
    if (source == QLatin1String("camera"))
        media = co_await captureDeskPhoto(this, ref, kCertificateReviewPhotoLimits);
    else
        media = co_await ref.read(imagePickerProvider)->pickImage();
    // A file without content is treated like a cancelled choice.
    if (!self || !self->isVisible() || !media || media->bytes.isEmpty())
        co_return std::nullopt;
    const QString extension = certificate::pickedExtension(media->name);
    const QString data = co_await deskPhotoDataUrl(*media, kCertificateReviewPhotoLimits);
    if (!self || !self->isVisible())
        co_return std::nullopt;
    co_return std::make_pair(data, extension);
}

QCoro::Task<> CertificateDetailSheet::upload()
{
    // Does not ask for m_cert, unlike the other actions, because this also serves the first upload
    // from the empty card.
    if (m_busy)
        co_return;
    QPointer<CertificateDetailSheet> self = this;
    const std::optional<std::pair<QString, QString>> file = co_await obtainUpload();
    if (!self || !self->isVisible() || !file)
        co_return;
    const QDate today = QDate::currentDate();
    // Starts at today, so a new file cannot be given a past expiry here, while updateExpiry()
    // allows one. The preset is 365 days ahead.
    const std::optional<QDate> expiry =
        co_await pickCalendarDate(this, today, today.addDays(365), today.addDays(1825), QStringLiteral("Scadenza certificato"));
    if (!self || !self->isVisible() || !expiry)
        co_return;
    const std::shared_ptr<RecordsOps> ops = m_ops;
    const QString clientId = m_in.clientId;
    const QString fileName = certificate::uploadFileName(m_in.clientName, file->second);
    const QString data = file->first;
    const QString day = certDay(*expiry);
    const std::function<void()> changed = m_in.onChanged;
    // Busy is set only now, after both choices, so cancelling either of them leaves the view
    // untouched.
    setBusy(true);
    std::exception_ptr failure;
    try {
        co_await ops->uploadCertificate(clientId, data, fileName, day);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && changed)
        changed();
    if (!self || !self->isVisible())
        co_return;
    // Both outcomes keep the sheet open and restore its buttons; only the message differs.
    setBusy(false);
    snack(failure ? certErrorText(failure) : QStringLiteral("Certificato caricato"));
}
