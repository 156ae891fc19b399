#include "workspaces/owner/owner_zone_test_rig.h"

#include "core/theme/owner_colors.h"
#include "kit/icons/iconsax_icon.h"
#include "support/scoped_time_zone.h"
#include "workspaces/owner/automation/owner_automation_builder.h"
#include "workspaces/owner/automation/owner_automation_format.h"
#include "workspaces/owner/automation/owner_automation_zone.h"
#include "workspaces/owner/products/owner_products_frame.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

using standin::Reply;
using testutil::waitUntil;

namespace {

// The one animation of that length the owner runs itself (a test steps it instead of the clock).
QVariantAnimation* automationAnimationOf(QObject* owner, int durationMs)
{
    QVariantAnimation* found = nullptr;
    // Only direct children are searched, so an animation run by a nested widget is not taken for
    // the owner's own.
    for (QVariantAnimation* a : owner->findChildren<QVariantAnimation*>(Qt::FindDirectChildrenOnly)) {
        if (a->duration() != durationMs)
            continue;
        // Two of the same length cannot be told apart, so the answer is null, as for none at all,
        // and the caller's ASSERT stops the test instead of stepping the wrong one.
        if (found)
            return nullptr;
        found = a;
    }
    return found;
}

// Turns the JSON fixtures into the list of maps that setData takes. An element that is not an
// object would become an empty map, not be skipped.
QList<QVariantMap> automationTestMaps(const QJsonArray& a)
{
    QList<QVariantMap> out;
    for (const QJsonValue& v : a)
        out << v.toObject().toVariantMap();
    return out;
}

// The three rows cover is_enabled missing, false and true. Tests rely on the order too: t1 is
// index 0 in the zone's records, and t2 sits in the middle so that a wrong place after a failed
// delete shows.
const QJsonArray kAutomationTemplates{
    QJsonObject{{"id", "t1"}, {"name", "Ci manchi"}, {"trigger_type", "days_inactive"}, {"message_template", "Torna!"}},
    QJsonObject{{"id", "t2"}, {"name", "Promemoria"}, {"trigger_type", "upcoming_appointment"}, {"is_enabled", false}},
    QJsonObject{{"id", "t3"}, {"name", "Disdetta"}, {"trigger_type", "subscription_canceled"}, {"is_enabled", true}},
};

// Adds the automation zone to the shared owner rig. Passing an empty array for the templates is
// different from passing nothing, which gives the three sample rows.
struct AutomationRig : OwnerZoneRig {
    OwnerAutomationZone* zone;
    explicit AutomationRig(const QJsonArray& templates = kAutomationTemplates, const QJsonArray& log = {},
                           const QJsonArray& feed = {})
    {
        // The override comes before the zone is built, so the zone cannot pick up another clock
        // from the provider first.
        app.container().overrideWith(clockProvider, std::static_pointer_cast<Clock>(clock));
        zone = new OwnerAutomationZone(context());
        // The lists are set before the zone is shown. Setting them on a visible zone takes another
        // path in Qt and has its own test.
        zone->setData(automationTestMaps(templates), automationTestMaps(log), automationTestMaps(feed));
        show(zone);
    }
    QStringList names() const
    {
        QStringList out;
        for (OwnerTemplateItem* i : zone->items())
            out << i->nameText();
        return out;
    }
    // Searches the current rows on each call, so tests can ask again after a change instead of
    // keeping a pointer to a row that a rebuild may have replaced. Gives null for an id that is
    // not listed, as for a deleted template.
    OwnerTemplateItem* item(const QString& id) const
    {
        for (OwnerTemplateItem* i : zone->items())
            if (i->id() == id)
                return i;
        return nullptr;
    }
    // Null when no sheet is open, which lets the tests wait for both the opening and the closing
    // of a dialog with the same call.
    AppSheet* dialog() { return overlay()->sheets().isEmpty() ? nullptr : overlay()->sheets().first(); }
    // The row is drawn: shown, and some of it inside the card's scrolled area.
    bool rowOnScreen(const QString& id) const
    {
        OwnerTemplateItem* i = item(id);
        // isVisible alone would also accept a row that is scrolled out or has no size; the visible
        // region is empty in both cases.
        return i && i->isVisible() && !i->visibleRegion().isEmpty();
    }
};

} // namespace

