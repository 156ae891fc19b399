/*
 * Turns the nutritionist's data map into client rows, pill counts and list model data. rowsOf
 * reads the map into plain rows; countsOf and keptByStatus work on those, and the model receives
 * the rows that passed the filter and serves them to the delegates by role. The selection is kept
 * as an id beside the rows, so it survives a new set of rows.
 */
#include "workspaces/nutritionist/dashboard/nutritionist_client_rows.h"

#include "core/theme/nutritionist_palette.h"
#include "core/utils/display_labels.h"

#include <QJsonArray>

namespace {

// Whole numbers take the integer path because QString::number(double) keeps six significant
// digits: an id of 1234567 would become 1.23457e+06. 72.0 gives "72" and 72.5 gives "72.5"; null,
// arrays and objects give an empty text.
QString nutritionistRowText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

} // namespace

QList<NutritionistClientRow> nutritionistclients::rowsOf(const QJsonObject& data)
{
    QList<NutritionistClientRow> out;
    const QJsonArray clients = data.value(QLatin1String("clients")).toArray();
    out.reserve(clients.size());
    for (const QJsonValue& v : clients) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        NutritionistClientRow r;
        r.id = nutritionistRowText(o.value(QLatin1String("id")));
        r.name = o.value(QLatin1String("name")).toString();
        r.status = o.value(QLatin1String("status")).toString();
        const QJsonValue weight = o.value(QLatin1String("weight"));
        r.weightText = weight.isNull() || weight.isUndefined() ? QString() : nutritionistRowText(weight);
        r.picture = o.value(QLatin1String("profile_picture")).toString();
        const QJsonValue target = o.value(QLatin1String("calories_target"));
        // Presence is what counts: a calories_target of 0 still makes hasDiet true.
        r.hasDiet = !target.isNull() && !target.isUndefined();
        r.raw = o;
        out.append(r);
    }
    return out;
}

// Active and at-risk come from the backend's own totals, 0 when absent, while total and diets are
// counted from rows. rows must therefore be the unfiltered list, or those two pills would shrink
// with the filter.
NutritionistStatCounts nutritionistclients::countsOf(const QJsonObject& data,
                                                     const QList<NutritionistClientRow>& rows)
{
    NutritionistStatCounts c;
    c.active = data.value(QLatin1String("active_clients")).toInteger(0);
    c.atRisk = data.value(QLatin1String("at_risk_clients")).toInteger(0);
    c.total = int(rows.size());
    for (const NutritionistClientRow& r : rows)
        c.diets += r.hasDiet ? 1 : 0;
    return c;
}

bool nutritionistclients::keptByStatus(const NutritionistClientRow& row, const std::optional<QString>& filter)
{
    if (!filter)
        return true;
    if (*filter == QLatin1String("active"))
        return row.status == QLatin1String("Active");
    if (*filter == QLatin1String("at_risk"))
        return row.status == QLatin1String("At Risk");
    if (*filter == QLatin1String("diets"))
        return row.hasDiet;
    return true;
}

QString nutritionistclients::statusLabel(const QString& status)
{
    if (status == QLatin1String("Active"))
        return QStringLiteral("Attivo");
    if (status == QLatin1String("At Risk"))
        return QStringLiteral("A Rischio");
    // Any other status through the shared table; a row without one keeps its empty badge.
    return status.isEmpty() ? QString() : labels::status(status);
}

QColor nutritionistclients::statusColor(const QString& status)
{
    // Any status but Active, an empty one included, takes the at-risk colour.
    return status == QLatin1String("Active") ? NutritionistColors::active : NutritionistColors::atRisk;
}

QString nutritionistclients::initialOf(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

void NutritionistClientModel::setRows(QList<NutritionistClientRow> rows)
{
    // The reset reaches the screen through the proxy's modelReset, which the narrow list's height
    // follows.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void NutritionistClientModel::setSelectedId(const QString& id)
{
    if (m_selectedId == id)
        return;
    m_selectedId = id;
    // Just the highlight changed, so the rows are announced as changed for that role without a
    // reset; an empty model has no index to name.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {selectedRole});
}

int NutritionistClientModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant NutritionistClientModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const NutritionistClientRow& r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return r.name;
    case idRole:
        return r.id;
    case statusRole:
        return r.status;
    case weightRole:
        return r.weightText;
    case pictureRole:
        return r.picture;
    case selectedRole:
        // The empty check keeps rows without an id from lighting up while nothing is selected.
        return !m_selectedId.isEmpty() && r.id == m_selectedId;
    default:
        return {};
    }
}
