/*
 * Places the booking wizard over a window and keeps it there until it closes. The opening
 * coroutine picks the wide or narrow layout once, creates the wizard and its host, and then waits
 * for the host's destruction. The host follows its parent's size through an event filter and turns
 * a press outside the panel into the wizard's closeRequested, which hides the host and deletes it.
 */
#include "workspaces/client/booking_sheet.h"

#include "core/platform/page_transitions.h"
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "features/live/intent_sheets.h"
#include "kit/app_overlay.h"
#include "kit/layout_breakpoint.h"
#include "workspaces/client/booking_wizard.h"

#include <QCoroSignal>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

BookingWizardHost::BookingWizardHost(BookingWizard* wizard, bool wide, QWidget* parent)
    : QWidget(parent)
    , m_wizard(wizard)
    , m_wide(wide)
{
    setObjectName(QStringLiteral("bookingWizardHost"));
    // The host owns the wizard from here, so deleting the host ends both.
    wizard->setParent(this);
    if (wide) {
        wizard->setStyleSheet(QStringLiteral("#bookingWizard { background: %1; border-radius: 20px; }")
                                  .arg(AppColors::background.name()));
    }
    // The parent must not be null.
    parent->installEventFilter(this);
    place();
    connect(wizard, &BookingWizard::closeRequested, this, [this] {
        hide();
        QPointer<BookingWizardHost> self = this;
        // The signal comes from code of the wizard or host that is still running, so deletion
        // waits for the event loop. The QPointer covers a host already gone by then, for instance
        // after a second close request.
        QTimer::singleShot(0, [self] { delete self.data(); });
    });
}

QRect BookingWizardHost::panelRect() const
{
    if (!m_wide)
        return rect();
    const QRect area(kStripWidth, 0, width() - kStripWidth, height());
    // In a 1400 by 800 window the panel starts at 510, 120; a window lower than 560 shrinks it.
    QRect panel(0, 0, kPanelWidth, std::min(kPanelHeight, height()));
    panel.moveCenter(area.center());
    return panel;
}

void BookingWizardHost::place()
{
    // The host's geometry comes first because panelRect reads its width and height.
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    if (m_wizard)
        m_wizard->setGeometry(panelRect());
}

bool BookingWizardHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void BookingWizardHost::paintEvent(QPaintEvent*)
{
    if (!m_wide)
        return;
    QPainter p(this);
    p.fillRect(QRect(kStripWidth, 0, width() - kStripWidth, height()), AppColors::black(0.6));
}

void BookingWizardHost::mousePressEvent(QMouseEvent* event)
{
    if (m_wide && m_wizard && !panelRect().contains(event->position().toPoint()))
        Q_EMIT m_wizard->closeRequested();
    // Accepting keeps the press from reaching the parent widget.
    event->accept();
}

QCoro::Task<> showBookAppointmentSheet(QWidget* context, ProviderContainer& ref, QString offerId)
{
    if (!context)
        co_return;
    QWidget* layer = OverlayHost::layerOf(context);
    const bool wide = layoutbreakpoint::isDesktop(layer);
    auto* wizard = new BookingWizard(ref, std::move(offerId));
    auto* host = new BookingWizardHost(wizard, wide, layer);
    host->show();
    host->raise();
    if (OverlayHost* overlay = OverlayHost::of(context))
        overlay->raise();
    // On wide windows the panel alone moves, so the dimming is there at once.
    transitions::animateIn(wide ? static_cast<QWidget*>(wizard) : host,
                           wide ? PageTransition::dialog : PageTransition::slideUp);
    // Also ends if the parent window takes the host down with it.
    co_await qCoro(host, &QObject::destroyed);
}

void installBookAppointmentSheet(ProviderContainer& container, IntentSheets& sheets)
{
    Q_UNUSED(container);
    sheets.bookAppointment = [](QWidget* context, ProviderContainer& ref, const QString& offerId) {
        fireAndForget(showBookAppointmentSheet(context, ref, offerId), "[Booking]");
    };
}
