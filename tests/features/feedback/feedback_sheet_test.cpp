#include "features/feedback/feedback_sheet.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

std::string str(const QString& s)
{
    return s.toStdString();
}

const QString kPath = QStringLiteral("/api/feedback");

// A signed-in window with the feedback sheet open over it.
struct FeedbackWindow {
    // Declared first and so destroyed last: the window and the coroutine below use the container
    // until they are gone.
    TestApp app;
    QWidget window;
    OverlayHost* host = new OverlayHost(&window);
    // Kept as a member because a coroutine lambda reads its captures from the closure object. A
    // temporary closure would be gone when the coroutine resumes and sets closed.
    std::function<QCoro::Task<>()> open;
    QCoro::Task<> running;
    bool closed = false;
    FeedbackSheet* sheet = nullptr;

    FeedbackWindow()
    {
        // Must come before the sheet opens, as the request's authorization header is built from
        // this session's token.
        app.storeSession("tok-1", TestApp::storedUser("u1", "mario", "tok-1"));
        window.resize(480, 820);
        window.show();
        open = [this]() -> QCoro::Task<> {
            co_await showFeedbackSheet(&window, app.container());
            closed = true;
        };
        // A QCoro task starts at once and runs to its first suspension, so the sheet can be looked
        // up on the next line without waiting.
        running = open();
        sheet = window.findChild<FeedbackSheet*>();
    }
    QPlainTextEdit* field() const { return sheet->findChild<QPlainTextEdit*>("feedbackField"); }
    PrimaryButton* send() const { return sheet->findChild<PrimaryButton*>("feedbackSendButton"); }
    QAbstractButton* chip(const QString& kind) const
    {
        return sheet->findChild<QAbstractButton*>("feedbackKind_" + kind);
    }
    // A missing label gives a null string, so the comparison fails with a message and the test
    // does not crash.
    QString text(const char* name) const
    {
        auto* label = sheet->findChild<QLabel*>(name);
        return label ? label->text() : QString();
    }
    // Sends key events one by one, the way a user types, and appends to what is there;
    // setPlainText would replace the whole text in one step.
    void type(const QString& text)
    {
        field()->setFocus();
        QTest::keyClicks(field(), text);
    }
};

} // namespace

TEST(FeedbackSheetTest, OpensWithItsTextsAndTheBugKind)
{
    FeedbackWindow w;
    ASSERT_TRUE(w.sheet);
    EXPECT_EQ(w.text("feedbackTitle"), QStringLiteral("Invia feedback"));
    EXPECT_EQ(w.text("feedbackSubtitle"),
              QStringLiteral("Bug, suggerimenti, domande — leggiamo tutto."));
    EXPECT_EQ(w.chip("bug")->text(), QStringLiteral("🐛 Bug"));
    EXPECT_EQ(w.chip("suggestion")->text(), QStringLiteral("💡 Idea"));
    EXPECT_EQ(w.chip("question")->text(), QStringLiteral("❓ Domanda"));
    // In the order shown.
    EXPECT_LT(w.chip("bug")->x(), w.chip("suggestion")->x());
    EXPECT_LT(w.chip("suggestion")->x(), w.chip("question")->x());
    EXPECT_EQ(w.sheet->kind(), QStringLiteral("bug"));
    EXPECT_TRUE(w.chip("bug")->property("selected").toBool());
    EXPECT_FALSE(w.chip("question")->property("selected").toBool());
    EXPECT_EQ(w.field()->placeholderText(),
              QStringLiteral("Descrivi il problema, l'idea o la domanda…"));
    EXPECT_EQ(w.text("feedbackCounter"), QStringLiteral("0/5000"));
    EXPECT_EQ(w.send()->label(), QStringLiteral("Invia"));
    EXPECT_TRUE(w.send()->isEnabled());
    w.window.grab().save("/tmp/h9_feedback_sheet.png");
}

TEST(FeedbackSheetTest, BlankMessageSendsNothing)
{
    FeedbackWindow w;
    w.type("   ");
    // appendPlainText starts a new paragraph, so the message now holds spaces, a line break and a
    // tab: whitespace of each kind, yet still blank.
    w.field()->appendPlainText("  \t ");
    QTest::mouseClick(w.send(), Qt::LeftButton);
    EXPECT_EQ(w.host->currentSnackText(), QStringLiteral("Scrivi un messaggio prima di inviare."));
    // Checked right after the click without waiting, since a blank message is turned down before
    // any sending starts.
    EXPECT_FALSE(w.sheet->isSending());
    EXPECT_EQ(w.app.backend().count(), 0);
    EXPECT_FALSE(w.closed);
}

TEST(FeedbackSheetTest, SendsTheMessageWithTheChosenKind)
{
    // A new window for each kind, so the recorded requests and the sheet's state start afresh.
    for (const QString kind : {"bug", "suggestion", "question"}) {
        FeedbackWindow w;
        w.app.backend().on("POST", kPath, Reply::json(QJsonObject{{"ok", true}}));
        QTest::mouseClick(w.chip(kind), Qt::LeftButton);
        EXPECT_EQ(w.sheet->kind(), kind);
        w.type("  Il timer si blocca  ");
        // The text is now "  Il timer si blocca  ", a line break, "dopo 3 serie" and another line
        // break. Only the outer whitespace is cut before sending: the two spaces at the end of the
        // first line stay, as the expected message shows.
        w.field()->appendPlainText("dopo 3 serie\n");
        QTest::mouseClick(w.send(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return w.closed; })) << str(kind);
        const auto sent = w.app.backend().requestsTo("POST", kPath);
        ASSERT_EQ(sent.size(), 1) << str(kind);
        EXPECT_EQ(sent[0].json().toObject(),
                  (QJsonObject{{"type", kind},
                               {"message", "Il timer si blocca  \ndopo 3 serie"},
                               {"platform", "windows"}}))
            << str(kind);
        EXPECT_EQ(sent[0].header("authorization"), QStringLiteral("Bearer tok-1"));
        EXPECT_EQ(w.host->currentSnackText(),
                  QStringLiteral("Grazie! Il tuo feedback è stato inviato."));
        QWidget* snack = w.host->currentSnack();
        ASSERT_TRUE(snack);
        // The snackbar is green: its box, sampled inside the left padding.
        const QImage shot = snack->grab().toImage();
        EXPECT_EQ(shot.pixelColor(6, shot.height() / 2).rgb(), QColor(0x22, 0xC5, 0x5E).rgb())
            << str(kind);
        if (kind == QLatin1String("question"))
            w.window.grab().save("/tmp/h9_feedback_sent.png");
    }
}

