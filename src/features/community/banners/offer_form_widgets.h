#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QPushButton;

// The highlight's fade of both pickers.
inline constexpr int kOfferPickerFadeMs = 160;

// The kind of target of an offer: "plan", "trainer" or "mixed", as three segments. It only
// shows the value it is given and reports taps; the form keeps the value.
class OfferTargetPicker : public QWidget {
    Q_OBJECT
public:
    explicit OfferTargetPicker(const QString& selectedTarget = QString(), QWidget* parent = nullptr);

    void setSelectedTarget(const QString& target);
    QString selectedTarget() const { return m_selected; }
    // The segments in order: "plan", "trainer", "mixed".
    QList<QPushButton*> segments() const { return m_segments; }
    // The highlighted segment's kind, "" when none is.
    QString highlighted() const;

Q_SIGNALS:
    void targetChanged(const QString& target);

private:
    // weight 0..1 of each segment's highlight.
    void restyle();
    void paintSegments(const QList<qreal>& weights);

    QString m_selected;
    QList<QPushButton*> m_segments;
    QList<qreal> m_weights;
    class QVariantAnimation* m_fade = nullptr;
};

// The trainers of a trainer or mixed offer, one chip each (avatar, username, check mark when
// chosen); a tap reports the trainer's id and the form adds or removes it.
class TrainerMultiSelect : public QWidget {
    Q_OBJECT
public:
    explicit TrainerMultiSelect(QWidget* parent = nullptr);

    void setTrainers(const QList<QVariantMap>& trainers);
    void setSelectedIds(const QSet<QString>& ids);
    const QSet<QString>& selectedIds() const { return m_selected; }

    // Shown alone while there are no trainers.
    QLabel* emptyNotice() const { return m_empty; }
    QList<QWidget*> chips() const { return m_chips; }
    // A chip's name, initial and whether it shows as chosen (tests).
    static QString chipName(QWidget* chip);
    static QString chipInitial(QWidget* chip);
    static bool chipChosen(QWidget* chip);

Q_SIGNALS:
    void toggled(const QString& trainerId);

private:
    void rebuild();
    void restyle();

    QList<QVariantMap> m_trainers;
    QSet<QString> m_selected;
    QLabel* m_empty;
    QWidget* m_box;
    QList<QWidget*> m_chips;
};
