#include "kit/wheel_focus_guard.h"

#include "support/wait.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

namespace {

// A tall page in a scroll area holding a choice box, a number field and a date field.
struct WheelPage {
    QScrollArea area;
    QComboBox* combo;
    QSpinBox* spin;
    QDateEdit* date;
    WheelPage()
    {
        WheelFocusGuard::install(*qobject_cast<QApplication*>(QCoreApplication::instance()));
        auto* page = new QWidget;
        auto* col = new QVBoxLayout(page);
        col->addSpacing(300);
        combo = new QComboBox(page);
        combo->addItems({QStringLiteral("Forfettario"), QStringLiteral("Ordinario"), QStringLiteral("ASD / SSD")});
        spin = new QSpinBox(page);
        spin->setRange(0, 100);
        spin->setValue(50);
        date = new QDateEdit(QDate(2024, 5, 10), page);
        col->addWidget(combo);
        col->addWidget(spin);
        col->addWidget(date);
        col->addSpacing(2000);
        area.setWidget(page);
        area.setWidgetResizable(true);
        area.resize(400, 600);
        area.show();
        area.verticalScrollBar()->setValue(100);
    }
    // A wheel notch as the window system delivers it (a spontaneous event, which the
    // application hands on to the parents while they refuse it), down.
    void wheelOver(QWidget* w)
    {
        const QPointF at(w->rect().center());
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&e);
        QCoreApplication::instance()->notify(w, &e); // sendEvent would make it synthetic
    }
    int scrolled() const { return area.verticalScrollBar()->value(); }
};

} // namespace

TEST(WheelFocusGuard, OverAnUnfocusedFieldTheWheelScrollsThePageAndFocusedItChangesTheValue)
{
    WheelPage p;
    for (QWidget* w : {static_cast<QWidget*>(p.combo), static_cast<QWidget*>(p.spin), static_cast<QWidget*>(p.date)})
        EXPECT_EQ(w->focusPolicy(), Qt::StrongFocus) << w->metaObject()->className();

    const int top = p.scrolled();
    p.wheelOver(p.combo);
    p.wheelOver(p.spin);
    p.wheelOver(p.date);
    EXPECT_EQ(p.combo->currentIndex(), 0);
    EXPECT_EQ(p.spin->value(), 50);
    EXPECT_EQ(p.date->date(), QDate(2024, 5, 10));
    EXPECT_GT(p.scrolled(), top);
    EXPECT_FALSE(p.combo->hasFocus());

    // Focused, each field takes the wheel and the page stays.
    p.area.activateWindow();
    p.combo->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&] { return p.combo->hasFocus(); }));
    const int before = p.scrolled();
    p.wheelOver(p.combo);
    EXPECT_EQ(p.combo->currentIndex(), 1);
    p.spin->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&] { return p.spin->hasFocus(); }));
    p.wheelOver(p.spin);
    EXPECT_EQ(p.spin->value(), 49);
    EXPECT_EQ(p.scrolled(), before);

    // Installed once, however many times it is asked.
    WheelFocusGuard::install(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    EXPECT_EQ(QCoreApplication::instance()->findChildren<QObject*>("wheelFocusGuard").size(), 1);
}
