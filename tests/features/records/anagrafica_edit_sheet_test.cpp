/*
 * Tests the sheet that edits a client's anagrafica, alone and opened from the full-details sheet.
 * The fixture fills a sheet from two JSON texts and shows it in a coroutine that records the
 * result when the sheet closes. The tests then work the widgets by object name, wait for the
 * effect and compare the result with the PATCH that reached the backend. A close without saving
 * gives false, a successful save gives true, and a failed save keeps the sheet open.
 */
#include "features/records/anagrafica_edit_sheet.h"

#include "features/records/anagrafica_form_widgets.h"
#include "features/records/client_full_details_sheet.h"
#include "features/records/records_ops.h"
#include "core/theme/theme.h"
#include "support/record_fixture.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTest>

using standin::Reply;
using testutil::visibleButton;
using testutil::waitUntil;

namespace {

// Contains c-1, the client id that open() gives the sheet; the two have to agree for the stubs to
// match.
const QString kAnagraficaPath = QStringLiteral("/api/staff/clients/c-1/anagrafica");

class AnagraficaEditor : public ::testing::Test, public RecordSheetFixture {
protected:
    AnagraficaEditor()
        : RecordSheetFixture(QStringLiteral("staff"))
    {
    }
    ~AnagraficaEditor() override { closeSheets(); } // m_run's coroutine ends while m_run lives
    // Shows the sheet and returns at once, without waiting for it to close. The result arrives
    // later in m_result, so tests wait for m_closed before reading it.
    AnagraficaEditSheet* open(const char* anagrafica, const char* document = "{}")
    {
        auto* sheet = new AnagraficaEditSheet(QStringLiteral("c-1"), QJsonDocument::fromJson(anagrafica).object(),
                                              QJsonDocument::fromJson(document).object(), c().read(recordsOpsProvider));
        auto run = [this, sheet]() -> QCoro::Task<> {
            const QVariant r = co_await showAppBottomSheet(&window, sheet, AppColors::surface);
            // Stored before the flag, so a test that sees m_closed finds the final result.
            m_result = r;
            m_closed = true;
        };
        // A lambda coroutine reads its captures from the lambda object, not from its own frame.
        // The local run is gone when open() returns, so the copy in m_run is the one called, and
        // it has to outlive the coroutine.
        m_run = run;
        fireAndForget(m_run(), "[test]");
        return sheet;
    }
    // Returns the content of the open date picker, or null when there is none, so it serves to
    // wait both for opening and for closing.
    QWidget* findPicker()
    {
        for (AppSheet* s : overlay->sheets())
            if (s->content()->objectName() == QStringLiteral("datePickerSheet"))
                return s->content();
        return nullptr;
    }
    // Clicks a date field and waits for its picker. ASSERT_TRUE returns from the function it
    // stands in, which is why this helper returns void.
    void tapField(AnagraficaEditSheet* sheet, const QString& key)
    {
        QTest::mouseClick(sheet->field(key), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return findPicker() != nullptr; }));
    }
    std::function<QCoro::Task<>()> m_run;
    // An invalid QVariant until the sheet closes, which differs from the false of a close without
    // saving.
    QVariant m_result;
    bool m_closed = false;
};

} // namespace

TEST_F(AnagraficaEditor, NothingChangedClosesWithFalseAndSendsNothing)
{
    AnagraficaEditSheet* sheet = open(R"({"city": "Milano", "gender": "F"})");
    // The full list of fields is there although the stored JSON has only two of them. Positions
    // count from 0, so city at 8 is the ninth.
    EXPECT_EQ(sheet->initialValues().size(), 15);
    EXPECT_EQ(sheet->initialValues().at(8), (QPair<QString, QString>{QStringLiteral("city"), QStringLiteral("Milano")}));
    EXPECT_EQ(sheet->initialValues().at(12).first, QStringLiteral("id_document_type"));
    sheet->findChild<QAbstractButton*>("anagraficaSave")->click();
    ASSERT_TRUE(waitUntil([&] { return m_closed; }));
    EXPECT_EQ(m_result, QVariant(false));
    EXPECT_TRUE(backend().requestsTo("PATCH", kAnagraficaPath).isEmpty());
}

