/*
 * Drives the member detail sheet through its rows, its phone dialog and its ways out to WhatsApp,
 * chat and the renewal wizard. Most tests build a member row, open the sheet on it, press a button
 * by its label and wait for the effect on the screen, on the recorded requests or on the opened
 * links. The row is a shared object: the sheet writes a saved phone back into it, so a test that
 * keeps the pointer can see what the caller's list would see. Server replies are registered before
 * the press that triggers the request.
 */
#include "features/payments/renewals/subscription_detail_sheet.h"

#include "features/chat/chat_conversation.h"
#include "features/chat/chat_page.h"
#include "features/payments/renewals/renewal_sheet.h"
#include "support/renewal_fixture.h"
#include "support/scoped_time_zone.h"
#include "workspaces/front_desk/staff_provider.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>

using standin::RecordedRequest;
using standin::Reply;
using testutil::waitUntil;

namespace {

// Gives an active member with a phone, due in 3 days, and lays the extra fields over it. A null in
// extra replaces the default with null instead of removing the key, which is how tests blank a
// name or an id.
std::shared_ptr<QJsonObject> memberRow(QJsonObject extra = {})
{
    QJsonObject m{{"id", "5"}, {"name", "giulia Rossi"}, {"username", "giulia.cliente"},
                  {"email", "giulia@example.com"}, {"phone", "+39 333 1112223"},
                  {"plan_id", 8}, {"plan_name", "Biennale"}, {"plan_duration_months", 24},
                  {"subscription_status", "active"}, {"start_date", "2025-03-04T23:30:00"},
                  {"current_period_end", "2027-03-04T23:30:00"}, {"bucket", "expiring"},
                  {"days_remaining", 3}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m.insert(it.key(), it.value());
    return std::make_shared<QJsonObject>(m);
}

class MemberSheetTest : public RenewalSheetsFixture {
protected:
    // Shows the sheet and returns the visible one without waiting, so the sheet has to be in place
    // by the time the call returns. The shared pointer is passed on as it is, which lets later
    // edits reach the test's own row.
    SubscriptionDetailSheet* open(std::shared_ptr<QJsonObject> member)
    {
        fireAndForget(showSubscriptionDetailSheet(&window, c(), member, [this] { ++renewed; }), "[test]");
        return sheetContent<SubscriptionDetailSheet>();
    }
    // Returns the first label of that name not hidden within root, or an empty string. An expected
    // empty result therefore also covers a row that was never built.
    QString text(QWidget* root, const char* name)
    {
        for (QLabel* l : root->findChildren<QLabel*>(name))
            if (l->isVisibleTo(root))
                return l->text();
        return {};
    }
    // Reads the accessible name, which holds caption and value together, as in "Durata: 24 mesi".
    // One comparison thus checks both the shown text and what a screen reader gets.
    QString rowText(QWidget* root, const char* row)
    {
        for (QWidget* w : root->findChildren<QWidget*>(row))
            if (w->isVisibleTo(root))
                return w->accessibleName();
        return {};
    }
    QString phoneLine(QWidget* root)
    {
        for (QLabel* l : root->findChildren<QLabel*>("phoneText"))
            if (l->isVisibleTo(root))
                return l->accessibleName();
        return {};
    }
    // Returns null when no phone dialog is visible, so tests use it to wait both for the dialog to
    // open and for it to close.
    MemberPhoneDialog* phoneDialog()
    {
        for (auto* d : window.findChildren<MemberPhoneDialog*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    int renewed = 0;
};

TEST(MemberSheetTextTest, StatusLinesAndInitials)
{
    struct Case { QJsonObject member; const char* line; };
    // The bucket gives the first part, with "Abbonamento" when it is missing, and the days give
    // the second. Minus 3 reads as expired 3 days ago, 0 as due today and 1 takes the singular. An
    // expired member counts from days_since_cancellation, so 12 wins over 5 days remaining, and
    // shows 0g with neither. Another bucket without days shows its label alone.
    const Case cases[] = {
        {{{"bucket", "expiring"}, {"days_remaining", -3}}, "In Scadenza · scaduto da 3g"},
        {{{"days_remaining", 0}}, "Abbonamento · scade oggi"},
        {{{"bucket", "expiring"}, {"days_remaining", 1}}, "In Scadenza · 1 giorno rimasto"},
        {{{"bucket", "annual"}, {"days_remaining", 200}}, "Annuali · 200 giorni rimasti"},
        {{{"bucket", "expired"}}, "Scaduti · scaduto da 0g"},
        {{{"bucket", "expired"}, {"days_since_cancellation", 12}, {"days_remaining", 5}}, "Scaduti · scaduto da 12g"},
        {{{"bucket", "semester"}}, "Semestrali"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(SubscriptionDetailSheet::statusLine(k.member), QString::fromUtf8(k.line)) << k.line;
    EXPECT_EQ(SubscriptionDetailSheet::initials("g"), QStringLiteral("G"));
    EXPECT_EQ(SubscriptionDetailSheet::initials("giulia"), QStringLiteral("GI"));
    // An unknown bucket falls back to the colour of the expiring one.
    EXPECT_EQ(SubscriptionDetailSheet::bucketColor("x"), SubscriptionDetailSheet::bucketColor("expiring"));
}

TEST_F(MemberSheetTest, ShowsTheRowsOfTheMember)
{
    testutil::ScopedTimeZone rome("Europe/Rome");
    SubscriptionDetailSheet* sheet = open(memberRow());
    ASSERT_TRUE(sheet);
    // The initials are the first two letters, so "giulia Rossi" gives GI and not GR.
    EXPECT_EQ(text(sheet, "memberInitials"), QStringLiteral("GI"));
    EXPECT_EQ(text(sheet, "memberStatus"), QString::fromUtf8("In Scadenza · 3 giorni rimasti"));
    EXPECT_EQ(rowText(sheet, "rowDuration"), QStringLiteral("Durata: 24 mesi"));
    // The row holds 23:30 on 4 March without a zone. Read as UTC, that is 00:30 on 5 March in
    // Rome, and the renewal date shifts in the same way.
    EXPECT_EQ(rowText(sheet, "rowStart"), QStringLiteral("Inizio: 05/03/2025"));
    EXPECT_EQ(rowText(sheet, "rowEnd"), QStringLiteral("Prossimo rinnovo: 05/03/2027"));
    EXPECT_EQ(rowText(sheet, "rowEmail"), QStringLiteral("Email: giulia@example.com"));
    EXPECT_TRUE(rowText(sheet, "rowCanceled").isEmpty());
    EXPECT_TRUE(button(sheet, "Modifica"));
    // This member has a phone but is not expired, so the WhatsApp button is absent.
    EXPECT_FALSE(button(sheet, "WhatsApp"));
}

TEST_F(MemberSheetTest, ExpiredMemberGetsWhatsAppOnlyWithAPhone)
{
    // A phone made only of spaces counts as missing: the sheet offers to add one and hides
    // WhatsApp even though the member is expired.
    auto blank = memberRow({{"bucket", "expired"}, {"phone", "   "}});
    SubscriptionDetailSheet* sheet = open(blank);
    EXPECT_TRUE(rowText(sheet, "rowEnd").startsWith(QStringLiteral("Scadenza: ")));
    EXPECT_EQ(phoneLine(sheet), QStringLiteral("Telefono: Non inserito"));
    EXPECT_TRUE(button(sheet, "Aggiungi"));
    EXPECT_FALSE(button(sheet, "WhatsApp"));
    // The first sheet must be gone before the next one opens, or the lookup by type could return
    // the old one.
    overlay->sheets().first()->close();
    QCoreApplication::processEvents();

    backend().on("POST", "/api/owner/crm/whatsapp-link",
                 Reply::json(QJsonObject{{"whatsapp_link", "https://wa.me/393331112223?text=Ciao"}}));
    sheet = open(memberRow({{"bucket", "expired"}}));
    ASSERT_TRUE(press(sheet, "WhatsApp"));
    ASSERT_TRUE(waitUntil([&] { return opener->opened.size() == 1; }));
    EXPECT_EQ(opener->opened.first().toString(), QStringLiteral("https://wa.me/393331112223?text=Ciao"));
    // The phone goes out as stored, spaces included, and the name keeps its lower-case initial.
    // The link in the reply is then opened unchanged.
    EXPECT_EQ(backend().requestsTo("POST", "/api/owner/crm/whatsapp-link").first().json().toObject(),
              (QJsonObject{{"phone", "+39 333 1112223"},
                           {"message", "Ciao giulia Rossi! Ci manchi in palestra. Torna a trovarci!"}}));
}

TEST_F(MemberSheetTest, WhatsAppLinksOtherThanHttpsOrWhatsAppAreRefused)
{
    // Plain http is refused even for the same host, along with schemes that would start a call,
    // open a local file or run a script.
    for (const char* link : {"http://wa.me/39333", "tel:+39333", "file:///etc/passwd", "javascript:alert(1)"}) {
        backend().on("POST", "/api/owner/crm/whatsapp-link", Reply::json(QJsonObject{{"whatsapp_link", link}}));
        SubscriptionDetailSheet* sheet = open(memberRow({{"bucket", "expired"}}));
        ASSERT_TRUE(press(sheet, "WhatsApp"));
        ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == QStringLiteral("Errore: Impossibile aprire il link"); })) << link;
        EXPECT_TRUE(opener->opened.isEmpty()) << link;
        // Clears the message, so that the wait in the next round cannot be met by the error left
        // from this one.
        overlay->showSnack(QString(), false, 10);
    }
    // The app's own scheme is the other accepted form, and shows that the check is not for https
    // alone.
    backend().on("POST", "/api/owner/crm/whatsapp-link",
                 Reply::json(QJsonObject{{"whatsapp_link", "whatsapp://send?phone=39333"}}));
    SubscriptionDetailSheet* sheet = open(memberRow({{"bucket", "expired"}}));
    ASSERT_TRUE(press(sheet, "WhatsApp"));
    ASSERT_TRUE(waitUntil([&] { return opener->opened.size() == 1; }));
}

TEST_F(MemberSheetTest, SavingAnEmptyPhoneRemovesItEverywhere)
{
    backend().on("GET", "/api/staff/subscription-buckets", Reply::json(QJsonObject{{"expiring", QJsonArray{}}}));
    backend().on("PUT", "/api/staff/member/5/phone", Reply::json(QJsonObject{{"ok", true}}));
    // The staff documents list, watching the shared read.
    QObject documentsList;
    // Watching makes the provider read at once, which is the first GET. The listener stays in
    // place during the save, so a refresh of the shared data shows up as a second GET.
    c().watch<QJsonObject>(staffSubscriptionBucketsProvider, &documentsList, [](const AsyncValue<QJsonObject>&) {});
    ASSERT_TRUE(waitUntil([&] { return count("GET", "/api/staff/subscription-buckets") == 1; }));
    auto member = memberRow();
    SubscriptionDetailSheet* sheet = open(member);
    ASSERT_TRUE(press(sheet, "Modifica"));
    MemberPhoneDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = phoneDialog()); }));
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("+39 333 1112223"));
    EXPECT_EQ(dialog->field()->placeholderText(), QStringLiteral("+39 333 1234567"));
    // Spaces are trimmed before sending, so the request carries an empty string. The removal then
    // has to show in three places: the sheet's phone, the shared row, where it becomes null, and
    // the staff list, which is read again.
    dialog->field()->setText("   ");
    ASSERT_TRUE(press(dialog, "Salva"));
    ASSERT_TRUE(waitUntil([&] { return !phoneDialog(); }));
    EXPECT_EQ(backend().requestsTo("PUT", "/api/staff/member/5/phone").first().json().toObject(),
              (QJsonObject{{"phone", ""}}));
    ASSERT_TRUE(waitUntil([&] { return !sheet->phone(); }));
    EXPECT_TRUE(member->value("phone").isNull());
    // The rebuilt rows show on the next pass of the loop.
    ASSERT_TRUE(waitUntil([&] { return button(sheet, "Aggiungi"); }));
    EXPECT_EQ(phoneLine(sheet), QStringLiteral("Telefono: Non inserito"));
    EXPECT_FALSE(button(sheet, "Modifica"));
    ASSERT_TRUE(waitUntil([&] { return count("GET", "/api/staff/subscription-buckets") == 2; }));
}

