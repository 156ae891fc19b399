/*
 * Builds a bottom sheet that asks the operator to confirm money taken at the desk, and turns the
 * way it closes into an optional bool. The two buttons close the sheet with true or false, and
 * that value comes back as the QVariant awaited at the end. A result of another kind becomes
 * nullopt, so a caller that compares with true treats a refusal and a forced close alike. Nothing
 * is sent or recorded here.
 */
#include "features/payments/renewals/manual_payment_confirmation.h"

#include "core/theme/renewal_palette.h"
#include "core/theme/theme.h"
#include "core/utils/money_format.h"
#include "features/payments/checkout/checkout_widgets.h"
#include "features/payments/renewals/renewal_widgets.h"
#include "kit/app_overlay.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The value label's object name ends with the visible Italian label, as in "confirmValue_Metodo",
// so rewording a label also changes the name by which its value can be found.
void addConfirmationRow(QVBoxLayout* column, const QString& label, const QString& value)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    QLabel* l = StyledText::label(label, 14, 500, AppColors::textSecondary, nullptr,
                                  StyledText::Option::plain);
    // Each row is a layout of its own, so the fixed width is what lines the values up in one
    // column.
    l->setFixedWidth(90);
    QLabel* v =
        StyledText::label(value, 14, 600, AppColors::text, nullptr, StyledText::Option::plain);
    v->setObjectName(QStringLiteral("confirmValue_") + label);
    v->setWordWrap(true);
    row->addWidget(l);
    row->addWidget(v, 1);
    column->addLayout(row);
}

} // namespace

QString manualConfirmationAmount(double amount)
{
    return formatMoney(amount, MoneyStyle::euroComma);
}

QCoro::Task<std::optional<bool>> showManualPaymentConfirmation(QWidget* context, double amount,
                                                              QString method, QString description,
                                                              std::optional<QString> clientName)
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("manualPaymentConfirmation"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 10, 24, 24);
    column->setSpacing(12);
    column->addWidget(new SheetDragHandle(body), 0, Qt::AlignHCenter);
    QLabel* title = StyledText::label(QStringLiteral("Il pagamento è andato a buon fine?"), 20, 700,
                                      AppColors::text, body, StyledText::Option::plain);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    QLabel* note = StyledText::label(
        QStringLiteral("Conferma solo dopo aver effettivamente incassato. Se annulli, "
                       "l'operazione non verrà registrata."),
        13, 400, AppColors::textSecondary, body, StyledText::Option::plain);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    column->addWidget(note);

    QWidget* card = renewalui::box(body);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 16, 16, 16);
    cardColumn->setSpacing(8);
    QLabel* amountLabel = StyledText::label(manualConfirmationAmount(amount), 34, 800,
                                            AppColors::text, card, StyledText::Option::plain);
    amountLabel->setObjectName(QStringLiteral("confirmAmount"));
    amountLabel->setAlignment(Qt::AlignCenter);
    cardColumn->addWidget(amountLabel);
    addConfirmationRow(cardColumn, QStringLiteral("Metodo"), method);
    addConfirmationRow(cardColumn, QStringLiteral("Descrizione"), description);
    // An absent name and an empty one both leave the row out, so "Cliente" does not stand there
    // without a value.
    if (clientName && !clientName->isEmpty())
        addConfirmationRow(cardColumn, QStringLiteral("Cliente"), *clientName);
    column->addWidget(card);

    QPushButton* yes = renewalui::filledButton(QStringLiteral("✓  Sì, pagamento ricevuto"),
                                               RenewalPalette::confirmGreen, AppColors::onPrimary, body);
    yes->setObjectName(QStringLiteral("confirmYes"));
    QPushButton* no = renewalui::outlineButton(QStringLiteral("✕  No, annulla operazione"),
                                               RenewalPalette::refuseRed, body);
    no->setObjectName(QStringLiteral("confirmNo"));
    column->addWidget(yes);
    column->addWidget(no);
    // The handlers look the sheet up at the click, because body is not inside a sheet yet when the
    // buttons are connected. The QPointer reads null once body is destroyed, where a raw pointer
    // would dangle.
    QPointer<QWidget> guard = body;
    QObject::connect(yes, &QPushButton::clicked, body, [guard] {
        if (AppSheet* s = AppSheet::of(guard))
            s->close(true);
    });
    QObject::connect(no, &QPushButton::clicked, body, [guard] {
        if (AppSheet* s = AppSheet::of(guard))
            s->close(false);
    });

    SheetOptions options;
    options.isScrollControlled = true;
    options.isDismissible = false;
    const QVariant result =
        co_await showAppBottomSheet(context, body, RenewalPalette::sheet, options);
    // The type is tested first because toBool turns an invalid QVariant into false, which would
    // read as a deliberate "No". Nullopt keeps the two apart.
    if (!result.isValid() || result.typeId() != QMetaType::Bool)
        co_return std::nullopt;
    co_return result.toBool();
}
