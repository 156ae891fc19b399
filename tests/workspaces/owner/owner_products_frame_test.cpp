/*
 * Checks where the owner products zone puts its two sections at different widths, how a tap on its
 * header folds them away, and what the chips and the add card run when clicked. The zone tests
 * build a fresh host window, resize or click it, let the event loop deliver the change and then
 * read geometry and state back. The status pill and the modal inputs are checked alone, without a
 * zone.
 */
#include "workspaces/owner/products/owner_products_frame.h"

#include "core/theme/owner_colors.h"

#include "support/wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The zone alone in a host widget of a given width.
struct ProductsFrameHost {
    QWidget host;
    OwnerProductsZone* zone;
    // Without margins the zone gets the host's full width, which the width cases depend on, and
    // the stretch takes the spare height. Showing the host and running the events once applies the
    // layout, so a test can read geometry straight after construction.
    explicit ProductsFrameHost(int width)
    {
        auto* col = new QVBoxLayout(&host);
        col->setContentsMargins(0, 0, 0, 0);
        zone = new OwnerProductsZone(&host);
        col->addWidget(zone);
        col->addStretch(1);
        host.resize(width, 700);
        host.show();
        QApplication::processEvents();
    }
};

} // namespace

TEST(OwnerProductsFrame, CardsSideBySideOnlyAboveSixHundred)
{
    struct Case {
        int width;
        bool wide;
    };
    // 600 and 601 pin the limit: 600 itself still stacks the sections.
    for (const Case& c : {Case{600, false}, Case{601, true}, Case{360, false}, Case{1000, true}}) {
        ProductsFrameHost h(c.width);
        ASSERT_EQ(h.zone->width(), c.width);
        EXPECT_EQ(h.zone->isWide(), c.wide) << c.width;
        EXPECT_EQ(h.zone->plansSection()->isWide(), c.wide);
        EXPECT_EQ(h.zone->offersSection()->isWide(), c.wide);
        const QRect plans = h.zone->plansSection()->geometry();
        const QRect offers = h.zone->offersSection()->geometry();
        if (c.wide) {
            EXPECT_EQ(plans.top(), offers.top()) << c.width;
            // QRect::right() is the last pixel inside, hence the extra 1: a section over x 0 to
            // 491 and one starting at 508 leave 508 - 491 - 1 = 16 pixels.
            EXPECT_EQ(offers.left() - plans.right() - 1, 16) << c.width;
            // An odd rest cannot be split evenly: 601 - 16 = 585 gives 292 and 293.
            EXPECT_NEAR(plans.width(), offers.width(), 1) << c.width;
            EXPECT_LT(plans.left(), offers.left());
        } else {
            EXPECT_EQ(offers.top() - plans.bottom() - 1, 20) << c.width;
            EXPECT_EQ(plans.width(), c.width);
        }
        EXPECT_EQ(h.zone->plansSection()->carousel()->height(), 196 + OwnerCarousel::kBarRoom);
    }
}

TEST(OwnerProductsFrame, WidthChangesSwitchTheLayoutBothWays)
{
    ProductsFrameHost h(500);
    EXPECT_FALSE(h.zone->isWide());
    h.host.resize(900, 700);
    QApplication::processEvents();
    EXPECT_TRUE(h.zone->isWide());
    // Going back to exactly 600 shows that the limit is the same in both directions.
    h.host.resize(600, 700);
    QApplication::processEvents();
    EXPECT_FALSE(h.zone->isWide());
}

TEST(OwnerProductsFrame, HeaderTapCollapsesAndOpensTheBody)
{
    ProductsFrameHost h(800);
    QList<bool> changes;
    QObject::connect(h.zone, &OwnerProductsZone::collapsedChanged, [&](bool c) { changes << c; });
    EXPECT_FALSE(h.zone->isCollapsed()); // open at start
    QTest::mouseClick(h.zone->header(), Qt::LeftButton, {}, h.zone->header()->rect().center());
    EXPECT_TRUE(h.zone->isCollapsed());
    // The body shrinks to nothing once its animation ends.
    EXPECT_TRUE(testutil::waitUntil([&] { return !h.zone->plansSection()->isVisible(); }));
    QTest::mouseClick(h.zone->header(), Qt::LeftButton, {}, h.zone->header()->rect().center());
    EXPECT_FALSE(h.zone->isCollapsed());
    // Being visible is not enough, since a body still opening may be visible too; the height must
    // also pass 196.
    EXPECT_TRUE(testutil::waitUntil([&] { return h.zone->plansSection()->isVisible()
                                                  && h.zone->plansSection()->height() > 196; }));
    EXPECT_EQ(changes, (QList<bool>{true, false}));
}

