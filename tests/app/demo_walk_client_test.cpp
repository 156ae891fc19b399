/*
 * Walks the client's side of the program as the demo account giulia.cliente. Each test builds its
 * own DemoShell, signs in to /home, goes to a page by route or by click, and works its widgets
 * with mouse and key events. The outcome is then read back from the window, from the requests a
 * WalkStep counted, from the files and addresses the shell recorded, or from a second read of the
 * same data. Since pages load on their own time, nearly each action is preceded by a waitUntil or
 * settle. A waitFor with a limit of 0 serves as a probe inside such waits.
 */
#include "features/chat/chat_list_host.h"
#include "features/chat/notifications_sheet.h"
#include "features/nutrition/diet_widgets.h"
#include "features/nutrition/plan/diet_plan_page.h"
#include "features/nutrition/plan/plan_add_sheet.h"
#include "features/payments/checkout/gym_subscription_sheet.h"
#include "features/payments/checkout/my_subscriptions_screen.h"
#include "features/payments/checkout/receipts_screen.h"
#include "features/profiles/consent_dialog.h"
#include "features/workouts/builder/builder_library_step.h"
#include "features/workouts/builder/workout_builder_page.h"
#include "features/workouts/list/workout_cards.h"
#include "features/workouts/list/workout_list_view.h"
#include "kit/primary_button.h"
#include "support/demo_walk.h"
#include "support/scoped_app_theme.h"
#include "support/widget_lookup.h"
#include "workspaces/client/booking_wizard.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/profile/client_edit_profile_sheet.h"
#include "workspaces/client/profile/client_privacy_sheet.h"
#include "workspaces/client/profile/profile_screen.h"
#include "workspaces/client/profile/settings_page.h"
#include "workspaces/client/profile/settings_rows.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using testutil::DemoShell;
using testutil::waitUntil;
using testutil::walkClick;
using testutil::WalkStep;

namespace {

// False when the sign-in does not reach /home or the window does not come to rest; callers assert
// on it, since the later steps expect Giulia's own demo data.
bool clientWalkSignedIn(DemoShell& s)
{
    return s.signIn("giulia.cliente", QStringLiteral("/home")) && s.settle();
}

// Reads the titles from the list's model, not from the painted cards. The result is empty both
// when no list is shown and when the list holds nothing, so callers poll it instead of reading it
// once.
QStringList clientWalkWorkoutTitles(DemoShell& s)
{
    QStringList out;
    // The limit of 0 makes this a look at what is there now; the waiting is left to the caller's
    // waitUntil.
    if (auto* list = s.waitFor<WorkoutListView>(nullptr, 0))
        for (const QJsonObject& w : list->workoutModel()->workouts())
            out << w.value(QLatin1String("title")).toString();
    return out;
}

// Clicks the shown button of the window whose text is text, once it is laid out.
bool clientWalkPress(DemoShell& s, const QString& text)
{
    QAbstractButton* found = nullptr;
    const bool shown = waitUntil([&] {
        // Cleared on each poll, so a button that was hidden or deleted since the last look is not
        // clicked through an old pointer.
        found = nullptr;
        // The text must match exactly. When several shown buttons carry it, the last one in
        // findChildren order is taken.
        for (QAbstractButton* b : s.window.findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text() == text && !b->rect().isEmpty())
                found = b;
        return found != nullptr;
    });
    // Without a match nothing is clicked and false goes back, so the caller's assertion fails at
    // the button that was missing.
    if (shown)
        walkClick(found);
    return shown;
}

} // namespace

// Every entry of the client's sidebar, the pages its home leads to and every tile of the
// settings opens with every read answered and no error shown.
TEST(DemoWalk, TheClientsPagesAndSheetsOpenClean)
{
    DemoShell s;
    ASSERT_TRUE(clientWalkSignedIn(s));
    // The step lives for one turn of the loop, so each tab is judged by itself, from sidebarTab0
    // to sidebarTab3.
    for (int i = 0; i < 4; ++i) {
        WalkStep step(s, QStringLiteral("sidebar tab %1").arg(i));
        walkClick(s.window.findChild<QWidget*>(QStringLiteral("sidebarTab%1").arg(i)));
    }
    // "/settings" comes last on purpose: the tiles below are clicked on the page this loop leaves
    // open.
    for (const char* page : {"/workouts", "/progress", "/week", "/calendar", "/leaderboard",
                             "/settings/account", "/settings"}) {
        WalkStep step(s, QString::fromLatin1(page));
        s.go(QString::fromLatin1(page));
        // A route that redirects elsewhere fails here, even if the page it lands on opens without
        // an error.
        EXPECT_EQ(s.location(), QString::fromLatin1(page));
    }
    // The settings' tiles, but those that leave the gym, the session or the account.
    auto* settings = s.waitFor<SettingsPage>();
    ASSERT_NE(settings, nullptr);
    // The titles are copied before the first click, because the clicks lead away from the page;
    // each tile is then looked up again by its title.
    const QStringList tiles = settings->shownTitles();
    // A lower bound, so that a settings page with few or no tiles cannot pass by giving the loop
    // nothing to do.
    ASSERT_GE(tiles.size(), 10);
    for (const QString& title : tiles) {
        // These titles are matched as the tiles show them, so a changed label would no longer be
        // skipped and its tile would be clicked. The biometric unlock is left out along with the
        // ones that end something.
        if (title == QLatin1String("Esci dalla palestra") ||
            title == QLatin1String("Disconnetti") || title == QLatin1String("Elimina account") ||
            title == QLatin1String("Sblocco biometrico"))
            continue;
        WalkStep step(s, title);
        SettingsTile* tile = settings->tile(title);
        ASSERT_NE(tile, nullptr) << title.toStdString();
        // Taken before the click, so that only overlays that were not there already count as
        // opened by this tile.
        const QList<QWidget*> before = s.overlayPages();
        tile->click();
        // A sheet opens over the page, a page over everything, or another page replaces it.
        QList<QPointer<QWidget>> opened;
        // New overlays are gathered over the polls, each once. They are held by QPointer, which
        // turns null if a page deletes itself before the clean-up below.
        EXPECT_TRUE(waitUntil([&] {
            for (QWidget* w : s.overlayPages())
                if (!before.contains(w) && !opened.contains(w))
                    opened << w;
            // Any one of the three is enough: a sheet, a new overlay page, or a route other than
            // /settings.
            return s.openSheets() > 0 || !opened.isEmpty() ||
                   s.location() != QLatin1String("/settings");
        })) << title.toStdString();
        // Checked while what the tile opened is still up, before the clean-up closes and deletes
        // it.
        step.check();
        EXPECT_TRUE(s.closeSheets()) << title.toStdString();
        // Overlay pages are not closed by closeSheets here but deleted outright; deleting a
        // pointer that has already turned null does nothing.
        for (const QPointer<QWidget>& w : opened)
            delete w.data();
        // The next tile needs the settings in front again, whichever route this one led to.
        if (s.location() != QLatin1String("/settings"))
            s.go(QStringLiteral("/settings"));
    }
    testutil::walkOpenConversations(s, settings);
}

