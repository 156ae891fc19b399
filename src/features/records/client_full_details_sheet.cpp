/*
 * Shows one client's record in a stacked body that holds a spinner, an error page or the record.
 * load() fetches the answer, stores either details or an error text, and calls render(), which
 * picks the page and rebuilds the whole record through buildRecord(). Edits made from the record
 * come back to load(), so the view is refreshed from a new answer and not patched in place. The
 * signed-in role, read while the page is built, decides which actions and notes appear. The flags
 * in m_flags are shared with the sections and outlive each rebuild.
 */
#include "features/records/client_full_details_sheet.h"

#include "core/net/api_client.h"
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "features/records/anagrafica_edit_sheet.h"
#include "features/records/record_notes.h"
#include "features/records/record_sections.h"
#include "features/records/record_tessere.h"
#include "features/records/record_sheet_frame.h"
#include "features/records/records_ops.h"
#include "features/records/waiver_section.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/progress_ring.h"

#include <QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace clientrecord;

namespace {

const QString kRecordLoadFailed = QStringLiteral("Impossibile caricare i dettagli");

// Empty when nobody is signed in, which matches none of the roles tested below and so refuses both
// permissions.
QString recordRole(ProviderContainer& ref)
{
    const AuthState& state = ref.read(authProvider)->state();
    return state.user ? state.user->role : QString();
}

} // namespace