TEST(OwnerAutomationFormat, AgesOnAFixedClockWithAndWithoutZone)
{
    // Fixes the local zone to one that differs from UTC. In March 2026 before the 29th, Rome is
    // one hour ahead, so reading a time in the wrong zone shifts the age by an hour and fails.
    testutil::ScopedTimeZone rome("Europe/Rome");
    const QDateTime now(QDate(2026, 3, 12), QTime(12, 0), Qt::UTC);
    struct Case {
        const char* text;
        const char* age;
    };
    // A text without a zone counts as UTC: 11:01 is 59 minutes before 12:00 UTC, while as Rome
    // time it would be almost two hours. The rows sit on both sides of each limit: 59 minutes and
    // 60, 23 h 59 and 24 h, then 6 days 23 hours as "6g fa" and exactly 7 days as the date "5/3",
    // day before month. Times at or after now read "adesso", and empty or unreadable text gives an
    // empty string.
    const Case cases[] = {
        {"2026-03-12T11:01:00", "59m fa"},
        {"2026-03-12T11:01:00Z", "59m fa"},
        {"2026-03-12T11:00:00", "1h fa"},
        {"2026-03-12T10:59:59.750Z", "1h fa"},
        {"2026-03-11T12:01:00", "23h fa"},
        {"2026-03-11T12:01:00Z", "23h fa"},
        {"2026-03-11T12:00:00", "1g fa"},
        {"2026-03-11T12:00:00Z", "1g fa"},
        {"2026-03-05T13:00:00", "6g fa"},
        {"2026-03-05T13:00:00Z", "6g fa"},
        {"2026-03-05T12:00:00", "5/3"},
        {"2026-03-05T12:00:00Z", "5/3"},
        {"2026-03-12T13:00:00+01:00", "adesso"},
        {"2026-03-12T12:30:00Z", "adesso"}, // later than now
        {"", ""},
        {"ieri", ""},
        {"2025-12-31T23:30:00Z", "1/1"}, // the day of the local (Rome) time
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatAutomationLogTime(QString::fromLatin1(c.text), now), QString::fromUtf8(c.age)) << c.text;
}

TEST(OwnerAutomationFormat, TriggerTablesAndSwipeSpeeds)
{
    // The log and the template list have separate tables with different wording for the same
    // trigger. A key that a table lacks comes back unchanged: "payment_failed" has a label in the
    // log but not among the templates.
    EXPECT_EQ(automationLogTriggerLabel("days_inactive"), "Inattività");
    EXPECT_EQ(automationLogTriggerLabel("payment_failed"), "Pagamento fallito");
    EXPECT_EQ(automationLogTriggerLabel("birthday"), "birthday");
    EXPECT_EQ(automationTemplateTriggerLabel("days_inactive"), "Giorni Inattivo");
    EXPECT_EQ(automationTemplateTriggerLabel("no_show_appointment"), "No-Show");
    EXPECT_EQ(automationTemplateTriggerLabel("upcoming_appointment"), "Promemoria Appuntamento");
    EXPECT_EQ(automationTemplateTriggerLabel("payment_failed"), "payment_failed");
    EXPECT_EQ(automationTemplateTriggerLabel(""), "");
    EXPECT_EQ(automationFeedKind("check_in").color, OwnerColors::emerald);
    EXPECT_EQ(automationFeedKind("meteo").color, OwnerColors::grey);
    // Each kind's icon is one of the set: entry arrow, dumbbell, membership card, calendar
    // event, and an empty circle for any other.
    struct Kind {
        const char* type;
        const char* icon;
    };
    for (const Kind& k : {Kind{"check_in", "login"}, Kind{"workout", "dumbbell"},
                          Kind{"subscription", "card-membership"},
                          Kind{"appointment", "calendar-event"}, Kind{"meteo", "circle"}}) {
        EXPECT_EQ(automationFeedKind(k.type).icon, QLatin1String(k.icon)) << k.type;
        // Checks that the name can really be drawn: a matching string alone would still pass for
        // an icon the set does not hold.
        EXPECT_TRUE(IconsaxIcon::hasGlyphs(automationFeedKind(k.type).icon)) << k.type;
    }
    // A speed below zero is a move to the left and goes one page on (+1); above zero goes one back
    // (-1). The limit is exclusive: exactly 100 px/s either way gives 0, and 100.5 already counts.
    struct Case {
        double speed;
        int step;
    };
    for (const Case& c : {Case{-100.0, 0}, Case{100.0, 0}, Case{-100.5, 1}, Case{100.5, -1}, Case{0, 0},
                          Case{-2500, 1}, Case{2500, -1}})
        EXPECT_EQ(automationSwipeStep(c.speed), c.step) << c.speed;
}

