/*
 * Opens sheets from the client, trainer and owner workspaces in a 1280 x 720 window and checks
 * that their contents fit. A table pairs each sheet with the account that can reach it and a
 * function that opens it and waits for its content. For each row the test starts a fresh
 * application window, signs in, calls that function, lets animations and layout come to rest, and
 * only then collects the fit problems. Answers that a sheet loads from the backend have to be
 * registered before it opens.
 */
#include "core/platform/provider_container.h"
#include "features/records/client_full_details_sheet.h"
#include "features/session/account_deletion_dialog.h"
#include "kit/app_overlay.h"
#include "support/app_window.h"
#include "support/sheet_fit.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "support/widget_lookup.h"
#include "support/window_shots.h"
#include "workspaces/client/gym_invite_sheet.h"
#include "workspaces/client/profile/client_privacy_sheet.h"
#include "workspaces/client/profile/consent_management_sheet.h"
#include "workspaces/client/profile/settings_rows.h"
#include "workspaces/owner/settings/owner_settings_screen.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using testutil::AppWindow;
using testutil::waitUntil;

namespace {

// The newest open sheet whose content (or a widget in it) has that name; nullptr when none.
AppSheet* sheetHolding(const AppWindow& w, const char* name)
{
    const QString n = QString::fromLatin1(name);
    const QList<AppSheet*> open = w.sheets();
    // Goes from the back of the list, where the newest sheet is, and skips a sheet whose content
    // is gone. The content's own name is compared separately because findChild looks only at
    // descendants.
    for (auto it = open.crbegin(); it != open.crend(); ++it)
        if ((*it)->content() &&
            ((*it)->content()->objectName() == n || (*it)->content()->findChild<QWidget*>(n)))
            return *it;
    return nullptr;
}

// Clicks the first visible button of that name, passing over hidden ones that share it. A missing
// button is recorded as a failure but does not stop the caller, whose wait for the sheet then runs
// out.
void clickNamed(const AppWindow& w, const char* name)
{
    for (QAbstractButton* b : w.window().findChildren<QAbstractButton*>(QString::fromLatin1(name)))
        if (b->isVisible()) {
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
            return;
        }
    ADD_FAILURE() << "no button " << name;
}

// One of the sheets the window showed squeezed, cut or past its frame, and how it is opened.
struct NamedSheet {
    // Names the sheet in failure traces and also gives the screenshot its file name.
    const char* label;
    // The account signed in before opening; it decides which workspace the window shows.
    const char* account;
    // Opens it and answers the open sheet once its content has loaded.
    std::function<AppSheet*(AppWindow&)> open;
};

std::vector<NamedSheet> namedSheets()
{
    return {
        {"the client's privacy sheet", "giulia.cliente",
         [](AppWindow& w) -> AppSheet* {
             // The task ends only when the sheet closes, so awaiting it here would never come
             // back. It is started and left running, and the wait below watches for its content
             // instead.
             fireAndForget(showClientPrivacySheet(w.currentPage(), w.app().container()), "[Test]");
             waitUntil([&] { return w.window().findChildren<PrivacyOption*>().size() == 3; });
             return sheetHolding(w, "clientPrivacySheet");
         }},
        {"the invitation's payment tiles", "giulia.cliente",
         [](AppWindow& w) -> AppSheet* {
             // Starts from the demo's own invitation and changes only the fields that bring it to
             // the payment step, so the rest of the answer keeps its usual shape.
             QFile file(
                 testpaths::sourceDir() +
                 QStringLiteral("/demo/routes/client/GET/api/client/gym-invite/inv-demo-1.json"));
             file.open(QIODevice::ReadOnly);
             QJsonObject invite = QJsonDocument::fromJson(file.readAll()).object();
             invite[QStringLiteral("stage")] = QStringLiteral("awaiting_payment");
             invite[QStringLiteral("status")] = QStringLiteral("accepted");
             invite[QStringLiteral("paperwork_signed_at")] = QStringLiteral("2026-01-01T10:00:00Z");
             // Registered before the sheet opens, since the sheet would otherwise load the
             // unchanged invitation.
             w.app().backend().on("GET", "/api/client/gym-invite/inv-demo-1",
                                  standin::Reply::json(invite));
             fireAndForget(showGymInviteSheet(w.currentPage(), w.app().container(),
                                              QStringLiteral("inv-demo-1")),
                           "[Test]");
             // The sheet exists before its invitation has loaded, so the wait is for a payment
             // tile's label, and for a visible one.
             waitUntil([&] {
                 for (QLabel* l : w.window().findChildren<QLabel*>())
                     if (l->isVisible() && l->text() == QStringLiteral("Paga in contanti"))
                         return true;
                 return false;
             });
             return sheetHolding(w, "gymInviteSheet");
         }},
        {"the \"Revoca consenso\" dialog", "giulia.cliente",
         [](AppWindow& w) -> AppSheet* {
             fireAndForget(showConsentManagement(w.currentPage(), w.app().container()), "[Test]");
             if (!waitUntil([&] { return w.find<QAbstractButton>("grantRevoke") != nullptr; })) {
                 ADD_FAILURE() << "no consent to revoke";
                 return nullptr;
             }
             w.settle(); // the list as loaded, not a row about to be drawn again
             clickNamed(w, "grantRevoke");
             // The confirmation opens as a sheet of its own while the consent list may still be
             // open, so it is looked up by name and not as the only sheet.
             waitUntil([&] { return sheetHolding(w, "destructiveConfirmDialog") != nullptr; });
             return sheetHolding(w, "destructiveConfirmDialog");
         }},
        {"the account deletion dialog", "giulia.cliente",
         [](AppWindow& w) -> AppSheet* {
             // Wraps the dialog in a task without a result, as its answer is of no interest here.
             // The context and container are parameters and not captures: a coroutine copies its
             // parameters into its frame, while captures live in the lambda object, which is gone
             // once this opener returns.
             const auto ask = [](QWidget* context, ProviderContainer* container) -> QCoro::Task<> {
                 co_await showAccountDeletionDialog(context, *container);
             };
             fireAndForget(ask(w.currentPage(), &w.app().container()), "[Test]");
             waitUntil([&] { return sheetHolding(w, "accountDeletionDialog") != nullptr; });
             w.settle();
             // The field's hint is read whole: it is part of the question.
             auto* field = w.find<QLineEdit>("deletionPassword");
             // Takes 12 pixels off each side of the field before comparing: a field 300 wide
             // leaves 276 for the hint. A hint wider than that would be cut.
             const int textRoom = field->width() - 2 * 12;
             EXPECT_GE(textRoom, field->fontMetrics().horizontalAdvance(field->placeholderText()))
                 << "the hint \"" << field->placeholderText().toStdString() << "\" is cut";
             return sheetHolding(w, "accountDeletionDialog");
         }},
        {"the trainer's filter sheet", "marco.trainer",
         [](AppWindow& w) -> AppSheet* {
             // This sheet is opened through the screen's own button, so no task has to be started
             // here.
             clickNamed(w, "filterButton");
             waitUntil([&] { return sheetHolding(w, "clientFilterSheet") != nullptr; });
             return sheetHolding(w, "clientFilterSheet");
         }},
        {"the membership-card sheet", "laura.titolare",
         [](AppWindow& w) -> AppSheet* {
             // The default code names one of these entries, so the sheet has a body to preselect.
             const QJsonArray registry{
                 QJsonObject{{"code", "CSEN"}, {"name", "Centro Sportivo Educativo Nazionale"}},
                 QJsonObject{{"code", "UISP"}, {"name", "Unione Italiana Sport Per tutti"}},
                 QJsonObject{{"code", "ASI"},
                             {"name", "Associazioni Sportive e Sociali Italiane"}}};
             w.app().backend().on(
                 "GET", "/api/staff/eps-registry",
                 standin::Reply::json(QJsonObject{{"registry", registry},
                                                  {"default_eps_code", "CSEN"},
                                                  {"current_season", "2025/2026"}}));
             fireAndForget(showClientFullDetailsSheet(w.currentPage(), w.app().container(),
                                                      QStringLiteral("c-101")),
                           "[Test]");
             // Allows up to 8 seconds for the details to load. The early nullptr needs no failure
             // of its own, because the test reports a missing sheet.
             if (!waitUntil([&] { return w.find<QAbstractButton>("tesseraEmit") != nullptr; },
                            8000))
                 return nullptr;
             clickNamed(w, "tesseraEmit");
             // The sheet can be there before the registry has been loaded, so the wait is for its
             // body to be visible, not merely present.
             waitUntil([&] {
                 auto* body = w.find<QWidget>("tesseraBody");
                 return body && body->isVisible();
             });
             return sheetHolding(w, "emitTesseraSheet");
         }},
        {"the SMTP dialog", "laura.titolare",
         [](AppWindow& w) -> AppSheet* {
             // The screen is used directly below, so the navigation must have succeeded first.
             if (!w.go(QStringLiteral("/owner/settings"))) {
                 ADD_FAILURE() << "no settings";
                 return nullptr;
             }
             // The demo gym sends through its Google account: the dialog the manual set-up opens.
             w.shown<OwnerSettingsScreen>()->showSmtpModal();
             waitUntil([&] { return sheetHolding(w, "smtpDialog") != nullptr; });
             return sheetHolding(w, "smtpDialog");
         }},
    };
}

} // namespace

