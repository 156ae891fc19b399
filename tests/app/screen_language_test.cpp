/*
 * Signs in demo accounts, walks their pages in a real window and reads the texts on screen for
 * anything that is not proper Italian. LanguageRules builds its checks from two word lists and a
 * table of nouns, and returns the faults of one text; the first test tries it on known good and
 * bad samples. walkPagesOf then applies it after each step of a walk, and the remaining tests only
 * supply an account and its steps. Steps run in order within one window, so a tap depends on what
 * the steps before it opened.
 */
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/router.h"
#include "support/demo_backend.h"
#include "support/page_walk.h"
#include "support/screen_texts.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "support/window_shots.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>


using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Reads one entry per line, trimmed and in lower case, skipping blank lines and those starting
// with "#". Lookups in faults() lower the shown word as well, so both sides compare equal whatever
// their case.
QStringList wordListNamed(const char* name)
{
    QFile file(testpaths::sourceDir() + QStringLiteral("/tests/app/screen_language/") +
               QLatin1String(name));
    // A file that cannot be opened gives an empty list rather than a failure here;
    // LanguageRules::loaded() is what reports it, and callers must check that first.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith(QLatin1Char('#')))
            out << t.toLower();
    }
    return out;
}

// Nouns whose number must agree with the figure before them: singular, plural.
const QList<QPair<QString, QString>>& agreeingNouns()
{
    // The forms are pasted unescaped into regular expressions, so an entry must not contain
    // characters with a special meaning there. A noun absent from this table is not checked for
    // agreement at all.
    static const QList<QPair<QString, QString>> nouns = {
        {"settimana", "settimane"},
        {"giorno", "giorni"},
        {"socio", "soci"},
        {"mese", "mesi"},
        {"minuto", "minuti"},
        {"cliente", "clienti"},
        {"allenamento", "allenamenti"},
        {"esercizio", "esercizi"},
        {"nutrizionista", "nutrizionisti"},
        {"anno", "anni"},
        {"volta", "volte"},
        {"pasto", "pasti"},
        {"richiesta", "richieste"},
        {"messaggio", "messaggi"},
        {"notifica", "notifiche"},
        {"iscritto", "iscritti"},
        {"abbonamento", "abbonamenti"},
        {"prenotazione", "prenotazioni"},
        {"appuntamento", "appuntamenti"},
        {"documento", "documenti"},
        {"persona", "persone"},
        {"partecipante", "partecipanti"},
        {"amico", "amici"},
        {"punto", "punti"},
        {"gemma", "gemme"},
        {"lezione", "lezioni"},
        {"corso", "corsi"},
        {"sessione", "sessioni"},
        {"ora", "ore"},
        {"piano", "piani"},
    };
    return nouns;
}

// What reads wrong to an Italian user in one shown text; empty when nothing does.
class LanguageRules {
public:
    LanguageRules()
        : m_english(wordListNamed("english_words.txt"))
    {
        // An entry with a space is kept as a phrase and taken out of the text whole; a single word
        // is looked up word by word. A word allowed only as part of a phrase is therefore still
        // reported when it stands elsewhere.
        for (const QString& term : wordListNamed("allowed_terms.txt"))
            (term.contains(QLatin1Char(' ')) ? m_phrases : m_terms) << term;
        QStringList singular, plural;
        for (const auto& [one, many] : agreeingNouns()) {
            singular << one;
            plural << many;
        }
        const QString one = singular.join(QLatin1Char('|'));
        const QString many = plural.join(QLatin1Char('|'));
        const auto ci = QRegularExpression::CaseInsensitiveOption |
                        QRegularExpression::UseUnicodePropertiesOption;
        // Finds "1 soci". The lookbehind keeps the 1 from being the tail of a decimal, a time or a
        // longer figure: in "2,1 giorni" it follows a comma, so the plural is accepted.
        m_oneOfMany =
            QRegularExpression(QStringLiteral("(?<![\\d.,:])\\b1\\s+(%1)\\b").arg(many), ci);
        // The opposite case: zero, 2 to 9, or a figure of two or more digits before a singular. "2
        // settimana" matches; "1 settimana" does not, as 1 is left out of the alternatives, and
        // "10 settimane" does not, as the noun is plural.
        m_manyOfOne = QRegularExpression(
            QStringLiteral("(?<![\\d.,:])\\b(0|[2-9]|\\d{2,})\\s+(%1)\\b").arg(one), ci);
        // "Nessun", "nessuno" and "nessuna" take a singular, so "Nessun nutrizionisti" is a fault
        // and "Nessun nutrizionista" is not.
        m_noneOfMany =
            QRegularExpression(QStringLiteral("\\bnessun[oa]?\\s+(%1)\\b").arg(many), ci);
    }
    // With an empty list the word check would find nothing or reject allowed words, so both tests
    // and walks assert this before trusting a result. A list of allowed terms holding only phrases
    // also counts as not loaded.
    bool loaded() const { return !m_english.isEmpty() && !m_terms.isEmpty(); }

