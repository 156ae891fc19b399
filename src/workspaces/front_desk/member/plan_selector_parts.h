/*
 * Builds the plan sheet's plain widgets and turns loosely typed JSON fields into numbers and text.
 * The readers take a field stored as a number or a string and fall back quietly on other types, so
 * a view can be drawn from an incomplete object. Nothing here keeps state.
 */
#pragma once

// Drawing and reading helpers the plan sheet's files share.

#include "core/theme/theme.h"
#include "core/utils/money_format.h"
#include "kit/styled_text.h"

#include <QColor>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QString>

inline QString planSheetCss(const QColor& c)
{
    // Keeps the alpha (#AARRGGBB), so a translucent colour stays translucent in a style sheet.
    return c.name(QColor::HexArgb);
}

inline QLabel* planSheetGlyph(const QString& glyph, const QColor& color, QWidget* parent)
{
    QLabel* icon =
        StyledText::pointLabel(glyph, 40, QFont::Bold, color, parent, StyledText::Option::wrap);
    icon->setAlignment(Qt::AlignCenter);
    icon->setMinimumHeight(64);
    return icon;
}

inline QPushButton* planSheetButton(const QString& text, const QColor& color, bool outlined,
                                    QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setMinimumHeight(44);
    b->setCursor(Qt::PointingHandCursor);
    // One arg() call fills the three places in a single pass; the border's own %1 is resolved
    // before it.
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: %2;"
                                    " border-radius: 12px; padding: 8px 16px; }"
                                    "QPushButton:disabled { color: %3; }")
                         .arg(planSheetCss(color),
                              outlined ? QStringLiteral("1px solid %1").arg(planSheetCss(color))
                                       : QStringLiteral("none"),
                              planSheetCss(AppColors::textHint)));
    return b;
}

inline double planSheetNumber(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        // Parsed in the C locale: "12.50" gives 12.5, while "12,50" fails and counts as 0.
        const double d = v.toString().toDouble(&ok);
        return ok ? d : 0.0;
    }
    return 0.0;
}

inline QString planSheetMoney(double v)
{
    return QString::number(v, 'f', 2);
}

inline QString planSheetText(const QJsonObject& o, const char* key, const QString& fallback = {})
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    // Drops trailing zeros: 30.0 becomes "30" and 12.5 stays "12.5".
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return fallback;
}
