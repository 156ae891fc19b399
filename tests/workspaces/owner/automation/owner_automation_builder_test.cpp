#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/in_screen_spotlight.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/owner/automation/owner_automation_builder.h"
#include "workspaces/owner/automation/owner_automation_catalog.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTextCursor>
#include <QTimeEdit>

#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::waitUntil;

namespace {

// The order is part of the check: an edited record must be sent with all eight keys in exactly
// this sequence.
const char* const kBuilderBodyKeys[] = {"name",          "trigger_type",     "message_template", "is_enabled",
                                        "delivery_methods", "linked_offer_id", "send_hour",        "trigger_config"};

// A signed-in owner and the builder open as a page of the window's overlay; the result it
// closed with, once it closed.
struct BuilderRig {
    // Declared first and so destroyed last, after the window whose page uses its container.
    testutil::TestApp app;
    QWidget window;
    // Both pointers turn null by themselves once the widget they point to is destroyed.
    QPointer<AppSheet> sheet;
    QPointer<OwnerAutomationBuilderScreen> b;
    // Three states: no value while the page is open, an invalid QVariant when it closed without
    // saving, and true after a save.
    std::optional<QVariant> result;

    // Without a record the page starts a new automation; with one it edits it. The replies are
    // registered before the page is built, because the page asks for the offers on its own.
    explicit BuilderRig(std::optional<QVariantMap> record = std::nullopt, bool runTour = false,
                        const QJsonArray& offers = {})
    {
        app.storeSession("tok-o", testutil::TestApp::storedUser("O1", "laura", "tok-o", "owner"));
        app.backend().on("GET", "/api/owner/offers", Reply::json(offers));
        app.backend().on("POST", "/api/owner/automated-messages", Reply::json(QJsonObject{{"id", "a9"}}));
        app.backend().on("PUT", "/api/owner/automated-messages/:id", Reply::json(QJsonObject{}));
        // The session must be restored before the builder is made, so that it starts with the
        // owner signed in.
        auto auth = app.container().read(authProvider);
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        window.resize(900, 800);
        new OverlayHost(&window);
        window.show();
        b = new OwnerAutomationBuilderScreen(app.container(), std::move(record), runTour);
        SheetOptions options;
        options.isScrollControlled = true;
        options.maxHeight = 800;
        sheet = OverlayHost::of(&window)->openSheet(b, AppColors::background, options);
        QObject::connect(sheet, &AppSheet::finished, [this](const QVariant& r) { result = r; });
        // This waits for the request, not for its answer to be taken in. A test that needs the
        // offers must also wait for offerCount().
        EXPECT_TRUE(waitUntil([&] { return app.backend().requestsTo("GET", "/api/owner/offers").size() == 1; }));
        QApplication::processEvents();
    }
    OverlayHost* overlay() { return OverlayHost::of(&window); }
    // Matches by the start of the path, so it finds a POST to the collection as well as a PUT with
    // an id at the end.
    QList<RecordedRequest> writes(const QString& method)
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest& r : app.backend().requests())
            if (r.method == method && r.path.startsWith(QLatin1String("/api/owner/automated-messages")))
                out << r;
        return out;
    }
    // The keys of a request's body in the order they were sent.
    static QStringList keysInOrder(const RecordedRequest& r)
    {
        QStringList out;
        // Works on the raw bytes, because a parsed QJsonObject keeps its keys sorted and the sent
        // order would be lost.
        const QByteArray body = r.body;
        for (const char* key : kBuilderBodyKeys) {
            // Finds the first place where the quoted key is followed directly by a colon, so the
            // body must be compact JSON. A key that was not sent gives -1 and is left out of the
            // list.
            const qsizetype at = body.indexOf(QByteArray("\"") + key + "\":");
            if (at >= 0)
                out << QString::fromLatin1(key) + QLatin1Char('@') + QString::number(at);
        }
        // Each entry carries its offset after an @. For a body starting
        // {"name":"x","trigger_type": the entries are name@1 and trigger_type@12. The offsets are
        // compared as numbers, since as text 100 would come before 12.
        std::sort(out.begin(), out.end(), [](const QString& x, const QString& y) {
            return x.section(QLatin1Char('@'), 1).toInt() < y.section(QLatin1Char('@'), 1).toInt();
        });
        // Takes the offset off again, so that name@1 becomes name.
        for (QString& k : out)
            k = k.section(QLatin1Char('@'), 0, 0);
        return out;
    }
    // Recognises the time picker by the object name of the sheet's content, as the builder itself
    // is a sheet in the same overlay. Null means that no picker is open, so the tests can wait for
    // its opening and its closing.
    AppSheet* picker()
    {
        for (AppSheet* s : overlay()->sheets())
            if (s->content() && s->content()->objectName() == QLatin1String("timePickerDialog"))
                return s;
        return nullptr;
    }
    // The columns are numbered like the steps, so column 0 asks for step 0. The builder may refuse
    // the move.
    void tapIndicator(int column)
    {
        QTest::mouseClick(b->stepIndicator(), Qt::LeftButton, {}, b->stepIndicator()->columnCenter(column));
    }
    // Empty while no tour is showing, so it can be called at any moment.
    QString tourButtonLabel() { return b->spotlight() ? b->spotlight()->nextButton()->text() : QString(); }
};

