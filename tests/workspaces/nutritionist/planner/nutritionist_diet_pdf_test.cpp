// The diet PDF read back with Qt PDF: seven A4 pages, banners and slot tables, long days.
#include "support/planner_scene.h"
#include "workspaces/nutritionist/client/nutritionist_diet_rules.h"
#include "workspaces/nutritionist/planner/nutritionist_diet_pdf.h"

#include <QBuffer>
#include <QPdfDocument>
#include <gtest/gtest.h>

namespace {

// The order of the fields matters: the buffer points into bytes and the document reads from the
// buffer. Members are built in the order declared and destroyed in reverse, so the document goes
// before its source does.
struct DietPdfRead {
    QByteArray bytes;
    QBuffer buffer;
    QPdfDocument doc;
    explicit DietPdfRead(QByteArray b)
        : bytes(std::move(b))
        , buffer(&bytes)
    {
        buffer.open(QIODevice::ReadOnly);
        doc.load(&buffer);
        // Loading from a device may finish later, so wait for Ready before a page is read. An
        // ASSERT cannot be used here, because it returns from the function and a constructor does
        // not allow that.
        EXPECT_TRUE(testutil::waitUntil([&] { return doc.status() == QPdfDocument::Status::Ready; }));
    }
    // Pages count from 0 like the days of the week, so page(2) is Wednesday.
    QString page(int i) { return doc.getAllText(i).text(); }
};

// The amount is in grams unless the unit is "qty", where it counts pieces.
PlannerAssignedFood pdfPlaced(const char* id, int amount, const char* unit = "g")
{
    return {testutil::PlannerScene::food(QLatin1String(id)), amount, QLatin1String(unit)};
}

} // namespace

TEST(DietPdf, SevenPagesBannersTablesAndFooter)
{
    nutritionistpdf::DietPdfInput in;
    in.clientName = QStringLiteral("Giorgia Sala");
    // Wednesday: 150 g salmon at dinner, two bananas (120 g each) at breakfast. Friday has
    // 3 meals, and a food left in "merenda" counts in its banner only.
    in.week[2]["cena"] = {pdfPlaced("salmone", 150)};
    in.week[2]["colazione"] = {pdfPlaced("banana", 2, "qty")};
    in.week[4]["pranzo"] = {pdfPlaced("pasta", 80)};
    in.week[4]["merenda"] = {pdfPlaced("mela", 100)};
    in.mealsForDay = [](int day) { return day == 4 ? 3 : 5; };
    in.madeAt = QDateTime(QDate(2026, 3, 14), QTime(9, 5, 7));
    DietPdfRead pdf(nutritionistpdf::buildDietPdf(in));
    // Days without food get their page too: only two of the seven hold any.
    ASSERT_EQ(pdf.doc.pageCount(), 7);
    const QSizeF a4 = pdf.doc.pagePointSize(0);
    // A4 is 210 x 297 mm. At 72 points to the inch that is 595.28 x 841.89, with one point allowed
    // for rounding.
    EXPECT_NEAR(a4.width(), 595.28, 1.0);
    EXPECT_NEAR(a4.height(), 841.89, 1.0);

    const QString monday = pdf.page(0);
    EXPECT_TRUE(monday.contains("Dieta settimanale")) << monday.toStdString();
    EXPECT_TRUE(monday.contains("Cliente: Giorgia Sala"));
    EXPECT_TRUE(monday.contains(QStringLiteral("0 kcal \u00B7 P 0 \u00B7 C 0 \u00B7 F 0"))) << monday.toStdString();
    EXPECT_EQ(monday.count(QStringLiteral("\u2014")), 5 + 1) << monday.toStdString(); // five slots and the footer
    EXPECT_TRUE(monday.contains(QStringLiteral("Generato il 2026-03-14 09:05:07 \u2014 Corvanta")));
    const QString wednesday = pdf.page(2);
    // The title is on Monday's page and must not be repeated here.
    EXPECT_FALSE(wednesday.contains("Dieta settimanale"));
    // 312 + 213.6 kcal, 30 + 2.4 P, 0 + 55.2 C, 19.5 + 0 F: rounded.
    EXPECT_TRUE(wednesday.contains(QStringLiteral("526 kcal \u00B7 P 32 \u00B7 C 55 \u00B7 F 20"))) << wednesday.toStdString();
    // The table keeps the decimal that the banner rounds away: 19.5 here, F 20 above. fromUtf8()
    // is needed for the accented and × texts.
    for (const char* text : {"Alimento", "Qtà", "Salmone", "150g", "312", "19.5", "Banana", "×2 (~240g)"})
        EXPECT_TRUE(wednesday.contains(QString::fromUtf8(text))) << text << "\n" << wednesday.toStdString();
    const QString friday = pdf.page(4);
    EXPECT_TRUE(friday.contains("Colazione") && friday.contains("Pranzo") && friday.contains("Cena"));
    // With 3 meals the afternoon slot has no table, so neither its name nor its apple is printed.
    EXPECT_FALSE(friday.contains("Merenda"));
    EXPECT_FALSE(friday.contains("Mela"));
    // 280 + 52 kcal.
    EXPECT_TRUE(friday.contains(QStringLiteral("332 kcal"))) << friday.toStdString();
    EXPECT_TRUE(pdf.page(6).contains(QStringLiteral("Domenica")));
}

