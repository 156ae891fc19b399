/*
 * Checks the promo card's countdown, texts and profile button, and the source preview card's look
 * and its saving of a post's content. A shared rig replaces the clock, the timers and the
 * navigator's push handler, so time moves when a test says so and opened routes land in a list.
 * Most tests run a table of posts through freshly built cards. The saving tests sign in first,
 * then script the backend's answers and read the outcome from the card's state and the overlay's
 * snack text.
 */
#include "features/community/promo_cards.h"

#include "core/platform/app_navigator.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "features/community/mention_autocomplete_field.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The fixed present for the expiry cases. It is in UTC because times without a zone are expected
// to be read as UTC.
const QDateTime kPromoNow(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);
// fromRgba takes alpha in the top byte, so the leading FF makes the colour opaque.
const QColor kPromoAmber = QColor::fromRgba(0xFFF59E0B);
const QColor kPromoRed = QColor::fromRgba(0xFFEF4444);

// Members are destroyed in reverse order, so window and the widgets it owns go before the app
// whose container they were built with.
struct PromoRig {
    TestApp app;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kPromoNow);
    // Built on the same clock, so advancing the timers also moves the time the badge is worked out
    // from.
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>(clock);
    QWidget window;
    OverlayHost* overlay = nullptr;
    QStringList pushed;

    PromoRig()
    {
        // The overrides go in before a card exists, so each card built in a test gets the manual
        // clock and timers.
        app.container().overrideWith<Clock>(clockProvider, clock);
        app.container().overrideWith<TimerSource>(communityTimersProvider, timers);
        AppNavigator::Handlers handlers;
        // Routes are recorded in order instead of opening anything.
        handlers.push = [this](const QString& location, const QVariant&, PageTransition) { pushed << location; };
        app.container().read(appNavigatorProvider)->install(handlers);
        window.resize(480, 600);
        overlay = new OverlayHost(&window);
        window.show();
    }
    void signIn()
    {
        // The session is stored before authProvider is first read here, so the restore has
        // something to find.
        app.storeSession("tok", TestApp::storedUser("U1", "giulia", "tok"));
        const auto auth = app.container().read(authProvider);
        // A failing ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
    }
    // A UTC time in ISO format ends in Z, so the text carries its zone; a negative argument gives
    // a time already past.
    QString at(qint64 secondsAhead) const { return kPromoNow.addSecs(secondsAhead).toString(Qt::ISODate); }
};

} // namespace

TEST(PromoCardTest, ExpiryBadgeAndAccentByTheTimeLeft)
{
    struct Case {
        const char* name;
        QJsonValue expires;
        const char* badge;
        QColor accent;
    };
    PromoRig rig;
    // From a day up the badge counts days and hours and drops zero hours: 30 h is 1g 6h, 3 days is
    // 3g. Below a day it counts hours and minutes in red, rounded down, so 45 min 10 s shows 45.
    // The time with offset +02:00 equals 12:00 UTC, which is now, so no badge is left. A passed
    // time keeps the red accent, while an unreadable or missing one falls back to amber.
    const Case cases[] = {
        {"30 h", rig.at(30 * 3600), "Scade fra 1g 6h", kPromoAmber},
        {"3 days", rig.at(3 * 86400), "Scade fra 3g", kPromoAmber},
        {"23 h 59 min", rig.at(23 * 3600 + 59 * 60), "Scade fra 23h 59min", kPromoRed},
        {"2 h", rig.at(2 * 3600), "Scade fra 2h 0min", kPromoRed},
        {"45 min", rig.at(45 * 60 + 10), "Scade fra 45min", kPromoRed},
        {"40 s", rig.at(40), "Scade fra meno di 1min", kPromoRed},
        {"past", rig.at(-60), "", kPromoRed},
        {"no zone is UTC", QString("2026-03-02T14:00:00"), "Scade fra 2h 0min", kPromoRed},
        {"an offset keeps its instant", QString("2026-03-02T14:00:00+02:00"), "", kPromoRed},
        {"not a time", QString("presto"), "", kPromoAmber},
        {"missing", QJsonValue(), "", kPromoAmber},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QJsonObject post{{"id", "pr1"}, {"post_type", "promo"}, {"content", "Sconto"}};
        // The "missing" case leaves the key out altogether instead of sending a null.
        if (!k.expires.isNull())
            post.insert("expires_at", k.expires);
        PromoCard card(rig.app.container(), post);
        EXPECT_EQ(card.badgeText(), k.badge);
        EXPECT_EQ(card.accent(), k.accent);
    }
}

