/*
 * Checks the staff documents page on three levels: the pure rules that turn JSON into rows, counts
 * and cells, the screen driven against a scripted backend, and the pixels and texts its list
 * paints. The sd helpers build the members and subscription buckets that the tests share, and the
 * expected numbers and names depend on that data. The fixture sets up the replies first, then
 * open() creates the screen and waits for its rows. Several tests use the pure rules or a full
 * repaint as the reference for what the screen does in smaller steps.
 */
#include "workspaces/front_desk/documents/staff_documents_screen.h"

#include "core/theme/certificate_palette.h"
#include "core/theme/theme.h"
#include "features/records/certificate_detail_sheet.h"
#include "features/records/member_documents_provider.h"
#include "kit/pull_refresh_area.h"
#include "kit/shimmer.h"
#include "kit/stat_card.h"
#include "support/record_fixture.h"
#include "support/screen_texts.h"
#include "workspaces/front_desk/documents/staff_documents_rules.h"
#include "workspaces/front_desk/documents/staff_documents_view.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

using standin::Reply;
using testutil::waitUntil;
using namespace staffdocs;

namespace {

const QString kSdDocs = QStringLiteral("/api/staff/members/documents");
const QString kSdBuckets = QStringLiteral("/api/staff/subscription-buckets");

// The username is derived from the name, so "Franco Rosa" becomes "franco.rosa". The search tests
// use the dot to match a username where the name itself would not match.
QJsonObject sdMember(const QString& id, const QString& name, const QJsonValue& cert, const QJsonValue& waiver = QJsonValue::Null)
{
    QJsonObject m{{"name", name}, {"username", name.toLower().replace(' ', '.')}, {"medical_certificate", cert}, {"waiver", waiver}};
    // An empty id leaves the key out altogether, which gives a row that cannot be opened.
    if (!id.isEmpty())
        m.insert("id", id);
    return m;
}

// The expiry date is the same for every status, so the groups the tests expect follow from the
// status and not from comparing dates. Without an approval argument the key is absent, as for a
// certificate with no review state.
QJsonObject sdCert(const QString& status, const QString& approval = {})
{
    QJsonObject c{{"id", 5}, {"status", status}, {"filename", "c.pdf"}, {"expiration_date", "2027-01-01"}};
    if (!approval.isEmpty())
        c.insert("approval_status", approval);
    return c;
}

// Seven members that between them cover each group: valid, pending, missing twice, rejected,
// expiring and expired. Changing one changes the counters, the filter results and the row
// positions expected in several tests.
QJsonArray sdMembers()
{
    return QJsonArray{sdMember("m1", "Anna Bianchi", sdCert("valid")),
                      sdMember("m2", "Bruno Verdi", sdCert("expired", "pending")),
                      sdMember("m3", "Carla Neri", QJsonValue::Null),
                      sdMember("m4", "Dario Gialli", sdCert("expired", "rejected")),
                      sdMember("m5", "Elisa Blu", sdCert("expiring"), QJsonObject{{"id", "w5"}}),
                      sdMember("m6", "Franco Rosa", sdCert("expired")),
                      sdMember("", "Gina Senzaid", QJsonValue::Null)};
}

// Carries deliberate oddities: a bare 7 among the expiring rows, text where a list belongs, and a
// fractional count. The expiring count says 3 while that bucket holds two usable rows, so a test
// can tell whether a number came from the counts or from the rows.
QJsonObject sdBuckets()
{
    return QJsonObject{{"buckets", QJsonObject{{"annual", QJsonArray{QJsonObject{{"id", "a1"}, {"name", "Ada"}, {"days_remaining", 45}}}},
                                               {"trimester", QJsonArray{QJsonObject{{"id", "t1"}, {"name", "Tea"}}}},
                                               {"expiring", QJsonArray{QJsonObject{{"id", "e1"}, {"name", "Eva"}, {"days_remaining", 30}},
                                                                       QJsonObject{{"id", "e2"}, {"name", "Ivo"}, {"days_remaining", 3}}, 7}},
                                               {"expired", QJsonArray{QJsonObject{{"id", "x1"}, {"name", "Ugo"}}}},
                                               {"broken", "not a list"}}},
                       {"counts", QJsonObject{{"annual", 1.9}, {"trimester", 1}, {"expiring", 3}, {"expired", 1}}}};
}

// Keeps the order of the rows, so comparing the result checks the sorting along with the contents.
QStringList sdNames(const QList<QJsonObject>& rows)
{
    QStringList out;
    for (const QJsonObject& r : rows)
        out << displayName(r);
    return out;
}

} // namespace

