/*
 * Shows a small sheet with one decimal field and turns the user's choice into the result of a
 * coroutine. The widgets are built first, then the coroutine waits on the sheet. Closing the sheet
 * with a number or without one decides what comes back, so the buttons never touch the coroutine
 * directly.
 */
#include "workspaces/client/client_progress_dialogs.h"

#include "core/theme/client_progress_palette.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/styled_text.h"
#include "workspaces/client/client_progress_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// The strings and the colour come by value, so the coroutine holds its own copies and the caller's
// temporaries may go away while the sheet is open.
QCoro::Task<std::optional<qreal>> askDecimal(QWidget* context, QString title, QString prefill,
                                             QString hint, QColor saveColor)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("progressDecimalDialog"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(14);
    auto* heading = new QLabel(title, content);
    heading->setObjectName(QStringLiteral("progressDialogTitle"));
    heading->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: 700;").arg(AppColors::text.name()));
    col->addWidget(heading);
    auto* fieldRow = new QHBoxLayout;
    auto* field = new QLineEdit(prefill, content);
    field->setObjectName(QStringLiteral("progressDecimalField"));
    field->setPlaceholderText(hint);
    // This only steers on-screen keyboards; letters from a hardware keyboard still get in, so the
    // text is checked on saving.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    fieldRow->addWidget(field, 1);
    auto* suffix = new QLabel(QStringLiteral("kg"), content);
    StyledText::setTextColour(suffix, AppColors::textSecondary);
    fieldRow->addWidget(suffix);
    col->addLayout(fieldRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Annulla"), content);
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 8px 14px; }")
                              .arg(AppColors::textSecondary.name(QColor::HexArgb)));
    auto* save = new QPushButton(QStringLiteral("Salva"), content);
    save->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 8px 14px; font-weight: 700; }")
                            .arg(saveColor.name()));
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    col->addLayout(buttons);
    // The sheet is looked up at click time because content is built before any sheet holds it.
    QObject::connect(cancel, &QPushButton::clicked, content, [content] {
        if (AppSheet* s = AppSheet::of(content))
            s->close();
    });
    // Shared by the save button and the Return key: "72,5" closes with 72.5, while "", "0" and
    // "-3" keep the sheet open.
    const auto trySave = [content, field] {
        // Text that is no positive number leaves the dialog open, without a word.
        const std::optional<qreal> v = progressdata::parseDecimal(field->text());
        if (!v)
            return;
        if (AppSheet* s = AppSheet::of(content))
            s->close(QVariant(*v));
    };
    QObject::connect(save, &QPushButton::clicked, content, trySave);
    QObject::connect(field, &QLineEdit::returnPressed, content, trySave);
    // The field is not on screen yet, so focus waits for the next turn of the event loop. With
    // field as context, the call is dropped if the field is gone by then.
    QTimer::singleShot(0, field, [field] { field->setFocus(); });
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 360;
    const QVariant result = co_await showAppBottomSheet(context, content, ClientProgressPalette::sheet, options);
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toDouble();
}
