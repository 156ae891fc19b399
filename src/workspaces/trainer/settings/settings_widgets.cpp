/*
 * Turns theme colours into style sheets for the buttons, fields and cards of these pages, and
 * wraps widgets onto rows with a layout of its own. The layout measures and places its items with
 * the same pass, so the height it asks for matches the rows it makes. The builders only create and
 * style a widget under the given parent; adding it to a layout, naming it and connecting it is
 * left to the caller. Messages and error texts pass through the small functions at the end.
 */
#include "workspaces/trainer/settings/settings_widgets.h"

#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/styled_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace trainerui {

FlowLayout::FlowLayout(QWidget* parent, int gap)
    : QLayout(parent)
    , m_gap(gap)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // Deleting a layout item does not delete the widget it manages, which stays with its parent
    // widget.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* FlowLayout::takeAt(int index)
{
    // Returning null out of range is what ends the destructor's loop: takeAt(0) on the emptied
    // list gives null.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QSize FlowLayout::minimumSize() const
{
    // Width and height grow separately: items with minimums 40x20 and 30x50 give 40x50, enough for
    // either one alone on a row.
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Walks the items with (x, y) as the next free corner and returns the height used; with apply
// false it only measures. For width 100, gap 8 and three 40x20 items, the second starts at 48 and
// ends at 88, the third would end at 136 and so moves to x 0, y 28, and the result is 48.
int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    int x = rect.x();
    int y = rect.y();
    int rowHeight = 0;
    for (QLayoutItem* item : m_items) {
        // isHidden is true only for a widget hidden itself, so items still count while their
        // window is not yet shown. A skipped item leaves no gap.
        if (item->widget() && item->widget()->isHidden())
            continue;
        const QSize hint = item->sizeHint();
        // QRect::right() is x + width - 1, hence the + 1. The first test keeps an item wider than
        // the whole row at the row's start instead of wrapping away from an empty row.
        if (x > rect.x() && x + hint.width() > rect.right() + 1) {
            x = rect.x();
            y += rowHeight + m_gap;
            rowHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + m_gap;
        rowHeight = qMax(rowHeight, hint.height());
    }
    return y + rowHeight - rect.y();
}

QPushButton* filledButton(const QString& text, const QColor& bg, const QColor& fg, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(42);
    // HexArgb keeps the alpha of the faded colours, which the default name format would drop.
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                                    " font-weight: 600; padding: 8px 14px; }"
                                    "QPushButton:disabled { background: %3; color: %4; }")
                         .arg(bg.name(QColor::HexArgb), fg.name(QColor::HexArgb),
                              AppColors::withOpacity(bg, 0.35).name(QColor::HexArgb),
                              AppColors::white(0.5).name(QColor::HexArgb)));
    return b;
}

QPushButton* outlinedButton(const QString& text, const QColor& fg, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(42);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                                    " font-weight: 600; padding: 8px 14px; } QPushButton:disabled { color: %4; }")
                         .arg(AppColors::withOpacity(fg, 0.08).name(QColor::HexArgb), fg.name(QColor::HexArgb),
                              AppColors::withOpacity(fg, 0.4).name(QColor::HexArgb),
                              AppColors::withOpacity(fg, 0.4).name(QColor::HexArgb)));
    return b;
}

QPushButton* textButton(const QString& text, const QColor& fg, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 4px;"
                                    " font-weight: 600; } QPushButton:disabled { color: %2; }")
                         .arg(fg.name(QColor::HexArgb), AppColors::withOpacity(fg, 0.4).name(QColor::HexArgb)));
    return b;
}

QLineEdit* field(const QString& hint, QWidget* parent)
{
    auto* f = new QLineEdit(parent);
    f->setPlaceholderText(hint);
    f->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                                    " padding: 8px; }")
                         .arg(AppColors::raised.name(QColor::HexArgb), AppColors::text.name(QColor::HexArgb),
                              AppColors::white(0.08).name(QColor::HexArgb)));
    return f;
}

void styleCard(QWidget* w, const QString& objectName, const QColor& border)
{
    w->setObjectName(objectName);
    // A QWidget subclass may not paint its style sheet background without this attribute.
    w->setAttribute(Qt::WA_StyledBackground, true);
    w->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                         .arg(objectName, AppColors::surface.name(QColor::HexArgb), border.name(QColor::HexArgb)));
}

QLabel* sectionHeader(const QString& title, QWidget* parent)
{
    QLabel* l = StyledText::label(title.toUpper(), 12, 600, AppColors::grey500, parent,
                                  StyledText::Option::wrap);
    QFont f = l->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    l->setFont(f);
    l->setContentsMargins(4, 0, 0, 0);
    return l;
}

void snack(QWidget* context, const QString& text, const QColor& background)
{
    // Without an overlay host for the context the message is dropped silently.
    if (OverlayHost* host = OverlayHost::of(context))
        host->showSnack(text, background, 4000);
}

void snackError(QWidget* context, const QString& text) { snack(context, text, AppColors::error); }
void snackSuccess(QWidget* context, const QString& text) { snack(context, text, AppColors::success); }

QString errorText(std::exception_ptr error)
{
    // The error must hold an exception, since rethrowing a null exception_ptr is undefined.
    try {
        std::rethrow_exception(error);
    } catch (...) {
        return kindMessage(std::current_exception(), "[TrainerSettings]");
    }
}

} // namespace trainerui
