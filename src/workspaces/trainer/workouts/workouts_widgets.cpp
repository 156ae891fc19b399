/*
 * Builds the styled inputs and buttons the workouts views share, and carries request failures to
 * the user as snackbars. The builders return widgets parented to the caller's widget, so Qt's
 * ownership frees them and the caller only places and connects them. For a write, sendOrSnack
 * awaits the request, turns an exception into text through failureText, shows it with snack and
 * reports success as a bool.
 */
#include "workspaces/trainer/workouts/workouts_widgets.h"

#include "core/net/user_error_text.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/search_icon.h"
#include "kit/styled_text.h"

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace workoutsui {

namespace {

// type is a Qt class name used as the style selector, so it must match the widget being styled.
// The unfocused border is transparent rather than absent, so the content does not shift by a pixel
// on focus. Translucent colours need HexArgb, since plain name() drops the alpha.
QString fieldStyle(const char* type)
{
    return QStringLiteral("%1 { color: %2; background: %3; border: 1px solid transparent; border-radius: 12px;"
                          " padding: 8px 12px; font-size: 14px; }"
                          " %1:focus { border: 1px solid %4; }")
        .arg(QString::fromLatin1(type), AppColors::text.name(), AppColors::white(0.06).name(QColor::HexArgb),
             AppColors::primary.name());
}

} // namespace

QLineEdit* searchBar(const QString& hint, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setPlaceholderText(hint);
    addSearchIcon(e, 16, AppColors::textSecondary);
    e->setFixedHeight(44);
    e->setClearButtonEnabled(true);
    e->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: none; border-radius: 18px;"
                                    " padding: 0 14px; font-size: 14px; }")
                         .arg(AppColors::text.name(), AppColors::white(0.05).name(QColor::HexArgb)));
    return e;
}

QLineEdit* inputField(const QString& hint, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setPlaceholderText(hint);
    e->setMinimumHeight(44);
    e->setStyleSheet(fieldStyle("QLineEdit"));
    return e;
}

QPlainTextEdit* textArea(int lines, QWidget* parent)
{
    auto* e = new QPlainTextEdit(parent);
    // About 22 pixels a line plus 20 for padding and border: 3 lines give 86. Longer text scrolls
    // within that height.
    e->setFixedHeight(22 * lines + 20);
    e->setStyleSheet(fieldStyle("QPlainTextEdit"));
    return e;
}

QComboBox* dropDown(QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setMinimumHeight(44);
    c->setStyleSheet(fieldStyle("QComboBox"));
    return c;
}

QWidget* captioned(const QString& caption, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(StyledText::label(caption, 12, 500, AppColors::grey500, box));
    // The box takes over the field from whatever parent it was created with, so deleting the box
    // deletes the field as well.
    field->setParent(box);
    col->addWidget(field);
    return box;
}

QPushButton* plusButton(const QString& objectName, QWidget* parent, int side)
{
    auto* b = new QPushButton(QStringLiteral("+"), parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(side, side);
    // The single-value arg() calls fill the lowest marker still open, so their order must follow
    // %3, %4, %5. The corners and glyph scale with side: 32 gives radius 8 and font 20, 40 gives
    // 10 and 24.
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: %3px;"
                                    " font-size: %4px; font-weight: 600; padding: 0; }"
                                    " QPushButton:hover { background: %5; }")
                         .arg(AppColors::primary.name(), AppColors::withOpacity(AppColors::primary, 0.15).name(QColor::HexArgb))
                         .arg(side / 4)
                         .arg(side / 2 + 4)
                         .arg(AppColors::withOpacity(AppColors::primary, 0.25).name(QColor::HexArgb)));
    return b;
}

QPushButton* closeButton(const QString& objectName, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(32, 32);
    // The pixmap is drawn for the button's pixel ratio at creation, so the 18-pixel glyph is sharp
    // on a scaled screen.
    b->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("close"), 18, AppColors::grey500, b->devicePixelRatioF())));
    b->setIconSize(QSize(18, 18));
    // The hover radius of 16 is half the fixed side of 32, which makes the highlight a circle; the
    // two must change together.
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 0; min-height: 0; }"
                                    " QPushButton:hover { background: %1; border-radius: 16px; }")
                         .arg(AppColors::white(0.06).name(QColor::HexArgb)));
    return b;
}

QPushButton* tintButton(const QString& glyph, const QColor& colour, const QString& objectName, QWidget* parent)
{
    auto* b = new QPushButton(glyph, parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(40, 40);
    // One colour serves twice: in full for the glyph and at 15% for the background.
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px;"
                                    " font-size: 17px; padding: 0; }")
                         .arg(colour.name(), AppColors::withOpacity(colour, 0.15).name(QColor::HexArgb)));
    return b;
}

QString failureReason(const std::exception_ptr& failure)
{
    return kindMessage(failure, "[Allenamenti]");
}

QString failureText(const std::exception_ptr& failure)
{
    return QStringLiteral("Errore: ") + failureReason(failure);
}

void snack(QWidget* anchor, const QString& message, const QColor& background)
{
    OverlayHost* host = anchor ? OverlayHost::of(anchor) : nullptr;
    if (!host)
        return;
    // A default-constructed QColor is invalid, which is how an omitted background selects the
    // host's own style.
    if (background.isValid())
        host->showSnack(message, background, 4000);
    else
        host->showSnack(message, false, 4000);
}

// Both parameters are taken by value because the coroutine outlives the call: the frame keeps the
// request and its captures alive until the await ends. A caller should continue only on true,
// since exceptions from the request stop here.
QCoro::Task<bool> sendOrSnack(QPointer<QWidget> anchor, std::function<QCoro::Task<>()> request)
{
    std::exception_ptr failure;
    try {
        co_await request();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return true;
    // The widget may have been deleted during the await. QPointer is then null, so the message is
    // dropped, but the result is still false.
    if (anchor)
        snack(anchor, failureText(failure));
    co_return false;
}

// A null widget, or one outside a sheet, makes this a no-op, so callers need not check first.
void closeSheetOf(QWidget* widget)
{
    if (AppSheet* s = widget ? AppSheet::of(widget) : nullptr)
        s->close();
}

} // namespace workoutsui
