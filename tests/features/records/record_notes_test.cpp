#include "features/records/record_notes.h"

#include "features/records/client_full_details_sheet.h"
#include "support/record_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

using clientrecord::RecordListDelegate;
using clientrecord::RecordListView;
using standin::Reply;
using testutil::visibleButton;
using testutil::waitUntil;

namespace {

const QString kNotesRecordPath = QStringLiteral("/api/clients/c-1/full-details");

// The two notes differ on purpose. The first has a numeric id, a role, content and is_own; the
// second has a text id and lacks role, content and is_own, and carries created_at in place of
// updated_at.
const char* const kNotesRecord = R"({"notes": [
  {"id": 7, "title": "Spalla", "content": "Ridurre i carichi", "author_name": "Marco", "author_role": "trainer",
   "updated_at": "2026-01-02 10:00", "is_own": true},
  {"id": "n2", "title": "Telefonata", "author_name": "Laura", "created_at": "2026-01-01 09:00"}
]})";

class ClientNotes : public ::testing::Test, public RecordSheetFixture {
protected:
    // Returns null when no record sheet came up, so callers assert on the result. The check here
    // is an EXPECT because gtest's ASSERT macros need a function that returns void.
    ClientNotesSection* open()
    {
        // The route has to exist before the sheet is shown, since showing it starts the load that
        // asks for this path.
        backend().on("GET", kNotesRecordPath, Reply::json(QJsonDocument::fromJson(kNotesRecord).object()));
        fireAndForget(showClientFullDetailsSheet(&window, c(), QStringLiteral("c-1")), "[test]");
        m_sheet = sheetContent<ClientFullDetailsSheet>();
        EXPECT_TRUE(m_sheet && waitUntil([&] { return !m_sheet->isLoading(); }));
        return m_sheet ? m_sheet->findChild<ClientNotesSection*>() : nullptr;
    }
    // Scrolls the record to a note's pencil or bin, then clicks it.
    static void tapPart(ClientNotesSection* notes, int row, RecordListDelegate::Part part)
    {
        RecordListView* list = notes->list();
        // visualRect() answers in the list viewport's coordinates, so the part's centre can be
        // used for the click without converting it.
        const QPoint at =
            RecordListDelegate::partRect(list->visualRect(list->recordModel()->index(row)), part).center();
        // The search climbs to the nearest enclosing QScrollArea. The list is an item view and not
        // a QScrollArea, so the cast passes over it and finds the one that scrolls the record.
        for (QWidget* p = list; p; p = p->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
                // ensureVisible() wants coordinates of the scrolled widget, hence the mapping from
                // the list's viewport to that widget.
                const QPoint in = list->viewport()->mapTo(scroll->widget(), at);
                scroll->ensureVisible(in.x(), in.y(), 30, 30);
                break;
            }
        // The point is still right after scrolling: the list moves as a whole inside the record,
        // and the point is relative to the list's own viewport.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    // The topmost open sheet's content.
    QWidget* top() { return overlay->sheets().isEmpty() ? nullptr : overlay->sheets().last()->content(); }
    // Set by open(); its storedLoads() tells the tests whether a write led to a reload.
    ClientFullDetailsSheet* m_sheet = nullptr;
};

} // namespace

TEST_F(ClientNotes, OnlyOwnNotesHaveActionsAndTheMetaLineKeepsBothSeparators)
{
    ClientNotesSection* notes = open();
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->property("title").toString(), QStringLiteral("Note interne (2)"));
    ASSERT_TRUE(notes->list());
    const auto* model = notes->list()->recordModel();
    ASSERT_EQ(model->rowCount(), 2);
    // One painted list, no widget per note.
    EXPECT_EQ(notes->findChildren<QToolButton*>().size(), 1);   // the add button
    for (QLabel* l : notes->findChildren<QLabel*>())
        EXPECT_NE(l->text(), QStringLiteral("Spalla"));
    // The second note has no author_role, so its place stays empty between two separators:
    // "Laura", nothing, then the date, which comes from created_at because updated_at is absent.
    QStringList meta, titles;
    for (int row = 0; row < model->rowCount(); ++row) {
        meta << model->item(row).left2;
        titles << model->item(row).left1;
    }
    EXPECT_EQ(meta, (QStringList{QStringLiteral("Marco · trainer · 2026-01-02 10:00"),
                                 QStringLiteral("Laura ·  · 2026-01-01 09:00")}));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Spalla"), QStringLiteral("Telefonata")}));
    EXPECT_EQ(model->item(0).note, QStringLiteral("Ridurre i carichi"));
    EXPECT_TRUE(model->item(0).actions);
    // The other author's card: its title, no content line, no pencil or bin.
    EXPECT_FALSE(model->item(1).actions);
    EXPECT_TRUE(model->item(1).note.isEmpty());
    // A note without content has no content line to paint, so its row must come out lower than the
    // first one.
    EXPECT_LT(clientrecord::RecordListDelegate::heightOf(model->item(1)),
              clientrecord::RecordListDelegate::heightOf(model->item(0)));
    // Where an own note's pencil and bin are, the other note opens nothing and sends nothing.
    tapPart(notes, 1, RecordListDelegate::editPart);
    tapPart(notes, 1, RecordListDelegate::removePart);
    // Gives a sheet opened by mistake the chance to appear before the count. The one sheet
    // expected is the record itself.
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay->sheets().size(), 1);
    EXPECT_FALSE(sheetContent<NoteEditorSheet>());
}

