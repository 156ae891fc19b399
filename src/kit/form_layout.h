#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

// A label that acts as a link: pointing-hand cursor, clicked on a left release.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(class QMouseEvent* event) override;
};

// A themed one-line field with its hint.
QLineEdit* makeThemedField(const QString& objectName, const QString& hint, QWidget* parent);
// The grey guidance line under a field.
QLabel* makeGuidanceLabel(const QString& text, QWidget* parent);

// A titled group of a page: the title in the secondary text colour over its rows.
class Section : public QWidget {
    Q_OBJECT
public:
    explicit Section(const QString& title, QWidget* parent = nullptr);
    QVBoxLayout* rows() const { return m_rows; }
    QLabel* titleLabel() const { return m_title; }
    void addRow(QWidget* row);

private:
    QLabel* m_title;
    QVBoxLayout* m_rows;
};

// A row: leading text (and a secondary line) with trailing widgets.
class FormRow : public QWidget {
    Q_OBJECT
public:
    explicit FormRow(const QString& text, const QString& detail = QString(),
                     QWidget* parent = nullptr);
    void addTrailing(QWidget* widget);
    QLabel* textLabel() const { return m_text; }
    QLabel* detailLabel() const { return m_detail; }

private:
    QLabel* m_text;
    QLabel* m_detail;
    QHBoxLayout* m_trailing;
};

// A field with its label above and its error line under it; the error line takes no room
// while empty.
class LabelledField : public QWidget {
    Q_OBJECT
public:
    LabelledField(const QString& label, QWidget* field, QWidget* parent = nullptr);
    // A line edit made for it ("<objectName>" for the edit).
    static LabelledField* text(const QString& label, const QString& objectName,
                               const QString& hint = QString(), QWidget* parent = nullptr);

    QWidget* field() const { return m_field; }
    QLineEdit* lineEdit() const;
    QLabel* label() const { return m_label; }
    QLabel* errorLabel() const { return m_error; }
    // Empty clears the error.
    void setError(const QString& message);
    QString error() const { return m_error->text(); }

private:
    QLabel* m_label;
    QWidget* m_field;
    QLabel* m_error;
};
