#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class ProgressRing;

// The small building blocks every settings card shares.
namespace settingsui {

// The frame of a card: white at 4 %, a 1 px border at 6 %, radius 16; its column.
QFrame* card(QWidget* parent, QVBoxLayout** column);
QLabel* sectionTitle(const QString& text, QWidget* parent);
QLabel* fieldLabel(const QString& text, QWidget* parent);
QLineEdit* input(const QString& text, const QString& hint, bool numeric, QWidget* parent);
// The small outlined button; no action: disabled.
QPushButton* actionBtn(const QString& label, std::function<void()> action, QWidget* parent,
                       const QString& icon = {});
QPushButton* filledBtn(const QString& label, std::function<void()> action, QWidget* parent);
// The full-width outlined button: white text on a faint white border.
QPushButton* outlinedBtn(const QString& label, std::function<void()> action, QWidget* parent);
// A small white spinner inside a busy button: centred (a button whose label it replaces) or
// at its left, before the running label.
ProgressRing* buttonSpinner(QPushButton* button, int size, bool centred, const QString& name = {});
// A read-only box holding a value (dimmed when it is the placeholder).
QLabel* valueBox(const QString& text, bool dimmed, QWidget* parent);
// Marks a field as refused (red border) or clears the mark.
void markInvalid(QLineEdit* field, bool invalid);
// A fully rounded badge: the text (10 pt semi-bold) in colour on colour at fill opacity.
QLabel* badge(const QString& text, const QColor& colour, QWidget* parent, qreal fill = 0.15);
// A row with title, subtitle and a switch ("<name>Switch"); disabled: the switch ignores taps
// and the row is drawn at half opacity. changed gets the new value.
QWidget* paymentToggle(const QString& name, bool enabled, const QString& title, const QString& subtitle, bool value,
                       std::function<void(bool)> changed, QWidget* parent,
                       std::optional<QColor> accent = std::nullopt);

} // namespace settingsui

// The switch of a settings row: a pill with its knob, in the payment provider's violet when on.
class SettingsToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {40, 22}; }
    // The track's colour when on (the violet unless set).
    QColor accent() const { return m_accent; }
    void setAccent(const QColor& c)
    {
        m_accent = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_accent;
};

// One entry of the settings list: the tinted icon tile, title over subtitle, a chevron.
class SettingsEntryRow : public QFrame {
    Q_OBJECT
public:
    SettingsEntryRow(const QString& icon, const QColor& accent, const QString& title, const QString& subtitle,
                     QWidget* parent = nullptr);
    QString title() const;
    QString subtitle() const;
    void setSubtitle(const QString& text);

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(class QMouseEvent* e) override;

private:
    QLabel* m_title;
    QLabel* m_subtitle;
};

// A small dialog of the settings: a title, an optional explanation, fields, "Annulla" and the
// save button. save gets the typed texts and ends true to close; on false the dialog stays.
class SettingsEditDialog : public QWidget {
    Q_OBJECT
public:
    struct Field {
        QString text;
        QString hint;
        bool password = false;
        bool multiline = false;
    };
    SettingsEditDialog(const QString& title, const QString& explanation, const QList<Field>& fields,
                       const QString& saveText, QWidget* parent = nullptr);
    std::function<void(SettingsEditDialog*, QStringList)> onSave;
    QStringList values() const;
    QList<QWidget*> fieldWidgets() const { return m_fields; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString title() const { return m_titleText; }
    void setBusy(bool busy);
    void close();

private:
    QString m_titleText;
    QList<QWidget*> m_fields;
    QPushButton* m_save;
    QPushButton* m_cancel;
};
