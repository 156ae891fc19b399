/*
 * Builds the modal dialogs for cancelling an appointment, together with a small glyph painter and
 * a title row for full pages. A dialog starts as parentless rows and buttons, which apptDialog
 * gathers into one body widget that then goes to showAppBottomSheet. A button closes the sheet
 * around that body with a bool. The awaiting coroutine resumes with this value, and the two cancel
 * questions pass it on as their result.
 */
#include "workspaces/client/appointments_dialogs.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/appointments_palette.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"
#include "workspaces/client/appointments_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The object name goes both on the label and into the stylesheet selector; the two must match or
// the box loses its border, fill and padding.
QLabel* apptDialogBox(const QString& objectName, const QString& text, const QColor& tint, QWidget* parent)
{
    auto* box = StyledText::label(text, 13, 500, AppColors::text, parent, StyledText::Option::wrap);
    box->setObjectName(objectName);
    // Fill and border are the same tint at 10 % and 30 % opacity. They are written as HexArgb
    // because the default colour name drops the alpha and would give solid blocks.
    box->setStyleSheet(QStringLiteral("QLabel#%1 { color: %2; background: %3; border: 1px solid %4; border-radius: 12px;"
                                      " padding: 12px; }")
                           .arg(objectName, AppColors::text.name(),
                                AppColors::withOpacity(tint, 0.10).name(QColor::HexArgb),
                                AppColors::withOpacity(tint, 0.30).name(QColor::HexArgb)));
    return box;
}

QPushButton* apptDialogButton(const QString& objectName, const QString& text, const QColor& ink, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; font-weight: 700;"
                                    " padding: 8px 12px; }")
                         .arg(ink.name(QColor::HexArgb)));
    return b;
}

// A titled dialog body with the given rows and actions; each action closes it with its value.
QWidget* apptDialog(const QString& objectName, const QString& title, const QList<QWidget*>& rows,
                    const QList<std::pair<QPushButton*, bool>>& actions)
{
    auto* body = new QWidget;
    body->setObjectName(objectName);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(24, 22, 24, 14);
    col->setSpacing(12);
    col->addWidget(
        StyledText::label(title, 18, 700, AppColors::text, body, StyledText::Option::wrap));
    // Rows arrive without a parent, so this is where body takes ownership of them; a row belongs
    // to one dialog only.
    for (QWidget* w : rows) {
        w->setParent(body);
        col->addWidget(w);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (const auto& a : actions) {
        QPushButton* b = a.first;
        const bool value = a.second;
        b->setParent(body);
        buttons->addWidget(b);
        // The sheet is looked up at the click, since body is not inside one yet while it is being
        // built. With body as the connection's context, the handler cannot run after body is
        // destroyed. Body and value are captured by copy because the loop variables are gone by
        // then.
        QObject::connect(b, &QPushButton::clicked, body, [body, value] {
            if (AppSheet* sheet = AppSheet::of(body))
                sheet->close(value);
        });
    }
    col->addLayout(buttons);
    return body;
}

SheetOptions apptDialogOptions()
{
    SheetOptions o;
    o.centerOnDesktop = true;
    o.desktopMaxWidth = 440;
    return o;
}

// Makes new buttons on each call, without a parent, so the result has to be handed to one
// apptDialog, which adopts them. The bool beside each button becomes the dialog's answer: false
// keeps the appointment, true cancels it.
QList<std::pair<QPushButton*, bool>> apptNoYes()
{
    return {{apptDialogButton(QStringLiteral("appointmentCancelNo"), QStringLiteral("No"), AppColors::textSecondary, nullptr),
             false},
            {apptDialogButton(QStringLiteral("appointmentCancelYes"), QStringLiteral("Si, annulla"), AppColors::error, nullptr),
             true}};
}

// Shared by both cancel questions, which differ only in their rows. The rows come by value, so the
// coroutine holds its own list.
QCoro::Task<bool> apptAskCancel(QWidget* context, QList<QWidget*> rows)
{
    QWidget* body = apptDialog(QStringLiteral("appointmentCancelDialog"), QStringLiteral("Annulla appuntamento"), rows,
                               apptNoYes());
    const QVariant answer = co_await showAppBottomSheet(context, body, AppointmentsPalette::sheetBackground,
                                                        apptDialogOptions());
    // An invalid QVariant converts to false, so a sheet that ends without an answer counts as
    // "No".
    co_return answer.toBool();
}

} // namespace

