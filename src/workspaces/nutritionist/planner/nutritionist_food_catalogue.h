#pragma once

#include "workspaces/nutritionist/planner/nutritionist_planner_records.h"

#include <QSet>

// The planner's food catalogue: the built-in table, the nine categories and the rules of the
// list shown beside the day view.
namespace plannercatalogue {

inline const QString kFreeMealId = QStringLiteral("libero");

// The 59 built-in foods in their fixed order, "Pasto Libero" first.
const QList<PlannerFoodItem>& builtInFoods();
// The nine categories in the order of the filter dialog and the form; "Altro" last.
const QStringList& categories();
// A category's glyph; any other text takes "Altro"'s.
QString categoryIcon(const QString& category);

// The built-in foods in table order, then the custom ones, without the hidden ids.
QList<PlannerFoodItem> allFoods(const QList<PlannerFoodItem>& customFoods, const QStringList& hiddenIds);

// The catalogue with each name lower-cased once, so a keystroke only compares.
struct Index {
    QList<PlannerFoodItem> foods;
    QStringList lowerNames;
};
Index makeIndex(QList<PlannerFoodItem> foods);
// Positions in index.foods of the foods to show for a search as typed (lower-cased, not
// trimmed), a category filter (empty: all) and the scope's pins: "libero" first, then the
// pinned ones, then the rest, each by lower-cased name in code-unit order.
QList<int> visibleFoods(const Index& index, const QString& query, const QSet<QString>& categoryFilter,
                        const QSet<QString>& pinnedIds);

// "Tutte le categorie", the one category, or "<n> categorie".
QString filterLabel(const QSet<QString>& filter);
// The chip's value: built-in foods whole, custom ones as stored decimals ("120.0", "12.5").
QString kcalLabel(const PlannerFoodItem& food);

// The custom food form as typed.
struct CustomFoodInput {
    QString name, emoji, kcal, protein, carbs, fat, gramsPerUnit, category;
};
inline const QString kFillAllFields = QStringLiteral("Compila tutti i campi (kcal e macros come numeri).");
inline const QString kBadGrams = QStringLiteral("Grammi per unità non valido.");
// What "Salva alimento" leads to: the new food, an existing food of the same name, or a message.
struct CustomFoodCheck {
    std::optional<PlannerFoodItem> food;
    std::optional<PlannerFoodItem> duplicate;
    QString error;
};
CustomFoodCheck checkCustomFood(const CustomFoodInput& input, const QList<PlannerFoodItem>& all, qint64 nowMs);
QString duplicateText(const PlannerFoodItem& existing);
QString savedText(const QString& name);

// The removal question's warning and the snackbar after it, for n placements.
QString placementsWarning(int n);
QString deletedText(const QString& name, int n);

} // namespace plannercatalogue
