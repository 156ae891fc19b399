/*
 * Drives the trainer's client dashboard with real mouse and key events and reads the result back
 * from its lists, chips and dialogs. DashboardDesk registers the backend's replies, swaps in a
 * hand-driven timer source, builds the screen and waits until it has loaded; a test then acts on
 * the narrow layout (800 pixels) or the wide one (1280). The two layouts share the search text and
 * the filter, so some tests act in one, resize and check the other. The card painting test uses
 * the delegate alone, and the failure test builds its own window because the desk's constructor
 * waits for a successful load.
 */
#include "core/theme/theme.h"
#include "features/live/intent_sheets.h"
#include "kit/app_overlay.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/trainer/dashboard/client_list_model.h"
#include "workspaces/trainer/dashboard/client_list_rules.h"
#include "workspaces/trainer/dashboard/trainer_dashboard_screen.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The default plan text is what the with-plan filter takes for no plan: a client made without the
// last argument is dropped by that filter.
QJsonObject dashClientJson(const QString& id, const QString& name, const QString& status,
                           const QString& plan = QStringLiteral("Nessuna scheda"))
{
    return {{"id", id}, {"name", name}, {"status", status}, {"plan", plan}};
}

// The dashboard alone in a window with its overlay host, on a stand-in backend.
struct DashboardDesk {
    // Declared before window and so destroyed after it: the screen is a child of window and was
    // given this app's container, which has to outlive it.
    TestApp app;
    QWidget window;
    // Host and screen are children of window, which deletes them; the desk only points at them.
    OverlayHost* host = nullptr;
    TrainerDashboardScreen* screen = nullptr;
    // The conversations passed to the chat sheet's handler, oldest first. The handler records them
    // instead of opening a chat.
    QList<QJsonObject> chats;
    // Time for the pending tap moves only when a test calls advance(), so the double-tap interval
    // can be checked to the millisecond.
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>();

    // Both lists of rows are fixed here, before the screen exists; the width decides which layout
    // the test starts in.
    DashboardDesk(const QJsonArray& clients, const QJsonArray& directRows, int width = 800)
    {
        // Overridden before the screen is built, so that the screen cannot have picked up the real
        // timers first.
        app.container().overrideWith<TimerSource>(trainerDashboardTimersProvider, timers);
        // The two totals stay 2 and 1 whatever clients holds. With an empty list the narrow chips
        // still read 0, so those chips count entries and do not repeat these totals.
        app.backend().on("GET", "/api/trainer/data",
                         Reply::json(QJsonObject{{"name", "Luca"},
                                                 {"clients", clients},
                                                 {"active_clients", 2},
                                                 {"at_risk_clients", 1}}));
        app.backend().on("GET", "/api/trainer/direct-hire-clients", Reply::json(directRows));
        IntentSheets& sheets = *app.container().read(intentSheetsProvider);
        // The handler keeps a pointer to this desk. That holds because the QWidget member makes
        // the desk impossible to copy or move.
        sheets.chat = [this](QWidget*, const QJsonObject& c) { chats << c; };
        window.resize(width, 760);
        screen = new TrainerDashboardScreen(app.container(), &window);
        screen->setGeometry(window.rect());
        // Created after the screen, so Qt stacks it above the screen and its sheets are not
        // covered.
        host = new OverlayHost(&window);
        window.show();
        // The request count shows that the direct rows were asked for, not that they are already
        // merged into the list; a test that needs them merged waits again. EXPECT is used because
        // the ASSERT macros cannot return from a constructor.
        EXPECT_TRUE(waitUntil([this] {
            return app.backend().requestsTo("GET", "/api/trainer/direct-hire-clients").size() == 1 &&
                   screen->pages()->currentIndex() >= 2;
        }));
    }
    // The screen is in no layout, so its geometry has to follow the window by hand. Pending events
    // are then processed, so that the checks see the new layout.
    void resize(int width)
    {
        window.resize(width, 760);
        screen->setGeometry(window.rect());
        QCoreApplication::processEvents();
    }
    // A trailing * marks a direct client, so one comparison covers the order, the filter and the
    // direct mark.
    QStringList narrowNames() const
    {
        QStringList out;
        for (const ClientListEntry& e : screen->narrowModel()->entries())
            out << e.client.name + (e.isDirect ? QStringLiteral("*") : QString());
        return out;
    }
    // Reads a label of the topmost sheet. Without a sheet or without that label the result is
    // empty, so a wrong expectation fails the check instead of crashing the test.
    QString dialogText(const char* name) const
    {
        if (host->sheets().isEmpty())
            return {};
        auto* l = host->sheets().last()->findChild<QLabel*>(QLatin1String(name));
        return l ? l->text() : QString();
    }
};

