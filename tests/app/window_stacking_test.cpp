/*
 * Runs the application window through user journeys and checks what lies on top: pages below the
 * title bar, sheets over pages, a snackbar clear of a button. A test makes its own AppWindow and
 * signs in with startAs before it navigates or looks for widgets. The helpers turn widget
 * positions into window coordinates and ask the window what lies at a point, so stacking is judged
 * by what a click would meet; the popover test compares brightness instead. The interface changes
 * asynchronously, hence the pattern of action, waitUntil, sometimes settle, and only then a
 * geometry or hit check.
 */
#include "app/custom_title_bar.h"
#include "app/gym_app.h"
#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "features/chat/chat_list_host.h"
#include "features/nutrition/diet_widgets.h"
#include "features/nutrition/plan/diet_plan_page.h"
#include "features/payments/checkout/my_subscriptions_screen.h"
#include "features/profiles/user_profile_screen.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/image_crop_sheet.h"
#include "kit/primary_button.h"
#include "support/app_window.h"
#include "support/wait.h"
#include "workspaces/client/profile/settings_page.h"
#include "workspaces/client/profile/settings_rows.h"
#include "workspaces/front_desk/registration/onboarding_wizard.h"
#include "workspaces/owner/settings/owner_settings_screen.h"
#include "workspaces/owner/settings/owner_settings_widgets.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using testutil::AppWindow;
using testutil::waitUntil;

namespace {

// Puts widgets with different parents into one coordinate system, so their rectangles can be
// compared. The widget must be a descendant of the window, as mapTo requires.
QRect inWindow(const AppWindow& w, const QWidget* widget)
{
    return QRect(widget->mapTo(&w.window(), QPoint(0, 0)), widget->size());
}

// What a click at the centre of widget reaches: widget or one of its children.
bool reachable(const AppWindow& w, const QWidget* widget)
{
    // childAt gives the deepest visible child at the point, often a label or icon inside the
    // widget, so descendants count as well. It gives null when the centre lies outside the window,
    // which makes the widget unreachable.
    const QWidget* hit = w.window().childAt(inWindow(w, widget).center());
    return hit && (hit == widget || widget->isAncestorOf(hit));
}

// The title bar stays the window's: its close button is what a click there reaches, and
// page lies below it.
void expectUnderTheTitleBar(const AppWindow& w, const QWidget* page)
{
    auto* bar = w.find<CustomTitleBar>("customTitleBar");
    auto* close = w.find<QWidget>("closeButton");
    // A failed ASSERT returns from this helper only; the calling test goes on with its next
    // statement.
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(reachable(w, close));
    // QRect::bottom() is top + height - 1, so the first row below the bar is bottom() + 1. A bar
    // 40 high at y 0 has bottom 39, and the page may start at 40 or lower.
    EXPECT_GE(inWindow(w, page).top(), inWindow(w, bar).bottom() + 1);
}

// Takes the last entry of the window's sheet list, or null while the list is empty, so that waits
// can poll it.
AppSheet* newestSheet(const AppWindow& w)
{
    const QList<AppSheet*> open = w.sheets();
    return open.isEmpty() ? nullptr : open.last();
}

// The sum of the grey levels of a strip of the window.
qint64 brightness(const AppWindow& w, const QRect& strip)
{
    const QImage shot = w.window().grab(strip).toImage();
    qint64 sum = 0;
    // Samples every second pixel on both axes, a quarter of them. The result is a sum, not an
    // average, so it can only be compared with another sum over a strip of the same size.
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            sum += qGray(shot.pixel(x, y));
    return sum;
}

QByteArray pngPhoto()
{
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is saved. The yellow block is centred: 200 + 400 + 200 = 800 across and 150 + 300 +
    // 150 = 600 down.
    QPainter(&image).fillRect(200, 150, 400, 300, Qt::yellow);
    QByteArray bytes;
    // The buffer writes through a pointer to bytes, which is declared first so that it outlives
    // the buffer.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

int closeDialogs(const AppWindow& w)
{
    int n = 0;
    // A sheet with null content adds 0, because the && stops before the name is read; a match adds
    // 1.
    for (AppSheet* s : w.sheets())
        n += s->content() && s->content()->objectName() == QLatin1String("closeAppDialog");
    return n;
}

} // namespace

TEST(WindowStacking, TheDietPlanLiesUnderTheTitleBarAndItsSheetsOpenAboveIt)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("giulia.cliente"));
    ASSERT_TRUE(w.go(QStringLiteral("/diet")));
    // The hero of a diet, or the call to make one: both open the plan.
    QAbstractButton* opener = w.shown<DietHeroCard>();
    // Which of the two cards is shown depends on whether the account has a diet, so the second is
    // tried only when the first is absent.
    if (!opener)
        opener = w.shown<PersonalizedDietCTA>();
    ASSERT_NE(opener, nullptr);
    QTest::mouseClick(opener, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return w.shown<DietPlanPage>() != nullptr; }));
    ASSERT_TRUE(w.settle());
    // Looked up after settle, so the pointer is the page shown now and not one seen during the
    // wait.
    auto* page = w.shown<DietPlanPage>();
    expectUnderTheTitleBar(w, page);

    // "Aggiungi" and the day's copy open their sheets over the page, where a click reaches.
    for (const char* opener : {"planAddButton", "planCopyButton"}) {
        SCOPED_TRACE(opener);
        // Several buttons may carry the same object name; only a visible one can be clicked, and
        // the last visible one found is used.
        QAbstractButton* button = nullptr;
        for (auto* b : page->findChildren<QAbstractButton*>(QString::fromLatin1(opener)))
            if (b->isVisible())
                button = b;
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(reachable(w, button));
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return newestSheet(w) != nullptr; }));
        AppSheet* sheet = newestSheet(w);
        // The sheet can be listed before its panel has its height. Probing the centre of a panel
        // still without height would test the wrong point.
        ASSERT_TRUE(waitUntil([&] { return sheet->panelGeometry().height() > 100; }));
        // panelGeometry is in the sheet's own coordinates, while childAt expects the window's.
        const QPoint middle = sheet->mapTo(&w.window(), sheet->panelGeometry().center());
        const QWidget* hit = w.window().childAt(middle);
        EXPECT_TRUE(hit && sheet->isAncestorOf(hit))
            << (hit ? hit->objectName().toStdString() : "");
        sheet->close();
        // The list must be empty before the next round, or the wait for a new sheet would be met
        // at once by this one.
        ASSERT_TRUE(waitUntil([&] { return w.sheets().isEmpty(); }));
    }
}

