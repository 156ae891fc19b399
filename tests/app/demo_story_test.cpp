/*
 * Checks that the demo data tells one consistent story, by reading the same figure as several
 * users and comparing the answers. A table pairs each fact with the places that show it, and one
 * test walks that table, turning each JSON value into text so that differently shaped answers can
 * be compared. Other tests derive the owner's counts and takings from the desk's member list, then
 * repeat that check after the desk changes subscriptions and removes a member. The rest cover plan
 * ids, the weekly meal plan against the client's diet, and the path syntax on which the other
 * tests rely.
 */
#include "support/demo_reading.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

using demoread::DemoReader;

namespace {

// These names tell the reader who is asking: in order, the client, the trainer, the owner, the
// front desk and the nutritionist. Several paths are read as more than one of them, so the user is
// part of a reading just as much as the path is.
const QString kGiulia = QStringLiteral("giulia.cliente");
const QString kMarco = QStringLiteral("marco.trainer");
const QString kLaura = QStringLiteral("laura.titolare");
const QString kPaolo = QStringLiteral("paolo.reception");
const QString kSara = QStringLiteral("sara.nutrizionista");

// How a value reads before it is compared.
enum class StoryAs {
    text,   // as it is
    day,    // the calendar day of a date or a time
    cents,  // a whole number of cents, as euros
    city,   // the city of an address ("Via Tortona 27, 20144 Milano (MI)" -> "Milano")
    street, // the street of an address (what comes before the first comma)
};

// One place a role reads a figure: the account, the request, where in the answer.
struct StoryReading {
    QString user;
    QString path;
    // Dots step into objects, [0] and [-1] index an array from its front and back, [key=value]
    // finds the element with that value, * spreads out the values of an object and # counts. It is
    // left empty where the answer itself is the value.
    QString pick;
    // The default lets a row of the table give three strings and leave the fourth member out; only
    // dates, cents and addresses need to name a conversion.
    StoryAs as = StoryAs::text;
};

// A figure two roles show: the first reading is the one the others must agree with.
struct StoryFact {
    // Serves as a label in failure output; no lookup depends on its wording.
    QString name;
    QList<StoryReading> readings;
};

// Reads the path as the given user, picks one value out of the answer and turns it into text.
// Since the result is a string, a value kept as a number in one answer and as text in another can
// still agree, and a missing one becomes the marker "(nessuno)" in the plain text form.
QString storyValue(const DemoReader& d, const StoryReading& r)
{
    const QJsonValue v = demoread::pick(d.read(r.user, r.path), r.pick);
    switch (r.as) {
    case StoryAs::day: {
        // Two roles may give the same date with and without a time of day, so both are cut down to
        // an ISO day before they are compared. A value with no day in it keeps its raw text behind
        // the prefix, so a failure shows what was actually read.
        const std::optional<QDate> day = demoread::day(v);
        return day ? day->toString(Qt::ISODate)
                   : QStringLiteral("(nessun giorno) ") + demoread::text(v);
    }
    case StoryAs::cents:
        // An amount of 12050 cents becomes 120.5, the form in which the other readings give a
        // price. A value that is not a number skips the division, so a missing amount still reads
        // as missing instead of as zero.
        return v.isDouble() ? demoread::text(QJsonValue(v.toDouble() / 100.0)) : demoread::text(v);
    case StoryAs::city: {
        // Takes what follows the last comma, or the whole string when there is no comma. The trim
        // has to come before the pattern, because the postcode is matched at the very start: "
        // 20144 Milano (MI)" would otherwise keep its number.
        QString last = v.toString().section(QLatin1Char(','), -1).trimmed();
        // One pattern with two alternatives strips both ends, since remove() deletes every match:
        // "20144 Milano (MI)" loses "20144 " and then " (MI)", leaving "Milano". The postcode must
        // have five digits and the province two capitals, or that end stays as it is.
        last.remove(QRegularExpression(QStringLiteral(R"(^\d{5}\s+|\s*\([A-Z]{2}\)$)")));
        return last.trimmed();
    }
    case StoryAs::street:
        // A value that is not a string gives an empty street here, as it gives an empty city
        // above, and not the "(nessuno)" marker. The facts about the gym's address therefore put a
        // plain text reading first, where a missing value is noticed.
        return v.toString().section(QLatin1Char(','), 0, 0).trimmed();
    case StoryAs::text:
        // Leaves the switch instead of returning, so the shared return below serves plain text and
        // the function still ends in a return whatever value the enum holds.
        break;
    }
    return demoread::text(v);
}

// Builds the table afresh on each call and hands it back by value. To add a fact, give it at least
// two readings and put the one to be trusted as the reference first.
QList<StoryFact> storyFacts()
{
    const QString clientData = QStringLiteral("/api/client/data");
    const QString trainerData = QStringLiteral("/api/trainer/data");
    const QString nutriData = QStringLiteral("/api/nutritionist/data");
    const QString nutriGiulia = QStringLiteral("/api/nutritionist/client/c-101");
    // The same client is known by two ids: c-101 in the trainer's and nutritionist's views and
    // m-101 at the desk. The owner's full record is read under both, so facts that list recordC
    // and recordM also check that the two ids lead to the same details.
    const QString recordC = QStringLiteral("/api/clients/c-101/full-details");
    const QString recordM = QStringLiteral("/api/clients/m-101/full-details");
    const QString deskGiulia = QStringLiteral("/api/staff/member/m-101");
    const QString gymSub = QStringLiteral("/api/client/subscription/g-demo-1");
    const QString crm = QStringLiteral("/api/owner/crm/bundle");
    const QString settings = QStringLiteral("/api/owner/settings-bundle");
    const QString dashboard = QStringLiteral("/api/owner/dashboard-bundle");
    const QString commissions = QStringLiteral("/api/owner/commissions");
    const QString myCommissions = QStringLiteral("/api/trainer/my-commissions");
    const QString gymPayouts = QStringLiteral("/api/owner/payouts");
    const QString payouts = QStringLiteral("/api/professional/payouts");
    const QString fiscal = QStringLiteral("/api/professional/fiscal-config");
    // The gym is addressed by its long id here and as g-demo-1 in the client's subscription path.
    // storyOwnersFigures spells this path out again, so a new id has to be changed in both places.
    const QString community =
        QStringLiteral("/api/gyms/d21252e6-595d-4a30-a91c-bfb48d66800d/profile");
    // The trainer's long id appears here and in his profile path below, while the owner's and the
    // client's lists know him as t-1. The three strings have to keep meaning the same person.
    const QString marcosPlans =
        QStringLiteral("/api/trainers/1fd46016-01f9-4a27-a5c0-3b59d08d6aea/offerings");
    const QString tessere = QStringLiteral("/api/staff/members/tesseramento");
    const QString marcosProfile =
        QStringLiteral("/api/users/1fd46016-01f9-4a27-a5c0-3b59d08d6aea/profile");
    const StoryAs day = StoryAs::day;

    // Filters match by value, so renaming a plan, an offering or a receipt description in the demo
    // data breaks the rows that look it up by that text. Position matters too: the weight
    // histories are read at [-1], the owner's record at [0], so the current weight must come last
    // in the former and first in the latter.
    QList<StoryFact> facts = {
        {"il peso di Giulia",
         {{kGiulia, clientData, "profile.weight"},
          {kGiulia, "/api/client/weight-history", "data[-1].weight"},
          {kGiulia, "/api/me/export-data", "weights[-1].weight"},
          {kMarco, trainerData, "clients[id=c-101].weight"},
          {kMarco, "/api/trainer/client/c-101/weight-history", "data[-1].weight"},
          {kSara, nutriData, "clients[id=c-101].weight"},
          {kSara, nutriGiulia, "weight"},
          {kSara, nutriGiulia + "/weight-history", "data[-1].weight"},
          {kLaura, recordC, "medical.weight"},
          {kLaura, recordC, "body_progress.weight_history[0].weight"}}},
        {"il peso obiettivo di Giulia",
         {{kGiulia, clientData, "profile.weight_goal"},
          {kGiulia, "/api/client/weight-history", "weight_goal"},
          {kMarco, "/api/trainer/client/c-101/weight-history", "goal_weight"},
          {kSara, nutriGiulia, "weight_goal"}}},
        {"l'altezza di Giulia",
         {{kGiulia, clientData, "profile.height_cm"},
          {kMarco, trainerData, "clients[id=c-101].height_cm"},
          {kSara, nutriGiulia, "height_cm"},
          {kLaura, recordC, "medical.height_cm"}}},
        {"la data di nascita di Giulia",
         {{kGiulia, "/api/auth/me", "date_of_birth"},
          {kGiulia, clientData, "profile.date_of_birth"},
          {kSara, nutriGiulia, "date_of_birth"},
          {kLaura, recordC, "anagrafica.date_of_birth"}}},
        {"le allergie di Giulia",
         {{kGiulia, clientData, "profile.allergies"},
          {kSara, nutriGiulia, "allergies"},
          {kLaura, recordC, "medical.allergies"}}},
        {"l'obiettivo calorico di Giulia",
         {{kGiulia, clientData, "profile.calories_target"},
          {kGiulia, clientData, "progress.macros.calories.target"},
          {kSara, nutriData, "clients[id=c-101].calories_target"},
          {kSara, nutriGiulia, "diet.calories_target"},
          {kSara, nutriGiulia, "diet.calories"}}},
        {"la serie di Giulia",
         {{kGiulia, clientData, "profile.streak"},
          {kGiulia, clientData, "streak"},
          {kGiulia, "/api/leaderboard/data", "users[isCurrentUser=true].streak"},
          {kMarco, "/api/trainer/client/c-101/week-streak", "current_streak"},
          {kLaura, crm, "pipeline_clients.*[id=c-101].streak"}}},
        {"il trainer di Giulia",
         {{kGiulia, clientData, "trainer.name"},
          {kPaolo, deskGiulia, "trainer_name"},
          {kLaura, recordM, "crm_meta.trainer_name"},
          {kLaura, recordC, "crm_meta.trainer_name"},
          {kLaura, tessere, "members[id=m-101].trainer_name"},
          {kLaura, crm, "pipeline_clients.*[id=c-101].trainer_name"}}},
        {"la bio di Marco",
         {{kGiulia, marcosProfile, "bio"},
          {kLaura, marcosProfile, "bio"},
          {kMarco, marcosProfile, "bio"},
          {kMarco, trainerData, "bio"}}},
        {"le split di Marco",
         {{kMarco, trainerData, "splits"}, {kMarco, "/api/trainer/splits", ""}}},
        {"gli allenamenti di Marco",
         {{kMarco, trainerData, "workouts"}, {kMarco, "/api/trainer/workouts", ""}}},
        {"la split di Giulia",
         {{kGiulia, "/api/client/workouts", "splits[is_active=true].name"},
          {kMarco, trainerData, "clients[id=c-101].assigned_split"},
          {kMarco, trainerData, "clients[id=c-101].plan"},
          {kLaura, recordC, "program.name"},
          {kMarco, "/api/trainer/clients/c-101/assigned-split", "name"}}},
        {"la scadenza del programma di Giulia",
         {{kMarco, trainerData, "clients[id=c-101].plan_expiry", day},
          {kMarco, "/api/trainer/clients/c-101/assigned-split", "expiry_date", day},
          {kLaura, recordC, "program.expiry_date", day}}},
        {"l'abbonamento di Giulia",
         {{kGiulia, gymSub, "plan.name"},
          {kPaolo, deskGiulia, "subscription.plan"},
          {kLaura, recordM, "crm_meta.plan"},
          {kLaura, recordC, "crm_meta.plan"},
          {kLaura, recordM, "subscriptions[0].plan_name_snapshot"},
          {kLaura, recordC, "subscriptions[0].plan_name_snapshot"},
          {kLaura, tessere, "members[id=m-101].plan_name"},
          {kLaura, crm, "pipeline_clients.*[id=c-101].plan_name"}}},
        {"il prezzo dell'abbonamento di Giulia",
         {{kGiulia, gymSub, "plan.price"},
          {kLaura, "/api/owner/subscription-plans", "[name=Mensile Open].price"},
          {kLaura, recordM, "subscriptions[0].plan_price_snapshot"},
          {kLaura, recordC, "subscriptions[0].plan_price_snapshot"},
          {kLaura, recordC, "payments.last_payment.amount"}}},
        {"il rinnovo di Giulia",
         {{kGiulia, gymSub, "current_period_end", day},
          {kPaolo, deskGiulia, "subscription.expires", day},
          {kLaura, recordM, "subscriptions[0].current_period_end", day},
          {kLaura, recordC, "subscriptions[0].current_period_end", day}}},
        {"le visite di Giulia",
         {{kPaolo, deskGiulia, "total_checkins"},
          {kLaura, recordM, "visits.total_all_time"},
          {kLaura, recordC, "visits.total_all_time"}}},
        {"la scadenza del certificato medico di Giulia",
         {{kGiulia, "/api/medical/certificate", "certificate.expiration_date", day},
          {kPaolo, deskGiulia, "medical_certificate.expiration_date", day},
          {kPaolo, "/api/staff/members/documents", "[id=m-101].medical_certificate.expiration_date",
           day},
          {kLaura, recordC, "medical.certificate.expiration_date", day}}},
        {"lo stato del certificato medico di Giulia",
         {{kGiulia, "/api/medical/certificate", "certificate.status"},
          {kPaolo, deskGiulia, "medical_certificate.status"},
          {kPaolo, "/api/staff/members/documents", "[id=m-101].medical_certificate.status"},
          {kPaolo, "/api/staff/members", "[id=m-101].cert_state"}}},
        {"la liberatoria di Giulia",
         {{kPaolo, "/api/staff/members/documents", "[id=m-101].waiver.signed_at", day},
          {kPaolo, "/api/staff/waiver/wv-101", "signed_at", day},
          {kLaura, recordC, "waiver.signed_at", day},
          {kLaura, "/api/staff/waiver/w-c-101", "signed_at", day}}},
        {"la tariffa oraria di Marco",
         {{kMarco, "/api/trainer/session-rate", "session_rate"},
          {kGiulia, "/api/client/gym-trainers", "[id=t-1].session_rate"},
          {kGiulia, "/api/client/trainers/t-1/session-rate", "session_rate"},
          {kGiulia, "/api/client/appointments", "[id=ca-1].price"},
          {kLaura, recordC, "appointments.upcoming[trainer_name=Marco Bianchi].price"},
          {kLaura, recordC, "appointments.recent[trainer_name=Marco Bianchi].price"},
          {kMarco, "/api/trainer/appointments/pending", "[session_type=personal_training].price"},
          {kMarco, payouts, "transfers[description=Sessione personal training].amount"}}},
        {"il prezzo del coaching mensile di Marco",
         {{kMarco, "/api/trainer/offerings", "[id=off-marco-1].price"},
          {kGiulia, marcosPlans, "[id=off-marco-1].price"},
          {kGiulia, "/api/client/trainer-subscriptions/active", "price_at_purchase"},
          {kGiulia, "/api/client/receipts",
           "[description=Coaching 1:1 mensile — Marco Bianchi].amount_cents", StoryAs::cents}}},
        {"il coaching mensile di Marco",
         {{kMarco, "/api/trainer/offerings", "[id=off-marco-1].title"},
          {kGiulia, marcosPlans, "[id=off-marco-1].title"},
          {kGiulia, "/api/client/trainer-subscriptions/active", "offering_title"}}},
        {"il piano di Marco che Giulia segue",
         {{kGiulia, "/api/client/trainer-subscriptions/active", "offering_id"},
          {kMarco, "/api/trainer/offerings", "[title=Coaching 1:1 mensile].id"},
          {kGiulia, marcosPlans, "[title=Coaching 1:1 mensile].id"}}},
        {"la tariffa oraria di Sara",
         {{kSara, "/api/nutritionist/session-rate", "session_rate"},
          {kGiulia, "/api/client/gym-trainers", "[id=t-2].session_rate"},
          {kGiulia, "/api/client/nutritionists/t-2/session-rate", "session_rate"},
          {kGiulia, "/api/client/appointments", "[id=ca-2].price"},
          {kSara, payouts, "transfers[description=Visita nutrizionale].amount"}}},
        {"i clienti di Marco",
         {{kMarco, trainerData, "clients.#"},
          {kLaura, dashboard, "trainers[id=t-1].clients"},
          {kLaura, dashboard, "commissions[trainer_id=t-1].client_count"},
          {kLaura, commissions, "[trainer_id=t-1].client_count"}}},
        {"i clienti di Sara",
         {{kSara, nutriData, "clients.#"},
          {kLaura, dashboard, "trainers[id=t-2].clients"},
          {kLaura, dashboard, "commissions[trainer_id=t-2].client_count"},
          {kLaura, commissions, "[trainer_id=t-2].client_count"}}},
        {"la commissione di Marco",
         {{kLaura, commissions, "[trainer_id=t-1].commission_rate"},
          {kLaura, dashboard, "trainers[id=t-1].commission_rate"},
          {kLaura, settings, "trainers[id=t-1].commission_rate"},
          {kMarco, myCommissions, "commission_rate"}}},
        {"i trainer della palestra",
         {{kLaura, dashboard, "stats.active_trainers"},
          {kLaura, dashboard, "trainers.#"},
          {kPaolo, "/api/staff/trainers", "#"},
          {kLaura, dashboard, "owner_data.staff_active"}}},
        {"gli iscritti della palestra",
         {{kLaura, dashboard, "stats.total_members"}, {kGiulia, community, "member_count"}}},
        {"la città della palestra",
         {{kGiulia, community, "city"},
          {kLaura, "/api/me/export-data", "gyms[0].city"},
          {kLaura, settings, "settings.gym_address", StoryAs::city},
          {kLaura, settings, "settings.legal_address", StoryAs::city},
          {kLaura, gymPayouts, "issuer.address", StoryAs::city}}},
        {"la via della palestra",
         {{kGiulia, community, "address"},
          {kLaura, settings, "settings.gym_address", StoryAs::street},
          {kLaura, settings, "settings.legal_address", StoryAs::street},
          {kLaura, gymPayouts, "issuer.address", StoryAs::street}}},
        {"il codice della palestra",
         {{kLaura, settings, "gym_code"},
          {kLaura, "/api/owner/gym-code", "gym_code"},
          {kLaura, "/api/staff/gym-info", "gym_code"},
          {kPaolo, "/api/staff/gym-info", "gym_code"}}},
        {"come la palestra incassa",
         {{kLaura, settings, "settings.payment_mode"},
          {kLaura, "/api/owner/gym-settings", "payment_mode"},
          {kLaura, "/api/staff/gym-info", "payment_mode"},
          {kPaolo, "/api/owner/gym-settings", "payment_mode"},
          {kPaolo, "/api/staff/gym-info", "payment_mode"},
          {kGiulia, "/api/client/gym-info", "payment_mode"}}},
        {"la ragione sociale della palestra",
         {{kLaura, settings, "settings.legal_business_name"},
          {kLaura, gymPayouts, "issuer.display_name"}}},
        {"la partita IVA della palestra",
         {{kLaura, settings, "settings.vat_number"}, {kLaura, gymPayouts, "issuer.vat_number"}}},
        {"il regime fiscale della palestra",
         {{kLaura, settings, "settings.tax_regime_meta.regime"},
          {kLaura, gymPayouts, "tax_regime_meta.regime"}}},
        {"l'aliquota IVA della palestra",
         {{kLaura, settings, "settings.tax_regime_meta.default_iva_rate"},
          {kLaura, gymPayouts, "tax_regime_meta.default_iva_rate"},
          {kLaura, dashboard, "settings.tax_regime_meta.default_iva_rate"}}},
    };
    // Marco's figures for the month, as the owner and he read them.
    for (const char* figure : {"appt_count", "appt_revenue", "sub_count", "sub_revenue",
                               "total_revenue", "commission_due"}) {
        const QString key = QString::fromLatin1(figure);
        // For "appt_count" this reads "[trainer_id=t-1].appt_count" from the commissions list,
        // "commissions[trainer_id=t-1].appt_count" from the dashboard and plain "appt_count" from
        // the trainer's own answer. A new figure needs the same key in all three places.
        facts.append({QStringLiteral("le commissioni di Marco: ") + key,
                      {{kLaura, commissions, "[trainer_id=t-1]." + key},
                       {kLaura, dashboard, "commissions[trainer_id=t-1]." + key},
                       {kMarco, myCommissions, key}}});
    }
    // Ties the payout ledger to the commission figures. As total_revenue is also one of the keys
    // in the loop above, the ledger ends up compared with the same number the dashboard and the
    // trainer see.
    facts.append({"quanto ha incassato Marco questo mese",
                  {{kLaura, commissions, "[trainer_id=t-1].total_revenue"},
                   {kMarco, payouts, "this_month_earned"}}});
    // Each professional's business, as his settings, his ledger and his payment account name it.
    for (const QString& pro : {kMarco, kSara}) {
        // Both professionals use identical paths, so the user alone decides whose settings and
        // ledger come back. The user name is put into the fact's name to keep the two apart in the
        // output.
        facts.append({pro + QStringLiteral(": la partita IVA"),
                      {{pro, fiscal, "vat_number"}, {pro, payouts, "issuer.vat_number"}}});
        facts.append({pro + QStringLiteral(": l'indirizzo"),
                      {{pro, fiscal, "legal_address"}, {pro, payouts, "issuer.address"}}});
        facts.append({pro + QStringLiteral(": l'attività"),
                      {{pro, fiscal, "legal_business_name"},
                       {pro, payouts, "gym_name"},
                       {pro, "/api/professional/stripe-connect/status", "business_name"}}});
        facts.append({pro + QStringLiteral(": il regime"),
                      {{pro, fiscal, "tax_regime"}, {pro, payouts, "tax_regime_meta.regime"}}});
    }
    return facts;
}

} // namespace

