/*
 * Drives the whole facilities page through a rig with a scripted backend, clicking and typing as a
 * user would. The page reads one bundle with activity types and bookings, and selecting a type
 * then reads that type's facilities. Edits go through sheets and dialogs, and the tests check the
 * requests sent as well as what is shown afterwards. Answers arrive through the event loop, so a
 * test waits for a visible effect or a request count before checking. The rig's data has to be set
 * before the read that should see it.
 */
#include "facilities_test_rig.h"

#include "core/platform/provider_container.h"
#include "core/platform/realtime_client.h"
#include "kit/busy_button.h"
#include "kit/pull_refresh_area.h"
#include "kit/shimmer.h"
#include "support/standin_realtime.h"
#include "support/widget_lookup.h"
#include "workspaces/owner/facilities/owner_facilities_sections.h"
#include "workspaces/owner/facilities/owner_facility_bookings.h"
#include "workspaces/owner/facilities/owner_facility_sheets.h"

#include <QJsonDocument>
#include <QLabel>
#include <QScrollBar>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using facilitiestest::clickAt;
using facilitiestest::FacilitiesRig;
using standin::Reply;
using testutil::waitUntil;

namespace {

// Date and times are fixed, so bookings differ just by facility and client.
QJsonObject facilitiesBooking(const char* facility, const char* client)
{
    return QJsonObject{{"facility_name", facility}, {"date", "2026-12-17"}, {"start_time", "18:00"},
                       {"end_time", "19:00"}, {"client_name", client}};
}

// Types the text into a field as a user would.
void facilitiesType(QLineEdit* field, const QString& text)
{
    // A fatal assertion returns from this helper alone; the calling test goes on.
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // With the old text selected, the first key replaces it. An empty text has no key to send, so
    // Backspace removes the selection instead.
    field->selectAll();
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        QTest::keyClicks(field, text);
}

} // namespace

TEST(OwnerFacilitiesScreen, ABundleWithoutListsShowsBothEmptyStatesAndNoPlaceholder)
{
    FacilitiesRig rig;
    // The "activity_types" and "bookings" keys are left out on purpose: a missing list has to read
    // as an empty one, not as a bad bundle.
    rig.bundle = QJsonObject{{"facilities", QJsonArray{}}};
    // The delay keeps the first answer away long enough for the callback below to see the loading
    // view.
    rig.bundleDelayMs = 200;
    // Until the first bundle, only the list placeholder.
    OwnerFacilitiesScreen* screen = rig.open(QSize(800, 1000), [](OwnerFacilitiesScreen* s) {
        EXPECT_EQ(s->shownView(), "loading");
        EXPECT_TRUE(s->findChild<ListShimmer*>()->isVisible());
    });
    rig.bundleDelayMs = 0;
    EXPECT_EQ(screen->shownView(), "content");
    EXPECT_FALSE(screen->findChild<ListShimmer*>()->isVisible());
    const QStringList labels = testutil::visibleLabels(screen);
    EXPECT_TRUE(labels.contains("Nessun tipo di attività"));
    EXPECT_TRUE(labels.contains("Clicca \"+ Nuovo\" per iniziare"));
    EXPECT_TRUE(labels.contains("Nessuna prenotazione imminente"));
    EXPECT_FALSE(screen->facilitiesSection()->isVisible());
    EXPECT_FALSE(screen->hoursSection()->isVisible());
    EXPECT_FALSE(screen->bookingsList()->isVisible());
    // Narrow: the centred title and its caption.
    EXPECT_FALSE(screen->isWideLayout());
    // The title depends on the width: at 800 pixels it is the short one, at 1280 it is "Gestione
    // Strutture".
    EXPECT_EQ(screen->titleLabel()->text(), "Strutture");

    // A bundle of the wrong kind keeps what is shown; a good one replaces it.
    rig.bundle = QJsonObject{{"activity_types", QJsonArray{QJsonObject{{"id", 1}, {"name", "Yoga"}}}},
                             {"bookings", QJsonArray{facilitiesBooking("Sala A", "Giulia")}}};
    screen->loadAll(true);
    ASSERT_TRUE(waitUntil([&] { return screen->typeCards().size() == 1; }));
    // The 3 is not an object, which makes the whole bundle unusable. Its bookings list is well
    // formed but empty, so the one booking still shown below proves that the bundle is not applied
    // in part.
    rig.bundle = QJsonObject{{"activity_types", QJsonArray{3}}, {"bookings", QJsonArray{}}};
    const int before = rig.count("GET", "/api/owner/facilities-bundle");
    screen->loadAll(true);
    // The count goes up when the request is made, which can be before its answer is handled. The
    // turns of the event loop below give the page a chance to react before the test checks that
    // nothing changed.
    ASSERT_TRUE(waitUntil([&] { return rig.count("GET", "/api/owner/facilities-bundle") == before + 1; }));
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->typeCards().size(), 1);
    EXPECT_EQ(screen->bookings().size(), 1);

    // A pull reads the bundle again, forced; its spinner stays until the answer.
    rig.bundle = QJsonObject{{"activity_types", QJsonArray{}}, {"bookings", QJsonArray{}}};
    // Counted again here, since the reads above have already raised the number.
    const int beforePull = rig.count("GET", "/api/owner/facilities-bundle");
    Q_EMIT screen->pullArea()->refreshRequested();
    EXPECT_TRUE(screen->pullArea()->isRefreshing());
    // Both conditions are needed: the new content must be in place and the spinner gone.
    ASSERT_TRUE(waitUntil([&] { return screen->typeCards().isEmpty() && !screen->pullArea()->isRefreshing(); }));
    EXPECT_EQ(rig.count("GET", "/api/owner/facilities-bundle"), beforePull + 1);
    EXPECT_TRUE(testutil::visibleLabels(screen).contains("Nessun tipo di attività"));
}

