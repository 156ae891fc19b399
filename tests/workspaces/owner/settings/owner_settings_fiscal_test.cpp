/*
 * Drives the fiscal section of the owner settings against a scripted backend and checks what is
 * sent, what is shown and what goes back after a refusal. Starting data goes into the rig's bundle
 * before open(), then a test opens the "Anagrafica Fiscale" entry and works its widgets by object
 * name. Replies delayed by 60000 ms hold a request open so that the state in between can be read,
 * until answerDelayedNow() lets them through. Results arrive through the event loop, so a test
 * waits with waitUntil before it reads the snack, the screen's state or the recorded requests.
 */
#include "owner_settings_test_rig.h"

#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "workspaces/owner/owner_service.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFile>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>

using settingstest::Reply;
using settingstest::SettingsRig;
using testutil::waitUntil;

namespace {

// Looks the button up afresh on each call and may give null, so a caller that asks again after a
// state change does not depend on the earlier widget still being there.
QAbstractButton* fiscalButton(SettingsRig& rig, const QString& name)
{
    return rig.inSheet<QAbstractButton>(name);
}

// Fixes the app's clock at local noon of the given day, stored as UTC. Noon is twelve hours from
// either midnight, so a small shift in time does not move the date. The export test calls it
// before open(), so the screen starts with the override in place.
void fiscalClock(SettingsRig& rig, QDate day)
{
    rig.app.container().overrideWith(clockProvider,
                                     std::static_pointer_cast<Clock>(std::make_shared<ManualClock>(
                                         QDateTime(day, QTime(12, 0), Qt::LocalTime).toUTC())));
}

// Finds the dialog by the object name of a sheet's content and gives null while it is not open,
// which is what the waiting code polls for. A sheet may have no content, hence the test before the
// name is read.
QWidget* fiscalPeriodDialog(SettingsRig& rig)
{
    for (AppSheet* s : rig.overlay->sheets())
        if (s->content() && s->content()->objectName() == "fiscalPeriodDialog")
            return s->content();
    return nullptr;
}

} // namespace

// The chosen regime is marked before the server answers, the disclosure text needs the reloaded
// settings, and a refused choice returns to the last accepted one.
TEST(OwnerSettingsFiscal, ARegimeShowsAtOnceItsWordingAfterTheReloadAndARefusalGoesBack)
{
    SettingsRig rig;
    // The handler writes the new regime and its meta into the bundle, as a server would store
    // them, so the reload after the POST finds them. The POST itself answers with an empty object,
    // so the label and the disclosure can only come from that reload.
    rig.app.backend().on("POST", "/api/owner/gym-settings", [&rig](const settingstest::RecordedRequest& r) {
        QJsonObject settings = rig.bundle.value("settings").toObject();
        settings.insert("tax_regime", r.json().toObject().value("tax_regime"));
        settings.insert("tax_regime_meta", QJsonObject{{"label", "ASD"}, {"disclosure", "Operazione fuori campo IVA"}});
        rig.bundle.insert("settings", settings);
        return Reply::json(QJsonObject{}).withDelay(60000);
    });
    OwnerSettingsScreen* screen = rig.open();
    EXPECT_EQ(screen->entry("Anagrafica Fiscale")->subtitle(), "Non configurato");
    screen->openEntry("Anagrafica Fiscale");
    ASSERT_NE(screen->fiscalKey(), nullptr);
    fiscalButton(rig, "fiscalRegime_asd")->click();
    ASSERT_TRUE(waitUntil([&] { return fiscalButton(rig, "fiscalRegime_asd")->property("selected").toBool(); }));
    EXPECT_EQ(rig.inSheet<QLabel>("fiscalDisclosure"), nullptr);
    // The request has to be recorded before the delayed reply is released; releasing earlier would
    // leave nothing to answer and the 60000 ms delay would still apply.
    ASSERT_TRUE(waitUntil([&] { return rig.count("POST", "/api/owner/gym-settings") == 1; }));
    rig.app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return rig.inSheet<QLabel>("fiscalDisclosure") != nullptr; }));
    EXPECT_TRUE(rig.inSheet<QLabel>("fiscalDisclosure")->text().endsWith("Dicitura sui documenti: Operazione fuori campo IVA"));
    EXPECT_EQ(screen->entry("Anagrafica Fiscale")->subtitle(), "ASD");
    EXPECT_EQ(rig.lastBody("POST", "/api/owner/gym-settings"), (QJsonObject{{"tax_regime", "asd"}}));

    // Registers a second reply for the same route, which takes over from the handler above. The
    // 422's detail is what the snack shows after "Errore: ".
    rig.app.backend().on("POST", "/api/owner/gym-settings", Reply::json(QJsonObject{{"detail", "Regime non ammesso"}}, 422));
    fiscalButton(rig, "fiscalRegime_srl")->click();
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Errore: Regime non ammesso"; }));
    // value_or("") makes an unset regime fail the comparison too: the rollback must restore "asd",
    // not merely drop "srl".
    EXPECT_EQ(screen->state().taxRegime.value_or(""), "asd");
    EXPECT_TRUE(fiscalButton(rig, "fiscalRegime_asd")->property("selected").toBool());
    EXPECT_FALSE(fiscalButton(rig, "fiscalRegime_srl")->property("selected").toBool());
}