// One gym, one story: every figure two roles show reads the same in each, the first place it is
// read from being the one the others follow.
TEST(DemoData, EveryFigureTwoRolesShowIsTheSame)
{
    // One reader serves the whole table, so all the facts are compared within the same set of demo
    // data.
    DemoReader d;
    for (const StoryFact& fact : storyFacts()) {
        SCOPED_TRACE(fact.name.toStdString());
        // An ASSERT ends the whole test, so a fact with a single reading also stops the facts
        // after it from being checked. It also guards the call to first() on the next line, which
        // needs a list that is not empty.
        ASSERT_GE(fact.readings.size(), 2);
        const StoryReading& source = fact.readings.first();
        const QString truth = storyValue(d, source);
        // If the source and the other places all lacked the value, they would agree on "(nessuno)"
        // and the fact would pass without comparing anything.
        EXPECT_NE(truth, QStringLiteral("(nessuno)"))
            << source.path.toStdString() << " " << source.pick.toStdString();
        // Starts at 1 because reading 0 is the reference itself. These are EXPECTs, so every role
        // that disagrees is reported in one run and not just the first.
        for (qsizetype i = 1; i < fact.readings.size(); ++i) {
            const StoryReading& r = fact.readings.at(i);
            EXPECT_EQ(storyValue(d, r), truth)
                << r.user.toStdString() << " GET " << r.path.toStdString() << " "
                << r.pick.toStdString() << " (against " << source.user.toStdString() << " GET "
                << source.path.toStdString() << ")";
        }
    }
}

