/*
 * Asks for a time in a sheet and gives it back through a coroutine. The form is built first, then
 * handed to showAppBottomSheet, where the coroutine waits for the result. The buttons finish it by
 * closing the sheet, OK with the edited time and the other with no value. An answer function, when
 * set, takes the place of all of this.
 */
#include "kit/time_picker_dialog.h"

#include "core/theme/picker_palette.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/secondary_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// The one answer shared by the whole process, made on first use. An empty function is the normal
// state and means the dialog is shown.
TimePickerAnswer& timePickerAnswer()
{
    static TimePickerAnswer answer;
    return answer;
}

QString pickerCss(const QColor& c)
{
    return c.name(QColor::HexArgb);
}


} // namespace

void setTimePickerAnswer(TimePickerAnswer answer)
{
    timePickerAnswer() = std::move(answer);
}

QCoro::Task<std::optional<QTime>> pickTimeDialog(QWidget* context, QTime initial)
{
    // Tested before any widget is made, so an answered call needs no sheet and leaves nothing to
    // clean up.
    if (const TimePickerAnswer& answer = timePickerAnswer())
        co_return answer(initial);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("timePickerDialog"));
    box->setStyleSheet(QStringLiteral("#timePickerDialog { background: %1; }").arg(pickerCss(AppColors::surface)));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Inserisci l'orario"), box);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; font-weight: 700;").arg(pickerCss(AppColors::onPrimary)));
    col->addWidget(title);
    // An invalid initial time opens the field on 09:00.
    auto* edit = new QTimeEdit(initial.isValid() ? initial : QTime(9, 0), box);
    edit->setObjectName(QStringLiteral("timePickerEdit"));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edit->setAlignment(Qt::AlignCenter);
    edit->setMinimumHeight(56);
    edit->setStyleSheet(QStringLiteral("QTimeEdit { background: %1; color: %2; border: 2px solid %3; border-radius: 12px;"
                                       " font-size: 28px; font-weight: 700; selection-background-color: %4;"
                                       " selection-color: black; }"
                                       " QTimeEdit[invalid=\"true\"] { border-color: %5; }")
                            .arg(pickerCss(AppColors::schemeBackground), pickerCss(AppColors::onPrimary),
                                 pickerCss(AppColors::primary), pickerCss(PickerPalette::secondary), pickerCss(PickerPalette::error)));
    col->addWidget(edit);
    auto* row = new QHBoxLayout;
    // The sheet is looked up at the click, not captured: box is put into one only at the end of
    // this function, after the buttons are made.
    auto* cancel = new SecondaryButton(QStringLiteral("Annulla"), [box] {
        if (AppSheet* s = AppSheet::of(box))
            s->close();
    }, box);
    cancel->setObjectName(QStringLiteral("timePickerCancel"));
    auto* ok = new PrimaryButton(QStringLiteral("OK"), [box, edit] {
        if (AppSheet* s = AppSheet::of(box))
            s->close(edit->time());
    }, box);
    ok->setObjectName(QStringLiteral("timePickerOk"));
    row->addWidget(cancel, 1);
    row->addWidget(ok, 1);
    col->addLayout(row);
    edit->setFocus();
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 320;
    const QVariant result = co_await showAppBottomSheet(context, box, AppColors::surface, options);
    // Closing without a value gives an invalid QVariant, which becomes nullopt. Midnight is a
    // valid QTime, so choosing 00:00 is returned as a time and not mistaken for a cancel.
    if (!result.isValid() || !result.toTime().isValid())
        co_return std::nullopt;
    co_return result.toTime();
}
