/*
 * Runs a client's registration from the personal data to the credentials dialog, and the invite
 * sheet that can replace it, against scripted replies. Tests move the wizard with next() or
 * goToStep() and compare its state, its widgets and the requests the backend recorded.
 * toPlanStep() is the shared path through the first steps; it ends with a signature that the fake
 * timers let one poll fetch. On the summary the same button submits: a priced plan may first ask
 * the gym's payment mode and a confirmation, then one POST creates the client. Registering a reply
 * again replaces the earlier one, which is how a test changes the server's answer midway.
 */
#include "workspaces/front_desk/registration/onboarding_wizard.h"
#include "features/records/anagrafica_form_widgets.h"
#include "workspaces/front_desk/registration/registration_invite_sheet.h"
#include "workspaces/front_desk/registration/registration_step_documents.h"
#include "workspaces/front_desk/registration/registration_step_personal.h"
#include "workspaces/front_desk/registration/registration_step_plan.h"
#include "workspaces/front_desk/registration/registration_step_sports.h"
#include "workspaces/front_desk/registration/registration_steps_controller.h"
#include "workspaces/front_desk/registration/success_credentials_dialog.h"
#include "workspaces/front_desk/registration/waiver_signing_screen.h"
#include "workspaces/front_desk/staff_provider.h"
#include <QPushButton>

#include "kit/glass_card.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"
#include "registration_fixture.h"
#include "workspaces/front_desk/member/remote_session_dialogs.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QCheckBox>
#include <QPainter>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using standin::RecordedRequest;
using standin::Reply;
using testutil::waitUntil;

namespace {

// The same constants register the replies and count the requests, so a changed path can't leave a
// count looking at the old one.
const QString kStepsOnboard = QStringLiteral("/api/staff/onboard-client");
const QString kStepsSigning = QStringLiteral("/api/staff/signing-session");
const QString kStepsGymInfo = QStringLiteral("/api/staff/gym-info");
// A drawn line on white, as the signing page returns it.
QString stepsSignature()
{
    QImage image(600, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 3));
    p.drawLine(40, 150, 560, 60);
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The drawing is the same on each call, so a test can compare a stored signature with a fresh
    // call and needs no copy of the string.
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}


// Tests pick these by position: 0 is Gold, 1 is Annuale, 2 is the free one. The ids mix a number
// with strings on purpose of the checks: 7 has to come out as "7" in the state and in the request.
// Two plans carry no billing interval and are expected to read as monthly.
QJsonArray stepsPlans()
{
    return {QJsonObject{{"id", 7}, {"name", "Gold"}, {"description", "Sala e corsi"}, {"price", 49.5}},
            QJsonObject{{"id", "y-1"}, {"name", "Annuale"}, {"price", 120}, {"billing_interval", "year"}},
            QJsonObject{{"id", "free"}, {"name", "Prova"}, {"price", 0}}};
}

// A certificate picker that answers what the test put in it.
class StepsDocumentPicker : public RegistrationDocumentPicker {
public:
    // The file handed to the wizard; empty means the pick was cancelled. It stays set after a
    // pick.
    std::optional<PickedMedia> next;
    // Makes the pick throw, and wins over next.
    bool fail = false;
    int picks = 0;
    QCoro::Task<std::optional<PickedMedia>> pickDocument() override
    {
        ++picks;
        // Thrown inside a coroutine, the error is kept in the task and comes out where the caller
        // awaits it, so the step has to catch it around its co_await.
        if (fail)
            throw std::runtime_error("file illeggibile");
        std::optional<PickedMedia> out = next;
        co_return out;
    }
};

} // namespace