// One set of plan ids: every list of plans and every renewal names a plan by the id the owner's
// dashboard gives it.
TEST(DemoData, EveryPlanHasTheOwnersIdForIt)
{
    DemoReader d;
    QMap<QString, QString> idOfPlan;
    for (const QJsonValue& v :
         demoread::pick(d.read(kLaura, "/api/owner/dashboard-bundle"), "plans").toArray())
        idOfPlan.insert(v.toObject().value("name").toString(),
                        demoread::text(v.toObject().value("id")));
    // Without plans from the dashboard there would be nothing to compare with, and each row below
    // would fail for that one reason.
    ASSERT_GE(idOfPlan.size(), 3);
    struct PlanList {
        QString user;
        QString path;
        QString list;
        // Renewal rows describe a renewal and carry the plan under plan_id and plan_name, while
        // plan lists use id and name. Keeping the keys in the table lets one loop handle both
        // shapes.
        QString idKey;
        QString nameKey;
    };
    const QList<PlanList> lists = {
        {kLaura, "/api/owner/subscription-plans", "", "id", "name"},
        {kPaolo, "/api/owner/subscription-plans", "", "id", "name"},
        {kPaolo, "/api/staff/subscription-plans", "", "id", "name"},
        {kGiulia, "/api/client/subscription-plans/g-demo-1", "", "id", "name"},
        {kLaura, "/api/owner/renewals-due", "renewals", "plan_id", "plan_name"},
        {kPaolo, "/api/owner/renewals-due", "renewals", "plan_id", "plan_name"},
    };
    int seen = 0;
    for (const PlanList& l : lists) {
        const QJsonValue answer = d.read(l.user, l.path);
        for (const QJsonValue& v : demoread::pick(answer, l.list).toArray()) {
            const QJsonObject o = v.toObject();
            const QString name = o.value(l.nameKey).toString();
            // Checked apart from the id, since looking up an unknown name gives an empty string
            // and the comparison below would then only show a puzzling mismatch.
            EXPECT_TRUE(idOfPlan.contains(name))
                << l.path.toStdString() << " " << name.toStdString();
            EXPECT_EQ(demoread::text(o.value(l.idKey)), idOfPlan.value(name))
                << l.user.toStdString() << " GET " << l.path.toStdString() << " "
                << name.toStdString();
            ++seen;
        }
    }
    // A list that moved or came back empty yields an empty array and its loop body never runs.
    // Requiring at least 16 rows over the six lists keeps the test from passing on empty answers.
    EXPECT_GT(seen, 15);
}

