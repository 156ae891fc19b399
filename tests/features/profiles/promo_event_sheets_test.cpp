/*
 * Drives the promotion and event sheets through a real window and a local test backend, with the
 * clock, timers, clipboard, link opener and navigation replaced by recorders or hand-driven
 * versions. A test builds a post as JSON, opens it through the shared intent sheets as other parts
 * of the app would, clicks the sheet's buttons and then reads labels, recorded requests and side
 * effects. Requests are asynchronous, so a test waits for the sheet's finished signal or for a
 * recorded effect before it checks the outcome. Time moves only by advancing the timers, which
 * also move the clock the sheets read.
 */
#include "features/profiles/event_detail_sheet.h"
#include "features/profiles/promo_detail_sheet.h"

#include "core/platform/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/text_clipboard.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/url_opener_provider.h"
#include "features/live/banner_cta.h"
#include "features/community/mention_autocomplete_field.h"
#include "features/live/intent_sheets.h"
#include "kit/app_overlay.h"
#include "support/manual_timers.h"
#include "support/recording_url_opener.h"
#include "support/test_app.h"
#include "support/window_shots.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Keeps each copied text in order, repeats included, so that two taps on the same code can be told
// from one.
class RecordingCouponClipboard : public TextClipboard {
public:
    void setText(const QString& text) override { texts << text; }
    QStringList texts;
};

// One window with an overlay host and the sheets installed. The handlers capture this, so a rig
// has to stay where it was built. clock is declared before timers, whose initializer uses it, and
// app before window, so that the container outlives the widgets.
struct SheetRig {
    TestApp app;
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(QDateTime(QDate(2026, 4, 1), QTime(10, 0), Qt::UTC));
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>(clock);
    std::shared_ptr<RecordingCouponClipboard> clipboard = std::make_shared<RecordingCouponClipboard>();
    QWidget window;
    OverlayHost* host;
    QStringList pushed;
    QList<QJsonObject> chats;
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();

    SheetRig()
    {
        AppNavigator::Handlers handlers;
        handlers.push = [this](const QString& location, const QVariant&, PageTransition) { pushed << location; };
        app.container().read(appNavigatorProvider)->install(handlers);
        app.container().overrideWith<UrlOpener>(urlOpenerProvider, opener);
        app.container().overrideWith<Clock>(clockProvider, clock);
        app.container().overrideWith<TimerSource>(communityTimersProvider, timers);
        app.container().overrideWith<TextClipboard>(clipboardProvider, clipboard);
        // Taken by reference: the installed openers and the chat recorder must land in the shared
        // object that open() and the banner links read later, not in a copy.
        IntentSheets& sheets = *app.container().read(intentSheetsProvider);
        installProfileDetailSheets(app.container(), sheets);
        // Records the conversation instead of showing a chat, so a test can tell that a chat was
        // opened and with which data.
        sheets.chat = [this](QWidget*, const QJsonObject& conversation) { chats << conversation; };
        window.resize(1280, 800);
        host = new OverlayHost(&window);
        window.show();
    }
    standin::StandInBackend& b() { return app.backend(); }
    // Opens the post as a sheet of the given type and returns the new one, or null when none
    // appears before the wait runs out; callers check this before use. Types other than
    // PromoDetailSheet go to the event opener.
    template <typename Sheet>
    Sheet* open(const QJsonObject& post)
    {
        // A closed sheet may still be a child of the window until its deletion is handled.
        // Remembering the ones already there keeps open() from returning such a leftover.
        const QList<Sheet*> before = window.findChildren<Sheet*>();
        const IntentSheets& sheets = *app.container().read(intentSheetsProvider);
        if constexpr (std::is_same_v<Sheet, PromoDetailSheet>)
            sheets.promoDetail(&window, post.toVariantMap());
        else
            sheets.eventDetail(&window, post.toVariantMap());
        Sheet* opened = nullptr;
        waitUntil([&] {
            for (Sheet* s : window.findChildren<Sheet*>())
                if (!before.contains(s))
                    opened = s;
            return opened != nullptr;
        });
        return opened;
    }
    // The POST requests whose path begins with prefix, in the order the backend received them, so
    // that an index names the attempt.
    QList<RecordedRequest> posts(const QString& prefix)
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest& r : app.backend().requests())
            if (r.method == QLatin1String("POST") && r.path.startsWith(prefix))
                out << r;
        return out;
    }
};