TEST(OwnerProductsFrame, ChipsAndAddCardRunTheirActions)
{
    ProductsFrameHost h(400);
    int plans = 0, offers = 0, added = 0;
    h.zone->setOnNewPlan([&] { ++plans; });
    h.zone->setOnNewOffer([&] { ++offers; });
    QTest::mouseClick(h.zone->plansSection()->chip(), Qt::LeftButton);
    QTest::mouseClick(h.zone->offersSection()->chip(), Qt::LeftButton);
    EXPECT_EQ(plans, 1);
    EXPECT_EQ(offers, 1);
    EXPECT_EQ(h.zone->plansSection()->chip()->text(), QStringLiteral("+ Nuovo"));
    EXPECT_EQ(h.zone->offersSection()->chip()->text(), QStringLiteral("+ Crea"));

    auto* card = new OwnerAddCarouselCard(168, QStringLiteral("Aggiungi piano"), OwnerColors::violet, [&] { ++added; });
    auto* other = new QLabel(QStringLiteral("x"));
    // The plain label goes first so that the add card's left edge can be measured against a
    // neighbour.
    h.zone->plansSection()->carousel()->setCards({other, card});
    QApplication::processEvents();
    EXPECT_EQ(card->width(), 168);
    EXPECT_EQ(card->height(), 196);
    EXPECT_EQ(card->geometry().left() - other->geometry().right() - 1, 12);
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    EXPECT_EQ(added, 1);
    // A release outside the card is no tap.
    QTest::mousePress(card, Qt::LeftButton, {}, card->rect().center());
    // The point is in the card's own coordinates, 20 pixels past its width; the count stays at the
    // 1 from the full click above.
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(card->width() + 20, 5));
    EXPECT_EQ(added, 1);
}

TEST(OwnerProductsFrame, StatusPillColoursAndFieldStyle)
{
    OwnerStatusPill on(QStringLiteral("Attivo"), true);
    OwnerStatusPill off(QStringLiteral("Disattivo"), false);
    EXPECT_EQ(on.color(), OwnerColors::green);
    EXPECT_EQ(off.color(), OwnerColors::grey);
    EXPECT_GT(off.sizeHint().width(), on.sizeHint().width());

    QWidget parent;
    QLineEdit* price = ownerModalInput(QStringLiteral("49.90"), &parent, true);
    EXPECT_EQ(price->placeholderText(), QStringLiteral("49.90"));
    EXPECT_TRUE(price->inputMethodHints() & Qt::ImhFormattedNumbersOnly);
    QLineEdit* name = ownerModalInput(QStringLiteral("es. Base"), &parent);
    EXPECT_FALSE(name->inputMethodHints() & Qt::ImhFormattedNumbersOnly);
    QPlainTextEdit* three = ownerModalTextInput(QStringLiteral("a"), 3, &parent);
    QPlainTextEdit* two = ownerModalTextInput(QStringLiteral("a"), 2, &parent);
    // Line height depends on the font, so the two row counts are compared with each other, not
    // with a pixel value.
    EXPECT_GT(three->height(), two->height());
    EXPECT_TRUE(three->inputMethodHints() & Qt::ImhMultiLine);
}

// A top-level window cannot shrink below its layout's minimum size. If the side-by-side
// arrangement reported a minimum above 320, the host would stop there and not reach this width.
TEST(OwnerProductsFrame, ANarrowHostNarrowsTheZoneFromSideBySide)
{
    ProductsFrameHost h(1000);
    ASSERT_TRUE(h.zone->isWide());
    h.host.resize(320, 700);
    QApplication::processEvents();
    EXPECT_EQ(h.zone->width(), 320);
    EXPECT_FALSE(h.zone->isWide());
}
