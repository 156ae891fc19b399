#pragma once

#include "kit/cut_text_tips.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

// A stage card: the label in capitals with its trend mark, the count, the subtitle; a primary
// border when selected.
class CrmStageCard : public QAbstractButton {
    Q_OBJECT
public:
    CrmStageCard(QString key, QString label, QString subtitle, QColor colour, bool declining,
                 QWidget* parent = nullptr);
    QString key() const { return m_key; }
    void setCount(int count);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString countText() const { return QString::number(m_count); }
    QSize sizeHint() const override { return {140, 96}; }
    // The label and subtitle as last drawn cut, with their full texts.
    const CutTextTips& cutTexts() const { return m_tips; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;

private:
    CutTextTips m_tips;
    QString m_key;
    QString m_label;
    QString m_subtitle;
    QColor m_colour;
    bool m_declining;
    int m_count = 0;
    bool m_selected = false;
};

// The ring chart card: one arc per stage with members (2° gaps, from the top), the total and
// "membro"/"membri" in the hole, the legend with each share; one faint ring when empty.
class CrmRingChart : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        QColor colour;
        QString label;
        int value = 0;
    };
    explicit CrmRingChart(QWidget* parent = nullptr);
    void setSegments(QList<Segment> segments);
    int total() const;
    QString centreText() const { return QString::number(total()); }
    QString unitText() const { return total() == 1 ? QStringLiteral("membro") : QStringLiteral("membri"); }
    QStringList legendShares() const;
    // The arcs drawn: colour and span in degrees (the faint ring when the total is 0).
    struct Arc {
        QColor colour;
        qreal startDeg;
        qreal spanDeg;
        qreal thickness;
    };
    QList<Arc> arcs() const;
    // The legend's labels as last drawn cut, with their full texts.
    const CutTextTips& cutTexts() const { return m_tips; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;

private:
    CutTextTips m_tips;
    QList<Segment> m_segments;
};

// A chip: label and count badge; primary when selected.
class CrmChip : public QAbstractButton {
    Q_OBJECT
public:
    CrmChip(QString key, QString label, QColor colour, QWidget* parent = nullptr);
    QString key() const { return m_key; }
    void setCount(int count);
    int count() const { return m_count; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // The badge's colour: the item's, grey below 1.
    QColor badgeColour() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_key;
    QString m_label;
    QColor m_colour;
    int m_count = 0;
    bool m_selected = false;
};

// A horizontally scrolling row of chips, 36 high, 8 apart; a tap calls onTap with the key.
class CrmChipRow : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString key;
        QString label;
        QColor colour;
    };
    CrmChipRow(const QList<Item>& items, std::function<void(QString)> onTap, QWidget* parent = nullptr);
    void update(const std::function<int(const QString&)>& count, const std::function<bool(const QString&)>& selected);
    QList<CrmChip*> chips() const { return m_chips; }
    CrmChip* chip(const QString& key) const;

private:
    QList<CrmChip*> m_chips;
};
