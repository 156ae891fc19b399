/*
 * Builds a label that carries its colour, pixel size and weight in its own style sheet; a non-null
 * parent widget takes ownership of it.
 */
#include "workspaces/nutritionist/agenda/nutritionist_agenda_text.h"

#include <QLabel>

QLabel* nutriLabel(const QString& text, int size, int weight, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
                         .arg(nutriCss(color))
                         .arg(size)
                         .arg(weight));
    return l;
}
