#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;

// A text a form edits: its value with the selection, and a notification on every change
// (typing and programmatic changes alike). Fields bind to it; it outlives the fields, so a
// step can be built again over the same values.
class EditableText : public QObject {
    Q_OBJECT
public:
    explicit EditableText(QString initial = {}, QObject* parent = nullptr);

    QString text() const { return m_text; }
    // Puts the cursor at the end unless a selection is given.
    void setText(const QString& text, int selectionStart = -1, int selectionEnd = -1);
    int selectionStart() const { return m_selectionStart; }
    int selectionEnd() const { return m_selectionEnd; }
    QString trimmed() const { return m_text.trimmed(); }

Q_SIGNALS:
    void changed(const QString& text);

private:
    QString m_text;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
};

// Keeps field and value equal both ways: the field starts from the value, typing writes the
// value, a change of the value rewrites the field (keeping its cursor where it can).
void bindEditableText(QLineEdit* field, EditableText* value);

// The focus of one field: the form attaches its field, others ask for the focus.
class FocusHandle : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void attach(QWidget* field) { m_field = field; }
    QWidget* field() const { return m_field; }
    void requestFocus();
    bool hasFocus() const { return m_field && m_field->hasFocus(); }

private:
    QPointer<QWidget> m_field;
};
