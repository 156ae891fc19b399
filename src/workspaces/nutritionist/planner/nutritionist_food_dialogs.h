#pragma once

#include "workspaces/nutritionist/planner/nutritionist_planner_dialogs.h"

#include <QSet>

#include <functional>

class QCheckBox;
class QGridLayout;

// "Filtra per categoria": a box per category over a working copy; "Applica" gives the set.
class NutritionistCategoryFilterDialog : public PlannerDialogFrame {
    Q_OBJECT
public:
    NutritionistCategoryFilterDialog(QSet<QString> current, std::function<void(const QSet<QString>&)> done,
                                     QWidget* parent = nullptr);
    QPushButton* toggleAllButton() const { return m_toggleAll; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }
    QCheckBox* box(const QString& category) const;
    QSet<QString> working() const { return m_working; }

private:
    void refresh();

    QSet<QString> m_working;
    std::function<void(const QSet<QString>&)> m_done;
    QList<QCheckBox*> m_boxes;
    QPushButton* m_toggleAll;
    QPushButton* m_apply;
    QPushButton* m_cancel;
};

namespace plannercatalogue {
struct EmojiGroup {
    QString name;
    QStringList emojis;
};
// The picker's nine groups (128 emojis), "Frutta" first.
const QList<EmojiGroup>& emojiGroups();
inline const QString kDefaultFoodEmoji = QStringLiteral("\U0001F37D\uFE0F");
} // namespace plannercatalogue

// "Scegli un'emoji": a group choice and ten cells a row; a cell gives its emoji.
class NutritionistEmojiPicker : public PlannerDialogFrame {
    Q_OBJECT
public:
    NutritionistEmojiPicker(std::function<void(const QString&)> done, QWidget* parent = nullptr);
    QComboBox* groupBox() const { return m_group; }
    QList<QPushButton*> cells() const { return m_cells; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void showGroup(int index);

    std::function<void(const QString&)> m_done;
    QComboBox* m_group;
    QGridLayout* m_grid;
    QList<QPushButton*> m_cells;
    QPushButton* m_cancel;
};

// The question before a food leaves the catalogue, with the placements it takes along.
class NutritionistDeleteFoodDialog : public PlannerDialogFrame {
    Q_OBJECT
public:
    NutritionistDeleteFoodDialog(const PlannerFoodItem& food, int placements, std::function<void(bool)> done,
                                 QWidget* parent = nullptr);
    QLabel* message() const { return m_message; }
    QLabel* warning() const { return m_warning; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QLabel* m_message;
    QLabel* m_warning = nullptr;
    QPushButton* m_delete;
    QPushButton* m_cancel;
};

// "Alimento già esistente" with one "OK".
class NutritionistDuplicateFoodDialog : public PlannerDialogFrame {
    Q_OBJECT
public:
    explicit NutritionistDuplicateFoodDialog(const PlannerFoodItem& existing, QWidget* parent = nullptr);
    QLabel* message() const { return m_message; }
    QPushButton* okButton() const { return m_ok; }

private:
    QLabel* m_message;
    QPushButton* m_ok;
};

// Open on the context's overlay; nullptr when it has none. A dismissal calls done with nothing
// (the filter, the picker) or false (the question).
NutritionistCategoryFilterDialog* openCategoryFilter(QWidget* context, const QSet<QString>& current,
                                                     std::function<void(const QSet<QString>&)> done);
NutritionistEmojiPicker* openEmojiPicker(QWidget* context, std::function<void(const QString&)> done);
NutritionistDeleteFoodDialog* openDeleteFood(QWidget* context, const PlannerFoodItem& food, int placements,
                                             std::function<void(bool)> done);
NutritionistDuplicateFoodDialog* openDuplicateFood(QWidget* context, const PlannerFoodItem& existing);
