#pragma once

#include "core/models/client_profile.h"
#include "core/platform/provider_container.h"

#include <QCoroTask>
#include <QWidget>

// What the membership screens use of the client role: its profile read (the gym's id and name).
// The client workspace hands one in.
struct MembershipsHost {
    const AsyncProvider<ClientProfile>* clientData = nullptr;
};

// A full-window page of the membership screens; closed by its back arrow.
class CheckoutPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void requestClose() { Q_EMIT closeRequested(); }

Q_SIGNALS:
    void closeRequested();
};

// Shows page over the routed pages of the window that holds context, beside the sheets of its
// overlay host (what the page opens comes above it), and ends when the page has closed.
QCoro::Task<> pushCheckoutPage(QWidget* context, CheckoutPage* page, bool slideUp);