TEST(DietPdf, ALongDayIsSetSmallerThenCountsWhatIsLeftOut)
{
    nutritionistpdf::DietPdfInput in;
    in.clientName = QStringLiteral("Cliente");
    in.mealsForDay = [](int) { return 8; };
    in.madeAt = QDateTime(QDate(2026, 3, 14), QTime(9, 0));
    const QList<PlannerMealSlot> allSlots = plannerrules::mealSlots(8);
    // Monday: 8 x 5 foods fit once set smaller; Tuesday: 8 x 30 cannot.
    for (const PlannerMealSlot& s : allSlots) {
        // The amounts differ from row to row, so no two foods in a slot are identical entries.
        for (int i = 0; i < 5; ++i)
            in.week[0][s.key] << pdfPlaced("pollo", 100 + i);
        for (int i = 0; i < 30; ++i)
            in.week[1][s.key] << pdfPlaced("riso", 50 + i);
    }
    DietPdfRead pdf(nutritionistpdf::buildDietPdf(in));
    ASSERT_EQ(pdf.doc.pageCount(), 7);
    const QString monday = pdf.page(0);
    // All 8 x 5 = 40 rows must be readable, with no note about foods left out.
    EXPECT_EQ(monday.count("Pollo (petto)"), 40) << monday.toStdString();
    EXPECT_FALSE(monday.contains("non entrano"));
    const QString tuesday = pdf.page(1);
    // How many rows fit depends on the layout, so the test counts them and sets bounds only. The
    // note must then account for the rest exactly: with 100 listed it would have to say 140 of
    // 240.
    const int listed = int(tuesday.count("Riso bianco (secco)"));
    EXPECT_GT(listed, 40);
    EXPECT_LT(listed, 240);
    EXPECT_TRUE(tuesday.contains(QStringLiteral("%1 di 240 alimenti di questo giorno non entrano nella pagina").arg(240 - listed)))
        << tuesday.toStdString();
}

TEST(DietPdf, FileNames)
{
    const QDate d(2026, 3, 14);
    // Accented letters and spaces each become one underscore: é and the space give the first pair,
    // ú and ñ the second.
    EXPECT_EQ(nutritionistdiet::pdfFileName(QStringLiteral("José Núñez"), d), "dieta_Jos__N__ez_2026-03-14.pdf");
    EXPECT_EQ(nutritionistdiet::pdfFileName(QStringLiteral("a-b_c 9"), d), "dieta_a-b_c_9_2026-03-14.pdf");
    // Dots and slashes are replaced too, so a name cannot add a folder to the path. The three
    // underscores follow the one after "dieta".
    EXPECT_EQ(nutritionistdiet::pdfFileName(QStringLiteral("../x"), d), "dieta____x_2026-03-14.pdf");
    // The emoji takes two UTF-16 units but gives one underscore. With the space before it and the
    // separator after it, that makes three.
    EXPECT_EQ(nutritionistdiet::pdfFileName(QStringLiteral("Ana \U0001F34E"), d), "dieta_Ana___2026-03-14.pdf");
}
