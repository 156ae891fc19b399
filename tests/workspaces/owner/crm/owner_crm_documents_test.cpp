/*
 * Tests the certificates and membership cards of the owner CRM on two levels. The rule tests call
 * the crmdocs functions and Index directly on members built as JSON; the section tests put the
 * real widgets in a window over a test backend and drive them with clicks, typed text and provider
 * invalidation. DocsRig joins the two ends: its backend handlers answer from its own fields at
 * request time, so a test changes a field and then causes a new read. Reads and sheets arrive
 * asynchronously, so the tests wait for them before checking the outcome.
 */
#include "core/platform/file_picker.h"
#include "core/state/core_providers.h"
#include "core/theme/crm_palette.h"
#include "core/theme/theme.h"
#include "features/records/certificate_detail_sheet.h"
#include "features/records/client_full_details_sheet.h"
#include "features/records/member_documents_provider.h"
#include "features/records/tesseramento_import_result_dialog.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/gym_provider.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "support/fake_file_picker.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/window_shots.h"
#include "workspaces/owner/crm/owner_crm_documents.h"
#include "workspaces/owner/crm/owner_crm_documents_view.h"
#include "workspaces/owner/crm/owner_crm_lists.h"
#include "workspaces/owner/crm/owner_crm_pipeline.h"
#include "workspaces/owner/crm/owner_crm_screen.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::waitUntil;

namespace {

// A null id or an absent certificate leaves the key out of the object altogether, which is how a
// row without id and a member with nothing uploaded are made. The remaining fields are the same
// for each member apart from the name and the username derived from it.
QJsonObject docsMember(const char* id, const char* name, std::optional<QJsonObject> cert = std::nullopt)
{
    QJsonObject m{{"name", name}, {"username", QString::fromLatin1(name).toLower()}, {"email", "x@example.org"},
                  {"trainer_name", "Marco"}, {"plan_name", "Mensile"}};
    if (id)
        m.insert("id", id);
    if (cert)
        m.insert("medical_certificate", *cert);
    return m;
}

// Null arguments leave their key out. The id is 7 for every certificate, and the approval request
// is later expected at a path ending in that number.
QJsonObject docsCert(const char* approval, const char* status, const char* expiry = "2027-01-31")
{
    QJsonObject c{{"id", 7}, {"filename", "cert.pdf"}};
    if (approval)
        c.insert("approval_status", approval);
    if (status)
        c.insert("status", status);
    if (expiry)
        c.insert("expiration_date", expiry);
    return c;
}

// The count is independent of the card, so a test can pair a card with a count of 0 or of several.
QJsonObject cardMember(const char* id, const char* name, std::optional<QJsonObject> card, int count = 1)
{
    QJsonObject m{{"id", id}, {"name", name}, {"tessera_count", count}};
    if (card)
        m.insert("tessera", *card);
    return m;
}

// The default eps_name has several words because the row is expected to show only the first,
// "CSEN".
QJsonObject card(const char* status, const char* insurance = "valid", const char* eps = "CSEN Centro Sportivo")
{
    return QJsonObject{{"status", status},     {"eps_name", eps},           {"eps_code", "csen"},
                       {"season", "2025/26"},  {"discipline", "Fitness"},   {"expiry_date", "2026-08-31"},
                       {"insurance_status", insurance}};
}

// Reduces rows to their names so that one comparison checks both which rows are there and their
// order.
QStringList names(const QList<QJsonObject>& rows)
{
    QStringList out;
    for (const QJsonObject& r : rows)
        out << r.value("name").toString();
    return out;
}

// The documents of five classes: one each, in an order the tab sorts.
QJsonArray docsList()
{
    // Positions matter here: the rules test picks members by index, and the section test removes
    // index 4, the only pending certificate. Keep the order when adding a member, or update those
    // indexes.
    return QJsonArray{docsMember("v1", "Valido Uno", docsCert("approved", "valid")),
                      docsMember("m1", "Manca Uno"),
                      docsMember("r1", "Rifiutato Uno", docsCert("rejected", "valid")),
                      docsMember("x1", "Scaduto Uno", docsCert("approved", "expired")),
                      docsMember("p1", "Attesa Uno", docsCert("pending", "valid")),
                      docsMember("s1", "Scade Uno", docsCert(nullptr, "expiring")),
                      docsMember("u1", "Strano Uno", docsCert("approved", "boh", nullptr))};
}

} // namespace

