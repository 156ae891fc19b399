/*
 * Opens the registration wizard in a sheet over a test window and checks it against a backend that
 * serves prepared answers. The fixture registers default answers for the plan list and the waiver
 * template. The tests then edit the wizard's state object directly or work its widgets, and read
 * the result from the state, the visible labels and the requests the backend recorded. Answers
 * arrive through the event loop, so their effects are awaited with waitUntil. Both loads start on
 * opening, so a test that needs other answers must register them before it opens the wizard.
 */
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "core/theme/theme.h"
#include "workspaces/front_desk/registration/onboarding_wizard.h"

#include "registration_fixture.h"
#include "workspaces/front_desk/members/staff_dashboard_screen.h"
#include "workspaces/front_desk/members/staff_desktop_merged.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QTest>

using standin::Reply;
using testutil::waitUntil;

namespace {

// One id is a number and the other a string, so that the plan lookup has to cope with both JSON
// types.
QJsonArray wizardPlans()
{
    return {QJsonObject{{"id", 7}, {"name", "Mensile"}, {"price", 49.0}},
            QJsonObject{{"id", "p-2"}, {"name", "Annuale"}, {"price", 390.0}}};
}

} // namespace

// The default answers are set in the constructor. A later on() for the same method and path takes
// their place, which the tests with failing or slow loads rely on.
class OnboardingWizardTest : public RegistrationFixture {
protected:
    OnboardingWizardTest()
    {
        backend().on("GET", "/api/staff/subscription-plans", Reply::json(wizardPlans()));
        backend().on("GET", "/api/staff/waiver-template",
                     Reply::json(QJsonObject{{"waiver_text", "Liberatoria della palestra"}}));
    }
    // Starts the opening without waiting for it to end, then polls until a sheet holds the wizard.
    // On a timeout w is still null and is returned as such, so callers assert on it before use.
    // The two loads may still be running on return.
    OnboardingWizard* open()
    {
        fireAndForget(showClientRegistrationWizard(&window, c()), "[Test]");
        OnboardingWizard* w = nullptr;
        waitUntil([&] { return (w = sheetContent<OnboardingWizard>()) != nullptr; });
        return w;
    }
    // Waits until neither loading flag is set. The flags must drop after a failed load too,
    // otherwise the test with 500 answers would sit here until the timeout. The outcome of the
    // wait is not passed on; only a null wizard is.
    OnboardingWizard* openLoaded()
    {
        OnboardingWizard* w = open();
        if (w)
            waitUntil([&] { return !w->isLoadingPlans() && !w->isLoadingWaiver(); });
        return w;
    }
};

TEST_F(OnboardingWizardTest, StartsFromTheTableAndLoadsPlansAndTemplate)
{
    OnboardingWizard* w = openLoaded();
    ASSERT_NE(w, nullptr);
    const OnboardingWizardState& s = w->state();
    EXPECT_EQ(s.currentStep, 0);
    EXPECT_FALSE(s.submitting);
    EXPECT_EQ(s.countryOfBirth.text(), QStringLiteral("Italia"));
    EXPECT_EQ(s.nationality.text(), QStringLiteral("Italiana"));
    EXPECT_EQ(s.residenceCountry.text(), QStringLiteral("Italia"));
    EXPECT_TRUE(s.lastName.text().isEmpty());
    EXPECT_EQ(s.documentType, QStringLiteral("waiver"));
    EXPECT_EQ(s.paymentMethod, QStringLiteral("cash"));
    EXPECT_FALSE(s.waiverSigned());
    EXPECT_FALSE(s.signatureData().has_value());
    EXPECT_FALSE(s.selectedPlanId.has_value());
    EXPECT_FALSE(s.provinceOfBirth.has_value());
    // The state holds the plans as received, in the same order, so the arrays can be compared
    // whole.
    EXPECT_EQ(s.plans, wizardPlans());
    EXPECT_EQ(s.waiverText, std::optional<QString>(QStringLiteral("Liberatoria della palestra")));
    EXPECT_EQ(count("GET", "/api/staff/subscription-plans"), 1);
    EXPECT_EQ(count("GET", "/api/staff/waiver-template"), 1);
    EXPECT_TRUE(shows(w, QStringLiteral("Registra Nuovo Cliente")));
    EXPECT_TRUE(shows(w, QStringLiteral("Informazioni")));
    EXPECT_NE(button(w, QStringLiteral("Ex-membro? Cerca e riattiva")), nullptr);
    EXPECT_NE(button(w, QStringLiteral("Avanti")), nullptr);
    // The first step has nothing before it, so there is no back button to find.
    EXPECT_EQ(button(w, QStringLiteral("Indietro")), nullptr);
    ASSERT_NE(w->stepForm(), nullptr);
    // The form and the step area share one parent; the form is not nested inside the area.
    EXPECT_EQ(w->stepForm()->parentWidget(), w->stepArea()->parentWidget());
}

