/*
 * Checks the registration rules without opening a window: what each step demands, how a draft
 * keeps its fields consistent, what is sent to the server and what the summary shows. Most tests
 * start from one filled form, change a few fields and compare the result of a plain function such
 * as stepCheck, payload or summaryRows. The draft is the exception, as it corrects the form after
 * each update and signals the change. Payload tests look at the body twice, once as ordered keys
 * and once as parsed JSON values. The last tests cover data URLs, the choice of signing place and
 * the fixed lists.
 */
#include "workspaces/front_desk/registration/onboarding_wizard.h"
#include "workspaces/front_desk/registration/registration_draft.h"
#include "workspaces/front_desk/registration/registration_form.h"
#include "features/records/anagrafica_lists.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace registration;

namespace {

// A form that passes the checks of steps 0 and 2. The stray spaces are deliberate: they let the
// payload and summary tests tell trimmed text from text kept as typed. Country of birth,
// nationality, payment method and document type are left at their defaults.
RegistrationForm filledRegistrationForm()
{
    RegistrationForm f;
    f.lastName = QStringLiteral("  Rossi ");
    f.firstName = QStringLiteral(" Mario");
    f.phone = QStringLiteral(" 333 1234567 ");
    f.username = QStringLiteral("mario.rossi ");
    f.waiverSigned = true;
    f.signatureData = QStringLiteral("data:image/png;base64,AAAA");
    return f;
}

// Goes through the serialized text, so the values are read as a receiver would parse them.
// QJsonObject sorts its keys, which is why order is checked on OJson::keys() instead.
QJsonObject registrationBodyObject(const OJson& body)
{
    return QJsonDocument::fromJson(body.toJson()).object();
}

} // namespace

// Blank text counts as Italy, and spaces and letter case do not matter. The match is on whole
// names, so "Itali" and "italiana" are both refused.
TEST(RegistrationForm, BornInItalyCountsItalyInEveryWriting)
{
    struct Case {
        const char* text;
        bool italy;
    };
    for (const Case& c : {Case{"", true}, Case{"   ", true}, Case{"ITALIA", true}, Case{" ita ", true},
                          Case{"it", true}, Case{"Italy", true}, Case{"Italia", true},
                          Case{"San Marino", false}, Case{"Romania", false}, Case{"Itali", false},
                          Case{"italiana", false}})
        EXPECT_EQ(bornInItaly(QString::fromUtf8(c.text)), c.italy) << c.text;
}

TEST(RegistrationForm, StepChecksRefuseBlankRequiredFieldsAndMissingDocuments)
{
    RegistrationForm ok = filledRegistrationForm();
    EXPECT_EQ(stepCheck(ok, 0), QString());
    // Pointers to members let one loop blank a single required field at a time, so each refusal is
    // down to that field. Three spaces count as empty.
    for (QString RegistrationForm::*field : {&RegistrationForm::lastName, &RegistrationForm::firstName,
                                             &RegistrationForm::phone, &RegistrationForm::username}) {
        RegistrationForm f = ok;
        f.*field = QStringLiteral("   ");
        EXPECT_EQ(stepCheck(f, 0), QStringLiteral("Compila i campi obbligatori"));
    }
    // Email and date of birth may be missing without stopping step 0.
    RegistrationForm optional = ok;
    optional.email.clear();
    optional.dateOfBirth.clear();
    EXPECT_EQ(stepCheck(optional, 0), QString());

    // Steps 1 and 3 demand nothing, so even an untouched form passes them.
    EXPECT_EQ(stepCheck(RegistrationForm{}, 1), QString());
    EXPECT_EQ(stepCheck(RegistrationForm{}, 3), QString());
    EXPECT_EQ(stepCheck(ok, 2), QString());
    // Step 2 with the waiver wants both the flag and the image; here both are taken away, and
    // below the flag alone is put back.
    RegistrationForm unsigned_ = ok;
    unsigned_.waiverSigned = false;
    unsigned_.signatureData.reset();
    EXPECT_EQ(stepCheck(unsigned_, 2), QStringLiteral("Il cliente deve firmare la liberatoria"));
    RegistrationForm flagOnly = unsigned_;
    flagOnly.waiverSigned = true; // a flag without an image is no signature
    EXPECT_EQ(stepCheck(flagOnly, 2), QStringLiteral("Il cliente deve firmare la liberatoria"));
    // The signature is still in this copy, but with a certificate as the document type it no
    // longer satisfies step 2; the file itself has to be there.
    RegistrationForm cert = ok;
    cert.documentType = kMedicalCertificate;
    EXPECT_EQ(stepCheck(cert, 2), QStringLiteral("Carica il certificato medico"));
    cert.certificateData = QStringLiteral("data:application/pdf;base64,JVBERi0=");
    EXPECT_EQ(stepCheck(cert, 2), QString());
}

