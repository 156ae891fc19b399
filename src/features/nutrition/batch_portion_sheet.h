#pragma once

#include "core/platform/provider_container.h"
#include "features/nutrition/diet_host.h"
#include "features/nutrition/food_search_sheet.h"
#include "features/nutrition/meal_slots.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>

class PrimaryButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The recap of the picked foods: grams and meal per food, then every food logged to today's
// diary, one at a time. Closes with true when all were logged, false otherwise; the logged
// foods leave the selection either way, so a retry logs only the others.
class BatchPortionSheet : public QWidget {
    Q_OBJECT
public:
    BatchPortionSheet(ProviderContainer& container, DietHost host,
                      std::shared_ptr<FoodSelection> items, QWidget* parent = nullptr);

    static int scaled(int per100, int grams) { return scaledPortion(per100, grams); }
    int totalKcal() const;
    void removeAt(int index);
    QCoro::Task<> saveAll();

    bool isSaving() const { return m_saving; }
    QList<mealslots::MealSlot> types() const { return m_types; }
    // How many foods the last batch logged and how many it could not.
    int loggedCount() const { return m_logged; }
    int failedCount() const { return m_failed; }

    QLabel* totalPill() const { return m_total; }
    QList<QLineEdit*> gramsFields() const { return m_gramsCtrls; }
    QList<QComboBox*> mealBoxes() const { return m_mealBoxes; }
    QList<QLabel*> kcalLabels() const { return m_kcalLabels; }
    QList<QPushButton*> deleteButtons() const { return m_deleteButtons; }
    PrimaryButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void saveFinished();

private:
    void setTypes(const std::optional<QString>& mealFrequency);
    void fixMealTypes();
    void rebuildCards();
    void refreshFigures();
    void close(bool result);

    ProviderContainer& m_container;
    DietHost m_host;
    std::shared_ptr<FoodSelection> m_items;
    QList<mealslots::MealSlot> m_types;
    bool m_saving = false;
    int m_logged = 0;
    int m_failed = 0;

    QLabel* m_total;
    QVBoxLayout* m_cards;
    QList<QLineEdit*> m_gramsCtrls;
    QList<QComboBox*> m_mealBoxes;
    QList<QLabel*> m_kcalLabels;
    QList<QPushButton*> m_deleteButtons;
    PrimaryButton* m_save;
    QPushButton* m_cancel;
};
