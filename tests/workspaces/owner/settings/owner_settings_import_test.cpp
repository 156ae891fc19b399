/*
 * Follows a client import from the chosen file to the result dialog, and tests the preview sheet
 * on its own. In the full flow, openImport() sets up two replies and a file; a click on the import
 * button posts the file to the preview route, and the confirm button of the sheet that opens posts
 * it again to the commit route, whose reply fills the dialog. The preview tests build the sheet
 * from JSON through ShownSheet, with no backend. The lookup helpers search the overlay anew on
 * each call and give null for a closed sheet, so waitUntil can poll for opening and closing alike.
 */
#include "owner_settings_test_rig.h"

#include "core/theme/settings_palette.h"
#include "core/theme/theme.h"
#include "workspaces/owner/onboarding/onboarding_spotlight.h"
#include "workspaces/owner/onboarding/onboarding_tour.h"
#include "workspaces/owner/settings/owner_settings_import_sheet.h"

#include <QApplication>
#include <QEnterEvent>
#include <QJsonArray>
#include <QPushButton>
#include <QScrollArea>

using settingstest::RecordedRequest;
using settingstest::Reply;
using settingstest::SettingsRig;
using testutil::waitUntil;

namespace {

// These bytes are compared with both uploads. The replies are scripted, so the rows do not drive
// the preview; they just match its sample, where the second client has no phone.
const QByteArray kImportCsv("name,email,phone\nAnna Neri,anna@example.it,3331112222\nLuca Blu,luca@example.it,\n");

// A base reply that tests copy and override key by key. It has one client for each of create,
// update and skip, but sample rows for create and skip only, and it leaves out the tessere and
// error lists so that tests can add them.
QJsonObject importPreview()
{
    return QJsonObject{{"platform_detected", "GymMaster"},
                       {"fields_mapped", QJsonArray{"name", "email", "phone"}},
                       {"fields_unmapped", QJsonArray{"note", "tessera_old"}},
                       {"warnings", QJsonArray{"2 email duplicate"}},
                       {"would_create", 1},
                       {"would_update", 1},
                       {"would_skip", 1},
                       {"rows_preview", QJsonArray{QJsonObject{{"would_action", "create"}, {"display_name", "Anna Neri"},
                                                               {"populated_fields", QJsonArray{"name", "email", "phone"}}},
                                                   QJsonObject{{"would_action", "skip"}, {"display_name", "Luca Blu"},
                                                               {"populated_fields", QJsonArray{"name", "email"}}}}}};
}

// Two passes, because findChild() looks at descendants and not at the object it is called on: the
// first finds a preview nested in a sheet's content, the second a preview that is the content.
// qobject_cast accepts null, so the second pass needs no check for it.
ClientImportPreviewSheet* previewSheet(SettingsRig& rig)
{
    for (AppSheet* s : rig.overlay->sheets())
        if (auto* p = s->content() ? s->content()->findChild<ClientImportPreviewSheet*>() : nullptr)
            return p;
    for (AppSheet* s : rig.overlay->sheets())
        if (auto* p = qobject_cast<ClientImportPreviewSheet*>(s->content()))
            return p;
    return nullptr;
}

// Gives null both before the dialog opens and after it closes, so the tests can also wait for it
// to go away.
QWidget* resultDialog(SettingsRig& rig)
{
    for (AppSheet* s : rig.overlay->sheets())
        if (s->content() && s->content()->objectName() == "importResultDialog")
            return s->content();
    return nullptr;
}

// Keeps the labels whose object name starts with "import", so other labels in the dialog stay out.
// The lines come in the order findChildren() meets them, and the tests compare the whole list, so
// that order counts.
QStringList dialogLines(QWidget* dialog)
{
    QStringList out;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        if (l->objectName().startsWith("import"))
            out << l->text();
    return out;
}

QAbstractButton* importButton(SettingsRig& rig)
{
    return rig.inSheet<QAbstractButton>("importClientsButton");
}

// The settings open on the import card, the stand-in answering the two requests.
void openImport(SettingsRig& rig, const Reply& preview, const Reply& commit)
{
    // The two routes are counted apart: a request to the preview path does not add to the count of
    // "/api/owner/import-clients", which is why a zero there means that nothing was committed.
    rig.app.backend().on("POST", "/api/owner/import-clients/preview", preview);
    rig.app.backend().on("POST", "/api/owner/import-clients", commit);
    rig.files->toOpen = PickedMedia{kImportCsv, QStringLiteral("clienti.csv")};
    rig.open(QStringLiteral("import-clients"));
    // A failed ASSERT in a helper leaves only the helper: the calling test goes on.
    ASSERT_TRUE(waitUntil([&] { return importButton(rig) != nullptr; }));
}

// A standalone sheet, shown at a usual size.
struct ShownSheet {
    // The window owns the sheet as its child, so the raw pointer is valid for as long as this
    // struct lives and needs no delete.
    QWidget window;
    ClientImportPreviewSheet* sheet;
    explicit ShownSheet(const QJsonObject& preview)
    {
        sheet = new ClientImportPreviewSheet(preview, &window);
        window.resize(700, 900);
        // The window has no layout, so the sheet gets its size by hand.
        sheet->setGeometry(window.rect());
        window.show();
        // Runs the calls queued while the sheet was built and shown, so a test can read its
        // widgets straight after construction.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
};

// Sends the event directly to the widget, so the result does not depend on where the real pointer
// is.
void hover(QWidget* w, bool enter)
{
    if (enter) {
        QEnterEvent e(QPointF(10, 10), QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
}

} // namespace

TEST(OwnerSettingsImport, TheFileGoesTwiceUnchangedAndTheOutcomeShowsOnlyItsLines)
{
    SettingsRig rig;
    // The preview is held back to show the busy state. The commit reply has a single key with the
    // value 0, to tell a zero count, which gets a line, from a missing one, which gets none.
    openImport(rig, Reply::json(importPreview()).withDelay(60000), Reply::json(QJsonObject{{"created", 0}}));
    EXPECT_EQ(importButton(rig)->text(), "Carica File CSV");
    const QStringList texts = rig.sheetLabels();
    EXPECT_TRUE(texts.contains("Importa Clienti"));
    EXPECT_TRUE(texts.contains("phone, weight, body_fat, height, gender, date_of_birth, plan"));
    EXPECT_EQ(rig.screen->importClientsKey(), importButton(rig));

    importButton(rig)->click();
    ASSERT_TRUE(waitUntil([&] { return rig.count("POST", "/api/owner/import-clients/preview") == 1; }));
    EXPECT_EQ(rig.files->openExtensions, (QStringList{"csv", "xlsx", "xls"}));
    // Busy while the preview runs: disabled, a spinner in place of the label.
    ASSERT_TRUE(waitUntil([&] { return importButton(rig) && !importButton(rig)->isEnabled(); }));
    EXPECT_TRUE(importButton(rig)->text().isEmpty());
    EXPECT_NE(rig.inSheet<QWidget>("importClientsSpinner"), nullptr);
    EXPECT_EQ(rig.screen->entry("Import Clienti")->subtitle(), "Importazione in corso...");
    rig.app.backend().answerDelayedNow();

    ASSERT_TRUE(waitUntil([&] { return previewSheet(rig) != nullptr; }));
    EXPECT_FALSE(rig.screen->isImporting());
    EXPECT_TRUE(importButton(rig)->isEnabled());
    ClientImportPreviewSheet* sheet = previewSheet(rig);
    // Switching on and off again must leave no trace: the label returns to "1 nuovi" and the
    // request below carries false.
    sheet->setUpdateExisting(true);
    sheet->setUpdateExisting(false);
    EXPECT_EQ(sheet->confirmButton()->text(), "Conferma (1 nuovi)");
    sheet->confirmButton()->click();

    ASSERT_TRUE(waitUntil([&] { return resultDialog(rig) != nullptr; }));
    const auto previews = rig.app.backend().requestsTo("POST", "/api/owner/import-clients/preview");
    const auto commits = rig.app.backend().requestsTo("POST", "/api/owner/import-clients");
    ASSERT_EQ(commits.size(), 1);
    // Options that are off are sent as an explicit "false" and not left out.
    EXPECT_EQ(commits.first().queryItem("update_existing"), "false");
    EXPECT_EQ(commits.first().queryItem("respect_status_column"), "false");
    // Preview and commit must carry the same single part, with the picked name and untouched
    // bytes. The part count is asserted first because first() needs a non-empty list.
    for (const RecordedRequest& r : {previews.first(), commits.first()}) {
        const auto parts = r.formParts();
        ASSERT_EQ(parts.size(), 1);
        EXPECT_EQ(parts.first().name, "file");
        EXPECT_EQ(parts.first().filename, "clienti.csv");
        EXPECT_EQ(parts.first().data, kImportCsv);
        EXPECT_EQ(r.header("X-Gym-Id"), "g1");
    }
    EXPECT_EQ(dialogLines(resultDialog(rig)), QStringList{"Creati: 0"});
    EXPECT_FALSE(rig.screen->isImporting());
    EXPECT_EQ(rig.screen->entry("Import Clienti")->subtitle(), "Carica da CSV");
    rig.click("OK");
    ASSERT_TRUE(waitUntil([&] { return resultDialog(rig) == nullptr; }));
}

TEST(OwnerSettingsImport, BothOptionsOnAreSentAndAFullResultShowsEveryLine)
{
    SettingsRig rig;
    // The two errors are empty objects: the dialog shows how many there are and needs nothing from
    // inside them.
    const QJsonObject result{{"created", 3}, {"updated", 2}, {"skipped", 1}, {"tessere_created", 4},
                             {"subscriptions_created", 5}, {"errors", QJsonArray{QJsonObject{}, QJsonObject{}}},
                             {"platform_detected", "GymMaster"}, {"warnings", QJsonArray{"Email duplicata", "Riga vuota"}}};
    openImport(rig, Reply::json(importPreview()), Reply::json(result));
    importButton(rig)->click();
    ASSERT_TRUE(waitUntil([&] { return previewSheet(rig) != nullptr; }));
    ClientImportPreviewSheet* sheet = previewSheet(rig);
    // Clicks the real switches, where other tests call the setters, and waits after each one for
    // the sheet to take the new value.
    sheet->findChild<QAbstractButton*>("importUpdateExistingSwitch")->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->updateExisting(); }));
    sheet->findChild<QAbstractButton*>("importRespectStatusSwitch")->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->respectStatusColumn(); }));
    // The button counts what the preview promised, 1 and 1. The dialog below shows what the commit
    // reported, 3 and 2.
    EXPECT_EQ(sheet->confirmButton()->text(), "Conferma (1 nuovi + 1 aggiornati)");
    sheet->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return resultDialog(rig) != nullptr; }));
    const auto commit = rig.app.backend().requestsTo("POST", "/api/owner/import-clients").first();
    EXPECT_EQ(commit.queryItem("update_existing"), "true");
    EXPECT_EQ(commit.queryItem("respect_status_column"), "true");
    EXPECT_EQ(dialogLines(resultDialog(rig)),
              (QStringList{"Creati: 3", "Aggiornati: 2", "Saltati: 1", "Tessere create: 4", "Abbonamenti creati: 5",
                           "Errori: 2", "Piattaforma rilevata: GymMaster", "Avvisi:", "• Email duplicata", "• Riga vuota"}));
}