QJsonArray dashStandardClients()
{
    return {dashClientJson("c1", "Mario Rossi", "active", "Forza 3x"),
            dashClientJson("c2", "Anna Bianchi", "at_risk"),
            dashClientJson("c3", "Giulio Verdi", "inactive", "Cardio")};
}

} // namespace

TEST(TrainerDashboardList, DirectRowsMarkOwnClientsAndAddOutsideOnesOnce)
{
    // Five rows, three effects: c1 is already in the data set and only gets marked; the rows with
    // an empty or absent client_id are dropped; x9 and x8 are added at the end. That makes 3 + 2 =
    // 5 entries. x9 has neither name nor title and gets the fallback texts for both.
    const QJsonArray rows{QJsonObject{{"client_id", "c1"}, {"client_username", "mario"}},
                          QJsonObject{{"client_id", ""}, {"client_username", "vuoto"}},
                          QJsonObject{{"client_username", "senza id"}},
                          QJsonObject{{"client_id", "x9"}},
                          QJsonObject{{"client_id", "x8"}, {"client_username", "Sara"},
                                      {"offering_title", "Piano Gold"}}};
    DashboardDesk d(dashStandardClients(), rows);
    // The desk may be ready before the direct rows are merged, so the test waits for the final
    // count before it compares names.
    ASSERT_TRUE(waitUntil([&] { return d.screen->narrowModel()->rowCount() == 5; }));
    EXPECT_EQ(d.narrowNames(),
              QStringList({"Mario Rossi*", "Anna Bianchi", "Giulio Verdi", "Cliente*", "Sara*"}));
    const QModelIndex outside = d.screen->narrowModel()->index(3);
    EXPECT_EQ(outside.data(ClientListModel::planRole).toString(), "Nessuna scheda");
    EXPECT_EQ(d.screen->narrowModel()->index(4).data(ClientListModel::planRole).toString(), "Piano Gold");
    // Counts over every entry: two of the five are not active, three are direct.
    EXPECT_EQ(d.screen->chip("all")->text(), "5  Tutti");
    // Mario and the two outside clients: 1 + 2 = 3. The outside ones count as active although
    // their rows carry no status.
    EXPECT_EQ(d.screen->chip("active")->text(), "3  Attivi");
    EXPECT_EQ(d.screen->chip("inactive")->text(), "2  Inattivi");
    EXPECT_EQ(d.screen->chip("direct")->text(), "3  Diretti");
    EXPECT_FALSE(d.screen->chip("direct")->isHidden());
    QTest::mouseClick(d.screen->chip("direct"), Qt::LeftButton);
    EXPECT_EQ(d.narrowNames(), QStringList({"Mario Rossi*", "Cliente*", "Sara*"}));
    // The wide list holds the data set's clients only and marks none direct.
    d.resize(1280);
    ASSERT_EQ(d.screen->pages()->currentWidget()->objectName(), "dashboardWide");
    EXPECT_EQ(d.screen->wideModel()->rowCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(d.screen->wideModel()->index(i).data(ClientListModel::directRole).toBool());
    // The direct filter chosen in the narrow layout is still set, as the tint shows, yet the wide
    // list above keeps its three rows.
    EXPECT_TRUE(d.screen->filterButton()->property("tinted").toBool());
    {
        // The round filter button draws its icon, tinted in the primary colour while filtering.
        const QImage img = d.screen->filterButton()->grab().toImage();
        int primary = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // Counts pixels with strong red, middling green and little blue, so neither a grey
                // icon nor a white one would match.
                primary += c.red() > 200 && c.green() > 60 && c.green() < 120 && c.blue() < 60 ? 1 : 0;
            }
        // A threshold above 20 asks for a drawn shape; a few blended edge pixels are not enough.
        EXPECT_GT(primary, 20);
    }
    // The wide figures leave out the outside direct clients, hence 3 and not 5. Just one of the
    // three has the status "active", so the 2 is no count of that status; it agrees with
    // active_clients in the reply.
    EXPECT_EQ(d.screen->statChips().at(0)->text(), "3 clienti");
    EXPECT_EQ(d.screen->statChips().at(1)->text(), "2 attivi");
    EXPECT_EQ(d.screen->statChips().at(2)->text(), "1 inattivo");
}

