#include "workspaces/owner/offers/owner_offers.h"

#include "core/platform/provider_container.h"
#include "features/community/banners/banner_editor_panel.h"
#include "features/community/banners/offer_form_widgets.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "support/client_ops_testing.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/owner/products/owner_products_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Text that does not parse to a JSON object gives an empty map instead of an error, so a typo in a
// test's JSON shows up as absent fields.
QVariantMap offersJsonMap(const char* json)
{
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

// The products zone in a window with its overlay; the offers fill its offers carousel.
struct OffersRig {
    // Declared first because storage takes it in its constructor. Members are destroyed in reverse
    // order, so the window and its child widgets go before the backend they talk to.
    TestApp app;
    clientops::StorageStandIn storage{app};
    QWidget window;
    // overlay and zone are children of window, which deletes them; the rig must not.
    OverlayHost* overlay = nullptr;
    OwnerProductsZone* zone = nullptr;
    OwnerOffers* offers = nullptr;
    // Gets one entry per reload callback, holding its force flag, so a test can check both how
    // often and how a reload was asked for.
    QList<bool> reloads;

    OffersRig()
    {
        window.resize(900, 1000);
        zone = new OwnerProductsZone(&window);
        zone->resize(900, 400);
        overlay = new OverlayHost(&window);
        app.backend().on("GET", "/api/community/pinned", Reply::json(QJsonObject{{"posts", QJsonArray{}}}));
        // These are the default successful answers. A test that needs a delay or a failure
        // registers the same method and path again after the rig is built, and that later answer
        // is the one it gets.
        app.backend().on("PUT", "/api/owner/offers/:id", Reply::json(QJsonObject{}));
        app.backend().on("POST", "/api/owner/offers", Reply::json(QJsonObject{{"id", "new"}}));
        app.backend().on("DELETE", "/api/owner/offers/:id", Reply::empty(204));
        // The callback captures this, so the rig has to stay at the same address for as long as
        // the offers can call it.
        OwnerZoneContext ctx{&app.container(), [this](bool force) { reloads << force; }};
        offers = OwnerOffers::attach(zone, ctx, &window);
        window.show();
    }
    // The plans are the same two in every test: p1 "Mensile" and p2 "Annuale". A plan_id outside
    // these two therefore counts as unknown to the editor.
    void load(QList<QVariantMap> list, QList<QVariantMap> trainers = {})
    {
        offers->setData(std::move(list),
                        {QVariantMap{{"id", "p1"}, {"name", "Mensile"}}, QVariantMap{{"id", "p2"}, {"name", "Annuale"}}},
                        std::move(trainers));
    }
    // Skips the add card, which shares the carousel but is of another type. Tests call this again
    // after each load or tap instead of keeping a card pointer, as the carousel's contents can
    // change in between.
    QList<OwnerOfferCard*> cards()
    {
        QList<OwnerOfferCard*> out;
        for (QWidget* w : zone->offersSection()->carousel()->cards())
            if (auto* c = qobject_cast<OwnerOfferCard*>(w))
                out << c;
        return out;
    }
    QString snack() const { return overlay->currentSnackText(); }
    // Matches by prefix, so it covers both the bare path used for creating and the paths with an
    // id used for changing and deleting. Requests stay recorded, so the counts run over the whole
    // life of the rig.
    QList<standin::RecordedRequest> writes(const QString& method)
    {
        QList<standin::RecordedRequest> out;
        for (const auto& r : app.backend().requests())
            if (r.method == method && r.path.startsWith("/api/owner/offers"))
                out << r;
        return out;
    }
    int showcaseReads() { return int(app.backend().requestsTo("GET", "/api/community/pinned").size()); }
};

} // namespace

