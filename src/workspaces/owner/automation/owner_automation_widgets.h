#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPlainTextEdit>
#include <QWidget>

#include <functional>

class QGridLayout;
class QLabel;
class QScrollArea;

// A transparent vertical scroll area around a column.
QScrollArea* automationScroll(QWidget* column, QWidget* parent);

// The small bold grey caption above a block.
QLabel* automationSectionLabel(const QString& text, QWidget* parent);

// The painted pieces of the automated-message builder.

// A model or trigger card: an icon tile, a title over a subtitle and a chevron. tinted: the
// whole card in the accent (a model), else neutral with the tile tinted (a trigger).
class AutomationPickCard : public QAbstractButton {
    Q_OBJECT
public:
    AutomationPickCard(const QString& glyph, const QString& title, const QString& subtitle, const QColor& accent,
                       bool tinted, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_glyph;
    QString m_title;
    QString m_subtitle;
    QColor m_accent;
    bool m_tinted;
};

// Cards in two columns of equal width from 700 wide (12 apart, top-aligned), else one.
class AutomationTwoColumn : public QWidget {
    Q_OBJECT
public:
    explicit AutomationTwoColumn(QList<QWidget*> cards, QWidget* parent = nullptr);
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void arrange(int columns);
    QList<QWidget*> m_cards;
    QGridLayout* m_grid;
    int m_columns = 0;
};

// "Quando", "Condizioni", "Messaggio": circles joined by lines; a tap on a column asks for it.
class AutomationStepIndicator : public QWidget {
    Q_OBJECT
public:
    explicit AutomationStepIndicator(QWidget* parent = nullptr);
    void setState(int step, const QColor& accent);
    int step() const { return m_step; }
    // The centre of a column's circle (for taps).
    QPoint columnCenter(int index) const;
    QSize sizeHint() const override { return {300, 58}; }

Q_SIGNALS:
    void columnTapped(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int m_step = 0;
    QColor m_accent;
};

// A 48 x 28 switch whose knob slides over 200 ms.
class AutomationSwitch : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(qreal knob READ knob WRITE setKnob)
public:
    explicit AutomationSwitch(const QColor& onColor, QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return m_on; }
    void setOnColor(const QColor& c);
    qreal knob() const { return m_knob; }
    void setKnob(qreal k);
    QSize sizeHint() const override { return {48, 28}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_onColor;
    bool m_on = false;
    qreal m_knob = 0;
};

// A placeholder chip: a tap inserts it, a drag carries it (the chip left in place fades).
class AutomationVariableChip : public QAbstractButton {
    Q_OBJECT
public:
    AutomationVariableChip(const QString& placeholder, const QColor& accent, QWidget* parent = nullptr);
    QString placeholder() const { return m_placeholder; }
    QString label() const { return text(); }
    bool isDragging() const { return m_dragging; }
    QSize sizeHint() const override;
    // The image under the pointer while dragged: a larger copy with a glow.
    QPixmap dragImage() const;
    static QString mimeType();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    QString m_placeholder;
    QColor m_accent;
    QPoint m_pressAt;
    bool m_dragging = false;
};

// One delivery method: glyph, title over subtitle, a round mark; green while chosen.
class AutomationDeliveryRow : public QAbstractButton {
    Q_OBJECT
public:
    AutomationDeliveryRow(const QString& key, const QString& glyph, const QString& title, const QString& subtitle,
                          QWidget* parent = nullptr);
    QString key() const { return m_key; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return {320, 58}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_key;
    QString m_glyph;
    QString m_title;
    QString m_subtitle;
    bool m_selected = false;
};

// The message field: placeholder chips dropped on it go in at its caret (never where dropped),
// a chip hovering over it makes it glow. It knows whether its caret was ever placed since the
// text was last replaced from outside.
class AutomationMessageField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit AutomationMessageField(QWidget* parent = nullptr);
    // Replaces the text from outside: the caret counts as unknown until the owner places it.
    void replaceText(const QString& text);
    // The selection's anchor when the caret is known.
    std::optional<int> insertionAnchor() const;
    void setAccent(const QColor& accent);
    bool isHovered() const { return m_hover; }
    std::function<void(const QString&)> onDrop;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void setHover(bool hover);
    void restyle();
    QColor m_accent;
    bool m_hover = false;
    bool m_caretKnown = false;
    bool m_replacing = false;
};

class ProgressRing;

// The full-width action of the builder in the trigger's accent (30 % while disabled), a white
// spinner instead of its label while busy.
class AutomationActionButton : public QAbstractButton {
    Q_OBJECT
public:
    AutomationActionButton(const QString& label, const QColor& accent, int height, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QSize sizeHint() const override { return {320, m_height}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QColor m_accent;
    int m_height;
    bool m_busy = false;
    ProgressRing* m_spinner;
};