class RegistrationStepsTest : public RegistrationFixture {
protected:
    RegistrationStepsTest()
    {
        // At this size signing goes to the phone, which signByPhone() and so toPlanStep() depend
        // on. A test that makes the window smaller gets the signing page instead.
        window.resize(1280, 800);
        backend().on("GET", "/api/staff/subscription-plans", Reply::json(stepsPlans()));
        backend().on("GET", "/api/staff/waiver-template",
                     Reply::json(QJsonObject{{"waiver_text", "Il sottoscritto dichiara di essere in buona salute."}}));
        // The tests write this mode in different cases, "Manual" here and "MANUAL" further down,
        // and expect the confirmation with both.
        backend().on("GET", kStepsGymInfo, Reply::json(QJsonObject{{"payment_mode", "Manual"}}));
        backend().on("POST", kStepsOnboard,
                     Reply::json(QJsonObject{{"temporary_password", "Tmp-123"}, {"username", "mario.rossi"},
                                             {"client_id", 91}, {"name", "Mario Rossi"}}));
        backend().on("POST", kStepsSigning,
                     Reply::json(QJsonObject{{"token", "sig-1"}, {"url", "https://firma.example/sig-1"}}));
        // Overrides go into the container before a wizard is opened from it. The test keeps its
        // own handle on the picker, so it can change the answer while the wizard is up.
        c().overrideWith<RegistrationDocumentPicker>(registrationDocumentPickerProvider, picker);
        c().overrideWith<TimerSource>(remoteSessionTimersProvider, timers);
        // Signed from the first poll on, so a single interval is enough to end the session. The
        // path holds the token that the session reply above gives out.
        backend().on("GET", "/api/staff/signing-session/sig-1/status",
                     Reply::json(QJsonObject{{"status", "signed"}, {"signature_data", stepsSignature()}}));
    }
    // "Firma Ora" on a wide window: the phone's dialog, one poll answered "signed", the pause.
    void signByPhone(RegistrationDocumentsStep* docs)
    {
        docs->signButton()->click();
        RemoteSessionDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = sheetContent<RemoteSessionDialog>()) != nullptr; }));
        // Noted now because the dialog is gone by the time a test checks which link it showed.
        signingAsked << dialog->link();
        // The dialog may be deleted while events run in the waits below; the guard then reads
        // null, where the raw pointer would dangle.
        QPointer<RemoteSessionDialog> guard = dialog;
        // Counted from the current number and not from zero, so the helper also works after
        // earlier polls.
        const int before = count("GET", "/api/staff/signing-session/sig-1/status");
        timers->advance(RemoteSessionDialog::kPollInterval.count());
        ASSERT_TRUE(waitUntil([&] { return count("GET", "/api/staff/signing-session/sig-1/status") == before + 1; }));
        ASSERT_TRUE(waitUntil([&] { return guard && guard->isFinishing(); }));
        timers->advance(RemoteSessionDialog::kFinishDelay.count());
        // Either sign of the end will do: the dialog deleted, or still there but closed. The
        // signature may reach the wizard's state a little later, so callers wait for
        // waiverSigned() themselves.
        ASSERT_TRUE(waitUntil([&] { return !guard || guard->isClosed(); }));
    }

    // Gives the wizard once its plans and waiver text have stopped loading, or nullptr when no
    // wizard sheet appears. The task is left running on its own, because it may last as long as
    // the wizard does.
    OnboardingWizard* openWizard()
    {
        fireAndForget(showClientRegistrationWizard(&window, c()), "[Test]");
        OnboardingWizard* w = nullptr;
        waitUntil([&] { return (w = sheetContent<OnboardingWizard>()) != nullptr; });
        if (w)
            waitUntil([&] { return !w->isLoadingPlans() && !w->isLoadingWaiver(); });
        return w;
    }
    QLineEdit* edit(QWidget* root, const QString& name) { return root->findChild<QLineEdit*>(name); }
    // Sends real key presses, which set off the line edit's textEdited signal where setText()
    // would not. The text goes in at the cursor and replaces nothing, so a filled field has to be
    // cleared or selected first.
    void type(QWidget* root, const QString& name, const QString& text)
    {
        QLineEdit* e = edit(root, name);
        ASSERT_NE(e, nullptr) << name.toStdString();
        e->setFocus();
        QTest::keyClicks(e, text);
    }
    // Enough for the personal step to let the wizard on. The email stays blank, which the summary
    // rows and the sent body below rely on.
    void fillPersonal(OnboardingWizard* w)
    {
        type(w, "lastName", "Rossi");
        type(w, "firstName", "Mario");
        type(w, "phone", "3331234567");
        type(w, "username", "mario.rossi");
    }
    // The same button submits on the last step, so there a call starts the registration instead of
    // turning a page.
    void next(OnboardingWizard* w) { w->findChild<QAbstractButton*>(QStringLiteral("wizardNext"))->click(); }
    // A mouse click in the middle, for cards that are handled as plain widgets and so offer no
    // click().
    void tap(QWidget* card)
    {
        ASSERT_NE(card, nullptr);
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    }
    // Steps 0 to 2 filled and signed by phone; on the plan step.
    void toPlanStep(OnboardingWizard* w)
    {
        // The second next() leaves the sports step untouched, which works because nothing on it is
        // required.
        fillPersonal(w);
        next(w);
        next(w);
        auto* docs = w->findChild<RegistrationDocumentsStep*>();
        ASSERT_NE(docs, nullptr);
        signByPhone(docs);
        // The documents step refuses to go on without a signature, so next() has to wait until the
        // state holds it.
        ASSERT_TRUE(waitUntil([&] { return w->state().waiverSigned(); }));
        next(w);
        ASSERT_EQ(w->state().currentStep, 3);
    }
    // The body of the latest registration request. With none sent it is an empty object, so a
    // check on a value fails instead of reading past an empty list.
    QJsonObject sentBody()
    {
        const auto sent = backend().requestsTo("POST", kStepsOnboard);
        return sent.isEmpty() ? QJsonObject{} : sent.last().json().toObject();
    }
    QStringList sentKeys()
    {
        // The body's keys in the order they travelled.
        const auto sent = backend().requestsTo("POST", kStepsOnboard);
        QStringList keys;
        if (sent.isEmpty())
            return keys;
        const QByteArray raw = sent.last().body;
        for (const QString& k : QJsonDocument::fromJson(raw).object().keys())
            keys << k;
        // QJsonObject gives its keys in alphabetical order, so the order sent is recovered from
        // where each key stands in the raw text. For {"phone":"1","email":"2"} the object lists
        // email first, but "phone": is found at 1 and "email": at 13, so phone comes first again.
        // Quotes and colon are part of the search, so that a value with the same word doesn't
        // match; this needs JSON with no space before the colon.
        std::sort(keys.begin(), keys.end(),
                  [&](const QString& a, const QString& b) {
                      return raw.indexOf('"' + a.toUtf8() + "\":") < raw.indexOf('"' + b.toUtf8() + "\":");
                  });
        return keys;
    }
    // The open payment confirmation, or nullptr. Tests use the nullptr both to prove that nothing
    // was asked yet and to wait for the sheet to close.
    QWidget* confirmation()
    {
        for (AppSheet* s : overlay->sheets())
            if (s->content() && s->content()->objectName() == QLatin1String("manualPaymentConfirmation"))
                return s->content();
        return nullptr;
    }

    // Links shown by the phone dialogs, in the order they were opened.
    QStringList signingAsked;
    std::shared_ptr<StepsDocumentPicker> picker = std::make_shared<StepsDocumentPicker>();
};

TEST_F(RegistrationStepsTest, PersonalStepRefusesBlankRequiredFieldsAndKeepsWhatWasTyped)
{
    OnboardingWizard* w = openWizard();
    ASSERT_NE(w, nullptr);
    // Three spaces count as blank: the step stays at 0 although the field isn't empty.
    type(w, "lastName", "   ");
    type(w, "firstName", "Mario");
    type(w, "phone", "333");
    type(w, "username", "mario");
    next(w);
    EXPECT_EQ(w->state().currentStep, 0);
    EXPECT_EQ(snack(), QStringLiteral("Compila i campi obbligatori"));
    // The spaces are still in the field, and type() would add to them.
    edit(w, "lastName")->clear();
    type(w, "lastName", "Rossi");
    next(w);
    EXPECT_EQ(w->state().currentStep, 1);
    EXPECT_EQ(w->state().lastName.text(), QStringLiteral("Rossi"));
    w->findChild<QAbstractButton*>(QStringLiteral("wizardBack"))->click();
    // Going back shows the typed name again, so a change of step loses no input.
    EXPECT_EQ(edit(w, "firstName")->text(), QStringLiteral("Mario"));
    EXPECT_TRUE(shows(w, QStringLiteral("Tocca per scattare foto")));
}