TEST(OwnerOffers, CardsShowTheirDiscountStateAndTheAddCard)
{
    struct Case {
        const char* json;
        const char* discount;
        const char* pill;
        const char* button;
    };
    // Both kinds of discount are rounded to whole numbers for display: 12.6 gives 13 and 9.99
    // gives 10. Without a discount_type the value reads as a percentage, and without a value it
    // reads as 0. Only a real boolean true makes an offer active: the string "true" and an absent
    // key both show "Bozza".
    const QList<Case> cases = {
        {R"({"id":"a","discount_type":"percent","discount_value":12.6,"is_active":true})", "-13%", "Attiva", "Pausa"},
        {R"({"id":"b","discount_type":"fixed","discount_value":9.99})", "-€10", "Bozza", "Attiva"},
        {R"({"id":"c","discount_value":20,"is_active":"true"})", "-20%", "Bozza", "Attiva"},
        {R"({"id":"d","discount_type":"fixed"})", "-€0", "Bozza", "Attiva"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        OwnerOfferCard card(offersJsonMap(c.json), true);
        EXPECT_EQ(card.discountLabel()->text(), QString::fromUtf8(c.discount));
        EXPECT_EQ(card.statusPill()->label(), c.pill);
        EXPECT_EQ(card.toggleButton()->text(), c.button);
        // The width is the same for all rows, whatever the texts inside the card.
        EXPECT_EQ(card.width(), 168);
    }
    OffersRig rig;
    // Attached, before any bundle: the add card alone, and the chip opens the editor.
    ASSERT_EQ(rig.zone->offersSection()->carousel()->cards().size(), 1);
    rig.zone->offersSection()->chip()->click();
    ASSERT_TRUE(waitUntil([&] { return !rig.overlay->sheets().isEmpty(); }));
    EXPECT_NE(qobject_cast<OwnerOfferEditor*>(rig.overlay->sheets().first()->content()), nullptr);
    // An empty bundle keeps the add card but gives it the wording for a first offer; one offer is
    // enough to change that label.
    rig.load({});
    auto* add = qobject_cast<OwnerAddCarouselCard*>(rig.zone->offersSection()->carousel()->cards().last());
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->label(), "Crea la prima offerta");
    rig.load({offersJsonMap(R"({"id":"a","title":"Estate"})")});
    // Looked up again, since the pointer from before this load may no longer be the card on show.
    // The add card stays last, after the offers.
    add = qobject_cast<OwnerAddCarouselCard*>(rig.zone->offersSection()->carousel()->cards().last());
    EXPECT_EQ(add->label(), "Aggiungi offerta");
    EXPECT_EQ(rig.cards().size(), 1);
}

TEST(OwnerOffers, TwoQuickTapsOnPauseSendOneRequestAndAFailureRestores)
{
    OffersRig rig;
    // The long delay holds the request open until answerDelayedNow(), which leaves time to look at
    // the state in between and to tap again.
    rig.app.backend().on("PUT", "/api/owner/offers/:id", Reply::json(QJsonObject{}).withDelay(5000));
    rig.load({offersJsonMap(R"({"id":"o1","title":"Estate","is_active":true})")});
    rig.cards().first()->toggleButton()->click();
    // This second tap comes before the event loop has run, so the guard against a double send must
    // already be in place when the first click returns.
    rig.cards().first()->toggleButton()->click();
    ASSERT_TRUE(rig.app.backend().waitForRequests(1));
    QCoreApplication::processEvents();
    // The card shows the new state at once, while the request runs.
    ASSERT_TRUE(waitUntil([&] { return rig.cards().first()->statusPill()->label() == "Bozza"; }));
    EXPECT_TRUE(rig.offers->togglesInFlight().contains("o1"));
    // By now the card reads as paused, so an unguarded tap would send is_active true. The id is
    // still in togglesInFlight(), and the single PUT counted below shows that this tap was
    // dropped.
    rig.cards().first()->toggleButton()->click();
    QCoreApplication::processEvents();
    rig.app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return rig.offers->togglesInFlight().isEmpty(); }));
    const auto puts = rig.writes("PUT");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts.first().path, "/api/owner/offers/o1");
    // Only the changed field is sent, with the opposite of the loaded value: true becomes false.
    EXPECT_EQ(puts.first().body, R"({"is_active":false})");
    EXPECT_EQ(rig.reloads, QList<bool>{true});
    // A successful toggle also leads to a read of the pinned posts, which arrives on its own,
    // hence the wait.
    EXPECT_TRUE(waitUntil([&] { return rig.showcaseReads() == 1; }));

    // A failure puts the former state back and says why.
    rig.app.backend().on("PUT", "/api/owner/offers/:id", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    // This offer has no is_active key at all, which counts as paused, so the tap asks for true.
    rig.load({offersJsonMap(R"({"id":"o2","title":"Inverno"})")});
    rig.cards().first()->toggleButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.snack().startsWith("Errore: "); }));
    EXPECT_EQ(rig.cards().first()->statusPill()->label(), "Bozza");
    // The rollback restores the map as it was loaded. Writing false would show the same pill but
    // leave a key the offer never had.
    EXPECT_FALSE(rig.offers->offers().first().contains("is_active"));
    // Takes the last PUT because the one from the first half of the test is still recorded.
    EXPECT_EQ(rig.writes("PUT").last().body, R"({"is_active":true})");
    // The one entry comes from the earlier success; a failed toggle asks for no reload.
    EXPECT_EQ(rig.reloads.size(), 1);
}