ClientFullDetailsSheet::ClientFullDetailsSheet(ProviderContainer& ref, QString clientId, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_clientId(std::move(clientId))
    , m_ops(ref.read(recordsOpsProvider))
    , m_flags(std::make_shared<QHash<QString, bool>>())
{
    setObjectName(QStringLiteral("clientFullDetailsSheet"));
    setProperty("clientId", m_clientId);
    // The frame has to be built before render(), because m_body, m_errorLabel and m_scroll have no
    // value until it returns. m_loading starts true, so that first render() shows the spinner.
    const RecordSheetFrame frame = buildRecordSheetFrame(this, QStringLiteral("Dettagli cliente"), "recordClose", "recordError");
    m_body = frame.body;
    m_errorLabel = frame.error;
    m_scroll = frame.scroll;
    m_scroll->setObjectName(QStringLiteral("recordScroll"));
    render();
    fireAndForget(load(), "[ClientRecord]");
}

QString ClientFullDetailsSheet::bodyState() const
{
    // The order must match the page indexes render() sets: 0 spinner, 1 error, 2 record.
    static const char* const names[] = {"spinner", "error", "record"};
    return QLatin1String(names[m_body->currentIndex()]);
}

QSize ClientFullDetailsSheet::sizeHint() const
{
    return {640, recordSheetHeight(this)};
}

// Also governs the personal data and identity document: buildRecord() uses this one answer for
// their edit actions as well as for the cards.
bool ClientFullDetailsSheet::canEditTessere() const
{
    const QString role = recordRole(m_ref);
    return role == QLatin1String("owner") || role == QLatin1String("staff");
}

// Wider than canEditTessere(): trainers and nutritionists may read the internal notes but cannot
// edit cards or personal data.
bool ClientFullDetailsSheet::canSeeInternalNotes() const
{
    const QString role = recordRole(m_ref);
    return role == QLatin1String("owner") || role == QLatin1String("staff") || role == QLatin1String("trainer")
           || role == QLatin1String("nutritionist");
}

QCoro::Task<> ClientFullDetailsSheet::load()
{
    // The sheet can be closed while the request runs, so the coroutine keeps its own copies of the
    // operations object and the id, and watches the sheet through a QPointer.
    QPointer<ClientFullDetailsSheet> self = this;
    const std::shared_ptr<RecordsOps> ops = m_ops;
    const QString id = m_clientId;
    // Numbers the loads so that late answers can be told apart. If load 1 is still waiting when
    // load 2 starts, m_generation is 2; answer 1 then fails the comparison below and is dropped,
    // whichever of the two arrives first.
    const int generation = ++m_generation;
    std::shared_ptr<const ClientFullDetailsAnswer> answer;
    std::optional<QString> failure;
    try {
        answer = co_await ops->getClientFullDetails(id);
    } catch (...) {
        failure = recordFailureText(std::current_exception(), kRecordLoadFailed);
    }
    // Must come before any member is touched, since the sheet may have been destroyed during the
    // wait.
    if (!self)
        co_return;
    ++m_finishedLoads;
    // A newer load started meanwhile: only its answer is stored.
    if (generation != m_generation)
        co_return;
    // A null answer without an exception counts as a failure too. m_details keeps the previous
    // record in that case, but render() shows the error until a later load succeeds.
    if (failure || !answer) {
        m_error = failure.value_or(kRecordLoadFailed);
    } else {
        m_error.reset();
        m_details = answer->details;
        m_consentOrder = answer->migrationConsentOrder;
    }
    // Goes false once and is not set to true again, which is how a reload avoids the spinner and
    // leaves the current page in view.
    m_loading = false;
    ++m_storedLoads;
    render();
    Q_EMIT loadFinished();
}

// Reaching the last part means a load has succeeded, so m_details holds a value for buildRecord()
// to dereference.
void ClientFullDetailsSheet::render()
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
    // Read before the page is swapped, so that a reload after an edit puts the reader back at the
    // same place.
    const int scrolled = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    // setWidget() would delete the current page at once. Taking it out first and using
    // deleteLater() keeps it alive until control returns to the event loop, in case one of its own
    // handlers is still running.
    QWidget* old = m_scroll->takeWidget();
    m_scroll->setWidget(buildRecord());
    if (old)
        old->deleteLater();
    m_body->setCurrentIndex(2);
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

// Needs m_details to be set. The order of the calls below is the order on screen, and most blocks
// are skipped when they have nothing to show. The page has no parent until render() hands it to
// the scroll area.
QWidget* ClientFullDetailsSheet::buildRecord()
{
    const QJsonObject& d = *m_details;
    const bool mayEdit = canEditTessere();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("recordPage"));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 4, 4, 16);
    col->setSpacing(16);
    const QJsonObject churn = objectAt(d, "churn");
    // A null pointer marks a missing churn block, which an empty object could not. The pointer
    // refers to a local, so it is valid only until this function returns.
    col->addWidget(new RecordIdentityHeader(objectAt(d, "identity"), present(d, "churn") && d.value(QLatin1String("churn")).isObject() ? &churn : nullptr, page));
    auto add = [col, page](QWidget* w) {
        if (!w)
            return;
        w->setParent(page);
        col->addWidget(w);
    };
    auto section = [&](const QString& title, const QString& glyph, const RecordRows& rows, const RecordRows& extra,
                       std::function<void()> edit) {
        if (RecordSection::rendersNothing(rows, extra, edit))
            return;
        add(new RecordSection(title, glyph, rows, extra, std::move(edit), m_flags));
    };
    // The callbacks are held by widgets and may run late, so they check a QPointer instead of
    // trusting this. An empty std::function stands for a user who may not edit.
    QPointer<ClientFullDetailsSheet> self = this;
    const std::function<void()> editAction = mayEdit ? std::function<void()>([self] {
        if (self)
            self->openAnagraficaEditSheet();
    })
                                                     : std::function<void()>();
    const std::function<void()> reloadAction = [self] {
        if (self)
            fireAndForget(self->load(), "[ClientRecord]");
    };

    const QJsonObject payments = objectAt(d, "payments");
    // hasAny() treats a zero as content, so a block holding just {"lifetime_revenue": 0} still
    // gets its section.
    if (hasAny(d.value(QLatin1String("payments"))) || countAt(payments, "lifetime_revenue") > 0)
        add(paymentsSection(payments, m_flags));
    if (present(d, "visits") && countAt(objectAt(d, "visits"), "total_all_time") > 0)
        add(visitsSection(objectAt(d, "visits")));
    const QJsonObject appts = objectAt(d, "appointments");
    // The three counts are added so that one non-zero count is enough: 0 upcoming, 2 completed and
    // 0 missed give 2, and the section appears.
    if (present(d, "appointments")
        && countAt(appts, "upcoming_count") + countAt(appts, "completed_count") + countAt(appts, "no_show_count") > 0)
        add(appointmentsSection(appts, m_flags));
    if (present(d, "waiver"))
        add(new WaiverSection(objectAt(d, "waiver"), m_ref));
    section(QStringLiteral("Anagrafica"), QStringLiteral("☺"), anagraficaRows(objectAt(d, "anagrafica")), {}, editAction);
    const QJsonObject fiscal = objectAt(d, "fiscal");
    // The flag has to be the JSON value true. Without it, a fiscal code that is not null is
    // enough.
    if (fiscal.value(QLatin1String("has_business_block")) == QJsonValue(true)
        || (present(d, "fiscal") && present(fiscal, "fiscal_code")))
        section(QStringLiteral("Dati fiscali"), QStringLiteral("🧾"), fiscalRows(fiscal), {}, {});
    if (hasAny(d.value(QLatin1String("document"))) || mayEdit)
        section(QStringLiteral("Documento d'identità"), QStringLiteral("▭"), documentRows(objectAt(d, "document")), {},
                editAction);
    if (present(d, "guardian"))
        section(QStringLiteral("Genitore / Tutore (minore)"), QStringLiteral("⚇"), guardianRows(objectAt(d, "guardian")),
                {}, {});
    if (hasAny(d.value(QLatin1String("wallet"))))
        section(QStringLiteral("Borsellino e saldi"), QStringLiteral("◫"), walletRows(objectAt(d, "wallet")), {}, {});
    if (present(d, "medical")) {
        // Certificate and health data are released separately; each flag falls back to
        // "medical_visible" when its own key is missing.
        const bool certificate = medicalFlag(d, "medical_certificate_visible", "medical_visible");
        const bool health = medicalFlag(d, "medical_health_visible", "medical_visible");
        for (QWidget* w : medicalSection(objectAt(d, "medical"), certificate, health, m_flags))
            add(w);
    } else {
        add(new RecordSectionPlaceholder(QStringLiteral("Dati medici"), QStringLiteral("✚"),
                                         QStringLiteral("Nessun dato medico disponibile.")));
    }
    if (present(d, "body_progress"))
        add(bodyProgressSection(objectAt(d, "body_progress"), m_flags));
    if (present(d, "program"))
        add(programSection(objectAt(d, "program")));
    const QJsonArray tessere = listAt(d, "tessere");
    if (!tessere.isEmpty() || mayEdit)
        add(new TessereSection(tessere, mayEdit, m_clientId, m_ops, reloadAction));
    const QJsonArray subscriptions = listAt(d, "subscriptions");
    if (!subscriptions.isEmpty())
        add(subscriptionsSection(subscriptions, m_flags));
    if (present(d, "course_enrollments") && countAt(objectAt(d, "course_enrollments"), "total_count") > 0)
        add(courseEnrollmentsSection(objectAt(d, "course_enrollments"), m_flags));
    // QJsonObject sorts its keys, so the order for the consents travels separately in
    // m_consentOrder.
    add(consentSection(objectAt(d, "consent"), m_consentOrder));
    const QJsonObject crm = objectAt(d, "crm_meta");
    section(QStringLiteral("CRM"), QStringLiteral("◔"), crmRows(crm), crmExtraRows(crm), {});
    if (canSeeInternalNotes())
        add(new ClientNotesSection(listAt(d, "notes"), m_clientId, m_ops, reloadAction));
    col->addStretch(1);
    return page;
}