QVariantMap builderRecord(const QJsonObject& o)
{
    return o.toVariantMap();
}

// The model cards stand in catalogue order, so this index also picks the card. The title must be
// spelled as in the catalogue: the callers use the index without checking for -1.
int recipeIndex(const QString& title)
{
    for (int i = 0; i < automationRecipes().size(); ++i)
        if (automationRecipes()[i].title == title)
            return i;
    return -1;
}

// The same for the trigger cards, found by their type because that is what the records store.
int triggerIndex(const QString& type)
{
    for (int i = 0; i < automationTriggers().size(); ++i)
        if (automationTriggers()[i].type == type)
            return i;
    return -1;
}

} // namespace

// Fixes the texts and numbers that the other tests build on, together with the rules for offer
// badges and for the picker's starting time.
TEST(AutomationBuilder, CataloguesAsTheOwnerSeesThem)
{
    ASSERT_EQ(automationTriggers().size(), 7);
    ASSERT_EQ(automationRecipes().size(), 6);
    // Written as type=default in catalogue order, so one comparison covers which triggers have a
    // threshold, their sequence and their defaults. Five of the seven have one.
    QStringList withThreshold;
    for (const AutomationTrigger& t : automationTriggers())
        if (t.hasThreshold)
            withThreshold << t.type + QLatin1Char('=') + QString::number(t.defaultThreshold);
    EXPECT_EQ(withThreshold, (QStringList{"days_inactive=5", "subscription_canceled=7", "payment_failed=3",
                                          "upcoming_appointment=24", "subscription_expiring=7"}));
    // The ending includes the variation selector U+FE0F; the emoji without it would not match.
    EXPECT_TRUE(automationTriggerOf("missed_workout")->defaultTemplate.endsWith(QString::fromUtf8("\U0001F3CB\uFE0F")));
    EXPECT_EQ(automationRecipes()[0].messageTemplate, automationTriggerOf("days_inactive")->defaultTemplate);
    EXPECT_EQ(automationPlaceholderLabel("{discount_symbol}"), QString::fromUtf8("Simbolo (% / €)"));
    // A placeholder without a label of its own comes back unchanged.
    EXPECT_EQ(automationPlaceholderLabel("{expiration_date}"), "{expiration_date}");
    struct Badge {
        QJsonObject offer;
        const char* shown;
    };
    // A percentage loses its decimals, so 15.5 gives 15% and 99.9 gives 99%, while a fixed amount
    // is rounded, so 39.5 gives €40. An offer without a discount type is shown as an amount in
    // euros.
    for (const Badge& c : {Badge{{{"discount_type", "percent"}, {"discount_value", 15.5}}, "15%"},
                           Badge{{{"discount_type", "percent"}, {"discount_value", 99.9}}, "99%"},
                           Badge{{{"discount_type", "fixed"}, {"discount_value", 39.5}}, "€40"},
                           Badge{{{"discount_value", 12}}, "€12"}})
        EXPECT_EQ(automationOfferBadge(c.offer.toVariantMap()), QString::fromUtf8(c.shown));
    struct Start {
        const char* stored;
        int hour, minute;
    };
    // Seconds are ignored and missing or unreadable minutes count as 0. An unreadable hour gives
    // 10:00 as a whole: in "xx:15" the 15 is dropped too.
    for (const Start& c : {Start{"08:30:00", 8, 30}, Start{"07:05", 7, 5}, Start{"9", 9, 0}, Start{"xx:15", 10, 0},
                           Start{"18:yy", 18, 0}}) {
        const AutomationClock got = automationPickerStart(QString::fromLatin1(c.stored));
        EXPECT_EQ(got.hour, c.hour) << c.stored;
        EXPECT_EQ(got.minute, c.minute) << c.stored;
    }
}