TEST(OwnerOffers, ANewOfferIsSentInKeyOrderAndItsPictureUploaded)
{
    OffersRig rig;
    rig.load({}, {QVariantMap{{"id", "t1"}, {"username", "marco"}}});
    // The editor comes back at once and can be filled in, while its sheet is waited for
    // separately.
    OwnerOfferEditor* editor = rig.offers->showOfferModal();
    ASSERT_TRUE(waitUntil([&] { return !rig.overlay->sheets().isEmpty(); }));
    EXPECT_EQ(editor->headerLabel()->text(), "Crea Offerta");
    EXPECT_EQ(editor->saveButton()->label(), "Crea Offerta");
    EXPECT_EQ(editor->preview()->titleLabel()->text(), "Titolo offerta");
    editor->titleField()->setText("Estate");
    editor->descriptionField()->setPlainText("Tre mesi");
    // A decimal comma is accepted. The preview rounds 12.5 up to 13, but the request further down
    // still carries 12.5.
    editor->discountField()->setText("12,5");
    EXPECT_EQ(editor->preview()->discountLabel()->text(), "-13%");
    // An emptied duration is sent as 1 month, and the coupon below is sent in capitals as
    // SUMMER50.
    editor->durationField()->setText("");
    editor->couponField()->setText("summer50");
    // Text that is no number counts as no limit, so max_redemptions goes out as null.
    editor->limitField()->setText("dieci");
    editor->publishSwitch()->setChecked(true);
    // The title is the banner's headline; the description fills its subhead.
    EXPECT_EQ(editor->banner().headline, "Estate");
    EXPECT_EQ(editor->banner().subhead, QStringLiteral("Tre mesi"));
    EXPECT_EQ(editor->bannerPanel()->headlineEdit(), nullptr);
    // Runs only when the variable names a folder, so an ordinary run writes no picture.
    if (const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QPalette page = rig.window.palette();
        page.setColor(QPalette::Window, AppColors::background);
        rig.window.setPalette(page);
        rig.window.setAutoFillBackground(true);
        // Lets pending layout and paint events run, so that the grab shows the fields as just
        // filled in.
        QCoreApplication::processEvents();
        rig.window.grab().save(QDir(dir).filePath("offer_editor.png"));
    }
    // The name has no extension, so the upload falls back to jpg and image/jpeg, as checked below.
    editor->banner().setPickedImage("FOTO-BYTES", "foto");
    editor->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.writes("POST").size() == 1; }));
    const QString body = QString::fromUtf8(rig.writes("POST").first().body);
    const QString url = rig.app.backend().baseUrl() + "/public/posts/1.jpg";
    // Compared as text, not as parsed JSON, because the order of the keys is part of what is
    // tested. The target is "plan", so trainers is an empty list although t1 is available, and no
    // plan was picked, so there is no plan_id. The image address comes last and is the one the
    // upload produced, so the upload has to finish before this request is built.
    EXPECT_EQ(body,
              R"({"title":"Estate","description":"Tre mesi","discount_type":"percent","discount_value":12.5,)"
              R"("discount_duration_months":1,"coupon_code":"SUMMER50","offer_target":"plan","publish_to_feed":true,)"
              R"("is_active":true,"trainers":[],"max_redemptions":null,"banner_headline":"Estate",)"
              R"("banner_subhead":"Tre mesi","banner_cta_label":null,"banner_cta_target":null,)"
              R"("banner_text_color":"#FFFFFF","banner_overlay_opacity":0.55,"banner_image_focal_x":0.5,)"
              R"("banner_image_focal_y":0.5,"banner_image_zoom":1,"banner_image_url":")" + url + R"("})");
    const auto asked = rig.app.backend().requestsTo("POST", "/api/uploads/signed-url");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().json()["ext"].toString(), "jpg");
    EXPECT_EQ(asked.first().json()["kind"].toString(), "community_post");
    const auto put = rig.app.backend().requestsTo("PUT", "/storage/put/posts/1.jpg");
    ASSERT_EQ(put.size(), 1);
    EXPECT_EQ(put.first().header("content-type"), "image/jpeg");
    EXPECT_EQ(put.first().body, "FOTO-BYTES");
    // The sheet closes once the save has succeeded, and the reload it asks for is a forced one.
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().isEmpty(); }));
    EXPECT_EQ(rig.reloads, QList<bool>{true});
}

