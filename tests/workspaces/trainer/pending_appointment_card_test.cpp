#include "support/test_app.h"
#include "workspaces/trainer/agenda/agenda_requests.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(PendingAppointmentCard, ReadsTheRecordAndRunsItsActions)
{
    testutil::TestApp app;
    struct Row {
        QJsonObject record;
        const char* initial;
        const char* session;
        const char* price;
        const char* payment;
    };
    const Row rows[] = {
        {QJsonObject{{"client_name", "giulia"}, {"session_type", "follow_up"}, {"date", "2026-01-12"},
                     {"price", 40}, {"payment_method", "card"}},
         "G", "follow up · 2026-01-12", "€40.00", "card"},
        {QJsonObject{{"client_name", ""}, {"price", 0}}, "?", "training · ", "", ""},
        {QJsonObject{{"price", 25.5}}, "C", "training · ", "€25.50", "cash"},
    };
    for (const Row& r : rows) {
        int accepted = 0;
        int declined = 0;
        PendingAppointmentCard card(r.record, [&] { ++accepted; }, [&] { ++declined; });
        EXPECT_EQ(card.initial(), QString::fromUtf8(r.initial));
        EXPECT_EQ(card.sessionLine(), QString::fromUtf8(r.session));
        EXPECT_EQ(card.priceText(), QString::fromUtf8(r.price));
        EXPECT_EQ(card.paymentIcon(), QString::fromUtf8(r.payment));
        EXPECT_EQ(card.findChild<QWidget*>("pendingCardIcon") != nullptr, card.paymentIcon() == "card");
        QTest::mouseClick(card.acceptButton(), Qt::LeftButton);
        QTest::mouseClick(card.declineButton(), Qt::LeftButton);
        EXPECT_EQ(accepted, 1);
        EXPECT_EQ(declined, 1);
        card.setBusy(true);
        EXPECT_FALSE(card.acceptButton()->isEnabled());
    }
    PendingAppointmentCard noted(QJsonObject{{"notes", ""}}, [] {}, [] {});
    EXPECT_TRUE(noted.notesText().isEmpty());
}

} // namespace