TEST(OwnerFacilitiesScreen, ANumericTypeIdIsSelectedAgainstItsTextAndAFacilityWithoutSlotReads60)
{
    FacilitiesRig rig;
    // One id is a number and the other a text, as both forms have to work for selection and in
    // request paths.
    rig.bundle.insert("activity_types", QJsonArray{QJsonObject{{"id", 7}, {"name", "Tennis"}, {"emoji", "🎾"}},
                                                   QJsonObject{{"id", "8"}, {"name", "Padel"}}});
    rig.facilitiesOfType.insert("7", QJsonArray{QJsonObject{{"id", "f1"}, {"name", "Campo 1"}}});
    OwnerFacilitiesScreen* screen = rig.open(QSize(1280, 1000));
    EXPECT_TRUE(screen->isWideLayout());
    EXPECT_EQ(screen->titleLabel()->text(), "Gestione Strutture");
    ASSERT_EQ(screen->typeCards().size(), 2);
    clickAt(screen->typeCards().at(0));
    EXPECT_EQ(screen->selectedTypeId(), QString("7"));
    ASSERT_TRUE(waitUntil([&] { return screen->facilityRows().size() == 1; }));
    // The number 7 becomes the text "7" in the path.
    EXPECT_EQ(rig.count("GET", "/api/owner/facilities/7"), 1);
    EXPECT_TRUE(screen->typeCards().at(0)->isSelected());
    EXPECT_FALSE(screen->typeCards().at(1)->isSelected());
    EXPECT_TRUE(screen->facilitiesSection()->isVisible());
    EXPECT_EQ(screen->facilitiesHeader()->title(), "Tennis");
    // This facility has just an id and a name, so the summary is made of the defaults.
    EXPECT_EQ(screen->facilityRows().at(0)->summary(), "60min · Gratuito");

    clickAt(screen->facilityRows().at(0)->editButton());
    auto* sheet = rig.sheet<FacilitySheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "Modifica Struttura");
    // The form shows the default of 60 minutes for a facility without a slot, but leaves a missing
    // price empty instead of writing 0.
    EXPECT_EQ(sheet->slotInput()->text(), "60");
    EXPECT_EQ(sheet->priceInput()->text(), "");

    // The back chevron deselects the type.
    sheet->closeSheet();
    // Closing the sheet comes first so that the click reaches the page beneath it.
    clickAt(screen->facilitiesHeader()->square());
    EXPECT_FALSE(screen->selectedTypeId());
    EXPECT_FALSE(screen->facilitiesSection()->isVisible());
}