TEST(OwnerOffers, TheEditorSaysWhyAndSendsNothing)
{
    OffersRig rig;
    // No trainers are loaded, so the "trainer" and "mixed" targets can't be satisfied.
    rig.load({});
    OwnerOfferEditor* editor = rig.offers->showOfferModal();
    struct Case {
        const char* title;
        const char* discount;
        const char* target;
        const char* message;
    };
    // Each row breaks one rule and keeps the other fields valid. A title of spaces counts as
    // empty, and a discount has to be a number above zero: "venti", 0 and -5 all get the same
    // message.
    const QList<Case> cases = {
        {"Estate", "20", "trainer", "Seleziona almeno un trainer"},
        {"Estate", "20", "mixed", "Seleziona almeno un trainer"},
        {"   ", "20", "plan", "Inserisci il titolo dell'offerta"},
        {"Estate", "venti", "plan", "Inserisci un valore di sconto"},
        {"Estate", "0", "plan", "Inserisci un valore di sconto"},
        {"Estate", "-5", "plan", "Inserisci un valore di sconto"},
    };
    // One editor serves all rows, so every row sets all three fields and nothing carries over from
    // the row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        editor->titleField()->setText(c.title);
        editor->discountField()->setText(c.discount);
        editor->setTarget(c.target);
        editor->saveButton()->click();
        ASSERT_TRUE(waitUntil([&] { return rig.snack() == c.message; }));
    }
    editor->setTarget("trainer");   // no active trainers: the picker says so
    // isVisibleTo asks whether the notice would show if the editor did, so the check does not hang
    // on the state of the window itself.
    EXPECT_TRUE(editor->trainerSelect()->emptyNotice()->isVisibleTo(editor));
    EXPECT_TRUE(rig.writes("POST").isEmpty());
    EXPECT_FALSE(rig.overlay->sheets().isEmpty());
}