// Looks for a label first and then for a button of that name. A missing widget gives a marker
// text, which keeps it apart from a widget whose text is empty.
QString textOf(QWidget* root, const char* name)
{
    if (auto* l = root->findChild<QLabel*>(QLatin1String(name)))
        return l->text();
    if (auto* b = root->findChild<QPushButton*>(QLatin1String(name)))
        return b->text();
    return QStringLiteral("<none>");
}

// The first line of the content becomes the sheet's title and the text after the blank line its
// body. The post is made as a gym, so its profile button leads to gym_id and not to the author.
QJsonObject promoPost(const QJsonObject& offer)
{
    return QJsonObject{{"id", "p1"},
                       {"post_type", "promo"},
                       {"content", "Estate in forma\n\nTre mesi a metà prezzo"},
                       {"author_username", "Forza Gym"},
                       {"author_id", "o1"},
                       {"posted_as_gym", true},
                       {"gym_id", "g7"},
                       {"offer", offer}};
}

// The date lies far ahead, so the event counts as open unless a test replaces it. Values in extra
// win over the ones set here, because insert overwrites an existing key.
QJsonObject eventPost(const QJsonObject& extra)
{
    QJsonObject post{{"id", "e1"}, {"post_type", "event"}, {"event_title", "Open day"}, {"event_date", "2099-06-01"},
                     {"event_time", "18:30"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        post.insert(it.key(), it.value());
    return post;
}

} // namespace

TEST(PromoDetailSheetTest, PricesPillsAndLabels)
{
    using promodetail::fmtPrice;
    // Whole amounts are written without decimals and others with two. The currency code is matched
    // in any case, and euro is used when none is given.
    EXPECT_EQ(fmtPrice(49), QStringLiteral("€49"));
    EXPECT_EQ(fmtPrice(49.5), QStringLiteral("€49.50"));
    EXPECT_EQ(fmtPrice(49.9, QStringLiteral("eur")), QStringLiteral("€49.90"));
    EXPECT_EQ(fmtPrice(49, QStringLiteral("USD")), QStringLiteral("$49"));
    EXPECT_EQ(fmtPrice(12.5, QStringLiteral("usd")), QStringLiteral("$12.50"));
    // Without a type the discount is a percentage, and it is cut rather than rounded: 12.9 gives
    // 12.
    EXPECT_EQ(promodetail::discountPill(QJsonObject{{"discount_value", 12.9}}), QStringLiteral("-12%"));
    EXPECT_EQ(promodetail::discountPill(QJsonObject{{"discount_type", "fixed"}, {"discount_value", 15}}),
              QStringLiteral("-€15"));
    EXPECT_EQ(promodetail::packageSuffix(QStringLiteral("trimester")), QStringLiteral("/3 mesi"));
    EXPECT_EQ(promodetail::packageSuffix(QStringLiteral("weekly")), QString());
    EXPECT_EQ(promodetail::profileCtaLabel(QJsonObject{{"author_role", "trainer"}}), QStringLiteral("Visita il profilo"));
    EXPECT_EQ(promodetail::profileCtaLabel(QJsonObject{{"author_role", "owner"}}), QStringLiteral("Visita la palestra"));

    SheetRig rig;
    // The plan is in dollars and billed by the year, while the trainer's offering names no
    // currency and has an interval without a suffix. The two prices thus show that each takes its
    // own data: $49.50/anno for the plan and a bare €60 for the offering.
    const QJsonObject offer{{"discount_value", 30},
                            {"discount_duration_months", 3},
                            {"coupon_code", "ESTATE30"},
                            {"plan", QJsonObject{{"name", "Annuale"}, {"original_price", 59}, {"new_price", 49.5},
                                                 {"currency", "USD"}, {"billing_interval", "year"}}},
                            {"trainers", QJsonArray{QJsonObject{{"trainer_id", "t1"}, {"username", "marco"},
                                                                {"applied_offerings",
                                                                 QJsonArray{QJsonObject{{"title", "Coaching"},
                                                                                        {"original_price", 80},
                                                                                        {"new_price", 60},
                                                                                        {"interval", "weekly"}}}}}}}};
    PromoDetailSheet* s = rig.open<PromoDetailSheet>(promoPost(offer));
    ASSERT_TRUE(s);
    EXPECT_EQ(textOf(s, "promoTitle"), QStringLiteral("Estate in forma"));
    EXPECT_EQ(textOf(s, "promoBody"), QStringLiteral("Tre mesi a metà prezzo"));
    EXPECT_EQ(textOf(s, "promoDiscount"), QStringLiteral("-30%"));
    EXPECT_EQ(textOf(s, "promoDuration"), QStringLiteral("per 3 mesi"));
    EXPECT_EQ(textOf(s, "promoNewPrice"), QStringLiteral("$49.50/anno"));
    EXPECT_EQ(textOf(s, "promoPackagePrice"), QStringLiteral("€60"));
    EXPECT_EQ(textOf(s, "promoAuthor"), QStringLiteral("Da Forza Gym"));
    // No offer id: no apply button.
    EXPECT_EQ(s->findChild<QPushButton*>("promoApplyRenewal"), nullptr);

    // A trainer's card opens his profile above the sheet, which stays.
    QTest::mouseClick(s->findChild<QPushButton*>("promoTrainerCard"), Qt::LeftButton);
    EXPECT_EQ(rig.pushed, QStringList{QStringLiteral("/user/t1")});
    // The gym's post opens the gym by its gym_id and closes the sheet.
    QPointer<PromoDetailSheet> guard(s);
    // The post has no author_role, so the gym label here comes with a post made as a gym.
    EXPECT_EQ(textOf(s, "promoProfile"), QStringLiteral("Visita la palestra"));
    QTest::mouseClick(s->findChild<QPushButton*>("promoProfile"), Qt::LeftButton);
    EXPECT_EQ(rig.pushed.last(), QStringLiteral("/gym/g7"));
    // The sheet may be deleted or only hidden by the time this runs. The guarded pointer turns
    // null on deletion, so both ends can be checked without touching a dead object.
    EXPECT_TRUE(waitUntil([&] { return guard.isNull() || !guard->isVisible(); }));
}

TEST(PromoDetailSheetTest, EachCouponTapCopiesAndRunsItsOwnReset)
{
    SheetRig rig;
    // The spaces around the code are dropped before it is shown or copied.
    PromoDetailSheet* s = rig.open<PromoDetailSheet>(promoPost(QJsonObject{{"coupon_code", " ESTATE30 "}}));
    ASSERT_TRUE(s);
    auto* coupon = s->findChild<CouponChip*>("promoCoupon");
    ASSERT_TRUE(coupon);
    EXPECT_EQ(coupon->code(), QStringLiteral("ESTATE30"));
    EXPECT_FALSE(coupon->isCopied());
    QTest::mouseClick(coupon, Qt::LeftButton);
    EXPECT_TRUE(coupon->isCopied());
    testutil::shotWhenAsked(rig.window, "PROFILE_SHOTS", "promo_coupon_copied.png");
    // The taps fall at 0 and 1000 ms, and each starts its own reset of 2000 ms. The chip is still
    // marked at 1999, is cleared at 2000 by the first tap's reset, and the second reset at 3000
    // finds nothing to change. The second tap does not push the first reset back.
    rig.timers->advance(1000);
    QTest::mouseClick(coupon, Qt::LeftButton);
    // A tap while the chip is still marked as copied writes to the clipboard again.
    EXPECT_EQ(rig.clipboard->texts, (QStringList{"ESTATE30", "ESTATE30"}));
    rig.timers->advance(999);
    EXPECT_TRUE(coupon->isCopied());
    rig.timers->advance(1); // two seconds after the first tap
    EXPECT_FALSE(coupon->isCopied());
    rig.timers->advance(1000);
    EXPECT_FALSE(coupon->isCopied());
    // Closed with a reset pending: nothing of it is left.
    QTest::mouseClick(coupon, Qt::LeftButton);
    EXPECT_EQ(rig.timers->armedCount(false), 1);
    QPointer<PromoDetailSheet> guard(s);
    AppSheet::of(s)->close();
    // Deferred deletions wait for the event loop. Sending them by hand makes the sheet go now, so
    // that the checks below see the state after its destructor.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(guard.isNull());
    EXPECT_EQ(rig.timers->armedCount(), 0);
    // Moves well past the moment of the pending reset: a callback that had outlived the sheet
    // would run here on a deleted object.
    rig.timers->advance(5000);
}

TEST(PromoDetailSheetTest, OnlyPromotionsEventsAndQuestsRedrawEveryMinute)
{
    struct Case {
        const char* type;
        bool ticks;
    };
    for (const Case& c : {Case{"promo", true}, Case{"event", true}, Case{"quest", true}, Case{"text", false},
                          Case{"image", false}}) {
        SCOPED_TRACE(c.type);
        // A new rig for each type, so clock, timers and windows start from the same state and the
        // counts do not add up across cases.
        SheetRig rig;
        QJsonObject post = promoPost({});
        post.insert("post_type", c.type);
        // Two hours after the rig's clock, which starts at 10:00 UTC.
        post.insert("expires_at", "2026-04-01T12:00:00Z");
        PromoDetailSheet* s = rig.open<PromoDetailSheet>(post);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->isTicking(), c.ticks);
        const QString before = textOf(s, "promoMeta");
        // Two minutes pass, so a ticking sheet redraws twice and its text goes from 2h 0min to 1h
        // 58min. The other types must not redraw at all.
        rig.timers->advance(120000);
        EXPECT_EQ(s->tickRedraws(), c.ticks ? 2 : 0);
        if (QLatin1String(c.type) == QLatin1String("promo")) {
            EXPECT_EQ(before, QStringLiteral("Scade fra 2h 0min"));
            EXPECT_EQ(textOf(s, "promoMeta"), QStringLiteral("Scade fra 1h 58min"));
        }
        // Closed before its next minute: the timer goes with it.
        QPointer<PromoDetailSheet> guard(s);
        AppSheet::of(s)->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(guard.isNull());
        // No timer may stay armed for a closed sheet, neither for types that tick nor for those
        // that do not.
        EXPECT_EQ(rig.timers->armedCount(), 0);
    }
}

