#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

// The small vertical bar (4 x 32) that opens a section header, in the section's accent.
class FacilityZoneBar : public QWidget {
    Q_OBJECT
public:
    explicit FacilityZoneBar(const QColor& colour, QWidget* parent = nullptr);
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_colour;
};

// A section's header row: zone bar, a square tinted with the accent holding a glyph (a button
// when given a tap: the back chevron), the title in the accent over a grey subtitle, and an
// optional "+ Nuovo" chip at the far end.
class FacilitySectionHeader : public QWidget {
    Q_OBJECT
public:
    FacilitySectionHeader(const QColor& accent, const QPixmap& glyph, const QString& title, const QString& subtitle,
                          std::function<void()> onSquare = {}, std::function<void()> onChip = {},
                          QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;
    QToolButton* square() const { return m_square; }
    QWidget* chip() const { return m_chip; }

private:
    QLabel* m_title;
    QToolButton* m_square;
    QWidget* m_chip = nullptr;
};

// A card with a centred message (the empty states).
QWidget* facilityEmptyCard(const QString& text, const QString& hint, bool withIcon, const QString& name,
                           QWidget* parent = nullptr);

// One activity type: 140 wide, teal when selected; emoji, name, description, pencil and bin.
class FacilityTypeCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 140;
    FacilityTypeCard(const QJsonObject& type, bool selected, QWidget* parent = nullptr);
    const QJsonObject& type() const { return m_type; }
    bool isSelected() const { return m_selected; }
    QToolButton* editButton() const { return m_edit; }
    QToolButton* deleteButton() const { return m_delete; }

Q_SIGNALS:
    void selectRequested();
    void editRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QJsonObject m_type;
    bool m_selected;
    QToolButton* m_edit;
    QToolButton* m_delete;
};

// One facility: its name over the summary line, then the hours, edit and delete buttons.
class FacilityRow : public QWidget {
    Q_OBJECT
public:
    explicit FacilityRow(const QJsonObject& facility, QWidget* parent = nullptr);
    const QJsonObject& facility() const { return m_facility; }
    QString summary() const;
    QToolButton* hoursButton() const { return m_hours; }
    QToolButton* editButton() const { return m_edit; }
    QToolButton* deleteButton() const { return m_delete; }

Q_SIGNALS:
    void hoursRequested();
    void editRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QJsonObject m_facility;
    QLabel* m_summary;
    QToolButton* m_hours;
    QToolButton* m_edit;
    QToolButton* m_delete;
};