TEST(OwnerAutomationZone, TemplatesShowStateAndTheEmptyText)
{
    AutomationRig rig;
    EXPECT_EQ(rig.names(), (QStringList{"Ci manchi", "Promemoria", "Disdetta"}));
    EXPECT_EQ(rig.item("t1")->triggerText(), "Giorni Inattivo");
    EXPECT_EQ(rig.item("t2")->triggerText(), "Promemoria Appuntamento");
    // Without is_enabled a template is on.
    EXPECT_TRUE(rig.item("t1")->toggle()->isOn());
    EXPECT_EQ(rig.item("t1")->dotColor(), OwnerColors::green);
    EXPECT_FALSE(rig.item("t2")->toggle()->isOn());
    // The knob position is checked apart from isOn, so a row that is off but still drawn as on
    // would fail.
    EXPECT_EQ(rig.item("t2")->toggle()->knob(), 0.0);
    EXPECT_FALSE(rig.zone->noTemplatesLabel()->isVisible());

    AutomationRig empty{QJsonArray{}};
    EXPECT_TRUE(empty.zone->items().isEmpty());
    EXPECT_TRUE(empty.zone->noTemplatesLabel()->isVisible());
    EXPECT_EQ(empty.zone->noTemplatesLabel()->text(), "Nessun modello");
}

TEST(OwnerAutomationZone, ToggleIsOptimisticRollsBackAndIgnoresASecondTap)
{
    // The same taps run against both outcomes. What is seen before the answer must be equal; only
    // the part after it depends on the status.
    struct Case {
        const char* name;
        int status;
    };
    for (const Case& c : {Case{"accepted", 200}, Case{"refused", 500}}) {
        AutomationRig rig;
        // The delay is far longer than the test should take, so the request stays open while the
        // in-between state is checked, until answerDelayedNow lets the reply go.
        rig.app.backend().on("POST", "/api/owner/automated-messages/:id/toggle",
                             Reply::json(QJsonObject{}, c.status).withDelay(60000));
        QTest::mouseClick(rig.item("t1")->toggle(), Qt::LeftButton);
        // Off at once, before the answer.
        EXPECT_FALSE(rig.item("t1")->toggle()->isOn()) << c.name;
        // The zone's own record changes along with the switch, so rows rebuilt from the records
        // would show the same state.
        EXPECT_FALSE(rig.zone->templates()[0]["is_enabled"].toBool());
        // The request goes out asynchronously. Waiting for it makes sure that the second tap falls
        // while the first is running.
        ASSERT_TRUE(waitUntil([&] {
            return rig.app.backend().requestsTo("POST", "/api/owner/automated-messages/t1/toggle").size() == 1;
        }));
        QTest::mouseClick(rig.item("t1")->toggle(), Qt::LeftButton); // ignored while it runs
        EXPECT_FALSE(rig.item("t1")->toggle()->isOn());
        const auto sent = rig.app.backend().requestsTo("POST", "/api/owner/automated-messages/t1/toggle");
        ASSERT_EQ(sent.size(), 1) << c.name;
        // The body carries the state wanted, not a bare "flip", so its value must be the one after
        // the tap.
        EXPECT_EQ(sent.first().body, QByteArray(R"({"enabled":false})"));
        rig.app.backend().answerDelayedNow();
        if (c.status == 200) {
            ASSERT_TRUE(waitUntil([&] { return !rig.reloads.isEmpty(); })) << c.name;
            // One reload, with the flag true, which is the forced kind.
            EXPECT_EQ(rig.reloads, QList<bool>{true});
            EXPECT_FALSE(rig.item("t1")->toggle()->isOn());
            // Another tap after the answer goes.
            QTest::mouseClick(rig.item("t1")->toggle(), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] {
                return rig.app.backend().requestsTo("POST", "/api/owner/automated-messages/t1/toggle").size() == 2;
            }));
            // The block on taps ends with the answer. The template is off by now, so this second
            // request asks for true.
            EXPECT_EQ(rig.app.backend().requestsTo("POST", "/api/owner/automated-messages/t1/toggle")[1].body,
                      QByteArray(R"({"enabled":true})"));
        } else {
            ASSERT_TRUE(waitUntil([&] { return rig.overlay()->currentSnackText().startsWith("Errore: "); }));
            // The rebuilt list still shows its rows.
            EXPECT_TRUE(waitUntil([&] { return rig.rowOnScreen("t1") && rig.rowOnScreen("t3"); }));
            EXPECT_TRUE(rig.item("t1")->toggle()->isOn());
            // t1 came without is_enabled, and a missing key would read as false here. The rollback
            // therefore has to leave an explicit true in the record, not just drop the change.
            EXPECT_TRUE(rig.zone->templates()[0]["is_enabled"].toBool());
            // A refusal is undone locally from what the zone already holds, without asking for the
            // lists again.
            EXPECT_TRUE(rig.reloads.isEmpty());
        }
    }
}