TEST_F(AnagraficaEditor, SendsOnlyWhatTheUserChangedAndKeepsWhatTheListsDoNotHold)
{
    backend().on("PATCH", kAnagraficaPath, Reply::json(QJsonObject{}));
    // The stored data holds awkward values on purpose: a gender in another spelling, a province
    // and a document type the lists lack, a place with blanks around it, a null and an expiry date
    // in the past. Apart from the place, none of them may turn into a change merely because the
    // sheet was opened and saved.
    AnagraficaEditSheet* sheet = open(R"({"gender": "male", "province": "MI", "province_of_birth": "ZZ",
                                          "place_of_birth": " Roma ", "postal_code": null})",
                                      R"({"id_document_expiry": "2019-05-01", "id_document_type": "tessera_eps"})");
    // "male" is neither segment; the unknown province and type stay shown as stored.
    EXPECT_FALSE(sheet->findChild<GenderSegment*>("anagraficaGenderM")->isSelected());
    EXPECT_FALSE(sheet->findChild<GenderSegment*>("anagraficaGenderF")->isSelected());
    EXPECT_EQ(sheet->findChild<QComboBox*>("anagrafica_province_of_birth")->currentText(), QStringLiteral("ZZ"));
    EXPECT_EQ(sheet->findChild<QComboBox*>("anagrafica_id_document_type")->currentText(), QStringLiteral("tessera_eps"));
    // The selection keeps the raw stored text although neither segment shows it, so it counts as
    // unchanged.
    EXPECT_EQ(sheet->selection(QStringLiteral("gender")), QStringLiteral("male"));
    // "—" over a province that had a value.
    sheet->findChild<QComboBox*>("anagrafica_province")->setCurrentIndex(0);
    // The expired document: the picker opens and is closed; the stored date stays.
    tapField(sheet, QStringLiteral("id_document_expiry"));
    auto* calendar = findPicker()->findChild<QCalendarWidget*>("datePickerCalendar");
    // The calendar opens at 365 days before today instead of at the stored 2019-05-01. Cancelling
    // must therefore not copy its date into the field.
    EXPECT_EQ(calendar->selectedDate(), QDate::currentDate().addDays(-365));
    visibleButton(findPicker(), QStringLiteral("Annulla"))->click();
    // The picker goes away some time after the click, so the test waits until it is no longer
    // found.
    ASSERT_TRUE(waitUntil([&] { return findPicker() == nullptr; }));
    EXPECT_EQ(sheet->field(QStringLiteral("id_document_expiry"))->text(), QStringLiteral("2019-05-01"));
    // Typing is refused in the date fields.
    QTest::keyClicks(sheet->field(QStringLiteral("id_document_expiry")), QStringLiteral("x"));
    EXPECT_EQ(sheet->field(QStringLiteral("id_document_expiry"))->text(), QStringLiteral("2019-05-01"));
    EXPECT_EQ(sheet->field(QStringLiteral("postal_code"))->maxLength(), 5);

    sheet->findChild<QAbstractButton*>("anagraficaSave")->click();
    ASSERT_TRUE(waitUntil([&] { return m_closed; }));
    EXPECT_EQ(m_result, QVariant(true));
    const auto sent = backend().requestsTo("PATCH", kAnagraficaPath);
    ASSERT_EQ(sent.size(), 1);
    // The untouched place with blanks goes trimmed: it differs from the untrimmed stored text.
    EXPECT_EQ(sent[0].body, QByteArray(R"({"place_of_birth":"Roma","province":""})"));
}

TEST_F(AnagraficaEditor, GenderTogglesAndAPickedDateIsWrittenAndSent)
{
    backend().on("PATCH", kAnagraficaPath, Reply::json(QJsonObject{}));
    AnagraficaEditSheet* sheet = open(R"({"gender": "M"})");
    auto* male = sheet->findChild<GenderSegment*>("anagraficaGenderM");
    EXPECT_TRUE(male->isSelected());
    // A click on the selected segment clears it, leaving no gender chosen.
    male->click();
    EXPECT_FALSE(male->isSelected());
    tapField(sheet, QStringLiteral("date_of_birth"));
    // This moves only the calendar's selection; the field is written when OK is clicked.
    findPicker()->findChild<QCalendarWidget*>("datePickerCalendar")->setSelectedDate(QDate(1990, 3, 5));
    visibleButton(findPicker(), QStringLiteral("OK"))->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->field(QStringLiteral("date_of_birth"))->text() == "1990-03-05"; }));
    // The cleared gender appears as an empty string, since M was stored, and the date as year,
    // month and day, just as the field shows it.
    EXPECT_EQ(sheet->buildPayload().toJson(), QByteArray(R"({"date_of_birth":"1990-03-05","gender":""})"));
}

