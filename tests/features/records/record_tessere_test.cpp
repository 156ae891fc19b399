/*
 * Checks the cards in a client's record and the sheet that adds or edits one, from the lines shown
 * to the exact bytes sent. There are two ways in: openRecord() shows the whole record, from which
 * a card's button leads to the sheet, and openSheet() shows the sheet alone and stores how it
 * ended in m_result and m_closed. The sheet loads the registry when it opens, so that route must
 * be set first. The role passed to the fixture decides whether the editing controls appear.
 */
#include "features/records/record_tessere.h"

#include "core/theme/theme.h"
#include "features/records/client_full_details_sheet.h"
#include "features/records/records_ops.h"
#include "support/record_fixture.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using standin::Reply;
using testutil::visibleButton;
using testutil::waitUntil;

namespace {

const QString kTessereRecordPath = QStringLiteral("/api/clients/c-1/full-details");
const QString kRegistryPath = QStringLiteral("/api/staff/eps-registry");

// Text that does not parse, or that is no object, gives an empty object and no error, so a typo in
// a literal shows up as missing values.
QJsonObject tesseraJson(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

// The first card has an id but no number and is still to be issued. The second has a number but no
// id, and without an id there is nothing to address a change to.
const char* const kTessereRecord = R"({"tessere": [
  {"id": "t1", "eps_code": "CSEN", "eps_name": "CSEN Nazionale", "status": "Da emettere", "discipline": "yoga",
   "season": "2025/2026", "source_platform": "manual"},
  {"tessera_number": "AICS-9", "eps_code": "AICS", "status": "Attiva", "source_platform": "uisp_portal",
   "insurance_policy": "P-1", "insurance_expiry": "2026-08-31", "expiry_date": "2026-08-31"}
]})";

// default_eps_code is null here, so the body chosen in the sheet has to come from the card.
// current_season fills the season when the card has none.
const char* const kRegistry = R"({"registry": [{"code": "CSEN", "name": "CSEN Nazionale"}, {"code": "AICS", "name": "AICS"}],
  "default_eps_code": null, "current_season": "2025/2026"})";

class Tessere : public ::testing::Test, public RecordSheetFixture {
protected:
    explicit Tessere(const QString& role = QStringLiteral("staff"))
        : RecordSheetFixture(role)
    {
    }
    ~Tessere() override { closeSheets(); } // m_run's coroutine ends while m_run lives
    TessereSection* openRecord()
    {
        backend().on("GET", kTessereRecordPath, Reply::json(tesseraJson(kTessereRecord)));
        fireAndForget(showClientFullDetailsSheet(&window, c(), QStringLiteral("c-1")), "[test]");
        m_record = sheetContent<ClientFullDetailsSheet>();
        EXPECT_TRUE(m_record && waitUntil([&] { return !m_record->isLoading(); }));
        return m_record ? m_record->findChild<TessereSection*>() : nullptr;
    }
    // Without a card the sheet registers a new one; with a card it edits that one. The wait also
    // ends when the registry fails to load, so a test can go on to read loadError().
    EmitTesseraSheet* openSheet(std::optional<QJsonObject> card)
    {
        auto* sheet = new EmitTesseraSheet(QStringLiteral("c-1"), std::move(card), c().read(recordsOpsProvider));
        // The coroutine reads this and sheet through the lambda object itself, also after it
        // resumes. That object must therefore outlive the time the sheet is open.
        auto run = [this, sheet]() -> QCoro::Task<> {
            m_result = co_await showAppBottomSheet(&window, sheet, AppColors::surface);
            m_closed = true;
        };
        // Keeps the lambda alive in the fixture and starts that copy. Assigning again destroys the
        // earlier copy, so a test that opens a second sheet must first close the first and wait
        // for m_closed.
        m_run = run;
        fireAndForget(m_run(), "[test]");
        EXPECT_TRUE(waitUntil([&] { return !sheet->isLoading(); }));
        return sheet;
    }
    static QStringList shownLabels(QWidget* w) { return testutil::visibleLabels(w); }
    ClientFullDetailsSheet* m_record = nullptr;
    std::function<QCoro::Task<>()> m_run;
    // Written before m_closed, so a test that has waited for m_closed can read it.
    QVariant m_result;
    // openSheet() does not reset this; a test that opens a second sheet clears it by hand.
    bool m_closed = false;
};

class TrainerTessere : public Tessere {
protected:
    TrainerTessere()
        : Tessere(QStringLiteral("trainer"))
    {
    }
};

} // namespace