TEST(StaffDocumentsRules, PriorityFiltersCountersAndSearch)
{
    // A lower number sorts earlier. The approval is looked at before the status: an expired
    // certificate that is pending gives -1 and a valid one that was rejected gives 0, ahead of a
    // plainly expired one at 1. A missing certificate gives 3, and a status the rules do not know
    // ranks with the valid ones at 4.
    const struct {
        QJsonValue cert;
        int priority;
    } priorities[] = {{QJsonValue::Null, 3},
                      {sdCert("expired", "pending"), -1},
                      {sdCert("valid", "rejected"), 0},
                      {sdCert("expired"), 1},
                      {sdCert("expiring"), 2},
                      {sdCert("valid"), 4},
                      {sdCert("weird"), 4}};
    for (const auto& k : priorities)
        EXPECT_EQ(certPriority(certificateOf(sdMember("x", "X", k.cert))), k.priority)
            << QJsonDocument(k.cert.toObject()).toJson().toStdString();

    const QJsonArray members = sdMembers();
    // Pending and expired first; each member in one group.
    const QList<QJsonObject> all = prepareDocuments(members, {}, {});
    EXPECT_EQ(displayName(all.first()), "Bruno Verdi");
    EXPECT_EQ(displayName(all.at(1)), "Dario Gialli");
    // The five counters add up to the seven members, 1 + 3 + 1 + 1 + 1, because a member is
    // counted in one group alone.
    const DocCounts c = docCounts(members);
    EXPECT_EQ(c.pending, 1);
    EXPECT_EQ(c.missing, 3); // none twice, and the rejected one
    EXPECT_EQ(c.expired, 1);
    EXPECT_EQ(c.expiring, 1);
    EXPECT_EQ(c.valid, 1);
    QJsonArray withUnknown = members;
    // An empty status counts as valid, which takes that counter from 1 to 2.
    withUnknown.append(sdMember("m9", "Zeno", sdCert("")));
    EXPECT_EQ(docCounts(withUnknown).valid, 2);
    // The rejected member is listed among the missing and comes first, since priority 0 sorts
    // before 3.
    EXPECT_EQ(sdNames(prepareDocuments(members, "missing", {})), (QStringList{"Dario Gialli", "Carla Neri", "Gina Senzaid"}));
    EXPECT_EQ(sdNames(prepareDocuments(members, "pending", {})), QStringList{"Bruno Verdi"});
    // Bruno and Dario have expired certificates too, but their approval state has already put them
    // in other groups.
    EXPECT_EQ(sdNames(prepareDocuments(members, "expired", {})), QStringList{"Franco Rosa"});
    // One character filters nothing; two search name or username in any case, untrimmed.
    EXPECT_EQ(prepareDocuments(members, {}, "a").size(), members.size());
    EXPECT_EQ(sdNames(prepareDocuments(members, {}, "NE")), QStringList{"Carla Neri"});
    // The text "o.r" occurs in the username "franco.rosa" and in none of the names, so this match
    // proves that usernames are searched.
    EXPECT_EQ(sdNames(prepareDocuments(members, {}, "o.r")), QStringList{"Franco Rosa"});
    // Blanks are part of the search text. Two of them match nothing, while the single one below
    // matches the gap in "Carla Neri".
    EXPECT_TRUE(prepareDocuments(members, {}, "  neri").isEmpty());
    EXPECT_EQ(sdNames(prepareDocuments(members, {}, " neri")), QStringList{"Carla Neri"});
    // Both the noun and the verb forms have to follow the number, so 1 and a larger count are
    // checked for each banner.
    EXPECT_EQ(pendingBannerText(1), "1 certificato da verificare");
    EXPECT_EQ(pendingBannerText(4), "4 certificati da verificare");
    EXPECT_EQ(expiringBannerText(3), "3 abbonamenti in scadenza");
    EXPECT_EQ(expiringBannerText(1), "1 abbonamento in scadenza");
}

TEST(StaffDocumentsRules, BucketsFlattenSortAndCount)
{
    const QJsonObject a = sdBuckets();
    const QList<QJsonObject> flat = flattenBuckets(a);
    // One annual, one trimester, two expiring and one expired row make five.
    EXPECT_EQ(flat.size(), 5); // the number and the text are skipped
    // Flattening loses the grouping, so each row has to carry its bucket's name for the filter,
    // the sorting and the cells.
    for (const QJsonObject& r : flat)
        EXPECT_FALSE(r.value("bucket").toString().isEmpty());
    // Expiring rows come first, the fewest days leading: Ivo with 3 before Eva with 30. The
    // expired row follows, then the annual and trimester ones.
    const QStringList ordered{"Ivo", "Eva", "Ugo", "Ada", "Tea"};
    EXPECT_EQ(sdNames(prepareSubscriptions(a, {}, {})), ordered);
    EXPECT_EQ(sdNames(prepareSubscriptions(a, "expiring", {})), (QStringList{"Ivo", "Eva"}));
    // The count 1.9 is cut to 1 and not rounded to 2.
    EXPECT_EQ(bucketCount(a, "annual"), 1);
    // A bucket that is absent from the counts gives 0, as does an object with no counts at all.
    EXPECT_EQ(bucketCount(a, "semester"), 0);
    EXPECT_EQ(bucketCount(QJsonObject{}, "expired"), 0);
    EXPECT_TRUE(prepareSubscriptions(QJsonObject{}, {}, {}).isEmpty());
}

