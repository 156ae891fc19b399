/*
 * Lays a checkout page over the window's overlay layer, keeps it at the layer's size and suspends
 * the caller until the page is destroyed.
 */
#include "features/payments/checkout/memberships_host.h"

#include "core/platform/page_transitions.h"
#include "kit/app_overlay.h"
#include "kit/geometry_follow.h"

#include <QCoroSignal>
#include <QEvent>
#include <QPointer>
#include <QTimer>

QCoro::Task<> pushCheckoutPage(QWidget* context, CheckoutPage* page, bool slideUp)
{
    // Beside the window's sheets: the confirmations and sheets the page opens come above it.
    QWidget* host = OverlayHost::layerOf(context);
    page->setParent(host);
    page->setGeometry(host->rect());
    followGeometry(host, page, [page](QWidget* h) { page->setGeometry(h->rect()); });
    page->setAttribute(Qt::WA_StyledBackground, true);
    page->show();
    page->raise();
    if (slideUp)
        transitions::animateIn(page, PageTransition::slideUp);
    QPointer<CheckoutPage> p = page;
    QObject::connect(page, &CheckoutPage::closeRequested, page, [p] {
        if (!p)
            return;
        p->hide();
        // The signal comes from the page itself, so the deletion waits for the event loop. The
        // QPointer makes a second queued deletion harmless.
        QTimer::singleShot(0, [p] { delete p.data(); });
    });
    co_await qCoro(page, &QObject::destroyed);
}
