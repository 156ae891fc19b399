/*
 * Exercises the fiscal section of the "Terminale POS" sheet through the whole settings screen,
 * with canned backend answers. Each test registers its answers on a SettingsRig first, because
 * opening the sheet already loads the section, and then calls rtOpen, which returns once that load
 * is over. From there a test works the section's own widgets and compares what they show with the
 * requests the rig recorded. Saves, pushes and scans finish on the event loop, so results are
 * awaited with waitUntil before they are read.
 */
#include "owner_settings_test_rig.h"

#include "core/theme/settings_palette.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <QCoroSignal>

using settingstest::Reply;
using settingstest::SettingsRig;
using testutil::waitUntil;

namespace {

// The demo bundle with a connected Stripe account, since without one the entry only says "Connetti
// Stripe prima". insert() replaces a "stripe" value the demo bundle may already hold.
QJsonObject rtConnectedBundle()
{
    QJsonObject b = settingstest::settingsDemoBundle();
    b.insert("stripe", QJsonObject{{"account_id", "acct_1"}, {"charges_enabled", true}, {"details_submitted", true}});
    return b;
}

// The terminal sheet open and its RT section loaded.
OwnerRtFiscalSection* rtOpen(SettingsRig& rig)
{
    // Set before open(), which reads the bundle.
    rig.bundle = rtConnectedBundle();
    OwnerSettingsScreen* screen = rig.open();
    screen->openEntry("Terminale POS");
    OwnerRtFiscalSection* section = screen->rtSection();
    // ASSERT_* needs a function returning void, so this one only records the failure and still
    // returns the pointer. Callers repeat the null check with ASSERT_NE before using it.
    EXPECT_NE(section, nullptr);
    if (section) {
        EXPECT_TRUE(waitUntil([&] { return !section->isLoading(); }));
    }
    return section;
}

QStringList rtMenuItems(QComboBox* menu)
{
    QStringList out;
    for (int i = 0; i < menu->count(); ++i)
        out << menu->itemText(i);
    return out;
}

QJsonObject rtLastPut(SettingsRig& rig)
{
    return rig.lastBody("PUT", "/api/owner/fiscal-provider");
}

} // namespace