TEST(StaffDocumentsRules, DesktopCellsFollowTheNarrowRules)
{
    // The cases run from the most exact information to none. A date is shown as such under either
    // key, otherwise the days left are used, and a row with neither gets a dash. Zero days read
    // "scade oggi", and -2 reads "scaduto da 2g" in the expired colour even though the bucket is
    // annual. An expired row without days counts as 0.
    const struct {
        QJsonObject row;
        QString text;
        QColor colour;
    } ends[] = {
        {{{"bucket", "annual"}, {"ends_at", "2025-06-30T09:00:00Z"}},
         "30 giu 2025",
         AppColors::textSecondary},
        {{{"bucket", "annual"}, {"end_date", "2025-06-30"}},
         "30 giu 2025",
         AppColors::textSecondary},
        {{{"bucket", "annual"}, {"days_remaining", 45}}, "45 g rimasti", AppColors::textSecondary},
        {{{"bucket", "expiring"}, {"days_remaining", 30}},
         "30 g rimasti",
         CertificatePalette::expiring},
        {{{"bucket", "expiring"}, {"days_remaining", 0}},
         "scade oggi",
         CertificatePalette::expiring},
        {{{"bucket", "annual"}, {"days_remaining", -2}},
         "scaduto da 2g",
         CertificatePalette::expired},
        {{{"bucket", "expired"}}, "scaduto da 0g", CertificatePalette::expired},
        {{{"bucket", "annual"}}, "—", AppColors::textSecondary},
    };
    for (const auto& k : ends) {
        const Cell cell = subEndCell(k.row);
        EXPECT_EQ(cell.text, k.text);
        EXPECT_EQ(cell.colour, k.colour) << k.text.toStdString();
    }
    // A rejected certificate keeps its file and reads "Rifiutato".
    const QJsonObject rejected = sdMember("m4", "Dario", sdCert("expired", "rejected"));
    EXPECT_EQ(docFileCell(rejected).text, "c.pdf");
    EXPECT_EQ(docStatusPill(docStatusKey(rejected)).text, "Rifiutato");
    const QJsonObject none = sdMember("m3", "Carla", QJsonValue::Null);
    EXPECT_EQ(docFileCell(none).text, "Nessun certificato");
    EXPECT_EQ(docStatusPill(docStatusKey(none)).text, "Mancante");
    // Pending wins over expired here as well, so the pill agrees with the group the member is
    // counted in.
    EXPECT_EQ(docStatusPill(docStatusKey(sdMember("m2", "B", sdCert("expired", "pending")))).text, "Da verificare");
    // A certificate without a file name gets a dash, while no certificate at all gets the words
    // "Nessun certificato" above. The two cases must stay distinguishable.
    QJsonObject noFile = sdCert("valid");
    noFile.remove("filename");
    noFile.remove("expiration_date");
    EXPECT_EQ(docFileCell(sdMember("m", "N", noFile)).text, "—");
    EXPECT_EQ(docExpiryCell(sdMember("m", "N", noFile)).text, "—");
}