TEST_F(RegistrationStepsTest, SportsStepSwapsTheProvinceWhileTypingAndTogglesSex)
{
    OnboardingWizard* w = openWizard();
    ASSERT_NE(w, nullptr);
    fillPersonal(w);
    next(w);
    auto* step = w->findChild<RegistrationSportsStep*>();
    ASSERT_NE(step, nullptr);
    // isVisibleTo() asks whether the widget would show if the step did, so the answer depends on
    // what the step hid and not on the window being on screen.
    EXPECT_TRUE(step->provinceOfBirth()->isVisibleTo(step));
    EXPECT_FALSE(step->abroadNote()->isVisibleTo(step));
    step->provinceOfBirth()->combo()->setCurrentIndex(step->provinceOfBirth()->combo()->findText("RM"));
    EXPECT_EQ(w->state().provinceOfBirth, QStringLiteral("RM"));

    QLineEdit* country = edit(w, "countryOfBirth");
    // The field already holds a country; selecting it lets the first key replace it.
    country->selectAll();
    QTest::keyClicks(country, "San Mar");
    EXPECT_EQ(step->countryOfBirthField()->suggestions(), QStringList{"San Marino"});
    step->countryOfBirthField()->choose("San Marino");
    EXPECT_EQ(w->state().countryOfBirth.text(), QStringLiteral("San Marino"));
    // Choosing a country abroad also clears the "RM" picked above. Were just the field hidden, the
    // old province would stay in the state with San Marino.
    EXPECT_FALSE(w->state().provinceOfBirth.has_value());
    EXPECT_FALSE(step->provinceOfBirth()->isVisibleTo(step));
    EXPECT_TRUE(step->abroadNote()->isVisibleTo(step));

    tap(step->maleSegment());
    EXPECT_EQ(w->state().gender, QStringLiteral("male"));
    // A second tap on the chosen segment takes the choice back, so the sex can be left unset
    // again.
    tap(step->maleSegment());
    EXPECT_FALSE(w->state().gender.has_value());
    tap(step->femaleSegment());
    EXPECT_TRUE(step->femaleSegment()->isSelected());

    // 21 characters typed, 16 kept: the code ends at its Z and EXTRA is cut.
    type(w, "fiscalCode", "RSSMRA85M01H501ZEXTRA");
    EXPECT_EQ(w->state().fiscalCode.text(), QStringLiteral("RSSMRA85M01H501Z"));
    step->foreignSwitch()->click();
    EXPECT_TRUE(w->state().foreignWithoutFiscalCode);
    EXPECT_FALSE(step->fiscalCodeField()->isVisibleTo(step));
    EXPECT_TRUE(step->identityBlock()->isVisibleTo(step));
    // The third entry; the state keeps the lowercase key and not the entry's index.
    step->identityBlock()->typeCombo()->setCurrentIndex(2);
    EXPECT_EQ(w->state().idDocumentType, QStringLiteral("passaporto"));
    // The query is trimmed and the case ignored: " alf " finds Alfa and ALFABETO but not beta.
    // Matches keep the spelling and the order of the list.
    EXPECT_EQ(CountryAutocompleteField::suggestionsFor(QStringList{"Alfa", "beta", "ALFABETO"}, " alf "),
              (QStringList{"Alfa", "ALFABETO"}));
    // "Salta" leads to the documents at once.
    step->findChild<QAbstractButton*>(QStringLiteral("sportsSkip"))->click();
    EXPECT_EQ(w->state().currentStep, 2);
}

TEST_F(RegistrationStepsTest, DocumentsStepNeedsASignatureOrACertificate)
{
    OnboardingWizard* w = openWizard();
    ASSERT_NE(w, nullptr);
    fillPersonal(w);
    next(w);
    next(w);
    auto* docs = w->findChild<RegistrationDocumentsStep*>();
    ASSERT_NE(docs, nullptr);
    EXPECT_EQ(docs->waiverTextLabel()->text(), QStringLiteral("Il sottoscritto dichiara di essere in buona salute."));
    next(w);
    EXPECT_EQ(snack(), QStringLiteral("Il cliente deve firmare la liberatoria"));

    // 1280 × 800: the phone signs.
    signByPhone(docs);
    ASSERT_TRUE(waitUntil([&] { return w->state().waiverSigned(); }));
    // The string is kept exactly as the status reply gave it, with no new encoding.
    EXPECT_EQ(w->state().signatureData(), stepsSignature());
    EXPECT_EQ(signingAsked, QStringList{"https://firma.example/sig-1"});
    const QJsonObject session = backend().requestsTo("POST", kStepsSigning).first().json().toObject();
    // The session and the signed label put the last name first, while the payment confirmation
    // shows "Mario Rossi".
    EXPECT_EQ(session.value("client_name").toString(), "Rossi Mario");
    EXPECT_EQ(session.value("waiver_text").toString(), "Il sottoscritto dichiara di essere in buona salute.");
    EXPECT_EQ(docs->signedLabel()->text(), QStringLiteral("Firmata da Rossi Mario"));
    EXPECT_TRUE(docs->signedLabel()->isVisibleTo(docs));

    // Switching to the certificate keeps the signature; without a file the step is refused.
    tap(docs->optionCard("medical_certificate"));
    EXPECT_EQ(w->state().documentType, QStringLiteral("medical_certificate"));
    // The signature doesn't count for the certificate option: each choice needs its own document
    // before the step lets go.
    next(w);
    EXPECT_EQ(snack(), QStringLiteral("Carica il certificato medico"));
    EXPECT_EQ(w->state().currentStep, 2);
    picker->next = PickedMedia{QByteArray("%PDF-1.4\nbody"), QStringLiteral("certificato.pdf")};
    docs->chooseFileButton()->click();
    ASSERT_TRUE(waitUntil([&] { return w->state().medicalCertData().has_value(); }));
    EXPECT_TRUE(w->state().medicalCertData()->startsWith("data:application/pdf;base64,"));
    EXPECT_EQ(docs->certificateNameLabel()->toolTip(), QStringLiteral("certificato.pdf"));
    EXPECT_TRUE(waitUntil([&] { return docs->certificateNameLabel()->text() == QStringLiteral("certificato.pdf"); }));
    picker->fail = true;
    // Clearing drops the file at once, with no question, and the next pick is set up to fail.
    docs->findChild<QAbstractButton*>(QStringLiteral("clearCertificate"))->click();
    EXPECT_FALSE(w->state().medicalCertData().has_value());
    docs->chooseFileButton()->click();
    // The user gets a general sentence; the exception's own text, "file illeggibile", isn't shown.
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Errore selezione file: Operazione non riuscita. Riprova."); }));

    tap(docs->optionCard("waiver"));
    EXPECT_TRUE(w->state().waiverSigned());
    // Signing again starts by dropping both the flag and the image, so the step is refused until a
    // new signature comes.
    docs->findChild<QAbstractButton*>(QStringLiteral("resign"))->click();
    EXPECT_FALSE(w->state().waiverSigned());
    EXPECT_FALSE(w->state().signatureData().has_value());
    next(w);
    EXPECT_EQ(w->state().currentStep, 2);
    EXPECT_EQ(snack(), QStringLiteral("Il cliente deve firmare la liberatoria"));
}

