/*
 * Checks the functions that turn blocks of the client record into texts, rows, badges and list
 * items, and then the section widgets built from them, all without a backend. Most tests are
 * tables: a JSON snippet is parsed by recordJson(), passed to one function and compared with the
 * expected text, with the snippet or case name printed on failure. Rows are flattened by
 * rowsText(), so a single comparison covers labels, values and order. The widget tests at the end
 * own what the section functions return and must delete it.
 */
#include "features/records/record_format.h"
#include "features/records/record_sections.h"

#include "core/theme/record_palette.h"
#include "core/theme/theme.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <gtest/gtest.h>

#include <memory>

using namespace clientrecord;

namespace {

// Wraps the text in a list because a document's top level is an object or a list, while the tables
// also need bare values such as null, true or -10. Text that doesn't parse gives an undefined
// value and no error.
QJsonValue recordJson(const char* text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

// Gives "label=value" pairs joined by "|"; no rows at all give an empty string.
QString rowsText(const RecordRows& rows)
{
    QStringList out;
    for (const RecordRow& r : rows)
        out << r.label + u'=' + r.value;
    return out.join(u'|');
}

} // namespace

TEST(RecordFormat, HasAnyCountsZeroButNotNullsBlanksOrFalse)
{
    // The rule concerns presence, not truth: 0 and an empty list count as data, while null, blank
    // text and false don't. A single value that counts is enough. Anything other than an object
    // has nothing, even a filled list.
    const struct {
        const char* json;
        bool expected;
    } cases[] = {
        {R"({"lifetime_revenue": 0})", true},
        {R"({"a": null, "b": "  ", "c": false})", false},
        {R"({"a": null, "b": "x"})", true},
        {R"({"a": true})", true},
        {R"({"a": []})", true},
        {R"({})", false},
        {R"([1, 2])", false},
        {R"("text")", false},
        {R"(null)", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasAny(recordJson(c.json)), c.expected) << c.json;
}

TEST(RecordFormat, CleanDateCutsOnlyIsoTimestamps)
{
    // The cut needs the full yyyy-mm-dd form in front. "2024/03-05T1" has its T in the right place
    // but a slash for the first dash, so it stays whole, as do the unpadded and the Italian date.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"2024-03-05T10:20:00Z", "2024-03-05"},
        {"2024-03-05", "2024-03-05"},
        {"05/03/2024", "05/03/2024"},
        {"2024-3-5", "2024-3-5"},
        {"", ""},
        {"2024/03-05T1", "2024/03-05T1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleanDate(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Covers the rules the row builders share: values are trimmed, blank and null ones lose their row,
// known codes are translated and unknown ones pass through as sent.
TEST(RecordFormat, BuildersMapJoinAndDropRows)
{
    const struct {
        const char* name;
        // The builders share one signature, so one table can run them all by function pointer.
        RecordRows (*builder)(const QJsonObject&);
        const char* block;
        const char* rows;
    } cases[] = {
        {"document type mapped", documentRows, R"({"id_document_type": "patente", "id_document_number": " AB1 "})",
         "Tipo documento=Patente|Numero documento=AB1"},
        {"identity card", documentRows, R"({"id_document_type": "carta_identita"})", "Tipo documento=Carta d'Identità"},
        {"unknown code as sent", documentRows, R"({"id_document_type": "permesso_soggiorno"})",
         "Tipo documento=permesso_soggiorno"},
        {"false is shown, 0 is shown, blanks dropped", crmRows,
         R"({"status": false, "plan": 0, "notes": "   ", "tags": ["vip", "pt"]})",
         "Stato=false|Piano=0|Tag=[vip, pt]"},
        {"place without province", anagraficaRows, R"({"place_of_birth": "Roma", "province_of_birth": null})",
         "Luogo di nascita=Roma"},
        {"place and province, number alone", anagraficaRows,
         R"({"place_of_birth": "Roma", "province_of_birth": "RM", "street_number": "12", "address": " "})",
         "Luogo di nascita=Roma, RM|Indirizzo=12"},
        {"both blank drops the row", anagraficaRows, R"({"place_of_birth": " ", "province_of_birth": ""})", ""},
        {"money rows", walletRows,
         R"({"wallet_balance": 0, "outstanding_balance": "x", "iban": "IT60X"})", "Borsellino=€ 0,00|IBAN=IT60X"},
        {"money text", walletRows, R"({"wallet_balance": "12.5", "outstanding_balance": -10})",
         "Borsellino=€ 12,50|Saldo dovuto=€ -10,00"},
        {"extra rows", crmExtraRows, R"({"external_id": "EXT-9", "trainer_id": 7})",
         "ID esterno (gestionale precedente)=EXT-9|Trainer (ID)=7"},
        {"guardian", guardianRows, R"({"name": "Anna", "phone": null})", "Nome=Anna"},
        {"fiscal", fiscalRows, R"({"fiscal_code": "RSSGLI", "tax_regime_personal": "forfettario"})",
         "Codice fiscale=RSSGLI|Regime fiscale=forfettario"},
        {"empty block", fiscalRows, R"({})", ""},
    };
    // toObject() gives each builder the plain block, the same type the sections pass on. An
    // expected "" means that no row at all may remain.
    for (const auto& c : cases)
        EXPECT_EQ(rowsText(c.builder(recordJson(c.block).toObject())), QString::fromUtf8(c.rows)) << c.name;
}

TEST(RecordFormat, MoneyHasNoGroupingAndKeepsTheSignAfterTheBlank)
{
    // A dot in text is a decimal point and never groups digits, so "1.234" becomes 1,23 and not
    // 1234. Text that is no number, null and booleans give no value, which differs from the amount
    // 0.
    const struct {
        const char* json;
        const char* text; // "" for no value
    } cases[] = {
        {"-10", "€ -10,00"},
        {"1234.5", "€ 1234,50"},
        {"0", "€ 0,00"},
        {R"("1.234")", "€ 1,23"},
        {R"("19.9")", "€ 19,90"},
        {R"("x")", ""},
        {"null", ""},
        {"true", ""},
    };
    // value_or() maps a missing value to the empty string; a real amount can't be mistaken for it,
    // as it starts with the euro sign.
    for (const auto& c : cases)
        EXPECT_EQ(money(recordJson(c.json)).value_or(QString()), QString::fromUtf8(c.text)) << c.json;
}

TEST(RecordFormat, ChurnBadgeByStatus)
{
    // The days are worded differently per status: active says when the client was last seen,
    // churning and at_risk say for how long inactive. With 999 days the addition is left out. An
    // unknown status still gets a grey badge, but a missing or null one gets none.
    const struct {
        const char* churn;
        const char* label; // "" for no badge
        QColor color;
    } cases[] = {
        {R"({"status": "active", "is_new": true})", "Attivo · Nuovo", RecordPalette::green},
        {R"({"status": "active", "days_inactive": 3})", "Attivo (visto 3 giorni fa)",
         RecordPalette::green},
        {R"({"status": "churning", "days_inactive": 999})", "In abbandono", RecordPalette::red},
        {R"({"status": "churning", "days_inactive": 30})", "In abbandono · inattivo da 30 giorni",
         RecordPalette::red},
        {R"({"status": "at_risk", "days_inactive": 12})", "A rischio · inattivo da 12 giorni",
         RecordPalette::amber},
        {R"({"status": "new", "is_new": true})", "Nuovo cliente", AppColors::primary},
        {R"({"status": "dormant"})", "Sconosciuto", RecordPalette::grey},
        {R"({"days_inactive": 4})", "", QColor()},
        {R"({"status": null})", "", QColor()},
    };
    for (const auto& c : cases) {
        const std::optional<RecordBadge> b = churnBadge(recordJson(c.churn).toObject());
        // Compared before the test for a badge, so one that is missing where a label is expected
        // still fails.
        EXPECT_EQ(b ? b->label : QString(), QString::fromUtf8(c.label)) << c.churn;
        // Without a badge there is no colour to read; the QColor() in those cases is just a
        // filler.
        if (b) {
            EXPECT_EQ(b->color, c.color) << c.churn;
        }
    }
}

TEST(RecordFormat, InitialsTakeTheFirstAndLastGrapheme)
{
    // The result is in upper case, also for accented letters. A single word gives one initial, and
    // a blank name gives "?", while a dash is kept as it is.
    const struct {
        const char* name;
        const char* initials;
    } cases[] = {
        {"  giulia   maria  rossi ", "GR"},
        {"Giulia", "G"},
        {"   ", "?"},
        {"—", "—"},
        {"élodie ñandú", "ÉÑ"},
        // A flag is two code points, one grapheme; e with a combining accent likewise.
        {"\xF0\x9F\x87\xAE\xF0\x9F\x87\xB9 e\xCC\x81mile", "\xF0\x9F\x87\xAE\xF0\x9F\x87\xB9" "E\xCC\x81"},
    };
    // Taking single QChars instead would split the flag's surrogate pairs and drop the combining
    // accent, leaving half characters.
    for (const auto& c : cases)
        EXPECT_EQ(initials(QString::fromUtf8(c.name)), QString::fromUtf8(c.initials)) << c.name;
}

TEST(RecordFormat, StatusTablesAndNumberHelpers)
{
    // Subscription labels ignore case and colours don't, so "ACTIVE" is named correctly but grey.
    // "unpaid" is grey even in its exact form.
    EXPECT_EQ(subscriptionStatus("ACTIVE").label, QStringLiteral("Attivo"));
    EXPECT_EQ(subscriptionStatus("frobnicated").label, QStringLiteral("Sconosciuto"));
    EXPECT_EQ(subscriptionStatus("ACTIVE").color, RecordPalette::grey);
    EXPECT_EQ(subscriptionStatus("active").color, RecordPalette::green);
    EXPECT_EQ(subscriptionStatus("unpaid").color, RecordPalette::grey);
    EXPECT_EQ(subscriptionStatus("canceled").color, RecordPalette::red);
    // An empty status is told apart from an unknown one: a dash, not "Sconosciuto".
    EXPECT_EQ(subscriptionStatus("").label, QStringLiteral("—"));
    // Appointments ignore case for the label and for the colour, unlike subscriptions. A canceled
    // one takes the primary colour here, not red.
    EXPECT_EQ(appointmentStatus("NO_SHOW").label, QStringLiteral("no-show"));
    EXPECT_EQ(appointmentStatus("NO_SHOW").color, RecordPalette::red);
    EXPECT_EQ(appointmentStatus("Completed").color, RecordPalette::green);
    EXPECT_EQ(appointmentStatus("Completed").label, QStringLiteral("Completato"));
    EXPECT_EQ(appointmentStatus("canceled").label, QStringLiteral("Annullato"));
    EXPECT_EQ(appointmentStatus("canceled").color, AppColors::primary);
    // Lessons return an optional, and "confirmed" gives no badge. The lines below dereference the
    // result directly, so they count on those statuses being known. Both "canceled" for
    // appointments and "cancelled" for lessons read "Annullato".
    EXPECT_FALSE(lessonStatus("confirmed"));
    EXPECT_EQ(lessonStatus("Attended")->color, AppColors::primary);
    EXPECT_EQ(lessonStatus("cancelled")->color, RecordPalette::grey);
    EXPECT_EQ(lessonStatus("cancelled")->label, QStringLiteral("Annullato"));
    EXPECT_EQ(lessonStatus("attended")->label, QStringLiteral("Presente"));
    // The half is rounded up, away from the nearest lower euro: 45.5 becomes 46.
    EXPECT_EQ(wholeEuros(45.5).value_or(QString()), QStringLiteral("€ 46"));
    EXPECT_EQ(kg(72.456).value_or(QString()), QStringLiteral("72.5 kg"));
    EXPECT_EQ(cm(177.6).value_or(QString()), QStringLiteral("178 cm"));
    EXPECT_EQ(pct(18).value_or(QString()), QStringLiteral("18.0 %"));
    // Measures must be JSON numbers. Text gives no value here, although money() accepts it.
    EXPECT_FALSE(kg(QStringLiteral("72")));
    EXPECT_EQ(consentLabel("marketing_sms"), QStringLiteral("Marketing SMS"));
    EXPECT_EQ(consentLabel("newsletter"), QStringLiteral("Newsletter"));
    // A key without a translation gets a general label, so the raw key never reaches the screen.
    EXPECT_EQ(consentLabel("loyalty_program"), QStringLiteral("Altro consenso"));
    // The first key decides if it has a value, and null counts as having none, so the certificate
    // flag falls back to medical_visible. The text "true" is a value but no boolean: it gives
    // false and doesn't fall back, although medical_visible is true.
    const QJsonObject flags = recordJson(R"({"medical_certificate_visible": null, "medical_visible": true,
                                             "medical_health_visible": "true"})").toObject();
    EXPECT_TRUE(medicalFlag(flags, "medical_certificate_visible", "medical_visible"));
    EXPECT_FALSE(medicalFlag(flags, "medical_health_visible", "medical_visible"));
}

TEST(RecordFormat, ListItemsOfSubscriptionsAndAppointments)
{
    const RecordListItem sub = subscriptionItem(recordJson(
        R"({"plan_name_snapshot": "Open", "plan_price_snapshot": 1234.5, "current_period_end": "2025-06-30T00:00:00Z",
            "status": "ACTIVE", "id": 42})").toObject());
    EXPECT_EQ(sub.right1, QStringLiteral("€ 1234,50"));
    // Without a start date the period begins with the arrow; the end timestamp is cut to its date
    // first.
    EXPECT_EQ(sub.left2, QStringLiteral(" → 30 giu 2025"));
    EXPECT_EQ(sub.badge->label, QStringLiteral("Attivo"));
    EXPECT_EQ(sub.badge->color, RecordPalette::grey);
    // No field speaks of a cancellation, and the item then states an automatic renewal. The
    // numeric id is turned into text.
    EXPECT_EQ(rowsText(sub.lines), QStringLiteral("Si rinnova=Sì, automaticamente|ID interno=42"));
    // An empty block still gives an item with the general name, but no period or price is made up
    // for it.
    const RecordListItem bare = subscriptionItem({});
    EXPECT_EQ(bare.left1, QStringLiteral("Abbonamento"));
    EXPECT_TRUE(bare.left2.isEmpty());
    EXPECT_TRUE(bare.right1.isEmpty());

    const QJsonObject appt = recordJson(R"({"date": "2024-05-01", "price": 45.5, "payment_status": "paid",
                                             "status": "NO_SHOW", "trainer_name": "Marco"})").toObject();
    // The second argument marks an appointment as past, and only then does it carry a status
    // badge; the same data passed with false gives none below.
    const RecordListItem past = appointmentItem(appt, true);
    EXPECT_EQ(past.right1, QStringLiteral("€ 46"));
    EXPECT_EQ(past.right2, QStringLiteral("Pagato"));
    EXPECT_EQ(past.badge->label, QStringLiteral("no-show"));
    EXPECT_EQ(past.badge->color, RecordPalette::red);
    EXPECT_FALSE(appointmentItem(appt, false).badge);
    // The payment status belongs to the price: without a price "paid" isn't shown either. The
    // other missing values become dashes, which keeps the line's layout filled.
    const RecordListItem unpriced = appointmentItem(recordJson(R"({"payment_status": "paid"})").toObject(), false);
    EXPECT_TRUE(unpriced.right1.isEmpty());
    EXPECT_TRUE(unpriced.right2.isEmpty());
    EXPECT_EQ(unpriced.left1, QStringLiteral("—"));
    EXPECT_EQ(unpriced.mid1, QStringLiteral("—"));
}

// QJsonObject sorts its keys, so the order the server sent can only be read from the raw text.
// keyOrderAt() walks the path of keys and lists those of the object found there.
TEST(RecordFormat, KeyOrderFollowsTheText)
{
    const QByteArray text = R"({"identity": {"z": 1}, "consent": {"professional_grants": [{"privacy": 1}],
        "migration_consent": {"privacy": true, "marketing_sms": false, "new\u0073letter": true, "nested": {"a": [1, {"b": 2}]},
        "privacy_date": "2023-09-01"}}, "tail": "}\"{"})";
    const QStringList path{QStringLiteral("consent"), QStringLiteral("migration_consent")};
    EXPECT_EQ(keyOrderAt(text, path), (QStringList{"privacy", "marketing_sms", "newsletter", "nested", "privacy_date"}));
    // An empty path stands for the top level.
    EXPECT_EQ(keyOrderAt(text, {}), (QStringList{"identity", "consent", "tail"}));
    EXPECT_TRUE(keyOrderAt(R"({"consent": {"migration_consent": null}})", path).isEmpty());
    // The text breaks off within the first value. Whether that key is still reported is left open;
    // what matters is that reading stops and nothing is added.
    EXPECT_TRUE(keyOrderAt(R"({"consent": {"migration_consent": {"privacy": tr)", path).size() <= 1);
    EXPECT_TRUE(keyOrderAt("[1, 2]", path).isEmpty());
    // Deep nesting that is never closed must end in an empty result, without endless reading or
    // running out of stack.
    EXPECT_TRUE(keyOrderAt(QByteArray(200, '['), path).isEmpty());
}