TEST(OwnerSettingsImport, NullErrorsAndPlatformShowNoLinesAndABrokenCountIsAnError)
{
    SettingsRig rig;
    // An explicit null counts as a missing key, so neither an "Errori" line nor a platform line
    // appears.
    openImport(rig, Reply::json(importPreview()),
               Reply::json(QJsonObject{{"created", 1}, {"errors", QJsonValue::Null}, {"platform_detected", QJsonValue::Null}}));
    importButton(rig)->click();
    ASSERT_TRUE(waitUntil([&] { return previewSheet(rig) != nullptr; }));
    previewSheet(rig)->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return resultDialog(rig) != nullptr; }));
    EXPECT_EQ(dialogLines(resultDialog(rig)), QStringList{"Creati: 1"});
    rig.click("OK");
    // The first dialog has to be gone before the second run, or the later check for no dialog
    // would see the old one.
    ASSERT_TRUE(waitUntil([&] { return resultDialog(rig) == nullptr; }));

    // A word where a number belongs makes the whole result unreadable: the generic error is shown
    // instead of a dialog with some of its lines.
    rig.app.backend().on("POST", "/api/owner/import-clients", Reply::json(QJsonObject{{"created", "tre"}}));
    importButton(rig)->click();
    ASSERT_TRUE(waitUntil([&] { return previewSheet(rig) != nullptr; }));
    previewSheet(rig)->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Errore nell'importazione"; }));
    EXPECT_EQ(rig.snackColour(), AppColors::error);
    EXPECT_EQ(resultDialog(rig), nullptr);
    EXPECT_FALSE(rig.screen->isImporting());
    EXPECT_TRUE(importButton(rig)->isEnabled());
}