TEST_F(RegistrationStepsTest, AFailedWaiverCannotBeSignedUntilItLoads)
{
    // Set before the wizard opens, since it loads the text on opening.
    backend().on("GET", "/api/staff/waiver-template", Reply::json(QJsonObject{{"detail", "x"}}, 500));
    OnboardingWizard* w = openWizard();
    ASSERT_NE(w, nullptr);
    // goToStep() moves without the checks that next() runs, so the blank personal data doesn't
    // hold this test back.
    w->goToStep(2);
    auto* docs = w->findChild<RegistrationDocumentsStep*>();
    ASSERT_NE(docs, nullptr);
    EXPECT_FALSE(docs->signButton()->isEnabled());
    EXPECT_TRUE(docs->retryButton()->isVisibleTo(docs));
    // This reply names its text "text" and not "waiver_text"; the wizard takes either key.
    backend().on("GET", "/api/staff/waiver-template", Reply::json(QJsonObject{{"text", "Testo di riserva"}}));
    docs->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return docs->signButton()->isEnabled(); }));
    EXPECT_EQ(docs->waiverTextLabel()->text(), QStringLiteral("Testo di riserva"));
    EXPECT_FALSE(docs->retryButton()->isVisibleTo(docs));
    // One request on opening and one from the retry.
    EXPECT_EQ(count("GET", "/api/staff/waiver-template"), 2);
}

TEST_F(RegistrationStepsTest, SigningGoesThroughTheWizardsHandOverOnePressAtATime)
{
    RegistrationDraft draft;
    draft.update([](RegistrationForm& f) {
        f.lastName = "Bianchi";
        f.waiverText = "Testo";
        // The sign button stays disabled until the text has loaded, so a hand-made draft has to
        // say that it has.
        f.waiverLoad = RegistrationForm::WaiverLoad::loaded;
    });
    RegistrationStepHooks hooks;
    hooks.container = &c();
    hooks.opener = &window;
    QPushButton release;
    int handOvers = 0;
    // Takes the wizard's place in the hand-over. The coroutine runs up to its co_await as soon as
    // it is called, which is why the counter can be checked right after the click, and then stays
    // open until release is clicked. It works on the test's locals by reference, so it has to
    // finish before the test does.
    hooks.openSigning = [&]() -> QCoro::Task<> {
        ++handOvers;
        co_await qCoro(&release, &QPushButton::clicked);
        // What the wizard does with a signature: its state, then the draft.
        draft.update([](RegistrationForm& f) {
            f.signatureData = stepsSignature();
            f.waiverSigned = true;
        });
    };
    auto* docs = new RegistrationDocumentsStep(&draft, hooks, &window);
    docs->show();
    docs->signButton()->click();
    ASSERT_EQ(handOvers, 1);
    docs->signButton()->click(); // the page is still open: no second one
    EXPECT_EQ(handOvers, 1);
    // The button is never shown; its clicked signal serves to resume the coroutine.
    release.click();
    ASSERT_TRUE(waitUntil([&] { return draft.form().waiverSigned; }));
    ASSERT_TRUE(waitUntil([&] { return docs->signedLabel()->isVisibleTo(docs); }));
    // With no first name the label ends at the last name and leaves no trailing space.
    EXPECT_EQ(docs->signedLabel()->text(), QStringLiteral("Firmata da Bianchi"));
}

TEST_F(RegistrationStepsTest, SigningPlaceFollowsTheWindowAndASessionWithoutUrlFails)
{
    struct Case {
        QSize size;
        bool phoneSigns;
    };
    // Both sides of the window matter: 1000 × 560 is too low for the phone dialog and 800 × 1000
    // too narrow, while 1280 × 800 gets it.
    for (const Case& k : {Case{{1000, 560}, false}, Case{{800, 1000}, false}, Case{{1280, 800}, true}}) {
        SCOPED_TRACE(k.size.width());
        window.resize(k.size);
        // Requests pile up over the cases, so each compares with the count at its own start.
        const int sessions = count("POST", kStepsSigning);
        OnboardingWizard* w = openWizard();
        ASSERT_NE(w, nullptr);
        w->state().lastName.setText(QStringLiteral("Bianchi"));
        w->goToStep(2);
        auto* docs = w->findChild<RegistrationDocumentsStep*>();
        ASSERT_NE(docs, nullptr);
        ASSERT_TRUE(waitUntil([&] { return docs->signButton()->isEnabled(); }));
        docs->signButton()->click();
        if (k.phoneSigns) {
            RemoteSessionDialog* dialog = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (dialog = sheetContent<RemoteSessionDialog>()) != nullptr; }));
            EXPECT_EQ(count("POST", kStepsSigning), sessions + 1);
            for (WaiverSigningScreen* p : window.findChildren<WaiverSigningScreen*>())
                EXPECT_FALSE(p->isVisible()); // no signing page besides the phone's dialog
            dialog->cancel();
        } else {
            WaiverSigningScreen* page = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                for (WaiverSigningScreen* p : window.findChildren<WaiverSigningScreen*>())
                    if (p->isVisible())
                        page = p;
                return page != nullptr;
            }));
            // Signing on the page asks the server for no session.
            EXPECT_EQ(count("POST", kStepsSigning), sessions);
            page->cancel();
        }
        // Closed with nothing: the step can sign again and nothing is signed.
        ASSERT_TRUE(waitUntil([&] { return docs->signButton()->isEnabled(); }));
        EXPECT_FALSE(w->state().waiverSigned());
        // The wizard's state and the draft that the steps read are separate copies, so both are
        // checked.
        EXPECT_FALSE(w->steps()->draft()->form().waiverSigned);
        w->closeSheet();
        // The next case looks for a wizard by its type and would find this one if it were still
        // open.
        ASSERT_TRUE(waitUntil([&] { return sheetContent<OnboardingWizard>() == nullptr; }));
    }
    // A session answered without its link: the error, no dialog, nothing signed.
    backend().on("POST", kStepsSigning, Reply::json(QJsonObject{{"token", "t"}}));
    OnboardingWizard* w = openWizard();
    ASSERT_NE(w, nullptr);
    w->goToStep(2);
    auto* docs = w->findChild<RegistrationDocumentsStep*>();
    ASSERT_NE(docs, nullptr);
    ASSERT_TRUE(waitUntil([&] { return docs->signButton()->isEnabled(); }));
    docs->signButton()->click();
    ASSERT_TRUE(waitUntil([&] { return snack().startsWith(QStringLiteral("Errore: ")); }));
    EXPECT_EQ(snack(), QStringLiteral("Errore: sessione senza token o link"));
    EXPECT_EQ(sheetContent<RemoteSessionDialog>(), nullptr);
    // After the error the button works again, so a failed session doesn't lock the step.
    ASSERT_TRUE(waitUntil([&] { return docs->signButton()->isEnabled(); }));
    EXPECT_FALSE(w->state().waiverSigned());
}

