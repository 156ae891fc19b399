/*
 * Checks the card that presents a pending appointment: the text it derives from a JSON record, the
 * callbacks behind its two buttons, and its layout in a narrow column. The first test sends a
 * table of records through a fresh card each and compares the derived strings. The second shows a
 * card at a fixed width and measures its labels against their own font metrics. Both construct the
 * TestApp before any widget.
 */
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/trainer/agenda/agenda_requests.h"

#include <QCoreApplication>
#include <QLabel>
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
    // A missing name and an empty one differ: no client_name gives "C", an empty one gives "?". A
    // price of 0 blanks both price and payment, while 25.5 without a payment_method falls back to
    // "cash". A missing session_type reads "Allenamento", and one without a translation, such as
    // "personal training", is shown with a capital.
    const Row rows[] = {
        {QJsonObject{{"client_name", "giulia"},
                     {"session_type", "follow_up"},
                     {"date", "2026-01-12"},
                     {"price", 40},
                     {"payment_method", "card"}},
         "G", "Follow-up · 12 gen 2026", "€40.00", "card"},
        {QJsonObject{{"client_name", ""}, {"price", 0}}, "?", "Allenamento · ", "", ""},
        {QJsonObject{{"price", 25.5}}, "C", "Allenamento · ", "€25.50", "cash"},
        {QJsonObject{{"client_name", "marco"},
                     {"session_type", "personal training"},
                     {"date", "2026-01-13"}},
         "M", "Personal training · 13 gen 2026", "", ""},
        {QJsonObject{
             {"client_name", "anna"}, {"session_type", "consultation"}, {"date", "2026-01-14"}},
         "A", "Consulenza · 14 gen 2026", "", ""},
    };
    for (const Row& r : rows) {
        int accepted = 0;
        int declined = 0;
        PendingAppointmentCard card(r.record, [&] { ++accepted; }, [&] { ++declined; });
        EXPECT_EQ(card.initial(), QString::fromUtf8(r.initial));
        EXPECT_EQ(card.sessionLine(), QString::fromUtf8(r.session));
        EXPECT_EQ(card.priceText(), QString::fromUtf8(r.price));
        EXPECT_EQ(card.paymentIcon(), QString::fromUtf8(r.payment));
        // The icon widget exists for card payments only, so of these rows just the first has it.
        EXPECT_EQ(card.findChild<QWidget*>("pendingCardIcon") != nullptr, card.paymentIcon() == "card");
        QTest::mouseClick(card.acceptButton(), Qt::LeftButton);
        QTest::mouseClick(card.declineButton(), Qt::LeftButton);
        EXPECT_EQ(accepted, 1);
        EXPECT_EQ(declined, 1);
        // Busy comes after the clicks, because a disabled button would ignore them and the
        // counters would stay at 0.
        card.setBusy(true);
        EXPECT_FALSE(card.acceptButton()->isEnabled());
    }
    PendingAppointmentCard noted(QJsonObject{{"notes", ""}}, [] {}, [] {});
    EXPECT_TRUE(noted.notesText().isEmpty());
}

// In the side column's narrow card a long name and session line wrap whole, never cut.
TEST(PendingAppointmentCard, ANarrowCardWrapsALongNameWhole)
{
    testutil::TestApp app;
    PendingAppointmentCard card(QJsonObject{{"client_name", "Davide Colombo Ferraresi"},
                                            {"session_type", "consultation"}, {"date", "2026-12-19"}},
                                [] {}, [] {});
    card.setFixedWidth(260); // the wide layout's side column
    card.show();
    // Delivers the posted layout requests, so that the labels have their final geometry before
    // they are measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (const char* name : {"pendingName", "pendingSession"}) {
        auto* label = card.findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        ASSERT_TRUE(testutil::waitUntil([&] { return label->width() > 0; })) << name;
        // The height of 10000 leaves wrapping limited by the label's width alone. The width check
        // below catches a single word wider than the label, which word wrap does not break.
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 10000), Qt::TextWordWrap,
                                                               label->text());
        EXPECT_LE(needed.height(), label->height()) << name;
        EXPECT_LE(needed.width(), label->width()) << name;
    }
}

} // namespace