// The draft applies the caller's change and then restores its own rules: a province of birth goes
// with Italy, and a signed flag goes with an image. Callers can therefore change one field and
// leave the dependent ones to the draft.
TEST(RegistrationForm, DraftKeepsProvinceOfBirthOnlyForItalyAndSignatureWithItsFlag)
{
    RegistrationDraft draft;
    int changes = 0;
    QObject::connect(&draft, &RegistrationDraft::changed, [&] { ++changes; });
    draft.update([](RegistrationForm& f) { f.provinceOfBirth = QStringLiteral("MI"); });
    EXPECT_EQ(draft.form().provinceOfBirth, QStringLiteral("MI"));
    // " ITA " is another way to write Italy, so the province survives the change.
    draft.update([](RegistrationForm& f) { f.countryOfBirth = QStringLiteral(" ITA "); });
    EXPECT_EQ(draft.form().provinceOfBirth, QStringLiteral("MI"));
    // Leaving Italy erases the province rather than hiding it, which is why returning to Italy
    // below does not bring "MI" back.
    draft.update([](RegistrationForm& f) { f.countryOfBirth = QStringLiteral("San Marino"); });
    EXPECT_FALSE(draft.form().provinceOfBirth.has_value());
    draft.update([](RegistrationForm& f) { f.countryOfBirth = QStringLiteral("Italia"); });
    EXPECT_FALSE(draft.form().provinceOfBirth.has_value()); // back to Italy: empty again
    // Four updates, four signals: the province cleared by the third does not cause a signal of its
    // own.
    EXPECT_EQ(changes, 4);

    // Without an image the flag falls back to false within the same update.
    draft.update([](RegistrationForm& f) { f.waiverSigned = true; });
    EXPECT_FALSE(draft.form().waiverSigned);
    // Flag and image have to be set in one update; setting the flag first would lose it again.
    draft.update([](RegistrationForm& f) {
        f.waiverSigned = true;
        f.signatureData = QStringLiteral("data:image/png;base64,AA==");
    });
    EXPECT_TRUE(draft.form().waiverSigned);
    // The rule works the other way too: taking the flag away drops the image.
    draft.update([](RegistrationForm& f) { f.waiverSigned = false; });
    EXPECT_FALSE(draft.form().signatureData.has_value());
}

