/*
 * Builds a plain QComboBox whose whole look, its drop-down list included, comes from one style
 * sheet filled with theme colours.
 */
#include "kit/choice_box.h"

#include "core/theme/theme.h"

#include <QComboBox>

QComboBox* makeChoiceBox(const QString& name, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setMinimumHeight(40);
    // HexArgb keeps each colour's alpha; without it name() drops it and the faint white fill and
    // border would turn opaque. %3 and %4 each stand twice, so the field and its list share them.
    box->setStyleSheet(QStringLiteral("QComboBox { background: %1; border: 1px solid %2; border-radius: 12px; color: %3;"
                                      " font-size: 14px; padding: 8px 12px; }"
                                      " QComboBox:focus { border-color: %4; }"
                                      " QComboBox QAbstractItemView { background: %5; color: %3;"
                                      " selection-background-color: %4; }")
                           .arg(AppColors::white(0.06).name(QColor::HexArgb), AppColors::white(0.10).name(QColor::HexArgb),
                                AppColors::text.name(QColor::HexArgb), AppColors::primary.name(QColor::HexArgb),
                                AppColors::surface.name(QColor::HexArgb)));
    return box;
}