TEST(OwnerSettingsImport, AFailedPreviewShowsItsDetailOrTheGenericTextAndNothingIsCommitted)
{
    struct Case {
        Reply reply;
        QString shown;
    };
    // Three ways to fail: a 500 with no body gives the generic text, a 400 with a detail shows
    // that detail with no prefix, and a reply that is an array instead of an object is treated as
    // a failure as well.
    const Case cases[] = {{Reply::empty(500), "Errore nell'importazione"},
                          {Reply::json(QJsonObject{{"detail", "Formato non supportato"}}, 400), "Formato non supportato"},
                          {Reply::json(QJsonArray{1, 2}), "Errore nell'importazione"}};
    for (const Case& c : cases) {
        // A new rig for each case, since two cases expect the same text and a leftover snack would
        // satisfy the second.
        SettingsRig rig;
        openImport(rig, c.reply, Reply::json(QJsonObject{{"created", 1}}));
        importButton(rig)->click();
        ASSERT_TRUE(waitUntil([&] { return rig.snack() == c.shown; })) << c.shown.toStdString() << " / " << rig.snack().toStdString();
        EXPECT_EQ(rig.snackColour(), AppColors::error);
        EXPECT_EQ(previewSheet(rig), nullptr);
        EXPECT_EQ(rig.count("POST", "/api/owner/import-clients"), 0);
        EXPECT_TRUE(importButton(rig)->isEnabled());
    }
}