// The owner's figures are the gym the other roles show: as many members as the desk lists, the
// active ones those whose subscription is active, each plan's count and takings those members',
// the totals the sums of their parts, and the subscriptions the CRM sorts the desk's too.
static void storyOwnersFigures(const DemoReader& d)
{
    const QJsonArray members = d.read(kPaolo, "/api/staff/members").toArray();
    // A failed ASSERT in this helper returns from the helper only; the test that called it carries
    // on with its next statement.
    ASSERT_GE(members.size(), 10);
    QMap<QString, int> activeOnPlan;
    int active = 0;
    for (const QJsonValue& m : members) {
        // The subscription is taken from each member's own page, which costs one read per member
        // but makes the count independent of the totals it is used to check.
        const QJsonObject sub =
            demoread::pick(
                d.read(kPaolo, "/api/staff/member/" + m.toObject().value("id").toString()),
                "subscription")
                .toObject();
        // A member without a subscription gives an empty object, whose status reads as an empty
        // string, and so is skipped here along with the unpaid and expired ones.
        if (sub.value("status").toString() != QLatin1String("active"))
            continue;
        ++active;
        // operator[] creates a missing plan at zero before adding one, so the map holds just the
        // plans that have an active member.
        ++activeOnPlan[sub.value("plan").toString()];
    }
    const QJsonValue dashboard = d.read(kLaura, "/api/owner/dashboard-bundle");
    const QString community =
        QStringLiteral("/api/gyms/d21252e6-595d-4a30-a91c-bfb48d66800d/profile");
    const QString membersCount = QString::number(members.size());
    EXPECT_EQ(demoread::text(demoread::pick(dashboard, "stats.total_members")), membersCount);
    EXPECT_EQ(demoread::text(demoread::pick(d.read(kGiulia, community), "member_count")),
              membersCount);
    const QJsonObject owner = demoread::pick(dashboard, "owner_data").toObject();
    EXPECT_EQ(owner.value("active_members").toInt(), active);

    // Each plan: its active subscriptions, its count and its takings for the month (what a
    // month of the plan costs, per member).
    double planTakings = 0;
    double dearest = 0;
    for (const QJsonValue& v : demoread::pick(dashboard, "plans").toArray()) {
        const QJsonObject plan = v.toObject();
        const QString name = plan.value("name").toString();
        SCOPED_TRACE(name.toStdString());
        // value() gives 0 for a plan that has no entry in the map, so a plan nobody is on must
        // show zero.
        EXPECT_EQ(plan.value("active_subscriptions").toInt(), activeOnPlan.value(name));
        // The price for the whole term is preferred: the annual price, then the term price, then
        // the plain price. The order matters because a plan may carry more than one of these keys.
        const double term = plan.contains("annual_price") ? plan.value("annual_price").toDouble()
                            : plan.contains("term_price") ? plan.value("term_price").toDouble()
                                                          : plan.value("price").toDouble();
        // A term price of 600 over 12 months gives 50 a month, and three active members then make
        // 150. A missing duration counts as one month, and max() keeps a zero from becoming a
        // divisor.
        const double monthly = term / std::max(1, plan.value("duration_months").toInt(1));
        // Raised before the skip below, so a withdrawn plan still counts towards the ceiling used
        // for earlier months.
        dearest = std::max(dearest, monthly);
        const QJsonObject row =
            demoread::pick(owner, "revenue_by_plan[name=" + name + "]").toObject();
        // Only a withdrawn plan may be absent from the revenue table. A plan still on sale with no
        // row reads as count 0 and revenue 0, and passes only if it has no active members. A
        // missing is_active flag counts as on sale.
        if (!plan.value("is_active").toBool(true) && row.isEmpty())
            continue;
        EXPECT_EQ(row.value("count").toInt(), activeOnPlan.value(name));
        // The wider margin leaves room for a monthly price rounded to cents: 100 over 3 months is
        // 33.33, so two members show 66.66 against a computed 66.67.
        EXPECT_NEAR(row.value("revenue").toDouble(), activeOnPlan.value(name) * monthly, 0.05);
        // Adds the revenue the row shows and not the computed one, so the totals below are held to
        // the sum of the displayed parts within a cent.
        planTakings += row.value("revenue").toDouble();
    }
    EXPECT_NEAR(owner.value("subscription_revenue").toDouble(), planTakings, 0.01);
    // The card and cash shares have to add up to the same takings as the total, so an amount moved
    // from one to the other must leave the sum unchanged.
    EXPECT_NEAR(owner.value("subscription_revenue_stripe").toDouble() +
                    owner.value("subscription_revenue_cash_estimated").toDouble(),
                planTakings, 0.01);
    const double appointments = owner.value("appointment_revenue_online").toDouble() +
                                owner.value("appointment_revenue_cash").toDouble();
    const double nutrition = owner.value("nutrition_appointment_revenue_online").toDouble() +
                             owner.value("nutrition_appointment_revenue_cash").toDouble();
    // Subscriptions, training sessions and nutrition visits are the three parts of the month.
    // Adding another source of income to monthly_revenue means adding it here as well.
    EXPECT_NEAR(owner.value("monthly_revenue").toDouble(), planTakings + appointments + nutrition,
                0.01);
    // The professionals' sessions are the ones their commissions count.
    EXPECT_NEAR(appointments,
                demoread::pick(dashboard, "commissions[trainer_id=t-1].appt_revenue").toDouble(),
                0.01);
    EXPECT_NEAR(nutrition,
                demoread::pick(dashboard, "commissions[trainer_id=t-2].appt_revenue").toDouble(),
                0.01);
    // No earlier month took more from subscriptions than every member on the dearest plan pays.
    for (const QJsonValue& v : demoread::pick(dashboard, "revenue_history").toArray()) {
        const QJsonObject month = v.toObject();
        SCOPED_TRACE(month.value("month").toString().toStdString());
        const double subs = month.value("subscriptions_stripe").toDouble() +
                            month.value("subscriptions_cash_estimated").toDouble();
        EXPECT_NEAR(month.value("total").toDouble(),
                    subs + month.value("appointments").toDouble() +
                        month.value("nutrition").toDouble(),
                    0.01);
        // An upper bound and not an exact figure, as past subscriptions are not listed. With 12
        // members and a dearest plan of 50 a month, no month may show more than 600 from
        // subscriptions.
        EXPECT_LE(subs, members.size() * dearest);
    }

    // The subscriptions the CRM sorts are the desk's, bucket by bucket, and each count is its
    // bucket's.
    const QJsonObject desk = d.read(kPaolo, "/api/staff/subscription-buckets").toObject();
    const QJsonObject crm = d.read(kLaura, "/api/owner/crm/bundle").toObject();
    const auto namesIn = [](const QJsonValue& list) {
        QStringList out;
        for (const QJsonValue& v : list.toArray())
            out << v.toObject().value("name").toString();
        // Sorting makes the order of the two lists irrelevant, while a list keeps duplicates: a
        // member who appears twice in one bucket on one side only is still a mismatch.
        out.sort();
        return out;
    };
    const QJsonObject deskBuckets = desk.value("buckets").toObject();
    const QJsonObject crmBuckets = crm.value("subscription_buckets").toObject();
    // With no buckets at all the loop below would have nothing to visit and the comparison would
    // pass unchecked.
    ASSERT_FALSE(deskBuckets.isEmpty());
    for (auto it = deskBuckets.begin(); it != deskBuckets.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // The desk's keys drive the loop. A bucket the CRM lacks reads as an empty list, which
        // matches only if the desk's bucket is empty too.
        EXPECT_EQ(namesIn(crmBuckets.value(it.key())), namesIn(it.value()));
        // Each side's count is compared with its own bucket, here the desk's and below the CRM's,
        // so a wrong count points to the answer that holds it.
        EXPECT_EQ(desk.value("counts").toObject().value(it.key()).toInt(),
                  it.value().toArray().size());
        EXPECT_EQ(crm.value("subscription_pipeline").toObject().value(it.key()).toInt(),
                  crmBuckets.value(it.key()).toArray().size());
    }
}