TEST(PromoCardTest, BadgeMovesOnceAMinute)
{
    PromoRig rig;
    PromoCard card(rig.app.container(), QJsonObject{{"post_type", "promo"}, {"expires_at", rig.at(5 * 60)}});
    EXPECT_EQ(card.badgeText(), "Scade fra 5min");
    EXPECT_EQ(rig.timers->armedCount(true), 1);
    rig.timers->advance(59 * 1000);
    // At this point 4 min 1 s are left, which would round down to 4. The label still says 5, so it
    // is rewritten on the minute tick and not in between. The label is read directly because it
    // holds what is on screen.
    EXPECT_EQ(card.findChild<QLabel*>("promoBadge")->text(), "Scade fra 5min");
    rig.timers->advance(1000);
    EXPECT_EQ(card.findChild<QLabel*>("promoBadge")->text(), "Scade fra 4min");
}

TEST(PromoCardTest, HeadlineBodyAndTheProfileItOpens)
{
    PromoRig rig;
    struct Case {
        const char* name;
        QJsonObject post;
        const char* headline;
        const char* body;
        const char* button;
        const char* route;
    };
    // The first line, trimmed, is the headline and the rest the body. real_author_id wins over
    // author_id. An owner's post counts as the gym's even with posted_as_gym false, and a gym post
    // without gym_id falls back to the author's id. Without an author the button opens nothing,
    // although a gym_id is there.
    const Case cases[] = {
        {"two lines", {{"content", "  Sconto 20%  \n  solo oggi \n"}, {"author_id", "u7"}}, "Sconto 20%", "solo oggi",
         "Visita il profilo", "/user/u7"},
        {"one line", {{"content", "Solo titolo"}, {"real_author_id", "u8"}, {"author_id", "g1"}}, "Solo titolo", "",
         "Visita il profilo", "/user/u8"},
        {"owner not as gym", {{"author_role", "owner"}, {"posted_as_gym", false}, {"author_id", "o1"}, {"gym_id", "g5"}},
         "", "", "Visita la palestra", "/gym/g5"},
        {"gym without gym_id", {{"posted_as_gym", true}, {"author_id", "o1"}}, "", "", "Visita la palestra", "/gym/o1"},
        {"no author", {{"posted_as_gym", true}, {"gym_id", "g5"}}, "", "", "Visita la palestra", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The rig is shared by all cases, so routes from the case before must go.
        rig.pushed.clear();
        PromoCard card(rig.app.container(), k.post);
        EXPECT_EQ(promocard::headline(k.post), k.headline);
        EXPECT_EQ(promocard::body(k.post), k.body);
        EXPECT_EQ(card.buttonText(), k.button);
        card.button()->click();
        // An empty route stands for no push at all, not for a push of an empty location.
        EXPECT_EQ(rig.pushed, QString(k.route).isEmpty() ? QStringList() : QStringList{k.route});
    }
}

TEST(SourcePreviewCardTest, PreviewChosenFromTheMapOrTheKind)
{
    struct Case {
        const char* name;
        QJsonObject post;
        const char* label;
        const char* subtitle;
        QColor accent;
        const char* icon;
    };
    // Without a source_preview map the texts, colour and icon follow source_type, and an unknown
    // kind gets a general label. A map replaces the kind completely: the diet post with a workout
    // map shows the workout colour. An empty title falls back to the type, and a map without an
    // icon gets the bookmark.
    const Case cases[] = {
        {"split without preview", {{"source_type", "split"}}, "Split allegato", "Tocca Salva per copiarlo nei tuoi piani",
         QColor::fromRgba(0xFF60A5FA), "week"},
        {"diet without preview", {{"source_type", "diet"}}, "Dieta allegata",
         "Tocca Salva per copiarla nelle tue impostazioni", QColor::fromRgba(0xFF34D399), "cutlery"},
        {"other kind", {{"source_type", "ricetta"}}, "Contenuto allegato", "", QColor::fromRgba(0xFFFF5900), "bookmark"},
        {"the map wins", {{"source_type", "diet"}, {"source_preview", QJsonObject{{"type", "workout"}, {"title", "Gambe"},
                                                                                  {"icon", "fitness_center"}}}},
         "Gambe", "", QColor::fromRgba(0xFFFF5900), "dumbbell"},
        {"empty title", {{"source_preview", QJsonObject{{"type", "workout"}, {"title", ""}}}}, "workout", "",
         QColor::fromRgba(0xFFFF5900), "bookmark"},
    };
    PromoRig rig;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto preview = sourcepreview::previewOf(k.post);
        // The next line dereferences the preview, so a missing one has to end the test here.
        ASSERT_TRUE(preview);
        SourcePreviewCard card(rig.app.container(), "p1", *preview);
        EXPECT_EQ(card.label(), k.label);
        EXPECT_EQ(card.subtitle(), k.subtitle);
        EXPECT_EQ(card.accent(), k.accent);
        EXPECT_EQ(card.iconName(), k.icon);
        EXPECT_EQ(card.markName(), "bookmark");
    }
    // A source_type that is not a string gives no preview.
    EXPECT_FALSE(sourcepreview::previewOf(QJsonObject{{"source_type", 3}}));
}