// Fills the optional fields of an Italian member so that their keys appear, and pins the exact
// order. A new payload field has to be added to this list at its right place.
TEST(RegistrationForm, PayloadKeepsTheTableOrderAndTrimsEveryText)
{
    RegistrationForm f = filledRegistrationForm();
    f.email = QStringLiteral(" m@r.it ");
    f.dateOfBirth = QStringLiteral("1990-02-03");
    f.selectedPlanId = QStringLiteral("7");
    f.paymentMethod = QStringLiteral("terminal");
    f.fiscalCode = QStringLiteral(" rssmra90b03f205x ");
    f.gender = QStringLiteral("male");
    f.placeOfBirth = QStringLiteral(" Milano ");
    f.provinceOfBirth = QStringLiteral("MI");
    f.address = QStringLiteral("Via Roma");
    f.streetNumber = QStringLiteral("3");
    f.city = QStringLiteral("Milano");
    f.province = QStringLiteral("MI");
    f.postalCode = QStringLiteral("20100");
    f.profilePhoto = QStringLiteral("data:image/jpeg;base64,/9j/");
    f.waiverText = QStringLiteral("Testo");
    const OJson body = payload(f);
    // The document type, country of birth and nationality were not set above; they come from the
    // form's defaults.
    EXPECT_EQ(body.keys(),
              (QStringList{"first_name", "last_name", "phone", "username", "email", "date_of_birth", "plan_id",
                           "payment_method", "document_type", "fiscal_code", "gender", "place_of_birth",
                           "province_of_birth", "country_of_birth", "address", "street_number", "city",
                           "province", "postal_code", "nationality", "profile_photo", "waiver_text",
                           "document_data"}));
    const QJsonObject o = registrationBodyObject(body);
    EXPECT_EQ(o.value("first_name").toString(), "Mario");
    EXPECT_EQ(o.value("last_name").toString(), "Rossi");
    EXPECT_EQ(o.value("phone").toString(), "333 1234567");
    EXPECT_EQ(o.value("email").toString(), "m@r.it");
    // Trimming is the sole change made to the text: the lower-case code is not turned into
    // capitals.
    EXPECT_EQ(o.value("fiscal_code").toString(), "rssmra90b03f205x"); // case kept
    EXPECT_EQ(o.value("place_of_birth").toString(), "Milano");
    EXPECT_EQ(o.value("payment_method").toString(), "terminal");
    EXPECT_EQ(o.value("waiver_text").toString(), "Testo");
    EXPECT_EQ(o.value("document_data").toString(), "data:image/png;base64,AAAA");
}

// Shows which keys stay when nothing optional was entered. Email, date of birth and waiver text
// are sent as empty strings, while the plan, fiscal code, address and photo keys are left out.
TEST(RegistrationForm, PayloadOfUntouchedOptionalFields)
{
    RegistrationForm f = filledRegistrationForm();
    const OJson body = payload(f);
    EXPECT_EQ(body.keys(),
              (QStringList{"first_name", "last_name", "phone", "username", "email", "date_of_birth",
                           "payment_method", "document_type", "country_of_birth", "nationality", "waiver_text",
                           "document_data"}));
    const QJsonObject o = registrationBodyObject(body);
    // The fallback "x" would come back if the key were missing or not a string, so getting ""
    // proves that an empty string was really sent.
    EXPECT_EQ(o.value("email").toString("x"), "");
    EXPECT_EQ(o.value("date_of_birth").toString("x"), "");
    EXPECT_EQ(o.value("payment_method").toString(), "cash");
    EXPECT_EQ(o.value("country_of_birth").toString(), "Italia");
    EXPECT_EQ(o.value("nationality").toString(), "Italiana");
    EXPECT_EQ(o.value("waiver_text").toString("x"), ""); // no text loaded
}