TEST(OwnerAutomationZone, ListsSetAgainWhileShownKeepTheirRowsOnScreen)
{
    AutomationRig rig;
    ASSERT_TRUE(waitUntil([&] { return rig.rowOnScreen("t1"); }));
    // A reload of the dashboard (a plan saved, a toggle accepted) sets the lists again.
    rig.zone->setData(automationTestMaps(kAutomationTemplates), {}, {});
    EXPECT_TRUE(waitUntil([&] { return rig.rowOnScreen("t1") && rig.rowOnScreen("t2") && rig.rowOnScreen("t3"); }));
    EXPECT_FALSE(rig.zone->noTemplatesLabel()->isVisible());
    rig.zone->setData({}, {}, {});
    EXPECT_TRUE(waitUntil([&] { return rig.zone->noTemplatesLabel()->isVisible(); }));
    // From empty back to one row: the empty text has to give way again, not only appear.
    rig.zone->setData(automationTestMaps(QJsonArray{kAutomationTemplates[1]}), {}, {});
    EXPECT_TRUE(waitUntil([&] { return rig.rowOnScreen("t2"); }));
    EXPECT_FALSE(rig.zone->noTemplatesLabel()->isVisible());
}

TEST(OwnerAutomationZone, DeleteRemovesAtOnceAndReturnsAtItsPlaceOnFailure)
{
    // "during" is the list while the request is out and "after" the list once it is settled. They
    // differ only in the refused row, where the template returns.
    struct Case {
        const char* name;
        const char* answer; // "" taps outside the dialog
        int status;
        QStringList during;
        QStringList after;
        bool sent;
    };
    const QStringList all{"Ci manchi", "Promemoria", "Disdetta"};
    const QList<Case> cases = {
        {"confirmed", "confirmButton", 204, {"Ci manchi", "Disdetta"}, {"Ci manchi", "Disdetta"}, true},
        {"refused", "confirmButton", 500, {"Ci manchi", "Disdetta"}, all, true},
        {"cancelled", "cancelButton", 204, all, all, false},
        {"dismissed", "", 204, all, all, false},
    };
    for (const Case& c : cases) {
        AutomationRig rig;
        // Success is a 204 without a body, so the zone must not need JSON to accept it. Both
        // replies are held back, as in the toggle test.
        rig.app.backend().on("DELETE", "/api/owner/automated-messages/:id",
                             (c.status == 204 ? Reply::empty() : Reply::json(QJsonObject{}, c.status)).withDelay(60000));
        QTest::mouseClick(rig.item("t2")->deleteButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return rig.dialog() != nullptr; })) << c.name;
        EXPECT_EQ(rig.dialog()->findChild<QLabel*>("confirmTitle")->text(), "Elimina Modello");
        EXPECT_EQ(rig.dialog()->findChild<QLabel*>("confirmMessage")->text(), "Eliminare \"Promemoria\"?");
        if (*c.answer)
            rig.dialog()->findChild<QPushButton*>(c.answer)->click();
        else
            QTest::mouseClick(rig.dialog(), Qt::LeftButton, {}, QPoint(2, 2));
        ASSERT_TRUE(waitUntil([&] { return rig.dialog() == nullptr; })) << c.name;
        QApplication::processEvents();
        // Already without the template at this point if confirmed, as no answer has been released
        // yet.
        EXPECT_EQ(rig.names(), c.during) << c.name;
        if (c.sent) {
            ASSERT_TRUE(waitUntil([&] {
                return rig.app.backend().requestsTo("DELETE", "/api/owner/automated-messages/t2").size() == 1;
            })) << c.name;
            // Still out: the list is as it was while the request runs.
            QApplication::processEvents();
            EXPECT_EQ(rig.names(), c.during) << c.name;
            rig.app.backend().answerDelayedNow();
            ASSERT_TRUE(waitUntil([&] {
                const auto d = rig.app.backend().requestsTo("DELETE", "/api/owner/automated-messages/t2");
                // Waits until the backend has really answered. Without it the checks below could
                // run against the state before the reply and pass too early.
                return d.size() == 1 && d.first().answeredStatus != 0;
            })) << c.name;
        }
        if (c.status == 500) {
            ASSERT_TRUE(waitUntil([&] { return rig.overlay()->currentSnackText().startsWith("Errore: "); }));
        }
        // Status alone does not tell the cases apart: the cancelled and dismissed rows carry 204
        // as well but send nothing, so no reload would come.
        if (c.status == 204 && c.sent) {
            ASSERT_TRUE(waitUntil([&] { return rig.reloads == QList<bool>{true}; }));
        }
        QApplication::processEvents();
        // Compared as an ordered list: after a refusal "Promemoria" must be back between the other
        // two, not at the end.
        EXPECT_EQ(rig.names(), c.after) << c.name;
        EXPECT_EQ(rig.app.backend().requestsTo("DELETE", "/api/owner/automated-messages/t2").size(), c.sent ? 1 : 0)
            << c.name;
    }
}