TEST(TrainerDashboardList, ACardsExpiryDateStaysClearOfItsChevron)
{
    // The same card painted with and without its plan's expiry date: the chevron's strip at the
    // card's right edge is the same in both, so no digit runs into it.
    const auto paintCard = [](std::optional<QString> expiry) {
        TrainerClient client(QStringLiteral("c1"), QStringLiteral("Giulia Rossi"), QStringLiteral("active"),
                             QStringLiteral("Ipertrofia 4 giorni"), false, 0);
        client.planExpiry = std::move(expiry);
        ClientListModel model;
        model.setEntries({ClientListEntry{client, false}});
        ClientCardDelegate delegate;
        QImage image(300, ClientCardDelegate::kCardHeight + ClientCardDelegate::kGap, QImage::Format_ARGB32);
        // A new QImage has undefined pixels. Without the fill, two otherwise equal cards could
        // differ in places the delegate leaves unpainted.
        image.fill(Qt::black);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        delegate.paint(&painter, option, model.index(0));
        // Ends the painting before the image is handed back, so the painter is no longer active on
        // it.
        painter.end();
        return image;
    };
    const QImage with = paintCard(QStringLiteral("2027-02-01"));
    const QImage without = paintCard(std::nullopt);
    // Covers x from 276 to 299 over the card's height and leaves out the gap below it.
    const QRect chevronStrip(300 - 24, 0, 24, ClientCardDelegate::kCardHeight);
    // Compares pixel by pixel. On its own this would also pass if no date were painted, which is
    // why the rest of the card is compared next.
    EXPECT_EQ(with.copy(chevronStrip), without.copy(chevronStrip));
    // The date is drawn: the two cards differ left of the strip.
    EXPECT_NE(with.copy(0, 0, 300 - 24, ClientCardDelegate::kCardHeight),
              without.copy(0, 0, 300 - 24, ClientCardDelegate::kCardHeight));
}

TEST(TrainerDashboardList, EmptyDataSetShowsZeroChipsAndTheRightEmptyText)
{
    DashboardDesk d(QJsonArray{}, QJsonArray{});
    EXPECT_EQ(d.screen->chip("all")->text(), "0  Tutti");
    EXPECT_EQ(d.screen->chip("active")->text(), "0  Attivi");
    EXPECT_EQ(d.screen->chip("inactive")->text(), "0  Inattivi");
    // With no direct client this chip is hidden, while the other three stay and show 0.
    EXPECT_TRUE(d.screen->chip("direct")->isHidden());
    EXPECT_EQ(d.screen->narrowEmpty()->text(), "Nessun cliente");
    EXPECT_TRUE(d.screen->narrowEmpty()->isVisible());
    // The list was empty before and stays empty; only the search text is new. The empty text
    // therefore depends on whether a search is active, not just on the row count.
    QTest::keyClicks(d.screen->searchEdit(false), "zz");
    EXPECT_EQ(d.screen->narrowEmpty()->text(), "Nessun risultato");
}

