/*
 * Puts the lens glyph in the field's leading position, rendered for the pixel ratio the field has
 * at the call.
 */
#include "kit/search_icon.h"

#include "kit/icons/iconsax_icon.h"

#include <QIcon>
#include <QLineEdit>

void addSearchIcon(QLineEdit* field, int size, const QColor& colour)
{
    field->addAction(QIcon(IconsaxIcon::pixmap(QStringLiteral("lens"), size, colour, field->devicePixelRatioF())),
                     QLineEdit::LeadingPosition);
}
