#include "workspaces/front_desk/member/remote_session_dialogs.h"

#include "core/platform/camera_scanner.h"
#include "support/renewal_fixture.h"
#include "support/standin_backend.h"

#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using standin::RecordedRequest;
using standin::Reply;
using testutil::waitUntil;

namespace {

const QString kPhoneSnapCreate = QStringLiteral("/api/staff/photo-snap-session");
// The token in this path has to equal the one the fixture's create reply hands out, or the polls
// would miss the scripted route.
const QString kPhoneSnapStatus = QStringLiteral("/api/staff/photo-snap-session/tok-ph/status");
const QString kPhoneSignCreate = QStringLiteral("/api/staff/signing-session");
const QString kPhoneSignStatus = QStringLiteral("/api/staff/signing-session/tok-ph/status");
// Compared as text with the decoded QR code and the clipboard; no test opens it.
const QString kPhoneLink = QStringLiteral("http://127.0.0.1:9/s/qr-5521");

// The answers a status route gives, one per request, the last one repeated.
standin::Handler phoneStatusScript(QList<QJsonObject> answers)
{
    // Held by pointer because the lambda is not mutable, and so that copies of the handler advance
    // one common count.
    auto next = std::make_shared<int>(0);
    return [answers, next](const RecordedRequest&) {
        // With three answers, requests 1 to 3 take indexes 0, 1 and 2, and a fourth takes min(3,
        // 2) = 2 again. An empty list would give index -1, so callers pass at least one answer.
        const int i = std::min(*next, int(answers.size()) - 1);
        ++*next;
        return Reply::json(answers.at(i));
    };
}

// Where an opener's result lands; shared, so a run that ends after its test is harmless.
struct PhoneRunState {
    // Empty while the opener runs and also when it ends without data, which is why the separate
    // flag is needed to tell the two apart.
    std::optional<QString> outcome;
    bool ended = false;
};

// Both parameters are taken by value so the coroutine frame owns them across the suspension;
// references could dangle once start() has returned.
QCoro::Task<> phoneSessionRun(QCoro::Task<std::optional<QString>> task, std::shared_ptr<PhoneRunState> state)
{
    std::optional<QString> value = co_await std::move(task);
    // The outcome is stored before the flag, so a test that has seen ended() can read the final
    // value.
    state->outcome = value;
    state->ended = true;
}

} // namespace

class RemoteSessionDialogsTest : public RenewalSheetsFixture {
protected:
    RemoteSessionDialogsTest()
    {
        // With this override the dialogs' polls and pauses run on the test's timers, so no real
        // time has to pass for them.
        c().overrideWith<TimerSource>(remoteSessionTimersProvider, timers);
        const QJsonObject session{{"token", "tok-ph"}, {"url", kPhoneLink}};
        // Both create routes hand out the same token and link, so the two kinds of session differ
        // here just in their status path.
        backend().on("POST", kPhoneSnapCreate, Reply::json(session));
        backend().on("POST", kPhoneSignCreate, Reply::json(session));
    }

    // Starts an opener; its result lands in outcome() once it ends.
    void start(QCoro::Task<std::optional<QString>> task)
    {
        // A new state for each run makes ended() false again, which the tests that loop over
        // several openers depend on.
        run = std::make_shared<PhoneRunState>();
        fireAndForget(phoneSessionRun(std::move(task), run), "[Test]");
    }
    bool ended() const { return run && run->ended; }
    // An empty result can mean not started, still running or ended with nothing, so check ended()
    // before drawing a conclusion from it.
    std::optional<QString> outcome() const { return run ? run->outcome : std::nullopt; }
    RemoteSessionDialog* dialog()
    {
        // The wait's own result is dropped: if no dialog turns up in time this stays null, and
        // callers assert on it.
        RemoteSessionDialog* d = nullptr;
        waitUntil([&] {
            d = sheetContent<RemoteSessionDialog>();
            return d && d->isVisible();
        });
        return d;
    }
    // Moves time to the next poll and waits for its answer to be handled.
    bool pollOnce(RemoteSessionDialog* d, const QString& path)
    {
        // Requests add up over a whole test, so the new one is recognised relative to the count
        // before time moved.
        const int before = count("GET", path);
        timers->advance(RemoteSessionDialog::kPollInterval.count());
        // Waits for exactly one more request. No timer is armed while a request is in flight, so
        // the armed count going back to one afterwards shows that the answer was processed, not
        // merely sent.
        if (!waitUntil([&] { return count("GET", path) == before + 1; }))
            return false;
        // Handled: the next poll is armed, or the final pause is.
        return waitUntil([&] { return timers->armedCount() == 1 || !d; });
    }

    std::shared_ptr<PhoneRunState> run;
};

