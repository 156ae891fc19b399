/*
 * Opens the consent sheet in a real window, works its switches and buttons, and checks the labels,
 * the selection and the choice handed back. ConsentArea runs the dialog coroutine: open() starts
 * answer(), which stays suspended while the test uses the sheet, then stores the outcome in
 * `result` and sets `done`. A test that closes the sheet must therefore wait for `done` before it
 * reads `result`. The scope table, role defaults and notice text are checked at the end without a
 * window.
 */
#include "features/profiles/consent_dialog.h"

#include "core/platform/provider_container.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "support/wait.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using testutil::waitUntil;

namespace {

// A window with its overlay, where showConsentDialog opens the sheet; the result lands in
// `result` once the sheet closes.
struct ConsentArea {
    QWidget window;
    OverlayHost* host;
    // An empty `result` can mean no answer yet or a sheet closed without a choice; `done` tells
    // the two apart.
    bool done = false;
    std::optional<ConsentChoice> result;

    ConsentArea()
    {
        window.resize(420, 860);
        host = new OverlayHost(&window);
        window.show();
    }
    ~ConsentArea()
    {
        // A test may end with its sheet open and answer() still suspended. Closing the sheets and
        // then processing events lets the coroutine finish while the members it writes to still
        // exist.
        for (AppSheet* s : host->sheets())
            s->close();
        QCoreApplication::processEvents();
    }
    // A member, so the frame holds `this` (a lambda's closure would die when open returns).
    QCoro::Task<> answer(QString name, QString role)
    {
        // `name` and `role` are taken by value so that they live in the coroutine frame;
        // references could point to temporaries that are gone once open() has returned.
        result = co_await showConsentDialog(&window, name, role);
        done = true;
    }
    ConsentSheet* open(const QString& name, const QString& role)
    {
        fireAndForget(answer(name, role), "[test]");
        ConsentSheet* sheet = nullptr;
        // If no sheet turns up in time the pointer stays null, hence the ASSERT_TRUE after each
        // open().
        waitUntil([&] { return (sheet = window.findChild<ConsentSheet*>()) != nullptr; });
        return sheet;
    }
};

// Walks the scope table, so the labels come in table order and not in the order of the role's
// defaults: "Certificato medico" is second in trainerBadges, while medical_cert is last in the
// defaults for "both".
QStringList suggestedLabels(ConsentSheet* sheet)
{
    QStringList out;
    for (const ConsentScope& s : consentScopes())
        if (sheet->isSuggested(s.key))
            out << s.label;
    return out;
}

} // namespace

TEST(ConsentDialogTest, OpensEmptyWithTheNoticeAndMarksTheRolesSuggestions)
{
    struct Case {
        const char* role;
        QStringList badges;
        const char* roleText;
    };
    const QStringList trainerBadges{"Peso corporeo", "Certificato medico", "Foto fisico", "Dati allenamento"};
    // "both" and "coach" share the trainer's badges but have their own role text. An unknown role
    // such as "janitor" gets the same badges and the text "Utente".
    for (const Case& k :
         {Case{"nutritionist",
               {"Peso corporeo", "Composizione corporea", "Dieta e alimentazione",
                "Dati sulla salute"},
               "Nutrizionista"},
          Case{"trainer", trainerBadges, "Trainer"},
          Case{"both", trainerBadges, "Trainer / Nutrizionista"},
          Case{"coach", trainerBadges, "Coach"}, Case{"janitor", trainerBadges, "Utente"}}) {
        SCOPED_TRACE(k.role);
        ConsentArea area;
        ConsentSheet* sheet = area.open("Marco", k.role);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(suggestedLabels(sheet), k.badges);
        EXPECT_EQ(sheet->headerLine(),
                  QStringLiteral("Marco (%1) avrà accesso solo agli ambiti che attivi qui sotto.").arg(k.roleText));
        // A suggestion is just a badge: the switches start off, and with nothing selected the
        // confirm button is disabled.
        EXPECT_TRUE(sheet->selected().isEmpty());
        for (const ConsentScope& s : consentScopes())
            EXPECT_FALSE(sheet->switchFor(s.key)->isChecked()) << s.key.toStdString();
        EXPECT_FALSE(sheet->confirmButton()->isEnabled());
        EXPECT_EQ(sheet->confirmButton()->label(), "Seleziona almeno un dato");
        EXPECT_TRUE(sheet->selectAllButton()->text().endsWith("Accetta tutti"));
        EXPECT_TRUE(sheet->infoExpanded());
        // isVisible() also needs the ancestors to be shown, which is why the ConsentArea
        // constructor shows the window.
        EXPECT_TRUE(sheet->infoText()->isVisible());
        EXPECT_TRUE(sheet->infoText()->text().contains("versione v2 del 15/05/2026"));
        EXPECT_DOUBLE_EQ(sheet->fraction(), 0.85);
        EXPECT_DOUBLE_EQ(sheet->minFraction(), 0.5);
        EXPECT_DOUBLE_EQ(sheet->maxFraction(), 0.95);
        QTest::mouseClick(sheet->infoToggle(), Qt::LeftButton);
        EXPECT_FALSE(sheet->infoText()->isVisible());
    }
}

