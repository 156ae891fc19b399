/*
 * Covers an owner's subscription plans: how a card words a plan's price, tax and subscribers, how
 * the editor fills its form, validates it and builds the request, and how the list of cards is
 * kept up to date. Plans are written as JSON and turned into the variant maps that the widgets
 * take. PlansRig puts a products zone with its plans in a window, with a test backend that records
 * what is sent. Changes follow one path: an editor or a confirmation sheet sends the request, and
 * on success a forced reload follows, while a failure shows a snack and reloads nothing. Cards can
 * outlive a refresh, so several tests compare a reused card with a new one or compare card
 * pointers.
 */
#include "workspaces/owner/owner_zone_test_rig.h"

#include <QPointer>

#include "workspaces/owner/products/owner_plans.h"
#include "workspaces/owner/products/owner_products_frame.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using standin::Reply;
using testutil::waitUntil;

namespace {

// Going through JSON gives the values the types that a parsed answer has, which matters where the
// code tells true from "true".
QVariantMap plansTestMap(const QJsonObject& o) { return o.toVariantMap(); }

// A products zone with its plans on a signed-in owner's window.
struct PlansRig : OwnerZoneRig {
    OwnerProductsZone* zone = new OwnerProductsZone;
    OwnerPlans* plans = nullptr;
    // The defaults stand for an owner without plans or a default rate, whose prices include the
    // tax.
    explicit PlansRig(const QList<QVariantMap>& list = {}, std::optional<int> defaultIva = std::nullopt,
                      bool includeIva = true)
    {
        plans = new OwnerPlans(zone, context());
        plans->setPlans(list, defaultIva, includeIva);
        show(zone);
    }
    // Without a plan the editor opens empty, to create one. The null check is an EXPECT because
    // gtest's ASSERT can't be used in a function that returns a value, so callers have to guard
    // the result themselves.
    OwnerPlanEditor* openEditor(const std::optional<QVariantMap>& plan = std::nullopt)
    {
        plans->showPlanModal(plan);
        EXPECT_TRUE(plans->editor() != nullptr);
        QApplication::processEvents();
        return plans->editor();
    }
    QList<standin::RecordedRequest> posts()
    {
        return app.backend().requestsTo("POST", "/api/owner/subscription-plans");
    }
};

// Picks the entry by its stored value, so labels and order may change. A missing value ends only
// this helper, as ASSERT returns from the function it stands in, and the test goes on with the
// failure recorded.
void plansChoose(QComboBox* box, int value)
{
    const int at = box->findData(value);
    ASSERT_GE(at, 0) << value;
    box->setCurrentIndex(at);
}

// Types key by key, as a user would; setText() would skip the validator and the textEdited signal.
// The field is cleared first because it may be prefilled, as the trial days are with "0".
void plansType(QLineEdit* field, const QString& text)
{
    field->clear();
    QTest::keyClicks(field, text);
}

} // namespace