// A workout made in the builder is in her list when the builder closes, and in the next read.
TEST(DemoWalk, TheClientsNewWorkoutIsListed)
{
    DemoShell s;
    ASSERT_TRUE(clientWalkSignedIn(s));
    s.go(QStringLiteral("/workouts"));
    // The list has to be filled before the title's absence means anything: an unread list contains
    // no title at all.
    ASSERT_TRUE(waitUntil([&] { return !clientWalkWorkoutTitles(s).isEmpty(); }));
    const QString title = QStringLiteral("Gambe del giovedì");
    ASSERT_FALSE(clientWalkWorkoutTitles(s).contains(title));
    {
        WalkStep step(s, QStringLiteral("builder"));
        walkClick(s.waitFor<QWidget>("workoutsCreate"));
        auto* builder = s.waitFor<WorkoutBuilderPage>();
        ASSERT_NE(builder, nullptr);
        // The builder reads its exercise library when it opens; the steps are taken only after
        // that read has ended.
        ASSERT_TRUE(waitUntil([&] { return !builder->isLoadingLibrary(); }));
        testutil::walkType(builder->findChild<QLineEdit*>(QStringLiteral("builderTitle")), title);
        // One button serves the whole builder: the first press leaves the title, the second leaves
        // the library, the third saves.
        auto* primary = builder->findChild<PrimaryButton*>(QStringLiteral("builderPrimary"));
        walkClick(primary);
        ASSERT_EQ(builder->step(), 1);
        // step() counts from 0 while the object names count from 1, so builderStep2 is the widget
        // in use when step() is 1.
        auto* library = builder->findChild<BuilderLibraryStep*>(QStringLiteral("builderStep2"));
        ASSERT_TRUE(waitUntil([&] { return library->model()->rowCount() > 0; }));
        // The cards are painted by a delegate and have no button widgets of their own. The click
        // therefore goes to the viewport, at the place where the delegate puts the select button
        // inside the card's rectangle.
        const QRect card = library->list()->visualRect(library->model()->index(0));
        QTest::mouseClick(library->list()->viewport(), Qt::LeftButton, {},
                          BuilderLibraryDelegate::selectButtonRect(card).center());
        walkClick(primary);
        ASSERT_EQ(builder->step(), 2);
        walkClick(primary);
        // The return to /workouts marks the end of the save, so the requests are counted only
        // after it.
        ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/workouts"); }));
        // Exactly one: a second create would mean the press was sent twice and the workout stored
        // twice.
        EXPECT_EQ(step.sent("POST", QStringLiteral("/api/client/workout/create")), 1);
    }
    // This first look covers the list as the builder left it, before anything is invalidated.
    EXPECT_TRUE(waitUntil([&] { return clientWalkWorkoutTitles(s).contains(title); }))
        << clientWalkWorkoutTitles(s).join(", ").toStdString();
    // Read again from the stand-in, as the next start would.
    s.go(QStringLiteral("/home"));
    // Dropped while the list's page is left. Without this, the check below could be met by the
    // value the provider still held, and a workout that was never stored would pass.
    s.app.container().invalidate(clientWorkoutsProvider);
    s.go(QStringLiteral("/workouts"));
    EXPECT_TRUE(waitUntil([&] { return clientWalkWorkoutTitles(s).contains(title); }));
}

// The profile's new name shows on her profile once saved.
TEST(DemoWalk, TheClientsProfileSaveChangesHerName)
{
    DemoShell s;
    ASSERT_TRUE(clientWalkSignedIn(s));
    walkClick(s.window.findChild<QWidget*>(QStringLiteral("sidebarTab3")));
    auto* profile = s.waitFor<ProfileScreen>();
    ASSERT_NE(profile, nullptr);
    // The old name is awaited first, so that the new one seen later is a change made by the save.
    ASSERT_TRUE(waitUntil([&] {
        return profile->displayNameText() == QLatin1String("Giulia Rossi");
    })) << profile->displayNameText().toStdString();
    {
        WalkStep step(s, QStringLiteral("Modifica profilo"));
        walkClick(profile->editButton());
        auto* sheet = s.waitFor<ClientEditProfileSheet>();
        ASSERT_NE(sheet, nullptr);
        testutil::walkType(sheet->nameField(), QStringLiteral("Giulia Rossi Verdi"));
        walkClick(sheet->saveButton());
        // The probe is used the other way round here: the sheet being gone tells that the save
        // went through, and only then is the request counted.
        ASSERT_TRUE(waitUntil([&] { return !s.waitFor<ClientEditProfileSheet>(nullptr, 0); }));
        EXPECT_EQ(step.sent("PUT", QStringLiteral("/api/client/profile")), 1);
    }
    EXPECT_TRUE(s.snacks.contains(QStringLiteral("Profilo aggiornato")));
    EXPECT_TRUE(waitUntil([&] {
        return profile->displayNameText() == QLatin1String("Giulia Rossi Verdi");
    })) << profile->displayNameText().toStdString();

    // Her trainer, her nutritionist and the desk list her by it.
    const auto nameIn = [](const QJsonValue& list, const char* id) {
        // Looks the person up by id. An id that is not in the list gives an empty string, so the
        // comparison fails with a readable value.
        for (const QJsonValue& v : list.toArray())
            if (v.toObject().value("id").toString() == QLatin1String(id))
                return v.toObject().value("name").toString();
        return QString();
    };
    const QString name = QStringLiteral("Giulia Rossi Verdi");
    // The same client goes by two ids: c-101 with the trainer and the nutritionist, m-101 at the
    // desk. The professionals' answers hold the list under "clients", while the desk's answer is
    // the list itself.
    EXPECT_EQ(nameIn(s.readAs("marco.trainer", "/api/trainer/data")["clients"], "c-101"), name);
    EXPECT_EQ(nameIn(s.readAs("sara.nutrizionista", "/api/nutritionist/data")["clients"], "c-101"),
              name);
    EXPECT_EQ(nameIn(s.readAs("paolo.reception", "/api/staff/members"), "m-101"), name);
    // The desk's single record is read as well as its list, since each is a separate answer that
    // has to carry the new name.
    EXPECT_EQ(s.readAs("paolo.reception", "/api/staff/member/m-101")["name"].toString(), name);
}