TEST(OwnerSettingsImport, ACancelledFileDialogOrSheetSendsNothingMore)
{
    SettingsRig rig;
    openImport(rig, Reply::json(importPreview()), Reply::json(QJsonObject{{"created", 1}}));
    rig.files->toOpen.reset();
    importButton(rig)->click();
    ASSERT_TRUE(waitUntil([&] { return rig.files->openAsked == 1; }));
    // Gives a wrongly started upload the chance to go out before the count is read as zero.
    QApplication::processEvents();
    EXPECT_EQ(rig.count("POST", "/api/owner/import-clients/preview"), 0);
    EXPECT_TRUE(importButton(rig)->isEnabled());

    rig.files->toOpen = PickedMedia{kImportCsv, QStringLiteral("clienti.xlsx")};
    importButton(rig)->click();
    ASSERT_TRUE(waitUntil([&] { return previewSheet(rig) != nullptr; }));
    ClientImportPreviewSheet* sheet = previewSheet(rig);
    // Turned on just before cancelling, so the check at the end can tell a fresh sheet from one
    // that kept its options.
    sheet->setRespectStatusColumn(true);
    sheet->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return previewSheet(rig) == nullptr; }));
    QApplication::processEvents();
    EXPECT_EQ(rig.count("POST", "/api/owner/import-clients"), 0);
    // Cancelling is not an error, so it shows no message.
    EXPECT_TRUE(rig.snack().isEmpty());
    EXPECT_TRUE(importButton(rig)->isEnabled());

    // The options start off again at the next preview.
    importButton(rig)->click();
    ASSERT_TRUE(waitUntil([&] { return previewSheet(rig) != nullptr; }));
    EXPECT_FALSE(previewSheet(rig)->respectStatusColumn());
    EXPECT_FALSE(previewSheet(rig)->updateExisting());
}