// Three polls lead through two statuses that change nothing to the final one, then the closing
// pause is checked to the millisecond.
TEST_F(RemoteSessionDialogsTest, PhotoArrivesAfterOtherStatusesAndClosesHalfASecondLater)
{
    const QString photo = QStringLiteral("data:image/jpeg;base64,/9j/4AAQ");
    backend().on("GET", kPhoneSnapStatus,
                 phoneStatusScript({QJsonObject{{"status", "pending"}}, QJsonObject{{"status", "opened"}},
                                    QJsonObject{{"status", "uploaded"}, {"photo_data", photo}}}));
    const QDateTime opened = QDateTime::currentDateTimeUtc();
    // The timer source is built on this clock, so advancing the timers moves the clock too and the
    // total time can be compared at the end.
    const std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(opened);
    timers = std::make_shared<testutil::ManualTimerSource>(clock);
    // The fixture's constructor registered the earlier timer source, so the new one has to be
    // registered again, and before the opener starts.
    c().overrideWith<TimerSource>(remoteSessionTimersProvider, timers);

    start(startRemotePhotoSnap(&window, c()));
    // A QPointer turns null when the dialog is deleted, so it does not dangle after the sheet has
    // closed.
    QPointer<RemoteSessionDialog> d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(qobject_cast<RemotePhotoSnapDialog*>(d.data()));
    EXPECT_EQ(backend().requestsTo("POST", kPhoneSnapCreate).first().json().toObject(), QJsonObject{});
    // Opening sends no status request; the first one comes after a full poll interval.
    EXPECT_EQ(count("GET", kPhoneSnapStatus), 0);
    ASSERT_TRUE(pollOnce(d, kPhoneSnapStatus));
    ASSERT_TRUE(pollOnce(d, kPhoneSnapStatus));
    EXPECT_TRUE(d->isPolling());
    ASSERT_TRUE(pollOnce(d, kPhoneSnapStatus));
    // The final status ends polling at once, while the dialog stays open for the pause with the
    // data already in hand.
    EXPECT_FALSE(d->isPolling());
    EXPECT_TRUE(d->isFinishing());
    EXPECT_EQ(d->receivedData(), photo);

    // Still shown until the 500 ms pause is over: 6.5 s after opening.
    timers->advance(RemoteSessionDialog::kFinishDelay.count() - 1);
    // One millisecond before the end of the pause, 3 x 2000 + 499 = 6499 ms after opening, there
    // must be no result yet.
    EXPECT_FALSE(ended());
    EXPECT_FALSE(d->isClosed());
    timers->advance(1);
    ASSERT_TRUE(waitUntil([&] { return ended(); }));
    // 3 polls x 2000 ms + 499 + 1 = 6500 ms.
    EXPECT_EQ(clock->nowUtc(), opened.addMSecs(6500));
    EXPECT_EQ(outcome(), photo);
    EXPECT_EQ(count("GET", kPhoneSnapStatus), 3);
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    // Ten seconds would cover five more poll intervals, so a timer left armed after closing would
    // show up as a fourth request.
    timers->advance(10000);
    EXPECT_EQ(count("GET", kPhoneSnapStatus), 3);
}

// The photo dialog ends on "uploaded" and the signing dialog on "signed"; the other one's final
// status, even with its data attached, counts as just another reason to keep polling.
TEST_F(RemoteSessionDialogsTest, EachDialogWaitsForItsOwnFinalStatus)
{
    struct Case {
        bool signing;
        QString path;
        QJsonObject foreignFinal;   // the other dialog's final status
        QJsonObject ownFinal;
        QString data;
    };
    const Case cases[] = {
        {false, kPhoneSnapStatus, QJsonObject{{"status", "signed"}, {"signature_data", "data:image/png;base64,AA"}},
         QJsonObject{{"status", "uploaded"}, {"photo_data", "data:image/png;base64,PH"}}, "data:image/png;base64,PH"},
        {true, kPhoneSignStatus, QJsonObject{{"status", "uploaded"}, {"photo_data", "data:image/png;base64,PH"}},
         QJsonObject{{"status", "signed"}, {"signature_data", "data:image/png;base64,SG"}}, "data:image/png;base64,SG"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path.toStdString());
        // The foreign status comes twice, so the dialog has to get past it and still poll again
        // before its own one ends the run.
        backend().on("GET", k.path, phoneStatusScript({k.foreignFinal, k.foreignFinal, k.ownFinal}));
        if (k.signing)
            start(openRemoteSigningSession(&window, c(), "Anna Bianchi", "Liberatoria"));
        else
            start(startRemotePhotoSnap(&window, c()));
        QPointer<RemoteSessionDialog> d = dialog();
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(pollOnce(d, k.path));
        ASSERT_TRUE(pollOnce(d, k.path));
        EXPECT_TRUE(d->isPolling());
        EXPECT_FALSE(d->isFinishing());
        ASSERT_TRUE(pollOnce(d, k.path));
        timers->advance(RemoteSessionDialog::kFinishDelay.count());
        ASSERT_TRUE(waitUntil([&] { return ended(); }));
        EXPECT_EQ(outcome(), k.data);
        // The overlay has to be empty before the next round looks for its dialog.
        ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    }
    // The signing opener posts the client's name and the waiver text, where the photo opener posts
    // an empty object.
    EXPECT_EQ(backend().requestsTo("POST", kPhoneSignCreate).first().json().toObject(),
              (QJsonObject{{"client_name", "Anna Bianchi"}, {"waiver_text", "Liberatoria"}}));
}