TEST(OwnerFacilitiesScreen, TypedNumbersAreReadWithTheCommaAndLettersAreRefusedAtTheField)
{
    FacilitiesRig rig;
    rig.bundle.insert("activity_types", QJsonArray{QJsonObject{{"id", "at-1"}, {"name", "Padel"}}});
    OwnerFacilitiesScreen* screen = rig.open();
    clickAt(screen->typeCards().at(0));
    // The type has no facilities, so there is no row to wait for; the number of finished loads
    // tells that the answer is in.
    ASSERT_TRUE(waitUntil([&] { return screen->facilityLoads() == 1; }));
    EXPECT_TRUE(testutil::visibleLabels(screen).contains("Nessuna struttura"));
    screen->showFacilityModal();
    auto* sheet = rig.sheet<FacilitySheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "Nuova Struttura");
    EXPECT_EQ(sheet->slotInput()->text(), "60");
    facilitiesType(sheet->nameInput(), "Campo Centrale");
    facilitiesType(sheet->slotInput(), "90");
    facilitiesType(sheet->priceInput(), "12,50");

    struct Refusal {
        const char* slot;
        const char* price;
        const char* capacity;
        const char* said;
    };
    // Each row has one bad field, and the last entry is a word its message must contain. All three
    // fields are retyped for every row, so a bad value from one row can't cause the refusal of the
    // next.
    const Refusal refusals[] = {{"90", "12,50", "abc", "partecipanti"},
                                {"novanta", "12,50", "", "durata"},
                                {"90", "12 euro", "", "prezzo"}};
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.said);
        facilitiesType(sheet->slotInput(), r.slot);
        facilitiesType(sheet->priceInput(), r.price);
        facilitiesType(sheet->capacityInput(), r.capacity);
        clickAt(sheet->saveButton());
        ASSERT_TRUE(waitUntil([&] { return !sheet->refusal().isEmpty(); }));
        EXPECT_TRUE(sheet->refusal().contains(r.said)) << sheet->refusal().toStdString();
        // The refusal comes before any request, and the sheet stays open for correction.
        EXPECT_EQ(rig.count("POST", "/api/owner/facilities"), 0);
        EXPECT_NE(rig.sheet<FacilitySheet>(), nullptr);
    }

    // An empty capacity leaves the key out; a double tap sends once.
    facilitiesType(sheet->slotInput(), "90");
    facilitiesType(sheet->priceInput(), "12,50");
    facilitiesType(sheet->capacityInput(), "");
    // Typing alone has cleared the last refusal; the save button has not been pressed again yet.
    EXPECT_TRUE(sheet->refusal().isEmpty());
    // The slow answer keeps the request running, so the second click falls while the button is
    // busy and disabled.
    rig.writeDelayMs = 300;
    clickAt(sheet->saveButton());
    ASSERT_TRUE(waitUntil([&] { return sheet->saveButton()->isBusy(); }));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    clickAt(sheet->saveButton());
    ASSERT_TRUE(waitUntil([&] { return screen->facilityRows().size() == 1; }));
    EXPECT_EQ(rig.count("POST", "/api/owner/facilities"), 1);
    const QJsonObject sent = rig.lastBody("POST", "/api/owner/facilities");
    // "12,50" is sent as the number 12.5, not as text.
    EXPECT_EQ(sent.value("price_per_slot").toDouble(), 12.5);
    EXPECT_EQ(sent.value("slot_duration").toInt(), 90);
    EXPECT_EQ(sent.value("activity_type_id").toString(), "at-1");
    EXPECT_FALSE(sent.contains("max_participants"));
    // The sheet closes itself after a successful save.
    EXPECT_EQ(rig.sheet<FacilitySheet>(), nullptr);
    EXPECT_EQ(screen->facilityRows().at(0)->summary(), "90min · €12.50");

    // Edited with a capacity: the PUT carries it and the row shows it.
    rig.writeDelayMs = 0;
    clickAt(screen->facilityRows().at(0)->editButton());
    sheet = rig.sheet<FacilitySheet>();
    ASSERT_NE(sheet, nullptr);
    // The field is filled from the stored number, so it shows "12.5" and not the "12,50" typed
    // before.
    EXPECT_EQ(sheet->priceInput()->text(), "12.5");
    facilitiesType(sheet->capacityInput(), "4");
    clickAt(sheet->saveButton());
    // The condition is tried repeatedly, and at(0) needs a row, so the check for an empty list has
    // to come first.
    ASSERT_TRUE(waitUntil([&] { return !screen->facilityRows().isEmpty()
                                       && screen->facilityRows().at(0)->summary() == "90min · €12.50 · Max 4"; }));
    // The id is read from the row because the test did not choose it when creating the facility.
    const QString id = screen->facilityRows().at(0)->facility().value("id").toString();
    const auto puts = rig.app.backend().requestsTo("PUT", "/api/owner/facilities/" + id);
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts.first().json().toObject().value("max_participants").toInt(), 4);
}

