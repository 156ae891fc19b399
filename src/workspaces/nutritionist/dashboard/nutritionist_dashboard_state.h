#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

// The planner's records, kept as the stored JSON maps until the planner reads them field by field.
using NutritionistFoodItem = QJsonObject;
using NutritionistAssignedFood = QJsonObject;
using NutritionistDietTemplate = QJsonObject;
// Day index (0 Monday to 6), then meal slot key, then the placed foods in order.
using NutritionistWeekPlan = QMap<int, QMap<QString, QList<NutritionistAssignedFood>>>;

// Everything the dashboard keeps: the list, the selection, and what the client panel, the
// charts, the planner, the food catalogue and the standards work on. Text inputs are owned by
// the screen (the nine fields below the flags) and live as long as it does.
struct NutritionistDashboardState {
    // List and selection
    QString searchQuery;                      // kept lower-cased
    std::optional<QString> statusFilter;      // "active", "at_risk", "total", "diets"
    bool clientListCollapsed = false;
    std::optional<QString> selectedClientId;
    std::optional<QJsonObject> clientDetail;
    bool loadingClient = false;
    // Charts
    QString chartPeriod = QStringLiteral("month");
    QString weightTab = QStringLiteral("weight");
    std::optional<QJsonObject> weightHistory;
    std::optional<QJsonObject> dietConsistency;
    // Planner and catalogue
    QHash<QString, NutritionistWeekPlan> clientDrafts;
    QString foodSearchQuery;
    QSet<QString> categoryFilter;
    int selectedDayIndex = 0;
    QList<NutritionistFoodItem> customFoods;
    QSet<QString> hiddenFoodIds;
    QHash<QString, QSet<QString>> pinnedFoodIds;
    QHash<QString, int> clientMealsPerDay;    // "<client id>|<day index>"
    QString mainView = QStringLiteral("clients");
    QList<NutritionistDietTemplate> dietTemplates;
    std::optional<QString> editingTemplateId;
    bool committingDiet = false;
    QHash<QString, QSet<QString>> templateAssignments;
    QSet<QString> committedClientIds;
    std::optional<QString> editingNoteId;
    QSet<QString> expandedSections{QStringLiteral("overview"), QStringLiteral("meal_plan")};
    QString customFoodEmoji = QStringLiteral("\U0001F37D\uFE0F");
    QString customFoodCategory = QStringLiteral("Altro");
};