TEST(PromoDetailSheetTest, ApplyToRenewalMapsErrorsAndKeepsTheIdOneSegment)
{
    SheetRig rig;
    // Counts the calls so that one route can answer differently each time: first an error whose
    // detail is an object, then one whose detail is a sentence, then success.
    int served = 0;
    rig.b().on("POST", "/api/client/offers/:id/apply-to-renewal", [&served](const RecordedRequest&) {
        ++served;
        if (served == 1)
            return Reply::json(QJsonObject{{"detail", QJsonObject{{"code", "no_plan"}}}}, 400);
        if (served == 2)
            return Reply::json(QJsonObject{{"detail", "Nessun abbonamento attivo"}}, 409);
        return Reply::json(QJsonObject{{"ok", true}});
    });
    PromoDetailSheet* s =
        rig.open<PromoDetailSheet>(promoPost(QJsonObject{{"offer_id", "x/../../leave-gym"}, {"discount_value", 10}}));
    ASSERT_TRUE(s);
    auto* apply = s->findChild<QPushButton*>("promoApplyRenewal");
    ASSERT_TRUE(apply);
    EXPECT_EQ(apply->text(), QStringLiteral("⚡  Applica al prossimo rinnovo"));
    // The steps follow the order of the replies above. A detail that is an object cannot be shown,
    // so the general sentence appears; a detail that is text is shown as it came.
    const struct {
        const char* snack;
        bool applied;
    } steps[] = {
        {"Impossibile applicare lo sconto. Riprova più tardi.", false},
        {"Nessun abbonamento attivo", false},
        {"Sconto applicato al prossimo rinnovo", true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.snack);
        // A new spy for each step starts again from zero, so the wait cannot be met by the signal
        // of an earlier step.
        QSignalSpy done(s, &PromoDetailSheet::applyFinished);
        QTest::mouseClick(apply, Qt::LeftButton);
        // The button is off from the click until the reply. After a failure it must come back, or
        // the next step's click would do nothing; after success it stays off.
        EXPECT_FALSE(apply->isEnabled());
        ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }));
        EXPECT_EQ(rig.host->currentSnackText(), QString::fromUtf8(step.snack));
        EXPECT_EQ(s->isApplied(), step.applied);
        EXPECT_EQ(apply->isEnabled(), !step.applied);
    }
    EXPECT_EQ(apply->text(), QStringLiteral("✓  Applicato"));
    const QList<RecordedRequest> sent = rig.posts(QStringLiteral("/api/client/offers/"));
    // Fatal, since the list is indexed below. The three clicks must have sent one request each.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].path, QStringLiteral("/api/client/offers/x%2F..%2F..%2Fleave-gym/apply-to-renewal"));
    EXPECT_TRUE(sent[0].body.isEmpty());
}