TEST(OwnerSettingsImportPreview, CompletenessFollowsTheRecognisedShare)
{
    struct Case {
        int mapped;
        int unmapped;
        const char* percent;
        QColor colour;
        const char* label;
    };
    // The share is mapped over the total: 4 of 5 is 80%, 3 of 5 is 60%, and these two edges belong
    // to the higher level. 2 of 3 is 66.67% and rounds to 67%. With no columns at all the result
    // is 0% and not a division by zero.
    const Case cases[] = {{4, 1, "80%", AppColors::success, "Migrazione completa"},
                          {3, 2, "60%", SettingsPalette::importAmber, "Migrazione buona — alcune colonne ignorate"},
                          {1, 1, "50%", AppColors::error, "Attenzione — molte colonne non riconosciute"},
                          {0, 0, "0%", AppColors::error, "Attenzione — molte colonne non riconosciute"},
                          {2, 1, "67%", SettingsPalette::importAmber, "Migrazione buona — alcune colonne ignorate"}};
    for (const Case& c : cases) {
        QJsonArray mapped, unmapped;
        for (int i = 0; i < c.mapped; ++i)
            mapped.append(QStringLiteral("m%1").arg(i));
        for (int i = 0; i < c.unmapped; ++i)
            unmapped.append(QStringLiteral("u%1").arg(i));
        // The reply holds the two column lists alone, so the sheet also has to cope with missing
        // counts, rows and warnings.
        ShownSheet shown(QJsonObject{{"fields_mapped", mapped}, {"fields_unmapped", unmapped}});
        QLabel* pct = shown.sheet->findChild<QLabel*>("importPercent");
        ASSERT_NE(pct, nullptr);
        EXPECT_EQ(pct->text(), c.percent);
        EXPECT_EQ(shown.sheet->findChild<QWidget*>("importCompleteness")->property("levelColour").value<QColor>(), c.colour)
            << c.percent;
        EXPECT_EQ(shown.sheet->findChild<QLabel*>("importCompletenessCaption")->text(),
                  QString::fromUtf8(c.label) + QStringLiteral(" · %1 di %2 colonne riconosciute").arg(c.mapped).arg(c.mapped + c.unmapped));
        // Compared with a condition, so each text must be present when it applies and absent when
        // it does not.
        EXPECT_EQ(shown.sheet->texts().contains("Nessun campo riconosciuto."), c.mapped == 0);
        EXPECT_EQ(shown.sheet->texts().contains("Colonne ignorate"), c.unmapped > 0);
    }
}