TEST_F(Tessere, CardsShowTheirLinesAndTheDetailsOnATap)
{
    TessereSection* section = openRecord();
    ASSERT_TRUE(section);
    EXPECT_EQ(section->property("title").toString(), QStringLiteral("Tessere (2)"));
    EXPECT_TRUE(section->findChild<QToolButton*>("tesseraEmit"));
    QList<TesseraCard*> cards = section->findChildren<TesseraCard*>();
    ASSERT_EQ(cards.size(), 2);
    // This card has no eps_name, discipline or season: the code "AICS" stands in for the name and
    // a dash for what is missing. The date 2026-08-31 is shown as "31 ago 2026".
    QStringList second = shownLabels(cards[1]);
    EXPECT_TRUE(second.contains(QStringLiteral("AICS · —")));
    EXPECT_TRUE(second.contains(QStringLiteral("Scade il 31 ago 2026")));
    EXPECT_TRUE(second.contains(QStringLiteral("Polizza: P-1 (scad. 31 ago 2026)")));
    // Checked before the taps, while the card still shows its short form.
    EXPECT_FALSE(second.contains(QStringLiteral("Stato")));
    for (TesseraCard* card : cards)
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(4, 4));
    QCoreApplication::processEvents();
    const QStringList first = shownLabels(cards[0]);
    // The known source "manual" is translated, unlike the second card's "uisp_portal".
    EXPECT_TRUE(first.contains(QStringLiteral("Inserimento manuale")));
    EXPECT_TRUE(first.contains(QStringLiteral("ID interno")));
    EXPECT_TRUE(visibleButton(cards[0], QStringLiteral("Modifica")));
    // No id: no "Modifica", no "ID interno"; an unknown platform as it comes.
    second = shownLabels(cards[1]);
    EXPECT_TRUE(second.contains(QStringLiteral("uisp_portal")));
    EXPECT_FALSE(second.contains(QStringLiteral("ID interno")));
    EXPECT_FALSE(visibleButton(cards[1], QStringLiteral("Modifica")));
}

// The record is the same one the staff test loads, including a card with an id, so the role alone
// accounts for the missing buttons.
TEST_F(TrainerTessere, AViewerWhoMayNotEditSeesTheCardsOnly)
{
    TessereSection* section = openRecord();
    ASSERT_TRUE(section);
    EXPECT_FALSE(section->findChild<QToolButton*>("tesseraEmit"));
    EXPECT_TRUE(section->findChildren<QToolButton*>("tesseraEdit").isEmpty());
}

TEST_F(Tessere, APlaceholderBecomesAnIssuedCardAndTheRecordReloads)
{
    backend().on("GET", kRegistryPath, Reply::json(tesseraJson(kRegistry)));
    backend().on("PATCH", "/api/staff/tessera/t1", Reply::json(QJsonObject{{"id", "t1"}}));
    TessereSection* section = openRecord();
    ASSERT_TRUE(section);
    TesseraCard* placeholder = section->findChildren<TesseraCard*>().first();
    QTest::mouseClick(placeholder, Qt::LeftButton, {}, QPoint(4, 4));
    QCoreApplication::processEvents();
    visibleButton(placeholder, QStringLiteral("Modifica"))->click();
    EmitTesseraSheet* sheet = nullptr;
    // The condition also stores the sheet it finds. Waiting for the load matters because the body
    // list is filled from the registry.
    ASSERT_TRUE(waitUntil([&] { return (sheet = sheetContent<EmitTesseraSheet>()) && !sheet->isLoading(); }));
    EXPECT_TRUE(shownLabels(sheet).contains(QStringLiteral("Modifica tessera")));
    // The card has no number and the status "Da emettere", so the sheet opens in pending mode and
    // hides the number field.
    EXPECT_EQ(sheet->mode(), TesseraModeToggle::pending);
    EXPECT_FALSE(sheet->field("tessera_number")->isVisibleTo(sheet));
    EXPECT_EQ(sheet->bodyCombo()->currentText(), QStringLiteral("CSEN Nazionale"));
    sheet->findChild<TesseraModeToggle*>()->segment(TesseraModeToggle::existing)->click();
    EXPECT_EQ(sheet->mode(), TesseraModeToggle::existing);
    EXPECT_TRUE(sheet->statusCombo()->isVisibleTo(sheet));
    // Switching mode replaces the placeholder's "Da emettere" with "Attiva", without the test
    // touching the status.
    EXPECT_EQ(sheet->statusCombo()->currentText(), QStringLiteral("Attiva"));
    // The blanks around the number must be gone in the body: " CSEN-2025-1 " is sent as
    // "CSEN-2025-1".
    sheet->field("tessera_number")->setText(QStringLiteral(" CSEN-2025-1 "));
    sheet->field("discipline")->clear();
    visibleButton(sheet, QStringLiteral("Salva modifiche"))->click();
    ASSERT_TRUE(waitUntil([&] { return m_record->storedLoads() == 2; }));
    const auto sent = backend().requestsTo("PATCH", "/api/staff/tessera/t1");
    ASSERT_EQ(sent.size(), 1);
    // No user_id on a patch; the cleared discipline goes as "" so the backend removes it.
    EXPECT_EQ(sent[0].body,
              QByteArray(R"({"eps_code":"CSEN","tessera_number":"CSEN-2025-1","discipline":"","season":"2025/2026",)"
                         R"("status":"Attiva"})"));
}