TEST_F(AnagraficaEditor, AFailureShowsTheDetailOrTheFixedTextAndKeepsTheInput)
{
    AnagraficaEditSheet* sheet = open(R"({})");
    // Gives the save something to send; with nothing changed the sheet would close without a
    // request.
    sheet->field(QStringLiteral("city"))->setText(QStringLiteral("Torino"));
    struct FailCase {
        Reply reply;
        QString shown;
    };
    // A JSON body with a detail has that detail shown; a body that is no JSON gives the fixed
    // text.
    for (const FailCase& f : {FailCase{Reply::json(QJsonObject{{"detail", "CAP non valido"}}, 422), "CAP non valido"},
                              FailCase{Reply::jsonText("<html>", 500), "Salvataggio fallito"}}) {
        // Removes the previous case's reply before the new one is set.
        backend().clearRoutes();
        backend().on("PATCH", kAnagraficaPath, f.reply);
        sheet->findChild<QAbstractButton*>("anagraficaSave")->click();
        // The two texts differ, so the message left from the first case cannot satisfy the second
        // wait. The saving flag has to drop as well before the next click.
        ASSERT_TRUE(waitUntil([&] { return sheet->errorText() == f.shown && !sheet->isSaving(); }));
        // Asks whether the label would show if the sheet did, so the answer does not depend on the
        // window being on screen.
        EXPECT_TRUE(sheet->findChild<QLabel*>("anagraficaError")->isVisibleTo(sheet));
        EXPECT_EQ(sheet->field(QStringLiteral("city"))->text(), QStringLiteral("Torino"));
        // The same sheet stays open through both failures, which lets the second case save again
        // without opening a new one.
        EXPECT_FALSE(m_closed);
    }
}

// Opens the editor from the record twice, cancelling first and saving the second time, and counts
// how often the record was loaded.
TEST_F(AnagraficaEditor, TheRecordOpensTheEditorAndReloadsOnlyAfterASave)
{
    const QString record = QStringLiteral("/api/clients/c-1/full-details");
    backend().on("GET", record,
                 Reply::json(QJsonDocument::fromJson(R"({"anagrafica": {"city": "Milano"}, "document": {}})").object()));
    backend().on("PATCH", kAnagraficaPath, Reply::json(QJsonObject{}));
    fireAndForget(showClientFullDetailsSheet(&window, c(), QStringLiteral("c-1")), "[test]");
    ClientFullDetailsSheet* sheet = sheetContent<ClientFullDetailsSheet>();
    ASSERT_TRUE(sheet && waitUntil([&] { return !sheet->isLoading(); }));
    auto editFirst = [&] {
        // Searched for at each call, so no label pointer is kept from one opening to the next.
        QLabel* edit = sheet->findChild<QLabel*>("recordSectionEdit");
        ASSERT_TRUE(edit);
        QTest::mouseClick(edit, Qt::LeftButton);
    };
    editFirst();
    AnagraficaEditSheet* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = sheetContent<AnagraficaEditSheet>()) != nullptr; }));
    EXPECT_EQ(editor->field(QStringLiteral("city"))->text(), QStringLiteral("Milano"));
    editor->findChild<QAbstractButton*>("anagraficaCancel")->click();
    ASSERT_TRUE(waitUntil([&] { return sheetContent<AnagraficaEditSheet>() == nullptr; }));
    // Handles events already queued, so that a reload wrongly started by the cancel could show up
    // in the count below.
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->storedLoads(), 1);

    editFirst();
    // Assigns editor again: the pointer from the first opening belongs to a sheet that has closed.
    ASSERT_TRUE(waitUntil([&] { return (editor = sheetContent<AnagraficaEditSheet>()) != nullptr; }));
    editor->field(QStringLiteral("city"))->setText(QStringLiteral("Torino"));
    editor->findChild<QAbstractButton*>("anagraficaSave")->click();
    // The first load when the record opened plus one after the save; the cancel added none.
    ASSERT_TRUE(waitUntil([&] { return sheet->storedLoads() == 2; }));
    EXPECT_EQ(backend().requestsTo("PATCH", kAnagraficaPath).first().body, QByteArray(R"({"city":"Torino"})"));
}

// Closing discards the edit: the changed city is neither sent nor reported as saved.
TEST_F(AnagraficaEditor, TheCloseButtonClosesWithFalseEvenAfterAnEdit)
{
    AnagraficaEditSheet* sheet = open(R"({"city": "Milano"})");
    sheet->field(QStringLiteral("city"))->setText(QStringLiteral("Torino"));
    sheet->findChild<QAbstractButton*>("anagraficaClose")->click();
    ASSERT_TRUE(waitUntil([&] { return m_closed; }));
    EXPECT_EQ(m_result, QVariant(false));
    EXPECT_TRUE(backend().requestsTo("PATCH", kAnagraficaPath).isEmpty());
}
