/*
 * Drives the email (SMTP) part of the owner settings through SettingsRig: each test prepares the
 * bundle and the backend's replies, opens the page and then taps what a user would tap. Results
 * are checked on three levels, namely the requests the backend recorded, the screen's state and
 * the texts shown. The helpers look widgets up afresh at each call, because sheets and dialogs are
 * rebuilt or closed between steps. Requests finish in the event loop, so a step that depends on a
 * reply waits for its visible effect before the next one starts.
 */
#include "owner_settings_test_rig.h"

#include "core/theme/settings_palette.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>

using settingstest::Reply;
using settingstest::SettingsRig;
using testutil::waitUntil;

namespace {

// Goes through all the overlay's sheets and matches the content's object name, so the position of
// the dialog among them does not matter. Returns nullptr when no such dialog is open, which the
// save test uses as the sign that it has closed.
QWidget* smtpDialog(SettingsRig& rig)
{
    for (AppSheet* s : rig.overlay->sheets())
        if (s->content() && s->content()->objectName() == "smtpDialog")
            return s->content();
    return nullptr;
}

// Gives nullptr when the dialog is closed or has no child of this name and type. Most callers
// dereference the result directly, so they first assert that the dialog is there.
template <typename T> T* smtpField(SettingsRig& rig, const QString& name)
{
    QWidget* d = smtpDialog(rig);
    return d ? d->findChild<T*>(name) : nullptr;
}

// Reads the "label" property of each info row, not the texts drawn in it, so the result lists
// which rows exist whatever values they hold. With no open sheet the list is empty.
QStringList smtpInfoLabels(SettingsRig& rig)
{
    QStringList out;
    if (rig.screen->activeSheetScroll())
        for (QWidget* w : rig.screen->activeSheetScroll()->widget()->findChildren<QWidget*>("smtpInfoRow"))
            out << w->property("label").toString();
    return out;
}

} // namespace

TEST(OwnerSettingsSmtp, AMicrosoftConnectionShowsItsMethodAndNoServer)
{
    SettingsRig rig;
    // The bundle has to be filled before open(), which waits until a load has been applied. The
    // empty sender and the missing sender name are there for the fallbacks checked below.
    rig.bundle.insert("smtp", QJsonObject{{"is_configured", true}, {"oauth_connected", true}, {"oauth_provider", "microsoft"},
                                          {"smtp_user", "info@palestra.it"}, {"smtp_from_email", ""}});
    rig.app.backend().on("DELETE", "/api/owner/smtp-oauth", Reply::json(QJsonObject{}));
    // What the backend tells about the settings once the account is disconnected; it agrees with
    // the state expected below, so a re-read cannot bring the connection back.
    rig.app.backend().on("GET", "/api/owner/smtp-settings", Reply::json(QJsonObject{{"is_configured", false}}));
    OwnerSettingsScreen* screen = rig.open();
    EXPECT_EQ(screen->entry("Email Automatiche")->subtitle(), "Configurato");
    screen->openEntry("Email Automatiche");
    const QStringList labels = rig.sheetLabels();
    EXPECT_TRUE(labels.contains("Microsoft"));
    EXPECT_TRUE(labels.contains("Attivo"));
    EXPECT_TRUE(labels.contains("Email collegate tramite Microsoft. Nessuna password necessaria."));
    EXPECT_EQ(smtpInfoLabels(rig), (QStringList{"Metodo", "Email", "Mittente", "Nome"}));
    EXPECT_TRUE(labels.contains("OAuth2 (Microsoft)"));
    // An empty sender shows the user; an empty name "—".
    EXPECT_EQ(labels.count("info@palestra.it"), 2);
    EXPECT_TRUE(labels.contains("—"));

    rig.tapSheetButton("Disconnetti");
    // The tap returns before the DELETE is answered, so the state is what tells that the
    // disconnection went through.
    ASSERT_TRUE(waitUntil([&] { return !screen->state().smtpConfigured; }));
    EXPECT_EQ(rig.count("DELETE", "/api/owner/smtp-oauth"), 1);
    EXPECT_EQ(rig.snack(), "OAuth disconnesso");
    // The sheet may be redrawn later than the state changes, hence a second wait before its labels
    // are read.
    ASSERT_TRUE(waitUntil([&] { return rig.sheetLabels().contains("Non Configurato"); }));
    EXPECT_TRUE(smtpInfoLabels(rig).isEmpty());
    EXPECT_TRUE(rig.sheetLabels().contains("oppure"));
}

