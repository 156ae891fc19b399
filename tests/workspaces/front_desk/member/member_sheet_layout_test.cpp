/*
 * Opens the member profile sheet in windows of several sizes and checks where its panel lands: a
 * bottom sheet dragged between height stops on a narrow window, a centred dialog with a close
 * button on a wide one. The fixture registers the member's record before anything opens, openAt
 * sizes the window and waits for the loaded sheet, and the tests compare the host's panel geometry
 * with fractions of the window's height. Drags are synthetic mouse events sent synchronously, so
 * the sheet's extent can be read right after each one.
 */
#include "workspaces/front_desk/member/member_profile_sheet.h"

#include "core/theme/theme.h"
#include "support/renewal_fixture.h"
#include "support/standin_backend.h"

#include <QApplication>
#include <QDir>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPushButton>

using standin::Reply;
using testutil::waitUntil;

namespace {

QJsonObject layoutRecord()
{
    return QJsonObject{{"name", "Marco Verdi"}, {"email", "marco.verdi@example.it"}, {"status", "active"},
                       {"member_since", "2024-09-02"}, {"trainer_name", "Giulia Neri"},
                       {"last_checkin", "2026-03-05T17:07:00Z"}, {"total_checkins", 118},
                       {"checked_in_today", true},
                       {"subscription", QJsonObject{{"plan", "Open Annuale"}, {"status", "active"}, {"expires", "2026-09-01"}}},
                       {"medical_certificate", QJsonObject{{"status", "expiring"}, {"filename", "cert_marco.pdf"},
                                                           {"expiration_date", "2026-04-02"}}}};
}

// The pointer at a screen position, sent to target (which may have moved since the press).
void layoutMouse(QWidget* target, QEvent::Type type, QPointF global, Qt::MouseButtons buttons)
{
    // The local position is worked out afresh for each event, because the sheet moves under the
    // pointer during a drag and a position kept from the press would no longer match the global
    // one.
    QMouseEvent e(type, target->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

// Drags from target's centre by dy on the screen, in steps, then lets go.
void layoutDrag(QWidget* target, int dy)
{
    const QPointF start = target->mapToGlobal(QPointF(target->rect().center()));
    layoutMouse(target, QEvent::MouseButtonPress, start, Qt::LeftButton);
    const int steps = 4;
    // With dy = -200 the moves land at -50, -100, -150 and -200, so the last move already reaches
    // the release point.
    for (int i = 1; i <= steps; ++i)
        layoutMouse(target, QEvent::MouseMove, start + QPointF(0, dy * i / steps), Qt::LeftButton);
    layoutMouse(target, QEvent::MouseButtonRelease, start + QPointF(0, dy), Qt::NoButton);
}

} // namespace

class MemberSheetLayoutTest : public RenewalSheetsFixture {
protected:
    MemberSheetLayoutTest()
    {
        backend().on("GET", "/api/staff/member/m-7", Reply::json(layoutRecord()));
        // Screenshots show the application's look.
        if (!qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR").isEmpty())
            AppTheme::apply(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    }
    MemberProfileSheet* openAt(QSize size)
    {
        // The size is set and processed before the sheet opens, so the sheet is built for the
        // final window width.
        window.resize(size);
        QCoreApplication::processEvents();
        fireAndForget(showStaffMemberProfileSheet(&window, "m-7", c()), "[Test]");
        MemberProfileSheet* sheet = nullptr;
        // Waits for the profile and one of its buttons, not just for the sheet. If time runs out,
        // the last sheet found is returned, or null when there was none.
        waitUntil([&] {
            sheet = sheetContent<MemberProfileSheet>();
            return sheet && sheet->profile() && button(sheet, "Reimposta Password");
        });
        return sheet;
    }
    // The dialog's entrance is over (its zoom and fade end on the final geometry).
    bool settled()
    {
        // An effect still set on a dialog means its entrance is running. With no dialog in the
        // window the answer is true at once.
        return waitUntil([&] {
            for (QWidget* w : window.findChildren<QWidget*>(QStringLiteral("sheetDialog")))
                if (w->graphicsEffect())
                    return false;
            return true;
        });
    }
    void grab(const QString& name)
    {
        const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        settled();
        QCoreApplication::processEvents();
        window.grab().save(QDir(dir).filePath(name));
    }
};

TEST_F(MemberSheetLayoutTest, NarrowSheetOpensAt85PercentAndDragsBetweenItsStops)
{
    MemberProfileSheet* sheet = openAt({420, 800});
    ASSERT_NE(sheet, nullptr);
    AppSheet* host = AppSheet::of(sheet);
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(sheet->isNarrow());
    EXPECT_FALSE(host->isDialog());
    ASSERT_TRUE(waitUntil([&] { return host->panelGeometry().height() == 680; }));
    // QRect::bottom() is top + height - 1, so a 680 px panel resting on the lower edge of an 800
    // px window starts at 120 and ends at 799.
    EXPECT_EQ(host->panelGeometry().bottom(), 799);
    EXPECT_EQ(sheet->findChild<QPushButton*>(QStringLiteral("memberSheetClose")), nullptr);
    grab("member_sheet_420x800.png");

    auto* grip = sheet->findChild<QWidget*>(QStringLiteral("memberSheetGrip"));
    ASSERT_NE(grip, nullptr);
    // From 680 px this would reach 880; the top stop holds it at 760, which is 95 % of 800.
    layoutDrag(grip, -200);   // up past the top stop
    EXPECT_DOUBLE_EQ(sheet->extent(), MemberProfileSheet::kMaxExtent);
    EXPECT_EQ(host->panelGeometry().height(), 760);
    // 760 - 320 leaves 440 px, and 440 / 800 = 0.55: between the stops the panel stays where it
    // was let go.
    layoutDrag(grip, 320);    // down to 55 %
    EXPECT_NEAR(sheet->extent(), 0.55, 0.01);
    // 440 - 80 would leave 360 px, below the 400 px stop, so the panel springs back to 400.
    layoutDrag(grip, 80);     // down past the bottom stop, not far enough to close
    EXPECT_DOUBLE_EQ(sheet->extent(), MemberProfileSheet::kMinExtent);
    EXPECT_EQ(host->panelGeometry().height(), 400);
    EXPECT_FALSE(overlay->sheets().isEmpty());

    // Pulled well below the lowest stop: it closes.
    layoutDrag(grip, 200);
    EXPECT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
}

TEST_F(MemberSheetLayoutTest, WideWindowShowsACentredDialogWithItsCloseButton)
{
    struct Case {
        QSize window;
        const char* shot;
    };
    for (const Case k : {Case{{1280, 800}, "member_sheet_1280x800.png"}, Case{{800, 900}, "member_sheet_800x900.png"}}) {
        SCOPED_TRACE(k.shot);
        MemberProfileSheet* sheet = openAt(k.window);
        ASSERT_NE(sheet, nullptr);
        AppSheet* host = AppSheet::of(sheet);
        EXPECT_FALSE(sheet->isNarrow());
        EXPECT_TRUE(host->isDialog());
        EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("memberSheetGrip")), nullptr);
        EXPECT_FALSE(sheet->isDraggable());
        EXPECT_FALSE(sheet->grabZone()->isVisibleTo(sheet));
        ASSERT_TRUE(settled());
        ASSERT_TRUE(waitUntil([&] { return host->panelGeometry().width() == 520; }));
        const QRect panel = host->panelGeometry();
        // A 520 px panel has no exact middle pixel, so the integer centres may differ by one: in a
        // 1280 px window it spans 380 to 899, whose centre is 639, not 640.
        EXPECT_LE(std::abs(panel.center().x() - k.window.width() / 2), 1);
        EXPECT_LE(panel.height(), int(k.window.height() * 0.85));
        EXPECT_TRUE(shows(sheet, QString::fromUtf8("Già fatto")) || button(sheet, QString::fromUtf8("Già fatto")));
        grab(QString::fromLatin1(k.shot));
        auto* close = sheet->findChild<QPushButton*>(QStringLiteral("memberSheetClose"));
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->toolTip(), QStringLiteral("Chiudi"));
        close->click();
        // The window is shared by both cases, so the first sheet must be gone before the next
        // openAt, which would otherwise find the old one.
        ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    }
}
