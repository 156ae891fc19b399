/*
 * Sends the login screen's three kinds of credential recovery and checks that each is posted once
 * and reported as a success. A table pairs the row to click, the text to type and the path
 * expected. One signed-out shell serves all the cases, so every pass must close its dialog before
 * the next one starts.
 */
#include "features/session/screens/credential_recovery.h"
#include "kit/primary_button.h"
#include "support/demo_walk.h"
#include "support/widget_lookup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using testutil::DemoShell;
using testutil::waitUntil;
using testutil::walkClick;
using testutil::WalkStep;

// "Credenziali dimenticate?" on the login screen: each way of recovering is sent signed out and
// answered, and the dialog says it was sent.
TEST(DemoWalk, TheLoginScreensRecoveryIsAnswered)
{
    struct Case {
        const char* row;
        QString input;
        const char* path;
    };
    const QList<Case> cases = {
        {"recoveryRowPassword", QStringLiteral("giulia.rossi@example.com"),
         "/api/auth/forgot-password"},
        {"recoveryRowUsername", QStringLiteral("giulia.rossi@example.com"),
         "/api/auth/forgot-username"},
        {"recoveryRowStaff", QStringLiteral("paolo.reception"),
         "/api/auth/staff-request-password-reset"},
    };
    DemoShell s;
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/login"); }));
    s.settle();
    for (const Case& c : cases) {
        WalkStep step(s, QString::fromLatin1(c.row));
        walkClick(s.waitFor<QPushButton>("forgotCredentialsLink"));
        walkClick(s.waitFor<QPushButton>(c.row));
        auto* dialog = s.waitFor<CredentialRecoveryDialog>("credentialRecoveryDialog");
        ASSERT_NE(dialog, nullptr) << c.row;
        testutil::walkType(dialog->findChild<QLineEdit*>(QStringLiteral("recoveryInput")), c.input);
        walkClick(dialog->findChild<PrimaryButton*>(QStringLiteral("recoverySendButton")));
        auto* status = dialog->findChild<QLabel*>(QStringLiteral("recoveryStatus"));
        ASSERT_NE(status, nullptr);
        // The label can be found while it is still hidden, so it is not enough that it exists: the
        // outcome is read only when sending has ended and the label is showing.
        ASSERT_TRUE(waitUntil([&] { return !dialog->isSending() && status->isVisible(); }));
        EXPECT_TRUE(status->property("success").toBool()) << status->text().toStdString();
        EXPECT_EQ(step.sent("POST", QString::fromLatin1(c.path)), 1) << c.path;
        step.check();
        walkClick(testutil::visibleButton(dialog, QStringLiteral("Annulla")));
        // The next case looks for a dialog of the same name and could pick up this one if it were
        // still closing.
        ASSERT_TRUE(waitUntil([&] { return !s.waitFor<QWidget>("credentialRecoveryDialog", 0); }))
            << c.row;
    }
}
