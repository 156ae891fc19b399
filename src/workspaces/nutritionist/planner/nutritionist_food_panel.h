#pragma once

#include "workspaces/nutritionist/planner/nutritionist_food_list.h"
#include "workspaces/nutritionist/planner/nutritionist_planner.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class Clock;
class DragController;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVariantAnimation;

// The bin under the catalogue: "Cestino", and "Rilascia per eliminare" while a food is over it.
class NutritionistTrashZone : public QWidget {
    Q_OBJECT
public:
    explicit NutritionistTrashZone(QWidget* parent = nullptr);
    void setHovering(bool on);
    bool isHovering() const { return m_hovering; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_hovering = false;
    qreal m_strength = 0; // 0 idle .. 1 a food over it, over 140 ms
    QVariantAnimation* m_anim = nullptr;
};

// The catalogue column: search, category filter, the chips to drag, the bin.
class NutritionistFoodCatalogue : public QWidget {
    Q_OBJECT
public:
    NutritionistFoodCatalogue(NutritionistPlanner* planner, DragController* drag, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QPushButton* filterButton() const { return m_filter; }
    QPushButton* filterClearButton() const { return m_filterClear; }
    NutritionistFoodListView* list() const { return m_list; }
    QLabel* emptyLabel() const { return m_empty; }
    NutritionistTrashZone* trash() const { return m_trash; }
    QStringList visibleNames() const;
    QSet<QString> categoryFilter() const { return m_categoryFilter; }
    void setCategoryFilter(const QSet<QString>& filter);
    // Rebuilds the visible list from the planner's catalogue and the current search and scope.
    void rebuild();

    void pickCategoryFilter();
    void confirmDeleteFood(const PlannerFoodItem& food);

private:
    QPointer<NutritionistPlanner> m_planner;
    QPointer<DragController> m_drag;
    QLineEdit* m_search;
    class QAction* m_searchClear;
    QPushButton* m_filter;
    QPushButton* m_filterClear;
    NutritionistFoodListModel* m_model;
    NutritionistFoodListView* m_list;
    QLabel* m_empty;
    NutritionistTrashZone* m_trash;
    QSet<QString> m_categoryFilter;
    plannercatalogue::Index m_index;
    int m_indexRevision = -1;
    std::optional<bool> m_filterStyled;
    QString m_pressedId; // the chip a drag would carry
};

// "Aggiungi nuovo alimento": name, emoji, grams of a piece, the four values, category.
class NutritionistCustomFoodForm : public QWidget {
    Q_OBJECT
public:
    NutritionistCustomFoodForm(NutritionistPlanner* planner, std::shared_ptr<Clock> clock, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QPushButton* emojiButton() const { return m_emojiButton; }
    QLineEdit* gramsField() const { return m_grams; }
    QLineEdit* kcalField() const { return m_kcal; }
    QLineEdit* proteinField() const { return m_protein; }
    QLineEdit* carbsField() const { return m_carbs; }
    QLineEdit* fatField() const { return m_fat; }
    QComboBox* categoryBox() const { return m_category; }
    QPushButton* saveButton() const { return m_save; }
    QString emoji() const { return m_emoji; }
    void setEmoji(const QString& emoji);

    void addCustomFood();
    void pickFoodEmoji();

private:
    void resetForm();

    QPointer<NutritionistPlanner> m_planner;
    std::shared_ptr<Clock> m_clock;
    QString m_emoji;
    QLineEdit* m_name;
    QPushButton* m_emojiButton;
    QLineEdit* m_grams;
    QLineEdit* m_kcal;
    QLineEdit* m_protein;
    QLineEdit* m_carbs;
    QLineEdit* m_fat;
    QComboBox* m_category;
    QPushButton* m_save;
};