TEST(OwnerFacilitiesScreen, ActivityTypesAreCreatedAsTypedAndDeletingTheSelectedOneHidesItsFacilities)
{
    FacilitiesRig rig;
    rig.bundle.insert("activity_types", QJsonArray{QJsonObject{{"id", 7}, {"name", "Tennis"}}});
    rig.facilitiesOfType.insert("7", QJsonArray{QJsonObject{{"id", "f1"}, {"name", "Campo 1"}, {"price_per_slot", 10}}});
    OwnerFacilitiesScreen* screen = rig.open();

    // Every field empty is still sent; "Salva" takes one tap while its request runs.
    clickAt(qobject_cast<QWidget*>(screen->typesHeader()->chip()));
    auto* sheet = rig.sheet<ActivityTypeSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "Nuovo Tipo di Attività");
    // "Salva" and "Annulla" share the last row in equal halves.
    auto* cancel = sheet->findChild<QWidget*>("facilitySheetCancel");
    ASSERT_NE(cancel, nullptr);
    // The widths mean something only after the layout has run.
    ASSERT_TRUE(waitUntil([&] { return cancel->isVisible() && cancel->width() > 0; }));
    // One pixel of difference is allowed, since an odd width can't be split equally.
    EXPECT_NEAR(sheet->saveButton()->width(), cancel->width(), 1);
    rig.writeDelayMs = 300;
    // The second click comes while the first request is still waiting for its delayed answer, and
    // must not send another.
    clickAt(sheet->saveButton());
    clickAt(sheet->saveButton());
    ASSERT_TRUE(waitUntil([&] { return screen->typeCards().size() == 2; }));
    EXPECT_EQ(rig.count("POST", "/api/owner/activity-types"), 1);
    // The bytes are compared as they are, which fixes the key order and shows that empty fields go
    // out as empty strings instead of being dropped.
    EXPECT_EQ(rig.app.backend().requestsTo("POST", "/api/owner/activity-types").first().body,
              R"({"name":"","emoji":"","description":""})");

    // A failed edit keeps the sheet open with what was typed and says why.
    rig.app.backend().on("PUT", "/api/owner/activity-types/:id",
                         Reply::json(QJsonObject{{"detail", "Nome già in uso"}}, 409));
    clickAt(screen->typeCards().at(0)->editButton());
    sheet = rig.sheet<ActivityTypeSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->nameInput()->text(), "Tennis");
    facilitiesType(sheet->nameInput(), "Tennis coperto");
    clickAt(sheet->saveButton());
    // The snack puts "Errore: " before the "detail" text of the 409 answer.
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->currentSnackText() == "Errore: Nome già in uso"; }))
        << rig.overlay->currentSnackText().toStdString();
    // The same pointer shows that the sheet was never closed and opened anew.
    ASSERT_EQ(rig.sheet<ActivityTypeSheet>(), sheet);
    EXPECT_EQ(sheet->nameInput()->text(), "Tennis coperto");
    sheet->closeSheet();
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().isEmpty(); }));

    // The type is selected first so that its deletion has a selection and a facilities section to
    // clear.
    clickAt(screen->typeCards().at(0));
    ASSERT_TRUE(waitUntil([&] { return screen->facilityRows().size() == 1; }));
    EXPECT_EQ(screen->facilityRows().at(0)->summary(), "60min · €10.00");
    clickAt(screen->typeCards().at(0)->deleteButton());
    // The dialog's text is returned by the call that presses its button. Cancelling must send
    // nothing, which the DELETE count below confirms.
    EXPECT_TRUE(rig.answerDialog("Annulla").contains("Eliminare \"Tennis\"?"));
    // The first dialog has to be gone before a second one is opened.
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().isEmpty(); }));
    EXPECT_EQ(rig.count("DELETE", "/api/owner/activity-types/7"), 0);
    clickAt(screen->typeCards().at(0)->deleteButton());
    EXPECT_TRUE(rig.answerDialog("Elimina").contains("Elimina Tipo"));
    ASSERT_TRUE(waitUntil([&] { return rig.count("DELETE", "/api/owner/activity-types/7") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return screen->typeCards().size() == 1; }));
    // The other type remains, but the selection does not move on to it.
    EXPECT_FALSE(screen->selectedTypeId());
    EXPECT_FALSE(screen->facilitiesSection()->isVisible());
}