TEST_F(ClientNotes, DeleteAsksFirstThenSendsAndReloads)
{
    // The numeric id 7 from the record has to turn up in the path as plain "7".
    backend().on("DELETE", "/api/trainer/notes/7", Reply::empty(204));
    ClientNotesSection* notes = open();
    ASSERT_TRUE(notes);
    tapPart(notes, 0, RecordListDelegate::removePart);
    ASSERT_TRUE(waitUntil([&] { return visibleButton(top(), QStringLiteral("Elimina")); }));
    EXPECT_TRUE(testutil::visibleLabels(top()).contains(QStringLiteral("Eliminare la nota?")));
    EXPECT_TRUE(testutil::visibleLabels(top()).contains(QStringLiteral("\"Spalla\" verrà eliminata definitivamente.")));
    visibleButton(top(), QStringLiteral("Annulla"))->click();
    // One sheet left means the confirmation is gone and the record is still open, so a DELETE sent
    // by the cancel button would show up in the check below.
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(backend().requestsTo("DELETE", "/api/trainer/notes/7").isEmpty());

    // The section is looked up again, so the second round does not lean on the pointer from before
    // the dialog.
    notes = m_sheet->findChild<ClientNotesSection*>();
    tapPart(notes, 0, RecordListDelegate::removePart);
    ASSERT_TRUE(waitUntil([&] { return visibleButton(top(), QStringLiteral("Elimina")); }));
    visibleButton(top(), QStringLiteral("Elimina"))->click();
    // The first load came from open(), the second from the reload after the delete. The two GETs
    // counted below confirm that the record was fetched again.
    ASSERT_TRUE(waitUntil([&] { return m_sheet->storedLoads() == 2; }));
    EXPECT_EQ(backend().requestsTo("DELETE", "/api/trainer/notes/7").size(), 1);
    EXPECT_EQ(backend().requestsTo("GET", kNotesRecordPath).size(), 2);
}

TEST_F(ClientNotes, EditorValidatesSavesAndKeepsInputOnFailure)
{
    // The detail is null, so the answer offers no text to show and the editor must fall back to
    // its fixed message.
    backend().on("POST", "/api/trainer/client/c-1/notes",
                 Reply::json(QJsonObject{{"detail", QJsonValue::Null}}, 500));
    ClientNotesSection* notes = open();
    ASSERT_TRUE(notes);
    notes->findChild<QToolButton*>("noteAdd")->click();
    NoteEditorSheet* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = sheetContent<NoteEditorSheet>()) != nullptr; }));
    EXPECT_TRUE(testutil::visibleLabels(editor).contains(QStringLiteral("Nuova nota")));
    auto* title = editor->findChild<QLineEdit*>("noteTitleField");
    auto* submit = visibleButton(editor, QStringLiteral("Aggiungi nota"));
    ASSERT_TRUE(submit);
    // A title made of blanks counts as missing: the editor shows its own message and sends no
    // POST.
    title->setText(QStringLiteral("   "));
    submit->click();
    ASSERT_TRUE(waitUntil([&] { return editor->errorText() == QStringLiteral("Inserisci un titolo"); }));
    EXPECT_EQ(backend().requestsTo("POST", "/api/trainer/client/c-1/notes").size(), 0);

    title->setText(QStringLiteral("  Cambio orario "));
    editor->findChild<QPlainTextEdit*>("noteContentField")->setPlainText(QStringLiteral("Chiede le 18"));
    submit->click();
    ASSERT_TRUE(waitUntil([&] { return editor->errorText() == QStringLiteral("Errore durante il salvataggio"); }));
    EXPECT_FALSE(editor->isSaving());
    // Trimming applies to what is sent and not to the field: the user still sees "  Cambio orario
    // " while the body below carries "Cambio orario".
    EXPECT_EQ(title->text(), QStringLiteral("  Cambio orario "));
    const auto sent = backend().requestsTo("POST", "/api/trainer/client/c-1/notes");
    ASSERT_EQ(sent.size(), 1);
    // The bytes are compared, so key order counts too. Title comes before content, which a
    // QJsonObject would turn round because it sorts its keys.
    EXPECT_EQ(sent[0].body, QByteArray(R"({"title":"Cambio orario","content":"Chiede le 18"})"));
    // A failed save must not reload the record, so the count stays at the one load from open().
    EXPECT_EQ(m_sheet->storedLoads(), 1);
}

TEST_F(ClientNotes, EditingPutsToTheNotesPathAndReloads)
{
    backend().on("PUT", "/api/trainer/notes/7", Reply::json(QJsonObject{{"id", 7}}));
    ClientNotesSection* notes = open();
    ASSERT_TRUE(notes);
    tapPart(notes, 0, RecordListDelegate::editPart);
    NoteEditorSheet* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = sheetContent<NoteEditorSheet>()) != nullptr; }));
    EXPECT_EQ(editor->findChild<QLineEdit*>("noteTitleField")->text(), QStringLiteral("Spalla"));
    // Nothing was changed in the editor, yet saving still sends the PUT.
    visibleButton(editor, QStringLiteral("Salva"))->click();
    ASSERT_TRUE(waitUntil([&] { return m_sheet->storedLoads() == 2; }));
    EXPECT_EQ(backend().requestsTo("PUT", "/api/trainer/notes/7").size(), 1);
    EXPECT_TRUE(backend().requestsTo("POST", "/api/trainer/client/c-1/notes").isEmpty());
    // A successful save also closes the editor; the failed one in the test above leaves it open
    // with its input.
    EXPECT_FALSE(sheetContent<NoteEditorSheet>());
}