// Runs the real screen inside the record fixture's window, signed in with the staff role. Tests
// that need other replies set them on the backend before calling open(), since the screen requests
// its data as it starts.
class StaffDocumentsScreenTest : public ::testing::Test, public RecordSheetFixture {
protected:
    StaffDocumentsScreenTest()
        : RecordSheetFixture(QStringLiteral("staff"))
    {
        // Ordinary replies for both lists are in place before any test body runs. A later on() for
        // the same path takes over from them.
        backend().on("GET", kSdDocs, Reply::json(sdMembers()));
        backend().on("GET", kSdBuckets, Reply::json(sdBuckets()));
    }
    // Sizes the window and the screen alike, because the width decides between the narrow and the
    // desktop layout. Returning only after rows have arrived lets the tests read the model
    // straight away.
    StaffDocumentsScreen* open(int width)
    {
        window.resize(width, 900);
        screen = new StaffDocumentsScreen(c(), &window);
        screen->setGeometry(0, 0, width, 900);
        screen->show();
        // Puts the screen beneath its siblings in the window, so that it does not cover sheets
        // opened over it.
        screen->lower();
        waitUntil([&] { return screen->model()->rowCount() > 0; });
        return screen;
    }
    // More than one widget may carry the same name, so the first one visible within the screen is
    // taken. A null result means that nothing of that name is on show, which several tests check
    // for.
    QWidget* named(const QString& name)
    {
        for (QWidget* w : screen->findChildren<QWidget*>(name))
            if (w->isVisibleTo(screen))
                return w;
        return nullptr;
    }
    // A counter is either a tile with a number or a box around a StatCard, and both are reduced to
    // text here. A missing counter gives an empty string, which equals no expected number.
    QString tileValue(const QString& key)
    {
        QWidget* w = named("docsStat_" + key);
        if (auto* tile = qobject_cast<StaffDocsStatTile*>(w))
            return QString::number(tile->count());
        auto* card = w ? w->findChild<StatCard*>() : nullptr;
        return card ? card->value() : QString();
    }
    // Calls click() on the widget itself, so the tap does not depend on its position or on what
    // lies over it. The function returns void because the fatal assertions inside need that, and
    // they end this helper but not the calling test.
    void tap(const QString& name)
    {
        QWidget* w = named(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        if (auto* tile = qobject_cast<StaffDocsStatTile*>(w))
            tile->click();
        else if (auto* box = qobject_cast<StaffDocsTapBox*>(w))
            box->click();
        else
            FAIL() << name.toStdString();
    }
    // Reads the model and not the screen, so rows scrolled out of view are included.
    QStringList shownNames()
    {
        QStringList out;
        for (int i = 0; i < screen->model()->rowCount(); ++i)
            out << displayName(screen->model()->row(i));
        return out;
    }
    int requests(const QString& path) { return backend().requestsTo("GET", path).size(); }

    // A QPointer, so it turns null when a test deletes the screen, or when the window does so at
    // the end.
    QPointer<StaffDocumentsScreen> screen;
};

TEST_F(StaffDocumentsScreenTest, NarrowCountersBannersModesAndFailures)
{
    ASSERT_NE(open(800), nullptr);
    EXPECT_FALSE(screen->isDesktop());
    // The subscriptions are not requested until their mode is opened.
    EXPECT_EQ(requests(kSdBuckets), 0);
    EXPECT_EQ(static_cast<QLabel*>(named("docsPendingBannerText"))->text(), "1 certificato da verificare");
    EXPECT_EQ(tileValue("missing"), "3");
    EXPECT_EQ(tileValue("valid"), "1");
    // A second tap on "Scaduti" clears its filter.
    tap("docsStat_expired");
    EXPECT_EQ(shownNames(), QStringList{"Franco Rosa"});
    tap("docsStat_expired");
    EXPECT_EQ(screen->docFilter(), "");
    // All seven members are back, the one without an id included.
    EXPECT_EQ(shownNames().size(), 7);
    // Search from two characters; the counters stay.
    screen->searchField()->setText("e");
    EXPECT_EQ(shownNames().size(), 7);
    screen->searchField()->setText("bianchi");
    EXPECT_EQ(shownNames(), QStringList{"Anna Bianchi"});
    // The counters still describe all members while the list shows a single one.
    EXPECT_EQ(tileValue("missing"), "3");
    ASSERT_NE(named("docsSearchClear"), nullptr);

    // Subscriptions: its own list, a banner that toggles its filter.
    static_cast<QPushButton*>(named("docsModeSubscriptions"))->click();
    // Changing mode empties the search in the state and in the field, so the old text does not
    // filter the other list.
    EXPECT_EQ(screen->search(), "");
    EXPECT_EQ(screen->searchField()->text(), "");
    ASSERT_TRUE(waitUntil([&] { return named("docsExpiringBannerText") != nullptr; }));
    // The 3 comes from the server's counts. The list behind the banner has two rows, as the filter
    // shows a few lines down.
    EXPECT_EQ(static_cast<QLabel*>(named("docsExpiringBannerText"))->text(), "3 abbonamenti in scadenza");
    EXPECT_EQ(tileValue("annual"), "1");
    tap("docsExpiringBannerTap");
    EXPECT_EQ(screen->subFilter(), "expiring");
    EXPECT_EQ(shownNames(), (QStringList{"Ivo", "Eva"}));
    tap("docsExpiringBannerTap");
    EXPECT_EQ(screen->subFilter(), "");
    // Back: filters and search cleared, nothing requested again.
    screen->toggleSubFilter("expired");
    // The request totals are noted before three mode changes. They must not move, because both
    // lists have been loaded and are reused.
    const int docsBefore = requests(kSdDocs);
    const int bucketsBefore = requests(kSdBuckets);
    static_cast<QPushButton*>(named("docsModeDocuments"))->click();
    static_cast<QPushButton*>(named("docsModeSubscriptions"))->click();
    static_cast<QPushButton*>(named("docsModeDocuments"))->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->subFilter(), "");
    EXPECT_EQ(requests(kSdDocs), docsBefore);
    EXPECT_EQ(requests(kSdBuckets), bucketsBefore);
    EXPECT_EQ(shownNames().size(), 7);