// One long walk on a single page: each part starts from the step, name and trigger that the part
// before left behind.
TEST(AutomationBuilder, TriggersModelsAndTheBackArrow)
{
    BuilderRig rig;
    OwnerAutomationBuilderScreen* b = rig.b;
    EXPECT_EQ(b->titleLabel()->text(), "Nuova Automazione");
    EXPECT_FALSE(b->stepIndicator()->isVisible());
    ASSERT_EQ(b->triggerCards().size(), 7);
    // A typed name stays when a trigger is chosen.
    b->nameField()->setText("Mia regola");
    b->triggerCards()[triggerIndex("days_inactive")]->click();
    EXPECT_EQ(b->step(), 1);
    EXPECT_EQ(b->nameField()->text(), "Mia regola");
    EXPECT_EQ(b->messageField()->toPlainText(), automationTriggerOf("days_inactive")->defaultTemplate);
    EXPECT_TRUE(b->stepIndicator()->isVisible());
    EXPECT_TRUE(b->triggerChip()->isVisible());
    // The owner moves the threshold and types; picking a trigger again through the indicator
    // resets both.
    b->thresholdSlider()->setSliderDown(true);
    // Set between press and release, which emit the slider's own signals, so the change reaches
    // the builder as a drag would.
    b->thresholdSlider()->setValue(12);
    b->thresholdSlider()->setSliderDown(false);
    EXPECT_EQ(b->threshold(), 12);
    EXPECT_EQ(b->thresholdNumber()->text(), "12");
    b->messageField()->setPlainText("scritto a mano");
    rig.tapIndicator(0);
    EXPECT_EQ(b->step(), 0);
    EXPECT_EQ(b->triggerType(), "days_inactive"); // kept while going back this way
    b->triggerCards()[triggerIndex("days_inactive")]->click();
    // The threshold returns to the catalogue's 5 from the 12 set by hand, although the same
    // trigger was chosen again.
    EXPECT_EQ(b->threshold(), 5);
    EXPECT_EQ(b->messageField()->toPlainText(), automationTriggerOf("days_inactive")->defaultTemplate);
    // An empty name takes the trigger's title.
    b->goBack();
    EXPECT_EQ(b->step(), 0);
    // Going back this way forgets the trigger, unlike the tap on the indicator above.
    EXPECT_EQ(b->triggerType(), "");
    b->nameField()->clear();
    b->triggerCards()[triggerIndex("payment_failed")]->click();
    EXPECT_EQ(b->nameField()->text(), "Pagamento Fallito");
    // A model always replaces the name and leads to the message.
    b->goBack();
    b->nameField()->setText("Scritto");
    // The typed "Scritto" is lost here, whereas a trigger card left "Mia regola" alone.
    b->recipeCards()[recipeIndex("Pagamento Fallito")]->click();
    EXPECT_EQ(b->step(), 2);
    EXPECT_EQ(b->nameField()->text(), "Pagamento Fallito");
    EXPECT_EQ(b->threshold(), 3);
    b->backButton()->click();
    EXPECT_EQ(b->step(), 1); // the trigger has a threshold
    b->backButton()->click();
    EXPECT_EQ(b->step(), 0);
    // This model has no conditions to set, so the arrow from its message skips step 1 and lands on
    // step 0.
    b->recipeCards()[recipeIndex("No-Show Appuntamento")]->click();
    EXPECT_EQ(b->step(), 2);
    b->backButton()->click();
    EXPECT_EQ(b->step(), 0);
    EXPECT_EQ(b->triggerType(), "");
    EXPECT_FALSE(b->stepIndicator()->isVisible());
    EXPECT_FALSE(b->triggerChip()->isVisible());
    // The steps back so far stayed inside the page; none of them closed it.
    EXPECT_FALSE(rig.result.has_value());
    // From step 0 the arrow leaves without a result; nothing was sent.
    b->backButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.result.has_value(); }));
    // The page did close, but with an invalid value, which tells a caller that nothing was saved.
    EXPECT_FALSE(rig.result->isValid());
    EXPECT_TRUE(rig.writes("POST").isEmpty());
}