TEST(TrainerDashboardList, SearchIgnoresCaseButNotSpacesInBothLayouts)
{
    DashboardDesk d(dashStandardClients(), QJsonArray{});
    QTest::keyClicks(d.screen->searchEdit(false), "ROSSI");
    EXPECT_EQ(d.narrowNames(), QStringList({"Mario Rossi"}));
    // The shared search text is kept in lower case, while the field goes on showing what was
    // typed.
    EXPECT_EQ(d.screen->searchText(), "rossi");
    d.screen->searchEdit(false)->clear();
    // Two spaces are typed and the name has one. Nothing matches, because runs of spaces are not
    // collapsed.
    QTest::keyClicks(d.screen->searchEdit(false), "mario  r");
    EXPECT_TRUE(d.narrowNames().isEmpty());
    EXPECT_EQ(d.screen->narrowEmpty()->text(), "Nessun risultato");
    // The text carries over to the wide layout's field and list.
    d.resize(1280);
    EXPECT_EQ(d.screen->searchEdit(true)->text(), "mario  r");
    EXPECT_EQ(d.screen->wideModel()->rowCount(), 0);
    // Both fields lead with the magnifier (an icon name the set lacks draws nothing).
    for (bool wide : {false, true}) {
        const QList<QAction*> actions = d.screen->searchEdit(wide)->actions();
        // Stops the test here if there is no action, since first() must not be called on an empty
        // list.
        ASSERT_FALSE(actions.isEmpty());
        EXPECT_FALSE(actions.first()->icon().pixmap(18, 18).isNull()) << wide;
    }
}

TEST(TrainerDashboardList, TheNarrowLayoutIsMadeWhenTheWindowFirstGoesNarrow)
{
    DashboardDesk d(dashStandardClients(), QJsonArray{}, 1280);
    // Started wide, so the narrow widgets do not exist yet and their accessors return null. Code
    // that uses them has to allow for that until the first narrow resize.
    EXPECT_EQ(d.screen->narrowView(), nullptr);
    EXPECT_EQ(d.screen->chip("all"), nullptr);
    EXPECT_EQ(d.screen->searchEdit(false), nullptr);
    QTest::keyClicks(d.screen->searchEdit(true), "ROSSI");
    // Made on the way to narrow: the search so far, the chips' counts, the filtered list.
    d.resize(800);
    // Tests the pointer before the visibility, because the view may still be null while the wait
    // is polling.
    ASSERT_TRUE(waitUntil([&] { return d.screen->narrowView() && d.screen->narrowView()->isVisible(); }));
    EXPECT_EQ(d.screen->searchEdit(false)->text(), "ROSSI");
    EXPECT_EQ(d.narrowNames(), QStringList({"Mario Rossi"}));
    ASSERT_NE(d.screen->chip("all"), nullptr);
    // The chip says 3 although the search leaves one row: chips count the whole list and ignore
    // the search.
    EXPECT_EQ(d.screen->chip("all")->text(), QStringLiteral("%1  Tutti").arg(dashStandardClients().size()));
    d.screen->searchEdit(false)->clear();
    QTest::keyClicks(d.screen->searchEdit(false), "zz");
    EXPECT_TRUE(d.narrowNames().isEmpty());
    EXPECT_EQ(d.screen->narrowEmpty()->text(), "Nessun risultato");
    EXPECT_TRUE(d.screen->narrowEmpty()->isVisible());
    // Typing in the narrow field also updates the wide field, which is hidden at this point, so
    // the sharing works in both directions.
    EXPECT_EQ(d.screen->searchEdit(true)->text(), "zz");
}

TEST(TrainerDashboardList, AtRiskIsGreyCountedInactiveAndShownAtRisk)
{
    DashboardDesk d(dashStandardClients(), QJsonArray{});
    EXPECT_EQ(clientlist::statusColor("at_risk"), AppColors::grey500);
    EXPECT_EQ(clientlist::statusColor("inactive"), AppColors::error);
    EXPECT_EQ(clientlist::statusColor("active"), AppColors::success);
    // The inactive filter takes everyone who is not active, so the at-risk client is listed along
    // with the inactive one.
    QTest::mouseClick(d.screen->chip("inactive"), Qt::LeftButton);
    EXPECT_EQ(d.narrowNames(), QStringList({"Anna Bianchi", "Giulio Verdi"}));
    // A tap on the card opens the dialog for that client.
    QListView* view = d.screen->narrowView();
    // Row 0 is a row of the filtered list: Anna, who is second in the data set.
    const QRect r = view->visualRect(d.screen->narrowModel()->index(0));
    // In the narrow layout a single tap is enough. The manual timers are not advanced, so the
    // dialog does not depend on the double-tap interval.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().size() == 1; }));
    EXPECT_EQ(d.dialogText("actionDialogName"), "Anna Bianchi");
    EXPECT_TRUE(d.dialogText("actionDialogStatus").endsWith("A Rischio"));
}