TEST_F(RegistrationStepsTest, PlanAndSummaryShowPricesNamesAndThePaymentChoice)
{
    QJsonArray plansWithQuarter = stepsPlans();
    // No billing interval here, just a length in months: the price line has to come from
    // duration_months.
    plansWithQuarter.append(QJsonObject{{"id", 12}, {"name", "Trimestrale"}, {"price", 189}, {"duration_months", 3}});
    backend().on("GET", "/api/staff/subscription-plans", Reply::json(plansWithQuarter));
    OnboardingWizard* w = openWizard();
    ASSERT_NE(w, nullptr);
    toPlanStep(w);
    auto* plans = w->findChild<RegistrationPlanStep*>();
    ASSERT_NE(plans, nullptr);
    ASSERT_EQ(plans->planCards().size(), 4);
    QStringList prices;
    for (GlassCard* card : plans->planCards())
        prices << card->findChild<QLabel*>(QStringLiteral("planPrice"))->text();
    // A plan's period is its duration: three months read as such, never as a month.
    EXPECT_EQ(prices, (QStringList{"€49.50/mese", "€120/anno", "€0/mese", "€189/3 mesi"}));
    tap(plans->planCards().at(1));
    EXPECT_EQ(w->state().selectedPlanId, QStringLiteral("y-1"));
    EXPECT_EQ(plans->planCards().at(1)->variant(), GlassVariant::accent);
    next(w);
    auto* summary = w->findChild<RegistrationSummaryStep*>();
    ASSERT_NE(summary, nullptr);
    // Rows without a value are left out, which is why there is no Email here; another test fills
    // it in and reads that row.
    EXPECT_EQ(summary->rowLabels(), (QStringList{"Cliente", "Username", "Telefono", "Documento", "Piano"}));
    EXPECT_EQ(summary->rowValue("Cliente"), "Rossi Mario");
    EXPECT_EQ(summary->rowValue("Piano"), "Annuale");
    EXPECT_EQ(summary->rowValue("Documento"), "Liberatoria firmata");
    EXPECT_TRUE(summary->paymentPart()->isVisibleTo(summary));
    // Cash shows the banknote of the set, not a gem.
    auto* cashIcon = summary->paymentOption("cash")->findChild<IconsaxIcon*>("icon");
    ASSERT_NE(cashIcon, nullptr);
    EXPECT_EQ(cashIcon->name(), "payments");
    EXPECT_TRUE(cashIcon->isKnown());
    tap(summary->paymentOption("terminal"));
    EXPECT_EQ(w->state().paymentMethod, QStringLiteral("terminal"));
    EXPECT_EQ(summary->paymentOption("terminal")->variant(), GlassVariant::accent);

    // Back to the plans: the skip clears the plan and moves on; the method stays.
    w->findChild<QAbstractButton*>(QStringLiteral("wizardBack"))->click();
    w->findChild<RegistrationPlanStep*>()->skipButton()->click();
    EXPECT_EQ(w->state().currentStep, 4);
    summary = w->findChild<RegistrationSummaryStep*>();
    EXPECT_EQ(summary->rowValue("Piano"), "Nessuno");
    // With no plan there is nothing to pay, so the choice is hidden, yet "terminal" stays in the
    // state and is sent below.
    EXPECT_FALSE(summary->paymentPart()->isVisibleTo(summary));
    w->findChild<QAbstractButton*>(QStringLiteral("wizardNext"))->click();
    ASSERT_TRUE(waitUntil([&] { return count("POST", kStepsOnboard) == 1; }));
    const QJsonObject body = sentBody();
    EXPECT_EQ(body.value("payment_method").toString(), "terminal");
    // What wasn't chosen is left out of the body and not sent as null.
    EXPECT_FALSE(body.contains("plan_id"));
    EXPECT_FALSE(body.contains("gender"));
    EXPECT_EQ(body.value("document_data").toString(), stepsSignature());
    // The order is checked as well as the set. The blank email and birth date still travel, unlike
    // the plan and the gender.
    EXPECT_EQ(sentKeys(), (QStringList{"first_name", "last_name", "phone", "username", "email", "date_of_birth",
                                       "payment_method", "document_type", "country_of_birth", "nationality",
                                       "waiver_text", "document_data"}));
    EXPECT_EQ(count("GET", kStepsGymInfo), 0); // no plan: nothing to confirm
}