// A note from the settings' "Invia feedback" is taken; the data export is written to the file
// the save dialog named.
TEST(DemoWalk, TheClientsFeedbackAndExportGoThrough)
{
    DemoShell s;
    ASSERT_TRUE(clientWalkSignedIn(s));
    s.go(QStringLiteral("/settings"));
    auto* settings = s.waitFor<SettingsPage>();
    ASSERT_NE(settings, nullptr);
    settings->tile(QStringLiteral("Invia feedback"))->click();
    testutil::walkSendFeedback(s);

    WalkStep step(s, QStringLiteral("Esporta i miei dati"));
    settings->tile(QStringLiteral("Privacy"))->click();
    auto* privacy = s.waitFor<ClientPrivacySheet>();
    ASSERT_NE(privacy, nullptr);
    // The sheet reads its settings first; its actions are used only once that has ended.
    ASSERT_TRUE(waitUntil([&] { return !privacy->isLoading(); }));
    walkClick(privacy->action(QStringLiteral("Esporta i miei dati")));
    // The message is the sign that the export has been written, so the file is opened only after
    // it appears.
    ASSERT_TRUE(
        waitUntil([&] { return s.snacks.contains(QStringLiteral("Esportazione salvata")); }));
    ASSERT_EQ(s.savedFiles.size(), 1);
    QFile file(s.savedFiles.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A file that is not JSON, or lacks the user object, yields an undefined value at the end of
    // this chain, so the comparison fails without a crash.
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll())
                  .object()
                  .value(QLatin1String("user"))
                  .toObject()
                  .value(QLatin1String("username")),
              QStringLiteral("giulia.cliente"));
}

// The legal pages of the privacy sheet open in the browser at the stand-in, which answers each.
TEST(DemoWalk, TheClientsLegalPagesAnswer)
{
    DemoShell s;
    ASSERT_TRUE(clientWalkSignedIn(s));
    s.go(QStringLiteral("/settings"));
    auto* settings = s.waitFor<SettingsPage>();
    ASSERT_NE(settings, nullptr);
    settings->tile(QStringLiteral("Privacy"))->click();
    auto* privacy = s.waitFor<ClientPrivacySheet>();
    ASSERT_NE(privacy, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !privacy->isLoading(); }));
    // The action's label in the sheet, then the heading expected on the page it opens. The two can
    // differ: "Privacy Policy" leads to "Informativa sulla privacy".
    const QList<std::pair<QString, QString>> pages = {
        {QStringLiteral("Privacy Policy"), QStringLiteral("Informativa sulla privacy")},
        {QStringLiteral("Termini di Servizio"), QStringLiteral("Termini di servizio")},
        {QStringLiteral("Cookie Policy"), QStringLiteral("Cookie")},
    };
    for (const auto& [action, heading] : pages)
        testutil::walkOpenPage(s, privacy->action(action), heading);
}

// The gym's invitation is a choice that can wait: a tap beside it leaves it open, back (Escape)
// closes it without answering, and the banner still offers it.
TEST(DemoWalk, TheClientsGymInvitationClosesOnBackUnanswered)
{
    DemoShell s;
    ASSERT_TRUE(clientWalkSignedIn(s));
    // With the welcome still up, the count of open sheets below would not be 1 for the invitation
    // alone.
    ASSERT_TRUE(s.closeSheets()); // the welcome
    WalkStep step(s, QStringLiteral("gym invitation"));
    auto* row = s.waitFor<QWidget>("gymInviteRow");
    ASSERT_NE(row, nullptr);
    walkClick(row);
    ASSERT_TRUE(waitUntil([&] { return s.openSheets() == 1; }));
    ASSERT_TRUE(s.settle());
    // The point is 20 pixels in from the right edge, (1260, 200) in a window 1280 wide. The settle
    // before it lets the sheet finish opening, so that the tap is tried on a sheet at rest.
    QTest::mouseClick(&s.window, Qt::LeftButton, {}, QPoint(s.window.width() - 20, 200));
    EXPECT_EQ(s.openSheets(), 1) << "a tap beside the invitation closes it";
    QWidget* focused = QApplication::focusWidget();
    // The key goes where a real key press would, to the focused widget, and to the window itself
    // when nothing has the focus.
    QTest::keyClick(focused ? focused : &s.window, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return s.openSheets() == 0; }))
        << "back leaves the invitation open";
    // Closing must not count as an answer, so neither the refusal nor the acceptance may have been
    // sent.
    EXPECT_EQ(step.sent("POST", QStringLiteral("/api/client/gym-invite/inv-demo-1/reject")), 0);
    EXPECT_EQ(step.sent("POST", QStringLiteral("/api/client/gym-invite/inv-demo-1/accept")), 0);
    // Looked up without a wait: the row should have stayed on the page behind the sheet, not come
    // back later.
    auto* again = s.window.findChild<QWidget*>(QStringLiteral("gymInviteRow"));
    EXPECT_TRUE(again && again->isVisible()) << "the banner no longer offers the invitation";
}