TEST(DemoData, TheOwnersFiguresAreThePeopleTheGymHas)
{
    storyOwnersFigures(DemoReader());
}

// The owner's figures follow the desk: a plan changed, a first plan sold and a member removed
// are in each plan's count and takings and in the gym's totals on the next read.
TEST(DemoData, TheOwnersFiguresFollowTheDesksChanges)
{
    // The reader is kept for the whole test, because the reads must see what the earlier requests
    // changed. The steps build on each other and cannot be reordered.
    DemoReader d;
    // Reads the dashboard again on every call, so the result reflects the state at that moment and
    // not the one when the lambda was made.
    const auto activeOn = [&](const char* plan) {
        return demoread::pick(d.read(kLaura, "/api/owner/dashboard-bundle"),
                              QStringLiteral("plans[name=%1].active_subscriptions").arg(plan))
            .toInt();
    };
    // Both counts are taken before the first change, and the expectations below are relative to
    // them, so the demo data may gain members on these two plans without breaking the test.
    const int monthly = activeOn("Mensile Open");
    const int annual = activeOn("Annuale Premium");
    const standin::Reply changed = d.ask(
        kPaolo, "POST", "/api/staff/change-subscription",
        QJsonObject{{"client_id", "m-101"}, {"plan_id", "p-annuale"}, {"payment_method", "cash"}});
    // Fatal because the counts that follow make no sense if the change was refused; the body is
    // printed to show the reason given.
    ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
    EXPECT_EQ(activeOn("Mensile Open"), monthly - 1);
    EXPECT_EQ(activeOn("Annuale Premium"), annual + 1);
    // Checks more than the two counts just compared: the takings, the totals and the CRM buckets
    // must also have followed the change.
    storyOwnersFigures(d);
    // A member who had none (Chiara Gallo's plan is unpaid) takes the quarterly plan.
    ASSERT_EQ(d.ask(kPaolo, "POST", "/api/staff/change-subscription",
                    QJsonObject{{"client_id", "m-108"},
                                {"plan_id", "p-trimestrale"},
                                {"payment_method", "pos"}})
                  .status,
              200);
    // An absolute count, unlike the others: the demo data must start with no active member on this
    // plan.
    EXPECT_EQ(activeOn("Trimestrale"), 1);
    storyOwnersFigures(d);
    // A member removed by the desk leaves the counts.
    ASSERT_EQ(d.ask(kPaolo, "POST", "/api/staff/kick-client/m-102", QJsonObject{}).status, 200);
    // The annual count went up by one with the first change and is back at its starting value now,
    // which requires m-102 to be an active member on that plan.
    EXPECT_EQ(activeOn("Annuale Premium"), annual);
    // The helper insists on at least ten members, so the desk's list must still have that many
    // after the removal.
    storyOwnersFigures(d);
}

