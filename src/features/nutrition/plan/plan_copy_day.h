#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

// The copy-day sheet: which meal types of the source day, then which other days.
class PlanCopyDaySheet : public QWidget {
    Q_OBJECT
public:
    PlanCopyDaySheet(int sourceDay, const QJsonArray& meals, QWidget* parent = nullptr);

    int step() const { return m_step; }
    QStringList types() const { return m_types; }
    QStringList selectedTypes() const { return m_selectedTypes; }
    QList<int> targetDays() const { return m_targetDays; }
    // The meals of the ticked types, type by type in the order they were ticked.
    QList<QJsonObject> selectedMeals() const;

    void toggleType(const QString& key);
    void toggleDay(int day);
    void setStep(int step);

Q_SIGNALS:
    // The sheet's answer: copy these meals to these days.
    void confirmed(QList<QJsonObject> meals, QList<int> days);

private:
    void render();

    int m_sourceDay;
    QHash<QString, QList<QJsonObject>> m_groups;
    QStringList m_types;
    QStringList m_selectedTypes;
    QList<int> m_targetDays;
    int m_step = 0;
    QVBoxLayout* m_column;
};