TEST_F(RegistrationStepsTest, ManualPaymentIsConfirmedBeforeAnythingIsSent)
{
    OnboardingWizard* w = openWizard();
    ASSERT_NE(w, nullptr);
    // The 300 ms delay leaves a gap between the request and its answer, in which the test can see
    // that no confirmation has opened yet.
    backend().on("GET", kStepsGymInfo, [](const RecordedRequest&) {
        return Reply::json(QJsonObject{{"payment_mode", "MANUAL"}}).withDelay(300);
    });
    QPointer<OnboardingWizard> guard = w;
    toPlanStep(w);
    tap(w->findChild<RegistrationPlanStep*>()->planCards().at(0));
    next(w);
    next(w); // "Completa Registrazione"
    // The gym's mode is still on its way: nothing is decided yet.
    ASSERT_TRUE(waitUntil([&] { return count("GET", kStepsGymInfo) == 1; }));
    EXPECT_EQ(confirmation(), nullptr);
    QWidget* sheet = nullptr;
    // The sheet opens once the mode has arrived, and still nothing has been posted: the client is
    // created after the payment is confirmed, not before.
    ASSERT_TRUE(waitUntil([&] { return (sheet = confirmation()) != nullptr; }));
    EXPECT_EQ(count("POST", kStepsOnboard), 0);
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("confirmValue_Cliente"))->text(), "Mario Rossi");
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("confirmValue_Descrizione"))->text(), "Iscrizione · Gold");
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("confirmValue_Metodo"))->text(), "Contanti");
    // The confirmation writes the amount with a comma, whereas the plan card shows the same 49.5
    // as €49.50.
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("confirmAmount"))->text(), "€49,50");
    button(sheet, QStringLiteral("No, annulla operazione"))->click();
    // Both have to be over before the next press: a submission still marked as running would be in
    // the way of a new one.
    ASSERT_TRUE(waitUntil([&] { return confirmation() == nullptr && !w->steps()->isSubmitting(); }));
    EXPECT_EQ(count("POST", kStepsOnboard), 0);
    EXPECT_EQ(w->state().currentStep, 4);
    EXPECT_FALSE(w->state().submitting);

    next(w);
    ASSERT_TRUE(waitUntil([&] { return (sheet = confirmation()) != nullptr; }));
    button(sheet, QString::fromUtf8("Sì, pagamento ricevuto"))->click();
    ASSERT_TRUE(waitUntil([&] { return count("POST", kStepsOnboard) == 1; }));
    // The plan's id is the number 7 in the list and goes out as a string.
    EXPECT_EQ(sentBody().value("plan_id").toString(), "7");
    // No method was tapped, so this is the one the wizard starts with.
    EXPECT_EQ(sentBody().value("payment_method").toString(), "cash");
    ASSERT_TRUE(waitGone(guard)); // registered: the wizard closes
}

// The payment is confirmed unless it is clear that there is none to take by hand. A free plan and
// the stripe mode go straight to the POST; a failed request for the gym's data or an answer
// without a mode falls on the side of asking.
TEST_F(RegistrationStepsTest, WhenToAskForThePayment)
{
    struct Case {
        const char* planId;
        Reply gymInfo;
        bool asks;
        const char* what;
    };
    const QList<Case> cases{
        {"free", Reply::json(QJsonObject{{"payment_mode", "manual"}}), false, "price 0"},
        {"7", Reply::json(QJsonObject{{"payment_mode", "stripe"}}), false, "stripe"},
        {"7", Reply::json(QJsonObject{{"detail", "down"}}, 500), true, "gym info failed"},
        {"7", Reply::json(QJsonObject{{"gym_name", "X"}}), true, "no mode"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Emptied for each case, so that count() == 1 below means this case's own request.
        backend().clearRequests();
        backend().on("GET", kStepsGymInfo, k.gymInfo);
        // Makes the wizard read this case's reply and not a value held from the case before.
        c().invalidate(staffGymInfoProvider);
        OnboardingWizard* w = openWizard();
        ASSERT_NE(w, nullptr);
        QPointer<OnboardingWizard> guard = w;
        toPlanStep(w);
        // Written straight into the state, past the plan cards, so rebuild() is needed for the
        // widgets to follow.
        w->state().selectedPlanId = QString::fromUtf8(k.planId);
        w->rebuild();
        w->goToStep(4);
        next(w);
        if (k.asks) {
            QWidget* sheet = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (sheet = confirmation()) != nullptr; }));
            EXPECT_EQ(count("POST", kStepsOnboard), 0);
            button(sheet, QString::fromUtf8("Sì, pagamento ricevuto"))->click();
        }
        ASSERT_TRUE(waitUntil([&] { return count("POST", kStepsOnboard) == 1; }));
        // The wizard has to be gone before the loop opens the next one, or openWizard() could hand
        // back the old.
        ASSERT_TRUE(waitGone(guard));
        EXPECT_EQ(confirmation(), nullptr);
    }
}

TEST_F(RegistrationStepsTest, APlanGoneFromTheListIsRefusedAndAFailureKeepsEverything)
{
    OnboardingWizard* w = openWizard();
    ASSERT_NE(w, nullptr);
    toPlanStep(w);
    // An id that the loaded list doesn't hold, as when a plan is withdrawn after it was chosen.
    // The summary shows "-" for it, which differs from the "Nessuno" of no plan.
    w->state().selectedPlanId = QStringLiteral("ritirato");
    w->rebuild();
    w->goToStep(4);
    EXPECT_EQ(w->findChild<RegistrationSummaryStep*>()->rowValue("Piano"), "-");
    next(w);
    // Submitting leads back to the plan step with a message and sends nothing, so no client is
    // created with an unknown plan.
    EXPECT_EQ(w->state().currentStep, 3);
    EXPECT_EQ(snack(), QString::fromUtf8("Il piano scelto non è più disponibile"));
    EXPECT_EQ(count("POST", kStepsOnboard), 0);

    backend().on("POST", kStepsOnboard, Reply::json(QJsonObject{{"detail", "Username già in uso"}}, 400));
    // The skip clears the unknown plan and moves on to the summary, so the next press really
    // posts.
    w->findChild<RegistrationPlanStep*>()->skipButton()->click();
    next(w);
    ASSERT_TRUE(waitUntil([&] { return snack().startsWith(QStringLiteral("Errore: ")); }));
    EXPECT_EQ(count("POST", kStepsOnboard), 1);
    EXPECT_EQ(w->state().currentStep, 4);
    // A refused registration ends the submission but not the wizard: the step, the fields and the
    // signature stay, and the button can be pressed again.
    EXPECT_FALSE(w->state().submitting);
    QAbstractButton* submit = w->findChild<QAbstractButton*>(QStringLiteral("wizardNext"));
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_EQ(submit->text(), QStringLiteral("Completa Registrazione"));
    EXPECT_EQ(w->state().lastName.text(), QStringLiteral("Rossi"));
    EXPECT_EQ(w->state().username.text(), QStringLiteral("mario.rossi"));
    EXPECT_TRUE(w->state().waiverSigned());
    w->goToStep(0);
    EXPECT_EQ(edit(w, "phone")->text(), QStringLiteral("3331234567"));
}

