// A checkout page pushed over a window laid out as the application's (a title bar above the
// page area that holds the overlay host): what the page asks comes above it and answers.
#include "features/payments/checkout/memberships_host.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "support/wait.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using testutil::waitUntil;

TEST(CheckoutPageLayer, AConfirmationAskedFromAPushedPageShowsAboveItAndAnswers)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* titleBar = new QWidget(&window);
    titleBar->setFixedHeight(36);
    column->addWidget(titleBar);
    auto* pageArea = new QWidget(&window);
    column->addWidget(pageArea, 1);
    auto* host = new OverlayHost(pageArea);
    auto* routed = new QWidget(pageArea);
    window.resize(1000, 700);
    window.show();

    auto* page = new CheckoutPage;
    fireAndForget(pushCheckoutPage(routed, page, false), "[test]");
    ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }));
    auto answer = std::make_shared<std::optional<bool>>();
    auto ask = [page, answer]() -> QCoro::Task<> { *answer = co_await confirm(page, ConfirmRequest{}); };
    ask();
    QPushButton* yes = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        yes = host->sheets().isEmpty() ? nullptr : host->sheets().last()->findChild<QPushButton*>("confirmButton");
        return yes && yes->isVisible();
    }));
    // What the window shows at the button, once the dialog has come in, is the button.
    testutil::finishAnimations(&window);
    QWidget* shown = window.childAt(yes->mapTo(&window, yes->rect().center()));
    EXPECT_EQ(shown, yes) << (shown ? shown->metaObject()->className() : "nothing");
    yes->click();
    ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
    EXPECT_TRUE(**answer);
    page->requestClose();
}
