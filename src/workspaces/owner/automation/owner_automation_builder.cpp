#include "workspaces/owner/automation/owner_automation_builder.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "core/utils/number_parse.h"
#include "kit/app_overlay.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/products/owner_products_frame.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct AutomationBuilderTrigger {
    const char* key;
    const char* label;
};
constexpr AutomationBuilderTrigger kAutomationBuilderTriggers[] = {
    {"days_inactive", "Giorni di inattività"},
    {"missed_workout", "Allenamento mancato"},
    {"no_show_appointment", "Appuntamento mancato"},
    {"subscription_canceled", "Abbonamento cancellato"},
    {"upcoming_appointment", "Promemoria appuntamento"},
};

int automationBuilderThreshold(const QVariantMap& record)
{
    const QVariantMap config = record.value(QStringLiteral("trigger_config")).toMap();
    for (const char* key : {"hours_before", "days_threshold"}) {
        bool ok = false;
        const int v = config.value(QLatin1String(key)).toInt(&ok);
        if (ok)
            return v;
    }
    return 5;
}

} // namespace

OwnerAutomationBuilderScreen::OwnerAutomationBuilderScreen(ProviderContainer& container,
                                                           std::optional<QVariantMap> record, bool runTour,
                                                           QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_record(std::move(record))
    , m_runTour(runTour)
{
    setObjectName(QStringLiteral("OwnerAutomationBuilderScreen"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 24);
    auto* title = new QLabel(m_record ? QStringLiteral("Modifica automazione") : QStringLiteral("Nuova automazione"), this);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: 800;").arg(AppColors::text.name()));
    col->addWidget(title);
    const QVariantMap r = m_record.value_or(QVariantMap());
    col->addWidget(ownerModalLabel(QStringLiteral("Nome"), this));
    m_name = ownerModalInput(QStringLiteral("es. Ci manchi"), this);
    m_name->setText(r.value(QStringLiteral("name")).toString());
    col->addWidget(m_name);
    col->addWidget(ownerModalLabel(QStringLiteral("Trigger"), this));
    m_trigger = ownerModalChoice(this);
    for (const AutomationBuilderTrigger& t : kAutomationBuilderTriggers)
        m_trigger->addItem(QString::fromUtf8(t.label), QString::fromLatin1(t.key));
    const QString trigger = r.value(QStringLiteral("trigger_type")).toString();
    if (!trigger.isEmpty() && m_trigger->findData(trigger) < 0)
        m_trigger->addItem(trigger, trigger);
    m_trigger->setCurrentIndex(trigger.isEmpty() ? 0 : m_trigger->findData(trigger));
    col->addWidget(m_trigger);
    col->addWidget(ownerModalLabel(QStringLiteral("Soglia (giorni o ore)"), this));
    m_threshold = ownerModalInput(QStringLiteral("5"), this, true);
    m_threshold->setText(QString::number(automationBuilderThreshold(r)));
    col->addWidget(m_threshold);
    col->addWidget(ownerModalLabel(QStringLiteral("Messaggio"), this));
    m_message = ownerModalTextInput(QStringLiteral("Ciao {nome}, …"), 4, this);
    m_message->setPlainText(r.value(QStringLiteral("message_template")).toString());
    col->addWidget(m_message);
    col->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Salva"), this);
    m_save->setObjectName(QStringLiteral("ownerAutomationSave"));
    m_save->setMinimumHeight(44);
    col->addWidget(m_save);
    connect(m_save, &QPushButton::clicked, this, [this] { fireAndForget(this->save(), "[OwnerAutomation]"); });
}

OJson OwnerAutomationBuilderScreen::body() const
{
    const QVariantMap r = m_record.value_or(QVariantMap());
    const QString trigger = m_trigger->currentData().toString();
    const int threshold = int(parseWhole(m_threshold->text()).value_or(5));
    OJson config = OJson::object();
    config.set(trigger == QLatin1String("upcoming_appointment") ? QStringLiteral("hours_before")
                                                                : QStringLiteral("days_threshold"),
               threshold);
    OJson b = OJson::object();
    b.set(QStringLiteral("name"), m_name->text().trimmed());
    b.set(QStringLiteral("trigger_type"), trigger);
    b.set(QStringLiteral("trigger_config"), config);
    b.set(QStringLiteral("message_template"), m_message->toPlainText());
    QVariant enabled = r.value(QStringLiteral("is_enabled"), r.value(QStringLiteral("enabled"), true));
    b.set(QStringLiteral("is_enabled"), enabled.toBool());
    QStringList methods = r.value(QStringLiteral("delivery_methods")).toStringList();
    if (methods.isEmpty())
        methods << QStringLiteral("push");
    b.set(QStringLiteral("delivery_methods"), OJson(methods));
    return b;
}

QCoro::Task<> OwnerAutomationBuilderScreen::save()
{
    if (m_saving)
        co_return;
    m_saving = true;
    m_save->setEnabled(false);
    QPointer<OwnerAutomationBuilderScreen> self = this;
    auto service = m_container.read(ownerServiceProvider);
    const OJson b = body();
    const std::optional<QString> id =
        m_record ? std::optional<QString>(m_record->value(QStringLiteral("id")).toString()) : std::nullopt;
    std::exception_ptr failure;
    try {
        if (id)
            co_await service->updateAutomatedMessage(*id, b);
        else
            co_await service->createAutomatedMessage(b);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_saving = false;
    m_save->setEnabled(true);
    if (failure) {
        if (OverlayHost* host = OverlayHost::of(this))
            host->showSnack(QStringLiteral("Errore: ") + kindMessage(failure, "[Automation]"), false, 4000);
        co_return;
    }
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close(true);
}