TEST(RegistrationForm, ForeignSwitchSwapsFiscalCodeForTheIdentityDocument)
{
    RegistrationForm f = filledRegistrationForm();
    f.fiscalCode = QStringLiteral("RSSMRA90B03F205X");
    f.idDocumentType = QStringLiteral("passaporto");
    f.idDocumentNumber = QStringLiteral(" YA1234567 ");
    f.idDocumentExpiry = QStringLiteral("2030-01-31");
    f.residenceCountry = QStringLiteral("Francia");

    // With the switch off the identity document and residence country are held in the form but not
    // sent, so filling them has no effect on an Italian member.
    const QJsonObject off = registrationBodyObject(payload(f));
    EXPECT_EQ(off.value("fiscal_code").toString(), "RSSMRA90B03F205X");
    for (const char* k : {"id_document_type", "id_document_number", "id_document_expiry", "country"})
        EXPECT_FALSE(off.contains(k)) << k;

    // The same form with one flag changed: the fiscal code is still stored, yet its key disappears
    // and the four identity and residence keys take its place.
    f.foreignMember = true;
    const OJson onBody = payload(f);
    const QJsonObject on = registrationBodyObject(onBody);
    EXPECT_FALSE(on.contains("fiscal_code"));
    EXPECT_EQ(on.value("id_document_type").toString(), "passaporto");
    EXPECT_EQ(on.value("id_document_number").toString(), "YA1234567");
    EXPECT_EQ(on.value("id_document_expiry").toString(), "2030-01-31");
    EXPECT_EQ(on.value("country").toString(), "Francia");
    const QStringList keys = onBody.keys();
    // Checks relative position instead of the full list: the identity document follows the
    // document type, and the residence country comes before the country of birth.
    EXPECT_LT(keys.indexOf("document_type"), keys.indexOf("id_document_type"));
    EXPECT_LT(keys.indexOf("country"), keys.indexOf("country_of_birth"));

    // An unset type and a number made of spaces are both left out rather than sent empty.
    f.idDocumentType.reset();
    f.idDocumentNumber = QStringLiteral("  ");
    const QJsonObject noType = registrationBodyObject(payload(f));
    EXPECT_FALSE(noType.contains("id_document_type"));
    EXPECT_FALSE(noType.contains("id_document_number"));
}

// The form may hold a signature and a certificate at once, as when the desk changes its mind. The
// document type decides which one becomes document_data, and the waiver text goes along with the
// waiver alone.
TEST(RegistrationForm, PayloadSendsOnlyTheCurrentDocumentAndItalianProvince)
{
    RegistrationForm f = filledRegistrationForm();
    f.certificateData = QStringLiteral("data:application/pdf;base64,JVBERi0=");
    f.certificateFileName = QStringLiteral("cert.pdf");
    const QJsonObject waiver = registrationBodyObject(payload(f));
    EXPECT_EQ(waiver.value("document_type").toString(), "waiver");
    EXPECT_EQ(waiver.value("document_data").toString(), "data:image/png;base64,AAAA");

    f.documentType = kMedicalCertificate;
    const QJsonObject cert = registrationBodyObject(payload(f));
    EXPECT_EQ(cert.value("document_type").toString(), "medical_certificate");
    EXPECT_EQ(cert.value("document_data").toString(), "data:application/pdf;base64,JVBERi0=");
    EXPECT_FALSE(cert.contains("waiver_text"));

    // Set directly on the form, without the draft that would have cleared the province, so this
    // shows that payload applies the Italy rule itself.
    f.provinceOfBirth = QStringLiteral("RM");
    f.countryOfBirth = QStringLiteral("San Marino");
    EXPECT_FALSE(registrationBodyObject(payload(f)).contains("province_of_birth"));
    // An empty country counts as Italy, so "RM" is sent again, but the country key is left out
    // because there is no text for it.
    f.countryOfBirth = QString();
    const QJsonObject emptyCountry = registrationBodyObject(payload(f));
    EXPECT_EQ(emptyCountry.value("province_of_birth").toString(), "RM");
    EXPECT_FALSE(emptyCountry.contains("country_of_birth"));
}