TEST(OwnerSettingsRt, AHiddenAddressStaysStoredAndATypedOneMustBeOnTheLan)
{
    SettingsRig rig;
    // Covers the odd cases in one answer: a provider without a label, one without a key, a list
    // element that is no object, a masked address and a model key the menu does not know.
    rig.app.backend().on("GET", "/api/owner/fiscal-provider",
                         Reply::json(QJsonObject{
                             {"fiscal_provider", "local_app"},
                             {"fiscal_rt_matricola", "AT001"},
                             {"available_providers", QJsonArray{QJsonObject{{"key", "local_app"}, {"label", "Stampante locale"}},
                                                                QJsonObject{{"key", "cloud_x"}}, QJsonObject{}, 5}},
                             {"fiscal_provider_config_masked", QJsonObject{{"printer_ip", "***"}, {"printer_model", "fp_unknown"}}}}));
    rig.app.backend().on("PUT", "/api/owner/fiscal-provider", Reply::json(QJsonObject{}));
    OwnerRtFiscalSection* rt = rtOpen(rig);
    ASSERT_NE(rt, nullptr);
    // The first row is the fixed choice of no provider. A missing label falls back to the key, as
    // for "cloud_x", and the empty object and the bare 5 together leave a single "?" row.
    EXPECT_EQ(rtMenuItems(rt->providerMenu()), (QStringList{"Nessuno (esente)", "Stampante locale", "cloud_x", "?"}));
    EXPECT_EQ(rt->providerMenu()->currentText(), "Stampante locale");
    // The unknown "fp_unknown" is shown as the Epson model, and the save below therefore sends
    // "epson_fp90" instead of the stored key.
    EXPECT_EQ(rt->modelMenu()->currentText(), "Epson FP-90III / FP-81 (ePOS-Print)");
    EXPECT_EQ(rtMenuItems(rt->modelMenu()).size(), 3); // "generic" is not offered
    // The mask is kept as a flag and never put in the field as text, so the owner sees an empty
    // input whose placeholder explains it.
    EXPECT_TRUE(rt->addressMasked());
    EXPECT_TRUE(rt->addressInput()->text().isEmpty());
    EXPECT_TRUE(rt->addressInput()->placeholderText().contains("nascosto"));

    // Untouched, the hidden address goes back as stored; never "".
    rt->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.count("PUT", "/api/owner/fiscal-provider") == 1; }));
    // The whole body is compared, so an extra key fails as well as a wrong value.
    EXPECT_EQ(rtLastPut(rig), (QJsonObject{{"fiscal_provider", "local_app"},
                                           {"fiscal_provider_config", QJsonObject{{"printer_ip", "***"}, {"printer_model", "epson_fp90"}}},
                                           {"fiscal_rt_matricola", "AT001"}}));
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Configurazione cassa fiscale salvata"; }));
    EXPECT_EQ(rig.snackColour(), SettingsPalette::messageSuccess);

    // Typed: emptied, public or malformed is refused at the field and nothing is sent.
    for (const char* bad : {" ", "8.8.8.8", "192.168.1", "stampante.local", "172.32.0.1"}) {
        settingstest::typeInto(rt->addressInput(), QString::fromLatin1(bad));
        // QLineEdit does not raise textEdited for setText(), only for edits by the user. Emitting
        // it by hand tells the section that the address was touched, which ends the "send back as
        // stored" case.
        Q_EMIT rt->addressInput()->textEdited(rt->addressInput()->text());
        rt->saveButton()->click();
        QApplication::processEvents();
        // Still the one request of the untouched save above.
        EXPECT_EQ(rig.count("PUT", "/api/owner/fiscal-provider"), 1) << bad;
        EXPECT_TRUE(rt->addressInput()->property("invalid").toBool()) << bad;
    }
    settingstest::typeInto(rt->addressInput(), "192.168.1.50");
    Q_EMIT rt->addressInput()->textEdited("192.168.1.50");
    rt->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.count("PUT", "/api/owner/fiscal-provider") == 2; }));
    // Once typed, the real address replaces the mask in the body.
    EXPECT_EQ(rtLastPut(rig).value("fiscal_provider_config").toObject().value("printer_ip"), "192.168.1.50");
    EXPECT_TRUE(OwnerRtFiscalSection::isAcceptedPrinterAddress("127.0.0.1"));
    EXPECT_TRUE(OwnerRtFiscalSection::isAcceptedPrinterAddress("10.2.3.4"));
}

TEST(OwnerSettingsRt, AnUnlistedProviderKeepsItsKeyNoneDisablesTheSerialAndGenericWarns)
{
    SettingsRig rig;
    rig.app.backend().on("GET", "/api/owner/fiscal-provider",
                         Reply::json(QJsonObject{{"fiscal_provider", "legacy_rt"},
                                                 {"available_providers", QJsonArray{QJsonObject{{"key", "local_app"}}}},
                                                 {"fiscal_provider_config_masked", QJsonObject{{"printer_model", "generic"}}}}));
    rig.app.backend().on("PUT", "/api/owner/fiscal-provider", Reply::json(QJsonObject{}));
    OwnerRtFiscalSection* rt = rtOpen(rig);
    ASSERT_NE(rt, nullptr);
    // The menu has no row for "legacy_rt" and falls back to the first one, while fiscalProvider()
    // keeps the stored key. Code that needs the provider must ask the section, not the menu.
    EXPECT_EQ(rt->providerMenu()->currentText(), "Nessuno (esente)");
    EXPECT_EQ(rt->fiscalProvider(), "legacy_rt");
    EXPECT_TRUE(rt->serialInput()->isEnabled());

    rt->chooseProvider("local_app");
    // isHidden() tells whether this label itself was hidden, whatever the state of its parents.
    EXPECT_FALSE(rt->findChild<QLabel*>("rtGenericWarning")->isHidden());
    rt->chooseProvider("none");
    EXPECT_FALSE(rt->serialInput()->isEnabled());
    EXPECT_EQ(rt->serialInput()->placeholderText(), "Seleziona un provider per inserire la matricola");
    // setText() works on a disabled input too, so this puts blanks where the owner could not type
    // and checks that they go out as null.
    rt->serialInput()->setText("   ");
    rt->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.count("PUT", "/api/owner/fiscal-provider") == 1; }));
    const QJsonObject body = rtLastPut(rig);
    EXPECT_EQ(body.value("fiscal_provider"), "none");
    // A missing key reads as Undefined, for which isNull() is false, so this passes only when an
    // explicit null was sent.
    EXPECT_TRUE(body.value("fiscal_rt_matricola").isNull());
    EXPECT_TRUE(body.contains("fiscal_provider_config"));
    EXPECT_TRUE(body.value("fiscal_provider_config").isNull());
}