TEST(OwnerAutomationZone, LogPagesRowsPillsAndSwipes)
{
    const QDateTime now = QDateTime(QDate(2026, 3, 12), QTime(12, 0), Qt::UTC);
    // The second entry lacks both names, so its line falls back to "Automazione → Cliente", and
    // its unknown trigger is shown as the raw key.
    const QJsonArray log{
        QJsonObject{{"template_name", "Ci manchi"}, {"client_name", "Anna"}, {"trigger_type", "days_inactive"},
                    {"triggered_at", "2026-03-12T11:30:00"}},
        QJsonObject{{"status", "failed"}, {"trigger_type", "birthday"}, {"triggered_at", "2026-03-01T08:00:00Z"}},
    };
    // The three events go from complete to almost bare: one with its own time text, one of an
    // unknown type without a title, and one with only a type.
    const QJsonArray feed{
        QJsonObject{{"type", "check_in"}, {"title", "Check-in"}, {"description", "Marco"}, {"time", "adesso"},
                    {"timestamp", "2026-03-12T10:00:00Z"}},
        QJsonObject{{"type", "party"}, {"description", "Solo descrizione"}, {"timestamp", "2026-03-12T10:00:00Z"}},
        QJsonObject{{"type", "workout"}},
    };
    AutomationRig rig(kAutomationTemplates, log, feed);
    rig.clock->set(now);
    // The constructor has already set the lists, before the clock was moved. Setting them once
    // more makes the ages come out against 12:00 UTC.
    rig.zone->setData(rig.zone->templates(), automationTestMaps(log), automationTestMaps(feed));
    OwnerMessageLogCard* card = rig.zone->logCard();
    const auto& sent = card->model(0)->rows();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].main, "Ci manchi → Anna");
    EXPECT_EQ(sent[0].second, "Inattività");
    // 11:30 has no zone and is read as UTC, hence 30 minutes. The other entry is eleven days old
    // and past the week, so it shows a date.
    EXPECT_EQ(sent[0].time, "30m fa");
    EXPECT_EQ(sent[0].color, OwnerColors::blue);
    EXPECT_EQ(sent[1].main, "Automazione → Cliente");
    EXPECT_EQ(sent[1].second, "birthday");
    EXPECT_EQ(sent[1].color, OwnerColors::failed);
    EXPECT_EQ(sent[1].time, "1/3");
    const auto& events = card->model(1)->rows();
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].time, "adesso"); // its own time, even with a timestamp
    EXPECT_EQ(events[0].color, OwnerColors::emerald);
    EXPECT_EQ(events[1].main, "Solo descrizione");
    // With no title the description takes the main line too and so appears twice. When both are
    // missing, as in the last event, both lines stay empty.
    EXPECT_EQ(events[1].second, "Solo descrizione");
    EXPECT_EQ(events[1].time, "2h fa");
    EXPECT_EQ(events[1].color, OwnerColors::grey);
    EXPECT_EQ(events[2].main, "");
    EXPECT_EQ(events[2].second, "");

    // The pages slide over 300 ms, the pills' backgrounds change over 250 ms.
    QVariantAnimation* slide = automationAnimationOf(card, 300);
    QVariantAnimation* pills = automationAnimationOf(card, 250);
    ASSERT_TRUE(slide && pills);
    EXPECT_EQ(card->page(), 0);
    EXPECT_EQ(card->pillBadge(0), "2");
    // Only the pill of the current page carries a count; the other one's text is empty. After the
    // change of page the two swap.
    EXPECT_EQ(card->pillBadge(1), "");
    // There is no page before 0, and the pages do not wrap round. The same is checked at the other
    // end with -900 on page 1.
    card->releaseSwipe(300); // to the right on page 0: stays
    EXPECT_EQ(card->page(), 0);
    card->releaseSwipe(-100); // exactly 100 px/s: nothing
    EXPECT_EQ(card->page(), 0);
    card->releaseSwipe(-101);
    EXPECT_EQ(card->page(), 1);
    EXPECT_TRUE(card->isAnimating());
    EXPECT_EQ(card->pillBadge(1), "3");
    EXPECT_EQ(card->pillBadge(0), "");
    EXPECT_EQ(slide->state(), QAbstractAnimation::Running);
    EXPECT_EQ(pills->state(), QAbstractAnimation::Running);
    // Moving an animation to its full duration ends it, so the test does not wait on the real
    // clock. The page that slid out is hidden only when the slide is over.
    pills->setCurrentTime(pills->duration());
    slide->setCurrentTime(slide->duration());
    EXPECT_FALSE(card->isAnimating());
    EXPECT_TRUE(card->pageWidget(1)->isVisible());
    EXPECT_FALSE(card->pageWidget(0)->isVisible());
    EXPECT_EQ(card->pageWidget(1)->x(), 0);
    card->releaseSwipe(-900); // to the left on page 1: stays
    EXPECT_EQ(card->page(), 1);
    card->releaseSwipe(100);
    EXPECT_EQ(card->page(), 1);
    // 15 % of 255 is 38.25, kept as 38; the pill not chosen is fully transparent.
    EXPECT_EQ(card->pillBackground(1).alpha(), 38); // its colour at 15 %
    EXPECT_EQ(card->pillBackground(0).alpha(), 0);
    // A tap on a pill changes the page just as a swipe does and starts the same two animations.
    QTest::mouseClick(card->pill(0), Qt::LeftButton);
    EXPECT_EQ(card->page(), 0);
    // The backgrounds change over 250 ms: not at once, and fully by the end.
    EXPECT_LT(card->pillBackground(0).alpha(), 38);
    EXPECT_GT(card->pillBackground(1).alpha(), 0);
    ASSERT_EQ(pills->state(), QAbstractAnimation::Running);
    // Halfway through the 250 ms both backgrounds must lie strictly between their ends, which an
    // instant switch of colour would not satisfy.
    pills->setCurrentTime(125);
    EXPECT_GT(card->pillBackground(0).alpha(), 0);
    EXPECT_LT(card->pillBackground(0).alpha(), 38);
    EXPECT_LT(card->pillBackground(1).alpha(), 38);
    pills->setCurrentTime(pills->duration());
    EXPECT_EQ(pills->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(card->pillBackground(0).alpha(), 38);
    EXPECT_EQ(card->pillBackground(1).alpha(), 0);
    slide->setCurrentTime(slide->duration());
    EXPECT_FALSE(card->isAnimating());

    AutomationRig empty(QJsonArray{}, QJsonArray{}, QJsonArray{});
    EXPECT_EQ(empty.zone->logCard()->emptyText(0), "Nessun messaggio inviato");
    EXPECT_EQ(empty.zone->logCard()->emptyText(1), "Nessun evento recente");
    // An empty list still shows "0" on the current page, so an empty badge means that the page is
    // not selected, not that it has no rows.
    EXPECT_EQ(empty.zone->logCard()->pillBadge(0), "0");
}