TEST_F(RegistrationStepsTest, FiveStepsAt1280x800)
{
    OnboardingWizard* w = openWizard();
    ASSERT_NE(w, nullptr);
    // Each step is handed to shoot() right after it is reached, and the signed documents step gets
    // a picture of its own. The email is filled in here, unlike elsewhere, so the summary gains a
    // row for it.
    fillPersonal(w);
    type(w, "email", "mario@rossi.it");
    shoot(&window, QStringLiteral("registration_step0_1280x800.png"));
    next(w);
    shoot(&window, QStringLiteral("registration_step1_1280x800.png"));
    next(w);
    shoot(&window, QStringLiteral("registration_step2_1280x800.png"));
    signByPhone(w->findChild<RegistrationDocumentsStep*>());
    ASSERT_TRUE(waitUntil([&] { return w->state().waiverSigned(); }));
    shoot(&window, QStringLiteral("registration_step2_signed_1280x800.png"));
    auto* docs = w->findChild<RegistrationDocumentsStep*>();
    EXPECT_FALSE(docs->signatureImage()->pixmap().isNull());
    shoot(docs, QStringLiteral("registration_signature.png"));
    next(w);
    tap(w->findChild<RegistrationPlanStep*>()->planCards().at(1));
    shoot(&window, QStringLiteral("registration_step3_1280x800.png"));
    next(w);
    shoot(&window, QStringLiteral("registration_step4_1280x800.png"));
    EXPECT_EQ(w->findChild<RegistrationSummaryStep*>()->rowValue("Email"), "mario@rossi.it");
}

TEST_F(RegistrationStepsTest, ARegistrationClosesTheWizardRefreshesMembersAndShowsTheCredentials)
{
    backend().on("GET", "/api/staff/members", Reply::json(QJsonArray{}));
    int memberReads = 0;
    // Counts settled reads. During a refresh the value may still be the old one with isRefreshing
    // set, and counting it would make one new read look like two.
    c().watch<QJsonArray>(staffMembersProvider, &window, [&](const AsyncValue<QJsonArray>& v) {
        if (v.hasValue() && !v.isRefreshing)
            ++memberReads;
    });
    // The first read has to be in before the registration starts, so that the second one can be
    // put down to it.
    ASSERT_TRUE(waitUntil([&] { return memberReads == 1; }));
    OnboardingWizard* w = openWizard();
    ASSERT_NE(w, nullptr);
    QPointer<OnboardingWizard> guard = w;
    toPlanStep(w);
    w->findChild<RegistrationPlanStep*>()->skipButton()->click();
    next(w);
    ASSERT_TRUE(waitGone(guard));
    QWidget* dialog = nullptr;
    // Found by the password label inside, not by the dialog's type. The loop runs over the open
    // sheets again on each try, because the dialog opens some time after the wizard has gone.
    ASSERT_TRUE(waitUntil([&] {
        for (AppSheet* s : overlay->sheets())
            if (s->content() && s->content()->findChild<QWidget*>(QStringLiteral("credentialsPassword")))
                dialog = s->content();
        return dialog != nullptr;
    }));
    EXPECT_TRUE(labels(dialog).join('|').contains(QStringLiteral("Tmp-123")));
    EXPECT_TRUE(labels(dialog).join('|').contains(QStringLiteral("mario.rossi")));
    ASSERT_TRUE(waitUntil([&] { return memberReads == 2; })); // the list was read again
    EXPECT_EQ(count("POST", kStepsOnboard), 1);
}