void paintAppointmentGlyph(QPainter* p, const QRect& box, AppointmentGlyph glyph, const QColor& colour)
{
    // The save and restore pair matters to callers: AppointmentsDelegate::paint sets no pen, draws
    // a glyph and then fills the badge, which would get an outline if this pen leaked out.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // QRectF's right and bottom are left + width and top + height, one more than QRect gives, so
    // the fractions below refer to the full box.
    const QRectF r(box);
    // The stroke grows with the box but never goes below 1.4: a 14 wide box gives 14 / 9 = 1.56, a
    // 12 wide one would give 1.33 and is raised to 1.4.
    QPen pen(colour, std::max<qreal>(1.4, r.width() / 9));
    pen.setCapStyle(Qt::RoundCap);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    switch (glyph) {
    case AppointmentGlyph::close:
        p->drawLine(r.topLeft(), r.bottomRight());
        p->drawLine(r.topRight(), r.bottomLeft());
        break;
    case AppointmentGlyph::lock: {
        const QRectF body(r.left(), r.top() + r.height() * 0.45, r.width(), r.height() * 0.55);
        p->drawRoundedRect(body, 2, 2);
        const qreal w = r.width() * 0.56;
        // Angles are in sixteenths of a degree, so this draws the upper half of the ellipse as the
        // shackle. In a 14 x 16 box it ends 6.4 below the top while the body starts at 7.2; the
        // stroke width closes that gap.
        p->drawArc(QRectF(r.center().x() - w / 2, r.top(), w, r.height() * 0.8), 0, 180 * 16);
        break;
    }
    case AppointmentGlyph::clock:
        p->drawEllipse(r);
        // Both hands reach halfway from the centre to the edge, one up and one to the right.
        p->drawLine(r.center(), QPointF(r.center().x(), r.top() + r.height() * 0.25));
        p->drawLine(r.center(), QPointF(r.right() - r.width() * 0.25, r.center().y()));
        break;
    case AppointmentGlyph::card:
        p->drawRoundedRect(r.adjusted(0, r.height() * 0.15, 0, -r.height() * 0.15), 2, 2);
        p->drawLine(QPointF(r.left(), r.center().y() - 1), QPointF(r.right(), r.center().y() - 1));
        break;
    case AppointmentGlyph::cash:
        p->drawRoundedRect(r.adjusted(0, r.height() * 0.2, 0, -r.height() * 0.2), 2, 2);
        p->drawEllipse(r.center(), r.width() * 0.15, r.width() * 0.15);
        break;
    }
    p->restore();
}

// The reason is taken by value because the coroutine may outlive the caller's string. The policy
// text is fixed and is not computed from the appointment, so it has to be edited by hand if the
// policy changes.
QCoro::Task<> showAppointmentBlockedDialog(QWidget* context, QString reason)
{
    QList<QWidget*> rows{
        apptDialogBox(QStringLiteral("appointmentBlockedReason"), reason, AppColors::error,
                      nullptr),
        StyledText::label(
            QStringLiteral(
                "La nostra politica permette ai clienti di annullare entro 7 giorni dalla "
                "prenotazione, e fino a 1 giorno prima dell'appuntamento. Se hai bisogno di "
                "aiuto, contatta direttamente la palestra."),
            13, 400, AppColors::textSecondary, nullptr, StyledText::Option::wrap)};
    QWidget* body = apptDialog(QStringLiteral("appointmentBlockedDialog"), QStringLiteral("Cancellazione non disponibile"),
                               rows, {{apptDialogButton(QStringLiteral("appointmentBlockedOk"), QStringLiteral("Ho capito"),
                                                        AppColors::primary, nullptr),
                                       false}});
    // The answer is ignored, as the only button carries false; the await just keeps the caller
    // waiting until the sheet has closed.
    co_await showAppBottomSheet(context, body, AppointmentsPalette::sheetBackground, apptDialogOptions());
}

QCoro::Task<bool> showAppointmentCancelDialog(QWidget* context, AppointmentCancelTexts texts)
{
    QList<QWidget*> rows{StyledText::label(texts.question, 14, 400, AppColors::text, nullptr,
                                           StyledText::Option::wrap),
                         apptDialogBox(QStringLiteral("appointmentWindowBox"), texts.window,
                                       AppointmentsPalette::windowGreen, nullptr)};
    rows.first()->setObjectName(QStringLiteral("appointmentCancelQuestion"));
    // The refund box is added only when AppointmentCancelTexts::of produced a text; otherwise the
    // dialog ends with the window box.
    if (texts.refund)
        rows << apptDialogBox(QStringLiteral("appointmentRefundBox"), *texts.refund, AppColors::primary, nullptr);
    const bool yes = co_await apptAskCancel(context, rows);
    co_return yes;
}

// Asks with the title alone, without window or refund boxes, and gives its question the same
// object name as the longer dialog.
QCoro::Task<bool> showAppointmentEventCancelDialog(QWidget* context, QString title)
{
    QList<QWidget*> rows{StyledText::label(
        QStringLiteral("Sei sicuro di voler annullare \"") + title + QStringLiteral("\"?"), 14, 400,
        AppColors::text, nullptr, StyledText::Option::wrap)};
    rows.first()->setObjectName(QStringLiteral("appointmentCancelQuestion"));
    const bool yes = co_await apptAskCancel(context, rows);
    co_return yes;
}

// The button and label belong to page, but the returned layout has no parent yet, so the caller
// must add it to the page's layout.
QHBoxLayout* clientPageTitleBar(QWidget* page, ProviderContainer& container, const QString& backName,
                                const QString& title)
{
    auto* bar = new QHBoxLayout;
    auto* back = new QPushButton(page);
    back->setObjectName(backName);
    back->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("arrow-back"), 20, AppColors::text, 2.0)));
    back->setIconSize(QSize(20, 20));
    back->setFixedSize(40, 40);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    bar->addWidget(back);
    // Stretch 1 gives the title all the width beside the arrow, which leaves it room before it
    // wraps.
    bar->addWidget(
        StyledText::label(title, 18, 700, AppColors::text, page, StyledText::Option::wrap), 1);
    // The container is captured by reference and must outlive page. The navigator is read at each
    // click, and a null one makes the click do nothing.
    QObject::connect(back, &QPushButton::clicked, page, [&container] {
        if (const auto nav = container.read(appNavigatorProvider))
            nav->pop();
    });
    return bar;
}