TEST(OwnerSettingsSmtp, ThePresetsFollowTheHostAndTheSaveSendsWhatWasTyped)
{
    SettingsRig rig;
    rig.bundle.insert("smtp", QJsonObject{{"is_configured", true}, {"smtp_host", "smtps.aruba.it"}, {"smtp_port", 465},
                                          {"smtp_user", "info@palestra.it"}, {"smtp_password_set", true}});
    rig.app.backend().on("PUT", "/api/owner/smtp-settings", Reply::json(QJsonObject{{"ok", true}}));
    // Host and port differ on purpose from those the test saves (smtp.gmail.com and 587). When the
    // state later shows mail.palestra.it and 2525, they can only have come from this read, not
    // from the form.
    rig.app.backend().on("GET", "/api/owner/smtp-settings",
                         Reply::json(QJsonObject{{"is_configured", true}, {"smtp_host", "mail.palestra.it"}, {"smtp_port", 2525}}));
    OwnerSettingsScreen* screen = rig.open();
    screen->openEntry("Email Automatiche");
    rig.tapSheetButton("Modifica");
    ASSERT_NE(smtpDialog(rig), nullptr);
    // The preset is found from the saved host: smtps.aruba.it selects Aruba, and the server and
    // port fields are hidden because the preset supplies them.
    EXPECT_TRUE(smtpField<QPushButton>(rig, "smtpPreset_Aruba")->property("selected").toBool());
    // isHidden() tells whether the field itself was hidden, whereas isVisible() would also be
    // false when only a parent is not shown.
    EXPECT_TRUE(smtpField<QLineEdit>(rig, "smtpServer")->isHidden());
    EXPECT_TRUE(smtpField<QLineEdit>(rig, "smtpPort")->isHidden());
    EXPECT_TRUE(smtpField<QLabel>(rig, "smtpPresetHint")->text().contains("Usa le credenziali della tua casella Aruba"));
    // The bundle says a password is already stored (smtp_password_set), so the field starts empty
    // and its placeholder says that leaving it blank keeps the old one.
    EXPECT_EQ(smtpField<QLineEdit>(rig, "smtpPassword")->placeholderText(), "Password (lascia vuoto per non cambiare)");

    // Custom, then Gmail (its host and 587), then custom again: the Gmail values stay, shown.
    smtpField<QPushButton>(rig, "smtpPreset_Personalizzato")->click();
    smtpField<QLineEdit>(rig, "smtpPort")->setText("2525");
    EXPECT_FALSE(smtpField<QLineEdit>(rig, "smtpServer")->isHidden());
    smtpField<QPushButton>(rig, "smtpPreset_Gmail")->click();
    EXPECT_EQ(smtpField<QLineEdit>(rig, "smtpPort")->text(), "587");
    EXPECT_EQ(smtpField<QLineEdit>(rig, "smtpServer")->text(), "smtp.gmail.com");
    QPushButton* googleInDialog = nullptr;
    // Searched inside the dialog only, since the sheet can offer a button with the same text when
    // nothing is configured.
    for (QPushButton* b : smtpDialog(rig)->findChildren<QPushButton*>())
        if (b->text() == "Accedi con Google")
            googleInDialog = b;
    ASSERT_NE(googleInDialog, nullptr);
    EXPECT_FALSE(googleInDialog->isHidden());
    smtpField<QPushButton>(rig, "smtpPreset_Personalizzato")->click();
    EXPECT_EQ(smtpField<QLineEdit>(rig, "smtpServer")->text(), "smtp.gmail.com");
    EXPECT_FALSE(smtpField<QLineEdit>(rig, "smtpPort")->isHidden());

    // A port that is no number goes as 587; the password with its blanks.
    smtpField<QLineEdit>(rig, "smtpPort")->setText("abc");
    smtpField<QLineEdit>(rig, "smtpPassword")->setText(" x ");
    smtpField<QLineEdit>(rig, "smtpFromName")->setText("  Palestra Uno ");
    smtpField<QPushButton>(rig, "smtpSave")->click();
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "SMTP salvato!"; }));
    // The sender name loses its outer blanks, "  Palestra Uno " becoming "Palestra Uno", while the
    // password keeps them because they may be part of it. The user comes unchanged from the
    // bundle, and the empty sender is sent as an empty string.
    EXPECT_EQ(rig.lastBody("PUT", "/api/owner/smtp-settings"),
              (QJsonObject{{"smtp_host", "smtp.gmail.com"}, {"smtp_port", 587}, {"smtp_user", "info@palestra.it"},
                           {"smtp_from_email", ""}, {"smtp_from_name", "Palestra Uno"}, {"smtp_password", " x "}}));
    // Both conditions are needed: the dialog closing shows that the save was accepted, and port
    // 2525 shows that the read after it has been applied.
    ASSERT_TRUE(waitUntil([&] { return smtpDialog(rig) == nullptr && screen->state().smtpPort == 2525; }));
    EXPECT_EQ(screen->state().smtpHost, "mail.palestra.it");

    // With an empty password none is sent; a refusal keeps the dialog and what was typed.
    rig.app.backend().on("PUT", "/api/owner/smtp-settings", Reply::json(QJsonObject{{"detail", "Host non valido"}}, 422));
    rig.tapSheetButton("Modifica");
    ASSERT_NE(smtpDialog(rig), nullptr);
    // mail.palestra.it belongs to no preset, so the dialog opens on the custom one with the
    // reloaded host and port.
    EXPECT_TRUE(smtpField<QPushButton>(rig, "smtpPreset_Personalizzato")->property("selected").toBool());
    EXPECT_EQ(smtpField<QLineEdit>(rig, "smtpServer")->text(), "mail.palestra.it");
    EXPECT_EQ(smtpField<QLineEdit>(rig, "smtpPort")->text(), "2525");
    smtpField<QLineEdit>(rig, "smtpUser")->setText("nuovo@palestra.it");
    smtpField<QPushButton>(rig, "smtpSave")->click();
    // The snack of the earlier save may still be showing, so the wait looks for the error prefix.
    ASSERT_TRUE(waitUntil([&] { return rig.snack().startsWith("Errore: "); }));
    EXPECT_FALSE(rig.lastBody("PUT", "/api/owner/smtp-settings").contains("smtp_password"));
    ASSERT_NE(smtpDialog(rig), nullptr);
    EXPECT_EQ(smtpField<QLineEdit>(rig, "smtpUser")->text(), "nuovo@palestra.it");
}