TEST_F(MemberSheetTest, RefusedPhoneShowsTheDetailUnderTheField)
{
    // A 422 with a detail is a refusal by the server, and its text is expected under the field as
    // it came.
    backend().on("PUT", "/api/staff/member/5/phone",
                 Reply::json(QJsonObject{{"detail", "Numero di telefono non valido"}}, 422));
    auto member = memberRow();
    SubscriptionDetailSheet* sheet = open(member);
    ASSERT_TRUE(press(sheet, "Modifica"));
    MemberPhoneDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = phoneDialog()); }));
    dialog->field()->setText("abc");
    ASSERT_TRUE(press(dialog, "Salva"));
    ASSERT_TRUE(waitUntil([&] { return !dialog->errorText().isEmpty(); }));
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Numero di telefono non valido"));
    // After a refusal the user can correct the number: the dialog stays open with the field
    // enabled. The old phone stays in both the row and the sheet, so nothing may be written before
    // the server accepts.
    EXPECT_TRUE(dialog->field()->isEnabled());
    EXPECT_TRUE(phoneDialog());
    EXPECT_EQ(member->value("phone").toString(), QStringLiteral("+39 333 1112223"));
    EXPECT_EQ(sheet->phone(), std::optional<QString>(QStringLiteral("+39 333 1112223")));
}