// Opens each record and saves it untouched, to show that passing through the builder does not
// alter a stored threshold beyond dropping its decimals.
TEST(AutomationBuilder, EditedRecordsReadAndSaveTheirThreshold)
{
    struct Case {
        QJsonObject record;
        const char* number; // the large number; "" when the trigger has no threshold
        int thumb;
        QJsonObject config;
    };
    // Without a stored threshold both triggers read 5, even the appointment one whose catalogue
    // default is 24. The stored 45 lies beyond the slider, so the thumb stops at 30 while the
    // number and the saved value stay 45. The appointment trigger reads only hours_before: 48.9
    // becomes 48 and the stray days_threshold is not sent back. The last trigger has no threshold,
    // so its stored one is dropped and an empty object is saved.
    const Case cases[] = {
        {{{"id", "a1"}, {"trigger_type", "days_inactive"}, {"message_template", "ciao"}}, "5", 5,
         QJsonObject{{"days_threshold", 5}}},
        {{{"id", "a1"}, {"trigger_type", "upcoming_appointment"}, {"message_template", "ciao"}}, "5", 5,
         QJsonObject{{"hours_before", 5}}},
        {{{"id", "a1"}, {"trigger_type", "days_inactive"}, {"message_template", "ciao"},
          {"trigger_config", QJsonObject{{"days_threshold", 45}}}},
         "45", 30, QJsonObject{{"days_threshold", 45}}},
        {{{"id", "a1"}, {"trigger_type", "upcoming_appointment"}, {"message_template", "ciao"},
          {"trigger_config", QJsonObject{{"hours_before", 48.9}, {"days_threshold", 2}}}},
         "48", 48, QJsonObject{{"hours_before", 48}}},
        {{{"id", "a1"}, {"trigger_type", "missed_workout"}, {"message_template", "ciao"},
          {"trigger_config", QJsonObject{{"days_threshold", 2}}}},
         "", 0, QJsonObject{}},
    };
    for (const Case& c : cases) {
        // Names the record in any failure below, as the same checks run for all the cases.
        SCOPED_TRACE(QJsonDocument(c.record).toJson(QJsonDocument::Compact).toStdString());
        BuilderRig rig(builderRecord(c.record));
        OwnerAutomationBuilderScreen* b = rig.b;
        EXPECT_EQ(b->titleLabel()->text(), "Modifica Automazione");
        EXPECT_EQ(b->step(), 1);
        if (*c.number) {
            ASSERT_TRUE(b->thresholdNumber());
            EXPECT_EQ(b->thresholdNumber()->text(), c.number);
            EXPECT_EQ(b->thresholdSlider()->value(), c.thumb);
        } else {
            // Without a threshold the slider is not merely hidden: there is none.
            EXPECT_EQ(b->thresholdSlider(), nullptr);
        }
        b->continueButton()->click();
        ASSERT_EQ(b->step(), 2);
        EXPECT_EQ(b->saveButton()->text(), "Salva Modifiche");
        b->saveButton()->click();
        ASSERT_TRUE(waitUntil([&] { return rig.result.has_value(); }));
        EXPECT_EQ(*rig.result, QVariant(true));
        const auto puts = rig.app.backend().requestsTo("PUT", "/api/owner/automated-messages/a1");
        // One save sends exactly one request, to the address with the record's own id.
        ASSERT_EQ(puts.size(), 1);
        EXPECT_EQ(puts.first().json()["trigger_config"].toObject(), c.config);
        // The whole body goes out, although these records hold no more than four fields.
        EXPECT_EQ(BuilderRig::keysInOrder(puts.first()), QStringList(std::begin(kBuilderBodyKeys), std::end(kBuilderBodyKeys)));
    }
}

// Each record has its own block, so the first page and its backend are gone before the second is
// built.
TEST(AutomationBuilder, EditingBlankMessagesUnknownTriggersAndTheBackArrow)
{
    {
        // A blank message sends nothing; the arrow then leaves at once from the message step.
        BuilderRig rig(builderRecord({{"id", "a2"}, {"name", "Vuota"}, {"trigger_type", "days_inactive"},
                                      {"message_template", "   "}}));
        rig.b->continueButton()->click();
        rig.b->saveButton()->click();
        // Gives a save started by mistake the chance to show up before the checks that nothing was
        // sent.
        QApplication::processEvents();
        EXPECT_FALSE(rig.b->isSaving());
        EXPECT_TRUE(rig.writes("PUT").isEmpty());
        // For a new automation the same arrow led from the message back to an earlier step; when
        // editing it closes the page.
        rig.b->backButton()->click();
        ASSERT_TRUE(waitUntil([&] { return rig.result.has_value(); }));
        EXPECT_FALSE(rig.result->isValid());
    }
    {
        // An unknown trigger opens on the conditions step, keeps its texts and cannot go on.
        BuilderRig rig(builderRecord({{"id", "a3"}, {"name", "Futura"}, {"trigger_type", "birthday"},
                                      {"message_template", "Auguri!"}}));
        EXPECT_EQ(rig.b->step(), 1);
        // The stored type is not in the catalogue, so the builder holds no trigger at all instead
        // of an unknown one.
        EXPECT_EQ(rig.b->triggerType(), "");
        EXPECT_EQ(rig.b->nameField()->text(), "Futura");
        EXPECT_EQ(rig.b->continueButton(), nullptr);
        // With no button to continue, the indicator is the other way to the message step, and it
        // must refuse as well.
        rig.tapIndicator(2);
        EXPECT_EQ(rig.b->step(), 1);
        EXPECT_TRUE(rig.b->summaryText()->text().contains("non è più disponibile"));
        rig.b->backButton()->click();
        ASSERT_TRUE(waitUntil([&] { return rig.result.has_value(); }));
    }
}

// Fixes what a new automation sends when the owner chooses nothing but the trigger.
TEST(AutomationBuilder, NewAutomationBodyNamesTheTriggerWhenUnnamed)
{
    BuilderRig rig;
    rig.b->triggerCards()[triggerIndex("missed_workout")]->click();
    // The card has just filled in the trigger's title. Clearing it shows that the title is put
    // back in the body when saving.
    rig.b->nameField()->clear();
    // The button is there even though this trigger has no threshold.
    rig.b->continueButton()->click();
    EXPECT_EQ(rig.b->saveButton()->text(), "Crea Automazione");
    rig.b->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.result.has_value(); }));
    const auto posts = rig.writes("POST");
    ASSERT_EQ(posts.size(), 1);
    const QJsonObject body = posts.first().json().toObject();
    EXPECT_EQ(body["name"].toString(), "Allenamento Mancato");
    EXPECT_EQ(body["trigger_config"].toObject(), QJsonObject{});
    EXPECT_EQ(body["delivery_methods"].toArray(), QJsonArray{"in_app"});
    // A missing key would read as undefined, for which isNull() is false. So the check also proves
    // that the key is sent with an explicit null, as for the hour below.
    EXPECT_TRUE(body["linked_offer_id"].isNull());
    EXPECT_TRUE(body["send_hour"].isNull());
    EXPECT_EQ(body["is_enabled"].toBool(), true);
}

