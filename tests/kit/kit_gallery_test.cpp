/*
 * Opens the gallery of kit elements in real windows of several sizes and checks that its samples,
 * confirmation dialog and coach mark work there. Elements are found by object name, so those names
 * tie the gallery to these tests. Each pass builds a new window, shows it, drives it by clicks and
 * waits for the result before the next grab. The grabs are saved only if a directory is set in the
 * environment; the tests themselves never compare pixels.
 */
#include "core/config/app_settings.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/busy_button.h"
#include "kit/kit_gallery.h"
#include "kit/spotlight_scrim.h"
#include "kit/list_frame.h"
#include "kit/loaded_area.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using testutil::waitUntil;

namespace {

// The gallery in a themed window; the grab goes to CORVANTA_SCREENSHOT_DIR when set.
QImage shoot(QWidget& window, const QString& name)
{
    // Lets pending layout and show events run first, or the grab could catch a half-arranged
    // window.
    QApplication::processEvents();
    const QImage image = window.grab().toImage();
    const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        // mkpath creates missing parent directories too, and succeeds if the directory is already
        // there.
        QDir().mkpath(dir);
        image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
    return image;
}

// The gallery filling a themed window of size.
KitGallery* galleryIn(QWidget& window, QSize size)
{
    window.setAutoFillBackground(true);
    window.resize(size);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* gallery = new KitGallery;
    // Adding it to the layout makes the gallery a child of window, which deletes it; window must
    // therefore outlive the returned pointer.
    layout->addWidget(gallery);
    return gallery;
}

} // namespace

TEST(KitGallery, OpensOnlyWhenTheSettingsAskForIt)
{
    testutil::TestApp app;
    EXPECT_FALSE(KitGallery::isRequested(app.settings()));
    // Set as the text "true" and then as a bool, so both forms are covered; with the key absent
    // the answer is no.
    app.settings().prefs().setValue(QLatin1String(KitGallery::kSettingKey), QStringLiteral("true"));
    EXPECT_TRUE(KitGallery::isRequested(app.settings()));
    app.settings().prefs().setValue(QLatin1String(KitGallery::kSettingKey), false);
    EXPECT_FALSE(KitGallery::isRequested(app.settings()));
}

TEST(KitGallery, ShowsEveryElementAtBothSizes)
{
    // Palette and style sheet are set on the application and not put back, so they also hold for
    // tests run later in the same process.
    qApp->setPalette(AppTheme::palette());
    qApp->setStyleSheet(AppTheme::styleSheet());
    for (const QSize size : {QSize(1280, 720), QSize(800, 900)}) {
        QWidget window;
        KitGallery* gallery = galleryIn(window, size);
        // Has to exist before the destructive sample is clicked, since its dialog opens as a sheet
        // of this host.
        auto* host = new OverlayHost(&window);
        window.show();
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        shoot(window, QStringLiteral("gallery_") + tag);

        // Every kind of element is there.
        EXPECT_NE(gallery->findChild<BusyButton*>(QStringLiteral("galleryBusy")), nullptr);
        EXPECT_NE(gallery->findChild<ListFrame*>(QStringLiteral("galleryList")), nullptr);
        EXPECT_EQ(gallery->findChild<LoadedArea*>(QStringLiteral("galleryState0"))->state(),
                  LoadedArea::State::loading);
        EXPECT_EQ(gallery->findChild<LoadedArea*>(QStringLiteral("galleryState1"))->state(),
                  LoadedArea::State::empty);
        EXPECT_EQ(gallery->findChild<LoadedArea*>(QStringLiteral("galleryState2"))->state(),
                  LoadedArea::State::error);
        // The 1280 window puts the cap of 960 to the test; the 800 one is narrower than that
        // anyway.
        EXPECT_LE(gallery->column()->width(), 960);
        EXPECT_EQ(gallery->findChild<ListFrame*>(QStringLiteral("galleryList"))->proxy()->rowCount(),
                  200);

        // The lower half, and both dialogs over it.
        QScrollArea* scroll = gallery->scroll();
        // The confirm sample may lie below the fold, so it is scrolled into view before the second
        // grab.
        scroll->ensureWidgetVisible(gallery->findChild<QWidget*>(QStringLiteral("galleryConfirm")));
        shoot(window, QStringLiteral("gallery_lower_") + tag);
        gallery->findChild<QAbstractButton*>(QStringLiteral("galleryDestructive"))->click();
        // The sheet is waited for, and the events after it let the dialog be laid out before it is
        // searched and grabbed.
        ASSERT_TRUE(waitUntil([&] { return host->sheets().size() == 1; }));
        QApplication::processEvents();
        auto* confirm = host->sheets().first()->findChild<QPushButton*>(QStringLiteral("confirmButton"));
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->text(), QStringLiteral("Elimina"));
        shoot(window, QStringLiteral("gallery_dialog_") + tag);
        host->sheets().first()->close();
        // The host must be empty before the pass ends, so no open sheet is left when the window
        // goes out of scope.
        ASSERT_TRUE(waitUntil([&] { return host->sheets().isEmpty(); }));
    }
}

TEST(KitGallery, ItsCoachMarkWalksTwoStepsAndEnds)
{
    qApp->setPalette(AppTheme::palette());
    qApp->setStyleSheet(AppTheme::styleSheet());
    for (const QSize size : {QSize(1280, 720), QSize(390, 800)}) {
        QWidget window;
        KitGallery* gallery = galleryIn(window, size);
        window.show();
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        auto* show = gallery->findChild<QAbstractButton*>(QStringLiteral("galleryCoach"));
        ASSERT_NE(show, nullptr);
        show->click();
        // The coach exists as soon as click returns. It is read through the gallery each time
        // rather than kept, because the gallery drops it after the last step and a stored pointer
        // would dangle.
        ASSERT_NE(gallery->coach(), nullptr);
        EXPECT_EQ(gallery->coach()->pillText(), QStringLiteral("Passo 1 di 2"));
        EXPECT_EQ(gallery->coach()->nextButton()->text(), QStringLiteral("Avanti"));
        // Scrolled into view, the first target and its companion are highlighted.
        ASSERT_TRUE(waitUntil([&] {
            // All three are needed: the rectangles can be there while the scroll still runs, and a
            // grab would then show the target on its way.
            return gallery->coach()->mainRect() && gallery->coach()->extraRects().size() == 1 &&
                   !gallery->coach()->scrollAnimation();
        }));
        shoot(window, QStringLiteral("gallery_coach_") + tag);
        gallery->coach()->nextButton()->click();
        ASSERT_TRUE(waitUntil([&] { return gallery->coach()->pillText() == QStringLiteral("Passo 2 di 2"); }));
        EXPECT_EQ(gallery->coach()->nextButton()->text(), QStringLiteral("Fine"));
        // The second step has no companion, so the hole left from the first one must go.
        ASSERT_TRUE(waitUntil([&] { return gallery->coach()->extraRects().isEmpty(); }));
        gallery->coach()->nextButton()->click();
        ASSERT_TRUE(waitUntil([&] { return gallery->coach() == nullptr; }));
        // A null coach alone would not show that the dimming is gone, so the gallery's whole
        // widget tree is searched for a scrim.
        EXPECT_EQ(gallery->findChild<SpotlightScrim*>(), nullptr);
    }
}