TEST(OwnerSettingsRt, CountsAreWholeNumbersAndAnEmptyTransmissionAnswerIsUnknown)
{
    SettingsRig rig;
    // 2.9 must be cut to 2, not rounded to 3. "submitted" and "failed" are left out and must count
    // as 0.
    rig.app.backend().on("GET", "/api/owner/fiscal-ade-summary",
                         Reply::json(QJsonObject{{"counts", QJsonObject{{"queued", 2.9}}}, {"last_submitted_at", "2026-12-15T20:00:00Z"}}));
    rig.app.backend().on("POST", "/api/owner/fiscal-ade-push", Reply::json(QJsonObject{}));
    OwnerRtFiscalSection* rt = rtOpen(rig);
    ASSERT_NE(rt, nullptr);
    ASSERT_TRUE(rt->adeCounts());
    EXPECT_EQ(rt->adeCounts()->value("queued"), 2);
    // Counts only labels that would show if the section did, which leaves out hidden ones of the
    // same name.
    auto badges = [&] {
        QStringList out;
        for (QLabel* l : rt->findChildren<QLabel*>("rtAdeBadge"))
            if (l->isVisibleTo(rt))
                out << l->text();
        return out;
    };
    EXPECT_EQ(badges(), (QStringList{"2  In coda", "0  Trasmessi", "0  Falliti"}));
    QPushButton* push = nullptr;
    for (QPushButton* b : rt->findChildren<QPushButton*>("rtPush"))
        if (b->isVisibleTo(rt))
            push = b;
    ASSERT_NE(push, nullptr);
    push->click();
    // The empty answer carries no outcome, so it is reported as unknown in the warning colour, not
    // as a success.
    ASSERT_TRUE(waitUntil([&] { return rig.snack() == "Risposta provider: Sconosciuto"; }));
    EXPECT_EQ(rig.snackColour(), SettingsPalette::messageWarning);
    EXPECT_EQ(rig.lastBody("POST", "/api/owner/fiscal-ade-push"), QJsonObject{});
    // The counts are read again.
    ASSERT_TRUE(waitUntil([&] { return rig.count("GET", "/api/owner/fiscal-provider") == 2 && !rt->isLoading(); }));

    // Takes the place of the first answer. With all three counts at 0 the whole panel is hidden,
    // not shown with three zeros.
    rig.app.backend().on("GET", "/api/owner/fiscal-ade-summary",
                         Reply::json(QJsonObject{{"counts", QJsonObject{{"queued", 0}, {"submitted", 0}, {"failed", 0}}}}));
    testutil::run(rt->load());
    EXPECT_TRUE(rt->findChild<QFrame*>("rtAde")->isHidden());
}