// The chips and the drops all work on the same field, so each expected text contains the result of
// the insertions before it.
TEST(AutomationBuilder, PlaceholdersGoInAtTheCaretByTapAndByDrop)
{
    BuilderRig rig;
    OwnerAutomationBuilderScreen* b = rig.b;
    b->recipeCards()[recipeIndex("Riattiva Inattivi")]->click();
    ASSERT_EQ(b->step(), 2);
    AutomationMessageField* field = b->messageField();
    ASSERT_EQ(b->variableChips().size(), 5);
    EXPECT_EQ(b->variableChips()[0]->label(), "Nome Cliente");
    // Right after the text was replaced the caret is unknown: the end.
    field->replaceText("Ciao amico");
    b->variableChips()[4]->click(); // {gym_name}
    EXPECT_EQ(field->toPlainText(), "Ciao amico{gym_name}");
    // The first word selected left to right: the placeholder before it, the word kept, the
    // caret after the placeholder; a second tap goes right after the first.
    QTextCursor c(field->document());
    c.setPosition(0);
    // The anchor stays at 0 and the caret goes to 4, with "Ciao" selected. The placeholder must go
    // in at the start of the selection, not at the caret, and must not replace the word.
    c.setPosition(4, QTextCursor::KeepAnchor);
    field->setTextCursor(c);
    b->variableChips()[0]->click();
    EXPECT_EQ(field->toPlainText(), "{client_name}Ciao amico{gym_name}");
    // {client_name} is 13 characters long and went in at 0, so the caret stands at 13, where the
    // next placeholder then goes.
    EXPECT_EQ(field->textCursor().position(), 13);
    EXPECT_FALSE(field->textCursor().hasSelection());
    b->variableChips()[1]->click();
    EXPECT_EQ(field->toPlainText(), "{client_name}{days_inactive}Ciao amico{gym_name}");

    // A drop goes in at the caret, not where it lands; the glow shows while hovering only.
    field->replaceText("Ciao , a presto");
    QTextCursor caret(field->document());
    // Position 5 is just after "Ciao " and before the comma.
    caret.setPosition(5);
    field->setTextCursor(caret);
    // The drag events only borrow the data, so it must live until the drop is handled and the test
    // deletes it at the end.
    auto* mime = new QMimeData;
    mime->setData(AutomationVariableChip::mimeType(), "{trainer_name}");
    // A point in the far corner, well away from the caret: text inserted where the drop lands
    // would end up elsewhere and fail the comparison.
    const QPoint far = field->viewport()->rect().bottomRight() - QPoint(4, 4);
    // Enter, move and drop are sent in the order of a real drag, and to the viewport, which is the
    // part of a scrolling text field that receives them.
    QDragEnterEvent enter(far, Qt::CopyAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(field->viewport(), &enter);
    EXPECT_TRUE(field->isHovered());
    QDragMoveEvent move(far, Qt::CopyAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(field->viewport(), &move);
    QDropEvent drop(QPointF(far), Qt::CopyAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(field->viewport(), &drop);
    EXPECT_FALSE(field->isHovered());
    EXPECT_EQ(field->toPlainText(), "Ciao {trainer_name}, a presto");
    delete mime;
}

// Links an offer to a model, switches the delivery methods on and off, then checks that the saved
// body agrees with what was chosen.
TEST(AutomationBuilder, DeliveryMethodsOffersAndTheSummary)
{
    // The second offer is inactive. It is loaded like the others but must not be offered as a
    // choice.
    const QJsonArray offers{
        QJsonObject{{"id", "o1"}, {"title", "Studenti"}, {"is_active", true}, {"discount_type", "percent"},
                    {"discount_value", 15.5}},
        QJsonObject{{"id", "o2"}, {"title", "Vecchia"}, {"is_active", false}, {"discount_type", "percent"},
                    {"discount_value", 10}},
        QJsonObject{{"id", "o3"}, {"title", "Estate"}, {"is_active", true}, {"discount_type", "fixed"},
                    {"discount_value", 39.6}},
    };
    BuilderRig rig(std::nullopt, false, offers);
    OwnerAutomationBuilderScreen* b = rig.b;
    // All three are counted here, the inactive one too; the box below lists the two active ones
    // after the entry for no offer.
    ASSERT_TRUE(waitUntil([&] { return b->offerCount() == 3; }));
    b->recipeCards()[recipeIndex("Recupera Ex-Clienti")]->click();
    ASSERT_EQ(b->step(), 2);
    ASSERT_TRUE(b->offerBox()->isVisibleTo(b));
    QStringList entries;
    for (int i = 0; i < b->offerBox()->count(); ++i)
        entries << b->offerBox()->itemText(i);
    // The badge rules apply here too: 15.5 percent shows as 15% and 39.6 euros as €40.
    EXPECT_EQ(entries, (QStringList{"Nessuna offerta", "15%  Studenti", QString::fromUtf8("€40  Estate")}));
    EXPECT_FALSE(b->offerChips().first()->isVisibleTo(b));
    b->offerBox()->setCurrentIndex(1);
    // Changing the index from code does not emit activated, which stands for a choice by the user,
    // so the test emits it. Index 1 is the first offer, o1.
    Q_EMIT b->offerBox()->activated(1);
    EXPECT_EQ(b->linkedOfferId(), std::optional<QString>("o1"));
    EXPECT_TRUE(b->offerChips().first()->isVisibleTo(b));

    // The summary names the in-app notification only while it is chosen.
    EXPECT_TRUE(b->summaryText()->text().contains("una notifica in-app"));
    // Finds a row by its key. The cast on the last line gives both returns the same pointer type,
    // which the lambda needs to deduce its result.
    const auto row = [&](const char* key) {
        for (AutomationDeliveryRow* r : b->deliveryRows())
            if (r->key() == QLatin1String(key))
                return r;
        return static_cast<AutomationDeliveryRow*>(nullptr);
    };
    // At least one method must remain, so a tap on the only chosen row has no effect.
    row("in_app")->click(); // the last one stays
    EXPECT_EQ(b->deliveryMethods(), QStringList{"in_app"});
    EXPECT_TRUE(row("in_app")->isSelected());
    // With email chosen first, in_app is no longer the last one and can be switched off.
    row("email")->click();
    row("in_app")->click();
    EXPECT_EQ(b->deliveryMethods(), QStringList{"email"});
    EXPECT_FALSE(b->summaryText()->text().contains("in-app"));
    // The apostrophe may be written as an HTML entity in the label, so both spellings are
    // accepted.
    EXPECT_TRUE(b->summaryText()->text().contains("un&#39;email") || b->summaryText()->text().contains("un'email"));
    row("whatsapp")->click();
    row("in_app")->click();
    // The list follows the order of the taps: in_app was first, was removed and now comes last.
    // The saved body keeps this order.
    EXPECT_EQ(b->deliveryMethods(), (QStringList{"email", "whatsapp", "in_app"}));
    b->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.result.has_value(); }));
    const QJsonObject body = rig.writes("POST").first().json().toObject();
    EXPECT_EQ(body["delivery_methods"].toArray(), (QJsonArray{"email", "whatsapp", "in_app"}));
    EXPECT_EQ(body["linked_offer_id"].toString(), "o1");
    // The threshold was never touched, so the 7 days that came with the model are sent.
    EXPECT_EQ(body["trigger_config"].toObject(), (QJsonObject{{"days_threshold", 7}}));
}