TEST_F(OnboardingWizardTest, WaiverTemplateKeysAndAFailedLoadLeaveItUsable)
{
    struct Case {
        QJsonObject answer;
        std::optional<QString> text;
    };
    // "waiver_text" wins over "text", and a null value counts as a missing key, so the second case
    // falls through to "B". With neither key the text stays unset, which is not the same as an
    // empty string.
    const QList<Case> cases{
        {QJsonObject{{"waiver_text", "A"}, {"text", "B"}}, QStringLiteral("A")},
        {QJsonObject{{"waiver_text", QJsonValue::Null}, {"text", "B"}}, QStringLiteral("B")},
        {QJsonObject{{"text", "B"}}, QStringLiteral("B")},
        {QJsonObject{{"other", "C"}}, std::nullopt},
    };
    for (const Case& k : cases) {
        backend().on("GET", "/api/staff/waiver-template", Reply::json(k.answer));
        OnboardingWizard* w = openLoaded();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->state().waiverText, k.text) << QJsonDocument(k.answer).toJson().constData();
        // The old sheet has to be gone before the next round, or open() could find the previous
        // wizard and check the wrong answer.
        w->closeSheet();
        ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    }
    backend().on("GET", "/api/staff/subscription-plans", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    backend().on("GET", "/api/staff/waiver-template", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    OnboardingWizard* w = openLoaded();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->state().plans.isEmpty());
    EXPECT_FALSE(w->state().waiverText.has_value());
    EXPECT_TRUE(snack().isEmpty()); // the start-up loads never report
}

TEST_F(OnboardingWizardTest, ClosingWhileTheLoadsRunChangesNothing)
{
    // The delay keeps both requests unanswered while the sheet is being closed.
    backend().on("GET", "/api/staff/subscription-plans", Reply::json(wizardPlans()).withDelay(300));
    backend().on("GET", "/api/staff/waiver-template",
                 Reply::json(QJsonObject{{"waiver_text", "X"}}).withDelay(300));
    // Uses open(), since openLoaded() would wait for the very answers that must come late. The
    // QPointer turns null when the wizard is destroyed, where a plain pointer would dangle.
    QPointer<OnboardingWizard> w = open();
    ASSERT_TRUE(w);
    // Both requests must have reached the backend before the close, otherwise no answer would be
    // left to arrive late.
    ASSERT_TRUE(backend().waitForRequests(2));
    w->closeSheet();
    ASSERT_TRUE(waitGone(w));
    // The late answers land on nothing.
    ASSERT_TRUE(waitUntil([&] {
        // A status of 0 marks a request that has no answer yet. An answer that was sent may still
        // be unread by the client, so the client's own count must reach zero as well.
        for (const standin::RecordedRequest& r : backend().requests())
            if (r.answeredStatus == 0)
                return false;
        return app.api()->requestsInFlight() == 0;
    }));
    // Runs what the last answer may have queued, so that the checks below come after it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(overlay->sheets().isEmpty());
    EXPECT_TRUE(snack().isEmpty());
}