TEST(OwnerAutomationZone, ADragChangesThePageByItsReleaseSpeed)
{
    // All rows but the last two differ from the first in speed or direction only. Going by the
    // event delays, 200 px in 2 × 10 ms is about 10000 px/s, while 200 px in 2 × 1500 ms is about
    // 67 px/s and stays under the limit of 100, although the distance is the same.
    struct Case {
        const char* name;
        int fromPage;
        int dx;      // over the last two moves
        int stepMs;  // between events
        int page;
    };
    const Case cases[] = {
        {"fast to the left", 0, -200, 10, 1},
        {"slow to the left", 0, -200, 1500, 0},
        {"fast to the right", 1, 200, 10, 0},
        {"fast to the right on page 0", 0, 200, 10, 0},
    };
    for (const Case& c : cases) {
        AutomationRig rig(kAutomationTemplates, QJsonArray{}, QJsonArray{});
        OwnerMessageLogCard* card = rig.zone->logCard();
        card->setPage(c.fromPage);
        // The slide to the starting page has to finish first, so that the drag begins on a card at
        // rest.
        ASSERT_TRUE(waitUntil([&] { return !card->isAnimating(); }));
        QWidget* area = card->pageArea();
        const QPoint start(area->width() / 2, 100);
        QTest::mousePress(area, Qt::LeftButton, {}, start);
        QTest::mouseMove(area, start + QPoint(c.dx / 2, 0), c.stepMs);
        // The release itself covers the second half of the way, so the speed has to take its
        // position and time into account as well.
        QTest::mouseRelease(area, Qt::LeftButton, {}, start + QPoint(c.dx, 0), c.stepMs);
        EXPECT_EQ(card->page(), c.page) << c.name;
    }
}