TEST(OwnerSettingsFiscal, ALegalFieldIsSentOnlyWhenChangedAndEmptiedClears)
{
    SettingsRig rig;
    QJsonObject settings = rig.bundle.value("settings").toObject();
    settings.insert("vat_number", "01234567890");
    settings.insert("legal_business_name", "Palestra Uno SSD");
    rig.bundle.insert("settings", settings);
    OwnerSettingsScreen* screen = rig.open();
    screen->openEntry("Anagrafica Fiscale");
    QLineEdit* vat = rig.inSheet<QLineEdit>("fiscal_vat_number");
    ASSERT_NE(vat, nullptr);
    // The stored number with a space on both sides: trimmed, it equals the saved value, so nothing
    // counts as changed. setText() does not emit editingFinished, so the test emits it by hand.
    vat->setText(" 01234567890 ");
    Q_EMIT vat->editingFinished();
    // Lets queued work run before the count is read; without it, a zero could just mean that the
    // request had not gone out yet.
    QApplication::processEvents();
    EXPECT_EQ(rig.count("POST", "/api/owner/gym-settings"), 0);

    QLineEdit* name = rig.inSheet<QLineEdit>("fiscal_legal_business_name");
    name->clear();
    Q_EMIT name->editingFinished();
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Ragione Sociale aggiornato"; }));
    // An emptied field travels as an empty string, not as a missing key, and the state then holds
    // no value instead of an empty one.
    EXPECT_EQ(rig.lastBody("POST", "/api/owner/gym-settings"), (QJsonObject{{"legal_business_name", ""}}));
    EXPECT_FALSE(screen->state().legalBusinessName);
    EXPECT_EQ(name->placeholderText(), "Es. Ferro Fitness S.r.l.");
    EXPECT_TRUE(name->text().isEmpty());
}