TEST(FeedbackSheetTest, FailureKeepsTheSheetAndShowsTheReason)
{
    struct Case {
        const char* name;
        std::optional<Reply> reply; // none: no connection
        QString shown;
    };
    // The server's own words are shown only when the body is an object with a "detail" text. An
    // object without it, a bare JSON string and a refused connection all fall back to the fixed
    // sentence.
    const std::vector<Case> cases{
        {"detail", Reply::json(QJsonObject{{"detail", "Troppi messaggi, riprova più tardi"}}, 429),
         "Troppi messaggi, riprova più tardi"},
        {"no detail", Reply::json(QJsonObject{{"message", "bad"}}, 400), "Errore invio feedback"},
        {"detail not in a map", Reply::json(QJsonValue("detail"), 400), "Errore invio feedback"},
        {"no answer", std::nullopt, "Errore invio feedback"},
    };
    for (const auto& c : cases) {
        FeedbackWindow w;
        if (c.reply)
            w.app.backend().on("POST", kPath, *c.reply);
        else
            w.app.backend().refuseConnections();
        // Not the default kind, so the check after the failure can tell a kept choice from a sheet
        // reset to "bug".
        QTest::mouseClick(w.chip("suggestion"), Qt::LeftButton);
        w.type("Aggiungete il dark mode");
        QTest::mouseClick(w.send(), Qt::LeftButton);
        // Sending must have begun by the time the click returns; otherwise the wait below could
        // pass before the request had even started.
        EXPECT_TRUE(w.sheet->isSending()) << c.name;
        ASSERT_TRUE(waitUntil([&] { return !w.sheet->isSending(); })) << c.name;
        EXPECT_EQ(w.host->currentSnackText(), c.shown) << c.name;
        EXPECT_FALSE(w.closed) << c.name;
        EXPECT_EQ(w.field()->toPlainText(), QStringLiteral("Aggiungete il dark mode")) << c.name;
        EXPECT_TRUE(w.field()->isEnabled()) << c.name;
        EXPECT_TRUE(w.send()->isEnabled()) << c.name;
        EXPECT_EQ(w.sheet->kind(), QStringLiteral("suggestion")) << c.name;
        // With connections refused there is no request to count. In the other cases exactly one
        // shows that a failure is not retried by itself.
        if (c.reply) {
            EXPECT_EQ(w.app.backend().requestsTo("POST", kPath).size(), 1) << c.name;
        }
    }
}

TEST(FeedbackSheetTest, WhileSendingNothingChangesAndNothingIsSentTwice)
{
    FeedbackWindow w;
    // The 150 ms delay keeps the request open long enough for the checks below to run while the
    // sheet is still sending.
    w.app.backend().on("POST", kPath, Reply::json(QJsonObject{}).withDelay(150));
    w.type("Ciao");
    QTest::mouseClick(w.send(), Qt::LeftButton);
    ASSERT_TRUE(w.sheet->isSending());
    EXPECT_TRUE(w.send()->isLoading());
    EXPECT_FALSE(w.send()->isEnabled());
    EXPECT_FALSE(w.field()->isEnabled());
    // The choice is frozen while sending: the click has no effect, and the sheet still reports
    // "bug", as does the recorded request.
    QTest::mouseClick(w.chip("question"), Qt::LeftButton);
    EXPECT_EQ(w.sheet->kind(), QStringLiteral("bug"));
    // A second click during the send; the single recorded request proves it was ignored.
    QTest::mouseClick(w.send(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return w.closed; }));
    const auto sent = w.app.backend().requestsTo("POST", kPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json().toObject().value("type").toString(), QStringLiteral("bug"));
}

TEST(FeedbackSheetTest, MessageStopsAt5000Characters)
{
    FeedbackWindow w;
    w.field()->setPlainText(QString(4998, QChar('a')));
    EXPECT_EQ(w.text("feedbackCounter"), QStringLiteral("4998/5000"));
    // setPlainText leaves the cursor at the start. Without this move the typed letters would land
    // in front of the text and the check on its ending would fail.
    w.field()->moveCursor(QTextCursor::End);
    // Two places are left after 4998 characters, so "b" and "c" go in and "d", "e" and "f" are
    // dropped: the text ends in "abc" at exactly 5000.
    QTest::keyClicks(w.field(), "bcdef");
    EXPECT_EQ(w.field()->toPlainText().size(), FeedbackSheet::kMaxLength);
    EXPECT_TRUE(w.field()->toPlainText().endsWith("abc"));
    EXPECT_EQ(w.text("feedbackCounter"), QStringLiteral("5000/5000"));
    // The limit also holds for text set in one go, not just for typing: 6000 characters are cut to
    // 5000.
    w.field()->setPlainText(QString(6000, QChar('z')));
    EXPECT_EQ(w.field()->toPlainText().size(), FeedbackSheet::kMaxLength);
}
