#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One row of the nutritionist's client list, read key by key from the data map.
struct NutritionistClientRow {
    QString id;
    QString name;           // "" when absent (shown as "?")
    QString status;         // the backend's English text, "" when absent
    QString weightText;     // "" when absent
    QString picture;        // "" when absent
    bool hasDiet = false;   // calories_target present
    QJsonObject raw;
};

// The four pill counts, unfiltered.
struct NutritionistStatCounts {
    qint64 active = 0;
    qint64 atRisk = 0;
    int total = 0;
    int diets = 0;
};

namespace nutritionistclients {
QList<NutritionistClientRow> rowsOf(const QJsonObject& data);
NutritionistStatCounts countsOf(const QJsonObject& data, const QList<NutritionistClientRow>& rows);
// The rows a stat filter keeps ("active", "at_risk", "diets"; "total" and none keep all).
bool keptByStatus(const NutritionistClientRow& row, const std::optional<QString>& filter);
// "Attivo" / "A Rischio" / the text unchanged, and its colour.
QString statusLabel(const QString& status);
QColor statusColor(const QString& status);
QString initialOf(const QString& name);
} // namespace nutritionistclients

// The rows the list shows after the stat filter; the list frame's proxy then searches names.
class NutritionistClientModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { idRole = Qt::UserRole + 10, statusRole, weightRole, pictureRole, selectedRole };
    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<NutritionistClientRow> rows);
    const QList<NutritionistClientRow>& rows() const { return m_rows; }
    void setSelectedId(const QString& id);
    QString selectedId() const { return m_selectedId; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<NutritionistClientRow> m_rows;
    QString m_selectedId;
};