TEST(OwnerSettingsSmtp, TheTestShowsTheBackendsMessageInGreenAndOAuthOffersAReload)
{
    SettingsRig rig;
    rig.bundle.insert("smtp", QJsonObject{{"is_configured", true}, {"smtp_host", "smtp.gmail.com"}});
    // The long delay keeps the reply pending until answerDelayedNow(), which holds the screen in
    // its busy state for as long as the test needs it.
    rig.app.backend().on("POST", "/api/owner/smtp-settings/test",
                         Reply::json(QJsonObject{{"message", "Email inviata a info@palestra.it"}}).withDelay(60000));
    OwnerSettingsScreen* screen = rig.open();
    screen->openEntry("Email Automatiche");
    rig.tapSheetButton("Email di prova");
    ASSERT_TRUE(waitUntil([&] { return rig.count("POST", "/api/owner/smtp-settings/test") == 1; }));
    // Busy: the button reads "Invio..." and ignores taps.
    rig.tapSheetButton("Invio...");
    // Lets a second request go out if the tap had started one; the count of 1 below would then be
    // 2.
    QApplication::processEvents();
    rig.app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Email inviata a info@palestra.it"; }));
    EXPECT_EQ(rig.snackColour(), SettingsPalette::mailOk);
    EXPECT_EQ(rig.count("POST", "/api/owner/smtp-settings/test"), 1);
    ASSERT_TRUE(waitUntil([&] { return !screen->paymentsFlags().testingSmtp; }));

    // Not configured: the sign-in buttons; the link opens, then "Ricarica" reloads.
    rig.bundle.insert("smtp", QJsonObject{{"is_configured", false}});
    screen->loadAll(true);
    ASSERT_TRUE(waitUntil([&] { return !screen->state().smtpConfigured && rig.sheetLabels().contains("Non Configurato"); }));
    rig.app.backend().on("GET", "/api/owner/smtp-oauth/:provider/authorize",
                         [](const settingstest::RecordedRequest& r) {
                             return Reply::json(QJsonObject{{"url", "https://login.test/" + r.params.value("provider")}});
                         });
    rig.app.backend().on("GET", "/api/owner/smtp-settings",
                         Reply::json(QJsonObject{{"is_configured", true}, {"oauth_connected", true}, {"oauth_provider", "google"}}));
    rig.tapSheetButton("Accedi con Google");
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Completa l'accesso nel browser, poi torna qui."; }));
    // The opener only records links, so no browser starts during the test.
    EXPECT_EQ(rig.opener->opened, QList<QUrl>{QUrl("https://login.test/google")});
    auto* reload = rig.overlay->currentSnack()->findChild<QPushButton*>("snackAction");
    ASSERT_NE(reload, nullptr);
    EXPECT_EQ(reload->text(), "Ricarica");
    reload->click();
    ASSERT_TRUE(waitUntil([&] { return screen->state().smtpOAuthConnected; }));
    ASSERT_TRUE(waitUntil([&] { return rig.sheetLabels().contains("Google"); }));

    // An authorisation link that is not https opens nothing.
    rig.app.backend().on("GET", "/api/owner/smtp-oauth/:provider/authorize",
                         Reply::json(QJsonObject{{"url", "file:///etc/passwd"}}));
    // Called directly, so the check does not depend on which sign-in buttons the sheet shows now.
    // Nothing awaits the task; its outcome is read from the snack.
    fireAndForget(screen->startOAuth("microsoft"), "[test]");
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Errore: Impossibile aprire il link"; }));
    // The one link is still Google's from above; opening the file link would have made it 2.
    EXPECT_EQ(rig.opener->opened.size(), 1);
}