namespace {

// Title or placeholder message of each part the medical section gives, in order.
QStringList medicalParts(const char* medical, bool certificateVisible, bool healthVisible)
{
    QStringList out;
    // A new map for each call, so that no expanded state passes from one case to the next.
    const auto flags = std::make_shared<QHash<QString, bool>>();
    // The returned widgets have no parent here, so this loop owns them. All that is needed is
    // copied into strings before each one is deleted.
    for (QWidget* w : medicalSection(recordJson(medical).toObject(), certificateVisible, healthVisible, flags)) {
        QString part = w->property("title").toString();
        if (auto* section = qobject_cast<RecordSection*>(w)) {
            QStringList values;
            for (QLabel* v : section->findChildren<QLabel*>("recordValue"))
                values << v->property("rowLabel").toString() + u'=' + v->text();
            part += u'[' + values.join(u',') + u']';
        } else if (QLabel* m = w->findChild<QLabel*>("recordPlaceholderMessage")) {
            // The first 12 characters are enough to tell the notices apart: "Peso, massa " is the
            // lock, "Nessun certi" the missing certificate.
            part += u':' + m->text().left(12);
        }
        out << part;
        delete w;
    }
    return out;
}

} // namespace

TEST(RecordSections, MedicalRowsNoticesAndLock)
{
    // The two flags choose the notices, not the rows: weight and certificate appear even with both
    // flags false. The lock follows clinical rows when the certificate is visible but the health
    // data isn't. The notice of a missing certificate needs an empty block, so a certificate with
    // only blank fields gives neither rows nor notice.
    const struct {
        const char* name;
        const char* medical;
        bool cert, health;
        QStringList parts;
    } cases[] = {
        {"weight only, certificate visible", R"({"weight": 72.456})", true, false,
         {"Dati clinici[Peso=72.5 kg]", "Dati clinici:Peso, massa "}},
        {"weight only, both visible", R"({"weight": 72.456, "allergies": "   "})", true, true, {"Dati clinici[Peso=72.5 kg]"}},
        {"nothing, certificate visible", R"({})", true, false, {"Certificato medico:Nessun certi"}},
        {"nothing, not visible", R"({})", false, false, {}},
        {"blank certificate", R"({"certificate": {"filename": " ", "issue_date": null}})", true, false, {}},
        {"certificate and clinical", R"({"height_cm": 177.6, "body_fat_pct": 18, "certificate": {"certificate_type": "Agonistico"}})",
         false, false, {"Certificato medico[Tipo certificato=Agonistico]", "Dati clinici[Altezza=178 cm,Massa grassa=18.0 %]"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(medicalParts(c.medical, c.cert, c.health), c.parts) << c.name;
}

TEST(RecordSections, ProgressProgramAndConsentShowOnlyWhatTheyHave)
{
    const auto flags = std::make_shared<QHash<QString, bool>>();
    // Empty lists count as no data, so the result is null and no empty frame appears.
    EXPECT_EQ(bodyProgressSection(recordJson(R"({"weight_history": [], "physique_photos": []})").toObject(), flags), nullptr);
    // No parent takes the widget, so the unique_ptr has to delete it.
    std::unique_ptr<QWidget> progress(bodyProgressSection(
        recordJson(R"({"weight_history": [{"weight": 70, "body_fat_pct": 18}, {"weight": 71}, {}],
                       "physique_photos": [{"title": "Fronte"}]})").toObject(), flags));
    ASSERT_TRUE(progress);
    QStringList stats;
    for (QLabel* v : progress->findChildren<QLabel*>("recordStatValue"))
        stats << v->property("statLabel").toString() + u'=' + v->text();
    // The first entry of the history supplies the current figures. The percentage is written
    // without a blank here, while pct() puts one before the sign.
    EXPECT_EQ(stats, (QStringList{"Peso=70.0 kg", "Grasso %=18.0%"}));
    auto* history = progress->findChild<RecordTapLine*>();
    ASSERT_TRUE(history);
    // Counts all three entries, including the one already shown above.
    EXPECT_EQ(history->text(), QStringLiteral("Storico (3 misurazioni)"));
    QStringList rows;
    for (QLabel* r : progress->findChildren<QLabel*>("recordHistoryRow"))
        rows << r->text();
    // The rows start at the second entry, as the first is in the figures. The empty entry keeps
    // its row with a dash, so count and rows still agree.
    EXPECT_EQ(rows, (QStringList{"71.0 kg", "—"}));

    std::unique_ptr<QWidget> program(programSection(recordJson(R"({"expiry_date": "2025-06-30"})").toObject()));
    // With no other field in the block, the expiry stands alone, without a separator in front.
    EXPECT_EQ(program->findChild<QLabel*>("recordProgramTail")->text(),
              QStringLiteral("Scade il 30 giu 2025"));

    // A revoked grant isn't shown, so a block holding nothing else gives no section.
    EXPECT_EQ(consentSection(recordJson(R"({"professional_grants": [{"status": "revoked"}]})").toObject()), nullptr);
    // The mere presence of migration_consent is enough for the section, even with no consent
    // inside; the chips are then simply absent.
    std::unique_ptr<QWidget> consent(consentSection(recordJson(R"({"migration_consent": {}})").toObject()));
    ASSERT_TRUE(consent);
    EXPECT_TRUE(consent->findChildren<QLabel*>("recordConsentChip").isEmpty());
}