// editAnagrafica() dereferences m_details straight away, so nothing is opened before a record has
// been loaded.
void ClientFullDetailsSheet::openAnagraficaEditSheet()
{
    if (m_details)
        fireAndForget(editAnagrafica(), "[ClientRecord]");
}

QCoro::Task<> ClientFullDetailsSheet::editAnagrafica()
{
    QPointer<ClientFullDetailsSheet> self = this;
    auto* editor = new AnagraficaEditSheet(m_clientId, objectAt(*m_details, "anagrafica"), objectAt(*m_details, "document"),
                                           m_ops);
    SheetOptions options;
    options.isScrollControlled = true;
    options.centerOnDesktop = true;
    // Leaves part of the window visible: a window 1000 pixels high allows 920 for the editor.
    options.maxHeight = int(window()->height() * 0.92);
    options.desktopMaxWidth = 640;
    const QVariant result = co_await showAppBottomSheet(this, editor, AppColors::surface, options);
    // Reloads on a true result alone. Closing without one, or losing this sheet while the editor
    // was open, ends here.
    if (self && result.isValid() && result.toBool())
        co_await self->load();
}

QCoro::Task<> showClientFullDetailsSheet(QWidget* context, ProviderContainer& ref, QString clientId)
{
    co_await openRecordSheet(context, new ClientFullDetailsSheet(ref, clientId));
}