// Going back to pending has to undo the issue on the backend too. The card had the number
// "AICS-9", so the key is sent as "" to remove it, and "Sospesa" gives way to "Da emettere". The
// card had no discipline, so that key is left out altogether.
TEST_F(Tessere, AnIssuedCardSwitchedBackSendsAnEmptyNumber)
{
    backend().on("GET", kRegistryPath, Reply::json(tesseraJson(kRegistry)));
    EmitTesseraSheet* sheet = openSheet(tesseraJson(R"({"id": 5, "eps_code": "AICS", "tessera_number": "AICS-9",
                                                       "status": "Sospesa"})"));
    EXPECT_EQ(sheet->statusCombo()->currentText(), QStringLiteral("Sospesa"));
    // No season on the card: the registry's current one fills the field.
    EXPECT_EQ(sheet->field("season")->text(), QStringLiteral("2025/2026"));
    sheet->findChild<TesseraModeToggle*>()->segment(TesseraModeToggle::pending)->click();
    // Reads the body straight from the sheet; no request is made, so no PATCH route is needed.
    EXPECT_EQ(sheet->buildBody().toJson(),
              QByteArray(R"({"eps_code":"AICS","tessera_number":"","season":"2025/2026","status":"Da emettere"})"));
}

TEST_F(Tessere, ANewCardNeedsABodyAndSendsNoBlankKey)
{
    // This registry has neither a default body nor a current season, so nothing is preselected and
    // the season field shows just its placeholder.
    backend().on("GET", kRegistryPath,
                 Reply::json(tesseraJson(R"({"registry": [{"code": "CSEN", "name": "CSEN Nazionale"}]})")));
    backend().on("POST", "/api/staff/tessera", Reply::json(QJsonObject{{"id", "t9"}}));
    EmitTesseraSheet* sheet = openSheet(std::nullopt);
    EXPECT_TRUE(shownLabels(sheet).contains(QStringLiteral("Registra tessera")));
    EXPECT_EQ(sheet->field("season")->placeholderText(), QStringLiteral("YYYY/YYYY"));
    EXPECT_TRUE(sheet->field("season")->text().isEmpty());
    sheet->findChild<TesseraModeToggle*>()->segment(TesseraModeToggle::pending)->click();
    visibleButton(sheet, QStringLiteral("Crea segnaposto"))->click();
    // Lets a request started by mistake go out before the check that no POST was made.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shownLabels(sheet).contains(QStringLiteral("Seleziona un EPS")));
    EXPECT_TRUE(backend().requestsTo("POST", "/api/staff/tessera").isEmpty());
    sheet->bodyCombo()->setCurrentIndex(0);
    // QComboBox emits activated for a choice by the user and not for setCurrentIndex(), so the
    // test sends the signal itself. Index 0 is the registry's first entry, CSEN, with no prompt
    // row before it.
    Q_EMIT sheet->bodyCombo()->activated(0);
    visibleButton(sheet, QStringLiteral("Crea segnaposto"))->click();
    ASSERT_TRUE(waitUntil([&] { return m_closed; }));
    const auto sent = backend().requestsTo("POST", "/api/staff/tessera");
    ASSERT_EQ(sent.size(), 1);
    // A new card carries user_id, unlike a patch, and its blank number, discipline and season are
    // dropped. There is no stored value to clear, so "" would have no purpose.
    EXPECT_EQ(sent[0].body, QByteArray(R"({"eps_code":"CSEN","user_id":"c-1","status":"Da emettere"})"));
    // The sheet closes with the backend's answer, which is how t9 reaches the caller.
    EXPECT_EQ(m_result.toJsonObject().value("id").toString(), QStringLiteral("t9"));
}

TEST_F(Tessere, FailuresShowTheDetailOrTheFixedText)
{
    // The answer is not JSON and so holds no detail, which leaves the fixed text.
    backend().on("GET", kRegistryPath, Reply::jsonText("oops", 500));
    EmitTesseraSheet* failed = openSheet(std::nullopt);
    EXPECT_EQ(failed->loadError(), QStringLiteral("Impossibile caricare il registro EPS"));
    // Ends the first coroutine while m_run still holds its lambda; the next openSheet() replaces
    // m_run.
    AppSheet::of(failed)->close();
    ASSERT_TRUE(waitUntil([&] { return m_closed; }));
    m_closed = false;

    // Drops the failing registry route so that the second sheet can load.
    backend().clearRoutes();
    backend().on("GET", kRegistryPath, Reply::json(tesseraJson(kRegistry)));
    backend().on("PATCH", "/api/staff/tessera/t1", Reply::json(QJsonObject{{"detail", "Numero già usato"}}, 409));
    EmitTesseraSheet* sheet = openSheet(tesseraJson(R"({"id": "t1", "eps_code": "CSEN", "tessera_number": "X"})"));
    visibleButton(sheet, QStringLiteral("Salva modifiche"))->click();
    // Here the answer has a detail, and it is shown word for word. The sheet stays open with the
    // number still in its field, so the user can correct it and try again.
    ASSERT_TRUE(waitUntil([&] { return sheet->submitError() == QStringLiteral("Numero già usato"); }));
    EXPECT_FALSE(sheet->isSubmitting());
    EXPECT_EQ(sheet->field("tessera_number")->text(), QStringLiteral("X"));
    EXPECT_FALSE(m_closed);
}
