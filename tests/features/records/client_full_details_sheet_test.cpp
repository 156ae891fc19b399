/*
 * Drives the client record sheet from request to widgets against a stubbed backend. A test
 * registers the answer for the record path, opens the sheet, waits for the load, then reads
 * labels, titles and dynamic properties off the widget tree. The answer must be registered before
 * the sheet opens, because opening it starts the request. The later tests hold an answer back with
 * a long delay and release it by hand, which fixes the order of overlapping, repeated and
 * abandoned loads without depending on timing.
 */
#include "features/records/client_full_details_sheet.h"

#include "core/theme/record_palette.h"
#include "features/records/record_lists.h"
#include "features/records/record_widgets.h"
#include "support/record_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QScrollArea>
#include <QTest>

using clientrecord::RecordListModel;
using clientrecord::RecordListView;
using clientrecord::RecordSection;
using clientrecord::RecordTapLine;
using standin::Reply;
using testutil::waitUntil;

namespace {

// Ends in the id that open() uses by default, so stubs and request counts on this path match a
// sheet opened without an explicit id.
const QString kRecordPath = QStringLiteral("/api/clients/c-1/full-details");

// Text that doesn't parse gives an empty object and no error, so a typo in a JSON literal shows up
// as an empty record on the sheet.
QJsonObject recordObject(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

// Joins the gtest fixture with the shared sheet fixture. The role has to be passed at
// construction, so a test for another role needs a subclass or its own fixture object.
class ClientRecordSheet : public ::testing::Test, public RecordSheetFixture {
protected:
    explicit ClientRecordSheet(const QString& role = QStringLiteral("trainer"))
        : RecordSheetFixture(role)
    {
    }
    // Starts the sheet and, unless wait is false, runs until the load has ended, whether in a
    // record or an error. Pass false when the stubbed answer is delayed, otherwise the wait would
    // run out before the test can release it.
    ClientFullDetailsSheet* open(const QString& id = QStringLiteral("c-1"), bool wait = true)
    {
        fireAndForget(showClientFullDetailsSheet(&window, c(), id), "[test]");
        ClientFullDetailsSheet* sheet = sheetContent<ClientFullDetailsSheet>();
        // ASSERT macros need a function that returns void, so failures here are recorded and the
        // function goes on. It can then return null, and most callers use the pointer unchecked.
        EXPECT_TRUE(sheet);
        if (sheet && wait) {
            EXPECT_TRUE(waitUntil([&] { return !sheet->isLoading(); }));
        }
        return sheet;
    }
    // Titles of the visible sections, placeholders and cards, in order.
    static QStringList titles(QWidget* sheet)
    {
        QStringList out;
        // findChildren walks the object tree, so the order is that of parents and children, not of
        // positions on screen. isVisibleTo(sheet) ignores whether the sheet's own ancestors are
        // shown.
        for (QWidget* w : sheet->findChildren<QWidget*>())
            if (w->property("title").isValid() && w->isVisibleTo(sheet))
                out << w->property("title").toString();
        return out;
    }
    // Returns the first visible match, or null. A title shared by two widgets, as "Dati clinici"
    // can be, gives the one that comes first in the tree.
    static QWidget* byTitle(QWidget* sheet, const QString& title)
    {
        for (QWidget* w : sheet->findChildren<QWidget*>())
            if (w->property("title").toString() == title && w->isVisibleTo(sheet))
                return w;
        return nullptr;
    }
    // Scrolls the record to w, then clicks it.
    static void tap(QWidget* w, QPoint at = QPoint(8, 8))
    {
        // The walk starts at w itself and stops at the nearest QScrollArea. An item view is a
        // QAbstractScrollArea but no QScrollArea, so tapping a list's viewport passes over the
        // list and scrolls the record around it.
        for (QWidget* p = w; p; p = p->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
                scroll->ensureWidgetVisible(w, 0, 0);
                break;
            }
        // The point is in w's own coordinates; the default lies near its top left corner.
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
        // Widgets added to a shown layout are shown by a queued call.
        QCoreApplication::processEvents();
    }
};

// Same helpers with the owner role, for the parts a trainer doesn't get.
class OwnerRecordSheet : public ClientRecordSheet {
protected:
    OwnerRecordSheet()
        : ClientRecordSheet(QStringLiteral("owner"))
    {
    }
};

// The values differ in form on purpose for the checks: an amount sent as text, statuses in upper
// case, a double blank in the name, prices ending in .5 and only one of the two medical flags set.
// Changing one of them changes texts expected below.
const char* const kFullRecord = R"({
  "identity": {"display_name": "Giulia  Maria Rossi", "username": "giulia", "email": "g@example.org"},
  "churn": {"status": "active", "is_new": true},
  "payments": {"lifetime_revenue": 1234.5, "succeeded_count": 7,
               "last_payment": {"amount": "19.9", "paid_at": "2024-05-01T10:00:00Z", "description": "Mensile"}},
  "appointments": {"upcoming_count": 1, "completed_count": 3, "no_show_count": 1,
                   "upcoming": [{"date": "2030-01-10", "start_time": "18:00", "trainer_name": "Marco", "price": 45.5,
                                 "payment_status": "pending"}],
                   "recent": [{"date": "2024-01-10", "trainer_name": "Marco", "status": "NO_SHOW"}]},
  "subscriptions": [{"plan_name_snapshot": "Open", "plan_price_snapshot": 1234.5, "status": "ACTIVE",
                     "start_date": "2024-01-01", "current_period_end": "2024-12-31T00:00:00Z", "id": "s-9"}],
  "medical": {"weight": 72.456, "height_cm": 177.6},
  "medical_certificate_visible": true, "medical_health_visible": false,
  "crm_meta": {"external_id": "EXT-1"},
  "notes": [{"id": "n1", "title": "Spalla", "content": "Ridurre i carichi"}]
})";

} // namespace