TEST(OwnerPlanCard, ShowsPeriodIvaAndSubscribersOfEachPlan)
{
    // defaultIva is the rate used when a plan has none of its own, and includeIva tells whether
    // the price already contains the tax.
    struct Case {
        const char* name;
        QJsonObject plan;
        std::optional<int> defaultIva;
        bool includeIva;
        QString price, suffix, iva, subscribers;
    };
    // With the tax included the net is price / 1.22: 49.90 gives 40.90 and 9.00 of tax. Without it
    // the tax is added: 49.90 × 0.22 = 10.98, in total 60.88. The plan's own rate wins over the
    // default, even when it is 0, which reads as exempt. With no rate from either side the line
    // stays empty.
    const QList<Case> cases = {
        {"no duration, no billing type", {{"price", 49.9}}, std::nullopt, true, "€49,90", "/mese", "", "0 abbonati"},
        {"yearly without instalments", {{"billing_type", "annual"}, {"annual_price", 600}, {"price", 50}},
         std::nullopt, true, "€600,00", "/anno", "", "0 abbonati"},
        {"twelve instalments", {{"duration_months", 12}, {"annual_price", 600}, {"installment_count", 12}},
         std::nullopt, true, "€600,00", "/anno · 12x", "", "0 abbonati"},
        {"a term of 3", {{"duration_months", 3}, {"price", 150}, {"active_subscriptions", 1}}, 22, true, "€150,00",
         "/ 3 mesi", "€122,95 + €27,05 IVA 22%", "1 abbonato"},
        {"a term of 6", {{"duration_months", 6}, {"price", 270}}, std::nullopt, true, "€270,00", "/ 6 mesi", "",
         "0 abbonati"},
        {"exempt whatever the default", {{"price", 49.9}, {"iva_rate_percent", 0}}, 22, false, "€49,90", "/mese",
         "Esente IVA", "0 abbonati"},
        {"prices without IVA", {{"price", 49.9}, {"active_subscriptions", 7}}, 22, false, "€49,90", "/mese",
         "+ €10,98 IVA 22% · €60,88 tot", "7 abbonati"},
        {"prices with IVA", {{"price", 49.9}}, 22, true, "€49,90", "/mese", "€40,90 + €9,00 IVA 22%", "0 abbonati"},
        {"100 with IVA", {{"price", 100}, {"iva_rate_percent", 22}}, std::nullopt, true, "€100,00", "/mese",
         "€81,97 + €18,03 IVA 22%", "0 abbonati"},
        {"100 without IVA", {{"price", 100}}, 22, false, "€100,00", "/mese", "+ €22,00 IVA 22% · €122,00 tot",
         "0 abbonati"},
        {"an unlisted duration shows price a year", {{"duration_months", 2}, {"price", 80}, {"annual_price", 900}},
         std::nullopt, true, "€80,00", "/anno", "", "0 abbonati"},
        {"no price at all", {{"duration_months", 12}}, std::nullopt, true, "€0,00", "/anno", "", "0 abbonati"},
    };
    // A card moved from plan to plan in place shows what a new card shows.
    OwnerPlanCard reused(plansTestMap({{"name", "Prima"}, {"price", 1}}), 22, true, {}, {});
    // The reused card passes through all the cases in order, so each plan has to clear what the
    // one before left behind, such as the "12x" of the instalments or a tax line.
    for (const Case& c : cases) {
        OwnerPlanCard card(plansTestMap(c.plan), c.defaultIva, c.includeIva, {}, {});
        reused.setPlan(plansTestMap(c.plan), c.defaultIva, c.includeIva);
        for (const OwnerPlanCard* shown : {&card, &reused}) {
            EXPECT_EQ(shown->priceText(), c.price) << c.name;
            EXPECT_EQ(shown->suffixText(), c.suffix) << c.name;
            EXPECT_EQ(shown->ivaText(), c.iva) << c.name;
            EXPECT_EQ(shown->subscribersText(), c.subscribers) << c.name;
            // None of these plans has a name, so the reused card must also have lost its first
            // one, "Prima".
            EXPECT_EQ(shown->nameText(), "") << c.name;
            EXPECT_EQ(shown->width(), 168);
        }
    }
    OwnerPlanCard active(plansTestMap({{"is_active", true}}), {}, true, {}, {});
    OwnerPlanCard inactive(plansTestMap({{"is_active", "true"}}), {}, true, {}, {});
    EXPECT_EQ(active.statusText(), "Attivo");
    // The effect is there only while the plan is inactive, so a switch in place has to remove it
    // as well as add it.
    EXPECT_EQ(active.graphicsEffect(), nullptr);
    EXPECT_EQ(inactive.statusText(), "Disattivo"); // only the value true counts
    EXPECT_NE(inactive.graphicsEffect(), nullptr);
    // Both cards now change sides, which tests the two directions on widgets that already exist.
    active.setPlan(plansTestMap({{"is_active", false}}), {}, true);
    inactive.setPlan(plansTestMap({{"is_active", true}}), {}, true);
    EXPECT_EQ(active.statusText(), "Disattivo");
    EXPECT_NE(active.graphicsEffect(), nullptr);
    EXPECT_EQ(inactive.statusText(), "Attivo");
    EXPECT_EQ(inactive.graphicsEffect(), nullptr);
}

