/*
 * Runs the owner's profile and CRM screens against the demo data set, as one long scenario in a
 * single window. The demo account's session is restored first, then the profile's counts, its two
 * exports and its import are checked through a fake file picker. The profile is then deleted and
 * the CRM screen takes its place, where the certificate and card tabs are opened in turn. The
 * expected numbers come from the demo data, so a change there has to be matched here.
 */
#include "core/platform/file_picker.h"
#include "core/state/core_providers.h"
#include "core/theme/owner_profile_palette.h"
#include "features/records/tesseramento_import_result_dialog.h"
#include "features/session/providers/gym_provider.h"
#include "kit/app_overlay.h"
#include "kit/pull_refresh_area.h"
#include "support/demo_backend.h"
#include "support/fake_file_picker.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "support/window_shots.h"
#include "workspaces/owner/crm/owner_crm_documents_view.h"
#include "workspaces/owner/crm/owner_crm_lists.h"
#include "workspaces/owner/crm/owner_crm_pipeline.h"
#include "workspaces/owner/crm/owner_crm_screen.h"
#include "workspaces/owner/owner_provider.h"
#include "workspaces/owner/profile/owner_profile_screen.h"

#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using testutil::TestApp;
using testutil::waitUntil;

// laura.titolare on the shipped demo: her profile with the gym's counts and its exports, and
// the CRM's certificate and membership-card tabs filled with every class.
TEST(OwnerProfileDemo, TheDemoFillsTheProfileAndTheCrmDocumentTabs)
{
    // Declared before app, so it is destroyed after the backend that install() fills.
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    const standin::DemoAccount* account = demo.accountNamed("laura.titolare");
    ASSERT_NE(account, nullptr);
    TestApp app;
    demo.install(app.backend());
    ASSERT_TRUE(app.restoreSessionOf(*account));
    auto files = std::make_shared<testutil::FakeFilePicker>();
    // The fake goes in before the screen is built; files keeps the concrete type so the test can
    // script each dialog's answer.
    app.container().overrideWith(filePickerProvider, std::static_pointer_cast<FilePicker>(files));
    // The public profile button checked below is hidden when no gym is active.
    app.container().set(activeGymIdProvider, std::optional<QString>(QStringLiteral("d21252e6-595d-4a30-a91c-bfb48d66800d")));
    QWidget window;
    window.resize(1280, 900);
    auto* profile = new OwnerProfileScreen(app.container(), &window);
    profile->setGeometry(window.rect());
    auto* host = new OverlayHost(&window);
    window.show();
    host->raise();
    ASSERT_TRUE(waitUntil([&] { return profile->membersText() == "14"; }));
    EXPECT_EQ(profile->trainersText(), "3");
    EXPECT_EQ(profile->usernameLabel()->text(), "laura.titolare");
    EXPECT_EQ(profile->gymLine()->text(), "Proprietario di Palestra Demo Corvanta");
    EXPECT_TRUE(profile->publicProfileButton()->isVisible());
    testutil::shotWhenAsked(window, "OWNER_PROFILE_SHOTS", "owner_profile.png");

    // The exports against the demo's answers.
    QTemporaryDir dir;
    // The path the fake picker answers with when the export asks where to save.
    files->savePath = dir.filePath("dati.json");
    testutil::run(profile->exportData());
    EXPECT_EQ(host->currentSnackText(), "Esportazione salvata");
    QFile saved(*files->savePath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QJsonObject data = QJsonDocument::fromJson(saved.readAll()).object();
    EXPECT_EQ(data.value("user").toObject().value("username").toString(), "laura.titolare");

    files->savePath = dir.filePath("tessere.csv");
    testutil::run(profile->downloadTesseramentoCsv("csen", "pending"));
    // One incomplete member takes the singular "1 socio"; the check stops there because the rest
    // of the message is not compared.
    EXPECT_TRUE(host->currentSnackText().startsWith(
        "CSV salvato (4 righe). Attenzione: 1 socio con dati incompleti"))
        << host->currentSnackText().toStdString();
    EXPECT_EQ(host->currentSnack()->property("snackBackground").value<QColor>(), OwnerProfilePalette::warning);

    // The file holds a header line and no rows, so the 2 promoted and 1 error in the report come
    // from the demo's answer, not from this content.
    files->toOpen = PickedMedia{QByteArray("numero_tessera;codice_fiscale\n"), "risposta.csv"};
    // Started without waiting for its end; the sheet lookup below tells when the report is there.
    fireAndForget(profile->pickAndImportTesseramentoCsv(), "[Test]");
    ASSERT_TRUE(waitUntil([&] {
        return !host->sheets().isEmpty() && host->sheets().last()->findChild<TesseramentoImportResultDialog*>();
    }));
    auto* report = host->sheets().last()->findChild<TesseramentoImportResultDialog*>();
    EXPECT_EQ(report->tileValue("Promosse"), 2);
    EXPECT_EQ(report->tileValue("Errori"), 1);
    // The report has to be gone before the profile that opened it is deleted.
    host->sheets().last()->close();
    ASSERT_TRUE(waitUntil([&] { return host->sheets().isEmpty(); }));
    // Deleting the child also takes it out of the window, which leaves the area to the CRM screen.
    delete profile;

    // The CRM's tabs.
    auto* crm = new OwnerCrmScreen(app.container(), false, &window);
    crm->setGeometry(window.rect());
    // A child added to a window that is already shown stays hidden until it is shown itself.
    crm->show();
    // The CRM screen was created after the overlay and so lies on top of it; sheets and snacks
    // need the overlay in front again.
    host->raise();
    ASSERT_TRUE(waitUntil([&] { return crm->shownView() == "content"; }));
    QTest::mouseClick(crm->tabButton("certificati"), Qt::LeftButton);
    CrmDocsSection* certs = crm->certificatesSection();
    ASSERT_TRUE(waitUntil([&] { return certs->shownState() == "content"; }));
    EXPECT_EQ(certs->counts().pending, 2);
    EXPECT_TRUE(certs->banner()->isVisible());
    EXPECT_EQ(certs->banner()->subtitle(), "2 certificati medici in attesa di approvazione.");
    // Pending is left out here because counts() and the banner have already checked it as 2; the
    // card tab below has it in its list.
    for (const char* key : {"valid", "expiring", "expired", "missing"})
        EXPECT_GT(certs->chips()->chip(key)->count(), 0) << key;
    // The tabs in view.
    crm->pullArea()->ensureWidgetVisible(certs->banner(), 0, 120);
    testutil::shotWhenAsked(window, "OWNER_PROFILE_SHOTS", "crm_certificates_banner.png");

    QTest::mouseClick(crm->tabButton("tesseramento"), Qt::LeftButton);
    CrmDocsSection* cards = crm->cardsSection();
    ASSERT_TRUE(waitUntil([&] { return cards->shownState() == "content"; }));
    for (const char* key : {"valid", "expiring", "expired", "pending", "missing"})
        EXPECT_GT(cards->chips()->chip(key)->count(), 0) << key;
    // As many rows as the members the profile counted at the start.
    EXPECT_EQ(cards->displayRows().size(), 14);
    crm->pullArea()->ensureWidgetVisible(cards->chips(), 0, 120);
    testutil::shotWhenAsked(window, "OWNER_PROFILE_SHOTS", "crm_cards.png");
}