// The first block turns the hour on, cancels, confirms and turns it off; the second starts from a
// stored hour.
TEST(AutomationBuilder, TheSendHourPicker)
{
    {
        BuilderRig rig;
        OwnerAutomationBuilderScreen* b = rig.b;
        b->recipeCards()[recipeIndex("Riattiva Inattivi")]->click();
        EXPECT_EQ(b->sendHourTitle()->text(), "Orario libero");
        // Turned on, then dismissed: nothing changes.
        b->sendHourSwitch()->click();
        // Turning the switch on only opens the picker. The hour is set once the picker is
        // confirmed.
        ASSERT_TRUE(waitUntil([&] { return rig.picker() != nullptr; }));
        // With no hour stored the picker starts at 10:00.
        EXPECT_EQ(rig.picker()->findChild<QTimeEdit*>()->time(), QTime(10, 0));
        rig.picker()->close();
        ASSERT_TRUE(waitUntil([&] { return rig.picker() == nullptr; }));
        // Lets whatever follows the closing of the picker run, so that a late change would be seen
        // by the checks below.
        QApplication::processEvents();
        EXPECT_EQ(b->sendHourTitle()->text(), "Orario libero");
        EXPECT_FALSE(b->sendHour());
        EXPECT_FALSE(b->changeHourButton()->isVisibleTo(b));
        // Five past seven typed and confirmed.
        b->sendHourSwitch()->click();
        ASSERT_TRUE(waitUntil([&] { return rig.picker() != nullptr; }));
        rig.picker()->findChild<QTimeEdit*>()->setTime(QTime(7, 5));
        rig.picker()->findChild<QAbstractButton*>("timePickerOk")->click();
        ASSERT_TRUE(waitUntil([&] { return b->sendHour().has_value(); }));
        // Hour and minute are padded to two digits, so 7 and 5 give 07:05.
        EXPECT_EQ(b->sendHourTitle()->text(), "Invia alle 07:05");
        EXPECT_TRUE(b->sendHourSwitch()->isOn());
        // Off again clears it.
        b->sendHourSwitch()->click();
        // No wait is needed: turning the switch off clears the hour at once, without a picker.
        EXPECT_FALSE(b->sendHour());
        EXPECT_EQ(b->sendHourTitle()->text(), "Orario libero");
    }
    {
        // A stored time with seconds is shown as it is; "Cambia orario" opens at it.
        BuilderRig rig(builderRecord({{"id", "a4"}, {"trigger_type", "days_inactive"}, {"message_template", "x"},
                                      {"send_hour", "08:30:00"}}));
        rig.b->goToStep(2);
        EXPECT_EQ(rig.b->sendHourTitle()->text(), "Invia alle 08:30:00");
        ASSERT_TRUE(rig.b->changeHourButton()->isVisibleTo(rig.b));
        rig.b->changeHourButton()->click();
        ASSERT_TRUE(waitUntil([&] { return rig.picker() != nullptr; }));
        // The picker works in hours and minutes, so 08:30:00 opens as 08:30.
        EXPECT_EQ(rig.picker()->findChild<QTimeEdit*>()->time(), QTime(8, 30));
        rig.picker()->findChild<QAbstractButton*>("timePickerCancel")->click();
        ASSERT_TRUE(waitUntil([&] { return rig.picker() == nullptr; }));
        // After a cancel the stored text is untouched, seconds included, and not rewritten from
        // the picker's time.
        EXPECT_EQ(rig.b->sendHour(), std::optional<QString>("08:30:00"));
    }
}

