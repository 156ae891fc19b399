/*
 * Follows the two ways of inviting someone from the team zone: an account with a temporary
 * password, and a code to pass on. Every test builds an InviteDesk, which signs an owner in, puts
 * a recording URL opener in place of the real one and counts the reloads asked of it. Its open()
 * presses the zone's chip and returns the form; from there a button sends a POST, whose answer
 * brings up the credentials or the code, while a failed account request leaves the form as it was.
 * Copies are read back from the application's clipboard, which the tests share.
 */
#include "core/platform/provider_container.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "support/log_capture.h"
#include "support/recording_url_opener.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/owner/team/owner_team_invite.h"
#include "workspaces/owner/team/owner_team_zone.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The zone in a window with one overlay; the invitation dialogs open on it.
struct InviteDesk {
    TestApp app;
    QWidget window;
    OverlayHost* host = nullptr;
    OwnerTeamZone* zone = nullptr;
    // Shared between the container's override and the test, which reads the opened links and can
    // make a launch fail.
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    int reloads = 0;

    InviteDesk()
    {
        app.storeSession("tok-o", TestApp::storedUser("O1", "laura", "tok-o", "owner"));
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        auto auth = app.container().read(authProvider);
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        // Overridden before the zone is built, so the zone has no chance to pick up the real
        // opener.
        app.container().overrideWith<UrlOpener>(urlOpenerProvider, opener);
        window.resize(800, 1000);
        auto* col = new QVBoxLayout(&window);
        zone = new OwnerTeamZone(app.container(), false, &window);
        col->addWidget(zone);
        // Weights the two kinds of reload so that one number tells them apart: one forced reload
        // gives 1, a single unforced one would give 1000.
        zone->setReload([this](bool force) { reloads += force ? 1 : 1000; });
        host = new OverlayHost(&window);
        window.show();
    }
    // Null when no sheet on the host has a T as its content, so the same call tells whether a
    // dialog has come or gone.
    template <typename T> T* dialog() const
    {
        for (AppSheet* s : host->sheets())
            if (auto* c = qobject_cast<T*>(s->content()))
                return c;
        return nullptr;
    }
    // Goes through the chip as a user would, so the anchor must really be a button. The form may
    // be null if the wait ran out, because the EXPECT does not stop the caller.
    OwnerInviteStaffDialog* open()
    {
        qobject_cast<QPushButton*>(zone->newChipAnchor())->click();
        EXPECT_TRUE(waitUntil([this] { return dialog<OwnerInviteStaffDialog>() != nullptr; }));
        return dialog<OwnerInviteStaffDialog>();
    }
    // Counts requests as they arrive, answered or not, which lets a test act while a delayed
    // answer is still on its way.
    int posts(const char* path) { return int(app.backend().requestsTo("POST", QString::fromLatin1(path)).size()); }
};

} // namespace

TEST(OwnerTeamInvite, AnAccountIsCreatedOnceAndItsCredentialsLeaveOnlyWithFatto)
{
    InviteDesk d;
    // Capturing starts before the form opens, so the log covers the password from its arrival to
    // the closing of the dialog.
    testutil::LogCapture logs;
    // The delay keeps the request running long enough to check the busy form.
    d.app.backend().on("POST", "/api/owner/invite-staff",
                       Reply::json(QJsonObject{{"username", "anna.t"}, {"temporary_password", "Xy7-segreta"}}).withDelay(200));
    OwnerInviteStaffDialog* form = d.open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->role(), "staff");

    // Blanks only: nothing is sent.
    form->nameField()->setText("   ");
    form->createButton()->click();
    // Lets a queued request go out, so that the count of 0 means that none was made.
    QCoreApplication::processEvents();
    EXPECT_EQ(d.posts("/api/owner/invite-staff"), 0);

    form->nameField()->setText(" Anna ");
    form->rolePill("trainer")->click();
    EXPECT_EQ(form->role(), "trainer");
    form->createButton()->click();
    ASSERT_TRUE(waitUntil([&] { return d.posts("/api/owner/invite-staff") == 1; }));
    // While it runs: one tap, one account.
    EXPECT_TRUE(form->isBusy());
    EXPECT_FALSE(form->createButton()->isEnabled());
    EXPECT_FALSE(form->codeButton()->isEnabled());
    // Both buttons are disabled, and click() on a disabled button does nothing. The counts checked
    // after the answer, 1 account and 0 codes, confirm it.
    form->createButton()->click();
    form->codeButton()->click();

    ASSERT_TRUE(waitUntil([&] { return d.dialog<OwnerStaffCredentialsDialog>() != nullptr; }));
    EXPECT_EQ(d.dialog<OwnerInviteStaffDialog>(), nullptr);
    EXPECT_EQ(d.posts("/api/owner/invite-staff"), 1);
    EXPECT_EQ(d.posts("/api/owner/trainer-invites"), 0);
    EXPECT_EQ(d.app.backend().requestsTo("POST", "/api/owner/invite-staff").first().json(),
              QJsonValue(QJsonObject{{"name", "Anna"}, {"role", "trainer"}}));
    EXPECT_EQ(d.reloads, 1); // forced

    OwnerStaffCredentialsDialog* creds = d.dialog<OwnerStaffCredentialsDialog>();
    EXPECT_EQ(creds->title(), "Account Trainer creato");
    creds->copyAllButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Username: anna.t\nPassword: Xy7-segreta");
    EXPECT_EQ(d.host->currentSnackText(), "Credenziali copiate");
    // The button is found by its field's label, and the same label opens the message: "Password
    // copiato".
    creds->copyButton("Password")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Xy7-segreta");
    EXPECT_EQ(d.host->currentSnackText(), "Password copiato");

    // Neither a tap outside nor Esc closes it.
    AppSheet* sheet = AppSheet::of(creds);
    // A point near the corner of the overlay falls outside the dialog itself, so this is a tap on
    // the backdrop.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(3, 3));
    // The key goes to a button inside the dialog, so it arrives the way a real Esc would with the
    // focus there.
    QTest::keyClick(creds->doneButton(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    ASSERT_NE(d.dialog<OwnerStaffCredentialsDialog>(), nullptr);
    creds->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return d.dialog<OwnerStaffCredentialsDialog>() == nullptr; }));

    // The password may reach the screen and the clipboard but not the log; every captured line is
    // checked.
    for (const QString& line : logs.lines())
        EXPECT_FALSE(line.contains("Xy7-segreta")) << line.toStdString();
}