TEST(OwnerSettingsImportPreview, TheConfirmButtonFollowsTheCountsAndTheUpdateSwitch)
{
    {
        // With nothing to create or update there is nothing to confirm, although the sample rows
        // still get their tiles.
        QJsonObject p = importPreview();
        p.insert("would_create", 0);
        p.insert("would_update", 0);
        ShownSheet shown(p);
        EXPECT_FALSE(shown.sheet->confirmButton()->isEnabled());
        EXPECT_EQ(shown.sheet->tiles().size(), 2);
    }
    QJsonObject p = importPreview();
    // Three updates and no creations: the button is enabled even with the update switch off, and
    // its label then counts the new clients alone.
    p.insert("would_create", 0);
    p.insert("would_update", 3);
    p.insert("tessere_preview_count", 2);
    ShownSheet shown(p);
    ClientImportPreviewSheet* sheet = shown.sheet;
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    EXPECT_EQ(sheet->confirmButton()->text(), "Conferma (0 nuovi)");
    QStringList badges;
    for (ClientImportTile* t : sheet->tiles())
        badges << t->badgeText();
    // The second sample row is marked "skip". It reads "Salta" while updates are off and
    // "Aggiorna" once they are on, whereas the "create" row keeps its badge.
    EXPECT_EQ(badges, (QStringList{"Nuovo", "Salta"}));
    EXPECT_TRUE(sheet->texts().contains("Account da creare (passa col mouse per vedere i campi disponibili)"));
    // The reply has a tessere count but none for subscriptions, so the first figure is shown and
    // the second gets no widget.
    EXPECT_NE(sheet->findChild<QWidget*>("importStat_Tessere"), nullptr);
    EXPECT_EQ(sheet->findChild<QWidget*>("importStat_Abbonamenti"), nullptr);
    EXPECT_EQ(sheet->findChild<QLabel*>("importPlatform")->text(), "GymMaster");

    sheet->setUpdateExisting(true);
    badges.clear();
    for (ClientImportTile* t : sheet->tiles())
        badges << t->badgeText();
    EXPECT_EQ(badges, (QStringList{"Nuovo", "Aggiorna"}));
    EXPECT_TRUE(sheet->texts().contains("Account (passa col mouse per vedere i campi disponibili)"));
    EXPECT_EQ(sheet->confirmButton()->text(), "Conferma (0 nuovi + 3 aggiornati)");
    EXPECT_TRUE(sheet->texts().contains("1")); // "Esistenti" still the skipped count
}

TEST(OwnerSettingsImportPreview, HoveringATileDimsOnlyTheColumnsItLacks)
{
    QJsonArray rows;
    // More rows than the sheet will show: 120 go in and 50 tiles come out. Row 1 alone lacks
    // "phone", so focusing it has one column to dim.
    for (int i = 0; i < 120; ++i)
        rows.append(QJsonObject{{"display_name", QStringLiteral("Cliente %1").arg(i)},
                                {"populated_fields", i == 1 ? QJsonArray{"name", "email"} : QJsonArray{"name", "email", "phone"}}});
    QJsonObject p = importPreview();
    p.insert("rows_preview", rows);
    ShownSheet shown(p);
    ClientImportPreviewSheet* sheet = shown.sheet;
    const QList<ClientImportTile*> tiles = sheet->tiles();
    ASSERT_EQ(tiles.size(), 50);
    // Collects the labels of the dimmed chips, reading them afresh so the same lambda serves
    // before, during and after the hover.
    const auto dimmed = [sheet] {
        QStringList out;
        for (ClientImportChip* c : sheet->chips())
            if (c->isDimmed())
                out << c->label();
        return out;
    };
    EXPECT_TRUE(dimmed().isEmpty());
    ClientImportTile* lacking = tiles.at(1);
    hover(lacking, true);
    EXPECT_EQ(sheet->focusedRow(), 1);
    EXPECT_TRUE(lacking->isFocused());
    EXPECT_EQ(dimmed(), QStringList{"phone"});
    hover(lacking, false);
    // focusedRow() is optional: after the pointer leaves it is empty, which differs from row 0.
    EXPECT_FALSE(sheet->focusedRow());
    EXPECT_TRUE(dimmed().isEmpty());
    // A tap focuses, a second tap lets go.
    QTest::mouseClick(tiles.at(1), Qt::LeftButton);
    EXPECT_EQ(dimmed(), QStringList{"phone"});
    QTest::mouseClick(tiles.at(1), Qt::LeftButton);
    EXPECT_TRUE(dimmed().isEmpty());
}