TEST(WindowStacking, ThePhotoCropLiesUnderTheTitleBar)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("giulia.cliente"));
    ASSERT_TRUE(w.go(QStringLiteral("/profile")));
    // Captures nothing and takes the photo by value: the bytes then live in the coroutine frame,
    // while captures would belong to the lambda object.
    const auto crop = [](QWidget* page, QByteArray photo) -> QCoro::Task<> {
        co_await showImageCropSheet(page, std::move(photo));
    };
    // Started without being awaited, so the test can go on driving the window while the sheet is
    // open.
    fireAndForget(crop(w.currentPage(), pngPhoto()), "[Test]");
    ASSERT_TRUE(waitUntil([&] { return w.shown<ImageCropSheet>() != nullptr; }));
    auto* sheet = w.shown<ImageCropSheet>();
    expectUnderTheTitleBar(w, sheet);
    // Its own buttons are reachable, the window's close is not covered by them.
    for (auto* b : sheet->findChildren<QAbstractButton*>())
        if (b->isVisible())
            EXPECT_TRUE(reachable(w, b)) << b->objectName().toStdString();
    sheet->cancel();
}

TEST(WindowStacking, TheListsPopoverDimsTheSidebarToo)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("laura.titolare"));
    const QRect sidebar(0, 60, 190, 500);
    // Measured before the popover opens, as the reference for the ratio below. It must be above 0,
    // since no later sum could be less than 60% of nothing.
    const qint64 before = brightness(w, sidebar);
    ASSERT_GT(before, 0);
    auto* list = new QLabel(QStringLiteral("Messaggi"));
    fireAndForget(presentChatList(w.currentPage(), list, ChatListHost::Entrance::none,
                                  QStringLiteral("Messaggi")),
                  "[Test]");
    ASSERT_TRUE(waitUntil([&] { return w.shown<ChatListHost>() != nullptr; }));
    ASSERT_EQ(w.shown<ChatListHost>()->kind(), ChatListHost::Kind::popover);
    // Once the entrance ends the sidebar shows at under half its light, as the rest does.
    EXPECT_TRUE(waitUntil([&] { return brightness(w, sidebar) < before * 0.6; }, 3000))
        << brightness(w, sidebar) << " of " << before;
    w.shown<ChatListHost>()->closeList();
}