// The week Sara wrote for Giulia keeps to what her record says she eats: no meat or fish for a
// vegetarian or vegan, no dairy for a lactose intolerance, the allergy named in no meal.
TEST(DemoData, TheMealPlanKeepsToTheClientsDiet)
{
    DemoReader d;
    const QJsonObject record = d.read(kSara, "/api/nutritionist/client/c-101").toObject();
    const QString diet = record.value("food_preferences").toString();
    // Lowercased because the meal text is too; the words added to the banned list below have to be
    // in lower case for the same reason.
    const QString allergies = record.value("allergies").toString().toLower();
    QStringList banned;
    if (diet == QLatin1String("vegetarian") || diet == QLatin1String("vegan"))
        banned << "pollo"
               << "tacchino"
               << "manzo"
               << "maiale"
               << "prosciutto"
               << "bresaola"
               << "salmone"
               << "tonno"
               << "merluzzo"
               << "pesce"
               << "gamberi";
    // A vegan gets this list on top of the one above, while a vegetarian gets it only with a
    // lactose intolerance.
    if (diet == QLatin1String("vegan") || allergies.contains(QLatin1String("lattosio")))
        banned << "latte"
               << "yogurt"
               << "formaggio"
               << "mozzarella"
               << "parmigiano"
               << "ricotta";
    // An empty string is contained in every text, so an empty allergy would flag each meal.
    // Lactose is left out because the foods above stand for it, and a dish described as "senza
    // lattosio" would otherwise be caught by the word itself. Any other entry is searched for as
    // one phrase.
    if (!allergies.isEmpty() && allergies != QLatin1String("nessuna") &&
        !allergies.contains(QLatin1String("lattosio")))
        banned << allergies;
    // The plan is read as the client while the diet came from the nutritionist's record, so the
    // test also spans what the two of them see.
    const QJsonObject plan =
        d.read(kGiulia, "/api/client/weekly-meal-plan").toObject().value("plan").toObject();
    // An empty plan has no meals to object to and would pass.
    ASSERT_FALSE(plan.isEmpty());
    QStringList found;
    for (auto day = plan.begin(); day != plan.end(); ++day)
        for (const QJsonValue& meal : day.value().toArray()) {
            const QJsonObject m = meal.toObject();
            // The space keeps the end of the name and the start of the description from running
            // together into a word that is in neither.
            const QString text = (m.value("meal_name").toString() + QLatin1Char(' ') +
                                  m.value("description").toString())
                                     .toLower();
            // as_const stops the range loop from detaching the shared list. The match is on any
            // part of the text, so "Petto di pollo" is caught by "pollo", and a meal with two
            // banned words is listed twice.
            for (const QString& word : std::as_const(banned))
                if (text.contains(word))
                    found << day.key() + QLatin1Char(':') + m.value("meal_name").toString();
        }
    // Comparing with an empty list makes the failure print every offending day and meal at once.
    EXPECT_EQ(found, QStringList()) << diet.toStdString() << " / " << allergies.toStdString();
}

