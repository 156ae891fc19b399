/*
 * Shows the result dialog of an import from a JSON report and checks its tiles, its list and its
 * closing. open() parses the report, starts the dialog's coroutine and returns the dialog;
 * m_closed turns true once that coroutine has run on after the dialog closed. The tests read the
 * tiles by label and the list through its model.
 */
#include "features/records/tesseramento_import_result_dialog.h"

#include "support/record_fixture.h"

#include <QJsonDocument>
#include <QListView>

using testutil::visibleButton;
using testutil::waitUntil;

namespace {

QJsonObject importReport(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

class ImportReport : public ::testing::Test, public RecordSheetFixture {
protected:
    ImportReport()
        : RecordSheetFixture(QStringLiteral("owner"))
    {
    }
    ~ImportReport() override { closeSheets(); } // m_run's coroutine ends while m_run lives
    TesseramentoImportResultDialog* open(const char* report)
    {
        // The parsed report lives in the lambda, and the coroutine reads it from there. The lambda
        // is therefore kept in m_run and not left as a local, which would be gone when open()
        // returns.
        auto run = [this, r = importReport(report)]() -> QCoro::Task<> {
            co_await showTesseramentoImportResultDialog(&window, r);
            m_closed = true;
        };
        m_run = run;
        fireAndForget(m_run(), "[test]");
        return sheetContent<TesseramentoImportResultDialog>();
    }
    std::function<QCoro::Task<>()> m_run;
    bool m_closed = false;
};

} // namespace

TEST_F(ImportReport, TilesFollowTheCountsAndListsShowTheirRows)
{
    TesseramentoImportResultDialog* d = open(R"({"total_rows": 12, "updated": 5, "created": 0,
      "updated_clients": [
        {"member_name": " Giulia Rossi ", "tessera_number": "CSEN-1", "expiry_date": "2026-08-31", "match_by": "fiscal_code"},
        {"member_name": "", "tessera_number": "CSEN-2", "match_by": "email"},
        {"member_name": "Luca", "tessera_number": "CSEN-3", "match_by": "badge_scan"},
        {"member_name": "Sara"}],
      "created_clients": [{"member_name": "Nuovo", "tessera_number": "N-1"}],
      "skipped": [{"row": 4, "detail": "Cliente non trovato"}, {"reason": "Riga vuota"}, {"row": 9}]})");
    ASSERT_TRUE(d);
    EXPECT_TRUE(testutil::visibleLabels(d).contains(QStringLiteral("12 righe nel file")));
    // Counts, not list lengths: 5 promoted with 4 listed, 0 created with 1 listed.
    EXPECT_EQ(d->tileValue(QStringLiteral("Promosse")), 5);
    EXPECT_EQ(d->tileValue(QStringLiteral("Nuove")), 0);
    // The report has no number for skipped rows, only a list, so the tile shows that list's
    // length. With no errors entry at all the tile below falls back to 0.
    EXPECT_EQ(d->tileValue(QStringLiteral("Saltate")), 3);
    EXPECT_EQ(d->tileValue(QStringLiteral("Errori")), 0);
    QStringList rows;
    TesseramentoImportModel* m = d->model();
    for (int i = 0; i < m->rowCount(); ++i) {
        const auto& l = m->line(i);
        // Pill, title and subtitle are joined into one text per line, so headings, which have just
        // a title, read as "|title|".
        rows << l.pill + u'|' + l.title + u'|' + l.subtitle;
    }
    // Covers the fallbacks. " Giulia Rossi " is trimmed, an empty name or a missing number becomes
    // a dash, and an unknown match_by such as badge_scan is shown as it comes. A skipped entry
    // takes its text from detail or else reason, and a missing row number becomes "#?". There is
    // no heading for errors, because the report has none.
    EXPECT_EQ(rows, (QStringList{"|Tessere promosse → Attiva|",
                                 "CSEN-1|Giulia Rossi|Scade 2026-08-31  ·  match: Codice Fiscale",
                                 "CSEN-2|—|match: Email",
                                 "CSEN-3|Luca|match: badge_scan",
                                 "—|Sara|",
                                 "|Nuove tessere create|",
                                 "N-1|Nuovo|",
                                 "|Righe saltate|",
                                 "#4|Cliente non trovato|",
                                 "#?|Riga vuota|",
                                 "#9||"}));
    EXPECT_TRUE(d->listView()->isVisibleTo(d));
    visibleButton(d, QStringLiteral("Chiudi"))->click();
    ASSERT_TRUE(waitUntil([&] { return m_closed; }));
}

TEST_F(ImportReport, AnEmptyReportShowsFourZerosAndNoList)
{
    TesseramentoImportResultDialog* d = open(R"({"total_rows": 0})");
    ASSERT_TRUE(d);
    EXPECT_TRUE(testutil::visibleLabels(d).contains(QStringLiteral("0 righe nel file")));
    for (const char* label : {"Promosse", "Nuove", "Saltate", "Errori"})
        EXPECT_EQ(d->tileValue(QString::fromUtf8(label)), 0) << label;
    EXPECT_EQ(d->model()->rowCount(), 0);
    // isVisibleTo() asks whether the list is hidden within the dialog, whatever the state of the
    // window.
    EXPECT_FALSE(d->listView()->isVisibleTo(d));
    // The rows are painted, none of them a widget.
    EXPECT_EQ(d->findChildren<QListView*>().size(), 1);
}