TEST(TrainerDashboardDesk, TapSelectsDoubleTapOpensDialogAndCloseRestoresPlaceholder)
{
    DashboardDesk d(dashStandardClients(), QJsonArray{}, 1280);
    ASSERT_EQ(d.screen->pages()->currentWidget()->objectName(), "dashboardWide");
    QListView* view = d.screen->wideView();
    // visualRect gives viewport coordinates, which is why the clicks below are sent to the
    // viewport and not to the view.
    auto rowCentre = [&](int row) { return view->visualRect(d.screen->wideModel()->index(row)).center(); };
    // A tap selects once the double-tap interval has passed without a second tap.
    const int interval = QApplication::doubleClickInterval();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(0));
    EXPECT_TRUE(d.screen->selectionPending());
    // Checks both sides of the limit: one millisecond before the interval ends nothing is
    // selected, and one more completes it.
    d.timers->advance(interval - 1);
    EXPECT_FALSE(d.screen->selected().has_value());
    d.timers->advance(1);
    EXPECT_FALSE(d.screen->selectionPending());
    ASSERT_TRUE(waitUntil([&] { return d.screen->selected().has_value(); }));
    EXPECT_EQ(d.screen->selected()->id, "c1");
    ASSERT_NE(d.screen->panel(), nullptr);
    EXPECT_TRUE(d.screen->panel()->isVisible());
    EXPECT_TRUE(d.screen->wideModel()->index(0).data(ClientListModel::selectedRole).toBool());

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(1));
    // The new tap is still pending, so the earlier selection has to stand until the interval is
    // over.
    EXPECT_EQ(d.screen->selected()->id, "c1");
    d.timers->advance(interval);
    ASSERT_TRUE(waitUntil([&] { return d.screen->selected() && d.screen->selected()->id == "c2"; }));
    EXPECT_EQ(d.screen->panel()->client().id, "c2");
    EXPECT_FALSE(d.screen->wideModel()->index(0).data(ClientListModel::selectedRole).toBool());

    // A double tap on the third client opens its dialog; the selection stays on the second.
    // A user's double click: press and release, then the second press and its release.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(2));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rowCentre(2));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, rowCentre(2));
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().size() == 1; }));
    EXPECT_EQ(d.dialogText("actionDialogName"), "Giulio Verdi");
    // The first press of the double tap had started a pending selection; the second one has to
    // cancel it.
    EXPECT_FALSE(d.screen->selectionPending());
    EXPECT_EQ(d.screen->selected()->id, "c2");
    // Runs past the interval to show that the cancelled tap does not select the third client late.
    d.timers->advance(interval);
    EXPECT_EQ(d.screen->selected()->id, "c2");

    d.screen->clearSelection();
    EXPECT_FALSE(d.screen->selected().has_value());
    EXPECT_TRUE(d.screen->placeholder()->isVisible());
}

TEST(TrainerDashboardDesk, FilterSheetSetsWithPlanAndDropsClientsWithoutOne)
{
    DashboardDesk d(dashStandardClients(), QJsonArray{}, 1280);
    QTest::mouseClick(d.screen->filterButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().size() == 1; }));
    auto* withPlan = d.host->sheets().last()->findChild<QPushButton*>("filter_with_plan");
    ASSERT_NE(withPlan, nullptr);
    // mouseClick aims at the middle of the button, so the click waits until the sheet has given
    // the button a usable height.
    ASSERT_TRUE(waitUntil([&] { return withPlan->height() >= 20; }));
    QTest::mouseClick(withPlan, Qt::LeftButton);
    // Checked without a wait: the filter is set during the click and does not depend on the sheet
    // closing.
    EXPECT_EQ(d.screen->filterKey(), "with_plan");
    // Anna has the default plan text and drops out, which leaves 3 - 1 = 2 rows in their old
    // order.
    ASSERT_EQ(d.screen->wideModel()->rowCount(), 2);
    EXPECT_EQ(d.screen->wideModel()->entries().at(0).client.name, "Mario Rossi");
    EXPECT_EQ(d.screen->wideModel()->entries().at(1).client.name, "Giulio Verdi");
    EXPECT_TRUE(d.screen->filterButton()->property("tinted").toBool());
}