// The record is edited before the failing save, so the checks can tell text that was kept from
// text read again from the record.
TEST(AutomationBuilder, AFailedSaveStaysOnTheMessageWithEverythingKept)
{
    BuilderRig rig(builderRecord({{"id", "a5"}, {"name", "Ci manchi"}, {"trigger_type", "days_inactive"},
                                  {"message_template", "Torna presto"}}));
    // Replaces the rig's good reply for the same address. The delay keeps the request open long
    // enough for the saving state to be checked.
    rig.app.backend().on("PUT", "/api/owner/automated-messages/:id",
                         Reply::json(QJsonObject{{"detail", "boom"}}, 500).withDelay(150));
    rig.b->continueButton()->click();
    rig.b->messageField()->setPlainText("Torna presto, {client_name}");
    rig.b->saveButton()->click();
    // The state changes within the click itself, before any answer, which is what shuts out a
    // second tap.
    EXPECT_TRUE(rig.b->isSaving());
    EXPECT_FALSE(rig.b->saveButton()->isEnabled());
    rig.b->saveButton()->click(); // ignored while it runs
    ASSERT_TRUE(waitUntil([&] { return !rig.b->isSaving(); }));
    // The second click sent nothing.
    EXPECT_EQ(rig.writes("PUT").size(), 1);
    EXPECT_EQ(rig.b->step(), 2);
    EXPECT_TRUE(rig.b->saveButton()->isEnabled());
    EXPECT_EQ(rig.b->messageField()->toPlainText(), "Torna presto, {client_name}");
    EXPECT_EQ(rig.b->nameField()->text(), "Ci manchi");
    // Only the start of the message is fixed; what follows it is left open.
    EXPECT_TRUE(rig.overlay()->currentSnackText().startsWith("Errore: "));
    EXPECT_FALSE(rig.result.has_value());
}

