/*
 * Lets staff refund a payment in full or in part and sends the request to the ledger service. The
 * constructor copies what it needs from the ledger row and builds the controls; after that, the
 * chosen mode, the submitting flag and the error text are the state, and refresh() redraws the
 * controls from them after a change. Confirming runs a coroutine that checks the amount, awaits
 * the service and then either shows an error in the open dialog or closes the surrounding sheet
 * with true and leaves a notice on the overlay host.
 */
#include "features/payments/ledger/refund_dialog.h"

#include "core/theme/ledger_palette.h"
#include "core/theme/theme.h"
#include "features/payments/ledger/ledger_format.h"
#include "kit/app_overlay.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The selected fill is mostly transparent, so it is written with its alpha; the other colours go
// through plain name(), which drops alpha.
QString refundChipStyle(bool selected)
{
    if (selected)
        return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %2; border-radius: 6px;"
                              " padding: 8px; font-size: 13px; font-weight: 600; }")
            .arg(AppColors::withOpacity(LedgerPalette::amber, 0.10).name(QColor::HexArgb),
                 LedgerPalette::amber.name());
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                          " border-radius: 6px; padding: 8px; font-size: 13px; font-weight: 500; }")
        .arg(LedgerPalette::chipLabel.name(), LedgerPalette::chipBorder.name());
}

} // namespace