// Escape closes the list the top bar opened although the focus stayed on the button behind it.
TEST(DemoWalk, TheClientsMessagesListClosesOnEscape)
{
    DemoShell s;
    ASSERT_TRUE(clientWalkSignedIn(s));
    ASSERT_TRUE(s.closeSheets()); // the welcome
    auto* send = s.waitFor<QWidget>("topBarMessages");
    ASSERT_NE(send, nullptr);
    // The focus is set by hand, so that the case under test does not depend on whether a click
    // gives this button the focus.
    send->setFocus();
    walkClick(send);
    // A list that is on its way out may still be visible, so one that is closing counts as closed.
    const auto listOpen = [&] {
        for (ChatListHost* list : s.window.findChildren<ChatListHost*>())
            if (list->isVisible() && !list->isClosing())
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(listOpen));
    ASSERT_TRUE(s.settle());
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // The test's own precondition: if the focus were inside the list, the key press below would
    // not show that Escape works from the button behind it.
    EXPECT_EQ(ChatListHost::of(focused), nullptr) << "the focus moved into the list";
    QTest::keyClick(focused, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !listOpen(); })) << "Escape left the list open";
}

// A cancellation she confirms is the one her page shows next: the trainer's card and the gym's
// sheet read "Accesso fino al" and offer no second cancellation.
TEST(DemoWalk, TheClientsCancellationsAreScheduled)
{
    DemoShell s;
    ASSERT_TRUE(clientWalkSignedIn(s));
    s.go(QStringLiteral("/settings"));
    auto* settings = s.waitFor<SettingsPage>();
    ASSERT_NE(settings, nullptr);
    settings->tile(QStringLiteral("Le Mie Iscrizioni"))->click();
    MySubscriptionsScreen* mine = nullptr;
    // The screen is looked up anew on each poll, and both the gym's and the trainer's parts must
    // have loaded, since each is used below.
    ASSERT_TRUE(waitUntil([&] {
        mine = s.waitFor<MySubscriptionsScreen>(nullptr, 0);
        return mine && mine->gymLoaded() && mine->trainerLoaded();
    }));
    ASSERT_TRUE(s.settle());
    {
        WalkStep step(s, QStringLiteral("trainer's cancellation"));
        walkClick(testutil::visibleChild<QWidget>(mine, "trainerCancelButton"));
        // Two presses in a row: the first confirms the cancellation, the second dismisses the
        // message that follows it.
        ASSERT_TRUE(clientWalkPress(s, QStringLiteral("Conferma annullamento")));
        ASSERT_TRUE(clientWalkPress(s, QStringLiteral("OK")));
        EXPECT_EQ(
            step.sent("DELETE", QStringLiteral("/api/client/trainer-subscriptions/ts-demo-1")), 1);
        // The button going away is the sign that the card was redrawn, so the labels are read only
        // after it.
        EXPECT_TRUE(waitUntil([&] {
            return testutil::visibleChild<QWidget>(mine, "trainerCancelButton") == nullptr;
        })) << "the trainer's card still offers to cancel";
        const QStringList shown = testutil::visibleLabels(mine);
        // The list's contains looks for a label with exactly this text. The joined text below is
        // searched for a part, because the label there goes on after "Accesso fino al".
        EXPECT_TRUE(shown.contains(QStringLiteral("Cancellazione già programmata.")))
            << shown.join(" | ").toStdString();
        EXPECT_TRUE(shown.join(" ").contains(QStringLiteral("Accesso fino al")))
            << shown.join(" | ").toStdString();
    }
    {
        WalkStep step(s, QStringLiteral("gym's cancellation"));
        walkClick(testutil::visibleChild<QWidget>(mine, "gymCard"));
        GymSubscriptionSheet* sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // The sheet must hold a membership as well as have finished loading, or there would be
            // no cancel button to press.
            sheet = s.waitFor<GymSubscriptionSheet>(nullptr, 0);
            return sheet && !sheet->isLoading() && sheet->membership();
        }));
        ASSERT_TRUE(s.settle());
        walkClick(testutil::visibleChild<QWidget>(sheet, "cancelMembershipButton"));
        ASSERT_TRUE(clientWalkPress(s, QStringLiteral("Conferma annullamento")));
        ASSERT_TRUE(clientWalkPress(s, QStringLiteral("OK")));
        // The gym's cancellation is a POST to one fixed path, whereas the trainer's is a DELETE
        // that names the subscription.
        EXPECT_EQ(step.sent("POST", QStringLiteral("/api/client/cancel-subscription")), 1);
        EXPECT_TRUE(waitUntil([&] {
            return testutil::visibleChild<QWidget>(sheet, "scheduledNote") != nullptr;
        })) << "the gym's sheet still offers to cancel";
        // Checked once the note is up, so that both are read from the same state of the sheet.
        EXPECT_EQ(testutil::visibleChild<QWidget>(sheet, "cancelMembershipButton"), nullptr);
        const QString shown = testutil::visibleLabels(sheet).join(QStringLiteral(" | "));
        EXPECT_TRUE(shown.contains(QStringLiteral("Cancellazione programmata")))
            << shown.toStdString();
    }
}