TEST(WindowStacking, SwitchingGymClosesItsSheetAndTheTitleBarNamesTheNewOne)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("laura.titolare"));
    auto auth = w.app().container().read(authProvider);
    // A copy, so it stays valid when updateUser replaces the state below. Dereferencing user
    // relies on the sign-in having succeeded.
    const User user = *auth->state().user;
    QList<GymInfo> gyms = user.gyms;
    if (gyms.isEmpty())
        gyms << GymInfo{QStringLiteral("d21252e6-595d-4a30-a91c-bfb48d66800d"),
                        QStringLiteral("Palestra Demo Corvanta"), std::nullopt};
    // Appended last, so the first gym stays the one the title bar is expected to name before the
    // switch.
    gyms << GymInfo{QStringLiteral("gym-two"), QStringLiteral("Palestra Due"), std::nullopt};
    User::Changes changes;
    changes.gyms = gyms;
    auth->updateUser(user.copyWith(changes));
    auto* account = w.find<QLabel>("titleBarAccount");
    ASSERT_NE(account, nullptr);
    // Fixes the starting point: the label names the first gym, so the check at the end proves a
    // change.
    ASSERT_TRUE(waitUntil([&] { return account->text().endsWith(gyms.first().name); }))
        << account->text().toStdString();

    ASSERT_TRUE(w.go(QStringLiteral("/owner/settings")));
    auto* settings = w.shown<OwnerSettingsScreen>();
    ASSERT_NE(settings, nullptr);
    SettingsEntryRow* info = settings->entry(QStringLiteral("Info Palestra"));
    ASSERT_NE(info, nullptr);
    QTest::mouseClick(info, Qt::LeftButton);
    QAbstractButton* second = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto* b : w.window().findChildren<QAbstractButton*>("settingsGymRow"))
            if (b->isVisible() && b->property("gymId").toString() == QLatin1String("gym-two"))
                second = b;
        return second != nullptr;
    }));
    // With exactly one sheet open, first() below can only be the sheet that holds the gym rows.
    ASSERT_EQ(w.sheets().size(), 1);
    // The info sheet itself: the dashboard the switch lands on may open its own welcome sheet.
    const QPointer<AppSheet> infoSheet = w.sheets().first();
    QTest::mouseClick(second, Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return w.location() == QLatin1String("/owner"); }));
    // A QPointer turns null when its object is destroyed, so this waits for the sheet's deletion,
    // not merely for it to hide.
    EXPECT_TRUE(waitUntil([&] { return infoSheet.isNull(); }));
    EXPECT_TRUE(account->text().endsWith(QStringLiteral(" · Palestra Due")))
        << account->text().toStdString();
}

TEST(WindowStacking, BackClosesTheTopSheetSoTwoBacksNeverStackTwoCloseDialogs)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("laura.titolare"));
    const auto back = [&] { QTest::keyClick(&w.window(), Qt::Key_Left, Qt::AltModifier); };
    // The owner's welcome sheet opens on the first visit: back closes it first.
    ASSERT_TRUE(waitUntil([&] { return !w.sheets().isEmpty(); }));
    back();
    // One pass over pending events instead of a wait: the sheet must be off the list by then.
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.sheets().isEmpty());
    back();
    ASSERT_TRUE(waitUntil([&] { return closeDialogs(w) == 1; }));
    back();
    QCoreApplication::processEvents();
    EXPECT_EQ(closeDialogs(w), 0);
    // Back on the dialog dismisses it; it must not count as agreeing to close the window.
    EXPECT_TRUE(w.window().isVisible());
    // Two presses with no event processing requested between them. The first opens the dialog and
    // the second closes it, so the count is 0; if they stacked, it would be 2.
    back();
    back();
    QCoreApplication::processEvents();
    EXPECT_EQ(closeDialogs(w), 0);
    back();
    ASSERT_TRUE(waitUntil([&] { return closeDialogs(w) == 1; }));
    // Counts all sheets, so the close dialog is also shown to lie over no other sheet.
    EXPECT_EQ(w.sheets().size(), 1);
}

TEST(WindowStacking, ASnackbarLeavesTheWizardsAvantiVisible)
{
    for (const QSize size : {QSize(1280, 720), QSize(1025, 720)}) {
        SCOPED_TRACE(size.width());
        AppWindow w(size);
        ASSERT_TRUE(w.startAs("paolo.reception"));
        fireAndForget(showClientRegistrationWizard(w.currentPage(), w.app().container()), "[Test]");
        PrimaryButton* next = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // Looked up again on each poll, because the wizard is built after the call returns.
            // The panel height shows that the sheet has been laid out.
            next = w.find<PrimaryButton>("wizardNext");
            return next && next->isVisible() && AppSheet::of(next) &&
                   AppSheet::of(next)->panelGeometry().height() > 300;
        }));
        ASSERT_TRUE(w.settle());
        // Nothing filled in: the required fields are asked for.
        QTest::mouseClick(next, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return w.overlay()->currentSnack() != nullptr; }));
        QWidget* snack = w.overlay()->currentSnack();
        // The snackbar and the button may have different parents, so both are compared in window
        // coordinates.
        EXPECT_FALSE(inWindow(w, snack).intersects(inWindow(w, next)))
            << "snack " << inWindow(w, snack).y() << "+" << snack->height() << ", Avanti "
            << inWindow(w, next).y();
        EXPECT_TRUE(reachable(w, next));
        EXPECT_TRUE(w.window().rect().contains(inWindow(w, snack)));
    }
}