    // Returns one line per fault, so a text can give several; an empty list means it passes.
    // Words, raw keys and ISO dates are sought in a copy with addresses, paths and allowed phrases
    // removed, the other patterns in the text exactly as shown.
    QStringList faults(const QString& shown) const
    {
        QStringList out;
        // Addresses, user names, paths and template fields are no words of the text.
        static const QRegularExpression notWords(QStringLiteral("\\S*[@/\\\\]\\S*|\\{[^}]*\\}"));
        QString text = shown;
        text.replace(notWords, QStringLiteral(" "));
        for (const QString& phrase : m_phrases)
            text.replace(phrase, QStringLiteral(" "), Qt::CaseInsensitive);
        // Hyphens and apostrophes inside a word keep it whole, so "Check-in" is looked up as
        // "check-in" and not as two words. Digits and underscores end a word.
        static const QRegularExpression word(QStringLiteral("[\\p{L}]+(?:[-'][\\p{L}]+)*"),
                                             QRegularExpression::UseUnicodePropertiesOption);
        for (auto it = word.globalMatch(text); it.hasNext();) {
            const QString w = it.next().captured(0).toLower();
            // The allowed terms win: a word found in both lists is accepted.
            if (m_english.contains(w) && !m_terms.contains(w))
                out << QStringLiteral("English word \"%1\"").arg(w);
        }
        // Anchored at both ends, so the whole token must be lower case with at least one
        // underscore. "tipo: personal_training" splits at the colon and the space, and its second
        // token is reported.
        static const QRegularExpression snake(QStringLiteral("^[a-z]+(?:_[a-z0-9]+)+$"));
        for (const QString& token : text.split(
                 QRegularExpression(QStringLiteral("[\\s,;:()\\[\\]\"]+")), Qt::SkipEmptyParts))
            if (snake.match(token).hasMatch())
                out << QStringLiteral("raw key \"%1\"").arg(token);
        // Catches a unit written twice, as in "60 min min", with or without a full stop after the
        // first.
        static const QRegularExpression doubled(QStringLiteral("\\bmin\\.?\\s+min\\b"));
        if (doubled.match(shown).hasMatch())
            out << QStringLiteral("\"min\" twice");
        if (m_oneOfMany.match(shown).hasMatch() || m_manyOfOne.match(shown).hasMatch() ||
            m_noneOfMany.match(shown).hasMatch())
            out << QStringLiteral("number and noun disagree");
        // The space is optional, so "0m fa" is found like "0 min fa". In "10 min fa" the zero
        // follows a digit, which the lookbehind rules out.
        static const QRegularExpression zeroAgo(
            QStringLiteral("(?<![\\d.,])\\b0\\s*(m|min|minuti) fa\\b"));
        if (zeroAgo.match(shown).hasMatch())
            out << QStringLiteral("\"0 minuti fa\" for now");
        // Matches "3d" in "3d 4h 41m"; the Italian form "3g 4h 41m" passes.
        static const QRegularExpression englishDays(QStringLiteral("\\b\\d+d\\b"));
        if (englishDays.match(shown).hasMatch())
            out << QStringLiteral("\"d\" for days");
        // A date as the backend writes it: the user reads "1 feb 2027" or "01/02/2027".
        static const QRegularExpression isoDate(
            QStringLiteral("(?<![\\d-])\\d{4}-\\d{2}-\\d{2}(?![\\d-])"));
        // Searched in the stripped copy, so a date inside a path is not reported. A timestamp such
        // as "2026-12-15T14:05:00Z" still matches, since a T may follow the day, while "2026-0042"
        // lacks the two dashes a date needs.
        if (isoDate.match(text).hasMatch())
            out << QStringLiteral("date as the backend writes it");
        // Only the five weekdays that end in an accented ì are listed. "GIOVEDI" matches whatever
        // its case, but "GIOVEDÌ" does not, because ignoring case does not make Ì equal to I.
        static const QRegularExpression bareWeekday(
            QStringLiteral("\\b(luned|marted|mercoled|gioved|venerd)i\\b"),
            QRegularExpression::CaseInsensitiveOption |
                QRegularExpression::UseUnicodePropertiesOption);
        if (bareWeekday.match(shown).hasMatch())
            out << QStringLiteral("weekday without its accent");
        return out;
    }

private:
    QStringList m_english;
    QStringList m_terms;
    QStringList m_phrases;
    QRegularExpression m_oneOfMany;
    QRegularExpression m_manyOfOne;
    QRegularExpression m_noneOfMany;
};

} // namespace

