/*
 * Prints a gym's payments as their rows change on a realtime channel. start() loads the fiscal
 * configuration and subscribes only when the provider is "local_app" and a printer address and
 * model are known; otherwise the service stays dormant. Row changes go to handlePaymentEvent(),
 * whose checks end with the registry's tryBegin(), and then to drivePrint(), which runs the
 * printer delegate, settles the registry and reports through the OnEvent callback. The registry
 * comes in with Scope and can be shared with other printing code, so the claim on an id must come
 * before the print and its release after it.
 */
#include "features/payments/fiscal/fiscal_auto_print_service.h"

#include "core/net/user_error_text.h"
#include "core/platform/hosted_db.h"
#include "features/payments/fiscal/fiscal_print_registry.h"

namespace {

// Ids and settings can be JSON strings or numbers; both become text, so that a gym_id of 7
// compares equal to "7".
QString autoPrintText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    // Fixed notation keeps large ids as plain digits: 1000000 gives "1000000", where the default
    // format of QString::number gives "1e+06".
    if (v.isDouble())
        return QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    if (v.isUndefined() || v.isNull())
        return {};
    return v.toVariant().toString();
}

} // namespace

FiscalAutoPrintService::FiscalAutoPrintService(Loader loader, OnEvent onEvent, Printer printer,
                                               Scope scope, QObject* parent)
    : QObject(parent), m_loader(std::move(loader)), m_printer(std::move(printer)),
      m_onEvent(std::move(onEvent)), m_scope(std::move(scope))
{
}

// Builds both delegates around the real backend and driver. The scope is copied, not moved,
// because the printer's capture reads scope.registry in the same argument list and the order of
// evaluation is not fixed. The service and its LocalPrinterService must hold the same registry:
// one claims the id, the other looks up numbers already printed.
FiscalAutoPrintService::FiscalAutoPrintService(std::shared_ptr<FiscalBackend> backend,
                                               OnEvent onEvent, Scope scope,
                                               RtDriverOptions driverOptions, QObject* parent)
    : FiscalAutoPrintService(
          [backend]() { return backend->getFiscalProviderConfig(); }, std::move(onEvent),
          [local = std::make_shared<LocalPrinterService>(backend, scope.registry,
                                                         std::move(driverOptions))](
              QString id, QJsonObject row, QString ip, QString model) {
              return local->printAndConfirm(id, row, ip, model);
          },
          scope, parent)
{
}

std::unique_ptr<FiscalAutoPrintService>
FiscalAutoPrintService::withDelegates(Loader loader, OnEvent onEvent, Printer printer, Scope scope)
{
    // std::make_unique cannot reach the private constructor, hence the plain new.
    return std::unique_ptr<FiscalAutoPrintService>(new FiscalAutoPrintService(
        std::move(loader), std::move(onEvent), std::move(printer), std::move(scope), nullptr));
}

FiscalAutoPrintService::~FiscalAutoPrintService()
{
    // The QPointer reads null if the channel has already been destroyed. Prints under way are not
    // stopped here; drivePrint() lives on its own copies.
    if (m_channel)
        m_channel->unsubscribe();
}