TEST(OwnerFacilitiesScreen, TheFirstGymIsRecordedAndEachLaterOneReloadsForced)
{
    // No gym is active when the page opens, though the bundle is still read once.
    FacilitiesRig rig(std::nullopt);
    OwnerFacilitiesScreen* screen = rig.open();
    ASSERT_TRUE(waitUntil([&] { return rig.count("GET", "/api/owner/facilities-bundle") == 1; }));
    rig.app.container().set(activeGymIdProvider, std::optional<QString>("g1"));
    ASSERT_TRUE(waitUntil([&] { return screen->lastGymId() == QString("g1"); }));
    // A reload caused by the first gym would get its chance to start here. Going from no gym to
    // "g1" is just recorded, so the count must stay at 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.count("GET", "/api/owner/facilities-bundle"), 1);

    rig.bundle.insert("bookings", QJsonArray{facilitiesBooking("Campo 2", "Marco")});
    rig.app.container().set(activeGymIdProvider, std::optional<QString>("g2"));
    ASSERT_TRUE(waitUntil([&] { return rig.count("GET", "/api/owner/facilities-bundle") == 2; }));
    // The reload has to be made for the gym just chosen, so its header is checked and not only the
    // number of requests.
    EXPECT_EQ(rig.app.backend().requestsTo("GET", "/api/owner/facilities-bundle").last().header("X-Gym-Id"), "g2");
    ASSERT_TRUE(waitUntil([&] { return screen->bookings().size() == 1; }));
}

