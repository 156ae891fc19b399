/*
 * Drives a banner editor panel through real widget events (clicks, keys, wheel, drag, pinch) and
 * checks the BannerDraft it writes to, the texts it shows and the inputs its preview receives. The
 * panel edits the caller's draft in place, so the tests also write to that draft directly between
 * gestures to set up a starting point. EditorRig holds the draft, the panel and a count of change
 * callbacks, which tells a real edit from a gesture that did nothing. The headline test builds its
 * panel without the rig, because there the panel has to be destroyed before the field and the
 * draft.
 */
#include "features/community/banners/banner_editor_panel.h"

#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "support/file_image_picker.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QBuffer>
#include <QImage>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <gtest/gtest.h>

using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Returns encoded bytes rather than a QImage, since that is what the draft takes for a picked
// image.
QByteArray editorTestPng()
{
    // Bands and a disc, so that a picture of the preview shows how it is framed.
    QImage img(320, 240, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QPainter p(&img);
    // Bands 20 pixels wide start every 40 pixels, at 0, 40 and so on up to 280, so a sideways
    // shift of the framing is visible.
    for (int x = 0; x < 320; x += 40)
        p.fillRect(x, 0, 20, 240, Qt::darkBlue);
    p.setBrush(Qt::yellow);
    p.drawEllipse(QPoint(200, 90), 50, 50);
    // Painting is finished before the image is read for encoding.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// A panel inside a scrolling list, as the sheets hold it, over a draft with or without an image.
struct EditorRig {
    // Members are destroyed in reverse order, so the scroll area takes the panel down while the
    // draft, the counter and the app it was built on still exist. Keep scroll declared after them.
    TestApp app;
    BannerDraft draft;
    int changes = 0;
    QScrollArea scroll;
    // Not owned here: the panel is a child of the host widget, which belongs to the scroll area.
    BannerEditorPanel* panel = nullptr;

    // With no headline field the panel makes its own headline edit; a field passed in is adopted
    // instead.
    explicit EditorRig(bool withImage, QLineEdit* headline = nullptr,
                       QList<BannerCtaTarget> targets = {BannerCtaTarget::none, BannerCtaTarget::offerDetail,
                                                         BannerCtaTarget::gymProfile})
    {
        // Set before the panel is built, so that the panel starts out with its framing controls in
        // place.
        if (withImage)
            draft.setPickedImage(editorTestPng(), QStringLiteral("a.png"));
        BannerEditorOptions o;
        o.onChanged = [this] { ++changes; };
        o.categoryLabel = QStringLiteral("PROMO");
        o.categoryAccent = QColor::fromRgba(0xFFF59E0B);
        o.headlineController = headline;
        o.ctaTargets = targets;
        auto* host = new QWidget;
        auto* column = new QVBoxLayout(host);
        // The 50 pixels above and 900 below make the content taller than the 500 pixel window, so
        // the list really has somewhere to scroll.
        column->addSpacing(50);
        panel = new BannerEditorPanel(app.container(), draft, o, host);
        column->addWidget(panel);
        column->addSpacing(900);
        scroll.setWidget(host);
        scroll.setWidgetResizable(true);
        scroll.resize(420, 500);
        scroll.show();
        // ASSERT_* returns from the function and cannot be used in a constructor, hence EXPECT.
        // The window has to be shown, because isVisible() is false for children of a hidden one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&scroll));
    }

    // A wheel over the preview; answers whether the preview claimed it (an ignored wheel goes
    // on to the surrounding list).
    bool wheel(QPoint angle)
    {
        BannerCardView* card = panel->preview();
        const QPointF at(card->width() / 2.0, card->height() / 2.0);
        // Only the angle delta is filled in and the pixel delta stays null, as with a plain mouse
        // wheel; 120 is one notch.
        QWheelEvent e(at, card->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        e.setAccepted(false);
        QApplication::sendEvent(card, &e);
        return e.isAccepted();
    }
};

} // namespace

TEST(BannerEditorPanel, ZoomButtonsStepAndStopAtTheirLimits)
{
    EditorRig rig(true);
    EXPECT_FALSE(rig.panel->zoomOutButton()->isEnabled());
    EXPECT_TRUE(rig.panel->framingControls()->isVisible());
    EXPECT_FALSE(rig.panel->resetButton()->isVisible());
    rig.panel->zoomInButton()->click();
    rig.panel->zoomInButton()->click();
    // Each click multiplies by 1.2, so two give 1.44, which the label shows with one decimal.
    EXPECT_NEAR(rig.draft.imageZoom, 1.44, 1e-9);
    EXPECT_EQ(rig.panel->zoomLabel()->text(), QStringLiteral("1.4×"));
    EXPECT_EQ(rig.changes, 2);
    EXPECT_TRUE(rig.panel->resetButton()->isVisible());

    // Writing the draft directly does not go through the panel, so the next step has to start from
    // the draft's current value: 3.5 × 1.2 = 4.2, cut to 4.
    rig.draft.imageZoom = 3.5;   // above 4 / 1.2: one step lands on 4 exactly
    rig.panel->stepZoom(1.2);
    EXPECT_EQ(rig.draft.imageZoom, 4.0);
    EXPECT_FALSE(rig.panel->zoomInButton()->isEnabled());
    // A wheel at the limit must not report a change either, so the counter is compared as well as
    // the zoom.
    const int before = rig.changes;
    rig.wheel(QPoint(0, 120));   // wheel up at 4
    EXPECT_EQ(rig.draft.imageZoom, 4.0);
    EXPECT_EQ(rig.changes, before);

    rig.panel->resetButton()->click();
    EXPECT_EQ(rig.draft.imageZoom, 1.0);
    EXPECT_EQ(rig.draft.imageFocalX, 0.5);
    rig.wheel(QPoint(0, -120));  // wheel down at 1: nothing
    EXPECT_EQ(rig.draft.imageZoom, 1.0);
}

TEST(BannerEditorPanel, TheWheelZoomsThePreviewNotTheList)
{
    EditorRig rig(true);
    QScrollBar* bar = rig.scroll.verticalScrollBar();
    // Without a scroll range the check that the bar stays at 0 would pass whatever the wheel did.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_TRUE(rig.wheel(QPoint(0, 120)));
    // A wheel notch is a finer step than a button click: a factor of 1.08 against 1.2.
    EXPECT_NEAR(rig.draft.imageZoom, 1.08, 1e-9);
    rig.wheel(QPoint(0, 120));
    // The second notch up gives 1.08 × 1.08 = 1.1664, and the sideways one divides by 1.08, back
    // to 1.08.
    rig.wheel(QPoint(120, 0));   // horizontal: zooms out
    EXPECT_NEAR(rig.draft.imageZoom, 1.08, 1e-9);
    EXPECT_EQ(bar->value(), 0);

    // Without an image the wheel is left to the list and the framing is gone.
    EditorRig plain(false);
    EXPECT_FALSE(plain.panel->framingControls()->isVisible());
    EXPECT_FALSE(plain.panel->hintLabel()->isVisible());
    EXPECT_FALSE(plain.wheel(QPoint(0, -240)));
    EXPECT_EQ(plain.draft.imageZoom, 1.0);
    EXPECT_EQ(plain.changes, 0);
}

TEST(BannerEditorPanel, DraggingMovesTheFocalPointAndClampsAtTheEdges)
{
    EditorRig rig(true);
    BannerCardView* card = rig.panel->preview();
    const int w = card->width();
    const QPoint start(w / 2, 100);
    QTest::mousePress(card, Qt::LeftButton, {}, start);
    QTest::mouseMove(card, start + QPoint(-w / 4, 20));
    // The focal point moves against the drag, by the share of the preview the pointer crossed.
    // With a width of 380, 95 pixels to the left take X from 0.5 to 0.75. The expected value
    // repeats the integer division w / 4, so it also holds for widths that 4 does not divide.
    EXPECT_NEAR(rig.draft.imageFocalX, 0.5 + double(w / 4) / w, 1e-9);
    // 20 pixels down on a preview 200 high lower Y by 0.1, to 0.4.
    EXPECT_NEAR(rig.draft.imageFocalY, 0.5 - 20.0 / 200, 1e-6);
    QTest::mouseMove(card, start + QPoint(-5 * w, -900));   // far past the edges
    EXPECT_EQ(rig.draft.imageFocalX, 1.0);
    EXPECT_EQ(rig.draft.imageFocalY, 1.0);
    QTest::mouseRelease(card, Qt::LeftButton, {}, start + QPoint(-5 * w, -900));
    // The long vertical drag must not have scrolled the list under the preview.
    EXPECT_EQ(rig.scroll.verticalScrollBar()->value(), 0);

    // At zoom 2 the same move shifts the focal point half as much.
    rig.panel->resetFraming();
    // The reset has brought the focal point back from the 1.0 edge to the centre, where the
    // expected value below starts.
    rig.draft.imageZoom = 2.0;
    QTest::mousePress(card, Qt::LeftButton, {}, start);
    QTest::mouseMove(card, start + QPoint(w / 4, 0));
    QTest::mouseRelease(card, Qt::LeftButton, {}, start + QPoint(w / 4, 0));
    // At zoom 2 the drag is measured against twice the width: with 380 pixels, 95 / 760 = 0.125,
    // so X ends at 0.375.
    EXPECT_NEAR(rig.draft.imageFocalX, 0.5 - double(w / 4) / (w * 2.0), 1e-9);
    // Saves a picture only when the variable names a directory. It comes after the checks on this
    // rig, because it changes the zoom, the style and the window size.
    if (const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR"); !dir.isEmpty()) {
        rig.panel->preview()->update();
        QPalette page = AppTheme::palette();
        page.setColor(QPalette::Window, AppColors::surface);
        rig.scroll.widget()->setPalette(page);
        rig.scroll.widget()->setAutoFillBackground(true);
        rig.scroll.setStyleSheet(AppTheme::styleSheet());
        rig.panel->stepZoom(1.2); // and the zoom label follows
        rig.scroll.resize(420, 760);
        // Lets the pending layout and style changes take effect before the window is grabbed.
        QCoreApplication::processEvents();
        rig.scroll.grab().save(QDir(dir).filePath("banner_editor_framed.png"));
    }

    // Without an image the preview takes no drag.
    EditorRig plain(false);
    QTest::mousePress(plain.panel->preview(), Qt::LeftButton, {}, start);
    QTest::mouseMove(plain.panel->preview(), start + QPoint(80, 0));
    QTest::mouseRelease(plain.panel->preview(), Qt::LeftButton, {}, start + QPoint(80, 0));
    EXPECT_EQ(plain.draft.imageFocalX, 0.5);
}

TEST(BannerEditorPanel, FieldsWriteTheDraftAndThePreviewShowsPlaceholders)
{
    EditorRig rig(false);
    ASSERT_NE(rig.panel->headlineEdit(), nullptr);
    EXPECT_EQ(rig.panel->preview()->inputs().headline, "Il tuo titolo qui");
    QTest::keyClicks(rig.panel->headlineEdit(), "  Estate ");
    EXPECT_EQ(rig.draft.headline, "  Estate ");   // untrimmed in the draft
    // The preview gets the trimmed text, while the draft keeps what was typed, so spaces are not
    // lost in the middle of typing.
    EXPECT_EQ(rig.panel->preview()->inputs().headline, "Estate");

    // Blank text leaves the draft without a subhead, but the three spaces stay in the field, which
    // is why they lead the text checked after the next typing.
    QTest::keyClicks(rig.panel->subheadEdit(), "   ");
    EXPECT_FALSE(rig.draft.subhead.has_value());
    EXPECT_EQ(rig.panel->preview()->inputs().subhead, QStringLiteral("Sottotitolo opzionale che descrive l'offerta"));
    QTest::keyClicks(rig.panel->subheadEdit(), "Tre mesi ");
    EXPECT_EQ(rig.draft.subhead, QStringLiteral("   Tre mesi "));

    rig.panel->quickChips().at(1)->click();
    EXPECT_EQ(rig.panel->ctaLabelEdit()->text(), "Prenota");
    EXPECT_EQ(rig.draft.ctaLabel, QStringLiteral("Prenota"));
    // 7 is the length of "Prenota": the cursor sits at the end, ready for more typing.
    EXPECT_EQ(rig.panel->ctaLabelEdit()->cursorPosition(), 7);
    // A blank label counts as none, in the draft and in the preview alike.
    rig.panel->ctaLabelEdit()->setText("  ");
    EXPECT_FALSE(rig.draft.ctaLabel.has_value());
    EXPECT_FALSE(rig.panel->preview()->inputs().ctaLabel.has_value());

    EXPECT_TRUE(rig.panel->whiteSwatch()->isChecked());
    rig.panel->blackSwatch()->click();
    EXPECT_EQ(rig.draft.textColor.rgba(), 0xFF000000u);
    EXPECT_TRUE(rig.panel->blackSwatch()->isChecked());
    EXPECT_FALSE(rig.panel->whiteSwatch()->isChecked());
    // The slider counts in thousandths, so 304 is an opacity of 0.304, shown as a whole
    // percentage.
    rig.panel->overlaySlider()->setValue(304);
    EXPECT_NEAR(rig.draft.overlayOpacity, 0.304, 1e-9);
    EXPECT_EQ(rig.panel->overlayValueLabel()->text(), "30%");
}

TEST(BannerEditorPanel, AnAdoptedHeadlineFieldIsReconciledAndLetGo)
{
    // Starting texts of the field and the draft, and the text both must hold once the panel has
    // adopted the field.
    struct Case {
        const char* name;
        QString field;
        QString draft;
        QString both;
    };
    const QList<Case> cases = {{"the field's text wins", "Dal campo", "Dalla bozza", "Dal campo"},
                               {"an empty field takes the draft's", "", "Dalla bozza", "Dalla bozza"},
                               {"both empty", "", "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The field and the draft are declared outside the inner block so that they outlive the
        // panel.
        QLineEdit field(c.field);
        TestApp app;
        BannerDraft draft;
        draft.headline = c.draft;
        {
            BannerEditorPanel panel(app.container(), draft, BannerEditorOptions{{}, "PROMO", Qt::red, &field, {}});
            // Null because the panel uses the adopted field and makes none of its own.
            EXPECT_EQ(panel.headlineEdit(), nullptr);
            EXPECT_EQ(field.text(), c.both);
            EXPECT_EQ(draft.headline, c.both);
            field.setText("Nuovo titolo");
            EXPECT_EQ(draft.headline, "Nuovo titolo");
        }
        // The panel's link to the field has to end with the panel, so this edit no longer reaches
        // the draft.
        field.setText("Dopo");   // the panel is gone
        EXPECT_EQ(draft.headline, "Nuovo titolo");
    }
}

TEST(BannerEditorPanel, TargetChipsAndATargetTheListNoLongerOffers)
{
    EditorRig rig(false);
    const QList<QPushButton*> chips = rig.panel->targetChips();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips[1]->text(), "Apri offerta");
    EXPECT_TRUE(chips[0]->isChecked());
    chips[1]->click();
    // The draft stores the target as a link string, not as the enum value.
    EXPECT_EQ(rig.draft.ctaTarget, QStringLiteral("corvanta://offer/self"));
    EXPECT_TRUE(rig.panel->targetChips()[1]->isChecked());

    // Still offered: kept.
    rig.panel->setCtaTargets({BannerCtaTarget::none, BannerCtaTarget::offerDetail});
    EXPECT_EQ(rig.draft.ctaTarget, QStringLiteral("corvanta://offer/self"));
    // No longer offered: back to no link, and the chips say so.
    const int before = rig.changes;
    rig.panel->setCtaTargets({BannerCtaTarget::none, BannerCtaTarget::eventRsvp, BannerCtaTarget::gymProfile});
    EXPECT_FALSE(rig.draft.ctaTarget.has_value());
    // The chips are asked for again rather than read from the list taken at the start, so these
    // checks do not depend on the old buttons surviving a new set of targets.
    EXPECT_EQ(rig.panel->selectedTarget(), BannerCtaTarget::none);
    EXPECT_TRUE(rig.panel->targetChips()[0]->isChecked());
    EXPECT_GT(rig.changes, before);

    // Index 2 is now gymProfile. Choosing it first gives the "no link" chip a target to remove.
    rig.panel->targetChips()[2]->click();
    rig.panel->targetChips()[0]->click();   // "Nessun link" removes it
    EXPECT_FALSE(rig.draft.ctaTarget.has_value());
}

TEST(BannerEditorPanel, TheImageTilePicksAFileAndTheCloseButtonClearsIt)
{
    EditorRig rig(false);
    auto picker = std::make_shared<testutil::FileImagePicker>();
    // The override comes after the panel was built, so the test relies on the picker being looked
    // up when the tile is tapped. The cast is to the interface type; the test keeps its own typed
    // pointer to steer the fake.
    rig.app.container().overrideWith(imagePickerProvider, std::static_pointer_cast<ImagePicker>(picker));
    const QString path = rig.app.dir() + "/palestra.png";
    {
        QImage img(80, 60, QImage::Format_RGB32);
        img.fill(Qt::magenta);
        ASSERT_TRUE(img.save(path));
    }
    // Stands for a banner with an already uploaded image. The zoom of 2 differs from the default
    // of 1, so a kept framing can be told from a reset one.
    rig.draft.imageUrl = "https://cdn/vecchia.jpg";
    rig.draft.imageBlurhash = "L00000fQfQfQfQfQfQfQfQfQfQfQ";
    rig.draft.imageZoom = 2;

    picker->paths = {};   // cancelled: nothing changes
    QTest::mouseClick(rig.panel->imageTile(), Qt::LeftButton, {}, QPoint(30, 30));
    // Picking is asynchronous, so the test waits until the picker has been opened before it looks
    // at the draft.
    ASSERT_TRUE(waitUntil([&] { return picker->opened == 1; }));
    EXPECT_EQ(rig.draft.imageUrl, QStringLiteral("https://cdn/vecchia.jpg"));

    picker->paths = {path};
    QTest::mouseClick(rig.panel->imageTile(), Qt::LeftButton, {}, QPoint(30, 30));
    ASSERT_TRUE(waitUntil([&] { return rig.draft.imageBytes.has_value(); }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The draft gets the file's bytes unchanged, not a re-encoded image.
    EXPECT_EQ(*rig.draft.imageBytes, file.readAll());
    EXPECT_EQ(rig.draft.imageFilename, QStringLiteral("palestra.png"));
    // A picked file replaces the stored image, so the old URL and its blurhash must go together.
    EXPECT_FALSE(rig.draft.imageUrl.has_value());
    EXPECT_FALSE(rig.draft.imageBlurhash.has_value());
    EXPECT_EQ(rig.draft.imageZoom, 2.0);   // framing kept
    EXPECT_TRUE(rig.panel->clearImageButton()->isVisible());
    EXPECT_TRUE(rig.panel->framingControls()->isVisible());

    rig.panel->clearImageButton()->click();
    EXPECT_FALSE(rig.draft.hasImage());
    EXPECT_FALSE(rig.draft.imageFilename.has_value());
    EXPECT_FALSE(rig.panel->clearImageButton()->isVisible());
    EXPECT_FALSE(rig.panel->framingControls()->isVisible());
}

TEST(BannerEditorPanel, ATouchpadPinchZoomsWithinItsLimits)
{
    EditorRig rig(true);
    BannerCardView* card = rig.panel->preview();
    auto pinch = [&](qreal value) {
        const QPointF at(50, 50);
        QNativeGestureEvent e(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              card->mapToGlobal(at), value, QPointF());
        QApplication::sendEvent(card, &e);
    };
    // The gesture value is a relative change, so the zoom is multiplied by 1 + value: 1 × 1.5 =
    // 1.5, then 1.5 × 6 = 9, cut to 4, then 4 × 0.1 = 0.4, raised to 1. Adding the value instead
    // would leave 3.1 at the end.
    pinch(0.5);
    EXPECT_DOUBLE_EQ(rig.draft.imageZoom, 1.5);
    pinch(5);
    EXPECT_EQ(rig.draft.imageZoom, 4.0);
    pinch(-0.9);
    EXPECT_EQ(rig.draft.imageZoom, 1.0);
}