TEST(OwnerOffers, EditingKeepsWhatTheOfferHasAndSendsOnlyItsTargetsFields)
{
    // The stored names differ from the sent ones: duration_months goes out as
    // discount_duration_months and max_uses as max_redemptions. The second trainer entry has no
    // trainer_id and is dropped, so this offer counts one trainer.
    const QVariantMap stored = offersJsonMap(
        R"({"id":"o7","title":"Estate","description":"d","is_active":false,"discount_type":"fixed",)"
        R"("discount_value":15,"duration_months":3,"coupon_code":"SUN","max_uses":40,"plan_id":"p2",)"
        R"("offer_target":"mixed","publish_to_feed":true,"trainers":[{"trainer_id":"t1"},{"x":1}],)"
        R"("banner_headline":"Sole","banner_image_url":"https://cdn/sole.jpg","banner_image_zoom":2})");
    struct Case {
        const char* name;
        const char* target;
        bool removeImage;
        bool publish;
    };
    const QList<Case> cases = {{"mixed as stored", "mixed", false, true},
                               {"now plan: no trainers", "plan", false, true},
                               {"now trainer: no plan", "trainer", true, true},
                               {"not in the feed", "mixed", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig per row starts with no recorded requests, so the wait for exactly one PUT
        // holds for each row.
        OffersRig rig;
        rig.load({stored}, {QVariantMap{{"id", "t1"}, {"username", "marco"}}});
        // A tap on the card (away from its buttons) opens the editor on it.
        QTest::mouseClick(rig.cards().first(), Qt::LeftButton, {}, QPoint(84, 90));
        ASSERT_TRUE(waitUntil([&] { return !rig.overlay->sheets().isEmpty(); }));
        auto* editor = qobject_cast<OwnerOfferEditor*>(rig.overlay->sheets().first()->content());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->headerLabel()->text(), "Modifica Offerta");
        EXPECT_EQ(editor->durationField()->text(), "3");
        EXPECT_EQ(editor->limitField()->text(), "40");
        EXPECT_EQ(editor->discountField()->text(), "15");
        // The plan is found by its id: p2 is "Annuale" in the list that load() passes.
        EXPECT_EQ(editor->planBox()->currentText(), "Annuale");
        EXPECT_TRUE(editor->publishSwitch()->isChecked());
        // This offer's stored headline, "Sole", differs from its title, "Estate", so it needs a
        // field of its own. The new offer tested above has none.
        ASSERT_NE(editor->bannerPanel()->headlineEdit(), nullptr);
        EXPECT_EQ(editor->bannerPanel()->headlineEdit()->text(), "Sole");
        editor->setTarget(c.target);
        if (c.removeImage)
            editor->bannerPanel()->clearImageButton()->click();
        editor->publishSwitch()->setChecked(c.publish);
        editor->saveButton()->click();
        ASSERT_TRUE(waitUntil([&] { return rig.writes("PUT").size() == 1; }));
        const auto put = rig.writes("PUT").first();
        EXPECT_EQ(put.path, "/api/owner/offers/o7");
        const QJsonObject sent = put.json().toObject();
        const QString target = QString::fromLatin1(c.target);
        // Already published: its active state is the backend's, a paused one stays paused.
        EXPECT_FALSE(sent.contains("is_active"));
        EXPECT_EQ(sent.value("offer_target").toString(), target);
        // value() returns Undefined for an absent key, so the trainer case checks that plan_id is
        // left out, not that it is sent as null.
        EXPECT_EQ(sent.value("plan_id"), target == "trainer" ? QJsonValue(QJsonValue::Undefined) : QJsonValue("p2"));
        EXPECT_TRUE(sent.value("trainers").isArray()); // [] for a plan, never left out
        // Both "mixed" and "trainer" keep the one valid trainer, t1; "plan" empties the list.
        EXPECT_EQ(sent.value("trainers").toArray().size(), target == "plan" ? 0 : 1);
        EXPECT_EQ(sent.value("coupon_code").toString(), "SUN");
        EXPECT_EQ(sent.value("max_redemptions").toInt(), 40);
        EXPECT_EQ(sent.value("discount_duration_months").toInt(), 3);
        // With publishing switched off, the banner fields are left out altogether. With it on, a
        // removed image is sent as an explicit null and an untouched one as its stored address.
        if (c.publish) {
            EXPECT_EQ(sent.value("banner_headline").toString(), "Sole");
            EXPECT_EQ(sent.value("banner_image_zoom").toDouble(), 2.0);
            EXPECT_EQ(sent.value("banner_image_url"),
                      c.removeImage ? QJsonValue(QJsonValue::Null) : QJsonValue("https://cdn/sole.jpg"));
        } else {
            EXPECT_FALSE(sent.contains("banner_headline"));
            EXPECT_FALSE(sent.contains("banner_image_url"));
        }
        // No new picture was picked in any row, so no upload address may be asked for.
        EXPECT_TRUE(rig.app.backend().requestsTo("POST", "/api/uploads/signed-url").isEmpty());
    }

    // An offer published for the first time goes live.
    OffersRig first;
    // A copy that differs from the stored offer only in not being published yet; it is still
    // paused.
    QVariantMap draft = stored;
    draft.insert("publish_to_feed", false);
    first.load({draft}, {QVariantMap{{"id", "t1"}, {"username", "marco"}}});
    OwnerOfferEditor* editor = first.offers->showOfferModal(draft);
    editor->publishSwitch()->setChecked(true);
    editor->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return first.writes("PUT").size() == 1; }));
    // Publishing for the first time sends is_active true even though the offer was stored as
    // paused, in contrast to the rows above, which leave the key out.
    EXPECT_TRUE(first.writes("PUT").first().json()["is_active"].toBool());

    // A plan the dashboard does not know shows the hint and is sent back unchanged.
    OffersRig unknown;
    QVariantMap odd = stored;
    odd.insert("plan_id", "p-old");
    unknown.load({odd}, {QVariantMap{{"id", "t1"}, {"username", "marco"}}});
    OwnerOfferEditor* oddEditor = unknown.offers->showOfferModal(odd);
    // Index -1 means nothing is selected, which is what lets the placeholder show. The unknown id
    // must survive this, or saving would silently take the offer off its plan.
    EXPECT_EQ(oddEditor->planBox()->currentIndex(), -1);
    EXPECT_EQ(oddEditor->planBox()->placeholderText(), "Tutti i Piani");
    oddEditor->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return unknown.writes("PUT").size() == 1; }));
    EXPECT_EQ(unknown.writes("PUT").first().json()["plan_id"].toString(), "p-old");

    // Emptying the limit of an offer that has one sends none; a failed save keeps the sheet.
    OffersRig failing;
    failing.app.backend().on("PUT", "/api/owner/offers/:id", Reply::json(QJsonObject{{"detail", "x"}}, 500));
    failing.load({stored}, {QVariantMap{{"id", "t1"}, {"username", "marco"}}});
    OwnerOfferEditor* again = failing.offers->showOfferModal(stored);
    again->limitField()->setText("");
    again->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return failing.snack().startsWith("Errore: "); }));
    // Here the key is absent, whereas a new offer without a usable limit sends it as null.
    EXPECT_FALSE(failing.writes("PUT").first().json().toObject().contains("max_redemptions"));
    EXPECT_FALSE(failing.overlay->sheets().isEmpty());
    // A failed save must not ask for a reload, and the sheet stays open with what was typed.
    EXPECT_TRUE(failing.reloads.isEmpty());
}