TEST(PromoDetailSheetTest, ContactSendsOneRequestAndOpensTheChat)
{
    SheetRig rig;
    bool fail = true;
    // fail is captured by reference, so changing it later changes the next reply. The delay on the
    // good reply keeps that request running long enough for a second tap to meet it.
    rig.b().on("POST", "/api/messages/conversations/open", [&fail](const RecordedRequest&) {
        return fail ? Reply::json(QJsonObject{{"detail", "x"}}, 500)
                    : Reply::json(QJsonObject{{"id", "c9"}, {"other_user_id", "t2"}}).withDelay(300);
    });
    // A trainer's own post, not made as a gym: the conversation is opened with its author, whose
    // id is expected in the request body.
    QJsonObject post{{"id", "p2"}, {"post_type", "promo"}, {"content", "Sconto"}, {"author_id", "t2"},
                     {"author_role", "trainer"}};
    PromoDetailSheet* s = rig.open<PromoDetailSheet>(post);
    ASSERT_TRUE(s);
    auto* contact = s->findChild<QPushButton*>("promoContact");
    QSignalSpy done(s, &PromoDetailSheet::chatFinished);
    QTest::mouseClick(contact, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }));
    EXPECT_EQ(rig.host->currentSnackText(), QStringLiteral("Impossibile aprire la conversazione"));
    // A failed attempt gives the button back, so the same sheet can be used for the second try.
    EXPECT_TRUE(contact->isEnabled());
    EXPECT_TRUE(rig.chats.isEmpty());

    fail = false;
    QPointer<PromoDetailSheet> guard(s);
    QTest::mouseClick(contact, Qt::LeftButton);
    EXPECT_TRUE(s->isOpeningChat());
    // A second tap while the first runs sends nothing.
    QTest::mouseClick(contact, Qt::LeftButton);
    EXPECT_FALSE(contact->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return rig.chats.size() == 1; }));
    EXPECT_EQ(rig.chats[0].value("id").toString(), QStringLiteral("c9"));
    // One request from the failed try and one from the good one; the extra tap has added none.
    EXPECT_EQ(rig.posts(QStringLiteral("/api/messages/conversations/open")).size(), 2);
    EXPECT_EQ(rig.posts(QStringLiteral("/api/messages/conversations/open"))[1].json().toObject().value("user_id").toString(),
              QStringLiteral("t2"));
    EXPECT_TRUE(waitUntil([&] { return guard.isNull() || !guard->isVisible(); }));
}