// At 1280 x 720 each of these sheets shows every row at the height it asks for, none on top
// of another, none past the panel's edges, the panel inside the window, and what the panel
// cannot hold reachable by scrolling.
TEST(AppSheetFit, TheSheetsOfEveryWorkspaceFitAWindowOf1280By720)
{
    for (const NamedSheet& named : namedSheets()) {
        SCOPED_TRACE(named.label);
        // A new window for each sheet keeps registered answers, open sheets and the signed-in
        // account from reaching the next row.
        AppWindow w(QSize(1280, 720));
        // A failed sign-in ends the whole test, while a sheet that did not open is only recorded
        // and the loop goes on to the next one.
        ASSERT_TRUE(w.startAs(named.account));
        AppSheet* sheet = named.open(w);
        EXPECT_NE(sheet, nullptr);
        if (!sheet)
            continue;
        // Panels move and fade while they enter, and measuring then would report positions that do
        // not last. The animations are finished first, then the layout is left to settle.
        testutil::finishAnimations(&w.window());
        w.settle();
        const QStringList problems = testutil::sheetFitProblems(sheet);
        // The picture is taken before the verdict, so a sheet that fails can be seen too.
        testutil::shotWhenAsked(w.window(), "SHEET_FIT_SHOTS",
                                (std::string(named.label) + ".png").c_str());
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    }
}
