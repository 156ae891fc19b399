/*
 * Builds a yes/no sheet on the overlay host found from a context widget and reports the answer as
 * a bool. openConfirm does all the building: each button closes the sheet with true or false, and
 * the sheet's finished signal carries that value to the callback. confirm opens the same sheet
 * without a callback and awaits finished instead, while confirmDestructive fills in a request and
 * awaits confirm.
 */
#include "kit/confirm_dialog.h"

#include "core/theme/theme.h"
#include "core/theme/theme_metrics.h"
#include "kit/app_overlay.h"
#include "kit/styled_text.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* textButton(const QString& text, const QColor& colour, const char* name, QWidget* p)
{
    auto* b = new QPushButton(text, p);
    b->setObjectName(QString::fromLatin1(name));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-weight: 600;"
                                    " background: transparent; padding: 8px 12px; }")
                         .arg(colour.name(QColor::HexArgb)));
    return b;
}

} // namespace

AppSheet* openConfirm(QWidget* context, const ConfirmRequest& request,
                      std::function<void(bool)> done)
{
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
        OverlayHost::reportMissing(context, "a confirmation");
        if (done)
            done(false);
        return nullptr;
    }
    // The body starts without a parent and is handed to the host in openSheet below.
    auto* body = new QWidget;
    body->setObjectName(request.destructive ? QStringLiteral("destructiveConfirmDialog")
                                            : QStringLiteral("confirmDialog"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(AppSpacing::xl, AppSpacing::xl, AppSpacing::xl, AppSpacing::md);
    auto* title = new QLabel(request.title, body);
    title->setObjectName(QStringLiteral("confirmTitle"));
    title->setWordWrap(true);
    title->setFont(AppTheme::font(20, 800));
    StyledText::setTextColour(title, AppColors::text);
    auto* text = new QLabel(request.message, body);
    text->setObjectName(QStringLiteral("confirmMessage"));
    text->setWordWrap(true);
    StyledText::setTextColour(text, AppColors::textSecondary);
    // An empty message hides its label, but the spacings above and below it stay in the column.
    text->setVisible(!request.message.isEmpty());
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = textButton(request.cancelText, AppColors::textSecondary, "cancelButton", body);
    auto* ok = textButton(request.confirmText,
                          request.destructive ? AppColors::error : AppColors::primary,
                          "confirmButton", body);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addWidget(title);
    column->addSpacing(AppSpacing::md);
    column->addWidget(text);
    column->addSpacing(AppSpacing::sm);
    column->addLayout(buttons);

    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 400;
    AppSheet* sheet = host->openSheet(body, AppColors::surface, options);
    // The sheet is also the context object of these connections, so they end with it and no lambda
    // runs on a deleted sheet.
    QObject::connect(ok, &QPushButton::clicked, sheet, [sheet] { sheet->close(true); });
    QObject::connect(cancel, &QPushButton::clicked, sheet, [sheet] { sheet->close(false); });
    // Once: a dismissal (scrim, Esc) finishes with an empty result, which is a no.
    QObject::connect(sheet, &AppSheet::finished, sheet,
                     [done](const QVariant& result) {
                         // confirm passes an empty function, and calling one would throw
                         // std::bad_function_call.
                         if (done)
                             done(result.toBool());
                     });
    return sheet;
}

// The request comes by value, so the coroutine frame holds its own copy even when the caller
// passed a temporary.
QCoro::Task<bool> confirm(QWidget* context, ConfirmRequest request)
{
    AppSheet* opened = openConfirm(context, request, {});
    if (!opened)
        co_return false;
    QPointer<AppSheet> sheet = opened;
    // Nothing returns to the event loop between openConfirm and this await, so a click cannot
    // finish the sheet before the wait begins.
    const QVariant result = co_await qCoro(sheet.data(), &AppSheet::finished);
    co_return result.toBool();
}

QCoro::Task<bool> confirmDestructive(QWidget* context, QString title, QString message,
                                     QString confirmText)
{
    // cancelText is not set here and keeps the struct's default.
    ConfirmRequest request;
    request.title = std::move(title);
    request.message = std::move(message);
    request.confirmText = std::move(confirmText);
    request.destructive = true;
    const bool yes = co_await confirm(context, request);
    co_return yes;
}
