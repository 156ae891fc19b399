/*
 * Checks the input widgets of a personal-data form against their fixed lists. The first test sends
 * real key events to a country field in a shown window, because the popup's visibility and size
 * are compared after each entry. The second leaves its widgets hidden, drives the combo boxes by
 * index and catches the change signals in local variables.
 */
#include "features/records/anagrafica_form_widgets.h"

#include "features/records/anagrafica_lists.h"
#include "support/wait.h"

#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

using testutil::waitUntil;

TEST(AnagraficaFormWidgets, CountryFieldSuggestsUpToEightNamesContainingTheText)
{
    QWidget window;
    window.resize(600, 400);
    auto* field = new CountryAutocompleteField(anagrafica::countries(), QStringLiteral("Nazione"), QStringLiteral("es. Italia"),
                                               QString(), QStringLiteral("countryTest"), &window);
    field->setGeometry(10, 10, 400, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Typed {
        const char* text;
        QStringList shown;
    };
    const QStringList firstA{"Afghanistan", "Albania", "Algeria", "Andorra", "Angola", "Arabia Saudita", "Argentina",
                             "Armenia"};
    // Case and outer spaces don't count: " ITA " finds "Saudita" and "Mauritania" in the middle of
    // a word. The list is cut at eight, so "a" stops at "Armenia".
    for (const Typed& t : {Typed{" ITA ", {"Arabia Saudita", "Italia", "Mauritania"}}, Typed{"a", firstA},
                           Typed{"peru", {}}, Typed{"", {}}}) {
        SCOPED_TRACE(t.text);
        field->edit()->setFocus();
        field->edit()->selectAll();
        // An empty string has no keys to send. Backspace deletes the text selected above, so the
        // field really becomes empty and its popup must close.
        if (*t.text)
            QTest::keyClicks(field->edit(), QString::fromUtf8(t.text));
        else
            QTest::keyClick(field->edit(), Qt::Key_Backspace);
        EXPECT_EQ(field->suggestions(), t.shown);
        EXPECT_EQ(field->popup()->isVisible(), !t.shown.isEmpty());
        if (field->popup()->isVisible()) {
            EXPECT_LE(field->popup()->width(), 360);
            EXPECT_LE(field->popup()->height(), 240);
        }
    }
    // A pick writes the name as listed; a name outside the list stays as typed.
    QTest::keyClicks(field->edit(), QStringLiteral("ital"));
    // The loop left the field empty, so it now holds "ital"; the pick must replace that text, not
    // add to it.
    field->choose(QStringLiteral("Italia"));
    EXPECT_EQ(field->edit()->text(), QStringLiteral("Italia"));
    EXPECT_FALSE(field->popup()->isVisible());
}

TEST(AnagraficaFormWidgets, ListsAndDropDownsHoldTheirValues)
{
    EXPECT_EQ(anagrafica::provinceCodes().size(), 111);
    EXPECT_EQ(anagrafica::provinceCodes().first(), QStringLiteral("AG"));
    EXPECT_EQ(anagrafica::provinceCodes().last(), QStringLiteral("VV"));
    // Two pairs stand out of alphabetical order.
    EXPECT_EQ(anagrafica::nationalities().indexOf("Iraniana") + 1, anagrafica::nationalities().indexOf("Irachena"));
    EXPECT_EQ(anagrafica::nationalities().indexOf("Nepalese") + 1, anagrafica::nationalities().indexOf("Neozelandese"));

    ProvinceDropdown province(QStringLiteral("Provincia"), QStringLiteral("Necessario per tessera EPS"), "p");
    EXPECT_EQ(province.combo()->currentText(), QStringLiteral("—"));
    // The 111 codes follow a "—" entry at index 0, so index 5 is the fifth code, "AP".
    EXPECT_EQ(province.combo()->count(), 112);
    // The outer optional tells whether the signal came, the inner one whether a province is
    // chosen. Going back to index 0 must therefore report an empty inner value, not stay silent.
    std::optional<std::optional<QString>> reported;
    QObject::connect(&province, &ProvinceDropdown::changed, [&](const std::optional<QString>& c) { reported = c; });
    province.combo()->setCurrentIndex(5);
    EXPECT_EQ(reported, std::optional<QString>(QStringLiteral("AP")));
    province.combo()->setCurrentIndex(0);
    EXPECT_TRUE(reported && !reported->has_value());
    province.setValue(QStringLiteral("ZZ"));
    EXPECT_EQ(province.value(), QStringLiteral("ZZ"));

    ForeignIdentityBlock block(anagrafica::countries());
    EXPECT_EQ(block.typeCombo()->count(), 4);
    EXPECT_EQ(block.typeCombo()->itemText(1), QStringLiteral("Carta d'Identità"));
    // The item text is what the user reads; the item data is the key that typeChanged reports,
    // such as "passaporto" for index 2.
    EXPECT_EQ(block.typeCombo()->itemData(3).toString(), QStringLiteral("patente"));
    EXPECT_EQ(block.countryField()->edit()->placeholderText(), QStringLiteral("es. Italia, Romania, Spagna…"));
    std::optional<QString> type = QStringLiteral("x");
    QObject::connect(&block, &ForeignIdentityBlock::typeChanged, [&](const std::optional<QString>& t) { type = t; });
    block.typeCombo()->setCurrentIndex(2);
    EXPECT_EQ(type, QStringLiteral("passaporto"));
}