TEST(EventDetailSheetTest, DatesAndEnds)
{
    using eventdetail::formatDate;
    using eventdetail::isExpired;
    // The text is split at the dashes and its parts are put in reverse order, joined by slashes.
    // Text without dashes comes back unchanged, and a time stuck to the day travels with it, as
    // the third case shows.
    EXPECT_EQ(formatDate(QStringLiteral("2025-06-01")), QStringLiteral("01/06/2025"));
    EXPECT_EQ(formatDate(QStringLiteral("01/06/2025")), QStringLiteral("01/06/2025"));
    EXPECT_EQ(formatDate(QStringLiteral("2025-06-01T18:00")), QStringLiteral("01T18:00/06/2025"));
    const QDate day(2025, 6, 1);
    // Without a time the event lasts until 23:59 of its day. An hour that cannot be read does not
    // end it early: xx:30 is still open at 23:29. Dates that are not a plain year, month and day
    // never count as ended in these cases, even in the last second of the day.
    const struct {
        const char* date;
        const char* time;
        QTime now;
        bool ended;
    } cases[] = {
        {"2025-06-01", "", QTime(23, 58), false},
        {"2025-06-01", "", QTime(23, 59, 1), true},
        {"2025-06-01", "18:30", QTime(18, 29), false},
        {"2025-06-01", "18:30", QTime(18, 30, 1), true},
        {"2025-06-01", "xx:30", QTime(23, 29), false},
        {"01/06/2025", "", QTime(23, 59, 59), false},
        {"2025-06-01T18:00", "", QTime(23, 59, 59), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        // The present is given in local time, so the date and time of an event are compared as
        // local ones, unlike the UTC ages of posts.
        EXPECT_EQ(isExpired(QString::fromLatin1(c.date), QString::fromLatin1(c.time), QDateTime(day, c.now, Qt::LocalTime)),
                  c.ended);
    }
    EXPECT_TRUE(isExpired(QStringLiteral("2025-06-01"), {}, QDateTime(day.addDays(1), QTime(0, 0), Qt::LocalTime)));
    // A title of spaces counts as missing: the banner headline is used next, and the fixed word
    // when that is missing too.
    EXPECT_EQ(eventdetail::titleOf(QJsonObject{{"event_title", "  "}, {"banner_headline", "Gara"}}), QStringLiteral("Gara"));
    EXPECT_EQ(eventdetail::titleOf(QJsonObject{{"event_title", "  "}}), QStringLiteral("Evento"));
}

TEST(EventDetailSheetTest, FullLeaveJoinAndFailure)
{
    SheetRig rig;
    bool failJoin = false;
    // A join answers with the server's count, or with an error while failJoin is set; leaving
    // answers without a count. The sheet therefore has to keep its own number after leaving and
    // take the server's after joining.
    rig.b().on("POST", "/api/community/posts/:id/participate", [&failJoin](const RecordedRequest& r) {
        const bool joining = r.json().toObject().value("participating").toBool();
        if (joining && failJoin)
            return Reply::json(QJsonObject{{"detail", "Evento chiuso"}}, 409);
        return joining ? Reply::json(QJsonObject{{"participant_count", 13}}) : Reply::json(QJsonObject{{"ok", true}});
    });

    // Full and not joined: disabled.
    EventDetailSheet* full = rig.open<EventDetailSheet>(eventPost({{"participant_count", 20}, {"max_participants", 20}}));
    ASSERT_TRUE(full);
    auto* button = full->findChild<QPushButton*>("eventParticipate");
    EXPECT_EQ(button->text(), QStringLiteral("Posti esauriti"));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(textOf(full, "eventParticipants"), QStringLiteral("20 / 20 partecipanti"));
    EXPECT_EQ(textOf(full, "eventDate"), QStringLiteral("01/06/2099 · 18:30"));
    // The closed sheet's deletion is not forced here, so it may still be in the window when the
    // next one opens; open() skips it.
    AppSheet::of(full)->close();

    // Joined the same full event: leaving frees a place and opens nothing.
    EventDetailSheet* joined = rig.open<EventDetailSheet>(
        eventPost({{"participant_count", 20}, {"max_participants", 20}, {"is_participating", true}}));
    ASSERT_TRUE(joined);
    button = joined->findChild<QPushButton*>("eventParticipate");
    EXPECT_EQ(button->text(), QStringLiteral("Annulla partecipazione"));
    // The event is full, yet someone who has joined must still be able to leave, so a full event
    // disables the button only for those outside.
    ASSERT_TRUE(button->isEnabled());
    QSignalSpy left(joined, &EventDetailSheet::toggleFinished);
    QTest::mouseClick(button, Qt::LeftButton);
    // The count changes with the click, before any reply: 20 less one is 19.
    EXPECT_EQ(textOf(joined, "eventParticipants"), QStringLiteral("19 / 20 partecipanti"));
    ASSERT_TRUE(waitUntil([&] { return left.size() == 1; }));
    EXPECT_EQ(button->text(), QStringLiteral("Partecipa"));
    // The reply to leaving has no count, so the number set at the click stays.
    EXPECT_EQ(textOf(joined, "eventParticipants"), QStringLiteral("19 / 20 partecipanti"));
    EXPECT_TRUE(rig.opener->opened.isEmpty());
    EXPECT_EQ(rig.posts("/api/community/posts/e1/participate").last().json().toObject().value("participating"),
              QJsonValue(false));

    // A failed join restores count and button; a good one takes the server's count and opens the
    // calendar link once.
    failJoin = true;
    // Connected after the leave has finished, so it counts the joins alone: one for the failed
    // try, two after the good one.
    QSignalSpy joinedSpy(joined, &EventDetailSheet::toggleFinished);
    QTest::mouseClick(button, Qt::LeftButton);
    // The join is shown at once as 20 and goes back to 19 when the error arrives.
    EXPECT_EQ(textOf(joined, "eventParticipants"), QStringLiteral("20 / 20 partecipanti"));
    ASSERT_TRUE(waitUntil([&] { return joinedSpy.size() == 1; }));
    EXPECT_EQ(textOf(joined, "eventParticipants"), QStringLiteral("19 / 20 partecipanti"));
    EXPECT_EQ(button->text(), QStringLiteral("Partecipa"));
    EXPECT_TRUE(button->isEnabled());
    // The server's own sentence is shown after the prefix.
    EXPECT_EQ(rig.host->currentSnackText(), QStringLiteral("Errore: Evento chiuso"));
    EXPECT_TRUE(rig.opener->opened.isEmpty());
    failJoin = false;
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return joinedSpy.size() == 2; }));
    // The server's 13 replaces the 20 shown at the click, since others may have left or joined in
    // the meantime.
    EXPECT_EQ(textOf(joined, "eventParticipants"), QStringLiteral("13 / 20 partecipanti"));
    EXPECT_EQ(button->text(), QStringLiteral("Annulla partecipazione"));
    // The failed join and the leave opened nothing, so the single link belongs to the good join.
    // Fatal because the entry is read below.
    ASSERT_EQ(rig.opener->opened.size(), 1);
    EXPECT_EQ(rig.opener->opened[0].path(), QStringLiteral("/api/community/posts/e1/calendar.ics"));
    // The link is handed out of the app, so it has to be absolute and carry the backend's host.
    EXPECT_EQ(rig.opener->opened[0].host(), QStringLiteral("127.0.0.1"));
}