// The rules themselves: each fault the walk looks for is found, and the Italian forms pass.
TEST(ScreenLanguage, TheRulesFindEachFaultAndPassItalian)
{
    const LanguageRules rules;
    // Without this, missing lists would show up below as a series of puzzling mismatches instead
    // of one clear failure.
    ASSERT_TRUE(rules.loaded());
    // Each sample must give at least one fault, whichever rule finds it. When a rule is added to
    // faults(), a sample here shows that it works.
    const char* const wrong[] = {
        "Stato: active",
        "pending",
        "Silver League",
        "Health Profile",
        "Save Health Data",
        "3d 4h 41m",
        "1 SETTIMANE",
        "GIOVEDI 12 MARZO",
        "60 min min",
        "3 day streak",
        "0m fa",
        "1 soci",
        "Nessun nutrizionisti disponibile",
        "Benvenuto in Brevalo",
        "Dispositivo: Windows",
        "tipo: personal_training",
        "2 settimana",
        "Body Fat",
        "Scade il 2027-02-01",
        "2027-02-01",
        "Ultimo accesso: 2026-12-15T14:05:00Z",
    };
    for (const char* text : wrong)
        EXPECT_FALSE(rules.faults(QString::fromUtf8(text)).isEmpty()) << text;
    // Many of these are near misses of the patterns: "2,1 giorni" for the noun after 1, "Ricevuta
    // 2026-0042" for the ISO date, "12 soci" for the singular after a larger figure. They guard
    // against a rule that grows too broad.
    const char* const right[] = {
        "Stato: Attivo",
        "In attesa",
        "Lega Argento",
        "Profilo salute",
        "3g 4h 41m",
        "1 SETTIMANA",
        "GIOVEDÌ 12 MARZO",
        "60 min",
        "3 giorni di fila",
        "adesso",
        "1 socio",
        "12 soci",
        "Nessun nutrizionista disponibile",
        "Benvenuto in Corvanta",
        "Dispositivo: Linux",
        "Full body",
        "Personal training",
        "Streak",
        "2,1 giorni",
        "Check-in di oggi",
        "10 settimane",
        "1 ora fa",
        "mario_rossi@example.org",
        "08:00  Allenamento con Andrea",
        "Push Day - Petto e Spalle",
        "Upper Body",
        "Scade il 1 feb 2027",
        "01/02/2027",
        "Ricevuta 2026-0042",
    };
    for (const char* text : right)
        EXPECT_EQ(rules.faults(QString::fromUtf8(text)), QStringList()) << text;
}

namespace {

using testutil::chooseTab;
using testutil::pagesAt;
using testutil::tapRow;
using testutil::tapWidget;
using WalkStep = testutil::PageWalkStep;

// The demo account signed in (its stored session), then each step in turn: a page of its
// workspace shown in the window, or what the page's controls open over it; every text on
// screen is read against the rules.
void walkPagesOf(const char* username, const QList<WalkStep>& steps)
{
    // Names the account in each failure below, as all the walks share this body.
    SCOPED_TRACE(username);
    const LanguageRules rules;
    ASSERT_TRUE(rules.loaded());
    // Declared before the app, so the demo data outlives the backend it is installed on.
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    const standin::DemoAccount* account = demo.accountNamed(QString::fromLatin1(username));
    ASSERT_NE(account, nullptr);
    TestApp app;
    demo.install(app.backend());
    // Must precede GymApp, which is built on the same container and has to find the account
    // already signed in.
    ASSERT_TRUE(app.restoreSessionOf(*account));
    MainWindow window;
    auto* gym = new GymApp(app.container(), nullptr, 3600 * 1000);
    window.resize(1280, 800);
    window.mount(gym);
    window.show();
    const auto settled = [&] { return app.settle(20000, false); };
    // The router may not exist yet right after show(), and the first step calls go() on it, so the
    // walk waits for a first location.
    ASSERT_TRUE(
        waitUntil([&] { return gym->router() && !gym->router()->location().isEmpty(); }, 10000));
    // Faults are gathered over the whole walk and compared once at the end, so a single run lists
    // them all instead of stopping at the first page.
    QStringList faults;
    for (const WalkStep& step : steps) {
        // A step without a path stays on the current page and only runs its action, which is how
        // taps follow a page.
        if (!step.path.isEmpty()) {
            gym->router()->go(step.path);
            // If the router ends up elsewhere, for example through a redirect, the texts read
            // would belong to another page; the walk stops and prints the location it shows.
            ASSERT_TRUE(waitUntil([&] { return gym->router()->location() == step.path; }, 10000))
                << step.path.toStdString() << " shows " << gym->router()->location().toStdString();
        }
        EXPECT_TRUE(settled()) << step.what.toStdString();
        if (step.action) {
            // Fatal, because later steps may need what this one opens. A page that merely fails to
            // settle is recorded by the EXPECT and the walk goes on.
            ASSERT_TRUE(step.action(window)) << step.what.toStdString();
            EXPECT_TRUE(settled()) << step.what.toStdString();
        }
        QString place = step.what;
        // Makes the step's description usable as a file name: each run of other characters becomes
        // one underscore, so "the client's panel" by marco.trainer gives
        // "marco.trainer_the_client_s_panel.png".
        place.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
        const QString shot = QStringLiteral("%1_%2.png").arg(QString::fromLatin1(username), place);
        testutil::shotWhenAsked(window, "SCREEN_LANGUAGE_SHOTS", shot.toUtf8().constData());
        for (const QString& text : testutil::shownTexts(&window))
            for (const QString& fault : rules.faults(text))
                faults << QStringLiteral("%1: %2 in \"%3\"").arg(step.what, fault, text);
    }
    EXPECT_EQ(faults, QStringList()) << faults.join(QLatin1Char('\n')).toStdString();
}

} // namespace