TEST(OwnerFacilitiesScreen, AnInsertedBookingFetchesTheBundleAgainAndIsShown)
{
    FacilitiesRig rig;
    standin::StandinRealtime realtime;
    ASSERT_TRUE(realtime.start());
    // The realtime client is set up before the page opens, so that the page's channel joins this
    // server.
    standin::initRealtime(rig.app.container(), realtime);
    rig.bundle.insert("bookings", QJsonArray{facilitiesBooking("Campo 1", "Giulia Rossi")});
    // The test takes the page into its own hands to destroy it midway. Being declared after the
    // rig and the server, it also goes before them if the test ends early.
    auto screen = std::unique_ptr<OwnerFacilitiesScreen>(rig.open());
    // An insert sent before the join is complete would not reach the page, so the joined state is
    // awaited. The channel may not exist at first, hence the null check.
    ASSERT_TRUE(waitUntil([&] { return screen->bookingsChannel()
                                       && screen->bookingsChannel()->state() == RealtimeChannel::State::joined; }));
    const auto joins = realtime.joinsOf("realtime:owner-facilities");
    ASSERT_EQ(joins.size(), 1);
    EXPECT_TRUE(QJsonDocument(joins.first().postgresChanges).toJson().contains("facility_bookings"));
    EXPECT_EQ(screen->bookingsList()->bookings()->rowCount(), 1);
    const int before = rig.count("GET", "/api/owner/facilities-bundle");

    // The pushed row is not what is shown: the bundle is read again.
    rig.bundle.insert("bookings", QJsonArray{facilitiesBooking("Campo 1", "Giulia Rossi"),
                                             facilitiesBooking("Sala Yoga", "Paolo Esposito")});
    ASSERT_EQ(realtime.emitInsert("facility_bookings", QJsonObject{{"client_name", "Dal canale"}}), 1);
    ASSERT_TRUE(waitUntil([&] { return screen->bookingsList()->bookings()->rowCount() == 2; }));
    // One insert causes one read, not several.
    EXPECT_EQ(rig.count("GET", "/api/owner/facilities-bundle"), before + 1);
    // The default role gives the facility name; the line with date, times and client has a role of
    // its own.
    const QModelIndex second = screen->bookingsList()->bookings()->index(1);
    EXPECT_EQ(second.data().toString(), "Sala Yoga");
    EXPECT_EQ(second.data(FacilityBookingsModel::LineRole).toString(),
              "17 dic 2026 18:00 - 19:00 · Paolo Esposito");

    // Left on disposal; no read afterwards.
    screen.reset();
    // The leave message travels to the server through the event loop, so it has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return realtime.leaves().contains("realtime:owner-facilities"); }));
    realtime.emitInsert("facility_bookings", QJsonObject{{"id", "b9"}});
    QCoreApplication::processEvents();
    // The extra read is the one from the insert above; the second insert adds none.
    EXPECT_EQ(rig.count("GET", "/api/owner/facilities-bundle"), before + 1);
}

TEST(OwnerFacilitiesScreen, ManyBookingsScrollInsideTheirBox)
{
    FacilitiesRig rig;
    QJsonArray many;
    // Forty rows need more height than the box may take.
    for (int i = 0; i < 40; ++i)
        many.append(facilitiesBooking("Campo", "Cliente"));
    rig.bundle.insert("bookings", many);
    OwnerFacilitiesScreen* screen = rig.open();
    ASSERT_TRUE(waitUntil([&] { return screen->bookingsList()->bookings()->rowCount() == 40; }));
    // The box stops growing at its maximum height, and the remaining rows are reached by scrolling
    // inside it.
    EXPECT_EQ(screen->bookingsList()->height(), FacilityBookingsList::kMaxHeight);
    // The view lays its rows out on a later turn of the loop.
    EXPECT_TRUE(waitUntil([&] { return screen->bookingsList()->verticalScrollBar()->maximum() > 0; }));
    rig.bundle.insert("bookings", QJsonArray{facilitiesBooking("Campo", "Uno")});
    screen->loadAll(true);
    ASSERT_TRUE(waitUntil([&] { return screen->bookingsList()->bookings()->rowCount() == 1; }));
    // With a single row the box shrinks again, so the height follows the content up to the limit.
    EXPECT_LT(screen->bookingsList()->height(), FacilityBookingsList::kMaxHeight);
}