    // A failed load shows its text; pulling asks again.
    backend().on("GET", kSdDocs, Reply::json(QJsonObject{{"detail", "Archivio non disponibile"}}, 500));
    // Puts the area in the state a real pull leaves it in, since the signal alone is emitted
    // below. The check after the wait then shows that a failed load ends the spinner too.
    screen->pullArea()->setRefreshing(true);
    Q_EMIT screen->pullArea()->refreshRequested();
    ASSERT_TRUE(waitUntil([&] {
        auto* e = static_cast<QLabel*>(named("docsError"));
        return e && e->text() == "Errore: Archivio non disponibile";
    })) << (named("docsError") ? static_cast<QLabel*>(named("docsError"))->text().toStdString() : std::string("no error label"));
    EXPECT_FALSE(screen->pullArea()->isRefreshing());
    backend().on("GET", kSdDocs, Reply::json(sdMembers()));
    Q_EMIT screen->pullArea()->refreshRequested();
    // Both conditions are needed: the list has to replace the error text, and its rows have to be
    // the full set again.
    ASSERT_TRUE(waitUntil([&] { return named("docsList") != nullptr && screen->model()->rowCount() == 7; }));
}

TEST_F(StaffDocumentsScreenTest, DesktopTableCountsHoverAndResize)
{
    ASSERT_NE(open(1280), nullptr);
    EXPECT_TRUE(screen->isDesktop());
    EXPECT_NE(named("docsStrip"), nullptr);
    // With an empty search there is nothing to clear, so the button is not shown.
    EXPECT_EQ(named("docsSearchClear"), nullptr);
    // "Mancanti" counts what it lists: the pending member apart.
    EXPECT_EQ(tileValue("missing"), "3");
    tap("docsStat_missing");
    EXPECT_FALSE(shownNames().contains("Bruno Verdi"));
    EXPECT_EQ(shownNames().size(), 3);
    // A hovered row lightens under a hand.
    QListView* list = screen->list();
    EXPECT_EQ(list->viewport()->cursor().shape(), Qt::PointingHandCursor);
    const QRect second = list->visualRect(screen->model()->index(1, 0));
    // The event is made by hand and sent to the viewport, so the test does not depend on where the
    // real pointer is.
    QMouseEvent move(QEvent::MouseMove, second.center(), list->viewport()->mapToGlobal(second.center()), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
    EXPECT_EQ(screen->delegate()->hoveredRow, 1);
    QImage shot = list->viewport()->grab().toImage();
    // Three pixels in from the left edge lies clear of the texts, so the sample is the row's
    // background. The same spot on the first row gives the colour without hover.
    const QColor lit = shot.pixelColor(second.left() + 3, second.center().y());
    const QRect first = list->visualRect(screen->model()->index(0, 0));
    const QColor plain = shot.pixelColor(first.left() + 3, first.center().y());
    EXPECT_GT(lit.lightness(), plain.lightness());
    // Leaving the list resets the row to -1, otherwise the last one would stay lit after the
    // pointer has gone.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(list->viewport(), &leave);
    EXPECT_EQ(screen->delegate()->hoveredRow, -1);

    // Narrowing the window keeps mode, filter and search; exactly 1024 is narrow.
    screen->searchField()->setText("ne");
    window.resize(1024, 900);
    // No layout ties the screen to the window here, so both are resized by hand.
    screen->resize(1024, 900);
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->isDesktop());
    EXPECT_EQ(screen->docFilter(), "missing");
    EXPECT_EQ(screen->searchField()->text(), "ne");
    // Filter and search both still apply: of the three members under "missing", only Carla Neri
    // contains "ne".
    EXPECT_EQ(shownNames(), QStringList{"Carla Neri"});
    // One pixel more brings the desktop layout back, which fixes the limit between 1024 and 1025.
    window.resize(1025, 900);
    screen->resize(1025, 900);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->isDesktop());
    EXPECT_EQ(screen->docFilter(), "missing");
}