TEST(OwnerTeamInvite, AFailedAccountRequestKeepsTheDialogAndItsInput)
{
    InviteDesk d;
    d.app.backend().on("POST", "/api/owner/invite-staff", Reply::json(QJsonObject{{"detail", "dup"}}, 409));
    OwnerInviteStaffDialog* form = d.open();
    form->nameField()->setText("Anna");
    form->createButton()->click();
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText().startsWith("Errore: "); }));
    ASSERT_NE(d.dialog<OwnerInviteStaffDialog>(), nullptr);
    EXPECT_EQ(form->nameField()->text(), "Anna");
    EXPECT_FALSE(form->isBusy());
    EXPECT_TRUE(form->createButton()->isEnabled());
    // Nothing was created, so the team is not read again.
    EXPECT_EQ(d.reloads, 0);
}

TEST(OwnerTeamInvite, ACodeIsSharedCopiedAndSentToWhatsApp)
{
    // A null nameShown means that the code dialog has no name label at all. The link is compared
    // in its percent-encoded form, hence the %20 in linkStart.
    struct Case {
        const char* typed;
        QJsonObject body;
        const char* nameShown;
        const char* linkStart;
    };
    // The typed name is trimmed before use. Without one, "label" is left out of the body instead
    // of being sent empty, and the greeting shrinks from "Ciao Anna!" to "Ciao!".
    const QList<Case> cases{
        {" Anna ", QJsonObject{{"label", "Anna"}, {"role", "staff"}}, "Anna",
         "https://wa.me/?text=Ciao%20Anna!%20Ti%20invito%20ad%20unirti%20alla%20nostra%20palestra%20come%20Staff%20su"},
        {"", QJsonObject{{"role", "staff"}}, nullptr, "https://wa.me/?text=Ciao!%20Ti%20invito"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new desk for each case, so the counts of requests, reloads and opened links start from
        // zero.
        InviteDesk d;
        d.app.backend().on("POST", "/api/owner/trainer-invites", Reply::json(QJsonObject{{"code", "K7Q2ZX"}}).withDelay(100));
        OwnerInviteStaffDialog* form = d.open();
        form->nameField()->setText(QString::fromUtf8(c.typed));
        form->codeButton()->click();
        ASSERT_TRUE(waitUntil([&] { return d.posts("/api/owner/trainer-invites") == 1; }));
        EXPECT_FALSE(form->codeButton()->isEnabled());
        // A second tap while the first request is held by its delay; the count below stays at 1.
        form->codeButton()->click();
        ASSERT_TRUE(waitUntil([&] { return d.dialog<OwnerInviteCodeDialog>() != nullptr; }));
        EXPECT_EQ(d.posts("/api/owner/trainer-invites"), 1);
        EXPECT_EQ(d.app.backend().requestsTo("POST", "/api/owner/trainer-invites").first().json(), QJsonValue(c.body));
        EXPECT_EQ(d.reloads, 0); // a code changes nothing in the bundle

        OwnerInviteCodeDialog* code = d.dialog<OwnerInviteCodeDialog>();
        EXPECT_EQ(code->codeLabel()->text(), "K7Q2ZX");
        if (c.nameShown)
            EXPECT_EQ(code->nameLabel()->text(), QString::fromUtf8(c.nameShown));
        else
            EXPECT_EQ(code->nameLabel(), nullptr);
        code->copyButton()->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "K7Q2ZX");
        EXPECT_EQ(d.host->currentSnackText(), "Codice copiato");
        code->whatsAppButton()->click();
        ASSERT_EQ(d.opener->opened.size(), 1);
        // The encoded bytes are what would be handed over, so quotes show as %22 and the checks
        // see the escaping itself. The code has to be the last thing in the link.
        const QByteArray link = d.opener->opened.first().toEncoded();
        EXPECT_TRUE(link.startsWith(c.linkStart)) << link.toStdString();
        EXPECT_TRUE(link.contains("%22Registrati%22")) << link.toStdString();
        EXPECT_TRUE(link.endsWith("K7Q2ZX")) << link.toStdString();
        // A failed opening shows nothing.
        d.opener->launchSucceeds = false;
        // A marker snack: finding it unchanged after the tap proves that no message replaced it.
        d.host->showSnack("-", false, 4000);
        code->whatsAppButton()->click();
        EXPECT_EQ(d.host->currentSnackText(), "-");
        // Dismissible: a tap outside closes it.
        QTest::mouseClick(AppSheet::of(code), Qt::LeftButton, {}, QPoint(3, 3));
        ASSERT_TRUE(waitUntil([&] { return d.dialog<OwnerInviteCodeDialog>() == nullptr; }));
    }
}