// One rig runs four exports in a row: saved, cancelled, unwritable and custom. The request and
// save counts therefore add up from step to step.
TEST(OwnerSettingsFiscal, TheExportAsksForThePeriodAndSavesTheBytesUnderItsOwnName)
{
    SettingsRig rig;
    QTemporaryDir dir;
    // The space after \x04 ends the hex escape; without it the "f" of "fiscal" would be read as
    // another hex digit. The length is passed as sizeof minus 1 to leave out the closing NUL.
    const char xlsxBytes[] = "PK\x03\x04 fiscal workbook";
    const QByteArray xlsx(xlsxBytes, sizeof xlsxBytes - 1);
    // The server offers "altro.xlsx", a name unlike the expected one, so the check on
    // suggestedName shows that the screen builds its own.
    rig.app.backend().on("GET", "/api/owner/fiscal-export",
                         Reply::bytes(xlsx, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")
                             .withHeader("Content-Disposition", "attachment; filename=\"altro.xlsx\""));
    fiscalClock(rig, QDate(2027, 1, 15));
    QJsonObject settings = rig.bundle.value("settings").toObject();
    settings.insert("gym_name", "Ferro Fitness S.r.l.");
    rig.bundle.insert("settings", settings);
    OwnerSettingsScreen* screen = rig.open();
    screen->openEntry("Anagrafica Fiscale");

    // January: December of the year before.
    rig.files->savePath = dir.filePath("export.xlsx");
    fiscalButton(rig, "fiscalExportLastMonth")->click();
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Esportazione salvata."; }));
    const auto req = rig.app.backend().requestsTo("GET", "/api/owner/fiscal-export").last();
    EXPECT_EQ(req.queryItem("from"), "2026-12-01");
    EXPECT_EQ(req.queryItem("to"), "2026-12-31");
    EXPECT_EQ(rig.files->saveTitle, "Salva esportazione fiscale");
    // Spaces and dots each become one underscore, with no merging: "S.r.l." turns into "S_r_l_",
    // and the joining "_fiscale" then gives the double underscore.
    EXPECT_EQ(rig.files->suggestedName, "Ferro_Fitness_S_r_l__fiscale_2026-12-01_2026-12-31.xlsx");
    QFile saved(dir.filePath("export.xlsx"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), xlsx);

    // A cancelled save: no message, the buttons back.
    rig.files->savePath.reset();
    // A long-lived marker message: had the cancelled save shown anything, "prima" would no longer
    // be the snack read below.
    rig.overlay->showSnack("prima", false, 60000);
    fiscalButton(rig, "fiscalExportLastMonth")->click();
    // Both conditions are needed. The save question is asked while the export is still running,
    // and the flag alone is also false before the export has begun.
    ASSERT_TRUE(waitUntil([&] { return rig.files->saveAsked == 2 && !screen->paymentsFlags().exportingFiscal; }));
    EXPECT_EQ(rig.snack(), "prima");
    EXPECT_TRUE(fiscalButton(rig, "fiscalExportLastMonth")->isEnabled());
    EXPECT_TRUE(fiscalButton(rig, "fiscalExportCustom")->isEnabled());

    // A path that cannot be written says so.
    rig.files->savePath = dir.filePath("no/such/folder/export.xlsx");
    fiscalButton(rig, "fiscalExportLastMonth")->click();
    // The previous snack was "prima", so a match on the prefix cannot be left over from an earlier
    // step. The rest of the message is left open.
    ASSERT_TRUE(waitUntil([&] { return rig.snack().startsWith("Errore: "); }));

    // Custom period: picked backwards, sent in order.
    rig.files->savePath = dir.filePath("giugno.xlsx");
    fiscalButton(rig, "fiscalExportCustom")->click();
    ASSERT_TRUE(waitUntil([&] { return fiscalPeriodDialog(rig) != nullptr; }));
    QWidget* dialog = fiscalPeriodDialog(rig);
    // Both calendars whole on screen: every day of the week, Sunday included, can be picked.
    const auto whole = [&](const char* name) {
        auto* c = dialog->findChild<QCalendarWidget*>(name);
        AppSheet* sheet = AppSheet::of(dialog);
        const QRect panel(sheet->mapTo(sheet->window(), sheet->panelGeometry().topLeft()),
                          sheet->panelGeometry().size());
        return c->isVisible() && c->width() >= c->minimumSizeHint().width() &&
               panel.contains(QRect(c->mapTo(c->window(), QPoint(0, 0)), c->size()));
    };
    EXPECT_TRUE(waitUntil([&] { return whole("fiscalFrom") && whole("fiscalTo"); }))
        << dialog->findChild<QCalendarWidget*>("fiscalFrom")->width() << " of "
        << dialog->findChild<QCalendarWidget*>("fiscalFrom")->minimumSizeHint().width();
    EXPECT_EQ(dialog->findChild<QCalendarWidget*>("fiscalFrom")->minimumDate(), QDate(2022, 1, 1));
    EXPECT_EQ(dialog->findChild<QCalendarWidget*>("fiscalTo")->maximumDate(), QDate(2027, 12, 31));
    dialog->findChild<QCalendarWidget*>("fiscalFrom")->setSelectedDate(QDate(2026, 6, 20));
    dialog->findChild<QCalendarWidget*>("fiscalTo")->setSelectedDate(QDate(2026, 6, 10));
    ASSERT_TRUE(rig.click("Conferma"));
    // The fourth request follows the saved, the cancelled and the unwritable export: the file is
    // fetched even when the save is then called off.
    ASSERT_TRUE(waitUntil([&] { return rig.app.backend().requestsTo("GET", "/api/owner/fiscal-export").size() == 4; }));
    const auto june = rig.app.backend().requestsTo("GET", "/api/owner/fiscal-export").last();
    EXPECT_EQ(june.queryItem("from"), "2026-06-10");
    EXPECT_EQ(june.queryItem("to"), "2026-06-20");

    // An empty gym name falls back to "palestra", while a leading symbol is replaced and not
    // trimmed, so "!Gym" becomes "_Gym".
    EXPECT_EQ(OwnerService::fiscalExportFileName("", QDate(2026, 5, 1), QDate(2026, 5, 31)),
              "palestra_fiscale_2026-05-01_2026-05-31.xlsx");
    EXPECT_EQ(OwnerService::fiscalExportFileName("!Gym", QDate(2026, 5, 1), QDate(2026, 5, 31)),
              "_Gym_fiscale_2026-05-01_2026-05-31.xlsx");
}

TEST(OwnerSettingsFiscal, TheExportSectionStacksItsButtonsAndShowsTheRunningExport)
{
    SettingsRig rig;
    QTemporaryDir dir;
    // The delay keeps the export running long enough to read its busy text, disabled buttons and
    // spinner.
    rig.app.backend().on("GET", "/api/owner/fiscal-export",
                         Reply::bytes("PK\x03\x04", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")
                             .withDelay(60000));
    OwnerSettingsScreen* screen = rig.open();
    screen->openEntry("Anagrafica Fiscale");
    EXPECT_TRUE(rig.sheetLabels().contains("Scarica un foglio Excel (.xlsx) con tutte le transazioni del periodo, il "
                                           "dettaglio IVA e i totali. Pronto da inoltrare al commercialista."));
    QAbstractButton* last = fiscalButton(rig, "fiscalExportLastMonth");
    QAbstractButton* custom = fiscalButton(rig, "fiscalExportCustom");
    ASSERT_TRUE(last && custom);
    // Positions and sizes mean something only once the sheet is laid out, so the geometry checks
    // wait for both buttons to be visible.
    ASSERT_TRUE(waitUntil([&] { return last->isVisible() && custom->isVisible(); }));
    // Full width, the custom period below the last month, each with its icon.
    EXPECT_EQ(last->width(), custom->width());
    EXPECT_EQ(last->x(), custom->x());
    EXPECT_GE(custom->y(), last->y() + last->height());
    EXPECT_FALSE(last->icon().isNull());
    EXPECT_FALSE(custom->icon().isNull());

    rig.files->savePath = dir.filePath("export.xlsx");
    last->click();
    ASSERT_TRUE(waitUntil([&] {
        // Asks for the button on every poll and accepts null, so the wait also holds if the
        // section replaces its widgets when the export starts.
        QAbstractButton* b = fiscalButton(rig, "fiscalExportLastMonth");
        return b && b->text() == "Generazione...";
    }));
    EXPECT_FALSE(fiscalButton(rig, "fiscalExportLastMonth")->isEnabled());
    EXPECT_FALSE(fiscalButton(rig, "fiscalExportCustom")->isEnabled());
    EXPECT_NE(rig.inSheet<QWidget>("fiscalExportSpinner"), nullptr);

    ASSERT_TRUE(waitUntil([&] { return rig.app.backend().requestsTo("GET", "/api/owner/fiscal-export").size() == 1; }));
    rig.app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Esportazione salvata."; }));
    // The snack and the buttons are waited for separately, as the message may show before the
    // section has left its busy state.
    ASSERT_TRUE(waitUntil([&] {
        QAbstractButton* b = fiscalButton(rig, "fiscalExportLastMonth");
        return b && b->text() == "Esporta mese scorso" && b->isEnabled();
    }));
    EXPECT_EQ(rig.inSheet<QWidget>("fiscalExportSpinner"), nullptr);
}

TEST(OwnerSettingsFiscal, ThePriceSwitchRollsBackOnAFailure)
{
    SettingsRig rig;
    rig.app.backend().on("POST", "/api/owner/gym-settings", Reply::json(QJsonObject{{"detail", "Non ora"}}, 409));
    OwnerSettingsScreen* screen = rig.open();
    screen->openEntry("Anagrafica Fiscale");
    auto* sw = rig.inSheet<QAbstractButton>("fiscalIvaSwitch");
    ASSERT_NE(sw, nullptr);
    // The switch must start on, otherwise the click would not send false and the rollback to true
    // would prove nothing.
    ASSERT_TRUE(sw->isChecked());
    sw->click();
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Errore: Non ora"; }));
    EXPECT_TRUE(screen->state().pricesIncludeIva);
    // The state is already back to true here; the wait gives the widget time to follow it and to
    // be enabled again.
    ASSERT_TRUE(waitUntil([&] { return rig.inSheet<QAbstractButton>("fiscalIvaSwitch")->isChecked()
                                       && rig.inSheet<QAbstractButton>("fiscalIvaSwitch")->isEnabled(); }));
    EXPECT_EQ(rig.lastBody("POST", "/api/owner/gym-settings"), (QJsonObject{{"prices_include_iva", false}}));
}