TEST_F(StaffDocumentsScreenTest, LoadingShowsSkeletonRowsAndNoCounters)
{
    // A minute's delay holds the reply back for the whole loading phase. The answerDelayedNow()
    // call further down releases it, so the test does not wait that long.
    backend().on("GET", kSdDocs, Reply::json(sdMembers()).withDelay(60000));
    window.resize(800, 900);
    // The screen is built directly because open() waits for rows, and here none arrive yet.
    screen = new StaffDocumentsScreen(c(), &window);
    screen->setGeometry(0, 0, 800, 900);
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return requests(kSdDocs) == 1; }));
    EXPECT_NE(qobject_cast<ListShimmer*>(screen->shownBody()), nullptr);
    // Counters and banner stay away while loading, so zeros are not taken for real numbers.
    EXPECT_EQ(named("docsStat_valid"), nullptr);
    EXPECT_EQ(named("docsPendingBannerTap"), nullptr);
    // A picture is saved only when the variable names a folder. The shimmer's phase is fixed
    // first, so that repeated runs give the same frame.
    if (const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR"); !dir.isEmpty()) {
        ShimmerClock::instance().setFixedPhase(0.4);
        window.grab().save(dir + "/staff_documents_loading.png");
    }
    backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return screen->shownBody() == screen->list(); }));
    EXPECT_NE(named("docsStat_valid"), nullptr);
    // Nothing found: the mode's empty view.
    screen->searchField()->setText("zzz");
    // An empty search result swaps the list for another body, so shownBody() has to be asked
    // before reading the list.
    EXPECT_EQ(screen->shownBody()->objectName(), "docsEmptyView");
    EXPECT_EQ(static_cast<QLabel*>(named("docsEmpty"))->text(), "Nessun documento trovato");
}

TEST_F(StaffDocumentsScreenTest, RowsOpenTheirSheetsAndARowWithoutIdNothing)
{
    ASSERT_NE(open(800), nullptr);
    const QStringList names = shownNames();
    // The rows are sorted by priority, so the position is looked up by name and not taken from the
    // order of the test data.
    const int noId = int(names.indexOf("Gina Senzaid"));
    ASSERT_GE(noId, 0);
    // Without an id there is nobody to ask the server about, so opening the row has to do nothing.
    screen->openRow(noId);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheetContent<CertificateDetailSheet>(), nullptr);
    screen->openRow(int(names.indexOf("Elisa Blu")));
    CertificateDetailSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = sheetContent<CertificateDetailSheet>()) != nullptr; }));
    EXPECT_TRUE(testutil::visibleLabels(sheet).contains("Elisa Blu"));
    // The sheet's change reloads the list behind it.
    const int before = requests(kSdDocs);
    // m5 is Elisa Blu, the member whose sheet is open.
    backend().on("DELETE", "/api/staff/delete-certificate/m5", Reply::empty());
    // The call asks for confirmation before it goes on. Waiting for it here would block the test,
    // which has to press the button itself.
    fireAndForget(sheet->deleteCertificate(), "[Test]");
    QWidget* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The detail sheet is left out of the search, so that a button of the same name on it is
        // not taken for the dialog's.
        for (AppSheet* s : overlay->sheets())
            if (s->isVisible() && s->content() != sheet && testutil::visibleButton(s->content(), "Elimina"))
                dialog = s->content();
        return dialog != nullptr;
    }));
    testutil::visibleButton(dialog, "Elimina")->click();
    ASSERT_TRUE(waitUntil([&] { return requests(kSdDocs) > before; }));
}

namespace {

// What the window shows of the list, as the backing store holds it after a repaint of the list.
QImage sdShownList(QWidget& window, QListView* list)
{
    // A repaint is carried out at once, unlike update(), so the picture taken next is current.
    list->viewport()->repaint();
    const QRect area(list->mapTo(&window, QPoint()), list->size());
    // Taken from the window and not with the list's own grab(), which would render the widget anew
    // and miss what is really on show.
    return window.screen()
        ->grabWindow(window.winId(), area.x(), area.y(), area.width(), area.height())
        .toImage();
}

} // namespace

