#pragma once

#include "core/theme/theme.h"

#include <QApplication>
#include <QFont>
#include <QPalette>

namespace testutil {

// The program's own theme (its style sheet, palette and font, as main sets them) for the
// object's lifetime; the test application's own come back after it.
class ScopedAppTheme {
public:
    ScopedAppTheme()
        : m_sheet(qApp->styleSheet())
        , m_palette(QApplication::palette())
        , m_font(QApplication::font())
    {
        AppTheme::apply(*qApp);
    }
    ~ScopedAppTheme()
    {
        qApp->setStyleSheet(m_sheet);
        QApplication::setPalette(m_palette);
        QApplication::setFont(m_font);
    }
    ScopedAppTheme(const ScopedAppTheme&) = delete;
    ScopedAppTheme& operator=(const ScopedAppTheme&) = delete;

private:
    QString m_sheet;
    QPalette m_palette;
    QFont m_font;
};

} // namespace testutil