TEST(OwnerSettingsImportPreview, LongListsShowFiveRowsAndTheirOverflow)
{
    QJsonArray tessere, errors;
    // Seven entries against a limit of five leave "+ 2" in each list, while the headings still
    // give the full 7. Only the first tessera has a discipline, so the others cover the empty
    // case.
    for (int i = 0; i < 7; ++i) {
        tessere.append(QJsonObject{{"user_display_name", QStringLiteral("Socio %1").arg(i)}, {"tessera_number", QStringLiteral("T-%1").arg(i)},
                                   {"eps_code", "CSEN"}, {"season", "2026/27"}, {"discipline", i == 0 ? "Fitness" : ""}});
        // The row number is shown as sent, so the first error, i = 0, reads "Riga 2".
        errors.append(QJsonObject{{"row", i + 2}, {"reason", "email non valida"}});
    }
    QJsonObject p = importPreview();
    p.insert("tessere_preview", tessere);
    p.insert("errors", errors);
    ShownSheet shown(p);
    const QStringList texts = shown.sheet->texts();
    EXPECT_EQ(shown.sheet->findChildren<QWidget*>("importTessera").size(), 5);
    EXPECT_TRUE(texts.contains("Tessere previste (7)"));
    EXPECT_TRUE(texts.contains("+ 2 altre"));
    EXPECT_TRUE(texts.contains("CSEN · 2026/27"));
    EXPECT_TRUE(texts.contains("Fitness"));
    EXPECT_TRUE(texts.contains("Errori (7)"));
    EXPECT_EQ(shown.sheet->findChildren<QLabel*>("importErrorLine").size(), 5);
    EXPECT_TRUE(texts.contains("• Riga 2: email non valida"));
    EXPECT_TRUE(texts.contains("+ 2 altri"));
    EXPECT_TRUE(texts.contains("• 2 email duplicate"));
}

TEST(OwnerSettingsImport, ATapOutsideTheSheetGivesNoChoiceAndAClosedScreenShowsNothing)
{
    SettingsRig rig;
    openImport(rig, Reply::json(importPreview()), Reply::json(QJsonObject{{"created", 1}}));
    importButton(rig)->click();
    ASSERT_TRUE(waitUntil([&] { return previewSheet(rig) != nullptr; }));
    // A choice made before the tap outside must be dropped with the sheet, not taken as a
    // confirmation.
    previewSheet(rig)->setUpdateExisting(true);
    AppSheet* holder = AppSheet::of(previewSheet(rig));
    ASSERT_NE(holder, nullptr);
    // The point has to lie outside the panel, or the click would land on the sheet's own content
    // and prove nothing.
    ASSERT_FALSE(holder->panelGeometry().contains(QPoint(5, 5)));
    QTest::mouseClick(holder, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(waitUntil([&] { return previewSheet(rig) == nullptr; }));
    QApplication::processEvents();
    EXPECT_EQ(rig.count("POST", "/api/owner/import-clients"), 0);
    EXPECT_TRUE(rig.snack().isEmpty());

    // The screen goes while the preview runs: no sheet, no message.
    rig.app.backend().on("POST", "/api/owner/import-clients/preview", Reply::json(importPreview()).withDelay(60000));
    importButton(rig)->click();
    // The count is 2 because the dismissed preview above was the first. The request must be under
    // way before the screen is destroyed.
    ASSERT_TRUE(waitUntil([&] { return rig.count("POST", "/api/owner/import-clients/preview") == 2; }));
    for (AppSheet* s : rig.overlay->sheets())
        s->close();
    // The screen dies with its request still open. The rig's pointer is cleared at once so that
    // nothing reaches the deleted object through it.
    delete rig.screen;
    rig.screen = nullptr;
    rig.app.backend().answerDelayedNow();
    // Waits until the second request has really been answered with 200; without that, the missing
    // sheet and message could just mean that no reply had come.
    ASSERT_TRUE(waitUntil([&] {
        const auto rs = rig.app.backend().requestsTo("POST", "/api/owner/import-clients/preview");
        return rs.size() == 2 && rs.last().answeredStatus == 200;
    }));
    QApplication::processEvents();
    EXPECT_EQ(previewSheet(rig), nullptr);
    EXPECT_TRUE(rig.snack().isEmpty());
    EXPECT_EQ(rig.count("POST", "/api/owner/import-clients"), 0);
}

TEST(OwnerSettingsImport, TheTourStepLightsTheImportButton)
{
    SettingsRig rig;
    OnboardingTourController* tour = OnboardingTourController::of(rig.app.container());
    ASSERT_NE(tour, nullptr);
    testutil::run(tour->hydration());
    // "gym_identity" is in both lists, so it counts as done and the tour starts at
    // "import_clients". The steps are set after hydration has finished and before start().
    tour->syncSteps({"gym_identity", "import_clients"}, {"gym_identity"});
    testutil::run(tour->start());
    ASSERT_EQ(tour->state().stepId().value_or(""), "import_clients");
    OwnerSettingsScreen* screen = rig.open();
    screen->openEntry("Import Clienti");
    ASSERT_NE(screen->importClientsKey(), nullptr);
    // Moves the rig's timers forward by 820 ms in one go, so the overlay's delays pass without
    // real waiting.
    rig.timers->advance(450 + 250 + 120);
    ASSERT_NE(screen->tourOverlay(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->tourOverlay()->isShowing(); }));
    // The button's rectangle is mapped to the window so that it can be compared with the measured
    // one. Intersecting is enough: the lit area need not match the button exactly.
    const QRect target(screen->importClientsKey()->mapTo(screen->window(), QPoint()), screen->importClientsKey()->size());
    ASSERT_TRUE(screen->tourOverlay()->measuredRect());
    EXPECT_TRUE(screen->tourOverlay()->measuredRect()->toRect().intersects(target));
}