TEST_F(ClientRecordSheet, ShowsTheRecordsSectionsFromOneRead)
{
    backend().on("GET", kRecordPath, Reply::json(recordObject(kFullRecord)));
    ClientFullDetailsSheet* sheet = open();
    ASSERT_EQ(sheet->bodyState(), QStringLiteral("record"));
    // Everything checked below must come from this single request; a section that fetched the
    // record again would raise the count.
    EXPECT_EQ(backend().requestsTo("GET", kRecordPath).size(), 1);
    // Up to 90 % of the window's height.
    const QRect panel = AppSheet::of(sheet)->panelGeometry();
    // The lower bound shows that the long record really stretches the panel; the extra pixel above
    // allows for rounding of the 90 %.
    EXPECT_GT(panel.height(), window.height() / 2);
    EXPECT_LE(panel.height(), window.height() * 9 / 10 + 1);
    const QStringList shown = labels(sheet);
    EXPECT_TRUE(shown.contains(QStringLiteral("Dettagli cliente")));
    // First and last word of "Giulia  Maria Rossi": the middle name and the double blank don't
    // count.
    EXPECT_TRUE(shown.contains(QStringLiteral("GR")));
    EXPECT_TRUE(shown.contains(QStringLiteral("@giulia")));
    EXPECT_EQ(sheet->findChild<QLabel*>("recordChurnBadge")->property("badgeLabel").toString(),
              QStringLiteral("Attivo · Nuovo"));
    // No thousands separator and a decimal comma. The next check has its amount sent as the text
    // "19.9", which must still be read as a number and padded to 19,90.
    EXPECT_TRUE(shown.contains(QStringLiteral("€ 1234,50")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Ultimo pagamento: € 19,90 · 1 mag 2024 · Mensile")));

    // Medical: the clinical rows through the row filter, then the lock notice.
    QStringList medical;
    // Each value label carries the name of its row as a property, so joining the two checks that a
    // value stands in the right row and not merely somewhere on the sheet.
    for (QLabel* v : sheet->findChildren<QLabel*>("recordValue"))
        if (v->isVisibleTo(sheet))
            medical << v->property("rowLabel").toString() + u'=' + v->text();
    // 72.456 is rounded to one decimal, and the height of 177.6 to a whole number.
    EXPECT_TRUE(medical.contains(QStringLiteral("Peso=72.5 kg")));
    EXPECT_TRUE(medical.contains(QStringLiteral("Altezza=178 cm")));
    const QStringList t = titles(sheet);
    const qsizetype clinical = t.indexOf(QStringLiteral("Dati clinici"));
    ASSERT_GE(clinical, 0);
    // Two neighbouring parts share this title: the section with the rows and, right after it, the
    // notice that the health data is locked. The weight is still shown, so the flag adds the
    // notice but doesn't remove the rows.
    EXPECT_EQ(t.lastIndexOf(QStringLiteral("Dati clinici")), clinical + 1) << t.join(u',').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Peso, massa grassa, allergie e condizioni mediche sono visibili solo al cliente "
                                              "e al suo trainer/nutrizionista (con consenso).")));
    // A trainer: no personal-data or document frame to fill, no card section, the notes.
    EXPECT_FALSE(t.contains(QStringLiteral("Anagrafica")));
    EXPECT_FALSE(t.contains(QStringLiteral("Documento d'identità")));
    EXPECT_TRUE(t.contains(QStringLiteral("Note interne (1)")));
    EXPECT_TRUE(t.contains(QStringLiteral("Abbonamenti (1)")));

    // The subscription: "ACTIVE" (a key of another case) reads Italian in grey; expanded it renews
    // automatically.
    RecordListView* subs = nullptr;
    // A list is recognised by the kind of its first item, since subscriptions and appointments use
    // the same view class.
    for (RecordListView* v : sheet->findChildren<RecordListView*>())
        if (v->recordModel()->item(0).kind == clientrecord::RecordListItem::subscriptionCard)
            subs = v;
    ASSERT_TRUE(subs);
    const QModelIndex first = subs->recordModel()->index(0);
    EXPECT_EQ(first.data(RecordListModel::BadgeRole).toString(), QStringLiteral("Attivo"));
    // The label is found without regard to case, the colour only by the exact key, so "ACTIVE"
    // gets the right word and the fallback colour.
    EXPECT_EQ(first.data(RecordListModel::BadgeColorRole).value<QColor>(), RecordPalette::grey);
    EXPECT_FALSE(first.data(RecordListModel::TextRole).toString().contains(QStringLiteral("Si rinnova")));
    const int collapsed = subs->height();
    // visualRect is in viewport coordinates, so the click must go to the viewport and not to the
    // view.
    tap(subs->viewport(), subs->visualRect(first).center());
    EXPECT_TRUE(first.data(RecordListModel::TextRole).toString().contains(QStringLiteral("Si rinnova: Sì, automaticamente")));
    // The view has to grow with its expanded item; otherwise the added lines would be cut off.
    EXPECT_GT(subs->height(), collapsed);

    // Appointments: the coming one at 45.5 in whole euros; the recent NO_SHOW after the history line.
    RecordTapLine* history = nullptr;
    // Picked by its prefix, because other parts of the record can have tap lines too.
    for (RecordTapLine* l : sheet->findChildren<RecordTapLine*>())
        if (l->text().startsWith(QStringLiteral("Storico: ")))
            history = l;
    ASSERT_TRUE(history);
    EXPECT_EQ(history->text(), QStringLiteral("Storico: 3 completati · 1 no-show"));
    QListView* past = history->parentWidget()->findChild<QListView*>("recordHistoryList");
    // Before the tap the list may be missing or just hidden; both pass. That is why it is looked
    // up again afterwards instead of reusing this pointer.
    EXPECT_FALSE(past && past->isVisibleTo(sheet));
    tap(history);
    past = history->parentWidget()->findChild<QListView*>("recordHistoryList");
    ASSERT_TRUE(past);
    EXPECT_TRUE(past->isVisibleTo(sheet));
    const QModelIndex recent = past->model()->index(0, 0);
    // The status is "NO_SHOW" in the data. Unlike a subscription, an appointment finds its colour
    // without regard to case too, hence red and not grey.
    EXPECT_EQ(recent.data(RecordListModel::BadgeRole).toString(), QStringLiteral("no-show"));
    EXPECT_EQ(recent.data(RecordListModel::BadgeColorRole).value<QColor>(), RecordPalette::red);
    bool wholeEuros = false;
    // Looks through the first item of each list, so the check doesn't depend on where the
    // appointments stand. 45.5 rounds up to 46, and "pending" reads "In attesa".
    for (RecordListView* v : sheet->findChildren<RecordListView*>())
        wholeEuros |= v->recordModel()
                          ->index(0)
                          .data(RecordListModel::TextRole)
                          .toString()
                          .contains(QStringLiteral("€ 46 | In attesa"));
    EXPECT_TRUE(wholeEuros);

    // CRM: extra rows only, so a chevron and no rows until the card is tapped.
    auto* crm = qobject_cast<RecordSection*>(byTitle(sheet, QStringLiteral("CRM")));
    ASSERT_TRUE(crm);
    // external_id belongs to the rows held back until the card is open, so its value must be
    // absent first and present after the tap.
    EXPECT_FALSE(labels(crm).contains(QStringLiteral("EXT-1")));
    tap(crm);
    EXPECT_TRUE(labels(crm).contains(QStringLiteral("EXT-1")));
}