TEST(OwnerPlanEditor, OpensOnThePlansValues)
{
    struct Case {
        const char* name;
        QJsonObject plan;
        int durationIndex; // -1: none selected
        QString shownPrice;
        int installments;
    };
    // The duration entries are checked by position: 0 is one month, 2 is six and 3 is twelve. A
    // plan with neither duration nor billing type opens on twelve months, although its card says
    // "/mese". The price appears as a plain number, 49.9 and not 49,90, and a term price of 270
    // wins over a price of 45. Where a plan gives no instalments, 12 is preselected.
    const QList<Case> cases = {
        {"neither duration nor billing type: 12 months", {{"price", 49.9}}, 3, "49.9", 12},
        {"monthly billing: one month", {{"billing_type", "monthly"}, {"price", 50}}, 0, "50", 12},
        {"yearly without instalments: 12 preselected", {{"billing_type", "annual"}, {"annual_price", 600.5}}, 3,
         "600.5", 12},
        {"a term price first", {{"duration_months", 6}, {"price", 45}, {"term_price", 270}}, 2, "270", 12},
        {"an unlisted duration: nothing selected, the annual field", {{"duration_months", 2}, {"price", 80},
         {"installment_count", 2}}, -1, "80", 2},
    };
    for (const Case& c : cases) {
        PlansRig rig;
        OwnerPlanEditor* e = rig.openEditor(plansTestMap(c.plan));
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->titleText(), "Modifica Piano");
        EXPECT_EQ(e->saveButton()->text(), "Salva Modifiche");
        EXPECT_EQ(e->durationBox()->currentIndex(), c.durationIndex) << c.name;
        EXPECT_EQ(e->shownPriceField()->text(), c.shownPrice) << c.name;
        // Only the price field that suits the duration is shown, and it must be there even when no
        // duration is selected.
        EXPECT_TRUE(e->shownPriceField()->isVisible()) << c.name;
        EXPECT_EQ(e->installmentsBox()->currentData().toInt(), c.installments) << c.name;
    }
    PlansRig rig;
    OwnerPlanEditor* fresh = rig.openEditor();
    // The sheet takes its content's height, at most 85 % of the window.
    ASSERT_TRUE(waitUntil([&] { return rig.overlay()->sheets().size() == 1; }));
    const QRect panel = rig.overlay()->sheets().first()->panelGeometry();
    EXPECT_GT(panel.height(), 300);
    // The limit depends on the window's height and is cut down to whole pixels as in the
    // comparison, so it holds for whatever size the rig's window has.
    EXPECT_LE(panel.height(), int(rig.window.height() * 0.85));
    EXPECT_EQ(fresh->titleText(), "Crea Piano");
    EXPECT_EQ(fresh->saveButton()->text(), "Crea Piano");
    EXPECT_EQ(fresh->trialField()->text(), "0");
    // A new plan starts on twelve months, the same as a stored one that says nothing about its
    // duration.
    EXPECT_EQ(fresh->durationBox()->currentData().toInt(), 12);
    EXPECT_EQ(fresh->ivaBox()->currentText(), "Eredita dal regime");
}