TEST(OwnerOffers, DeletingAsksFirstThenReloads)
{
    OffersRig rig;
    rig.load({offersJsonMap(R"({"id":"o3","title":"Black Friday"})")});
    // Plays the person answering the confirmation: waits for the dialog, checks that it names the
    // offer, then presses the button with exactly this text. A text that matches no button fails
    // the test instead of passing quietly.
    auto answer = [&](const QString& button) {
        EXPECT_TRUE(waitUntil([&] { return !rig.overlay->sheets().isEmpty(); }));
        // The last sheet is the one opened most recently.
        AppSheet* dialog = rig.overlay->sheets().last();
        const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
        bool asked = false;
        for (QLabel* l : labels)
            asked = asked || l->text() == QStringLiteral("Eliminare \"Black Friday\"?");
        EXPECT_TRUE(asked);
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->text() == button) {
                // Returns straight after the click, since the answer closes the dialog and the
                // remaining buttons in the list should not be touched after that.
                b->click();
                return;
            }
        ADD_FAILURE() << "no button " << button.toStdString();
    };
    rig.cards().first()->deleteButton()->click();
    answer("Annulla");
    // The first dialog has to be gone before the second tap, or the next answer() could find the
    // old one and press its button.
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().isEmpty(); }));
    EXPECT_TRUE(rig.writes("DELETE").isEmpty());

    rig.cards().first()->deleteButton()->click();
    answer("Elimina");
    ASSERT_TRUE(waitUntil([&] { return rig.writes("DELETE").size() == 1; }));
    EXPECT_EQ(rig.writes("DELETE").first().path, "/api/owner/offers/o3");
    ASSERT_TRUE(waitUntil([&] { return rig.reloads.size() == 1; }));
    EXPECT_TRUE(rig.reloads.first());
}