// Each of her receipts opens its page, which the stand-in answers.
TEST(DemoWalk, TheClientsReceiptsOpenTheirPage)
{
    DemoShell s;
    ASSERT_TRUE(clientWalkSignedIn(s));
    s.go(QStringLiteral("/settings"));
    auto* settings = s.waitFor<SettingsPage>();
    ASSERT_NE(settings, nullptr);
    settings->tile(QStringLiteral("Le Mie Iscrizioni"))->click();
    MySubscriptionsScreen* mine = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        mine = s.waitFor<MySubscriptionsScreen>(nullptr, 0);
        return mine && mine->receiptsLoaded();
    }));
    ASSERT_TRUE(s.settle());
    WalkStep step(s, QStringLiteral("Ricevute"));
    walkClick(testutil::visibleChild<QWidget>(mine, "receiptsCard"));
    ReceiptsScreen* receipts = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        receipts = s.waitFor<ReceiptsScreen>(nullptr, 0);
        return receipts && receipts->areaState() == QLatin1String("list");
    }));
    ASSERT_TRUE(s.settle());
    ReceiptsModel* model = receipts->model();
    // The loop below takes its length from the model; without this bound an empty list would pass
    // with no receipt opened.
    ASSERT_GE(model->rowCount(), 4);
    for (int row = 0; row < model->rowCount(); ++row) {
        SCOPED_TRACE(row);
        // The count before the click is what ties the address to the row: only when it has grown
        // is the last one opened this receipt's.
        const qsizetype before = s.opener->opened.size();
        const QRect rect = receipts->listView()->visualRect(model->index(row, 0));
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(receipts->listView()->viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_TRUE(waitUntil([&] { return s.opener->opened.size() > before; }))
            << s.snacks.join(" / ").toStdString();
        const QUrl url = s.opener->opened.last();
        // The slash closes the host and port: without it a base ending in :8080 would also match
        // an address at :80801.
        EXPECT_TRUE(url.toString().startsWith(s.app.backend().baseUrl() + QLatin1Char('/')))
            << url.toString().toStdString();
        const testutil::DemoPage page = testutil::fetchDemoPage(url);
        EXPECT_EQ(page.status, 200) << url.toString().toStdString();
        EXPECT_TRUE(page.text.contains(QStringLiteral("<h1>Ricevuta di prova</h1>")));
    }
    // Asked once for the whole loop, as the messages gathered in the shell cover each row clicked.
    EXPECT_FALSE(s.snacks.contains(QStringLiteral("Impossibile aprire la ricevuta")));
}

// A session she books from the sidebar's "Prenota" and pays by card opens the payment page,
// which the stand-in answers, and the wizard closes telling her to pay there.
TEST(DemoWalk, TheClientsCardBookingOpensThePaymentPage)
{
    DemoShell s;
    ASSERT_TRUE(clientWalkSignedIn(s));
    ASSERT_TRUE(s.closeSheets()); // the welcome
    WalkStep step(s, QStringLiteral("Prenota"));
    walkClick(s.window.findChild<QWidget*>(QStringLiteral("sidebarBook")));
    // A QPointer, because the wizard is expected to close and delete itself; the last wait of the
    // test asks whether it has turned null.
    QPointer<BookingWizard> wizard = s.waitFor<BookingWizard>();
    ASSERT_TRUE(wizard);
    ASSERT_TRUE(s.settle());
    // The order matters from here: the kind of session loads the professionals, the chosen one
    // brings the rate, the date brings the slots, and each answer is awaited before the next
    // choice.
    walkClick(wizard->typeCard(QStringLiteral("training")));
    ASSERT_TRUE(waitUntil([&] { return !wizard->loadingProfessionals(); }));
    ASSERT_TRUE(s.settle());
    walkClick(wizard->professionalSelector());
    ASSERT_TRUE(s.settle());
    QJsonObject marco;
    // Taken from the wizard's own list, so the object handed back to selectProfessional has the
    // fields the wizard loaded.
    for (const QJsonObject& p : wizard->professionals())
        if (p.value(QLatin1String("name")).toString().startsWith(QLatin1String("Marco")))
            marco = p;
    ASSERT_FALSE(marco.isEmpty());
    wizard->selectProfessional(marco);
    ASSERT_TRUE(waitUntil([&] { return wizard->sessionRate() && !wizard->rateLoading(); }));
    // Four days after the first day on offer: from a Monday, the Friday. The day is counted from
    // the wizard's calendar, not from a fixed date.
    wizard->pickDate(wizard->firstDay().addDays(4));
    ASSERT_TRUE(
        waitUntil([&] { return !wizard->loadingSlots() && !wizard->slotChips().isEmpty(); }));
    walkClick(wizard->slotChips().first());
    walkClick(wizard->cardButton());
    // Makes sure the card was really picked, since the payment page is opened only for that way of
    // paying.
    ASSERT_EQ(wizard->paymentMethod(), std::optional<QString>(QStringLiteral("card")));
    const qsizetype before = s.opener->opened.size();
    walkClick(wizard->submitButton());
    // Her data goes to a trainer she books for the first time only with her consent.
    if (waitUntil([&] { return s.window.findChild<ConsentSheet*>() != nullptr; }, 3000)) {
        auto* consent = s.window.findChild<ConsentSheet*>();
        ASSERT_TRUE(s.settle());
        walkClick(consent->selectAllButton());
        walkClick(consent->confirmButton());
    }
    // On failure the messages shown so far are printed, as they are the likeliest trace of why no
    // page was opened.
    ASSERT_TRUE(waitUntil([&] { return s.opener->opened.size() > before; }))
        << s.snacks.join(" / ").toStdString();
    EXPECT_EQ(step.sent("POST", QStringLiteral("/api/client/appointment-checkout-session")), 1);
    const QUrl url = s.opener->opened.last();
    EXPECT_TRUE(url.toString().startsWith(s.app.backend().baseUrl() + QLatin1Char('/')))
        << url.toString().toStdString();
    const testutil::DemoPage page = testutil::fetchDemoPage(url);
    EXPECT_EQ(page.status, 200) << url.toString().toStdString();
    EXPECT_TRUE(page.text.contains(QStringLiteral("<h1>Pagamento di prova</h1>")));
    EXPECT_TRUE(waitUntil([&] { return wizard.isNull(); })) << "the wizard stayed open";
    EXPECT_FALSE(s.snacks.contains(QStringLiteral("Errore: URL pagamento non disponibile")));
}