TEST(EventDetailSheetTest, AnEndedEventShowsTheNoteAndNoButton)
{
    SheetRig rig;
    // The date is years before the rig's clock. No maximum is given, so the count is written
    // without a slash and a limit.
    EventDetailSheet* s = rig.open<EventDetailSheet>(eventPost({{"event_date", "2020-01-10"}, {"event_location", "Sala 2"},
                                                                {"participant_count", 12}}));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->isEnded());
    EXPECT_TRUE(s->findChild<QWidget*>("eventEndedNote")->isVisible());
    // The button still exists and is only hidden, so it can be looked up by name in either state.
    EXPECT_FALSE(s->findChild<QPushButton*>("eventParticipate")->isVisible());
    EXPECT_EQ(textOf(s, "eventParticipants"), QStringLiteral("12 partecipanti"));
    EXPECT_EQ(textOf(s, "eventLocation"), QStringLiteral("Sala 2"));
    EXPECT_EQ(textOf(s, "eventEndedText"), QStringLiteral("Questo evento è terminato"));
}

TEST(EventDetailSheetTest, BannerLinksOpenTheInstalledSheets)
{
    SheetRig rig;
    const QVariantMap gym{{"owner_id", "o1"}};
    const QVariantMap event = eventPost({{"participant_count", 3}}).toVariantMap();
    // The link gives the kind of sheet and the post gives its content. The router reaches the
    // sheet through the openers the rig installed.
    ASSERT_TRUE(routeBannerCta(&rig.window, gym, event, rig.app.container(), QStringLiteral("corvanta://event")));
    ASSERT_TRUE(waitUntil([&] { return rig.window.findChild<EventDetailSheet*>() != nullptr; }));
    EXPECT_EQ(textOf(rig.window.findChild<EventDetailSheet*>(), "eventTitle"), QStringLiteral("Open day"));
    // The event link must not open a promotion sheet as well; the second half relies on none being
    // there yet.
    EXPECT_EQ(rig.window.findChild<PromoDetailSheet*>(), nullptr);

    const QVariantMap promo = promoPost(QJsonObject{{"coupon_code", "SALE"}}).toVariantMap();
    ASSERT_TRUE(routeBannerCta(&rig.window, gym, promo, rig.app.container(), QStringLiteral("corvanta://offer/o9/checkout")));
    ASSERT_TRUE(waitUntil([&] { return rig.window.findChild<PromoDetailSheet*>() != nullptr; }));
    auto* coupon = rig.window.findChild<PromoDetailSheet*>()->findChild<CouponChip*>("promoCoupon");
    ASSERT_TRUE(coupon);
    // The code comes from the post that was passed in, as the link itself carries only an offer
    // id.
    EXPECT_EQ(coupon->code(), QStringLiteral("SALE"));
}