TEST(RegistrationForm, PlansPricesAndLookup)
{
    struct Case {
        QJsonObject plan;
        const char* text;
        double amount;
    };
    // Whole prices are written without decimals and others with two, so 29.9 becomes "€29.90". A
    // price may be a number or a text such as "45.50", and a missing one counts as 0. The yearly
    // interval gives "/anno"; month, week and no interval give "/mese".
    for (const Case& c : {Case{{{"price", 120}, {"billing_interval", "year"}}, "€120/anno", 120},
                          Case{{{"price", 30}, {"billing_interval", "month"}}, "€30/mese", 30},
                          Case{{{"price", 29.9}}, "€29.90/mese", 29.9},
                          Case{{{"price", "45.50"}, {"billing_interval", "week"}}, "€45.50/mese", 45.5},
                          Case{{}, "€0/mese", 0}})
    {
        EXPECT_EQ(planPriceText(c.plan), QString::fromUtf8(c.text));
        EXPECT_DOUBLE_EQ(planAmount(c.plan), c.amount);
    }

    RegistrationForm f;
    // Ids may be numbers or texts, while the form stores the choice as text, so 7 has to match
    // "7".
    f.plans = QJsonArray{QJsonObject{{"id", 7}, {"name", "Gold"}}, QJsonObject{{"id", "p-2"}, {"name", "Base"}}};
    // Three results to tell apart: no value when nothing was chosen, the plan when the id is
    // found, and an empty object when the chosen id is not in the list. The summary shows the last
    // case as "-".
    EXPECT_FALSE(selectedPlan(f).has_value());
    f.selectedPlanId = QStringLiteral("7");
    EXPECT_EQ(selectedPlan(f)->value("name").toString(), "Gold");
    f.selectedPlanId = QStringLiteral("p-2");
    EXPECT_EQ(selectedPlan(f)->value("name").toString(), "Base");
    f.selectedPlanId = QStringLiteral("gone");
    EXPECT_TRUE(selectedPlan(f)->isEmpty());
}

// Several keys share one label, such as "pos" and "terminal". A key without a label of its own,
// here "barter", falls back to "Altro metodo".
TEST(RegistrationForm, MethodLabels)
{
    const QList<QPair<QString, QString>> cases{
        {"cash", "Contanti"},          {"pos", "POS bancario"},     {"terminal", "POS bancario"},
        {"qr", "QR / online"},         {"card", "Carta (manuale)"}, {"bank", "Bonifico"},
        {"bank_transfer", "Bonifico"}, {"satispay", "Satispay"},    {"barter", "Altro metodo"}};
    for (const auto& [key, label] : cases)
        EXPECT_EQ(methodLabel(key), label) << key.toStdString();
}

TEST(RegistrationForm, SummaryRows)
{
    RegistrationForm f = filledRegistrationForm();
    f.plans = QJsonArray{QJsonObject{{"id", 1}, {"name", "Annuale"}, {"price", 120}}, QJsonObject{{"id", 2}}};
    // Returns a marker for a missing row, so that a row left out differs from a row with an empty
    // value.
    auto value = [](const RegistrationForm& form, const QString& label) {
        for (const auto& [l, v] : summaryRows(form))
            if (l == label)
                return v;
        return QStringLiteral("<absent>");
    };
    // Last name first and trimmed here, while payerName below puts the first name first.
    EXPECT_EQ(value(f, "Cliente"), "Rossi Mario");
    EXPECT_EQ(value(f, "Username"), "mario.rossi "); // as typed
    EXPECT_EQ(value(f, "Email"), "<absent>");
    EXPECT_EQ(value(f, "Documento"), "Liberatoria firmata");
    EXPECT_EQ(value(f, "Piano"), "Nessuno");
    f.selectedPlanId = QStringLiteral("1");
    EXPECT_EQ(value(f, "Piano"), "Annuale");
    // Plan 2 exists but has no name, so it reads like no plan at all; id 9 is not in the list and
    // gives "-".
    f.selectedPlanId = QStringLiteral("2");
    EXPECT_EQ(value(f, "Piano"), "Nessuno");
    f.selectedPlanId = QStringLiteral("9");
    EXPECT_EQ(value(f, "Piano"), "-");
    f.email = QStringLiteral("a@b.it");
    f.documentType = kMedicalCertificate;
    EXPECT_EQ(value(f, "Email"), "a@b.it");
    // The signature is still in the form, but the row follows the chosen document type. Once a
    // certificate is loaded, its file name is shown.
    EXPECT_EQ(value(f, "Documento"), "Certificato non caricato");
    f.certificateData = QStringLiteral("data:image/png;base64,AA==");
    f.certificateFileName = QStringLiteral("cert.png");
    EXPECT_EQ(value(f, "Documento"), "cert.png");
    QStringList labels;
    for (const auto& row : summaryRows(f))
        labels << row.first;
    // Email is present because it was filled above; its row sits between the phone and the
    // document.
    EXPECT_EQ(labels, (QStringList{"Cliente", "Username", "Telefono", "Email", "Documento", "Piano"}));
    EXPECT_EQ(payerName(f), QStringLiteral("Mario Rossi"));
    // A form without names gives no payer name, not an empty text.
    EXPECT_FALSE(payerName(RegistrationForm{}).has_value());
}

