/*
 * Checks the lookup functions that turn short codes into Italian labels. One helper, expectLabels,
 * does the comparing for each test: it takes a label function and a list of key and label pairs,
 * so a test is little more than its data. The same rules are pinned throughout: alternative
 * spellings share a label, and an unknown or empty key gets a neutral word, so the raw key does
 * not reach the reader.
 */
#include "core/utils/display_labels.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Plain pointers are enough because the rows hold string literals, which live as long as the
// program.
struct LabelCase {
    const char* key;
    const char* label;
};

// Accepts any callable with this signature, so each label function can be passed by name.
// EXPECT_EQ is not fatal, so one wrong label does not hide the rows after it, and the key in the
// message tells which row failed.
void expectLabels(const std::function<QString(const QString&)>& table,
                  std::initializer_list<LabelCase> cases)
{
    for (const LabelCase& c : cases)
        EXPECT_EQ(table(QString::fromUtf8(c.key)), QString::fromUtf8(c.label)) << c.key;
}

} // namespace

TEST(DisplayLabelsTest, StatusesReadItalianAndAnUnknownOneNeutral)
{
    // Case and outer blanks are ignored and a space counts as an underscore, so "ACTIVE", "
    // expired " and "past due" all find their labels. Both spellings of cancelled are listed
    // because no such folding would join them.
    expectLabels(labels::status, {{"active", "Attivo"},
                                  {"pending", "In attesa"},
                                  {"ACTIVE", "Attivo"},
                                  {" expired ", "Scaduto"},
                                  {"past_due", "Pagamento in ritardo"},
                                  {"past due", "Pagamento in ritardo"},
                                  {"cancelled", "Annullato"},
                                  {"canceled", "Annullato"},
                                  {"paused", "In pausa"},
                                  {"no_show", "Assente"},
                                  {"trialing", "In prova"},
                                  {"rejected", "Rifiutato"},
                                  {"frobnicated", "Sconosciuto"},
                                  {"", "Sconosciuto"}});
}

TEST(DisplayLabelsTest, SessionTypesReadItalianAndAnUnknownOneNeutral)
{
    // A space, a hyphen or an underscore between words makes no difference. "spin_marathon" is
    // well formed but not listed, so it ends at the same generic word as the empty key.
    expectLabels(labels::sessionType, {{"consultation", "Consulenza"},
                                       {"personal training", "Personal training"},
                                       {"personal_training", "Personal training"},
                                       {"Personal training", "Personal training"},
                                       {"meal_planning", "Piano alimentare"},
                                       {"diet_review", "Revisione dieta"},
                                       {"follow_up", "Follow-up"},
                                       {"follow-up", "Follow-up"},
                                       {"class", "Lezione di gruppo"},
                                       {"spin_marathon", "Sessione"},
                                       {"", "Sessione"}});
}

TEST(DisplayLabelsTest, PaymentMethodsReadItalianAndAnUnknownOneNeutral)
{
    // Different codes may share a label: pos and terminal both read POS, bank and bank_transfer
    // both read Bonifico.
    expectLabels(labels::paymentMethod, {{"cash", "Contanti"},
                                         {"card", "Carta"},
                                         {"pos", "POS"},
                                         {"terminal", "POS"},
                                         {"bank_transfer", "Bonifico"},
                                         {"bank", "Bonifico"},
                                         {"sepa_debit", "Addebito SEPA"},
                                         {"Satispay", "Satispay"},
                                         {"barter", "Altro metodo"},
                                         {"", "Altro metodo"}});
}

TEST(DisplayLabelsTest, RolesReadItalianAndAnUnknownOneNeutral)
{
    // Trainer, staff and coach differ from their keys only by a capital. These rows still prove
    // that the roles are known, since an unlisted one would read Utente.
    expectLabels(labels::role, {{"client", "Cliente"},
                                {"owner", "Titolare"},
                                {"Owner", "Titolare"},
                                {"nutritionist", "Nutrizionista"},
                                {"trainer", "Trainer"},
                                {"staff", "Staff"},
                                {"coach", "Coach"},
                                {"superuser", "Utente"},
                                {"", "Utente"}});
}

TEST(DisplayLabelsTest, LeaguesReadItalianAndAnUnknownOneNeutral)
{
    expectLabels(labels::leagueTier, {{"Bronze", "Bronzo"},
                                      {"Silver", "Argento"},
                                      {"gold", "Oro"},
                                      {"Platinum", "Platino"},
                                      {"Diamond", "Diamante"},
                                      {"Obsidian", "Lega"},
                                      {"", "Lega"}});
    // The title puts Lega before the tier's label. An unknown tier is already labelled Lega, so
    // its title has to stay a single word and not become "Lega Lega".
    expectLabels(labels::leagueTitle,
                 {{"Silver", "Lega Argento"}, {"Obsidian", "Lega"}, {"", "Lega"}});
}

TEST(DisplayLabelsTest, IntervalsReadItalianAndAnUnknownOneNeutral)
{
    // Nouns and adjectives, English or Italian, meet at one noun: month, monthly, mese and mensile
    // all give mese. Labels are lower case here, unlike those of the other tables.
    expectLabels(labels::interval, {{"month", "mese"},
                                    {"monthly", "mese"},
                                    {"year", "anno"},
                                    {"yearly", "anno"},
                                    {"week", "settimana"},
                                    {"day", "giorno"},
                                    {"trimester", "trimestre"},
                                    {"quadrimester", "quadrimestre"},
                                    {"mese", "mese"},
                                    {"mensile", "mese"},
                                    {"fortnight", "periodo"},
                                    {"", "periodo"}});
}