// The reading itself: a path that names nothing reads as nothing, so a fact whose place moved
// fails instead of comparing two empty values.
TEST(DemoData, AFigureThatIsNotThereReadsAsNothing)
{
    // A small made-up document, so the path rules are tested without depending on the demo data.
    const QJsonObject root{
        {"a", QJsonArray{QJsonObject{{"id", "x"}, {"n", 1.5}}, QJsonObject{{"id", "y"}, {"n", 2}}}},
        {"b", QJsonObject{{"p", QJsonArray{1, 2}}, {"q", QJsonArray{3}}}}};
    struct Case {
        const char* path;
        const char* text;
    };
    // "b.*.#" is 3 because * joins the arrays p and q into 1, 2, 3 before counting, and "b.*[2]"
    // picks the last of those. The three "(nessuno)" cases cover a filter with no match, an index
    // past the end and a key that does not exist; in each, the steps after the miss must still
    // give nothing.
    for (const Case& c :
         {Case{"a[id=y].n", "2"}, Case{"a[-1].id", "y"}, Case{"a[0].n", "1.5"}, Case{"a.#", "2"},
          Case{"b.*.#", "3"}, Case{"b.*[2]", "3"}, Case{"a[id=z].n", "(nessuno)"},
          Case{"a[5].n", "(nessuno)"}, Case{"c.d", "(nessuno)"}, Case{"b.p.#", "2"}}) {
        SCOPED_TRACE(c.path);
        // Goes through text() as the facts do, which also fixes how numbers are written: 2 stays
        // "2" and 1.5 stays "1.5".
        EXPECT_EQ(demoread::text(demoread::pick(root, QString::fromLatin1(c.path))),
                  QString::fromUtf8(c.text));
    }
}