TEST(OwnerPlanEditor, SendsTheBodyInItsKeyOrder)
{
    // The body is compared byte by byte, so the order of the keys and the form of the numbers
    // count. Qt's QJsonObject writes its keys sorted, so a body built that way would not match.
    struct Case {
        const char* name;
        int duration;
        QString price;
        QString trial;
        QString features;
        std::optional<int> iva;
        QByteArray body;
    };
    // The name keeps its trailing space while the category is trimmed. Blank feature lines are
    // dropped, but the others keep their spaces, as "  Sauna  " does. A trial that is empty or not
    // a number becomes 0, and both " 49,90 " and "600.00" are read as prices. Three months are
    // billed as "annual" too, but with a term price.
    const QList<Case> cases = {
        {"one month: the monthly price only", 1, " 49,90 ", "7", "", 22,
         R"({"name":"Base ","description":"","duration_months":1,"billing_type":"monthly","trial_period_days":7,)"
         R"("features":[],"iva_rate_percent":22,"iva_category":"Quote","monthly_price":49.9})"},
        {"12 months: annual price and instalments", 12, "600.00", "abc", "\n  \n  Sauna  \nCorsi\n", std::nullopt,
         R"({"name":"Base ","description":"","duration_months":12,"billing_type":"annual","trial_period_days":0,)"
         R"("features":["  Sauna  ","Corsi"],"iva_rate_percent":null,"iva_category":"Quote","annual_price":600,)"
         R"("installment_count":4})"},
        {"3 months: the term price", 3, "150", "", "Sala pesi", 0,
         R"({"name":"Base ","description":"","duration_months":3,"billing_type":"annual","trial_period_days":0,)"
         R"("features":["Sala pesi"],"iva_rate_percent":0,"iva_category":"Quote","term_price":150})"},
    };
    for (const Case& c : cases) {
        PlansRig rig;
        rig.app.backend().on("POST", "/api/owner/subscription-plans", Reply::json(QJsonObject{{"id", "new"}}));
        OwnerPlanEditor* e = rig.openEditor();
        plansType(e->nameField(), "Base ");
        // The duration comes before the price, because it decides which field shownPriceField()
        // returns.
        plansChoose(e->durationBox(), c.duration);
        // Four instalments are chosen in every case, yet only the body for 12 months may contain
        // them.
        plansChoose(e->installmentsBox(), 4);
        plansType(e->shownPriceField(), c.price);
        plansType(e->trialField(), c.trial);
        e->featuresField()->setPlainText(c.features);
        // The optional is tested for a value, not for being non-zero, so a rate of 0 selects the
        // exempt entry. No value selects entry 0, which inherits the rate and is sent as null.
        e->ivaBox()->setCurrentIndex(c.iva ? e->ivaBox()->findData(*c.iva) : 0);
        plansType(e->categoryField(), "  Quote ");
        QTest::mouseClick(e->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return rig.posts().size() == 1; })) << c.name;
        EXPECT_EQ(rig.posts().first().body, c.body) << c.name;
        // Saved: the sheet closes and the bundle is read again, forced.
        ASSERT_TRUE(waitUntil([&] { return rig.overlay()->sheets().isEmpty(); })) << c.name;
        // The list has one forced reload by the time the sheet has gone; the bundle request that
        // it causes may take longer and is awaited separately.
        EXPECT_EQ(rig.reloads, QList<bool>{true}) << c.name;
        ASSERT_TRUE(waitUntil([&] { return rig.bundleGets() >= 1; }));
    }
}

