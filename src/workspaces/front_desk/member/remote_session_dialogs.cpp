/*
 * Sets up the two phone sessions of the front desk, one waiting for a client's signature and one
 * for a photo. What differs between them is put into a RemoteSessionKind, and RemoteSessionDialog
 * does the rest from that description. Control enters through openRemoteSigningSession or
 * startRemotePhotoSnap, which have a service create the session, split its answer into token and
 * link, and pass both to the matching show function. That one builds the dialog and waits for its
 * text. Parents can vanish during the waits, so the context widget is tested again after the
 * service has answered.
 */
#include "workspaces/front_desk/member/remote_session_dialogs.h"

#include "core/platform/provider_container.h"
#include "core/platform/text_clipboard.h"
#include "core/theme/theme.h"
#include "features/payments/renewals/renewal_desk_ops.h"
#include "features/records/records_ops.h"
#include "kit/icons/iconsax_icon.h"
#include "workspaces/front_desk/desk/desk_actions.h"
#include "workspaces/front_desk/desk/desk_glyphs.h"
#include "workspaces/front_desk/staff_service.h"
#include "workspaces/front_desk/staff_service_provider.h"

#include <QJsonObject>

namespace {

// The desk's sessions: the link row copies through the renewal clipboard, and a pause ends them.
RemoteSessionKind deskSessionKind(ProviderContainer& ref)
{
    RemoteSessionKind kind;
    const std::shared_ptr<TextClipboard> clipboard = ref.read(clipboardProvider);
    // The lambda holds its own shared_ptr, so the clipboard stays alive as long as the kind keeps
    // this callback, with no further use of ref.
    kind.copyLink = [clipboard](const QString& link) { clipboard->setText(link); };
    kind.finishDelay = RemoteSessionDialog::kFinishDelay;
    return kind;
}

// Starts from the desk kind and fills in the signing parts. clientName only shapes the waiting
// line and is not stored separately.
RemoteSessionKind signingSessionKind(ProviderContainer& ref, const QString& clientName)
{
    RemoteSessionKind kind = deskSessionKind(ref);
    const std::shared_ptr<StaffService> service = ref.read(staffServiceProvider);
    kind.title = QStringLiteral("Firma dal Telefono");
    kind.hint = QStringLiteral("Scansiona il QR code con il telefono e passa il dispositivo al cliente per firmare.");
    // "Anna" gives "In attesa della firma di Anna...", while an empty name gives "In attesa della
    // firma di cliente...".
    const QString who = clientName.isEmpty() ? QStringLiteral("cliente") : clientName;
    kind.waiting = QStringLiteral("In attesa della firma di ") + who + QStringLiteral("...");
    kind.icon = [](QWidget* parent) { return new DeskGlyphIcon(DeskGlyph::devices, 18, AppColors::primary, parent); };
    // Captures the service rather than ref, so a later poll needs no provider lookup. The token
    // comes by value and is moved on into the call.
    kind.poll = [service](QString token) { return service->pollSigningSession(std::move(token)); };
    kind.doneStatus = QStringLiteral("signed");
    kind.dataKey = QStringLiteral("signature_data");
    return kind;
}

RemoteSessionKind photoSessionKind(ProviderContainer& ref)
{
    RemoteSessionKind kind = deskSessionKind(ref);
    const std::shared_ptr<RecordsOps> ops = ref.read(recordsOpsProvider);
    kind.title = QStringLiteral("Foto dal Telefono");
    kind.hint = QStringLiteral("Scansiona il QR code con il telefono per scattare una foto del cliente.");
    kind.waiting = QStringLiteral("In attesa della foto...");
    kind.icon = [](QWidget* parent) { return new IconsaxIcon(QStringLiteral("camera"), 18, AppColors::primary, parent); };
    kind.poll = [ops](QString token) { return ops->pollPhotoSnapSession(std::move(token)); };
    kind.doneStatus = QStringLiteral("uploaded");
    kind.dataKey = QStringLiteral("photo_data");
    return kind;
}

} // namespace

// The kind is built as an argument to the base constructor, before this object exists. That is why
// signingSessionKind is a free function and cannot use members.
RemoteSigningDialog::RemoteSigningDialog(ProviderContainer& ref, QString link, QString token,
                                         QString clientName, QWidget* parent)
    : RemoteSessionDialog(signingSessionKind(ref, clientName), ref, std::move(link), std::move(token), parent)
{
    setObjectName(QStringLiteral("remoteSigningDialog"));
}

RemotePhotoSnapDialog::RemotePhotoSnapDialog(ProviderContainer& ref, QString link, QString token,
                                             QWidget* parent)
    : RemoteSessionDialog(photoSessionKind(ref), ref, std::move(link), std::move(token), parent)
{
    setObjectName(QStringLiteral("remotePhotoSnapDialog"));
}

QCoro::Task<std::optional<QString>> showRemoteSigningDialog(QWidget* context, ProviderContainer& ref,
                                                            QString link, QString token, QString clientName)
{
    auto* dialog = new RemoteSigningDialog(ref, std::move(link), std::move(token), std::move(clientName));
    co_return co_await showRemoteSessionDialog(context, dialog);
}

QCoro::Task<std::optional<QString>> showRemotePhotoSnapDialog(QWidget* context, ProviderContainer& ref,
                                                              QString link, QString token)
{
    auto* dialog = new RemotePhotoSnapDialog(ref, std::move(link), std::move(token));
    co_return co_await showRemoteSessionDialog(context, dialog);
}

// The strings are taken by value so that the coroutine frame owns them across the waits. ref is
// held as a reference and must outlive the whole session.
QCoro::Task<std::optional<QString>> openRemoteSigningSession(QWidget* context, ProviderContainer& ref,
                                                             QString clientName, QString waiverText)
{
    // The caller's widget may be destroyed while the service works. QPointer then turns null,
    // where the raw context pointer would dangle.
    QPointer<QWidget> guard = context;
    const std::shared_ptr<StaffService> service = ref.read(staffServiceProvider);
    QString token;
    QString link;
    try {
        const QJsonObject answer = co_await service->createSigningSession(clientName, waiverText);
        // The pair comes token first, whereas the show functions take link first. Both are
        // QString, so a swap would still compile.
        std::tie(token, link) = remoteSessionLink(answer);
    } catch (...) {
        if (guard)
            showDeskSnack(guard, QStringLiteral("Errore: ") + deskErrorText(std::current_exception()));
        co_return std::nullopt;
    }
    if (!guard)
        co_return std::nullopt;
    co_return co_await showRemoteSigningDialog(guard, ref, link, token, clientName);
}

QCoro::Task<std::optional<QString>> startRemotePhotoSnap(QWidget* context, ProviderContainer& ref)
{
    // Same order of steps as for signing: guard, create, unpack, test the guard, then show.
    QPointer<QWidget> guard = context;
    const std::shared_ptr<RecordsOps> ops = ref.read(recordsOpsProvider);
    QString token;
    QString link;
    try {
        const QJsonObject answer = co_await ops->createPhotoSnapSession();
        std::tie(token, link) = remoteSessionLink(answer);
    } catch (...) {
        if (guard)
            showDeskSnack(guard, QStringLiteral("Errore: ") + deskErrorText(std::current_exception()));
        co_return std::nullopt;
    }
    // Tested again after the wait, because a session that was created successfully may still have
    // lost the widget it should be shown over.
    if (!guard)
        co_return std::nullopt;
    co_return co_await showRemotePhotoSnapDialog(guard, ref, link, token);
}