TEST_F(MemberSheetTest, OpenChatReusesTheMembersConversation)
{
    // The conversation of user 4 comes first, so picking the first entry would fail. The id is the
    // number 5 here and the string "5" in the member row, so the match has to hold across both
    // types.
    backend().on("GET", "/api/messages/conversations",
                 Reply::json(QJsonArray{QJsonObject{{"id", "conv-1"}, {"other_user_id", 4}},
                                        QJsonObject{{"id", "conv-9"}, {"other_user_id", 5},
                                                    {"other_user_name", "giulia.cliente"}}}));
    SubscriptionDetailSheet* sheet = open(memberRow());
    ASSERT_TRUE(press(sheet, "Apri Chat"));
    ChatPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = window.findChild<ChatPage*>()); }));
    EXPECT_EQ(page->conversation()->conversationId(), QStringLiteral("conv-9"));
    EXPECT_EQ(page->conversation()->otherUserId(), QStringLiteral("5"));
}

TEST_F(MemberSheetTest, OpenChatStartsANewConversationWhenNoneMatches)
{
    // The only conversation belongs to user 4. The page still opens for user 5, with an empty
    // conversation id to mark that none exists yet.
    backend().on("GET", "/api/messages/conversations",
                 Reply::json(QJsonArray{QJsonObject{{"id", "conv-1"}, {"other_user_id", 4}}}));
    SubscriptionDetailSheet* sheet = open(memberRow());
    ASSERT_TRUE(press(sheet, "Apri Chat"));
    ChatPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = window.findChild<ChatPage*>()); }));
    EXPECT_TRUE(page->conversation()->conversationId().isEmpty());
    EXPECT_EQ(page->conversation()->otherUserId(), QStringLiteral("5"));
}