TEST_F(OnboardingWizardTest, BornInItalyRuleAndTheProvinceOfBirth)
{
    OnboardingWizard* w = openLoaded();
    ASSERT_NE(w, nullptr);
    OnboardingWizardState& s = w->state();
    // The rule ignores case and outer blanks, and a blank country counts as Italy. "Italiana" is
    // false, so a text that merely begins like an accepted one is not enough.
    const QList<std::pair<QString, bool>> table{
        {" ITALIA ", true}, {"Italy", true}, {"it", true}, {"ita", true}, {"", true},
        {"Romania", false}, {"Italiana", false}, {"  ", true}};
    for (const auto& [country, italian] : table) {
        s.countryOfBirth.setText(country);
        EXPECT_EQ(s.bornInItaly(), italian) << country.toStdString();
    }
    s.countryOfBirth.setText(QStringLiteral("Italia"));
    s.provinceOfBirth = QStringLiteral("MI");
    // "ITA" still passes the rule, so this change of text must leave the province alone.
    s.countryOfBirth.setText(QStringLiteral("ITA"));
    EXPECT_EQ(s.provinceOfBirth, std::optional<QString>(QStringLiteral("MI")));
    int rebuilt = 0;
    // Counts the state's change signals from here on; the field typed into below has to raise
    // them.
    QObject::connect(w, &OnboardingWizard::stateChanged, w, [&] { ++rebuilt; });
    // Typed into a bound field, as the form's field does: cleared at once.
    QLineEdit field;
    bindEditableText(&field, &s.countryOfBirth);
    // Makes "Romania" the whole text. An empty country still counts as Italy, so it is the typing
    // that drops the province, not this clear.
    field.clear();
    QTest::keyClicks(&field, "Romania");
    EXPECT_FALSE(s.provinceOfBirth.has_value());
    EXPECT_EQ(s.countryOfBirth.text(), QStringLiteral("Romania"));
    // "Romania" has seven letters and each keystroke must signal at least once. The clear may add
    // a signal of its own, hence a lower bound and not an exact count.
    EXPECT_GE(rebuilt, 7);
    field.clear();
    QTest::keyClicks(&field, "Italia");
    EXPECT_TRUE(s.bornInItaly());
    EXPECT_FALSE(s.provinceOfBirth.has_value()); // back to Italy: the dropdown shows empty
    // A value set in code rewrites the field.
    s.countryOfBirth.setText(QStringLiteral("Francia"));
    EXPECT_EQ(field.text(), QStringLiteral("Francia"));
}

TEST_F(OnboardingWizardTest, FullNameAndThePlanLookup)
{
    OnboardingWizard* w = openLoaded();
    ASSERT_NE(w, nullptr);
    OnboardingWizardState& s = w->state();
    // The full name is the surname followed by the first name, each trimmed. With one of them
    // empty no separating blank is left over: "  Anna " alone gives "Anna", and adding " Rossi  "
    // gives "Rossi Anna".
    EXPECT_EQ(s.fullName(), QString());
    s.firstName.setText(QStringLiteral("  Anna "));
    EXPECT_EQ(s.fullName(), QStringLiteral("Anna"));
    s.lastName.setText(QStringLiteral(" Rossi  "));
    EXPECT_EQ(s.fullName(), QStringLiteral("Rossi Anna"));

    // No selection and an id that matches no plan both give an empty object, so callers can read a
    // key without a check and get an undefined value.
    EXPECT_EQ(s.selectedPlan(), QJsonObject());
    s.selectedPlanId = QStringLiteral("7"); // a numeric id matches as text
    EXPECT_EQ(s.selectedPlan().value("name").toString(), QStringLiteral("Mensile"));
    s.selectedPlanId = QStringLiteral("p-2");
    EXPECT_EQ(s.selectedPlan().value("name").toString(), QStringLiteral("Annuale"));
    s.selectedPlanId = QStringLiteral("p-404");
    EXPECT_EQ(s.selectedPlan(), QJsonObject());
    EXPECT_TRUE(s.selectedPlan().value("name").isUndefined());
}

TEST_F(OnboardingWizardTest, SignatureAndCertificateMoveInPairs)
{
    OnboardingWizard* w = openLoaded();
    ASSERT_NE(w, nullptr);
    OnboardingWizardState& s = w->state();
    // The signed flag follows the signature: setting the data turns it on, and passing nullopt
    // turns it off and removes the data. The certificate's content and file name are likewise set
    // in one call and cleared in one call.
    s.setSignature(QStringLiteral("data:image/png;base64,AAAA"));
    EXPECT_TRUE(s.waiverSigned());
    EXPECT_EQ(s.signatureData(), std::optional<QString>(QStringLiteral("data:image/png;base64,AAAA")));
    s.setSignature(std::nullopt);
    EXPECT_FALSE(s.waiverSigned());
    EXPECT_FALSE(s.signatureData().has_value());
    s.setMedicalCertificate(QStringLiteral("data:application/octet-stream;base64,QQ=="), QStringLiteral("c.pdf"));
    EXPECT_EQ(s.medicalCertFileName(), std::optional<QString>(QStringLiteral("c.pdf")));
    s.clearMedicalCertificate();
    EXPECT_FALSE(s.medicalCertData().has_value());
    EXPECT_FALSE(s.medicalCertFileName().has_value());
}

