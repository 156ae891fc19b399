#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

// One built-in recipe, one portion. The allergen facts are curated with the recipe: an
// ingredient that may hold the allergen (oats, granola, protein powder, stock, sauces) counts
// as holding it.
struct RecipeSuggestion {
    QString name;
    int kcal = 0;
    int protein = 0;
    int carbs = 0;
    int fat = 0;
    int minutes = 0;
    QStringList tags;
    QString emoji;
    QStringList ingredients;
    QStringList steps;
    bool mayHoldGluten = true;
    bool mayHoldLactose = true;
};

// The 52 suggestions, in their fixed order.
const QList<RecipeSuggestion>& recipeSuggestions();

struct DietFlags {
    bool glutenFree = false;
    bool lactoseFree = false;
    bool vegan = false;
    bool vegetarian = false;
    bool operator==(const DietFlags&) const = default;
};

// What the ingredient words alone allow: "free" only when no listed word occurs (plant milks
// and corn tortillas set aside). A guard, never the only ground for a claim.
struct DietKeywordCheck {
    bool noGlutenWord = false;
    bool noLactoseWord = false;
};
DietKeywordCheck dietKeywordCheck(const QStringList& ingredients);

// A recipe is free of an allergen only when its curated facts say so and no ingredient word
// contradicts them; vegan and vegetarian come from its tags.
DietFlags dietFlags(const RecipeSuggestion& recipe);

struct DietFilter {
    QString label;
    std::function<bool(const RecipeSuggestion&, const DietFlags&)> test;
};
// The nine filters, in the order the plan's add sheet shows them.
const QList<DietFilter>& dietFilters();
// The recipes that pass every active filter (labels), in list order.
QList<const RecipeSuggestion*> filterRecipes(const QList<RecipeSuggestion>& recipes, const QStringList& active);

// A small tinted badge: icon glyph and label in the colour.
class ToleranceBadge : public QWidget {
    Q_OBJECT
public:
    ToleranceBadge(const QString& label, const QColor& color, const QString& icon, QWidget* parent = nullptr);
    QString label() const { return m_label; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_label;
    QColor m_color;
    QString m_icon;
};

// The minutes and the dietary badges of a recipe, wrapping.
class RecipeBadgeRow : public QWidget {
    Q_OBJECT
public:
    explicit RecipeBadgeRow(const RecipeSuggestion& recipe, QWidget* parent = nullptr);
    // The texts shown in order: "10 min", then the badges' labels.
    QStringList texts() const { return m_texts; }

private:
    QStringList m_texts;
};

// "INGREDIENTI": upper-cased, small, heavy, grey, spaced.
QLabel* sectionTitle(const QString& text, QWidget* parent = nullptr);
// A heavy 12 pt text in the colour on the colour at 16%.
QLabel* bigChip(const QString& text, const QColor& color, QWidget* parent = nullptr);

// The whole recipe: figures, badges, tags, ingredients and numbered steps; closes with true
// ("Aggiungi al diario"), false ("Chiudi") or nothing (close icon, dragged away).
class RecipeDetailSheet : public QWidget {
    Q_OBJECT
public:
    explicit RecipeDetailSheet(const RecipeSuggestion& recipe, QWidget* parent = nullptr);
    QAbstractButton* addButton() const { return m_add; }
    QAbstractButton* closeButton() const { return m_close; }
    QAbstractButton* dismissButton() const { return m_dismiss; }

private:
    QAbstractButton* m_add;
    QAbstractButton* m_close;
    QAbstractButton* m_dismiss;
};

QCoro::Task<std::optional<bool>> showRecipeDetail(QWidget* context, const RecipeSuggestion& recipe);