TEST_F(MemberSheetTest, RinnovaOpensTheWizardForTheMember)
{
    // The wizard needs replies for its plans and settings when it opens; empty ones are enough, as
    // only the client's name is checked.
    backend().on("GET", "/api/owner/subscription-plans", Reply::json(QJsonArray{}));
    backend().on("GET", "/api/owner/gym-settings", Reply::json(QJsonObject{}));
    // With neither name nor username, the wizard falls back to a generic wording for the client.
    SubscriptionDetailSheet* sheet = open(memberRow({{"name", QJsonValue()}, {"username", QJsonValue()}}));
    ASSERT_TRUE(press(sheet, "Rinnova"));
    RenewalSheet* wizard = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (wizard = sheetContent<RenewalSheet>()); }));
    EXPECT_EQ(wizard->findChild<QLabel*>("renewalClient")->text(), QStringLiteral("il cliente"));
    EXPECT_FALSE(sheetContent<SubscriptionDetailSheet>());
    overlay->sheets().first()->close();
    QCoreApplication::processEvents();

    // Without an id there is nobody to renew for: the detail sheet still closes, but no wizard
    // follows.
    sheet = open(memberRow({{"id", QJsonValue()}}));
    ASSERT_TRUE(press(sheet, "Rinnova"));
    ASSERT_TRUE(waitUntil([&] { return !sheetContent<SubscriptionDetailSheet>(); }));
    // One more pass of the loop gives a wizard opened by mistake the chance to appear before its
    // absence is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheetContent<RenewalSheet>());
}

} // namespace
