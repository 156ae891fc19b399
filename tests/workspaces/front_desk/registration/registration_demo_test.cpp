// A registration at the desk against the shipped demo, through the wizard's own fields, the
// phone signing and the submit.

#include "workspaces/front_desk/registration/onboarding_wizard.h"

#include "features/records/anagrafica_form_widgets.h"
#include "registration_fixture.h"
#include "support/demo_backend.h"
#include "support/test_paths.h"
#include "workspaces/front_desk/member/remote_session_dialogs.h"
#include "workspaces/front_desk/registration/success_credentials_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using testutil::waitUntil;

namespace {

class RegistrationDemoTest : public RegistrationFixture {
protected:
    // The base constructor has already shown the window at 800x900 and put the manual timers in
    // place, so the demo's answers go onto a working fixture and the resize here replaces the
    // first size.
    RegistrationDemoTest()
    {
        demo.load();
        demo.install(backend());
        // A window this wide hands the signing to a phone.
        window.resize(1280, 800);
    }
    // Finds a field by object name, so "lastName" looks for "lastNameField", and sends key events
    // so that the wizard hears the edit as it would from a user. A failed assertion leaves this
    // helper, not the test that called it.
    void type(OnboardingWizard* w, const char* field, const QString& text)
    {
        auto* f = w->findChild<RegistrationTextField*>(QString::fromLatin1(field) +
                                                       QStringLiteral("Field"));
        ASSERT_NE(f, nullptr) << field;
        // Selecting first makes the typed text replace whatever the field held.
        f->edit()->selectAll();
        QTest::keyClicks(f->edit(), text);
    }

    standin::DemoBackend demo{testpaths::sourceDir() + QStringLiteral("/demo")};
};

} // namespace

// The phone's signing link is on the stand-in's own port, whichever it runs on, and the
// credentials shown at the end name the person the desk typed, not a sample member.
TEST_F(RegistrationDemoTest, ThePhoneLinkIsTheStandInsAndTheCredentialsNameWhoWasTyped)
{
    const standin::DemoAccount* paolo = demo.accountNamed(QStringLiteral("paolo.reception"));
    ASSERT_NE(paolo, nullptr);
    ASSERT_TRUE(app.restoreSessionOf(*paolo));
    // Not awaited: the sheet has to stay open while the test goes on to drive it.
    fireAndForget(showClientRegistrationWizard(&window, c()), "[Test]");
    OnboardingWizard* w = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        w = sheetContent<OnboardingWizard>();
        // Plans and waiver are loaded separately, and typing starts once both loads are over.
        return w && !w->isLoadingPlans() && !w->isLoadingWaiver();
    }));
    type(w, "lastName", QStringLiteral("Neri"));
    type(w, "firstName", QStringLiteral("Carla"));
    type(w, "phone", QStringLiteral("+39 333 7654321"));
    type(w, "email", QStringLiteral("carla.neri@example.com"));
    type(w, "username", QStringLiteral("carla.neri"));
    // Goes through steps 0 and 1, waiting for each change before the next click, and ends on step
    // 2, where the signature is asked for.
    for (int step = 0; step < 2; ++step) {
        button(w, QStringLiteral("Avanti"))->click();
        ASSERT_TRUE(waitUntil([&] { return w->state().currentStep == step + 1; })) << step;
    }

    w->findChild<QAbstractButton*>(QStringLiteral("signNow"))->click();
    RemoteSessionDialog* phone = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (phone = sheetContent<RemoteSessionDialog>()) != nullptr; }));
    EXPECT_EQ(phone->link(), backend().baseUrl() + QStringLiteral("/sign/demo-firma"));
    // The dialog's timers run on a manual source, so time is moved by hand. One poll interval
    // brings the signed answer through the event loop, and the finish delay is run down after the
    // dialog has entered its finishing state.
    sessionTimers->advance(RemoteSessionDialog::kPollInterval.count());
    ASSERT_TRUE(waitUntil([&] { return phone->isFinishing(); }));
    sessionTimers->advance(RemoteSessionDialog::kFinishDelay.count());
    ASSERT_TRUE(waitUntil([&] { return w->state().waiverSigned(); }));

    for (int step = 2; step < 4; ++step) {
        // The lookup gives null while no visible button has this text, so the button is awaited
        // before it is clicked.
        ASSERT_TRUE(waitUntil([&] { return button(w, QStringLiteral("Avanti")) != nullptr; }));
        button(w, QStringLiteral("Avanti"))->click();
        ASSERT_TRUE(waitUntil([&] { return w->state().currentStep == step + 1; })) << step;
    }
    button(w, QStringLiteral("Completa Registrazione"))->click();
    SuccessCredentialsDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (dialog = sheetContent<SuccessCredentialsDialog>()) != nullptr; }, 8000));
    const QList<standin::RecordedRequest> sent =
        backend().requestsTo("POST", "/api/staff/onboard-client");
    // Exactly one request shows that the click did not submit twice.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().json().toObject().value("username").toString(),
              QStringLiteral("carla.neri"));
    QStringList rows;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->isVisibleTo(dialog))
            rows << label->text();
    const QString all = rows.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("<b>Carla Neri</b>"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("<b>carla.neri</b>"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("nuovo.cliente"))) << all.toStdString();
    shoot(&window, QStringLiteral("registration_demo_credentials.png"));
}
