/*
 * Builds the common frame of the record's sheets and offers helpers for showing them. A caller
 * gets back the parts it drives: it switches the page of body, writes into error and puts its
 * content in scroll. openRecordSheet shows a widget and waits until its sheet is finished, while
 * recordFailureText turns a caught exception into the line for the error view.
 */
#include "features/records/record_sheet_frame.h"

#include "core/net/api_client.h"
#include "core/theme/theme.h"
#include "features/records/record_widgets.h"
#include "kit/app_overlay.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace clientrecord {

// The sheet must have no layout yet, as a widget takes only one. Callers select pages by index, so
// the order of the addWidget calls matters: 0 is the spinner, 1 the error view, 2 the scroll area.
// The returned pointers belong to the widget tree and die with sheet.
RecordSheetFrame buildRecordSheetFrame(QWidget* sheet, const QString& title, const char* closeName,
                                       const char* errorName)
{
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 10, 20, 12);
    column->setSpacing(10);
    column->addWidget(new SheetDragHandle(sheet), 0, Qt::AlignHCenter);
    auto* head = new QHBoxLayout;
    head->addWidget(
        StyledText::pointLabel(title, 16, 700, AppColors::text, sheet,
                               StyledText::Option::plain | StyledText::Option::paletteColour),
        1);
    auto* close = new QToolButton(sheet);
    close->setObjectName(QLatin1String(closeName));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Chiudi"));
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; font-size: 18px; }")
                             .arg(AppColors::text.name(QColor::HexArgb)));
    // The enclosing AppSheet is looked up at click time, so the frame can be built before its
    // widget sits in a sheet.
    QObject::connect(close, &QToolButton::clicked, sheet, [sheet] {
        if (AppSheet* s = AppSheet::of(sheet))
            s->close();
    });
    head->addWidget(close);
    column->addLayout(head);
    column->addWidget(recordDivider(sheet, AppColors::white(0.08)));

    RecordSheetFrame frame;
    frame.body = new QStackedWidget(sheet);
    auto* spinnerPage = new QWidget;
    (new QVBoxLayout(spinnerPage))->addWidget(new ProgressRing(28, 3, AppColors::primary), 0, Qt::AlignCenter);
    // The first page added to a QStackedWidget becomes the current one, so the spinner shows until
    // the caller changes the index.
    frame.body->addWidget(spinnerPage);
    auto* errorPage = new QWidget;
    auto* ep = new QVBoxLayout(errorPage);
    ep->addStretch(1);
    ep->addWidget(
        StyledText::pointLabel(QStringLiteral("⚠"), 26, 700, AppColors::error, nullptr,
                               StyledText::Option::plain | StyledText::Option::paletteColour),
        0, Qt::AlignCenter);
    frame.error =
        StyledText::pointLabel(QString(), 12, 500, AppColors::error, nullptr,
                               StyledText::Option::plain | StyledText::Option::paletteColour);
    frame.error->setObjectName(QLatin1String(errorName));
    frame.error->setWordWrap(true);
    frame.error->setAlignment(Qt::AlignCenter);
    ep->addWidget(frame.error);
    ep->addStretch(1);
    frame.body->addWidget(errorPage);
    frame.scroll = new QScrollArea;
    frame.scroll->setWidgetResizable(true);
    clearBackground(frame.scroll);
    frame.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frame.body->addWidget(frame.scroll);
    column->addWidget(frame.body, 1);
    sheet->setMinimumWidth(420);
    return frame;
}

QString recordFailureText(const std::exception_ptr& error, const QString& fixed)
{
    // Rethrowing is the way to get back the type of the stored exception, so error must not be
    // null.
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        const QString detail = e.detail();
        return detail.isEmpty() ? fixed : detail;
    } catch (...) {
        return fixed;
    }
}

int recordSheetHeight(const QWidget* sheet)
{
    // A window 805 high gives 724, as the cast drops the fraction. A widget without a parent is
    // its own window, so its height says nothing about the space there is and 640 is used.
    if (const QWidget* top = sheet->window(); top && top != sheet)
        return int(top->height() * 0.9);
    return 640;
}

QCoro::Task<> openRecordSheet(QWidget* context, QWidget* content)
{
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
        OverlayHost::reportMissing(context, "a sheet");
        // The caller has given content away, so with no host to take it, it is deleted here and
        // must not be used afterwards.
        delete content;
        co_return;
    }
    SheetOptions options;
    options.isScrollControlled = true;
    QPointer<AppSheet> sheet = host->openSheet(content, AppColors::surface, options);
    if (sheet)
        co_await qCoro(sheet.data(), &AppSheet::finished);
}

} // namespace clientrecord