TEST(OwnerTeamInvite, TheRolePillsChangeTheirLookIn200Milliseconds)
{
    InviteDesk d;
    OwnerInviteStaffDialog* form = d.open();
    ASSERT_NE(form, nullptr);
    QVariantAnimation* anim = form->pillAnimation();
    EXPECT_EQ(anim->duration(), 200);
    // The test steps the animation instead of waiting for its frames.
    const auto toItsEnd = [&] {
        // The end depends on the direction at the moment of the call: the full duration when
        // running forward, 0 when running backward. Reaching it stops the animation.
        anim->setCurrentTime(anim->direction() == QAbstractAnimation::Forward ? anim->duration() : 0);
    };
    // A level runs from 0, not chosen, to 1, chosen; the form starts with Staff chosen.
    EXPECT_DOUBLE_EQ(form->pillLevel("staff"), 1.0);
    EXPECT_DOUBLE_EQ(form->pillLevel("trainer"), 0.0);
    // Kept as the reference for a pill at rest in the chosen state; the other pill must arrive at
    // the same style sheet.
    const QString chosenLook = form->rolePill("staff")->styleSheet();

    // Tapping the chosen pill changes nothing.
    form->rolePill("staff")->click();
    EXPECT_EQ(anim->state(), QAbstractAnimation::Stopped);

    form->rolePill("trainer")->click();
    EXPECT_EQ(form->role(), "trainer");
    EXPECT_EQ(form->rolePill("trainer")->text(), "✓ Trainer"); // the label follows at once
    EXPECT_EQ(anim->state(), QAbstractAnimation::Running);
    anim->setCurrentTime(100);
    EXPECT_EQ(anim->state(), QAbstractAnimation::Running);
    const qreal midway = form->pillLevel("trainer");
    // Only strictly between the ends: the exact value at 100 of 200 ms depends on the easing
    // curve, which this test leaves open.
    EXPECT_GT(midway, 0.0);
    EXPECT_LT(midway, 1.0);
    EXPECT_NE(form->rolePill("trainer")->styleSheet(), chosenLook);

    // Back to Staff halfway: the change starts where the looks are, it does not jump.
    form->rolePill("staff")->click();
    // If midway is near 0.5, a jump to either end would be off by about 0.5 and fail the 0.2
    // tolerance.
    EXPECT_NEAR(form->pillLevel("trainer"), midway, 0.2);
    EXPECT_EQ(anim->state(), QAbstractAnimation::Running);
    toItsEnd();
    EXPECT_EQ(anim->state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(form->pillLevel("staff"), 1.0);
    EXPECT_DOUBLE_EQ(form->pillLevel("trainer"), 0.0);
    EXPECT_EQ(form->rolePill("staff")->styleSheet(), chosenLook);

    form->rolePill("trainer")->click();
    EXPECT_EQ(anim->state(), QAbstractAnimation::Running);
    toItsEnd();
    EXPECT_EQ(anim->state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(form->pillLevel("trainer"), 1.0);
    EXPECT_EQ(form->rolePill("trainer")->styleSheet(), chosenLook);
    // HexArgb writes the colour with its alpha, as #AARRGGBB, so the style sheet must use that
    // same form.
    EXPECT_TRUE(form->rolePill("trainer")->styleSheet().contains(AppColors::primary.name(QColor::HexArgb)));
}