TEST(CrmDocumentRules, CertificateClassesCountsOrderAndFilters)
{
    QList<QJsonObject> members;
    for (const QJsonValue& v : docsList())
        members << v.toObject();
    const crmdocs::Counts n = crmdocs::certCounts(members);
    // A rejected certificate counts as missing; an unknown status as valid.
    EXPECT_EQ(n.valid, 2);
    // The member counted here has no approval_status, so its status alone decides. A pending
    // approval goes before a valid status, and the five counts add up to the seven members, one
    // class each.
    EXPECT_EQ(n.expiring, 1);
    EXPECT_EQ(n.expired, 1);
    EXPECT_EQ(n.missing, 2);
    EXPECT_EQ(n.pending, 1);
    // Without a filter the rows come by urgency: pending, rejected, expired, expiring, missing,
    // then valid. Rejected and missing share a count but not a place, so "Scaduto Uno" stands
    // between them.
    EXPECT_EQ(names(crmdocs::filterMembersByCert(members, std::nullopt)),
              QStringList({"Attesa Uno", "Rifiutato Uno", "Scaduto Uno", "Scade Uno", "Manca Uno", "Valido Uno",
                           "Strano Uno"}));
    // A filter key that names no class, such as "other", lists nothing; it does not fall back to
    // the whole list.
    const struct {
        const char* filter;
        QStringList shown;
    } filters[] = {{"pending", {"Attesa Uno"}},
                   {"missing", {"Rifiutato Uno", "Manca Uno"}},
                   {"valid", {"Valido Uno", "Strano Uno"}},
                   {"expiring", {"Scade Uno"}},
                   {"expired", {"Scaduto Uno"}},
                   {"other", {}}};
    crmdocs::Index index;
    // The tab given to reset selects the certificate or the card rules. The same table then runs
    // through the free function and the index, which have to agree.
    index.reset(crmdocs::Tab::certificates, members);
    for (const auto& f : filters) {
        SCOPED_TRACE(f.filter);
        EXPECT_EQ(names(crmdocs::filterMembersByCert(members, QString(f.filter))), f.shown);
        EXPECT_EQ(names(index.filter(QString(f.filter), QString())), f.shown);
    }
    // The search over the five keys, after the filter.
    EXPECT_EQ(names(index.filter(QString("missing"), " manca ")), QStringList({"Manca Uno"}));
    EXPECT_EQ(names(index.filter(std::nullopt, "   ")).size(), members.size());

    // The approval is looked at before the status: rejected and pending replace the "Valido" that
    // the status alone would give. An unknown status is shown as it is written. The line falls
    // back from the expiry date to the filename, then to "Certificato".
    const struct {
        QJsonObject member;
        const char* line;
        const char* pill;
        QColor colour;
    } rows[] = {{members.at(0), "Scadenza: 2027-01-31", "Valido", certStatusLook("valid").colour},
                {members.at(1), "Nessun certificato", "Carica", AppColors::primary},
                {members.at(2), "Scadenza: 2027-01-31", "Rifiutato", CrmPalette::docsError},
                {members.at(4), "Scadenza: 2027-01-31", "Da verificare", CrmPalette::docsAmber},
                {members.at(6), "cert.pdf", "boh", certStatusLook("boh").colour},
                {docsMember("n1", "N", QJsonObject{{"status", "valid"}}), "Certificato", "Valido",
                 certStatusLook("valid").colour}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(crmdocs::certSecondLine(r.member), r.line);
        EXPECT_EQ(crmdocs::certPill(r.member).text, r.pill);
        EXPECT_EQ(crmdocs::certPill(r.member).colour, r.colour);
    }
    // An empty name counts as no name, so the username is used; with neither, a question mark is
    // left.
    EXPECT_EQ(crmdocs::displayName(QJsonObject{{"name", ""}, {"username", "gi"}}), "gi");
    EXPECT_EQ(crmdocs::displayName(QJsonObject{}), "?");
    EXPECT_EQ(crmInitials("Z"), "Z");
    EXPECT_EQ(crmdocs::pendingBannerText(1), "1 certificato medico in attesa di approvazione.");
    EXPECT_EQ(crmdocs::pendingBannerText(3), "3 certificati medici in attesa di approvazione.");
}