namespace {

// The plan page opened from the diet's hero (or its call to make one), its list loaded.
DietPlanPage* clientWalkOpenPlan(DemoShell& s)
{
    s.go(QStringLiteral("/diet"));
    QAbstractButton* opener = nullptr;
    // Either widget can stand at the top of the diet page, so each poll tries the hero first and
    // then the call to make a plan.
    waitUntil([&] {
        opener = s.waitFor<DietHeroCard>(nullptr, 0);
        if (!opener)
            opener = s.waitFor<PersonalizedDietCTA>(nullptr, 0);
        return opener && opener->isVisible();
    });
    if (!opener)
        return nullptr;
    walkClick(opener);
    DietPlanPage* page = s.waitFor<DietPlanPage>();
    // Null comes back when the page, its list or the list's data does not arrive, so callers
    // assert on the pointer before they use it.
    if (!page || !page->mealList() || !waitUntil([&] { return !page->mealList()->isLoading(); }))
        return nullptr;
    s.settle();
    return page;
}

// One entry for each meal, an empty one where the name is missing, so the size of the result is
// also the number of meals.
QStringList clientWalkPlanNames(const QJsonArray& meals)
{
    QStringList out;
    for (const QJsonValue& m : meals)
        out << m.toObject().value(QLatin1String("meal_name")).toString();
    return out;
}

} // namespace

// A meal she takes off her plan with its cross is gone from the day, and stays gone when the
// plan is opened again.
TEST(DemoWalk, TheClientsPlanMealRemovalIsKept)
{
    DemoShell s;
    ASSERT_TRUE(clientWalkSignedIn(s));
    DietPlanPage* page = clientWalkOpenPlan(s);
    ASSERT_NE(page, nullptr);
    WeeklyMealList* list = page->mealList();
    // The day is read once and kept, so that the counts before and after, in this page and in the
    // reopened one, are of the same day.
    const int day = list->selectedDay();
    const QStringList before = clientWalkPlanNames(list->mealsOf(day));
    ASSERT_FALSE(before.isEmpty());
    QAbstractButton* bin = nullptr;
    // The first cross that is visible; the list may also hold crosses that are not shown.
    for (auto* b : list->findChildren<QAbstractButton*>(QStringLiteral("planMealDelete")))
        if (b->isVisible() && !bin)
            bin = b;
    ASSERT_NE(bin, nullptr);
    // The spy has to exist before the click, or a deletion that ends quickly would go unseen.
    QSignalSpy done(list, &WeeklyMealList::deleteFinished);
    walkClick(bin);
    ASSERT_TRUE(waitUntil([&] { return done.count() > 0; }));
    // One meal fewer: a day with 3 meals must come to 2. More or fewer than that fails.
    EXPECT_TRUE(waitUntil([&] {
        return clientWalkPlanNames(list->mealsOf(day)).size() == before.size() - 1;
    })) << clientWalkPlanNames(list->mealsOf(day)).join(QLatin1String(", ")).toStdString();
    page->goBack();
    // The old page must be gone first, or the helper could find it again and the second reading
    // would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return s.waitFor<DietPlanPage>(nullptr, 0) == nullptr; }));
    page = clientWalkOpenPlan(s);
    ASSERT_NE(page, nullptr);
    // Read through the new page: the pointer in list belonged to the page that was closed.
    EXPECT_EQ(clientWalkPlanNames(page->mealList()->mealsOf(day)).size(), before.size() - 1);
}

// A suggested recipe she adds to a day of her plan, in the meal she picks, is in that day.
TEST(DemoWalk, TheClientsPlanMealAdditionIsListed)
{
    DemoShell s;
    ASSERT_TRUE(clientWalkSignedIn(s));
    DietPlanPage* page = clientWalkOpenPlan(s);
    ASSERT_NE(page, nullptr);
    WeeklyMealList* list = page->mealList();
    const int day = list->selectedDay();
    const int before = list->mealsOf(day).size();
    QAbstractButton* add = nullptr;
    for (auto* b : page->findChildren<QAbstractButton*>(QStringLiteral("planAddButton")))
        if (b->isVisible())
            add = b;
    ASSERT_NE(add, nullptr);
    walkClick(add);
    auto* sheet = s.waitFor<PlanAddSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        // The recipe is taken from row 1, so the list needs at least two rows.
        return sheet->bodyShown() == QLatin1String("list") && sheet->rows()->rowCount() > 1;
    }));
    s.settle();
    QListView* rows = sheet->list();
    const QModelIndex first = sheet->rows()->index(1, 0);
    // The title is kept before the click, because the sheet and its rows may be gone by the time
    // the plan is compared.
    const QString recipe = sheet->rows()->rowAt(1).title;
    ASSERT_FALSE(recipe.isEmpty());
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(first).center());
    ASSERT_TRUE(clientWalkPress(s, QStringLiteral("+  Aggiungi al diario")));
    QAbstractButton* slot = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The slots are known by the start of their object name. The first visible one is taken,
        // so the test does not depend on which meals the plan offers.
        for (auto* b : s.window.findChildren<QAbstractButton*>())
            if (b->isVisible() && b->objectName().startsWith(QLatin1String("planSlot_")) && !slot)
                slot = b;
        return slot != nullptr;
    }));
    walkClick(slot);
    EXPECT_TRUE(waitUntil([&] { return clientWalkPlanNames(list->mealsOf(day)).contains(recipe); }))
        << clientWalkPlanNames(list->mealsOf(day)).join(QLatin1String(", ")).toStdString();
    // Exactly one more, 4 where there were 3: the recipe was added once and took no other meal's
    // place.
    EXPECT_EQ(list->mealsOf(day).size(), before + 1);
}