// An empty object is a valid record, not a failure: the sheet must build without any block and
// fill in its placeholders.
TEST_F(ClientRecordSheet, EmptyRecordShowsHeaderPlaceholderAndNotes)
{
    backend().on("GET", kRecordPath, Reply::json(QJsonObject{}));
    ClientFullDetailsSheet* sheet = open();
    const QStringList shown = labels(sheet);
    EXPECT_TRUE(shown.contains(QStringLiteral("—")));
    // The dash that replaces the missing name also passes through the initials, which keep it as
    // it is.
    EXPECT_EQ(sheet->findChild<QLabel*>("recordInitials")->text(), QStringLiteral("—"));
    EXPECT_FALSE(sheet->findChild<QLabel*>("recordChurnBadge"));
    // Compared as a whole, so an extra section or a changed order fails too. The notes stay with a
    // count of 0, while other blocks without data leave no title.
    EXPECT_EQ(titles(sheet), (QStringList{QStringLiteral("Dati medici"), QStringLiteral("Note interne (0)")}));
}

// Uses the same empty record as the trainer's test above, so the additional titles come from the
// role and not from the data.
TEST_F(OwnerRecordSheet, OwnerGetsTheFramesToFillAndTheCards)
{
    backend().on("GET", kRecordPath, Reply::json(QJsonObject{}));
    ClientFullDetailsSheet* sheet = open();
    const QStringList t = titles(sheet);
    EXPECT_TRUE(t.contains(QStringLiteral("Anagrafica")));
    EXPECT_TRUE(t.contains(QStringLiteral("Documento d'identità")));
    EXPECT_TRUE(t.contains(QStringLiteral("Tessere (0)")));
    QStringList actions;
    for (QLabel* a : sheet->findChildren<QLabel*>("recordSectionEdit"))
        actions << a->property("action").toString();
    // Exactly two sections offer an action, and both say "Aggiungi" since there is no data yet.
    EXPECT_EQ(actions, (QStringList{QStringLiteral("Aggiungi"), QStringLiteral("Aggiungi")}));
}