TEST(TrainerDashboardChat, ExistingConversationIsReusedElseAnEmptyOneIsOpened)
{
    DashboardDesk d(dashStandardClients(), QJsonArray{});
    // Registered after the desk is built, because the conversations are looked up when a chat is
    // opened. Replacing this reply further down changes the next lookup.
    d.app.backend().on("GET", "/api/messages/conversations",
                       Reply::json(QJsonArray{QJsonObject{{"id", "k7"}, {"other_user_id", "c3"}}}));
    // Needs all sheets closed beforehand: it waits for exactly one, and a dialog left over from an
    // earlier call would satisfy that wait and be used by mistake.
    auto openFor = [&](int row) {
        QListView* view = d.screen->narrowView();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(d.screen->narrowModel()->index(row)).center());
        EXPECT_TRUE(waitUntil([&] { return d.host->sheets().size() == 1; }));
        auto* chat = d.host->sheets().last()->findChild<QPushButton*>("actionChat");
        // The dialog grows into place: tap once the button has its size.
        EXPECT_TRUE(waitUntil([&] { return chat->height() >= 30; }));
        QTest::mouseClick(chat, Qt::LeftButton);
    };
    // Row 2 is Giulio, c3, the other_user_id of the stored conversation, so the existing k7 is
    // handed over.
    openFor(2);
    ASSERT_TRUE(waitUntil([&] { return d.chats.size() == 1; }));
    EXPECT_EQ(d.chats.at(0).value("id").toString(), "k7");
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().isEmpty(); }));
    openFor(0);
    ASSERT_TRUE(waitUntil([&] { return d.chats.size() == 2; }));
    // Mario has no conversation. The id reads as empty whether it is stored empty or absent, since
    // a missing key also converts to an empty string.
    EXPECT_EQ(d.chats.at(1).value("id").toString(), "");
    EXPECT_EQ(d.chats.at(1).value("other_user_id").toString(), "c1");
    EXPECT_EQ(d.chats.at(1).value("other_user_name").toString(), "Mario Rossi");

    // A failed lookup opens nothing and says why.
    d.app.backend().on("GET", "/api/messages/conversations",
                       Reply::json(QJsonObject{{"detail", "giù"}}, 503));
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().isEmpty(); }));
    openFor(1);
    // Compares only the fixed start of the message; what follows depends on the failure.
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText().startsWith("Errore apertura chat: "); }));
    EXPECT_EQ(d.chats.size(), 2);
}

TEST(TrainerDashboardErrors, ExpiredSessionAndOtherFailuresHaveTheirTexts)
{
    struct Case {
        int status;
        const char* text;
    };
    const Case cases[] = {{401, "Sessione scaduta. Reindirizzamento al login..."},
                          {500, "Errore di caricamento. Tira giù per riprovare."}};
    for (const Case& c : cases) {
        // A fresh app for each status, declared before the window, so that no state carries over
        // and the screen goes before the container it uses.
        TestApp app;
        app.backend().on("GET", "/api/trainer/data", Reply::json(QJsonObject{{"detail", "x"}}, c.status));
        QWidget window;
        window.resize(800, 700);
        auto* screen = new TrainerDashboardScreen(app.container(), &window);
        screen->setGeometry(window.rect());
        window.show();
        ASSERT_TRUE(waitUntil([&] { return screen->errorLabel()->isVisible(); })) << c.status;
        // Decoded as UTF-8 because one of the texts contains an accented letter.
        EXPECT_EQ(screen->errorLabel()->text(), QString::fromUtf8(c.text));
    }
}