// The builder's exercise cards lie inside the list, beside its scroll bar, with nothing to
// scroll sideways, in a narrow window and a wide one.
TEST(DemoWalk, TheClientsBuilderCardsFitTheList)
{
    DemoShell s;
    ASSERT_TRUE(clientWalkSignedIn(s));
    s.window.resize(1280, 720);
    s.go(QStringLiteral("/workouts"));
    walkClick(s.waitFor<QWidget>("workoutsCreate"));
    auto* builder = s.waitFor<WorkoutBuilderPage>();
    ASSERT_NE(builder, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !builder->isLoadingLibrary(); }));
    testutil::walkType(builder->findChild<QLineEdit*>(QStringLiteral("builderTitle")),
                       QStringLiteral("Prova"));
    walkClick(builder->findChild<PrimaryButton*>(QStringLiteral("builderPrimary")));
    ASSERT_EQ(builder->step(), 1);
    auto* library = builder->findChild<BuilderLibraryStep*>(QStringLiteral("builderStep2"));
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(waitUntil([&] { return library->model()->rowCount() > 3; }));
    // Both widths are tried on the same open page, so the second also shows that the cards follow
    // a resize.
    for (const int width : {1280, 1025}) {
        SCOPED_TRACE(width);
        s.window.resize(width, 720);
        ASSERT_TRUE(s.settle());
        QListView* list = library->list();
        // Without a visible scroll bar the checks below would say nothing about the cards lying
        // beside it.
        ASSERT_TRUE(list->verticalScrollBar()->isVisible()) << "the list is long enough to scroll";
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
        const QRect card = list->visualRect(library->model()->index(0));
        // QRect counts its right edge inclusively: in a viewport 900 wide it is 899, and a card
        // whose right edge is 900 would already stick out.
        EXPECT_LE(card.right(), list->viewport()->rect().right());
        // The card must also fill the list, with 2 pixels of slack: at least 898 in a viewport of
        // 900.
        EXPECT_GE(card.width(), list->viewport()->width() - 2);
    }
}

// The sets and rest of every exercise in the builder's last step show their numbers whole, as
// tall as the font draws them, under the program's own style sheet.
TEST(DemoWalk, TheClientsBuilderNumbersShowWhole)
{
    // The program's style sheet, whose field padding the step's fields sit under.
    testutil::ScopedAppTheme theme;
    // Built after the theme and so destroyed before it: the window has the style sheet for its
    // whole life.
    DemoShell s;
    ASSERT_TRUE(clientWalkSignedIn(s));
    s.window.resize(1280, 720);
    s.go(QStringLiteral("/workouts"));
    walkClick(s.waitFor<QWidget>("workoutsCreate"));
    auto* builder = s.waitFor<WorkoutBuilderPage>();
    ASSERT_NE(builder, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !builder->isLoadingLibrary(); }));
    testutil::walkType(builder->findChild<QLineEdit*>(QStringLiteral("builderTitle")),
                       QStringLiteral("Prova"));
    auto* primary = builder->findChild<PrimaryButton*>(QStringLiteral("builderPrimary"));
    walkClick(primary);
    auto* library = builder->findChild<BuilderLibraryStep*>(QStringLiteral("builderStep2"));
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(waitUntil([&] { return library->model()->rowCount() > 0; }));
    const QRect card = library->list()->visualRect(library->model()->index(0));
    QTest::mouseClick(library->list()->viewport(), Qt::LeftButton, {},
                      BuilderLibraryDelegate::selectButtonRect(card).center());
    walkClick(primary);
    ASSERT_EQ(builder->step(), 2);
    ASSERT_TRUE(s.settle());
    QList<QLineEdit*> fields;
    // The name's start picks out the number fields of the last step and leaves out others, such as
    // the title's.
    for (auto* f : builder->findChildren<QLineEdit*>())
        if (f->isVisible() && f->objectName().startsWith(QLatin1String("builderInput_")))
            fields << f;
    ASSERT_GE(fields.size(), 2);
    for (QLineEdit* f : fields) {
        SCOPED_TRACE(f->objectName().toStdString());
        ASSERT_FALSE(f->text().isEmpty());
        // The rows the number's ink covers in the field, against the rows it covers drawn
        // whole in the field's font.
        const auto inkRows = [](const QImage& image, int border) {
            // Starts from an impossible range, so an image with no ink gives a negative count:
            // with 80 rows, -1 - 80 + 1 = -80. A field that draws nothing therefore fails the
            // comparison.
            int top = image.height(), bottom = -1;
            // The border is skipped so that the field's own frame is not taken for ink. A pixel
            // counts only when it is fairly opaque and light, which suits light digits on a dark
            // field.
            for (int y = border; y < image.height() - border; ++y)
                for (int x = border; x < image.width() - border; ++x)
                    if (qAlpha(image.pixel(x, y)) > 150 && qGray(image.pixel(x, y)) > 200) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            return bottom - top + 1;
        };
        const QImage shot = f->grab().toImage();
        // The reference is as wide as the field but has 80 rows of its own, so the field's height
        // cannot cut the digits here.
        QImage whole(shot.width(), 80, QImage::Format_ARGB32);
        whole.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image's pixels are read.
            QPainter p(&whole);
            p.setFont(f->font());
            // White passes the brightness limit in inkRows, and the transparent ground around it
            // does not.
            p.setPen(Qt::white);
            p.drawText(whole.rect(), Qt::AlignCenter, f->text());
        }
        // If the digits take 9 rows when drawn freely and only 7 in the field, they are cut and
        // the check fails. The border of 3 applies only to the field's picture, as the reference
        // has no frame.
        EXPECT_GE(inkRows(shot, 3), inkRows(whole, 0))
            << "content " << f->contentsRect().height() << " of " << f->height();
    }
}