TEST(CrmDocumentRules, CardClassesLinesAndPills)
{
    const QList<QJsonObject> members{cardMember("a", "Valida", card("valid")),
                                     cardMember("b", "Altra", card("sospesa")),
                                     cardMember("c", "Senza", std::nullopt, 0),
                                     cardMember("d", "Da fare", card("pending", "expired")),
                                     cardMember("e", "Scaduta", card("expired")),
                                     cardMember("f", "Mancante", card("missing")),
                                     cardMember("g", "Scade", card("expiring", "missing"))};
    // Only the card status decides the class, not the insurance: "Scade" lacks a policy and still
    // counts as expiring. A member without a card and one whose card says "missing" both count as
    // missing, while the unknown "sospesa" counts as valid.
    const crmdocs::Counts n = crmdocs::cardCounts(members);
    EXPECT_EQ(n.valid, 2);
    EXPECT_EQ(n.missing, 2);
    EXPECT_EQ(n.pending, 1);
    EXPECT_EQ(n.expired, 1);
    EXPECT_EQ(n.expiring, 1);
    // This order differs from the certificates: expired and expiring come first and pending only
    // third.
    EXPECT_EQ(names(crmdocs::filterMembers(members, std::nullopt)),
              QStringList({"Scaduta", "Scade", "Da fare", "Senza", "Mancante", "Valida", "Altra"}));
    crmdocs::Index index;
    index.reset(crmdocs::Tab::cards, members);
    const struct {
        const char* filter;
        QStringList shown;
    } filters[] = {{"valid", {"Valida"}}, // counted with "Altra", listed without it
                   {"missing", {"Senza", "Mancante"}},
                   {"pending", {"Da fare"}},
                   {"expired", {"Scaduta"}}};
    for (const auto& f : filters) {
        SCOPED_TRACE(f.filter);
        EXPECT_EQ(names(crmdocs::filterMembers(members, QString(f.filter))), f.shown);
        EXPECT_EQ(names(index.filter(QString(f.filter), QString())), f.shown);
    }

    // The extra line counts the cards beyond the one shown, so 3 gives "+2", 2 gives a singular
    // "+1", and 1 or 0 give nothing. A policy problem replaces the pill of a valid or an expired
    // card, but a pending card keeps "Da emettere". The name is cut at its first space; " OPES
    // lungo" begins with one, which would leave no word, so it is shown whole.
    const struct {
        QJsonObject member;
        const char* line;
        const char* extra;
        const char* pill;
    } rows[] = {
        {cardMember("a", "A", card("valid"), 3), "CSEN · 2025/26 · Fitness", "+2 altre discipline", "Valido"},
        {cardMember("a", "A", card("valid", "missing"), 2), "CSEN · 2025/26 · Fitness", "+1 altra disciplina",
         "Polizza mancante"},
        {cardMember("a", "A", card("pending", "expired", "UISP"), 1), "UISP · 2025/26 · Fitness", "", "Da emettere"},
        {cardMember("a", "A", card("expired", "expired", " OPES lungo"), 0), " OPES lungo · 2025/26 · Fitness", "",
         "Polizza scaduta"},
        {cardMember("a", "A", std::nullopt, 0), "Nessuna tessera", "", "Nessuna"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(crmdocs::cardLine(r.member), r.line);
        EXPECT_EQ(crmdocs::cardExtraLine(r.member), r.extra);
        EXPECT_EQ(crmdocs::cardPill(r.member).text, r.pill);
    }
    // Without a name, the code's first word; without season and discipline, only what is there.
    QJsonObject bare{{"status", "valid"}, {"eps_code", "csi"}};
    EXPECT_EQ(crmdocs::cardLine(QJsonObject{{"tessera", bare}}), "csi");
    // The ISO date is turned into day, short Italian month and year; a card without a date gives
    // an empty line.
    EXPECT_EQ(crmdocs::cardExpiryLine(cardMember("a", "A", card("valid"))), "Scade il 31 ago 2026");
    EXPECT_EQ(crmdocs::cardExpiryLine(QJsonObject{{"tessera", bare}}), "");
}

namespace {

// One signed-in owner, a window and a scripted backend for each test. The handlers capture this,
// so a rig must stay where it was built. The app is declared before the window and is therefore
// destroyed after it, keeping the container alive while the widgets go.
struct DocsRig {
    testutil::TestApp app;
    QWidget window;
    OverlayHost* overlay = nullptr;
    std::shared_ptr<testutil::FakeFilePicker> files = std::make_shared<testutil::FakeFilePicker>();
    QJsonArray documents = docsList();
    QJsonObject cards{{"tessere_eligible", true},
                      {"members", QJsonArray{cardMember("a", "Valida", card("valid"), 3),
                                             cardMember("d", "Da fare", card("pending", "expired"))}}};
    Reply importReply = Reply::json(QJsonObject{{"total_rows", 2}, {"updated", 1}, {"created", 1}});

    DocsRig()
    {
        // The session has to be stored before authProvider is first read, because that read starts
        // the restore which picks it up.
        app.storeSession("tok-o", testutil::TestApp::storedUser("O1", "laura", "tok-o", "owner"));
        auto& b = app.backend();
        b.on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        b.on("GET", "/api/owner/crm/bundle", Reply::json(QJsonObject{}));
        // The reply is built for each request, so changing documents, cards or importReply takes
        // effect at the next read without registering the route again.
        b.on("GET", "/api/staff/members/documents", [this](const RecordedRequest&) { return Reply::json(documents); });
        b.on("GET", "/api/staff/members/tesseramento", [this](const RecordedRequest&) { return Reply::json(cards); });
        b.on("POST", "/api/owner/tesseramento/import-csv", [this](const RecordedRequest&) { return importReply; });
        b.on("GET", "/api/clients/:id/full-details", Reply::json(QJsonObject{{"id", "a"}, {"name", "Valida"}}));
        auto auth = app.container().read(authProvider);
        // Waiting here means a section never starts its first read while the session is still
        // being restored.
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        // Replaced before any section exists, so an import asks the fake. The rig keeps its own
        // pointer to set the answer and to see what was asked.
        app.container().overrideWith(filePickerProvider, std::static_pointer_cast<FilePicker>(files));
        window.resize(1280, 1000);
        overlay = new OverlayHost(&window);
    }
    // Shows a section and returns once it has left "loading", whether that ended in content, a
    // notice or an error; the caller checks which. The window owns the section.
    CrmDocsSection* open(crmdocs::Tab tab)
    {
        auto* s = new CrmDocsSection(app.container(), tab, &window);
        s->setGeometry(0, 0, 900, 900);
        window.show();
        // The section is a later child of the same window and would lie above the overlay,
        // covering its sheets, without this raise.
        overlay->raise();
        EXPECT_TRUE(waitUntil([&] { return s->shownState() != "loading"; }));
        return s;
    }
    // Counts the requests since the rig was built, so a test that expects a new read notes the
    // number beforehand.
    int gets(const char* path) { return int(app.backend().requestsTo("GET", path).size()); }
};

// The assertion leaves only this helper: a null widget fails the test, but the caller carries on
// with its next line.
void docsClick(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

TEST(CrmDocsSection, CertificatesTabCountsChipsBannerSearchAndReviewSheet)
{
    DocsRig rig;
    CrmDocsSection* s = rig.open(crmdocs::Tab::certificates);
    ASSERT_EQ(s->shownState(), "content");
    EXPECT_EQ(s->chips()->chip("missing")->count(), 2);
    EXPECT_EQ(s->chips()->chip("valid")->count(), 2);
    ASSERT_TRUE(s->banner()->isVisible());
    EXPECT_EQ(s->banner()->title(), "Certificati da verificare");
    EXPECT_EQ(s->banner()->subtitle(), "1 certificato medico in attesa di approvazione.");
    // All seven members are listed, since the banner announces pending certificates without
    // filtering for them.
    EXPECT_EQ(s->view()->rowsModel()->rows().size(), 7);
    testutil::shotWhenAsked(rig.window, "OWNER_PROFILE_SHOTS", "crm_certificates_banner.png");

    // A chip, then the same chip again; the banner sets "pending" with no chip selected.
    docsClick(s->chips()->chip("missing"));
    EXPECT_EQ(names(s->displayRows()), QStringList({"Rifiutato Uno", "Manca Uno"}));
    EXPECT_TRUE(s->chips()->chip("missing")->isSelected());
    docsClick(s->chips()->chip("missing"));
    EXPECT_FALSE(s->filter().has_value());
    docsClick(s->banner());
    EXPECT_EQ(s->filter(), QString("pending"));
    for (CrmChip* c : s->chips()->chips())
        EXPECT_FALSE(c->isSelected()) << c->key().toStdString();
    EXPECT_EQ(names(s->displayRows()), QStringList({"Attesa Uno"}));

    // Spaces filter nothing; a word with no match names it.
    QTest::keyClicks(s->searchField(), "   ");
    EXPECT_EQ(s->displayRows().size(), 1);
    // The search text is trimmed before it is named in the message, so the spaces around "zzz" do
    // not appear in it.
    s->searchField()->setText("  zzz ");
    EXPECT_EQ(s->panelState(), "empty");
    EXPECT_EQ(s->emptyLabel()->text(), "Nessun risultato per \"zzz\"");
    s->searchField()->clear();

    // A tap on the row opens the review; a change in it reads the list again.
    const int before = rig.gets("/api/staff/members/documents");
    // The banner's "pending" filter is still on and the search is empty again, so row 0 is "Attesa
    // Uno". The rectangle is in the viewport's coordinates, hence the click goes there.
    const QRect first = s->view()->rowRect(0);
    QTest::mouseClick(s->view()->viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_TRUE(waitUntil([&] { return !rig.overlay->sheets().isEmpty(); }));
    auto* sheet = rig.overlay->sheets().last()->findChild<CertificateDetailSheet*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->certificate().has_value());
    EXPECT_EQ(sheet->certificate()->value("approval_status").toString(), "pending");
    // The last pending certificate approved in the sheet: "pending" shows nothing, the banner goes.
    rig.app.backend().on("POST", "*", Reply::json(QJsonObject{}));
    // Index 4 is the pending member. It must go before approve() runs, because the read that
    // follows the approval answers from this array.
    rig.documents.removeAt(4);
    testutil::run(sheet->approve());
    ASSERT_EQ(rig.app.backend().requestsTo("POST", "/api/staff/approve-certificate/7").size(), 1);
    ASSERT_TRUE(waitUntil([&] { return rig.gets("/api/staff/members/documents") == before + 1; }));
    ASSERT_TRUE(waitUntil([&] { return s->counts().pending == 0; }));
    EXPECT_FALSE(s->banner()->isVisible());
    EXPECT_EQ(s->panelState(), "empty");
    // The filter is still "pending" and now matches no one. With no search text the message speaks
    // of the state and not of a search term.
    EXPECT_EQ(s->emptyLabel()->text(), "Nessun cliente in questo stato.");
    docsClick(s->chips()->chip("expired"));
    EXPECT_EQ(names(s->displayRows()), QStringList({"Scaduto Uno"}));
}

TEST(CrmDocsSection, ARowWithoutIdDoesNothingAndAFailedReadShowsTheError)
{
    DocsRig rig;
    rig.documents = QJsonArray{docsMember(nullptr, "Senza Id", docsCert("pending", "valid"))};
    CrmDocsSection* s = rig.open(crmdocs::Tab::certificates);
    // Nothing should happen, so there is no condition to wait for; the events are processed once
    // and the overlay must still be empty.
    s->openRow(s->displayRows().first());
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.overlay->sheets().isEmpty());

    DocsRig failing;
    // Registered before open(), which starts the read, so that this reply takes the place of the
    // one set by the constructor.
    failing.app.backend().on("GET", "/api/staff/members/documents", Reply::json(QJsonObject{{"detail", "Servizio giù"}}, 500));
    CrmDocsSection* f = failing.open(crmdocs::Tab::certificates);
    ASSERT_EQ(f->shownState(), "error");
    EXPECT_TRUE(f->errorLabel()->text().startsWith("Errore: ")) << f->errorLabel()->text().toStdString();
}

TEST(CrmDocsSection, CardsTabNoticeRowsAndImport)
{
    DocsRig rig;
    // An absent tessere_eligible counts as not eligible: the notice is shown although the members
    // are in the reply, and the import button and chips are hidden.
    rig.cards = QJsonObject{{"members", rig.cards.value("members")}}; // eligibility absent
    CrmDocsSection* s = rig.open(crmdocs::Tab::cards);
    EXPECT_EQ(s->shownState(), "notice");
    EXPECT_FALSE(s->importButton()->isVisible());
    EXPECT_FALSE(s->chips()->isVisible());

    rig.cards.insert("tessere_eligible", true);
    // The changed reply alone would not be noticed; invalidating the provider makes the open
    // section read again and move from the notice to its content.
    rig.app.container().invalidate(staffMembersTesseramentoProvider);
    ASSERT_TRUE(waitUntil([&] { return s->shownState() == "content"; }));
    EXPECT_EQ(names(s->displayRows()), QStringList({"Da fare", "Valida"}));
    EXPECT_EQ(s->chips()->chip("pending")->count(), 1);

    // Cancelled: idle, nothing sent.
    docsClick(s->importButton());
    // No file has been set in the fake yet, so the picker returns nothing, as when the user
    // cancels.
    ASSERT_TRUE(waitUntil([&] { return rig.files->openAsked == 1; }));
    EXPECT_FALSE(s->importButton()->isBusy());
    EXPECT_EQ(rig.files->openTitle, "Seleziona la risposta del portale EPS");
    EXPECT_EQ(rig.files->openExtensions, QStringList({"csv", "xlsx", "xls"}));

    // A file: sent, the report shown, then the list read again.
    const char xlsxBytes[] = "PK\x03\x04\x00 answer";
    // The length is given because the bytes contain a zero: without it QByteArray would stop after
    // the first four. The minus one drops the terminator that the compiler adds to the literal.
    const QByteArray xlsx(xlsxBytes, sizeof xlsxBytes - 1);
    rig.files->toOpen = PickedMedia{xlsx, "risposta.xlsx"};
    const int before = rig.gets("/api/staff/members/tesseramento");
    docsClick(s->importButton());
    ASSERT_TRUE(waitUntil([&] { return !rig.overlay->sheets().isEmpty(); }));
    // The button stays busy for as long as the report is open, and the list is not read until it
    // is closed. The checks between here and close() depend on that order.
    EXPECT_EQ(s->importButton()->label(), "Importando…");
    ASSERT_NE(rig.overlay->sheets().last()->findChild<TesseramentoImportResultDialog*>(), nullptr);
    const QList<RecordedRequest> sent = rig.app.backend().requestsTo("POST", "/api/owner/tesseramento/import-csv");
    ASSERT_EQ(sent.size(), 1);
    ASSERT_EQ(sent.first().formParts().size(), 1);
    EXPECT_EQ(sent.first().formParts().first().filename, "risposta.xlsx");
    EXPECT_EQ(sent.first().formParts().first().data, xlsx);
    EXPECT_EQ(rig.gets("/api/staff/members/tesseramento"), before);
    rig.overlay->sheets().last()->close();
    ASSERT_TRUE(waitUntil([&] { return rig.gets("/api/staff/members/tesseramento") == before + 1; }));
    ASSERT_TRUE(waitUntil([&] { return !s->importButton()->isBusy(); }));
    EXPECT_EQ(s->importButton()->label(), "Importa CSV");

    // A refusal with a detail, then no connection.
    const struct {
        Reply reply;
        const char* text;
    } failures[] = {{Reply::json(QJsonObject{{"detail", "File non leggibile"}}, 422), "File non leggibile"},
                    {Reply::json(QJsonObject{}).withFault(standin::Fault::CloseWithoutAnswer), "Importazione fallita"}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.text);
        rig.importReply = f.reply;
        docsClick(s->importButton());
        ASSERT_TRUE(waitUntil([&] { return rig.overlay->currentSnackText() == f.text; }));
        ASSERT_TRUE(waitUntil([&] { return !s->importButton()->isBusy(); }));
    }

    // A row opens the member's record.
    s->openRow(s->displayRows().last());
    ASSERT_TRUE(waitUntil([&] { return !rig.overlay->sheets().isEmpty(); }));
    auto* record = rig.overlay->sheets().last()->findChild<ClientFullDetailsSheet*>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->clientId(), "a");
}

