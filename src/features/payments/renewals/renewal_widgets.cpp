#include "features/payments/renewals/renewal_widgets.h"

#include "core/theme/renewal_palette.h"
#include "core/theme/theme.h"

#include <QPushButton>
#include <QWidget>

namespace renewalui {

QPushButton* filledButton(const QString& text, const QColor& fill, const QColor& content,
                          QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(AppTheme::font(15, 700));
    b->setMinimumHeight(46);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none;"
                                    " border-radius: 12px; padding: 10px 16px; }"
                                    "QPushButton:disabled { color: %3; background: %4; }")
                         .arg(content.name(QColor::HexArgb), fill.name(QColor::HexArgb),
                              AppColors::textHint.name(QColor::HexArgb),
                              AppColors::grey600.name(QColor::HexArgb)));
    return b;
}

QPushButton* outlineButton(const QString& text, const QColor& color, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(AppTheme::font(15, 600));
    b->setMinimumHeight(46);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent;"
                                    " border: 1px solid %1; border-radius: 12px; padding: 10px 16px; }"
                                    "QPushButton:disabled { color: %2; border-color: %2; }")
                         .arg(color.name(QColor::HexArgb), AppColors::textHint.name(QColor::HexArgb)));
    return b;
}

QWidget* box(QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("renewalBox"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#renewalBox { background: %1; border: 1px solid %2;"
                                    " border-radius: 12px; }")
                         .arg(RenewalPalette::box.name(QColor::HexArgb),
                              RenewalPalette::faintBorder.name(QColor::HexArgb)));
    return w;
}

QString tint(const QColor& color, double opacity)
{
    QColor c = color;
    c.setAlphaF(opacity);
    return c.name(QColor::HexArgb);
}

} // namespace renewalui