TEST(OwnerOffers, AFailedPictureUploadSavesNothing)
{
    TestApp app;
    // The offer route below would accept a POST, so if none arrives it is the refused upload that
    // stopped the save.
    clientops::StorageStandIn storage(app, {}, 1);   // the first signed URL is refused
    app.backend().on("POST", "/api/owner/offers", Reply::json(QJsonObject{{"id", "new"}}));
    QWidget window;
    window.resize(700, 900);
    auto* zone = new OwnerProductsZone(&window);
    auto* overlay = new OverlayHost(&window);
    window.show();
    // No data is set here; the editor for a new offer opens without it.
    OwnerOffers* offers = OwnerOffers::attach(zone, {&app.container(), [](bool) {}}, &window);
    OwnerOfferEditor* editor = offers->showOfferModal();
    editor->titleField()->setText("Estate");
    editor->discountField()->setText("20");
    editor->publishSwitch()->setChecked(true);
    editor->banner().setPickedImage("BYTES", "a.png");
    editor->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText().startsWith("Upload immagine fallito: "); }));
    // The picture is uploaded before the offer is written, so a failed upload leaves no offer
    // behind without its image.
    EXPECT_TRUE(app.backend().requestsTo("POST", "/api/owner/offers").isEmpty());
    EXPECT_FALSE(overlay->sheets().isEmpty());
    // The picked bytes are kept, so saving again from the open sheet still has the picture.
    EXPECT_TRUE(editor->banner().imageBytes.has_value());
}

TEST(OwnerOffers, TheEditorOutlivesTheDashboardThatOpenedIt)
{
    TestApp app;
    app.backend().on("POST", "/api/owner/offers", Reply::json(QJsonObject{{"id", "new"}}));
    app.backend().on("GET", "/api/community/pinned", Reply::json(QJsonObject{}));
    QWidget window;
    window.resize(700, 900);
    // The overlay belongs to the window, not to the dashboard, which is why the sheet lives on
    // when the dashboard is deleted.
    auto* overlay = new OverlayHost(&window);
    auto* dashboard = new QWidget(&window);
    auto* zone = new OwnerProductsZone(dashboard);
    window.show();
    int reloads = 0;
    OwnerOffers* offers = OwnerOffers::attach(zone, {&app.container(), [&](bool) { ++reloads; }}, dashboard);
    OwnerOfferEditor* editor = offers->showOfferModal();
    ASSERT_TRUE(waitUntil([&] { return !overlay->sheets().isEmpty(); }));
    // From here on the offers pointer is dangling and only the editor may be used. Its save must
    // not depend on anything the dashboard owned.
    delete dashboard;   // the zone and its offers go; the sheet stays on the window
    editor->titleField()->setText("Estate");
    editor->discountField()->setText("10");
    editor->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return app.backend().requestsTo("POST", "/api/owner/offers").size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    // The reload callback belonged to the deleted dashboard, so a successful save must not call
    // it.
    EXPECT_EQ(reloads, 0);
    // The pinned posts are still read again after the save, so that refresh does not hang on the
    // dashboard.
    EXPECT_TRUE(waitUntil([&] { return app.backend().requestsTo("GET", "/api/community/pinned").size() == 1; }));
}