QCoro::Task<bool> FiscalAutoPrintService::start()
{
    // A dormant outcome leaves m_started set, so a second call answers false without loading the
    // configuration again. Only stop() allows a new attempt.
    if (m_started)
        co_return !m_channel.isNull();
    m_started = true;
    // The service may be destroyed while the configuration loads, so no member is touched after
    // the await until self has been checked.
    QPointer<FiscalAutoPrintService> self(this);
    // The local copy keeps the loader, and the backend it captured, alive across the await even if
    // the service goes.
    const Loader loader = m_loader;
    QJsonObject config;
    QString failure;
    try {
        config = co_await loader();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return false;
    // Null means that nothing was thrown. An exception with an empty text gives an empty but
    // non-null string and still counts as a failure.
    if (!failure.isNull()) {
        qCInfo(lcFiscal).noquote()
            << "FiscalAutoPrintService: getFiscalProviderConfig failed; staying dormant: " + failure;
        co_return false;
    }
    const QString provider = autoPrintText(config.value(QLatin1String("fiscal_provider")));
    if (provider != QLatin1String("local_app")) {
        qCInfo(lcFiscal).noquote() << "FiscalAutoPrintService: gym uses provider=" + provider
                                          + " (not local_app), staying dormant";
        co_return false;
    }
    const QJsonObject masked = config.value(QLatin1String("fiscal_provider_config_masked")).toObject();
    // Trimming comes before the emptiness test, so an address made only of spaces counts as
    // missing.
    QString ip = autoPrintText(masked.value(QLatin1String("printer_ip"))).trimmed();
    const QString model = autoPrintText(masked.value(QLatin1String("printer_model")));
    // A withheld address is no address.
    if (ip == QLatin1String("***"))
        ip.clear();
    if (ip.isEmpty() || model.isEmpty()) {
        qCInfo(lcFiscal).noquote()
            << "FiscalAutoPrintService: provider=local_app but printer_ip/model missing, staying dormant";
        co_return false;
    }
    if (m_scope.gymId.isEmpty() || !m_scope.registry) {
        qCInfo(lcFiscal).noquote() << "FiscalAutoPrintService: no active gym; staying dormant";
        co_return false;
    }
    if (!m_scope.hostedDb || !m_scope.hostedDb->isInitialized()) {
        qCInfo(lcFiscal).noquote() << "FiscalAutoPrintService: Supabase not initialised; staying dormant";
        co_return false;
    }
    // Stored before subscribing, because drivePrint() reads them for the first event that arrives.
    m_printerIp = ip;
    m_printerModel = model;
    RealtimeChannel* channel = m_scope.hostedDb->channel(QStringLiteral("fiscal-auto-print"));
    // For gym "7" this is "gym_id=eq.7", which asks for that gym's rows only; handlePaymentEvent()
    // compares the gym once more.
    const QString filter = QStringLiteral("gym_id=eq.") + m_scope.gymId;
    const RealtimeChannel::Callback handle = [self](const QJsonObject& record) {
        if (self)
            self->handlePaymentEvent(record);
    };
    // A payment can be created as "pending_local" or become so later, so inserts and updates share
    // one handler. A row reported by both is sorted out by tryBegin().
    channel->onPostgresChanges(RealtimeEvent::update, QStringLiteral("public"),
                               QStringLiteral("payments"), filter, handle);
    channel->onPostgresChanges(RealtimeEvent::insert, QStringLiteral("public"),
                               QStringLiteral("payments"), filter, handle);
    channel->subscribe();
    m_channel = channel;
    qCInfo(lcFiscal).noquote() << "FiscalAutoPrintService: subscribed to payments channel (printer="
                                      + model + " @ " + ip + ")";
    co_return true;
}

QCoro::Task<> FiscalAutoPrintService::stop()
{
    // The member is cleared before unsubscribing, so isListening() is already false while the
    // channel shuts down.
    QPointer<RealtimeChannel> channel = m_channel;
    m_channel.clear();
    m_started = false;
    if (channel)
        channel->unsubscribe();
    co_return;
}

void FiscalAutoPrintService::handlePaymentEvent(const QJsonObject& record)
{
    // drivePrint() uses the registry without a null check, so an event without one must end here.
    if (record.isEmpty() || !m_scope.registry)
        return;
    if (autoPrintText(record.value(QLatin1String("fiscal_status"))) != QLatin1String("pending_local"))
        return;
    const QString id = autoPrintText(record.value(QLatin1String("id")));
    if (id.isEmpty())
        return;
    // A row without a gym_id is accepted, since the subscription's filter already selects by gym;
    // only a different gym is turned away.
    const QJsonValue gym = record.value(QLatin1String("gym_id"));
    if (!gym.isUndefined() && !gym.isNull() && autoPrintText(gym) != m_scope.gymId)
        return;
    // Last of the checks, because success claims the id and only drivePrint() releases it; a
    // return added after this point would leave the payment in flight. An update that arrives
    // while the same payment prints is dropped here.
    if (!m_scope.registry->tryBegin(id))
        return;
    // The task is not awaited: a QCoro coroutine starts at once and runs on after its Task is
    // dropped. Its parameters are taken by value because record may be gone by the first
    // resumption.
    drivePrint(id, record);
}

QCoro::Task<> FiscalAutoPrintService::drivePrint(QString paymentId, QJsonObject row)
{
    // Everything the attempt needs is held here: stop() or the service's end does not cut it.
    const Printer printer = m_printer;
    const OnEvent onEvent = m_onEvent;
    const auto registry = m_scope.registry;
    const QString ip = m_printerIp;
    const QString model = m_printerModel;
    FiscalAutoPrintEvent event{paymentId, false, std::nullopt, std::nullopt};
    try {
        const LocalPrintResult r = co_await printer(paymentId, row, ip, model);
        event.success = r.success;
        if (r.success) {
            event.receiptNumber = r.receiptNumber;
            // LocalPrinterService has already recorded this when it shares the registry, and
            // repeating it changes no id. For a printer given to withDelegates() it may be the
            // only record.
            registry->recordConfirmed(paymentId);
        } else {
            event.errorMessage = r.errorMessage;
        }
    } catch (const std::exception&) {
        event.errorMessage = kindMessage(std::current_exception(), "[FiscalAutoPrint]");
        qCInfo(lcFiscal).noquote() << "FiscalAutoPrintService: print failed for payment=" + paymentId
                                          + ": " + *event.errorMessage;
    }
    // Released after success and failure alike, and before the callback, so that a listener can
    // start a retry at once. After a failure the next event for the row may try again; after a
    // success the confirmed id still blocks it.
    registry->end(paymentId);
    if (onEvent)
        onEvent(event);
}