TEST(EventDetailSheetTest, AnIdThatIsNoSegmentFailsWithoutARequest)
{
    SheetRig rig;
    QJsonObject post = eventPost({{"participant_count", 4}});
    // Two dots cannot stand as one path segment: encoding leaves dots as they are, and a path
    // would read them as a step up. The join has to fail before anything is sent.
    post.insert("id", "..");
    EventDetailSheet* s = rig.open<EventDetailSheet>(post);
    ASSERT_TRUE(s);
    QSignalSpy done(s, &EventDetailSheet::toggleFinished);
    QTest::mouseClick(s->findChild<QPushButton*>("eventParticipate"), Qt::LeftButton);
    // The finished signal comes for this local failure too, so a caller waiting for it is not left
    // hanging.
    ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }));
    // The count ends where it began and the button offers to join again, as after a failure
    // reported by the server.
    EXPECT_EQ(textOf(s, "eventParticipants"), QStringLiteral("4 partecipanti"));
    EXPECT_EQ(s->findChild<QPushButton*>("eventParticipate")->text(), QStringLiteral("Partecipa"));
    EXPECT_TRUE(rig.host->currentSnackText().startsWith(QStringLiteral("Errore: ")));
    // Counts requests of any kind, so opening the sheet must not have sent one either.
    EXPECT_EQ(rig.b().count(), 0);
    EXPECT_TRUE(rig.opener->opened.isEmpty());
}