RefundDialog::RefundDialog(QJsonObject row, std::shared_ptr<LedgerService> service, QWidget* parent)
    : QWidget(parent), m_service(std::move(service))
{
    setObjectName(QStringLiteral("refundDialog"));
    setMinimumWidth(kRefundDialogWidth + 48);
    // Held in euros, not cents: the typed amount is compared with it directly, and submit()
    // multiplies by 100 just before sending.
    m_maxAmount = ledger::numberOr0(row.value(QLatin1String("amount")));
    m_paymentId = ledger::valueText(row.value(QLatin1String("local_payment_id")));
    m_description = ledger::valueText(row.value(QLatin1String("description")));
    // The description is a heading of its own, so a row without one gets a general word instead of
    // a blank line.
    if (m_description.isEmpty())
        m_description = QStringLiteral("Pagamento");
    m_clientLabel = ledger::valueText(row.value(QLatin1String("client_name")));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 22, 24, 18);
    col->setSpacing(12);
    col->addWidget(StyledText::label(QStringLiteral("Rimborsa pagamento"), 18, 700, AppColors::text,
                                     this, StyledText::Option::wrap));
    col->addWidget(
        StyledText::label(m_description, 15, 700, AppColors::text, this, StyledText::Option::wrap));
    QString sub = QStringLiteral("€") + ledger::pointAmount(m_maxAmount);
    if (!m_clientLabel.isEmpty())
        sub += QStringLiteral(" · ") + m_clientLabel;
    col->addWidget(
        StyledText::label(sub, 12, 400, LedgerPalette::grey, this, StyledText::Option::wrap));

    auto* chips = new QHBoxLayout;
    m_totalChip = new QPushButton(QStringLiteral("Totale"), this);
    m_partialChip = new QPushButton(QStringLiteral("Parziale"), this);
    chips->addWidget(m_totalChip, 1);
    chips->addWidget(m_partialChip, 1);
    col->addLayout(chips);
    // The chips are ordinary push buttons without a checked state. Which one looks selected
    // follows from m_partial alone, by way of refresh().
    connect(m_totalChip, &QPushButton::clicked, this, [this] { setPartial(false); });
    connect(m_partialChip, &QPushButton::clicked, this, [this] { setPartial(true); });

    // Label, field and limit share one parent so that refresh() can show or hide them together.
    m_amountBox = new QWidget(this);
    auto* amountCol = new QVBoxLayout(m_amountBox);
    amountCol->setContentsMargins(0, 0, 0, 0);
    amountCol->setSpacing(4);
    amountCol->addWidget(StyledText::label(QStringLiteral("Importo da rimborsare"), 12, 500,
                                           AppColors::textSecondary, m_amountBox,
                                           StyledText::Option::wrap));
    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(StyledText::label(QStringLiteral("€ "), 14, 500, AppColors::text,
                                          m_amountBox, StyledText::Option::wrap));
    // Starts at the full amount, so a partial refund confirmed without editing asks for the whole
    // payment as an explicit sum.
    m_amountCtrl = new QLineEdit(ledger::pointAmount(m_maxAmount), m_amountBox);
    m_amountCtrl->setObjectName(QStringLiteral("refundAmount"));
    // This is a hint for on-screen keyboards and does not stop other characters from being typed,
    // so submit() still has to parse and check the text.
    m_amountCtrl->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    fieldRow->addWidget(m_amountCtrl, 1);
    amountCol->addLayout(fieldRow);
    amountCol->addWidget(
        StyledText::label(QStringLiteral("Massimo €") + ledger::pointAmount(m_maxAmount), 11, 400,
                          LedgerPalette::grey, m_amountBox, StyledText::Option::wrap));
    col->addWidget(m_amountBox);

    col->addWidget(StyledText::label(QStringLiteral("Motivo"), 12, 500, AppColors::textSecondary,
                                     this, StyledText::Option::wrap));
    m_reasonBox = new QComboBox(this);
    // The visible text is for the user; the second argument is the code that is stored in m_reason
    // and sent to the service.
    m_reasonBox->addItem(QStringLiteral("Richiesto dal cliente"), QStringLiteral("requested_by_customer"));
    m_reasonBox->addItem(QStringLiteral("Pagamento duplicato"), QStringLiteral("duplicate"));
    m_reasonBox->addItem(QStringLiteral("Frode"), QStringLiteral("fraudulent"));
    // Connected after the items are added, so the selection Qt makes with the first item does not
    // reach this handler. m_reason keeps its starting value until the choice changes.
    connect(m_reasonBox, &QComboBox::currentIndexChanged, this,
            [this](int i) { m_reason = m_reasonBox->itemData(i).toString(); });
    m_reasonBox->setStyleSheet(QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                                              " padding: 8px 10px; font-size: 13px; }"
                                              "QComboBox QAbstractItemView { background: %1; color: %2; }")
                                   .arg(AppColors::raised.name(), AppColors::text.name(),
                                        AppColors::white(0.12).name(QColor::HexArgb)));
    col->addWidget(m_reasonBox);

    QLabel* warn = StyledText::label(QStringLiteral("Le commissioni Stripe sul pagamento originale "
                                                    "non vengono restituite e restano a carico "
                                                    "della palestra. Il rimborso è irreversibile."),
                                     12, 500, LedgerPalette::amber, this, StyledText::Option::wrap);
    warn->setObjectName(QStringLiteral("refundWarning"));
    warn->setContentsMargins(10, 8, 10, 8);
    warn->setStyleSheet(QStringLiteral("#refundWarning { color: %1; background: %2; border: 1px solid %3;"
                                       " border-radius: 8px; }")
                            .arg(LedgerPalette::amber.name(), LedgerPalette::warnBackground.name(),
                                 LedgerPalette::warnBorder.name()));
    col->addWidget(warn);

    m_errorLabel =
        StyledText::label(QString(), 12, 500, AppColors::error, this, StyledText::Option::wrap);
    m_errorLabel->setObjectName(QStringLiteral("refundError"));
    col->addWidget(m_errorLabel);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Annulla"), this);
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 8px 12px;"
                                               " font-size: 13px; font-weight: 600; }")
                                .arg(AppColors::textSecondary.name(QColor::HexArgb)));
    m_confirm = new QPushButton(QStringLiteral("Conferma rimborso"), this);
    // The text is emptied while the ring turns, and this width keeps the button from shrinking at
    // that moment.
    m_confirm->setMinimumWidth(150);
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                            " padding: 8px 14px; font-size: 13px; font-weight: 600; }")
                                 .arg(LedgerPalette::amber.name()));
    auto* ringRow = new QHBoxLayout(m_confirm);
    ringRow->setContentsMargins(0, 0, 0, 0);
    m_ring = new ProgressRing(16, 2, AppColors::onPrimary, m_confirm);
    ringRow->addWidget(m_ring, 0, Qt::AlignCenter);
    m_ring->hide();
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    col->addLayout(actions);

    // The sheet closes with false here and with true after a refund went through, so whoever
    // opened it can tell the two apart.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (AppSheet* sheet = AppSheet::of(this))
            sheet->close(false);
    });
    connect(m_confirm, &QPushButton::clicked, this, [this] { fireAndForget(submit(), "[Refund]"); });
    // Brings the controls in line with the starting state: until this runs, the ring is the one
    // part hidden by hand.
    refresh();
}