TEST(CrmDocsSection, TheCrmTabsHoldTheSectionsAndLeavingClearsThem)
{
    DocsRig rig;
    auto* screen = new OwnerCrmScreen(rig.app.container(), false, &rig.window);
    screen->setGeometry(rig.window.rect());
    rig.window.show();
    ASSERT_TRUE(waitUntil([&] { return screen->shownView() == "content"; }));
    EXPECT_EQ(rig.gets("/api/staff/members/documents"), 0); // read when first shown
    // The first click on the tab starts the read, so its content is awaited before the filter and
    // search are set.
    docsClick(screen->tabButton("certificati"));
    CrmDocsSection* certs = screen->certificatesSection();
    ASSERT_TRUE(waitUntil([&] { return certs->shownState() == "content"; }));
    certs->tapChip("valid");
    certs->searchField()->setText("uno");
    // Leaving clears the chip and the search text within the click itself, which is why both are
    // checked at once without waiting.
    docsClick(screen->tabButton("tesseramento"));
    EXPECT_FALSE(certs->filter().has_value());
    EXPECT_EQ(certs->searchField()->text(), "");
    ASSERT_TRUE(waitUntil([&] { return screen->cardsSection()->shownState() == "content"; }));
    EXPECT_EQ(screen->cardsSection()->displayRows().size(), 2);
}