TEST_F(OnboardingWizardTest, SheetStartsAtEightyPercentAndDragsBetweenItsLimits)
{
    OnboardingWizard* w = openLoaded();
    ASSERT_NE(w, nullptr);
    AppSheet* sheet = AppSheet::of(w);
    ASSERT_NE(sheet, nullptr);
    const int h = window.height();
    // Polled because the panel may not have its opening height at once. One pixel of slack covers
    // the truncation by int().
    ASSERT_TRUE(waitUntil([&] { return std::abs(sheet->panelGeometry().height() - int(h * 0.8)) <= 1; }));
    w->beginDrag();
    // The offset is counted in pixels from where the drag began, with negative values going up.
    // From 80 % this asks for 180 %.
    w->dragTo(-h); // far up: held at 95 %
    w->endDrag();
    EXPECT_DOUBLE_EQ(w->fraction(), 0.95);
    EXPECT_LE(std::abs(sheet->panelGeometry().height() - int(h * 0.95)), 1);
    w->beginDrag();
    // The drag starts at the 95 % left by the one before, and half a window down makes 45 %. That
    // is under the limit, yet not far enough to close the sheet on release.
    w->dragTo(h * 0.5); // to 45 %: held at 50 %, still open
    w->endDrag();
    EXPECT_DOUBLE_EQ(w->fraction(), 0.5);
    EXPECT_EQ(overlay->sheets().size(), 1);
    // Dragged on the grab bar well below 50 %: the sheet closes.
    QPointer<OnboardingWizard> guard = w;
    QWidget* grab = w->grabZone();
    QTest::mousePress(grab, Qt::LeftButton, {}, QPoint(10, 5));
    // The move is built by hand so that it reports the left button as held. From 50 %, a way of
    // 0.3 of the window height leads to about 20 %, far below the 45 % that stayed open above.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 5 + h * 0.3), grab->mapToGlobal(QPointF(10, 5 + h * 0.3)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grab, &move);
    QTest::mouseRelease(grab, Qt::LeftButton, {}, QPoint(10, 5 + int(h * 0.3)));
    ASSERT_TRUE(waitGone(guard));
}

