/*
 * Checks two offer form widgets, a picker for the kind of offer and a chip list of trainers. Both
 * only display the choice they are given and report taps by signal, so the form has to pass the
 * new choice back through a setter. The tests therefore check after the taps that the widget's own
 * selection is unchanged. The last test follows the picker's colour fade, which runs on after the
 * value has switched.
 */
#include "features/community/banners/offer_form_widgets.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include "support/wait.h"
#include <gtest/gtest.h>

TEST(OfferTargetPicker, HighlightsTheGivenKindAndReportsEveryTap)
{
    // "bundle" has no segment of its own: nothing is highlighted, yet the picker still returns it
    // as its selected target.
    struct Case {
        const char* selected;
        const char* highlighted;
    };
    const QList<Case> cases = {{"plan", "plan"}, {"trainer", "trainer"}, {"mixed", "mixed"}, {"bundle", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        OfferTargetPicker picker(QString::fromLatin1(c.selected));
        EXPECT_EQ(picker.highlighted(), QString::fromLatin1(c.highlighted));
        QSignalSpy spy(&picker, &OfferTargetPicker::targetChanged);
        const QList<QPushButton*> segments = picker.segments();
        ASSERT_EQ(segments.size(), 3);
        EXPECT_TRUE(segments[0]->text().endsWith("Piano"));
        EXPECT_TRUE(segments[2]->text().endsWith("Misto"));
        for (QPushButton* s : segments)
            s->click();
        // One signal per tap, including the tap on the segment that is already highlighted.
        ASSERT_EQ(spy.size(), 3);
        EXPECT_EQ(spy[0][0].toString(), "plan");
        EXPECT_EQ(spy[1][0].toString(), "trainer");
        EXPECT_EQ(spy[2][0].toString(), "mixed");
        // The picker keeps showing what it was given.
        EXPECT_EQ(picker.selectedTarget(), QString::fromLatin1(c.selected));
    }
}

TEST(TrainerMultiSelect, ChipsShowNamesAndChoicesAndReportIds)
{
    TrainerMultiSelect select;
    // The widget has not been shown yet, so isVisible() would be false either way; isVisibleTo()
    // tells whether the notice would appear with its parent.
    EXPECT_TRUE(select.emptyNotice()->isVisibleTo(&select));
    EXPECT_EQ(select.emptyNotice()->text(),
              "Nessun trainer attivo. Approva almeno un trainer prima di creare un'offerta PT.");

    // A complete trainer, one without a username, one without an id, and a repeated id. Each entry
    // gets its own chip and duplicates are not merged.
    select.setTrainers({QVariantMap{{"id", "t1"}, {"username", "marco"}},
                        QVariantMap{{"id", "t2"}},
                        QVariantMap{{"username", "nadia"}},
                        QVariantMap{{"id", "t1"}, {"username", "marco2"}}});
    EXPECT_FALSE(select.emptyNotice()->isVisibleTo(&select));
    const QList<QWidget*> chips = select.chips();
    ASSERT_EQ(chips.size(), 4);
    EXPECT_EQ(TrainerMultiSelect::chipName(chips[0]), "marco");
    EXPECT_EQ(TrainerMultiSelect::chipInitial(chips[0]), "M");
    EXPECT_EQ(TrainerMultiSelect::chipName(chips[1]), "?");
    EXPECT_EQ(TrainerMultiSelect::chipInitial(chips[1]), "?");

    select.setSelectedIds({"t1", ""});
    // The chips fetched before the selection are still used here, so setting the ids has to update
    // them in place.
    EXPECT_TRUE(TrainerMultiSelect::chipChosen(chips[0]));
    EXPECT_FALSE(TrainerMultiSelect::chipChosen(chips[1]));
    EXPECT_TRUE(TrainerMultiSelect::chipChosen(chips[2]));   // no id: chosen by ""
    EXPECT_TRUE(TrainerMultiSelect::chipChosen(chips[3]));   // the same id twice

    QSignalSpy spy(&select, &TrainerMultiSelect::toggled);
    select.show();
    for (QWidget* chip : chips)
        QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_EQ(spy.size(), 4);
    EXPECT_EQ(spy[0][0].toString(), "t1");
    EXPECT_EQ(spy[2][0].toString(), "");
    EXPECT_EQ(spy[3][0].toString(), "t1");
    EXPECT_EQ(select.selectedIds(), (QSet<QString>{"t1", ""}));   // the form's to change
}

TEST(OfferTargetPicker, TheHighlightFadesToTheNewKind)
{
    OfferTargetPicker picker("plan");
    picker.show();
    const QString violetText = QStringLiteral("color: #ffa78bfa;");
    // The highlighted segment is recognised by its text colour, written as alpha, red, green,
    // blue.
    EXPECT_TRUE(picker.segments()[0]->styleSheet().contains(violetText));
    picker.setSelectedTarget("trainer");
    EXPECT_EQ(picker.highlighted(), "trainer");   // the value at once, the colours over the fade
    // No event loop has run since the change, so the fade cannot have finished; the wait below
    // lets it play out.
    EXPECT_FALSE(picker.segments()[1]->styleSheet().contains(violetText));
    ASSERT_TRUE(testutil::waitUntil([&] { return picker.segments()[1]->styleSheet().contains(violetText); }));
    EXPECT_FALSE(picker.segments()[0]->styleSheet().contains(violetText));
}