// tourStep() counts the tour's own steps, from 0 to 6, apart from the builder's three, and is -1
// when no tour runs. What the owner does in the builder can move the tour forward by more than one
// step.
TEST(AutomationBuilder, TheTourFollowsTheBuilder)
{
    {
        // A model on step 0 jumps to "Variabili dinamiche".
        BuilderRig rig(std::nullopt, true);
        ASSERT_TRUE(waitUntil([&] { return rig.b->tourStep() == 0; }));
        EXPECT_EQ(rig.b->spotlight()->titleText(), "Inizia da un modello");
        rig.b->recipeCards()[0]->click();
        // The model opened the message step, so the tour skips what concerns triggers and
        // conditions and goes from 0 to 4.
        EXPECT_EQ(rig.b->tourStep(), 4);
        EXPECT_EQ(rig.b->spotlight()->titleText(), "Variabili dinamiche");
        // The spotlight frames the chips' common parent, not a single chip.
        EXPECT_EQ(rig.b->spotlight()->step().target.data(), rig.b->variableChips()[0]->parentWidget());
    }
    {
        BuilderRig rig(std::nullopt, true);
        ASSERT_TRUE(waitUntil([&] { return rig.b->tourStep() == 0; }));
        rig.b->spotlight()->nextButton()->click();
        ASSERT_TRUE(waitUntil([&] { return rig.b->tourStep() == 1; }));
        // The tour waits for a trigger here: its own button stays disabled and says what to do
        // first.
        EXPECT_FALSE(rig.b->spotlight()->nextButton()->isEnabled());
        EXPECT_EQ(rig.tourButtonLabel(), "Scegli prima");
        // A trigger: the conditions step and tour step 3, waiting on "Continua".
        rig.b->triggerCards()[0]->click();
        // Choosing the trigger takes the tour from 1 straight to 3, in the same click.
        EXPECT_EQ(rig.b->tourStep(), 3);
        EXPECT_EQ(rig.tourButtonLabel(), "Tocca Continua");
        EXPECT_FALSE(rig.b->spotlight()->nextButton()->isEnabled());
        ASSERT_EQ(rig.b->spotlight()->step().extras.size(), 1);
        // The button that the tour is waiting for is listed as an extra of this step, next to its
        // main target.
        EXPECT_EQ(rig.b->spotlight()->step().extras.first().data(), rig.b->continueButton());
        rig.b->continueButton()->click();
        EXPECT_EQ(rig.b->tourStep(), 4);
        EXPECT_EQ(rig.tourButtonLabel(), "Avanti");
        // Back to step 0 through the indicator leaves the tour where it is.
        rig.tapIndicator(0);
        EXPECT_EQ(rig.b->tourStep(), 4);
        // The variables belong to the message step, so on step 0 the spotlight has nothing to
        // point at.
        EXPECT_EQ(rig.b->spotlight()->step().target.data(), nullptr);
        // The trigger is still chosen after going back through the indicator, so the message step
        // can be opened directly.
        rig.tapIndicator(2);
        // One tap for each tour step, with a wait in between because the move does not finish
        // within the click.
        for (int s = 5; s <= 6; ++s) {
            rig.b->spotlight()->nextButton()->click();
            ASSERT_TRUE(waitUntil([&] { return rig.b->tourStep() == s; }));
        }
        EXPECT_EQ(rig.tourButtonLabel(), "Fine");
        EXPECT_EQ(rig.b->spotlight()->step().target.data(), rig.b->saveButton());
        rig.b->spotlight()->nextButton()->click();
        ASSERT_TRUE(waitUntil([&] { return rig.b->tourStep() == -1; }));
        QApplication::processEvents();
        EXPECT_EQ(rig.b->spotlight(), nullptr);
        // The tour ended on the save button, yet closing it neither saved the automation nor
        // closed the page.
        EXPECT_TRUE(rig.writes("POST").isEmpty());
        EXPECT_FALSE(rig.result.has_value());
    }
    {
        // The back arrow during the tour ends it and steps back in the same tap.
        BuilderRig rig(std::nullopt, true);
        ASSERT_TRUE(waitUntil([&] { return rig.b->tourStep() == 0; }));
        // The trigger is chosen while the tour is still at 0, and it goes to 3 from there too.
        rig.b->triggerCards()[1]->click();
        ASSERT_EQ(rig.b->tourStep(), 3);
        rig.b->backButton()->click();
        EXPECT_EQ(rig.b->tourStep(), -1);
        EXPECT_EQ(rig.b->spotlight(), nullptr);
        EXPECT_EQ(rig.b->step(), 0);
        EXPECT_FALSE(rig.result.has_value());
    }
    {
        // Never while editing.
        BuilderRig rig(builderRecord({{"id", "a6"}, {"trigger_type", "days_inactive"}}), true);
        // Nothing is expected to happen, so there is no condition to wait for; two rounds of
        // events give a tour the time to start.
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(rig.b->tourStep(), -1);
        EXPECT_EQ(rig.b->spotlight(), nullptr);
    }
}

// Checks the block on its own, on both sides of its limit: two columns at 700 and one at 699.
TEST(AutomationBuilder, CardsSideBySideFromSevenHundred)
{
    QList<QWidget*> cards;
    for (int i = 0; i < 3; ++i)
        cards << new AutomationPickCard("*", QStringLiteral("Scheda %1").arg(i), "Testo", AppColors::primary, i == 0);
    AutomationTwoColumn block(cards);
    block.resize(700, 400);
    block.show();
    // The positions are checked along with the column count, because the cards move only when the
    // layout has run.
    ASSERT_TRUE(waitUntil([&] { return block.columns() == 2 && cards[1]->x() > cards[0]->x(); }));
    EXPECT_EQ(cards[0]->y(), cards[1]->y());
    EXPECT_EQ(cards[0]->width(), cards[1]->width());
    EXPECT_GT(cards[2]->y(), cards[0]->y()); // the odd one beside an empty cell
    EXPECT_EQ(cards[2]->x(), cards[0]->x());
    // One pixel less puts the cards below each other, each starting at the same x, with the first
    // as wide as the block.
    block.resize(699, 400);
    ASSERT_TRUE(waitUntil([&] { return block.columns() == 1 && cards[1]->y() > cards[0]->y(); }));
    EXPECT_EQ(cards[1]->x(), cards[0]->x());
    EXPECT_EQ(cards[0]->width(), 699);
}
