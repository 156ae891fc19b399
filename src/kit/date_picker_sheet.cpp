/*
 * Builds a calendar with cancel and OK buttons, shows it in a sheet and turns the sheet's result
 * into an optional date. The coroutine waits while the sheet is open; the buttons and the calendar
 * end it through AppSheet::close, and the value given to close decides the answer.
 */
#include "kit/date_picker_sheet.h"

#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/secondary_button.h"
#include "kit/styled_text.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

QCoro::Task<std::optional<QDate>> pickCalendarDate(QWidget* context, QDate first, QDate initial, QDate last,
                                                   QString helpText)
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("datePickerSheet"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    if (!helpText.isEmpty()) {
        auto* help = new QLabel(helpText, body);
        help->setObjectName(QStringLiteral("datePickerHelp"));
        help->setFont(AppTheme::font(13, 600));
        StyledText::setColour(help, AppColors::textSecondary);
        column->addWidget(help);
    }
    auto* calendar = new QCalendarWidget(body);
    calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar->setDateRange(first, last);
    // std::clamp needs first to be no later than last. With a range of 1 to 20 March, an initial
    // date of 25 March opens on the 20th.
    calendar->setSelectedDate(std::clamp(initial, first, last));
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setMinimumSize(320, 260);
    column->addWidget(calendar);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new SecondaryButton(body);
    cancel->setText(QStringLiteral("Annulla"));
    auto* ok = new PrimaryButton(QStringLiteral("OK"), {}, body);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(ok, 1);
    column->addLayout(buttons);
    // The handlers look the sheet up when clicked, since the body is only put into one further
    // down.
    QPointer<QWidget> guard = body;
    QObject::connect(cancel, &QAbstractButton::clicked, body, [guard] {
        if (AppSheet* s = AppSheet::of(guard))
            s->close();
    });
    auto accept = [guard, calendar] {
        if (AppSheet* s = AppSheet::of(guard))
            s->close(calendar->selectedDate());
    };
    ok->setAction(accept);
    // A double click or Enter on a day activates it and accepts it just as OK does.
    QObject::connect(calendar, &QCalendarWidget::activated, body, accept);

    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 380;
    const QVariant result = co_await showAppBottomSheet(context, body, AppColors::surface, options);
    // Cancel closes without a value, so only a result that really holds a QDate counts as a pick.
    if (!result.isValid() || result.typeId() != QMetaType::QDate)
        co_return std::nullopt;
    co_return result.toDate();
}