// Like each test below, it builds its own demo backend, app and window through walkPagesOf, so
// nothing opened in one walk carries over to the next.
TEST(ScreenLanguage, TheClientPagesReadItalian)
{
    walkPagesOf(
        "giulia.cliente",
        pagesAt({"/home", "/diet", "/community", "/profile", "/leaderboard", "/workouts",
                 "/progress", "/streak", "/week", "/calendar", "/settings", "/settings/account"}));
}

TEST(ScreenLanguage, TheClientsWorkoutPreviewReadsItalian)
{
    // Row 0 is tapped, so the demo data must give this client at least one workout in the list.
    walkPagesOf("giulia.cliente",
                pagesAt({"/workouts"})
                    << tapRow("workoutsList", 0, "WorkoutPreviewPage", "the workout's preview"));
}

TEST(ScreenLanguage, TheClientsMembershipReadsItalian)
{
    // The steps form a chain: gymCard, awaited after the first tap, is what the second one taps.
    // Changing their order breaks the walk.
    walkPagesOf("giulia.cliente",
                pagesAt({"/settings"})
                    << tapWidget("settingsTile", "gymCard", "the client's memberships")
                    << tapWidget("gymCard", "membershipCard", "the gym's membership")
                    << tapWidget("historyButton", "historyList", "the payments' history"));
}

TEST(ScreenLanguage, TheTrainerPagesReadItalian)
{
    walkPagesOf("marco.trainer",
                pagesAt({"/trainer", "/trainer/schedule", "/trainer/workouts", "/trainer/courses",
                         "/trainer/community", "/trainer/profile"}));
}

TEST(ScreenLanguage, TheTrainersClientPanelReadsItalian)
{
    // The tabs belong to the panel opened by the row tap, so both tab steps must come after it.
    walkPagesOf("marco.trainer",
                pagesAt({"/trainer"})
                    << tapRow("wideClientList", 0, "clientPanelTabs", "the client's panel")
                    << chooseTab("clientPanelTabs", 1, "the client's strength")
                    << chooseTab("clientPanelTabs", 2, "the client's notes"));
}

TEST(ScreenLanguage, TheTrainersBannerComposerReadsItalian)
{
    walkPagesOf("marco.trainer",
                pagesAt({"/trainer/community"})
                    << tapWidget("bannerButton", "bannerHeadline", "the banner composer"));
}

TEST(ScreenLanguage, TheOwnerPagesReadItalian)
{
    walkPagesOf("laura.titolare",
                pagesAt({"/owner", "/owner/crm", "/owner/facilities", "/owner/community",
                         "/owner/profile", "/owner/settings"}));
}

TEST(ScreenLanguage, TheDeskPagesReadItalian)
{
    walkPagesOf("paolo.reception",
                pagesAt({"/staff/members", "/staff/documents", "/staff/settings"}));
}

TEST(ScreenLanguage, TheDesksMemberSheetReadsItalian)
{
    // Needs at least one member in the demo data, as the first row of the table is the one opened.
    walkPagesOf("paolo.reception", pagesAt({"/staff/members"}) << tapRow(
                                       "clientTable", 0, "managePlan", "the member's sheet"));
}

TEST(ScreenLanguage, TheNutritionistPagesReadItalian)
{
    walkPagesOf("sara.nutrizionista",
                pagesAt({"/nutritionist", "/nutritionist/schedule", "/nutritionist/community",
                         "/nutritionist/settings"}));
}

TEST(ScreenLanguage, TheNutritionistsClientPanelReadsItalian)
{
    // The health profile is reached through a row of the client's panel, so the panel is read
    // first and the sheet after it.
    walkPagesOf(
        "sara.nutrizionista",
        pagesAt({"/nutritionist"})
            << tapRow("wideClientList", 0, "healthProfileRow", "the client's panel")
            << tapWidget("healthProfileRow", "healthProfileSheet", "the client's health profile"));
}