// The list paints its own background from an underlay. The test compares that with a second
// picture taken after the underlay is removed, pixel by pixel, in both layouts.
TEST_F(StaffDocumentsScreenTest, ListPaintsExactlyWhatTheWidgetsBeneathWould)
{
    for (const int width : {1280, 800}) {
        SCOPED_TRACE(width);
        ASSERT_NE(open(width), nullptr);
        auto* list = static_cast<StaffDocsList*>(screen->list());
        ASSERT_TRUE(list->hasUnderlay());
        // With this attribute Qt does not fill in the background before the paint event. The list
        // must therefore cover every pixel itself, or old contents would remain visible.
        EXPECT_TRUE(list->viewport()->testAttribute(Qt::WA_OpaquePaintEvent));
        // On the desktop, few rows: the empty part and the frame's rounded bottom corners lie
        // under the list.
        if (width > 1024)
            ASSERT_LT(list->visualRect(screen->model()->index(6, 0)).bottom(),
                      list->viewport()->height() - 40);
        if (width > 1024) {
            // Painted once at this size, then resized: the frame's corners are those of the new
            // size.
            sdShownList(window, list);
            window.resize(1100, 760);
            screen->resize(1100, 760);
            QCoreApplication::processEvents();
            ASSERT_TRUE(screen->isDesktop());
        }
        const QImage own = sdShownList(window, list);
        // From here on the widgets underneath supply the background, which makes the second
        // picture the reference for the first.
        list->clearUnderlay();
        const QImage beneath = sdShownList(window, list);
        ASSERT_EQ(own.size(), beneath.size());
        // The counter also decides which pixel is remembered. It is raised in the same condition
        // that tests it for 0, so only the first difference is stored for the message.
        int differing = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < own.height(); ++y)
            for (int x = 0; x < own.width(); ++x)
                if (own.pixel(x, y) != beneath.pixel(x, y) && differing++ == 0)
                    first = {x, y};
        EXPECT_EQ(differing, 0) << "first at " << first.x() << "," << first.y();
        // The old screen has to go before the next width opens its own in the same window.
        delete screen;
    }
}

namespace {

// The text the list paints that starts with the given one.
QString sdPaintedStarting(QListView* list, const QString& start)
{
    for (const QString& t : testutil::shownTexts(list->viewport()))
        if (t.startsWith(start))
            return t;
    return {};
}

} // namespace

TEST_F(StaffDocumentsScreenTest, PaintedTextsFollowTheDataAndTheWidth)
{
    // Long enough not to fit its cell at either table width, so both pictures must show an
    // ellipsis.
    const QString longName =
        QStringLiteral("Anna Bianchi Verdi Esposito Colombo Ricci Marino Greco Bruno Gallo");
    QJsonArray members = sdMembers();
    members[0] = sdMember("m1", longName, sdCert("valid"));
    backend().on("GET", kSdDocs, Reply::json(members));
    ASSERT_NE(open(1280), nullptr);
    QListView* list = screen->list();
    QStringList texts = testutil::shownTexts(list->viewport());
    EXPECT_TRUE(texts.contains("Carla Neri"));
    EXPECT_TRUE(texts.contains("Nessun certificato"));
    // Checked now so that finding the file name after the reload proves that it is new.
    EXPECT_FALSE(texts.contains("carla.pdf"));
    // The long name is cut to its cell; a narrower table cuts it shorter, a wider one back.
    const QString wideCut = sdPaintedStarting(list, "Anna B");
    ASSERT_TRUE(wideCut.endsWith(u'…')) << wideCut.toStdString();
    window.resize(1100, 900);
    screen->resize(1100, 900);
    QCoreApplication::processEvents();
    ASSERT_TRUE(screen->isDesktop());
    const QString narrowCut = sdPaintedStarting(list, "Anna B");
    EXPECT_TRUE(narrowCut.endsWith(u'…')) << narrowCut.toStdString();
    EXPECT_LT(narrowCut.size(), wideCut.size());
    window.resize(1280, 900);
    screen->resize(1280, 900);
    QCoreApplication::processEvents();
    // The text is the same as at first, so a cut made for the narrower table is not kept when the
    // room returns.
    EXPECT_EQ(sdPaintedStarting(list, "Anna B"), wideCut);

    // New data: a member renamed, another given a certificate, which moves the rows.
    members[0] = sdMember("m1", "Anna Bianchini", sdCert("valid"));
    QJsonObject carla = sdCert("valid");
    carla.insert("filename", "carla.pdf");
    carla.insert("expiration_date", "2027-03-09");
    members[2] = sdMember("m3", "Carla Neri", carla);
    backend().on("GET", kSdDocs, Reply::json(members));
    // Drops the loaded members and reads the provider again, so that the changed reply is fetched
    // while the screen stays open.
    c().invalidate(staffMembersDocumentsProvider);
    c().state(staffMembersDocumentsProvider);
    ASSERT_TRUE(waitUntil([&] { return shownNames().contains("Anna Bianchini"); }));
    texts = testutil::shownTexts(list->viewport());
    EXPECT_TRUE(texts.contains("Anna Bianchini")) << texts.join(" | ").toStdString();
    // The trailing blank matters. The old long name went on after "Anna Bianchi", while the new
    // "Anna Bianchini" has no blank there and does not match.
    EXPECT_EQ(sdPaintedStarting(list, "Anna Bianchi "), QString());
    EXPECT_TRUE(texts.contains("carla.pdf"));
    EXPECT_TRUE(texts.contains("9 mar 2027"));
    // The rows read their own members: the names in the order the model holds them.
    QStringList names;
    for (const QString& t : texts)
        if (shownNames().contains(t))
            names << t;
    // A repaint that kept texts by row number would show old names here, because Carla's new
    // certificate has moved her to another position.
    EXPECT_EQ(names, shownNames());
}

