#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ClientWorkoutOps;

// One food, values per 100 g. The four main values are whole numbers; only backend rows carry
// the optional ones (sodium in grams).
struct OffFood {
    QString name;
    QString brand;
    int kcal100 = 0;
    int protein100 = 0;
    int carbs100 = 0;
    int fat100 = 0;
    std::optional<double> saturatedFat100;
    std::optional<double> sugars100;
    std::optional<double> fiber100;
    std::optional<double> sodium100;
    std::optional<QString> imageUrl;

    bool operator==(const OffFood&) const = default;
    // The same selection: equal names and equal brands.
    bool sameFood(const OffFood& other) const { return name == other.name && brand == other.brand; }
};

// The built-in generic foods (114, brand "", the four main values only), built once.
const QList<OffFood>& stapleFoodsLibrary();

// Builds the built-in list and runs one search on it, so the first search a sheet sends does
// not meet it cold: the food sheets call it when they open.
void prepareFoodCatalogue();

// The built-in rows whose lower-cased name holds q (already trimmed and lower-cased), in list
// order, at most limit of them.
QList<OffFood> localFoodHits(const QString& q, int limit);

// A backend row as a food; nothing when a value has the wrong type.
std::optional<OffFood> foodFromBackendRow(const QJsonObject& row);

// per100 × grams ÷ 100, rounded to the nearest whole number with halves away from zero.
int scaledPortion(int per100, int grams);

// The backend's food database: the rows for a query, at most limit (throws on failure).
using FoodBackend = std::function<QCoro::Task<QJsonArray>(QString query, int limit)>;
// The backend of the client's service.
FoodBackend foodBackendOf(std::shared_ptr<ClientWorkoutOps> service);

// The backend's foods for query; an empty list on any failure or for a blank query.
QCoro::Task<QList<OffFood>> searchFoodsBackend(QString query, FoodBackend backend, int limit);
// Built-in hits first, the backend asked only for what is missing, up to 20 in all; never fails
// because of the backend.
QCoro::Task<QList<OffFood>> searchFoods(QString query, FoodBackend backend);