// The next poll is armed after the previous one has been settled, by an answer or by a failure, so
// a slow backend does not pile up requests and an outage does not end the session.
TEST_F(RemoteSessionDialogsTest, OneStatusRequestAtATimeAndADroppedNetworkKeepsPolling)
{
    const QString photo = QStringLiteral("data:image/png;base64,iVBOR");
    // Answers are held for a minute, in practice until the test releases them with
    // answerDelayedNow().
    backend().on("GET", kPhoneSnapStatus, [](const RecordedRequest&) {
        return Reply::json(QJsonObject{{"status", "pending"}}).withDelay(60000);
    });
    start(startRemotePhotoSnap(&window, c()));
    QPointer<RemoteSessionDialog> d = dialog();
    ASSERT_NE(d, nullptr);
    timers->advance(2000);
    // The two requests are the POST that creates the session and the first status GET.
    ASSERT_TRUE(backend().waitForRequests(2));
    // Time runs on while the answer is slow: no second request.
    timers->advance(10000);
    // Gives a wrongly started second request the chance to go out before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(count("GET", kPhoneSnapStatus), 1);
    EXPECT_EQ(timers->armedCount(), 0);
    backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return timers->armedCount() == 1; }));
    EXPECT_EQ(d->polls(), 1);

    // The backend goes away: each failed request is followed by the next one.
    backend().refuseConnections();
    // Failed polls count in polls() as well: one answered poll came before, so the rounds expect 2
    // and then 3. pollOnce() does not fit here, as it waits for a request to reach the backend.
    for (int i = 0; i < 2; ++i) {
        timers->advance(2000);
        ASSERT_TRUE(waitUntil([&] { return d->polls() == 2 + i && timers->armedCount() == 1; }));
    }
    EXPECT_TRUE(d->isPolling());
    EXPECT_FALSE(ended());

    backend().acceptConnections();
    // Replaces the handler that delays its answers, so the poll after the outage gets the final
    // status straight away.
    backend().on("GET", kPhoneSnapStatus, Reply::json(QJsonObject{{"status", "uploaded"}, {"photo_data", photo}}));
    ASSERT_TRUE(pollOnce(d, kPhoneSnapStatus));
    timers->advance(500);
    ASSERT_TRUE(waitUntil([&] { return ended(); }));
    EXPECT_EQ(outcome(), photo);
}

// Cancelling wins over data: even a photo already received is dropped, and an answer that arrives
// after the cancel changes nothing.
TEST_F(RemoteSessionDialogsTest, AnnullaGivesNothingEvenOnceTheFinalStatusCame)
{
    struct Case {
        const char* when;
        bool inFlight;   // "Annulla" while a status request runs, else during the final pause
    };
    for (const Case k : {Case{"final pause", false}, Case{"request in flight", true}}) {
        SCOPED_TRACE(k.when);
        const Reply uploaded = Reply::json(QJsonObject{{"status", "uploaded"}, {"photo_data", "data:image/png;base64,AA"}});
        // Both rounds use the same final answer; in the second it is held back so that the cancel
        // comes first.
        backend().on("GET", kPhoneSnapStatus, k.inFlight ? Reply(uploaded).withDelay(60000) : uploaded);
        start(startRemotePhotoSnap(&window, c()));
        QPointer<RemoteSessionDialog> d = dialog();
        ASSERT_NE(d, nullptr);
        // The request from the first round is still recorded, so this starts at 0 and then at 1.
        const int before = count("GET", kPhoneSnapStatus);
        timers->advance(2000);
        ASSERT_TRUE(waitUntil([&] { return count("GET", kPhoneSnapStatus) == before + 1; }));
        // The final pause begins once the answer is processed, so seeing the request arrive is not
        // enough in this round.
        if (!k.inFlight) {
            ASSERT_TRUE(waitUntil([&] { return d->isFinishing(); }));
        }
        QAbstractButton* cancel = button(d, "Annulla");
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        ASSERT_TRUE(waitUntil([&] { return ended(); }));
        EXPECT_FALSE(outcome().has_value());
        if (k.inFlight) {
            // The late answer finds nothing to finish.
            backend().answerDelayedNow();
            // Waits until the late answer has really gone out; without this the checks below could
            // pass before it was sent.
            ASSERT_TRUE(waitUntil([&] {
                const auto rs = backend().requestsTo("GET", kPhoneSnapStatus);
                return !rs.isEmpty() && rs.last().answeredStatus == 200;
            }));
        }
        // Five seconds outlast both the 500 ms pause and two poll intervals, so a timer that
        // survived the cancel would send a request.
        timers->advance(5000);
        EXPECT_EQ(count("GET", kPhoneSnapStatus), before + 1);
        ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    }
}

