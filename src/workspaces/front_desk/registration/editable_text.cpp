/*
 * Keeps a text with its selection apart from any widget, and ties it to a line edit in both
 * directions without the two updating each other endlessly.
 */
#include "workspaces/front_desk/registration/editable_text.h"

#include <QLineEdit>

#include <algorithm>

// The selection starts empty, with the caret after the last character.
EditableText::EditableText(QString initial, QObject* parent)
    : QObject(parent)
    , m_text(std::move(initial))
    , m_selectionStart(int(m_text.size()))
    , m_selectionEnd(int(m_text.size()))
{
}

void EditableText::setText(const QString& text, int selectionStart, int selectionEnd)
{
    const int size = int(text.size());
    // A negative start means the end of the text, and a negative end means no selection. For
    // "abcd", (2, 9) becomes 2 to 4, and (3, 1) becomes 3 to 3.
    const int start = selectionStart < 0 ? size : std::min(selectionStart, size);
    const int end = selectionEnd < 0 ? start : std::clamp(selectionEnd, start, size);
    const bool same = text == m_text;
    m_text = text;
    m_selectionStart = start;
    m_selectionEnd = end;
    // A change of selection alone is stored without a signal.
    if (!same)
        Q_EMIT changed(m_text);
}

void bindEditableText(QLineEdit* field, EditableText* value)
{
    field->setText(value->text());
    QPointer<EditableText> guarded = value;
    // textEdited fires for user edits only, so the setText calls here do not come back through it.
    QObject::connect(field, &QLineEdit::textEdited, value, [field, guarded](const QString& text) {
        if (!guarded)
            return;
        const int start = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
        const int end = field->hasSelectedText() ? field->selectionEnd() : start;
        guarded->setText(text, start, end);
    });
    QObject::connect(value, &EditableText::changed, field, [field](const QString& text) {
        // Typed text returns here already equal; stopping leaves the user's caret and selection
        // alone.
        if (field->text() == text)
            return;
        const int cursor = std::min(field->cursorPosition(), int(text.size()));
        field->setText(text);
        field->setCursorPosition(cursor);
    });
}

void FocusHandle::requestFocus()
{
    if (m_field)
        m_field->setFocus(Qt::OtherFocusReason);
}