// A plain TEST, because the role is fixed when the fixture is built: each pass makes its own
// fixture, with its own backend and window, and drops it at the end.
TEST(ClientRecordRoles, NotesFollowTheViewersRole)
{
    const struct {
        const char* role;
        bool notes;
    } cases[] = {{"client", false}, {"nutritionist", true}, {"staff", true}, {"front", false}};
    for (const auto& c : cases) {
        RecordSheetFixture f{QString::fromLatin1(c.role)};
        f.backend().on("GET", kRecordPath, Reply::json(QJsonObject{}));
        fireAndForget(showClientFullDetailsSheet(&f.window, f.c(), QStringLiteral("c-1")), "[test]");
        ClientFullDetailsSheet* sheet = f.sheetContent<ClientFullDetailsSheet>();
        // Fatal, since the wait below would use a null sheet.
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(waitUntil([&] { return !sheet->isLoading(); }));
        bool notes = false;
        // Matched by prefix because the title ends in the count. Visibility isn't looked at, so
        // even a hidden notes section would count as shown to that role.
        for (QWidget* w : sheet->findChildren<QWidget*>())
            notes |= w->property("title").toString().startsWith(QStringLiteral("Note interne"));
        EXPECT_EQ(notes, c.notes) << c.role;
    }
}

TEST_F(ClientRecordSheet, FailuresShowTheDetailOrTheFixedText)
{
    // A detail is shown when it has a value, with the number 42 turned into text. A null detail, a
    // body that isn't JSON and a JSON list in place of an object all fall back to the fixed text.
    const struct {
        const char* name;
        Reply reply;
        const char* text;
    } cases[] = {
        {"a list is no record", Reply::json(QJsonArray{}), "Impossibile caricare i dettagli"},
        {"a numeric detail", Reply::json(QJsonObject{{"detail", 42}}, 422), "42"},
        {"a detail", Reply::json(QJsonObject{{"detail", "Cliente non trovato"}}, 404), "Cliente non trovato"},
        {"a null detail", Reply::json(QJsonObject{{"detail", QJsonValue()}}, 500), "Impossibile caricare i dettagli"},
        {"no JSON", Reply::jsonText("<html>", 502), "Impossibile caricare i dettagli"},
    };
    for (const auto& c : cases) {
        // The same path is registered again on each pass, so the newest answer has to replace the
        // one before.
        backend().on("GET", kRecordPath, c.reply);
        ClientFullDetailsSheet* sheet = open();
        EXPECT_EQ(sheet->bodyState(), QStringLiteral("error")) << c.name;
        EXPECT_EQ(sheet->findChild<QLabel*>("recordError")->text(), QString::fromUtf8(c.text)) << c.name;
        EXPECT_FALSE(testutil::visibleButton(sheet, QStringLiteral("Riprova"))) << c.name;
        // The old sheet must be gone from the overlay before the next pass, where open() looks up
        // the sheet content anew.
        AppSheet::of(sheet)->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(ClientRecordSheet, AnIdWithASlashStaysOneSegment)
{
    // A route with a placeholder is needed here, as kRecordPath holds only the id c-1.
    backend().on("GET", "/api/clients/:id/full-details", Reply::json(QJsonObject{}));
    open(QStringLiteral("a/b"));
    QStringList paths;
    // Filtered by the ending, so that other requests don't disturb the comparison.
    for (const standin::RecordedRequest& r : backend().requests())
        if (r.path.endsWith(QStringLiteral("/full-details")))
            paths << r.path;
    // The slash must be sent as %2F. Left as it is, it would split the id in two and address
    // another path.
    EXPECT_EQ(paths, QStringList{QStringLiteral("/api/clients/a%2Fb/full-details")});
}

TEST_F(ClientRecordSheet, OnlyTheNewestOfOverlappingLoadsIsStored)
{
    int calls = 0;
    // The counter goes up when a request arrives, not when it is answered, so the first name
    // belongs to the first request even though its answer comes last.
    backend().on("GET", kRecordPath, [&calls](const standin::RecordedRequest&) {
        ++calls;
        const QJsonObject identity{{"display_name", calls == 1 ? "Vecchio Nome" : "Nuovo Nome"}};
        Reply r = Reply::json(QJsonObject{{"identity", identity}});
        // Long enough that this answer can't come by itself during the test; answerDelayedNow()
        // releases it.
        if (calls == 1)
            r.withDelay(60000);
        return r;
    });
    ClientFullDetailsSheet* sheet = open(QStringLiteral("c-1"), false);
    // The second load may start only once the first request has reached the backend; otherwise the
    // two could swap numbers and names.
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    fireAndForget(sheet->load(), "[test]");
    ASSERT_TRUE(waitUntil([&] { return sheet->storedLoads() == 1; }));
    EXPECT_TRUE(labels(sheet).contains(QStringLiteral("Nuovo Nome")));
    // The first answer now arrives last: it is not stored.
    backend().answerDelayedNow();
    // finishedLoads also counts a load whose answer was dropped, storedLoads doesn't. Waiting for
    // 2 finished loads proves that the old answer was handled before the checks that it changed
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return sheet->finishedLoads() == 2; }));
    EXPECT_EQ(sheet->storedLoads(), 1);
    EXPECT_TRUE(labels(sheet).contains(QStringLiteral("Nuovo Nome")));
    EXPECT_FALSE(labels(sheet).contains(QStringLiteral("Vecchio Nome")));
}

