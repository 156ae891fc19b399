/*
 * Asks for a body weight in a sheet, checks it, sends it to the profile and reports the outcome.
 * The Enter key and the save button both lead to save(), which passes the text through weightOf
 * and lets m_saving block a second run. On success the client data is invalidated, the sheet
 * closes and the message appears over the widget that opened it; on failure the form becomes
 * usable again. Since save() suspends during the update, whatever it needs afterwards is held in
 * locals or reached through a guarded pointer.
 */
#include "workspaces/client/log_weight_dialog.h"

#include "core/theme/theme.h"
#include "core/utils/number_parse.h"
#include "core/utils/ordered_json.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"
#include "workspaces/client/client_account_ops.h"
#include "workspaces/client/client_account_ops_provider.h"
#include "workspaces/client/client_provider.h"

#include <QDebug>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LogWeightDialog::LogWeightDialog(ProviderContainer& ref, QWidget* context, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_context(context)
{
    setObjectName(QStringLiteral("logWeightDialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 16);
    col->setSpacing(12);
    col->addWidget(new IconsaxIcon(QStringLiteral("weighing-scale2"), 40, AppColors::primary, this), 0,
                   Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Registra Peso"), this);
    title->setObjectName(QStringLiteral("logWeightTitle"));
    title->setFont(AppTheme::font(18, 700));
    title->setAlignment(Qt::AlignCenter);
    StyledText::setTextColour(title, AppColors::text);
    col->addWidget(title);

    auto* row = new QHBoxLayout;
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("logWeightField"));
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setFont(AppTheme::font(32, 700));
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: none; border-radius: 14px;"
                                          " padding: 8px; }")
                               .arg(AppColors::text.name(), AppColors::white(0.06).name(QColor::HexArgb)));
    auto* suffix = new QLabel(QStringLiteral("kg"), this);
    suffix->setFont(AppTheme::font(18, 600));
    StyledText::setTextColour(suffix, AppColors::textSecondary);
    row->addWidget(m_field, 1);
    row->addWidget(suffix);
    col->addLayout(row);

    // The button callback holds a guarded pointer, so a call that arrives after the dialog is
    // destroyed does nothing.
    QPointer<LogWeightDialog> self(this);
    m_save = new PrimaryButton(QStringLiteral("Salva"), [self] {
        if (self)
            self->save();
    }, this);
    m_save->setObjectName(QStringLiteral("logWeightSave"));
    m_save->setFullWidth(true);
    m_save->setSpinnerColor(Qt::white);
    col->addWidget(m_save);
    auto* cancel = new QPushButton(QStringLiteral("Annulla"), this);
    cancel->setObjectName(QStringLiteral("logWeightCancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 8px; }")
                              .arg(AppColors::textSecondary.name(QColor::HexArgb)));
    col->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, this, [this] {
        // The sheet is looked up at click time, because this widget is not yet inside one while
        // its constructor runs.
        if (AppSheet* sheet = AppSheet::of(this))
            sheet->close();
    });
    connect(m_field, &QLineEdit::returnPressed, this, [self] {
        if (self)
            self->save();
    });
}

// Trims the text and turns commas into points before parsing, so "72,5" gives 72.5. Both limits
// are accepted: 20 and 300 pass, while 19.9 and 300.1 give nothing, the same result as text that
// does not parse.
std::optional<double> LogWeightDialog::weightOf(const QString& text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::optional<double> kg = parseDecimal(t);
    if (!kg || *kg < kMinKg || *kg > kMaxKg)
        return std::nullopt;
    return kg;
}

QCoro::Task<> LogWeightDialog::save()
{
    // Enter can still fire while the button is disabled, so the flag, not the button, is what
    // prevents a second update.
    if (m_saving)
        co_return;
    const std::optional<double> kg = weightOf(m_field->text());
    if (!kg) {
        showSnack(this, QStringLiteral("Inserisci un peso valido (20-300 kg)"), true);
        co_return;
    }
    m_saving = true;
    m_save->setLoading(true);
    m_save->setEnabled(false);
    // The dialog may be destroyed while the update is awaited. These locals live in the coroutine
    // frame and stay usable without touching a member.
    QPointer<LogWeightDialog> self(this);
    ProviderContainer& ref = m_ref;
    const QPointer<QWidget> context = m_context;
    const std::shared_ptr<ClientAccountOps> ops = ref.read(clientAccountOpsProvider);
    bool ok = false;
    try {
        const OJson fields = OJson::object({{QStringLiteral("weight"), *kg}});
        co_await ops->updateProfile(fields);
        ok = true;
    } catch (...) {
        qDebug().noquote() << "[Progress] weight update failed";
    }
    // Runs even when the dialog has gone, because the profile has changed and the cached client
    // data is stale either way. m_saving stays set here, so no second save can start from a sheet
    // that is closing.
    if (ok) {
        ref.invalidate(clientDataProvider);
        // Only the message is rounded to one decimal: 72.46 is sent as typed and shown as 72.5.
        const QString message = QStringLiteral("Peso aggiornato: ") + QString::number(*kg, 'f', 1) + QStringLiteral(" kg");
        if (self) {
            if (AppSheet* sheet = AppSheet::of(self))
                sheet->close();
        }
        // Shown over the opener, since the dialog's own sheet has just been asked to close.
        if (context)
            showSnack(context, message);
        co_return;
    }
    // From here on members are used, so a destroyed dialog must stop the coroutine first.
    if (!self)
        co_return;
    m_saving = false;
    m_save->setLoading(false);
    m_save->setEnabled(true);
    showSnack(this, QStringLiteral("Errore aggiornamento peso"), true);
}

void showLogWeightDialog(QWidget* context, ProviderContainer& ref)
{
    // Checked before the dialog is created, so no widget is built that no sheet would take.
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
        OverlayHost::reportMissing(context, "the weight dialog");
        return;
    }
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 380;
    host->openSheet(new LogWeightDialog(ref, context), AppColors::surface, options);
}