TEST(OwnerSettingsImport, TheResultDialogIsOpaqueOverTheImportSheet)
{
    SettingsRig rig;
    openImport(rig, Reply::json(importPreview()), Reply::json(QJsonObject{{"created", 2}, {"updated", 1}}));
    // A fixed window size, with the screen and the overlay fitted to it by hand, so the grabbed
    // picture covers both.
    rig.window.resize(1280, 720);
    rig.screen->setGeometry(rig.window.rect());
    rig.overlay->setGeometry(rig.window.rect());
    importButton(rig)->click();
    ASSERT_TRUE(waitUntil([&] { return previewSheet(rig) != nullptr; }));
    previewSheet(rig)->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return resultDialog(rig) != nullptr; }));
    AppSheet* dialog = AppSheet::of(resultDialog(rig));
    ASSERT_NE(dialog, nullptr);
    // Past the entrance: the panel at its place.
    ASSERT_TRUE(waitUntil([&] { return dialog->content()->graphicsEffect() == nullptr &&
                                       dialog->panelGeometry().width() > 400; }));
    auto* lines = resultDialog(rig)->findChild<QScrollArea*>();
    ASSERT_NE(lines, nullptr);
    // Taken after the entrance effect is gone, since a half-faded panel would mix its colour with
    // what lies below. The loop uses widget coordinates as image pixels, which agree at a device
    // pixel ratio of 1.
    const QImage shot = rig.window.grab().toImage();
    // Every point of the lines' area off the texts shows the dialog's fill, nothing of the
    // sheet under it.
    QList<QRect> texts;
    // Text areas are widened by 2 pixels on each side so that soft glyph edges are not taken for
    // background.
    for (QLabel* l : lines->findChildren<QLabel*>())
        texts << QRect(l->mapTo(&rig.window, QPoint(0, 0)), l->size()).adjusted(-2, -2, 2, 2);
    const QRect area(lines->mapTo(&rig.window, QPoint(0, 0)), lines->size());
    int sampled = 0;
    // Samples a grid, every 3rd row and every 5th column, and stays a little inside the edges so
    // that a border does not count.
    for (int y = area.top() + 2; y < area.bottom() - 1; y += 3)
        for (int x = area.left() + 2; x < area.right() - 1; x += 5) {
            if (std::any_of(texts.cbegin(), texts.cend(), [&](const QRect& r) { return r.contains(x, y); }))
                continue;
            ++sampled;
            // An exact match on the colour: even a slight tint from the sheet below would fail,
            // and the first wrong point ends the test with its coordinates.
            ASSERT_EQ(shot.pixelColor(x, y).rgb(), AppColors::surface.rgb()) << x << "," << y;
        }
    // Guards against an empty pass: if the texts covered the whole area, the loop would compare
    // nothing and still succeed.
    EXPECT_GT(sampled, 100);
}