TEST_F(ClientRecordSheet, AReloadKeepsTheRecordShownAndTheFlags)
{
    backend().on("GET", kRecordPath, Reply::json(recordObject(kFullRecord)));
    ClientFullDetailsSheet* sheet = open();
    tap(qobject_cast<RecordSection*>(byTitle(sheet, QStringLiteral("CRM"))));
    // The delay holds the second load open so that the state in between can be checked.
    backend().on("GET", kRecordPath, Reply::json(recordObject(kFullRecord)).withDelay(60000));
    fireAndForget(sheet->load(), "[test]");
    ASSERT_TRUE(waitUntil([&] { return backend().requestsTo("GET", kRecordPath).size() == 2; }));
    // The spinner belongs to the first load; a reload leaves the present record in place until the
    // new one is stored.
    EXPECT_EQ(sheet->bodyState(), QStringLiteral("record"));
    backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return sheet->storedLoads() == 2; }));
    // Looked up again because storing a record may replace the section widgets, and the earlier
    // pointer could then dangle. The expanded state must outlive such a change.
    auto* crm = qobject_cast<RecordSection*>(byTitle(sheet, QStringLiteral("CRM")));
    ASSERT_TRUE(crm);
    EXPECT_TRUE(crm->isExpanded());
    EXPECT_TRUE(labels(crm).contains(QStringLiteral("EXT-1")));
}