// A weight she logs on her progress page is the weight the page shows after, and when opened
// again.
TEST(DemoWalk, TheClientsLoggedWeightIsShown)
{
    DemoShell s;
    ASSERT_TRUE(clientWalkSignedIn(s));
    s.go(QStringLiteral("/progress"));
    // More than one label can carry this name, so the visible one is read; with none shown the
    // text is empty, which the waits treat as not there yet.
    const auto shownWeight = [&] {
        QLabel* shown = nullptr;
        for (auto* l : s.window.findChildren<QLabel*>(QStringLiteral("progressCurrentWeight")))
            if (l->isVisible())
                shown = l;
        return shown ? shown->text() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !shownWeight().isEmpty(); }));
    // The starting weight is fixed, so that 61.8 below can come only from the entry made here.
    ASSERT_EQ(shownWeight(), QStringLiteral("62.5 kg"));
    ASSERT_TRUE(clientWalkPress(s, QStringLiteral("+ Registra")));
    QLineEdit* field = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The field is found by the focus, not by a name: the entry form is expected to put the
        // cursor in it. The cast gives null while something else has the focus.
        field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return field && field->isVisible();
    }));
    // Typed with a decimal comma, as an Italian would, and expected back with a point: "61,8"
    // shows as "61.8 kg".
    testutil::walkType(field, QStringLiteral("61,8"));
    ASSERT_TRUE(clientWalkPress(s, QStringLiteral("Salva")));
    EXPECT_TRUE(waitUntil([&] { return shownWeight() == QLatin1String("61.8 kg"); }))
        << shownWeight().toStdString();
    // Leaving and coming back makes the page show the weight anew, so a label changed only on the
    // spot does not pass.
    s.go(QStringLiteral("/home"));
    s.go(QStringLiteral("/progress"));
    EXPECT_TRUE(waitUntil([&] { return shownWeight() == QLatin1String("61.8 kg"); }))
        << shownWeight().toStdString();
}

// A goal she sets from the weight card's flag is the goal the card shows after, and when opened
// again.
TEST(DemoWalk, TheClientsWeightGoalIsShown)
{
    DemoShell s;
    ASSERT_TRUE(clientWalkSignedIn(s));
    s.go(QStringLiteral("/progress"));
    // Returns the chip itself and not its text, since it is also what gets clicked to open the
    // goal's form.
    const auto goalShown = [&] {
        QPushButton* chip = nullptr;
        for (auto* b : s.window.findChildren<QPushButton*>(QStringLiteral("progressGoalChip")))
            if (b->isVisible())
                chip = b;
        return chip;
    };
    ASSERT_TRUE(waitUntil([&] { return goalShown() != nullptr; }));
    // The demo's goal before the change, flag sign included, as the chip's whole text is compared.
    ASSERT_EQ(goalShown()->text(), QStringLiteral("⚑ 60.0 kg"));
    walkClick(goalShown());
    QLineEdit* field = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return field && field->isVisible();
    }));
    testutil::walkType(field, QStringLiteral("58.5"));
    ASSERT_TRUE(clientWalkPress(s, QStringLiteral("Salva")));
    // The chip may be missing for a moment while the page is rebuilt; the empty text then keeps
    // the wait going and spares a null pointer.
    const auto goalText = [&] { return goalShown() ? goalShown()->text() : QString(); };
    EXPECT_TRUE(waitUntil([&] { return goalText() == QStringLiteral("⚑ 58.5 kg"); }))
        << goalText().toStdString();
    // As with the weight, the page is left and opened again, to see the goal outlast the first
    // redraw.
    s.go(QStringLiteral("/home"));
    s.go(QStringLiteral("/progress"));
    EXPECT_TRUE(waitUntil([&] { return goalText() == QStringLiteral("⚑ 58.5 kg"); }))
        << goalText().toStdString();
}

// Every notification in Giulia's list, tapped (and the question it asks answered yes), opens
// what it is about with every request answered and no error shown.
TEST(DemoWalk, TheClientsNotificationsOpenClean)
{
    DemoShell s;
    ASSERT_TRUE(clientWalkSignedIn(s));
    // Opens the list from the bell and hands it over only when its rows are shown; null at any
    // earlier stop, which callers assert on.
    const auto openList = [&]() -> NotificationsContent* {
        QWidget* bell = nullptr;
        waitUntil([&] {
            for (auto* w : s.window.findChildren<QWidget*>(QStringLiteral("topBarNotifications")))
                if (w->isVisible())
                    bell = w;
            return bell != nullptr;
        });
        if (!bell)
            return nullptr;
        walkClick(bell);
        auto* list = s.waitFor<NotificationsContent>();
        if (!list || !waitUntil([&] { return list->areaState() == QLatin1String("list"); }))
            return nullptr;
        s.settle();
        return list;
    };
    NotificationsContent* list = openList();
    ASSERT_NE(list, nullptr);
    // The list is opened once just to count, then closed, so that each round below starts from the
    // same place.
    const int count = list->notifications().size();
    ASSERT_GT(count, 0);
    EXPECT_TRUE(s.closeSheets());
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        // Opened again in each round, because the sheets are closed after each tap and the earlier
        // pointer no longer serves.
        list = openList();
        ASSERT_NE(list, nullptr);
        // The rows are taken by index, so the number has to hold: if a tap removed its
        // notification, index i would skip one in the next round.
        ASSERT_EQ(list->notifications().size(), count);
        const QString type = list->notifications().at(i).value(QLatin1String("type")).toString();
        WalkStep step(s, type);
        // Taken with the list already open, so that only what the tap brings up is deleted
        // afterwards.
        const QList<QWidget*> before = s.overlayPages();
        QListView* view = list->listView();
        const QModelIndex index = view->model()->index(i, 0);
        // A row below the visible part would have its rectangle outside the viewport, and the
        // click would miss it.
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        s.settle();
        // The check comes before the sheets are closed and the new pages deleted, while the
        // outcome of the tap is still shown.
        step.check();
        EXPECT_TRUE(s.closeSheets()) << type.toStdString();
        for (QWidget* w : s.overlayPages())
            if (!before.contains(w))
                delete w;
        // Each round starts from /home, wherever the notification led.
        if (s.location() != QLatin1String("/home"))
            s.go(QStringLiteral("/home"));
    }
}