TEST(OwnerPlanEditor, AWrongNameOrPriceIsNotSent)
{
    struct Case {
        const char* name;
        QString planName;
        QString price;
        QString nameError, priceError;
    };
    // Spaces alone count as empty, for the name and for the price. An empty price and an
    // unreadable one have different messages, and a negative one is reported as invalid. Both
    // fields are judged in the same tap, so two errors can appear together.
    const QList<Case> cases = {
        {"blank name", "   ", "49.90", "Inserisci il nome del piano", ""},
        {"empty price", "Base", "  ", "", "Inserisci il prezzo"},
        {"letters for a price", "Base", "abc", "", "Prezzo non valido"},
        {"a negative price", "Base", "-5", "", "Prezzo non valido"},
        {"both", "", "", "Inserisci il nome del piano", "Inserisci il prezzo"},
    };
    for (const Case& c : cases) {
        PlansRig rig;
        OwnerPlanEditor* e = rig.openEditor();
        plansType(e->nameField(), c.planName);
        // One month makes the shown field the monthly one, which is why the mended price is later
        // looked up as monthly_price.
        plansChoose(e->durationBox(), 1);
        plansType(e->shownPriceField(), c.price);
        QTest::mouseClick(e->saveButton(), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(e->nameError()->isVisible(), !c.nameError.isEmpty()) << c.name;
        EXPECT_EQ(e->nameError()->text(), c.nameError) << c.name;
        EXPECT_EQ(e->priceError()->isVisible(), !c.priceError.isEmpty()) << c.name;
        EXPECT_EQ(e->priceError()->text(), c.priceError) << c.name;
        // A rejected form leaves the sheet open with the owner's input still in it.
        EXPECT_EQ(rig.overlay()->sheets().size(), 1) << c.name;
        // Mended, the form goes.
        rig.app.backend().on("POST", "/api/owner/subscription-plans", Reply::json(QJsonObject{}));
        plansType(e->nameField(), "Premium");
        plansType(e->shownPriceField(), "59,90");
        QTest::mouseClick(e->saveButton(), Qt::LeftButton);
        // Checked at the tap: the answer closes the editor (and deletes it).
        EXPECT_FALSE(e->nameError()->isVisible()) << c.name;
        EXPECT_FALSE(e->priceError()->isVisible()) << c.name;
        ASSERT_TRUE(waitUntil([&] { return rig.posts().size() == 1; })) << c.name;
        // "59,90" is read as 59.9. As this is the first POST recorded, the rejected tap before it
        // sent nothing.
        EXPECT_EQ(rig.posts().first().json()["monthly_price"].toDouble(), 59.9);
    }
}

TEST(OwnerPlanEditor, TermPriceStaysAcrossThreeAndSixMonthsAndThePreviewFollows)
{
    // A default rate of 22 on prices without tax, so the preview has a tax line to follow.
    PlansRig rig({}, 22, false);
    OwnerPlanEditor* e = rig.openEditor();
    EXPECT_EQ(e->preview()->nameText(), "Nome piano");
    plansType(e->nameField(), "  Gold ");
    // The preview trims the name, although the body sent to the server keeps its spaces.
    EXPECT_EQ(e->preview()->nameText(), "Gold");
    plansChoose(e->durationBox(), 3);
    plansType(e->shownPriceField(), "150");
    EXPECT_EQ(e->preview()->priceText(), "€150,00");
    EXPECT_EQ(e->preview()->suffixText(), "/ 3 mesi");
    // 150 × 0.22 = 33, and 150 + 33 = 183.
    EXPECT_EQ(e->preview()->ivaText(), "+ €33,00 IVA 22% · €183,00 tot");
    plansChoose(e->durationBox(), 6);
    EXPECT_EQ(e->shownPriceField(), e->semesterField());
    // Nothing was typed after the change to six months; the 150 entered for three is carried over.
    EXPECT_EQ(e->semesterField()->text(), "150");
    EXPECT_EQ(e->preview()->suffixText(), "/ 6 mesi");
    plansChoose(e->durationBox(), 1);
    EXPECT_EQ(e->shownPriceField(), e->monthlyField());
    // The monthly price has a text of its own, so the term price doesn't leak into it.
    EXPECT_EQ(e->monthlyField()->text(), "");
    plansChoose(e->durationBox(), 12);
    plansChoose(e->installmentsBox(), 12);
    plansType(e->annualField(), "600");
    EXPECT_EQ(e->preview()->priceText(), "€600,00");
    EXPECT_EQ(e->preview()->suffixText(), "/anno · 12x");
    // Choosing the rate 0 overrides the default of 22, as it does on a card.
    e->ivaBox()->setCurrentIndex(e->ivaBox()->findData(0));
    EXPECT_EQ(e->preview()->ivaText(), "Esente IVA");
    EXPECT_EQ(e->preview()->deleteButton()->isVisible(), false);
}

TEST(OwnerPlanEditor, EditingPutsAndAFailureKeepsTheSheetOpen)
{
    // The slash in the id is deliberate: it has to be sent as %2F, or it would split the path into
    // one more segment and miss the plan.
    const QVariantMap plan = plansTestMap({{"id", "p/1"}, {"name", "Base"}, {"duration_months", 2},
                                           {"price", 80}, {"installment_count", 3}});
    PlansRig rig({plan});
    rig.app.backend().on("PUT", "/api/owner/subscription-plans/:id", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    // The pointer can still be used after the save because the request fails; a successful one
    // closes the editor and deletes it.
    OwnerPlanEditor* e = rig.openEditor(plan);
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return rig.overlay()->currentSnackText().startsWith("Errore: "); }));
    const auto puts = rig.app.backend().requestsTo("PUT", "/api/owner/subscription-plans/p%2F1");
    ASSERT_EQ(puts.size(), 1);
    // An unlisted duration goes back unchanged, with the annual price and the instalments.
    const QJsonObject sent = puts.first().json().toObject();
    EXPECT_EQ(sent["duration_months"].toInt(), 2);
    EXPECT_EQ(sent["billing_type"].toString(), "annual");
    // The plan had only a price of 80. For a duration outside the list the editor shows it in the
    // annual field, so it goes back as annual_price.
    EXPECT_EQ(sent["annual_price"].toDouble(), 80);
    EXPECT_EQ(sent["installment_count"].toInt(), 3);
    // The id travels in the path alone, and the active flag isn't part of what this form changes.
    EXPECT_FALSE(sent.contains("id"));
    EXPECT_FALSE(sent.contains("is_active"));
    EXPECT_EQ(rig.overlay()->sheets().size(), 1);
    EXPECT_TRUE(rig.reloads.isEmpty());
    // The save button has to work again after the failure, so that the owner can retry from the
    // open sheet.
    EXPECT_TRUE(e->saveButton()->isEnabled());
}