TEST(SourcePreviewCardTest, SavesOnceAndTellsWhatWasSaved)
{
    struct Case {
        QJsonObject answer;
        const char* message;
    };
    // The message follows the type in the answer, not the card's own preview, which is "workout"
    // in each case. Zero copied meals read like a plain diet save, and an answer without a type
    // gives the short text.
    const Case cases[] = {
        {{{"type", "workout"}}, "Workout salvato nei tuoi piani"},
        {{{"type", "split"}}, "Split salvato nei tuoi piani"},
        {{{"type", "diet"}, {"meals_cloned", 0}}, "Dieta salvata nelle tue impostazioni"},
        {{{"type", "diet"}, {"meals_cloned", 4}}, "Dieta salvata · 4 pasti copiati"},
        {{}, "Salvato"},
    };
    PromoRig rig;
    rig.signIn();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        // Each case posts to the same path, so the count of one at the end holds only if earlier
        // requests are cleared.
        rig.app.backend().clearRequests();
        rig.app.backend().on("POST", "/api/community/posts/p9/save-to-my-plans", Reply::json(k.answer));
        // The window owns the card, so it is still freed if an ASSERT leaves the loop early.
        auto* card = new SourcePreviewCard(rig.app.container(), "p9", sourcepreview::fallbackPreview("workout"), &rig.window);
        card->show();
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        // The saving state is set during the click, before any answer, and that is what lets the
        // next tap be ignored.
        EXPECT_TRUE(card->isSaving());
        EXPECT_EQ(card->markName(), "progress");
        card->tap(); // ignored while saving
        ASSERT_TRUE(waitUntil([&] { return card->isSaved(); }));
        EXPECT_EQ(card->markName(), "check");
        EXPECT_EQ(rig.overlay->currentSnackText(), k.message);
        card->tap(); // and once saved
        // Gives a wrongly started second save a chance to show before the requests are counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.app.backend().requestsTo("POST", "/api/community/posts/p9/save-to-my-plans").size(), 1);
        delete card;
    }
}

TEST(SourcePreviewCardTest, AFailedSaveSaysSoAndTakesATapAgain)
{
    PromoRig rig;
    rig.signIn();
    rig.app.backend().on("POST", "/api/community/posts/p9/save-to-my-plans",
                         Reply::json(QJsonObject{{"detail", "Contenuto non più disponibile."}}, 410));
    SourcePreviewCard card(rig.app.container(), "p9", sourcepreview::fallbackPreview("split"), &rig.window);
    card.show();
    card.tap();
    // Waits for saving to end and not for isSaved, which a failed save never sets.
    ASSERT_TRUE(waitUntil([&] { return !card.isSaving(); }));
    EXPECT_FALSE(card.isSaved());
    EXPECT_TRUE(rig.overlay->currentSnackText().startsWith("Salvataggio fallito: "));
    // There must be some reason after the prefix; its wording is left open.
    EXPECT_GT(rig.overlay->currentSnackText().size(), QString("Salvataggio fallito: ").size());
    // Replaces the failing answer on the same path. The failure put the card back to unsaved, so
    // the next tap sends again.
    rig.app.backend().on("POST", "/api/community/posts/p9/save-to-my-plans", Reply::json(QJsonObject{{"type", "split"}}));
    card.tap();
    ASSERT_TRUE(waitUntil([&] { return card.isSaved(); }));
    EXPECT_EQ(rig.overlay->currentSnackText(), "Split salvato nei tuoi piani");
}
