/*
 * Measures an open sheet after its layout has settled and reports each misfit as a line of text.
 * sheetFitProblems() compares the panel with the window and the content with the panel, then
 * checkFitOf() walks the content's layouts recursively. Positions are mapped into the coordinates
 * of one content widget, so rows from nested layouts can be compared with its edges; a scroll area
 * starts a new content of its own.
 */
#include "support/sheet_fit.h"

#include "kit/app_overlay.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>

namespace testutil {

namespace {

// Names a widget for a message, for instance QLabel#total "Due today"; the text is cut at 40
// characters.
QString fitName(const QWidget* w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(w))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        text = button->text();
    if (!text.isEmpty())
        name += QStringLiteral(" \"") + text.left(40) + QLatin1Char('"');
    return name;
}

// The height a row asks for at the width it was given.
int askedHeight(const QWidget* w)
{
    // A widget with an ignored vertical policy accepts whatever height it gets, so it cannot be
    // squeezed.
    if (w->sizePolicy().verticalPolicy() == QSizePolicy::Ignored)
        return 0;
    int h = w->hasHeightForWidth() ? w->heightForWidth(w->width()) : -1;
    if (h < 0)
        h = w->sizeHint().height();
    // Capped at the maximum, or a widget deliberately limited to less than its hint would count as
    // squeezed.
    return std::min(h, w->maximumHeight());
}

// Checks the items of one layout, then goes down into theirs. Overlaps are looked for only among
// siblings, since a parent naturally covers its children.
void checkFitOf(QLayout* layout, QWidget* content, QStringList& out)
{
    auto* stack = qobject_cast<QStackedLayout*>(layout);
    QList<QRect> placed;
    QStringList names;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) {
            if (!w->isVisibleTo(content) || (stack && w != stack->currentWidget()))
                continue;
            const QRect r(w->mapTo(content, QPoint(0, 0)), w->size());
            const int asked = askedHeight(w);
            // One pixel of rounding is let through: a row asking for 40 passes at 39 and is
            // reported at 38.
            if (r.height() + 1 < asked)
                out << QStringLiteral("squeezed: %1 is %2 high, asks for %3")
                           .arg(fitName(w))
                           .arg(r.height())
                           .arg(asked);
            // right() is the last pixel inside the rectangle, so in a content 300 wide a row
            // ending at 299 fits exactly, 300 is tolerated and 301 is reported.
            if (r.left() < -1 || r.right() >= content->width() + 1)
                out << QStringLiteral("past the edge: %1 spans x %2..%3 of %4")
                           .arg(fitName(w))
                           .arg(r.left())
                           .arg(r.right())
                           .arg(content->width());
            placed << r;
            names << fitName(w);
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                // A scroll of the content's own: what it holds fits its width and its rows
                // their heights, the same as the sheet's.
                QWidget* inner = scroll->widget();
                if (inner && scroll->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
                    inner->width() > scroll->viewport()->width())
                    out << QStringLiteral("past the edge: %1 holds %2 wide in %3")
                               .arg(fitName(w))
                               .arg(inner->width())
                               .arg(scroll->viewport()->width());
                // The inner widget becomes the new content, so its rows are measured against its
                // own width and not the sheet's.
                if (inner && inner->layout())
                    checkFitOf(inner->layout(), inner, out);
            } else if (w->layout() && !qobject_cast<QAbstractScrollArea*>(w)) {
                checkFitOf(w->layout(), content, out);
            }
        } else if (QLayout* inner = item->layout()) {
            if (inner->isEmpty() || !inner->parentWidget())
                continue;
            const QRect g = inner->geometry();
            placed << QRect(inner->parentWidget()->mapTo(content, g.topLeft()), g.size());
            names << QStringLiteral("a %1").arg(
                QString::fromLatin1(inner->metaObject()->className()));
            checkFitOf(inner, content, out);
        }
    }
    // The pages of a stack share one rectangle, so comparing them would report overlaps that
    // nobody sees.
    if (stack)
        return;
    for (int a = 0; a < placed.size(); ++a)
        for (int b = a + 1; b < placed.size(); ++b) {
            // Rows that share a single pixel line pass; the common area must exceed one pixel both
            // ways.
            const QRect both = placed[a].intersected(placed[b]);
            if (both.width() > 1 && both.height() > 1)
                out << QStringLiteral("overlap: %1 and %2").arg(names[a], names[b]);
        }
}

} // namespace

QStringList sheetFitProblems(AppSheet* sheet)
{
    QStringList out;
    if (!sheet || !sheet->content())
        return {QStringLiteral("no sheet")};
    // Layout requests are posted events; without running them the sizes read below could be those
    // from before the last change.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QRect panel = sheet->panelGeometry();
    if (!sheet->rect().contains(panel))
        out << QStringLiteral("the panel %1,%2 %3x%4 is past the window")
                   .arg(panel.x())
                   .arg(panel.y())
                   .arg(panel.width())
                   .arg(panel.height());
    QWidget* content = sheet->content();
    const QScrollBar* bar = sheet->scrollBar();
    const bool barShown = bar && bar->isVisible();
    const int shown = panel.width() - (barShown ? bar->width() : 0);
    if (content->width() > shown)
        out << QStringLiteral("the content is %1 wide, the panel shows %2")
                   .arg(content->width())
                   .arg(shown);
    const int hidden = content->height() - panel.height();
    // With content 900 high in a panel of 600, 300 are hidden, so the bar must be shown and its
    // maximum must reach at least 300.
    if (hidden > 0 && (!barShown || bar->maximum() < hidden))
        out << QStringLiteral("%1 of the content cannot be scrolled to").arg(hidden);
    if (content->layout())
        checkFitOf(content->layout(), content, out);
    return out;
}

} // namespace testutil