TEST_F(OnboardingWizardTest, StepsMoveTheIndicatorAndTheLastButtonSubmits)
{
    OnboardingWizard* w = openLoaded();
    ASSERT_NE(w, nullptr);
    QList<int> asked;
    int submits = 0;
    // The handler moves the wizard on itself, so the clicks ask from steps 0, 1, 2 and 3 and end
    // on step 4, the last one.
    QObject::connect(w, &OnboardingWizard::nextRequested, w, [&](int step) {
        asked << step;
        w->goToStep(step + 1);
    });
    QObject::connect(w, &OnboardingWizard::submitRequested, w, [&] { ++submits; });
    for (int i = 0; i < 4; ++i)
        button(w, QStringLiteral("Avanti"))->click();
    EXPECT_EQ(asked, (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(w->state().currentStep, 4);
    EXPECT_TRUE(shows(w, QStringLiteral("Riepilogo")));
    ASSERT_NE(w->stepForm(), nullptr);
    // The form's object name ends in the step index, which shows that the form was changed along
    // with currentStep.
    EXPECT_EQ(w->stepForm()->objectName(), QStringLiteral("wizardStepForm4"));
    button(w, QStringLiteral("Completa Registrazione"))->click();
    EXPECT_EQ(submits, 1);
    // The empty registration is refused by the backend: the wizard stays, usable again.
    ASSERT_TRUE(waitUntil([&] { return count("POST", "/api/staff/onboard-client") == 1 && !w->state().submitting; }));
    button(w, QStringLiteral("Indietro"))->click();
    EXPECT_EQ(w->state().currentStep, 3);
    EXPECT_TRUE(shows(w, QStringLiteral("Piano")));
    EXPECT_NE(button(w, QStringLiteral("Avanti")), nullptr);
    // Sets the flag without sending anything; rebuild() then carries the state over to the
    // widgets.
    w->state().submitting = true;
    w->rebuild();
    EXPECT_FALSE(w->findChild<QAbstractButton*>(QStringLiteral("wizardNext"))->isEnabled());
}

TEST_F(OnboardingWizardTest, WhileSubmittingTheMainButtonShowsAWhiteSpinnerInsteadOfItsLabel)
{
    OnboardingWizard* w = openLoaded();
    ASSERT_NE(w, nullptr);
    // The last step is the one where the main button reads "Completa Registrazione" and a back
    // button stands beside it.
    w->goToStep(OnboardingWizardState::kStepCount - 1);
    auto* main = w->findChild<PrimaryButton*>(QStringLiteral("wizardNext"));
    auto* back = w->findChild<QAbstractButton*>(QStringLiteral("wizardBack"));
    ASSERT_NE(main, nullptr);
    ASSERT_NE(back, nullptr);
    // isVisibleTo() asks about the spinner relative to its button, so the answer does not depend
    // on the window being on screen.
    EXPECT_FALSE(main->spinner()->isVisibleTo(main));
    ASSERT_TRUE(waitUntil([&] { return main->width() > 0 && back->width() > 0; }));
    EXPECT_LE(std::abs(main->width() - back->width()), 1); // the row is shared equally
    EXPECT_EQ(main->height(), back->height());
    // Taken before the flag changes, as the picture to compare with while loading.
    const QImage idle = main->grab().toImage();

    w->state().submitting = true;
    w->rebuild();
    EXPECT_TRUE(main->isLoading());
    EXPECT_FALSE(main->isEnabled());
    EXPECT_TRUE(main->spinner()->isVisibleTo(main));
    EXPECT_EQ(main->spinner()->size(), QSize(20, 20));
    EXPECT_EQ(main->spinner()->color(), AppColors::white(1.0));
    EXPECT_EQ(main->text(), QStringLiteral("Completa Registrazione")); // kept for when it ends
    // text() is the same in both states, so only the painted result can show that the button looks
    // different.
    EXPECT_NE(main->grab().toImage(), idle);

    // The same button object is checked again, so rebuild() must update it in place and undo the
    // loading look fully.
    w->state().submitting = false;
    w->rebuild();
    EXPECT_FALSE(main->spinner()->isVisibleTo(main));
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(OnboardingWizardTest, RegistraClienteOnTheMembersTabOpensTheWizard)
{
    backend().on("GET", "/api/staff/members", Reply::json(QJsonArray{}));
    auto* tab = new StaffDashboardScreen(c(), &window);
    tab->resize(window.size());
    tab->show();
    // The tab was added to the window after the overlay and would cover it. Raising the overlay
    // puts the sheets back on top.
    overlay->raise();
    QAbstractButton* reg = tab->findChild<QAbstractButton*>(QStringLiteral("membersRegister"));
    ASSERT_NE(reg, nullptr);
    reg->click();
    OnboardingWizard* w = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (w = sheetContent<OnboardingWizard>()) != nullptr; }));
    // The opener is the widget whose button was clicked: the tab here, and its desk in the wide
    // layout below.
    EXPECT_EQ(w->openerContext(), tab);
    ASSERT_TRUE(waitUntil([&] { return count("GET", "/api/staff/waiver-template") == 1; }));
    shoot(&window, QStringLiteral("registration_wizard_800x900.png"));
    w->closeSheet();
    // The first wizard has to be gone, or the search after the second click could return it.
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));

    // The wide desk's "Registra" opens it too.
    window.resize(1280, 800);
    tab->resize(window.size());
    // The desk exists only once the tab has taken in the wide size, so it is awaited before it is
    // used.
    ASSERT_TRUE(waitUntil([&] { return tab->desk() != nullptr; }));
    QAbstractButton* deskRegister = nullptr;
    // The button is looked up anew on each poll because it may appear later than the desk. A
    // hidden one does not count, since the click is meant for what the user sees.
    ASSERT_TRUE(waitUntil([&] {
        deskRegister = tab->desk()->findChild<QAbstractButton*>(QStringLiteral("registerClient"));
        return deskRegister && deskRegister->isVisible();
    }));
    deskRegister->click();
    ASSERT_TRUE(waitUntil([&] { return (w = sheetContent<OnboardingWizard>()) != nullptr; }));
    EXPECT_EQ(w->openerContext(), tab->desk());
}