TEST_F(StaffDocumentsScreenTest, KeystrokesShowWhatTheWholeListSearchedWould)
{
    ASSERT_NE(open(1280), nullptr);
    // Typed on, deleted, replaced: a longer text narrows what the last one left, any other
    // searches the whole list again.
    const QStringList keys{"b",  "bi",  "bia", "bi", "i",   "ia",   "ian", "a",
                           "ri", "rin", "r",   "o.", "o.r", "o.ro", "o.r", "",
                           "NE", "ne",  " ne", "ne", "zz",  "z",    "el"};
    // Used to pick the names out of all painted texts, which also hold file names, dates and
    // states.
    const QStringList everyone = sdNames(prepareDocuments(sdMembers(), {}, {}));
    for (const QString& k : keys) {
        screen->searchField()->setText(k);
        // The reference is a fresh search over all members. After "bia" the shorter "bi" must
        // bring back rows that had dropped out, so narrowing the last result would not be enough.
        EXPECT_EQ(shownNames(), sdNames(prepareDocuments(sdMembers(), {}, k))) << k.toStdString();
        // Painted at once, before any event runs: the rows of this key, not of the last.
        if (screen->shownBody() == screen->list()) {
            QStringList painted;
            for (const QString& t : testutil::shownTexts(screen->list()->viewport()))
                if (everyone.contains(t))
                    painted << t;
            EXPECT_EQ(painted, shownNames()) << k.toStdString();
        }
    }
    // A filter set while a search is on: the search runs over the new list.
    screen->searchField()->setText("ri");
    screen->toggleDocFilter("missing");
    // The filter changes what is searched, so a result kept from before the filter may not be
    // reused.
    EXPECT_EQ(shownNames(), sdNames(prepareDocuments(sdMembers(), "missing", "ri")));
    screen->searchField()->setText("rin");
    screen->toggleDocFilter("missing");
    // The second call switches the filter off again while "rin" stays in the field, so the search
    // must run over all the members.
    EXPECT_EQ(shownNames(), sdNames(prepareDocuments(sdMembers(), {}, "rin")));
}

TEST_F(StaffDocumentsScreenTest, ScrolledListShowsWhatAWholeRepaintWould)
{
    QJsonArray members;
    // Forty members make the list longer than the window in both layouts.
    for (int i = 0; i < 40; ++i)
        members.append(sdMember(QStringLiteral("s%1").arg(i), QStringLiteral("Socio %1").arg(i),
                                sdCert("valid")));
    backend().on("GET", kSdDocs, Reply::json(members));
    for (const int width : {1280, 800}) {
        SCOPED_TRACE(width);
        ASSERT_NE(open(width), nullptr);
        auto* list = static_cast<StaffDocsList*>(screen->list());
        // The twelve steps of 23 pixels add up to 276. A range above 300 means that no step is cut
        // short at the end of the list.
        ASSERT_GT(list->verticalScrollBar()->maximum(), 300);
        list->viewport()->repaint();
        // Scrolled as a wheel does, a few pixels at a time, each step painted as it comes.
        for (int step = 0; step < 12; ++step) {
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + 23);
            // Lets each step be painted before the next. Several steps merged into one repaint
            // would not show faults left by scrolling.
            QCoreApplication::processEvents();
        }
        const QRect area(list->mapTo(&window, QPoint()), list->size());
        // No repaint is asked for here, unlike in sdShownList. It would redraw the whole list and
        // wipe out the very leftovers the test looks for.
        const QImage scrolled =
            window.screen()
                ->grabWindow(window.winId(), area.x(), area.y(), area.width(), area.height())
                .toImage();
        list->clearUnderlay();
        // The reference is the list at the same scroll position, painted whole and without the
        // underlay.
        const QImage whole = sdShownList(window, list);
        ASSERT_EQ(scrolled.size(), whole.size());
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                differing += scrolled.pixel(x, y) != whole.pixel(x, y);
        EXPECT_EQ(differing, 0);
        delete screen;
    }
}