TEST_F(RemoteSessionDialogsTest, QrHoldsTheLinkCopyGivesExactlyItAndTheTokenIsNeverShown)
{
    // This opener is handed a ready link and token, so no session is created first. With the last
    // argument empty, the waiting text falls back to "cliente".
    start(showRemoteSigningDialog(&window, c(), kPhoneLink, "tok-secret-77", ""));
    QPointer<RemoteSessionDialog> d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(qobject_cast<RemoteSigningDialog*>(d.data()));
    EXPECT_TRUE(shows(d, "Firma dal Telefono"));
    EXPECT_TRUE(shows(d, "In attesa della firma di cliente..."));
    const QStringList texts = labels(d);
    for (const QString& t : texts)
        EXPECT_FALSE(t.contains("tok-secret-77")) << t.toStdString();
    // Decodes the picture actually shown and expects a single code that holds the link unchanged.
    EXPECT_EQ(decodeBarcodes(d->qrCode()->pixmap().toImage()), QStringList{kPhoneLink});

    if (const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR"); !dir.isEmpty()) {
        // The sheet carries a graphics effect for a while after opening; the grab waits until it
        // is gone.
        waitUntil([&] { return !AppSheet::of(d)->findChild<QWidget*>(QStringLiteral("sheetDialog"))->graphicsEffect(); });
        window.grab().save(dir + "/remote_signing_dialog.png");
    }
    auto* row = d->findChild<QPushButton*>(QStringLiteral("remoteSessionLink"));
    ASSERT_NE(row, nullptr);
    row->click();
    // Comparing the whole list also proves that one click copies once.
    EXPECT_EQ(clipboard->copied, QStringList{kPhoneLink});
    EXPECT_EQ(overlay->currentSnackText(), QStringLiteral("Link copiato!"));

    // A tap outside leaves it open.
    AppSheet* sheet = AppSheet::of(d);
    ASSERT_NE(sheet, nullptr);
    // A point close to the sheet's corner, away from the dialog in it.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(4, 4));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ended());
    EXPECT_TRUE(d->isPolling());

    // A final status without its data closes with nothing.
    const QString status = QStringLiteral("/api/staff/signing-session/tok-secret-77/status");
    // The status path carries the token given to the opener, and the null stands for a signature
    // that is not there.
    backend().on("GET", status, Reply::json(QJsonObject{{"status", "signed"}, {"signature_data", QJsonValue::Null}}));
    ASSERT_TRUE(pollOnce(d, status));
    timers->advance(500);
    ASSERT_TRUE(waitUntil([&] { return ended(); }));
    EXPECT_FALSE(outcome().has_value());
    // The missing data does not cause another poll: the status alone decides that the session is
    // over.
    EXPECT_EQ(count("GET", status), 1);
}

// When creation fails or its reply is unusable, the opener ends with no result and reports an
// error in the snackbar, and no sheet is opened.
TEST_F(RemoteSessionDialogsTest, ASessionThatCannotBeCreatedOpensNoDialog)
{
    struct Case {
        const char* what;
        Reply reply;
        QString message;
    };
    // A refusal shows the backend's own detail. For a reply without a token, or with a link that
    // is not a string, just the start of the message is fixed.
    const Case cases[] = {
        {"backend refuses", Reply::json(QJsonObject{{"detail", "Sessione non disponibile"}}, 503),
         "Errore: Sessione non disponibile"},
        {"no token", Reply::json(QJsonObject{{"url", kPhoneLink}}), "Errore: "},
        {"url not a text", Reply::json(QJsonObject{{"token", "t"}, {"url", 5}}), "Errore: "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        backend().on("POST", kPhoneSnapCreate, k.reply);
        start(startRemotePhotoSnap(&window, c()));
        ASSERT_TRUE(waitUntil([&] { return ended(); }));
        EXPECT_FALSE(outcome().has_value());
        EXPECT_TRUE(overlay->currentSnackText().startsWith(k.message)) << overlay->currentSnackText().toStdString();
        EXPECT_TRUE(overlay->sheets().isEmpty());
    }
    // No round got as far as a session, so no status request may have been sent in the whole test.
    EXPECT_EQ(count("GET", kPhoneSnapStatus), 0);
}