TEST(ConsentDialogTest, SelectAllCountsEveryKeyAndOneSwitchOffLowersTheCount)
{
    ConsentArea area;
    ConsentSheet* sheet = area.open("Sara", "nutritionist");
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->selectAllButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->confirmButton()->label(), "Confermo (7)");
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    EXPECT_TRUE(sheet->selectAllButton()->text().endsWith("Deseleziona tutti"));
    QStringList tableOrder;
    for (const ConsentScope& s : consentScopes())
        tableOrder << s.key;
    // Selecting all from an empty choice gives table order, whereas single clicks give click
    // order, as the confirm test shows.
    EXPECT_EQ(sheet->selected(), tableOrder);

    // One scope off takes the count from 7 to 6, and the button offers to select all again because
    // the choice is no longer complete.
    sheet->switchFor("diet")->click();
    EXPECT_EQ(sheet->confirmButton()->label(), "Confermo (6)");
    EXPECT_FALSE(sheet->selected().contains("diet"));
    EXPECT_TRUE(sheet->selectAllButton()->text().endsWith("Accetta tutti"));

    // Back to seven, then "Deseleziona tutti" empties the choice.
    sheet->switchFor("diet")->click();
    EXPECT_EQ(sheet->confirmButton()->label(), "Confermo (7)");
    QTest::mouseClick(sheet->selectAllButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->selected().isEmpty());
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
}

TEST(ConsentDialogTest, ConfirmGivesTheKeysInSwitchOrderAndTheVersion)
{
    ConsentArea area;
    ConsentSheet* sheet = area.open("Marco", "trainer");
    ASSERT_TRUE(sheet);
    sheet->switchFor("diet")->click();
    // A tap anywhere on the row toggles it too.
    QWidget* weightRow = sheet->rowFor("weight");
    QTest::mouseClick(weightRow, Qt::LeftButton, {}, QPoint(20, weightRow->height() / 2));
    EXPECT_FALSE(area.done) << "after row";
    sheet->switchFor("training_data")->click();
    EXPECT_EQ(sheet->selected(), (QStringList{"diet", "weight", "training_data"}));
    // Switching off and on moves a key to the end: diet, weight, training_data loses diet and then
    // gets it back in third place.
    sheet->switchFor("diet")->click();
    sheet->switchFor("diet")->click();
    EXPECT_EQ(sheet->selected(), (QStringList{"weight", "training_data", "diet"}));
    EXPECT_EQ(sheet->confirmButton()->label(), "Confermo (3)");
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    // The click does not have to finish the coroutine at once, so the wait is on `done`; the
    // ASSERT after it keeps an empty optional from being dereferenced.
    ASSERT_TRUE(waitUntil([&] { return area.done; }));
    ASSERT_TRUE(area.result);
    EXPECT_EQ(area.result->scopes, (QStringList{"weight", "training_data", "diet"}));
    EXPECT_EQ(area.result->textVersion, "v2");
}

TEST(ConsentDialogTest, CancelOrDismissGivesNoChoice)
{
    for (bool byCancel : {true, false}) {
        SCOPED_TRACE(byCancel ? "Annulla" : "dismissed");
        ConsentArea area;
        ConsentSheet* sheet = area.open("Marco", "trainer");
        ASSERT_TRUE(sheet);
        // With one scope switched on, an empty result proves that closing discards the selection
        // rather than returning it.
        sheet->switchFor("weight")->click();
        if (byCancel)
            QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        else
            AppSheet::of(sheet)->close();
        ASSERT_TRUE(waitUntil([&] { return area.done; }));
        EXPECT_FALSE(area.result.has_value());
    }
}

TEST(ConsentScopesTest, LabelsAndSuggestionsAreTheSharedVocabulary)
{
    // The size matches the 7 in "Confermo (7)"; a scope added to the table changes both numbers.
    EXPECT_EQ(consentScopes().size(), 7);
    EXPECT_EQ(consentScopeLabel("medical_cert"), "Certificato medico");
    EXPECT_EQ(consentScopeLabel("unknown_key"), "Altri dati");
    for (const ConsentScope& s : consentScopes())
        EXPECT_FALSE(consentScopePurpose(s.key).isEmpty()) << s.key.toStdString();
    EXPECT_EQ(defaultScopesForRole("nutritionist"),
              (QStringList{"weight", "body_composition", "diet", "health_data"}));
    EXPECT_EQ(defaultScopesForRole("both"), (QStringList{"weight", "training_data", "physique_photos", "medical_cert"}));
    ConsentNoticeContacts contacts;
    contacts.email = "dpo@palestra.invalid";
    EXPECT_TRUE(consentInformationText(contacts).contains("dpo@palestra.invalid"));
}
