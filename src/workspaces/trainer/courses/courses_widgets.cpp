/*
 * Builds and styles the small buttons, boxes and form fields of the course views, and opens a
 * course's music link. The builders return a widget owned by the parent they are given, while the
 * style functions rewrite the sheet of buttons that already exist. Nothing here remembers which
 * chip, tab or segment is active, so a change of selection means calling the style function again
 * with the new state. Colours that carry alpha are written as #AARRGGBB, a form Qt style sheets
 * read.
 */
#include "workspaces/trainer/courses/courses_widgets.h"

#include "core/platform/provider_container.h"
#include "core/platform/url_opener.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/theme.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/courses/course_lesson_rules.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace coursesui {

// Keeps the alpha that plain name() drops: red at alpha 128 becomes #80ff0000.
QString argb(const QColor& colour)
{
    return colour.name(QColor::HexArgb);
}

QWidget* styledBox(const QString& name, const QString& css, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    // Lets a plain QWidget draw the background and border its sheet asks for.
    w->setAttribute(Qt::WA_StyledBackground);
    // Both values go into one arg() call, so a percent sign inside css is not taken for a
    // placeholder. The #name selector keeps the rule off children with other names, so name has to
    // be a valid style sheet id.
    w->setStyleSheet(QStringLiteral("QWidget#%1 { %2 }").arg(name, css));
    return w;
}

// Comes back without a sheet; styleChip gives it its look and has to be called for the first state
// too.
QPushButton* chip(const QString& label, QWidget* parent)
{
    auto* b = new QPushButton(label, parent);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The border is 1 pixel wide in both states, so toggling a chip does not change its size.
void styleChip(QPushButton* chip, bool selected, const QColor& accent)
{
    chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 12px;"
                                       " padding: 5px 12px; font-size: 12px; font-weight: 600; }")
                            .arg((selected ? accent : AppColors::grey500).name(),
                                 (selected ? AppColors::withOpacity(accent, 0.15) : AppColors::white(0.04)).name(QColor::HexArgb),
                                 (selected ? AppColors::withOpacity(accent, 0.5) : AppColors::white(0.06)).name(QColor::HexArgb)));
}

// The radius is half the minimum height of 40, which gives fully round ends at that height. The
// disabled colours are part of the sheet, so setEnabled(false) is enough to fade the button.
QPushButton* filledButton(const QString& label, const QColor& fg, const QColor& bg, QWidget* parent)
{
    auto* b = new QPushButton(label, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 20px;"
                                    " padding: 0 18px; font-size: 13px; font-weight: 700; }"
                                    " QPushButton:disabled { color: %3; background: %4; }")
                         .arg(fg.name(QColor::HexArgb), bg.name(QColor::HexArgb),
                              AppColors::withOpacity(fg, 0.5).name(QColor::HexArgb),
                              AppColors::withOpacity(bg, 0.4).name(QColor::HexArgb)));
    return b;
}

// Inactive tabs keep a transparent 2-pixel line, so the labels do not shift when the active one
// changes. An index outside the list, such as -1, leaves every tab inactive.
void styleUnderlineTabs(const QList<QPushButton*>& tabs, int active)
{
    for (int i = 0; i < tabs.size(); ++i) {
        const bool on = i == active;
        tabs.at(i)->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                                 " border-bottom: 2px solid %2; padding: 10px 0; font-size: 13px;"
                                                 " font-weight: 600; }")
                                      .arg((on ? AppColors::primary : AppColors::textSecondary).name(QColor::HexArgb),
                                           on ? AppColors::primary.name() : QStringLiteral("transparent")));
    }
}

void styleSegments(const QList<QPushButton*>& segments, int active)
{
    for (int i = 0; i < segments.size(); ++i) {
        const bool on = i == active;
        segments.at(i)->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
                                                     " padding: 8px 0; font-size: 13px; font-weight: 600; }")
                                          .arg((on ? AppColors::text : AppColors::textSecondary).name(QColor::HexArgb),
                                               (on ? AppColors::white(0.1) : QColor(Qt::transparent)).name(QColor::HexArgb)));
    }
}

// widgetClass becomes the selector, so it has to name the class of the widget that gets the sheet,
// or one of its base classes.
QString formFieldStyle(const char* widgetClass)
{
    return QStringLiteral("%1 { color: %2; background: %3; border: none; border-radius: 12px; padding: 10px 12px;"
                          " font-size: 14px; }")
        .arg(QLatin1String(widgetClass), AppColors::text.name(), AppColors::white(0.06).name(QColor::HexArgb));
}

QLineEdit* formLine(const QString& hint, const QString& value, QWidget* parent)
{
    auto* e = new QLineEdit(value, parent);
    e->setPlaceholderText(hint);
    e->setMinimumHeight(42);
    e->setStyleSheet(formFieldStyle("QLineEdit"));
    return e;
}

QWidget* labelled(const QString& label, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(StyledText::label(label, 12, 600, AppColors::grey500, box,
                                     StyledText::Option::fontInSheet));
    // The field must not be null. Moving it under box hands over ownership, so deleting box
    // deletes the field too.
    field->setParent(box);
    col->addWidget(field);
    return box;
}

QPushButton* actionButton(const QString& label, const QString& glyph, const QColor& colour, QWidget* parent)
{
    // An empty glyph leaves the label alone, without the two spaces that separate them.
    auto* b = new QPushButton(glyph.isEmpty() ? label : glyph + QStringLiteral("  ") + label, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 12px;"
                                    " padding: 12px 8px; font-size: 13px; font-weight: 600; }")
                         .arg(colour.name(QColor::HexArgb), AppColors::withOpacity(colour, 0.12).name(QColor::HexArgb),
                              AppColors::withOpacity(colour, 0.25).name(QColor::HexArgb)));
    return b;
}

bool openMusicLink(ProviderContainer& container, const QString& url)
{
    // The address is checked before the opener is read, so a refused link never reaches it. For an
    // accepted link the result is the opener's own.
    if (url.isEmpty() || !courses::isMusicAddress(url))
        return false;
    return container.read(urlOpenerProvider)->open(url);
}

} // namespace coursesui