TEST(RegistrationForm, DataUrlsCarryTheTypeOfTheirBytes)
{
    struct Case {
        QByteArray bytes;
        const char* name;
        const char* type;
    };
    // The leading bytes win over the file name, so JPEG bytes called "scan.pdf" are still
    // image/jpeg. The extension is used when the bytes are not recognized, whatever its letter
    // case, and the generic binary type is the last resort.
    for (const Case& c : {Case{QByteArray("\xFF\xD8\xFF\xE0rest", 8), "scan.pdf", "image/jpeg"},
                          Case{QByteArray("\x89PNG\r\n\x1A\nxx", 10), "c.jpg", "image/png"},
                          Case{QByteArray("%PDF-1.7\n"), "cert", "application/pdf"},
                          Case{QByteArray("????"), "cert.JPEG", "image/jpeg"},
                          Case{QByteArray("????"), "cert.png", "image/png"},
                          Case{QByteArray("????"), "cert.txt", "application/octet-stream"},
                          Case{QByteArray("????"), "cert", "application/octet-stream"}})
        EXPECT_EQ(documentMediaType(c.bytes, QString::fromUtf8(c.name)), QString::fromUtf8(c.type)) << c.name;
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string at once. The round trip below shows that such bytes survive the encoding.
    const QByteArray bytes("\x00\x01\xFEhello", 8);
    const QString url = dataUrl(QStringLiteral("application/pdf"), bytes);
    EXPECT_TRUE(url.startsWith("data:application/pdf;base64,"));
    EXPECT_EQ(dataUrlBytes(url), bytes);
}

TEST(RegistrationForm, SigningPlaceAndListsAndDays)
{
    struct Case {
        int w, h;
        bool phone;
    };
    // Both sides have to exceed their limit, 900 wide and 600 high: 901x601 signs on the phone,
    // while 900x700 and 1000x600 sit on a limit and do not.
    for (const Case& c : {Case{1280, 800, true}, Case{800, 1000, false}, Case{1000, 560, false},
                          Case{901, 601, true}, Case{900, 700, false}, Case{1000, 600, false}})
        EXPECT_EQ(registrationSignsOnPhone(QSize(c.w, c.h)), c.phone) << c.w << "x" << c.h;
    // Sizes and end entries are pinned, so an entry lost or added by accident in these long lists
    // shows up here.
    EXPECT_EQ(anagrafica::countries().size(), 139);
    EXPECT_EQ(anagrafica::nationalities().size(), 133);
    EXPECT_EQ(anagrafica::countries().first(), "Afghanistan");
    EXPECT_EQ(anagrafica::countries().last(), "Zimbabwe");
    EXPECT_TRUE(anagrafica::countries().contains("Italia"));
    EXPECT_TRUE(anagrafica::countries().contains("San Marino"));
    EXPECT_EQ(anagrafica::nationalities().first(), "Afghana");
    EXPECT_TRUE(anagrafica::nationalities().contains("Italiana"));
    // The four former Sardinian codes are kept: older documents still carry them.
    EXPECT_EQ(anagrafica::provinceCodes().size(), 111);
    EXPECT_TRUE(anagrafica::provinceCodes().contains("MI"));
    EXPECT_TRUE(anagrafica::provinceCodes().contains("OG"));
    // Month and day are padded to two digits.
    EXPECT_EQ(isoDay(2000, 1, 5), "2000-01-05");
    // Step numbers count from 0, so 4 is the fifth step.
    EXPECT_EQ(stepName(0), "Informazioni");
    EXPECT_EQ(stepName(4), "Riepilogo");
}