TEST(OwnerSettingsRt, TheScanReportsEachBatchAndUseFillsTheFieldsWithoutSending)
{
    SettingsRig rig;
    // 254 loopback hosts; each probe answers on the next turn of the loop; one Custom printer.
    rig.app.container().overrideWith(
        ownerRtDiscoveryProvider,
        std::make_shared<RtPrinterDiscovery>(
            [](QString host) -> QCoro::Task<std::optional<DiscoveredPrinter>> {
                // The zero timer makes every probe suspend once. A probe that finished at once
                // could let the scan run to its end inside click(), and the "Scansione..." state
                // checked below would be gone.
                QTimer turn;
                turn.setSingleShot(true);
                turn.start(0);
                co_await qCoro(&turn, &QTimer::timeout);
                if (host == QLatin1String("127.0.0.77"))
                    co_return DiscoveredPrinter{host, QStringLiteral("custom_q3x"), QStringLiteral("Custom Q3X / Q3X-W")};
                co_return std::nullopt;
            },
            [] { return std::optional<QString>(QStringLiteral("127.0.0.1")); }));
    rig.app.backend().on("GET", "/api/owner/fiscal-provider", Reply::json(QJsonObject{{"fiscal_provider", "local_app"}}));
    OwnerRtFiscalSection* rt = rtOpen(rig);
    ASSERT_NE(rt, nullptr);
    QStringList texts;
    // The slot runs directly on emit, so each text is the one on the button at that moment.
    QObject::connect(rt, &OwnerRtFiscalSection::scanProgressed, rt, [&] { texts << rt->scanButton()->text(); });
    rt->scanButton()->click();
    EXPECT_EQ(rt->scanButton()->text(), "Scansione...");
    EXPECT_FALSE(rt->scanButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !rt->isScanning(); }));
    // Batches of 32 over 254 hosts: seven full ones reach 224 and the eighth holds the remaining
    // 30, so the last text jumps from 224 to 254.
    ASSERT_EQ(texts.size(), 8);
    EXPECT_EQ(texts.first(), "Scansione 32/254");
    EXPECT_EQ(texts.at(1), "Scansione 64/254");
    EXPECT_EQ(texts.last(), "Scansione 254/254");
    EXPECT_EQ(rt->scanButton()->text(), "Trova il mio IP");
    EXPECT_EQ(rt->discoveredPrinters().size(), 1);
    // The rows are rebuilt with the section: the shown ones only.
    auto shown = [&]<typename T>(const QString& text, T*) -> T* {
        // The pointer argument is never read. It only lets the caller choose T, hence the typed
        // null pointers below.
        T* found = nullptr;
        for (T* w : rt->findChildren<T*>())
            if (w->text().endsWith(text) && w->isVisibleTo(rt))
                found = w;
        return found;
    };
    EXPECT_NE(shown(QStringLiteral("Trovata 1 stampante"), static_cast<QLabel*>(nullptr)), nullptr);
    QPushButton* use = shown(QStringLiteral("Usa"), static_cast<QPushButton*>(nullptr));
    ASSERT_NE(use, nullptr);
    use->click();
    EXPECT_EQ(rt->addressInput()->text(), "127.0.0.77");
    EXPECT_EQ(rt->printerModel(), "custom_q3x");
    EXPECT_EQ(rt->modelMenu()->currentText(), "Custom Q3X / Q3X-W");
    // Using a printer also ends the choice: the found list is emptied.
    EXPECT_TRUE(rt->discoveredPrinters().isEmpty());
    QApplication::processEvents();
    EXPECT_EQ(rig.count("PUT", "/api/owner/fiscal-provider"), 0);

    // No printer: the message says so.
    rig.app.container().overrideWith(
        ownerRtDiscoveryProvider,
        std::make_shared<RtPrinterDiscovery>([](QString) -> QCoro::Task<std::optional<DiscoveredPrinter>> { co_return std::nullopt; },
                                             [] { return std::optional<QString>(); }));
    // Without a local address there is no range to scan, so the message speaks of the network. The
    // section is already open, so the replaced discovery is picked up by the next scan.
    testutil::run(rt->scanForPrinter());
    EXPECT_EQ(rt->scanMessage().value_or(""), "Nessuna rete locale rilevata. Collega il PC alla rete della palestra e riprova.");
    EXPECT_TRUE(rt->scanButton()->isEnabled());
}