TEST(OwnerAutomationZone, CardsSideBySideAboveSixHundred)
{
    // The two widths sit right at the limit: 600 is still stacked, 601 is side by side.
    for (int width : {600, 601}) {
        AutomationRig rig;
        rig.window.resize(width, 900);
        QApplication::processEvents();
        // Makes sure the zone took the window's width; otherwise the layout would be judged at
        // another width than the one named.
        ASSERT_EQ(rig.zone->width(), width);
        EXPECT_EQ(rig.zone->isWide(), width > 600);
        const QWidget* log = rig.zone->logCard();
        const QWidget* templates = rig.zone->createChip()->parentWidget();
        if (width > 600)
            EXPECT_EQ(log->y(), templates->y()) << width;
        else
            EXPECT_GT(log->y(), templates->y() + templates->height() - 1) << width;
    }
}

TEST(OwnerAutomationZone, TheBuilderOpensOnATemplateAndOnlyASaveReloads)
{
    AutomationRig rig;
    rig.app.backend().on("PUT", "/api/owner/automated-messages/:id", Reply::json(QJsonObject{}));
    rig.app.backend().on("POST", "/api/owner/automated-messages", Reply::json(QJsonObject{{"id", "t9"}}));
    // Editing, left without saving: no reload.
    QTest::mouseClick(rig.item("t1"), Qt::LeftButton, {}, QPoint(60, 10));
    ASSERT_TRUE(waitUntil([&] { return rig.dialog() != nullptr; }));
    auto* builder = rig.dialog()->findChild<OwnerAutomationBuilderScreen*>();
    ASSERT_TRUE(builder);
    EXPECT_EQ(builder->nameField()->text(), "Ci manchi");
    // Opening an existing template must go straight to its fields, without the builder's own tour.
    EXPECT_FALSE(builder->isTourRunning());
    EXPECT_GT(rig.dialog()->panelGeometry().height(), 200); // a page, not an empty strip
    rig.dialog()->close();
    ASSERT_TRUE(waitUntil([&] { return rig.dialog() == nullptr; }));
    // Lets pending events run before checking that nothing was reloaded, so a late reload is more
    // likely to be caught.
    QApplication::processEvents();
    EXPECT_TRUE(rig.reloads.isEmpty());

    // Editing, saved: PUT on its id, then a forced reload.
    QTest::mouseClick(rig.item("t1"), Qt::LeftButton, {}, QPoint(60, 10));
    ASSERT_TRUE(waitUntil([&] { return rig.dialog() != nullptr; }));
    // The dialog is a new one, so the builder is looked up again; the earlier pointer belonged to
    // the closed dialog.
    builder = rig.dialog()->findChild<OwnerAutomationBuilderScreen*>();
    builder->continueButton()->click();
    builder->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.reloads == QList<bool>{true}; }));
    const auto puts = rig.app.backend().requestsTo("PUT", "/api/owner/automated-messages/t1");
    ASSERT_EQ(puts.size(), 1);
    // No field was edited, so the PUT must carry the template's own values. is_enabled is sent as
    // true although t1 has no such key, in line with a missing key meaning on.
    EXPECT_EQ(puts.first().json()["trigger_type"].toString(), "days_inactive");
    EXPECT_EQ(puts.first().json()["is_enabled"].toBool(), true);

    // "+ Crea": a new automation, POST.
    QTest::mouseClick(rig.zone->createChip(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return rig.dialog() != nullptr; }));
    builder = rig.dialog()->findChild<OwnerAutomationBuilderScreen*>();
    // Picking a recipe fills in enough to save directly; this path does not go through the
    // continue button.
    builder->recipeCards().first()->click();
    builder->saveButton()->click();
    // The list of reloads still holds the one from the edit, so the second entry is the one for
    // the new automation.
    ASSERT_TRUE(waitUntil([&] { return rig.reloads.size() == 2; }));
    EXPECT_EQ(rig.app.backend().requestsTo("POST", "/api/owner/automated-messages").size(), 1);
}

