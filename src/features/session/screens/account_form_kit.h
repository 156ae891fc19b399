#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "kit/form_layout.h"
#include "kit/page_scaffold.h"

class QLineEdit;
class QScrollArea;
class QVariantAnimation;

// What the registration and social sign-up forms share: line glyphs the icon set lacks,
// the role selector, the consent check box, text links and fields.

enum class SignupGlyph { personAdd, cake, eye, eyeOff, envelope, padlock, arrowBack };

// The glyph drawn in colour at size x size logical pixels.
QPixmap signupGlyphPixmap(SignupGlyph glyph, qreal size, const QColor& color, qreal dpr = 1.0);

class SignupGlyphIcon : public QWidget {
    Q_OBJECT
public:
    SignupGlyphIcon(SignupGlyph glyph, int size, const QColor& color, QWidget* parent = nullptr);
    SignupGlyph glyph() const { return m_glyph; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SignupGlyph m_glyph;
    int m_size;
    QColor m_color;
};

// The 56-pixel mark over a form's title: a person with a plus sign for "client", a dumbbell
// for "trainer", cutlery for "nutritionist".
class RoleMark : public QWidget {
    Q_OBJECT
public:
    explicit RoleMark(QWidget* parent = nullptr);
    QString role() const { return m_role; }
    void setRole(const QString& role);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_role = QStringLiteral("client");
};

// One role of the selector: filled with the primary colour while selected, the fill fading
// in and out over 200 ms.
class RoleSegment : public QAbstractButton {
    Q_OBJECT
public:
    RoleSegment(const QString& label, QWidget* parent = nullptr);
    void setSelected(bool selected, bool animate);
    bool isSelected() const { return m_selected; }
    // 0 (plain) .. 1 (selected); between while the change animates.
    qreal selection() const { return m_selection; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_selected = false;
    qreal m_selection = 0;
    QVariantAnimation* m_animation;
};

// "Cliente", "Trainer", "Nutrizionista" side by side in equal shares on the surface colour.
// The segments are named "role_client", "role_trainer" and "role_nutritionist".
class RoleSelector : public QWidget {
    Q_OBJECT
public:
    explicit RoleSelector(QWidget* parent = nullptr);
    QString role() const { return m_role; }
    void setRole(const QString& role);
    RoleSegment* segment(const QString& role) const;
    static QStringList roles();

Q_SIGNALS:
    void roleChanged(const QString& role);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_role = QStringLiteral("client");
    QList<RoleSegment*> m_segments;
};

// The 20-pixel consent box: primary fill, primary side of 1.5 and a white tick when checked;
// transparent with a grey side of 1.5 otherwise.
class ConsentCheckBox : public QAbstractButton {
    Q_OBJECT
public:
    explicit ConsentCheckBox(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

// A check box with its text: a press anywhere on the row, outside the links it may hold,
// toggles the box.
class ConsentRow : public QWidget {
    Q_OBJECT
public:
    explicit ConsentRow(QWidget* parent = nullptr);
    ConsentCheckBox* box() const { return m_box; }
    // Adds a run of plain text (wrapping) or of link text to the right of the box.
    QLabel* addText(const QString& text, bool wrap = false);
    QLabel* addLink(const QString& text, const QString& objectName);

protected:
    void mouseReleaseEvent(class QMouseEvent* event) override;

private:
    ConsentCheckBox* m_box;
    class QHBoxLayout* m_texts;
};

// The account forms' column: at most 400 wide with 32 on either side.
CenteredScrollOptions accountColumn(CenteredScrollOptions::Vertical vertical);