TEST_F(ClientRecordSheet, ASheetClosedWhileLoadingIgnoresTheLateAnswer)
{
    backend().on("GET", kRecordPath, Reply::json(recordObject(kFullRecord)).withDelay(60000));
    // A QPointer turns null when the sheet is destroyed, which a plain pointer wouldn't show.
    QPointer<ClientFullDetailsSheet> sheet = open(QStringLiteral("c-1"), false);
    ASSERT_TRUE(waitUntil([&] { return backend().requestsTo("GET", kRecordPath).size() == 1; }));
    EXPECT_EQ(sheet->bodyState(), QStringLiteral("spinner"));
    AppSheet::of(sheet)->close();
    // processEvents() doesn't reliably run deferred deletes posted at this level, so they are sent
    // explicitly. The sheet must really be destroyed before the answer is released, or the test
    // wouldn't cover the late case.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(sheet.isNull());
    backend().answerDelayedNow();
    // Proves that the answer was sent in full; the events processed next give any leftover
    // continuation the chance to run against the destroyed sheet.
    ASSERT_TRUE(waitUntil([&] { return backend().requestsTo("GET", kRecordPath).first().answeredStatus == 200; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(overlay->sheets().isEmpty());
}

TEST_F(ClientRecordSheet, MigratedConsentsKeepTheAnswersOrder)
{
    // Sent as raw text because QJsonObject sorts its keys: built as an object, "images" would come
    // first and the order under test would be lost.
    backend().on("GET", kRecordPath, Reply::jsonText(R"({"consent": {"migration_consent":
        {"privacy": true, "marketing_sms": false, "newsletter": true, "images": "true", "privacy_date": "2023-09-01"},
        "professional_grants": [{"status": "active", "professional_role": "trainer", "consent_scope": "diet"},
                                {"status": "revoked", "professional_role": "nutritionist", "consent_scope": "weight"}]}})"));
    ClientFullDetailsSheet* sheet = open();
    QStringList chips;
    // Folds label and colour into one string, "+" for green and "-" for any other colour.
    for (QLabel* chip : sheet->findChildren<QLabel*>("recordConsentChip"))
        chips << chip->property("badgeLabel").toString() + u'/'
                     + (chip->property("badgeColor").value<QColor>() == RecordPalette::green ? u'+' : u'-');
    // images is the text "true" and not a boolean, so it counts as not given. privacy_date gets no
    // chip but a line of its own below.
    EXPECT_EQ(chips,
              (QStringList{"Privacy/+", "Marketing SMS/-", "Newsletter/+", "Uso immagini/-"}));
    const QStringList shown = labels(sheet);
    EXPECT_TRUE(shown.contains(QStringLiteral("Data consenso: 1 set 2023")));
    // Only the active grant is listed, with role and scope as sent; the revoked one is left out.
    EXPECT_TRUE(shown.contains(QStringLiteral("• trainer — diet")));
    EXPECT_FALSE(shown.contains(QStringLiteral("• nutritionist — weight")));
}