// The width is fixed and includes the 24 pixels of margin on both sides; just the height follows
// the content.
QSize RefundDialog::sizeHint() const
{
    return {kRefundDialogWidth + 48, QWidget::sizeHint().height()};
}

// The typed amount is left alone, so switching to the total and back does not lose it.
void RefundDialog::setPartial(bool partial)
{
    m_partial = partial;
    refresh();
}

void RefundDialog::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    refresh();
}

// Sets the controls from m_partial, m_submitting and m_error, so callers must change those fields
// first. The sheet is laid out again at the end because showing the amount box or an error changes
// the height.
void RefundDialog::refresh()
{
    m_totalChip->setStyleSheet(refundChipStyle(!m_partial));
    m_partialChip->setStyleSheet(refundChipStyle(m_partial));
    m_amountBox->setVisible(m_partial);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    m_cancel->setEnabled(!m_submitting);
    m_confirm->setEnabled(!m_submitting);
    m_confirm->setText(m_submitting ? QString() : QStringLiteral("Conferma rimborso"));
    m_ring->setVisible(m_submitting);
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->relayout();
}

QCoro::Task<> RefundDialog::submit()
{
    // Guards against a second refund while one is under way; the disabled button alone would not
    // stop a direct call.
    if (m_submitting)
        co_return;
    m_error.reset();
    m_submitting = true;
    refresh();
    // Stays empty for a total refund, so the service receives no amount at all; a partial one
    // carries its cents.
    std::optional<qint64> cents;
    if (m_partial) {
        QString text = m_amountCtrl->text().trimmed();
        // Accepts the Italian decimal comma: "12,50" becomes 12.5. A thousands separator is not
        // understood, so "1.234,50" turns into "1.234.50" and is refused as invalid.
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok || !std::isfinite(value) || value <= 0) {
            // Cleared before setError(), because the refresh inside it would otherwise leave both
            // buttons disabled.
            m_submitting = false;
            setError(QStringLiteral("Importo non valido"));
            co_return;
        }
        // Half a cent of tolerance absorbs floating-point error. With a maximum of 50, an entry of
        // 50.004 passes and rounds to 5000 cents, while 50.01 is refused.
        if (value > m_maxAmount + 0.005) {
            m_submitting = false;
            setError(QStringLiteral("L'importo supera il pagamento originale (€") + ledger::pointAmount(m_maxAmount) +
                     QLatin1Char(')'));
            co_return;
        }
        // Rounds rather than truncates: 19.99 * 100 comes out just below 1999 in binary, and a
        // plain cast would send 1998.
        cents = qint64(std::llround(value * 100));
    }
    // Everything the call needs is copied into locals, since the dialog can be deleted while the
    // coroutine is suspended. The shared pointer keeps the service alive for that time.
    QPointer<RefundDialog> self = this;
    const auto service = m_service;
    const QString paymentId = m_paymentId;
    const QString reason = m_reason;
    // Looked up now because the notice is shown after the sheet has closed, when the dialog may no
    // longer lead to its host.
    QPointer<OverlayHost> host = OverlayHost::of(this);
    const QString key = m_refundIntent.keyFor(QStringLiteral("refund|") + paymentId);
    std::exception_ptr failure;
    try {
        co_await service->refundPayment(paymentId, cents, reason, key);
    } catch (...) {
        failure = std::current_exception();
    }
    // From here on members are used again, so a deleted dialog must end the coroutine first.
    if (!self)
        co_return;
    // Runs ahead of the branches so that success and both kinds of failure are reported to the
    // intent that supplied the key.
    m_refundIntent.settleAfter(failure);
    // Tested before the general failure, which would match as well: without an answer the refund
    // may have been registered, so the user is told to check the payments before trying again.
    if (writeonce::isUnknownOutcome(failure)) {
        m_submitting = false;
        setError(QStringLiteral("Nessuna risposta dal server: non sappiamo se il rimborso è stato "
                                "registrato. Controlla i pagamenti prima di riprovare."));
        co_return;
    }
    if (failure) {
        m_submitting = false;
        setError(ledger::actionErrorText(failure));
        co_return;
    }
    // m_submitting stays true on success, so the dialog cannot send a second request while it
    // closes.
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close(true);
    if (host)
        host->showSnack(QStringLiteral("Rimborso inviato. La riga di storno apparirà tra pochi secondi."),
                        LedgerPalette::green, 4000);
}