TEST(OwnerAutomationZone, ANarrowHostNarrowsTheZoneFromSideBySide)
{
    AutomationRig rig;
    // Starts wide on purpose: the risk lies in going from two columns to one, not in opening
    // narrow.
    rig.window.resize(1000, 900);
    QApplication::processEvents();
    ASSERT_TRUE(rig.zone->isWide());
    rig.window.resize(360, 900);
    QApplication::processEvents();
    // A minimum width left over from the two columns would keep the zone wider than 360 and cut it
    // off at the window's edge.
    EXPECT_EQ(rig.zone->width(), 360);
    EXPECT_FALSE(rig.zone->isWide());
    // A name longer than its room is cut with an ellipsis; the record keeps it whole.
    const QString longName = QString(60, QLatin1Char('M'));
    rig.zone->setData(automationTestMaps(QJsonArray{QJsonObject{{"id", "tl"}, {"name", longName}}}), {}, {});
    QApplication::processEvents();
    // Tests the pointer first, since the row exists only once the new list is built. The cut
    // applies to the drawn text alone: nameText and the record are compared with the full name
    // below.
    ASSERT_TRUE(waitUntil([&] { return rig.item("tl") && rig.item("tl")->shownName().endsWith(QChar(0x2026)); }));
    EXPECT_EQ(rig.item("tl")->nameText(), longName);
    EXPECT_EQ(rig.zone->templates()[0]["name"].toString(), longName);
}