TEST_F(RegistrationStepsTest, TheInviteShortcutClosesTheWizardAndInvitesAnExistingUser)
{
    // Answers by the query: "giulia" finds two users and other words find none. The first user is
    // both a member here and already invited, which shows which of the two labels wins.
    backend().on("GET", "/api/staff/search-users-to-invite", [](const RecordedRequest& r) {
        QJsonArray results;
        if (r.query.contains(QStringLiteral("q=giulia")))
            results = QJsonArray{QJsonObject{{"user_id", "u-1"}, {"username", "giulia"}, {"is_member_of_this_gym", true},
                                             {"is_already_invited", true}},
                                 QJsonObject{{"user_id", "u-2"}, {"username", "giulia.b"}, {"has_gym", true}}};
        return Reply::json(QJsonObject{{"results", results}});
    });
    backend().on("POST", "/api/staff/gym-invite",
                 Reply::json(QJsonObject{{"detail", QJsonObject{{"message", "Invito già attivo"}}}}, 409));
    OnboardingWizard* w = openWizard();
    ASSERT_NE(w, nullptr);
    QPointer<OnboardingWizard> guard = w;
    QWidget* shortcut = w->findChild<QWidget*>(QStringLiteral("wizardInvite"));
    ASSERT_NE(shortcut, nullptr);
    tap(shortcut);
    // The wizard closes first and the invite sheet opens after it, so the two don't stand on top
    // of each other.
    ASSERT_TRUE(waitGone(guard));
    InviteExistingUserSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = sheetContent<InviteExistingUserSheet>()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoadingPlans(); }));
    EXPECT_EQ(sheet->planRows().size(), 3);

    // Trimmed, " gi " has 2 characters, one short of the least allowed, so the hint appears and no
    // request leaves.
    sheet->searchField()->setText(QStringLiteral(" gi "));
    fireAndForget(sheet->search(), "[Test]");
    EXPECT_EQ(sheet->searchMessage()->text(), QStringLiteral("Digita almeno 3 caratteri (username o email completi)"));
    EXPECT_EQ(count("GET", "/api/staff/search-users-to-invite"), 0);
    sheet->searchField()->setText(QStringLiteral(" nessuno "));
    fireAndForget(sheet->search(), "[Test]");
    ASSERT_TRUE(waitUntil([&] { return !sheet->isSearching(); }));
    // The message quotes the word as trimmed, without the spaces typed around it.
    EXPECT_EQ(sheet->searchMessage()->text(),
              QStringLiteral("Nessun utente trovato per \"nessuno\". Verifica che username o email siano corretti."));
    sheet->searchField()->setText(QStringLiteral("giulia"));
    fireAndForget(sheet->search(), "[Test]");
    ASSERT_TRUE(waitUntil([&] { return !sheet->isSearching() && sheet->resultTiles().size() == 2; }));
    EXPECT_FALSE(sheet->resultTiles().at(0)->property("selectable").toBool());
    EXPECT_TRUE(labels(sheet->resultTiles().at(0)).contains(QString::fromUtf8("Già membro di questa palestra")));
    EXPECT_FALSE(labels(sheet->resultTiles().at(0)).contains(QString::fromUtf8("Invito già inviato")));
    tap(sheet->resultTiles().at(0));
    EXPECT_FALSE(sheet->selectedUser().has_value());
    // Belonging to some other gym doesn't stop an invitation; this user can be chosen.
    tap(sheet->resultTiles().at(1));
    ASSERT_TRUE(sheet->selectedUser().has_value());

    // Three plans: none is chosen, and the send asks for one.
    sheet->sendButton()->click();
    EXPECT_EQ(snack(), QStringLiteral("Seleziona un piano da offrire"));
    EXPECT_EQ(count("POST", "/api/staff/gym-invite"), 0);
    tap(sheet->planRows().at(1));
    EXPECT_EQ(sheet->selectedPlanId(), QStringLiteral("y-1"));
    // A message of spaces counts as none. The whole body is compared below, so a "message" key
    // sent with blank text would fail the test.
    sheet->messageField()->setPlainText(QStringLiteral("   "));
    sheet->sendButton()->click();
    // The 409 carries an object under "detail", and the sentence inside it is shown as it is,
    // without the "Errore: " in front.
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Invito già attivo"); }));
    const QJsonObject refused = backend().requestsTo("POST", "/api/staff/gym-invite").last().json().toObject();
    EXPECT_EQ(refused, (QJsonObject{{"invitee_id", "u-2"}, {"plan_id", "y-1"}}));

    backend().on("POST", "/api/staff/gym-invite", Reply::json(QJsonObject{}));
    QPointer<InviteExistingUserSheet> sheetGuard = sheet;
    sheet->messageField()->setPlainText(QStringLiteral("Ti aspettiamo!"));
    // The refused send has to finish before the button takes another press. The user and the plan
    // chosen earlier are still set, so only the message is new.
    ASSERT_TRUE(waitUntil([&] { return sheet->sendButton()->isEnabled(); }));
    sheet->sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Invito inviato!"); }));
    EXPECT_EQ(backend().requestsTo("POST", "/api/staff/gym-invite").last().json().toObject().value("message").toString(),
              QStringLiteral("Ti aspettiamo!"));
    ASSERT_TRUE(waitGone(sheetGuard));
    // These lines use two decimals throughout, 390 giving €390.00, unlike the wizard's cards. A
    // price that is a string and not a number gives a dash.
    EXPECT_EQ(InviteExistingUserSheet::priceLine(QJsonObject{{"price", 39.9}, {"billing_interval", "month"}}),
              QStringLiteral("€39.90 / mese"));
    EXPECT_EQ(InviteExistingUserSheet::priceLine(QJsonObject{{"price", 390}, {"billing_interval", "year"}}),
              QStringLiteral("€390.00 / anno"));
    EXPECT_EQ(InviteExistingUserSheet::priceLine(QJsonObject{{"price", "39"}}), QStringLiteral("—"));
}

TEST_F(RegistrationStepsTest, TheCredentialsFollowTheAnswerEvenWhenTheWizardWentMeanwhile)
{
    struct Case {
        const char* what;
        bool byBarrier; // a tap outside the wizard, else its close button
    };
    for (const Case k : {Case{"close button", false}, Case{"tap outside", true}}) {
        SCOPED_TRACE(k.what);
        // toPlanStep() and the checks below count requests, so each case starts from none.
        backend().clearRequests();
        // The 400 ms delay keeps the POST unanswered long enough for the wizard to be closed in
        // between.
        backend().on("POST", kStepsOnboard,
                     Reply::json(QJsonObject{{"temporary_password", "Tmp-789"},
                                             {"username", "mario.rossi"},
                                             {"client_id", 92},
                                             {"name", "Mario Rossi"}})
                         .withDelay(400));
        OnboardingWizard* w = openWizard();
        ASSERT_NE(w, nullptr);
        QPointer<OnboardingWizard> guard = w;
        toPlanStep(w);
        tap(w->findChild<RegistrationPlanStep*>()->planCards().at(0));
        next(w);
        next(w); // "Completa Registrazione"
        QWidget* sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (sheet = confirmation()) != nullptr; }));
        button(sheet, QString::fromUtf8("Sì, pagamento ricevuto"))->click();
        // The request has arrived, so the client will be created whatever happens to the wizard.
        // Its password comes with this answer, which is why the dialog has to appear even with the
        // wizard gone.
        ASSERT_TRUE(waitUntil([&] { return count("POST", kStepsOnboard) == 1; }));
        // The client is being created; the wizard goes before the answer.
        AppSheet* wizardSheet = AppSheet::of(w);
        ASSERT_NE(wizardSheet, nullptr);
        // Half way across and 4 pixels below the sheet's top edge, which lies on the barrier
        // around the wizard and not on its content.
        if (k.byBarrier)
            QTest::mouseClick(wizardSheet, Qt::LeftButton, {}, QPoint(wizardSheet->width() / 2, 4));
        else
            QTest::mouseClick(w->findChild<QAbstractButton*>(QStringLiteral("wizardClose")),
                              Qt::LeftButton);
        ASSERT_TRUE(waitGone(guard));
        SuccessCredentialsDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] { return (dialog = sheetContent<SuccessCredentialsDialog>()) != nullptr; }));
        EXPECT_TRUE(shows(dialog, QStringLiteral("Tmp-789")));
        // The credentials stand alone: neither the wizard nor the payment confirmation is left
        // beneath them.
        EXPECT_EQ(overlay->sheets().size(), 1);
        button(dialog, QStringLiteral("OK"))->click();
        // Nothing is left over the screen.
        EXPECT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    }
}