TEST(OwnerPlans, CardsThenTheAddCard)
{
    PlansRig none;
    EXPECT_TRUE(none.plans->cards().isEmpty());
    // The add card's label depends on whether there are plans yet.
    EXPECT_EQ(none.plans->addCardLabel(), "Crea il primo piano");
    PlansRig two({plansTestMap({{"id", "a"}, {"name", "Uno"}}), plansTestMap({{"id", "b"}, {"name", "Due"}})});
    ASSERT_EQ(two.plans->cards().size(), 2);
    EXPECT_EQ(two.plans->cards()[0]->nameText(), "Uno");
    EXPECT_EQ(two.plans->cards()[1]->nameText(), "Due");
    EXPECT_EQ(two.plans->addCardLabel(), "Aggiungi piano");
    // The carousel counts the add card as well: two plans and one more make 3.
    EXPECT_EQ(two.zone->plansSection()->carousel()->cards().size(), 3);
    // A tap on a card opens its editor.
    QTest::mouseClick(two.plans->cards()[1], Qt::LeftButton, {}, QPoint(80, 100));
    ASSERT_TRUE(two.plans->editor());
    EXPECT_EQ(two.plans->editor()->nameField()->text(), "Due");
}

// A refresh with the same plans in the same order keeps the cards on screen and shows their new
// figures; other plans or another order build them anew.
TEST(OwnerPlans, ARefreshUpdatesTheCardsInPlaceWhileThePlansStayTheSame)
{
    const QList<QVariantMap> list = {
        plansTestMap({{"id", "a"}, {"name", "Uno"}, {"is_active", true}}),
        plansTestMap({{"id", "b"}, {"name", "Due"}, {"is_active", true}})};
    PlansRig rig(list, 22, true);
    // The pointers themselves are kept for comparison: equal lists mean that the same widgets are
    // still there, not just similar ones.
    const QList<OwnerPlanCard*> first = rig.plans->cards();
    ASSERT_EQ(first.size(), 2);
    rig.plans->setPlans(list, 22, true);
    // deleteLater() takes effect only when its event is delivered. Sending those events now would
    // destroy any card that had been replaced, so nothing is left half deleted when the lists are
    // compared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(rig.plans->cards(), first);

    QList<QVariantMap> changed = list;
    changed[0].insert(QStringLiteral("name"), QStringLiteral("Uno bis"));
    changed[0].insert(QStringLiteral("price"), 80);
    changed[0].insert(QStringLiteral("active_subscriptions"), 5);
    changed[1].insert(QStringLiteral("is_active"), false);
    // The default rate and the tax setting change along with the plans, and the cards kept on
    // screen have to follow them too: 80 × 0.10 = 8, in total 88.
    rig.plans->setPlans(changed, 10, false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(rig.plans->cards(), first);
    EXPECT_EQ(first[0]->nameText(), "Uno bis");
    EXPECT_EQ(first[0]->priceText(), "€80,00");
    EXPECT_EQ(first[0]->ivaText(), "+ €8,00 IVA 10% · €88,00 tot");
    EXPECT_EQ(first[0]->subscribersText(), "5 abbonati");
    EXPECT_EQ(first[1]->statusText(), "Disattivo");
    EXPECT_NE(first[1]->graphicsEffect(), nullptr);
    // The card's tap and delete act on the plan it shows now, not the one it was built with.
    QTest::mouseClick(first[0], Qt::LeftButton, {}, QPoint(80, 100));
    ASSERT_TRUE(rig.plans->editor());
    EXPECT_EQ(rig.plans->editor()->nameField()->text(), "Uno bis");

    struct Change {
        const char* what;
        QList<QVariantMap> plans;
        QString firstName;
    };
    // Each entry is applied on top of the one before: from a, b to b, a, then to b alone, then to
    // c. In the second step b stays first and is built anew all the same, because the list as a
    // whole is different.
    const std::vector<Change> rebuilds = {
        {"another order", {changed[1], changed[0]}, "Due"},
        {"one plan fewer", {list[1]}, "Due"},
        {"another plan", {plansTestMap({{"id", "c"}, {"name", "Tre"}})}, "Tre"},
    };
    for (const Change& c : rebuilds) {
        SCOPED_TRACE(c.what);
        // A QPointer turns null when its object is destroyed, which tells a rebuilt card from one
        // that was kept.
        const QPointer<OwnerPlanCard> before = rig.plans->cards().first();
        rig.plans->setPlans(c.plans, 10, false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(before.isNull());
        const QList<OwnerPlanCard*> after = rig.plans->cards();
        ASSERT_EQ(after.size(), c.plans.size());
        EXPECT_EQ(after.first()->nameText(), c.firstName);
        // One card for each plan and the add card, so a rebuild must leave neither an old card nor
        // a second add card in the carousel.
        EXPECT_EQ(rig.zone->plansSection()->carousel()->cards().size(), c.plans.size() + 1);
    }
}

TEST(OwnerPlans, DeletionAsksThenDeletesAndReadsTheBundleAgain)
{
    const QVariantMap plan = plansTestMap({{"id", "p1"}, {"name", "Base"}});
    // The answer is the object name of the button to press, and deletes is the number of requests
    // expected in the end, including one that the server refuses.
    struct Case {
        const char* name;
        const char* answer; // the button pressed, or "" to tap outside
        int status;
        int deletes;
        bool reloads;
        bool snack;
    };
    const QList<Case> cases = {
        {"confirmed", "confirmButton", 204, 1, true, false},
        {"cancelled", "cancelButton", 204, 0, false, false},
        {"dismissed", "", 204, 0, false, false},
        {"refused", "confirmButton", 500, 1, false, true},
    };
    for (const Case& c : cases) {
        PlansRig rig({plan});
        rig.app.backend().on("DELETE", "/api/owner/subscription-plans/:id",
                             c.status == 204 ? Reply::empty() : Reply::json(QJsonObject{}, c.status));
        // The delete button sits on a card that opens the editor when tapped, so the single sheet
        // and its title also show that the tap didn't reach the card.
        QTest::mouseClick(rig.plans->cards()[0]->deleteButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return rig.overlay()->sheets().size() == 1; })) << c.name;
        AppSheet* dialog = rig.overlay()->sheets().first();
        EXPECT_EQ(dialog->findChild<QLabel*>("confirmTitle")->text(), "Elimina Piano");
        EXPECT_EQ(dialog->findChild<QLabel*>("confirmMessage")->text(), "Eliminare \"Base\"?");
        // With no button named, the click lands 2 px from the sheet's corner, outside the dialog's
        // panel, which dismisses it.
        if (*c.answer)
            dialog->findChild<QPushButton*>(c.answer)->click();
        else
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        // The dialog closes whichever way it was answered, even when the server goes on to refuse
        // the deletion.
        ASSERT_TRUE(waitUntil([&] { return rig.overlay()->sheets().isEmpty(); })) << c.name;
        if (c.deletes) {
            ASSERT_TRUE(waitUntil([&] {
                return rig.app.backend().requestsTo("DELETE", "/api/owner/subscription-plans/p1").size() == 1;
            })) << c.name;
        }
        if (c.reloads) {
            ASSERT_TRUE(waitUntil([&] { return rig.bundleGets() >= 1; })) << c.name;
            EXPECT_EQ(rig.reloads, QList<bool>{true});
        }
        if (c.snack) {
            ASSERT_TRUE(waitUntil([&] { return rig.overlay()->currentSnackText().startsWith("Errore: "); })) << c.name;
        }
        // Gives a request or a reload that shouldn't happen the chance to show up, since the
        // cancelled and dismissed cases have nothing to wait for.
        QApplication::processEvents();
        EXPECT_EQ(int(rig.app.backend().requestsTo("DELETE", "/api/owner/subscription-plans/p1").size()), c.deletes)
            << c.name;
        EXPECT_EQ(!rig.reloads.isEmpty(), c.reloads) << c.name;
    }
}