TEST(WindowStacking, TheCrmOpenedFromTheTourTakesTheWholeWindow)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("laura.titolare"));
    for (AppSheet* s : w.sheets())
        s->close();
    QCoreApplication::processEvents();
    QAbstractButton* configure = nullptr;
    QStringList keys;
    for (QWidget* row : w.window().findChildren<QWidget*>("ownerChecklistRow")) {
        // Collected only for the failure message, which then lists the steps that were present.
        keys << row->property("stepKey").toString();
        if (row->property("stepKey").toString() == QLatin1String("crm_tour"))
            configure = row->findChild<QAbstractButton*>("ownerChecklistConfigure");
    }
    ASSERT_NE(configure, nullptr) << keys.join(',').toStdString();
    QTest::mouseClick(configure, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return newestSheet(w) != nullptr; }));
    AppSheet* page = newestSheet(w);
    ASSERT_TRUE(waitUntil([&] { return page->panelGeometry().height() > 100; }));
    // Over everything below the title bar, the sidebar too, as a page pushed there is.
    EXPECT_EQ(page->panelGeometry(), page->rect());
    EXPECT_EQ(page->width(), w.gym()->width());
    EXPECT_TRUE(reachable(w, page->content()));
    expectUnderTheTitleBar(w, page);
    page->close();
}

TEST(WindowStacking, AProfileOpenedFromTheMembershipsPageLiesAboveIt)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("giulia.cliente"));
    // The welcome of a first visit, if it opened, is answered first.
    ASSERT_TRUE(w.settle());
    for (AppSheet* s : w.sheets())
        s->close();
    ASSERT_TRUE(waitUntil([&] { return w.sheets().isEmpty(); }));
    ASSERT_TRUE(w.push(kSettingsPagePath));
    auto* settings = w.shown<SettingsPage>();
    ASSERT_NE(settings, nullptr);
    SettingsTile* memberships = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The tile may not exist yet, so it is looked up on each poll and checked for null before
        // use.
        memberships = settings->tile(QStringLiteral("Le Mie Iscrizioni"));
        return memberships && memberships->isVisible();
    }));
    QTest::mouseClick(memberships, Qt::LeftButton);
    QAbstractButton* openProfile = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // This first match only shows that the page has arrived; the button to click is looked up
        // again below.
        openProfile = w.find<QAbstractButton>("openProfileButton");
        return openProfile && openProfile->isVisible();
    }));
    ASSERT_TRUE(w.settle());
    auto* page = w.shown<MySubscriptionsScreen>();
    ASSERT_NE(page, nullptr);
    // The page draws its cards again as its reads answer, and slides in: the button is the
    // one shown once it is reachable.
    ASSERT_TRUE(waitUntil([&] {
        openProfile = page->findChild<QAbstractButton*>(QStringLiteral("openProfileButton"));
        return openProfile && openProfile->isVisible() && reachable(w, openProfile);
    }));
    QTest::mouseClick(openProfile, Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return w.location().startsWith(QLatin1String("/user/")); }))
        << w.location().toStdString();
    ASSERT_TRUE(w.settle());
    auto* profile = qobject_cast<UserProfileScreen*>(w.currentPage());
    ASSERT_NE(profile, nullptr);
    // The profile is what a click reaches, the memberships page lies under it.
    EXPECT_TRUE(reachable(w, profile));
    // The covered page must still exist here, since its pointer is used again after going back.
    EXPECT_FALSE(reachable(w, page));
    expectUnderTheTitleBar(w, profile);
    ASSERT_TRUE(w.sheets().isEmpty());

    // Back leaves the profile: the memberships page is on top again, as it was.
    QTest::keyClick(&w.window(), Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return !w.location().startsWith(QLatin1String("/user/")); }));
    ASSERT_TRUE(waitUntil([&] {
        openProfile = page->findChild<QAbstractButton*>(QStringLiteral("openProfileButton"));
        return openProfile && reachable(w, openProfile);
    }));
    EXPECT_TRUE(reachable(w, page));

    // Leaving for another place from the profile closes the memberships page under it: it does
    // not come back over the home.
    const QPointer<MySubscriptionsScreen> left = page;
    QTest::mouseClick(openProfile, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return w.location().startsWith(QLatin1String("/user/")); }));
    ASSERT_TRUE(w.settle());
    auto* home = w.find<QWidget>("sidebarTab0");
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(reachable(w, home));
    // mouseClick delivers to the widget it is given without a hit test. Passing what childAt finds
    // sends the click where a real one would land.
    QTest::mouseClick(w.window().childAt(inWindow(w, home).center()), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return w.location() == QLatin1String("/home"); }))
        << w.location().toStdString();
    EXPECT_TRUE(waitUntil([&] { return left.isNull(); }));
    ASSERT_TRUE(w.settle());
    EXPECT_TRUE(reachable(w, w.currentPage()));
}
